// The page layout of a data window: the print objects in two ordered lists (placed side by side along the
// rows, stacked along the columns), placed into a main area and four headers that repeat on every page,
// cut into pages, drawn, printed and edited through the handles between the objects. Coordinates are
// hundredths of a millimetre; the preview shows a distance d as d x preview scale / 30 pixels.
#pragma once

#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "platform/qt/dc.h"
#include "views/print/print_object.h"

namespace views {

class PrintSource;
class PrinterSettings;
class MatrixPrintObj;
struct PrinterInfo;

// A draggable boundary between objects: where it lies in its placement list (0 before the first object,
// i + 1 after object i; a sub-item after which it lies, or -1), the position past the disabled objects it
// passes, and its layout point (the right and bottom edge of what lies before it).
struct LayoutHandle {
    int startIndex = 0;
    int startSub = -1;
    int startSpare = 0;
    int endIndex = -1;
    int endSub = -1;
    int endSpare = 0;
    int disabledPassed = 0;
    int x = 0;
    int y = 0;
};

// A handle found by a hit test: its position and the list it belongs to (0 first header, 1 main, 2 second
// header); index -1 when none.
struct HandleHit {
    int index = -1;
    int sub = -1;
    int list = -1;
};

// The impossible layouts.
inline constexpr const char* kNothingLeftText =
    "You have defined an impossible layout. Possibly there's nothing left to show.";
inline constexpr const char* kHeadersTooLargeText =
    "You have defined an impossible layout. Possibly you're headers are too large.";
inline constexpr const char* kNoPrinterInformationText = "@ Could not obtain printer information";
inline constexpr const char* kKeepLayoutQuestion = "Do you want to keep the previous page layout?";

class PageLayout {
public:
    using ObjectList = std::vector<PrintObject>;

    explicit PageLayout(PrinterSettings& settings);
    ~PageLayout();
    PageLayout(const PageLayout&) = delete;
    PageLayout& operator=(const PageLayout&) = delete;

    // Builds the default lists for the view, or keeps the previous ones when the person wants them; false
    // when the person cancels. Raises what a print object raises when it cannot read its data.
    bool SetDefaultLayout(PrintSource* view);
    // Places the objects, builds the handle lists and cuts the pages.
    void Layout();
    void ZoomIn();
    void ZoomOut();
    // Moves the object at `from` before the object at `to`, or to the end for kEndOfList; nothing for a
    // position outside the list.
    static constexpr int kEndOfList = std::numeric_limits<int>::max();
    void MoveInVerticalList(int from, int to);
    void MoveInHorizontalList(int from, int to);
    // The printer setup dialog, then the page size read again and the layout redone.
    bool PrinterSetup(QWidget* owner);

    // ---- pages (page_drawing.cpp)
    // Reads the page size from the printer; without printer information says so and keeps the old one.
    void UpdatePageSize();
    std::vector<LayoutHandle> BuildHandles(const ObjectList& list) const;
    void Paginate();
    // Draws page k with the DC's logical (0, 0) at the printable area's corner; `clip` is the printable
    // area's device extent at scale s. Nothing for an index outside the pages.
    void DrawPage(int k, platform::qt::DC& dc, const Rect& clip, float s, bool highlight);
    void DrawCurrentPage(platform::qt::DC& dc, const Rect& clip, float s, bool printing) {
        DrawPage(current_, dc, clip, s, !printing);
    }
    // Print document "Comparison": the current page, or every page.
    void PrintCurrentPage();
    void PrintAllPages(bool printing = true);
    // Puts the current page on the clipboard as a picture at the printer's resolution, margins kept.
    // `title` names it ("Comparison(subset,layer)").
    bool CopyCurrentPage(const std::string& title);
    void DrawHandles(platform::qt::DC& dc, const Rect& page);
    HandleHit FindHandleX(int& pointer, Point origin, const std::vector<LayoutHandle>& handles) const;
    HandleHit FindHandleY(int& pointer, Point origin, const std::vector<LayoutHandle>& handles) const;
    HandleHit HitVerticalHandle(int& x) const;
    HandleHit HitHorizontalHandle(int& y) const;
    void MoveVerticalHandle(const HandleHit& hit, int x, int y);
    void MoveHorizontalHandle(const HandleHit& hit, int x, int y);
    // The page thumbnails.
    Point FitOverview(Rect& r) const;
    void DrawOverview(platform::qt::DC& dc, const Rect& r) const;
    int PageAtOverviewPoint(const Rect& r, Point pointer) const;

