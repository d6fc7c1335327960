// Tests of dependency tracking: writer lists, inputs, co-outputs, dependents, invalidation, circles.
#include <gtest/gtest.h>

#include "calculator_test_support.h"

namespace script {
namespace {

using testing_support::Names;
using testing_support::Numbers;
using testing_support::OutOfDate;
using testing_support::TestCalculator;

void AllUpToDate(Calculator& calc) {
    std::vector<KProgram> all;
    calc.GetAllPrograms(all);
    for (const KProgram& p : all)
        p.Info().UpToDate = true;
}

TEST(DependencyTest, RebuildReplacesWritersOnAFreshAssignment) {
    struct Case {
        const char* name;
        const char* second;
        std::vector<int> writers;
        bool reassigned;
    };
    const Case cases[] = {
        {"assigned afresh", "x = 2", {2}, true},
        {"added to", "x = x + 2", {1, 2}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestCalculator calc;
        calc.Int("x");
        calc.Add("x = 1");
        calc.Add(c.second);
        calc.RebuildVariableIndex();
        EXPECT_EQ(Numbers(calc.Info("x").writers), c.writers);
        EXPECT_EQ(calc.Info("x").reassigned, c.reassigned);
    }
    // Without the re-assignment rule every program joins; the flag, once set, stays.
    TestCalculator calc;
    calc.Int("x");
    calc.Add("x = 1");
    calc.Add("x = 2");
    calc.RebuildWriterLists();
    EXPECT_EQ(Numbers(calc.Info("x").writers), (std::vector<int>{1, 2}));
    EXPECT_TRUE(calc.Info("x").reassigned);
}

TEST(DependencyTest, OutputFreeProgramsAreListedApart) {
    TestCalculator calc;
    calc.Int("x");
    calc.Add("x = 1");
    calc.Add("x + 1");
    EXPECT_EQ(Numbers(calc.OutputFreePrograms()), (std::vector<int>{2}));
    EXPECT_EQ(Numbers(calc.Info("x").writers), (std::vector<int>{1}));
}

TEST(DependencyTest, InputsCoOutputsAndDependents) {
    // 1: a, b from p; 2: c from a; 3: d from c and q; 4: e from b
    TestCalculator calc;
    for (const char* n : {"p", "q", "a", "b", "c", "d", "e", "hidden", "locked"})
        calc.Int(n);
    calc.Add("a = p; b = p");
    calc.Add("c = a");
    calc.Add("d = c + q");
    calc.Add("e = b");
    calc.Add("hidden = d");
    calc.Add("locked = d");
    calc.HideVariable("hidden");
    calc.Info("locked").locked = true;

    DependencyList inputs;
    calc.CollectInputsOf(inputs, *calc.FindVariable("d"), false);
    EXPECT_EQ(Names(inputs), (std::vector<std::string>{"q", "c", "a", "p"}));
    EXPECT_EQ(inputs[0].depth, 1);
    EXPECT_EQ(inputs[3].depth, 3);

    DependencyList co{calc.FindVariable("a")};
    calc.AddCoOutputs(co);
    EXPECT_EQ(Names(co), (std::vector<std::string>{"a", "b"}));

    DependencyList dependents;
    calc.CollectDependents(dependents, *calc.FindVariable("a"), false, false);
    // The hidden variable and the locked one are not followed; b goes with a and is itself left out.
    EXPECT_EQ(Names(dependents), (std::vector<std::string>{"c", "e", "d"}));
    calc.CollectDependents(dependents, *calc.FindVariable("a"), true, true);
    EXPECT_EQ(Names(dependents), (std::vector<std::string>{"a", "b", "c", "e", "d", "locked"}));

    // A variable without record leaves the list as it was.
    VariableRecord* local = calc.VariableScope().DeclareVariable(GetType<int>(), "plain");
    calc.CollectDependents(dependents, *local, false, false);
    EXPECT_EQ(dependents.size(), 6u);

    std::vector<KProgram> writers, readers;
    calc.CollectWriters(writers, *calc.FindVariable("b"));
    calc.CollectReaders(readers, *calc.FindVariable("d"));
    EXPECT_EQ(Numbers(writers), (std::vector<int>{1}));
    EXPECT_EQ(Numbers(readers), (std::vector<int>{5, 6}));
}

TEST(DependencyTest, CirclesAreRefusedOrAcceptedByMode) {
    for (int mode : {0, 1, 2}) {
        SCOPED_TRACE(mode);
        TestCalculator calc;
        calc.RestoreSettings({false, mode, 2, 60});
        calc.Int("x");
        calc.Int("y");
        calc.Add("y = x + 1");
        KProgram back = calc.Program("x = y");
        const bool stored = calc.AddProgram(back);
        EXPECT_EQ(stored, mode == 2);
        EXPECT_EQ(calc.ProgramCount(), mode == 2 ? 2u : 1u);
        EXPECT_EQ(calc.IsRecalcPossible(), mode != 2);
        if (mode == 2) {
            EXPECT_TRUE(calc.messages.empty());
            calc.SetRecalcMode(0);
            EXPECT_EQ(calc.GetRecalcMode(), 2);
        } else {
            EXPECT_EQ(calc.messages,
                      (std::vector<std::string>{
                          "Affected variables were referenced (in)directly in your expression: "
                          "'x'\nCircular references are only possible in no-recalculation "
                          "mode."}));
        }
    }
}

TEST(DependencyTest, ValidationRefusesUncompiledPrograms) {
    TestCalculator calc;
    KProgram empty = calc.NewProgram();
    EXPECT_FALSE(calc.ValidateProgram(empty));
    EXPECT_FALSE(calc.AddProgram(empty));
}

TEST(DependencyTest, InsertingInvalidatesWhatDependsOnTheNewProgram) {
    for (int mode : {0, 2}) {
        SCOPED_TRACE(mode);
        TestCalculator calc;
        for (const char* n : {"x", "z", "w", "v"})
            calc.Int(n);
        calc.Add("x = 1");
        calc.Add("w = z + 1");
        calc.Add("v = w");
        calc.Add("w");
        AllUpToDate(calc);
        calc.RestoreSettings({false, mode, 2, 60});
        KProgram p = calc.Program("z = x");
        ASSERT_TRUE(calc.AddProgram(p));
        // The writers of what follows from z; the display program that reads w is left to its own staleness.
        EXPECT_EQ(OutOfDate(calc), mode == 0 ? (std::vector<int>{2, 3, 5}) : (std::vector<int>{5}));
    }
}

TEST(DependencyTest, AnOlderWriterChangesNothing) {
    TestCalculator calc;
    calc.Int("x");
    calc.Int("y");
    calc.Add("x = 4", 4);
    calc.Add("y = x", 5);
    AllUpToDate(calc);
    KProgram older = calc.Program("x = 2", 2);
    ASSERT_TRUE(calc.AddProgram(older));
    EXPECT_TRUE(older.Info().UpToDate);
    EXPECT_TRUE(OutOfDate(calc).empty());
    // It takes its place among the writers all the same.
    calc.Add("x = x + 1", 6);
    EXPECT_EQ(Numbers(calc.Info("x").writers), (std::vector<int>{4, 6}));
}

TEST(DependencyTest, RemovingTheOnlyWriterInvalidatesTheDependents) {
    TestCalculator calc;
    for (const char* n : {"x", "y", "z"})
        calc.Int(n);
    KProgram px = calc.Add("x = 1");
    calc.Add("y = x");
    calc.Add("z = y");
    calc.Add("y + 1");
    AllUpToDate(calc);
    calc.RemoveProgram(px);
    EXPECT_TRUE(calc.Info("x").writers.empty());
    EXPECT_EQ(OutOfDate(calc), (std::vector<int>{2, 3, 4}));
    EXPECT_FALSE(calc.FindProgramById(1).has_value());

    // Undo puts it back under its own number, out of date, and what follows from it too.
    AllUpToDate(calc);
    calc.ReinsertPrograms({px});
    EXPECT_TRUE(calc.FindProgramById(1).has_value());
    EXPECT_EQ(OutOfDate(calc), (std::vector<int>{1, 2, 3}));
}

TEST(DependencyTest, UnlockingValidatesTheWritersAgain) {
    TestCalculator calc;
    calc.Int("x");
    calc.Int("y");
    calc.Add("y = x + 1");
    calc.Add("x = 1");
    VariableRecord& y = *calc.FindVariable("y");
    calc.SetVariableLocked(y, true);
    EXPECT_TRUE(calc.Info("y").locked);
    // The lock keeps the circle out of sight while it holds.
    calc.Add("x = y");
    calc.SetVariableLocked(y, false);
    EXPECT_FALSE(calc.Info("y").locked);
    EXPECT_EQ(calc.messages.size(), 1u);
}

} // namespace
} // namespace script
