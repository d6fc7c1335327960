// The axis scales against figures worked out by hand: mapping both ways, valid ranges, padding, error-bar
// lengths, and the plot state's pixel mapping under zoom.
#include <gtest/gtest.h>

#include <cmath>

#include "views/plots/plot_scales.h"
#include "views/plots/plot_settings.h"

namespace views {
namespace {

TEST(PlotScales, TheLogScaleAcceptsOnlyPositiveStartsAndTheEmptyRange) {
    const struct {
        float a, b;
        bool valid;
    } cases[] = {{1, 10, true},  {0, 0, true},    {0, 5, false},
                 {-1, 5, false}, {-2, -2, false}, {0.001f, 0.001f, true}};
    LogScale log;
    LineairScale linear;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " " + std::to_string(c.b));
        EXPECT_EQ(log.IsValidRange(c.a, c.b), c.valid);
        EXPECT_TRUE(linear.IsValidRange(c.a, c.b));
    }
}

TEST(PlotScales, MappingGoesBothWays) {
    LogScale log;
    log.SetMapping(1, 100, 0, 200);
    EXPECT_NEAR(log.ToPixel(10), 100.0f, 1e-4);
    EXPECT_NEAR(log.FromPixel(100), 10.0f, 1e-4);
    EXPECT_NEAR(log.ToPixel(100), 200.0f, 1e-4);
    LineairScale linear;
    linear.SetMapping(1, 100, 0, 200);
    EXPECT_NEAR(linear.ToPixel(50.5f), 100.0f, 1e-4);
    EXPECT_NEAR(linear.FromPixel(100), 50.5f, 1e-4);
    // An upward axis: the pixel length is negative, the lengths are not.
    linear.SetMapping(0, 10, 300, -200);
    EXPECT_NEAR(linear.ToPixel(5), 200.0f, 1e-4);
    EXPECT_NEAR(linear.PixelLength(2), 40.0f, 1e-4);
    EXPECT_NEAR(linear.PixelLength(-2), 40.0f, 1e-4);
    log.SetMapping(1, 100, 300, -200);
    EXPECT_EQ(log.PixelLength(0), 0.0f);
    EXPECT_NEAR(log.PixelLength(10), 100.0f, 1e-3);
    EXPECT_GE(log.PixelLength(0.5f), 0.0f);
    EXPECT_EQ(log.BaseValue(), 1.0f);
    EXPECT_EQ(linear.BaseValue(), 0.0f);
}

TEST(PlotScales, PaddingWidensByFivePercentOrByTenPercentOfTheBound) {
    LineairScale linear;
    EXPECT_EQ(linear.PadMin(2, 0), 2.0f);
    EXPECT_EQ(linear.PadMax(2, 0), 2.0f);
    EXPECT_NEAR(linear.PadMin(2, 10), 1.5f, 1e-6);
    EXPECT_NEAR(linear.PadMax(2, 10), 2.5f, 1e-6);
    LogScale log;
    for (float span : {0.0f, 7.0f, 1000.0f}) {
        EXPECT_NEAR(log.PadMin(10, span), 9.0f, 1e-5);
        EXPECT_NEAR(log.PadMax(10, span), 11.0f, 1e-5);
    }
}

// On a log axis the bar runs from the value to value +- error on the axis itself; a lower end at or below
// 0 stops at the axis start instead of running off to infinity.
TEST(PlotScales, ErrorBarsMeasureFromTheValueOnBothScales) {
    LogScale log;
    log.SetMapping(1, 100, 0, 200);
    EXPECT_NEAR(ErrorPixels(log, 10, 10, true), 200 * std::log10(2.0f) / 2, 1e-3);
    EXPECT_NEAR(ErrorPixels(log, 10, 5, false), 100 - 200 * std::log10(5.0f) / 2, 1e-3);
    EXPECT_NEAR(ErrorPixels(log, 10, 10, false), 100.0f, 1e-3);
    EXPECT_NEAR(ErrorPixels(log, 10, 20, false), 100.0f, 1e-3);
    // A log axis from 1 to 1: no division by log10(1).
    log.SetMapping(1, 1, 0, 200);
    EXPECT_TRUE(std::isfinite(log.PixelLength(2)));
    LineairScale linear;
    linear.SetMapping(0, 10, 300, -200);
    EXPECT_NEAR(ErrorPixels(linear, 5, 1, true), 20.0f, 1e-4);
    EXPECT_NEAR(ErrorPixels(linear, 5, 1, false), 20.0f, 1e-4);
}

TEST(PlotSettingsMapping, ZoomAndOffsetsPlaceTheWholeRange) {
    PlotSettings s(true, nullptr);
    s.plotArea = {10, 20, 210, 120};
    EXPECT_EQ(s.XPixelStart(), 10.0f);
    EXPECT_EQ(s.XPixelLength(), 200.0f);
    EXPECT_EQ(s.YPixelStart(), 120.0f);
    EXPECT_EQ(s.YPixelLength(), -100.0f);
    s.xZoom = 0.5f;
    s.SetXOffset(0.25f);
    EXPECT_EQ(s.XPixelStart(), -90.0f);
    EXPECT_EQ(s.XPixelLength(), 400.0f);
    s.yZoom = 0.5f;
    s.SetYOffset(0);
    // The top half is visible: the minimum lies one area height below the bottom.
    EXPECT_EQ(s.YPixelStart(), 220.0f);
    EXPECT_EQ(s.YPixelLength(), -200.0f);
    s.SetXOffset(0.9f);
    EXPECT_EQ(s.xOffset, 0.5f);
    s.SetYOffset(-1);
    EXPECT_EQ(s.yOffset, 0.0f);
}

} // namespace
} // namespace views
