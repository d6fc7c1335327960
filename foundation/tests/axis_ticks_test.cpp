// Axis ticks: chosen steps, the handed-out ticks and labels, decade ticks, and ranges that must end at once.
#include "foundation/axis_ticks.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/crt_random.h"

namespace {

// Walks AxisTicks and LogAxisTicks from their first tick to their last and compares steps,
// positions and labels with worked values. Kind 2 marks a major tick, which carries a label.
// AxisTicks hands out positions as fractions of the range, 0 to 1, while LogAxisTicks gives values
// on the axis itself. Every walk in these tests has an upper limit on its ticks, so a range that
// would not end shows up as a failed count and not as a hanging test.
struct Tick {
    double position;
    int kind;
    std::string label;
};

// Takes ticks until NextTick reports the end or limit is reached; a result as long as limit
// therefore means that the walk did not end by itself. The label is kept for major ticks alone, so
// whatever the variable holds at a minor tick plays no part in a comparison.
std::vector<Tick> Collect(AxisTicks& t, std::size_t limit = 100000) {
    std::vector<Tick> out;
    double pos;
    int kind;
    std::string label;
    while (out.size() < limit && t.NextTick(pos, kind, label))
        out.push_back({pos, kind, kind == 2 ? label : std::string()});
    return out;
}

std::vector<std::string> MajorLabels(const std::vector<Tick>& ticks) {
    std::vector<std::string> out;
    for (const auto& t : ticks)
        if (t.kind == 2) out.push_back(t.label);
    return out;
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

TEST(AxisTicks, UnitRangeTakesStepTwoTenthsAndStopsBeforeOne) {
    AxisTicks t(0, 0);
    t.SetRange(0, 1);
    EXPECT_EQ(t.MinorsPerMajor(), 4);
    EXPECT_DOUBLE_EQ(t.MinorStep(), 0.05);
    const auto ticks = Collect(t);
    // Twenty additions of 0.05 overshoot 1 in double arithmetic, so the tick at 1 is not handed out.
    ASSERT_EQ(ticks.size(), 20u);
    EXPECT_EQ(MajorLabels(ticks), (std::vector<std::string>{"0", "0.2", "0.4", "0.6", "0.8"}));
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        EXPECT_NEAR(ticks[i].position, 0.05 * static_cast<double>(i), 1e-12);
        // A major step of 0.2 holds four minor steps of 0.05, so indices 0, 4, 8, 12 and 16 are
        // the majors.
        EXPECT_EQ(ticks[i].kind, i % 4 == 0 ? 2 : 1);
    }
}

TEST(AxisTicks, ConstructorWidensAndClamps) {
    AxisTicks t(0, 100);
    // The constructor moves both ends out by 0.01 here, unlike SetRange. That margin keeps the
    // tick at 100 inside the range: 0 to 100 in steps of 5 makes 21 ticks.
    EXPECT_DOUBLE_EQ(t.Minimum(), -0.01);
    EXPECT_DOUBLE_EQ(t.Maximum(), 100.01);
    EXPECT_EQ(t.MinorsPerMajor(), 4);
    EXPECT_DOUBLE_EQ(t.MinorStep(), 5);
    const auto ticks = Collect(t);
    ASSERT_EQ(ticks.size(), 21u);
    EXPECT_EQ(MajorLabels(ticks), (std::vector<std::string>{"0", "20", "40", "60", "80", "100"}));

    AxisTicks wide(-1e12, 1e12);
    EXPECT_EQ(wide.Minimum(), -1e10);
    EXPECT_EQ(wide.Maximum(), 1e10);

    AxisTicks flat(0, 0);
    // A range without width gives no step to work out, so the fixed pair of 5 minors of size 1 is
    // expected.
    flat.SetRange(3, 3);
    EXPECT_EQ(flat.MinorsPerMajor(), 5);
    EXPECT_EQ(flat.MinorStep(), 1);
}

TEST(AxisTicks, TickCountsFollowTheRequest) {
    AxisTicks t(0, 0);
    t.SetRange(0, 10);
    // The range divided by the count is taken up to a step of 1, 2 or 5 times a power of ten. A
    // count of 3 asks for 10 / 3 = 3.33 and gets 5, the same as a count of 2. A major step of 2 is
    // cut into 4 minors, steps of 1 and 5 into 5.
    struct Case {
        int n;
        double minor;
        int minors;
    } cases[] = {{5, 0.5, 4}, {10, 0.2, 5}, {2, 1, 5}, {20, 0.1, 5}, {3, 1, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        t.SetTickCount(c.n);
        EXPECT_DOUBLE_EQ(t.MinorStep(), c.minor);
        EXPECT_EQ(t.MinorsPerMajor(), c.minors);
    }
}

TEST(AxisTicks, Labels) {
    AxisTicks t(0, 0);
    std::string label;
    // The same value can read differently in two ranges: 0.0005 is 0.5% of 0.1 and becomes "0",
    // but 5% of 0.01 and stays "5e-4".
    struct Case {
        double lo, hi;
        int n;
        double value;
        const char* text;
    } cases[] = {
        {0, 25000, 5, 25000, "2.5e4"}, // major step 5000
        {0, 0.1, 5, 0.0005, "0"},      // at most 0.001 and below 1% of the range
        {0, 0.01, 5, 0.0005, "5e-4"},  // finer than the major step: no digits after the point
        {0, 1e6, 5, 123456, "1e5"},    // major step 200000: no digits after the point
        {0, 1, 5, 0.6000000000000001, "0.6"},
        {-20000, 0, 5, -12000, "-1.2e4"}, // major step 5000: one digit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        t.SetRange(c.lo, c.hi);
        t.SetTickCount(c.n);
        t.FormatLabel(c.value, label);
        EXPECT_EQ(label, c.text);
    }
}

TEST(AxisTicks, RandomRangesGiveOrderedTicksWithMajorsEveryFewMinors) {
    CrtRandom rng(2024);
    for (int round = 0; round < 300; ++round) {
        const double scale = std::pow(10.0, rng.Next() % 13 - 6);
        const double a = (rng.Next() - 16384) / 1000.0 * scale;
        const double b = a + (rng.Next() + 1) / 1000.0 * scale;
        const int n = 2 + rng.Next() % 9;
        SCOPED_TRACE(::testing::Message()
                     << "seed 2024 round " << round << " [" << a << ", " << b << "] n=" << n);
        AxisTicks t(0, 0);
        t.SetRange(a, b);
        t.SetTickCount(n);
        const auto ticks = Collect(t, 10000);
        // Reaching the limit would mean an endless walk, so this has to hold before the ticks are
        // judged.
        ASSERT_LT(ticks.size(), 10000u);
        ASSERT_FALSE(ticks.empty());
        const double relStep = t.MinorStep() / (b - a);
        // -1 stands for no major seen yet. The range may begin between two majors, so the distance
        // is checked from the second major on.
        int lastMajor = -1;
        for (std::size_t i = 0; i < ticks.size(); ++i) {
            EXPECT_GE(ticks[i].position, 0.0);
            EXPECT_LE(ticks[i].position, 1.0);
            if (i > 0) {
                // Positions are fractions of the range, so the step is scaled likewise; the small
                // absolute part allows for rounding when the step itself is tiny.
                EXPECT_NEAR(ticks[i].position - ticks[i - 1].position, relStep, 1e-6 * relStep + 1e-12);
            }
            if (ticks[i].kind == 2) {
                if (lastMajor >= 0) {
                    EXPECT_EQ(static_cast<int>(i) - lastMajor, t.MinorsPerMajor());
                }
                lastMajor = static_cast<int>(i);
                EXPECT_FALSE(ticks[i].label.empty());
            }
        }
        // The major step is 1, 2 or 5 times a power of ten.
        const double major = t.MinorStep() * t.MinorsPerMajor();
        // The 1e-9 guards the floor: if the logarithm of 1000 came out just under 3, the mantissa
        // would be 10 and not 1.
        const double mant = major / std::pow(10.0, std::floor(std::log10(major) + 1e-9));
        EXPECT_TRUE(std::fabs(mant - 1) < 1e-9 || std::fabs(mant - 2) < 1e-9 || std::fabs(mant - 5) < 1e-9)
            << mant;
    }
}

TEST(AxisTicks, NonFiniteAndDegenerateRangesEndAtOnce) {
    struct Case {
        const char* name;
        double lo, hi;
    } cases[] = {
        {"infinite maximum", 0, kInf}, {"infinite minimum", -kInf, 1}, {"both infinite", -kInf, kInf},
        {"NaN minimum", kNaN, 1},      {"NaN maximum", 0, kNaN},       {"empty range", 2, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AxisTicks t(0, 0);
        t.SetRange(c.lo, c.hi);
        EXPECT_LE(Collect(t, 10).size(), 1u);
        for (const auto& tick : Collect(t, 10))
            EXPECT_FALSE(std::isnan(tick.position));
    }
    // The constructor widens and clamps what it is given, so the same ranges may yield more than
    // one tick here; the walk just has to end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AxisTicks t(c.lo, c.hi);
        EXPECT_LT(Collect(t, 1000).size(), 1000u);
    }
    // A unit range at 1e15: the minor step of 0.05 is below the spacing of doubles there.
    AxisTicks t(0, 0);
    t.SetRange(1e15, 1e15 + 1);
    // Doubles near 1e15 lie 0.125 apart, so adding 0.05 rounds back to the same number and a loop
    // that relies on the sum growing would not end.
    EXPECT_LT(Collect(t, 1000).size(), 1000u);
}

TEST(LogAxisTicks, DecadeTicks) {
    struct Case {
        double lo, hi;
        std::vector<double> values;
        std::vector<std::string> majors;
    } cases[] = {
        {3,
         1000,
         {4,  5,  6,   7,   8,   9,   10,  20,  30,  40,  50,  60,  70,
          80, 90, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000},
         {"10", "100", "1000"}},
        // A low end on a decade starts below the next decade, not at itself.
        {1, 100, {2, 3, 4, 5, 6, 7, 8, 9, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100}, {"10", "100"}},
        {0.5, 20, {0.6, 0.7, 0.8, 0.9, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 20}, {"1", "10"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lo);
        LogAxisTicks t(c.lo, c.hi);
        ASSERT_TRUE(t.DecadeMode());
        std::vector<double> values;
        std::vector<std::string> majors;
        while (t.Next() && values.size() < 1000) {
            // Value is on the axis scale: from 3 the walk goes 4, 5 and so on to 10, then in tens
            // to 100, then in hundreds. The majors are the powers of ten.
            values.push_back(t.Value());
            if (t.Kind() == 2) majors.push_back(t.Label());
        }
        ASSERT_EQ(values.size(), c.values.size());
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(values[i], c.values[i], 1e-9 * c.values[i]);
        EXPECT_EQ(majors, c.majors);
    }
}

TEST(LogAxisTicks, NarrowOrNonPositiveRangesStayLinear) {
    // 20 is just four times 5, too narrow for decade ticks, yet Value still gives numbers between
    // 5 and 20 and not fractions.
    LogAxisTicks t(5, 20);
    EXPECT_FALSE(t.DecadeMode());
    std::vector<double> values;
    while (t.Next() && values.size() < 1000)
        values.push_back(t.Value());
    ASSERT_FALSE(values.empty());
    EXPECT_GE(values.front(), 5.0);
    EXPECT_LE(values.back(), 20.0);

    // Zero and negative ends have no logarithm, and the other ranges are infinite, not a number or
    // empty; all must fall back to linear ticks and still end.
    struct Case {
        double lo, hi;
    } cases[] = {{0, 100}, {-1, 100}, {1, kInf}, {kNaN, 10}, {10, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.lo << ".." << c.hi);
        LogAxisTicks l(c.lo, c.hi);
        EXPECT_FALSE(l.DecadeMode());
        int n = 0;
        while (l.Next() && n < 1000)
            ++n;
        EXPECT_LT(n, 1000);
    }
}
