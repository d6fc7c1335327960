// The colour rules of the matrix views: blended palette colours under numbers, the bootstrap ramp of the
// tree strips and the blue ramp of the similarity matrix.
#pragma once

#include "foundation/color_ref.h"

namespace session {
class KPalette;
} // namespace session

namespace views {

// The palette's entry for t, lightened: each channel becomes trunc(channel * alpha + trunc((1 - alpha) 255)).
ColorRef ColourAtBlend(const session::KPalette& palette, float t, float alpha);

// Dark green (0,150,0) over green and yellow to red; a = floor(768 t).
ColorRef GreenRedColour(double t);
ColorRef GreyColour(double t);
// The tree strips' colour of a bootstrap support in percent: t = (100 - b) / 30 held to [0, 1].
double BootstrapT(int bootstrap);

// The minimum similarity a similarity view accepts: 0 <= m < 100 percent, as fractions; anything else
// (including NaN) is held to the nearest value inside, so the ramp never divides by zero.
float ClampMinimalSimilarity(float m);
// The similarity view's colour of a stretched similarity x: BlueRamp((1 - max(m, x)) / (1 - m)).
ColorRef SimilarityColour(float x, float minimalSimilarity);
// The stretch of the distance codes: 1 / ((1 - minCorr) 16000); a tree whose minimum similarity is 1
// (all leaves equal) gets the plain 1 / 16000.
double SimilarityScale(double minCorr);

} // namespace views
