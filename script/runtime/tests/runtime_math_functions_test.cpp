// Tests of the mathematics functions against values worked out by hand or taken from tables (see the
// comments of each case).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "library_test_support.h"
#include "script/runtime/runtime_math_functions.h"

namespace {

using testing_support::RuntimeEnvironment;

float Value(RuntimeEnvironment& env, const std::string& call) {
    env.Run("x = " + call);
    return env.Value<float>("x");
}

TEST(MathTest, ValuesAgainstIndependentReferences) {
    RuntimeEnvironment env;
    env.Declare("float x");
    struct Case {
        const char* call;
        double expected;
    } cases[] = {
        {"Angle(0.0, 1.0)", M_PI / 2},
        {"Angle(-1.0, 0.0)", M_PI},
        {"Angle(1.0, -1.0)", -M_PI / 4},
        {"Fact(5)", 120},
        {"Fact(12)", 479001600},
        // 34! = 2.9523279903960414e38, just below the largest float.
        {"Fact(34)", 2.9523279903960414e38},
        // erf(1) from tables.
        {"Erf(1.0)", 0.8427007929497149},
        {"Erf(-1.0)", -0.8427007929497149},
        {"Erf(0.0)", 0},
        // P(2, 3) = 1 - e^-3 (1 + 3).
        {"IncomplGamma(2.0, 3.0)", 1 - 4 * std::exp(-3.0)},
        {"IncomplGamma(1.0, 0.0)", 0},
        // I_0.4(2, 3) = sum over j = 2..4 of C(4, j) 0.4^j 0.6^(4-j) = 0.3456 + 0.1536 + 0.0256.
        {"IncomplBeta(2.0, 3.0, 0.4)", 0.5248},
        {"IncomplBeta(2.0, 3.0, 1.0)", 1},
        // Two degrees of freedom: 1 - e^(-x/2).
        {"ChiSqTest(2, 3.0)", 1 - std::exp(-1.5)},
        // t(0.975, 10) = 2.228139 from tables: |t| below it with probability 0.95, and F = t² with (1, 10).
        {"TTest(10.0, 2.228139)", 0.95},
        {"Ftest(1.0, 10.0, 4.964603)", 0.05},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_NEAR(Value(env, c.call), c.expected, std::abs(c.expected) * 2e-6 + 1e-6);
    }
    EXPECT_EQ(Value(env, "Fact(35)"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(Value(env, "Fact(99)"), std::numeric_limits<float>::infinity());
}

TEST(MathTest, ArgumentErrors) {
    RuntimeEnvironment env;
    struct Case {
        const char* call;
        const char* error;
    } cases[] = {
        {"Fact(0)", "fact: invalid argument\n"},
        {"Fact(100)", "fact: invalid argument\n"},
        {"IncomplGamma(0.0, 1.0)", "Incomplete Gamma function: invalid argument(s)\n"},
        {"IncomplGamma(1.0, -1.0)", "Incomplete Gamma function: invalid argument(s)\n"},
        {"IncomplBeta(1.0, 1.0, 1.5)", "Incomplete Beta function: invalid argument(s)\n"},
        {"IncomplBeta(1.0, 1.0, -0.5)", "Incomplete Beta function: invalid argument(s)\n"},
        {"ChiSqTest(3, -1.0)", "ChiSqTest: invalid argument\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.call);
        EXPECT_EQ(env.Error(c.call), c.error);
    }
}

TEST(MathTest, RandomDeviatesLieStrictlyInsideTheUnitInterval) {
    RuntimeEnvironment env;
    env.Declare("float x");
    float previous = -1;
    int repeats = 0;
    for (int i = 0; i < 2000; ++i) {
        const float v = Value(env, "Random()");
        ASSERT_GT(v, 0.0f);
        ASSERT_LT(v, 1.0f);
        repeats += v == previous;
        previous = v;
    }
    EXPECT_LT(repeats, 3);
    EXPECT_TRUE(std::isfinite(Value(env, "GaussRandom()")));
}

// Sessions made on other threads refill the table while scripts read it.
TEST(MathTest, TheFactorialTableIsSharedSafely) {
    RuntimeEnvironment first;
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&wrong, t] {
            for (int i = 0; i < 200; ++i) {
                if (t % 2) {
                    RuntimeEnvironment env;
                } else if (script::FactorialEntry(10) != 3628800.0f) {
                    ++wrong;
                }
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

} // namespace
