// The scatter is painted into a picture kept until the result, the view or the session changes; a band
// or a lasso being drawn is painted over that picture, so dragging costs no repaint of the items.
// Positions are computed once per painting and serve the hit tests, the band and the lasso.
#include "analysis/multivariate/ui/pca_entry_wnd.h"

#include <QApplication>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>
#include <sstream>

#include "analysis/multivariate/pca.h"
#include "analysis/multivariate/ui/pca_frame.h"
#include "foundation/axis_ticks.h"
#include "platform/qt/dc.h"
#include "script/core/program.h"
#include "session/groups.h"
#include "session/matrix_repr.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/table_info.h"
#include "session/ui/drawing_utilities.h"

using platform::qt::DC;
using platform::qt::Point;
using platform::qt::Rect;
namespace gdi = platform::qt::gdi;

namespace {

// Drops the fraction toward zero, so 2.7 gives 2 and -2.7 gives -2. The clamp comes first because
// converting a double that does not fit an int is undefined; 2e9 still fits 32 bits, so a far-off
// coordinate ends at a large but valid pixel.
int EntryTrunc(double v) {
    return static_cast<int>(std::trunc(std::clamp(v, -2e9, 2e9)));
}
int EntryRoundHalfUp(double v) {
    return EntryTrunc(v + 0.5);
}

// Integer division per channel, so 255 becomes 127. Used for error bars, which keep the hue of
// their item but stay dimmer than its cross.
ColorRef EntryHalved(ColorRef c) {
    return ColorRef(static_cast<std::uint8_t>(c.Red() / 2), static_cast<std::uint8_t>(c.Green() / 2),
                    static_cast<std::uint8_t>(c.Blue() / 2));
}

// Prints the curve's program into a string and strips the command end from it; TooltipAt shows the
// result for a projected profile.
std::string EntryProfileReport(const session::CurveItem& c) {
    std::ostringstream os;
    c.GetProgram().Print(os);
    return script::KProgram::StripCommandEnd(os.str());
}

// The item's first group, or none.
const session::Group* EntryFirstGroup(const session::Groups* groups, std::uint32_t entry) {
    // No groups at all, or an index past their entry count, reads as "no group"; callers test the
    // result for null and fall back to default colours and symbols.
    if (!groups || entry >= groups->EntryCount()) return nullptr;
    const std::vector<session::Group*>& of = groups->GroupsOf(entry);
    return of.empty() ? nullptr : of.front();
}

} // namespace

// ---------------------------------------------------------------- lasso

bool LassoPolygon::AddPoint(int x, int y) {
    if (!points_.empty()) {
        const Point& last = points_.back();
        // The distance is the sum of both offsets. After (10,10) the point (13,12) is 5 away and
        // dropped, (13,13) is 6 away and kept. The false return tells mouseMoveEvent that nothing
        // changed and no repaint is needed.
        if (std::abs(last.x - x) + std::abs(last.y - y) <= 5) return false;
    }
    points_.push_back({x, y});
    // The vertical extent is kept up to date here so that Contains can turn down most distant
    // points without walking the edges.
    maxY_ = std::max(maxY_, y);
    minY_ = std::min(minY_, y);
    return true;
}

// Even-odd test with a ray running right from the point: each edge crossed flips the answer. For
// the square (0,0), (10,0), (10,10), (0,10) and the point (5,5) only the edge at x 10 is crossed,
// so the point is inside.
bool LassoPolygon::Contains(int x, int y) const {
    if (y < minY_ || y > maxY_) return false;
    bool inside = false;
    const std::size_t n = points_.size();
    for (std::size_t i = 0; i < n; ++i) {
        const Point& p = points_[i];
        // The modulo joins the last point to the first, so the outline needs no repeated closing
        // point.
        const Point& q = points_[(i + 1) % n];
        // The edge counts when exactly one end lies at or above the ray's height.
        if ((p.y >= y) == (q.y >= y)) continue;
        // Ordering the ends by height makes dy positive, since equal heights were skipped above.
        // The comparison below can then multiply by dy instead of dividing, with no sign to turn.
        const Point& a = p.y < q.y ? p : q;
        const Point& b = p.y < q.y ? q : p;
        // The products of coordinate differences are formed in 64 bits, as they could exceed an
        // int.
        const long long dy = static_cast<long long>(b.y) - a.y;
        if (dy * (static_cast<long long>(x) - a.x) < (static_cast<long long>(b.x) - a.x) * (y - a.y))
            inside = !inside;
    }
    return inside;
}

// The extent is left inverted, so the first AddPoint sets both ends, and an empty outline contains
// nothing.
void LassoPolygon::Reset() {
    points_.clear();
    maxY_ = -2147483647;
    minY_ = 2147483647;
}

// ---------------------------------------------------------------- window

PcaEntryWnd::PcaEntryWnd(PCAFrame& frame, bool entries, QWidget* parent)
    : QWidget(parent), frame_(frame), entries_(entries) {
    setObjectName(QString::number(kControlId));
    setWindowTitle("test2");
    // Qt then does not erase the background before a paint event, so Paint has to fill the rulers
    // and the plot itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFocusPolicy(Qt::StrongFocus);
    // Moves must arrive with no button down too, because mouseMoveEvent sets the cursor for the
    // current mode.
    setMouseTracking(true);
    band_.SetWindow(this);
    hBar_ = new QScrollBar(Qt::Horizontal, this);
    vBar_ = new QScrollBar(Qt::Vertical, this);
    // A bar unit is a twentieth of the visible extent, as OnScroll computes it, so a single step
    // moves by 5 % of the view and a page by half of it.
    for (QScrollBar* bar : {hBar_, vBar_}) {
        bar->setSingleStep(1);
        bar->setPageStep(10);
        bar->hide();
    }
    connect(hBar_, &QScrollBar::valueChanged, this, [this](int v) { OnScroll(false, v); });
    connect(vBar_, &QScrollBar::valueChanged, this, [this](int v) { OnScroll(true, v); });
    aspect_ = frame.PreserveAspect();
    setGeometry(60, 60, 460, 410);
}

