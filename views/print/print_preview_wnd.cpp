// The preview window: painting the current page, the handle drags, the commands and keys.
#include "views/print/print_preview_wnd.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QScrollBar>

#include "foundation/message_box.h"
#include "platform/qt/dialogs.h"
#include "views/print/print_source.h"
#include "views/print/printer_settings.h"

namespace views {

using platform::qt::DC;

// Shows the current page of a layout on a scrollable viewport and turns mouse, keys and commands
// into calls on that layout. Layout coordinates times PreviewScale / 30 give pixels, which are
// then moved by kMargin and back by the scroll positions; painting and hit testing share this
// mapping through PrintableOnScreen. A drag begins with the press, which stores the held handles;
// moves shift only the overlay lines, and the release hands the final position to the layout. The
// bars outside the window learn of changes through the updateBars callback.
PrintPreviewWnd::PrintPreviewWnd(PrintSource* view, PrinterSettings& settings, QWidget* parent)
    : QAbstractScrollArea(parent), layout_(settings), view_(view), tracking_(viewport()) {
    setObjectName(QString::number(kId));
    setAccessibleName("PrintPreview");
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::StrongFocus);
    // Moves must arrive without a pressed button too, or UpdateCursor could not show the resize
    // cursors while the pointer hovers over a handle.
    viewport()->setMouseTracking(true);
    // paintEvent fills the whole viewport itself, so a background fill by Qt before it would be
    // wasted.
    viewport()->setAutoFillBackground(false);
    horizontalScrollBar()->setSingleStep(20);
    verticalScrollBar()->setSingleStep(20);
}

PrintPreviewWnd::~PrintPreviewWnd() = default;

const std::vector<std::pair<int, const char*>>& PrintPreviewWnd::Commands() {
    static const std::vector<std::pair<int, const char*>> commands{
        {ID_PREVIEW_PRINTER_SETUP, "Printer Setup..."},
        {ID_PRINT_ALL_PAGES, "Print All Pages"},
        {ID_PRINT_THIS_PAGE, "Print This Page"},
        {ID_COPY_PAGE, "Copy Page to Clipboard"},
        {ID_PREVIEW_ZOOM_IN, "Zoom in\t+"},
        {ID_PREVIEW_ZOOM_OUT, "Zoom out\t-"},
        {ID_ENLARGE_IMAGE, "Enlarge Image Size"},
        {ID_REDUCE_IMAGE, "Reduce Image Size"},
        {ID_PREVIOUS_PAGE, "Previous Page\tPge Up"},
        {ID_NEXT_PAGE, "Next Page\tPge down"},
    };
    return commands;
}

// Answers from the table in Commands, so an id left out of that table, as ID_PRINT_PREVIEW is,
// gives false.
bool PrintPreviewWnd::IsPreviewCommand(int id) {
    for (const auto& [command, text] : Commands())
        if (command == id) return true;
    return false;
}

bool PrintPreviewWnd::Reset() {
    try {
        // When this throws, the function returns before the bars and the scroll ranges are
        // touched.
        layout_.SetDefaultLayout(view_);
    } catch (const std::exception& e) {
        // A script error's message carries its line end; the box does not need it.
        std::string text = e.what();
        while (!text.empty() && text.back() == '\n')
            text.pop_back();
        platform::qt::ShowBox(this, text, message_box::Ok | message_box::IconWarning);
        return false;
    }
    BarsChanged();
    UpdateScrollRanges();
    Redraw();
    return true;
}

void PrintPreviewWnd::BarsChanged() {
    // The callback is optional, and calling an empty std::function would throw.
    if (updateBars) updateBars();
}

void PrintPreviewWnd::Redraw() {
    // Only schedules a paint; Qt merges several requests into one, so callers may ask freely.
    viewport()->update();
}

