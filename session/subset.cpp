// Subsets: index sets and their ordering, filtering from the parent, the tree, pairings and the window
// registries.
#include "session/subset.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <numeric>
#include <set>
#include <unordered_map>

#include "script/core/error.h"
#include "script/core/ref_table.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/session_actions.h"
#include "session/updateable.h"

namespace session {

namespace {

// Keeps a tree of subsets, each with row and column indices filtered from its parent, and the
// handles through which several variables share one subset. A subset is known by one variable; the
// registry maps that variable to the subset, and parent and child links are variables looked up
// there. Handles report which variables hold them, and when the known variable goes, the subset
// passes to the next holder or leaves the tree. Recompute reads the parent's current indices, so a
// parent has to be recomputed before its children. Windows register with the shared part behind
// the handles, which notifies and closes them.
std::atomic<ViewKindSeparation> g_separation{nullptr};

// The subsets that have a variable, by that variable. Tree links are followed only through it, so a link
// to a variable that is gone is never dereferenced.
std::mutex g_registryMutex;
std::unordered_map<const script::VariableRecord*, Subset*>& Registry() {
    // Never destroyed, so subsets that outlive static destruction still find it.
    static auto* registry = new std::unordered_map<const script::VariableRecord*, Subset*>();
    return *registry;
}

// Takes the registry mutex, which is not recursive, so it must not be called by code that already
// holds that lock.
Subset* SubsetOf(const script::VariableRecord* variable) {
    if (!variable) return nullptr;
    std::lock_guard lock(g_registryMutex);
    const auto found = Registry().find(variable);
    return found == Registry().end() ? nullptr : found->second;
}

void Unregister(const script::VariableRecord* variable, const Subset* subset) {
    std::lock_guard lock(g_registryMutex);
    const auto found = Registry().find(variable);
    // The entry is erased only while it still names this subset; another subset may have been
    // registered under the same variable since.
    if (found != Registry().end() && found->second == subset) Registry().erase(found);
}

// The key of an analysis view: a kind that keeps one view for both directions files it under true.
std::pair<std::uint32_t, bool> ViewKey(std::uint32_t kind, bool direction) {
    if (direction) return {kind, true};
    const ViewKindSeparation separation = g_separation.load();
    // With no function installed, kind 0 shares one view and other kinds keep two: (0, false)
    // gives {0, true}, while (3, false) gives {3, false}.
    const bool separate = separation ? separation(kind) : kind != 0;
    return {kind, !separate};
}

// Puts NaN keys after all numbers and treats two NaNs as equal. A plain a < b would break the
// strict ordering that the sort requires.
bool KeyLess(float a, float b) {
    return a < b || (!std::isnan(a) && std::isnan(b));
}

} // namespace

// Keys are worked out anew at each call, so changing the rule while views are registered can make
// a later lookup miss them. Null brings back the default rule.
void InstallViewKindSeparation(ViewKindSeparation separation) {
    g_separation.store(separation);
}

void SubsetIndexSet::Clear() {
    entries_.clear();
    order_ = script::KProgram();
    stamp_ = 0;
}

void SubsetIndexSet::InitAll(std::uint32_t n) {
    entries_ = Iota(n);
    order_ = script::KProgram();
    stamp_ = 0;
}

// Turns flags into ascending indices, any nonzero byte counting as set: {1, 0, 2} gives {0, 2}.
// The former ordering program is dropped.
void SubsetIndexSet::FromFlags(std::span<const std::uint8_t> flags) {
    entries_.clear();
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i]) entries_.push_back(static_cast<std::uint32_t>(i));
    order_ = script::KProgram();
    stamp_ = 0;
}

void SubsetIndexSet::SetOrder(script::KProgram program) {
    order_ = std::move(program);
    stamp_ = 0;
    ApplyOrder();
}

