// Colour values and the darkening and lightening helpers.
#include "foundation/color_ref.h"

#include <gtest/gtest.h>

#include <cmath>

// Checks that a colour packs red into the lowest byte, green into the next and blue into the
// third, then runs the two helpers through a table of factors. Scaling pulls the channels towards
// black and fading pulls them towards white.
TEST(ColorRef, ChannelsSitInTheirBytes) {
    const ColorRef c(0x12, 0x34, 0x56);
    EXPECT_EQ(c.Value(), 0x00563412u);
    EXPECT_EQ(c.Red(), 0x12);
    EXPECT_EQ(c.Green(), 0x34);
    EXPECT_EQ(c.Blue(), 0x56);
    // The top byte of the packed value takes no part: 0xFF563412 must equal the colour whose
    // Value() is 0x00563412.
    EXPECT_EQ(ColorRef::FromValue(0xFF563412u), c);
}

TEST(ColorRef, ScaleAndFade) {
    const ColorRef c(200, 100, 50);
    struct Case {
        const char* name;
        ColorRef got, expected;
    } cases[] = {
        {"scale half", ScaleColor(c, 0.5), ColorRef(100, 50, 25)},
        {"fade half", FadeColor(c, 0.5), ColorRef(227, 177, 152)},
        {"scale 0 is black", ScaleColor(c, 0), ColorRef(0, 0, 0)},
        {"scale 1 is itself", ScaleColor(c, 1), c},
        {"fade 0 is white", FadeColor(c, 0), ColorRef(255, 255, 255)},
        {"fade 1 is itself", FadeColor(c, 1), c},
        {"truncates", ScaleColor(ColorRef(3, 5, 7), 0.5), ColorRef(1, 2, 3)},
        // Factors beyond 1 keep the low 8 bits, as before: 200 * 1.5 = 300 -> 44.
        {"keeps low bits", ScaleColor(c, 1.5), ColorRef(44, 150, 75)},
        {"NaN factor", ScaleColor(c, std::nan("")), ColorRef(0, 0, 0)},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.got.Value(), k.expected.Value());
    }
}
