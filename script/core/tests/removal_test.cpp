// Tests of variable removal: the programs and variables that go with a variable, and the refusals.
#include <gtest/gtest.h>

#include "calculator_test_support.h"

namespace script {
namespace {

using testing_support::Names;
using testing_support::Numbers;
using testing_support::TestCalculator;

// A null error means that the removal must succeed, and then the removed programs and the final
// variable list are compared. With an error text those two stay empty and are not looked at.
struct RemovalCase {
    const char* name;
    std::vector<const char*> programs; // numbered 1, 2, ... in order
    std::vector<const char*> undeletable;
    std::vector<int> blocked;
    const char* remove;
    std::vector<int> removed;
    std::vector<std::string> list;
    const char* error;
};

TEST(RemoveVariablesTest, WhatGoesWithAVariable) {
    // A deletable variable goes with all its writers: y = y + x takes y = 1 along. An undeletable
    // one loses just the stretch that depends on x. With w = 1, w + x, w * 2, 7, w + 1 as programs
    // 2 to 6, programs 3 and 4 go, 5 starts w afresh and 2 and 6 stay. If no independent first
    // writer would be left, the removal is refused.
    const RemovalCase cases[] = {
        {"the writer and a reader whose output loses its only writer",
         {"x = 1", "y = x", "w = 1"},
         {},
         {},
         "x",
         {1, 2},
         {"x", "y"},
         nullptr},
        {"a reader that adds to a deletable variable takes every writer of it",
         {"x = 5", "y = 1", "y = y + x"},
         {},
         {},
         "x",
         {1, 2, 3},
         {"x", "y"},
         nullptr},
        {"a reader that adds to an undeletable variable goes with the writers after it",
         {"x = 5", "y = 1", "y = y + x", "y = y * 2"},
         {"y"},
         {},
         "x",
         {1, 3, 4},
         {"x"},
         nullptr},
        {"an output-free reader", {"x = 1", "x + 1"}, {}, {}, "x", {1, 2}, {"x"}, nullptr},
        {"the modifications of an undeletable variable up to its next fresh assignment",
         {"x = 3", "w = 1", "w = w + x", "w = w * 2", "w = 7", "w = w + 1"},
         {"w"},
         {},
         "x",
         {1, 3, 4},
         {"x"},
         nullptr},
        {"an undeletable first entry is dropped after its writers",
         {"y = 1", "y = y + 1"},
         {"y"},
         {},
         "y",
         {1, 2},
         {},
         nullptr},
        {"an undeletable variable would lose its first writer",
         {"x = 1", "y = x"},
         {"y"},
         {},
         "x",
         {},
         {},
         "You tried to delete the variable 'y' which cannot be removed!\n"},
        {"an undeletable variable whose only modifications depend on the variable",
         {"x = 3", "w = w + x", "w = w * 2"},
         {"w"},
         {},
         "x",
         {},
         {},
         "You tried to delete the variable 'w' which cannot be removed!\n"},
        {"an undeletable variable whose first program, taken from it by a later one, has two outputs",
         {"x = 3", "w = x; y = 1", "w = 7"},
         {"w"},
         {},
         "x",
         {},
         {},
         "You tried to delete the variable 'w' which cannot be removed!\n"},
        {"a program of the initialisation phase",
         {"x = 1", "y = x"},
         {},
         {1},
         "x",
         {},
         {},
         "Initialization faze variables and programs cannot be removed.\n"},
    };
    for (const RemovalCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestCalculator calc;
        for (const char* n : {"x", "y", "w"})
            calc.Int(n);
        for (const char* text : c.programs)
            calc.Add(text);
        for (const char* n : c.undeletable)
            calc.Info(n).undeletable = true;
        // Blocked is what makes a program count as part of the initialisation phase here. The
        // marks are set before the index is rebuilt and the writer lists are noted, so the lists
        // compared after a refusal already reflect them.
        for (int n : c.blocked)
            calc.Stored(n).Info().Blocked = true;
        calc.RebuildVariableIndex();
        const std::vector<int> xWriters = Numbers(calc.Info("x").writers);
        const std::vector<int> yWriters = Numbers(calc.Info("y").writers);

        // The list is both input and result: it starts with the requested variable and grows by
        // those that must go with it. An undeletable start is taken out again, so y alone ends as
        // an empty list although its programs 1 and 2 are reported.
        DependencyList list{calc.FindVariable(c.remove)};
        std::vector<KProgram> removed;
        const std::string error = testing_support::ErrorOf([&] { calc.RemoveVariables(list, removed); });
        if (c.error) {
            EXPECT_EQ(error, c.error);
            // Nothing was erased and the writer lists are whole again.
            EXPECT_EQ(Numbers(calc.Info("x").writers), xWriters);
            EXPECT_EQ(Numbers(calc.Info("y").writers), yWriters);
            continue;
        }
        EXPECT_EQ(error, "");
        // Order and repetition of the reported programs are left open here, so they are sorted and
        // made unique before the comparison.
        std::vector<int> numbers = Numbers(removed);
        std::sort(numbers.begin(), numbers.end());
        numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
        EXPECT_EQ(numbers, c.removed);
        EXPECT_EQ(Names(list), c.list);
        // The count is unchanged after success as well: RemoveVariables reports what has to go,
        // and the programs themselves are still stored when it returns.
        EXPECT_EQ(calc.ProgramCount(), c.programs.size());
    }
}

TEST(RemoveVariablesTest, WhatStaysIsMarkedOutOfDate) {
    // y is undeletable: program 3 goes, program 2 stays and computes y again, and so does what reads y.
    TestCalculator calc;
    for (const char* n : {"x", "y", "z"})
        calc.Int(n);
    calc.Add("x = 5");
    calc.Add("y = 1");
    calc.Add("y = y + x");
    calc.Add("z = y");
    calc.Info("y").undeletable = true;
    std::vector<KProgram> all;
    calc.GetAllPrograms(all);
    // Every program is marked up to date first, so a cleared mark below can only come from the
    // removal.
    for (const KProgram& p : all)
        p.Info().UpToDate = true;
    DependencyList list{calc.FindVariable("x")};
    std::vector<KProgram> removed;
    calc.RemoveVariables(list, removed);
    EXPECT_EQ(Numbers(removed), (std::vector<int>{1, 3}));
    // A full run would leave 1 + 5 = 6 in y. Without program 3 that value is stale, so y = 1 has
    // to run again, and z = y after it.
    EXPECT_FALSE(calc.Stored(2).Info().UpToDate);
    EXPECT_FALSE(calc.Stored(4).Info().UpToDate);
}

} // namespace
} // namespace script