void SubsetIndexSet::ApplyOrder() {
    // A program whose counter is not above the stamp leaves the entries as they are; with the
    // stamp at 0, that means a program that has not been executed yet.
    if (order_.Info().ExecutionCounter <= stamp_) return;
    // The result is checked before the entries are touched, so a program that yields no RefTable
    // throws and leaves the old sequence whole.
    const script::KObject* result = order_.GetResultValue();
    if (!result || !result->value || !result->type || !result->type->IsSameType(script::GetType<RefTable>()))
        script::ThrowUndefinedReference();
    const RefTable& keys = *static_cast<const RefTable*>(result->value);
    // Keys read once per entry, so the sort compares plain numbers.
    std::vector<std::pair<float, std::uint32_t>> keyed;
    keyed.reserve(entries_.size());
    for (std::uint32_t e : entries_)
        keyed.emplace_back(keys.At(e).value, e);
    // Stable, so entries with equal keys keep their previous sequence. Entries {5, 2, 7} with keys
    // 1.0, NaN and 0.5 become {7, 5, 2}.
    std::stable_sort(keyed.begin(), keyed.end(),
                     [](const auto& a, const auto& b) { return KeyLess(a.first, b.first); });
    for (std::size_t i = 0; i < keyed.size(); ++i)
        entries_[i] = keyed[i].second;
}

// Takes the source's entries that match the query, in the source's sequence: {4, 1, 3} with a
// query for odd indices gives {1, 3}. A null query takes them all.
void SubsetIndexSet::AssignFiltered(SubsetQuery* query, const SubsetIndexSet& source) {
    if (query) {
        query->Refresh();
        // Collected apart and swapped in at the end, so the source may be this very set, and a
        // query that throws leaves the entries unchanged.
        std::vector<std::uint32_t> kept;
        kept.reserve(source.entries_.size());
        for (std::uint32_t e : source.entries_)
            if (query->Matches(e)) kept.push_back(e);
        entries_.swap(kept);
    } else if (&source != this) {
        entries_ = source.entries_;
        order_ = source.order_;
        stamp_ = source.stamp_;
    }
    if (order_.IsDefined()) {
        stamp_ = 0;
        ApplyOrder();
    } else {
        // Without an ordering of its own the set takes over the source's program but does not
        // sort, since filtering has kept the source's sequence.
        order_ = source.order_;
    }
}

std::vector<std::uint32_t> SubsetIndexSet::Iota(std::uint32_t n) {
    std::vector<std::uint32_t> v(n);
    std::iota(v.begin(), v.end(), 0u);
    return v;
}

void SubsetIndexSet::CopyFrom(const SubsetIndexSet& other) {
    entries_ = other.entries_;
    order_ = other.order_;
    stamp_ = other.stamp_;
}

Subset::~Subset() {
    Detach();
}

void Subset::SetVariable(script::VariableRecord* variable) {
    if (variable == variable_) return;
    if (variable_) Unregister(variable_, this);
    variable_ = variable;
    if (variable_) {
        {
            std::lock_guard lock(g_registryMutex);
            Registry()[variable_] = this;
        }
        // The subset's own variable stays first among the holders, and the others keep their
        // sequence: {a, b, c} with c as the new variable becomes {c, a, b}.
        const auto own = std::find(holders_.begin(), holders_.end(), variable_);
        if (own != holders_.end()) std::rotate(holders_.begin(), own, own + 1);
    }
}

void Subset::AddHolder(script::VariableRecord* variable) {
    if (!variable || std::find(holders_.begin(), holders_.end(), variable) != holders_.end()) return;
    if (variable == variable_)
        holders_.insert(holders_.begin(), variable);
    else
        holders_.push_back(variable);
    // A subset that lost its last variable but still has a host returns to the tree with the first
    // new holder, for example when an undo restores it.
    if (!variable_ && host_) Adopt(variable);
}

void Subset::RemoveHolder(script::VariableRecord* variable) {
    const auto found = std::find(holders_.begin(), holders_.end(), variable);
    // Erased before the choice below, so that front() is a holder that remains and not the one
    // leaving.
    if (found != holders_.end()) holders_.erase(found);
    if (!variable || variable != variable_) return;
    if (holders_.empty())
        Detach();
    else
        PassTo(holders_.front());
}

