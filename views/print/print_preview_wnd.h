// The print preview of a data window: the current page of its layout with the handles the person drags
// to size objects and margins, the page overview beside it, and the lists of the layout's objects.
#pragma once

#include <QAbstractScrollArea>
#include <QPointer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "dialogs/drag_line.h"
#include "platform/qt/xor_overlay.h"
#include "views/print/page_layout.h"

namespace views {

class PrintSource;
class PrinterSettings;

// The preview's commands (the preview menu and the Print Bar).
enum PreviewCommand : int {
    ID_PRINT_PREVIEW = 32799,
    ID_PREVIEW_PRINTER_SETUP = 101,
    ID_PRINT_ALL_PAGES = 109,
    ID_PRINT_THIS_PAGE = 103,
    ID_COPY_PAGE = 111,
    ID_PREVIEW_ZOOM_IN = 201,
    ID_PREVIEW_ZOOM_OUT = 202,
    ID_ENLARGE_IMAGE = 308,
    ID_REDUCE_IMAGE = 309,
    ID_PREVIOUS_PAGE = 204,
    ID_NEXT_PAGE = 203,
};

class PrintPreviewWnd : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kId = 1880;
    // The page lies this far right of and below the scroll origin.
    static constexpr int kMargin = 50;

    PrintPreviewWnd(PrintSource* view, PrinterSettings& settings, QWidget* parent = nullptr);
    ~PrintPreviewWnd() override;

    // The layout for the data window again (the person may keep the previous one), the bars told, the
    // scroll ranges set. False when the person cancelled or the layout could not be made.
    bool Reset();
    PageLayout& Layout() { return layout_; }
    PrintSource* View() const { return view_; }

    // Whether the id is one of the preview's commands, and carrying it out.
    static bool IsPreviewCommand(int id);
    bool OnCommand(int id);
    // The commands with their texts, in menu order.
    static const std::vector<std::pair<int, const char*>>& Commands();

    // The scroll ranges after a change of scale or layout.
    void UpdateScrollRanges();
    void Redraw();
    // The printable area on the viewport.
    Rect PrintableOnScreen() const;
    // The page (paper) on the viewport.
    Rect PageOnScreen() const;

    // The data window's operation that hands the preview to the bars again.
    std::function<void()> updateBars;

    // The held handles (index -1: none), for tests of a drag.
    const HandleHit& HeldVertical() const { return heldVertical_; }
    const HandleHit& HeldHorizontal() const { return heldHorizontal_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ToggleTracking(QPoint at);
    void UpdateCursor(QPoint at);
    void BarsChanged();

    PageLayout layout_;
    PrintSource* view_;
    platform::qt::XorOverlay tracking_;
    HandleHit heldVertical_;
    HandleHit heldHorizontal_;
    QPoint last_{-1, -1};
};

// The page thumbnails of the layout: a click makes a page current.
class PrintPagesWnd : public QAbstractScrollArea {
    Q_OBJECT
public:
    static constexpr int kId = 155;
    explicit PrintPagesWnd(QWidget* parent = nullptr);

    void SetPreview(PrintPreviewWnd* preview);
    PrintPreviewWnd* Preview() const { return preview_; }
    // The fitted rectangle follows the client and the layout's proportions.
    void Fit();
    const Rect& Fitted() const { return fitted_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    QPointer<PrintPreviewWnd> preview_;
    Rect fitted_;
    bool sizing_ = false;
};

// The objects of one of the layout's lists in their sections (left header, main, right header for the
// vertical list; top header, main, bottom header for the horizontal one): a click on a row's icon shows or
// hides an object or field, dragging a row moves it to another place or section.
class PrintObjectControl : public DragDropListCtrl {
    Q_OBJECT
public:
    static constexpr int kId = 1034;
    // The row icons: shown, hidden, unavailable, and the three sections.
    enum Image { kShown = 0, kHidden = 1, kUnavailable = 2, kFirstSection = 3, kMainSection = 4, kSecondSection = 5 };

    struct Record {
        PrintObject object; // none for a section row
        int sub = -1;       // -1 for the object's own row
        int section = 1;    // 0 first header, 1 main, 2 second header
    };

    // True: the vertical list (left and right headers); false: the horizontal list.
    explicit PrintObjectControl(bool orientation, QWidget* parent = nullptr);

    void Fill(PrintPreviewWnd* preview);
    bool Orientation() const { return orientation_; }
    PrintPreviewWnd* Preview() const { return preview_; }
    const Record& RecordOfRow(int row) const;
    int ImageOfRow(int row) const;
    // The icon's rectangle on a row (viewport coordinates).
    QRect IconRect(int row) const;

    bool CanDrag(int row) override;
    // Applies a drop to the layout and refills the list; the drag base never moves the row itself.
    bool CanDrop(int from, int to) override;
    bool MoveItem(int from, int to);
    // A click on a row's icon.
    void ClickIcon(int row);

    // The bars refill after a change.
    std::function<void()> changed;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    PageLayout::ObjectList& List() const;
    int SectionOf(const PrintObjectImpl& object) const;
    void Changed();

    bool orientation_;
    QPointer<PrintPreviewWnd> preview_;
    std::vector<Record> records_;
    std::vector<int> images_;
    std::vector<QIcon> icons_;
};

} // namespace views
