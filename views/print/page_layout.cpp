// The page layout's model: the default objects of a data window, their placement into the main area and
// the headers, zooming and moving objects in their lists.
#include "views/print/page_layout.h"

#include <algorithm>

#include "foundation/message_box.h"
#include "platform/qt/dialogs.h"
#include "views/print/annotation_print_objects.h"
#include "views/print/curve_print_objects.h"
#include "views/print/dendrogram_print_objects.h"
#include "views/print/matrix_print_objects.h"
#include "views/print/print_source.h"
#include "views/print/printer_settings.h"
#include "views/print/scale_print_objects.h"

namespace views {

// Turns a data window's print objects into placed rectangles, page cuts and draggable handles.
// SetDefaultLayout fills the two ordered lists; after that zooming, moving and printer setup end
// in Layout, which rebuilds the derived state: main lists, header lists, handles and pages. Sizes
// live in the objects' own rectangles, so Layout reads width and height from them before it writes
// the new place. The printer settings are held by reference and have to outlive the layout.
PageLayout::PageLayout(PrinterSettings& settings) : printer_(settings) {}

PageLayout::~PageLayout() = default;

int PageLayout::Box(const std::string& text, std::uint32_t style) const {
    return platform::qt::ShowBox(printer_.Owner(), text, style);
}

bool PageLayout::MatrixEnabled() const {
    return matrix_ && matrix_->enabled;
}

bool PageLayout::SetDefaultLayout(PrintSource* view) {
    std::fill(std::begin(margins_), std::end(margins_), 700);
    if (!vertical_.empty() || !horizontal_.empty()) {
        if (view_ && orientation_ == view_->IsVertical()) {
            const int answer = Box(kKeepLayoutQuestion, message_box::YesNoCancel | message_box::IconQuestion);
            if (answer == message_box::IdCancel) return false;
            if (answer == message_box::IdNo) {
                vertical_.clear();
                horizontal_.clear();
                // The matrix is also an entry of the vertical list, so the separate pointer goes
                // whenever that list goes; otherwise MatrixEnabled would answer for an object no
                // longer placed.
                matrix_.reset();
            }
        } else {
            vertical_.clear();
            horizontal_.clear();
            matrix_.reset();
        }
    }
    // Has to come before Layout, which derives the printable area from the page size.
    UpdatePageSize();
    view_ = view;
    orientation_ = view ? view->IsVertical() : true;
    // Lists that were kept skip the building and go straight to the refresh and the new placement.
    // Without a view no objects are built.
    if (vertical_.empty() && horizontal_.empty() && view) {
        // The extents at zoom 1, in hundredths of a millimetre: an axis end of 100 gives 3000,
        // which is 30 mm.
        const int R = 30 * view->AxisEnd(true);
        const int C = 30 * view->AxisEnd(false);
        // Built apart and taken over whole: an object that cannot read its data leaves no half layout.
        ObjectList vertical, horizontal;
        // An object that cannot be a header keeps its place in the main area. The side is set in
        // either case, but Layout looks at it only for objects outside the main area: left or top
        // for the first side, right or bottom for the other.
        auto header = [](PrintObjectImpl& o, bool firstSide) {
            if (o.CanBeHeader()) o.inMain = false;
            o.firstSide = firstSide;
        };
        // A hidden object stays in its list, so it keeps its position in the order and can be
        // enabled later without being built again.
        auto hidden = [](PrintObjectImpl& o) {
            o.enabled = false;
            o.Refresh();
        };
        // The order of the push_back calls is the order of placement, left to right here and top
        // to bottom for the horizontal list.
        auto tree = std::make_shared<DendrogramPrintObject>(view, 3000, R);
        header(*tree, true);
        vertical.push_back(tree);
        auto matrix = std::make_shared<MatrixPrintObj>(view, C, R);
        vertical.push_back(matrix);
        auto groups = std::make_shared<GroupPrintObject>(view, R);
        header(*groups, false);
        vertical.push_back(groups);
        vertical.push_back(std::make_shared<TextFieldPrintObject>(view, 30.0, R));
        vertical.push_back(std::make_shared<CurvePrintObject>(view, R));
        auto similarity = std::make_shared<SimilPrintObject>(view, R);
        hidden(*similarity);
        vertical.push_back(similarity);

        auto columnTree = std::make_shared<ColDendrogramPrintObject>(view, C, 3000);
        header(*columnTree, true);
        horizontal.push_back(columnTree);
        auto key = std::make_shared<ScalePrintObject>(view, 2000);
        header(*key, true);
        hidden(*key);
        horizontal.push_back(key);
        auto histogram = std::make_shared<HistoPrintObject>(view, 2500);
        header(*histogram, true);
        hidden(*histogram);
        horizontal.push_back(histogram);
        for (bool axis : {true, false}) {
            auto legend = std::make_shared<CurveHeaderPrintObject>(axis, view, 2500);
            hidden(*legend);
            horizontal.push_back(legend);
        }
        horizontal.push_back(std::make_shared<ColTextFieldPrintObject>(view, 30.0, C));
        auto columnGroups = std::make_shared<ColGroupPrintObject>(view, C);
        header(*columnGroups, false);
        horizontal.push_back(columnGroups);
        horizontal.push_back(std::make_shared<ColCurvePrintObject>(view, C));

        vertical_ = std::move(vertical);
        horizontal_ = std::move(horizontal);
        matrix_ = matrix;
        // The new objects have their unscaled sizes, so the recorded zoom has to start at 1 again.
        zoom_ = 1.0f;
        headerSizes_[0] = headerSizes_[1] = 2000;
    }
    for (const PrintObject& o : vertical_)
        o->Refresh();
    for (const PrintObject& o : horizontal_)
        o->Refresh();
    // The old pages and the selected index belong to the previous placement, so both go before the
    // new one is cut.
    pages_.clear();
    current_ = -1;
    Layout();
    return true;
}

void PageLayout::Layout() {
    printable_ = Rect{margins_[kLeft], margins_[kTop], pageWidth_ - margins_[kRight], pageHeight_ - margins_[kBottom]};
    leftWidth_ = topHeight_ = rightWidth_ = bottomHeight_ = 0;
    mainRows_.clear();
    mainColumns_.clear();
    for (ObjectList& h : headers_)
        h.clear();
    for (auto& h : handles_)
        h.clear();

    // The column objects are stacked first because y, where they end, is the top of the row band.
    // Main heights of 500 and 300 give tops 0 and 600 and a row band at 1000. Without an enabled
    // matrix no column object is placed and the band starts at 1000 regardless.
    int y = 1000;
    if (MatrixEnabled()) {
        y = 0;
        for (const PrintObject& o : horizontal_) {
            if (!o->enabled) continue;
            const int h = o->rect.Height(), w = o->rect.Width();
            if (o->inMain) {
                o->SetRect(Rect{0, y, w, y + h});
                mainColumns_.push_back(o);
                y += h + 100;
            } else if (o->firstSide) {
                // Each header counts from 0 in its own direction, apart from the main area, and
                // its total includes the gap after the last object: a single 3000 high tree makes
                // the top header 3100.
                o->SetRect(Rect{0, topHeight_, w, topHeight_ + h});
                headers_[kTop].push_back(o);
                topHeight_ += h + 100;
            } else {
                o->SetRect(Rect{0, bottomHeight_, w, bottomHeight_ + h});
                headers_[kBottom].push_back(o);
                bottomHeight_ += h + 100;
            }
        }
    }

    int x = 0;
    // H follows the height of the last enabled object. It starts with the first object's height so
    // that disabled objects at the head of the list have one too.
    int H = vertical_.empty() ? 0 : vertical_.front()->rect.Height();
    for (const PrintObject& o : vertical_) {
        const int w = o->rect.Width(), h = o->rect.Height();
        if (!o->enabled) {
            // It keeps a place but takes no room.
            o->SetRect(Rect{x, y, x + w, y + H});
        } else if (o->inMain) {
            o->SetRect(Rect{x, y, x + w, y + h});
            mainRows_.push_back(o);
            x += w + 100;
            H = h;
        } else if (o->firstSide) {
            o->SetRect(Rect{leftWidth_, y, leftWidth_ + w, y + h});
            headers_[kLeft].push_back(o);
            leftWidth_ += w + 100;
            H = h;
        } else {
            o->SetRect(Rect{rightWidth_, y, rightWidth_ + w, y + h});
            headers_[kRight].push_back(o);
            rightWidth_ += w + 100;
            H = h;
        }
    }
    // Only main objects count here, with the gap of 100 after the last one; the headers keep their
    // own widths.
    totalWidth_ = x;
    totalHeight_ = y + H;

    // The column objects line up with the matrix columns.
    if (MatrixEnabled())
        for (const PrintObject& o : horizontal_)
            o->SetRect(Rect{matrix_->rect.left, o->rect.top, matrix_->rect.right, o->rect.bottom});

    std::vector<LayoutHandle>& columns = handles_[4];
    columns = BuildHandles(mainColumns_);
    // The handle under the row band, which sizes every row object at once.
    LayoutHandle after;
    // Positions in the list run from 0 to its size, so size + 1 cannot be mistaken for a boundary
    // between column objects: eight objects use 0 to 8 and this handle gets 9.
    after.startIndex = static_cast<int>(horizontal_.size()) + 1;
    if (!vertical_.empty()) {
        after.x = vertical_.front()->rect.right;
        after.y = vertical_.front()->rect.bottom;
    }
    columns.push_back(after);
    if (!columns.empty() && columns.front().disabledPassed == 0 && !headers_[kTop].empty())
        columns.erase(columns.begin());

    std::vector<LayoutHandle>& rows = handles_[1];
    rows = BuildHandles(mainRows_);
    // The early return also protects the erase below, which needs at least one element. The
    // one-unit page with index 0 keeps CurrentPage and the page counts usable while nothing can be
    // shown.
    if (rows.empty()) {
        Box(kNothingLeftText, message_box::Ok | message_box::IconWarning);
        pages_.assign(1, Rect{0, 0, 1, 1});
        pageColumns_ = pageRows_ = 1;
        current_ = 0;
        return;
    }
    rows.erase(rows.begin());
    handles_[0] = BuildHandles(headers_[kLeft]);
    handles_[2] = BuildHandles(headers_[kRight]);
    handles_[3] = BuildHandles(headers_[kTop]);
    handles_[5] = BuildHandles(headers_[kBottom]);
    Paginate();
    if (pages_.empty()) {
        Box(kHeadersTooLargeText, message_box::Ok | message_box::IconWarning);
        pages_.assign(1, Rect{0, 0, 1, 1});
        pageColumns_ = pageRows_ = 1;
        current_ = 0;
    }
}

// Zoom is applied to the objects' own sizes, disabled ones included, so that they match when
// enabled later. Margins and the gaps of 100 do not scale. ZoomOut uses 0.8, the inverse of 1.25,
// so a step in and a step out cancel up to rounding.
void PageLayout::ZoomIn() {
    zoom_ *= 1.25f;
    for (ObjectList* list : {&vertical_, &horizontal_})
        for (const PrintObject& o : *list)
            o->Scale(1.25f);
    Layout();
}

void PageLayout::ZoomOut() {
    zoom_ *= 0.8f;
    for (ObjectList* list : {&vertical_, &horizontal_})
        for (const PrintObject& o : *list)
            o->Scale(0.8f);
    Layout();
}

void PageLayout::MoveObject(ObjectList& list, int from, int to) {
    const int n = static_cast<int>(list.size());
    if (from < 0 || from >= n) return;
    if (to != kEndOfList && (to < 0 || to >= n)) return;
    // The copy keeps the object while its entry is erased.
    PrintObject moved = list[static_cast<std::size_t>(from)];
    list.erase(list.begin() + from);
    if (to == kEndOfList) {
        list.push_back(std::move(moved));
    } else {
        // The target counts positions before the removal, so one behind the gap moves down by one.
        // Moving 0 to 2 in A B C D leaves B C D, the target becomes 1, and the result is B A C D.
        if (from < to) --to;
        list.insert(list.begin() + to, std::move(moved));
    }
    Layout();
}

void PageLayout::MoveInVerticalList(int from, int to) {
    MoveObject(vertical_, from, to);
}

void PageLayout::MoveInHorizontalList(int from, int to) {
    MoveObject(horizontal_, from, to);
}

bool PageLayout::PrinterSetup(QWidget* owner) {
    if (!printer_.Setup(owner)) return false;
    UpdatePageSize();
    Layout();
    return true;
}

Rect PageLayout::CurrentPage() const {
    // SetCurrentPageIndex stores its value unchecked and -1 stands for no page, so the range is
    // tested here.
    if (current_ < 0 || current_ >= static_cast<int>(pages_.size())) return Rect{};
    return pages_[static_cast<std::size_t>(current_)];
}

// The layout point that falls on the printable area's corner when the main area is drawn. The left
// and top headers come first, so the origin lies before the page by their size: page left 10000
// with a 3100 wide header gives 6900.
Point PageLayout::PageOrigin() const {
    const Rect page = CurrentPage();
    return {page.left - leftWidth_, page.top - topHeight_};
}

// The same for the right and bottom headers, whose coordinates start at 0. A 15000 wide page with
// a 3100 wide left header gives -18100, so the right header's x 0 lands 18100 from the corner.
Point PageLayout::PageFarOrigin() const {
    const Rect page = CurrentPage();
    return {page.left - page.right - leftWidth_, page.top - page.bottom - topHeight_};
}

} // namespace views
