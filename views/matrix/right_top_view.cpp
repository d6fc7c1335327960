// The histogram, its range arrows and the range percentages of the right-top view.
#include "views/matrix/right_top_view.h"

#include <QLabel>
#include <QPainter>
#include <QSpinBox>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "dialogs/drag_arrow.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dc.h"
#include "script/core/variable_record.h"
#include "session/histogram.h"
#include "session/layer.h"
#include "session/palette.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/subset_layer.h"
#include "session/ui/drawing_utilities.h"
#include "views/matrix/dendr_frame.h"

using session::GetLayerHistogramToDraw;
using session::Histogram;
using session::KLayerAccess;
using session::KPalette;
using session::KSubsetAccess;
using session::Subset;

namespace views {

namespace gdi = platform::qt::gdi;
using platform::qt::Rect;

// Position 6, for example, gives trunc(1.5^3) = 3 and then 30, because its bit of value 4 is set.
// The spin box ends at 25, which gives 2 * 100 * 10000 = 2,000,000.
double HistogramZoom(int p) {
    double zoom = std::trunc(std::pow(1.5, (p % 4) + 1));
    if (p & 4) zoom *= 10;
    if (p & 8) zoom *= 100;
    if (p & 16) zoom *= 10000;
    return zoom;
}

void HistogramRange::Reset() {
    // Both tests are needed: ReadHistogram can return with the cell count set but no bins, when no
    // histogram could be had, and the search below would then run past the end.
    if (shown.cells > 0 && shown.bins.size() >= 499) {
        // Of equally tall bins the lowest is taken, as std::max_element returns the first maximum.
        modeBin = static_cast<int>(std::max_element(shown.bins.begin(), shown.bins.begin() + 499) -
                                   shown.bins.begin());
        lowerBin = upperBin = modeBin;
    } else {
        // The ends of the range keep their old bins here. Such a histogram is not valid, so
        // MoveArrows hides both arrows.
        modeBin = 0;
    }
    PlaceMinArrow();
    PlaceMaxArrow();
}

// Scales the bin's distance from the first usable bin to pixels. In a 200 pixel pane with bins 0
// to 499, Width() is 149, so bin 250 lands at 10 + 250 * 149 / 499 + 15 = 99.
void HistogramRange::PlaceMinArrow() {
    const int lo = histLeft + 15, hi = paneWidth - histLeft - 20;
    // std::clamp is undefined when lo exceeds hi, so in a pane this narrow the arrow keeps its
    // last place.
    if (lo > hi) return;
    const int x = histLeft + (lowerBin - shown.first) * Width() / Span() + 15;
    minArrowX = std::clamp(x, lo, hi);
}

void HistogramRange::PlaceMaxArrow() {
    const int lo = histLeft + 15, hi = paneWidth - histLeft - 10;
    if (lo > hi) return;
    // The offset is 10 more than the lower arrow's, which is one arrow width: with both on the
    // same bin they stand side by side instead of covering each other.
    const int x = histLeft + (upperBin - shown.first) * Width() / Span() + 25;
    maxArrowX = std::clamp(x, lo, hi);
}

// Turns pixels back into a bin. hi - lo equals Width(), so the two ends of the travel give exactly
// the first and last usable bins. In a 200 pixel pane the travel is 23 to 172, and a left edge of
// 97 gives bin 499 * 74 / 149 = 247.
void HistogramRange::DragMin(int left) {
    const int lo = histLeft + 13, hi = paneWidth - histLeft - 18;
    left = left >= paneWidth - histLeft - 16 ? hi : std::max(lo, std::min(left, hi));
    minArrowX = left;
    // Width() is zero or negative in a very narrow pane; the lower limit of 1 keeps the division
    // defined.
    const int w = std::max(1, Width());
    lowerBin = std::clamp(shown.first + Span() * (left - lo) / w, shown.first, shown.last);
    // The other arrow is set from this arrow's pixel position, not from its own bin. Dragging the
    // lower end to bin 300 past an upper end of 250 moves the upper end to 301, or to the last bin
    // if that is nearer.
    if (upperBin < lowerBin) {
        maxArrowX = minArrowX + 10;
        upperBin = std::clamp(lowerBin + 1, shown.first, shown.last);
    }
}

void HistogramRange::DragMax(int left) {
    const int lo = histLeft + 23, hi = paneWidth - histLeft - 8;
    left = left >= paneWidth - histLeft - 6 ? hi : std::max(lo, std::min(left, hi));
    maxArrowX = left;
    const int w = std::max(1, Width());
    upperBin = std::clamp(shown.first + Span() * (left - lo) / w, shown.first, shown.last);
    // The push goes left here: an upper end dragged to bin 100 below a lower end of 120 takes the
    // lower end to 99, but not below the first usable bin.
    if (upperBin < lowerBin) {
        minArrowX = maxArrowX - 10;
        lowerBin = std::clamp(upperBin - 1, shown.first, shown.last);
    }
}

void HistogramRange::DoubleClickMin() {
    lowerBin = modeBin;
    PlaceMinArrow();
    // The range must stay in order. With a range of 100 to 200 and the tallest bin at 250, both
    // ends move to 250 and the range becomes that single bin.
    if (upperBin < lowerBin) {
        upperBin = modeBin;
        PlaceMaxArrow();
    }
}

void HistogramRange::DoubleClickMax() {
    upperBin = modeBin;
    PlaceMaxArrow();
    if (upperBin < lowerBin) {
        lowerBin = modeBin;
        PlaceMinArrow();
    }
}

float HistogramRange::Value(int bin) const {
    // There are 499 steps between bin 0, which gives the minimum, and bin 499, which gives the
    // maximum. With -1 and 1 as limits, bin 250 is about 0.002.
    return shown.minimum + static_cast<float>(bin) * (shown.maximum - shown.minimum) / 499.0f;
}

double HistogramRange::PercentInRange() const {
    if (lowerBin < 0 || upperBin < 0 || shown.cells <= 0) return 0.0;
    double sum = 0;
    for (int b = lowerBin; b <= upperBin && b < static_cast<int>(shown.bins.size()); ++b)
        sum += shown.bins[static_cast<std::size_t>(b)];
    // Both end bins are counted, and the divisor includes the absent pairs: 400 pairs in range out
    // of 1000, 200 of them absent, make 40 %, not 50 %.
    return sum * 100.0 / static_cast<double>(shown.cells);
}

double HistogramRange::PercentAbsent() const {
    // Without cells everything counts as absent, which also avoids dividing by zero.
    return shown.cells > 0 ? shown.absent * 100.0 / static_cast<double>(shown.cells) : 100.0;
}

std::string HistogramRange::AbsentText() const {
    if (!shown.valid) return {};
    char text[96];
    std::snprintf(text, sizeof text, "Percentage absent: %.2f %%.", PercentAbsent());
    return text;
}

std::string HistogramRange::RangeText() const {
    if (!shown.valid) return "Empty Subset.";
    // The limit works on the percentage, not on the count: one present pair among 20000 is 99.995
    // % absent and still gets this text.
    if (PercentAbsent() >= 99.99) return "Only absent values.";
    char text[160];
    std::snprintf(text, sizeof text, "Range [%.2f,%.2f]: %.2f%%.", Lower(), Upper(), PercentInRange());
    return text;
}

// ---- the widget ----

namespace {

// The triangles of the two arrows, in 3-D system colours.
class RangeArrow : public KDragArrow {
public:
    RangeArrow(QWidget* parent, bool max, const char* name) : KDragArrow(parent), max_(max) {
        setObjectName(name);
        resize(10, 10);
    }

protected:
    void DrawNormal(QPainter& p) override { Draw(p, false); }
    void DrawDragging(QPainter& p) override { Draw(p, true); }

private:
    // Pressing swaps the light and dark colours, so the arrow looks pushed in.
    void Draw(QPainter& p, bool pressed) {
        auto sys = [](int i) {
            const ColorRef c = platform::qt::GetSysColor(i);
            return QColor(c.Red(), c.Green(), c.Blue());
        };
        p.fillRect(rect(), sys(gdi::COLOR_BTNFACE));
        const QColor light = sys(pressed ? gdi::COLOR_3DDKSHADOW : gdi::COLOR_BTNHIGHLIGHT);
        const QColor inner = sys(pressed ? gdi::COLOR_BTNSHADOW : gdi::COLOR_3DLIGHT);
        const QColor dark = sys(pressed ? gdi::COLOR_BTNHIGHLIGHT : gdi::COLOR_3DDKSHADOW);
        const QColor shade = sys(pressed ? gdi::COLOR_3DLIGHT : gdi::COLOR_BTNSHADOW);
        if (!max_) {
            // Vertical edge right, top edge, diagonal from the top left to the bottom right.
            p.setPen(dark);
            p.drawLine(9, 0, 9, 9);
            p.setPen(shade);
            p.drawLine(8, 1, 8, 8);
            p.setPen(light);
            p.drawLine(0, 0, 9, 0);
            p.setPen(inner);
            p.drawLine(1, 1, 8, 1);
            // The diagonal is two points wide: the inner colour on it and the light edge just
            // outside, to its left.
            for (int i = 1; i < 9; ++i) {
                p.setPen(inner);
                p.drawPoint(i, i);
                p.setPen(light);
                p.drawPoint(i - 1, i);
            }
        } else {
            p.setPen(light);
            p.drawLine(1, 0, 1, 9);
            p.drawLine(1, 0, 9, 0);
            p.setPen(inner);
            p.drawLine(2, 1, 2, 8);
            p.drawLine(2, 1, 8, 1);
            // This diagonal runs from the top right to the bottom left, so the upright edges of
            // the two arrows face each other across the range.
            for (int i = 1; i < 9; ++i) {
                p.setPen(dark);
                p.drawPoint(10 - i, i);
                p.setPen(shade);
                p.drawPoint(9 - i, i);
            }
        }
    }
    bool max_;
};

} // namespace

KRightTopView::KRightTopView(KDendrFrame& frame, QWidget* parent) : QWidget(parent), frame_(frame) {
    setObjectName("142");
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Button);
    spin_ = new QSpinBox(this);
    spin_->setObjectName(QString::number(kSpinId));
    spin_->setRange(0, 25);
    spin_->setValue(0);
    spin_->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    // The zoom is read at paint time, so a repaint is enough.
    connect(spin_, &QSpinBox::valueChanged, this, [this] { update(); });
    absentLabel_ = new QLabel(this);
    absentLabel_->setObjectName(QString::number(kAbsentLabelId));
    rangeLabel_ = new QLabel(this);
    rangeLabel_->setObjectName(QString::number(kRangeLabelId));
    minArrow_ = new RangeArrow(this, false, "MinDragArrow");
    maxArrow_ = new RangeArrow(this, true, "MaxDragArrow");
    connect(minArrow_, &KDragArrow::ArrowDragged, this, [this](KDragArrow* a, QPoint p) {
        // Subtracting the press position keeps the grabbed point under the pointer: an arrow at 99
        // pressed at 4 and now pointed at 9 moves to 104. The plot does not depend on the chosen
        // range, so no repaint is asked for.
        range_.DragMin(a->x() + p.x() - a->PressPosition().x());
        MoveArrows();
        UpdateLabels();
    });
    connect(maxArrow_, &KDragArrow::ArrowDragged, this, [this](KDragArrow* a, QPoint p) {
        range_.DragMax(a->x() + p.x() - a->PressPosition().x());
        MoveArrows();
        UpdateLabels();
    });
    connect(minArrow_, &KDragArrow::ArrowDoubleClicked, this, [this](KDragArrow*) {
        range_.DoubleClickMin();
        MoveArrows();
        UpdateLabels();
    });
    connect(maxArrow_, &KDragArrow::ArrowDoubleClicked, this, [this](KDragArrow*) {
        range_.DoubleClickMax();
        MoveArrows();
        UpdateLabels();
    });
    // These two come last because they position and fill the child widgets made above.
    Layout();
    ResetHistogram();
}

