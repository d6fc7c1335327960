// Entry stepping of the print objects.
#include "views/print/print_stepping.h"

#include <algorithm>
#include <cmath>

namespace views {

// Works out where the entries of an axis lie inside a print object and steps through those the
// clip shows. The constructors of VerticalDraw and HorizontalDraw move the DC's origin to the
// object's corner, compute the pitch and find the first entry. Run then calls DrawEntry for an
// entry, or DrawBlock for a collapsed block of the vertical axis, and the destructors put the
// origin back.
Point OffsetWindowOrg(platform::qt::DC& dc, int dx, int dy) {
    const Point old = dc.SetWindowOrg(0, 0);
    dc.SetWindowOrg(old.x + dx, old.y + dy);
    return old;
}

int EntriesInBlocks(std::span<const PrintBlock> blocks) {
    int b = 0;
    for (const PrintBlock& block : blocks)
        b += block.count;
    return b;
}

double EntryPitch(double extent, int n, std::span<const PrintBlock> blocks) {
    // An entry in a block takes 0.2 of a pitch, so it gives back 0.8. Ten entries with five in
    // blocks count as 6; an extent of 600 then gives a pitch of 100.
    const double d = n - 0.8 * EntriesInBlocks(blocks);
    return d > 0 ? extent / d : 0.0;
}

EntryPosition PositionToEntry(std::span<const PrintBlock> blocks, int n, double pixel, double cell) {
    EntryPosition at;
    if (n <= 0 || !(cell > 0)) return at;
    int index = 0;
    double start = 0;
    for (std::size_t k = 0; k < blocks.size(); ++k) {
        const PrintBlock& b = blocks[k];
        // With cell 10 and a block of first 2, count 5, end 300, the block covers 20 to 30. Pixel
        // 25 gives entry 2 starting at 20; pixel 45 gives entry 8 starting at 40, with block 1 as
        // the next.
        const double blockStart = start + (b.first - index) * cell;
        if (pixel < blockStart) break;
        const double blockEnd = b.end * cell / 100.0;
        if (pixel < blockEnd) return {b.first, blockStart, k};
        index = b.first + b.count;
        start = blockEnd;
        at.block = k + 1;
    }
    const int i = std::clamp(index + static_cast<int>(std::floor((pixel - start) / cell)), index, n);
    at.index = std::max(0, i);
    at.start = start + (at.index - index) * cell;
    return at;
}

int LabelFontHeight(double p, double s) {
    // At s 0.1 the wish is 35: pitch 50 allows 20 to 40 and keeps it, pitch 30 cuts it to 24,
    // pitch 100 raises it to 40.
    const double lo = std::min(0.4 * p, 599 * s), hi = std::min(0.8 * p, 600 * s);
    double v = 350 * s;
    if (v < lo) v = lo;
    else if (v > hi) v = hi;
    return RoundToInt(v);
}

std::string FitTextToWidth(const std::string& text, int width, const platform::qt::DC& dc) {
    if (dc.GetTextExtent(text).cx <= width) return text;
    // The longest prefix that fits with the dots, found by halving (extents grow with the prefix).
    std::size_t lo = 0, hi = text.size();
    while (lo < hi) {
        // Rounded up so that `lo = mid` moves forward even when hi is lo + 1; otherwise the loop
        // would not end.
        const std::size_t mid = (lo + hi + 1) / 2;
        if (dc.GetTextExtent(text.substr(0, mid) + "...").cx <= width) lo = mid;
        else hi = mid - 1;
    }
    // Never a cut inside a UTF-8 sequence.
    while (lo > 0 && (static_cast<unsigned char>(text[lo]) & 0xC0) == 0x80)
        --lo;
    if (lo == 0 && dc.GetTextExtent("...").cx > width) return ".";
    return text.substr(0, lo) + "...";
}

VerticalDraw::VerticalDraw(platform::qt::DC& dc_, const Rect& clip_, float scale_, int dx, int dy,
                           const Rect& objectRect, PrintSource& view_)
    : view(view_), dc(dc_), scale(scale_) {
    device = ScaleRect(objectRect, scale).Offset(dx, dy);
    origin_ = OffsetWindowOrg(dc, -device.left, -device.top);
    clip = clip_.Offset(-device.left, -device.top);
    entries = view.Entries(true);
    blocks = view.Blocks(true);
    n = static_cast<int>(entries.size());
    p = EntryPitch(device.Height(), n, blocks);
    p100 = RoundToInt(p * 100);
    const EntryPosition first = PositionToEntry(blocks, n, clip.top, p100 / 100.0);
    index = first.index;
    nextBlock = first.block;
    fy = first.start;
    y = RoundToInt(fy);
    const bool startsBlock = nextBlock < blocks.size() && blocks[nextBlock].first == index;
    // Skips a first entry with more than half of it above the clip: at y 0, pitch 10 and clip top
    // 6, only 4 units show. Run applies the mirrored test at the bottom. A block is not skipped,
    // since its rows are drawn as one.
    if (!startsBlock && index < n && y + p - clip.top < clip.top - y) {
        ++index;
        fy += p;
        y = RoundToInt(fy);
    }
}

VerticalDraw::~VerticalDraw() {
    dc.SetWindowOrg(origin_.x, origin_.y);
}

void VerticalDraw::Run() {
    if (!(p > 0)) return;
    while (index < n) {
        if (y > clip.bottom || y + p - clip.bottom > clip.bottom - y) break;
        if (nextBlock < blocks.size() && blocks[nextBlock].first == index) {
            const PrintBlock& block = blocks[nextBlock];
            DrawBlock(block);
            // The 64-bit product cannot overflow as an int could; the divisions undo the
            // hundredths of a cell and of a unit. End 300 with p100 1050 gives 31, and fy restarts
            // there.
            y = static_cast<int>(std::int64_t{block.end} * p100 / 100 / 100);
            fy = y;
            // The shared increment below adds the last one, and an empty block still moves on by
            // one entry.
            index += std::max(1, block.count) - 1;
            ++nextBlock;
        } else {
            DrawEntry();
            fy += p;
            y = RoundToInt(fy);
        }
        ++index;
    }
}

HorizontalDraw::HorizontalDraw(platform::qt::DC& dc_, const Rect& clip_, float scale_, int dx, int dy,
                               const Rect& objectRect, PrintSource& view_)
    : view(view_), dc(dc_), scale(scale_) {
    device = ScaleRect(objectRect, scale).Offset(dx, dy);
    origin_ = OffsetWindowOrg(dc, -device.left, -device.top);
    clip = clip_.Offset(-device.left, -device.top);
    entries = view.Entries(false);
    blocks = view.Blocks(false);
    n = static_cast<int>(entries.size());
    p = EntryPitch(device.Width(), n, blocks);
    // Rounds to the nearest entry, so one mostly left of the clip is skipped: clip.left 26 at
    // pitch 10 starts with entry 3.
    if (p > 0) index = std::clamp(RoundToInt(clip.left / p), 0, n);
    fx = index * p;
    x = RoundToInt(fx);
}

HorizontalDraw::~HorizontalDraw() {
    dc.SetWindowOrg(origin_.x, origin_.y);
}

void HorizontalDraw::Run() {
    if (!(p > 0)) return;
    while (index < n && x <= clip.right) {
        DrawEntry();
        // The sum stays fractional and only x is rounded, so errors do not pile up: pitch 10.4
        // gives 0, 10, 21, 31.
        fx += p;
        x = RoundToInt(fx);
        ++index;
    }
}

} // namespace views
