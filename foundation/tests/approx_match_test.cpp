// Approximate string matching: hand-worked scores and matched ranges, the score table and degenerate input.
#include "foundation/approx_match.h"

#include <gtest/gtest.h>

#include <string>

TEST(ApproxMatch, ScoresAndRanges) {
    const ApproxMatch am;
    struct Case {
        const char* text;
        const char* pattern;
        int score, start, end;
    } cases[] = {
        {"abc", "abc", 300, 0, 3},    {"xxhelloyy", "hello", 500, 2, 7},
        {"xabcx", "ABC", 300, 1, 4},  // case costs nothing
        {"pat", "bat", 270, 0, 3},    // b and p are confusable
        {"kat", "cat", 250, 0, 3},    // c and k less so
        {"acbd", "abcd", 300, 0, 4},  // swapped neighbours: 100 + (100 + 100 - 100) + 100
        {"abc", "xyzabc", 300, 0, 3}, // the pattern hangs over the text's start for free
        {"abcd", "abxcd", 350, 0, 4}, // a pattern character missing inside costs 50
        {"abXcd", "abcd", 350, 0, 5}, // an extra text character inside costs 50
        {"aaa", "zzz", 0, 0, 0},      // nothing fits: everything skipped, an empty range
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " in " + c.text);
        int start = -1, end = -1;
        EXPECT_EQ(am.Match(c.text, c.pattern, start, end), c.score);
        EXPECT_EQ(start, c.start);
        EXPECT_EQ(end, c.end);
    }
}

TEST(ApproxMatch, ScoreTableIsSymmetricWithTheListedPairs) {
    const ApproxMatch am;
    for (int a = 0; a < 256; ++a)
        for (int b = 0; b < 256; ++b)
            ASSERT_EQ(am.PairScore(static_cast<unsigned char>(a), static_cast<unsigned char>(b)),
                      am.PairScore(static_cast<unsigned char>(b), static_cast<unsigned char>(a)));
    EXPECT_EQ(am.PairScore('S', 'z'), 70);
    EXPECT_EQ(am.PairScore('c', 'S'), 50);
    EXPECT_EQ(am.PairScore('q', 'Q'), 100);
    EXPECT_EQ(am.PairScore(0xE9, 0xE9), 100);
    EXPECT_EQ(am.PairScore(0xE9, 0xC9), 0); // only the C locale's letters have a case
    EXPECT_EQ(am.PairScore('b', 'd'), 0);
    EXPECT_EQ(am.GapPenalty(), 50);
}

TEST(ApproxMatch, EmptyInputAndLongTexts) {
    const ApproxMatch am;
    int start = -1, end = -1;
    EXPECT_EQ(am.Match("", "abc", start, end), 0);
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 0);
    EXPECT_EQ(am.Match("abc", "", start, end), 0);
    EXPECT_EQ(start, end);
    // A long text of misses around one hit still finds it exactly.
    std::string text(20000, 'q');
    text.replace(12345, 6, "target");
    EXPECT_EQ(am.Match(text, "target", start, end), 600);
    EXPECT_EQ(start, 12345);
    EXPECT_EQ(end, 12351);
}
