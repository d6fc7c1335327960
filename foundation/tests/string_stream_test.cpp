// String stream and significant-digits behaviour.
#include "foundation/string_stream.h"

#include <gtest/gtest.h>

#include <limits>

// Checks stringstr, a stream that builds text in its own string or in one the caller hands over,
// and SignificantDigits, which formats a float on it. Flushing discards the collected text, so
// Text() must be read before any flush.
TEST(StringStream, OwnedAndCallerTargets) {
    stringstr s;
    EXPECT_EQ(s.Text(), "");
    s << "a" << 12 << 'b';
    EXPECT_EQ(s.Text(), "a12b");
    EXPECT_STREQ(s.CStr(), "a12b");

    std::string caller = "x";
    {
        stringstr c(caller);
        // Appends to what the caller already had, and the result is visible without a flush.
        c << "y";
        EXPECT_EQ(caller, "xy");
    }
    EXPECT_EQ(caller, "xy");
}

TEST(StringStream, FlushAndEndlEmptyTheText) {
    stringstr s;
    s << "abc" << std::flush << "d";
    EXPECT_EQ(s.Text(), "d");
    s << "word" << std::endl;
    EXPECT_EQ(s.Text(), "");
}

TEST(SignificantDigits, Table) {
    // 100000 is still written out while 100001 becomes 1.0e5. Written-out numbers keep their whole
    // part, so 99999 with 3 digits is not rounded.
    struct Case {
        float v;
        int d;
        const char* out;
    } cases[] = {
        {0.0f, 2, "0.000"},       {0.0f, 7, "0.000"},       {100000.0f, 2, "100000"},
        {100001.0f, 2, "1.0e5"},  {0.01f, 2, "0.0100"},     {123456.0f, 3, "1.23e5"},
        {-0.0012345f, 3, "-1.23e-3"}, {12.345f, 3, "12.3"}, {0.05f, 3, "0.0500"},
        {99999.0f, 3, "99999"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.out);
        stringstr s;
        s << SignificantDigits(c.v, c.d);
        EXPECT_EQ(s.Text(), c.out);
    }
}

TEST(SignificantDigits, LeavesNotationOnStream) {
    stringstr s;
    s << SignificantDigits(12.345f, 3) << ' ' << 1.5f;
    EXPECT_EQ(s.Text(), "12.3 1.5");
}

TEST(SignificantDigits, NonFiniteEndsAtOnce) {
    stringstr s;
    // Infinity divided by ten stays infinity, so scaling it step by step would never end.
    s << SignificantDigits(std::numeric_limits<float>::infinity(), 2) << ' '
      << SignificantDigits(std::numeric_limits<float>::quiet_NaN(), 2);
    EXPECT_NE(s.Text().find("inf"), std::string::npos);
    EXPECT_NE(s.Text().find("nan"), std::string::npos);
}
