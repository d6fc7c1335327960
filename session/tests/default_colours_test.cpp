// The default-colour cycle, the colour ramps, the error boxes and the string conversions.
#include "session/default_colours.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "model_test_support.h"
#include "session/default_colour_position.h"

using session::AssignWideString;
using session::BlueRampColour;
using session::DefaultColourCount;
using session::DefaultColourPosition;
using session::GetDefaultColour;
using session::GetDefaultColourDark;
using session::GreyRampColour;
using session::NextDefaultColourIndex;
using session::RampColour;
using session::SetDefaultColourPosition;
using session::ShowErrorBox;
using session::ShowUnknownErrorBox;
using session::ToNarrowString;

namespace {

struct Rgb {
    int r, g, b;
};

// The three checks are not fatal, so one failing colour shows all its wrong channels at once.
void ExpectRgb(ColorRef c, Rgb want) {
    EXPECT_EQ(c.Red(), want.r);
    EXPECT_EQ(c.Green(), want.g);
    EXPECT_EQ(c.Blue(), want.b);
}

} // namespace

// Ramp colours worked out by hand from the hue row, the step t and the tone pair (a, b):
// 35 is row 2 at t = 0, tone (0.3, 1); 82 is row 5 at t = 11/12, tone (1, 0.4).
TEST(DefaultColours, FixedAndRampColours) {
    // Indices 84 and 85 lie one whole cycle of 84 past 0 and 1 and give the same colours again.
    const struct {
        unsigned index;
        Rgb rgb;
    } cases[] = {{0, {0, 255, 0}},   {1, {255, 0, 0}},      {10, {100, 100, 100}}, {11, {255, 178, 178}},
                 {12, {255, 21, 0}}, {23, {255, 255, 178}}, {35, {178, 255, 178}}, {82, {102, 28, 28}},
                 {84, {0, 255, 0}},  {85, {255, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        ExpectRgb(GetDefaultColour(c.index), c.rgb);
    }
    // Dark colours have two thirds of each channel, with the fraction cut: 255 gives 170, and 178
    // gives 118.67, so 118.
    ExpectRgb(GetDefaultColourDark(1), {170, 0, 0});
    ExpectRgb(GetDefaultColourDark(11), {170, 118, 118});
    EXPECT_EQ(DefaultColourCount(), 84u);
}

// A stored group colour below 40 reads back as an index, so no colour of the cycle may lie below it.
TEST(DefaultColours, NoCycleColourReadsAsAnIndex) {
    for (unsigned i = 0; i < DefaultColourCount(); ++i)
        EXPECT_GE(GetDefaultColour(i).Value(), 40u) << i;
}

TEST(DefaultColours, NextIndexRunsThroughTheCycle) {
    // The position outlives the test, so it is put back at the end for the tests that follow.
    const int kept = DefaultColourPosition();
    // The position is handed out first and advanced after: 82, 83, then 0, since the cycle has 84
    // colours.
    SetDefaultColourPosition(82);
    EXPECT_EQ(NextDefaultColourIndex(), 82u);
    EXPECT_EQ(NextDefaultColourIndex(), 83u);
    EXPECT_EQ(NextDefaultColourIndex(), 0u);
    // A position read from a file may lie outside the cycle.
    SetDefaultColourPosition(-1);
    // -1 wraps round to the last colour: -1 + 84 = 83.
    EXPECT_EQ(NextDefaultColourIndex(), 83u);
    SetDefaultColourPosition(kept);
}

// Outside 0 to 1 the first and the grey ramp hold their end colours, but the blue ramp does not.
// The table fixes its wrapped values: at 2.0, 2 * 255 = 510 keeps the low byte 254, and 85 + 2 *
// 170 = 425 gives 169.
TEST(DefaultColours, Ramps) {
    const struct {
        double x;
        Rgb ramp, blue, grey;
    } cases[] = {
        {0.0, {0, 150, 0}, {0, 0, 85}, {0, 0, 0}},
        {0.25, {0, 228, 0}, {63, 63, 127}, {63, 63, 63}},
        {0.5, {128, 255, 0}, {127, 127, 170}, {127, 127, 127}},
        {1.0, {255, 0, 0}, {255, 255, 255}, {255, 255, 255}},
        {-3.0, {0, 150, 0}, {3, 3, 87}, {0, 0, 0}},
        {2.0, {255, 0, 0}, {254, 254, 169}, {255, 255, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        ExpectRgb(RampColour(c.x), c.ramp);
        ExpectRgb(BlueRampColour(c.x), c.blue);
        ExpectRgb(GreyRampColour(c.x), c.grey);
    }
}

TEST(DefaultColours, ErrorBoxesShowTheirText) {
    // Must exist before the first box is asked for, so that the boxes are recorded here.
    testing_support::RecordingQuestions questions;
    ShowErrorBox(std::runtime_error("Division by zero."));
    ShowUnknownErrorBox();
    ASSERT_EQ(questions.asked.size(), 2u);
    EXPECT_EQ(questions.asked[0].first, "Division by zero.");
    EXPECT_EQ(questions.asked[1].first, "Unknown exception occurred!");
    for (const auto& asked : questions.asked) {
        // The mask keeps only the icon bits, so the other flags cannot disturb the comparison.
        EXPECT_EQ(asked.second & 0xF0, message_box::IconWarning);
        EXPECT_TRUE(asked.second & message_box::TopMost);
    }
}

TEST(DefaultColours, WideAndNarrowStrings) {
    // The zero in the middle is dropped, so four characters come back. The others take 1, 2, 3 and
    // 4 bytes. The last is a single element, which needs a wchar_t wider than 16 bits.
    const std::wstring wide = {L'a', 0, 0xE9, 0x20AC, 0x1F600};
    const std::string narrow = ToNarrowString(wide);
    EXPECT_EQ(narrow, "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80");
    std::wstring back;
    AssignWideString(back, narrow);
    EXPECT_EQ(back, (std::wstring{L'a', 0xE9, 0x20AC, 0x1F600}));

    // Each byte that belongs to no valid character becomes its own U+FFFD, and reading resumes
    // right after it: "\xE2\x82z" gives two of them and then the z. The explicit length 3 keeps
    // the zero byte inside the string.
    const struct {
        std::string narrow;
        std::wstring wide;
    } bad[] = {
        {std::string("x\0y", 3), L"xy"},
        {"\xFF", {0xFFFD}},
        {"\xC3", {0xFFFD}},
        {"\xC0\xAF", {0xFFFD, 0xFFFD}},
        {"\xED\xA0\x80", {0xFFFD, 0xFFFD, 0xFFFD}},
        {"\xE2\x82z", {0xFFFD, 0xFFFD, L'z'}},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.narrow);
        // The same target is used throughout, so each call has to replace the old content, not
        // append to it.
        AssignWideString(back, c.narrow);
        EXPECT_EQ(back, c.wide);
    }
    // A lone surrogate has no UTF-8 form. It is written as EF BF BD, the bytes of U+FFFD.
    EXPECT_EQ(ToNarrowString(std::wstring{static_cast<wchar_t>(0xD800)}), "\xEF\xBF\xBD");
}
