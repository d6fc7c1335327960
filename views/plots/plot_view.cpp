// The whole x range is 100 / zoom scroll units with a page of 100, so the thumb shows the visible
// fraction; the picture is rendered only for the active plot window and when its size changed.
#include "views/plots/plot_view.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "platform/qt/control_id.h"
#include "platform/qt/dc.h"
#include "session/popup_text.h"
#include "views/plots/plot_frame.h"
#include "views/plots/plot_settings.h"
#include "views/plots/plot_type_base.h"

using platform::qt::DC;
using platform::qt::GetSysColor;
using platform::qt::Rect;
namespace gdi = platform::qt::gdi;

namespace views {

// ---------------------------------------------------------------- rubber band

void RubberBand::Begin(int x, int y) {
    active_ = true;
    // The first corner stays at the press point while Track moves the other, so the band can have
    // left beyond right until End sorts it.
    band_ = Rect{x, y, x, y};
    if (owner_) owner_->update();
}

void RubberBand::Track(int x, int y) {
    if (!active_) return;
    // The moving corner is held inside the bounds, so dragging the mouse out of the plot area
    // still gives a usable band. SetBounds must therefore come before the drag.
    band_.right = std::clamp(x, bounds_.left, bounds_.right);
    band_.bottom = std::clamp(y, bounds_.top, bounds_.bottom);
    if (owner_) owner_->update();
}

Rect RubberBand::End() {
    // A release without a started band yields an empty rectangle, which mouseReleaseEvent takes as
    // nothing to do.
    if (!active_) return Rect{};
    active_ = false;
    if (owner_) owner_->update();
    return Rect{std::min(band_.left, band_.right), std::min(band_.top, band_.bottom),
                std::max(band_.left, band_.right), std::max(band_.top, band_.bottom)};
}

// ---------------------------------------------------------------- base

PlotViewBase::PlotViewBase(QWidget* parent, PlotSettings* settings, PlotTypeBase* const* renderer, int margin)
    : QWidget(parent), margin_(margin), settings_(settings), renderer_(renderer) {
    setObjectName("PLotView");
    // Qt no longer clears the background with this attribute, so paintEvent has to cover the
    // widget itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Move events are wanted without a pressed button too, because mouseMoveEvent switches the
    // cursor shape.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    band_.SetWindow(this);
    hBar_ = new QScrollBar(Qt::Horizontal, this);
    vBar_ = new QScrollBar(Qt::Vertical, this);
    platform::qt::SetControlId(hBar_, kHorizontalBarId);
    platform::qt::SetControlId(vBar_, kVerticalBarId);
    for (QScrollBar* bar : {hBar_, vBar_}) {
        bar->setRange(0, 0);
        bar->setPageStep(100);
        bar->setSingleStep(10);
    }
    // A user's scroll arrives here, changes the shared settings and comes back to the bar through
    // UpdateScrollBars.
    connect(hBar_, &QScrollBar::valueChanged, this, [this](int v) { SetScrollX(v); });
    connect(vBar_, &QScrollBar::valueChanged, this, [this](int v) { SetScrollY(v); });
    UpdateScrollBars();
}

PlotViewBase::~PlotViewBase() = default;

void PlotViewBase::UpdateScrollBars() {
    const auto set = [](QScrollBar* bar, float zoom, float offset) {
        // Setting the range or value would emit valueChanged and re-enter SetScrollX or
        // SetScrollY, which call this method again and would overwrite the offset with a rounded
        // one.
        const QSignalBlocker block(bar);
        const float z = zoom > 0 ? zoom : 1.0f;
        // With zoom 0.25 the whole range is 400 units and the bar runs from 0 to 300; an offset of
        // 0.5 puts it at 0.5 / 0.25 * 100 = 200. At zoom 1 the range is empty and the bar hidden.
        const int whole = static_cast<int>(std::lround(100.0f / z));
        bar->setRange(0, std::max(0, whole - 100));
        bar->setValue(static_cast<int>(std::lround(offset / z * 100.0f)));
        bar->setVisible(zoom < 1.0f);
    };
    set(hBar_, settings_->xZoom, settings_->xOffset);
    set(vBar_, settings_->yZoom, settings_->yOffset);
}

void PlotViewBase::SetScrollX(int position) {
    // The widget's size does not change on scrolling, so paintEvent would show the old picture
    // again if it were not dropped first.
    DropPicture();
    const float whole = 100.0f / (settings_->xZoom > 0 ? settings_->xZoom : 1.0f);
    // The reverse of UpdateScrollBars: position 200 of 400 units gives offset 0.5. SetXOffset
    // clamps it, and the bar is then set from the clamped value.
    settings_->SetXOffset(static_cast<float>(position) / whole);
    UpdateScrollBars();
    update();
}

void PlotViewBase::SetScrollY(int position) {
    DropPicture();
    const float whole = 100.0f / (settings_->yZoom > 0 ? settings_->yZoom : 1.0f);
    settings_->SetYOffset(static_cast<float>(position) / whole);
    UpdateScrollBars();
    update();
}

void PlotViewBase::DropPicture() {
    // Only the flag is cleared; the buffer stays allocated for the next Render of the same size.
    hasPicture_ = false;
}

void PlotViewBase::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const QRect inner = rect().adjusted(margin_, margin_, -margin_, -margin_);
    const int extent = VerticalScrollBarWidth();
    const int bottomGap = settings_->caption ? 45 : 20;
    // QRect::right() is the last pixel inside the rectangle, hence the + 1 to make the bar end
    // flush with the inner edge.
    vBar_->setGeometry(inner.right() + 1 - extent, inner.top(), extent,
                       std::max(0, inner.height() - bottomGap));
    // The gap for the caption grows with the window: at a width of 1000 it is 20 + 30 = 50 pixels,
    // at 500 it is 35.
    const int leftGap = 20 + (settings_->caption ? 15 * width() / 500 : 0);
    hBar_->setGeometry(inner.left() + leftGap, inner.top(), std::max(0, inner.width() - leftGap),
                       HorizontalScrollBarHeight());
}

