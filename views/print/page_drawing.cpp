// The pages of a layout: the page size from the printer, the handles between objects, the cut into pages,
// the drawing of one page (main area and the four headers), printing, copying, the handle markers and
// drags of the preview, and the page overview.
#include "views/print/page_layout.h"

#include <algorithm>
#include <cmath>

#include "foundation/message_box.h"
#include "views/print/matrix_print_objects.h"
#include "views/print/print_source.h"
#include "views/print/print_stepping.h"
#include "views/print/printer_settings.h"

namespace views {

using platform::qt::DC;
using platform::qt::Region;

// Turns a layout measured in printer-independent units into pages and draws them. The printer's
// data gives the page size and scale, Paginate cuts the main area into rectangles, and DrawPage
// draws one of them with the headers around it, for printing and copying alike. Each list of
// objects is placed by an origin, the layout point that falls on the corner of the printable area.
// BuildHandles, the hit tests and the two move methods share one numbering of edges, and a drag
// ends in a new Layout. The overview shrinks the same page rectangles.
void PageLayout::ApplyPrinterInfo(const PrinterInfo& info) {
    resolution_[0] = info.horzRes;
    resolution_[1] = info.vertRes;
    pageWidth_ = info.horzSize * 100;
    pageHeight_ = info.vertSize * 100;
    // Device units per layout unit: 4800 dots over a width of 20000 give 0.24. The horizontal
    // value serves both directions, and a page without width falls back to 1 to avoid dividing by
    // zero.
    printerScale_ = pageWidth_ > 0 ? static_cast<float>(info.horzRes) / pageWidth_ : 1.0f;
}

void PageLayout::UpdatePageSize() {
    const PrinterInfo* info = printer_.InfoDC();
    // Without printer data the previous page size and printable area stay in force.
    if (!info) {
        Box(kNoPrinterInformationText, message_box::Ok | message_box::IconWarning);
        return;
    }
    ApplyPrinterInfo(*info);
    printable_ = Rect{margins_[kLeft], margins_[kTop], pageWidth_ - margins_[kRight], pageHeight_ - margins_[kBottom]};
}

// Lists the draggable edges of a row or column of objects. Index 0 is the start of the list and
// index i the far edge of object i, counted from 1. Both coordinates are filled in, and the caller
// uses the one for its direction.
std::vector<LayoutHandle> PageLayout::BuildHandles(const ObjectList& list) const {
    std::vector<LayoutHandle> handles;
    if (list.empty()) return handles;
    LayoutHandle start;
    start.x = list.front()->rect.left;
    start.y = list.front()->rect.top;
    handles.push_back(start);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const PrintObjectImpl& o = *list[i];
        const int position = static_cast<int>(i) + 1;
        // A disabled object gets no handle of its own but is noted on the one before it. With A
        // on, B off and C on, the handle after A keeps index 1 as its start and 2 as its end, so a
        // drag can still reach B.
        if (!o.enabled) {
            handles.back().disabledPassed += 1;
            handles.back().endIndex = position;
            handles.back().endSub = -1;
            continue;
        }
        const int n = static_cast<int>(o.SubItemCount());
        if (n > 0) {
            int j = 0;
            // Inner handles sit between sub-items, so the last one gets none here; its edge is the
            // object's own. Empty or hidden sub-items are passed over: of three with the middle
            // one hidden, just the first yields an inner handle.
            while (n != 1 && j < n - 1) {
                int k = j;
                while (k < n - 1 && (o.SubItemRect(static_cast<unsigned>(k)).IsEmpty() ||
                                     !o.IsSubItemShown(static_cast<unsigned>(k))))
                    ++k;
                if (k >= n - 1) break;
                const Rect sub = o.SubItemRect(static_cast<unsigned>(k));
                LayoutHandle h;
                h.startIndex = position;
                h.startSub = k;
                h.x = sub.right;
                h.y = sub.bottom;
                handles.push_back(h);
                j = k + 1;
            }
            // With its last sub-item hidden the object offers no handle at its far edge.
            if (!o.IsSubItemShown(static_cast<unsigned>(n - 1))) continue;
        }
        LayoutHandle h;
        h.startIndex = position;
        h.x = o.rect.right;
        h.y = o.rect.bottom;
        handles.push_back(h);
    }
    return handles;
}

