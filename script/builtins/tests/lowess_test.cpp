// Tests of the Lowess kernels: the fit's blocks and windows, polynomial degrees, prediction, print-tip
// groups and the per-layer driver.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "script/builtins/lowess.h"
#include "script/core/error.h"
#include "script/core/ref_table.h"
#include "session/layer.h"

using session::kDiscardedLayerText;
using session::LayerData;

namespace script {
namespace {

RefTable Values(const std::vector<float>& v, float error = 0.1f) {
    RefTable t;
    for (std::size_t i = 0; i < v.size(); ++i)
        t.Set(i, v[i], error);
    return t;
}

std::vector<std::uint32_t> Iota(std::uint32_t n) {
    std::vector<std::uint32_t> v(n);
    for (std::uint32_t i = 0; i < n; ++i)
        v[i] = i;
    return v;
}

std::string ErrorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

TEST(LowessFit, SmoothingParameterMustLieStrictlyInsideZeroToOne) {
    const RefTable x = Values({1, 2, 3});
    for (float f : {0.0f, 1.0f, -0.5f, 1.5f, std::nanf("")}) {
        SCOPED_TRACE(f);
        RefTable result;
        const auto rows = Iota(3);
        EXPECT_EQ(ErrorOf([&] { LowessFit(result, x, x, {}, f, 0.0f, 1, rows); }),
                  std::string(kLowessSmoothingText) + "\n");
        EXPECT_EQ(result.Count(), 0u);
    }
}

// Three points x = 1, 2, 3 with y = 0, 3, 0 and f = 0.5: k = 1, one point per block. Block 0 takes the
// window {x1, x2}, where x2 weighs almost nothing; block 1 ties (both candidates 1 away) and goes low, so its
// window is x1 alone; block 2 takes {x1, x2} from the top, where x1 weighs almost nothing.
TEST(LowessFit, WindowsOfAHandWorkedCase) {
    RefTable result;
    const auto rows = Iota(3);
    LowessFit(result, Values({0, 3, 0}), Values({1, 2, 3}), {}, 0.5f, 0.0f, 0, rows);
    ASSERT_EQ(result.Count(), 3u);
    const double u2 = 2.0 / 2.001;
    const double w1 = std::pow(1 - std::pow(1.0 / 2.001, 3), 3);
    const double w0 = std::pow(1 - u2 * u2 * u2, 3);
    EXPECT_NEAR(result.At(0).value, 0.0, 1e-6);
    EXPECT_FLOAT_EQ(result.At(1).value, 0.0f);
    EXPECT_NEAR(result.At(2).value, 3.0 * w1 / (w0 + w1), 1e-6);
    EXPECT_EQ(result.At(2).error, 0.0f);
}

// Exact polynomials are reproduced by fits of their degree: weighted least squares has no residual.
TEST(LowessFit, PolynomialsOfTheFitDegreeAreReproduced) {
    struct Case {
        const char* name;
        int degree;
        double (*y)(double);
    } cases[] = {
        {"constant", 0, [](double) { return 2.5; }},
        {"line", 1, [](double x) { return 1.0 - 0.5 * x; }},
        {"parabola", 2, [](double x) { return 0.2 * x * x - x + 3.0; }},
    };
    const std::uint32_t n = 300;
    std::vector<float> xs(n), ys(n);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::uint32_t i = 0; i < n; ++i) {
            // Unsorted intensities, so the fit must sort them.
            xs[i] = static_cast<float>((i * 7919) % n) / 30.0f;
            ys[i] = static_cast<float>(c.y(xs[i]));
        }
        RefTable result;
        const auto rows = Iota(n);
        LowessFit(result, Values(ys), Values(xs), {}, 0.3f, -1.0f, c.degree, rows);
        for (std::uint32_t i = 0; i < n; ++i)
            ASSERT_NEAR(result.At(i).value, ys[i], 2e-3) << "row " << i;
    }
}

// Degree 0 gives every point of a block the block's one value, so the number of distinct fitted values is
// the number of blocks: n / step with step = n / 200 clamped to [1, 50].
TEST(LowessFit, BlockSizeFollowsThePointCount) {
    struct Case {
        std::uint32_t n;
        std::size_t blocks;
    } cases[] = {{150, 150}, {1000, 200}, {20000, 400}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<float> xs(c.n);
        for (std::uint32_t i = 0; i < c.n; ++i)
            xs[i] = static_cast<float>(i);
        RefTable result;
        const auto rows = Iota(c.n);
        LowessFit(result, Values(xs), Values(xs), {}, 0.3f, -1.0f, 0, rows);
        std::set<float> distinct;
        for (std::uint32_t i = 0; i < c.n; ++i)
            distinct.insert(result.At(i).value);
        EXPECT_EQ(distinct.size(), c.blocks);
    }
}

