// Boxes and connectors of the query builder, in the colours and figures the builder has always drawn.
#include "query/ui/query_builder_drawing.h"

#include <QFontMetrics>
#include <QIcon>

#include "platform/qt/font_map.h"
#include "platform/qt/image_list.h"
#include "query/query_builder_model.h"

namespace quon {

using platform::qt::Brush;
using platform::qt::DC;
using platform::qt::LogFont;
using platform::qt::Pen;
using platform::qt::Point;
using platform::qt::Rect;
namespace gdi = platform::qt::gdi;

LogFont BoxFont(int weight) {
    LogFont f;
    f.face = "arial";
    // In the GDI convention a negative height gives the height of the characters, not of the whole
    // line cell.
    f.height = -11;
    f.weight = weight;
    return f;
}

BoxTextMetrics::BoxTextMetrics(const QPaintDevice* device)
    : font_(platform::qt::ToQFont(BoxFont(), device)) {}

// Counts bytes of the UTF-8 text, not letters, and returns 0 when not even the first byte's prefix
// fits.
std::size_t BoxTextMetrics::FittingCharacters(std::string_view text, int width) const {
    const QFontMetrics metrics(font_);
    auto fits = [&](std::size_t n) {
        return metrics.horizontalAdvance(QString::fromUtf8(text.data(), static_cast<qsizetype>(n))) <= width;
    };
    // The widths grow with the prefix: the longest prefix that fits, by halving.
    std::size_t lo = 0, hi = text.size();
    while (lo < hi) {
        // Rounding up guarantees progress: with lo 0 and hi 1, rounding down would give 0 again
        // and never end. For 5 characters of which 3 fit, mid is 3 (fits), then 4 (too wide), and
        // lo and hi meet at 3.
        const std::size_t mid = lo + (hi - lo + 1) / 2;
        if (fits(mid))
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

namespace {

bool IsOperatorKind(const std::string& kind) {
    // The comparison ignores case, so "AND" and "and" both count as operators.
    QString k = QString::fromStdString(kind).toLower();
    return k == "and" || k == "or" || k == "xor" || k == "not";
}

void DrawIcon(DC& dc, int id, int x, int y) {
    const QIcon icon = platform::qt::ResourceIcon(id);
    if (icon.isNull()) return;
    dc.DrawImage(Rect::XYWH(x, y, 32, 32), icon.pixmap(32, 32).toImage());
}

} // namespace

void DrawComponent(DC& dc, const GraphicComposable& node, int sx, int sy) {
    // Node positions are model coordinates; taking off the scroll offset gives positions on the
    // drawing surface.
    const int X = node.x - sx, Y = node.y - sy, W = node.Width(), H = node.Height();
    // R is where the straight body ends and the point begins. With X 10, W 100, Y 20 and H 40 it
    // is 95, the tip lies at 110 and M, its height, is 40.
    const int R = X + W - 15, B = Y + H, M = (Y + B) / 2;
    // The state of the DC is kept here and put back at the end, so drawing one box does not affect
    // the next or the caller.
    const Pen oldPen = dc.CurrentPen();
    const Brush oldBrush = dc.CurrentBrush();
    const LogFont oldFont = dc.CurrentFont();
    const ColorRef oldText = dc.GetTextColor();
    const ColorRef oldBk = dc.GetBkColor();
    const int oldMode = dc.GetBkMode();

    // A five-sided figure with its tip at the right; the first point is repeated to close it.
    auto outline = [&](int dx, int dy) {
        return std::vector<Point>{{X + dx, Y + dy}, {R + dx, Y + dy}, {X + W + dx, M + dy},
                                  {R + dx, B + dy}, {X + dx, B + dy}, {X + dx, Y + dy}};
    };
    const ColorRef grey(90, 90, 90);
    dc.SelectPen(Pen::Solid(grey));
    dc.SelectBrush(Brush::Solid(ColorRef(100, 100, 100)));
    // The shadow, shifted by 3 pixels, comes first so that the box drawn next covers all but its
    // lower right rim.
    dc.Polygon(outline(3, 3));
    const ColorRef fill = node.selected ? ColorRef(140, 140, 200) : ColorRef(180, 180, 180);
    dc.SelectPen(Pen::Solid(node.topLevel ? ColorRef(220, 80, 80) : grey));
    dc.SelectBrush(Brush::Solid(fill));
    dc.Polygon(outline(0, 0));

    const std::string kind = node.KindName();
    const bool isOperator = IsOperatorKind(kind);
    dc.SelectFont(BoxFont(700));
    // The kind is written with an opaque background, which has to match the fill or a differently
    // coloured strip would show behind it.
    dc.SetBkColor(fill);
    dc.SetBkMode(gdi::OPAQUE);
    if (isOperator) {
        dc.SetTextColor(grey);
        dc.TextOut(X + 12, Y + 2, kind);
        dc.SetTextColor(ColorRef(0, 0, 0));
    } else {
        dc.SetTextColor(ColorRef(0, 0, 0));
        dc.TextOut(X + 4, Y + 2, kind);
    }

    dc.SelectFont(BoxFont(400));
    if (isOperator) {
        DrawIcon(dc, node.IconId(), X + 10, Y + 17);
    } else {
        dc.SetBkMode(gdi::TRANSPARENT);
        const BoxTextMetrics metrics;
        // Keeps the text inside the straight body, 2 pixels short of R. Lines that run below the
        // box are cut off instead of spilling out.
        const Rect clip{X + 1, Y + 2, X + W - 17, Y + H - 1};
        int line = Y + 17;
        for (const std::string& text : WrapBoxText(node.BoxText(), metrics, W - kTextMargin)) {
            dc.ExtTextOut(X + 4, line, gdi::ETO_CLIPPED, &clip, text);
            line += kLineHeight;
        }
    }

    dc.SelectPen(Pen::Solid(ColorRef(0, 0, 0)));
    dc.SelectBrush(Brush::Solid(ColorRef(210, 210, 160)));
    for (std::size_t i = 0; i < node.ChildCount(); ++i) {
        // InputHeight gives a model coordinate, so the scroll offset is taken off here as well.
        // The circles come last and lie over the box's left edge.
        const int yi = InputHeight(node, i) - sy;
        dc.Ellipse(X - 2, yi - 3, X + 4, yi + 3);
    }

    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
    dc.SelectFont(oldFont);
    dc.SetTextColor(oldText);
    dc.SetBkColor(oldBk);
    dc.SetBkMode(oldMode);
}

void DrawBuilderModel(DC& dc, const QueryBuilderModel& model, int sx, int sy) {
    // Without a pen the bands get no outline, which would otherwise show as a line around each
    // shade.
    const Pen oldPen = dc.SelectPen(Pen::Null());
    const Brush oldBrush = dc.CurrentBrush();
    for (const Connector& c : model.Connectors(sx, sy)) {
        // Each connector is painted as several bands on top of each other, one shade per
        // thickness. Later bands cover earlier ones, so the order of kConnectorThickness matters.
        for (double t : kConnectorThickness) {
            const int g = ConnectorGrey(t);
            dc.SelectBrush(Brush::Solid(ColorRef(static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(g),
                                                 static_cast<std::uint8_t>(g))));
            const auto band = ConnectorBand(c.child, c.input, t);
            std::vector<Point> points;
            points.reserve(band.size());
            for (const BuilderPoint& p : band)
                points.push_back({p.x, p.y});
            dc.Polygon(points);
        }
    }
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
    // The boxes follow after all connectors, so they cover the connector parts that run beneath
    // them.
    for (std::size_t i = 0; i < model.ComponentCount(); ++i)
        DrawComponent(dc, model.Component(i), sx, sy);
}

} // namespace quon
