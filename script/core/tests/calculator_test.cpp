// Tests of the calculator's variables, hiding, program numbers and lookups, modes and kept user functions.
#include <gtest/gtest.h>

#include <fstream>

#include "calculator_test_support.h"
#include "foundation/testing/temp_dir.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/custom_function.h"
#include "script/core/function_parser.h"

namespace script {
namespace {

using testing_support::ErrorOf;
using testing_support::TestCalculator;

// Checks a calculator from the outside: tests create variables, store and run small programs, and
// then read back names, numbers, versions, messages and settings. Each test, and each row of the
// mode table, builds its own TestCalculator, so numbering starts afresh and the literal numbers
// expected here hold. Several steps within a test build on the ones before, so their order
// matters. The test of kept functions also goes through a file in a temporary folder, from one
// calculator to a second.
TEST(CalculatorVariablesTest, CreateListAndTheirErrors) {
    TestCalculator calc;
    // An empty name gives null, whereas the underscore name below is reported as an error.
    EXPECT_EQ(calc.CreateVariable(GetType<int>(), ""), nullptr);
    EXPECT_NE(ErrorOf([&] { calc.CreateVariable(GetType<int>(), "_x"); }), "");
    EXPECT_EQ(calc.FindVariable("_x"), nullptr);
    // The third argument admits a name with a leading underscore, which was refused a moment ago.
    VariableRecord* hidden = calc.CreateVariable(GetType<int>(), "_x", true);
    ASSERT_NE(hidden, nullptr);
    // "b" is created before "a", so the listing below shows that the order comes from the names
    // and not from creation.
    calc.Int("b");
    calc.CreateVariable(GetType<float>(), "a");
    // Names are compared without regard to case, so "B" collides with "b".
    EXPECT_EQ(ErrorOf([&] { calc.Int("B"); }), "A variable with name \"B\" already exists.\n");

    std::vector<VariableRecord*> all;
    // Three variables exist, but the underscore one is left out of the count.
    EXPECT_EQ(calc.ListVariables(nullptr, all), 2);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[0]->name, "a");
    EXPECT_EQ(all[1]->name, "b");
    std::vector<VariableRecord*> ints;
    EXPECT_EQ(calc.ListVariables(GetType<int>(), ints), 1);
    EXPECT_EQ(ints[0]->name, "b");

    // Each created variable has a record whose release callback hides it.
    VariableInfo* info = calc.GetVarInfo(calc.FindVariable("b"));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->variable->name, "b");
    ASSERT_TRUE(info->releaseCallback);
    (*info->releaseCallback)(*info->variable);
    EXPECT_EQ(info->variable->name, "__000000__b");
}

