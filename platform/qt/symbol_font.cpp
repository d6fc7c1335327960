// The pictures of the symbol font drawn as shapes. Each shape is laid out in a unit square and scaled into
// the cell, so it looks the same on screen, in print and in pictures, whatever fonts are installed.
#include "platform/qt/symbol_font.h"

#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QTransform>
#include <array>
#include <cmath>
#include <numbers>

namespace platform::qt {

namespace {

// The Unicode character of each code 32..255 with the same picture (0 where there is none), for the codes
// that are no simple shape.
// clang-format off
constexpr std::array<char32_t, 224> kTwins = {
    // 0x20
    0x0020, 0x1F589, 0x2702, 0x2701, 0x1F453, 0x1F56D, 0x1F56E, 0x1F56F, 0x1F57F, 0x2706, 0x1F582, 0x1F583,
    0x1F4EA, 0x1F4EB, 0x1F4EC, 0x1F4ED,
    // 0x30
    0x1F4C1, 0x1F4C2, 0x1F4C4, 0x1F5CF, 0x1F5D0, 0x1F5C4, 0x231B, 0x1F5AE, 0x1F5B0, 0x1F5B2, 0x1F5B3,
    0x1F5B4, 0x1F5AB, 0x1F5AC, 0x2707, 0x270D,
    // 0x40
    0x1F58E, 0x270C, 0x1F44C, 0x1F44D, 0x1F44E, 0x261C, 0x261E, 0x261D, 0x261F, 0x1F590, 0x263A, 0x1F610,
    0x2639, 0x1F4A3, 0x2620, 0x1F3F3,
    // 0x50
    0x1F3F1, 0x2708, 0x263C, 0x1F4A7, 0x2744, 0x1F546, 0x271E, 0x1F548, 0x2720, 0x2721, 0x262A, 0x262F,
    0x0950, 0x2638, 0x2648, 0x2649,
    // 0x60
    0x264A, 0x264B, 0x264C, 0x264D, 0x264E, 0x264F, 0x2650, 0x2651, 0x2652, 0x2653, 0x1F670, 0x1F675,
    0x25CF, 0x1F53E, 0x25A0, 0x25A1,
    // 0x70
    0x1F790, 0x2751, 0x2752, 0x2B27, 0x29EB, 0x25C6, 0x2756, 0x2B25, 0x2327, 0x2BB9, 0x2318, 0x1F3F5,
    0x1F3F6, 0x1F676, 0x1F677, 0x25AF,
    // 0x80
    0x24EA, 0x2460, 0x2461, 0x2462, 0x2463, 0x2464, 0x2465, 0x2466, 0x2467, 0x2468, 0x2469, 0x24FF, 0x2776,
    0x2777, 0x2778, 0x2779,
    // 0x90
    0x277A, 0x277B, 0x277C, 0x277D, 0x277E, 0x277F, 0x1F662, 0x1F660, 0x1F661, 0x1F663, 0x1F65E, 0x1F65C,
    0x1F65D, 0x1F65F, 0x00B7, 0x2022,
    // 0xA0
    0x25AA, 0x26AA, 0x1F786, 0x1F788, 0x25C9, 0x25CE, 0x1F53F, 0x25AA, 0x25FB, 0x1F7C2, 0x2726, 0x2605,
    0x2736, 0x2734, 0x2739, 0x2735,
    // 0xB0
    0x2BD0, 0x2316, 0x27E1, 0x2311, 0x2BD1, 0x272A, 0x2730, 0x1F550, 0x1F551, 0x1F552, 0x1F553, 0x1F554,
    0x1F555, 0x1F556, 0x1F557, 0x1F558,
    // 0xC0
    0x1F559, 0x1F55A, 0x1F55B, 0x2BB0, 0x2BB1, 0x2BB2, 0x2BB3, 0x2BB4, 0x2BB5, 0x2BB6, 0x2BB7, 0x1F66A,
    0x1F66B, 0x1F655, 0x1F654, 0x1F657,
    // 0xD0
    0x1F656, 0x1F650, 0x1F651, 0x1F652, 0x1F653, 0x232B, 0x2326, 0x2B98, 0x2B9A, 0x2B99, 0x2B9B, 0x2B88,
    0x2B8A, 0x2B89, 0x2B8B, 0x1F868,
    // 0xE0
    0x1F86A, 0x1F869, 0x1F86B, 0x1F86C, 0x1F86D, 0x1F86F, 0x1F86E, 0x1F878, 0x1F87A, 0x1F879, 0x1F87B,
    0x1F87C, 0x1F87D, 0x1F87F, 0x1F87E, 0x21E6,
    // 0xF0
    0x21E8, 0x21E7, 0x21E9, 0x2B04, 0x21F3, 0x2B01, 0x2B00, 0x2B03, 0x2B02, 0x1F8AC, 0x1F8AD, 0x1F5F6,
    0x2714, 0x1F5F7, 0x1F5F9, 0x229E,
};
// clang-format on

// Directions of arrows, clockwise from up.
enum class Dir { Up, UpRight, Right, DownRight, Down, DownLeft, Left, UpLeft };

// Relies on the enumerators standing in clockwise order from Up, 45 degrees apart: Down is 4 and
// gives 180, Left is 6 and gives 270. Reordering Dir would turn every arrow wrongly.
double Angle(Dir d) {
    return static_cast<int>(d) * 45.0;
}

// Draws in a unit square mapped onto the cell, with a small margin so that neighbouring symbols do not touch.
class Shapes {
public:
    // Fits the largest centred square into the cell, so a cell that is not square leaves the
    // symbol undistorted. For a cell of 100 by 50 the side is 50, the margin 3 and the unit 44,
    // which puts the origin at (28, 3) from the cell's corner.
    Shapes(QPainter& p, const QRectF& cell, const QColor& colour) : p_(p), colour_(colour) {
        const qreal side = std::min(cell.width(), cell.height());
        const qreal margin = side * 0.06;
        unit_ = side - 2 * margin;
        origin_ = QPointF(cell.center().x() - unit_ / 2, cell.center().y() - unit_ / 2);
    }