// Collects cut positions along both axes and makes a page of each grid cell that meets an object.
// Cuts are coordinates counted from 0, and f is how much of the current page is already filled.
void PageLayout::Paginate() {
    mainWidth_ = printable_.Width() - leftWidth_ - rightWidth_;
    mainHeight_ = printable_.Height() - topHeight_ - bottomHeight_;
    // Cleared before the early returns, so an area too small for the layout leaves no pages, and
    // DrawPage then draws nothing.
    pages_.clear();
    const int W = mainWidth_, H = mainHeight_;
    if (W < 0 || H < 0) return;
    const bool matrixOn = MatrixEnabled();
    const double Er = matrixOn ? matrix_->rect.Height() : vertical_.empty() ? 0 : vertical_.front()->rect.Height();
    const double M = matrixOn ? matrix_->rect.Width() : 0;
    const std::span<const std::uint32_t> rows = view_ ? view_->Entries(true) : std::span<const std::uint32_t>();
    const std::span<const std::uint32_t> cols = view_ ? view_->Entries(false) : std::span<const std::uint32_t>();
    const std::span<const PrintBlock> rowBlocks = view_ ? view_->Blocks(true) : std::span<const PrintBlock>();
    const std::span<const PrintBlock> colBlocks = view_ ? view_->Blocks(false) : std::span<const PrintBlock>();
    const int nr = static_cast<int>(rows.size()), nc = static_cast<int>(cols.size());
    rowPitch_ = EntryPitch(Er, nr, rowBlocks);
    colPitch_ = EntryPitch(M, nc, colBlocks);
    // An axis without entries takes its whole extent as one entry.
    if (!(rowPitch_ > 0)) rowPitch_ = Er;
    // A page has to hold at least one whole row and one whole column; otherwise the cuts below
    // could not keep entries undivided.
    if (W < colPitch_ || H < rowPitch_) return;

    std::vector<int> rowCuts{0};
    double f = 0;
    // Cuts at full page lengths and so may go through an object. A fill of 2500 on an extent of
    // 1000 adds two cuts and leaves 500; a page filled exactly is not cut yet.
    auto cutWhole = [&](std::vector<int>& cuts, double& fill, int extent) {
        while (fill > extent) {
            cuts.push_back(cuts.back() + extent);
            fill -= extent;
        }
    };
    if (matrixOn) {
        for (const PrintObject& o : mainColumns_) {
            f += o->rect.Height() + 100;
            cutWhole(rowCuts, f, H);
        }
    } else {
        // Without the matrix the objects above it are not drawn, and the first page starts with a
        // fixed fill of 1000 instead of their heights.
        f = 1000;
    }
    std::size_t block = 0;
    for (int i = 0; i < nr; ++i) {
        // Relies on the blocks being sorted by their first entry, since a single index walks along
        // with i.
        if (block < rowBlocks.size() && rowBlocks[block].first == i) {
            // Taken as at least one row, so that a block with no members cannot make i step back.
            const int k = std::max(1, rowBlocks[block].count);
            // A block occupies a fifth of the height its rows would need: 10 rows at a pitch of
            // 200 take 400.
            f += rowPitch_ * k / 5;
            i += k - 1;
            ++block;
            cutWhole(rowCuts, f, H);
        } else if (f + rowPitch_ > H) {
            // Cuts before the row that no longer fits, so single rows are not split. With H = 1000
            // and a pitch of 300 the cut falls at 900, and the fourth row opens the next page.
            rowCuts.push_back(rowCuts.back() + RoundToInt(f));
            f = rowPitch_;
        } else {
            f += rowPitch_;
        }
    }
    // The last page gets two rows of extra room but never more than a full page: a fill of 500 at
    // a pitch of 100 ends at 700, one of 900 at the limit of 1000.
    if (f != 0) rowCuts.push_back(rowCuts.back() + std::min(H, RoundToInt(f + 2 * rowPitch_)));

    std::vector<int> colCuts{0};
    f = 0;
    // The cast gives the matrix the pointer type of the list. If it is not in the list, m equals
    // the list's size, and the loop over the objects behind it finds nothing.
    const auto at = std::find(mainRows_.begin(), mainRows_.end(), std::static_pointer_cast<PrintObjectImpl>(matrix_));
    const std::size_t m = static_cast<std::size_t>(at - mainRows_.begin());
    for (std::size_t i = 0; i < m; ++i) {
        f += mainRows_[i]->rect.Width() + 100;
        cutWhole(colCuts, f, W);
    }
    if (matrixOn) {
        for (int j = 0; j < nc; ++j) {
            // As with the rows, a matrix column that does not fit moves whole to the next page.
            if (f + colPitch_ > W) {
                colCuts.push_back(colCuts.back() + RoundToInt(f));
                f = colPitch_;
            } else {
                f += colPitch_;
            }
        }
        for (std::size_t i = m + 1; i < mainRows_.size(); ++i) {
            f += mainRows_[i]->rect.Width() + 100;
            cutWhole(colCuts, f, W);
        }
    }
    if (f != 0) colCuts.push_back(colCuts.back() + std::min(W, RoundToInt(f + 2 * colPitch_)));

    // Column by column; a candidate that meets no main object is no page.
    for (std::size_t a = 0; a + 1 < colCuts.size(); ++a)
        for (std::size_t b = 0; b + 1 < rowCuts.size(); ++b) {
            const Rect page{colCuts[a], rowCuts[b], colCuts[a + 1], rowCuts[b + 1]};
            // The objects' own Intersects decides, so a page lying wholly above the diagonal of
            // the similarity triangle does not count as meeting it.
            bool meets = std::any_of(mainRows_.begin(), mainRows_.end(),
                                     [&](const PrintObject& o) { return o->Intersects(page); });
            if (!meets && matrixOn)
                meets = std::any_of(mainColumns_.begin(), mainColumns_.end(),
                                    [&](const PrintObject& o) { return o->Intersects(page); });
            if (meets) pages_.push_back(page);
        }
    // These count the grid including the cells dropped above, so their product can exceed the
    // number of pages: 3 by 2 with one empty corner makes 5 pages.
    pageColumns_ = static_cast<int>(colCuts.size()) - 1;
    pageRows_ = static_cast<int>(rowCuts.size()) - 1;
    // At least one page remains after a completed cut, which also keeps the upper limit of the
    // clamp below from going negative.
    if (pages_.empty()) pages_.push_back(Rect{0, 0, W, H});
    current_ = std::clamp(current_, 0, static_cast<int>(pages_.size()) - 1);
}