TEST(LowessFit, PredictionAndLowRows) {
    // Rows 0..9 fit a line; row 10 lies at minValue (a low row), row 11 is a prediction row inside the
    // range, row 12 a prediction row above the highest fitted intensity, row 13 has no ratio.
    std::vector<float> xs = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0.5f, 4.5f, 10.0f, 5.0f};
    std::vector<float> ys(xs.size());
    for (std::size_t i = 0; i < xs.size(); ++i)
        ys[i] = 2.0f * xs[i];
    RefTable ratio = Values(ys);
    ratio.Set(13, 0.0f, -1.0f);
    RefTable result;
    const std::vector<std::uint32_t> fit = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<std::uint32_t> predict = {11, 12, 13};
    LowessFit(result, ratio, Values(xs), predict, 0.6f, 0.5f, 1, fit);
    EXPECT_NEAR(result.At(10).value, 1.0, 1e-4);
    EXPECT_NEAR(result.At(11).value, 9.0, 1e-4);
    EXPECT_FALSE(result.At(12).IsPresent());
    EXPECT_FALSE(result.At(13).IsPresent());
}

TEST(LowessFit, DegreeOneWithOnePointFallsBackToTheMeanAndOtherDegreesFitZero) {
    RefTable mean;
    const auto rows = Iota(1);
    LowessFit(mean, Values({4}), Values({2}), {}, 0.5f, 0.0f, 1, rows);
    EXPECT_FLOAT_EQ(mean.At(0).value, 4.0f);
    RefTable zero;
    LowessFit(zero, Values({4, 5}), Values({2, 3}), {}, 0.5f, 0.0f, 5, Iota(2));
    EXPECT_EQ(zero.At(0), KElement(0, 0));
    EXPECT_EQ(zero.At(1), KElement(0, 0));
}

TEST(PrintTipGroups, GroupsInByteOrderAndTheMinimumSize) {
    const RowGroups groups = PrintTipGroups({"b", "a", "", "b", "a"});
    ASSERT_EQ(groups.size(), 3u);
    EXPECT_EQ(groups[0], (std::vector<std::uint32_t>{2}));
    EXPECT_EQ(groups[1], (std::vector<std::uint32_t>{1, 4}));
    EXPECT_EQ(groups[2], (std::vector<std::uint32_t>{0, 3}));

    std::vector<std::string> texts(250, "A");
    texts[17] = "B";
    EXPECT_EQ(ErrorOf([&] { PrintTipGroups(texts); }), std::string(kPrintTipTooSmallText) + "\n");
    texts[18] = "B";
    EXPECT_EQ(PrintTipGroups(texts).size(), 2u);
}

class LowessLayerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (LayerData* l : {&ratio, &intensity, &dest})
            l->Resize(8, 2);
        for (std::uint32_t r = 0; r < 8; ++r)
            for (std::uint32_t c = 0; c < 2; ++c) {
                intensity.At(r, c) = KElement(static_cast<float>(r + 1), 0);
                ratio.At(r, c) = KElement(3.0f + c, 0.25f);
                dest.At(r, c) = KElement(-9, 0);
            }
    }
    LayerData ratio, intensity, dest;
};

TEST_F(LowessLayerTest, ConstantRatiosNormaliseToZeroWithTheRatioError) {
    // Rows 4 and 7 are outside the subset: row 4 (intensity 5) is predicted, row 7 (intensity 8) lies
    // above the highest fitted intensity and gets no fit.
    const std::vector<std::uint32_t> subset = {0, 1, 2, 3, 5, 6};
    LowessLayer(dest, ratio, intensity, subset, 0.5f, 0.0f, 0, RowGroups{Iota(8)});
    for (std::uint32_t c = 0; c < 2; ++c) {
        for (std::uint32_t r = 0; r < 7; ++r) {
            SCOPED_TRACE(r);
            EXPECT_NEAR(dest.At(r, c).value, 0.0f, 1e-6f);
            EXPECT_FLOAT_EQ(dest.At(r, c).error, 0.25f);
        }
        EXPECT_EQ(dest.At(7, c), KElement::Absent());
    }
}

TEST_F(LowessLayerTest, RowsOfNoGroupKeepTheirPairs) {
    const std::vector<std::uint32_t> subset = {0, 1, 2, 3};
    LowessLayer(dest, ratio, intensity, subset, 0.5f, 0.0f, 5, RowGroups{subset});
    for (std::uint32_t r = 0; r < 4; ++r)
        EXPECT_EQ(dest.At(r, 1), KElement(4, 0.25f));
    for (std::uint32_t r = 4; r < 8; ++r)
        EXPECT_EQ(dest.At(r, 1), KElement(-9, 0));
}

TEST_F(LowessLayerTest, DiscardedLayers) {
    ratio.Discard();
    LowessLayer(dest, ratio, intensity, Iota(8), 0.5f, 0.0f, 0, RowGroups{Iota(8)});
    for (std::uint32_t r = 0; r < 8; ++r)
        EXPECT_EQ(dest.At(r, 0), KElement::Absent());
    dest.Discard();
    EXPECT_EQ(ErrorOf([&] { LowessLayer(dest, intensity, intensity, Iota(8), 0.5f, 0, 0, {}); }),
              std::string(kDiscardedLayerText) + "\n");
}

} // namespace
} // namespace script