    Rect CurrentPage() const;
    Point PageOrigin() const;
    Point PageFarOrigin() const;

    // ---- state the preview windows read and set
    float PreviewScale() const { return previewScale_; }
    void SetPreviewScale(float s) { previewScale_ = s; }
    float PrinterScale() const { return printerScale_; }
    int PageWidth() const { return pageWidth_; }
    int PageHeight() const { return pageHeight_; }
    const Rect& PrintableRect() const { return printable_; }
    int CurrentPageIndex() const { return current_; }
    void SetCurrentPageIndex(int page) { current_ = page; }
    int PageColumns() const { return pageColumns_; }
    int PageRows() const { return pageRows_; }
    const std::vector<Rect>& Pages() const { return pages_; }
    ObjectList& VerticalList() { return vertical_; }
    ObjectList& HorizontalList() { return horizontal_; }
    const std::shared_ptr<MatrixPrintObj>& Matrix() const { return matrix_; }
    PrintSource* View() const { return view_; }
    float Zoom() const { return zoom_; }
    PrinterSettings& Printer() { return printer_; }
    int Margin(int side) const { return margins_[side]; }
    int TotalWidth() const { return totalWidth_; }
    int TotalHeight() const { return totalHeight_; }
    int LeftHeaderWidth() const { return leftWidth_; }
    int TopHeaderHeight() const { return topHeight_; }
    int RightHeaderWidth() const { return rightWidth_; }
    int BottomHeaderHeight() const { return bottomHeight_; }
    double RowPitch() const { return rowPitch_; }
    double ColumnPitch() const { return colPitch_; }
    const ObjectList& MainRows() const { return mainRows_; }
    const ObjectList& MainColumns() const { return mainColumns_; }
    const ObjectList& Header(int side) const { return headers_[side]; }
    // 0 left, 1 main rows, 2 right; 3 top, 4 main columns, 5 bottom.
    const std::vector<LayoutHandle>& Handles(int list) const { return handles_[list]; }

    enum Side { kLeft = 0, kTop = 1, kRight = 2, kBottom = 3 };

private:
    int Box(const std::string& text, std::uint32_t style) const;
    bool MatrixEnabled() const;
    void DrawObjectList(const ObjectList& list, platform::qt::DC& dc, Rect region, const Rect& clip, Point origin,
                        float s, bool highlight, bool rowsBand);
    void MoveObject(ObjectList& list, int from, int to);
    void ApplyPrinterInfo(const PrinterInfo& info);

    PrinterSettings& printer_;
    PrintSource* view_ = nullptr;
    int resolution_[2] = {0, 0};
    float zoom_ = 1.0f;
    float previewScale_ = 0.5f;
    float printerScale_ = 1.0f;
    int pageWidth_ = 21000;
    int pageHeight_ = 29700;
    Rect printable_;
    int margins_[4] = {700, 700, 700, 700};
    int headerSizes_[2] = {2000, 2000};
    int totalWidth_ = 0;
    int totalHeight_ = 0;
    ObjectList vertical_;
    ObjectList horizontal_;
    ObjectList mainRows_;
    ObjectList mainColumns_;
    // Left, top, right, bottom.
    ObjectList headers_[4];
    std::shared_ptr<MatrixPrintObj> matrix_;
    int current_ = -1;
    int pageColumns_ = 0;
    int pageRows_ = 0;
    std::vector<Rect> pages_;
    std::vector<LayoutHandle> handles_[6];
    int mainWidth_ = 0;
    int mainHeight_ = 0;
    int leftWidth_ = 0;
    int topHeight_ = 0;
    int rightWidth_ = 0;
    int bottomHeight_ = 0;
    double rowPitch_ = 0;
    double colPitch_ = 0;
    bool orientation_ = true;
};

} // namespace views
