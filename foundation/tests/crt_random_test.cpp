// The engine's rand(): reference values of the C-runtime recurrence, its range and the shared locked stream.
#include "foundation/crt_random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

TEST(CrtRandom, FirstValuesOfTheCRuntimeSequence) {
    // The first rand() values of the C runtime after srand(1), as published for it.
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358, 26962, 24464};
    CrtRandom fresh;
    CrtRandom seeded(1);
    for (int e : expected) {
        EXPECT_EQ(fresh.Next(), e);
        EXPECT_EQ(seeded.Next(), e);
    }
    // Seed 0 by hand: state 2531011, bits 16..30 give 38.
    CrtRandom zero(0);
    EXPECT_EQ(zero.Next(), 38);
}

TEST(CrtRandom, StaysInRangeAndReseedRepeats) {
    CrtRandom r(12345);
    std::vector<int> first;
    int lo = kCrtRandMax, hi = 0;
    for (int i = 0; i < 100000; ++i) {
        const int v = r.Next();
        lo = std::min(lo, v);
        hi = std::max(hi, v);
        if (i < 50) first.push_back(v);
    }
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, kCrtRandMax);
    r.Seed(12345);
    for (int v : first)
        EXPECT_EQ(r.Next(), v);
}

TEST(CrtRand, SharedStreamFollowsSrandAndLosesNoDrawsAcrossThreads) {
    CrtSrand(7);
    CrtRandom reference(7);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(CrtRand(), reference.Next());

    // Four threads drawing at once must see exactly the values of one sequential stream, each once.
    constexpr int kThreads = 4, kDraws = 20000;
    CrtSrand(99);
    std::vector<std::vector<int>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&drawn, t] {
            for (int i = 0; i < kDraws; ++i)
                drawn[t].push_back(CrtRand());
        });
    for (auto& th : threads)
        th.join();
    std::vector<int> all;
    for (auto& d : drawn)
        all.insert(all.end(), d.begin(), d.end());
    CrtRandom seq(99);
    std::vector<int> expected;
    for (int i = 0; i < kThreads * kDraws; ++i)
        expected.push_back(seq.Next());
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
    // The shared stream has moved on exactly that many steps.
    EXPECT_EQ(CrtRand(), seq.Next());
}