// Draws in two passes: first the bodies, clipped to the region, then the titles and axes in a
// wider band. The second pass comes after all bodies, so a neighbour's body cannot cover a title.
void PageLayout::DrawObjectList(const ObjectList& list, DC& dc, Rect region, const Rect& clip, Point origin, float s,
                                bool highlight, bool rowsBand) {
    if (list.empty()) return;
    region = Rect{std::max(region.left, clip.left), std::max(region.top, clip.top), std::min(region.right, clip.right),
                  std::min(region.bottom, clip.bottom)};
    if (region.IsEmpty()) return;
    // Clip regions are in device coordinates and ignore the window origin that callers have set,
    // hence the conversion.
    auto deviceRegion = [&dc](const Rect& r) {
        const Point a = dc.LPtoDP({r.left, r.top}), b = dc.LPtoDP({r.right, r.bottom});
        return Region(Rect{a.x, a.y, b.x, b.y});
    };
    const Region inside = deviceRegion(region);
    dc.SelectClipRgn(&inside);
    for (const PrintObject& o : list)
        if (o->enabled) DrawPrintObject(*o, dc, region, s, origin, highlight);
    dc.SelectClipRgn(nullptr);
    // Titles and axes may reach out of the region across the printable area, never past its edges.
    const Rect band = rowsBand ? Rect{region.left, clip.top, region.right, clip.bottom}
                               : Rect{clip.left, region.top, clip.right, region.bottom};
    const Region outside = deviceRegion(band);
    dc.SelectClipRgn(&outside);
    // The origin is the layout point that lands on the printable corner, so it is scaled and
    // subtracted.
    const int dx = RoundToInt(-static_cast<double>(s) * origin.x), dy = RoundToInt(-static_cast<double>(s) * origin.y);
    for (const PrintObject& o : list)
        if (o->enabled) o->DrawPart(dc, region, s, dx, dy);
    dc.SelectClipRgn(nullptr);
}

