// Child windows with simple overridable operations, and whole-cell scrolling.
#include "foundation/ui/tsx_subwin.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>

namespace pq = platform::qt;

TSXsubwin::TSXsubwin(QWidget* parent) : QWidget(parent) {
    // Moves are reported without a button held, as the operations expect.
    setMouseTracking(true);
    // Qt no longer clears the background before a paint, so Draw has to cover the whole client
    // area or old pixels stay visible.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Init waits for the first Polish event instead of running in the constructor, where a virtual
// call would not reach a derived class's override.
bool TSXsubwin::event(QEvent* e) {
    if (e->type() == QEvent::Polish && !initialised_) {
        // Set before the call, so a Polish event arriving while Init runs cannot start it a second
        // time.
        initialised_ = true;
        Init();
    }
    return QWidget::event(e);
}

void TSXsubwin::MoveAndShow(int x, int y, int width, int height) {
    setGeometry(x, y, width, height);
    raise();
    show();
}

pq::Size TSXsubwin::GetClientSize() const {
    return {width(), height()};
}

void TSXsubwin::resizeEvent(QResizeEvent*) {
    // A resize can come before the widget is polished; ensurePolished delivers the Polish event
    // now, so Init has run before SizeChanged.
    if (!initialised_) ensurePolished();
    ClientSizeChanging();
    const pq::Size client = GetClientSize();
    SizeChanged(isMaximized() ? 2 : 0, client.cx, client.cy);
}

void TSXsubwin::paintEvent(QPaintEvent*) {
    pq::DC dc(this);
    Draw(dc);
}

// Left presses report 1 plain, 5 with Ctrl and 6 with Shift; with both keys held two calls follow,
// 5 then 6. Right presses report 13 with Shift and 11 otherwise.
void TSXsubwin::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    const auto mods = e->modifiers();
    if (e->button() == Qt::LeftButton) {
        const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier;
        if (!ctrl && !shift) MouseDown(1, p.x(), p.y());
        if (ctrl) MouseDown(5, p.x(), p.y());
        if (shift) MouseDown(6, p.x(), p.y());
    } else if (e->button() == Qt::RightButton) {
        MouseDown((mods & Qt::ShiftModifier) ? 13 : 11, p.x(), p.y());
    }
}

// Modifiers are ignored here: a press reported as 5 or 6 ends with 1, and one reported as 13 ends
// with 11.
void TSXsubwin::mouseReleaseEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton)
        MouseUp(1, p.x(), p.y());
    else if (e->button() == Qt::RightButton)
        MouseUp(11, p.x(), p.y());
}

// Qt sends this event in place of the second press, so a left double click arrives as down 1, up
// 1, down 2, up 1. Other buttons go through the press handler, so quick clicks all count.
void TSXsubwin::mouseDoubleClickEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::LeftButton)
        MouseDown(2, p.x(), p.y());
    else
        mousePressEvent(e);
}

void TSXsubwin::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    MouseMove((e->modifiers() & Qt::ShiftModifier) ? 2 : 1, p.x(), p.y());
}

// ---- whole-cell scrolling

namespace {

int CodeOf(int action) {
    switch (action) {
    case QAbstractSlider::SliderSingleStepSub:
        return sb::SB_LINEUP;
    case QAbstractSlider::SliderSingleStepAdd:
        return sb::SB_LINEDOWN;
    case QAbstractSlider::SliderPageStepSub:
        return sb::SB_PAGEUP;
    case QAbstractSlider::SliderPageStepAdd:
        return sb::SB_PAGEDOWN;
    case QAbstractSlider::SliderMove:
        return sb::SB_THUMBTRACK;
    case QAbstractSlider::SliderToMinimum:
        return sb::SB_TOP;
    case QAbstractSlider::SliderToMaximum:
        return sb::SB_BOTTOM;
    default:
        return -1;
    }
}

} // namespace

