// Background calculations on the worker: steps and their messages, stop, failures, result notices, status
// texts, the element going away, the saved session state and external processes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "calc_test_support.h"
#include "platform/process.h"
#include "session/calculation_interface.h"

using session::CalculationInterface;

using namespace testing_support;
using thread::NotifyResultCalculation;
using thread::ProgramCalculation;
using thread::ProgramStackCalculation;
using thread::ResultCalculation;

namespace {

// Strips messages down to their ids, so a whole run can be compared as one sequence, with order
// and repeats included.
std::vector<std::uint32_t> IdsOf(const std::vector<platform::Message>& messages) {
    std::vector<std::uint32_t> ids;
    for (const platform::Message& m : messages)
        ids.push_back(m.id);
    return ids;
}

// Runs what was added until the finish or failure message and waits for the worker.
void RunToEnd(CalculationInterface& calc, RecordingElement& element) {
    // A failed ASSERT in this helper returns only from the helper. The calling test goes on, so
    // its own checks still run after a failed start.
    ASSERT_TRUE(calc.Start());
    // The failure count is looked at only once the wait for kFinished has given up, so a run that
    // ends with kFailed also gets past this line.
    ASSERT_TRUE(element.window.WaitFor(calc_message::kFinished, std::chrono::seconds(60)) ||
                element.window.Count(calc_message::kFailed) > 0);
    // Callers read script variables and done flags right after this helper. They may do so only
    // because the worker has ended by then.
    calc.Finish();
}

// Each program uses the result of the one before: x = 1, y = 1 + 1 = 2, z = 2 * 10 = 20. A program
// run out of order would leave another value in z.
TEST(CalculationInterfaceTest, ProgramStackRunsInOrderPostingEveryStepAndEndsWithFinish) {
    ProgramEnvironment env;
    TestSession session;
    // The result is dropped here. The same call reads the value after the run, and in these tests
    // it comes before the programs that name the variable are built.
    env.Int("x");
    env.Int("y");
    env.Int("z");
    RecordingElement element;
    CalculationInterface calc(&session);
    auto owned = std::make_unique<ProgramStackCalculation>(
        &calc, &session,
        std::vector<script::KProgram>{env.Program("x = 1"), env.Program("y = x + 1"),
                                      env.Program("z = y * 10")});
    // Taken before the move, because owned is empty afterwards. The pointer stays usable as long
    // as calc holds the calculation.
    ProgramStackCalculation* stack = owned.get();
    calc.AddCalculation(std::move(owned));
    // The element is attached before Start, so that the messages of the very first step already
    // reach its window.
    calc.SetGuiElement(&element);
    RunToEnd(calc, element);

    EXPECT_EQ(env.Int("z"), 20);
    std::vector<platform::Message> m = element.window.TakeAll();
    using namespace calc_message;
    // Three programs give two messages each, at positions 2 * i and 2 * i + 1, and the finish
    // follows at position 6. The assertion is fatal because the loop below indexes into the list.
    ASSERT_EQ(IdsOf(m), (std::vector<std::uint32_t>{kStepStarted, kStepDone, kStepStarted, kStepDone,
                                                    kStepStarted, kStepDone, kFinished}));
    for (std::size_t i = 0; i < 3; ++i) {
        // The subject of a step message is the single program, not the stack around it: messages 2
        // and 3 both point to Child(1).
        EXPECT_EQ(m[2 * i].subject, &stack->Child(i));
        EXPECT_EQ(m[2 * i + 1].subject, &stack->Child(i));
        EXPECT_TRUE(stack->Child(i).IsDone());
    }
    // Being done is checked on three levels: the single programs, the stack, and the list that
    // holds the stack.
    EXPECT_TRUE(stack->IsDone());
    EXPECT_TRUE(calc.Calculations().IsDone());
    EXPECT_FALSE(session.Running());
    // One complete recalculation is counted for the whole run, not one for each of the three
    // programs.
    EXPECT_EQ(session.calculator.completeRecalcs, 1);
    EXPECT_EQ(element.destroyed, 1);
    EXPECT_EQ(element.endNotices, 1);
    EXPECT_FALSE(calc.IsWorking());
}

// Nothing is started here: the lines are produced by attaching the element alone. Four programs
// give five lines, because the outer group has a line with empty text, while the stack adds none
// of its own.
TEST(CalculationInterfaceTest, AttachingDescribesOneGroupHoldingTheNotifyingProgramAndTheStack) {
    ProgramEnvironment env;
    TestSession session;
    env.Int("a");
    std::vector<script::KProgram> programs{env.Program("a = 1"), env.Program("a = 2"), env.Program("a = 3"),
                                           env.Program("a = 4")};
    CalculationInterface calc(&session);
    calc.AddCalculation(std::make_unique<NotifyResultCalculation>(&calc, programs[0], nullptr, &session));
    // The iterator range skips programs[0], which the notifying calculation already has, so the
    // stack holds three programs, "a = 2" to "a = 4".
    calc.AddCalculation(std::make_unique<ProgramStackCalculation>(
        &calc, &session, std::vector<script::KProgram>(programs.begin() + 1, programs.end())));
    RecordingElement element;
    calc.SetGuiElement(&element);

    ASSERT_EQ(element.lines.size(), 5u);
    EXPECT_EQ(element.lines[0].calculation, &calc.Calculations());
    EXPECT_EQ(element.lines[0].text, "");
    EXPECT_EQ(element.lines[0].depth, 0);
    EXPECT_EQ(element.lines[1].calculation, &calc.Calculations().Child(0));
    // The cast holds because children keep the order in which they were added, and the second one
    // added was the stack.
    const auto& stack = static_cast<ProgramStackCalculation&>(calc.Calculations().Child(1));
    for (std::size_t i = 1; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(element.lines[i].depth, 1);
        EXPECT_EQ(element.lines[i].text, "a = " + std::to_string(i));
        if (i > 1) {
            EXPECT_EQ(element.lines[i].calculation, &stack.Child(i - 2));
        }
    }
    // Back at zero, so each group opened while describing was also closed.
    EXPECT_EQ(element.depth, 0);
}

TEST(CalculationInterfaceTest, StopDuringTheFirstCalculationLeavesTheRestUndoneAndStillFinishes) {
    ProgramEnvironment env;
    TestSession session;
    env.Int("a");
    env.Int("b");
    env.Int("c");
    RecordingElement element;
    CalculationInterface calc(&session);
    calc.AddCalculation(std::make_unique<ProgramCalculation>(&calc, env.Program("a = Wait()")));
    calc.AddCalculation(std::make_unique<ProgramCalculation>(&calc, env.Program("b = 1")));
    calc.AddCalculation(std::make_unique<ProgramStackCalculation>(
        &calc, &session, std::vector<script::KProgram>{env.Program("c = 1")}));
    calc.SetGuiElement(&element);
    ASSERT_TRUE(calc.Start());
    // The stop must arrive while the first program is inside Wait(). Without this line it could
    // come before the first step, and the message sequence expected below would not be certain.
    ASSERT_TRUE(env.gate.WaitEntered());
    calc.Stop();
    // The test does not open the gate itself, so it is the stop that has to bring the waiting
    // program to an end.
    ASSERT_TRUE(element.window.WaitFor(calc_message::kFinished));
    calc.Finish();

    using namespace calc_message;
    // The interrupted step still posts kStepDone. That message marks the end of a step, not its
    // success; success is told by IsDone(), which is false here.
    EXPECT_EQ(element.window.Ids(), (std::vector<std::uint32_t>{kStepStarted, kStepDone, kFinished}));
    EXPECT_EQ(env.Int("b"), 0);
    EXPECT_EQ(env.Int("c"), 0);
    // This covers the program that had begun as well as the two that were never reached.
    for (std::size_t i = 0; i < calc.Calculations().Count(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(calc.Calculations().Child(i).IsDone());
    }
    EXPECT_FALSE(calc.Calculations().IsDone());
    EXPECT_FALSE(session.Running());
}

// Windows read results only while the session does not run, so it runs from the moment Start returns; a stop
// asked before the worker reaches its first step holds.
TEST(CalculationInterfaceTest, TheSessionRunsOnceStartedAndAStopBeforeTheFirstStepHolds) {
    ProgramEnvironment env;
    TestSession session;
    env.Int("a");
    env.Int("b");
    RecordingElement element;
    CalculationInterface calc(&session);
    calc.AddCalculation(std::make_unique<ProgramCalculation>(&calc, env.Program("a = Wait()")));
    calc.AddCalculation(std::make_unique<ProgramCalculation>(&calc, env.Program("b = 1")));
    calc.SetGuiElement(&element);
    ASSERT_TRUE(calc.Start());
    EXPECT_TRUE(session.Running());
    // Unlike the test above, this one does not wait for the gate, so the stop may land before the
    // first step or just inside it. That is why no exact message sequence is compared.
    calc.Stop();
    // Kept in a variable, because a fatal assertion here would leave the test before the gate
    // could be opened.
    const bool finished = element.window.WaitFor(calc_message::kFinished, std::chrono::seconds(10));
    // A lost stop leaves the worker at the gate: let it go so the test ends.
    if (!finished) env.gate.Open();
    calc.Finish();
    EXPECT_TRUE(finished);
    EXPECT_EQ(env.Int("b"), 0);
    EXPECT_FALSE(session.Running());
}

TEST(CalculationInterfaceTest, FailureReportsItsTextAndLeavesTheLaterProgramsUnrun) {
    // The text is compared whole, line end included: the script error ends with a newline, the
    // other two do not.
    struct Case {
        const char* name;
        const char* program;
        const char* text;
    } const cases[] = {
        {"standard exception", "x = Fail(1)", "Division by zero."},
        {"script error", "x = Fail(2)", "No object named x was found!\n"},
        {"not an exception", "x = Fail(3)", "Unknown error during calculation."},
    };
    // Environment, session and interface are built anew for each case, so a failure recorded by
    // one cannot be mistaken for that of the next.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramEnvironment env;
        TestSession session;
        env.Int("x");
        env.Int("y");
        RecordingElement element;
        CalculationInterface calc(&session);
        // A handle is kept outside the stack, because the counter and the state of the failing
        // program are compared after the run.
        script::KProgram failing = env.Program(c.program);
        calc.AddCalculation(std::make_unique<ProgramStackCalculation>(
            &calc, &session, std::vector<script::KProgram>{failing, env.Program("y = 5")}));
        calc.SetGuiElement(&element);
        ASSERT_TRUE(calc.Start());
        ASSERT_TRUE(element.window.WaitFor(calc_message::kFailed));
        calc.Finish();

        std::vector<platform::Message> m = element.window.TakeAll();
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(m.empty());
        EXPECT_EQ(m.back().id, calc_message::kFailed);
        ASSERT_NE(m.back().Text(), nullptr);
        EXPECT_EQ(*m.back().Text(), c.text);
        // The failure takes the place of both kStepDone and kFinished. A stopped run posts both of
        // them.
        EXPECT_EQ(IdsOf(m), (std::vector<std::uint32_t>{calc_message::kStepStarted, calc_message::kFailed}));
        EXPECT_EQ(env.Int("y"), 0);
        // The session remembers which program failed by its counter. Runs that do not fail leave
        // -1, as the notifying test checks.
        EXPECT_EQ(session.FailedProgram(), failing.Counter());
        EXPECT_FALSE(failing.Info().UpToDate);
        EXPECT_FALSE(session.Running());
        // The element is taken down after a failure just as after a normal finish.
        EXPECT_EQ(element.destroyed, 1);
    }
}

// Fail(4) ends the run the way Stop() does: one kFinished, no kFailed. What remains to tell it
// from a success is that the step is not done.
TEST(CalculationInterfaceTest, CancelErrorOfACalculationEndsAsAStop) {
    ProgramEnvironment env;
    TestSession session;
    env.Int("x");
    RecordingElement element;
    CalculationInterface calc(&session);
    calc.AddCalculation(std::make_unique<ProgramCalculation>(&calc, env.Program("x = Fail(4)")));
    calc.SetGuiElement(&element);
    RunToEnd(calc, element);
    EXPECT_EQ(element.window.Count(calc_message::kFinished), 1u);
    EXPECT_EQ(element.window.Count(calc_message::kFailed), 0u);
    EXPECT_FALSE(calc.Calculations().Child(0).IsDone());
}

TEST(CalculationInterfaceTest, NotifyingCalculationAnnouncesItsPartOnlyAfterACompleteRun) {
    enum Ending { kComplete, kStopped, kFailing };
    for (Ending ending : {kComplete, kStopped, kFailing}) {
        // The trace prints the enumerator's number: 0 is the complete run, 1 the stopped one, 2
        // the failing one.
        SCOPED_TRACE(ending);
        ProgramEnvironment env;
        TestSession session;
        env.Int("r");
        // The calculation gets only a pointer to this part. It is declared before calc and so
        // destroyed after it, which keeps the pointer valid for the whole life of the interface.
        CountingPart part(true, nullptr);
        RecordingElement element;
        CalculationInterface calc(&session);
        const char* text = ending == kComplete ? "r = 7" : ending == kStopped ? "r = Wait()" : "r = Fail(1)";
        script::KProgram program = env.Program(text);
        calc.AddCalculation(std::make_unique<NotifyResultCalculation>(&calc, program, &part, &session));
        calc.SetGuiElement(&element);
        ASSERT_TRUE(calc.Start());
        // Only the stopped ending uses Wait(). Waiting for the gate in the other two would wait
        // for something their programs never do.
        if (ending == kStopped) {
            ASSERT_TRUE(env.gate.WaitEntered());
            calc.Stop();
        }
        // A stopped run ends with kFinished like a complete one, so only the failing ending waits
        // for another message.
        ASSERT_TRUE(
            element.window.WaitFor(ending == kFailing ? calc_message::kFailed : calc_message::kFinished));
        calc.Finish();

        // The notice goes to the owner's queue, while the step messages go to the element's
        // window.
        std::vector<platform::Message> notices = element.owner.TakeAll();
        if (ending == kComplete) {
            ASSERT_EQ(notices.size(), 1u);
            EXPECT_EQ(notices[0].id, calc_message::kProgramResultReady);
            EXPECT_EQ(notices[0].subject, &part);
            EXPECT_EQ(env.Int("r"), 7);
        } else {
            EXPECT_TRUE(notices.empty());
        }
        // A stop is not recorded as a failure: -1 stands after the stopped run as well as after
        // the complete one.
        EXPECT_EQ(session.FailedProgram(), ending == kFailing ? program.Counter() : -1);
        EXPECT_EQ(calc.Calculations().Child(0).IsDone(), ending == kComplete);
    }
}

TEST(CalculationInterfaceTest, ResultCalculationCalculatesItsPartAndAStopLeavesThePartStale) {
    for (bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "stopped" : "complete");
        // Each cell is built from the sum of its row and column with 0.1 beside it, so row 1,
        // column 1 gets 2.
        PairedLayer paired(2, 2,
                           [](std::uint32_t r, std::uint32_t c) { return KElement(float(r + c), 0.1f); });
        // The pairing takes ownership and hands back a plain pointer. The cast is sound because
        // the object just inserted is a CountingPart.
        auto* part = static_cast<CountingPart*>(
            paired.pairing->InsertResult(std::make_unique<CountingPart>(true, paired.pairing)));
        Gate gate;
        // Without a gate the part calculates straight through; with one it is held inside its
        // calculation until the stop.
        if (stop) part->gate = &gate;
        TestSession session;
        RecordingElement element;
        CalculationInterface calc(&session);
        calc.AddCalculation(std::make_unique<ResultCalculation>(&calc, part));
        calc.SetGuiElement(&element);
        // One line for the outer group and one for the part.
        ASSERT_EQ(element.lines.size(), 2u);
        EXPECT_EQ(element.lines[1].text, "Counting(S,L)");
        ASSERT_TRUE(calc.Start());
        if (stop) {
            ASSERT_TRUE(gate.WaitEntered());
            calc.Stop();
        }
        ASSERT_TRUE(element.window.WaitFor(calc_message::kFinished));
        calc.Finish();

        // One run in both cases: the stopped calculation was entered too, but did not complete.
        EXPECT_EQ(part->runs, 1);
        EXPECT_EQ(part->IsStale(), stop);
        EXPECT_EQ(part->IsValid(), !stop);
        EXPECT_EQ(calc.Calculations().Child(0).IsDone(), !stop);
        // The pairing has to be released after a stop just as after a complete run.
        EXPECT_FALSE(paired.pairing->IsBusy());
        // No step messages of its own.
        EXPECT_EQ(element.window.Ids(), std::vector<std::uint32_t>{calc_message::kFinished});
    }
}

