// Tests of dependency tracking: writer lists, inputs, co-outputs, dependents, invalidation, circles.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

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
    EXPECT_EQ(Names(inputs), (std::vector<std::string>{"c", "q", "a", "p"}));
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

// The circle rule by its definition: the first variable the program assigns that one of its other inputs
// reaches upstream, each variable through the inputs of its writers (blocked ones and the edited one left
// out, a locked variable not followed).
const VariableRecord* CircleByDefinition(TestCalculator& calc, const KProgram& program,
                                         const KProgram* edited) {
    VariableList used, assigned;
    program.GetUsedVariables(used);
    program.GetAssignedVariables(assigned);
    for (const VariableEntry& r : assigned) {
        std::vector<VariableRecord*> reached;
        for (const VariableEntry& u : used)
            if (u.variable != r.variable) reached.push_back(u.variable);
        for (std::size_t i = 0; i < reached.size(); ++i) {
            const VariableInfo* info = calc.GetVarInfo(reached[i]);
            if (!info || info->locked) continue;
            for (const KProgram& w : info->writers) {
                if (w.Info().Blocked || (edited && w == *edited)) continue;
                VariableList inputs;
                w.GetUsedVariables(inputs);
                for (const VariableEntry& e : inputs)
                    if (std::find(reached.begin(), reached.end(), e.variable) == reached.end())
                        reached.push_back(e.variable);
            }
        }
        if (std::find(reached.begin(), reached.end(), r.variable) != reached.end()) return r.variable;
    }
    return nullptr;
}

// Random programs over six variables, each checked before it is stored (and against one stored program
// left out, as an edit checks it); some stored ones are blocked and one variable is locked.
TEST(DependencyTest, ACircleIsRefusedExactlyWhenAnotherInputReachesAnAssignedVariable) {
    const unsigned seed = 20261226;
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        TestCalculator calc;
        for (int v = 0; v < 6; ++v)
            calc.Int("v" + std::to_string(v));
        if (round % 3 == 0) calc.SetVariableLocked(*calc.FindVariable("v" + std::to_string(pick(6))), true);
        std::vector<KProgram> stored;
        for (int k = 0; k < 14; ++k) {
            std::string text;
            for (int a = 0, assigned = 1 + pick(2); a < assigned; ++a) {
                text += "v" + std::to_string(pick(6)) + " = 1";
                for (int u = 0, inputs = pick(4); u < inputs; ++u)
                    text += " + v" + std::to_string(pick(6));
                text += "; ";
            }
            SCOPED_TRACE(text);
            KProgram p = calc.Program(text);
            const KProgram* edited =
                stored.empty() ? nullptr
                               : &stored[static_cast<std::size_t>(pick(static_cast<int>(stored.size())))];
            if (edited) {
                const VariableRecord* circle = CircleByDefinition(calc, p, edited);
                EXPECT_EQ(calc.ValidateProgram(p, *edited), circle == nullptr);
            }
            const VariableRecord* circle = CircleByDefinition(calc, p, nullptr);
            calc.messages.clear();
            EXPECT_EQ(calc.AddProgram(p), circle == nullptr);
            if (circle) {
                ASSERT_EQ(calc.messages.size(), 1u);
                EXPECT_NE(calc.messages[0].find("'" + circle->name + "'"), std::string::npos)
                    << calc.messages[0];
                continue;
            }
            if (pick(4) == 0) p.Info().Blocked = true;
            stored.push_back(p);
        }
    }
}

} // namespace
} // namespace script
