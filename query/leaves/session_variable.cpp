// Session variables of leaf queries: lookups that check the type, and value access that checks presence.
#include "query/leaves/session_variable.h"

#include <ostream>

#include "query/query_session.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/layer.h"
#include "session/layer_type.h"
#include "session/subset.h"
#include "session/table_info.h"

using session::KLayerAccess;
using session::KSubsetAccess;
using session::KTableInfo;
using session::LayerData;
using session::RegisterSessionTypes;
using session::Subset;

namespace query_variables {

namespace {

// Returns an untyped pointer that callers cast to the class belonging to the kind they passed. The
// type check below is what makes that cast valid, so the kind and the cast must be changed
// together.
const void* ValueOf(const script::VariableRecord* variable, Kind kind) {
    if (!variable || !variable->content.value) script::ThrowUndefinedReference();
    // References are checked when they are made; this guards against a variable that changed its type.
    if (!variable->Type() || !variable->Type()->IsSameType(TypeOf(kind))) script::ThrowUndefinedReference();
    return variable->content.value;
}

} // namespace

const script::KType* TypeOf(Kind kind) {
    // Runs on every call, ahead of the lookups, so that the session types are registered before
    // GetType is asked for them.
    RegisterSessionTypes();
    switch (kind) {
    case Kind::Layer:
        return script::GetType<KLayerAccess>();
    case Kind::Subset:
        return script::GetType<KSubsetAccess>();
    case Kind::Table:
        // Leaves the switch for the final return, which serves the table kind and gives the
        // function a result on every path.
        break;
    }
    return script::GetType<KTableInfo>();
}

script::VariableRecord* Find(const QuerySession& session, std::string_view name, Kind kind) {
    if (name.empty()) return nullptr;
    script::VariableRecord* v = session.FindVariable(name);
    // Unlike ValueOf, a mismatch here gives null instead of throwing, so loading a stored query
    // can go on when its variable is gone.
    if (!v || !v->Type() || !v->Type()->IsSameType(TypeOf(kind))) return nullptr;
    return v;
}

const LayerData& LayerOf(const script::VariableRecord* variable) {
    return static_cast<const KLayerAccess*>(ValueOf(variable, Kind::Layer))->GetData();
}

const Subset& SubsetOf(const script::VariableRecord* variable) {
    return static_cast<const KSubsetAccess*>(ValueOf(variable, Kind::Subset))->GetSubset();
}

const KTableInfo& TableOf(const script::VariableRecord* variable) {
    return *static_cast<const KTableInfo*>(ValueOf(variable, Kind::Table));
}

script::VariableRecord* VariableOf(const KLayerAccess& layer) {
    // Emptiness is tested first because GetData is only asked for when there is a layer behind the
    // access object.
    return layer.IsEmpty() ? nullptr : layer.GetData().GetVariable();
}

script::VariableRecord* VariableOf(const KSubsetAccess& subset) {
    return subset.IsEmpty() ? nullptr : subset.GetVariable();
}

script::VariableRecord* VariableOf(const KTableInfo& table) {
    return table.GetVariable();
}

std::string NameOf(const script::VariableRecord* variable) {
    // Null and the empty string stand for each other: Find maps an empty name back to null, so an
    // unset variable survives being written and read.
    return variable ? variable->name : std::string();
}

std::ostream& PrintName(std::ostream& os, const script::VariableRecord* variable) {
    return script::PrintQuotedName(os, NameOf(variable));
}

void AddDependency(script::VariableList& list, script::VariableRecord* variable) {
    // A leaf whose variable is unset adds nothing, so no null record enters the list from here.
    if (variable) list.push_back({variable, 0});
}

} // namespace query_variables