void PlotViewBase::Render() {
    // Dropping first means that an empty widget leaves no picture marked as valid.
    DropPicture();
    const QSize size = this->size();
    if (size.isEmpty()) return;
    ++renders_;
    // The buffer is kept between pictures of one size: a new one every paint costs more than drawing.
    if (buffer_.size() != size) buffer_ = QImage(size, QImage::Format_RGB32);
    const ColorRef window = GetSysColor(gdi::COLOR_WINDOW);
    // A new QImage has undefined contents, a reused one holds the last picture, and the renderer
    // is not given the margin to draw in, so the whole buffer is filled first.
    buffer_.fill(QColor(window.Red(), window.Green(), window.Blue()));
    {
        // The inner block ends the device context before the picture is marked as ready and
        // painted to the screen.
        DC dc(&buffer_);
        const Rect area = Rect{0, 0, size.width(), size.height()}.Inflate(-margin_, -margin_);
        if (PlotTypeBase* renderer = Renderer()) {
            try {
                renderer->Paint(dc, area);
            } catch (const std::exception&) {
                // A profile without value leaves the rest of the picture undrawn, not the window broken.
            }
        }
    }
    // Set even after an exception, so a kept picture that came out incomplete is not rendered
    // again on every paint.
    hasPicture_ = true;
}

void PlotViewBase::paintEvent(QPaintEvent*) {
    const bool fits = hasPicture_ && buffer_.size() == size();
    // Without keepPicture_ every paint renders. With it, a picture of the right size is reused,
    // and one that is missing or of another size is replaced only if MayRender agrees; otherwise
    // the old picture, or plain white, is shown.
    if (!keepPicture_ || (!fits && MayRender())) Render();
    QPainter painter(this);
    if (hasPicture_)
        painter.drawImage(0, 0, buffer_);
    else
        painter.fillRect(rect(), QColor(255, 255, 255));
    // The band is drawn over the widget and not into the buffer, so a kept picture survives the
    // drag and no trace has to be erased.
    if (band_.IsActive()) {
        const Rect& b = band_.Band();
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        // The corners are sorted here as well, because the band is still unordered while it is
        // being dragged.
        painter.drawRect(QRect(QPoint(std::min(b.left, b.right), std::min(b.top, b.bottom)),
                               QPoint(std::max(b.left, b.right), std::max(b.top, b.bottom))));
    }
    if (!keepPicture_) DropPicture();
}

