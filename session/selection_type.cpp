// The selection type and the constant query node.
#include "session/selection_type.h"

#include <mutex>
#include <ostream>

#include "foundation/arg_string.h"
#include "query/query_session.h"
#include "query/query_type.h"
#include "query/stream_function.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/core/session_lookup.h"
#include "session/group_type.h"
#include "session/layer_type.h"

using session::KSelection;

namespace script {

namespace {

// A cell is the address of a value pointer, so both levels are tested before the cast.
KSelection& SelectionIn(void** cell) {
    if (!cell || !*cell) ThrowUndefinedReference();
    return *static_cast<KSelection*>(*cell);
}

} // namespace

void KBoolTable::ResetValue(void** cell) const {
    // Copying a default selection goes further than Clear: the flag vectors become empty, the
    // saved query goes too and the variable is detached.
    if (*cell) static_cast<KSelection*>(*cell)->CopyFrom(KSelection());
}

void KBoolTable::CopyValue(const void* source, void** cell) const {
    if (!source) ThrowUndefinedReference();
    SelectionIn(cell).CopyFrom(*static_cast<const KSelection*>(source));
}

// Copies only the query and the selected flags, so the target keeps its variable and its saved
// state. The size reported is the number of flags, one byte each: 1000 entries give 1000, and the
// query is not counted. The script actions add it to their own size.
std::size_t KBoolTable::CopySized(const void* source, void** cell) const {
    if (!source) ThrowUndefinedReference();
    const auto& from = *static_cast<const KSelection*>(source);
    SelectionIn(cell).TakeQueryAndFlags(from);
    return from.Size();
}

std::int32_t KBoolTable::Length(const void* value) const {
    return value ? static_cast<std::int32_t>(static_cast<const KSelection*>(value)->Size()) : 0;
}

const KType* KBoolTable::IndexType() const {
    return GetType<int>();
}

const KType* KBoolTable::ElementType() const {
    return GetRefType<bool>();
}

// The result points straight at the flag's byte inside the selection. A write through it changes
// the flag without marking it touched or the selection dirty, and the pointer must not be used
// after the flags are resized.
KObject& KBoolTable::ElementAt(KObject& result, const KObject& index, void** cell) const {
    if (!index.value) ThrowUndefinedReference();
    KSelection& selection = SelectionIn(cell);
    const int k = *static_cast<const int*>(index.value);
    // Script indices start at one and the flags at zero. With three entries, 3 reaches Flag(2),
    // while 0 and 4 throw.
    if (k < 1) throw KError("Negative indices or a zero index are not supported: indices start at one!");
    if (static_cast<std::size_t>(k) > selection.Size())
        throw KError(ArgString(LoadResString(kStrSelectionEntryMissing)).Arg(selection.Size()).Arg(k).Text());
    // Flags are kept as 0 or 1, so the byte reads as a bool.
    result.type = ElementType();
    result.value = &selection.Flag(static_cast<std::size_t>(k) - 1);
    return result;
}

void KBoolTable::WriteValueXml(const void* value, XmlWriter& writer) const {
    if (value) static_cast<const KSelection*>(value)->WriteXml(writer);
}

void KBoolTable::ReadValueXml(void* value, XmlReader& reader, bool) const {
    auto* selection = static_cast<KSelection*>(value);
    // Without a target the stored selection is still read, into a scratch object that is then
    // dropped, so the reader moves past it. The scratch has no axis, so its count is held only to
    // the table maximum.
    KSelection scratch;
    if (!selection) selection = &scratch;
    const SessionLookup* lookup = ScopedSessionLookup::Current();
    // Reading the query needs a query session: the current lookup itself if it is one, else one
    // obtained from the lookup, else the empty session.
    if (const auto* session = dynamic_cast<const QuerySession*>(lookup)) {
        selection->ReadXml(reader, *session);
    } else if (lookup) {
        selection->ReadXml(reader, LookupQuerySession(*lookup));
    } else {
        selection->ReadXml(reader, EmptyQuerySession());
    }
}

// Prints the query, not the flags; a selection without a query prints nothing.
std::ostream& KBoolTable::PrintValue(std::ostream& os, const void* value) const {
    if (value)
        if (const quon::Tquery* q = static_cast<const KSelection*>(value)->Query()) q->Print(os);
    return os;
}

QueryExpression::QueryExpression(const quon::Tquery* query) : holder_(QueryType()) {
    // result points at the member holder_, so a later SetQuery shows through it without setting it
    // again.
    result = &holder_;
    SetQuery(query);
}

void QueryExpression::SetQuery(const quon::Tquery* query) {
    // The holder may have lost its value, and the cast below needs one. The query is cloned, so
    // the caller keeps its own; null leaves an empty KQuery.
    if (!holder_.value) holder_.Remake(QueryType());
    static_cast<KQuery*>(holder_.value)->Reset(query ? query->CloneQuery() : nullptr);
}

const KQuery& QueryExpression::Query() const {
    if (!holder_.value) ThrowUndefinedReference();
    return *static_cast<const KQuery*>(holder_.value);
}

void QueryExpression::CollectUsedVariables(VariableList& list) const {
    if (const quon::Tquery* q = Query().Get()) q->CollectDependencies(list);
}

// Constant means that the query depends on no variables, which also holds when there is no query.
bool QueryExpression::IsConstant() {
    VariableList list;
    CollectUsedVariables(list);
    return list.empty();
}

const KType* QueryExpression::ResultType() const {
    return QueryType();
}

// The value already sits in holder_, so there is nothing to calculate; the step only marks it
// valid.
KExpressionImpl* QueryExpression::Step() {
    valid = true;
    return this;
}

void QueryExpression::PrintSource(std::ostream& os) const {
    // The program's text is read back into calls that build the query: it is written as those print.
    const QuerySourceForm source(os);
    Query().Print(os);
}

} // namespace script

namespace session {

namespace {

// The new selection has no entries; it gets its length through SetEntryCount and AddEntries.
std::unique_ptr<TableEntrySlots> MakeSelection(KTableInfo&) {
    return std::make_unique<KSelection>();
}

std::unique_ptr<TableEntrySlots> MakeGroups(KTableInfo&) {
    return std::make_unique<Groups>();
}

} // namespace

void RegisterSelectionAndGroupTypes() {
    static std::once_flag once;
    // Callers arriving at the same time wait here until the first has finished, so none goes on
    // with the types half registered. If the registration throws, the next call tries again.
    std::call_once(once, [] {
        RegisterSessionTypes();
        RegisterQueryValueType();
        script::TypeRegistry& root = script::TypeRegistry::Root();
        root.Register(std::make_shared<script::KBoolTable>(), 1)->Registered();
        root.Register(std::make_shared<script::KGroupType>(), 0)->Registered();
    });
    // Installed on every call: a caller may have put another factory in place meanwhile.
    KTableInfo::InstallSlotFactory({&MakeSelection, &MakeGroups});
}

} // namespace session