// Gives 0 without a valid result, so loops bounded by it never reach ItemAt, which does not check
// the result itself.
int PcaEntryWnd::ItemCount() const {
    const Pca* pca = frame_.Result();
    if (!pca || !pca->IsValid()) return 0;
    return static_cast<int>(entries_ ? pca->entryScores.Rows() : pca->charLoadings.Rows());
}

// Needs a valid result and i below ItemCount. A component index outside the matrix leaves that
// coordinate at the default of ItemValue. A missing cell still hands over its value and error but
// clears present, so one missing coordinate is enough to mark the item.
PcaEntryWnd::ItemValue PcaEntryWnd::ItemAt(int i) const {
    ItemValue v;
    const Pca* pca = frame_.Result();
    const MeasurementMatrix& m = entries_ ? pca->entryScores : pca->charLoadings;
    const auto cell = [&](int c, double& value, double& error) {
        if (c < 0 || static_cast<std::size_t>(c) >= m.Columns()) return;
        const KElement& e = m[static_cast<std::size_t>(i)][static_cast<std::size_t>(c)];
        value = e.value;
        error = e.error;
        if (!e.IsPresent()) v.present = false;
    };
    cell(frame_.X(), v.x, v.ex);
    cell(frame_.Y(), v.y, v.ey);
    return v;
}

// Turns a row of the score or loading matrix into the session's index, which groups, selection and
// labels are keyed by. The two numberings differ, so a row number must not be passed on directly.
// A row past the list gives 0.
std::uint32_t PcaEntryWnd::SessionIndex(int i) const {
    const Pca* pca = frame_.Result();
    const std::vector<std::uint32_t>& list = entries_ ? pca->entryIndices : pca->charIndices;
    return static_cast<std::size_t>(i) < list.size() ? list[static_cast<std::size_t>(i)] : 0;
}

// Works out the full range of both axes from the extremes stored with the components, widens it by
// the projected profiles and shows all of it. Any zoom or scroll position is lost.
void PcaEntryWnd::ResetRange() {
    const Pca* pca = frame_.Result();
    if (!pca || !pca->IsValid()) return;
    aspect_ = frame_.PreserveAspect();
    const auto range = [&](int c, double& low, double& high) {
        if (c < 0 || static_cast<std::size_t>(c) >= pca->components.size()) {
            // An axis without a valid component gets the range -1 to 1, so its items still have a
            // place to be drawn.
            low = -1;
            high = 1;
            return;
        }
        const PcaComponent& k = pca->components[static_cast<std::size_t>(c)];
        if (!entries_) {
            low = k.CharMin;
            high = k.CharMax;
        } else if (frame_.ShowErrors()) {
            low = k.EntryErrMin;
            high = k.EntryErrMax;
        } else {
            low = k.EntryMin;
            high = k.EntryMax;
        }
    };
    double x0, x1, y0, y1;
    range(frame_.X(), x0, x1);
    range(frame_.Y(), y0, y1);
    if (entries_ && !frame_.Projections().empty()) {
        // The profiles join the range whether or not they are shown.
        x0 /= 1.1;
        x1 /= 1.1;
        const bool errors = frame_.ShowErrors();
        const auto widen = [&](int c, const std::vector<KElement>& values, double& low, double& high) {
            if (c < 0 || static_cast<std::size_t>(c) >= values.size()) return;
            const KElement& e = values[static_cast<std::size_t>(c)];
            // A profile's missing value must not pull the range toward whatever number the cell
            // holds.
            if (!e.IsPresent()) return;
            // The error counts only while error bars are drawn: a value of 2 with an error of 0.5
            // then stretches the range to at least 1.5 to 2.5, otherwise just to 2.
            const double d = errors ? e.error : 0.0;
            low = std::min(low, e.value - d);
            high = std::max(high, e.value + d);
        };
        for (const PCAFrame::Projection& p : frame_.Projections()) {
            widen(frame_.X(), p.values, x0, x1);
            widen(frame_.Y(), p.values, y0, y1);
        }
        x0 *= 1.1;
        x1 *= 1.1;
    }
    fullCentreX_ = (x0 + x1) / 2;
    fullCentreY_ = (y0 + y1) / 2;
    fullW_ = x1 - x0;
    fullH_ = y1 - y0;
    // Written as a negated comparison so that NaN is caught along with zero and negative extents.
    // ComputeScale and UpdateScrollBars divide by these numbers once they are copied to the
    // visible extents.
    if (!(fullW_ > 1e-9)) fullW_ = 1;
    if (!(fullH_ > 1e-9)) fullH_ = 1;
    // The view takes exact copies of the full values; UpdateScrollBars recognises the unzoomed
    // state by comparing the extents with ==.
    centreX_ = fullCentreX_;
    centreY_ = fullCentreY_;
    visibleW_ = fullW_;
    visibleH_ = fullH_;
    // Old positions belong to the previous range or result. The new ones stay at the default point
    // until LayOutItems or Paint fills them in.
    positions_.assign(static_cast<std::size_t>(ItemCount()), Point{});
    UpdateScrollBars();
    update();
}