void PageLayout::DrawPage(int k, DC& dc, const Rect& clip, float s, bool highlight) {
    if (k < 0 || k >= static_cast<int>(pages_.size())) return;
    const Rect page = pages_[static_cast<std::size_t>(k)];
    const int x0 = page.left, y0 = page.top, x1 = page.right, y1 = page.bottom;
    const int pw = x1 - x0, ph = y1 - y0;
    const int L = leftWidth_, T = topHeight_, R = rightWidth_, B = bottomHeight_;
    // Truncates each edge on its own, so two regions with a common border get the same device
    // coordinate and neither overlap nor leave a gap.
    const auto region = [s](double l, double t, double r, double b) {
        return Rect{TruncToInt(s * l), TruncToInt(s * t), TruncToInt(s * r), TruncToInt(s * b)};
    };
    // The x origin stays 0, so the left header repeats on every page and moves along with the rows
    // alone.
    DrawObjectList(headers_[kLeft], dc, region(0, T, L, T + ph), clip, {0, y0 - T}, s, highlight, true);
    // This origin puts the header's x = 0 just right of the main area: 0 - (x0 - x1 - L) = L + pw.
    // The bottom header uses the same trick for y.
    DrawObjectList(headers_[kRight], dc, region(L + pw, T, L + pw + R, T + ph), clip, {x0 - x1 - L, y0 - T}, s,
                   highlight, true);
    // With x0 - L as origin, the layout point x0 appears at L, directly beside the left header.
    DrawObjectList(mainRows_, dc, region(L, T, L + pw, T + ph), clip, {x0 - L, y0 - T}, s, false, true);
    // The column objects and their headers belong to the matrix's columns and have nothing to line
    // up with when it is off.
    if (!MatrixEnabled()) return;
    DrawObjectList(headers_[kTop], dc, region(L, 0, L + pw, T), clip, {x0 - L, 0}, s, highlight, false);
    DrawObjectList(headers_[kBottom], dc, region(L, T + ph, L + pw, T + ph + B), clip, {x0 - L, y0 - y1 - T}, s,
                   highlight, false);
    DrawObjectList(mainColumns_, dc, region(L, T, L + pw, T + ph), clip, {x0 - L, y0 - T}, s, false, false);
}

void PageLayout::PrintCurrentPage() {
    if (!printer_.InfoDC()) {
        Box(kNoPrinterText, message_box::Ok);
        return;
    }
    PrintDC job(printer_, "Comparison");
    if (!job.Started()) return;
    const float s = printerScale_;
    const Rect r = ScaleRect(printable_, s);
    // Moves logical 0, 0 to the corner of the printable area: a margin of 1000 at a scale of 0.24
    // shifts everything by 240 device units. DrawPage can then ignore the margins.
    job.Dc().SetWindowOrg(-r.left, -r.top);
    const Rect clip{0, 0, r.Width(), r.Height()};
    if (!job.StartPage()) {
        Box(kPrinterInitError, message_box::Ok | message_box::IconWarning);
        return;
    }
    DrawPage(current_, job.Dc(), clip, s, false);
    job.EndPage();
    if (!job.EndDoc()) Box(kPrinterInitError, message_box::Ok | message_box::IconWarning);
}

// Sends the pages as one job, in the order of pages_, that is down each column of the grid first.
// The flag merely decides whether the headers are drawn highlighted.
void PageLayout::PrintAllPages(bool printing) {
    if (!printer_.InfoDC()) {
        Box(kNoPrinterText, message_box::Ok);
        return;
    }
    PrintDC job(printer_, "Comparison");
    if (!job.Started()) return;
    const float s = printerScale_;
    const Rect r = ScaleRect(printable_, s);
    job.Dc().SetWindowOrg(-r.left, -r.top);
    const Rect clip{0, 0, r.Width(), r.Height()};
    for (int i = 0; i < static_cast<int>(pages_.size()); ++i) {
        job.StartPage();
        DrawPage(i, job.Dc(), clip, s, !printing);
        job.EndPage();
    }
    if (!job.EndDoc()) Box(kPrinterInitError, message_box::Ok | message_box::IconWarning);
}

bool PageLayout::CopyCurrentPage(const std::string& title) {
    const float s = printerScale_;
    const Rect r = ScaleRect(printable_, s);
    // The picture covers the whole sheet including margins, unlike the clip, which is the
    // printable area.
    const platform::qt::Size frame{RoundToInt(static_cast<double>(s) * pageWidth_),
                                   RoundToInt(static_cast<double>(s) * pageHeight_)};
    ClipBoardDC picture(title, frame, printer_.InfoDC());
    if (!picture.Created()) return false;
    DC& dc = picture.Dc();
    // Has to come before the origin is moved; afterwards 0, 0 would be the printable corner and
    // the upper and left margins would stay unfilled.
    dc.FillSolidRect(Rect{0, 0, frame.cx, frame.cy}, ColorRef(255, 255, 255));
    dc.SetWindowOrg(-r.left, -r.top);
    DrawCurrentPage(dc, Rect{0, 0, r.Width(), r.Height()}, s, true);
    return true;
}