// A name a person types over a variable's: the reason it is refused, in the words shown to the person.
TEST(CalculatorVariablesTest, ARefusedNewNameSaysWhy) {
    TestCalculator calc;
    VariableRecord* x = calc.Int("x");
    calc.Int("taken");
    const struct {
        const char* name;
        std::string reason; // empty: the name is free
    } cases[] = {
        {"taken", "A variable with name \"taken\" already exists."},
        {" Taken ", "A variable with name \"Taken\" already exists."},
        {"While", "The name \"While\" is a reserved word of the script language."},
        {"integer", "The name \"integer\" is the name of a type."},
        {"not", "The name \"not\" is the name of a function."},
        {"it's \"odd\"; {x} // y", "The name \"it's \"odd\"; {x} // y\" holds an apostrophe ('), which a "
                                   "script cannot write in a name."},
        {"_inner",
         "The name _inner starts with an underscore ('_'):\n such names are only allowed for internal use."},
        {"its \"odd\"; {x} // y", ""},
        {"X", ""}, // its own name in another case
        {"fresh", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The blanks around " Taken " are ignored for the comparison, while the message keeps the
        // capital as typed.
        EXPECT_EQ(calc.RenameRefusal(*x, c.name), c.reason);
        // The rename itself refuses exactly these (internal names aside, which the calculator's own steps
        // use).
        if (c.name[0] != '_') {
            // RenameRefusal takes the raw text, but the rename is given the trimmed one, so both
            // judge the same name.
            EXPECT_EQ(calc.RenameVariable(*x, script::TrimBlanks(c.name)), c.reason.empty());
            // Puts the old name back, since the following rows and the check below expect the
            // variable to be called "x".
            if (c.reason.empty()) ASSERT_TRUE(calc.RenameVariable(*x, "x"));
        }
        EXPECT_EQ(x->name, "x");
    }
}

TEST(CalculatorVariablesTest, HidingNumbersAndRestoring) {
    TestCalculator calc;
    VariableRecord* x = calc.Int("x");
    VariableRecord* y = calc.Int("y");
    calc.Add("y = x + 1");
    // Set by hand, so that the check after the restore can show that the flag was cleared along
    // the way.
    calc.Stored(1).Info().UpToDate = true;
    struct Counting : KRegisterVariableImpl {
        void operator()(VariableRecord&) override { ++calls; }
        int calls = 0;
    };
    auto callback = std::make_shared<Counting>();
    calc.Info("y").registerCallback = callback;

    EXPECT_TRUE(calc.HideVariable("x"));
    EXPECT_TRUE(calc.HideVariable("y"));
    // The number in the prefix counts the hidings, so two hidden variables never share one here:
    // 000000 for x, then 000001 for y.
    EXPECT_EQ(x->name, "__000000__x");
    EXPECT_EQ(y->name, "__000001__y");
    std::vector<VariableRecord*> listed;
    EXPECT_EQ(calc.ListVariables(nullptr, listed), 0);

    EXPECT_TRUE(calc.RestoreHiddenVariable(*y));
    EXPECT_EQ(y->name, "y");
    EXPECT_EQ(calc.FindVariable("y"), y);
    EXPECT_FALSE(calc.Stored(1).Info().UpToDate);
    // One call in all over the hiding and the restoring.
    EXPECT_EQ(callback->calls, 1);
    // A plain name is no hidden one; a taken name cannot come back.
    EXPECT_FALSE(calc.RestoreHiddenVariable(*y));
    // A new "x" takes the name while the old record is still hidden, so the old one must keep its
    // hidden name.
    calc.Int("x");
    EXPECT_FALSE(calc.RestoreHiddenVariable(*x));
    EXPECT_EQ(x->name, "__000000__x");

    calc.Reset();
    EXPECT_EQ(calc.FindVariable("x"), nullptr);
    VariableRecord* z = calc.Int("z");
    calc.HideVariable("z");
    // The prefix is back at 000000, so Reset has also restarted the count of hidings.
    EXPECT_EQ(z->name, "__000000__z");
}

TEST(CalculatorProgramsTest, NumbersLookupsAndTheMark) {
    TestCalculator calc;
    calc.Int("a");
    EXPECT_EQ(calc.NewProgram().Counter(), 1);
    EXPECT_EQ(calc.NewProgram().Counter(), 2);
    // No program is running, so there is no number to take over and the new program gets -1.
    EXPECT_EQ(calc.NewProgramForCurrent("s", "", true).Counter(), -1);
    EXPECT_FALSE(calc.HasProgramsAfterMark());

    // Stored out of order, as 7, 12, 8, so that the listing below proves the sorting.
    KProgram p7 = calc.Add("a = 1", 7);
    KProgram p12 = calc.Add("a = 2", 12);
    KProgram p8 = calc.Add("a = 3", 8);
    // A number that is stored already is refused, not dropped in silence.
    EXPECT_FALSE(calc.AddProgram(calc.Program("a = 4", 8)));
    EXPECT_TRUE(*calc.FindProgramById(8) == p8);
    EXPECT_FALSE(calc.FindProgramById(9).has_value());

    // An entry in the map has no effect until the remap is switched on: 7 finds p7 first, then
    // p12, and p7 again once the map is cleared. Number 8 has no entry and finds itself
    // throughout.
    calc.IdRemap()[7] = 12;
    EXPECT_TRUE(*calc.FindProgramById(7) == p7);
    calc.SetRemapActive(true);
    EXPECT_TRUE(calc.IsLoading());
    EXPECT_TRUE(*calc.FindProgramById(7) == p12);
    EXPECT_TRUE(*calc.FindProgramById(8) == p8);
    calc.ClearIdRemap();
    EXPECT_FALSE(calc.IsLoading());
    EXPECT_TRUE(*calc.FindProgramById(7) == p7);

    // The vector starts with p12 in it, yet the expected list holds 12 only once.
    std::vector<KProgram> all{p12};
    calc.GetAllPrograms(all);
    EXPECT_EQ(testing_support::Numbers(all), (std::vector<int>{7, 8, 12}));
    // The highest stored number is 12, so a mark of 12 leaves nothing after it, while a mark of 11
    // leaves one program.
    calc.SetSavedMark(12);
    EXPECT_FALSE(calc.HasProgramsAfterMark());
    calc.SetSavedMark(11);
    EXPECT_TRUE(calc.HasProgramsAfterMark());

    calc.Reset();
    EXPECT_EQ(calc.ProgramCount(), 0u);
    EXPECT_EQ(calc.SavedMark(), -1);
    EXPECT_EQ(calc.NewProgram().Counter(), 1);
}

TEST(CalculatorProgramsTest, ProgramForTheRunningOneMarksItAScript) {
    TestCalculator calc;
    calc.Int("a");
    // Despite its name, this program is never run here; it serves to show that the script flag
    // lands only on the caller.
    KProgram running = calc.Add("a = 1");
    int seen = 0;
    // The function's body runs while program 5 is running, so the program it asks for has to carry
    // the number 5.
    testing_support::AddTestFunction(calc.UserScope(), "nested", GetType<int>(), {}, [&](KObject&, ArgumentList&) {
        KProgram inner = calc.NewProgramForCurrent("inner.k", "x y", true);
        seen = inner.Counter();
    });
    KProgram caller = calc.Add("nested()", 5);
    EXPECT_TRUE(calc.RunProgramNow(caller));
    EXPECT_EQ(seen, 5);
    EXPECT_TRUE(caller.Info().IsScript);
    EXPECT_FALSE(running.Info().IsScript);
    EXPECT_EQ(calc.RunningProgram(), -1);
    EXPECT_FALSE(calc.IsRunning());
}

TEST(CalculatorProgramsTest, RunProgramNowRaisesVersionsOrReportsTheError) {
    TestCalculator calc;
    calc.Int("a", 0);
    calc.Int("b", 6);
    KProgram p = calc.Add("a = b / 2");
    EXPECT_TRUE(calc.RunProgramNow(p));
    EXPECT_EQ(calc.Value("a"), 3);
    // Only the assigned variable gets a new version: a is written with 6 / 2 = 3, while b is
    // merely read.
    EXPECT_EQ(calc.Info("a").version, 1);
    EXPECT_EQ(calc.Info("b").version, 0);

    // Zero makes the next program's 1 / b fail while it runs.
    calc.Value("b") = 0;
    KProgram q = calc.Program("a = 1 / b");
    // A second handle to the same program, kept to show that the failed run replaced q itself with
    // an undefined program.
    KProgram held = q;
    EXPECT_FALSE(calc.RunProgramNow(q));
    EXPECT_EQ(calc.messages, (std::vector<std::string>{"Division by zero."}));
    EXPECT_FALSE(q == held);
    EXPECT_FALSE(q.IsDefined());
    // Still 1 from the first run: a failed run raises no version.
    EXPECT_EQ(calc.Info("a").version, 1);
}

TEST(CalculatorProgramsTest, TransientProgramsMustNotAssign) {
    TestCalculator calc;
    calc.Int("a", 2);
    KProgram assigns = calc.Program("a = 3");
    EXPECT_FALSE(calc.RunTransientProgram(assigns));
    // The value is still 2, so the program was refused before its assignment could take effect.
    EXPECT_EQ(calc.Value("a"), 2);
    EXPECT_EQ(calc.messages,
              (std::vector<std::string>{"You should enter a program which does not affect any variables."}));
    KProgram reads = calc.Program("a * 10");
    EXPECT_TRUE(calc.RunTransientProgram(reads));
    // 2 * 10 = 20 is delivered through the program's result alone; no version is raised and
    // nothing is stored.
    EXPECT_EQ(*static_cast<int*>(reads.GetResultValue()->value), 20);
    EXPECT_EQ(calc.Info("a").version, 0);
    EXPECT_EQ(calc.ProgramCount(), 0u);
}

TEST(CalculatorModesTest, ModeChangesFollowThePhaseAndCircles) {
    struct Case {
        const char* name;
        bool initialisation;
        bool circleAccepted;
        int set;
        bool init; // SetInitRecalcMode instead of SetRecalcMode
        bool taken;
    };
    const Case cases[] = {
        {"recalc mode in the phase", true, true, 0, false, true},
        {"recalc mode after the phase", false, false, 1, false, true},
        {"recalc mode after an accepted circle", false, true, 0, false, false},
        {"static mode after an accepted circle", false, true, 2, false, true},
        {"init mode during the phase", true, false, 1, true, false},
        {"init mode after the phase", false, false, 1, true, true},
        {"init mode after a circle", false, true, 1, true, false},
        {"static init mode after a circle", false, true, 2, true, true},
        {"a mode that does not exist", false, false, 3, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestCalculator calc;
        if (c.circleAccepted) {
            calc.Int("x");
            calc.Int("y");
            calc.RestoreSettings({false, 2, 2, 60});
            // The two programs need each other's variable, which closes the circle; the assertion
            // below makes sure that the calculator sees it.
            calc.Add("y = x");
            calc.Add("x = y");
            ASSERT_FALSE(calc.IsRecalcPossible());
        }
        CalculatorSettings s = calc.Settings();
        s.initialisation = c.initialisation;
        // The modes start at 1 and 0, so a refused change shows as the old number: asking for
        // recalc mode 0 after a circle has to leave 1.
        s.recalcMode = 1;
        s.initRecalcMode = 0;
        calc.RestoreSettings(s);
        if (c.init)
            calc.SetInitRecalcMode(c.set);
        else
            calc.SetRecalcMode(c.set);
        const CalculatorSettings after = calc.Settings();
        const int now = c.init ? after.initRecalcMode : after.recalcMode;
        EXPECT_EQ(now == c.set, c.taken);
        // Whichever mode was set, the one in force is the initial mode during the phase and the
        // ordinary one after it.
        EXPECT_EQ(calc.GetRecalcMode(), c.initialisation ? after.initRecalcMode : after.recalcMode);
    }
}

TEST(CalculatorFunctionsTest, KeptFunctionsTravelThroughTheirFile) {
    const auto folder = testing_support::TestTempDir();
    const auto path = folder / "CustomFunctions.xml";
    {
        // This calculator is gone before the next one is created, so "twice" can reach the second
        // only through the file.
        TestCalculator calc;
        auto define = [&](const std::string& text) {
            return parser::ParseFunctionText(text.data(), text.data() + text.size(), calc.UserScope());
        };
        calc.RegisterCustomFunction(define("function integer twice(integer x) { return x * 2 }"), true);
        // Registered with false, so it must be missing from the file: one function is expected
        // after loading.
        calc.RegisterCustomFunction(define("function integer hidden(integer x) { return x }"), false);
        std::string error;
        ASSERT_TRUE(calc.WriteCustomFunctionsFile(path, &error)) << error;
    }
    TestCalculator calc;
    std::string error;
    ASSERT_TRUE(calc.LoadCustomFunctionsFile(path, true, &error)) << error;
    ASSERT_EQ(calc.CustomFunctions().size(), 1u);
    EXPECT_EQ(calc.CustomFunctions()[0]->GetName(), "twice");
    calc.Int("n");
    KProgram p = calc.Add("n = twice(21)");
    calc.RunProgramNow(p);
    // 21 * 2 = 42 shows that the loaded function can be called, not just listed.
    EXPECT_EQ(calc.Value("n"), 42);

    // A missing file reads nothing; a damaged one is an error with the reader's text.
    EXPECT_TRUE(calc.LoadCustomFunctionsFile(folder / "absent.xml", true));
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load. It breaks off inside the code, with its elements left open.
    std::ofstream(folder / "bad.xml") << "<CustomFunctions><CustomFunction><Code>\nfunction integer (";
    EXPECT_FALSE(calc.LoadCustomFunctionsFile(folder / "bad.xml", true, &error));
    EXPECT_NE(error, "");
    // The failed load has left the functions that were already there.
    EXPECT_EQ(calc.CustomFunctions().size(), 1u);
    EXPECT_EQ(Calculator::CustomFunctionsPath().filename(), "CustomFunctions.xml");
}

TEST(CalculatorFunctionsTest, RedefinedFunctionsStayAliveForStoredPrograms) {
    TestCalculator calc;
    auto define = [&](const std::string& text) {
        return parser::ParseFunctionText(text.data(), text.data() + text.size(), calc.UserScope());
    };
    calc.RegisterCustomFunction(define("function integer f(integer x) { return x + 1 }"), true);
    calc.Int("n");
    KProgram p = calc.Add("n = f(1)");
    // "F" differs from "f" only in case, so it replaces the first definition and the count stays
    // at one.
    calc.RegisterCustomFunction(define("function integer F(integer x) { return x + 10 }"), true);
    EXPECT_EQ(calc.CustomFunctions().size(), 1u);
    calc.RunProgramNow(p);
    // The program was stored while f still added 1, yet the result is 1 + 10 = 11 and not 2: its
    // call follows the new definition.
    EXPECT_EQ(calc.Value("n"), 11);
}

} // namespace
} // namespace script