    // Maps unit coordinates to painter coordinates. As in the painter, y grows downwards, so (0.5,
    // 0.08) lies near the top. The path builders below return paths already mapped, which must not
    // go through At again.
    QPointF At(qreal x, qreal y) const { return origin_ + QPointF(x * unit_, y * unit_); }
    QPainterPath Circle(qreal cx, qreal cy, qreal r) const {
        QPainterPath path;
        path.addEllipse(At(cx, cy), r * unit_, r * unit_);
        return path;
    }
    QPainterPath Box(qreal x0, qreal y0, qreal x1, qreal y1) const {
        QPainterPath path;
        path.addRect(QRectF(At(x0, y0), At(x1, y1)));
        return path;
    }
    QPainterPath Poly(std::initializer_list<QPointF> unitPoints) const {
        QPolygonF polygon;
        for (const QPointF& q : unitPoints)
            polygon << At(q.x(), q.y());
        QPainterPath path;
        path.addPolygon(polygon);
        // Filling would close the outline by itself, but stroking would not: without this the edge
        // from the last point back to the first could be missing its proper corner.
        path.closeSubpath();
        return path;
    }
    // A star of `points` points around (cx, cy), the first pointing up.
    QPainterPath Star(int points, qreal cx, qreal cy, qreal outer, qreal inner, qreal turn = 0) const {
        QPolygonF polygon;
        for (int i = 0; i < 2 * points; ++i) {
            const qreal a = (turn + i * 180.0 / points) * std::numbers::pi / 180.0;
            const qreal r = i % 2 == 0 ? outer : inner;
            polygon << At(cx + r * std::sin(a), cy - r * std::cos(a));
        }
        QPainterPath path;
        path.addPolygon(polygon);
        path.closeSubpath();
        return path;
    }
    // A block arrow pointing up in the unit square, turned to `d` about the centre.
    QPainterPath BlockArrow(Dir d, qreal length = 0.84, qreal shaft = 0.3) const {
        // The head's base falls on the centre line for any length, since 0.5 - length / 2 + length
        // / 2 is 0.5. With the default 0.84 the tip is at 0.08 and the tail at 0.92; the shaft of
        // 0.3 runs from x 0.35 to 0.65. The head's width does not change with the length.
        const qreal top = 0.5 - length / 2, bottom = 0.5 + length / 2, head = top + length * 0.5;
        QPainterPath path = Poly({{0.5, top},
                                  {0.92, head},
                                  {0.5 + shaft / 2, head},
                                  {0.5 + shaft / 2, bottom},
                                  {0.5 - shaft / 2, bottom},
                                  {0.5 - shaft / 2, head},
                                  {0.08, head}});
        return Turned(path, Angle(d));
    }
    // A thin arrow (a line and an open head) pointing up, turned to `d`.
    void LineArrow(Dir d, qreal width) {
        QPainterPath path;
        // The shaft is a subpath of its own and stops 0.02 below the tip of the head, so the sharp
        // join of the two head strokes forms the point, not the flat end of the shaft.
        path.moveTo(At(0.5, 0.88));
        path.lineTo(At(0.5, 0.14));
        path.moveTo(At(0.2, 0.44));
        path.lineTo(At(0.5, 0.12));
        path.lineTo(At(0.8, 0.44));
        Stroke(Turned(path, Angle(d)), width);
    }
    // Turns a mapped path clockwise about the middle of the cell. QTransform applies the step
    // written last first: the centre moves to the origin, the path is rotated, then it moves back.
    // Swapping the two translations would throw the shape out of the cell.
    QPainterPath Turned(const QPainterPath& path, qreal degrees) const {
        if (degrees == 0) return path;
        const QPointF c = At(0.5, 0.5);
        QTransform t;
        t.translate(c.x(), c.y());
        t.rotate(degrees);
        t.translate(-c.x(), -c.y());
        return t.map(path);
    }