void PrintPreviewWnd::UpdateScrollRanges() {
    // The added 100 leaves kMargin on both sides of the page. With PreviewScale 15, s is 0.5, so a
    // page 2000 wide needs 1000 + 100 = 1100 pixels; in a client 800 wide the bar runs from 0 to
    // 300.
    const double s = layout_.PreviewScale() / 30.0;
    const int width = static_cast<int>(s * layout_.PageWidth() + 100);
    const int height = static_cast<int>(s * layout_.PageHeight() + 100);
    const QSize client = viewport()->size();
    // Past the new end the view scrolls back so that the end meets the window's edge.
    horizontalScrollBar()->setRange(0, std::max(0, width - client.width()));
    // A page step is one window's width, but at least 1 when the viewport has no width.
    horizontalScrollBar()->setPageStep(std::max(1, client.width()));
    verticalScrollBar()->setRange(0, std::max(0, height - client.height()));
    verticalScrollBar()->setPageStep(std::max(1, client.height()));
}

Rect PrintPreviewWnd::PrintableOnScreen() const {
    // The printable rectangle counts from the page's corner. With s 0.5 and no scrolling, a left
    // edge at 100 appears at 50 + 50 = 100 pixels.
    const double s = layout_.PreviewScale() / 30.0;
    return ScaleRect(layout_.PrintableRect(), s)
        .Offset(kMargin - horizontalScrollBar()->value(), kMargin - verticalScrollBar()->value());
}

Rect PrintPreviewWnd::PageOnScreen() const {
    const double s = layout_.PreviewScale() / 30.0;
    // Rounded just as in paintEvent, so the drag lines end at the edges of the painted page.
    const int w = RoundToInt(s * layout_.PageWidth()), h = RoundToInt(s * layout_.PageHeight());
    return Rect{0, 0, w, h}.Offset(kMargin - horizontalScrollBar()->value(), kMargin - verticalScrollBar()->value());
}

void PrintPreviewWnd::paintEvent(QPaintEvent*) {
    DC dc(viewport());
    dc.FillSolidRect(Rect{0, 0, viewport()->width(), viewport()->height()},
                     platform::qt::GetSysColor(platform::qt::gdi::COLOR_WINDOW));
    const int hpos = horizontalScrollBar()->value(), vpos = verticalScrollBar()->value();
    // Puts logical (0, 0) at the page's corner: unscrolled, the origin is -50 and the corner
    // appears 50 pixels in.
    dc.SetWindowOrg(hpos - kMargin, vpos - kMargin);
    const double s = layout_.PreviewScale() / 30.0;
    const int w = RoundToInt(s * layout_.PageWidth()), h = RoundToInt(s * layout_.PageHeight());
    const platform::qt::Pen oldPen = dc.SelectPen(platform::qt::Pen::Solid(ColorRef(0, 0, 0)));
    const platform::qt::Brush oldBrush = dc.SelectBrush(platform::qt::Brush::Solid(ColorRef(255, 255, 255)));
    dc.Rectangle(0, 0, w, h);
    dc.SelectPen(oldPen);
    dc.SelectBrush(oldBrush);
    // Two grey strips, shifted by 4 pixels, form the shadow at the right and bottom edges of the
    // paper.
    dc.FillSolidRect(Rect{w, 4, w + 4, h + 4}, ColorRef(128, 128, 128));
    dc.FillSolidRect(Rect{4, h, w + 4, h + 4}, ColorRef(128, 128, 128));
    const Rect p = PrintableOnScreen();
    // From here drawing counts from the corner of the printable area. The handles come before the
    // clip region is set, so they are not cut to that area.
    dc.SetWindowOrg(-p.left, -p.top);
    layout_.DrawHandles(dc, Rect{0, 0, w, h});
    // The region takes p in viewport coordinates, while the rectangle passed to DrawCurrentPage
    // starts at (0, 0) of the moved origin.
    const platform::qt::Region printable(p);
    dc.SelectClipRgn(&printable);
    layout_.DrawCurrentPage(dc, Rect{0, 0, p.Width(), p.Height()}, static_cast<float>(s), false);
    dc.SelectClipRgn(nullptr);
    // ToggleTracking records its lines in viewport coordinates, so the origin must be back at 0
    // and the clip gone before they are painted, last, over the page.
    dc.SetWindowOrg(0, 0);
    tracking_.Paint(dc);
}