namespace {

// Draws a small raised bar of length m that ends at `line`. With c = 1 a second bar follows two
// pixels before the first, the sign that disabled objects hide behind this handle.
void DrawHandleMarker(DC& dc, int position, int line, int m, bool vertical, const Rect& bounds, int c) {
    const ColorRef light(255, 255, 0), middle(255, 192, 0), dark(255, 128, 0), shadow(128, 128, 128);
    if (vertical) {
        const int x = position, y = line;
        if (x < bounds.left || x > bounds.right) return;
        // The shadow needs the full marker size; for a shorter bar its length m - 6 would shrink
        // to almost nothing or below zero.
        if (m >= 8) dc.FillSolidRect(Rect::XYWH(x + 2, y - m + 2, 2, m - 6), shadow);
        for (int k = 0; k <= c; ++k) {
            const int d = x - 2 * c * k;
            dc.FillSolidRect(Rect::XYWH(d - 1, y - m, 1, m), light);
            dc.FillSolidRect(Rect::XYWH(d, y - m, 1, m), middle);
            dc.FillSolidRect(Rect::XYWH(d + 1, y - m, 1, m), dark);
            dc.SetPixel(d, y - m, light);
            dc.SetPixel(d + 1, y - m, middle);
            dc.SetPixel(d, y, dark);
        }
    } else {
        const int y = position, x = line;
        if (y < bounds.top || y > bounds.bottom) return;
        if (m >= 8) dc.FillSolidRect(Rect::XYWH(x - m + 2, y + 2, m - 6, 2), shadow);
        for (int k = 0; k <= c; ++k) {
            const int e = y - 2 * c * k;
            dc.FillSolidRect(Rect::XYWH(x - m, e - 1, m, 1), light);
            dc.FillSolidRect(Rect::XYWH(x - m, e, m, 1), middle);
            dc.FillSolidRect(Rect::XYWH(x - m, e + 1, m, 1), dark);
            dc.SetPixel(x - m, e, light);
            dc.SetPixel(x - m, e + 1, middle);
            dc.SetPixel(x, e, dark);
        }
    }
}

} // namespace

void PageLayout::DrawHandles(DC& dc, const Rect& P) {
    // Preview pixels per layout unit. The hit tests and the move methods use the same quotient, so
    // that a marker is found where it is drawn.
    const double q = previewScale_ / 30.0;
    int m = RoundToInt(previewScale_ * 700.0 / 30.0);
    // Markers shrink with the preview but stay between 2 and 8 pixels: a preview scale of 0.3
    // gives 7, a scale of 1 would give 23 and is held to 8.
    m = m <= 1 ? 2 : std::min(m, 8);
    // Goes back from the printable area to the edge of the sheet and half a marker further in, so
    // the bar straddles that edge.
    const int ym = P.top - RoundToInt(margins_[kTop] * q) + m / 2;
    const int xm = P.left - RoundToInt(margins_[kLeft] * q) + m / 2;
    const Rect grown = P.Inflate(1, 1);
    const Rect page = CurrentPage();
    const int x0 = page.left, y0 = page.top, x1 = page.right, y1 = page.bottom;
    const int L = leftWidth_, T = topHeight_;
    // Limits the main area's handles to the current page, since their list covers the whole
    // layout; the header handles are limited by the printable area.
    const Rect main{RoundToInt(L * q), RoundToInt(T * q), RoundToInt((L + page.Width()) * q),
                    RoundToInt((T + page.Height()) * q)};
    auto vertical = [&](const std::vector<LayoutHandle>& list, int shift, const Rect& bounds) {
        for (const LayoutHandle& h : list)
            DrawHandleMarker(dc, RoundToInt((h.x - shift) * q), ym, m, true, bounds, h.disabledPassed > 0 ? 1 : 0);
    };
    auto horizontal = [&](const std::vector<LayoutHandle>& list, int shift, const Rect& bounds) {
        for (const LayoutHandle& h : list)
            DrawHandleMarker(dc, RoundToInt((h.y - shift) * q), xm, m, false, bounds, h.disabledPassed > 0 ? 1 : 0);
    };
    // Entries 0 to 2 are left header, main area and right header; 3 to 5 are top, main area and
    // bottom. The shifts equal the origins in DrawPage.
    vertical(handles_[0], 0, grown);
    vertical(handles_[2], x0 - x1 - L, grown);
    vertical(handles_[1], x0 - L, main);
    horizontal(handles_[3], 0, grown);
    horizontal(handles_[5], y0 - y1 - T, grown);
    horizontal(handles_[4], y0 - T, main);
}