// ---------------------------------------------------------------- plot window's view

PlotView::PlotView(PlotFrame& frame, PlotSettings* settings, PlotTypeBase* const* renderer)
    : PlotViewBase(&frame, settings, renderer, 25), frame_(frame) {}

bool PlotView::MayRender() const {
    // Keeps background plot windows from redrawing on a resize; they render once they are painted
    // as the active one.
    return frame_.IsActivePlotFrame();
}

// A null text stands for a separator, and a negative number puts the item into the Profile
// Appearance submenu, with the absolute value as its command: -485 runs 485. The numbers must
// match those that the frame's UpdateCommand and OnCommand handle.
const std::vector<std::pair<const char*, int>>& PlotView::MenuItems() {
    static const std::vector<std::pair<const char*, int>> items = {
        {"Bar Plot", 33058},
        {"Curves Plot", 33059},
        {"xt-Curves Plot", 33060},
        {"xy-Scatter Plot", 33061},
        {"3D Plot", 33065},
        {"Box Plot", 33062},
        {"Histogram", 33063},
        {nullptr, 0},
        {"Reset Zoom", 744},
        {"Show Error Bars", 468},
        {nullptr, 0},
        {"Show x-Grid", 488},
        {"Linear x-Scale", 491},
        {"Logarithmic x-Scale", 492},
        {"x-Caption", 33517},
        {nullptr, 0},
        {"Show y-Grid", 490},
        {"Linear y-Scale", 493},
        {"Logarithmic y-Scale", 494},
        {"y-Caption", 33518},
        {nullptr, 0},
        {"Profile Color", -485},
        {"Profile Groups", -486},
        {"Entry Groups", -487},
    };
    return items;
}

void PlotView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const int x = event->position().toPoint().x();
    const int y = event->position().toPoint().y();
    const bool control = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    if (PlotTypeBase* renderer = Renderer()) {
        std::vector<std::uint32_t> entries;
        // The rectangle without extent asks the renderer for the single entry under the pointer.
        renderer->EntriesInRect(Rect{x, y, x, y}, entries);
        if (!entries.empty()) {
            // Control toggles the entry. Without it, a click on another entry makes that one
            // current, and a further click on the current entry toggles the profile under the
            // pointer instead. The cast lets the unsigned entry be compared with the -1 of no
            // current entry.
            if (control) {
                frame_.ToggleEntries(entries);
            } else if (static_cast<std::int32_t>(entries.front()) == Settings().currentEntry) {
                if (session::CurveItem* profile = renderer->ProfileAt(x, y))
                    frame_.ToggleCurrentProfile(profile);
            } else {
                frame_.SetCurrentEntry(static_cast<std::int32_t>(entries.front()));
            }
        }
    }
    // This runs after the selection above, so one press can both pick an entry and start a band.
    if (frame_.ZoomCursor() || shift) {
        const Rect& a = Settings().plotArea;
        // The area comes from the last draw, and the bounds have to be in place before the first
        // Track.
        band_.SetBounds(a.left, a.top, a.right, a.bottom);
        band_.Begin(x, y);
    }
}

void PlotView::mouseMoveEvent(QMouseEvent* event) {
    // Called on every move; Track ignores it when no band is active.
    band_.Track(event->position().toPoint().x(), event->position().toPoint().y());
    setCursor(frame_.ZoomCursor() ? Qt::CrossCursor : Qt::ArrowCursor);
}