void KRightTopView::ReadHistogram() {
    HistogramShown& s = range_.shown;
    // Starting from a fresh record means that each early return below leaves valid false, which
    // hides the arrows and empties the plot.
    s = HistogramShown{};
    const KSubsetAccess& subset = frame_.SubsetShown();
    KLayerAccess* layer = frame_.ShownLayer();
    if (!layer || subset.IsEmpty()) return;
    const Subset& sub = subset.GetSubset();
    // Both factors are widened first, so the product of two large counts does not overflow an int.
    s.cells = static_cast<std::int64_t>(sub.Rows().Entries().size()) *
              static_cast<std::int64_t>(sub.Columns().Entries().size());
    if (s.cells <= 0) return;
    // The worker may be counting this histogram: the snapshot is published whole.
    Histogram* histogram = nullptr;
    try {
        histogram = GetLayerHistogramToDraw(*layer, subset, frame_.GetSession().IsRunning());
    } catch (...) {
    }
    if (!histogram) return;
    const Histogram::Data d = histogram->Snapshot();
    const bool values = frame_.DataView();
    const auto& bins = values ? d.valueBins : d.errorBins;
    // Exactly 500 bins are kept, padded with zeros if fewer were counted, so the painting can
    // index up to 499.
    s.bins.assign(bins.begin(), bins.begin() + std::min<std::size_t>(500, bins.size()));
    s.bins.resize(500, 0);
    s.absent = bins.size() > Histogram::kMissingBin ? bins[Histogram::kMissingBin] : 0;
    s.valid = true;
    const bool fixed = layer->HasFixedRange();
    s.minimum = values ? (fixed ? layer->GetRangeMin() : d.min) : 0.0f;
    s.maximum = fixed ? layer->GetRangeMax() : values ? d.max : d.errorMax;
    // The usable bins are where the fixed range falls within the data's range. Data from -4 to 6
    // with a fixed range of -2 to 2 gives bins 2 * 499 / 10 = 99 and 6 * 499 / 10 = 299. Data
    // without spread would divide by zero and keeps 0 to 499.
    if (values && fixed && d.max > d.min) {
        const double span = d.max - d.min;
        s.first = static_cast<int>(std::max(0.0, double(layer->GetRangeMin()) - d.min) * 499 / span);
        s.last = static_cast<int>(std::min(499.0, (double(layer->GetRangeMax()) - d.min) * 499 / span));
        // A fixed range wholly outside the data would give bins past an end or in reverse order;
        // the clamps keep 0 <= first <= last <= 499.
        s.first = std::clamp(s.first, 0, 499);
        s.last = std::clamp(s.last, s.first, 499);
    }
}

