// Order statistics against a sorted copy, also with duplicates and NaNs among the values.
#include "foundation/select_nth.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "foundation/crt_random.h"

// Compares SelectNth and Median with answers known from sorting. SelectNth takes a zero-based rank
// and reorders the array it works on, so each rank gets a fresh copy and the copy is checked for
// lost or changed values afterwards. The fixed seed makes a failing round repeatable.
TEST(SelectNth, AgreesWithASortedCopy) {
    CrtRandom rng(777);
    for (int round = 0; round < 300; ++round) {
        const std::size_t n = 1 + static_cast<std::size_t>(rng.Next() % 40);
        std::vector<double> v(n);
        // Few distinct values, so duplicates are common.
        for (double& x : v)
            x = rng.Next() % 7 - 3;
        std::vector<double> sorted = v;
        std::sort(sorted.begin(), sorted.end());
        for (std::size_t k = 0; k < n; ++k) {
            std::vector<double> w = v;
            ASSERT_EQ(SelectNth(k, n, w.data()), sorted[k]) << "seed 777 round " << round << " k " << k;
            std::sort(w.begin(), w.end());
            ASSERT_EQ(w, sorted); // only reordered
        }
    }
    double one = 4;
    // Rank 1 is past the end of a single value, and the answer is NaN.
    EXPECT_TRUE(std::isnan(SelectNth(1, 1, &one)));
    // NaNs give no order, but the result is still one of the values and the array only reordered.
    const std::vector<double> withNaN = {3, NAN, 1, NAN, 2, 5, NAN, 0};
    auto countNaN = [](const std::vector<double>& w) {
        return std::count_if(w.begin(), w.end(), [](double x) { return std::isnan(x); });
    };
    for (std::size_t k = 0; k < withNaN.size(); ++k) {
        std::vector<double> w = withNaN;
        const double r = SelectNth(k, w.size(), w.data());
        // NaN is unequal to itself, so std::find cannot find it and it needs its own test.
        EXPECT_TRUE(std::isnan(r) || std::find(withNaN.begin(), withNaN.end(), r) != withNaN.end());
        EXPECT_EQ(countNaN(w), 3);
        // The NaNs are left out here because std::sort needs a consistent order and == would fail
        // on them; countNaN covers them.
        std::vector<double> a, b;
        std::copy_if(w.begin(), w.end(), std::back_inserter(a), [](double x) { return !std::isnan(x); });
        std::copy_if(withNaN.begin(), withNaN.end(), std::back_inserter(b),
                     [](double x) { return !std::isnan(x); });
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b);
    }
}

TEST(Median, OddEvenAndEmpty) {
    std::vector<double> four = {4, 1, 3, 2};
    // The middle values of 1, 2, 3, 4 are 2 and 3, hence 2.5.
    EXPECT_EQ(Median(four.size(), four.data()), 2.5);
    std::vector<double> five = {5, 3, 1, 4, 2};
    EXPECT_EQ(Median(five.size(), five.data()), 3);
    // With a count of 0 the result is 0, not NaN, and a null pointer is accepted.
    EXPECT_EQ(Median(0, nullptr), 0);
    double single = -7;
    EXPECT_EQ(Median(1, &single), -7);
}
