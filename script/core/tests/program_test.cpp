// Tests of programs, debugger positions, the calculator's tables and type lookups from two threads.
#include <gtest/gtest.h>

#include <new>
#include <thread>

#include "script/core/calculator.h"
#include "script/core/custom_function.h"
#include "script/core/function_parser.h"
#include "script/core/type_templates.h"
#include "script_test_support.h"

namespace script {
namespace {

using testing_support::AddTestFunction;
using testing_support::ErrorOf;
using testing_support::Printed;
using testing_support::ScriptEnvironment;

// Follows programs from source text to result: compiling, running, cancelling, recompiling and
// failing, with the outcome read from variables and from the program's Info. A program is created
// on a variable scope, must get a source before it can run, and keeps its last good source when a
// new one is refused. Further tests cover the text positions recorded for the debugger and the
// calculator's rules for replacing functions. The last one looks types up from two threads at once
// and compares the pointers they got.
TEST(ProgramTest, CompileRunAndCancel) {
    ScriptEnvironment env;
    env.Declare<int>("n", 0);
    KProgram p = KProgram::Create(&env.variables, 4, nullptr, "script.k", "arg one");
    EXPECT_EQ(ErrorOf([&] { p.Run(ProgressLink()); }), "Program not compiled.");
    // The script name and the command line are the last two arguments of Create. The value of the
    // last statement becomes the program's result.
    p.SetSource("n = n + 1; GetScriptName + \" \" + commandline");
    p.Run(ProgressLink());
    EXPECT_EQ(*static_cast<std::string*>(p.GetResultValue()->value), "script.k arg one");
    EXPECT_EQ(p.Info().ExecutionCounter, 1u);
    EXPECT_TRUE(p.Info().UpToDate);
    // A failed compilation keeps the earlier program.
    EXPECT_NE(ErrorOf([&] { p.SetSource("n = = 1"); }), "");
    testing_support::CancelSink sink;
    // A false flag makes the sink ask for a stop. The cancelled run returns 0 and is not counted,
    // so the counter stays at 1.
    sink.flag = false;
    EXPECT_EQ(p.Run(ProgressLink(&sink)), 0);
    EXPECT_EQ(p.Info().ExecutionCounter, 1u);
    p.Run(ProgressLink());
    // The first and third runs each added 1 and the cancelled one nothing. It also shows that the
    // refused source did not replace the old one.
    EXPECT_EQ(env.Value<int>("n"), 2);
    KProgram typed = KProgram::Create(&env.variables, 5, GetType<int>(), "", "");
    // A program created with a return type refuses a text that ends in another type, here a float
    // for an integer.
    EXPECT_EQ(ErrorOf([&] { typed.SetSource("1.5"); }), "Wrong return type\n");
    EXPECT_EQ(KProgram::StripCommandEnd("x = 1;\n"), "x = 1");
    // Programs are ordered by the counter given to Create, here 2 before 4.
    EXPECT_TRUE(KProgram::Create(&env.variables, 2, nullptr, "", "") < p);
}

// A text compiled again in place of a program's own declares afresh what the old text declared; every handle
// sees it, and a text that does not compile leaves the program, its declarations included, as it was.
TEST(ProgramTest, ARecompiledTextDeclaresAfresh) {
    ScriptEnvironment env;
    env.Declare<int>("n", 0);
    KProgram p = KProgram::Create(&env.variables, 4, GetType<int>(), "script.k", "arg");
    p.SetSource("integer k; k = 2; n = k; k");
    KProgram shared = p;
    // SetSource keeps the declarations of the earlier text, so a second k clashes. Recompile below
    // drops them first.
    EXPECT_NE(ErrorOf([&] { p.SetSource("integer k; k = 3; n = k; k"); }), "")
        << "declared twice in one scope";
    p.Recompile("integer k, j; k = 3; j = 4; n = k + j; k");
    // Run through the other handle, which sees the new text: 3 + 4 = 7.
    shared.Run(ProgressLink());
    EXPECT_EQ(env.Value<int>("n"), 7);
    EXPECT_EQ(Printed(shared), "integer k, j;\n'k' = 3;\n'j' = 4;\n'n' = ('k' + 'j');\n'k';\n");
    EXPECT_EQ(shared.Counter(), 4);
    // The first text does not parse. The second fails only at its end, where 1.5 does not fit the
    // integer return type, after m has been declared; m must then be gone and the old j back.
    for (const char* refused : {"integer k; k = ; n = k; k", "integer m; n = 1; 1.5"}) {
        SCOPED_TRACE(refused);
        EXPECT_NE(ErrorOf([&] { p.Recompile(refused); }), "");
        EXPECT_EQ(p.LocalScope().FindLocalVariable("m"), nullptr);
        EXPECT_NE(p.LocalScope().FindLocalVariable("j"), nullptr);
    }
    p.Run(ProgressLink());
    EXPECT_EQ(env.Value<int>("n"), 7) << "the last text that compiled runs";
    // The final 5 satisfies the integer return type, which stays with the program through a
    // recompilation.
    p.Recompile("string s; s = GetScriptName + commandline; n = 1; 5");
    EXPECT_EQ(p.LocalScope().FindLocalVariable("k"), nullptr) << "nothing of the old text stays";
    p.Run(ProgressLink());
    EXPECT_EQ(*static_cast<std::string*>(p.LocalScope().FindLocalVariable("s")->Value()), "script.karg");
}

// The exception is thrown while the right side is being computed, before the assignment, so n
// keeps its 3 and the program does not count as up to date.
TEST(ProgramTest, AnAllocationThatFailsEndsWithTheProgramsOwnText) {
    ScriptEnvironment env;
    env.Declare<int>("n", 3);
    AddTestFunction(env.builtins, "hungry", GetType<int>(), {},
                    [](KObject&, ArgumentList&) { throw std::bad_alloc(); });
    KProgram p = env.Compile("n = 1 + hungry()");
    EXPECT_EQ(ErrorOf([&] { p.Run(ProgressLink()); }),
              "There was not enough memory available to complete this operation.\n");
    EXPECT_EQ(env.Value<int>("n"), 3);
    EXPECT_FALSE(p.Info().UpToDate);
}

TEST(ProgramTest, DebuggerPositions) {
    ScriptEnvironment env;
    env.Declare<int>("n", 0);
    env.Declare<int>("i", 0);
    const std::string text = "n = 1; if n > 0 then n = 2; for i = 1 to 3 do n = i; integer k = 4; return n";
    KProgram p = KProgram::Create(&env.variables, 1, nullptr, "", "");
    // The recorded positions are pointers into the text, so the text must stay alive and unchanged
    // until they are turned into offsets.
    parser::NodePositions positions;
    p.Compile(text.data(), text.data() + text.size(), &positions);
    std::vector<std::ptrdiff_t> offsets;
    for (const auto& entry : positions)
        offsets.push_back(entry.position - text.data());
    // n = 1; the if condition; n = 2; the for limit; n = i; the initialiser "="; the return value.
    const std::vector<std::ptrdiff_t> expected = {0, 9, 21, 40, 46, 63, 74};
    // Plain statements are recorded at their first character. The condition, the loop limit and
    // the return value are recorded directly after their keyword, at the space: "if" takes 7 and
    // 8, so the condition has 9, although its n stands at 10.
    EXPECT_EQ(offsets, expected);
}

// The overrides do nothing, which is enough here because the test uses only the function tables
// and the running flag.
class TestCalculator : public Calculator {
public:
    void LoadSelection(XmlReader&, VariableRecord&) override {}
    int RowCount() const override { return 0; }
    int ColumnCount() const override { return 0; }
    void InstallVariable(VariableRecord&) override {}
};

// Function names match without regard to case, so f with an integer parameter replaces F. The
// float version has another signature and is added beside it.
TEST(CalculatorTest, KeptFunctionsUseTheTablesNameRule) {
    TestCalculator calc;
    // Needed before the definitions are parsed, since one of them uses "+".
    RegisterOperatorFunctions(calc.BuiltinScope());
    auto define = [&](const std::string& text) {
        return parser::ParseFunctionText(text.data(), text.data() + text.size(), calc.UserScope());
    };
    calc.RegisterCustomFunction(define("function integer F(integer x) { return x }"), true);
    calc.RegisterCustomFunction(define("function integer f(integer x) { return x + 1 }"), true);
    calc.RegisterCustomFunction(define("function integer f(float x) { return 0 }"), false);
    // Only functions registered with true are kept in this list. The replaced F has left it, and
    // the float version never entered.
    ASSERT_EQ(calc.CustomFunctions().size(), 1u);
    EXPECT_EQ(calc.CustomFunctions()[0]->GetName(), "f");
    FunctionList list;
    calc.UserScope().CollectOverloads("F", list);
    ASSERT_EQ(list.size(), 2u); // the integer version was replaced, the float one added
    EXPECT_EQ(list[0], calc.CustomFunctions()[0]);
    EXPECT_EQ(&calc.BindTable(), &calc.UserScope());
    // The new table has the user scope as its parent. Once set as current it takes the place of
    // the user scope as the table for binding.
    FunctionTable script(&calc.UserScope());
    calc.SetCurrentFunctionTable(&script);
    EXPECT_EQ(&calc.BindTable(), &script);
    EXPECT_FALSE(calc.RunningFlag()->load());
}

TEST(ConcurrencyTest, TypeLookupsFromTwoThreads) {
    // The type is local to this test, so no other test can have asked for its dimensions before
    // the threads start.
    struct Fresh {};
    struct FreshType : KConcreteType<Fresh> {
        const char* TypeName() const override { return "FRESH_FOR_THREADS"; }
    };
    TypeRegistry::Root().Register(std::make_shared<FreshType>(), 2);
    // Each thread writes only to its own vector, so the test itself needs no lock.
    std::vector<const KType*> seen[2];
    auto work = [&](int t) {
        for (int round = 0; round < 200; ++round) {
            // Found in lower case although the type is registered in upper case.
            TypeRegistry::Entry* e = TypeRegistry::Root().FindByName("fresh_for_threads");
            seen[t].push_back(e->TypeOfDimension(static_cast<std::uint32_t>(round % 40)));
            // As 7 and 40 share no factor, this also visits all 40 dimensions, but in another
            // order: rounds 1 and 6 ask for 7 and 2.
            seen[t].push_back(e->RefTypeOfDimension(static_cast<std::uint32_t>((round * 7) % 40)));
            seen[t].push_back(GetType<int>());
        }
    };
    std::thread a(work, 0), b(work, 1);
    // Both threads must have ended before their vectors are read.
    a.join();
    b.join();
    // Both threads ask in the same order, so equal pointers mean that they got the same type
    // object for each request, even when both asked for a new dimension together.
    EXPECT_EQ(seen[0], seen[1]);
    TypeRegistry::Entry* e = TypeRegistry::Root().FindByName("FRESH_FOR_THREADS");
    for (std::uint32_t d = 0; d < 40; ++d) {
        EXPECT_EQ(e->TypeOfDimension(d)->Dimension(), d);
        EXPECT_EQ(e->RefTypeOfDimension(d)->Dimension(), d);
    }
}

} // namespace
} // namespace script