// Pixels per unit for the area beside the rulers. With the aspect kept, both axes take the smaller
// scale, so 40 and 25 both become 25 and the whole visible range still fits. Must run before
// Position whenever the size or the view has changed.
void PcaEntryWnd::ComputeScale() {
    scaleX_ = (width() - kRuler) / visibleW_;
    scaleY_ = (height() - kRuler) / visibleH_;
    if (aspect_) scaleX_ = scaleY_ = std::min(scaleX_, scaleY_);
}

// Maps a value to a window pixel, with the centre of the view at half the width and height. For a
// width of 460, a scale of 40 and a centre of 1, the value 2 lands at 310 - 40 = 270. Pixels grow
// downward, so the signs are turned for y.
Point PcaEntryWnd::Position(double vx, double vy) const {
    const int w = width(), h = height();
    const double cx = std::min(centreX_, 1e8);
    return {EntryTrunc(vx * scaleX_ + w / 2) - EntryRoundHalfUp(cx * scaleX_),
            EntryTrunc(h / 2 - vy * scaleY_) + EntryRoundHalfUp(centreY_ * scaleY_)};
}

// Computes the positions without painting, in the same order as Paint: the items first, then the
// profiles if shown. TooltipAt relies on that order to tell the two apart.
void PcaEntryWnd::LayOutItems() {
    if (!frame_.HasValidResult()) return;
    ComputeScale();
    const int n = ItemCount();
    if (positions_.size() < static_cast<std::size_t>(n)) positions_.resize(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const ItemValue v = ItemAt(i);
        positions_[static_cast<std::size_t>(i)] = Position(v.x, v.y);
    }
    if (entries_ && frame_.ShowProfiles()) {
        std::size_t k = static_cast<std::size_t>(n);
        for (const PCAFrame::Projection& p : frame_.Projections()) {
            const auto value = [&](int c) {
                // A profile without a value for the component is placed at 0 on that axis; Paint
                // does the same.
                return c >= 0 && static_cast<std::size_t>(c) < p.values.size() ? p.values[static_cast<std::size_t>(c)].value
                                                                               : 0.0f;
            };
            if (positions_.size() <= k) positions_.resize(k + 1);
            positions_[k++] = Position(value(frame_.X()), value(frame_.Y()));
        }
        // Cuts off entries left from a longer list, so that the tooltip search cannot find a
        // profile that is gone.
        positions_.resize(k);
    } else {
        positions_.resize(static_cast<std::size_t>(n));
    }
}

void PcaEntryWnd::UpdateScrollBars() {
    // setRange and setValue emit valueChanged, which leads to OnScroll. Without this flag the
    // centre would jump to the nearest bar step each time the bars are adjusted.
    settingBars_ = true;
    if (visibleH_ == fullH_ && visibleW_ == fullW_) {
        hBar_->hide();
        vBar_->hide();
    } else {
        // The ranges count twentieths of the visible extent: a full height of 10 with 2.5 visible
        // gives 80 steps, numbered 0 to 79.
        const int vMax = EntryTrunc(fullH_ / visibleH_ * 20), hMax = EntryTrunc(fullW_ / visibleW_ * 20);
        vBar_->setRange(0, std::max(0, vMax - 1));
        hBar_->setRange(0, std::max(0, hMax - 1));
        // The vertical offset is measured from the top of the full range, because a bar's 0 is at
        // the top while values grow upward. The horizontal one is measured from the low end.
        const double vOffset = (fullCentreY_ + fullH_ / 2) - (centreY_ + visibleH_ / 2);
        const double hOffset = (centreX_ - visibleW_ / 2) - (fullCentreX_ - fullW_ / 2);
        vBar_->setValue(std::clamp(EntryRoundHalfUp(vOffset / visibleH_ * 20), 0, std::max(0, vMax - 1)));
        // With a full width of 10 and 2.5 visible, both centred on 0, the offset is 3.75 and the
        // bar stands at 30. OnScroll turns 30 back into -5 + 2.5 * (1.5 + 0.5) = 0.
        hBar_->setValue(std::clamp(EntryRoundHalfUp(hOffset / visibleW_ * 20), 0, std::max(0, hMax - 1)));
        hBar_->show();
        vBar_->show();
    }
    settingBars_ = false;
    // Showing or hiding one bar changes the length of the other, so both are laid out again. The
    // handler does not use its event, so null will do.
    resizeEvent(nullptr);
}

// The inverse of the offsets in UpdateScrollBars: turns a bar position into a new centre and
// leaves the extents alone. Changes made by UpdateScrollBars itself are ignored.
void PcaEntryWnd::OnScroll(bool vertical, int position) {
    if (settingBars_ || position < -1999) return;
    const int p = std::max(position, 0);
    if (vertical)
        centreY_ = (fullCentreY_ + fullH_ / 2) - visibleH_ * p * 0.05 - visibleH_ / 2;
    else
        centreX_ = (fullCentreX_ - fullW_ / 2) + visibleW_ * (p * 0.05 + 0.5);
    update();
}

