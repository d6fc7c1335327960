// Tests of the program builder: stacking, closing calls, variadic calls, choices of function, failures.
#include <gtest/gtest.h>

#include "calculator_test_support.h"
#include "script/core/program_builder.h"

namespace script {
namespace {

using testing_support::AddTestFunction;
using testing_support::ErrorOf;
using testing_support::Printed;
using testing_support::TestCalculator;

// Builds programs by pushing functions, variables, constants and texts instead of compiling one
// source text. Each push fills the innermost open call, and Finish tells whether the whole tree is
// complete; only then do the tests run the program or expect the calculator to accept it. The
// checks look at the depth of open calls, the printed source and the computed value. The fixture
// supplies a few integer functions, the variable a with the value 3 and one empty program, which
// some tests build more than once.
class ProgramBuilderTest : public ::testing::Test {
protected:
    ProgramBuilderTest() {
        const KType* t = GetType<int>();
        // Adds up however many arguments arrive, so the same body serves the fixed calls and the
        // variadic one.
        const auto sum = [](KObject& r, ArgumentList& args) {
            int s = 0;
            for (OwnedObject& a : args)
                s += *static_cast<int*>(a.value);
            *static_cast<int*>(r.value) = s;
        };
        AddTestFunction(calc.BuiltinScope(), "now", t, {},
                        [](KObject& r, ArgumentList&) { *static_cast<int*>(r.value) = 4; });
        AddTestFunction(calc.BuiltinScope(), "f", t, {t, t}, sum);
        AddTestFunction(calc.BuiltinScope(), "g", t, {t}, sum);
        // The last argument makes v variadic: its one declared parameter can be repeated.
        AddTestFunction(calc.BuiltinScope(), "v", t, {t}, sum, true);
        // Two versions of h in different scopes: the integer one returns its argument, the string
        // one 100, so the result shows which was chosen.
        AddTestFunction(calc.BuiltinScope(), "h", t, {t}, sum);
        AddTestFunction(calc.UserScope(), "h", t, {GetType<std::string>()},
                        [](KObject& r, ArgumentList&) { *static_cast<int*>(r.value) = 100; });
        calc.Int("a", 3);
        program = calc.NewProgram();
    }
    std::string Source() { return Printed(program); }
    // The result is read as an int without a check, so use this only for programs that end in an
    // integer.
    int Run() {
        program.Run(ProgressLink());
        return *static_cast<int*>(program.GetResultValue()->value);
    }