    void Fill(const QPainterPath& path) { p_.fillPath(path, colour_); }
    void Stroke(const QPainterPath& path, qreal width) {
        // The width is a share of the unit square but never under one painter unit, so thin lines
        // stay visible in small cells: a width of 0.07 reaches that floor when the unit is below
        // about 14.3. The line is centred on the path, so half of it lies outside the given
        // coordinates.
        QPen pen(colour_, std::max<qreal>(1.0, width * unit_));
        pen.setJoinStyle(Qt::MiterJoin);
        pen.setCapStyle(Qt::FlatCap);
        p_.strokePath(path, pen);
    }
    // A shape with a drop shadow towards (dx, dy): the shadow is the offset copy outside the shape.
    void Shadowed(const QPainterPath& shape, qreal dx, qreal dy, qreal width) {
        // Positive dx and dy throw the shadow right and down, a negative dy throws it up. Cutting
        // the shape out of its shadow keeps the inside unpainted, so the background shows there
        // and the outline stands out against it. The shape's coordinates must leave room for the
        // offset.
        const QPainterPath shadow = QTransform::fromTranslate(dx * unit_, dy * unit_).map(shape);
        Fill(shadow.subtracted(shape));
        Stroke(shape, width);
    }
    // Text (digits) centred on the cell.
    void Label(const QString& text, qreal size, const QColor& colour) {
        QFont font("DejaVu Sans");
        // The size is a share of the unit square. Rounding could reach 0 in a tiny cell, which is
        // no valid pixel size for a font, hence the floor of 1.
        font.setPixelSize(std::max(1, static_cast<int>(std::lround(size * unit_))));
        font.setBold(true);
        p_.save();
        p_.setFont(font);
        p_.setPen(colour);
        p_.drawText(QRectF(At(0, 0), At(1, 1)), Qt::AlignCenter, text);
        p_.restore();
    }
    // The long hand stays at twelve, so only full hours can be shown. The short hand turns 30
    // degrees an hour: hour 3 gives 90 degrees and ends at (0.72, 0.5). Hour 12 becomes 0 by the
    // remainder and lies over the long hand.
    void Clock(int hour) {
        Stroke(Circle(0.5, 0.5, 0.4), 0.07);
        QPainterPath hands;
        hands.moveTo(At(0.5, 0.5));
        hands.lineTo(At(0.5, 0.18));
        const qreal a = hour % 12 * 30.0 * std::numbers::pi / 180.0;
        hands.moveTo(At(0.5, 0.5));
        hands.lineTo(At(0.5 + 0.22 * std::sin(a), 0.5 - 0.22 * std::cos(a)));
        Stroke(hands, 0.07);
    }
    // `mood` is 1 for a smile, 0 for a straight mouth and -1 for a frown; it moves the corners and
    // the middle of the mouth in opposite directions. For 1 the corners are at 0.58 and the
    // control point at 0.80, lower on the screen, so the curve sags into a smile; for -1 they are
    // at 0.70 and 0.48.
    void Face(int mood) {
        Stroke(Circle(0.5, 0.5, 0.42), 0.07);
        Fill(Circle(0.36, 0.38, 0.06));
        Fill(Circle(0.64, 0.38, 0.06));
        QPainterPath mouth;
        mouth.moveTo(At(0.3, 0.64 - 0.06 * mood));
        mouth.quadTo(At(0.5, 0.64 + 0.16 * mood), At(0.7, 0.64 - 0.06 * mood));
        Stroke(mouth, 0.07);
    }
    const QColor& Colour() const { return colour_; }
    QPainter& Painter() { return p_; }

private:
    // Borrowed from the caller and must outlive this object. Stroke and Fill hand it their pen or
    // colour with each call, and Label restores what it changes, so the shapes leave no painter
    // state behind.
    QPainter& p_;
    QColor colour_;
    // The top left corner of the unit square and the length of its side, both in painter units and
    // fixed by the constructor.
    QPointF origin_;
    qreal unit_;
};

// The knocked-out white of a symbol: what lies under the cell shows through, as it does in the font.
QPainterPath Without(const QPainterPath& shape, const QPainterPath& hole) {
    return shape.subtracted(hole);
}

// Draws the shape of `code`; false when the code has no shape of its own.
bool DrawShape(Shapes& s, unsigned char code) {
    const qreal thin = 0.07, bold = 0.14;
    switch (code) {
    case 0x36: // hourglass
        s.Fill(s.Poly({{0.22, 0.1}, {0.78, 0.1}, {0.5, 0.5}}));
        s.Fill(s.Poly({{0.5, 0.5}, {0.78, 0.9}, {0.22, 0.9}}));
        return true;
    case 0x4A:
        s.Face(1);
        return true;
    case 0x4B:
        s.Face(0);
        return true;
    case 0x4C:
        s.Face(-1);
        return true;
    case 0x52: { // sun with rays
        s.Stroke(s.Circle(0.5, 0.5, 0.2), thin);
        QPainterPath rays;
        // Eight rays at 45 degree steps. They start at 0.29 from the centre while the disc's
        // outline ends at 0.235, so a gap stays between them.
        for (int i = 0; i < 8; ++i) {
            const qreal a = i * std::numbers::pi / 4;
            rays.moveTo(s.At(0.5 + 0.29 * std::sin(a), 0.5 - 0.29 * std::cos(a)));
            rays.lineTo(s.At(0.5 + 0.45 * std::sin(a), 0.5 - 0.45 * std::cos(a)));
        }
        s.Stroke(rays, thin);
        return true;
    }
    case 0x53: { // droplet
        QPainterPath drop;
        drop.moveTo(s.At(0.5, 0.06));
        drop.cubicTo(s.At(0.62, 0.3), s.At(0.8, 0.44), s.At(0.8, 0.64));
        drop.cubicTo(s.At(0.8, 0.82), s.At(0.66, 0.94), s.At(0.5, 0.94));
        drop.cubicTo(s.At(0.34, 0.94), s.At(0.2, 0.82), s.At(0.2, 0.64));
        drop.cubicTo(s.At(0.2, 0.44), s.At(0.38, 0.3), s.At(0.5, 0.06));
        s.Fill(drop);
        return true;
    }
    case 0x54: { // snowflake
        QPainterPath flake;
        // Three lines through the centre, 60 degrees apart, make the six arms, as each line runs
        // from one point to its opposite.
        for (int i = 0; i < 3; ++i) {
            const qreal a = i * std::numbers::pi / 3;
            const QPointF d(0.42 * std::sin(a), -0.42 * std::cos(a));
            flake.moveTo(s.At(0.5 + d.x(), 0.5 + d.y()));
            flake.lineTo(s.At(0.5 - d.x(), 0.5 - d.y()));
        }
        s.Stroke(flake, thin);
        return true;
    }
    case 0x55: // white latin cross
        s.Stroke(s.Poly({{0.42, 0.06},
                         {0.58, 0.06},
                         {0.58, 0.3},
                         {0.8, 0.3},
                         {0.8, 0.44},
                         {0.58, 0.44},
                         {0.58, 0.94},
                         {0.42, 0.94},
                         {0.42, 0.44},
                         {0.2, 0.44},
                         {0.2, 0.3},
                         {0.42, 0.3}}),
                 thin);
        return true;
    case 0x56: // shadowed white latin cross
        s.Shadowed(s.Poly({{0.4, 0.06},
                           {0.56, 0.06},
                           {0.56, 0.3},
                           {0.78, 0.3},
                           {0.78, 0.44},
                           {0.56, 0.44},
                           {0.56, 0.9},
                           {0.4, 0.9},
                           {0.4, 0.44},
                           {0.18, 0.44},
                           {0.18, 0.3},
                           {0.4, 0.3}}),
                   0.06, 0.06, thin);
        return true;
    case 0x57: // celtic cross
        s.Stroke(s.Circle(0.5, 0.4, 0.2), thin);
        s.Fill(s.Box(0.44, 0.06, 0.56, 0.94));
        s.Fill(s.Box(0.16, 0.34, 0.84, 0.46));
        return true;
    case 0x58: // maltese cross
        s.Fill(s.Poly({{0.5, 0.5}, {0.3, 0.08}, {0.7, 0.08}}));
        s.Fill(s.Poly({{0.5, 0.5}, {0.92, 0.3}, {0.92, 0.7}}));
        s.Fill(s.Poly({{0.5, 0.5}, {0.7, 0.92}, {0.3, 0.92}}));
        s.Fill(s.Poly({{0.5, 0.5}, {0.08, 0.7}, {0.08, 0.3}}));
        return true;
    case 0x59: // star of David
        s.Stroke(s.Poly({{0.5, 0.08}, {0.88, 0.72}, {0.12, 0.72}}), thin);
        s.Stroke(s.Poly({{0.5, 0.92}, {0.12, 0.28}, {0.88, 0.28}}), thin);
        return true;
    case 0x5A: // star and crescent
        // The cutting circle is smaller but shifted right: it reaches 0.87 while the disc ends at
        // 0.80, so the crescent is open on the right. On the left a band from 0.04 to 0.23
        // remains. The star is centred at 0.74, in that opening.
        s.Fill(Without(s.Circle(0.42, 0.5, 0.38), s.Circle(0.55, 0.5, 0.32)));
        s.Fill(s.Star(5, 0.74, 0.5, 0.16, 0.065));
        return true;
    case 0x5B: { // yin yang
        s.Stroke(s.Circle(0.5, 0.5, 0.42), thin);
        QPainterPath dark;
        dark.moveTo(s.At(0.5, 0.08));
        // Qt measures arc angles counter-clockwise from three o'clock, so 90 is the top and a
        // negative sweep runs clockwise. This arc goes down the right side; the next goes up
        // around the left of the lower lobe to the centre, and the third around the right of the
        // upper lobe to the start. Each arc must begin where the last ended, or a joining line
        // would appear.
        dark.arcTo(QRectF(s.At(0.08, 0.08), s.At(0.92, 0.92)), 90, -180);
        dark.arcTo(QRectF(s.At(0.29, 0.5), s.At(0.71, 0.92)), 270, -180);
        dark.arcTo(QRectF(s.At(0.29, 0.08), s.At(0.71, 0.5)), 270, 180);
        dark.closeSubpath();
        // The lower dot is cut out of the dark part and the upper one is painted on the light
        // part, so the two dots contrast with their lobes.
        s.Fill(Without(dark, s.Circle(0.5, 0.71, 0.07)));
        s.Fill(s.Circle(0.5, 0.29, 0.07));
        return true;
    }
    case 0x6C:
        s.Fill(s.Circle(0.5, 0.5, 0.42));
        return true;
    case 0x6D:
        s.Shadowed(s.Circle(0.46, 0.46, 0.38), 0.08, 0.08, thin);
        return true;
    case 0x6E:
        s.Fill(s.Box(0.12, 0.12, 0.88, 0.88));
        return true;
    case 0x6F:
        s.Stroke(s.Box(0.14, 0.14, 0.86, 0.86), thin);
        return true;
    case 0x70:
        // The box is inset further than the thin one above because half the line falls outside:
        // 0.17 - 0.07 puts the outer edge at 0.10, close to the 0.105 of the thin box.
        s.Stroke(s.Box(0.17, 0.17, 0.83, 0.83), bold);
        return true;
    case 0x71:
        s.Shadowed(s.Box(0.1, 0.1, 0.8, 0.8), 0.1, 0.1, thin);
        return true;
    case 0x72:
        // The negative dy throws the shadow up and to the right, so the box sits lower than in the
        // case before: from 0.2 to 0.9, with its shadow from 0.1 to 0.8.
        s.Shadowed(s.Box(0.1, 0.2, 0.8, 0.9), 0.1, -0.1, thin);
        return true;
    case 0x73:
        s.Fill(s.Poly({{0.5, 0.2}, {0.7, 0.5}, {0.5, 0.8}, {0.3, 0.5}}));
        return true;
    case 0x74:
        s.Fill(s.Poly({{0.5, 0.06}, {0.8, 0.5}, {0.5, 0.94}, {0.2, 0.5}}));
        return true;
    case 0x75:
        s.Fill(s.Poly({{0.5, 0.06}, {0.94, 0.5}, {0.5, 0.94}, {0.06, 0.5}}));
        return true;
    case 0x76: // four diamonds about a white X
        s.Fill(s.Poly({{0.5, 0.04}, {0.7, 0.26}, {0.5, 0.46}, {0.3, 0.26}}));
        s.Fill(s.Poly({{0.96, 0.5}, {0.74, 0.7}, {0.54, 0.5}, {0.74, 0.3}}));
        s.Fill(s.Poly({{0.5, 0.96}, {0.3, 0.74}, {0.5, 0.54}, {0.7, 0.74}}));
        s.Fill(s.Poly({{0.04, 0.5}, {0.26, 0.3}, {0.46, 0.5}, {0.26, 0.7}}));
        return true;
    case 0x77:
        s.Fill(s.Poly({{0.5, 0.2}, {0.8, 0.5}, {0.5, 0.8}, {0.2, 0.5}}));
        return true;
    case 0x78:
    case 0xFD: { // a box with an X
        s.Stroke(s.Box(0.12, 0.12, 0.88, 0.88), thin);
        QPainterPath x;
        x.moveTo(s.At(0.26, 0.26));
        x.lineTo(s.At(0.74, 0.74));
        x.moveTo(s.At(0.74, 0.26));
        x.lineTo(s.At(0.26, 0.74));
        s.Stroke(x, code == 0xFD ? bold : thin);
        return true;
    }
    case 0x7B:
    case 0x7C: { // rosettes: six petals about a centre
        QPainterPath shape;
        for (int i = 0; i < 6; ++i) {
            const qreal a = i * std::numbers::pi / 3;
            // Uniting the petals removes the lines where they overlap, so stroking draws just the
            // outline of the whole. Neighbouring centres are 0.25 apart and the radius is 0.18, so
            // the petals do overlap.
            shape = shape.united(s.Circle(0.5 + 0.25 * std::sin(a), 0.5 - 0.25 * std::cos(a), 0.18));
        }
        if (code == 0x7C)
            s.Fill(shape);
        else
            s.Stroke(shape, thin);
        // The petals leave a small gap in the middle, reaching about 0.087 from the centre; this
        // disc of radius 0.1 covers it.
        s.Fill(s.Circle(0.5, 0.5, 0.1));
        return true;
    }
    case 0x7F:
        s.Stroke(s.Box(0.3, 0.1, 0.7, 0.9), thin);
        return true;
    case 0x9E:
        s.Fill(s.Circle(0.5, 0.5, 0.08));
        return true;
    case 0x9F:
        s.Fill(s.Circle(0.5, 0.5, 0.18));
        return true;
    case 0xA0:
        s.Fill(s.Box(0.3, 0.3, 0.7, 0.7));
        return true;
    case 0xA1:
        s.Stroke(s.Circle(0.5, 0.5, 0.3), thin);
        return true;
    case 0xA2:
        // The rings differ mainly in line width: 0.14 at radius 0.3 covers 0.23 to 0.37, and the
        // next case's 0.2 at radius 0.32 covers 0.22 to 0.42.
        s.Stroke(s.Circle(0.5, 0.5, 0.3), bold);
        return true;
    case 0xA3:
        s.Stroke(s.Circle(0.5, 0.5, 0.32), 0.2);
        return true;
    case 0xA4:
        s.Stroke(s.Circle(0.5, 0.5, 0.38), thin);
        s.Fill(s.Circle(0.5, 0.5, 0.2));
        return true;
    case 0xA5:
        s.Stroke(s.Circle(0.5, 0.5, 0.4), thin);
        s.Stroke(s.Circle(0.5, 0.5, 0.2), thin);
        return true;
    case 0xA6:
        s.Shadowed(s.Circle(0.46, 0.54, 0.38), 0.08, -0.08, thin);
        return true;
    case 0xA7:
        s.Fill(s.Box(0.34, 0.34, 0.66, 0.66));
        return true;
    case 0xA8:
        s.Stroke(s.Box(0.22, 0.22, 0.78, 0.78), thin);
        return true;
    case 0xA9:
        s.Fill(s.Star(3, 0.5, 0.56, 0.46, 0.14));
        return true;
    case 0xAA:
        s.Fill(s.Star(4, 0.5, 0.5, 0.46, 0.13));
        return true;
    case 0xAB:
        // The centre lies below 0.5 because a five-pointed star reaches less far down than up: the
        // tip is at 0.54 - 0.46 = 0.08 and the lower points at about 0.91, which centres the star
        // in the cell.
        s.Fill(s.Star(5, 0.5, 0.54, 0.46, 0.18));
        return true;
    case 0xAC:
        s.Fill(s.Star(6, 0.5, 0.5, 0.46, 0.2));
        return true;
    case 0xAD:
        s.Fill(s.Star(8, 0.5, 0.5, 0.46, 0.2));
        return true;
    case 0xAE:
        s.Fill(s.Star(12, 0.5, 0.5, 0.46, 0.28));
        return true;
    case 0xAF:
        // Corners of an eight-pointed star are 22.5 degrees apart, so a turn of 11.25 leaves
        // neither a point nor a notch at the top.
        s.Fill(s.Star(8, 0.5, 0.5, 0.46, 0.22, 11.25));
        return true;
    case 0xB0:
    case 0xB1: { // position indicators: a square or a circle with a cross through it
        s.Stroke(code == 0xB0 ? s.Box(0.24, 0.24, 0.76, 0.76) : s.Circle(0.5, 0.5, 0.28), thin);
        QPainterPath cross;
        cross.moveTo(s.At(0.5, 0.06));
        cross.lineTo(s.At(0.5, 0.94));
        cross.moveTo(s.At(0.06, 0.5));
        cross.lineTo(s.At(0.94, 0.5));
        s.Stroke(cross, thin);
        return true;
    }
    case 0xB2:
        s.Stroke(s.Star(4, 0.5, 0.5, 0.44, 0.16), thin);
        return true;
    case 0xB3:
        s.Stroke(s.Poly({{0.5, 0.2}, {0.8, 0.5}, {0.5, 0.8}, {0.2, 0.5}}), thin);
        return true;
    case 0xB5:
        // The star is a hole in the disc. Its outer radius of 0.34 must stay well inside the
        // disc's 0.44, or the points would break through the rim.
        s.Fill(Without(s.Circle(0.5, 0.5, 0.44), s.Star(5, 0.5, 0.54, 0.34, 0.13)));
        return true;
    case 0xB6:
        s.Shadowed(s.Star(5, 0.46, 0.5, 0.42, 0.17), 0.07, 0.07, thin);
        return true;
    case 0xD5:
    case 0xD6: { // erase to the left or right: a pointed tag with an X
        QPainterPath tag = s.Poly({{0.06, 0.5}, {0.32, 0.2}, {0.94, 0.2}, {0.94, 0.8}, {0.32, 0.8}});
        QPainterPath x;
        x.moveTo(s.At(0.46, 0.36));
        x.lineTo(s.At(0.74, 0.64));
        x.moveTo(s.At(0.74, 0.36));
        x.lineTo(s.At(0.46, 0.64));
        // The tag is laid out pointing left. Its X is off centre, around x 0.6, so both are turned
        // together to keep the X in the tag's broad part, which then lies around x 0.4.
        if (code == 0xD6) {
            tag = s.Turned(tag, 180);
            x = s.Turned(x, 180);
        }
        s.Stroke(tag, thin);
        s.Stroke(x, thin);
        return true;
    }
    case 0xFB:
    case 0xFC: { // a bold X, a check mark
        QPainterPath mark;
        if (code == 0xFB) {
            mark.moveTo(s.At(0.18, 0.18));
            mark.lineTo(s.At(0.82, 0.82));
            mark.moveTo(s.At(0.82, 0.18));
            mark.lineTo(s.At(0.18, 0.82));
        } else {
            mark.moveTo(s.At(0.12, 0.52));
            mark.lineTo(s.At(0.4, 0.82));
            mark.lineTo(s.At(0.9, 0.16));
        }
        s.Stroke(mark, 0.16);
        return true;
    }
    case 0xFE: {
        s.Stroke(s.Box(0.12, 0.12, 0.88, 0.88), thin);
        QPainterPath mark;
        mark.moveTo(s.At(0.26, 0.5));
        mark.lineTo(s.At(0.44, 0.7));
        mark.lineTo(s.At(0.76, 0.28));
        s.Stroke(mark, bold);
        return true;
    }
    case 0xFF:
        s.Fill(s.Box(0.1, 0.1, 0.47, 0.47));
        s.Fill(s.Box(0.53, 0.1, 0.9, 0.47));
        s.Fill(s.Box(0.1, 0.53, 0.47, 0.9));
        s.Fill(s.Box(0.53, 0.53, 0.9, 0.9));
        return true;
    default:
        break;
    }
    // Circled numbers 0..10, white on the symbol's colour from 0x8B on.
    if (code >= 0x80 && code <= 0x95) {
        const bool negative = code >= 0x8B;
        // Both runs start at zero: 0x83 is an outlined 3 and 0x8E a 3 on a filled disc. The 10 has
        // two digits and gets smaller type to stay inside the circle.
        const int n = negative ? code - 0x8B : code - 0x80;
        if (negative) {
            s.Fill(s.Circle(0.5, 0.5, 0.44));
            s.Label(QString::number(n), n == 10 ? 0.42 : 0.56, Qt::white);
        } else {
            s.Stroke(s.Circle(0.5, 0.5, 0.42), thin);
            s.Label(QString::number(n), n == 10 ? 0.42 : 0.56, s.Colour());
        }
        return true;
    }
    // Clock faces at one to twelve o'clock.
    if (code >= 0xB7 && code <= 0xC2) {
        // Subtracting 0xB6 makes the first code one o'clock and the last, 0xC2, twelve.
        s.Clock(code - 0xB6);
        return true;
    }
    // Arrowheads of one direction each.
    if (code >= 0xD7 && code <= 0xDA) {
        // The table follows the order of the codes, not that of Dir: 0xD9 has index 2 and points
        // up. The triangle is laid out pointing up, so its turn is the angle of the direction
        // itself.
        static const Dir dirs[] = {Dir::Left, Dir::Right, Dir::Up, Dir::Down};
        s.Fill(s.Turned(s.Poly({{0.5, 0.14}, {0.9, 0.82}, {0.1, 0.82}}), Angle(dirs[code - 0xD7])));
        return true;
    }
    // White arrows on a disc.
    if (code >= 0xDB && code <= 0xDE) {
        static const Dir dirs[] = {Dir::Left, Dir::Right, Dir::Up, Dir::Down};
        // Shrinks the arrow to 0.6 about the cell's centre, read from the last step to the first
        // as in Turned. The tip then lies about 0.25 from the centre, well inside the disc of
        // 0.46, so the cut-out stays closed on all sides.
        const QPainterPath arrow = QTransform()
                                       .translate(s.At(0.5, 0.5).x(), s.At(0.5, 0.5).y())
                                       .scale(0.6, 0.6)
                                       .translate(-s.At(0.5, 0.5).x(), -s.At(0.5, 0.5).y())
                                       .map(s.BlockArrow(dirs[code - 0xDB]));
        s.Fill(Without(s.Circle(0.5, 0.5, 0.46), arrow));
        return true;
    }
    // Light and heavy arrows in eight directions.
    if (code >= 0xDF && code <= 0xEE) {
        static const Dir dirs[] = {Dir::Left,   Dir::Right,   Dir::Up,       Dir::Down,
                                   Dir::UpLeft, Dir::UpRight, Dir::DownLeft, Dir::DownRight};
        // The low eight codes are light and the next eight repeat the same directions heavily:
        // 0xE9 gives i = 10, so direction 2, up, with the 0.15 line.
        const int i = code - 0xDF;
        s.LineArrow(dirs[i % 8], i < 8 ? thin : 0.15);
        return true;
    }
    // White block arrows.
    switch (code) {
    case 0xEF:
        s.Stroke(s.BlockArrow(Dir::Left), thin);
        return true;
    case 0xF0:
        s.Stroke(s.BlockArrow(Dir::Right), thin);
        return true;
    case 0xF1:
        s.Stroke(s.BlockArrow(Dir::Up), thin);
        return true;
    case 0xF2:
        s.Stroke(s.BlockArrow(Dir::Down), thin);
        return true;
    case 0xF3:
    case 0xF4: {
        const QPainterPath both = s.Poly({{0.5, 0.06},
                                          {0.86, 0.36},
                                          {0.64, 0.36},
                                          {0.64, 0.64},
                                          {0.86, 0.64},
                                          {0.5, 0.94},
                                          {0.14, 0.64},
                                          {0.36, 0.64},
                                          {0.36, 0.36},
                                          {0.14, 0.36}});
        // The double arrow is laid out upright, so the horizontal code is the one that is turned.
        s.Stroke(code == 0xF3 ? s.Turned(both, 90) : both, thin);
        return true;
    }
    case 0xF5:
        // The diagonal arrows are shorter than the straight ones: 0.76 puts the tip 0.38 from the
        // centre where the default puts it at 0.42.
        s.Stroke(s.BlockArrow(Dir::UpLeft, 0.76), thin);
        return true;
    case 0xF6:
        s.Stroke(s.BlockArrow(Dir::UpRight, 0.76), thin);
        return true;
    case 0xF7:
        s.Stroke(s.BlockArrow(Dir::DownLeft, 0.76), thin);
        return true;
    case 0xF8:
        s.Stroke(s.BlockArrow(Dir::DownRight, 0.76), thin);
        return true;
    case 0xF9:
        s.Stroke(s.Box(0.08, 0.36, 0.92, 0.64), thin);
        return true;
    case 0xFA:
        s.Stroke(s.Box(0.08, 0.4, 0.92, 0.6), thin);
        return true;
    default:
        // Reached by codes with neither a case nor a range above, such as 0xB4; the caller then
        // draws the twin.
        return false;
    }
}

// A picture without a shape of its own: its Unicode twin, in the cell's size, from whatever face has it.
void DrawTwin(QPainter& p, const QRectF& cell, unsigned char code, const QColor& colour) {
    // Needs a code of at least 32: a smaller one would wrap in the unsigned subtraction and read
    // outside the table. PaintSymbol keeps those out. Code 0xB4, for example, reads entry 148,
    // U+2BD1.
    const char32_t twin = kTwins[code - 32u];
    if (twin == 0 || twin == 0x20) return;
    QFont font;
    // The families are tried in order for a face that has the character, so the look of a twin
    // depends on the installed fonts, unlike that of the shapes.
    font.setFamilies(
        {"DejaVu Sans", "Noto Sans Symbols", "Noto Sans Symbols2", "Noto Color Emoji", "Symbola"});
    font.setPixelSize(
        std::max(1, static_cast<int>(std::lround(std::min(cell.width(), cell.height()) * 0.9))));
    p.save();
    p.setFont(font);
    p.setPen(colour);
    // Many twins lie above U+FFFF and take two UTF-16 units, so the string is built from the full
    // code point and not from a single QChar.
    p.drawText(cell, Qt::AlignCenter, QString::fromUcs4(&twin, 1));
    p.restore();
}

} // namespace

// Finds the answer by drawing the code into a small throwaway image, so it cannot drift from what
// DrawShape paints and no second list needs upkeep. Each call costs a drawing, so keep the result
// when asking often. The numbered circles draw text even here, which needs a running GUI
// application.
bool IsDrawnSymbol(unsigned char code) {
    if (code <= 32) return false;
    QImage probe(8, 8, QImage::Format_ARGB32_Premultiplied);
    probe.fill(Qt::transparent);
    QPainter p(&probe);
    Shapes s(p, QRectF(0, 0, 8, 8), Qt::black);
    return DrawShape(s, code);
}

// The entry that the other painting functions go through. It tries the shape first and falls back
// to the twin. Saving and restoring keeps the antialiasing hint and the brush set here from
// reaching the caller's later drawing.
void PaintSymbol(QPainter& painter, const QRectF& cell, unsigned char code, const QColor& colour) {
    if (code <= 32 || cell.width() <= 0 || cell.height() <= 0) return;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    Shapes s(painter, cell, colour);
    if (!DrawShape(s, code)) DrawTwin(painter, cell, code, colour);
    painter.restore();
}

void PaintSymbols(QPainter& painter, qreal left, qreal top, qreal em, std::string_view codes,
                  const QColor& colour) {
    // Each position comes from the index, so a space or another code that draws nothing still
    // takes up its square: in a string of three codes the last starts at left + 2 * em, whatever
    // the middle one is. An empty string draws nothing.
    for (std::size_t i = 0; i < codes.size(); ++i)
        PaintSymbol(painter, QRectF(left + static_cast<qreal>(i) * em, top, em, em),
                    static_cast<unsigned char>(codes[i]), colour);
}

QPixmap SymbolPixmap(unsigned char code, const QColor& colour, int size) {
    // A pixmap without area is null and cannot be painted on, so at least one pixel is made. For a
    // size of 0 or less the cell is empty, PaintSymbol returns at once and the result is a
    // transparent pixel.
    QPixmap pixmap(std::max(1, size), std::max(1, size));
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    PaintSymbol(p, QRectF(0, 0, size, size), code, colour);
    return pixmap;
}

// The width depends on the size alone: 14 gives a gap of 4 and a picture 32 wide, with the symbol
// from x 18. A group without a symbol keeps the empty space, so the icons of a list have equal
// widths.
QIcon GroupSwatchIcon(const QColor& colour, unsigned char symbol, int size) {
    const int gap = size / 3;
    QPixmap pixmap(2 * size + gap, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    // A swatch with a one-pixel bevel, lighter above and left, darker below and right.
    p.fillRect(0, 0, size - 1, size - 1, colour);
    // Halving each channel and adding 128 moves it halfway to white and cannot exceed 255; halving
    // alone gives the dark edge. A red of 200 becomes 228 in the light edge and 100 in the dark
    // one.
    p.setPen(QColor(colour.red() / 2 + 128, colour.green() / 2 + 128, colour.blue() / 2 + 128));
    p.drawLine(0, 0, size - 2, 0);
    p.drawLine(0, 0, 0, size - 2);
    p.setPen(QColor(colour.red() / 2, colour.green() / 2, colour.blue() / 2));
    // The dark lines start at 1 and the light ones end at size - 2, so the two never overlap, and
    // the corner pixels at the top right and bottom left stay transparent.
    p.drawLine(size - 1, 1, size - 1, size - 1);
    p.drawLine(1, size - 1, size - 1, size - 1);
    PaintSymbol(p, QRectF(size + gap, 0, size, size), symbol, Qt::black);
    return QIcon(pixmap);
}

} // namespace platform::qt