// Takes the first handle less than 4 pixels away and snaps the pointer to it. On a miss the
// pointer is left as it was, so the caller can try the next list with it.
HandleHit PageLayout::FindHandleX(int& pointer, Point origin, const std::vector<LayoutHandle>& handles) const {
    const double q = previewScale_ / 30.0;
    for (const LayoutHandle& h : handles) {
        const int position = RoundToInt((h.x - origin.x) * q);
        if (std::abs(position - pointer) >= 4) continue;
        const int passed = pointer;
        pointer = position;
        // The side matters when disabled objects hide here: beyond the handle the hit means the
        // last hidden object, on it or before it the visible one. For a handle at 100, a pointer
        // at 102 picks the hidden one.
        if (h.disabledPassed > 0 && passed > position) return {h.endIndex, h.endSub, -1};
        return {h.startIndex, h.startSub, -1};
    }
    return {};
}

HandleHit PageLayout::FindHandleY(int& pointer, Point origin, const std::vector<LayoutHandle>& handles) const {
    const double q = previewScale_ / 30.0;
    for (const LayoutHandle& h : handles) {
        const int position = RoundToInt((h.y - origin.y) * q);
        if (std::abs(position - pointer) >= 4) continue;
        const int passed = pointer;
        pointer = position;
        if (h.disabledPassed > 0 && passed > position) return {h.endIndex, h.endSub, -1};
        return {h.startIndex, h.startSub, -1};
    }
    return {};
}

HandleHit PageLayout::HitVerticalHandle(int& x) const {
    // The main area is searched first and so wins where its handles coincide with those of a
    // header.
    const std::pair<int, Point> searches[] = {{1, PageOrigin()}, {0, Point{0, 0}}, {2, PageFarOrigin()}};
    for (const auto& [list, origin] : searches) {
        HandleHit hit = FindHandleX(x, origin, handles_[list]);
        if (hit.index >= 0) {
            hit.list = list;
            return hit;
        }
    }
    return {};
}

HandleHit PageLayout::HitHorizontalHandle(int& y) const {
    const std::pair<int, Point> searches[] = {{1, PageOrigin()}, {0, Point{0, 0}}, {2, PageFarOrigin()}};
    for (const auto& [list, origin] : searches) {
        // The horizontal handles follow the three vertical lists in the same array.
        HandleHit hit = FindHandleY(y, origin, handles_[list + 3]);
        if (hit.index >= 0) {
            hit.list = list;
            return hit;
        }
    }
    return {};
}

namespace {

void EnableAgain(PrintObjectImpl& o) {
    if (o.enabled) return;
    // Set before Refresh because an object may clear the flag again there, as the similarity
    // triangle does without a usable tree.
    o.enabled = true;
    o.Refresh();
}

} // namespace