// Renames the subset in place: the parent's list, the children's parent links and the registry all
// change from the old variable to the next. The position among its brothers is kept, because the
// entry is replaced and not removed and added.
void Subset::PassTo(script::VariableRecord* next) {
    script::VariableRecord* from = variable_;
    // As Detach, the links are mended as far as they can be; this runs while values are destroyed.
    try {
        Subset* parent = GetParent();
        if (parent && parent != this)
            std::replace(parent->children_.begin(), parent->children_.end(), from, next);
        for (script::VariableRecord* child : children_) {
            Subset* c = SubsetOf(child);
            if (c && c != this && c->parent_ == from) c->parent_ = next;
        }
        Unregister(from, this);
        variable_ = next;
        // Locked only now, since the lookups above take the same mutex. The lock ends with the try
        // block, so the host is called without it.
        std::lock_guard lock(g_registryMutex);
        Registry()[next] = this;
    } catch (...) {
    }
    if (!host_) return;
    try {
        host_->SubsetPassed(*this);
    } catch (...) {
    }
}

void Subset::Adopt(script::VariableRecord* holder) {
    // Must come first: AddChild finds the subset's number through the registry, and
    // KeepOwnChildren compares parent links with the new variable. The caller has already checked
    // host_.
    SetVariable(holder);
    // It comes back under the parent it names; the children it had went to that parent when it lost its
    // last variable.
    Subset* parent = GetParent();
    if (parent && parent != this && parent->variable_) parent->AddChild(holder);
    KeepOwnChildren();
    host_->SubsetPassed(*this);
}

// Only the subset's own variable lists children, so further holders of the same subset do not show
// the branch again. A child held by several variables appears once for each holder whose name is
// not internal.
std::vector<script::VariableRecord*> Subset::ListedChildren(const script::VariableRecord* holder) const {
    std::vector<script::VariableRecord*> listed;
    if (!variable_ || holder != variable_) return listed;
    for (script::VariableRecord* child : children_) {
        const Subset* c = SubsetOf(child);
        if (!c || c->variable_ != child) continue;
        if (c->holders_.empty()) {
            listed.push_back(child);
            continue;
        }
        for (script::VariableRecord* h : c->holders_)
            if (!script::IsInternalName(h->name)) listed.push_back(h);
    }
    return listed;
}

Subset* Subset::OfVariable(const script::VariableRecord* variable) {
    return SubsetOf(variable);
}

// Lets go only when the given handle is the very value stored in the variable; a temporary handle
// to the same subset can disappear without effect.
void Subset::DetachIfHeldBy(const void* handle) {
    if (variable_ && variable_->content.value == handle) Detach();
}

// Takes the subset out of the tree and hands its children to its parent, or leaves them without
// one when there is no parent. A second call returns at once, so the destructor may follow an
// earlier Detach.
void Subset::Detach() {
    if (!variable_) return;
    // The tree is mended as far as it can be; a failure here must not stop the destruction.
    try {
        Subset* parent = GetParent();
        if (parent == this) parent = nullptr;
        if (parent && !script::IsInternalName(parent_->name)) parent->RemoveChild(variable_);
        const bool parentInitialized = parent && parent->variable_;
        for (script::VariableRecord* child : children_) {
            Subset* c = SubsetOf(child);
            if (!c || c == this) continue;
            // The link is set even if the parent has no variable; the child joins the parent's
            // list only when it has one. AddChild then sorts it in by number.
            c->parent_ = parent ? parent_ : nullptr;
            if (parentInitialized && c != parent) parent->AddChild(child);
        }
    } catch (...) {
    }
    Unregister(variable_, this);
    variable_ = nullptr;
}

KSubsetAccess& Subset::GetAccess() const {
    if (!variable_) script::ThrowUndefinedReference();
    return *static_cast<KSubsetAccess*>(variable_->Value());
}

// Null also when parent_ is set but its variable is no longer registered, so callers must test the
// result and not the link.
Subset* Subset::GetParent() const {
    return SubsetOf(parent_);
}