    TestCalculator calc;
    KProgram program;
};

TEST_F(ProgramBuilderTest, CallsCloseWhenTheirLastArgumentArrives) {
    ProgramBuilder b(program);
    b.PushFunction("f");
    b.PushFunction("g");
    b.PushInt(1);
    // The 1 was the only argument g needed, so g closed and f alone is open.
    EXPECT_EQ(b.Depth(), 1u);
    b.PushVariable("a");
    // The finished f stays as the root, so the depth is 1 and not 0. Its value is g(1) + a = 1 + 3
    // = 4.
    EXPECT_EQ(b.Depth(), 1u);
    EXPECT_TRUE(b.Finish());
    EXPECT_EQ(Source(), "f(g(1), 'a')");
    EXPECT_EQ(Run(), 4);
}

TEST_F(ProgramBuilderTest, ACallWithoutParametersIsCompleteAtOnce) {
    ProgramBuilder b(program);
    b.PushFunction("now");
    EXPECT_TRUE(b.Finish());
    EXPECT_EQ(Run(), 4);
}

TEST_F(ProgramBuilderTest, VariadicCallsStayOpenUntilFinish) {
    {
        ProgramBuilder b(program);
        b.PushFunction("v");
        for (int i = 1; i <= 3; ++i)
            b.PushInt(i);
        // Nothing marks the last argument of a variadic call, so v is still open after three
        // pushes and closes only in Finish.
        EXPECT_EQ(b.Depth(), 1u);
        EXPECT_TRUE(b.Finish());
        EXPECT_EQ(Source(), "v(1, 2, 3)");
    }
    // Inside another call it takes every later push, so it can only be the last argument.
    KProgram nested = calc.NewProgram();
    ProgramBuilder b(nested);
    b.PushFunction("f");
    b.PushFunction("v");
    b.PushInt(1);
    b.PushInt(2);
    EXPECT_EQ(b.Depth(), 2u);
    // Both numbers went to v, which leaves f with one argument of two. The unfinished tree can
    // still be printed.
    EXPECT_FALSE(b.Finish());
    EXPECT_EQ(Printed(nested), "f(v(1, 2))");
}

TEST_F(ProgramBuilderTest, FunctionChoices) {
    {
        // The first overload visible from the root, whatever the argument; one it cannot take is refused.
        ProgramBuilder b(program);
        b.PushFunction("h");
        EXPECT_EQ(ErrorOf([&] { b.PushString("text"); }), "Function h has wrong argument types.\n");
        // The refused push leaves h open and waiting for its argument.
        EXPECT_EQ(b.Depth(), 1u);
    }
    FunctionList overloads;
    calc.UserScope().CollectOverloads("h", overloads);
    ASSERT_EQ(overloads.size(), 2u);
    KProgram byPattern = calc.NewProgram();
    ProgramBuilder b(byPattern);
    // Handing over the function object passes by the choice by name, so the string version, second
    // in the list, can be reached.
    b.PushFunctionObject(*overloads[1], false);
    b.PushString("text");
    EXPECT_TRUE(b.Finish());
    byPattern.Run(ProgressLink());
    EXPECT_EQ(*static_cast<int*>(byPattern.GetResultValue()->value), 100);

    // Program still holds the unfinished h from the first block; a new builder starts it over.
    ProgramBuilder c(program);
    EXPECT_EQ(ErrorOf([&] { c.PushFunction("nothere"); }), "Function name nothere not found.\n");
    // Both versions of h return an integer, so asking for a float finds none, although the name
    // exists.
    EXPECT_EQ(ErrorOf([&] { c.PushFunctionByReturnType("h", GetType<float>()); }),
              "Function name h not found.\n");
    EXPECT_NE(ErrorOf([&] { c.PushVariable("nobody"); }), "");
    // The three refused calls above left the builder usable. The integer version is taken, so the
    // result is 2 and not 100.
    c.PushFunctionByReturnType("h", GetType<int>());
    c.PushInt(2);
    EXPECT_TRUE(c.Finish());
    EXPECT_EQ(Run(), 2);
}

TEST_F(ProgramBuilderTest, AssignmentsTextsAndOtherPrograms) {
    ProgramBuilder b(program);
    // The assignment is pushed like a call with two arguments, first the target and then the
    // value. The text is parsed into a single argument, which gives a = g(a * 2), so a goes from 3
    // to 6.
    b.PushAssign();
    b.PushVariable("a");
    b.PushFunction("g");
    b.PushText("a * 2");
    EXPECT_TRUE(b.Finish());
    ASSERT_TRUE(calc.AddProgram(program));
    calc.RunProgramNow(program);
    EXPECT_EQ(calc.Value("a"), 6);

    KProgram copy = calc.NewProgram();
    ProgramBuilder c(copy);
    c.PushFunction("g");
    // The whole content of the other program becomes one argument, its assignment included.
    c.PushProgram(program);
    EXPECT_TRUE(c.Finish());
    EXPECT_EQ(Printed(copy), "g('a' = g('a' * 2))");
}

// A bad text does not throw when pushed, unlike a wrong argument type. The failure is kept, later
// pushes are tolerated, and Finish reports it.
TEST_F(ProgramBuilderTest, IncompleteBuildsFail) {
    struct Case {
        const char* name;
        std::function<void(ProgramBuilder&)> pushes;
    };
    const Case cases[] = {
        {"too few arguments", [](ProgramBuilder& b) { b.PushFunction("f"), b.PushInt(1); }},
        {"a text that does not parse", [](ProgramBuilder& b) { b.PushFunction("g"), b.PushText("1 +* 2"); }},
        {"an empty text", [](ProgramBuilder& b) { b.PushFunction("g"), b.PushText(""); }},
        {"pushes on top of a failed text",
         [](ProgramBuilder& b) { b.PushText("("), b.PushInt(1), b.PushInt(2); }},
        {"nothing pushed", [](ProgramBuilder&) {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        KProgram p = calc.NewProgram();
        ProgramBuilder b(p);
        c.pushes(b);
        EXPECT_FALSE(b.Finish());
        // The calculator checks for completeness itself, so ignoring the result of Finish can't
        // bring in a half-built program.
        EXPECT_FALSE(calc.AddProgram(p));
    }
}

} // namespace
} // namespace script
