// Multiple-testing corrections on a table of p-values worked out by hand.
#include "analysis/statistics/multiple_testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace statistics;

namespace {

// Checks AdjustPValues for seven corrections on families small enough to work out on paper.
// Present turns plain floats into a family, and ExpectAdjusted runs one correction and compares
// the result entry by entry, reading kAbsent in the expected list as a result that must be absent.
// Later tests turn to tiny p-values, absent and NaN entries, the cap at one, empty families and
// the order of the results.
constexpr float kAbsent = -1.0f; // marks an absent expected value in the tables

std::vector<FamilyPValue> Present(std::initializer_list<float> values) {
    std::vector<FamilyPValue> family;
    for (const float v : values)
        family.push_back({v, true});
    return family;
}

void ExpectAdjusted(Correction c, const std::vector<FamilyPValue>& family,
                    const std::vector<float>& expected) {
    const std::vector<FamilyPValue> adjusted = AdjustPValues(c, family);
    // Fatal on a mismatch, because the loop indexes both vectors up to expected.size().
    ASSERT_EQ(adjusted.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        if (expected[i] == kAbsent) {
            EXPECT_FALSE(adjusted[i].present);
        } else {
            EXPECT_TRUE(adjusted[i].present);
            EXPECT_NEAR(adjusted[i].value, expected[i], 2e-6f);
        }
    }
}

TEST(MultipleTesting, ThreePValuesByHand) {
    // p = 0.01, 0.04, 0.03 (m = 3); sorted positions 0, 2, 1.
    const auto family = Present({0.01f, 0.04f, 0.03f});
    // Holm multiplies the sorted values 0.01, 0.03, 0.04 by 3, 2, 1 to 0.03, 0.06, 0.04, and a
    // running maximum lifts the last to 0.06. BH starts from 0.03, 0.045, 0.04, and a running
    // minimum from the largest down lowers 0.045 to 0.04.
    struct Case {
        const char* name;
        Correction correction;
        std::vector<float> expected;
    } cases[] = {
        {"Bonferroni", Correction::Bonferroni, {0.03f, 0.12f, 0.09f}},
        {"Sidak", Correction::Sidak, {1 - 0.970299f, 1 - 0.884736f, 1 - 0.912673f}},
        {"Holm", Correction::Holm, {0.03f, 0.06f, 0.06f}},
        // 1 - 0.99³, then max(1 - 0.97², 1 - 0.96).
        {"StepDownSidak", Correction::StepDownSidak, {0.029701f, 0.0591f, 0.0591f}},
        {"Hochberg", Correction::StepupHochberg, {0.03f, 0.04f, 0.04f}},
        {"BH", Correction::BhFdr, {0.03f, 0.04f, 0.04f}},
        // c = 11/6: 0.04 c, min(0.045 c, 0.04 c), 0.03 c.
        {"BY", Correction::ByFdr, {0.055f, 0.04f * 11 / 6, 0.04f * 11 / 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectAdjusted(c.correction, family, c.expected);
    }
}

TEST(MultipleTesting, SidakKeepsTheStrongestGenes) {
    // In single precision 1 - p is 1 below 6e-8, so the strongest genes came out as 0 (numpy's
    // -expm1(m log1p(-p)) gives the expected values; see data/README.md).
    const auto family = Present({1e-8f, 3e-7f, 0.5f});
    const auto sidak = AdjustPValues(Correction::Sidak, family);
    const auto stepDown = AdjustPValues(Correction::StepDownSidak, family);
    // Sidak uses the exponent 3 throughout, so 0.5 becomes 1 - 0.5³ = 0.875; step-down uses 3, 2,
    // 1, so it stays 0.5.
    const double expectedSidak[] = {2.99999997e-08, 8.99999730e-07, 0.875};
    const double expectedStepDown[] = {2.99999997e-08, 5.99999910e-07, 0.5};
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The tolerance is relative: the absolute 2e-6 of ExpectAdjusted would accept 0 for the
        // first two genes.
        EXPECT_NEAR(sidak[i].value, expectedSidak[i], 1e-6 * expectedSidak[i]);
        EXPECT_NEAR(stepDown[i].value, expectedStepDown[i], 1e-6 * expectedStepDown[i]);
    }
}

TEST(MultipleTesting, AbsentValuesCountInTheFamilyButStayAbsent) {
    // m = 4 with the second value absent (stored 0.02, so it sorts second).
    const std::vector<FamilyPValue> family{{0.01f, true}, {0.02f, false}, {0.03f, true}, {0.04f, true}};
    ExpectAdjusted(Correction::Bonferroni, family, {0.04f, kAbsent, 0.12f, 0.16f});
    // The absent entry uses up factor 3: 0.01 · 4 = 0.04, 0.03 · 2 = 0.06, and 0.04 · 1 is lifted
    // to 0.06.
    ExpectAdjusted(Correction::Holm, family, {0.04f, kAbsent, 0.06f, 0.06f});
    ExpectAdjusted(Correction::BhFdr, family, {0.04f, kAbsent, 0.04f, 0.04f});
    // Present flags the NaN as present, yet it must come out absent while still counting in m = 3.
    // It ranks behind 0.02, which gets 0.02 · 2 = 0.04; ranked before it, the result would be
    // 0.03.
    std::vector<FamilyPValue> withNaN = Present({0.01f, std::nanf(""), 0.02f});
    ExpectAdjusted(Correction::Holm, withNaN, {0.03f, kAbsent, 0.04f});
}

TEST(MultipleTesting, CappedAtOneAndEmptyFamilies) {
    ExpectAdjusted(Correction::Bonferroni, Present({0.5f, 0.1f, 0.9f, 0.2f}), {1.0f, 0.4f, 1.0f, 0.8f});
    // With m = 2, c = 1.5: 0.9 · 1.5 = 1.35 and 0.8 · 2 · 1.5 = 2.4 both exceed one.
    ExpectAdjusted(Correction::ByFdr, Present({0.9f, 0.8f}), {1.0f, 1.0f});
    for (const Correction c : {Correction::Sidak, Correction::Holm, Correction::ByFdr})
        EXPECT_TRUE(AdjustPValues(c, {}).empty());
}

TEST(MultipleTesting, StepwiseResultsAreMonotoneInTheRawOrder) {
    // The two 0.04 values tie, and the strict comparison below leaves that pair out.
    const auto family = Present({0.2f, 0.001f, 0.04f, 0.013f, 0.5f, 0.0099f, 0.3f, 0.04f});
    for (const Correction c : {Correction::Holm, Correction::StepDownSidak, Correction::StepupHochberg,
                               Correction::BhFdr, Correction::ByFdr}) {
        const auto adjusted = AdjustPValues(c, family);
        for (std::size_t a = 0; a < family.size(); ++a)
            for (std::size_t b = 0; b < family.size(); ++b) {
                if (family[a].value < family[b].value) {
                    EXPECT_LE(adjusted[a].value, adjusted[b].value) << int(c) << ' ' << a << ' ' << b;
                }
                EXPECT_GE(adjusted[a].value, family[a].value) << int(c);
            }
    }
}

} // namespace
