// Helpers of the data-matrix window's tests. Every test of this program runs with the settings in a
// temporary folder of its own (matrix_test_support.cpp), so that no test reads or writes the user's.
#pragma once

#include <QImage>

#include "foundation/color_ref.h"

namespace testing_support {

// The colour of a picture's pixel.
inline ColorRef PixelAt(const QImage& img, int x, int y) {
    const QRgb p = img.pixel(x, y);
    return ColorRef(qRed(p), qGreen(p), qBlue(p));
}

} // namespace testing_support
