// Colour ramps of the matrix views.
#include "views/matrix/matrix_colours.h"

#include <algorithm>
#include <cmath>

#include "session/default_colours.h"
#include "session/palette.h"

namespace views {

ColorRef ColourAtBlend(const KPalette& palette, float t, float alpha) {
    const ColorRef c = palette.ColourAt(t);
    const int base = static_cast<int>((1.0f - alpha) * 255.0f);
    auto mix = [&](std::uint8_t ch) {
        return static_cast<std::uint8_t>(static_cast<int>(ch * alpha + base));
    };
    return ColorRef(mix(c.Red()), mix(c.Green()), mix(c.Blue()));
}

ColorRef GreenRedColour(double t) {
    const double scaled = std::floor(t * 768.0);
    if (!(scaled >= 0)) return ColorRef(0, 150, 0);
    if (scaled > 767) return ColorRef(255, 0, 0);
    const int a = static_cast<int>(scaled);
    if (a < 256) return ColorRef(0, static_cast<std::uint8_t>(150 + a * 105 / 256), 0);
    if (a <= 511) return ColorRef(static_cast<std::uint8_t>(a - 256), 255, 0);
    return ColorRef(255, static_cast<std::uint8_t>(255 - (a - 512)), 0);
}

ColorRef GreyColour(double t) {
    const auto g = static_cast<std::uint8_t>(std::clamp(std::floor(t * 255.0), 0.0, 255.0));
    return ColorRef(g, g, g);
}

double BootstrapT(int bootstrap) {
    return std::clamp((100.0 - bootstrap) / 30.0, 0.0, 1.0);
}

float ClampMinimalSimilarity(float m) {
    if (!(m >= 0.0f)) return 0.0f;
    // The largest float below 1: the ramp's denominator 1 - m stays positive.
    return std::min(m, std::nextafter(1.0f, 0.0f));
}

ColorRef SimilarityColour(float x, float minimalSimilarity) {
    const float m = ClampMinimalSimilarity(minimalSimilarity);
    return BlueRampColour((1.0f - std::max(m, x)) / (1.0f - m));
}

double SimilarityScale(double minCorr) {
    const double span = 1.0 - minCorr;
    if (!(span > 0.0)) return 1.0 / 16000.0;
    return 1.0 / (span * 16000.0);
}

} // namespace views
