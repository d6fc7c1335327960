// Taking variables into the session and giving them up: layers, subsets, groupings and named profiles,
// their callbacks, and the deletion of variables with their programs.
#include <algorithm>
#include <sstream>

#include "foundation/debug_stream.h"
#include "script/core/error.h"
#include "script/core/ref_table.h"
#include "script/core/type_registry.h"
#include "script/core/variable_info.h"
#include "session/group_type.h"
#include "session/groups.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset_layer.h"
#include "session/updateable.h"
#include "session/variable_callbacks.h"

namespace session {

// Brings variables into the session as layers, subsets, groupings or profiles and takes them out
// again. The install methods store callback objects in the variable's info, and the operators here
// lead those callbacks back into the session, so whoever holds the info can register or release
// the variable without knowing its kind. Layers and subsets are kept in lists sorted by number,
// and each install pairs the newcomer with the members of the other list through a SubsetLayer. A
// release leaves a note keyed by the variable's address, either its number or the curves taken
// out, and the next registration uses that note up to restore the earlier place. DeleteVariables
// collects variables with their programs, erases the programs and then runs the release callbacks.
void KRegisterLayerImpl::operator()(script::VariableRecord& variable) {
    session_->InstallLayer(variable);
}

void KReleaseLayerImpl::operator()(script::VariableRecord& variable) {
    session_->ReleaseLayer(variable);
}

void KRegisterSubsetImpl::operator()(script::VariableRecord& variable) {
    session_->InstallSubset(variable);
}

void KReleaseSubsetImpl::operator()(script::VariableRecord& variable) {
    session_->ReleaseSubset(variable);
}

void KRegisterGroupImpl::operator()(script::VariableRecord& variable) {
    session_->InstallVariable(variable);
}

// Leads to RestoreCurve rather than InstallCurve: registering again only puts back the curves that
// were taken out and makes no new variable or program.
void KRegisterCurveImpl::operator()(script::VariableRecord& variable) {
    session_->RestoreCurve(variable);
}

void KReleaseCurveImpl::operator()(script::VariableRecord& variable) {
    session_->ReleaseCurve(variable);
}

namespace {

// Throws if the session has no info for the variable. The layer, subset and grouping installs call
// this before they change anything, so a failure there leaves the lists and counters as they were.
script::VariableInfo& RequiredInfo(Session& session, script::VariableRecord& variable) {
    script::VariableInfo* info = session.GetVarInfo(&variable);
    if (!info) script::ThrowUndefinedReference();
    return *info;
}

// A variable without a type matches nothing. Callers rely on this test before they cast
// content.value to the matching class.
bool HasType(const script::VariableRecord& variable, const script::KType* type) {
    return variable.Type() && variable.Type()->IsSameType(type);
}

// A curve counts as using the variable whether its program reads it or assigns it. Records are
// compared by address, not by name.
bool CurveUses(const CurveItem& item, const script::VariableRecord& variable) {
    script::VariableList list;
    item.GetProgram().GetUsedVariables(list);
    item.GetProgram().GetAssignedVariables(list);
    return std::any_of(list.begin(), list.end(),
                       [&](const script::VariableEntry& e) { return e.variable == &variable; });
}

} // namespace

void Session::InstallVariable(script::VariableRecord& variable) {
    script::VariableInfo& info = RequiredInfo(*this, variable);
    info.registerCallback = std::make_shared<KRegisterGroupImpl>(this);
    info.releaseCallback = std::make_shared<script::KReleaseVarImpl>(this);
    // The grouping learns which variable owns it. The value is tested as well as the type, because
    // a variable without a value has no Groups object to write to.
    if (HasType(variable, script::GetType<Groups>()) && variable.content.value)
        static_cast<Groups*>(variable.content.value)->owner = &variable;
}

// A variable that was a layer before gets its old number back unless a listed layer has taken it
// meanwhile; the note is used up either way. The counter holds the last number issued: with the
// counter at 5, a variable that gave up 3 gets 3 again and the counter stays at 5, while a new
// variable gets 6.
std::uint32_t Session::LayerNumberFor(const script::VariableRecord& variable) {
    if (const auto it = givenUpLayers_.find(&variable); it != givenUpLayers_.end()) {
        // Copied out first, since erasing the entry invalidates the iterator.
        const std::uint32_t number = it->second;
        givenUpLayers_.erase(it);
        if (std::none_of(layers_.begin(), layers_.end(),
                         [number](const auto& l) { return l->layerNumber == number; }))
            return number;
    }
    return static_cast<std::uint32_t>(++layerCounter_);
}

// Follows the same scheme as LayerNumberFor, except that this counter holds the next free number:
// at 4 it hands out 4 and moves to 5.
std::int32_t Session::SubsetNumberFor(const script::VariableRecord& variable) {
    if (const auto it = givenUpSubsets_.find(&variable); it != givenUpSubsets_.end()) {
        const std::int32_t number = it->second;
        givenUpSubsets_.erase(it);
        if (std::none_of(subsets_.begin(), subsets_.end(),
                         [number](const KSubsetAccess& s) { return s.SubsetNumber() == number; }))
            return number;
    }
    return subsetCounter_++;
}

// The layer must already stand in layers_, because its position there decides where each subset
// puts the pairing.
void Session::PairWithEverySubset(KLayerAccessImpl& layer, script::VariableRecord& layerVariable) {
    const script::VariableInfo* layerInfo = GetVarInfo(&layerVariable);
    // Each subset keeps its pairings in the session's order of layers.
    script::VariableRecord* next = nullptr;
    // Walks from the back to the new layer and overwrites the result at each step, so the nearest
    // following layer that has a variable wins. With layers 1, 2, 5 and 7, where 2 is new, it
    // takes 7, then 5, and stops at 2. It stays null when the new layer is the last.
    for (auto it = layers_.rbegin(); it != layers_.rend() && it->get() != &layer; ++it)
        if ((*it)->data.GetVariable()) next = (*it)->data.GetVariable();
    for (const KSubsetAccess& s : subsets_) {
        Subset& subset = s.GetSubsetUnchecked();
        script::VariableRecord* subsetVariable = subset.GetVariable();
        const script::VariableInfo* subsetInfo = subsetVariable ? GetVarInfo(subsetVariable) : nullptr;
        auto pairing = std::make_unique<SubsetLayer>();
        // The pairing receives the addresses of the version counters, not their values, so it can
        // see later changes. A side without info passes null.
        pairing->Init(&layer, &subset, layerInfo ? &layerInfo->version : nullptr,
                      subsetInfo ? &subsetInfo->version : nullptr);
        subset.AddLayer(&layerVariable, std::move(pairing), next);
    }
}

// Runs through layers_ in its order, so each pairing can simply be added without naming a
// successor. Layers without a variable are skipped, since the variable is the key of the pairing.
void Session::PairWithEveryLayer(Subset& subset, script::VariableRecord& subsetVariable) {
    const script::VariableInfo* subsetInfo = GetVarInfo(&subsetVariable);
    for (const auto& layer : layers_) {
        script::VariableRecord* layerVariable = layer->data.GetVariable();
        if (!layerVariable) continue;
        const script::VariableInfo* layerInfo = GetVarInfo(layerVariable);
        auto pairing = std::make_unique<SubsetLayer>();
        pairing->Init(layer.get(), &subset, layerInfo ? &layerInfo->version : nullptr,
                      subsetInfo ? &subsetInfo->version : nullptr);
        subset.AddLayer(layerVariable, std::move(pairing));
    }
}

KLayerAccess& Session::InstallLayer(script::VariableRecord& variable) {
    script::VariableInfo& info = RequiredInfo(*this, variable);
    info.registerCallback = std::make_shared<KRegisterLayerImpl>(this);
    info.releaseCallback = std::make_shared<KReleaseLayerImpl>(this);
    // The cast is unchecked: the variable must already be of the layer access type, which
    // InstallByType tests before it calls.
    auto& handle = *static_cast<KLayerAccess*>(variable.Value());
    auto layer = std::make_shared<KLayerAccessImpl>();
    layer->layerNumber = LayerNumberFor(variable);
    layer->data.SetVariable(&variable);
    // Keeps the list ascending by number, so a layer that gets its old number back also returns to
    // its old place: 2 goes between 1 and 3.
    layers_.insert(std::upper_bound(layers_.begin(), layers_.end(), layer->layerNumber,
                                    [](std::uint32_t n, const auto& l) { return n < l->layerNumber; }),
                   layer);
    handle = KLayerAccess(layer);
    // Must follow the insertion, since the search for the following layer stops at this one.
    PairWithEverySubset(*layer, variable);
    // The data takes the current size of the row and column tables, one entry for each entry flag.
    layer->data.Resize(static_cast<std::uint32_t>(rowTable_.EntryFlags().size()),
                       static_cast<std::uint32_t>(columnTable_.EntryFlags().size()));
    return handle;
}

// The variable must already hold a subset access value, as the cast below does not check it. The
// new subset replaces whatever the handle held.
KSubsetAccess& Session::InstallSubset(script::VariableRecord& variable) {
    script::VariableInfo& info = RequiredInfo(*this, variable);
    info.registerCallback = std::make_shared<KRegisterSubsetImpl>(this);
    info.releaseCallback = std::make_shared<KReleaseSubsetImpl>(this);
    auto& handle = *static_cast<KSubsetAccess*>(variable.Value());
    auto impl = std::make_shared<SubsetAccessImpl>();
    impl->subset.SetNumber(SubsetNumberFor(variable));
    handle.HoldFor(&variable);
    handle = KSubsetAccess(impl);
    impl->subset.SetVariable(&variable);
    impl->subset.SetHost(this);
    // Sorted by subset number, so a subset that gets its old number back returns to its former
    // place.
    subsets_.insert(
        std::upper_bound(subsets_.begin(), subsets_.end(), impl->subset.Number(),
                         [](std::int32_t n, const KSubsetAccess& s) { return n < s.SubsetNumber(); }),
        handle);
    // The subsets gone are dropped from the list now and then, so that each install costs the same.
    if (installedSubsets_.size() >= installedPruneAt_) {
        std::erase_if(installedSubsets_,
                      [](const std::weak_ptr<SubsetAccessImpl>& w) { return w.expired(); });
        // The next sweep waits until the list has about doubled. With 10 subsets still alive it
        // comes at 84 entries, with 100 at 264, so the cost of a sweep is spread over many
        // installs.
        installedPruneAt_ = 2 * installedSubsets_.size() + 64;
    }
    // Held weakly, so this list does not keep a subset alive after its last handle has gone.
    installedSubsets_.push_back(impl);
    PairWithEveryLayer(impl->subset, variable);
    return handle;
}

void Session::InstallByType(script::VariableRecord& variable) {
    if (HasType(variable, script::GetType<KLayerAccess>())) {
        InstallLayer(variable);
    } else if (HasType(variable, script::GetType<KSubsetAccess>())) {
        InstallSubset(variable);
    } else if (HasType(variable, script::GetType<Groups>())) {
        InstallVariable(variable);
    } else {
        script::VariableInfo& info = RequiredInfo(*this, variable);
        // Any other type has nothing to rebuild on registration, so a callback left from an
        // earlier install is dropped.
        info.registerCallback.reset();
        info.releaseCallback = std::make_shared<script::KReleaseVarImpl>(this);
    }
}

void Session::RemovePairings(script::VariableRecord& layerVariable) {
    for (const KSubsetAccess& s : subsets_) {
        Subset& subset = s.GetSubsetUnchecked();
        // The stored results are removed first, while the pairing they belong to can still be
        // looked up in the subset.
        if (const SubsetLayer* pairing = FindSubsetLayer(subset, &layerVariable))
            programResults_.RemovePairing(*pairing);
        subset.RemoveLayer(&layerVariable);
    }
}

void Session::ReleaseLayer(script::VariableRecord& variable) {
    const auto* held = HasType(variable, script::GetType<KLayerAccess>())
                           ? static_cast<const KLayerAccess*>(variable.content.value)
                           : nullptr;
    // Keeps the layer alive while the variable's handle is emptied, and serves as the key for
    // finding it in the list below.
    const std::shared_ptr<KLayerAccessImpl> keep = held ? held->Shared() : nullptr;
    if (keep) givenUpLayers_[&variable] = keep->layerNumber;
    RemovePairings(variable);
    HideVariable(variable.name);
    if (variable.content.value) *static_cast<KLayerAccess*>(variable.content.value) = KLayerAccess();
    // Matches by object or by variable, so the entry also goes when the variable no longer holds
    // the layer.
    std::erase_if(layers_, [&](const std::shared_ptr<KLayerAccessImpl>& l) {
        return l == keep || l->data.GetVariable() == &variable;
    });
}

// Has two outcomes. While another variable also holds the subset, this variable is hidden and its
// handle emptied, and the list, pairings and number stay as they are. When no other variable holds
// it, the views are closed, the pairings and their results removed, and the number noted for
// SubsetNumberFor.
void Session::ReleaseSubset(script::VariableRecord& variable) {
    auto* held = HasType(variable, script::GetType<KSubsetAccess>())
                     ? static_cast<KSubsetAccess*>(variable.content.value)
                     : nullptr;
    // This copy keeps the subset alive until the end of the method, even after the list entry and
    // the variable's handle are gone.
    const KSubsetAccess keep = held ? *held : KSubsetAccess::Empty();
    // A subset that other variables hold stays theirs, with its windows and results: only this variable
    // lets go of it.
    if (!keep.IsEmpty()) {
        const auto& holders = keep.GetSubsetUnchecked().Holders();
        if (std::any_of(holders.begin(), holders.end(),
                        [&](const script::VariableRecord* h) { return h != &variable; })) {
            HideVariable(variable.name);
            *held = KSubsetAccess();
            return;
        }
    }
    if (!keep.IsEmpty()) {
        keep.GetSubsetUnchecked().SetHost(nullptr);
        givenUpSubsets_[&variable] = keep.SubsetNumber();
        keep.CloseAllViews();
        Subset& subset = keep.GetSubsetUnchecked();
        for (const auto& layer : layers_) {
            script::VariableRecord* layerVariable = layer->data.GetVariable();
            if (const SubsetLayer* pairing = layerVariable ? FindSubsetLayer(subset, layerVariable) : nullptr)
                programResults_.RemovePairing(*pairing);
            subset.RemoveLayer(layerVariable);
        }
    }
    HideVariable(variable.name);
    DebugStream() << "removing var " << variable.name << std::endl;
    // The newest first: a reset gives them up from the back.
    const auto found = std::find(subsets_.rbegin(), subsets_.rend(), keep);
    // A reverse iterator's base() points one past its element, so the iterator is advanced first.
    // With three subsets and the match at index 2, found.base() would be end(), while
    // next(found).base() is index 2.
    if (found != subsets_.rend()) subsets_.erase(std::next(found).base());
    if (held) *held = KSubsetAccess();
}

// Points the pairings of the subset at the version counter of its present variable, or at null
// when it has none. Pairings of another class are passed over.
void Session::SubsetPassed(Subset& subset) {
    const script::VariableInfo* info = subset.GetVariable() ? GetVarInfo(subset.GetVariable()) : nullptr;
    for (const auto& [layerVariable, pairing] : subset.Pairings())
        if (auto* pair = dynamic_cast<SubsetLayer*>(pairing.get()))
            pair->FollowSubsetCounter(info ? &info->version : nullptr);
}

// Gives one entry per holding variable, so a subset held by two variables appears twice with the
// same access pointer. The pointers lead to the elements of subsets_ itself, so the result must
// not be kept across an install or release.
std::vector<SubsetEntry> Session::ListedSubsets() const {
    std::vector<SubsetEntry> listed;
    listed.reserve(subsets_.size());
    for (const KSubsetAccess& s : subsets_) {
        if (s.IsEmpty()) continue;
        for (script::VariableRecord* v : s.GetSubsetUnchecked().Holders())
            if (!script::IsInternalName(v->name)) listed.push_back({v, &s});
    }
    return listed;
}

void Session::RemoveNamedCurvesUsing(bool rows, const script::VariableRecord& variable) {
    NamedCurves(rows).Items().remove_if([&](const CurveItem& item) { return CurveUses(item, variable); });
}

void Session::ReleaseCurve(script::VariableRecord& variable) {
    std::vector<GivenUpCurve>& taken = givenUpCurves_[&variable];
    taken.clear();
    for (const bool rows : {true, false}) {
        // Counts all curves of the list, not just those taken, so that it records the original
        // position. This is why nothing is removed until both lists have been gone through.
        std::size_t place = 0;
        for (const CurveItem& item : NamedCurves(rows).Items()) {
            if (CurveUses(item, variable)) taken.push_back({rows, place, item});
            ++place;
        }
    }
    RemoveNamedCurvesUsing(true, variable);
    RemoveNamedCurvesUsing(false, variable);
    HideVariable(variable.name);
    for (const KSubsetAccess& s : subsets_)
        s.ForEachView([](Updateable& view) { view.ProfilesChanged(); });
}

void Session::RestoreCurve(script::VariableRecord& variable) {
    const auto found = givenUpCurves_.find(&variable);
    if (found == givenUpCurves_.end()) return;
    // In the order they stood, so that each place counts the ones given back before it.
    for (const GivenUpCurve& curve : found->second) {
        std::list<CurveItem>& items = NamedCurves(curve.rows).Items();
        // With curves A, B, C, D and B and D taken from places 1 and 3, B goes back into A, C at 1
        // and D then lands at 3, which restores the order. If the list has become shorter, the
        // place is cut to its size and the curve goes to the end.
        items.insert(
            std::next(items.begin(), static_cast<std::ptrdiff_t>(std::min(curve.place, items.size()))),
            curve.item);
    }
    // The note is used once; a second registration finds nothing and cannot insert the curves
    // twice.
    givenUpCurves_.erase(found);
    for (const KSubsetAccess& s : subsets_)
        s.ForEachView([](Updateable& view) { view.ProfilesChanged(); });
}

// Turns a curve's program into a variable of its own. The old program text becomes the right side
// of an assignment to the new variable, and the curve's program is reduced to the quoted variable
// name. Returns the list's entry for the curve, or null if the list took it in neither way.
CurveItem* Session::InstallCurve(const std::string& name, CurveItem& curve, bool rows) {
    std::string variableName = name;
    std::string comment;
    // The name is split at the first bar: "Rate|per year" gives the variable name "Rate" and the
    // comment "per year".
    if (const std::size_t bar = name.find('|'); bar != std::string::npos) {
        variableName = name.substr(0, bar);
        comment = name.substr(bar + 1);
    }
    script::VariableRecord* variable = CreateVariable(script::GetType<RefTable>(), variableName);
    if (!variable) script::ThrowUndefinedReference();
    variable->comment = comment;
    script::VariableInfo& info = RequiredInfo(*this, *variable);
    info.registerCallback = std::make_shared<KRegisterCurveImpl>(this);
    info.releaseCallback = std::make_shared<KReleaseCurveImpl>(this);

    script::KProgram curveProgram = curve.GetProgram();
    script::KProgram program = NewProgram();
    try {
        std::ostringstream source;
        // For a variable Rate and a curve program f(x) the text reads 'Rate' = f(x).
        source << '\'' << variable->name << "' = ";
        curveProgram.Print(source);
        program.SetSource(source.str());
        program.Info().UpToDate = true;
        // If the curve already has a result, it is copied into the variable, so the value is there
        // without running the new program.
        if (const script::KObject* result = curveProgram.GetResultValue(); result && result->value)
            variable->content.type->CopySized(result->value, variable->content.Cell());
    } catch (...) {
        // The variable was made above, so it is hidden again before the error goes on to the
        // caller.
        HideVariable(variable->name);
        throw;
    }
    if (!ValidateProgram(program)) throw KError("Wrong type of script for a Profile!");
    InsertProgram(program);
    program.Info().UpToDate = true;

    // A program found under the same number must also be equal to count as present. The answer
    // decides whether the program is inserted now and whether the change is recorded as an edit or
    // as a new script.
    const bool existed = FindProgramById(curveProgram.Counter()).has_value() &&
                         *FindProgramById(curveProgram.Counter()) == curveProgram;
    // Must be printed before SetSource replaces the text, because the edit step needs the old
    // wording.
    std::ostringstream oldSource;
    curveProgram.Print(oldSource);
    curveProgram.SetSource('\'' + variable->name + '\'');
    curve.SetProgram(curveProgram, true);
    if (!existed) InsertProgram(curveProgram);

    // If the list does not take the curve as it is, it is added by its program and colour instead.
    CurveItem* record = NamedCurves(rows).Add(curve);
    if (!record) record = NamedCurves(rows).AddVariable(curveProgram, curve.Colour(), true);
    if (record) record->SetName(variableName);

    // The steps follow the order in which things were made: variable, assigning program, curve
    // program, list entry. They are recorded as one action.
    ActionList steps;
    steps.push_back(std::make_shared<NewVarAction>(*this, *variable));
    steps.push_back(std::make_shared<NewScriptAction>(*this, std::vector<script::KProgram>{program}));
    if (existed) {
        steps.push_back(std::make_shared<EditScriptAction>(*this, curveProgram, oldSource.str()));
    } else {
        steps.push_back(
            std::make_shared<NewScriptAction>(*this, std::vector<script::KProgram>{curveProgram}));
    }
    if (record) steps.push_back(std::make_shared<AddCurveAction>(*record, NamedCurves(rows)));
    RecordAction(std::make_shared<UnRemoveVarAction>(std::move(steps)));
    return record;
}

// On return, names holds the variables actually released, which may be more or fewer than were
// asked for. An empty list returns at once without adding an action.
void Session::DeleteVariables(std::vector<std::string>& names, ActionList& actions) {
    if (names.empty()) return;
    // Each chosen variable is worked out on its own, so that every one loses its own writers.
    std::vector<script::KProgram> programs;
    script::DependencyList removed;
    for (const std::string& name : names) {
        script::VariableRecord* v = FindVariable(name);
        // Unknown names are passed over, as are variables that an earlier name has already brought
        // in.
        if (!v || removed.Contains(v)) continue;
        // The session's own variables stay, and so do the programs that build them.
        if (const script::VariableInfo* info = GetVarInfo(v); info && info->undeletable) continue;
        script::DependencyList list{v};
        RemoveVariables(list, programs);
        for (const script::DependencyEntry& e : list)
            removed.AppendNew(e.variable);
    }
    std::vector<script::VariableRecord*> released;
    for (const script::DependencyEntry& e : removed) {
        const script::VariableInfo* info = GetVarInfo(e.variable);
        // Tested again here, because the lists returned by RemoveVariables can contain variables
        // that were not named by the caller.
        if (!info || !info->undeletable) released.push_back(e.variable);
    }
    // A program may be listed more than once; each goes once, in number order.
    std::sort(programs.begin(), programs.end());
    // std::unique drops only neighbours, so it depends on the sort: 7, 3, 7 is first sorted to 3,
    // 7, 7 and then cut to 3, 7.
    programs.erase(std::unique(programs.begin(), programs.end()), programs.end());
    // Built before anything is erased or released, so the action receives the programs and
    // variables while the session still has them.
    actions.push_back(std::make_shared<RemoveVarAction>(*this, programs, released));
    for (const script::KProgram& p : programs) {
        // Program texts can hold passwords of database and transfer calls; the log names the number.
        DebugStream() << "Deleting program " << p.Counter() << std::endl;
        EraseProgram(p.Counter());
    }
    names.clear();
    for (script::VariableRecord* v : released) {
        script::VariableInfo* info = GetVarInfo(v);
        DebugStream() << "del var '" << v->name << "'" << std::endl;
        names.push_back(v->name);
        // The callback set at install picks the right release for the kind of variable; one
        // without a callback is only hidden.
        if (info && info->releaseCallback) {
            (*info->releaseCallback)(*v);
        } else {
            HideVariable(v->name);
        }
    }
    // Done once after the last release rather than for each variable.
    RebuildVariableIndex();
}

} // namespace session