TEST(CalculationInterfaceTest, StatusTextNamesTheRunningStepAndProgressRequestsTravelAsMessages) {
    ProgramEnvironment env;
    TestSession session;
    env.Int("s");
    RecordingElement element;
    CalculationInterface calc(&session);
    calc.AddCalculation(
        std::make_unique<ProgramCalculation>(&calc, env.Program("s = Status(3) + Status(4)")));
    calc.SetGuiElement(&element);
    RunToEnd(calc, element);

    using namespace calc_message;
    std::vector<platform::Message> m = element.window.TakeAll();
    // Both Status calls run inside one step, so their messages lie between its start and its end.
    // The fixed positions 1 to 4 used below rest on this order.
    ASSERT_EQ(IdsOf(m), (std::vector<std::uint32_t>{kStepStarted, kStatusText, kShowProgress, kStatusText,
                                                    kShowProgress, kStepDone, kFinished}));
    // A status text carries the running step as its subject, so a window can tell which line it
    // belongs to.
    const thread::Calculation* step = &calc.Calculations().Child(0);
    EXPECT_EQ(m[1].subject, step);
    ASSERT_NE(m[1].Text(), nullptr);
    EXPECT_EQ(*m[1].Text(), "status 3");
    EXPECT_EQ(m[2].value, 1);
    EXPECT_EQ(*m[3].Text(), "status 4");
    EXPECT_EQ(m[4].value, 0);
    // Each Status call also returns its argument: 3 + 4 = 7.
    EXPECT_EQ(env.Int("s"), 7);
}

