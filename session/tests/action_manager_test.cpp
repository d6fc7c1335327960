// The undo manager: recording, folding of implicit actions, undo and redo, invalid actions, the size
// limit and composed actions.
#include "session/action_manager.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

using session::ActionImpl;
using session::ActionManager;
using session::ActionPtr;
using session::ComposedAction;
using session::ImplicitAction;

namespace {

// Performing "x" logs it and gives "~x"; performing "~x" gives "x" again.
struct Log {
    // One log is shared by the actions of a test and their inverses, so it shows the order in
    // which they ran across both stacks.
    std::vector<std::string> events;
    std::string Text() const {
        std::string all;
        for (const std::string& e : events)
            all += (all.empty() ? "" : " ") + e;
        return all;
    }
};

// The public switches can be changed after an action is recorded, as long as the test keeps its
// own shared pointer to it.
class TestAction : public ActionImpl {
public:
    TestAction(Log& log, std::string name, std::uint32_t bytes = 0) : log_(&log), name_(std::move(name)) {
        size = bytes;
    }
    void Apply() override { log_->events.push_back("apply " + name_); }
    ActionPtr Perform() override {
        // Thrown before the name is logged, so a refused action leaves no entry.
        if (throws) throw std::runtime_error("refused");
        log_->events.push_back(name_);
        if (!inverse) return nullptr;
        const std::string back = name_[0] == '~' ? name_.substr(1) : "~" + name_;
        // The inverse keeps the size, so moving a step to the other stack leaves the total
        // unchanged. The switches are not passed on: an inverse starts valid, invertible and not
        // throwing.
        return std::make_shared<TestAction>(*log_, back, size);
    }
    bool IsValid() const override { return valid; }
    void Describe(std::ostream& os) const override { os << name_; }

    bool valid = true;
    bool inverse = true;
    bool throws = false;

private:
    // Not owned: the log must outlive the actions, which is why tests declare it before the
    // manager.
    Log* log_;
    std::string name_;
};

std::shared_ptr<TestAction> Make(Log& log, const std::string& name, std::uint32_t bytes = 0) {
    return std::make_shared<TestAction>(log, name, bytes);
}

std::vector<std::string> Labels(const std::deque<ActionPtr>& stack) {
    std::vector<std::string> out;
    for (const ActionPtr& a : stack)
        out.push_back(a ? a->Label() : "<none>");
    return out;
}

using Strings = std::vector<std::string>;

} // namespace

TEST(ActionManager, EmptyStacksChangeNothing) {
    ActionManager m;
    m.Undo();
    m.Redo();
    EXPECT_FALSE(m.CanUndo());
    EXPECT_FALSE(m.CanRedo());
    // The default limit is 10 * 1048576 bytes.
    EXPECT_EQ(m.GetLimit(), 10485760);
    m.DiscardLast();
    EXPECT_EQ(m.TotalSize(), 0u);
}

TEST(ActionManager, UndoAndRedoMoveOneStepEachWay) {
    Log log;
    ActionManager m;
    m.Record(Make(log, "a"));
    m.Record(Make(log, "b"));
    m.Undo();
    EXPECT_EQ(log.Text(), "b");
    EXPECT_EQ(Labels(m.UndoStack()), (Strings{"a"}));
    // A step is listed under its own name on both lists, whatever its inverse calls itself.
    EXPECT_EQ(Labels(m.RedoStack()), (Strings{"b"}));
    m.Undo();
    m.Redo();
    // The second undo performs "a" and the redo performs its inverse "~a", whose own inverse is
    // "a" again; "b" stays redoable.
    EXPECT_EQ(log.Text(), "b a ~a");
    EXPECT_EQ(Labels(m.UndoStack()), (Strings{"a"}));
    EXPECT_EQ(Labels(m.RedoStack()), (Strings{"b"}));
    // A new recording discards what could be redone, even without pending actions.
    m.Record(Make(log, "c"));
    EXPECT_FALSE(m.CanRedo());
    EXPECT_EQ(Labels(m.UndoStack()), (Strings{"a", "c"}));
}

