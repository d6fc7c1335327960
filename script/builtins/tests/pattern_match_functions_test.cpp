// Tests of the pattern matching functions against hand-computed scores.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "builtins_test_support.h"
#include "script/builtins/pattern_match_functions.h"

using session::KSubsetAccess;
using session::RegisterSessionTypes;

namespace {

using testing_support::ErrorOf;
using testing_support::ExpectElements;
using testing_support::kAbsent;
using testing_support::ResultOf;
using testing_support::Values;
using testing_support::Vector;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct PatternEnvironment : testing_support::DataEnvironment {
    PatternEnvironment() { script::RegisterPatternMatchFunctions(builtins); }
    RefTable Vec(const std::string& text) { return ResultOf<RefTable>(*this, text); }
};

TEST(PatternMatchTest, UnweightedScoresScaledByTheLayerRange) {
    PatternEnvironment env;
    // Values of the subset range from 0 to 10.
    env.DeclareLayer("l", {{1, 2, 3}, {0, 10, 5}, {7, 7, 7}});
    env.DeclareSubset("s", {0, 1}, {0, 1, 2});
    env.DeclareVector("p", Values({2, 3, 4}));
    // Row 0: every d is -1, D = -0.1. Row 1: d = (-2, 7, 1), ΣD² = 0.54. Row 2 is outside the subset.
    ExpectElements(env.Vec("RowMatchPatternUnweighted(p, l, s, 0, 0)"), {{0.1f, 0}, {std::sqrt(0.18f), 0}});
}

TEST(PatternMatchTest, StandardisedProfilesMatchExactly) {
    PatternEnvironment env;
    env.DeclareLayer("l", {{2, 4, 6}, {1, 3, 3}});
    env.DeclareSubset("s", {0, 1}, {0, 1, 2});
    env.DeclareVector("p", Values({1, 2, 3}));
    const RefTable r = env.Vec("RowMatchPatternUnweighted(p, l, s, 1, 1)");
    ASSERT_EQ(r.Count(), 2u);
    EXPECT_NEAR(r.Elements()[0].value, 0.0f, 1e-6f);
    // Row 1 standardised: mean 7/3, rms sqrt(8/9) -> (-1.414, 0.707, 0.707) against (-1.225, 0, 1.225).
    const double rx[] = {-4.0 / 3, 2.0 / 3, 2.0 / 3}, rp[] = {-1, 0, 1};
    double sum = 0;
    for (int c = 0; c < 3; ++c) {
        const double d = rx[c] / std::sqrt(8.0 / 9) - rp[c] / std::sqrt(2.0 / 3);
        sum += d * d;
    }
    EXPECT_NEAR(r.Elements()[1].value, std::sqrt(sum / 3), 1e-5);
}

TEST(PatternMatchTest, MeansAndRmsValuesAreSeparateSwitches) {
    PatternEnvironment env;
    env.DeclareLayer("l", {{1, 3}, {1, 2}});
    env.DeclareSubset("s", {0}, {0, 1});
    env.DeclareVector("p", Values({11, 13}));
    env.DeclareVector("q", Values({1, 2}));
    // Means only: (-1, 1) against (-1, 1), and the scale of range 2 does not matter.
    ExpectElements(env.Vec("RowMatchPatternUnweighted(p, l, s, 1, 0)"), {{0, 0}});
    // RMS values only, taken around 0: (1, 3) / sqrt(5) against (1, 2) / sqrt(2.5), scale 1.
    const double d0 = 1 / std::sqrt(5.0) - 1 / std::sqrt(2.5), d1 = 3 / std::sqrt(5.0) - 2 / std::sqrt(2.5);
    ExpectElements(env.Vec("RowMatchPatternUnweighted(q, l, s, 0, 1)"),
                   {{static_cast<float>(std::sqrt((d0 * d0 + d1 * d1) / 2)), 0}});
}

TEST(PatternMatchTest, WeightedAndSignificance) {
    struct Case {
        const char* name;
        const char* script;
        std::vector<KElement> expected;
    } cases[] = {
        // Errors 0 in both bounds: t = 0, so every D with d != 0 is 100 and the others 0.
        {"no band", "RowMatchPatternWeighted(zeroLow, zeroHigh, l, s, 0, 0)", {{100, 0}, {0, 0}}},
        // t = (1 + 1) / 2 = 1 and d = -1, +1 in row 0: ΣD² = 2 over m = 2 -> 100 (1 - 1/e).
        {"significance",
         "RowMatchPatternSignificance(low, high, l, s, 0, 0)",
         {{static_cast<float>(100 * (1 - std::exp(-1.0))), 0}, {0, 0}}},
        {"weighted", "RowMatchPatternWeighted(low, high, l, s, 0, 0)", {{1, 0}, {0, 0}}},
        // The second upper bound is absent: only the first position counts.
        {"absent upper bound", "RowMatchPatternWeighted(low, gap, l, s, 0, 0)", {{1, 0}, {0, 0}}},
        {"absent upper bound significance",
         "RowMatchPatternSignificance(low, gap, l, s, 0, 0)",
         {{static_cast<float>(100 * std::erf(std::sqrt(0.5))), 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PatternEnvironment env;
        env.DeclareLayer("l", {{4, 6}, {5, 5}});
        env.DeclareSubset("s", {0, 1}, {0, 1});
        env.DeclareVector("zeroLow", Values({5, 5}));
        env.DeclareVector("zeroHigh", Values({5, 5}));
        env.DeclareVector("low", Vector({{5, 1}, {5, 1}}));
        env.DeclareVector("high", Vector({{6, 1}, {6, 1}}));
        env.DeclareVector("gap", Vector({{6, 1}, kAbsent}));
        ExpectElements(env.Vec(c.script), c.expected);
    }
}

TEST(PatternMatchTest, PatternIsIndexedBySessionPositions) {
    PatternEnvironment env;
    env.DeclareLayer("l",
                     {{0, 0, 0, 1, 0, 2, 0, 3}, {9, 9, 9, 9, 9, 9, 9, 9}, {0, 0, 0, kNaN, 0, kNaN, 0, kNaN}});
    env.DeclareSubset("s", {0, 2}, {3, 5, 7});
    // Only P(3), P(5), P(7) are read; the others would spoil the score.
    env.DeclareVector("p", Vector({{50, 0}, {50, 0}, {50, 0}, {2, 0}, {50, 0}, {3, 0}, {50, 0}, {4, 0}}));
    // Range of the subset: 1 to 3. Row 1 is outside the subset, row 2 has no present value there.
    ExpectElements(env.Vec("RowMatchPatternUnweighted(p, l, s, 0, 0)"), {{0.5f, 0}});
}

TEST(PatternMatchTest, ColumnFormsScoreColumnsAgainstRowPattern) {
    PatternEnvironment env;
    env.DeclareLayer("l", {{1, 5, 0}, {2, 5, 0}, {3, 8, 0}});
    env.DeclareSubset("s", {0, 1, 2}, {1, 0});
    env.DeclareVector("p", Values({1, 2, 3}));
    // Column 1 (5, 5, 8) centred and scaled against the pattern; column 0 matches exactly.
    const double rx[] = {-1, -1, 2}, rp[] = {-1, 0, 1};
    double sum = 0;
    for (int r = 0; r < 3; ++r) {
        const double d = rx[r] / std::sqrt(2.0) - rp[r] / std::sqrt(2.0 / 3);
        sum += d * d;
    }
    ExpectElements(env.Vec("ColMatchPatternUnweighted(p, l, s, 1, 1)"),
                   {{0, 0}, {static_cast<float>(std::sqrt(sum / 3)), 0}});
}

TEST(PatternMatchTest, DegenerateSpreadsStayFinite) {
    PatternEnvironment env;
    env.DeclareLayer("l", {{4, 4, 4}, {1, 2, 3}});
    env.DeclareSubset("s", {0, 1}, {0, 1, 2});
    env.DeclareVector("p", Values({1, 2, 3}));
    env.DeclareVector("flat", Values({2, 2, 2}));
    // A constant row keeps RMS 1: centred it is (0, 0, 0) against (-1.22, 0, 1.22).
    const RefTable r = env.Vec("RowMatchPatternUnweighted(p, l, s, 1, 1)");
    ASSERT_EQ(r.Count(), 2u);
    EXPECT_NEAR(r.Elements()[0].value, std::sqrt(1.0f), 1e-5f);
    // A constant layer range gives scale 1.
    env.DeclareLayer("c", {{4, 4, 4}});
    env.DeclareSubset("one", {0}, {0, 1, 2});
    ExpectElements(env.Vec("RowMatchPatternUnweighted(flat, c, one, 0, 0)"), {{2, 0}});
}

TEST(PatternMatchTest, Errors) {
    PatternEnvironment env;
    env.DeclareLayer("l", {{1, 2}});
    env.DeclareSubset("s", {0}, {0, 3});
    env.DeclareVector("p", Values({1, 2}));
    EXPECT_EQ(ErrorOf([&] { env.Run("RowMatchPatternUnweighted(p, l, s, 0, 0)"); }),
              "Overflow error: you tried to access beyond  the last column number 2.\n");
    env.Declare(script::GetType<KSubsetAccess>(), "fresh");
    EXPECT_EQ(ErrorOf([&] { env.Run("RowMatchPatternUnweighted(p, l, fresh, 0, 0)"); }),
              "You are using an uninitialized subset!\n");
}

TEST(PatternMatchTest, Declarations) {
    script::FunctionTable table;
    RegisterSessionTypes();
    script::RegisterPatternMatchFunctions(table);
    std::vector<std::string> signatures;
    for (const auto& f : table.Functions()) {
        signatures.push_back(f->GetSignature());
        const auto c = f->GetCategories();
        ASSERT_EQ(c.size(), 2u);
        EXPECT_EQ(c[1].id, script::kCategoryStatistics);
    }
    ASSERT_EQ(signatures.size(), 6u);
    EXPECT_NE(
        std::find(signatures.begin(), signatures.end(),
                  "ColMatchPatternSignificance(vector 'lower', vector 'upper', layer 'l', subset 's', bool "
                  "'average', bool 'RMS');"),
        signatures.end());
}

} // namespace
