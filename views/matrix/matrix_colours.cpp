// Colour ramps of the matrix views.
#include "views/matrix/matrix_colours.h"

#include <algorithm>
#include <cmath>

#include "session/default_colours.h"
#include "session/palette.h"

using session::BlueRampColour;
using session::GreyRampColour;
using session::KPalette;
using session::RampColour;

namespace views {

ColorRef ColourAtBlend(const KPalette& palette, float t, float alpha) {
    const ColorRef c = palette.ColourAt(t);
    const int base = static_cast<int>((1.0f - alpha) * 255.0f);
    auto mix = [&](std::uint8_t ch) {
        return static_cast<std::uint8_t>(static_cast<int>(ch * alpha + base));
    };
    return ColorRef(mix(c.Red()), mix(c.Green()), mix(c.Blue()));
}

// The session's ramps are the same rules; the names here are the tree strips' own.
ColorRef GreenRedColour(double t) {
    return RampColour(t);
}

ColorRef GreyColour(double t) {
    return GreyRampColour(t);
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
