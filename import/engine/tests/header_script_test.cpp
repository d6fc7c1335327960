// Tests of the header-script answers: the accepted forms and every refused one.
#include "import/engine/header_script.h"

#include <gtest/gtest.h>

#include "script/core/error.h"

namespace {

TEST(HeaderScriptTest, AnswersThatFollowTheProtocol) {
    // Blanks before the number are accepted and a negative number is passed on as it is. The
    // titles are split at tabs, so two tabs give three empty titles and an empty list gives one.
    const struct {
        const char* answer;
        int first;
        std::vector<std::string> titles;
    } cases[] = {
        {"3#a\tb\tc", 3, {"a", "b", "c"}}, {"3#", 3, {""}},     {" \t12#x", 12, {"x"}},
        {"0#\t\t", 0, {"", "", ""}},       {"-1#g", -1, {"g"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        // Longer than the expected lists, so that old titles left behind would be noticed.
        std::vector<std::string> titles = {"old", "older", "oldest", "more", "most"};
        EXPECT_EQ(import::ParseHeaderScriptResult("h.tqs", c.answer, titles), c.first);
        EXPECT_EQ(titles, c.titles);
    }
}

TEST(HeaderScriptTest, AnswersThatAreRefused) {
    // Among these are a blank between number and mark, a number too large for an int, and a second
    // mark after the titles.
    for (const char* answer : {"3a", "3##a", "#a", "3 #a", "x#a", "", "99999999999#a", "3.5#a", "1#a#b"}) {
        SCOPED_TRACE(answer);
        std::vector<std::string> titles = {"kept"};
        try {
            import::ParseHeaderScriptResult("head.tqs", answer, titles);
            FAIL() << "accepted";
        } catch (const KError& e) {
            EXPECT_EQ(
                std::string(e.what()),
                std::string(
                    "Error in the string returned by the headerscript head.tqs\nReturn value must be of "
                    "format <first dataline nr>#<col1>~t<col2>~t...~t<coln>\nReturned value : ") +
                    answer + ".\n");
        }
        // The caller's titles must survive a refused answer.
        EXPECT_EQ(titles, std::vector<std::string>{"kept"});
    }
}

} // namespace
