// Filling numbered placeholders and loading string-table texts.
#include "foundation/arg_string.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "resources/string_ids.h"
#include "resources/string_table.h"

// Checks two ways of filling templates. ArgString takes one value per Arg call: the call looks for
// the number in next, replaces its first occurrence and moves on, so chained calls depend on their
// order. FillArgs gets all its values at once and goes through the template a single time.
// LoadResString supplies two of the templates, so a changed resource text changes what is expected
// here.
TEST(ArgString, FillsInNumberOrder) {
    EXPECT_EQ(ArgString(LoadResString(kStrTypeHasNoAdd)).Arg("integer").text,
              "Type \"integer\" does not support function \"Add\".");
    EXPECT_EQ(ArgString(LoadResString(kStrCannotAddTypes)).Arg("string").Arg("integer").text,
              "You cannot \"Add\" type \"string\" to type \"integer\".");
}

TEST(ArgString, PlaceholderRules) {
    struct Case {
        const char* name;
        const char* text;
        const char* out;
    } cases[] = {
        {"skips %10 for %1", "a%10b%1c", "a%10bXc"},
        {"only first of twins", "%1 and %1", "X and %1"},
        {"percent escape is plain", "%%1", "%X"},
        {"at end of text", "end%1", "endX"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ArgString(c.text).Arg("X").text, c.out);
    }
}

// The first call turns "[%1] %2" into "[%2] %2". The second looks for %2 from the start and meets
// the inserted one first, so the original %2 stays.
TEST(ArgString, SearchRestartsAtStartIncludingInsertedText) {
    ArgString a("[%1] %2");
    a.Arg("%2").Arg("Y");
    EXPECT_EQ(a.text, "[Y] %2");
}

TEST(ArgString, NumbersAndFailures) {
    EXPECT_EQ(ArgString("%1/%2").Arg(0u).Arg(-12).text, "0/-12");

    ArgString none("no placeholder");
    EXPECT_THROW(none.Arg(1), std::out_of_range);
    // A call that finds no placeholder still uses up its number, though the text stays as it was.
    EXPECT_EQ(none.next, 2u);
    EXPECT_EQ(none.text, "no placeholder");

    ArgString one("%1");
    one.Arg(1);
    EXPECT_THROW(one.Arg(2), std::out_of_range);
    EXPECT_EQ(ArgString("%1 %3").Arg("a").text, "a %3");
}

// What a value holds is never filled again, wherever its placeholder stands.
TEST(FillArgs, FillsEachPlaceholderOnceFromTheValuesAsTheyStand) {
    EXPECT_EQ(
        FillArgs("\"%1\" may not %2 on \"%3\"", {"run%2.tvs", "fetch \"http://a/?to=http%3A%2F%2Fb\"", "b"}),
        "\"run%2.tvs\" may not fetch \"http://a/?to=http%3A%2F%2Fb\" on \"b\"");
    EXPECT_EQ(FillArgs("%2-%1-%1", {"a", "b"}), "b-a-a");
    // %10 is read as number ten, not as %1 and a 0; numbers without a value and a lone % stay as
    // text.
    EXPECT_EQ(FillArgs("%10 %3 %0 %", {"x", "y"}), "%10 %3 %0 %");
}

TEST(LoadResString, MissingIdIsEmpty) { EXPECT_EQ(LoadResString(4000000000u), ""); }

TEST(LoadResString, EveryIdIsDefinedOnce) {
    EXPECT_EQ(resources::DuplicateStringIds(), std::vector<std::uint32_t>{});
}
