// The undo manager: undoable actions, composed actions, the implicit actions that join the step before
// them, and the undo, redo and pending lists under a memory limit.
#pragma once

#include <cstdint>
#include <deque>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace session {

class ActionImpl;
using ActionPtr = std::shared_ptr<ActionImpl>;
using ActionList = std::vector<ActionPtr>;

// One undoable change. Perform reverts what the action describes and gives the action that reverts that
// again (its inverse), or none; Apply carries the change forward once more without an inverse.
class ActionImpl {
public:
    ActionImpl() = default;
    ActionImpl(const ActionImpl&) = delete;
    ActionImpl& operator=(const ActionImpl&) = delete;
    virtual ~ActionImpl();

    virtual void Apply() = 0;
    virtual ActionPtr Perform() = 0;
    virtual bool IsValid() const { return true; }
    // Drops the saved data and sets size to 0.
    virtual void Release() {}
    // The one-line label of the undo list.
    virtual void Describe(std::ostream& os) const = 0;
    // The label given by SetLabel, else the description.
    std::string Label() const;
    // An inverse is listed under the step it takes back or brings again, not under its own mechanics
    // (redoing a clustering is not "Remove script").
    void SetLabel(std::string label) { label_ = std::move(label); }

    // Bytes of saved data the action keeps alive; what the manager's limit counts.
    std::uint32_t size = 0;

private:
    std::string label_;
};

// Raised by an action whose perform the person called off (a question answered with Cancel): nothing
// was changed, and the action stays where it was.
class ActionCancelled : public std::runtime_error {
public:
    ActionCancelled();
};

class ComposedAction : public ActionImpl {
public:
    ComposedAction() = default;
    // The size is the children's sizes at this moment.
    explicit ComposedAction(ActionList children);

    // Later children do not change the size.
    void Append(ActionPtr child) { children_.push_back(std::move(child)); }
    const ActionList& Children() const { return children_; }

    void Apply() override;
    // Performs the children from the last to the first; an empty or invalid child is skipped and makes
    // the whole perform give no inverse (the valid ones are performed all the same).
    ActionPtr Perform() override;
    bool IsValid() const override;
    // A composed action of the same class over the list.
    virtual ActionPtr MakeLike(ActionList children) const = 0;

protected:
    ActionList children_;
};

// Actions recorded as side effects of the step before them, gathered into that step.
class ImplicitAction : public ComposedAction {
public:
    using ComposedAction::ComposedAction;
    // The label of the first child.
    void Describe(std::ostream& os) const override;
    ActionPtr MakeLike(ActionList children) const override;
};

// Used on the main thread only; it takes no lock.
class ActionManager {
public:
    static constexpr std::int32_t kDefaultLimit = 0xA00000;
    // The limit for a machine of that much memory: a sixteenth of it, so that a step that saves a whole
    // chip's layer (tens of megabytes) is one of many; never below the default, which a small machine
    // keeps, and never beyond what the limit can hold.
    static std::int32_t LimitForMemory(std::uint64_t physicalBytes);

    // A new explicit step. Pending actions join the step before it, the redo list is emptied and the
    // oldest steps go while the total size exceeds the limit; the new step itself always stays.
    void Record(ActionPtr action);
    // A side effect that joins the last step.
    void AddImplicit(ActionPtr action);
    void Undo();
    void Redo();
    void Clear();
    // Forgets the last step without performing it.
    void DiscardLast();
    // Takes the last step back and forgets it: no redo entry, and the session counts as it was before
    // the step (an interrupted calculation that had recorded its step first).
    void RevertLast();

    // The sizes of every kept action, at most the largest 32-bit count.
    std::uint32_t TotalSize() const;
    void SetLimit(std::int32_t limit) { limit_ = limit; }
    std::int32_t GetLimit() const { return limit_; }
    bool CanUndo() const { return !undoStack_.empty(); }
    bool CanRedo() const { return !redoStack_.empty(); }
    // Oldest first; the last element is the next to undo (redo).
    const std::deque<ActionPtr>& UndoStack() const { return undoStack_; }
    const std::deque<ActionPtr>& RedoStack() const { return redoStack_; }
    const ActionList& Pending() const { return pending_; }
    // Steps recorded, undone or redone since the last MarkUnchanged: a session whose undo list moved
    // differs from its file even when no program was added (a layer made, a step undone).
    bool StepsChangedSinceMark() const { return changes_ != markedChanges_; }
    // A change the session document keeps that is no step to undo (a label or a zoom a person chose): the
    // session differs from its file until the next save.
    void NoteChange() { ++changes_; }
    void MarkUnchanged() { markedChanges_ = changes_; }
    std::uint64_t ChangeCount() const { return changes_; }
    void SetChangeMark(std::uint64_t mark) { markedChanges_ = mark; }
    std::uint64_t ChangeMark() const { return markedChanges_; }
    // Steps the limit took off the oldest end since the last call, which the person is told of.
    std::size_t TakeDroppedSteps() { return std::exchange(dropped_, 0); }

private:
    void FoldPending();
    std::uint64_t TotalBytes() const;
    ActionPtr PopPerform(std::deque<ActionPtr>& stack);

    std::int32_t limit_ = kDefaultLimit;
    ActionList pending_;
    std::deque<ActionPtr> undoStack_;
    std::deque<ActionPtr> redoStack_;
    std::uint64_t changes_ = 0;
    std::uint64_t markedChanges_ = 0;
    std::size_t dropped_ = 0;
};

} // namespace session