void PrintPreviewWnd::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollRanges();
}

void PrintPreviewWnd::scrollContentsBy(int, int) {
    tracking_.Clear();
    Redraw();
}

// Works as a switch: a second call with the same point and the same held handles takes the lines
// away again, which the move and release handlers rely on. With both handles held it draws a
// cross.
void PrintPreviewWnd::ToggleTracking(QPoint at) {
    const Rect page = PageOnScreen();
    const platform::qt::Pen pen = platform::qt::Pen::Solid(ColorRef(0, 0, 0));
    if (heldVertical_.index >= 0) tracking_.ToggleLine({at.x(), page.top}, {at.x(), page.bottom}, pen);
    if (heldHorizontal_.index >= 0) tracking_.ToggleLine({page.left, at.y()}, {page.right, at.y()}, pen);
}

void PrintPreviewWnd::UpdateCursor(QPoint at) {
    const Rect p = PrintableOnScreen();
    int x = at.x() - p.left, y = at.y() - p.top;
    // A held handle keeps its resize cursor even when the pointer is no longer over a handle.
    const bool vertical = heldVertical_.index >= 0 || layout_.HitVerticalHandle(x).index >= 0;
    const bool horizontal = heldHorizontal_.index >= 0 || layout_.HitHorizontalHandle(y).index >= 0;
    if (vertical) viewport()->setCursor(horizontal ? Qt::SizeAllCursor : Qt::SizeHorCursor);
    else if (horizontal) viewport()->setCursor(Qt::SizeVerCursor);
    else viewport()->setCursor(Qt::ArrowCursor);
}

void PrintPreviewWnd::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QAbstractScrollArea::mousePressEvent(event);
    setFocus();
    const Rect p = PrintableOnScreen();
    const QPoint at = event->position().toPoint();
    int x = at.x() - p.left, y = at.y() - p.top;
    heldVertical_ = layout_.HitVerticalHandle(x);
    heldHorizontal_ = layout_.HitHorizontalHandle(y);
    if (heldVertical_.index < 0 && heldHorizontal_.index < 0) return;
    // With the grab, moves and the release still arrive when the pointer leaves the viewport
    // during the drag.
    viewport()->grabMouse();
    // Built from x and y as the hit tests leave them, not from the event, so any change those
    // calls make to them carries into the first line.
    last_ = QPoint(x + p.left, y + p.top);
    ToggleTracking(last_);
}

void PrintPreviewWnd::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (heldVertical_.index >= 0 || heldHorizontal_.index >= 0) {
        // The old lines must go while last_ still holds their position; only then is it replaced
        // and the new pair drawn.
        ToggleTracking(last_);
        last_ = at;
        ToggleTracking(last_);
    }
    UpdateCursor(at);
}

void PrintPreviewWnd::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || (heldVertical_.index < 0 && heldHorizontal_.index < 0))
        return QAbstractScrollArea::mouseReleaseEvent(event);
    // Must run while the handles are still held, because ToggleTracking does nothing for an index
    // of -1.
    ToggleTracking(last_);
    tracking_.Clear();
    viewport()->releaseMouse();
    const Rect p = PrintableOnScreen();
    const QPoint at = event->position().toPoint();
    const int x = at.x() - p.left, y = at.y() - p.top;
    // The hits are copied and the members cleared first, so the drag is over before the layout
    // changes. Where a vertical and a horizontal handle cross, both are moved.
    const HandleHit vertical = heldVertical_, horizontal = heldHorizontal_;
    heldVertical_ = heldHorizontal_ = HandleHit{};
    last_ = QPoint(-1, -1);
    if (vertical.index >= 0) layout_.MoveVerticalHandle(vertical, x, y);
    if (horizontal.index >= 0) layout_.MoveHorizontalHandle(horizontal, x, y);
    BarsChanged();
    Redraw();
}

