// Darkening and lightening of colours channel by channel.
#include "foundation/color_ref.h"

#include <cmath>

namespace {

// Only the low 8 bits of the truncated result stay, as callers have always had it; a result beyond the
// integer range (or NaN) gives 0 rather than an undefined conversion.
std::uint8_t Channel(double v) {
    const double t = std::trunc(v);
    if (!(std::fabs(t) < 2147483648.0)) return 0;
    return static_cast<std::uint8_t>(static_cast<std::uint32_t>(static_cast<std::int32_t>(t)) & 0xFFu);
}

} // namespace

ColorRef ScaleColor(ColorRef c, double factor) {
    return {Channel(c.Red() * factor), Channel(c.Green() * factor), Channel(c.Blue() * factor)};
}

ColorRef FadeColor(ColorRef c, double factor) {
    return {Channel(255 - factor * (255 - c.Red())), Channel(255 - factor * (255 - c.Green())),
            Channel(255 - factor * (255 - c.Blue()))};
}