TSXdscrollwin::TSXdscrollwin(QWidget* parent)
    : TSXsubwin(parent), vwidget_(new QScrollBar(Qt::Vertical, this)),
      hwidget_(new QScrollBar(Qt::Horizontal, this)) {
    vwidget_->setObjectName("VScrollBar");
    hwidget_->setObjectName("HScrollBar");
    for (QScrollBar* bar : {vwidget_, hwidget_}) {
        // actionTriggered fires after the slider position has moved but before the value follows,
        // so sliderPosition() is the position being asked for.
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int action) {
            const int code = CodeOf(action);
            if (code < 0) return;
            if (bar == vwidget_)
                VScroll(code, bar->sliderPosition(), bar);
            else
                HScroll(code, bar->sliderPosition(), bar);
            // The bar shows the position the scroll settled on, not the one it asked for.
            bar->setSliderPosition(bar == vwidget_ ? vbar_.position : hbar_.position);
        });
    }
}

// Provisional state only: the first SizeChanged replaces it with ranges computed from the row and
// column counts.
void TSXdscrollwin::Init() {
    ScrollBarState initial{0, 5, 3, 0, true};
    SetBar(vbar_, initial);
    SetBar(hbar_, initial);
    Sync();
}

void TSXdscrollwin::SizeChanged(int, int, int) {
    UpdateScrollBars();
}

// isHidden tells whether a bar was explicitly hidden, so the answer also holds before the window
// is shown, when isVisible would be false for both bars.
pq::Size TSXdscrollwin::GetClientSize() const {
    int w = width(), h = height();
    if (!vwidget_->isHidden()) w -= vwidget_->sizeHint().width();
    if (!hwidget_->isHidden()) h -= hwidget_->sizeHint().height();
    return {std::max(0, w), std::max(0, h)};
}

void TSXdscrollwin::SetBar(ScrollBarState& state, const ScrollBarState& wanted) {
    // Copied first, so that MaxPosition below works from the new range and not the previous one.
    state = wanted;
    state.position = std::clamp(wanted.position, state.minimum, state.MaxPosition());
}

void TSXdscrollwin::LayoutBars() {
    const int vw = vwidget_->sizeHint().width(), hh = hwidget_->sizeHint().height();
    const bool v = !vwidget_->isHidden(), h = !hwidget_->isHidden();
    vwidget_->setGeometry(width() - vw, 0, vw, height() - (h ? hh : 0));
    hwidget_->setGeometry(0, height() - hh, width() - (v ? vw : 0), hh);
}

void TSXdscrollwin::Sync() {
    const bool wasV = !vwidget_->isHidden(), wasH = !hwidget_->isHidden();
    const auto apply = [](QScrollBar* bar, const ScrollBarState& s) {
        // Keeps setRange and setValue from emitting change signals for state that did not come
        // from the bar.
        const QSignalBlocker block(bar);
        bar->setRange(s.minimum, s.MaxPosition());
        bar->setPageStep(std::max(s.page, 1));
        bar->setSingleStep(1);
        bar->setValue(s.position);
        bar->setEnabled(s.Needed());
        bar->setVisible(s.Needed() || s.disableNoScroll);
    };
    apply(vwidget_, vbar_);
    apply(hwidget_, hbar_);
    LayoutBars();
    // A bar that comes or goes changes the client size, which fits the bars again.
    if ((wasV != !vwidget_->isHidden() || wasH != !hwidget_->isHidden()) && resizeDepth_ < 3) {
        // SizeChanged leads back here through UpdateScrollBars; the depth limit stops two bars
        // that keep toggling each other from recursing without end.
        ++resizeDepth_;
        const pq::Size client = GetClientSize();
        SizeChanged(0, client.cx, client.cy);
        --resizeDepth_;
    }
}

