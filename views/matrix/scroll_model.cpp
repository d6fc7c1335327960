// Scroll steps and the 16-bit scaling of long contents.
#include "views/matrix/scroll_model.h"

#include <algorithm>

namespace views {

ScrollInfo ScrollAxis::Info(int client, bool fixedPage) const {
    const int pageValue = fixedPage && page != 0 ? page : client;
    if (extent <= kScrollRange) return {minimum, extent, pageValue, position};
    // In 64 bits: page x 32767 overflows an int for a page over 65,538 pixels.
    return {minimum, kScrollRange, static_cast<int>(std::int64_t{pageValue} * kScrollRange / extent),
            static_cast<int>(position * static_cast<double>(kScrollRange) / extent)};
}

std::optional<int> ScrollAxis::Scroll(int code, int thumb, int client, bool fixedPage) const {
    const int pos = position;
    const int min = minimum;
    const int lineStep = line != 0 ? line : client;
    const int pageStep = page != 0 ? page : client;
    const int visible = fixedPage ? page : client;
    const int end = extent - visible;
    auto up = [&](int step) {
        if (pos > step - min) return std::max(pos - step, min);
        if (pos > min) return min;
        return pos;
    };
    auto down = [&](int step) {
        if (pos < end - step) return pos + step;
        if (pos < end) return std::max(min, end);
        return pos;
    };
    switch (code) {
    case SB_LINEUP:
        return up(lineStep);
    case SB_LINEDOWN:
        return down(lineStep);
    case SB_PAGEUP:
        return up(pageStep);
    case SB_PAGEDOWN:
        return down(pageStep);
    case SB_THUMBTRACK:
        if (extent <= kScrollRange) return thumb;
        {
            // The single-precision factor makes the last thumb position land one pixel short of the end.
            const float factor = 1.0f / 32767.0f;
            return static_cast<int>(static_cast<double>(static_cast<unsigned>(thumb)) * extent * factor);
        }
    case SB_TOP:
        return min;
    case SB_BOTTOM:
        return std::max(min, end);
    case SB_ENDSCROLL:
        return std::nullopt;
    default:
        return pos;
    }
}

} // namespace views
