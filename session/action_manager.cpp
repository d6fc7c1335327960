// The undo manager and the composed actions.
#include "session/action_manager.h"

#include <algorithm>
#include <limits>
#include <ostream>
#include <sstream>

namespace session {

ActionImpl::~ActionImpl() = default;

std::string ActionImpl::Label() const {
    if (!label_.empty()) return label_;
    std::ostringstream os;
    Describe(os);
    return os.str();
}

ActionCancelled::ActionCancelled() : std::runtime_error("The action was cancelled.") {}

ComposedAction::ComposedAction(ActionList children) : children_(std::move(children)) {
    for (const ActionPtr& c : children_)
        if (c) size += c->size;
}

void ComposedAction::Apply() {
    for (const ActionPtr& c : children_)
        if (c) c->Apply();
}

ActionPtr ComposedAction::Perform() {
    bool failed = false;
    ActionList inverses;
    inverses.reserve(children_.size());
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        if (!*it || !(*it)->IsValid()) {
            failed = true;
            continue;
        }
        inverses.push_back((*it)->Perform());
    }
    if (failed) return nullptr;
    return MakeLike(std::move(inverses));
}

bool ComposedAction::IsValid() const {
    return std::all_of(children_.begin(), children_.end(),
                       [](const ActionPtr& c) { return c && c->IsValid(); });
}

void ImplicitAction::Describe(std::ostream& os) const {
    if (!children_.empty() && children_.front()) children_.front()->Describe(os);
}

ActionPtr ImplicitAction::MakeLike(ActionList children) const {
    return std::make_shared<ImplicitAction>(std::move(children));
}

namespace {

// Takes the given action off the stack; an action may have recorded others while it ran, so it need not
// be the last one any more.
void RemoveFromStack(std::deque<ActionPtr>& stack, const ActionPtr& action) {
    for (auto it = stack.rbegin(); it != stack.rend(); ++it)
        if (*it == action) {
            stack.erase(std::next(it).base());
            return;
        }
}

} // namespace

std::int32_t ActionManager::LimitForMemory(std::uint64_t physicalBytes) {
    const std::uint64_t share = physicalBytes / 16;
    return static_cast<std::int32_t>(std::clamp<std::uint64_t>(
        share, static_cast<std::uint64_t>(kDefaultLimit), std::numeric_limits<std::int32_t>::max()));
}

std::uint64_t ActionManager::TotalBytes() const {
    std::uint64_t total = 0;
    for (const auto* list : {&undoStack_, &redoStack_})
        for (const ActionPtr& a : *list)
            if (a) total += a->size;
    for (const ActionPtr& a : pending_)
        if (a) total += a->size;
    return total;
}

std::uint32_t ActionManager::TotalSize() const {
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(TotalBytes(), std::numeric_limits<std::uint32_t>::max()));
}

void ActionManager::FoldPending() {
    ActionPtr top = std::move(undoStack_.back());
    undoStack_.pop_back();
    pending_.insert(pending_.begin(), std::move(top));
    undoStack_.push_back(std::make_shared<ImplicitAction>(std::move(pending_)));
    pending_.clear();
}

void ActionManager::Record(ActionPtr action) {
    if (!pending_.empty()) {
        if (!undoStack_.empty()) {
            FoldPending();
            undoStack_.push_back(std::move(action));
        } else {
            auto gathered = std::make_shared<ImplicitAction>(std::move(pending_));
            pending_.clear();
            gathered->Append(std::move(action));
            undoStack_.push_back(std::move(gathered));
        }
    } else {
        undoStack_.push_back(std::move(action));
    }
    redoStack_.clear();
    ++changes_;
    // A negative limit compares as a huge one, so it keeps everything. A step larger than the limit on its
    // own stays the one step there is: dropping it too would leave nothing to undo. The sum is taken in 64
    // bits, so that steps of gigabytes together cannot wrap below the limit.
    while (undoStack_.size() > 1 && TotalBytes() > static_cast<std::uint32_t>(limit_)) {
        undoStack_.pop_front();
        ++dropped_;
    }
}

void ActionManager::AddImplicit(ActionPtr action) {
    pending_.push_back(std::move(action));
}

ActionPtr ActionManager::PopPerform(std::deque<ActionPtr>& stack) {
    while (!stack.empty()) {
        ActionPtr top = stack.back();
        if (!top || !top->IsValid()) {
            RemoveFromStack(stack, top);
            continue;
        }
        // An inverse is listed under the step it takes back, named as that step was before.
        std::string label = top->Label();
        ActionPtr inverse = top->Perform();
        RemoveFromStack(stack, top);
        if (inverse) {
            inverse->SetLabel(std::move(label));
            return inverse;
        }
    }
    return nullptr;
}

void ActionManager::Undo() {
    if (undoStack_.empty()) return;
    if (!pending_.empty()) FoldPending();
    if (ActionPtr inverse = PopPerform(undoStack_)) redoStack_.push_back(std::move(inverse));
    ++changes_;
    pending_.clear();
}

void ActionManager::Redo() {
    pending_.clear();
    while (!redoStack_.empty() && (!redoStack_.back() || !redoStack_.back()->IsValid()))
        redoStack_.pop_back();
    if (!redoStack_.empty()) {
        if (ActionPtr inverse = PopPerform(redoStack_)) {
            // Redone, the step is its own kind again and names itself (a renamed variable by its new name).
            inverse->SetLabel({});
            undoStack_.push_back(std::move(inverse));
        }
        ++changes_;
    }
    pending_.clear();
}

void ActionManager::Clear() {
    pending_.clear();
    undoStack_.clear();
    redoStack_.clear();
    changes_ = markedChanges_ = 0;
    dropped_ = 0;
}

void ActionManager::RevertLast() {
    if (undoStack_.empty()) return;
    pending_.clear();
    ActionPtr top = undoStack_.back();
    undoStack_.pop_back();
    if (top && top->IsValid()) top->Perform();
    if (changes_ > markedChanges_) --changes_;
}

void ActionManager::DiscardLast() {
    // As if the step had never been recorded.
    if (!undoStack_.empty()) {
        undoStack_.pop_back();
        if (changes_ > markedChanges_) --changes_;
    }
    pending_.clear();
}

} // namespace session