// Applies a drag to the edge named by the hit, with x in preview pixels from the printable corner.
// Depending on list and index it resizes a sub-item, an object or a margin.
void PageLayout::MoveVerticalHandle(const HandleHit& hit, int x, int y) {
    (void)y;
    if (hit.index < 0) return;
    // Back to layout units: at a preview scale of 3, x = 150 becomes 1500.
    const double p = x / (previewScale_ / 30.0);
    const Rect page = CurrentPage();
    const ObjectList& list = hit.list == 0 ? headers_[kLeft] : hit.list == 1 ? mainRows_ : headers_[kRight];
    const int size = static_cast<int>(list.size());
    const double originX = hit.list == 0 ? 0.0 : hit.list == 1 ? PageOrigin().x : PageFarOrigin().x;
    if (hit.sub >= 0) {
        if (hit.index >= 1 && hit.index <= size) {
            PrintObjectImpl& o = *list[static_cast<std::size_t>(hit.index - 1)];
            Rect sub = o.SubItemRect(static_cast<unsigned>(hit.sub));
            // Adding the page's origin turns a position on the page into one in the layout. The
            // edge stops one unit past the left side, so the sub-item cannot turn inside out.
            sub.right = std::max(RoundToInt(p + originX), sub.left + 1);
            o.SetSubItemRect(static_cast<unsigned>(hit.sub), sub);
        }
    } else if (hit.list == 0) {
        if (hit.index == 0) {
            // Index 0 is the start of the left header, so the drag moves the margin itself; p is
            // the distance from the old edge and may be negative, but the margin ends at 0.
            margins_[kLeft] = std::max(0, RoundToInt(margins_[kLeft] + p));
        } else if (hit.index <= size) {
            PrintObjectImpl& o = *list[static_cast<std::size_t>(hit.index - 1)];
            EnableAgain(o);
            Rect r = o.rect;
            r.right = std::max(RoundToInt(p), r.left + 1);
            o.SetRect(r);
        }
    } else if (hit.list == 1) {
        if (hit.index >= 1 && hit.index <= size) {
            PrintObjectImpl& o = *list[static_cast<std::size_t>(hit.index - 1)];
            EnableAgain(o);
            Rect r = o.rect;
            r.right = std::max(RoundToInt(p + originX), r.left + 1);
            o.SetRect(r);
        }
    } else if (hit.index == size) {
        // The new margin is the old one plus the distance from the old right edge to the pointer:
        // an edge at 19000, a margin of 1000 and p = 18500 give 1500.
        margins_[kRight] = std::max(0, RoundToInt(rightWidth_ + page.right + leftWidth_ + margins_[kRight] -
                                                  page.left - p));
    } else if (hit.index >= 0 && hit.index < size) {
        // In the right header a handle moves the near edge of the object after it, so the index is
        // used here without subtracting 1.
        PrintObjectImpl& o = *list[static_cast<std::size_t>(hit.index)];
        EnableAgain(o);
        Rect r = o.rect;
        // The left side stays and the width changes instead: for 500 to 1500, a drag to 700 sets
        // the right side to 1300, a width of 800. Layout then places the object anew.
        r.right = std::max(100, RoundToInt(r.right + r.left - (p + originX)));
        o.SetRect(r);
    }
    // Runs for every hit with a valid index, even if no branch changed anything.
    Layout();
}

void PageLayout::MoveHorizontalHandle(const HandleHit& hit, int x, int y) {
    (void)x;
    if (hit.index < 0) return;
    const double p = y / (previewScale_ / 30.0);
    const Rect page = CurrentPage();
    const ObjectList& list = hit.list == 0 ? headers_[kTop] : hit.list == 1 ? mainColumns_ : headers_[kBottom];
    const int size = static_cast<int>(list.size());
    const double originY = hit.list == 0 ? 0.0 : hit.list == 1 ? PageOrigin().y : PageFarOrigin().y;
    if (hit.list == 1 && hit.index > size) {
        // The handle under the row band: every row object takes the new height.
        const int top = mainRows_.empty() ? 0 : mainRows_.front()->rect.top;
        const int bottom = std::max(RoundToInt(p + originY), top + 1);
        // Their heights must agree, because they show the same rows side by side; setting a single
        // one would put it out of line with the rest.
        for (const PrintObject& o : vertical_) {
            Rect r = o->rect;
            r.bottom = bottom;
            o->SetRect(r);
        }
    } else if (hit.sub >= 0) {
        if (hit.index >= 1 && hit.index <= size) {
            PrintObjectImpl& o = *list[static_cast<std::size_t>(hit.index - 1)];
            Rect sub = o.SubItemRect(static_cast<unsigned>(hit.sub));
            sub.bottom = std::max(RoundToInt(p + originY), sub.top + 1);
            o.SetSubItemRect(static_cast<unsigned>(hit.sub), sub);
        }
    } else if (hit.list == 0) {
        if (hit.index == 0) {
            margins_[kTop] = std::max(0, RoundToInt(margins_[kTop] + p));
        } else if (hit.index <= size) {
            PrintObjectImpl& o = *list[static_cast<std::size_t>(hit.index - 1)];
            EnableAgain(o);
            Rect r = o.rect;
            r.bottom = std::max(RoundToInt(p), r.top + 1);
            o.SetRect(r);
        }
    } else if (hit.list == 1) {
        // Larger indices were taken by the row band branch above, so the index lies within the
        // list here. Index 0, the start of the columns, cannot be dragged.
        if (hit.index >= 1) {
            PrintObjectImpl& o = *list[static_cast<std::size_t>(hit.index - 1)];
            EnableAgain(o);
            Rect r = o.rect;
            r.bottom = std::max(RoundToInt(p + originY), r.top + 1);
            o.SetRect(r);
        }
    } else if (hit.index == size) {
        // Mirrors the right margin: the old bottom margin plus the distance from the old bottom
        // edge to the pointer, never below 0.
        margins_[kBottom] = std::max(0, RoundToInt(bottomHeight_ + page.bottom + topHeight_ + margins_[kBottom] -
                                                   page.top - p));
    } else if (hit.index >= 0 && hit.index < size) {
        PrintObjectImpl& o = *list[static_cast<std::size_t>(hit.index)];
        EnableAgain(o);
        Rect r = o.rect;
        // As in the right header, the top stays and the height shrinks or grows by the distance
        // the near edge was dragged.
        r.bottom = RoundToInt(r.bottom + r.top - (p + originY));
        o.SetRect(r);
    }
    Layout();
}

