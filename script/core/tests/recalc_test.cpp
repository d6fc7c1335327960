// Tests of recalculation: the run order of the program stack and running it with its notifications.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "calculator_test_support.h"

namespace script {
namespace {

using testing_support::DebugCapture;
using testing_support::ErrorOf;
using testing_support::Numbers;
using testing_support::OutOfDate;
using testing_support::RecordingProgress;
using testing_support::TestCalculator;

// The number is given apart from the position in the list, so a case can add programs in an order
// that differs from their numbering.
struct NumberedText {
    int number;
    const char* text;
};

// The expected stack lists program numbers from the first to run to the last, and a number may
// occur twice. Locked names are marked after the programs are added and before the planning.
struct PlacementCase {
    const char* name;
    std::vector<NumberedText> programs;
    std::vector<const char*> locked;
    int mode;
    std::vector<int> stack;
};

TEST(ProgramStackTest, PlacementOrders) {
    // Dependencies come before numbers: program 5 reads y, which 6 writes, so the order is 6, 5.
    // Where nothing links two programs the lower number goes first, even if it was added later.
    // With b locked, program 1 reads b, program 2 then writes it, and 1 is placed again, giving 1,
    // 2, 1. In the locked chain the reader 3 already stands behind the writer 2, so nothing is
    // repeated.
    const PlacementCase cases[] = {
        {"a chain in creation order", {{1, "a = p"}, {2, "b = a"}, {3, "c = b"}}, {}, 0, {1, 2, 3}},
        {"a writer with a higher number first", {{5, "x = y + 1"}, {6, "y = 2"}}, {}, 0, {6, 5}},
        {"a circle accepted without recalculation, in ascending number",
         {{1, "y = x + 1"}, {2, "x = y + 1"}},
         {},
         2,
         {1, 2}},
        {"an output-free reader after the writer", {{4, "x + 1"}, {7, "x = 3"}}, {}, 0, {7, 4}},
        {"output-free programs in ascending number", {{2, "p + 2"}, {1, "p + 1"}}, {}, 0, {1, 2}},
        {"a fan of readers",
         {{1, "a = p"}, {2, "b = a"}, {3, "c = a"}, {4, "d = b + c"}},
         {},
         0,
         {1, 2, 3, 4}},
        {"a locked output: a program that read it runs again after it",
         {{1, "c = b + 1"}, {2, "b = 5"}},
         {"b"},
         0,
         {1, 2, 1}},
        {"a locked output in the middle of a chain",
         {{1, "a = p"}, {2, "b = a"}, {3, "c = b"}},
         {"b"},
         0,
         {1, 2, 3}},
    };
    for (const PlacementCase& c : cases) {
        SCOPED_TRACE(c.name);
        TestCalculator calc;
        // The second setting is the mode of the case; the circle is the one case that uses 2. The
        // remaining settings are the same throughout, so a different order comes from the
        // programs, the locks or the mode.
        calc.RestoreSettings({false, c.mode, 2, 60});
        for (const char* n : {"p", "a", "b", "c", "d", "x", "y"})
            calc.Int(n);
        for (const NumberedText& p : c.programs)
            calc.Add(p.text, p.number);
        for (const char* n : c.locked)
            calc.Info(n).locked = true;
        ProgramStack stack;
        calc.MakeProgramStack(stack);
        EXPECT_EQ(Numbers(stack), c.stack);
        // The planning marks are taken back: nothing has run yet.
        EXPECT_EQ(OutOfDate(calc).size(), c.programs.size());
    }
}

// Random acyclic sessions numbered in random order: every program is placed once, after every writer of what
// it reads, and a program that adds to a variable after the writers of that variable numbered below it.
TEST(ProgramStackTest, RandomSessionsArePlacedInDependencyOrder) {
    // A fixed seed drives each session and is named in the trace, so a failing session can be
    // built again on its own.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 random(seed);
        TestCalculator calc;
        const int slots = 60;
        calc.Int("m");
        for (int t = 0; t < slots; ++t)
            calc.Int("v" + std::to_string(t));
        // Slots give the order of dependency and numbers the identity of the programs. Slot t
        // reads only variables of lower slots, so there is no circle by construction, while the
        // shuffled numbers 1 to 60 say nothing about who depends on whom.
        std::vector<int> numbers(slots);
        for (int t = 0; t < slots; ++t)
            numbers[static_cast<std::size_t>(t)] = t + 1;
        std::shuffle(numbers.begin(), numbers.end(), random);
        // Slots that add to m; the order of their numbers is the order of the additions.
        std::vector<int> adders;
        for (int t = 5; t < slots; t += 7)
            adders.push_back(t);
        std::vector<int> adderNumbers;
        for (int t : adders)
            adderNumbers.push_back(numbers[static_cast<std::size_t>(t)]);
        // The adders keep their set of numbers but get them back in ascending order. If slots 5,
        // 12 and 19 had drawn 40, 7 and 22, they now hold 7, 22 and 40.
        std::sort(adderNumbers.begin(), adderNumbers.end());
        for (std::size_t k = 0; k < adders.size(); ++k)
            numbers[static_cast<std::size_t>(adders[k])] = adderNumbers[k];
        const int lastAdder = adders.back();

        std::vector<KProgram> programs;
        for (int t = 0; t < slots; ++t) {
            std::string sum = "1";
            // Slot 0 has no lower slot to read, and a distribution from 0 to -1 would be invalid,
            // so its sum stays the plain 1. The same variable may be drawn more than once.
            for (int k = 0; k < 3 && t > 0; ++k)
                sum += " + v" + std::to_string(std::uniform_int_distribution<int>(0, t - 1)(random));
            std::string text;
            // Adders write m and not their own v, so such a v has no writer. Slots behind the last
            // adder, 55 to 59, may read m without writing it; in an earlier slot that could close
            // a circle, because a later adder might read the variable computed from m.
            if (std::find(adders.begin(), adders.end(), t) != adders.end())
                text = "m = m + " + sum;
            else if (t > lastAdder && random() % 3 == 0)
                text = random() % 2 ? "v" + std::to_string(t) + " = m + " + sum : "m + " + sum;
            else
                text = "v" + std::to_string(t) + " = " + sum;
            programs.push_back(calc.Program(text, numbers[static_cast<std::size_t>(t)]));
        }
        calc.InsertPrograms(programs);
        calc.RebuildVariableIndex();
        ProgramStack stack;
        calc.MakeProgramStack(stack);

        std::vector<int> placed = Numbers(stack);
        std::sort(placed.begin(), placed.end());
        std::vector<int> all(slots);
        for (int i = 0; i < slots; ++i)
            all[static_cast<std::size_t>(i)] = i + 1;
        // Sorted, the placed numbers must be exactly 1 to 60, which excludes both a missing and a
        // repeated program. The test stops here on failure because the position map below needs
        // one position for each number.
        ASSERT_EQ(placed, all);
        std::map<int, std::size_t> position;
        for (std::size_t i = 0; i < stack.size(); ++i)
            position[stack[i].Counter()] = i;
        for (const KProgram& r : stack) {
            VariableList used, assigned;
            r.GetUsedVariables(used);
            r.GetAssignedVariables(assigned);
            for (const VariableEntry& u : used) {
                // A program that also writes the variable it reads has to follow only the writers
                // numbered below it. With adders 7 and 22, program 22 must come after 7, but 7
                // need not wait for 22; asking for both would be a circle. A plain reader of m has
                // to follow all of them.
                const bool alsoWrites =
                    std::any_of(assigned.begin(), assigned.end(),
                                [&](const VariableEntry& a) { return a.variable == u.variable; });
                std::vector<KProgram> writers;
                calc.CollectWriters(writers, *u.variable);
                for (const KProgram& w : writers) {
                    if (w == r || (alsoWrites && w.Counter() > r.Counter())) continue;
                    EXPECT_LT(position[w.Counter()], position[r.Counter()])
                        << "program " << w.Counter() << " writes " << u.variable->name << " read by "
                        << r.Counter();
                }
            }
        }
    }
}

TEST(ProgramStackTest, AReassignedVariableBringsBackTheDroppedChain) {
    TestCalculator calc;
    for (const char* n : {"p", "x", "y", "z"})
        calc.Int(n);
    calc.Add("x = p");
    calc.Add("y = x");
    calc.Add("x = 5");
    calc.Add("z = x + y");
    // Program 3 assigns x without reading it, so it starts x afresh and program 1 drops out of the
    // list of writers.
    ASSERT_EQ(Numbers(calc.Info("x").writers), (std::vector<int>{3}));
    std::vector<KProgram> all;
    calc.GetAllPrograms(all);
    for (const KProgram& p : all)
        p.Info().UpToDate = p.Counter() != 1;
    ProgramStack stack;
    calc.MakeProgramStack(stack);
    // Running program 1 again would leave the value of p in x, so program 3 has to follow and put
    // the 5 back. Planning therefore returns 1 to the writer list and marks 3 out of date,
    // although it was up to date before; the readers 2 and 4 are left alone.
    EXPECT_EQ(Numbers(stack), (std::vector<int>{1, 3}));
    EXPECT_EQ(Numbers(calc.Info("x").writers), (std::vector<int>{1, 3}));
    EXPECT_EQ(OutOfDate(calc), (std::vector<int>{1, 3}));
}

TEST(ProgramStackTest, TheStackIsSortedAndTheDebugLinesNameNumbersOnly) {
    TestCalculator calc;
    calc.CreateVariable(GetType<std::string>(), "s");
    calc.Add("s = \"secret-password\"", 3);
    // These two programs are made but not added to the calculator. The result 2, 9, 3 shows that
    // programs handed in are sorted by number and stand first, and that the stored program follows
    // them, even though both read the s it writes.
    ProgramStack stack{calc.Program("s", 9), calc.Program("s", 2)};
    DebugCapture debug;
    calc.MakeProgramStack(stack);
    EXPECT_EQ(Numbers(stack), (std::vector<int>{2, 9, 3}));
    EXPECT_NE(debug.text.find("MakeProgramStack start"), std::string::npos);
    EXPECT_NE(debug.text.find("MakeProgramStack done"), std::string::npos);
    EXPECT_NE(debug.text.find("program 3"), std::string::npos);
    // The word occurs in the source of program 3, which is named in the debug lines by its number.
    // Printing the source there would carry the contents of a script into the debug output.
    EXPECT_EQ(debug.text.find("secret"), std::string::npos);
}

// The calculator is declared before the progress object because members are built in that order
// and the progress object is constructed from it. The running flag is set in the constructor since
// Recalc runs no program while it is false.
class RecalcTest : public ::testing::Test {
protected:
    RecalcTest() : progress(calc) {
        for (const char* n : {"a", "b", "c"})
            calc.Int(n);
        calc.RunningFlag()->store(true);
    }
    // Planning starts from an empty stack and collects the programs that are out of date, so a
    // test calls this after its last Add.
    ProgramStack Stack() {
        ProgramStack stack;
        calc.MakeProgramStack(stack);
        return stack;
    }
    TestCalculator calc;
    RecordingProgress progress;
};

TEST_F(RecalcTest, RunsTheStackInOrderAndRaisesVersions) {
    calc.Value("a") = 5;
    // The reader of b gets number 1 and its writer number 2. With a at 5 the planned order gives b
    // = 6 and then c = 12; run by number, c would be computed from the old b.
    calc.Add("c = b * 2");
    calc.Add("b = a + 1");
    DebugCapture debug;
    calc.Recalc(progress, Stack());
    EXPECT_EQ(calc.Value("b"), 6);
    EXPECT_EQ(calc.Value("c"), 12);
    EXPECT_EQ(calc.Info("b").version, 1);
    EXPECT_EQ(calc.Info("c").version, 1);
    EXPECT_EQ(calc.Info("a").version, 0);
    EXPECT_TRUE(OutOfDate(calc).empty());
    // The events carry positions in the stack, not program numbers: "started 0" is program 2 here.
    EXPECT_EQ(progress.events, (std::vector<std::string>{"started 0", "done 0", "started 1", "done 1"}));
    EXPECT_EQ(calc.afterRecalc, 1);
    EXPECT_EQ(calc.RunningProgram(), -1);
    EXPECT_EQ(calc.Stored(2).Info().ExecutionCounter, 1u);
    EXPECT_NE(debug.text.find("leaving Recalc"), std::string::npos);
}

TEST_F(RecalcTest, BlockedProgramsOnlyReportTheirStepDone) {
    KProgram p2 = calc.Add("a = 1", 2);
    KProgram p3 = calc.Add("b = 7", 3);
    KProgram p4 = calc.Add("c = 1", 4);
    p3.Info().Blocked = true;
    p2.Info().ExecutionTime = 1500;
    p3.Info().ExecutionTime = 9000;
    p4.Info().ExecutionTime = 500;
    // Blocked time is left out: 1500 + 500 is 2000 and the 9000 of p3 does not count. Without p4
    // the sum is 1500, which still stays within the threshold of 1 set below, while 2000 exceeds
    // it.
    EXPECT_EQ(calc.StackExecutionTime({p2, p3, p4}), 2000);
    calc.SetTimeThreshold(1);
    EXPECT_TRUE(calc.ExceedsTimeThreshold({p2, p3, p4}));
    EXPECT_FALSE(calc.ExceedsTimeThreshold({p2, p3}));
    calc.Recalc(progress, {p2, p3, p4});
    // The blocked program in position 1 is not started but still reports its end, so a display
    // that counts finished steps reaches the full number.
    EXPECT_EQ(progress.events,
              (std::vector<std::string>{"started 0", "done 0", "done 1", "started 2", "done 2"}));
    EXPECT_EQ(calc.Value("b"), 0);
    EXPECT_EQ(p3.Info().ExecutionCounter, 0u);
    // Outside the initialisation phase the skipped program counts as done.
    EXPECT_TRUE(p3.Info().UpToDate);
}

TEST_F(RecalcTest, AnErrorStopsTheRunAfterItsProgram) {
    calc.Add("a = 1");
    calc.Add("b = 1 / (a - 1)");
    calc.Add("c = a + b");
    const ProgramStack stack = Stack();
    ASSERT_EQ(Numbers(stack), (std::vector<int>{1, 2, 3}));
    DebugCapture debug;
    // Program 1 sets a to 1, so program 2 divides by 1 - 1. What ran before keeps its result and
    // its mark, while the failing program and those behind it stay out of date and are picked up
    // by the next planning. The number of the failed program outlives the run; the number of the
    // running one goes back to -1.
    EXPECT_EQ(ErrorOf([&] { calc.Recalc(progress, stack); }), "Division by zero.");
    EXPECT_TRUE(calc.Stored(1).Info().UpToDate);
    EXPECT_EQ(calc.FailedProgram(), 2);
    EXPECT_EQ(calc.RunningProgram(), -1);
    EXPECT_EQ(OutOfDate(calc), (std::vector<int>{2, 3}));
    EXPECT_EQ(calc.afterRecalc, 0);
    EXPECT_EQ(debug.text.find("leaving Recalc"), std::string::npos);
    // The next run starts with no failed program.
    calc.Recalc(progress, {});
    EXPECT_EQ(calc.FailedProgram(), -1);
}

TEST_F(RecalcTest, ClearingTheRunningFlagStopsBeforeTheNextProgram) {
    // The function clears the flag in the middle of program 1. That program then does not count as
    // finished: its execution counter stays 0, it remains out of date, and the program behind it
    // is not started.
    testing_support::AddTestFunction(calc.UserScope(), "stop", GetType<int>(), {}, [&](KObject& r, ArgumentList&) {
        calc.RunningFlag()->store(false);
        *static_cast<int*>(r.value) = 1;
    });
    calc.Add("a = stop()");
    calc.Add("b = a + 1");
    calc.Recalc(progress, Stack());
    EXPECT_EQ(calc.Value("b"), 0);
    EXPECT_EQ(OutOfDate(calc), (std::vector<int>{1, 2}));
    EXPECT_EQ(calc.Stored(1).Info().ExecutionCounter, 0u);
    EXPECT_EQ(calc.afterRecalc, 0);

    // Not running at all: nothing runs.
    calc.Recalc(progress, Stack());
    EXPECT_EQ(calc.Stored(1).Info().ExecutionCounter, 0u);
}

TEST_F(RecalcTest, AnEmptyStackRebuildsAndEnds) {
    calc.Add("a = 1");
    calc.Add("a = 2");
    // The writer list is emptied by hand so that a correct list afterwards can only come from the
    // rebuild in Recalc. It holds 2 alone, because a = 2 does not read a and so replaces program
    // 1. The closing notification comes even though no program ran.
    calc.Info("a").writers.clear();
    calc.Recalc(progress, {});
    EXPECT_EQ(calc.afterRecalc, 1);
    EXPECT_EQ(Numbers(calc.Info("a").writers), (std::vector<int>{2}));
    EXPECT_TRUE(progress.events.empty());
}

// The interface reads programs, flags and versions while a worker recalculates; both ends see whole states.
TEST(RecalcThreadsTest, TheInterfaceReadsWhileAWorkerRecalculates) {
    TestCalculator calc;
    const int n = 300;
    for (int i = 0; i <= n; ++i)
        calc.Int("x" + std::to_string(i));
    // Each program needs the result of the one before it, so the 300 form a single chain and the
    // last variable ends at 300 only if none is skipped or run out of turn.
    for (int i = 1; i <= n; ++i)
        calc.Add("x" + std::to_string(i) + " = x" + std::to_string(i - 1) + " + 1");
    ProgramStack stack;
    calc.MakeProgramStack(stack);
    ASSERT_EQ(stack.size(), static_cast<std::size_t>(n));
    calc.RunningFlag()->store(true);
    RecordingProgress progress(calc);
    std::atomic<bool> done{false};
    // Planning is finished before the thread starts, and the reading loop does not touch the stack
    // the worker uses. An exception leaving this function would end the whole test process, not
    // just fail the test.
    std::thread worker([&] {
        calc.Recalc(progress, stack);
        done = true;
    });
    int lastVersions = 0;
    // The condition comes last so that at least one round of reading takes place, even if the
    // worker is done before the loop begins.
    do {
        std::vector<KProgram> all;
        calc.GetAllPrograms(all);
        EXPECT_EQ(all.size(), static_cast<std::size_t>(n));
        std::vector<KProgram> pending;
        calc.CollectOutOfDate(pending);
        // The lock covers the whole summation, so the sum belongs to one state and not to a mix of
        // two. It is released at the end of each round, which lets the worker go on. The final
        // values are read after the join and need no lock.
        auto lock = calc.Lock();
        int versions = 0;
        for (int i = 1; i <= n; ++i)
            versions += calc.Info("x" + std::to_string(i)).version;
        // Versions only rise, one program at a time.
        EXPECT_GE(versions, lastVersions);
        lastVersions = versions;
    } while (!done.load());
    worker.join();
    EXPECT_EQ(calc.Value("x" + std::to_string(n)), n);
    EXPECT_TRUE(OutOfDate(calc).empty());
    EXPECT_EQ(calc.afterRecalc, 1);
}

} // namespace
} // namespace script
