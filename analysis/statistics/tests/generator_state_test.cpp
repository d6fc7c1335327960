// The program's own generator: its sequence, seeding rules, normal deviates and the uniformity of its
// shuffles.
#include "analysis/statistics/generator_state.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <vector>

using namespace statistics;

namespace {

TEST(GeneratorState, SequenceMatchesTheCombinedGenerator) {
    // Integer outputs of the combined generator, worked out independently with exact integer arithmetic
    // (data/README.md).
    struct Case {
        std::int32_t seed;
        std::int32_t expected[5];
    } cases[] = {
        {1, {612850790, 544082547, 200722134, 1306737071, 1940080159}},
        {12345, {58410101, 126600118, 513609066, 52290001, 246938288}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        GeneratorState g(c.seed);
        GeneratorState u(c.seed);
        for (const std::int32_t e : c.expected) {
            EXPECT_EQ(g.NextInt(), e);
            EXPECT_DOUBLE_EQ(u.Uniform(), e / 2147483563.0);
        }
    }
}

TEST(GeneratorState, SeedZeroNegativeAndUnseededAgree) {
    GeneratorState zero(0), one(1), minusOne(-1), unseeded;
    for (int i = 0; i < 100; ++i) {
        const std::int32_t v = one.NextInt();
        EXPECT_EQ(zero.NextInt(), v);
        EXPECT_EQ(minusOne.NextInt(), v);
        EXPECT_EQ(unseeded.NextInt(), v);
    }
}

TEST(GeneratorState, UniformStaysInsideTheOpenInterval) {
    GeneratorState g(987);
    for (int i = 0; i < 200000; ++i) {
        const double u = g.Uniform();
        ASSERT_GT(u, 0.0);
        ASSERT_LE(u, GeneratorState::kLargestUniform);
    }
}

TEST(GeneratorState, TwoGaussiansUseOneAcceptedPair) {
    GeneratorState g(4242), reference(4242);
    const double first = g.Gaussian();
    const double second = g.Gaussian();
    // Polar method by hand on the same stream: reject pairs outside the unit disc.
    double v1 = 0, v2 = 0, rsq = 0;
    do {
        v1 = 2 * reference.Uniform() - 1;
        v2 = 2 * reference.Uniform() - 1;
        rsq = v1 * v1 + v2 * v2;
    } while (rsq >= 1 || rsq == 0);
    const double factor = std::sqrt(-2 * std::log(rsq) / rsq);
    EXPECT_DOUBLE_EQ(first, v2 * factor);
    EXPECT_DOUBLE_EQ(second, v1 * factor);
    // Nothing more was drawn: both streams continue alike.
    EXPECT_EQ(g.NextInt(), reference.NextInt());
}

TEST(GeneratorState, GaussianMomentsAreStandard) {
    GeneratorState g(77);
    const int n = 200000;
    double sum = 0, squares = 0;
    for (int i = 0; i < n; ++i) {
        const double v = g.Gaussian();
        sum += v;
        squares += v * v;
    }
    // Standard errors: 1/sqrt(n) for the mean, sqrt(2/n) for the variance; 5 of them as margin.
    EXPECT_NEAR(sum / n, 0.0, 5.0 / std::sqrt(n));
    EXPECT_NEAR(squares / n, 1.0, 5.0 * std::sqrt(2.0 / n));
}

// Chi-square statistic of observed counts against equal expected counts.
double ChiSquare(const std::vector<int>& counts, int total) {
    const double expected = static_cast<double>(total) / counts.size();
    double chi = 0;
    for (const int c : counts)
        chi += (c - expected) * (c - expected) / expected;
    return chi;
}

TEST(GeneratorState, ShuffleVisitsEveryArrangementEquallyOften) {
    // All 24 orders of 4 elements; the 0.1 % point of chi-square with 23 degrees of freedom is 49.73.
    GeneratorState g(2024);
    std::map<std::vector<int>, int> seen;
    const int runs = 48000;
    std::vector<int> v(4);
    for (int r = 0; r < runs; ++r) {
        std::iota(v.begin(), v.end(), 0);
        ShuffleIndices(v, g);
        ++seen[v];
    }
    ASSERT_EQ(seen.size(), 24u);
    std::vector<int> counts;
    for (const auto& [order, count] : seen)
        counts.push_back(count);
    EXPECT_LT(ChiSquare(counts, runs), 49.73);
}

TEST(GeneratorState, SuccessiveShufflesAreIndependent) {
    // Shuffling the previous order again must not repeat one fixed rearrangement: the pair (first order,
    // second order) of 3 elements takes all 36 combinations about equally often (0.1 % point for 35
    // df: 66.62).
    GeneratorState g(99);
    std::map<std::pair<std::vector<int>, std::vector<int>>, int> seen;
    const int runs = 36000;
    for (int r = 0; r < runs; ++r) {
        std::vector<int> v{0, 1, 2};
        ShuffleIndices(v, g);
        const std::vector<int> first = v;
        ShuffleIndices(v, g);
        ++seen[{first, v}];
    }
    ASSERT_EQ(seen.size(), 36u);
    std::vector<int> counts;
    for (const auto& [pair, count] : seen)
        counts.push_back(count);
    EXPECT_LT(ChiSquare(counts, runs), 66.62);
}

TEST(GeneratorState, UniformIndexCoversItsRange) {
    GeneratorState g(5);
    std::vector<int> counts(7, 0);
    const int runs = 70000;
    for (int r = 0; r < runs; ++r) {
        const std::uint32_t k = g.UniformIndex(7);
        ASSERT_LT(k, 7u);
        ++counts[k];
    }
    // 0.1 % point of chi-square with 6 degrees of freedom: 22.46.
    EXPECT_LT(ChiSquare(counts, runs), 22.46);
    EXPECT_EQ(g.UniformIndex(1), 0u);
}

TEST(GeneratorState, ShortArraysStayUnchanged) {
    GeneratorState g(3);
    std::vector<int> empty, one{42};
    ShuffleIndices(empty, g);
    ShuffleIndices(one, g);
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(one, std::vector<int>{42});
}

} // namespace
