// Kernel conventions: doubled average ranks, error texts, report-line formatting.
#include "analysis/statistics/test_kernel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "script/core/error.h"

using namespace statistics;

namespace {

// Ranks are doubled so that an average over ties stays an integer. In 3, 1, 3, 2 the two 3s share
// ranks 3 and 4, average 3.5, stored as 7. With two NaNs and a 1, the NaNs share ranks 2 and 3 and
// get 5.
TEST(AverageRanks, TiesShareTheAverageRank) {
    struct Case {
        const char* name;
        std::vector<double> values;
        IndexList doubled;
    } cases[] = {
        {"ties 3,1,3,2", {3, 1, 3, 2}, {7, 2, 7, 4}},
        {"five equal", {4, 4, 4, 4, 4}, {6, 6, 6, 6, 6}},
        {"distinct", {0.5, -2, 9}, {4, 2, 6}},
        {"empty", {}, {}},
        {"NaN after numbers, tied with NaN", {std::nan(""), 1, std::nan("")}, {5, 2, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AverageRanks(c.values), c.doubled);
        std::vector<float> f(c.values.begin(), c.values.end());
        std::vector<int> fromFloat;
        AverageRanksFloat(f, fromFloat);
        EXPECT_EQ(fromFloat, c.doubled);
    }
}

TEST(TestErrorText, IsCutTo199CharactersAndKeptPerThread) {
    std::string text;
    SetTestError(text, std::string(300, 'x'));
    EXPECT_EQ(text.size(), 199u);
    // A number selects a fixed text, which replaces the previous one and is not appended to it.
    SetTestError(text, 4593u);
    EXPECT_EQ(text, "Too few samples");
    TestErrorText() = "main thread";
    std::string seenByWorker = "unset";
    // The join makes the worker's write visible before it is read. "unset" tells an empty text
    // apart from a worker that stored nothing.
    std::thread([&] { seenByWorker = TestErrorText(); }).join();
    EXPECT_EQ(seenByWorker, "");
    EXPECT_EQ(TestErrorText(), "main thread");
    // The text outlives this test on the main thread. Left in place, it would make the first
    // ThrowTestError of the next test raise.
    TestErrorText().clear();
}

TEST(TestErrorText, ThrowTestErrorRaisesOnceAndEmpties) {
    EXPECT_NO_THROW(ThrowTestError());
    SetTestError(TestErrorText(), 4591u);
    try {
        ThrowTestError();
        FAIL() << "no error";
    } catch (const KError& e) {
        // The script error ends with a newline that the stored text does not have.
        EXPECT_STREQ(e.what(), "At least one of the groups has too few samples\n");
    }
    EXPECT_EQ(TestErrorText(), "");
    EXPECT_NO_THROW(ThrowTestError());
}

TEST(ReportLines, NameColumnsArePrintedInTwoStages) {
    // The first stage puts in the width and turns %%%ds into %5s and %%7.3lf into %7.3lf; the
    // second prints name and value with that result.
    EXPECT_EQ(NameValueLine("  ~3%%%ds~1 ~2%%7.3lf~1\r\n", 5, "ab", 3.14159), "  ~3   ab~1 ~2  3.142~1\r\n");
    // A name is an argument, never a format: a percent sign in it is printed as it stands.
    EXPECT_EQ(NameValueLine("  ~3%%%ds~1 ~2%%4.1lf~1\r\n", 1, "100%s", 2.0), "  ~3100%s~1 ~2 2.0~1\r\n");
    // The significance is (1 - p) as a percentage: 0.25 gives 75.
    EXPECT_EQ(PValueLines("P value= ~2%0.6lf~1\r\n   ~4Significance= %0.4lf%%~1\r\n", 0.25),
              "P value= ~20.250000~1\r\n   ~4Significance= 75.0000%~1\r\n");
    const std::string names[] = {"a", "longer", ""};
    EXPECT_EQ(NameWidth(names), 6);
    EXPECT_EQ(NameWidth({}, 1), 1);
}

} // namespace
