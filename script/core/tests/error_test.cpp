// Tests of the script error family: message texts and the positions of syntax errors.
#include "script/core/error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

// A plain function pointer is enough because the lambdas capture nothing. Each exception is
// therefore built inside the loop, under the trace that names its row.
struct MessageCase {
    const char* name;
    std::string (*make)();
    const char* expected;
};

// The text is returned as a string, which copies it before the temporary exception dies at the end
// of the return statement. Only E is named by the caller; the argument types are deduced.
template <class E, class... A> std::string What(A... args) {
    return E(args...).what();
}

TEST(KErrorTest, MessagesOfEveryClass) {
    // Texts are compared whole, so spacing and line ends count. Some classes end their message
    // with a newline and others, such as the underscore and key rows, do not.
    const MessageCase cases[] = {
        {"text", [] { return What<KError>("Accessing undefined reference!"); },
         "Accessing undefined reference!\n"},
        {"empty", [] { return std::string(KError().what()); }, ""},
        {"name not found", [] { return What<KNameNotFound>(std::string("G1")); },
         "No object named G1 was found!\n"},
        {"duplicate", [] { return What<KDuplicateName>(std::string("x")); },
         "A variable with name \"x\" already exists.\n"},
        {"underscore", [] { return What<KUnderscoreName>(std::string("_x")); },
         "The name _x starts with an underscore ('_'):\n such names are only allowed for internal use."},
        {"undeletable", [] { return What<DeleteUndeletable>(std::string("v")); },
         "You tried to delete the variable 'v' which cannot be removed!\n"},
        {"circular", [] { return What<KCircularRef>(std::string("a, b")); },
         "Affected variables were referenced (in)directly in your expression: a, b\nCircular references are "
         "only "
         "possible in no-recalculation mode.\n"},
        {"key", [] { return What<KKeyNotFound>(std::string("k7")); },
         "Key not found : k7.\n Maybe this specific row or column was deleted,while still referenced to."},
        {"groups", [] { return What<KGroupOverflow>(5, 3); }, "The index 5 contains only 3 groups.\n"},
        {"rows", [] { return What<row_range_error>(7); },
         "Overflow error: you tried to access beyond  the last row number 7.\n"},
        {"columns", [] { return What<col_range_error>(12); },
         "Overflow error: you tried to access beyond  the last column number 12.\n"},
        {"internal field", [] { return What<WriteInternalField>(); },
         "You cannot overwrite the internal field.\n"},
        {"parent", [] { return What<KParentSubset>(std::string("S")); },
         "S was defined to be it's own parent!"},
        {"internal table", [] { return What<script::InternalTable>(std::string("Sort")); },
         "You cannot perform the function Sort on an internal table.\n"},
        {"import", [] { return What<import::ImportError>(std::string("bad")); }, "Import fails!\r\nbad\n"},
        // A name holding a conversion is inserted as text, never taken as a format.
        {"format in name", [] { return What<KNameNotFound>(std::string("%s%d")); },
         "No object named %s%d was found!\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.make(), c.expected);
    }
}

TEST(KErrorTest, SyntaxErrorKeepsPositionsWhenThrown) {
    const char text[] = "x = 1 +* 2";
    try {
        // The positions are pointers into text. Offset 6 is the plus sign and offset 8 is the
        // blank after the star, so the range covers the two characters "+*" and its end is
        // exclusive.
        throw SyntaxError(text + 6, text + 8, "Syntax error.");
    } catch (const KError& e) {
        // Catching by reference keeps the whole thrown object, so the cast back to the derived
        // class can succeed and reach the positions.
        const auto* s = dynamic_cast<const SyntaxError*>(&e);
        // The fatal form leaves the test here on a null pointer, before the lines below
        // dereference it.
        ASSERT_NE(s, nullptr);
        // The message was given without a newline; the error family adds it.
        EXPECT_STREQ(e.what(), "Syntax error.\n");
        EXPECT_EQ(s->StartOffset(text), 6);
        EXPECT_EQ(s->EndOffset(text), 8);
    }
    UndeclaredIdentfError u(text, text + 1, "Undeclared identifier\"x\".");
    // The copy keeps only the SyntaxError part of the object. Both positions must survive that, so
    // they have to be stored in that base and not in the derived class.
    SyntaxError copy = u;
    EXPECT_EQ(copy.Start(), text);
    EXPECT_EQ(copy.End(), text + 1);
}

TEST(KErrorTest, CircularRefIsCaughtAsEveryBase) {
    // Every expectation calls the lambda again, because one throw can be caught by only one
    // handler. The handlers name ever wider bases of the same exception.
    auto thrower = [] { throw KCircularRef("a"); };
    EXPECT_THROW(thrower(), KAskError);
    EXPECT_THROW(thrower(), KError);
    EXPECT_THROW(thrower(), std::exception);
}

} // namespace