TEST(ActionManager, PendingActionsJoinTheStepBeforeThem) {
    Log log;
    {
        SCOPED_TRACE("empty undo stack");
        ActionManager m;
        // With no step on the stack to join, the pending actions become the start of the next
        // recorded step: p1, p2, then a. The label comes from the first child.
        m.AddImplicit(Make(log, "p1"));
        m.AddImplicit(Make(log, "p2"));
        m.Record(Make(log, "a"));
        ASSERT_EQ(m.UndoStack().size(), 1u);
        const auto* step = dynamic_cast<const ImplicitAction*>(m.UndoStack().back().get());
        ASSERT_NE(step, nullptr);
        EXPECT_EQ(step->Label(), "p1");
        ASSERT_EQ(step->Children().size(), 3u);
        EXPECT_EQ(step->Children().back()->Label(), "a");
        EXPECT_TRUE(m.Pending().empty());
    }
    {
        SCOPED_TRACE("with a step before");
        ActionManager m;
        m.Record(Make(log, "a"));
        m.AddImplicit(Make(log, "p"));
        m.Record(Make(log, "b"));
        EXPECT_EQ(Labels(m.UndoStack()), (Strings{"a", "b"}));
        // Recording "b" first folds "p" into the step "a", which becomes a composed step of two
        // children and still carries the label of its first.
        const auto* first = dynamic_cast<const ComposedAction*>(m.UndoStack().front().get());
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->Children().size(), 2u);
    }
    {
        SCOPED_TRACE("undo folds, last first");
        log.events.clear();
        ActionManager m;
        m.Record(Make(log, "a"));
        m.AddImplicit(Make(log, "p"));
        m.AddImplicit(Make(log, "q"));
        m.Undo();
        EXPECT_EQ(log.Text(), "q p a");
        EXPECT_FALSE(m.CanUndo());
        // The inverse gathers the children's inverses last first; it is listed as the step it redoes.
        EXPECT_EQ(Labels(m.RedoStack()), (Strings{"a"}));
        // The inverse step redoes in the order of the original children.
        log.events.clear();
        m.Redo();
        EXPECT_EQ(log.Text(), "~a ~p ~q");
    }
    {
        SCOPED_TRACE("redo drops pending actions");
        log.events.clear();
        ActionManager m;
        m.Record(Make(log, "a"));
        m.Undo();
        // Still pending when Redo runs, "p" is neither performed nor folded into a step, so the
        // log shows only "a" and "~a".
        m.AddImplicit(Make(log, "p"));
        m.Redo();
        EXPECT_EQ(log.Text(), "a ~a");
        EXPECT_TRUE(m.Pending().empty());
        EXPECT_EQ(Labels(m.UndoStack()), (Strings{"a"}));
    }
}

TEST(ActionManager, InvalidActionsAreDroppedAndTheNextOnePerformed) {
    Log log;
    ActionManager m;
    m.Record(Make(log, "a"));
    auto bad = Make(log, "b");
    m.Record(bad);
    // Made invalid only after recording, so it is Undo that meets it: "b" is dropped without being
    // performed and the same call goes on to "a".
    bad->valid = false;
    m.Undo();
    EXPECT_EQ(log.Text(), "a");
    EXPECT_EQ(Labels(m.RedoStack()), (Strings{"a"}));

    log.events.clear();
    ActionManager r;
    r.Record(Make(log, "x"));
    r.Record(Make(log, "y"));
    r.Undo();
    r.Undo();
    // The back of the redo stack is the inverse of "x", the step undone last. Once it is invalid,
    // one Redo drops it and performs "~y".
    auto top = std::dynamic_pointer_cast<TestAction>(r.RedoStack().back());
    top->valid = false;
    r.Redo();
    EXPECT_EQ(log.Text(), "y x ~y");
    EXPECT_FALSE(r.CanRedo());
    EXPECT_EQ(Labels(r.UndoStack()), (Strings{"y"}));
}