void PrintPreviewWnd::keyPressEvent(QKeyEvent* event) {
    // Signed on purpose: without pages, pages - 1 is -1 and Page Down does nothing, where an
    // unsigned size would wrap to a huge number.
    const int pages = static_cast<int>(layout_.Pages().size());
    switch (event->key()) {
    case Qt::Key_PageUp:
        if (layout_.CurrentPageIndex() > 0) layout_.SetCurrentPageIndex(layout_.CurrentPageIndex() - 1);
        Redraw();
        return;
    case Qt::Key_PageDown:
        if (layout_.CurrentPageIndex() < pages - 1) layout_.SetCurrentPageIndex(layout_.CurrentPageIndex() + 1);
        Redraw();
        return;
    case Qt::Key_Home:
        layout_.SetCurrentPageIndex(0);
        Redraw();
        return;
    case Qt::Key_End:
        layout_.SetCurrentPageIndex(pages - 1);
        Redraw();
        return;
    default:
        break;
    }
    // Compares the typed text, not the key code, so the main keys and the numeric keypad both
    // work. Going through OnCommand updates the bars just as the menu command does.
    if (event->text() == "+" || event->text() == "-") {
        OnCommand(event->text() == "+" ? ID_PREVIEW_ZOOM_IN : ID_PREVIEW_ZOOM_OUT);
        return;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// True means the id was handled, even if nothing changed, as for the previous page on the first
// one; false means it is not a command of this switch.
bool PrintPreviewWnd::OnCommand(int id) {
    switch (id) {
    case ID_PREVIEW_PRINTER_SETUP:
        layout_.PrinterSetup(this);
        UpdateScrollRanges();
        BarsChanged();
        Redraw();
        return true;
    case ID_PRINT_ALL_PAGES:
        layout_.PrintAllPages();
        return true;
    case ID_PRINT_THIS_PAGE:
        layout_.PrintCurrentPage();
        return true;
    case ID_COPY_PAGE: {
        // Subset A and layer B give "Comparison(A,B)"; without a view both names stay empty.
        const std::string title = "Comparison(" + (view_ ? view_->SubsetName() : std::string()) + "," +
                                  (view_ ? view_->LayerName() : std::string()) + ")";
        layout_.CopyCurrentPage(title);
        return true;
    }
    case ID_PREVIEW_ZOOM_IN:
    case ID_PREVIEW_ZOOM_OUT:
        if (id == ID_PREVIEW_ZOOM_IN) layout_.ZoomIn();
        else layout_.ZoomOut();
        BarsChanged();
        Redraw();
        return true;
    case ID_ENLARGE_IMAGE:
    case ID_REDUCE_IMAGE:
        // The two factors are nearly reciprocal, so enlarging and then reducing asks for about the
        // old scale: 30, 45, 30. The page's size on screen changes with it, hence the new scroll
        // ranges.
        layout_.SetPreviewScale(layout_.PreviewScale() * (id == ID_ENLARGE_IMAGE ? 1.5f : 0.6666667f));
        UpdateScrollRanges();
        Redraw();
        return true;
    case ID_PREVIOUS_PAGE:
        if (layout_.CurrentPageIndex() > 0) layout_.SetCurrentPageIndex(layout_.CurrentPageIndex() - 1);
        Redraw();
        BarsChanged();
        return true;
    case ID_NEXT_PAGE:
        if (layout_.CurrentPageIndex() < static_cast<int>(layout_.Pages().size()) - 1)
            layout_.SetCurrentPageIndex(layout_.CurrentPageIndex() + 1);
        Redraw();
        BarsChanged();
        return true;
    default:
        return false;
    }
}

} // namespace views
