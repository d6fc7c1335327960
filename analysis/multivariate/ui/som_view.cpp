// The map view paints into an off-screen image and copies it, so that a repaint never shows half-drawn
// cells; the background image is made once per refresh, as it only changes with the result.
#include <QContextMenuEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "analysis/multivariate/self_org_map.h"
#include "analysis/multivariate/ui/som_frame.h"
#include "foundation/color_ref.h"
#include "script/core/ref_table.h"
#include "session/groups.h"
#include "session/histogram.h"
#include "session/matrix_repr.h"
#include "session/palette.h"
#include "session/subset_layer.h"

namespace {

QColor SomRgb(int r, int g, int b) {
    return QColor(r, g, b);
}
// The channels are read through ColorRef's accessors, so this code does not depend on how the
// 32-bit value packs them.
QColor SomColour(std::uint32_t colorRef) {
    const ColorRef c = ColorRef::FromValue(colorRef);
    return QColor(c.Red(), c.Green(), c.Blue());
}

// Cell geometry of the view: 25-pixel margins, cells of equal float size.
struct SomGrid {
    // cw and ch stay fractional so that rounding does not add up across the map; only the finished
    // edges are cut to whole pixels.
    float cw = 0.0f, ch = 0.0f;
    // The right edge of cell i and the left edge of cell i + 1 come from the same expression, so
    // neighbours meet without gap or overlap. With cw = 100, cell 1 spans 125 to 225 and cell 2
    // starts at 225.
    som_drawing::CellRect Cell(int i, int j) const {
        return {static_cast<int>(std::trunc(i * cw + 25)), static_cast<int>(std::trunc(j * ch + 25)),
                static_cast<int>(std::trunc((i + 1) * cw + 25)), static_cast<int>(std::trunc((j + 1) * ch + 25))};
    }
};

// Right and bottom are exclusive, as in CellRect. An empty or inverted rectangle draws nothing, so
// callers may pass rounded edges that have collapsed onto each other.
void SomFill(QPainter& p, int l, int t, int r, int b, const QColor& c) {
    if (r > l && b > t) p.fillRect(QRect(l, t, r - l, b - t), c);
}

} // namespace

// ---------------------------------------------------------------- drawers