Subset* Subset::GetRoot() {
    std::set<const Subset*> seen;
    Subset* s = this;
    for (;;) {
        seen.insert(s);
        Subset* p = s->GetParent();
        // The set of visited subsets ends the walk if the links form a ring: with A under B and B
        // under A, starting from A returns B.
        if (!p || !p->variable_ || seen.count(p)) return s;
        s = p;
    }
}

void Subset::AddChild(script::VariableRecord* child) {
    if (!child) return;
    const Subset* added = SubsetOf(child);
    // The children are in the order of their numbers: a new subset, numbered after its brothers, goes at
    // the end at once, and is not among them already.
    if (added && !children_.empty()) {
        const Subset* last = SubsetOf(children_.back());
        // The search for a duplicate can be skipped here: the list ascends by number, so a child
        // already in it could not be numbered above the last one.
        if (last && last->number_ < added->number_) {
            children_.push_back(child);
            return;
        }
    }
    if (std::find(children_.begin(), children_.end(), child) != children_.end()) return;
    // A subset given back by an undo comes back to its old place among its brothers.
    const auto at = added ? std::find_if(children_.begin(), children_.end(),
                                         [added](const script::VariableRecord* v) {
                                             const Subset* c = SubsetOf(v);
                                             return c && c->number_ > added->number_;
                                         })
                          : children_.end();
    // With brothers numbered 1, 2 and 5, a child numbered 3 goes before 5. A child that is not
    // registered has no number and goes to the end.
    children_.insert(at, child);
}

void Subset::RemoveChild(script::VariableRecord* child) {
    // Each child is listed once; the newest, which goes first when a session is emptied, is found at once.
    const auto found = std::find(children_.rbegin(), children_.rend(), child);
    // base() of a reverse iterator points one place behind its element, hence the step with next
    // before erasing.
    if (found != children_.rend()) children_.erase(std::next(found).base());
}

void Subset::KeepOwnChildren() {
    std::erase_if(children_, [this](const script::VariableRecord* child) {
        const Subset* c = SubsetOf(child);
        return !c || !variable_ || c->parent_ != variable_;
    });
}

void Subset::SetParent(Subset* parent) {
    if (parent == this) throw KParentSubset(variable_ ? variable_->name : std::string());
    const script::VariableRecord* wanted = parent ? parent->variable_ : nullptr;
    // Two null links do not count as the same parent here, because a parent without a variable
    // cannot be told from none.
    if (parent && wanted == parent_ && parent_) return;
    if (!parent && !parent_) return;
    Subset* old = GetParent();
    if (!parent) {
        if (old && old->variable_) old->RemoveChild(variable_);
        parent_ = nullptr;
        return;
    }
    if (old) old->RemoveChild(variable_);
    parent->AddChild(variable_);
    parent_ = parent->variable_;
}

// The queries are cloned, so the caller keeps its own. Null removes the filter for that axis, and
// the next Recompute takes all of the parent's entries.
void Subset::SetQueries(const SubsetQuery* rowQuery, const SubsetQuery* columnQuery) {
    rowQuery_.Reset(rowQuery ? rowQuery->Clone() : nullptr);
    columnQuery_.Reset(columnQuery ? columnQuery->Clone() : nullptr);
}

void Subset::Recompute() {
    Subset* parent = GetParent();
    // A subset without a parent keeps its entries, as there is nothing to filter from.
    if (!parent) return;
    columns_.AssignFiltered(columnQuery_.Get(), parent->columns_);
    rows_.AssignFiltered(rowQuery_.Get(), parent->rows_);
}

// A layer has one pairing at most. Adding it again replaces the pairing where it stands and
// ignores `before`; a new layer goes before that one, or to the end when it is null or not found.
void Subset::AddLayer(script::VariableRecord* layerVariable, std::unique_ptr<SubsetPairing> pairing,
                      script::VariableRecord* before) {
    for (auto& [v, p] : pairings_)
        if (v == layerVariable) {
            p = std::move(pairing);
            return;
        }
    const auto at = std::find_if(pairings_.begin(), pairings_.end(),
                                 [before](const auto& entry) { return before && entry.first == before; });
    pairings_.emplace(at, layerVariable, std::move(pairing));
}