void PcaEntryWnd::resizeEvent(QResizeEvent*) {
    const int bw = vBar_->sizeHint().width(), bh = hBar_->sizeHint().height();
    // Each bar starts after the ruler and gives up the other's thickness while that one is
    // visible, so they do not overlap in the corner.
    vBar_->setGeometry(width() - bw, kRuler, bw, std::max(0, height() - kRuler - (hBar_->isVisible() ? bh : 0)));
    hBar_->setGeometry(kRuler, height() - bh, std::max(0, width() - kRuler - (vBar_->isVisible() ? bw : 0)), bh);
    update();
}

void PcaEntryWnd::paintEvent(QPaintEvent*) {
    // Taken before Paint reads the result and kept until the end of the handler, so it covers the
    // whole drawing.
    const auto lock = frame_.Hold();
    QPainter painter(this);
    DC dc(painter);
    // Runs in full on each paint event, including those caused by a band or lasso being drawn. It
    // has to come first, since its fills would cover the outlines below.
    Paint(dc);
    if (band_.IsActive()) {
        // The corners are sorted with min and max, so the direction of the drag does not matter.
        const Rect& r = band_.Band();
        painter.setPen(QPen(Qt::white, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(QRect(QPoint(std::min(r.left, r.right), std::min(r.top, r.bottom)),
                               QPoint(std::max(r.left, r.right), std::max(r.top, r.bottom))));
    }
    // drawPolygon joins the last point to the first, which is the same closed shape that Contains
    // tests.
    if (lassoActive_ && lasso_.Size() >= 2) {
        painter.setPen(QPen(QColor(255, 255, 255), 1));
        QPolygon polygon;
        for (const Point& p : lasso_.Points()) polygon << QPoint(p.x, p.y);
        painter.drawPolygon(polygon);
    }
}

// Draws rulers, axis lines, items and profiles for the current view, and records in positions_
// where each item and profile went. The mouse handlers and the tooltip work on that record.
// Without a valid result the window is plain black.
void PcaEntryWnd::Paint(DC& dc) {
    const int w = width(), h = height();
    const Pca* pca = frame_.Result();
    if (!pca || !pca->IsValid()) {
        dc.FillSolidRect(Rect{0, 0, w, h}, ColorRef(0, 0, 0));
        return;
    }
    frame_.RefreshIfProfilesChanged();
    // A window no larger than the rulers would give a zero or negative scale.
    if (w <= kRuler || h <= kRuler) return;
    ComputeScale();
    dc.FillSolidRect(Rect{kRuler, kRuler, w, h}, ColorRef(0, 0, 0));
    const ColorRef face = platform::qt::GetSysColor(gdi::COLOR_BTNFACE);
    const ColorRef text = platform::qt::GetSysColor(gdi::COLOR_BTNTEXT);
    dc.FillSolidRect(Rect{0, 0, w, kRuler}, face);
    dc.FillSolidRect(Rect{0, kRuler, kRuler, h}, face);
    // Half the value range that the rulers cover. Their rectangles stop a ruler's width short of
    // the far edge as well, which puts their middle at half the window, where Position places the
    // centre of the view.
    const double halfX = (w / 2 - kRuler - 0.5) / scaleX_, halfY = (h / 2 - kRuler - 0.5) / scaleY_;
    DrawVerticalAxis(Rect{0, kRuler, kRuler, h - kRuler}, dc, centreY_ - halfY, centreY_ + halfY, text, 9);
    DrawTopAxis(Rect{kRuler, 0, w - kRuler, kRuler}, dc, centreX_ - halfX, centreX_ + halfX, text, 9);

    // The clip keeps labels, bars and symbols off the rulers. It is undone by the RestoreDC at the
    // end, so there must be no return in between.
    const int saved = dc.SaveDC();
    dc.IntersectClipRect(kRuler, kRuler, w, h);
    // Rounded just as in Position, so an item with the value 0 falls exactly on the line.
    const int x0 = w / 2 - EntryRoundHalfUp(centreX_ * scaleX_), y0 = h / 2 + EntryRoundHalfUp(centreY_ * scaleY_);
    dc.FillSolidRect(Rect{x0, kRuler, x0 + 1, h}, ColorRef(128, 128, 128));
    dc.FillSolidRect(Rect{kRuler, y0, w, y0 + 1}, ColorRef(128, 128, 128));

    const session::KTableInfo* table = frame_.AxisTable(entries_);
    const bool rows = frame_.AxisIsRows(entries_);
    const session::KSelection* selection = frame_.GetSession().GetSelectionConst(rows);
    const session::Groups* groups = table ? &session::CurrentGroupsOf(*table) : nullptr;
    session::MatrixRepr& graphics = frame_.Graphics();
    const bool groupFlag = (rows ? graphics.rowLayout : graphics.columnLayout).group != 0;
    // The row setting applies when both flags are equal, the column setting when they differ. The
    // window of the other kind thus gets the opposite setting for the same orientation of the
    // data.
    const bool labels = entries_ == frame_.Rows() ? frame_.ShowRowLabels() : frame_.ShowColumnLabels();
    const bool errors = entries_ && frame_.ShowErrors();
    const session::TableField* key = table ? &table->GetKeyField() : nullptr;

    platform::qt::LogFont labelFont;
    labelFont.face = "arial";
    labelFont.height = -9;
    platform::qt::LogFont symbolFont;
    symbolFont.face = "wingdings";
    symbolFont.height = -14;
    dc.SetBkMode(gdi::TRANSPARENT);

    const int n = ItemCount();
    // Only grows here. Profile positions from the last painting stay until they are overwritten or
    // cut off at the end.
    positions_.resize(std::max(positions_.size(), static_cast<std::size_t>(n)));
    // Four bars around the item with the corners left open. A length of 5 covers -2 to +2 and
    // gives an even frame; the 7 used with labels runs on to +4 at the right and bottom.
    const auto mark = [&](int x, int y, int length) {
        const ColorRef blue(0, 0, 255);
        dc.FillSolidRect(Rect{x - 3, y - 2, x - 2, y - 2 + length}, blue);
        dc.FillSolidRect(Rect{x + 3, y - 2, x + 4, y - 2 + length}, blue);
        dc.FillSolidRect(Rect{x - 2, y - 3, x - 2 + length, y - 2}, blue);
        dc.FillSolidRect(Rect{x - 2, y + 3, x - 2 + length, y + 4}, blue);
    };
    // The ends go through Position, so the bars follow the same scale and rounding as the item.
    // The right and bottom edges of a filled rectangle are exclusive, hence the + 1.
    const auto errorBars = [&](double vx, double vy, double ex, double ey, int x, int y, ColorRef c) {
        const ColorRef half = EntryHalved(c);
        const Point left = Position(vx - ex, vy), right = Position(vx + ex, vy);
        const Point top = Position(vx, vy + ey), bottom = Position(vx, vy - ey);
        dc.FillSolidRect(Rect{left.x, y, right.x + 1, y + 1}, half);
        dc.FillSolidRect(Rect{x, top.y, x + 1, bottom.y + 1}, half);
    };
    // The margin of 100 pixels keeps items whose point lies just outside but whose label or symbol
    // may reach into the plot.
    const auto near = [&](int x, int y) { return x >= -100 && x <= w + 100 && y >= -100 && y <= h + 100; };
    std::vector<ColorRef> colours(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const ItemValue v = ItemAt(i);
        const Point p = Position(v.x, v.y);
        // Stored before the visibility test, so that index i stays item i for the hit tests and
        // the lasso even when the item is out of view.
        positions_[static_cast<std::size_t>(i)] = p;
        if (!near(p.x, p.y)) continue;
        const std::uint32_t entry = SessionIndex(i);
        const session::Group* group = EntryFirstGroup(groups, entry);
        const ColorRef c = groupFlag || !group ? ColorRef(192, 192, 230) : ColorRef::FromValue(group->colour);
        colours[static_cast<std::size_t>(i)] = c;
        const bool selected = selection && selection->IsSelected(entry);
        // Labels take precedence over group symbols, and symbols over plain crosses. Error bars
        // are left out with symbols.
        if (labels) {
            if (errors) errorBars(v.x, v.y, v.ex, v.ey, p.x, p.y, c);
            if (selected) mark(p.x, p.y, 7);
            if (key) {
                dc.SelectFont(labelFont);
                dc.SetTextColor(c);
                dc.SetTextAlign(gdi::TA_LEFT | gdi::TA_TOP);
                dc.TextOut(p.x + 1, p.y, views::FieldValue(key, entry));
            }
        } else if (groupFlag) {
            // An item without a group, or whose group has no symbol set, is drawn with 's'.
            const char symbol = group && group->symbol ? static_cast<char>(group->symbol) : 's';
            dc.SelectFont(symbolFont);
            // In this branch the selection shows by the colour of the symbol alone; there is no
            // blue frame and no group colour.
            dc.SetTextColor(selected ? ColorRef(92, 92, 255) : ColorRef(220, 220, 170));
            dc.SetTextAlign(gdi::TA_CENTER | gdi::TA_TOP);
            dc.TextOut(p.x, p.y - 6, std::string(1, symbol));
        } else {
            if (errors) errorBars(v.x, v.y, v.ex, v.ey, p.x, p.y, c);
            if (selected) mark(p.x, p.y, 5);
        }
    }
    // The crosses get a pass of their own after all labels and error bars, so that a neighbour's
    // text does not hide them. Group symbols mark the place themselves and need none.
    if (labels || !groupFlag)
        for (int i = 0; i < n; ++i) {
            const Point& p = positions_[static_cast<std::size_t>(i)];
            // Must be the same test as in the first pass, which set a colour only for items that
            // passed it.
            if (!near(p.x, p.y)) continue;
            const ColorRef c = colours[static_cast<std::size_t>(i)];
            dc.FillSolidRect(Rect{p.x, p.y - 1, p.x + 1, p.y + 2}, c);
            dc.FillSolidRect(Rect{p.x - 1, p.y, p.x + 2, p.y + 1}, c);
        }

    std::size_t k = static_cast<std::size_t>(n);
    if (entries_ && frame_.ShowProfiles()) {
        // Above 200 profiles each one shrinks to a square of 2 by 2 pixels, without error bars or
        // outline.
        const bool many = frame_.Projections().size() > 200;
        for (const PCAFrame::Projection& proj : frame_.Projections()) {
            const auto value = [&](int c, bool error) -> double {
                if (c < 0 || static_cast<std::size_t>(c) >= proj.values.size()) return 0.0;
                const KElement& e = proj.values[static_cast<std::size_t>(c)];
                return error ? e.error : e.value;
            };
            const double vx = value(frame_.X(), false), vy = value(frame_.Y(), false);
            const Point p = Position(vx, vy);
            if (positions_.size() <= k) positions_.resize(k + 1);
            positions_[k++] = p;
            const ColorRef c = ColorRef::FromValue(static_cast<std::uint32_t>(proj.profile->Colour()));
            if (many) {
                dc.FillSolidRect(Rect{p.x, p.y, p.x + 2, p.y + 2}, c);
                continue;
            }
            if (frame_.ShowErrors())
                errorBars(vx, vy, value(frame_.X(), true), value(frame_.Y(), true), p.x, p.y, c);
            dc.SelectPen(platform::qt::Pen::Solid(ColorRef(255, 255, 255)));
            dc.SelectBrush(platform::qt::Brush::Solid(c));
            dc.Ellipse(p.x - 3, p.y - 3, p.x + 4, p.y + 4);
        }
    }
    // k is the number of items plus the profiles just drawn, so positions of profiles that are
    // hidden or gone drop out here.
    positions_.resize(k);
    dc.RestoreDC(saved);
}

// Finds the item closest to a pixel, or -1. The distance is the sum of both offsets and may be 12
// at most: offsets of 3 and 9 still hit, 4 and 9 do not. On a tie the first item wins. Profiles
// are not searched.
int PcaEntryWnd::NearestItem(int x, int y) const {
    int best = -1, bestDistance = 13;
    // The positions stem from the last layout and the count from the current result, so the
    // smaller of the two bounds the loop.
    const int n = std::min(ItemCount(), static_cast<int>(positions_.size()));
    for (int i = 0; i < n; ++i) {
        const Point& p = positions_[static_cast<std::size_t>(i)];
        const int d = std::abs(p.x - x) + std::abs(p.y - y);
        if (d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

void PcaEntryWnd::mousePressEvent(QMouseEvent* event) {
    if (!frame_.HasValidResult()) return;
    setFocus();
    const int x = static_cast<int>(event->position().x()), y = static_cast<int>(event->position().y());
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    int hit = -1;
    std::uint32_t entry = 0;
    {
        const auto lock = frame_.Hold();
        hit = NearestItem(x, y);
        // Looked up under the same lock as the hit, because a row number means something only for
        // the result it was found in. The session index is what is used after the lock is gone.
        if (hit >= 0) entry = SessionIndex(hit);
    }
    if (hit >= 0 && control && !frame_.ZoomMode() && !frame_.LassoMode())
        frame_.ToggleEntry(frame_.AxisIsRows(entries_), entry);
    // Shift starts a band in lasso mode too, and the lasso below then stays off. What the band
    // does is decided on release: zoom in zoom mode, otherwise select.
    if (shift || frame_.ZoomMode()) {
        band_.SetBounds(0, 0, width(), height());
        band_.Begin(x, y);
    }
    if (frame_.LassoMode() && !control && !shift) {
        // Keeps the moves coming when the pointer leaves the window; EndLasso releases the mouse
        // again.
        grabMouse();
        lasso_.Reset();
        lasso_.AddPoint(x, y);
        lassoActive_ = true;
        update();
    }
}

void PcaEntryWnd::mouseMoveEvent(QMouseEvent* event) {
    const int x = static_cast<int>(event->position().x()), y = static_cast<int>(event->position().y());
    if (band_.IsActive()) band_.Track(x, y);
    if (lassoActive_) {
        // Repaints only when the outline really grew, not for moves that AddPoint dropped.
        if (lasso_.AddPoint(x, y) && lasso_.Size() >= 3) update();
        setCursor(Qt::CrossCursor);
    } else if (frame_.ZoomMode()) {
        setCursor(QCursor(Qt::SizeAllCursor));
    } else {
        setCursor(Qt::ArrowCursor);
    }
}

void PcaEntryWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (!frame_.HasValidResult()) return;
    const Rect r = band_.End();
    if (!r.IsEmpty()) {
        if (frame_.ZoomMode()) {
            // The band is in pixels of the window as it is now, which may differ from the last paint.
            ComputeScale();
            const int w = width(), h = height();
            // The inverse of Position: with a width of 460, a scale of 40 and a centre of 1, pixel
            // 270 gives 40 / 40 + 1 = 2.
            const double left = (r.left - w / 2) / scaleX_ + centreX_, right = (r.right - w / 2) / scaleX_ + centreX_;
            const double top = (h / 2 - r.top) / scaleY_ + centreY_, bottom = (h / 2 - r.bottom) / scaleY_ + centreY_;
            // The lower bound keeps the extents above zero, as the scale and the scroll bars are
            // computed by dividing by them.
            visibleW_ = std::max(right - left, 1e-12);
            visibleH_ = std::max(top - bottom, 1e-12);
            centreX_ = (left + right) / 2;
            centreY_ = (top + bottom) / 2;
            update();
            UpdateScrollBars();
        } else if (event->modifiers() & Qt::ShiftModifier) {
            // Shift is read at the release, so letting it go before the button drops the band
            // without selecting anything.
            std::vector<std::uint32_t> chosen;
            {
                // The lock covers only the gathering of session indices; the frame is called after
                // it has been given back.
                const auto lock = frame_.Hold();
                const int n = std::min(ItemCount(), static_cast<int>(positions_.size()));
                for (int i = 0; i < n; ++i) {
                    const Point& p = positions_[static_cast<std::size_t>(i)];
                    if (p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom)
                        chosen.push_back(SessionIndex(i));
                }
            }
            frame_.ToggleEntries(entries_, chosen);
        }
    }
    if (lassoActive_) EndLasso();
}

// Ends the drawing and toggles the items whose points lie inside the outline. A mere click leaves
// one point, which contains nothing, and with two points the edge is crossed twice or not at all,
// so the list is empty then.
void PcaEntryWnd::EndLasso() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
    lassoActive_ = false;
    releaseMouse();
    std::vector<std::uint32_t> chosen;
    {
        const auto lock = frame_.Hold();
        const int n = std::min(ItemCount(), static_cast<int>(positions_.size()));
        for (int i = 0; i < n; ++i) {
            const Point& p = positions_[static_cast<std::size_t>(i)];
            if (lasso_.Contains(p.x, p.y)) chosen.push_back(SessionIndex(i));
        }
    }
    update();
    QApplication::restoreOverrideCursor();
    frame_.ToggleEntries(entries_, chosen);
}

void PcaEntryWnd::mouseDoubleClickEvent(QMouseEvent* event) {
    if (!frame_.HasValidResult()) return;
    if (frame_.ZoomMode()) {
        // Restores exact copies of the full values, which makes UpdateScrollBars hide the bars.
        centreX_ = fullCentreX_;
        centreY_ = fullCentreY_;
        visibleW_ = fullW_;
        visibleH_ = fullH_;
        update();
        UpdateScrollBars();
        return;
    }
    if (frame_.LassoMode()) return;
    int hit = -1;
    std::uint32_t entry = 0;
    {
        const auto lock = frame_.Hold();
        hit = NearestItem(static_cast<int>(event->position().x()), static_cast<int>(event->position().y()));
        if (hit >= 0) entry = SessionIndex(hit);
    }
    if (hit >= 0) frame_.OpenEntry(entries_, entry);
}

void PcaEntryWnd::keyPressEvent(QKeyEvent* event) {
    // The frame's keys: F3 switches to 3-D, F4 clears the selections.
    QApplication::sendEvent(&frame_, event);
}

// The tooltip for the item or profile nearest to a pixel; empty means show none. A table without a
// popup template gives no tooltip at all, not even over a profile.
std::string PcaEntryWnd::TooltipAt(int x, int y) {
    const auto lock = frame_.Hold();
    if (frame_.ZoomMode() || !frame_.HasValidResult() || band_.IsActive()) return {};
    const session::KTableInfo* table = frame_.AxisTable(entries_);
    if (!table || table->PopupTemplate().empty()) return {};
    // Accepts a distance of 11 at most, and searches the profiles as well as the items.
    int best = -1, bestDistance = 12;
    for (std::size_t i = 0; i < positions_.size(); ++i) {
        const int d = std::abs(positions_[i].x - x) + std::abs(positions_[i].y - y);
        if (d < bestDistance) {
            bestDistance = d;
            best = static_cast<int>(i);
        }
    }
    if (best < 0) return {};
    // Another item or profile on the very same pixel adds "..." to the text, as a sign that the
    // tooltip describes just one of several.
    bool twin = false;
    for (std::size_t i = 0; i < positions_.size(); ++i)
        if (static_cast<int>(i) != best && positions_[i] == positions_[static_cast<std::size_t>(best)]) twin = true;
    std::string text;
    const int n = ItemCount();
    if (best < n) {
        popup::EntryPopup* popup = popup_.For(table);
        if (popup) text = popup->EntryText(static_cast<int>(SessionIndex(best)));
    } else if (static_cast<std::size_t>(best - n) < frame_.Projections().size()) {
        // Positions past the items belong to the profiles in order: with 50 items, position 52 is
        // projection 2.
        text = "Profile\r\n" + EntryProfileReport(*frame_.Projections()[static_cast<std::size_t>(best - n)].profile);
    }
    if (twin && !text.empty()) text += "\r\n...";
    return text;
}

bool PcaEntryWnd::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    std::string text;
    // Qt does not support exceptions passing out of an event handler, so a failing text just means
    // no tooltip.
    try {
        text = TooltipAt(help->x(), help->y());
    } catch (const std::exception&) {
        text.clear();
    }
    if (text.empty()) {
        QToolTip::hideText();
        event->ignore();
    } else {
        // The rectangle of 30 by 30 pixels around the pointer is the area in which Qt keeps the
        // tip; leaving it hides the tip.
        QToolTip::showText(help->globalPos(), QString::fromStdString(text), this,
                           QRect(help->x() - 15, help->y() - 15, 30, 30));
    }
    return true;
}

// Draws the current view into a target of any size, with its own scale and without touching
// positions_, so the window's hit tests stay valid. Selection, error bars and profiles are not
// drawn.
void PcaEntryWnd::RenderTo(DC& dc, int width, int height) {
    const auto lock = frame_.Hold();
    const Pca* pca = frame_.Result();
    if (!pca || !pca->IsValid() || width <= 0 || height <= 0) return;
    // The unit for pens, fonts, ticks and dots, so the picture keeps its proportions. A width of
    // 1400 gives 20, and from that a frame 5 wide, axes 2 wide and dots with a radius of 6.
    const int u = width / 70;
    const session::KTableInfo* table = frame_.AxisTable(entries_);
    const bool rows = frame_.AxisIsRows(entries_);
    const session::Groups* groups = table ? &session::CurrentGroupsOf(*table) : nullptr;
    const bool groupFlag = (rows ? frame_.Graphics().rowLayout : frame_.Graphics().columnLayout).group != 0;
    const bool labels = entries_ == frame_.Rows() ? frame_.ShowRowLabels() : frame_.ShowColumnLabels();
    const session::TableField* key = table ? &table->GetKeyField() : nullptr;

    const platform::qt::Pen framePen = platform::qt::Pen::Solid(ColorRef(0, 0, 0), EntryTrunc(u * 0.25));
    const platform::qt::Pen tickPen = platform::qt::Pen::Solid(ColorRef(0, 0, 0), EntryTrunc(u * 0.0625));
    const platform::qt::Pen axisPen = platform::qt::Pen::Solid(ColorRef(0, 0, 0), EntryTrunc(u * 0.125));
    platform::qt::LogFont symbolFont, labelFont, numberFont;
    symbolFont.face = "wingdings";
    symbolFont.height = -static_cast<int>(std::floor(u * 1.5));
    labelFont.height = -static_cast<int>(std::floor(u * 1.9));
    numberFont.height = -std::max(1, u);

    // There are no rulers here, so the view spans the whole target, unlike in ComputeScale.
    double sx = width / visibleW_, sy = height / visibleH_;
    if (aspect_) sx = sy = std::min(sx, sy);
    dc.SetBkMode(gdi::TRANSPARENT);
    dc.SelectPen(framePen);
    dc.SelectBrush(platform::qt::Brush::Null());
    dc.Rectangle(0, 0, width, height);
    const int ox = EntryTrunc(width / 2.0 - centreX_ * sx), oy = EntryTrunc(height / 2.0 + centreY_ * sy);
    dc.SelectPen(axisPen);
    // The zero lines are drawn only where zero lies inside the picture.
    if (ox >= 0 && ox < width) {
        dc.MoveTo(ox, 0);
        dc.LineTo(ox, height);
    }
    if (oy >= 0 && oy < height) {
        dc.MoveTo(0, oy);
        dc.LineTo(width, oy);
    }
    dc.SelectPen(tickPen);
    dc.SelectFont(numberFont);
    dc.SetTextColor(ColorRef(0, 0, 0));
    const int minor = EntryTrunc(u * 0.3), major = EntryTrunc(u * 0.6);
    {
        // The ends come from the scale and not from visibleW_: with the aspect kept, one direction
        // shows more than its visible extent. A width of 1000 at a scale of 50 around 2 runs from
        // -8 to 12.
        AxisTicks ticks(centreX_ - (width / 2.0) / sx, centreX_ + (width / 2.0) / sx);
        while (ticks.Next()) {
            const int x = EntryTrunc(width * ticks.Position());
            // Ticks of kind 2 are the long ones and the only ones with a label.
            const int len = ticks.Kind() == 2 ? major : minor;
            dc.MoveTo(x, 0);
            dc.LineTo(x, len);
            dc.MoveTo(x, height);
            dc.LineTo(x, height - len);
            if (ticks.Kind() == 2) {
                dc.SetTextAlign(gdi::TA_CENTER | gdi::TA_BASELINE);
                dc.TextOut(x, height - EntryTrunc(u * 0.7), ticks.Label());
            }
        }
    }
    {
        AxisTicks ticks(centreY_ - (height / 2.0) / sy, centreY_ + (height / 2.0) / sy);
        while (ticks.Next()) {
            // The tick's position is a fraction counted from the low end, which is at the bottom,
            // so it is taken off the height.
            const int y = height - EntryTrunc(height * ticks.Position());
            const int len = ticks.Kind() == 2 ? major : minor;
            dc.MoveTo(0, y);
            dc.LineTo(len, y);
            dc.MoveTo(width, y);
            dc.LineTo(width - len, y);
            if (ticks.Kind() == 2) {
                dc.SetTextAlign(gdi::TA_LEFT | gdi::TA_BASELINE);
                dc.TextOut(EntryTrunc(u * 0.7), y + EntryTrunc(u * 0.3), ticks.Label());
            }
        }
    }
    const int radius = EntryTrunc(u * 0.3);
    const int n = ItemCount();
    for (int i = 0; i < n; ++i) {
        const ItemValue v = ItemAt(i);
        const int x = EntryTrunc((v.x - centreX_) * sx + width / 2.0);
        const int y = EntryTrunc(height / 2.0 - (v.y - centreY_) * sy);
        // No clip is set here, so items outside the picture are left out by this test.
        if (x < 0 || x >= width || y < 0 || y > height) continue;
        const std::uint32_t entry = SessionIndex(i);
        const session::Group* group = EntryFirstGroup(groups, entry);
        if (labels) {
            // With labels on, the text stands for the item and no dot is drawn, so without a key
            // field there is nothing to show.
            if (!key) continue;
            dc.SelectFont(labelFont);
            dc.SetTextColor(ColorRef(0, 0, 0));
            dc.SetTextAlign(gdi::TA_LEFT | gdi::TA_BASELINE);
            dc.TextOut(x + 1, y, views::FieldValue(key, entry));
        } else if (groupFlag) {
            const char symbol = group && group->symbol ? static_cast<char>(group->symbol) : 's';
            dc.SelectFont(symbolFont);
            // Unlike in the window, the symbol carries its group's colour here, and black without
            // a group.
            dc.SetTextColor(group ? ColorRef::FromValue(group->colour) : ColorRef(0, 0, 0));
            dc.SetTextAlign(gdi::TA_CENTER | gdi::TA_BASELINE);
            dc.TextOut(x, y + 6, std::string(1, symbol));
        } else {
            dc.SelectPen(tickPen);
            // An item without a group becomes a white dot, which the thin black outline keeps
            // visible.
            dc.SelectBrush(platform::qt::Brush::Solid(group ? ColorRef::FromValue(group->colour)
                                                            : ColorRef(255, 255, 255)));
            dc.Ellipse(x - radius, y - radius, x + radius, y + radius);
        }
    }
}
