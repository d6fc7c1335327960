// Tests of the initialisation phase: blocking programs, initial values and their return in a recalculation.
#include <gtest/gtest.h>

#include "calculator_test_support.h"

namespace script {
namespace {

using testing_support::Numbers;
using testing_support::RecordingProgress;
using testing_support::TestCalculator;

class InitialisationTest : public ::testing::Test {
protected:
    InitialisationTest() : progress(calc) {
        calc.RestoreSettings({true, 0, 2, 60});
        for (const char* n : {"a", "b", "c"})
            calc.Int(n);
        p1 = calc.Add("a = 1; b = 2");
        p2 = calc.Add("c = a + 10");
        calc.RunningFlag()->store(true);
        calc.Recalc(progress, {p1, p2});
        progress.events.clear();
    }
    const InitialValue* Entry(const char* name) { return calc.FindInitialValue(calc.FindVariable(name)); }
    int Saved(const char* name) { return *static_cast<int*>(Entry(name)->value.value); }

    TestCalculator calc;
    RecordingProgress progress;
    KProgram p1, p2;
};

TEST_F(InitialisationTest, EndingThePhaseBlocksAndSavesWhatTheProgramsMade) {
    ASSERT_EQ(calc.Value("c"), 11);
    calc.EndInitialisationPhase();
    EXPECT_FALSE(calc.IsInitialisationPhase());
    EXPECT_TRUE(calc.IsRecalcPossible());
    EXPECT_EQ(calc.GetRecalcMode(), 0);
    EXPECT_TRUE(p1.Info().Blocked);
    EXPECT_TRUE(p2.Info().Blocked);
    ASSERT_EQ(calc.InitialValues().size(), 3u);
    for (const char* n : {"a", "b", "c"}) {
        SCOPED_TRACE(n);
        ASSERT_NE(Entry(n), nullptr);
        EXPECT_TRUE(Entry(n)->IsCopied);
    }
    EXPECT_EQ(Saved("a"), 1);
    EXPECT_EQ(Saved("c"), 11);

    // Blocking again adds no second entry but copies the current values.
    calc.Value("a") = 40;
    calc.BlockPrograms({p1});
    EXPECT_EQ(calc.InitialValues().size(), 3u);
    EXPECT_EQ(Saved("a"), 40);
}

TEST_F(InitialisationTest, ARecalculationGivesBlockedOutputsTheirInitialValues) {
    calc.EndInitialisationPhase();
    calc.Value("a") = 100;
    calc.Value("b") = 200;
    p1.Info().UpToDate = false;
    calc.Recalc(progress, {p1});
    EXPECT_EQ(calc.Value("a"), 1);
    EXPECT_EQ(calc.Value("b"), 2);
    EXPECT_EQ(calc.Info("a").version, 2);
    EXPECT_EQ(calc.Info("b").version, 2);
    EXPECT_EQ(calc.Info("c").version, 1);
    EXPECT_TRUE(p1.Info().UpToDate);
    EXPECT_EQ(p1.Info().ExecutionCounter, 1u);
    EXPECT_EQ(progress.events, (std::vector<std::string>{"done 0"}));
}

// A blocked program gives back everything it assigns, which undoes what a later program did to it: that
// program runs again after it, as a fresh run from the start would, and its change counts once.
TEST_F(InitialisationTest, WhatABlockedProgramGivesBackIsWorkedOnAgainByTheLaterPrograms) {
    calc.EndInitialisationPhase();
    const auto recalculate = [&] {
        ProgramStack stack;
        calc.MakeProgramStack(stack);
        calc.Recalc(progress, stack);
    };
    calc.Add("a = a + 5");
    KProgram tripled = calc.Add("b = b * 3");
    recalculate();
    ASSERT_EQ(calc.Value("a"), 6);
    ASSERT_EQ(calc.Value("b"), 6);
    // As an undo takes the second command out: b comes back from the start, and so does a, with it.
    calc.RemoveProgram(tripled);
    recalculate();
    EXPECT_EQ(calc.Value("a"), 6);
    EXPECT_EQ(calc.Value("b"), 2);
    EXPECT_EQ(calc.Value("c"), 11);
    // And as a redo puts it back.
    calc.ReinsertPrograms({tripled});
    recalculate();
    EXPECT_EQ(calc.Value("a"), 6);
    EXPECT_EQ(calc.Value("b"), 6);
    EXPECT_EQ(calc.Value("c"), 11);
}

TEST_F(InitialisationTest, DuringThePhaseBlockedProgramsAreOnlySkipped) {
    calc.EndInitialisationPhase();
    calc.BeginStaticPhase();
    EXPECT_TRUE(calc.InitialValues().empty());
    EXPECT_TRUE(p1.Info().Blocked);
    calc.Value("a") = 100;
    p1.Info().UpToDate = false;
    calc.Recalc(progress, {p1, p2});
    EXPECT_EQ(calc.Value("a"), 100);
    EXPECT_FALSE(p1.Info().UpToDate);
    EXPECT_EQ(progress.events, (std::vector<std::string>{"done 0", "done 1"}));

    // Ending the phase once more blocks everything again with fresh entries.
    KProgram p3 = calc.Add("b = 5");
    calc.EndInitialisationPhase();
    EXPECT_TRUE(p3.Info().Blocked);
    EXPECT_EQ(calc.InitialValues().size(), 3u);
    EXPECT_EQ(Saved("a"), 100);
}

TEST_F(InitialisationTest, ProgramsOfThePhaseCannotBeRemovedWithTheirVariables) {
    calc.EndInitialisationPhase();
    DependencyList list{calc.FindVariable("c")};
    std::vector<KProgram> removed;
    EXPECT_EQ(testing_support::ErrorOf([&] { calc.RemoveVariables(list, removed); }),
              "Initialization faze variables and programs cannot be removed.\n");
    EXPECT_EQ(Numbers(calc.Info("c").writers), (std::vector<int>{2}));
}

TEST_F(InitialisationTest, SavingAndRestoringTouchOnlyVariablesWithEntries) {
    calc.EndInitialisationPhase();
    VariableRecord* d = calc.Int("d", 7);
    calc.Value("a") = 9;
    DependencyList list{calc.FindVariable("a"), d};
    calc.SaveInitialValues(list);
    EXPECT_EQ(Saved("a"), 9);
    EXPECT_EQ(calc.FindInitialValue(d), nullptr);
    calc.Value("a") = 0;
    calc.Value("d") = 0;
    calc.RestoreInitialValues(list);
    EXPECT_EQ(calc.Value("a"), 9);
    EXPECT_EQ(calc.Value("d"), 0);
}

} // namespace
} // namespace script
