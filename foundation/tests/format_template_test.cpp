// Format templates: placeholder filling, argument texts and the room rule of the bounded buffer.
#include "foundation/format_template.h"

#include <gtest/gtest.h>

#include <string>

// Fills templates whose marks ^1, ^2 and so on stand for the arguments, in any order and
// repeatedly, and checks how the bounded buffer limits the result. The character after a mark is
// consumed even if it names no argument: "100^ percent" loses its space, and ^3 with two arguments
// gives nothing. Doubles get two decimals.
TEST(FormatTemplate, FillsPlaceholdersAndConsumesTheCharacterAfterTheMark) {
    struct Run {
        const char* tmpl;
        std::string expected;
        bool (*fill)(const char*, char*);
    } runs[] = {
        {"Value ^1 of ^2", "Value 3 of 7",
         [](const char* t, char* o) { return FormatTemplate(100, o, t, 3, 7); }},
        {"^1", "2.50", [](const char* t, char* o) { return FormatTemplate(100, o, t, 2.5); }},
        {"100^ percent", "100percent", [](const char* t, char* o) { return FormatTemplate(100, o, t, 1); }},
        {"^3", "", [](const char* t, char* o) { return FormatTemplate(100, o, t, 1, 2); }},
        {"abc^", "abc", [](const char* t, char* o) { return FormatTemplate(100, o, t, 1); }},
        {"a^0b^ac", "abc", [](const char* t, char* o) { return FormatTemplate(100, o, t, 1); }},
        {"^2-^1-^2", "y-x-y", [](const char* t, char* o) { return FormatTemplate(100, o, t, "x", "y"); }},
        {"^1=^2^3", "n=42!", [](const char* t, char* o) { return FormatTemplate(100, o, t, "n", 42, "!"); }},
        {"^1|^2", "-7|2147483647",
         [](const char* t, char* o) { return FormatTemplate(100, o, t, -7, 2147483647); }},
        {"^1 ^2", "0.25 -3.00", [](const char* t, char* o) { return FormatTemplate(100, o, t, 0.25, -3.0); }},
    };
    for (const auto& r : runs) {
        SCOPED_TRACE(r.tmpl);
        char buf[100] = "garbage";
        EXPECT_TRUE(r.fill(r.tmpl, buf));
        EXPECT_EQ(std::string(buf), r.expected);
    }
}

TEST(FormatTemplate, HugeDoublesAreCutTo29Characters) {
    char out[100];
    // In full the text would have 41 digits and two decimals, 44 characters; the first 29 remain.
    FormatTemplate(100, out, "^1", 1e40);
    // 1e40 is 10000000000000000303786028427003666890752 in binary double.
    EXPECT_EQ(std::string(out), "10000000000000000303786028427");
}

TEST(FormatTemplate, PiecesThatDoNotFitAreLeftOutWhole) {
    char out[10];
    // The six letters do not fit into a capacity of 10 with five characters reserved, but filling
    // goes on and the shorter argument still gets in.
    FormatTemplate(10, out, "abcdef^1", "xyz");
    EXPECT_STREQ(out, "xyz");
    // Here "ab" is in already, and 2 + 3 = 5 characters are too many, so the argument is dropped
    // whole, not cut.
    FormatTemplate(10, out, "ab^1", "xyz");
    EXPECT_STREQ(out, "ab");
    // A capacity at or below the five reserved characters leaves an empty text.
    char tiny[3] = "zz";
    // The earlier "zz" must be gone, so the terminator is written even when no piece has room.
    FormatTemplate(3, tiny, "a^1", "b");
    EXPECT_STREQ(tiny, "");
}
