// Tests of the expression parser and call resolution: grouping, calls, indices, assignments and errors.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include "script/core/expression_tree.h"
#include "script_test_support.h"

namespace script {
namespace {

using testing_support::AddTestFunction;
using testing_support::ErrorOf;
using testing_support::Printed;
using testing_support::ScriptEnvironment;

// Each test gets a fresh fixture, so a variable or function changed by one test is not seen by the
// next. The short names declared here are the ones the test texts use.
class ExpressionParserTest : public ::testing::Test {
protected:
    void SetUp() override {
        env.Declare<int>("a", 1);
        env.Declare<int>("b", 2);
        env.Declare<int>("c", 3);
        env.Declare<int>("x", 0);
        env.Declare<bool>("p", true);
        // A two-dimensional integer array: m[1][2] is accepted and a third index is refused.
        env.Declare(TypeRegistry::Root().EntryOf(GetType<int>())->TypeOfDimension(2), "m");
        env.Declare(GetType<RefTable>(), "v");
        const KType* f = GetType<float>();
        // The body casts its argument and result pointers to float, which holds only because the
        // parameter list and result type say float. Integer operands such as those in 2 ^ 3 are
        // converted before the call.
        AddTestFunction(env.builtins, "^", f, {f, f}, [](KObject& r, ArgumentList& a) {
            *static_cast<float*>(r.value) =
                std::pow(*static_cast<float*>(a[0].value), *static_cast<float*>(a[1].value));
        });
        // No body is passed for the next three functions, since the texts that call them in this
        // fixture are only parsed and printed, never run.
        AddTestFunction(env.builtins, "f", GetType<int>(), {GetType<int>(), GetType<int>()});
        AddTestFunction(env.builtins, "g", GetType<int>(), {GetType<int>()});
        // With no parameters, the bare name is already a complete call, which is why "now + 1"
        // parses as a sum.
        AddTestFunction(env.builtins, "now", GetType<int>(), {});
    }
    ScriptEnvironment env;
};

TEST_F(ExpressionParserTest, GroupingAndPrintedForms) {
    struct Case {
        const char* text;
        const char* printed;
    } cases[] = {
        {"1 + 2 * 3", "(1 + (2 * 3))"},
        {"(1 + 2) * 3", "((1 + 2) * 3)"},
        {"a - b - c", "(('a' - 'b') - 'c')"},
        {"-a * b", "((-'a') * 'b')"},
        {"-a ^ 2", "((-'a') ^ 2)"},
        {"2 ^ 3 ^ 2", "((2 ^ 3) ^ 2)"},
        {"a * (-b)", "('a' * (-'b'))"},
        {"p and a < b or not(p)", "(('p' and ('a' < 'b')) or not('p'))"},
        {"p AND p Or p XOR p", "((('p' and 'p') or 'p') xor 'p')"},
        {"x = 1", "'x' = 1"},
        {"x = a + b", "'x' = ('a' + 'b')"},
        {"f(a, b)", "f('a', 'b')"},
        {"f a, b", "f('a', 'b')"},
        {"f((a, b))", "f('a', 'b')"},
        {"g(a,)", "g('a')"},
        {"g(a + 1)", "g('a' + 1)"},
        {"g(-a)", "g(-'a')"},
        {"((a))", "'a'"},
        {"now", "now"},
        {"now + 1", "(now + 1)"},
        {"m[1][2]", "'m'[1][2]"},
        {"m[a + 1][2] = 5", "'m'[('a' + 1)][2] = 5"},
        {"v[2]", "'v'[2]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Printed(env.Parse(c.text)), c.printed);
    }
    // Empty text yields a null expression and no error, unlike "()", which is refused as an empty
    // expression.
    EXPECT_FALSE(env.Parse(""));
    // Powers group from the left: (2 ^ 3) ^ 2 is 8 ^ 2 = 64, where grouping from the right would
    // give 2 ^ 9 = 512.
    EXPECT_EQ(env.Run("2 ^ 3 ^ 2"), "64");
    // The sign binds tighter than the power: with a = 1 this is (-1) ^ 2 = 1, not -(1 ^ 2) = -1.
    EXPECT_EQ(env.Run("-a ^ 2"), "1");
}

TEST_F(ExpressionParserTest, Errors) {
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"a * -b", "Too much \"[]\" brackets.\n"},
        {"2 ^ -1", "Syntax error.\n"},
        {"a - -b", "Syntax error: a sign after an operator needs parentheses, as in a - (-b).\n"},
        {"a + -b", "Syntax error: a sign after an operator needs parentheses, as in a - (-b).\n"},
        {"a -", "Syntax error: a sign after an operator needs parentheses, as in a - (-b).\n"},
        {"1 = x", "Assignment needs a left and a right member.\n"},
        {"x =", "Assignment needs a left and a right member.\n"},
        {"= 1", "Assignment needs a left and a right member.\n"},
        {"a = b = c", "Too much \"[]\" brackets.\n"},
        {"g(,a)", "Syntax error: empty expression.\n"},
        {"f(a,,b)", "Syntax error: empty expression.\n"},
        {"g(a)(b)", "Unexpected token \"(a)(b)\".\n"},
        {"m[1, 2]", "Syntax error.\n"},
        {"m[[1]]", "Too much \"[]\" brackets.\n"},
        {"a 1", "Too much \"[]\" brackets.\n"},
        {"a[1]", "Variable 'a' cannot have 1 indices.\n"},
        {"m[1][2][3]", "Variable 'm' cannot have 3 indices.\n"},
        {"m[1.5]", "Index of type integer is requiered for index 1 of variable 'm'.\n"},
        {"g()", "Function g has wrong argument types.\n"},
        {"()", "Syntax error: empty expression.\n"},
        {"1 2", "Syntax error.\n"},
        {"g(\"s\")", "Function g has wrong argument types.\n"},
        {"f(a)", "Function f has wrong argument types.\n"},
        {"\"s\" * \"t\"", "Function * has wrong argument types.\n"},
        {"foo(1)", "Undeclared identifier\"foo\".\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Only parsing happens here, so index counts, index types and argument types must all be
        // checked before anything is evaluated.
        EXPECT_EQ(ErrorOf([&] { env.Parse(c.text); }), c.message);
    }
}

TEST_F(ExpressionParserTest, ErrorPositionsPointAtTheCulprit) {
    // The text is kept in a named string because the offsets below are measured from its buffer,
    // which must be the one that was parsed.
    const std::string text = "a + g(\"s\")";
    try {
        env.Parse(text);
        // Reached only if the parser accepts the text. The macro records a failure and returns; it
        // throws nothing, so the handler below does not see it.
        FAIL();
    } catch (const SyntaxError& e) {
        // The range covers the whole call g("s"), from the g at 4 to just past the closing bracket
        // at 10, and not merely the argument of the wrong type.
        EXPECT_EQ(e.StartOffset(text.data()), 4);
        EXPECT_EQ(e.EndOffset(text.data()), 10);
    }
}

TEST(CallResolutionTest, OverloadChoice) {
    ScriptEnvironment env;
    const KType* i = GetType<int>();
    const KType* f = GetType<float>();
    const KType* s = GetType<std::string>();
    // The returned pointers are kept for the call counts checked at the end of the test.
    auto byInt = AddTestFunction(env.builtins, "h", s, {i}, [](KObject& r, ArgumentList&) {
        *static_cast<std::string*>(r.value) = "int";
    });
    auto byFloat = AddTestFunction(env.builtins, "h", s, {f}, [](KObject& r, ArgumentList&) {
        *static_cast<std::string*>(r.value) = "float";
    });
    // There is no integer overload of this name, so the literal 2 is converted to float, and
    // std::to_string writes it with six decimals.
    AddTestFunction(env.builtins, "only", s, {f}, [](KObject& r, ArgumentList& a) {
        *static_cast<std::string*>(r.value) = std::to_string(*static_cast<float*>(a[0].value));
    });
    // The last argument makes the function variadic. Its two declared parameters remain required,
    // so var(1) is refused while four arguments pass.
    AddTestFunction(env.builtins, "var", i, {i, i}, {}, true);
    struct Case {
        const char* text;
        const char* result; // "" for a refused call
    } cases[] = {
        {"h(1)", "\"int\""}, {"h(1.5)", "\"float\""},  {"only(2)", "\"2.000000\""},
        {"var(1, 2)", "0"},  {"var(1, 2, 3, 4)", "0"}, {"var(1)", ""},
        {"h(\"x\")", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // An accepted call is run and its printed result compared, strings in quotes. A refused
        // one is only parsed, which shows that overloads are chosen before the run.
        if (*c.result)
            EXPECT_EQ(env.Run(c.text), c.result);
        else
            EXPECT_NE(ErrorOf([&] { env.Parse(c.text); }).find("has wrong argument types."),
                      std::string::npos);
    }
    // One row reaches each overload, so a count of one shows that the chosen function ran once and
    // the other did not run for that row.
    EXPECT_EQ(byInt->calls, 1);
    EXPECT_EQ(byFloat->calls, 1);
}

TEST(CallResolutionTest, FirstExactMatchAndFirstOfEqualScores) {
    ScriptEnvironment env;
    const KType* i = GetType<int>();
    const KType* s = GetType<std::string>();
    // The inner table hangs below the built-in one and the scope sits on the inner one, so a
    // lookup through this scope sees the functions of both.
    FunctionTable inner(&env.builtins);
    Scope scope(&inner);
    // An untyped overload listed first wins the exact pass although a typed one fits exactly.
    auto any = std::make_shared<testing_support::TestFunction>(
        "k", s, std::vector<const KType*>{},
        [](KObject& r, ArgumentList&) { *static_cast<std::string*>(r.value) = "any"; });
    // The constructor got an empty type list; the single parameter is added here because it has no
    // type.
    any->AddAnyParameter("x");
    env.builtins.Add(any);
    AddTestFunction(inner, "k", s, {i},
                    [](KObject& r, ArgumentList&) { *static_cast<std::string*>(r.value) = "int"; });
    // Equal scores: the outer table's function comes first.
    const KType* b = GetType<bool>();
    const KType* m = GetType<KElement>();
    // An integer argument is neither a bool nor a KElement, so the exact pass finds nothing and
    // the conversions are scored.
    AddTestFunction(env.builtins, "e", s, {b},
                    [](KObject& r, ArgumentList&) { *static_cast<std::string*>(r.value) = "outer"; });
    AddTestFunction(inner, "e", s, {m},
                    [](KObject& r, ArgumentList&) { *static_cast<std::string*>(r.value) = "inner"; });
    // The program is created on the local scope because the environment's own helpers would not
    // see the inner table. The result is copied into the returned string before the program that
    // holds it is destroyed. The cast needs every function called here to return a string.
    auto run = [&](std::string text) {
        KProgram p = KProgram::Create(&scope, 1, nullptr, "", "");
        p.SetSource(text);
        p.Run(ProgressLink());
        return *static_cast<std::string*>(p.GetResultValue()->value);
    };
    EXPECT_EQ(run("k(1)"), "any");
    EXPECT_EQ(run("e(1)"), "outer");
}

} // namespace
} // namespace script

namespace script {
namespace {

// The full size is reserved first, so even a million repeats grow the string without reallocating.
// Zero repeats give an empty string; a negative count must not be passed, as it would turn into a
// huge size.
std::string Repeated(const std::string& piece, int times) {
    std::string text;
    text.reserve(piece.size() * static_cast<std::size_t>(times));
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Every kind of nesting is refused past one limit with one text, before any parser walks the text once
// per level (a million levels are refused at once); half as deep as the limit it reads and runs.
TEST(ExpressionParserLimitsTest, EveryKindOfNestingPastTheLimitIsRefusedAtOnceWithOneText) {
    ScriptEnvironment env;
    // The function returns its argument unchanged, so any depth of nested calls still yields the
    // innermost 1.
    AddTestFunction(env.builtins, "g", GetType<int>(), {GetType<int>()}, [](KObject& r, ArgumentList& a) {
        *static_cast<int*>(r.value) = *static_cast<int*>(a[0].value);
    });
    // The index row stores 1 in v[1], so every nested v[...] reads element 1 and hands 1 to the
    // level outside it.
    env.Declare(TypeRegistry::Root().EntryOf(GetType<int>())->TypeOfDimension(1), "v");
    const struct {
        const char* kind;
        // Builds the script for a given depth. The expected results follow from kAllowed: 1000
        // additions around a final 1 make 1001, and 1000 signs, an even number, leave 1 positive.
        std::function<std::string(int)> text;
        const char* result; // at kAllowed levels; null: refused there too for its own reason
    } cases[] = {
        {"parentheses", [](int d) { return Repeated("(", d) + "1" + Repeated(")", d); }, "1"},
        {"operands in parentheses", [](int d) { return Repeated("1 + (", d) + "1" + Repeated(")", d); },
         "1001"},
        {"signs before parentheses", [](int d) { return Repeated("-(", d) + "1" + Repeated(")", d); }, "1"},
        {"signs in a row", [](int d) { return Repeated("-", d) + "1"; }, nullptr},
        {"calls", [](int d) { return Repeated("g(", d) + "1" + Repeated(")", d); }, "1"},
        {"calls without parentheses", [](int d) { return Repeated("g ", d) + "1"; }, "1"},
        {"indices", [](int d) { return "v[1] = 1; " + Repeated("v[", d) + "1" + Repeated("]", d); }, "1"},
        {"blocks", [](int d) { return Repeated("{", d) + "1" + Repeated("}", d); }, "1"},
        {"if with braces", [](int d) { return Repeated("if 1 < 2 then { ", d) + "1" + Repeated(" }", d); },
         "1"},
        {"if without braces", [](int d) { return Repeated("if 1 < 2 then ", d) + "1"; }, "1"},
        {"else if", [](int d) { return Repeated("if 1 > 2 then 0 else ", d) + "1"; }, "1"},
        {"while",
         [](int d) {
             // The outermost condition 0 < 0 is false at once, so the nested loops are compiled
             // but never entered. The trailing 1 supplies the result.
             return "integer i = 0; " + Repeated("while i < 0 do { ", d) + "i = 1" + Repeated(" }", d) +
                    "; 1";
         },
         "1"},
    };
    constexpr int kAllowed = 1000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // Setting the source compiles the script without running it, so the message caught here
        // comes from reading alone. Each call uses a new program.
        const auto compiled = [&](int depth) {
            const std::string text = c.text(depth);
            return ErrorOf([&] {
                KProgram p = KProgram::Create(&env.variables, 1, nullptr, "test", "");
                p.SetSource(text);
            });
        };
        // This holds for every row, including the one with a null result, since the depth check
        // comes before any other complaint about the text.
        EXPECT_EQ(compiled(1000000), "The script is nested too deeply.\n");
        if (c.result) EXPECT_EQ(env.Run(c.text(kAllowed)), c.result);
    }
    // An expression parsed on its own: its brackets are refused as they open.
    const std::string parentheses = Repeated("(", 1000000) + "1" + Repeated(")", 1000000);
    EXPECT_EQ(ErrorOf([&] { env.Parse(parentheses); }), "The script is nested too deeply.\n");
    // Levels that only the parser counts (one per operator class) meet the same limit.
    const std::string chain = Repeated("1 + 1 * (", 1100) + "1" + Repeated(")", 1100);
    EXPECT_EQ(ErrorOf([&] { env.Parse(chain); }), "The script is nested too deeply.\n");
}

} // namespace
} // namespace script

namespace script {
namespace {

using testing_support::ErrorOf;
using testing_support::Printed;
using testing_support::ScriptEnvironment;

// A run of one class's operators is built flat; it must read, run, print and report as the nested calls.
TEST(ExpressionParserChainTest, LongRunsReadAndRunAsNestedCalls) {
    ScriptEnvironment env;
    std::string sum = "1";
    // The loop starts at 1 because the string already holds the first operand: 1 plus 199999
    // further ones gives 200000. The length is far beyond the nesting limit, so a run of operators
    // must not count as nesting.
    for (int i = 1; i < 200000; ++i)
        sum += "+1";
    EXPECT_EQ(env.Run(sum), "200000");

    env.Declare<int>("a", 1);
    env.Declare<int>("b", 2);
    env.Declare<int>("c", 3);
    EXPECT_EQ(Printed(env.Parse("a + b - c + 1")), "((('a' + 'b') - 'c') + 1)");
    EXPECT_EQ(Printed(env.Parse("a * b / c * (a + b + c)")), "((('a' * 'b') / 'c') * (('a' + 'b') + 'c'))");
    // Integer steps, then a float operand: each step is resolved on the type the one before gave.
    EXPECT_EQ(env.Run("7 / 2 + 0.25 + a"), "4.25");
    // Grouping from the left gives ((1 - 2) - 3) - 4 = -8; grouping from the right would give -2.
    EXPECT_EQ(env.Run("a - b - c - 4"), "-8");

    // The variables must come out in the order in which the text reads them, c before a before b,
    // and the constants between them leave no entry.
    VariableList used;
    env.Parse("c + 1 + a + 2 + b")->CollectUsedVariables(used);
    std::vector<std::string> names;
    for (const VariableEntry& e : used)
        names.push_back(e.variable->name);
    EXPECT_EQ(names, (std::vector<std::string>{"c", "a", "b"}));

    // Steps over variables are computed afresh at every run; only constant steps keep their value.
    KProgram program = env.Compile("1 + 2 + a + 3 + b");
    // With a = 1 and b = 2 the steps are 3, 4, 7 and 9.
    program.Run(ProgressLink());
    EXPECT_EQ(*static_cast<int*>(program.GetResultValue()->value), 9);
    // The new values go straight into the variables' storage, without the program being told. The
    // run after the reset must read them: 3 + 10 + 3 + 20 = 36.
    env.Value<int>("a") = 10;
    env.Value<int>("b") = 20;
    program.Reset();
    program.Run(ProgressLink());
    EXPECT_EQ(*static_cast<int*>(program.GetResultValue()->value), 36);

    // A missing operand is still the error the plain split gives.
    EXPECT_NE(ErrorOf([&] { env.Parse("a + b + "); }), "");
    // Only the presence of an error is checked for these two texts, not its wording.
    EXPECT_NE(ErrorOf([&] { env.Parse("a + + b + c"); }), "");
}

} // namespace
} // namespace script