void KRightTopView::ResetHistogram() {
    ReadHistogram();
    range_.Reset();
    MoveArrows();
    UpdateLabels();
    update();
}

void KRightTopView::RefreshRange() {
    ReadHistogram();
    // The choice is kept as bin numbers, so the values at its ends can change when the new
    // histogram covers other limits.
    range_.lowerBin = std::clamp(range_.lowerBin, range_.shown.first, range_.shown.last);
    range_.upperBin = std::clamp(range_.upperBin, range_.shown.first, range_.shown.last);
    range_.PlaceMinArrow();
    range_.PlaceMaxArrow();
    MoveArrows();
    UpdateLabels();
    update();
}

void KRightTopView::Layout() {
    // The arrow placement reads this width, so a resize has to come through here before the arrows
    // are placed.
    range_.paneWidth = width();
    const int w = std::max(0, range_.paneWidth - 2 * range_.histLeft);
    spin_->setGeometry(range_.histLeft + w + 2 - 16, range_.histTop + 1, 15, 40);
    absentLabel_->setGeometry(range_.histLeft, range_.histTop + histHeight_ + 22, std::max(0, w), 16);
    rangeLabel_->setGeometry(range_.histLeft, range_.histTop + histHeight_ + 5, std::max(0, w), 16);
}