TEST(ActionManager, AStepWithoutInverseLeavesHistoryAndTheOlderStepRunsToo) {
    Log log;
    ActionManager m;
    m.Record(Make(log, "a"));
    auto once = Make(log, "b");
    // Performing "b" gives a null inverse, so nothing can go to the redo stack for it. The same
    // Undo then performs "a", and only that one can be redone.
    once->inverse = false;
    m.Record(once);
    m.Undo();
    EXPECT_EQ(log.Text(), "b a");
    EXPECT_EQ(Labels(m.RedoStack()), (Strings{"a"}));
}

TEST(ActionManager, APerformThatThrowsLeavesTheActionOnItsStack) {
    Log log;
    ActionManager m;
    auto refusing = Make(log, "a");
    refusing->throws = true;
    m.Record(refusing);
    EXPECT_THROW(m.Undo(), std::runtime_error);
    EXPECT_EQ(Labels(m.UndoStack()), (Strings{"a"}));
    // The action is still on the undo stack after the exception, so a second Undo can perform it
    // once it no longer refuses.
    refusing->throws = false;
    m.Undo();
    EXPECT_EQ(log.Text(), "a");
}

TEST(ActionManager, TheLimitDropsTheOldestSteps) {
    Log log;
    ActionManager m;
    m.SetLimit(100);
    m.Record(Make(log, "a", 60));
    m.Record(Make(log, "b", 30));
    // 60 + 30 = 90 fits into 100, but 50 more makes 140, so "a" is dropped and 80 remain.
    m.Record(Make(log, "c", 50));
    EXPECT_EQ(Labels(m.UndoStack()), (Strings{"b", "c"}));
    EXPECT_EQ(m.TotalSize(), 80u);
    EXPECT_EQ(m.TakeDroppedSteps(), 1u);
    EXPECT_EQ(m.TakeDroppedSteps(), 0u) << "told once";
    // A step larger than the limit on its own stays undoable; everything older goes.
    m.Record(Make(log, "huge", 101));
    EXPECT_EQ(Labels(m.UndoStack()), (Strings{"huge"}));
    EXPECT_EQ(m.TotalSize(), 101u);
    // The two dropped steps are "b" and "c". The count starts again from zero after each call that
    // takes it.
    EXPECT_EQ(m.TakeDroppedSteps(), 2u);
    // Undo and redo never trim: the sizes of both stacks count.
    m.Record(Make(log, "d", 70));
    // Recording "d" has dropped "huge" (101 + 70 is over 100). After the undo the 70 bytes are
    // counted on the redo stack.
    m.Undo();
    EXPECT_EQ(m.TotalSize(), 70u);
    // A negative limit compares as an unsigned one and keeps everything.
    m.SetLimit(-1);
    m.Record(Make(log, "e", 4000000000u));
    EXPECT_TRUE(m.CanUndo());
}