TEST(CalculationInterfaceTest, ClosedWindowGetsNoFinishAndTheWorkerIsStillJoined) {
    ProgramEnvironment env;
    TestSession session;
    env.Int("a");
    RecordingElement element;
    {
        // The inner block destroys the interface before the window is looked at, so messages
        // posted while it goes away would be noticed too.
        CalculationInterface calc(&session);
        calc.AddCalculation(std::make_unique<ProgramCalculation>(&calc, env.Program("a = Wait()")));
        calc.SetGuiElement(&element);
        ASSERT_TRUE(calc.Start());
        ASSERT_TRUE(env.gate.WaitEntered());
        // Done while the worker is held at the gate: kStepStarted is already posted, and
        // everything later meets a closed window. Opening the gate first would let the step end
        // before the window closes.
        element.window.SetAlive(false);
        env.gate.Open();
        // There is no wait for kFinished, as a closed window never gets it. Finish() alone has to
        // wait for the worker.
        calc.Finish();
        EXPECT_FALSE(calc.IsWorking());
    }
    EXPECT_EQ(element.window.Ids(), std::vector<std::uint32_t>{calc_message::kStepStarted});
    // Wait() gave 1 and the program completed. Closing the window silences the messages but does
    // not stop the calculation.
    EXPECT_EQ(env.Int("a"), 1);
}