void KRightTopView::MoveArrows() {
    minArrow_->setGeometry(range_.minArrowX, range_.histTop - 10, 10, 10);
    maxArrow_->setGeometry(range_.maxArrowX, range_.histTop - 10, 10, 10);
    minArrow_->setVisible(range_.shown.valid);
    maxArrow_->setVisible(range_.shown.valid);
}

void KRightTopView::UpdateLabels() {
    absentLabel_->setText(AbsentLabel());
    rangeLabel_->setText(RangeLabel());
}

QString KRightTopView::AbsentLabel() const {
    return QString::fromStdString(range_.AbsentText());
}
QString KRightTopView::RangeLabel() const {
    return QString::fromStdString(range_.RangeText());
}

void KRightTopView::resizeEvent(QResizeEvent*) {
    Layout();
    // The arrows are placed again from their bins, so resizing moves them without changing the
    // chosen range.
    if (range_.paneWidth - 2 * range_.histLeft > 0) {
        range_.PlaceMinArrow();
        range_.PlaceMaxArrow();
        MoveArrows();
    }
}

void KRightTopView::paintEvent(QPaintEvent*) {
    platform::qt::DC dc(this);
    dc.FillSolidRect({0, 0, width(), height()}, platform::qt::GetSysColor(gdi::COLOR_BTNFACE));
    const HistogramShown& s = range_.shown;
    if (!s.valid) return;
    // The plot: 8 pixels in on both sides, the axis 15 pixels left, the colour strip 10 below the base.
    const Rect item = Rect::XYWH(range_.histLeft, range_.histTop,
                                 std::max(0, width() - 2 * range_.histLeft - 18), histHeight_);
    const Rect box{item.left + 8, item.top, item.right - 8, item.bottom};
    const int left = box.left + 15, w = box.Width() - 16, base = box.bottom - 25;
    const int plotHeight = base - box.top;
    if (w <= 0 || plotHeight <= 0) return;
    // The floor of 1 keeps the bar height defined when the bins are empty.
    const std::uint32_t largest =
        std::max<std::uint32_t>(1, *std::max_element(s.bins.begin(), s.bins.begin() + 499));
    const double zoom = HistogramZoom(spin_->value());
    const KPalette& palette = frame_.DataView() ? frame_.ValuePalette() : frame_.ErrorPalette();
    const int span = std::max(1, s.last - s.first);
    for (int i = 0; i <= w; ++i) {
        int from = s.first + static_cast<int>(std::int64_t{i} * span / w);
        int to = s.first + static_cast<int>(std::int64_t{i + 1} * span / w);
        from = std::min(from, s.last);
        // At least one bin is read per pixel column, also when the plot is wider than the number
        // of bins. With 130 columns for 499 steps, column 10 covers bins 38 to 41, and its tallest
        // bin decides the bar so that narrow peaks stay visible.
        to = std::min(std::max(to, from + 1), s.last + 1);
        std::uint32_t c = 0;
        for (int b = from; b < to && b < 500; ++b)
            c = std::max(c, s.bins[static_cast<std::size_t>(b)]);
        // A zoomed bar is cut off at the top of the plot: 53 pixels at zoom 3 with a count of 20
        // against a largest of 100 gives 31.
        const int bar = static_cast<int>(std::min<double>(plotHeight, plotHeight * zoom * c / largest));
        // The rectangle reaches 10 pixels below the base, so the same fill draws the bar and its
        // piece of the colour strip.
        dc.FillSolidRect(Rect{left + i, base - bar, left + i + 1, base + 10},
                         palette.ColourAt(static_cast<float>(i) / static_cast<float>(w)));
    }
    const ColorRef black(0, 0, 0);
    for (int y : {base, base + 10, box.top})
        dc.FillSolidRect(Rect{left, y, left + w, y + 1}, black);
    const ColorRef text = platform::qt::GetSysColor(gdi::COLOR_BTNTEXT);
    DrawHorizontalAxis(Rect{left, base + 10, box.right, box.bottom}, dc, s.minimum, s.maximum, text, 9);
    // The scale is a share of the tallest bin, so at zoom 2 the top of the axis reads 0.5.
    DrawVerticalAxis(Rect{box.left, box.top, box.left + 15, base}, dc, 0.0, 1.0 / zoom, text, 9);
}

} // namespace views