// The frame's limit grows with the machine's memory: a small machine keeps the default, a machine of
// gigabytes holds many steps of a chip's layer (13 MB each), and the limit never wraps past its 31 bits.
TEST(ActionManager, TheLimitForAMachineGrowsWithItsMemoryFromTheDefault) {
    // The expected limit is a sixteenth of the memory, held between the default and the largest
    // signed 32-bit value. At 160 MiB the sixteenth is exactly the default of 10 MiB; at 64 GiB it
    // would be 4 GiB, so the upper bound applies.
    constexpr std::uint64_t kMiB = 1048576, kGiB = 1024 * kMiB;
    struct Case {
        std::uint64_t memory;
        std::int32_t limit;
    } cases[] = {
        {0, 10485760},
        {64 * kMiB, 10485760},
        {160 * kMiB, 10485760},
        {4 * kGiB, 256 * kMiB},
        {8 * kGiB, 512 * kMiB},
        {64 * kGiB, std::numeric_limits<std::int32_t>::max()},
        {std::numeric_limits<std::uint64_t>::max(), std::numeric_limits<std::int32_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.memory);
        EXPECT_EQ(ActionManager::LimitForMemory(c.memory), c.limit);
    }
    Log log;
    ActionManager m;
    m.SetLimit(ActionManager::LimitForMemory(4 * kGiB));
    // Each step takes 12625 * 1024 = 12928000 bytes, more than the default limit alone, while all
    // three together (38784000) fit into 256 MiB.
    for (const char* step : {"a", "b", "c"})
        m.Record(Make(log, step, 12625u * 128u * 8u));
    EXPECT_EQ(Labels(m.UndoStack()), (Strings{"a", "b", "c"}));
    EXPECT_EQ(m.TakeDroppedSteps(), 0u);
    // At the largest limit, two steps of more than two gigabytes each exceed it together, although their
    // sum does not fit 32 bits.
    m.SetLimit(ActionManager::LimitForMemory(64 * kGiB));
    m.Record(Make(log, "big", 0x90000000u));
    // Together the two steps take 4831838208 bytes. A 32-bit sum would wrap to 536870912, seem to
    // be within the limit and keep both, so the total has to be wider.
    m.Record(Make(log, "bigger", 0x90000000u));
    EXPECT_EQ(Labels(m.UndoStack()), (Strings{"bigger"}));
    EXPECT_EQ(m.TotalSize(), 0x90000000u);
}

TEST(ActionManager, DiscardLastForgetsTheStepAndPendingActions) {
    Log log;
    ActionManager m;
    m.Record(Make(log, "a"));
    m.Record(Make(log, "b"));
    m.AddImplicit(Make(log, "p"));
    // Removes "b" and the pending "p" without performing either, so the log stays empty.
    m.DiscardLast();
    EXPECT_EQ(Labels(m.UndoStack()), (Strings{"a"}));
    EXPECT_TRUE(m.Pending().empty());
    EXPECT_TRUE(log.events.empty());
}

TEST(ComposedAction, PerformsLastFirstAndItsInverseInOrder) {
    Log log;
    auto a = Make(log, "a", 5);
    auto b = Make(log, "b", 7);
    ImplicitAction step({a, b});
    EXPECT_EQ(step.size, 12u);
    // The size is the sum of the children given to the constructor, 5 + 7. Append adds the child
    // but leaves the size at 12, not 112.
    step.Append(Make(log, "c", 100));
    EXPECT_EQ(step.size, 12u);
    EXPECT_EQ(step.Label(), "a");
    ActionPtr inverse = step.Perform();
    EXPECT_EQ(log.Text(), "c b a");
    ASSERT_NE(inverse, nullptr);
    log.events.clear();
    // The inverse holds ~c, ~b, ~a, in the order they were produced. It too performs its children
    // last first, which restores the original order a, b, c.
    inverse->Perform();
    EXPECT_EQ(log.Text(), "~a ~b ~c");
    // Apply goes forward through the children, unlike Perform, so the appended "c" is logged last.
    step.Apply();
    EXPECT_EQ(log.events.back(), "apply c");
}

TEST(ComposedAction, AnInvalidChildCostsTheInverseButNotTheOtherChildren) {
    Log log;
    auto bad = Make(log, "b");
    bad->valid = false;
    // Both the invalid child and the null one are passed over while "c" and "a" still run. The
    // returned inverse is null, as it could not restore the whole step.
    ImplicitAction step({Make(log, "a"), bad, nullptr, Make(log, "c")});
    EXPECT_FALSE(step.IsValid());
    EXPECT_EQ(step.Perform(), nullptr);
    EXPECT_EQ(log.Text(), "c a");
}
