// Tests of the clipping functions: the percentage walks over hand-made histograms, and the functions over a
// layer.
#include <gtest/gtest.h>

#include <limits>

#include "builtin_test_support.h"
#include "script/builtins/layer_clip_functions.h"

namespace script {
namespace {

using testing_support::ErrorOf;
using testing_support::LayerCalculator;

// A histogram of `cells` cells over [0, 499] (so bin b's bound is b) with the given bins.
ClipHistogram Bins(std::initializer_list<std::pair<int, std::uint32_t>> values, std::uint32_t missing,
                   double cells, std::initializer_list<std::pair<int, std::uint32_t>> errors = {}) {
    ClipHistogram h;
    h.valueBins.assign(ClipHistogram::kBins + 1, 0);
    h.errorBins.assign(ClipHistogram::kBins + 1, 0);
    for (auto [b, n] : values)
        h.valueBins[b] = n;
    for (auto [b, n] : errors)
        h.errorBins[b] = n;
    h.valueBins[ClipHistogram::kBins] = missing;
    h.min = 0.0f;
    h.max = 499.0f;
    h.errorMax = 499.0f;
    h.cells = cells;
    return h;
}

TEST(ClipWalks, Top) {
    // 10 cells: 10 % missing, 20 % in bin 400, the rest low.
    const ClipHistogram h = Bins({{10, 7}, {400, 2}}, 1, 10);
    EXPECT_EQ(TopWalk(h, 95.0f).upper, 499.0f) << "R starts at 90, nothing removed";
    EXPECT_EQ(TopWalk(h, 95.0f).lower, -1.0f);
    EXPECT_EQ(TopWalk(h, 80.0f).upper, 399.0f) << "bin 400 removed";
    EXPECT_EQ(TopWalk(h, 70.0f).upper, 399.0f) << "R = p stops";
    EXPECT_EQ(TopWalk(h, 65.0f).upper, 9.0f) << "down to bin 10";
    // Every bin removed: the walk ends at -1, read as a bound above every value.
    EXPECT_GT(TopWalk(h, -1.0f).upper, 4.0e9f);
}

TEST(ClipWalks, BottomAndBothEnds) {
    const ClipHistogram h = Bins({{0, 1}, {5, 2}, {450, 1}, {498, 5}}, 1, 10);
    EXPECT_EQ(BottomWalk(h, 95.0f).lower, 0.0f);
    EXPECT_EQ(BottomWalk(h, 80.0f).lower, 1.0f) << "bin 0 removed";
    EXPECT_EQ(BottomWalk(h, 70.0f).lower, 6.0f) << "bins 0..5 removed";
    EXPECT_EQ(BottomWalk(h, 70.0f).upper, 500.0f);
    // Both ends: the sparser end goes first.
    const ClipHistogram sparseTop = Bins({{0, 2}, {100, 1}, {400, 1}, {498, 1}}, 0, 5);
    struct Case {
        float p;
        float lower, upper;
    } cases[] = {{80, 0, 497}, {60, 0, 399}, {40, 0, 99}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.p);
        const ClipBounds b = TwoSidedWalk(sparseTop, c.p);
        EXPECT_EQ(b.lower, c.lower);
        EXPECT_EQ(b.upper, c.upper);
    }
    // Equal ends trim the low end.
    const ClipBounds tie = TwoSidedWalk(Bins({{1, 1}, {498, 1}}, 0, 2), 50.0f);
    EXPECT_EQ(tie.lower, 2.0f);
    EXPECT_EQ(tie.upper, 498.0f);
}

TEST(ClipWalks, ErrorsAndEmptySubsets) {
    const ClipHistogram h = Bins({{0, 10}}, 0, 10, {{0, 5}, {200, 5}});
    EXPECT_EQ(ErrorWalk(h, 50.0f).upper, 199.0f);
    EXPECT_EQ(ErrorWalk(h, 50.0f).lower, 0.0f);
    // Every error bin removed: a bound below every error.
    EXPECT_LT(ErrorWalk(h, -1.0f).upper, 0.0f);
    const ClipHistogram empty = Bins({}, 0, 0);
    for (auto walk : {&TopWalk, &BottomWalk, &TwoSidedWalk, &ErrorWalk}) {
        const ClipBounds b = walk(empty, 50.0f);
        EXPECT_EQ(b.lower, -std::numeric_limits<float>::infinity());
        EXPECT_EQ(b.upper, std::numeric_limits<float>::infinity());
    }
}

// A 10 x 10 layer of values 0 .. 99 with error r / 10, the last cell missing; the subset is the layer.
class LayerClipTest : public ::testing::Test {
public:
    void TestBody() override {}
    LayerClipTest() : calc(10, 10) {
        calc.Layer("l", [](std::uint32_t r, std::uint32_t c) {
            if (r == 9 && c == 9) return KElement::Absent();
            return KElement(static_cast<float>(10 * r + c), static_cast<float>(r) / 10.0f);
        });
        calc.Layer("d");
        calc.SubsetOf("s");
        calc.EmptySubset("none");
    }
    std::string Run(const std::string& text) {
        std::string out;
        const std::string error = ErrorOf([&] { out = calc.Run(text); });
        return error.empty() ? out : error;
    }
    int Count(bool (*test)(const KElement&)) {
        int n = 0;
        for (const KElement& m : calc.LayerNamed("d").Pairs())
            if (test(m)) ++n;
        return n;
    }
    LayerCalculator calc;
};

TEST_F(LayerClipTest, FixedBounds) {
    EXPECT_EQ(Run("ClipValue(d, l, 10.0, 20.0, true)"), "0");
    EXPECT_EQ(Count([](const KElement& m) { return m.IsPresent(); }), 11);
    EXPECT_EQ(Run("ClipValue(d, l, 10.0, 20.0, false); GetDataVal(d, 10, 1)"), "20");
    EXPECT_EQ(Run("ClipValue(d, l, 50.0, 40.0, true)"), "0");
    EXPECT_EQ(Count([](const KElement& m) { return m.IsPresent(); }), 0) << "min above max clips everything";
    EXPECT_EQ(Run("ClipError(d, l, 0.0, 0.45, false); GetDataElement(d, 8, 1)"), "(70,0.45)");
}

TEST_F(LayerClipTest, PercentOfTheSubset) {
    // 99 present values spread evenly: keeping 90 % trims the top tenth of the range.
    Run("ClipValuePercentTop(d, l, s, 90.0, true)");
    const int kept = Count([](const KElement& m) { return m.IsPresent(); });
    EXPECT_GE(kept, 88);
    EXPECT_LE(kept, 91);
    EXPECT_EQ(Run("ClipValuePercentTop(d, l, s, 90.0, false); GetDataVal(d, 10, 9) < 91.0"), "true");
    // 1 % missing: keeping 99.5 % removes nothing.
    Run("ClipValuePercentTop(d, l, s, 99.5, true)");
    EXPECT_EQ(Count([](const KElement& m) { return m.IsPresent(); }), 99);
    Run("ClipValuePercentBottom(d, l, s, 90.0, true)");
    EXPECT_EQ(Run("IsDefined(GetDataElement(d, 1, 1)) or not IsDefined(GetDataElement(d, 5, 5))"), "false");
    Run("ClipValuePercent(d, l, s, 80.0, true)");
    EXPECT_EQ(Run("IsDefined(GetDataElement(d, 1, 1)) or IsDefined(GetDataElement(d, 10, 9))"), "false");
    // Errors: missing pairs stay missing; errors below the bound are kept.
    Run("ClipErrorPercent(d, l, s, 50.0, false)");
    EXPECT_EQ(Run("GetDataErr(d, 10, 10)"), "-1");
    EXPECT_EQ(Run("GetDataErr(d, 2, 1)"), "0.1");
    EXPECT_EQ(Run("GetDataErr(d, 10, 1) < 0.9"), "true");
    // An empty subset gives no bounds: everything is copied.
    Run("ClipErrorPercent(d, l, none, 50.0, true)");
    EXPECT_EQ(Count([](const KElement& m) { return m.IsPresent(); }), 99);
}

} // namespace
} // namespace script