void Subset::RemoveLayer(script::VariableRecord* layerVariable) {
    std::erase_if(pairings_, [&](const auto& entry) { return entry.first == layerVariable; });
}

// The pairing stays owned by the subset, so the pointer is good only until the layer is removed or
// its pairing replaced.
SubsetPairing* Subset::FindPairing(script::VariableRecord* layerVariable) const {
    for (const auto& [v, p] : pairings_)
        if (v == layerVariable) return p.get();
    return nullptr;
}

void Subset::RecalculatePairings(const ProgressLink& progress) {
    for (auto& entry : pairings_)
        if (entry.second) entry.second->RecalculateHistogram(progress);
}

std::size_t Subset::CopyFrom(const Subset& source) {
    if (&source != this) {
        rows_.CopyFrom(source.rows_);
        columns_.CopyFrom(source.columns_);
        rowQuery_ = source.rowQuery_;
        columnQuery_ = source.columnQuery_;
        if (variable_) {
            Subset* parent = source.GetParent();
            // A source that is a child of this subset names it as parent; SetParent would throw on
            // that, so the present parent is kept.
            if (parent != this) SetParent(parent);
        } else {
            parent_ = source.parent_;
        }
        children_ = source.children_;
    }
    // Four bytes for each index, also when copying onto itself: 10 rows and 3 columns give 52.
    return 4 * (rows_.Size() + columns_.Size());
}

KSubsetAccess& KSubsetAccess::operator=(const KSubsetAccess& other) {
    if (impl_ != other.impl_) {
        // Leave has to run while impl_ is still the old one, since it reaches the old subset
        // through it. The holder belongs to the handle and is not assigned.
        Leave();
        impl_ = other.impl_;
        Take();
    }
    return *this;
}

KSubsetAccess& KSubsetAccess::operator=(KSubsetAccess&& other) noexcept {
    if (impl_ != other.impl_) {
        Leave();
        // A handle that belongs to a variable is shared and not emptied, so moving from it does
        // not take the subset away from that variable.
        impl_ = other.holder_ ? other.impl_ : std::move(other.impl_);
        Take();
    }
    return *this;
}

KSubsetAccess::~KSubsetAccess() {
    Leave();
}

// Moves the hold from one variable to another. If the old one was the last holder, the subset is
// detached first and, given a host, adopted again by Take. Null gives up the hold.
void KSubsetAccess::HoldFor(script::VariableRecord* variable) {
    if (holder_ == variable) return;
    if (impl_ && holder_) impl_->subset.RemoveHolder(holder_);
    holder_ = variable;
    Take();
}

void KSubsetAccess::Leave() noexcept {
    if (!impl_) return;
    if (holder_)
        impl_->subset.RemoveHolder(holder_);
    else
        impl_->subset.DetachIfHeldBy(this);
}

void KSubsetAccess::Take() {
    if (impl_ && holder_) impl_->subset.AddHolder(holder_);
}

SubsetAccessImpl& KSubsetAccess::Impl() const {
    if (!impl_) script::ThrowUndefinedReference();
    return *impl_;
}

// Two failures are told apart: an empty handle throws an undefined reference, and a subset that
// has lost its variable throws the uninitialised text.
Subset& KSubsetAccess::GetSubset() const {
    Subset& s = Impl().subset;
    if (!s.GetVariable()) throw KError(kUninitializedSubsetText);
    return s;
}

const std::string& KSubsetAccess::GetName() const {
    script::VariableRecord* v = GetVariable();
    if (!v) throw KError(kUninitializedSubsetText);
    return v->name;
}

// One view per key: a second one replaces the first, also across directions for a kind that shares
// its view.
void KSubsetAccess::AddAnalysisView(std::uint32_t kind, bool direction, Updateable* view) const {
    Impl().analysisViews[ViewKey(kind, direction)] = view;
}