TEST(CalculationInterfaceTest, ElementThatGoesAwayEarlyIsNeverPostedToAndDroppingTheInterfaceStopsAndJoins) {
    ProgramEnvironment env;
    TestSession session;
    env.Int("a");
    env.Int("b");
    // The programs are made outside the block, so that their state can still be read when the
    // interface is gone.
    script::KProgram waiting = env.Program("a = Wait()");
    script::KProgram later = env.Program("b = 1");
    {
        // Held by a unique_ptr so that it can be destroyed in the middle of the run, while the
        // worker waits at the gate.
        auto element = std::make_unique<RecordingElement>();
        CalculationInterface calc(&session);
        calc.AddCalculation(std::make_unique<ProgramCalculation>(&calc, waiting));
        calc.AddCalculation(std::make_unique<ProgramCalculation>(&calc, later));
        calc.SetGuiElement(element.get());
        ASSERT_TRUE(calc.Start());
        ASSERT_TRUE(env.gate.WaitEntered());
        // Detaching has to come before the reset. The other way round, the interface would be left
        // with a pointer to a destroyed element.
        calc.SetGuiElement(nullptr);
        element.reset();
    }
    // Neither Stop() nor Finish() was called and the gate was not opened, so the destructor of the
    // interface has ended the run.
    EXPECT_FALSE(session.Running());
    EXPECT_FALSE(waiting.Info().UpToDate);
    EXPECT_EQ(env.Int("b"), 0);
}

