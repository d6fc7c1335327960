// The actions on profiles: items of profile lists, and profiles shown by the views of a subset.
#include <algorithm>
#include <ostream>

#include "script/core/error.h"
#include "session/session_actions.h"
#include "session/subset.h"
#include "session/updateable.h"

namespace session {

namespace {

// Looks the subset up from its record on every call. A null record and a record without a subset
// both end in the undefined-reference error, so callers never get an empty result to test.
KSubsetAccess& AccessOfRecord(script::VariableRecord* record) {
    Subset* subset = record ? Subset::OfVariable(record) : nullptr;
    if (!subset) script::ThrowUndefinedReference();
    return subset->GetAccess();
}

// Compares addresses only, so the view is not dereferenced here. A null view counts as not held.
bool HoldsView(const KSubsetAccess& subset, const Updateable* view) {
    const std::list<Updateable*>& views = subset.GetViews();
    return view && std::find(views.begin(), views.end(), view) != views.end();
}

} // namespace

// The item is recognised by its address: another item over the same program, or the same profile
// added again as a new list node, does not make the action valid.
bool AddCurveAction::IsValid() const {
    const auto& items = list_->Items();
    return std::any_of(items.begin(), items.end(), [&](const CurveItem& i) { return &i == item_; });
}

// Takes the added item out again. item_ points into the list and is read before any check, so it
// must still be there when this runs.
ActionPtr AddCurveAction::Perform() {
    // Copied before the removal, which destroys what item_ points to; the reverse action has only
    // this copy and the flag to restore from.
    const CurveItem copy = *item_;
    const bool stored = item_->IsStored();
    item_->SetStored(false);
    auto& items = list_->Items();
    // By address: the list may hold another item over the same program.
    items.remove_if([&](const CurveItem& i) { return &i == item_; });
    return std::make_shared<DeleteCurveAction>(copy, *list_, stored);
}

void AddCurveAction::Describe(std::ostream& os) const {
    os << "Add Profile";
}

// Add refuses a program whose result is no VECTOR; the list then stays as it was and there is no
// reverse action. Otherwise the new action refers to the node inside the list, not to item_.
ActionPtr DeleteCurveAction::Perform() {
    item_.SetStored(stored_);
    CurveItem* added = list_->Add(item_);
    if (!added) return nullptr;
    added->SetStored(stored_);
    return std::make_shared<AddCurveAction>(*added, *list_);
}

void DeleteCurveAction::Describe(std::ostream& os) const {
    os << "Delete Profile";
}

Updateable* AddViewCurveAction::View() const {
    return view_;
}

bool AddViewCurveAction::IsValid() const {
    return HoldsView(AccessOfRecord(subset_), view_);
}

ActionPtr AddViewCurveAction::Perform() {
    if (!IsValid()) return nullptr;
    view_->Activate();
    view_->RemoveProfile(item_, rows_);
    return std::make_shared<DeleteViewCurveAction>(item_, rows_, view_, subset_);
}

void AddViewCurveAction::Describe(std::ostream& os) const {
    os << "Add Profile";
}

ActionPtr DeleteViewCurveAction::Perform() {
    if (!IsValid()) return nullptr;
    CurveItem* added = view_->AddProfile(item_, rows_);
    view_->Activate();
    // When the view gives no item back, item_ stands in, so the reverse action always has a
    // profile to name.
    return std::make_shared<AddViewCurveAction>(added ? *added : item_, rows_, view_, subset_);
}

void DeleteViewCurveAction::Describe(std::ostream& os) const {
    os << "Delete Profile";
}

Updateable* AddAnaViewCurveAction::View() const {
    const KSubsetAccess& subset = AccessOfRecord(subset_);
    // The main view serves both directions and is looked up afresh every time.
    if (typeId_ == static_cast<std::uint32_t>(kMainViewKind)) return subset.FindAnalysisView(typeId_, true);
    return view_;
}

// The subset is resolved first, so a record without one throws even for the main view. Other kinds
// must still have the same view as before; a null view_ matches when there is no such view now
// either.
bool AddAnaViewCurveAction::IsValid() const {
    const KSubsetAccess& subset = AccessOfRecord(subset_);
    if (typeId_ == static_cast<std::uint32_t>(kMainViewKind)) return true;
    return subset.FindAnalysisView(typeId_, rows_) == view_;
}

ActionPtr AddAnaViewCurveAction::Perform() {
    if (!IsValid()) return nullptr;
    Updateable* view = View();
    if (view) {
        view->Activate();
        view->RemoveProfile(item_, rows_);
    } else {
        // Without its view the profile lives in the subset's own list.
        AccessOfRecord(subset_).GetCurves(rows_).RemoveByProgram(item_);
    }
    return std::make_shared<DeleteAnaViewCurveAction>(item_, rows_, view, subset_, typeId_);
}

// The null test comes first because the base check throws on a null record; here that case gives
// false instead.
bool DeleteAnaViewCurveAction::IsValid() const {
    return subset_ && AddAnaViewCurveAction::IsValid();
}

ActionPtr DeleteAnaViewCurveAction::Perform() {
    if (!IsValid()) return nullptr;
    Updateable* view = View();
    CurveItem* added = nullptr;
    if (view) {
        added = view->AddProfile(item_, rows_);
        view->Activate();
    } else {
        // Gives null when the program no longer yields a VECTOR; the reverse action is then built
        // from item_.
        added = AccessOfRecord(subset_).GetCurves(rows_).Add(item_);
    }
    return std::make_shared<AddAnaViewCurveAction>(added ? *added : item_, rows_, view, subset_, typeId_);
}

void DeleteAnaViewCurveAction::Describe(std::ostream& os) const {
    os << "Delete Profile";
}

} // namespace session