Updateable* KSubsetAccess::FindAnalysisView(std::uint32_t kind, bool direction) const {
    const auto& views = Impl().analysisViews;
    const auto found = views.find(ViewKey(kind, direction));
    return found == views.end() ? nullptr : found->second;
}

void KSubsetAccess::RemoveAnalysisView(std::uint32_t kind, bool direction) const {
    Impl().analysisViews.erase(ViewKey(kind, direction));
}

void KSubsetAccess::AddView(Updateable* view) const {
    Impl().views.push_back(view);
}

// Removes one registration, so a view added twice needs two calls. Only the pointer is compared,
// and an unknown view is ignored.
void KSubsetAccess::RemoveView(Updateable* view) const {
    auto& views = Impl().views;
    const auto found = std::find(views.begin(), views.end(), view);
    if (found != views.end()) views.erase(found);
}

void KSubsetAccess::ForEachView(const std::function<void(Updateable&)>& operation) const {
    // Snapshots, since an operation may make a window close and leave the registry.
    std::vector<Updateable*> all;
    for (const auto& [key, view] : Impl().analysisViews)
        all.push_back(view);
    all.insert(all.end(), Impl().views.begin(), Impl().views.end());
    for (Updateable* view : all)
        if (view) operation(*view);
}

void KSubsetAccess::NotifyViews(int axis, bool flag) const {
    ForEachView([&](Updateable& v) { v.AxisNotice(axis, flag); });
}

void KSubsetAccess::NotifyArrangement(bool rows, bool byDendrogram) const {
    ForEachView([&](Updateable& v) { v.ArrangementChanged(rows, byDendrogram); });
}

// Only the main view is told; with none registered, the change passes without notice.
void KSubsetAccess::TreeChanged(const KResultPart* tree, bool rows) const {
    Updateable* view = FindAnalysisView(kMainViewKind, true);
    if (!view) return;
    if (rows)
        view->ResultChanged(tree);
    else
        view->MainColumnResultChanged(tree);
}

void KSubsetAccess::CloseAllViews() const {
    auto& analysis = Impl().analysisViews;
    // The first entry is fetched anew each round, as Close may remove any number of entries. The
    // key is copied, because its entry may be gone after the call.
    while (!analysis.empty()) {
        const auto key = analysis.begin()->first;
        Updateable* view = analysis.begin()->second;
        if (view) view->Close();
        // A window that did not unregister itself would be closed forever; it is taken off here.
        const auto still = analysis.find(key);
        if (still != analysis.end() && still->second == view) analysis.erase(still);
    }
    auto& views = Impl().views;
    while (!views.empty()) {
        Updateable* view = views.front();
        if (view) view->Close();
        if (!views.empty() && views.front() == view) views.pop_front();
    }
}

void KSubsetAccess::CloseInvalidViews() const {
    // Keys are gathered first, since closing changes the map during a walk. Each is looked up
    // again, as an earlier Close may have taken its view away.
    std::vector<std::pair<std::uint32_t, bool>> analysisKeys;
    for (const auto& [key, view] : Impl().analysisViews)
        if (view && !view->IsValid()) analysisKeys.push_back(key);
    for (const auto& key : analysisKeys) {
        auto& analysis = Impl().analysisViews;
        const auto found = analysis.find(key);
        if (found == analysis.end()) continue;
        Updateable* view = found->second;
        view->Close();
        const auto still = analysis.find(key);
        if (still != analysis.end() && still->second == view) analysis.erase(still);
    }
    std::vector<Updateable*> invalid;
    for (Updateable* view : Impl().views)
        if (view && !view->IsValid()) invalid.push_back(view);
    for (Updateable* view : invalid) {
        view->Close();
        // Has no effect when Close already removed the view.
        RemoveView(view);
    }
}

bool SubsetNumberLess(const KSubsetAccess& a, const KSubsetAccess& b) {
    return a.SubsetNumber() < b.SubsetNumber();
}

} // namespace session
