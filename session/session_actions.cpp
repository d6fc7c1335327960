// The actions on variables, names, current entries, arrangements and selections, and the composed ones.
#include "session/session_actions.h"

#include <algorithm>
#include <exception>
#include <ostream>

#include "foundation/arg_string.h"
#include "foundation/question.h"
#include "foundation/text_streams.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "session/default_colours.h"
#include "session/session.h"

namespace session {

// The size test guards the fixed reads below. "__000012__x" stops the digit scan at i = 8 and
// gives 10, so substr(10) is "x"; "__12__x" stops at i = 4 and gives 0, leaving the name whole.
std::size_t HiddenPrefixLength(std::string_view name) {
    if (name.size() < 4 || name[0] != '_' || name[1] != '_') return 0;
    std::size_t i = 2;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9')
        ++i;
    // At least six digits: the counter is written with leading zeros to six and grows beyond.
    if (i < 8 || i + 2 > name.size() || name[i] != '_' || name[i + 1] != '_') return 0;
    return i + 2;
}

// Standard exceptions end here in an error box, so SetKeyAction::Perform still goes on to return
// its inverse after a refused change. Other exceptions pass through.
void SessionActionFrame::SetCurrentEntries(int row, int column) {
    try {
        session_->SetCurrentEntries(row, column);
    } catch (const std::exception& e) {
        ShowErrorBox(e);
    }
}

// ---------------------------------------------------------------- composed actions

void AddScriptAction::Describe(std::ostream& os) const {
    os << "Add Script(s)";
}

void EditVarAction::Describe(std::ostream& os) const {
    os << "Edit Variables";
}

void UndoSelectAction::Describe(std::ostream& os) const {
    os << "Replace Selection(s)";
}

// The parameters come new first, the children old first. Both lists have the same type, so swapped
// arguments would compile and silently reverse the replacement.
ReplaceScriptAction::ReplaceScriptAction(Session& session, std::vector<script::KProgram> newPrograms,
                                         std::vector<script::KProgram> oldPrograms)
    : ComposedAction({std::make_shared<DeleteScriptAction>(session, std::move(oldPrograms)),
                      std::make_shared<NewScriptAction>(session, std::move(newPrograms))}) {}

void ReplaceScriptAction::Describe(std::ostream& os) const {
    os << "Replace commands";
}

// Uses the inherited constructor that takes finished children, so no script actions are built
// again from programs.
ActionPtr ReplaceScriptAction::MakeLike(ActionList children) const {
    return std::make_shared<ReplaceScriptAction>(std::move(children));
}

namespace {

// Shared by both RemoveVarAction constructors. A null `first` and an empty program list add no
// child, so the result may be empty. The entries of `variables` are dereferenced and must not be
// null.
ActionList RemovalChildren(ActionPtr first, Session& session, std::vector<script::KProgram> programs,
                           const std::vector<script::VariableRecord*>& variables) {
    ActionList children;
    if (first) children.push_back(std::move(first));
    if (!programs.empty())
        children.push_back(std::make_shared<DeleteScriptAction>(session, std::move(programs)));
    for (script::VariableRecord* v : variables)
        children.push_back(std::make_shared<DeleteVarAction>(session, *v));
    return children;
}

} // namespace

RemoveVarAction::RemoveVarAction(Session& session, std::vector<script::KProgram> programs,
                                 const std::vector<script::VariableRecord*>& variables)
    : ComposedAction(RemovalChildren(nullptr, session, std::move(programs), variables)) {}

RemoveVarAction::RemoveVarAction(ActionPtr first, Session& session, std::vector<script::KProgram> programs,
                                 const std::vector<script::VariableRecord*>& variables)
    : ComposedAction(RemovalChildren(std::move(first), session, std::move(programs), variables)) {}

void RemoveVarAction::Describe(std::ostream& os) const {
    os << "Delete variable(s)";
}

ActionPtr RemoveVarAction::MakeLike(ActionList children) const {
    return std::make_shared<RemoveVarAction>(std::move(children));
}

// The children are pushed directly instead of going through the base constructor, so their sizes
// have to be added up here. An undefined program leaves the variable as the only child.
UnRemoveVarAction::UnRemoveVarAction(Session& session, script::VariableRecord& variable,
                                     const script::KProgram& program) {
    children_.push_back(std::make_shared<NewVarAction>(session, variable));
    if (program.IsDefined())
        children_.push_back(
            std::make_shared<NewScriptAction>(session, std::vector<script::KProgram>{program}));
    for (const ActionPtr& c : children_)
        size += c->size;
}

// Unlike the single-variable constructor, this one adds the script child even when `programs` is
// empty. The variables come first, so they precede the programs in the list.
UnRemoveVarAction::UnRemoveVarAction(Session& session, const std::vector<script::VariableRecord*>& variables,
                                     std::vector<script::KProgram> programs) {
    for (script::VariableRecord* v : variables)
        children_.push_back(std::make_shared<NewVarAction>(session, *v));
    children_.push_back(std::make_shared<NewScriptAction>(session, std::move(programs)));
    for (const ActionPtr& c : children_)
        size += c->size;
}

// After either constructor that takes variables, the first child is normally a NewVarAction, which
// gives "Initialize variable x". With no children nothing is written.
void UnRemoveVarAction::Describe(std::ostream& os) const {
    if (!children_.empty() && children_.front()) children_.front()->Describe(os);
}

ActionPtr UnRemoveVarAction::MakeLike(ActionList children) const {
    return std::make_shared<UnRemoveVarAction>(std::move(children));
}

// ---------------------------------------------------------------- variables

ActionPtr LockVarAction::Perform() {
    // A failure is reported in the syntax stream and does not stop the step: the inverse is
    // returned either way. With locked_ true this asks for false and returns an action holding
    // false, which asks for true when performed.
    try {
        session_->SetVariableLocked(*variable_, !locked_);
    } catch (const std::exception& e) {
        auto lock = SyntaxStreamLock();
        SyntaxStream() << e.what() << LoadResString(kStrVariablePrefix) << variable_->name << LoadResString(kStrCannotBeUnlocked)
                       << std::endl;
    }
    return std::make_shared<LockVarAction>(*session_, *variable_, !locked_);
}

void LockVarAction::Describe(std::ostream& os) const {
    os << "Lock variable " << variable_->name;
}

void NewVarAction::Apply() {
    script::VariableInfo* info = session_->GetVarInfo(variable_);
    if (!info) return;
    // Marked before the callback runs, so that the callback already sees the writers as out of
    // date. DeleteVarAction::Perform keeps the same order.
    info->SetWritersUpToDate(false);
    if (info->registerCallback) (*info->registerCallback)(*variable_);
}

ActionPtr NewVarAction::Perform() {
    script::VariableInfo* info = session_->GetVarInfo(variable_);
    // Without a record info, a value or a release callback there is nothing to hand to the
    // callback, so the name is hidden directly.
    if (info && variable_->content.value && info->releaseCallback) {
        (*info->releaseCallback)(*variable_);
    } else {
        session_->HideVariable(variable_->name);
    }
    // The inverse points at the same record and carries made_ on, which decides whether a redo
    // renews the value or keeps it.
    return std::make_shared<DeleteVarAction>(*session_, *variable_, made_);
}

void NewVarAction::Describe(std::ostream& os) const {
    os << "Initialize variable " << variable_->name;
}

void DeleteVarAction::Apply() {
    script::VariableInfo* info = session_->GetVarInfo(variable_);
    if (info && info->releaseCallback) (*info->releaseCallback)(*variable_);
}

ActionPtr DeleteVarAction::Perform() {
    const std::size_t prefix = HiddenPrefixLength(variable_->name);
    // A step that stopped half way (a later name question was cancelled) gave this variable back
    // already; performing it again must not register it twice.
    if (prefix == 0) return std::make_shared<NewVarAction>(*session_, *variable_, made_);
    // "__000012__x" is first tried as "x". If that is taken and the person answers " y ", the
    // trimmed "y" is tried next; an unusable answer leaves `wanted` as it was, so the rename fails
    // again and the question returns.
    std::string wanted = variable_->name.substr(prefix);
    while (!session_->RenameVariable(*variable_, wanted)) {
        std::string answer = wanted;
        if (!Questions().Prompt("Duplicate name", ArgString(LoadResString(kStrVariableExists)).Arg(wanted).Text(), answer))
            throw ActionCancelled();
        answer = script::TrimBlanks(answer);
        // An empty or internal name could not be read back; the question is asked again.
        if (!answer.empty() && answer[0] != '_') wanted = answer;
    }
    if (script::VariableInfo* info = session_->GetVarInfo(variable_)) {
        // Made again, it starts from a new value as when it was made, the way a layer or subset given back
        // is a new one: a grouping its command filled must not meet its old groups when the command runs
        // again. The value is renewed in place, since windows may hold it.
        if (made_ && variable_->Type() && variable_->content.value) {
            // The fresh object lives only for this block, hence the copy into the variable's
            // existing cell. If the type yields no value, the old one stays.
            const script::OwnedObject fresh(variable_->Type());
            if (fresh.value) variable_->Type()->CopyValue(fresh.value, variable_->content.Cell());
        }
        info->SetWritersUpToDate(false);
        if (info->registerCallback) (*info->registerCallback)(*variable_);
    }
    return std::make_shared<NewVarAction>(*session_, *variable_, made_);
}

// Reads the same whether the variable is hidden or already given back, since a name without a
// prefix is cut at 0.
void DeleteVarAction::Describe(std::ostream& os) const {
    os << "Delete variable " << variable_->name.substr(HiddenPrefixLength(variable_->name));
}

void ChangeVarNameAction::Apply() {
    Session& session = frame_->FrameSession();
    // Copied before the rename, which changes the record's name; the broadcast needs the old one.
    // A refused rename is not broadcast.
    const std::string before = variable_->name;
    if (session.RenameVariable(*variable_, newName_)) session.BroadcastRename(*variable_, before);
}

ActionPtr ChangeVarNameAction::Perform() {
    Session& session = frame_->FrameSession();
    const std::string before = variable_->name;
    if (!session.RenameVariable(*variable_, oldName_)) throw KDuplicateName(oldName_);
    session.BroadcastRename(*variable_, before);
    // The names change places: after renaming "a" to "b", the undo returns an action whose new
    // name is "a" and old name "b", so performing that one leads to "b" again.
    return std::make_shared<ChangeVarNameAction>(*frame_, *variable_, oldName_, newName_);
}

void ChangeVarNameAction::Describe(std::ostream& os) const {
    os << "Change variable '" << variable_->name << "' name";
}

ActionPtr SetKeyAction::Perform() {
    // The position is read before the frame moves it; read afterwards, the inverse would lead back
    // to row_ and column_ themselves.
    const Session& session = frame_->FrameSession();
    const int row = session.CurrentRow();
    const int column = session.CurrentColumn();
    frame_->SetCurrentEntries(row_, column_);
    return std::make_shared<SetKeyAction>(*frame_, row, column);
}

void SetKeyAction::Describe(std::ostream& os) const {
    os << "Change Selection";
}

// ---------------------------------------------------------------- arrangements

namespace {

// A null record and a variable without a subset end the same way. The dereference relies on
// ThrowUndefinedReference not returning.
Subset& SubsetOfRecord(script::VariableRecord* record) {
    Subset* subset = record ? Subset::OfVariable(record) : nullptr;
    if (!subset) script::ThrowUndefinedReference();
    return *subset;
}

SubsetIndexSet& Axis(Subset& subset, bool rows) {
    return rows ? subset.Rows() : subset.Columns();
}

} // namespace

// Reads the axis's order at construction, so the action must be made before the axis is
// rearranged. The initializer uses the parameter `rows` because the member rows_ is declared after
// order_ and is not yet set.
ArrangeAction::ArrangeAction(Session& session, script::VariableRecord& subset, bool rows, bool implicit)
    : DataAction(session), subset_(&subset), order_(Axis(SubsetOfRecord(&subset), rows).OrderProgram()),
      rows_(rows), implicit_(implicit) {}

ActionPtr ArrangeAction::Perform() {
    // Looked up anew on each call, so a subset that is gone raises the error before anything is
    // changed.
    Subset& subset = SubsetOfRecord(subset_);
    SubsetIndexSet& axis = Axis(subset, rows_);
    if (order_.IsDefined()) {
        script::KProgram run = order_;
        session_->RunProgram(run);
        session_->InsertProgram(order_);
    } else {
        // With no order program to run, the entries go back to their own sort order.
        std::sort(axis.Entries().begin(), axis.Entries().end());
    }
    // Must precede SetOrder: the constructor takes the axis's present order program, which is what
    // the inverse has to restore.
    auto inverse = std::make_shared<ArrangeAction>(*session_, *subset_, rows_, implicit_);
    const script::KProgram current = axis.OrderProgram();
    // The replaced program leaves the session, except when it equals order_, which was just
    // inserted and must stay.
    if (current.IsDefined() && !(current == order_)) session_->RemoveProgram(current);
    axis.SetOrder(order_);
    axis.ApplyOrder();
    // Back to no order of its own is back to the tree's, which a window shows while it has one.
    subset.GetAccess().NotifyArrangement(rows_, !order_.IsDefined() || IsTreeOrder(order_));
    return inverse;
}

void ArrangeAction::Describe(std::ostream& os) const {
    os << "Arrange " << (rows_ ? "row" : "column") << " entries of " << subset_->name;
}

// ---------------------------------------------------------------- selections

BackupSelectAction::BackupSelectAction(KSelection& selection)
    : selection_(&selection), saved_(selection.SavedState()) {
    // The initializer list has copied the saved state by now; committing first could lose it.
    selection.Commit();
}

ActionPtr BackupSelectAction::Perform() {
    // SetState has to come before the new action is built, because that constructor reads the
    // selection's saved state and commits it.
    selection_->SetState(saved_.SelectedFlags(), saved_);
    return std::make_shared<BackupSelectAction>(*selection_);
}

// Drops the kept state and its share of the size. The action is not meant to be performed
// afterwards, as only a default selection remains in it.
void BackupSelectAction::Release() {
    saved_ = KSelection();
    size = 0;
}

void BackupSelectAction::Describe(std::ostream& os) const {
    os << "Selection";
}

} // namespace session
