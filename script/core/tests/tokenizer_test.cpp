// Tests of the tokenizer: token kinds and texts, depths, numbers, literals, comments and every error.
#include <gtest/gtest.h>

#include <cstring>

#include "script/core/tokenizer.h"
#include "script_test_support.h"

namespace script::parser {
namespace {

using testing_support::ScriptEnvironment;

// An empty text becomes an empty range and gives no tokens, whereas a text of blanks alone is an
// error, as the error table shows.
std::vector<Token> Tokens(const char* text) {
    const char* end = text + std::strlen(text);
    return Tokenize(text, end);
}

// Wraps each token in brackets so that its limits are visible. A bracket token looks odd this way:
// "[" comes out as "[[]".
std::string Texts(const std::vector<Token>& tokens) {
    std::string out;
    for (const auto& t : tokens)
        out += "[" + std::string(t.Text()) + "]";
    return out;
}

TEST(TokenizerTest, TokenTexts) {
    // The expected texts show what is kept: string and name quotes are dropped, word operators
    // keep their case, and order and android are not cut at "or" and "and". In "x[1][2]" the
    // middle "][" is one token, written "[][]".
    struct Case {
        const char* text;
        const char* tokens;
    } cases[] = {
        {"a<=b", "[a][<=][b]"},
        {"a==b", "[a][==][b]"},
        {"x[1][2]", "[x][[][1][][][2][]]"},
        {"1+2", "[1][+][2]"},
        {"AND Or XOR order android", "[AND][Or][XOR][order][android]"},
        {"f(a, \"s;t\")", "[f][(][a][,][s;t][)]"},
        {"'my var' + 1", "[my var][+][1]"},
        {"a // comment + b\n- c", "[a][-][c]"},
        {"a // comment + b\r- c", "[a][-][c]"},
        {"a // comment + b\r\n- c", "[a][-][c]"},
        {"a // to the end", "[a]"},
        {"", ""},
        {"x<>y>=z", "[x][<>][y][>=][z]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Texts(Tokens(c.text)), c.tokens);
    }
}

TEST(TokenizerTest, KindsAndDepths) {
    const auto t = Tokens("AND x[1][2] and (y)");
    // The count must hold before the fixed indices below are used. It is 11 because "][" counts
    // once.
    ASSERT_EQ(t.size(), 11u);
    EXPECT_EQ(t[0].kind, TokenKind::op);
    EXPECT_EQ(t[0].opClass.rank, 1);
    EXPECT_EQ(t[1].kind, TokenKind::identifier);
    EXPECT_EQ(t[2].bracketDepth, 1); // "[" records the depth inside
    EXPECT_EQ(t[4].kind, TokenKind::separator);
    // The token "][" leaves one index and enters the next, so its depth stays 1.
    EXPECT_EQ(t[4].bracketDepth, 1);
    EXPECT_EQ(t[6].bracketDepth, 0); // "]" records the depth outside
    EXPECT_EQ(t[8].parenDepth, 1);
    EXPECT_EQ(t[9].parenDepth, 1);
    EXPECT_EQ(t[10].parenDepth, 0);
    EXPECT_EQ(OperatorClasses.size(), 7u);
    EXPECT_TRUE(OperatorClasses[6].prefix);
    EXPECT_EQ(OperatorClasses[6].rank, 3);
}

TEST(TokenizerTest, Numbers) {
    // A number is an int only without point or exponent and when it fits: 3000000000 exceeds the
    // int range and becomes a float. 16777217 has to stay an int, since a float cannot hold it
    // exactly.
    struct Case {
        const char* text;
        bool isInteger;
        double value;
    } cases[] = {
        {"12", true, 12},    {"16777217", true, 16777217}, {"1e3", false, 1000}, {"1E3", false, 1000},
        {"1.5", false, 1.5}, {"3000000000", false, 3e9},   {"2.", false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto t = Tokens(c.text);
        ASSERT_EQ(t.size(), 1u);
        ASSERT_EQ(t[0].kind, TokenKind::constant);
        if (c.isInteger) {
            // The type is asserted before the cast, because reading the value through the wrong
            // pointer type would be meaningless.
            ASSERT_TRUE(t[0].constant->type->IsSameType(GetType<int>()));
            EXPECT_EQ(*static_cast<int*>(t[0].constant->value), static_cast<int>(c.value));
        } else {
            ASSERT_TRUE(t[0].constant->type->IsSameType(GetType<float>()));
            EXPECT_EQ(*static_cast<float*>(t[0].constant->value), static_cast<float>(c.value));
        }
    }
}

TEST(TokenizerTest, ErrorsWithTheirPlaces) {
    // start and end are offsets into the text, with end one past the last character: in "1.5.3"
    // the second point is 3 to 4. Blanks alone give the empty range 3 to 3. For an open string the
    // range begins after the quote. In the row ending in a tilde, the tilde escapes the final
    // quote, so the string stays open up to offset 18.
    struct Case {
        const char* text;
        const char* message;
        std::ptrdiff_t start, end;
    } cases[] = {
        {"1.5.3", "Illegal token found.\n", 3, 4},
        {".5", "Illegal token found.\n", 0, 1},
        {"   ", "Illegal token found.\n", 3, 3},
        {"a # b", "Illegal token found.\n", 2, 3},
        {"(a", "No matching bracket found for '('.\n", 0, 2},
        {"a)b", "No matching bracket found for ')'.\n", 2, 3},
        {"a)", "No matching bracket found for '('.\n", 0, 2},
        {"x[1", "No matching bracket found for '['.\n", 0, 3},
        {"\"open", "No matching closing found for token \"\"\".\n", 1, 5},
        {"'open", "No matching closing found for token \"'\".\n", 1, 5},
        {"\"ends with tilde~\"", "No matching closing found for token \"\"\".\n", 1, 18},
        {"1e50", "Bad format in number.\n", 0, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            Tokens(c.text);
            // Without this, a text that raises no error would pass unnoticed, as the checks stand
            // in the handler.
            ADD_FAILURE() << "no error";
        } catch (const SyntaxError& e) {
            EXPECT_STREQ(e.what(), c.message);
            // The error turns its position into an offset from the given start, so this must be
            // the same pointer that was tokenized.
            EXPECT_EQ(e.StartOffset(c.text), c.start);
            EXPECT_EQ(e.EndOffset(c.text), c.end);
        }
    }
}

TEST(TokenizerTest, StringLiteralsKeepEscapedQuotes) {
    ScriptEnvironment env;
    const char* text = "\"a~\"b~tc~~\"";
    const char* end = text + std::strlen(text);
    auto t = Tokenize(text, end);
    ASSERT_EQ(t.size(), 1u);
    EXPECT_TRUE(t[0].isString);
    // The literal is compared after Resolve: ~" becomes a quote, ~t a tab and ~~ one tilde. The
    // escaped quote must not have ended the token earlier, hence the count of one above.
    t[0].Resolve(env.variables);
    EXPECT_EQ(*static_cast<std::string*>(t[0].constant->value), "a\"b\tc~");
}

TEST(TokenizerTest, ResolvingNames) {
    ScriptEnvironment env;
    env.Declare<int>("x", 1);
    testing_support::AddTestFunction(env.builtins, "sum", GetType<int>(), {});
    // X2 and x2 differ only in case and lookup ignores case, so the variable and the function
    // compete for one name.
    env.Declare<int>("X2", 0);
    testing_support::AddTestFunction(env.builtins, "x2", GetType<int>(), {});
    // Tokenizes and then resolves each token against the environment. Errors pass through to the
    // caller, which the checks of unknown names rely on.
    auto resolve = [&](const char* text) {
        const char* end = text + std::strlen(text);
        auto tokens = Tokenize(text, end);
        for (auto& t : tokens)
            t.Resolve(env.variables);
        return tokens;
    };
    EXPECT_EQ(resolve("X")[0].kind, TokenKind::variable);
    EXPECT_EQ(resolve("'x'")[0].kind, TokenKind::variable);
    auto sum = resolve("SUM");
    EXPECT_EQ(sum[0].kind, TokenKind::function);
    EXPECT_EQ(sum[0].candidates.size(), 1u);
    // A variable hides a function of the same name.
    EXPECT_EQ(resolve("x2")[0].kind, TokenKind::variable);
    // The system's text first, then what is missing.
    const std::string undefined = testing_support::ErrorOf([&] { resolve("'nobody'"); });
    // rfind with position 0 can match only at the start, so this checks the beginning of the
    // message and leaves the rest free.
    EXPECT_EQ(undefined.rfind("Undefined variable. No variable of this name is declared", 0), 0u) << undefined;
    EXPECT_NE(undefined.find("LayerByName(\"x\")"), std::string::npos) << undefined;
    // An unknown name without quotes raises its own error type with a short message, unlike the
    // quoted one above.
    EXPECT_THROW(resolve("foo"), UndeclaredIdentfError);
    EXPECT_EQ(testing_support::ErrorOf([&] { resolve("foo"); }), "Undeclared identifier\"foo\".\n");
}

TEST(TokenizerTest, MatchTokenNeedsAWordBoundary) {
    const char* text = "andy";
    EXPECT_FALSE(MatchToken(text, text + 4, "and"));
    // The end of the range counts as a word boundary, so the first three letters of "andy" match,
    // in any case. With the y in range they do not.
    EXPECT_TRUE(MatchToken(text, text + 3, "AND"));
    const char* op = "<=x";
    // The boundary rule is for words: "<=" matches although a letter follows directly.
    EXPECT_TRUE(MatchToken(op, op + 3, "<="));
    const char* blanks = "  a b  ";
    const char* b = blanks;
    const char* e = blanks + 7;
    // Both ends move inwards over blanks, and the one between a and b stays.
    SkipBlanks(b, e);
    EXPECT_EQ(std::string(b, e), "a b");
}

} // namespace
} // namespace script::parser