TEST(CalculationInterfaceTest, SecondStartWhileTheWorkerRunsIsRefused) {
    ProgramEnvironment env;
    TestSession session;
    env.Int("a");
    RecordingElement element;
    CalculationInterface calc(&session);
    // The program adds 1 on every run, so a tells how often it ran: 0 + 1 = 1, then 1 + 1 = 2.
    calc.AddCalculation(std::make_unique<ProgramCalculation>(&calc, env.Program("a = a + Wait()")));
    calc.SetGuiElement(&element);
    ASSERT_TRUE(calc.Start());
    ASSERT_TRUE(env.gate.WaitEntered());
    // The worker is known to be at the gate here, so the refusal does not depend on timing.
    EXPECT_FALSE(calc.Start());
    env.gate.Open();
    ASSERT_TRUE(element.window.WaitFor(calc_message::kFinished));
    calc.Finish();
    // A value of 1 shows that the refused start was not kept for later either.
    EXPECT_EQ(env.Int("a"), 1);
    // Once finished the list may run again.
    element.window.TakeAll();
    // A window that is not alive gets no messages, so it is revived before the second wait. The
    // first run's messages were taken out above, so that its kFinished cannot satisfy that wait.
    element.window.SetAlive(true);
    ASSERT_TRUE(calc.Start());
    ASSERT_TRUE(element.window.WaitFor(calc_message::kFinished));
    calc.Finish();
    EXPECT_EQ(env.Int("a"), 2);
}

