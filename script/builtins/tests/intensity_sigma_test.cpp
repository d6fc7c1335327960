// Tests of the intensity-dependent deviation: windows over the index list, entries outside it, the rank form.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "script/builtins/intensity_sigma.h"
#include "script/core/ref_table.h"
#include "session/layer.h"

using session::LayerData;

namespace script {
namespace {

RefTable Ramp(std::uint32_t n) {
    RefTable t;
    for (std::uint32_t i = 0; i < n; ++i)
        t.Set(i, static_cast<float>(i), 0.0f);
    return t;
}

std::vector<std::uint32_t> Iota(std::uint32_t n) {
    std::vector<std::uint32_t> v(n);
    for (std::uint32_t i = 0; i < n; ++i)
        v[i] = i;
    return v;
}

TEST(IntensitySigma, EmptyIndexListLeavesMeanZeroAndDeviationOne) {
    RefTable ratio = Ramp(4);
    ratio.Set(2, 5.0f, -1.0f);
    RefTable result;
    IntensitySigma(result, ratio, Ramp(4), {}, 0.3f);
    ASSERT_EQ(result.Count(), 4u);
    EXPECT_EQ(result.At(1), KElement(1, 0));
    EXPECT_EQ(result.At(3), KElement(3, 0));
    EXPECT_FALSE(result.At(2).IsPresent());
}

// Ratio = intensity = i. With window size w every full window a holds w consecutive values, so its entries
// standardise to (i - mean) / sqrt((w^2 - 1) / 12).
TEST(IntensitySigma, WindowSizeAndTheLastWindow) {
    struct Case {
        const char* name;
        std::uint32_t d;
        float f;
        std::uint32_t w;
        std::uint32_t lastStart; // where the last (possibly short) window starts
    } cases[] = {{"f = 0.1 over 50: windows of 6, the last of 2", 50, 0.1f, 6, 48},
                 {"windows clamped to 1000", 3000, 0.5f, 1000, 2000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RefTable result;
        const auto list = Iota(c.d);
        IntensitySigma(result, Ramp(c.d), Ramp(c.d), list, c.f);
        const double full = std::sqrt((double(c.w) * c.w - 1.0) / 12.0);
        for (std::uint32_t i = 0; i < c.lastStart; ++i) {
            const double mean = (i / c.w) * c.w + (c.w - 1) / 2.0;
            ASSERT_NEAR(result.At(i).value, (i - mean) / full, 1e-4) << i;
        }
        const std::uint32_t tail = c.d - c.lastStart;
        const double tailDev = std::sqrt((double(tail) * tail - 1.0) / 12.0);
        const double tailMean = c.lastStart + (tail - 1) / 2.0;
        EXPECT_NEAR(result.At(c.d - 1).value, (c.d - 1 - tailMean) / tailDev, 1e-4);
    }
}

TEST(IntensitySigma, EntriesOutsideTheListUseTheWindowOfTheirIntensity) {
    // The list holds the even entries 0..10; odd entries are standardised by the window that reaches
    // them. Windows hold 3 list entries (d = 6, f = 1/3): intensities {0, 2, 4} and {6, 8, 10}.
    const std::uint32_t n = 12;
    RefTable intensity = Ramp(n);
    RefTable ratio;
    for (std::uint32_t i = 0; i < n; ++i)
        ratio.Set(i, i % 2 ? 100.0f : static_cast<float>(i), 0.0f);
    const std::vector<std::uint32_t> list = {10, 0, 4, 2, 8, 6};
    RefTable result;
    IntensitySigma(result, ratio, intensity, list, 0.34f);
    const double dev = std::sqrt(8.0 / 3.0);
    EXPECT_NEAR(result.At(4).value, 2.0 / dev, 1e-5);  // the window's last intensity belongs to it
    EXPECT_NEAR(result.At(3).value, 98.0 / dev, 1e-4); // 3 lies in the first window
    EXPECT_NEAR(result.At(5).value, (100.0 - 8.0) / dev, 1e-4);
    EXPECT_NEAR(result.At(11).value, (100.0 - 8.0) / dev, 1e-4); // above the last window
}

TEST(IntensitySigma, AWindowWithoutSpreadAssignsNothingAndStopsTheTail) {
    RefTable ratio;
    for (std::uint32_t i = 0; i < 6; ++i)
        ratio.Set(i, i < 3 ? static_cast<float>(i) : 7.0f, 0.0f);
    RefTable result;
    const auto list = Iota(6);
    IntensitySigma(result, ratio, Ramp(6), list, 0.34f);
    EXPECT_NEAR(result.At(0).value, -1.0 / std::sqrt(2.0 / 3.0), 1e-5);
    for (std::uint32_t i = 3; i < 6; ++i)
        EXPECT_FALSE(result.At(i).IsPresent()) << i;
}

TEST(IntensitySigmaRank, RanksWithinEachRow) {
    LayerData intensity, ratio;
    intensity.Resize(2, 3);
    ratio.Resize(2, 3);
    const float values[2][3] = {{4, -1, 2}, {0.5f, 9, 3}};
    for (std::uint32_t r = 0; r < 2; ++r)
        for (std::uint32_t c = 0; c < 3; ++c) {
            intensity.At(r, c) = KElement(1, 0);
            ratio.At(r, c) = KElement(values[r][c], 0);
        }
    ratio.At(1, 1) = KElement::Absent();
    // No subset rows: no window, so each entry keeps its ratio (mean 0, deviation 1); a missing one is 0.
    const std::vector<std::uint32_t> columns = {0, 1, 2};
    struct Case {
        std::uint32_t rank;
        float row0, row1;
    } cases[] = {{1, 4, 3}, {2, 2, 0.5f}, {3, -1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rank);
        RefTable result;
        IntensitySigmaRank(result, intensity, ratio, {}, columns, c.rank, 0.5f);
        EXPECT_EQ(result.At(0), KElement(c.row0, 0));
        EXPECT_EQ(result.At(1), KElement(c.row1, 0));
    }
    for (std::uint32_t rank : {0u, 4u}) {
        RefTable result;
        IntensitySigmaRank(result, intensity, ratio, {}, columns, rank, 0.5f);
        EXPECT_FALSE(result.At(0).IsPresent());
        EXPECT_EQ(result.Count(), 2u);
    }
}

} // namespace
} // namespace script