namespace {

// The smaller of the two ratios makes the whole layout fit: 200 by 100 pixels for 40000 by 50000
// units gives 0.002. A direction without extent counts as 1, and a rectangle without area gives 0.
double OverviewScale(const Rect& r, int totalWidth, int totalHeight) {
    const double u = std::min(totalHeight > 0 ? static_cast<double>(r.Height()) / totalHeight : 1.0,
                              totalWidth > 0 ? static_cast<double>(r.Width()) / totalWidth : 1.0);
    return u > 0 ? u : 0.0;
}

// The extra pixel lets neighbouring pages share one border line: at 0.002, a page from 0 to 19000
// covers 0 to 39, and the next begins at 38.
Rect ScaledPage(const Rect& page, double u) {
    return {RoundToInt(u * page.left), RoundToInt(u * page.top), RoundToInt(u * page.right) + 1,
            RoundToInt(u * page.bottom) + 1};
}

} // namespace

// Shrinks r to the layout's proportions, keeping its upper-left corner, and returns the current
// page's corner relative to that corner.
Point PageLayout::FitOverview(Rect& r) const {
    const double u = OverviewScale(r, totalWidth_, totalHeight_);
    r.right = r.left + TruncToInt(u * totalWidth_);
    r.bottom = r.top + TruncToInt(u * totalHeight_);
    const Rect page = CurrentPage();
    return {TruncToInt(u * page.left), TruncToInt(u * page.top)};
}

void PageLayout::DrawOverview(DC& dc, const Rect& r) const {
    const double u = OverviewScale(r, totalWidth_, totalHeight_);
    const Point old = dc.SetWindowOrg(-r.left, -r.top);
    const platform::qt::Pen oldPen = dc.SelectPen(platform::qt::Pen::Solid(ColorRef(0, 0, 0), 1));
    // The first brush is kept for restoring at the end; the ones selected in the loop replace each
    // other and their return values are not needed.
    const platform::qt::Brush oldBrush = dc.SelectBrush(platform::qt::Brush::Solid(ColorRef(255, 255, 255)));
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        dc.SelectBrush(platform::qt::Brush::Solid(static_cast<int>(i) == current_ ? ColorRef(255, 255, 192)
                                                                                  : ColorRef(255, 255, 255)));
        dc.Rectangle(ScaledPage(pages_[i], u));
    }
    // With no brush the object frames do not paint over the pages beneath them.
    dc.SelectBrush(platform::qt::Brush::Null());
    dc.SelectPen(platform::qt::Pen::Solid(ColorRef(200, 200, 200), 1));
    for (const PrintObject& o : mainRows_)
        DrawObjectFrame(*o, dc, static_cast<float>(u));
    if (MatrixEnabled())
        for (const PrintObject& o : mainColumns_)
            DrawObjectFrame(*o, dc, static_cast<float>(u));
    dc.SelectBrush(oldBrush);
    dc.SelectPen(oldPen);
    dc.SetWindowOrg(old.x, old.y);
}

// Needs the same rectangle the overview was drawn in, as the scale is computed from it again. On a
// border shared by two pages the one with the lower index wins; a miss gives -1.
int PageLayout::PageAtOverviewPoint(const Rect& r, Point pointer) const {
    const double u = OverviewScale(r, totalWidth_, totalHeight_);
    const Point at{pointer.x - r.left, pointer.y - r.top};
    for (std::size_t i = 0; i < pages_.size(); ++i)
        if (ScaledPage(pages_[i], u).Contains(at)) return static_cast<int>(i);
    return -1;
}

} // namespace views