namespace som_drawing {

// Scales the value to t, its place in the range, and looks the colour up. A range of zero or less
// gives t = 0 for every value instead of a division by zero. Without a palette t becomes a grey:
// value 3, minimum 1, range 4 gives t = 0.5 and grey 127. Only that branch clamps t here; the
// palette receives it as computed.
std::uint32_t ValueColour(const SOMFrame& frame, float value, float minimum, float range) {
    const session::MatrixRepr& g = frame.Graphics();
    const std::shared_ptr<session::KPalette> palette = g.GetPalette(static_cast<std::size_t>(std::max(0, g.valuePalette)));
    const float t = range > 0.0f ? (value - minimum) / range : 0.0f;
    if (!palette) {
        const int grey = static_cast<int>(std::clamp(t, 0.0f, 1.0f) * 255.0f);
        return ColorRef(static_cast<std::uint8_t>(grey), static_cast<std::uint8_t>(grey),
                        static_cast<std::uint8_t>(grey))
            .Value();
    }
    return palette->ColourAt(t).Value();
}

// Draws one line per member and one column per entry of the other direction. The line height comes
// from the fullest cell of the map, so heights compare between cells, and a smaller cell gets a
// shorter block centred in its rectangle. A profile takes one more line above the members.
void DrawValues(QPainter& p, const SOMFrame& frame, const SelfOrgMap& som, const session::CurveItem* profile, int x,
                int y, CellRect r, bool) {
    try {
        float minimum = 0.0f, maximum = 0.0f;
        if (session::SubsetLayer* pairing = som.Owner())
            if (session::Histogram* h = pairing->HistogramToDraw(frame.GetSession().IsRunning())) {
                minimum = h->Min();
                maximum = h->Max();
            }
        // Without an owner or a histogram both limits stay 0, the range is 0 and ValueColour uses
        // t = 0 throughout.
        const float range = maximum - minimum;
        const std::span<const std::uint32_t> columns = som.GetOtherIndices();
        const std::size_t n = columns.size();
        if (n == 0) return;
        const double cw = double(r.right - r.left) / double(n);
        const std::size_t maxCount = som.GetMaxCellCount();
        const std::size_t count = som.GetCellMemberCount(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
        const std::size_t R = profile ? maxCount + 1 : maxCount;
        if (R == 0) return;
        // The 5 pixels are kept free for the lines that frame the profile strip.
        const double height = profile ? (r.bottom - r.top) - 5 : (r.bottom - r.top);
        const double rh = height / double(R);
        // When two or more columns share a pixel, only every sx-th one is drawn, which bounds the
        // work by the pixels and not by the data. 100 pixels for 400 columns give cw = 0.25 and sx
        // = 4. sy does the same for the members.
        const std::size_t sx = cw > 0 && std::floor(1.0 / cw) >= 2 ? static_cast<std::size_t>(std::floor(1.0 / cw)) : 1;
        const std::size_t sy = rh > 0 && std::floor(1.0 / rh) >= 2 ? static_cast<std::size_t>(std::floor(1.0 / rh)) : 1;
        // Half the height of the missing members goes above the block: with 4-pixel lines, a
        // fullest cell of 10 and 6 members here, the block starts 4 * 4 * 0.5 = 8 pixels lower.
        const int shrink = static_cast<int>(std::trunc(rh * double(maxCount - count) * 0.5));
        const int top = r.top + shrink;
        const std::size_t C = som.GetCharacterCount();
        const auto colour = [&](float v) { return SomColour(ValueColour(frame, v, minimum, range)); };
        int rowsTop = top;
        if (profile) {
            SomFill(p, r.left, top, r.right, top + 1, SomRgb(150, 150, 150));
            const RefTable& values = profile->GetValue();
            int previous = r.left;
            const int bottom = top + static_cast<int>(std::trunc(rh + 4));
            for (std::size_t k = 0; k < C && k < n; k += sx) {
                // The edge is computed from the cell's left side each time instead of adding a
                // rounded width, and the next fill starts at it, so no seams open between columns.
                const int right = r.left + static_cast<int>(std::trunc(cw * double(k + sx)));
                SomFill(p, previous, top + 1, right, bottom, colour(values.At(columns[k]).value));
                previous = right;
            }
            const int line = top + static_cast<int>(std::trunc(4 + rh));
            SomFill(p, r.left, line, r.right, line + 2, SomRgb(150, 150, 150));
            // Members start one pixel below the start of the two-pixel line, so the first member
            // line paints over its lower half.
            rowsTop = top + static_cast<int>(std::trunc(rh + 5));
        }
        const session::LayerData* layer = som.Owner() ? som.Owner()->Layer() : nullptr;
        if (!layer) return;
        const CellInfo& info = som.GetCellInfo(static_cast<std::size_t>(x), static_cast<std::size_t>(y));
        int previousBottom = rowsTop;
        for (std::size_t m = 0; m < count; m += sy) {
            const int bottom = rowsTop + static_cast<int>(std::trunc(rh * double(m + sy)));
            // memberOrder gives the display order as positions within the cell. Where it is
            // shorter than the member list, the member's own position is used.
            const std::size_t position = m < info.memberOrder.size() ? static_cast<std::size_t>(info.memberOrder[m]) : m;
            const auto entry = static_cast<std::uint32_t>(
                som.GetCellMember(static_cast<std::size_t>(x), static_cast<std::size_t>(y), position));
            int previous = r.left;
            for (std::size_t k = 0; k < C && k < n; k += sx) {
                const int right = r.left + static_cast<int>(std::trunc(cw * double(k + sx)));
                // Members are rows of the layer in a map of rows and columns in a map of columns,
                // so the two indices swap roles.
                const std::uint32_t row = som.Rows() ? entry : columns[k];
                const std::uint32_t column = som.Rows() ? columns[k] : entry;
                if (row < layer->Rows() && column < layer->Columns())
                    SomFill(p, previous, previousBottom, right, bottom, colour(layer->At(row, column).value));
                // Advances even when the entry lies outside the layer, so that its place stays
                // unpainted and the following columns keep their position.
                previous = right;
            }
            previousBottom = bottom;
        }
    } catch (const std::exception&) {
        // A profile without a value leaves this cell unfinished.
    }
}

// Centres the profile on the mean of its present values and projects it on the cell's reference
// vector, dividing by the profile's length only. The result is therefore a correlation if the
// reference values have unit length about their mean. Profile (1, 2, 3) becomes (-1, 0, 1);
// against (-0.707, 0, 0.707) the sum is 1.414, the length 1.414 and the result about 100. On
// false, percent is left untouched.
bool ProfileCorrelation(const SelfOrgMap& som, const RefTable& profile, int x, int y, double& percent) {
    double mean = 0.0;
    int present = 0;
    const std::size_t C = som.characters.size();
    for (std::size_t d = 0; d < C; ++d) {
        // The profile is addressed by the entry index stored in characters, the reference vector
        // below by the position d itself; the two must not be exchanged.
        const KElement e = profile.At(som.characters[d]);
        if (!e.IsPresent()) continue;
        mean += e.value;
        ++present;
    }
    if (present == 0) return false;
    mean /= present;
    double sum = 0.0, squares = 0.0;
    for (std::size_t d = 0; d < C; ++d) {
        const KElement e = profile.At(som.characters[d]);
        if (!e.IsPresent()) continue;
        const double v = e.value - mean;
        sum += v * som.GetReferenceValue(static_cast<std::size_t>(x), static_cast<std::size_t>(y), d);
        squares += v * v;
    }
    // A constant profile has no direction to compare. The negated test also turns away a NaN,
    // which a plain comparison with zero would let through.
    if (!(squares > 0.0)) return false;
    percent = sum / std::sqrt(squares) * 100.0;
    return true;
}

// Layers the pie from the bottom up: grey disc, group slices, outline, selection arc, label. Grey
// that stays visible stands for members without a group. An empty cell draws nothing.
void DrawPieChart(QPainter& p, const SelfOrgMap& som, const session::Groups* groups, const session::CurveItem* profile,
                  int x, int y, CellRect r, bool) {
    const auto cx_ = static_cast<std::size_t>(x), cy_ = static_cast<std::size_t>(y);
    const std::size_t count = som.GetCellMemberCount(cx_, cy_);
    if (count == 0 || som.GetMaxCellCount() == 0) return;
    // The matching restore stands after the catch, so pen, brush and font go back to the caller's
    // state even when reading the profile throws.
    p.save();
    try {
        const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
        const int f = std::min(r.right - r.left, r.bottom - r.top);
        // The square root makes the disc's area, not its radius, follow the member count. With f =
        // 60 and 25 members where the fullest cell has 100, the radius is 60 * 0.5 * 0.5 - 1 = 14.
        // The next line keeps small cells visible at 4 pixels.
        int radius = static_cast<int>(std::trunc(f * std::sqrt(double(count) / som.GetMaxCellCount()) * 0.5 - 1));
        radius = std::max(radius, 4);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(SomRgb(70, 70, 70));
        p.drawEllipse(QRect(cx - radius - 2, cy - radius - 2, 2 * radius + 4, 2 * radius + 4));
        // Group slices cover the share of the members that belong to a group.
        if (groups && som.groupCount.X() == som.XDim && som.groupCount.Y() == som.YDim &&
            som.groupedCount.Count() == std::size_t(som.XDim) * som.YDim) {
            // The counts may have been made for a different number of groups than exists now; the
            // smaller number keeps both lookups in range.
            const std::size_t G = std::min(groups->GetCount(), som.groupCount.Z());
            long total = 0;
            for (std::size_t g = 0; g < G; ++g) total += som.GetCellGroupCount(cx_, cy_, g);
            const int grouped = som.groupedCount[cx_][cy_];
            if (total > 0) {
                // A member of several groups is counted in each, so total can exceed the grouped
                // members. The factor scales the slices to cover grouped / count of the circle
                // together. With 10 members, 6 grouped and group counts 5 and 3, the slices are
                // 135 and 81 degrees, in sum 216, which is six tenths of 360.
                const double a = 2.0 * M_PI * grouped / (double(total) * double(count));
                double angle = 0.0;
                const QRectF box(cx - radius, cy - radius, 2.0 * radius, 2.0 * radius);
                for (std::size_t g = 0; g < G; ++g) {
                    const int c = som.GetCellGroupCount(cx_, cy_, g);
                    if (c == 0) continue;
                    const double span = c * a;
                    if (span > 1e-9) {
                        p.setPen(QPen(Qt::black, 1));
                        p.setBrush(SomColour(groups->order[g]->colour));
                        // Qt takes pie and arc angles in sixteenths of a degree, counter-clockwise
                        // from three o'clock.
                        p.drawPie(box, static_cast<int>(std::lround(angle * 180.0 / M_PI * 16.0)),
                                  static_cast<int>(std::lround(span * 180.0 / M_PI * 16.0)));
                    }
                    angle += span;
                }
            }
        }
        // Without clearing the brush, the second ellipse would fill over the slices.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(Qt::black, 1));
        p.drawEllipse(QRect(cx - radius - 2, cy - radius - 2, 2 * radius + 4, 2 * radius + 4));
        // The selected share as an arc around the disc.
        if (som.selectedCount.Count() == std::size_t(som.XDim) * som.YDim) {
            const double s = double(som.selectedCount[cx_][cy_]) / double(count);
            // Shares up to half a per cent draw no arc; a fully selected cell gives 360 * 16, the
            // whole circle.
            if (s > 0.005) {
                p.setPen(QPen(SomRgb(92, 92, 255), 2));
                p.drawArc(QRect(cx - radius - 2, cy - radius - 2, 2 * radius + 4, 2 * radius + 4), 0,
                          static_cast<int>(std::lround(s * 360.0 * 16.0)));
            }
        }
        p.setRenderHint(QPainter::Antialiasing, false);
        // Smaller cells have no room for the label, so the correlation is not computed for them
        // either.
        if (profile && r.bottom - r.top > 40 && r.right - r.left > 25) {
            double percent = 0.0;
            if (ProfileCorrelation(som, profile->GetValue(), x, y, percent)) {
                QFont font("Arial");
                font.setPixelSize(9);
                p.setFont(font);
                const QString text = QString::number(percent, 'f', 1) + "%";
                const int tw = p.fontMetrics().horizontalAdvance(text);
                QRect box(cx - tw / 2 - 4, cy - 7, tw + 8, 14);
                // A label nearly as wide as the disc would hide the slices, so it moves above.
                // With radius 20 and a box 32 wide, 42 >= 40 holds and the box rises by 14 + 20 +
                // 2 = 36 pixels.
                if (box.width() + 10 >= 2 * radius) box.translate(0, -(box.height() + radius + 2));
                p.fillRect(box, SomRgb(212, 208, 200));
                // Light edges at the top and left and dark ones at the bottom and right make the
                // label look raised.
                p.setPen(SomRgb(255, 255, 255));
                p.drawLine(box.topLeft(), box.topRight());
                p.drawLine(box.topLeft(), box.bottomLeft());
                p.setPen(SomRgb(64, 64, 64));
                p.drawLine(box.bottomLeft(), box.bottomRight());
                p.drawLine(box.topRight(), box.bottomRight());
                p.setPen(Qt::black);
                p.drawText(box, Qt::AlignCenter, text);
            }
        }
    } catch (const std::exception&) {
        // A profile without a value leaves the label out.
    }
    p.restore();
}

// Draws a header strip with the member count, then below it three filled bands, the mean with its
// standard deviation, and last the profile, each over the one before. All cells share the value
// scale from GetMinFlag and GetMaxFlag, so curves can be compared across the map.
void DrawCurves(QPainter& p, const SelfOrgMap& som, const session::CurveItem* profile, int x, int y, CellRect r,
                bool screen) {
    const auto cx_ = static_cast<std::size_t>(x), cy_ = static_cast<std::size_t>(y);
    const std::size_t count = som.GetCellMemberCount(cx_, cy_);
    if (count == 0 || som.GetMaxCellCount() == 0) return;
    p.save();
    try {
        QColor bands[3];
        for (int i = 0; i < 3; ++i)
            bands[i] = screen ? SomRgb(0, 0, 100 + 100 * i / 3) : SomRgb(210, 210, 220 - 100 * i / 3);
        // Two per cent of the range is added at each end to keep extreme values off the border: 0
        // to 10 is drawn on a scale of -0.2 to 10.2.
        const double d = (double(som.GetMaxFlag()) - som.GetMinFlag()) * 0.02;
        const double high = som.GetMaxFlag() + d, low = som.GetMinFlag() - d;
        SomFill(p, r.left, r.top, r.right, r.top + 7, SomRgb(70, 70, 70));
        const int barWidth = r.right - r.left - 10;
        const double maxCount = som.GetMaxCellCount();
        // The bar's length is relative to the fullest cell. The selected part is drawn over it
        // from the same origin and on the same scale, so it reads as a share of the members.
        SomFill(p, r.left + 5, r.top + 3, r.left + 5 + static_cast<int>(barWidth * double(count) / maxCount), r.top + 4,
                SomRgb(170, 170, 170));
        if (som.selectedCount.Count() == std::size_t(som.XDim) * som.YDim)
            SomFill(p, r.left + 5, r.top + 3,
                    r.left + 5 + static_cast<int>(barWidth * double(som.selectedCount[cx_][cy_]) / maxCount), r.top + 4,
                    SomRgb(80, 80, 255));
        const QRect plot(r.left + 1, r.top + 8, std::max(0, r.right - r.left - 2), std::max(0, r.bottom - r.top - 9));
        // Values outside the scale, for instance of a profile, are cut at the plot's edge instead
        // of running into the header or the neighbouring cells.
        p.setClipRect(plot);
        const std::span<const std::uint32_t> columns = som.GetOtherIndices();
        const std::size_t n = columns.size();
        // high > low must hold because Y divides by the difference. This return skips the restore
        // at the end, so it has to do its own.
        if (n == 0 || plot.width() <= 0 || plot.height() <= 0 || !(high > low)) {
            p.restore();
            return;
        }
        // Each column is placed at the centre of its share of the width: with 4 columns on 100
        // pixels, column 1 lies at 37.
        const auto X = [&](std::size_t j) {
            return plot.left() + static_cast<int>(std::trunc((j + 0.5) / double(n) * plot.width()));
        };
        // Pixel rows grow downwards, so the value is subtracted from the bottom edge.
        const auto Y = [&](double v) {
            return plot.top() + plot.height() - static_cast<int>(std::trunc((v - low) / (high - low) * plot.height()));
        };
        // The pen stays one pixel wide until the plot's smaller side reaches about 500 pixels,
        // then grows with it so that lines keep their weight on large prints.
        const int pen = std::clamp(static_cast<int>(std::min(plot.width(), plot.height()) * 0.004), 1, 20);
        const CellInfo& info = som.GetCellInfo(cx_, cy_);
        const std::size_t C = info.mean.size();
        // Translates a drawn column to its position in the cell's statistics, or -1 when the entry
        // has none. Every use also checks it against C.
        const auto characterOf = [&](std::size_t j) -> long {
            const auto c = static_cast<std::size_t>(columns[j]);
            return c < som.characterPosition.size() ? som.characterPosition[c] : -1;
        };
        p.setPen(Qt::NoPen);
        // Each band is one polygon, its lower edge from left to right and its upper edge back
        // again. The values lie level after level, C to a level: with C = 10, level 1 and position
        // 3 are at index 13. Columns without statistics are skipped, so a band spans such gaps,
        // unlike the mean line below.
        for (int level = 0; level < 3; ++level) {
            QPolygon polygon;
            for (std::size_t j = 0; j < n; ++j) {
                const long k = characterOf(j);
                if (k < 0 || static_cast<std::size_t>(k) >= C) continue;
                polygon << QPoint(X(j), Y(info.lowerBands[static_cast<std::size_t>(level) * C + static_cast<std::size_t>(k)]));
            }
            for (std::size_t j = n; j-- > 0;) {
                const long k = characterOf(j);
                if (k < 0 || static_cast<std::size_t>(k) >= C) continue;
                polygon << QPoint(X(j), Y(info.upperBands[static_cast<std::size_t>(level) * C + static_cast<std::size_t>(k)]));
            }
            p.setBrush(bands[level]);
            p.drawPolygon(polygon);
        }
        const QColor meanColour = screen ? SomRgb(250, 250, 250) : SomRgb(100, 0, 100);
        const QColor whisker = screen ? SomRgb(160, 160, 90) : SomRgb(160, 0, 90);
        bool joined = false;
        QPoint previous;
        for (std::size_t j = 0; j < n; ++j) {
            const long k = characterOf(j);
            if (k < 0 || static_cast<std::size_t>(k) >= C) {
                // Breaks the mean line, so that it does not suggest values for a column without
                // statistics.
                joined = false;
                continue;
            }
            const auto kk = static_cast<std::size_t>(k);
            const int xj = X(j), ym = Y(info.mean[kk]);
            const int yHigh = Y(double(info.mean[kk]) + info.SD[kk]), yLow = Y(double(info.mean[kk]) - info.SD[kk]);
            // The whisker runs from mean plus SD down to mean minus SD; the two fills after it are
            // the end caps.
            SomFill(p, xj, yHigh, xj + 1, yLow + 1, whisker);
            SomFill(p, xj - pen, yHigh, xj + pen + 1, yHigh + 1, whisker);
            SomFill(p, xj - pen, yLow, xj + pen + 1, yLow + 1, whisker);
            p.setPen(QPen(meanColour, pen));
            if (joined) p.drawLine(previous, QPoint(xj, ym));
            p.setBrush(Qt::white);
            p.drawEllipse(QRect(xj - pen, ym - pen, 2 * pen + 1, 2 * pen + 1));
            previous = QPoint(xj, ym);
            joined = true;
        }
        if (profile) {
            const RefTable& values = profile->GetValue();
            const QColor colour = screen ? SomRgb(100, 250, 100) : SomRgb(0, 100, 100);
            bool have = false;
            QPoint last;
            for (std::size_t j = 0; j < n; ++j) {
                // Profiles are looked up by entry index and not by character position, so columns
                // without statistics still show their profile value. A value that is not present
                // interrupts the line.
                const KElement e = values.At(columns[j]);
                if (!e.IsPresent()) {
                    have = false;
                    continue;
                }
                const QPoint point(X(j), Y(e.value));
                SomFill(p, point.x() - 1, point.y(), point.x() + 2, point.y() + 1, colour);
                SomFill(p, point.x(), point.y() - 1, point.x() + 1, point.y() + 2, colour);
                p.setPen(QPen(colour, pen));
                if (have) p.drawLine(last, point);
                last = point;
                have = true;
            }
        }
    } catch (const std::exception&) {
        // A profile without a value leaves the cell unfinished.
    }
    p.restore();
}

} // namespace som_drawing

// ---------------------------------------------------------------- view

SOMView::SOMView(SOMFrame& frame) : QWidget(&frame), frame_(frame), background_(std::make_unique<QImage>()) {
    setObjectName("SOMView");
    // Qt then skips erasing the widget, which requires paintEvent to cover every pixel; it does so
    // by copying a canvas of the full size.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    setContextMenuPolicy(Qt::DefaultContextMenu);
}

// The image object is created with the view and Layout only assigns new content to it, so the
// reference stays valid but its picture changes with the map.
const QImage& SOMView::Background() const {
    return *background_;
}

// Lays out unconditionally instead of going through Hold, because another map could carry the same
// generation number. Without a map the visible size becomes 0, which makes paintEvent stay black
// and HitTest fail.
void SOMView::Init() {
    som_ = frame_.Result();
    if (som_) {
        const auto lock = som_->ReadLock();
        Layout();
    } else {
        visibleX_ = visibleY_ = 0;
    }
    update();
}

void SOMView::Layout() {
    // Recorded under the same lock as the dimensions, so that Hold can tell whether they still
    // belong to the map.
    generation_ = som_->Generation();
    visibleX_ = static_cast<int>(som_->XDim);
    visibleY_ = static_cast<int>(som_->YDim);
    firstX_ = firstY_ = 0;
    // The image has 16 pixels for each step between neighbouring cells, so 10 cells give 144. A
    // map one cell wide or high gives a null image, which is why the drawing code tests isNull.
    const int w = std::max(0, (visibleX_ - 1) * 16), h = std::max(0, (visibleY_ - 1) * 16);
    *background_ = QImage(w, h, QImage::Format_Indexed8);
    QList<QRgb> greys;
    for (int i = 0; i < 256; ++i) greys.push_back(qRgb(i, i, i));
    background_->setColorTable(greys);
    const bool valid = som_->IsValid();
    for (int r = 0; r < h; ++r) {
        uchar* line = background_->scanLine(r);
        for (int c = 0; c < w; ++c) {
            // Dividing by 16 turns pixels into fractional cell coordinates, so the values between
            // two cells are sampled too.
            const float v = valid ? som_->SeparationAt(c / 16.0, r / 16.0) : 1.0f;
            // Separation 0 gives grey 128, 0.5 gives 64 and 1 gives black. Staying in the lower
            // half leaves the drawn cells brighter than their surroundings and gives DrawMap room
            // to lighten.
            line[c] = valid ? static_cast<uchar>(std::trunc(128.0 - 128.0 * v)) : 0;
        }
    }
    // The new map may be smaller, so an old position could lie outside it.
    currentX_ = currentY_ = 0;
}

// The caller has to keep the returned lock in a variable for as long as it reads the map; a
// discarded one releases at once. The mutex is recursive, which lets methods such as MoveCurrent
// call Recentre while holding it. Without a map the lock owns nothing, so callers still test som_.
std::unique_lock<std::recursive_mutex> SOMView::Hold() {
    if (!som_) return {};
    auto lock = som_->ReadLock();
    if (som_->Generation() != generation_) Layout();
    return lock;
}

// Needs the map's lock held and, for the screen, a visible size above zero, since the cell size
// divides by it. The screen shows the zoomed part with the current cell marked; otherwise the
// whole map is drawn, whatever the zoom.
void SOMView::DrawCells(QPainter& p, int width, int height, bool screen) {
    const session::CurveItem* profile = frame_.ShowsProfile() ? frame_.WindowProfile() : nullptr;
    const session::Groups* groups = frame_.DisplayMode() == 1 ? frame_.CurrentGroups() : nullptr;
    const auto draw = [&](int x, int y, som_drawing::CellRect r) {
        switch (frame_.DisplayMode()) {
        case 1: som_drawing::DrawPieChart(p, *som_, groups, profile, x, y, r, screen); break;
        case 2: som_drawing::DrawCurves(p, *som_, profile, x, y, r, screen); break;
        default: som_drawing::DrawValues(p, frame_, *som_, profile, x, y, r, screen); break;
        }
    };
    if (screen) {
        SomGrid grid{float(double(width - 50) / visibleX_), float(double(height - 50) / visibleY_)};
        for (int i = 0; i < visibleX_; ++i)
            for (int j = 0; j < visibleY_; ++j) {
                // i and j count visible cells and set the place on screen; adding the scroll
                // position gives the cell of the map.
                const int x = i + firstX_, y = j + firstY_;
                som_drawing::CellRect r = grid.Cell(i, j);
                if (x == currentX_ && y == currentY_) {
                    p.setPen(QPen(SomRgb(192, 192, 0), 2));
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(QRect(r.left + 1, r.top + 1, r.right - r.left - 2, r.bottom - r.top - 2));
                }
                // Two pixels are left free on each side, so the contents do not cover the current
                // cell's frame.
                draw(x, y, {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2});
            }
        return;
    }
    const int X = static_cast<int>(som_->XDim), Y = static_cast<int>(som_->YDim);
    SomGrid grid{float(double(width - 50) / X), float(double(height - 50) / Y)};
    for (int x = 0; x < X; ++x)
        for (int y = 0; y < Y; ++y) {
            som_drawing::CellRect r = grid.Cell(x, y);
            // The gap grows with the picture, a 25th of the cell width: 100 pixels leave 4 on each
            // side, and small cells keep at least 2.
            int s = (r.right - r.left) / 25;
            if (s < 2) s = 2;
            draw(x, y, {r.left + s, r.top + s, r.right - s, r.bottom - s});
        }
}

void SOMView::paintEvent(QPaintEvent*) {
    // Taken before anything else is read, because it may lay the view out again and change the
    // visible size.
    const auto lock = Hold();
    const int W = width(), H = height();
    // A QImage of zero size is null and cannot be painted on, hence at least one pixel.
    QImage canvas(std::max(1, W), std::max(1, H), QImage::Format_RGB32);
    canvas.fill(Qt::black);
    const session::KSubsetAccess& subset = frame_.Subset();
    const bool empty = !som_ || !som_->IsValid() || visibleX_ <= 0 || visibleY_ <= 0 || subset.IsEmpty() ||
                       som_->GetEntryIndices().empty() || som_->GetOtherIndices().empty();
    if (!empty) {
        QPainter p(&canvas);
        // The background covers the whole map, so it would not match the cells of a zoomed view;
        // those are drawn on black.
        if (visibleX_ == static_cast<int>(som_->XDim) && visibleY_ == static_cast<int>(som_->YDim) &&
            !background_->isNull())
            p.drawImage(QRect(25, 25, W - 50, H - 50), *background_);
        DrawCells(p, W, H, true);
    }
    QPainter out(this);
    out.drawImage(0, 0, canvas);
}

void SOMView::DrawMap(QPainter& p, int width, int height) {
    const auto lock = Hold();
    if (!som_ || !som_->IsValid()) return;
    if (!background_->isNull()) {
        // Lighter greys for paper.
        QImage light = background_->copy();
        QList<QRgb> greys;
        for (int i = 0; i < 256; ++i) {
            // Maps the greys made by Layout to the upper range: 0 becomes 95, 64 becomes 175 and
            // 128 reaches 255, which is white.
            const int g = std::min(255, static_cast<int>(std::trunc(i * 1.25 + 95)));
            greys.push_back(qRgb(g, g, g));
        }
        light.setColorTable(greys);
        p.drawImage(QRect(25, 25, width - 50, height - 50), light);
    }
    DrawCells(p, width, height, false);
}

// Shrinks the visible width by a third, then one by one: 10, 6, 4, 2, 1. The height is derived
// anew from the map's proportions, so rounding does not build up: 6 of 10 columns show 5 of 8
// rows.
void SOMView::ZoomIn() {
    const auto lock = Hold();
    if (!som_) return;
    if (visibleX_ > 3)
        visibleX_ = (2 * visibleX_) / 3;
    else if (visibleX_ > 1)
        visibleX_ -= 1;
    visibleY_ = static_cast<int>(std::floor(double(som_->YDim) * visibleX_ / double(som_->XDim) + 0.5));
    visibleY_ = std::clamp(visibleY_, 1, static_cast<int>(som_->YDim));
    Recentre();
}

void SOMView::ZoomOut() {
    const auto lock = Hold();
    if (!som_) return;
    // Small widths grow by one, as 3 * 1 / 2 would stay at 1. The steps do not mirror ZoomIn: from
    // 6 the next width is 9, then the map's width of 10.
    if (visibleX_ < 4)
        visibleX_ += 1;
    else
        visibleX_ = (3 * visibleX_) / 2;
    visibleX_ = std::min(visibleX_, static_cast<int>(som_->XDim));
    visibleY_ = static_cast<int>(std::floor(double(som_->YDim) * visibleX_ / double(som_->XDim) + 0.5));
    visibleY_ = std::clamp(visibleY_, 1, static_cast<int>(som_->YDim));
    Recentre();
}

// Puts the current cell in the middle as far as the map's edges allow. With 10 columns, 4 visible
// and the current cell at 9, the first would be 7 but is held at 6, so that columns 6 to 9 show.
void SOMView::Recentre() {
    const auto lock = Hold();
    if (!som_) return;
    const int X = static_cast<int>(som_->XDim), Y = static_cast<int>(som_->YDim);
    firstX_ = currentX_ - visibleX_ / 2 < 0 ? 0 : std::min(currentX_ - visibleX_ / 2, X - visibleX_);
    firstY_ = currentY_ - visibleY_ / 2 < 0 ? 0 : std::min(currentY_ - visibleY_ / 2, Y - visibleY_);
    update();
}

void SOMView::Scroll(int dx, int dy) {
    {
        const auto lock = Hold();
        if (!som_) return;
        // Scrolling stops where the last visible column is the map's last, so DrawCells does not
        // ask for cells beyond it.
        firstX_ = std::clamp(firstX_ + dx, 0, std::max(0, static_cast<int>(som_->XDim) - visibleX_));
        firstY_ = std::clamp(firstY_ + dy, 0, std::max(0, static_cast<int>(som_->YDim) - visibleY_));
    }
    update();
    // Called after the block has released this method's lock, so the frame's follow-up does not
    // run under it.
    frame_.NotifyCellChanged();
}

void SOMView::MoveCurrent(int dx, int dy) {
    {
        const auto lock = Hold();
        if (!som_) return;
        currentY_ = std::clamp(currentY_ + dy, 0, static_cast<int>(som_->YDim) - 1);
        currentX_ = std::clamp(currentX_ + dx, 0, static_cast<int>(som_->XDim) - 1);
        Recentre();
    }
    frame_.NotifyCellChanged();
}

// Builds the same grid as DrawCells and tests the same truncated edges, so a hit agrees with what
// is painted. The results are map coordinates including the scroll position; in the margins x and
// y stay unchanged. It does not lay the view out again and relies on the last layout.
bool SOMView::HitTest(QPoint point, int& x, int& y) const {
    if (!som_ || visibleX_ <= 0 || visibleY_ <= 0) return false;
    SomGrid grid{float(double(width() - 50) / visibleX_), float(double(height() - 50) / visibleY_)};
    for (int i = 0; i < visibleX_; ++i)
        for (int j = 0; j < visibleY_; ++j) {
            const som_drawing::CellRect r = grid.Cell(i, j);
            // Right and bottom edges belong to the neighbours.
            if (point.x() >= r.left && point.x() < r.right && point.y() >= r.top && point.y() < r.bottom) {
                x = i + firstX_;
                y = j + firstY_;
                return true;
            }
        }
    return false;
}

void SOMView::mousePressEvent(QMouseEvent* event) {
    setFocus();
    int x = 0, y = 0;
    if (!HitTest(event->position().toPoint(), x, y)) return;
    // Shift toggles the cell's members and leaves the current cell where it is; a click with
    // Control alone does nothing.
    if (event->modifiers() & Qt::ShiftModifier) {
        frame_.ToggleCell(x, y);
        return;
    }
    if (event->modifiers() & Qt::ControlModifier) return;
    // MoveCurrent takes offsets, so the clicked cell is passed as its distance from the current
    // one.
    MoveCurrent(x - currentX_, y - currentY_);
}

void SOMView::contextMenuEvent(QContextMenuEvent* event) {
    int x = 0, y = 0;
    // The menu's commands act on the current cell, so it moves first. Outside the cells the menu
    // still opens, for the cell that was current before.
    if (HitTest(event->pos(), x, y)) MoveCurrent(x - currentX_, y - currentY_);
    QMenu menu(this);
    const auto add = [&](QMenu& m, int id, const char* text) {
        QAction* a = m.addAction(text);
        a->setObjectName(QString::number(id));
        a->setData(id);
        const SOMFrame::CommandState s = frame_.UpdateCommand(id);
        // A command without a rule keeps the action's default state, enabled.
        if (s.ruled) a->setEnabled(s.enabled);
    };
    add(menu, SOMFrame::kCellToSelection, "Cell to Selection");
    add(menu, SOMFrame::kCellToSubset, "Cell to Subset...");
    add(menu, SOMFrame::kCellToGroup, "Cell to Group");
    menu.addSeparator();
    QMenu* profile = menu.addMenu("Cell to Profile");
    add(*profile, SOMFrame::kCellToMainView, "In Main View");
    add(*profile, SOMFrame::kCellToPlotView, "In Plot View");
    add(*profile, SOMFrame::kCellToStore, "In Stored Profile");
    add(menu, SOMFrame::kCellToReport, "Cell to Statistics Report");
    // exec returns null when the menu is dismissed. The command id travels in the action's data,
    // and OnCommand runs it like any other command.
    if (QAction* chosen = menu.exec(event->globalPos())) frame_.OnCommand(chosen->data().toInt());
}

void SOMView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    // Tab arrives here only because focusNextPrevChild refuses to move the focus. The modes cycle
    // 0, 1, 2 and back to 0.
    case Qt::Key_Tab: frame_.SetDisplayMode((frame_.DisplayMode() + 1) % 3); return;
    case Qt::Key_Left: frame_.OnCommand(SOMFrame::kScrollLeft); return;
    case Qt::Key_Right: frame_.OnCommand(SOMFrame::kScrollRight); return;
    case Qt::Key_Up: frame_.OnCommand(SOMFrame::kScrollUp); return;
    case Qt::Key_Down: frame_.OnCommand(SOMFrame::kScrollDown); return;
    case Qt::Key_Plus: frame_.OnCommand(SOMFrame::kZoomIn); return;
    case Qt::Key_Minus: frame_.OnCommand(SOMFrame::kZoomOut); return;
    default: QWidget::keyPressEvent(event);
    }
}
