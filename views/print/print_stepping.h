// Stepping through the entries of an axis inside a print object: the object's corner becomes the DC's
// origin, the first entry the clip shows is found by mapping, and one call per entry (or collapsed block)
// draws it, until the clip ends. Drawing a page costs what the page shows.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/qt/dc.h"
#include "views/print/print_object.h"
#include "views/print/print_source.h"

namespace views {

// Moves the DC's window origin by (dx, dy) and gives the origin it had.
Point OffsetWindowOrg(platform::qt::DC& dc, int dx, int dy);

// Device units per entry along an axis of `extent` units with n entries, b of them inside collapsed
// blocks (a fifth of a pitch each); 0 for an axis without room for an entry.
double EntryPitch(double extent, int n, std::span<const PrintBlock> blocks);
int EntriesInBlocks(std::span<const PrintBlock> blocks);

// The entry at axis position `pixel` for cells of `cell` units with collapsed blocks: its index (held to
// 0..n), where it starts, and the first block at or after it.
struct EntryPosition {
    int index = 0;
    double start = 0;
    std::size_t block = 0;
};
EntryPosition PositionToEntry(std::span<const PrintBlock> blocks, int n, double pixel, double cell);

// The height of entry labels for pitch p at scale s: 3.5 mm, within 40 % and 80 % of the pitch and 6 mm.
int LabelFontHeight(double p, double s);

// The text cut to `width` with "..." appended, "." when even that does not fit.
std::string FitTextToWidth(const std::string& text, int width, const platform::qt::DC& dc);

class VerticalDraw {
public:
    VerticalDraw(platform::qt::DC& dc, const Rect& clip, float scale, int dx, int dy, const Rect& objectRect,
                 PrintSource& view);
    virtual ~VerticalDraw();
    VerticalDraw(const VerticalDraw&) = delete;
    VerticalDraw& operator=(const VerticalDraw&) = delete;

    void Run();

protected:
    virtual void DrawEntry() = 0;
    virtual void DrawBlock(const PrintBlock& block) = 0;
    // The session index of the current entry.
    std::uint32_t Entry() const { return entries[static_cast<std::size_t>(index)]; }

    PrintSource& view;
    platform::qt::DC& dc;
    Rect clip;   // local: the object's corner is (0, 0)
    Rect device; // the object's device rectangle
    float scale;
    double p = 0;
    int p100 = 0;
    int n = 0;
    int index = 0;
    int y = 0;
    double fy = 0;
    std::span<const std::uint32_t> entries;
    std::span<const PrintBlock> blocks;
    std::size_t nextBlock = 0;

private:
    Point origin_;
};

class HorizontalDraw {
public:
    HorizontalDraw(platform::qt::DC& dc, const Rect& clip, float scale, int dx, int dy, const Rect& objectRect,
                   PrintSource& view);
    virtual ~HorizontalDraw();
    HorizontalDraw(const HorizontalDraw&) = delete;
    HorizontalDraw& operator=(const HorizontalDraw&) = delete;

    void Run();

protected:
    virtual void DrawEntry() = 0;
    std::uint32_t Entry() const { return entries[static_cast<std::size_t>(index)]; }

    PrintSource& view;
    platform::qt::DC& dc;
    Rect clip;
    Rect device;
    float scale;
    double p = 0;
    int n = 0;
    int index = 0;
    int x = 0;
    double fx = 0;
    std::span<const std::uint32_t> entries;
    std::span<const PrintBlock> blocks;

private:
    Point origin_;
};

} // namespace views
