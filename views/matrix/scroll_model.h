// The scroll model of the scrolled panes: content extents, positions, line and page steps, and the scaling
// of extents beyond a scroll bar's 16-bit range.
#pragma once

#include <cstdint>
#include <optional>

namespace views {

// The scroll-bar codes of the panes' messages.
enum ScrollCode {
    SB_LINEUP = 0,
    SB_LINEDOWN,
    SB_PAGEUP,
    SB_PAGEDOWN,
    SB_THUMBPOSITION,
    SB_THUMBTRACK,
    SB_TOP,
    SB_BOTTOM,
    SB_ENDSCROLL
};

// What a scroll bar is given: range, page and position, all within 0..32767.
struct ScrollInfo {
    int nMin = 0;
    int nMax = 0;
    int nPage = 0;
    int nPos = 0;
    friend bool operator==(const ScrollInfo&, const ScrollInfo&) = default;
};

// The largest range a scroll bar holds; longer contents are shown scaled.
inline constexpr int kScrollRange = 32767;

// One axis of a scrolled window.
struct ScrollAxis {
    int position = 0;
    int minimum = 0;
    int extent = 1000;
    int line = 0; // 0: the client size
    int page = 0; // 0: the client size

    // The bar's values for a client of `client` pixels; `fixedPage` uses the page instead of the client.
    ScrollInfo Info(int client, bool fixedPage) const;
    // The position a scroll code asks for, or none (end of scrolling). The thumb position is the bar's.
    std::optional<int> Scroll(int code, int thumb, int client, bool fixedPage) const;
};

} // namespace views