void TSXdscrollwin::UpdateScrollBars() {
    const pq::Size client = GetClientSize();

    ScrollBarState v;
    const int p = vbar_.position;
    // One row less than fits: a height of 200 with rows of 20 gives a page of 9.
    int page = client.cy / std::max(1, rowHeight) - 1;
    page = std::min(std::max(page, 1), rowCount + 1);
    v.maximum = rowCount;
    // Stretches the range to hold the page at the current position: with 100 rows, position 95 and
    // page 9, the maximum becomes 103.
    if (p + page - 1 > v.maximum && page >= 2) v.maximum = p + page - 1;
    v.page = page;
    v.position = p;
    SetBar(vbar_, v);

    ScrollBarState h;
    const int q = hbar_.position;
    // Unlike the vertical page this one is not raised to 1: a client narrower than two columns has none.
    int hpage = std::max(0, client.cx / std::max(1, columnWidth) - 1);
    hpage = std::min(hpage, columnCount + 1);
    h.maximum = columnCount;
    if (q + hpage - 1 > h.maximum && hpage >= 2) h.maximum = q + hpage - 1;
    h.page = hpage;
    h.position = q;
    SetBar(hbar_, h);

    // Read back because SetBar may have clamped them, and before Sync, which can run this method
    // again.
    rowPosition = vbar_.position;
    columnPosition = hbar_.position;
    Sync();
}

void TSXdscrollwin::Scroll(bool vertical, int code, int position) {
    ScrollBarState& bar = vertical ? vbar_ : hbar_;
    const int p = bar.position, s = bar.page;
    int target;
    switch (code) {
    case sb::SB_LINEUP:
        target = p - 1;
        break;
    case sb::SB_LINEDOWN:
        target = p + 1;
        break;
    case sb::SB_PAGEUP:
        target = p - s;
        break;
    case sb::SB_PAGEDOWN:
        target = p + s;
        break;
    case sb::SB_THUMBTRACK:
        target = position;
        break;
    default:
        return;
    }
    // Targets from -1999 to -1 become 0; anything lower drops the request without moving.
    if (target < -1999) return;
    if (target < 0) target = 0;
    ScrollBarState wanted = bar;
    wanted.position = target;
    SetBar(bar, wanted);
    const int now = bar.position;
    Sync();
    if (vertical)
        rowPosition = now;
    else
        columnPosition = now;
    const pq::Size client = GetClientSize();
    const QRect area(0, 0, client.cx, client.cy);
    update();
    // Going from row 3 to row 5 with rows of 20 shifts the pixels by -40, that is upwards. Passing
    // a rectangle makes Qt leave child widgets, the bars included, in place.
    if (vertical)
        scroll(0, (p - now) * rowHeight, area);
    else
        scroll((p - now) * columnWidth, 0, area);
    // Called once the position field is up to date, new position first, even when clamping left it
    // unchanged.
    if (vertical)
        VScrolled(now, p);
    else
        HScrolled(now, p);
}

void TSXdscrollwin::VScroll(int code, int position, QScrollBar*) {
    Scroll(true, code, position);
}
void TSXdscrollwin::HScroll(int code, int position, QScrollBar*) {
    Scroll(false, code, position);
}

// Takes x in content pixels, counted from column 0. With columns of 20, a client width of 200 and
// position 5, pixels 100 to 300 show; x = 295 is within 10 of the edge, so the target is (295 -
// 200 + 45) / 20 = 7. A negative target near the start ends up as 0 in Scroll.
void TSXdscrollwin::ScrollIntoViewX(int x) {
    const int W = GetClientSize().cx, w = std::max(1, columnWidth);
    if (x - 10 < columnPosition * w) HScroll(sb::SB_THUMBTRACK, (x - 45) / w, hwidget_);
    if (x + 10 > W + columnPosition * w) HScroll(sb::SB_THUMBTRACK, (x - W + 45) / w, hwidget_);
}

void TSXdscrollwin::ScrollIntoViewY(int y) {
    const int H = GetClientSize().cy, h = std::max(1, rowHeight);
    if (y - 10 < rowPosition * h) VScroll(sb::SB_THUMBTRACK, (y - 45) / h, vwidget_);
    // Reads rowPosition afresh, since the test above may just have scrolled.
    if (y + 10 > H + rowPosition * h) VScroll(sb::SB_THUMBTRACK, (y - H + 45) / h, vwidget_);
}
