// Tests of statements and their parsers: splitting, blocks, if, while, for, return, error, declarations.
#include <gtest/gtest.h>

#include "script/core/array_type.h"
#include "script/core/command_parser.h"
#include "script/core/statements.h"
#include "script_test_support.h"

namespace script {
namespace {

using testing_support::AddTestFunction;
using testing_support::ErrorOf;
using testing_support::Printed;
using testing_support::ScriptEnvironment;

// Gives each test a scope with n, i, f and s at known values. Its members are public because one
// test also creates fixtures by hand, one for each row of its table.
class StatementsTest : public ::testing::Test {
public:
    // The base class leaves TestBody pure virtual, so without this empty body the fixture could
    // not be created directly as a local object.
    void TestBody() override {}
    // The test framework calls this before each TEST_F body. A fixture made by hand must have it
    // called explicitly, or the scripts would find no variables.
    void SetUp() override {
        env.Declare<int>("n", 0);
        env.Declare<int>("i", 0);
        env.Declare<float>("f", 0);
        env.Declare<std::string>("s", "");
    }
    std::string Run(const std::string& text) { return env.Run(text); }
    ScriptEnvironment env;
};

TEST_F(StatementsTest, ProgramsAndTheirResults) {
    // Some rows pin down rules that are easy to break. "for re-reads the limit" starts with n = 6:
    // the passes with i = 1, 2, 3 lower n to 5, 4, 3, then i = 4 exceeds 3 and the loop ends with
    // i at 4. In "body moves the counter" i becomes 20, beyond the limit of 10, so there is one
    // pass. In "nested if takes first else" the else goes with the outer if, whose false condition
    // gives n = 2.
    struct Case {
        const char* name;
        const char* text;
        const char* result;
    } cases[] = {
        {"two statements", "n = 1; n = n + 1; n", "2"},
        {"empty statements dropped", "n = 3;; ; n", "3"},
        {"braces around everything", "{ n = 4; n }", "4"},
        {"two braced groups", "{ n = 1 } { n = n + 5 } n", "6"},
        {"semicolon in a string", "s = \"a;b\"; s", "\"a;b\""},
        {"statement starting with a string", "s = \"x\"; \"a\" + s", "\"ax\""},
        {"lone string is a comment", "n = 2; \"notes\"; n", "2"},
        {"semicolon in a comment", "n = 1 // ; n = 9\n; n", "1"},
        {"a comment ended by a CR", "n = 1; // n = 9;\rn = n + 1; n", "2"},
        {"last statement is a comment", "n = 7; n // done", "7"},
        {"if then", "if 1 < 2 then n = 1 else n = 2; n", "1"},
        {"if else", "if 1 > 2 then n = 1 else n = 2; n", "2"},
        {"if braces", "if 1 > 2 then { n = 1; n = 3 } else { n = 2 }; n", "2"},
        {"keywords ignore case", "IF 1 > 2 THEN n = 1 ELSE n = 8; n", "8"},
        {"nested if takes first else", "n = 0; if 1 > 2 then if 1 < 2 then n = 1 else n = 2; n", "2"},
        {"braced inner if keeps its else", "n = 0; if 1 < 2 then { if 1 > 2 then n = 1 else n = 3 }; n", "3"},
        {"while", "n = 0; while n < 5 do n = n + 1; n", "5"},
        {"for sums", "n = 0; for i = 1 to 4 do n = n + i; n", "10"},
        {"for start above limit", "n = 0; for i = 5 to 1 do n = n + 1; i", "5"},
        {"for re-reads the limit", "n = 6; for i = 1 to n do n = n - 1; i", "4"},
        {"body moves the counter", "n = 0; for i = 1 to 10 do { i = 20; n = n + 1 }; n", "1"},
        {"float limit rounds", "n = 0; for i = 1 to 2.5 do n = n + 1; n", "2"},
        {"return ends everything", "for i = 1 to 10 do { if i == 3 then return i * 100; n = i }; 5", "300"},
        {"stop is return", "stop 7; 8", "7"},
        {"stopstring is return", "stopstring \"x\"", "\"x\""},
        {"return without value", "return", "0"},
        {"declaration initialises", "integer a = 2, b = a + 1; b", "3"},
        {"declaration resets", "integer c; c = 5; c", "5"},
        {"variable named like a keyword",
         "integer stopper = 2, undo = 3; while undo > 0 do undo = undo - 1; stopper", "2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row keeps values left in n, i or s by one script from reaching
        // the next.
        StatementsTest fresh;
        fresh.SetUp();
        EXPECT_EQ(fresh.Run(c.text), c.result);
    }
}

TEST_F(StatementsTest, WhileTestsItsConditionOnceMoreAfterReturn) {
    // The function is added before the text is compiled, so that the name resolves. The returned
    // pointer is kept to read the call count afterwards.
    auto probe = AddTestFunction(env.builtins, "probe", GetType<bool>(), {},
                                 [](KObject& r, ArgumentList&) { *static_cast<bool*>(r.value) = true; });
    EXPECT_EQ(Run("while probe do return 4"), "4");
    // A return in the body does not skip the loop's next test: the condition is computed once to
    // enter and once more after the return. The loop ends although probe still answers true.
    EXPECT_EQ(probe->calls, 2);
}

TEST_F(StatementsTest, DeclarationsResetOnEveryRun) {
    // k has no initialiser, so the declaration itself must put it back to 0 at the start of each
    // run. If it kept its value, the second run would give 2.
    KProgram p = env.Compile("integer k; k = k + 1; k");
    p.Run(ProgressLink());
    p.Run(ProgressLink());
    EXPECT_EQ(*static_cast<int*>(p.GetResultValue()->value), 1);
    // The program's local scope still holds the variable after the runs, so callers can look up
    // locals by name.
    EXPECT_NE(p.LocalScope().FindLocalVariable("k"), nullptr);
}

TEST_F(StatementsTest, Errors) {
    // Messages are compared whole, including the line break at their end. In the row with "n = 1;
    // n = 2 else", the semicolon already ends the if, so "else" starts a new statement and is
    // looked up as an ordinary name. Keywords and type names count as taken, so declaring WHILE or
    // float gives the same message as declaring a twice.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"if s then n = 1", "'if' requires boolean condition\n"},
        {"if n == 1 n = 2", "'if' requires 'then'\n"},
        {"if n = 1 then n = 2", "You wrote an assignement '=' in an 'if'. Did you mean equality '=='?\n"},
        {"while n = 1 do n = 2", "You wrote an assignement '=' in an 'while'. Did you mean equality '=='?\n"},
        {"while n < 1 n = 2", "'while' requires 'do'\n"},
        {"while \"s\" do n = 1", "'while' requires boolean condition\n"},
        {"for i = 1 do n = 1", "'for' requires 'to'\n"},
        {"for i to 3 do n = 1", "'for' requires an assignment statement\n"},
        {"for f = 1 to 3 do n = 1", "'for' requires an integer counter variable\n"},
        {"for i = 1 to 3 n = 1", "'for...to' requires 'do'\n"},
        {"for i = 1 to \"x\" do n = 1", "'for...to' requires an integer statement\n"},
        {"error 5", "Keyword error needs a string. \n"},
        {"error", "Keyword error needs a string. \n"},
        {"n = 1 }", "Unbalanced {} brackets\n"},
        {"{ n = 1", "Missing closing bracket }\n"},
        {"s = \"open", "No matching closing found for token \"\"\".\n"},
        {"integer x[3]", "Unmatched [ found in variable declaration\n"},
        {"integer 1a", "Invalid variable name in declaration\n"},
        {"integer x = \"s\"", "wrong return type\n"},
        {"integer c[] = 0", "wrong return type\n"},
        {"integer x y", "Illegal character in declaration.\n"},
        {"integer z [] ", "Illegal character in declaration.\n"},
        {"integer ab'c'", "unmatched ' found\n"},
        {"integer 'open", "Illegal character in declaration.\n"},
        {"integer q = (1", "Unmatched '('\n"},
        {"integer q = 1)", "Unmatched ')'\n"},
        {"integer WHILE", "A variable with name \"WHILE\" already exists.\n"},
        {"integer a, a", "A variable with name \"a\" already exists.\n"},
        {"integer float", "A variable with name \"float\" already exists.\n"},
        {"integer t; if 1 < 2 then n = 1; n = 2 else n = 3", "Undeclared identifier\"else\".\n"},
        {"foreach x", "Undeclared identifier\"foreach\".\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Only Compile is called here, so these mistakes must be found before anything runs. The
        // rows share the fixture's environment, but each gets its own program.
        EXPECT_EQ(ErrorOf([&] { env.Compile(c.text); }), c.message);
    }
    // An error statement with a string compiles, and raises its message when it runs, with a line
    // break added to the script's text.
    EXPECT_EQ(ErrorOf([&] { Run("error \"stop here\""); }), "stop here\n");
}

TEST_F(StatementsTest, DeclarationItems) {
    // Commas and brackets inside a string or parentheses must not split the list: "a,(b" holds
    // both a comma and an unpaired bracket, yet t and u remain two items.
    KProgram p =
        env.Compile("integer *r, 'two words' = 2, grid[][], w = (1 + (2)); string t = \"a,(b\" + \"c\", u");
    // The run comes before the check of t because it is the computed initialiser that is compared:
    // "a,(b" joined with "c".
    EXPECT_EQ(ErrorOf([&] { p.Run(ProgressLink()); }), "");
    EXPECT_EQ(*static_cast<std::string*>(p.LocalScope().FindLocalVariable("t")->Value()), "a,(bc");
    Scope& local = p.LocalScope();
    // The star before a name makes a reference type, and each [] after it adds one dimension, so
    // grid[][] has two and is no reference. Quotes are not part of the name, hence the lookup of
    // two words without them.
    EXPECT_TRUE(local.FindLocalVariable("r")->Type()->IsReference());
    EXPECT_EQ(local.FindLocalVariable("two words")->Type(), GetType<int>());
    EXPECT_EQ(local.FindLocalVariable("grid")->Type()->Dimension(), 2u);
    EXPECT_FALSE(local.FindLocalVariable("grid")->Type()->IsReference());
}

TEST_F(StatementsTest, PrintedForms) {
    // The printed form is normalised: names get quotes, operations get parentheses, a body of one
    // statement gets braces, and stop becomes return. A name keeps its quotes as the target of an
    // assignment too.
    struct Case {
        const char* text;
        const char* printed;
    } cases[] = {
        {"n = 1; n = 2", "'n' = 1;\n'n' = 2;\n"},
        {"if n < 1 then n = 1", "if ('n' < 1) then {\n'n' = 1;\n}\n"},
        {"if n < 1 then n = 1 else n = 2", "if ('n' < 1) then {\n'n' = 1;\n}\nelse {\n'n' = 2;\n}\n"},
        {"while n < 1 do n = n + 1", "while ('n' < 1) do {\n'n' = ('n' + 1);\n}\n"},
        {"for i = 1 to 3 do n = i", "for 'i' = 1 to 3 do {\n'n' = 'i';\n}\n"},
        {"stop 3", "return 3;\n"},
        {"error \"e\"", "error \"e\";\n"},
        {"integer a, *b, c[][]", "integer a, *b, c[][];\n"},
        {"integer 'my x' = 1", "integer 'my x'=1;\n"},
        {"{ n = 1; n = 2 } n = 3", "{\n'n' = 1;\n'n' = 2;\n}\n'n' = 3;\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Only names are needed here, since the program is printed without being run. A new scope
        // for each row keeps the rows independent.
        ScriptEnvironment fresh;
        fresh.Declare<int>("n", 0);
        fresh.Declare<int>("i", 0);
        EXPECT_EQ(Printed(fresh.Compile(c.text)), c.printed);
    }
}

// The report form, as the command dialogs and the calculation box show a command: one line in which every
// statement but the last keeps its end.
TEST_F(StatementsTest, ReportedForms) {
    // Unlike the printed source, a report leaves names unquoted and drops the braces of a plain
    // block: "{ n = 1; n = 2 } n = 3" becomes three statements in a row. The last statement inside
    // an if body loses its semicolon as well, which gives "n = 2}".
    struct Case {
        const char* text;
        const char* reported;
    } cases[] = {
        {"n = 1", "n = 1"},
        {"n = 1;", "n = 1"},
        {"integer k3 = 1; float *q; k3", "integer k3=1; float *q; k3"},
        {"{ n = 1; n = 2 } n = 3", "n = 1; n = 2; n = 3"},
        {"if n < 1 then { n = 1; n = 2 } n = 3", "if (n < 1) then {\nn = 1; n = 2} n = 3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ScriptEnvironment fresh;
        fresh.Declare<int>("n", 0);
        std::ostringstream report;
        fresh.Compile(c.text).PrintReport(report);
        EXPECT_EQ(report.str(), c.reported);
    }
}

TEST_F(StatementsTest, SteppingRunsOneNodeAtATime) {
    KProgram p = env.Compile("n = 1; if n == 1 then n = 5; for i = 1 to 2 do n = n + i; return n");
    // Stepping starts from the reset position, so Reset has to come before the first NextStep or
    // Step.
    p.Reset();
    std::vector<std::string> ran;
    // The bound turns a stepper that fails to stop into a failed comparison instead of an endless
    // test. The expected sequence has nine steps, well below 20.
    for (int guard = 0; guard < 20; ++guard) {
        // Asked before Step, because Step moves the position on and the announced node could no
        // longer be compared with the one that ran.
        KExpressionImpl* next = p.NextStep();
        KExpressionImpl* node = p.Step();
        // A null node means that nothing was left to run.
        if (!node) break;
        // A return steps as a whole; what it shows ahead is its value, where its position is recorded.
        if (auto* r = dynamic_cast<ReturnExpression*>(node))
            EXPECT_EQ(next, r->Value().get());
        else
            EXPECT_EQ(next, node) << ran.size();
        std::ostringstream os;
        node->PrintSource(os);
        ran.push_back(os.str());
        // After a return the loop stops as soon as the program's expression is no longer marked
        // valid, without asking for a further step.
        if (!p.GetExpression()->valid && dynamic_cast<ReturnExpression*>(node)) break;
    }
    // The if and for statements are not steps themselves; their parts are. The if shows its
    // condition, and the for shows its limit "2" three times: twice to admit a pass and once to
    // end the loop.
    const std::vector<std::string> expected = {"'n' = 1",           "('n' == 1)", "'n' = 5",           "2",
                                               "'n' = ('n' + 'i')", "2",          "'n' = ('n' + 'i')", "2",
                                               "return 'n'"};
    EXPECT_EQ(ran, expected);
    // n goes from 1 to 5 in the if, then to 5 + 1 = 6 and 6 + 2 = 8 in the loop.
    EXPECT_EQ(env.Value<int>("n"), 8);
}

TEST(CommandParserTest, ScanningHelpers) {
    const std::string braced = "  { { a } }  ";
    const char* b = braced.data();
    const char* e = braced.data() + braced.size();
    // StripBraces moves both ends inwards, through blanks and nested pairs alike, so one call
    // reduces the text to "a".
    EXPECT_TRUE(parser::StripBraces(b, e));
    EXPECT_EQ(std::string(b, e), "a");
    const std::string pair = "{a} {b}";
    b = pair.data();
    e = pair.data() + pair.size();
    // The outer characters are a brace pair by looks only: the first "{" closes after a, so
    // removing both would leave "a} {b".
    EXPECT_FALSE(parser::StripBraces(b, e));
    const std::string quoted = "{ s = \"}\" }";
    b = quoted.data();
    e = quoted.data() + quoted.size();
    // The "}" inside the string closes nothing, so the last brace is still the partner of the
    // first.
    EXPECT_TRUE(parser::StripBraces(b, e));
    EXPECT_EQ(std::string(b, e), "s = \"}\"");
    const std::string text = "undo then \"then\" // then\n then";
    const char* found = parser::FindSeparator(text.data(), text.data() + text.size(), "then");
    // "undo " takes five characters, so the first separate "then" starts at offset 5.
    EXPECT_EQ(found - text.data(), 5);
    // The search goes on after the four letters just found. The quoted "then" and the one in the
    // comment are passed over, leaving the last four characters of the text.
    const char* later = parser::FindSeparator(found + 4, text.data() + text.size(), "then");
    EXPECT_EQ(later - text.data(), static_cast<std::ptrdiff_t>(text.size() - 4));
    EXPECT_TRUE(parser::IsBlankText(" \t\n", " \t\n" + 3));
    const std::string id = "a_1";
    EXPECT_TRUE(parser::IsIdentifier(id.data(), id.data() + 3));
    // This range starts at the second character, so it tests "_1": an underscore may occur within
    // a name but not begin one.
    EXPECT_FALSE(parser::IsIdentifier(id.data() + 1, id.data() + 3));
}

} // namespace
} // namespace script