TEST(CalculationInterfaceTest, SavedSessionStateHoldsWhileTheInterfaceLivesAndComesBackAfter) {
    // Results mode starts at 1 and becomes 2 for save modes 2 and 1, but 0 for save mode 0.
    // Recalculation mode becomes 0 in all three.
    struct Case {
        int saveMode;
        int resultsWhile;
    } const cases[] = {{2, 2}, {1, 2}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.saveMode);
        TestSession session;
        session.saveMode = c.saveMode;
        session.recalcMode = 1;
        session.resultsMode = 1;
        {
            CalculationInterface calc(&session);
            calc.SaveSessionState();
            EXPECT_EQ(session.recalcMode, 0);
            EXPECT_EQ(session.resultsMode, c.resultsWhile);
        }
        // There is no call to restore the state: the end of the block, where calc is destroyed,
        // brings both modes back to 1.
        EXPECT_EQ(session.recalcMode, 1);
        EXPECT_EQ(session.resultsMode, 1);
    }
    // An interface that saved nothing must leave the modes alone when it goes away.
    TestSession untouched;
    { CalculationInterface calc(&untouched); }
    EXPECT_EQ(untouched.recalcMode, 1);
    EXPECT_EQ(untouched.resultsMode, 1);
}

TEST(CalculationInterfaceTest, StopEndsTheExternalProcessOfACalculation) {
    std::string error;
    // The process would sleep for ten minutes, so an end within the test comes from the stop.
    platform::Process child = platform::Process::Start({"sleep", "600"}, &error);
    ASSERT_TRUE(child.Started()) << error;
    TestSession session;
    CalculationInterface calc(&session);
    // The record holds only the process id. The Process object stays with the test, which can
    // therefore still wait for the child.
    calc.SetExternalProcess(std::make_unique<ExternalProcessRecord>(ExternalProcessRecord{child.Id()}));
    // No calculation was added or started: the stop has to reach the process even without a
    // worker.
    calc.Stop();
    // 128 + 9 = 137 is the usual way to report a process ended by signal 9, SIGKILL.
    EXPECT_EQ(child.Wait(), 128 + 9);
    // The record is gone with the stop: a second stop signals nothing.
    calc.Stop();
}

} // namespace