void PlotView::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const Rect b = band_.End();
    // A click without dragging ends here, so it cannot zoom into an area of no size.
    if (b.IsEmpty()) return;
    PlotSettings& s = Settings();
    if (frame_.ZoomCursor()) {
        const Rect& a = s.plotArea;
        const float W = static_cast<float>(a.Width());
        const float H = static_cast<float>(a.Height());
        // An area that has not been laid out would divide by zero below.
        if (!(W > 0) || !(H > 0)) return;
        // The band is a fraction of the visible part, so it is scaled by the current zoom: in an
        // area from 100 with width 400, zoom 0.5 and offset 0.25, a band from 200 to 300 gives
        // offset 0.25 * 0.5 + 0.25 = 0.375 and zoom 0.5 * 100 / 400 = 0.125.
        const float xOffset = static_cast<float>(b.left - a.left) / W * s.xZoom + s.xOffset;
        // No flip is needed for y, since yOffset is measured from the top just as pixels are.
        const float yOffset = static_cast<float>(b.top - a.top) / H * s.yZoom + s.yOffset;
        const float xZoom = s.xZoom * static_cast<float>(b.right - b.left) / W;
        const float yZoom = s.yZoom * static_cast<float>(b.bottom - b.top) / H;
        frame_.SetZoom(xOffset, yOffset, xZoom, yZoom);
    } else if (event->modifiers() & Qt::ShiftModifier) {
        // Shift is read again at the release: if it was let go during the drag, the band vanishes
        // without selecting.
        if (PlotTypeBase* renderer = Renderer()) {
            std::vector<std::uint32_t> entries;
            renderer->EntriesInRect(b, entries);
            if (!entries.empty()) frame_.ToggleEntries(entries);
        }
    }
}

void PlotView::mouseDoubleClickEvent(QMouseEvent*) {
    frame_.ResetZoom();
    // Has to follow ResetZoom, because the bars take their range and position from the shared
    // settings.
    UpdateScrollBars();
}

void PlotView::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_F4) {
        frame_.ClearSelections();
        return;
    }
    QWidget::keyPressEvent(event);
}

void PlotView::contextMenuEvent(QContextMenuEvent* event) {
    QMenu menu(this);
    QMenu* appearance = nullptr;
    for (const auto& [text, id] : MenuItems()) {
        if (!text) {
            menu.addSeparator();
            continue;
        }
        QMenu* into = &menu;
        if (id < 0) {
            // The submenu is created at the first negative id, which puts it at that place in the
            // menu, and later ones reuse it.
            if (!appearance) appearance = menu.addMenu(tr("Profile Appearance"));
            into = appearance;
        }
        const int command = std::abs(id);
        QAction* action = into->addAction(QString::fromUtf8(text));
        action->setData(command);
        // The frame gets each action before the menu opens, so it can set its state from the
        // current settings.
        frame_.UpdateCommand(command, *action);
    }
    // exec waits for the choice and returns null when the menu is dismissed, in which case no
    // command runs.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen) frame_.OnCommand(chosen->data().toInt());
}

bool PlotView::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return PlotViewBase::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    PlotTypeBase* renderer = Renderer();
    std::vector<std::uint32_t> entries;
    // While the zoom cursor is shown no entry is looked up, so an open tip is hidden.
    if (!frame_.ZoomCursor() && renderer)
        renderer->EntriesInRect(Rect{help->x(), help->y(), help->x(), help->y()}, entries);
    if (entries.empty()) {
        QToolTip::hideText();
        // Qt's convention for a widget with nothing to show at this point: the event is ignored
        // but still reported as handled.
        event->ignore();
        return true;
    }
    try {
        // The popup text depends on the table behind the x labels; without a label object the
        // lookup goes on with null.
        const session::KTableInfo* table = Settings().xLabel ? Settings().xLabel->Table() : nullptr;
        popup::EntryPopup* popup = popup_.For(table);
        const std::string text = popup ? popup->EntryText(static_cast<int>(entries.front())) : std::string();
        if (text.empty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), QString::fromStdString(text), this);
    } catch (const std::exception&) {
        // Exceptions must not pass through Qt's event loop, so a failed lookup ends as a missing
        // tip.
        QToolTip::hideText();
    }
    return true;
}

bool CopyTextToClipboard(const std::string& text) {
    // The clipboard belongs to the application object, so without one nothing is copied and the
    // caller is told.
    if (!qApp) return false;
    QApplication::clipboard()->setText(QString::fromStdString(text));
    return true;
}

} // namespace views
