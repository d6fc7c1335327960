// The subset and selection script functions.
#include "script/builtins/subset_selection_functions.h"

#include <memory>

#include "query/kquery.h"
#include "query/leaves/kquery_subset_query.h"
#include "query/leaves/leaf_queries.h"
#include "query/query_type.h"
#include "script/builtins/builtin_arguments.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/session_type.h"
#include "session/subset.h"
#include "session/table_info.h"

using session::KSelection;
using session::KSubsetAccess;
using session::RegisterSessionType;
using session::Session;
using session::Subset;
using session::SubsetQuery;

namespace script {

namespace {

// An axis of 0 means the function belongs to neither rows nor columns, as with MakeSubset, and it
// is then filed under the subset category alone.
void SubsetCategories(KFunction& f, int axis) {
    f.AddCategory(Category(kCategorySubset));
    if (axis) f.AddCategory(Category(axis));
}

int Axis(bool rows) {
    return rows ? kCategoryRow : kCategoryColumn;
}

const KType* SubsetRef() {
    return GetRefType<KSubsetAccess>();
}

// The query type is registered before its reference type is asked for, so a constructor can build
// its parameter list without relying on an earlier registration step.
const KType* QueryRef() {
    RegisterQueryType();
    return GetRefType<KQuery>();
}

// The query a subset axis keeps, as a QUERY value; empty when it has none.
KQuery QueryOf(const SubsetQuery* query) {
    // The cast gives null both for a null pointer and for a subset query of another class, so one
    // test covers both cases and either one ends in the empty QUERY below.
    if (const auto* q = dynamic_cast<const KQuerySubsetQuery*>(query)) return q->Query();
    return KQuery();
}

} // namespace

KMakeSubset::KMakeSubset() {
    SetTexts("MakeSubset", "MakeSubset(subset 'dest',subset 'parent',query 'row', query 'col')",
             "Makes a subset 'dest' out of the query 'row' and 'col' within the subset 'parent'.");
    SetReturnType<int>();
    AddParameter(SubsetRef(), "", true, true);
    AddParameter(SubsetRef(), "");
    AddParameter(QueryRef(), "");
    AddParameter(QueryRef(), "");
    SubsetCategories(*this, 0);
}

// Both subsets are resolved and compared before anything is changed, so a call that names the same
// subset twice raises the error and leaves it as it was. The comparison is by address, so two
// variables that lead to one Subset object are caught as well.
void KMakeSubset::Compute(KObject& result, ArgumentList& a) {
    KSubsetAccess& destAccess = SubsetAccessArg(a, 0);
    KSubsetAccess& parentAccess = SubsetAccessArg(a, 1);
    Subset& dest = destAccess.GetSubset();
    Subset& parent = parentAccess.GetSubset();
    if (&dest == &parent) throw KParentSubset(destAccess.GetName());
    const KQuery& row = Arg<KQuery>(a, 2);
    const KQuery& column = Arg<KQuery>(a, 3);
    Result<int>(result);
    dest.SetParent(&parent);
    // The wrappers are locals and their addresses hold only until Compute returns, so SetQueries
    // must not keep these pointers. An empty QUERY argument is passed on as null, meaning no query
    // for that axis, and not as a wrapper around nothing.
    const KQuerySubsetQuery rowQuery(row), columnQuery(column);
    dest.SetQueries(row.IsEmpty() ? nullptr : &rowQuery, column.IsEmpty() ? nullptr : &columnQuery);
    // This has to come last: the entries depend on both the parent and the queries set above.
    dest.Recompute();
}

KCompleteSubset::KCompleteSubset() {
    SetTexts("MakeCompleteSet", "MakeCompleteSet(subset 'c',session 's')",
             "Makes a subset 'c' out of the session 's'.");
    RegisterSessionType();
    SetReturnType<int>();
    AddParameter(SubsetRef(), "", true, false);
    AddParameter(GetRefType<Session>(), "");
    SubsetCategories(*this, 0);
}

// Fills the two index lists straight from the session's tables, without going through a query or a
// parent. The flag given to GetTableInfo picks the table: true for rows, false for columns.
void KCompleteSubset::Compute(KObject& result, ArgumentList& a) {
    Subset& c = SubsetAccessArg(a, 0).GetSubset();
    Session& s = Arg<Session>(a, 1);
    Result<int>(result);
    c.Rows().FromFlags(s.GetTableInfo(true)->MemberFlags());
    c.Columns().FromFlags(s.GetTableInfo(false)->MemberFlags());
}

// One class serves both axes: the flag fixed at construction picks the name, the help text and the
// category here, and the list that Compute reads later.
SubsetCountFunction::SubsetCountFunction(bool rows) : rows_(rows) {
    const std::string name = rows ? "RowGetCount" : "ColGetCount";
    SetTexts(name, "integer " + name + "(subset 's')",
             std::string("Returns the number of ") + (rows ? "rows" : "columns") + " in subset 's'.");
    SetReturnType<int>();
    AddParameter(SubsetRef(), "");
    SubsetCategories(*this, Axis(rows));
}

void SubsetCountFunction::Compute(KObject& result, ArgumentList& a) {
    const Subset& s = SubsetAccessArg(a, 0).GetSubset();
    Result<int>(result) = static_cast<int>(rows_ ? s.Rows().Size() : s.Columns().Size());
}

SubsetQueryFunction::SubsetQueryFunction(bool rows) : rows_(rows) {
    const std::string name = rows ? "RowGetQuery" : "ColGetQuery";
    SetTexts(name, "QUERY " + name + "(subset 's')",
             std::string("Returns the ") + (rows ? "row" : "column") + " query of subset 's'.");
    SetReturnType(QueryType());
    AddParameter(SubsetRef(), "");
    SubsetCategories(*this, Axis(rows));
}

// The result is empty when the axis has no query, and also when its subset query is not a
// KQuerySubsetQuery, since QueryOf can only unwrap that class.
void SubsetQueryFunction::Compute(KObject& result, ArgumentList& a) {
    const Subset& s = SubsetAccessArg(a, 0).GetSubset();
    Result<KQuery>(result) = QueryOf(rows_ ? s.RowQuery() : s.ColumnQuery());
}

SubsetEntryFunction::SubsetEntryFunction(bool rows) : rows_(rows) {
    const std::string name = rows ? "GetSubsetRow" : "GetSubsetCol";
    SetTexts(name, "integer " + name + "(subset 's', integer 'i')",
             std::string("Returns ") + (rows ? "row" : "column") + " number 'i' of subset 's'.");
    SetReturnType<int>();
    AddParameter(SubsetRef(), "");
    AddParameter(GetRefType<int>(), "");
    SubsetCategories(*this, Axis(rows));
}

// Translates a position in the subset into a session number. With row entries {4, 7, 9} and i = 2,
// RowIndex gives position 1, the entry there is 7, and the script gets 8, because stored entries
// count from 0 and script numbers from 1.
void SubsetEntryFunction::Compute(KObject& result, ArgumentList& a) {
    const Subset& s = SubsetAccessArg(a, 0).GetSubset();
    const int i = Arg<int>(a, 1);
    int& r = Result<int>(result);
    const std::vector<std::uint32_t>& entries = rows_ ? s.Rows().Entries() : s.Columns().Entries();
    const auto count = static_cast<std::uint32_t>(entries.size());
    // The limit is the length of the subset's own list, not of the session's table. The two
    // helpers differ in the range error they raise, so the axis must be chosen here too.
    const std::uint32_t position = rows_ ? RowIndex(i, count) : ColumnIndex(i, count);
    r = static_cast<int>(entries[position]) + 1;
}

// 'assigns' and 'uses' state whether a call writes or reads the selection. They have no effect on
// Compute and only decide which variable lists the selection's variable is added to, so a derived
// class must keep them in step with what its Compute does.
SelectionFunction::SelectionFunction(SessionReader* session, bool rows, bool assigns, bool uses)
    : SessionReaderFunction(session), rows_(rows), assigns_(assigns), uses_(uses) {}

// The selection is looked up afresh at each call and not stored. A null reader and a reader
// without a selection end in the same error, so callers can use the reference without a test.
KSelection& SelectionFunction::Selection() const {
    KSelection* selection = reader ? reader->GetSelection(rows_) : nullptr;
    if (!selection) ThrowUndefinedReference();
    return *selection;
}

// For a selection of 10 entries, n = 1 gives 0 and n = 10 gives 9, while 0 and 11 raise the error.
// A missing selection is reported first, because its size is needed for the range test.
std::size_t SelectionFunction::Entry(int n) const {
    const auto count = static_cast<std::uint32_t>(Selection().Size());
    return rows_ ? RowIndex(n, count) : ColumnIndex(n, count);
}

// Unlike Selection(), this does not raise an error when there is no selection: it still adds an
// entry, with a null variable, so code that walks the list must expect null.
void SelectionFunction::AddSelectionVariable(VariableList& list) const {
    const KSelection* selection = reader ? reader->GetSelectionConst(rows_) : nullptr;
    list.push_back({selection ? selection->GetVariable() : nullptr, 0});
}

void SelectionFunction::AddAssignedVariables(VariableList& list) const {
    if (assigns_) AddSelectionVariable(list);
}

void SelectionFunction::AddUsedVariables(VariableList& list) const {
    if (uses_) AddSelectionVariable(list);
}

InitSelectFunction::InitSelectFunction(SessionReader* session, bool rows)
    : SelectionFunction(session, rows, true, true) {
    if (rows)
        SetTexts("InitializeRowSelection", "InitializeRowSelection(session 's')",
                 "Creates row selection out of the session 's'.");
    else
        SetTexts("InitializeColSelection", "InitializeColSelection(session 's')",
                 "Creates a column selection out of the session 's'.");
    RegisterSessionType();
    SetReturnType<int>();
    AddParameter(GetRefType<Session>(), "");
    SubsetCategories(*this, Axis(rows));
}

// Works on the selection of the session given as argument, not through Selection(), which would
// take the reader's.
void InitSelectFunction::Compute(KObject& result, ArgumentList& a) {
    Session& s = Arg<Session>(a, 0);
    Result<int>(result);
    KSelection* selection = s.GetSelection(rows_);
    if (!selection) ThrowUndefinedReference();
    selection->Clear();
}

GetSelectFunction::GetSelectFunction(SessionReader* session, bool rows)
    : SelectionFunction(session, rows, false, true) {
    if (rows)
        SetTexts("RowGetSel", "bool RowGetSel(integer 'rownr')",
                 "Returns the selectionstate of the row with number 'rownr'.");
    else
        SetTexts("ColGetSel", "bool ColGetSel(integer 'colnr')", "Returns the selection state of the rownr.");
    SetReturnType<bool>();
    AddParameter(GetType<int>(), "");
    SubsetCategories(*this, Axis(rows));
}

// The number is checked before the result is touched, so an out-of-range number raises its error
// first.
void GetSelectFunction::Compute(KObject& result, ArgumentList& a) {
    const std::size_t entry = Entry(Arg<int>(a, 0));
    Result<bool>(result) = Selection().IsSelected(entry);
}

// Declared as both assigning and using, because whether an entry is toggled depends on its present
// flag.
SetSelectFunction::SetSelectFunction(SessionReader* session, bool rows)
    : SelectionFunction(session, rows, true, true) {
    if (rows)
        SetTexts("RowSetSel", "RowSetSel(integer 'rownr',bool 'state')",
                 "Sets the selectionstate of the row with number 'rownr' to 'state'.");
    else
        SetTexts("ColSetSel", "ColSetSel(integer 'colnr',bool 'state')",
                 "Sets the selection-state of the column with number 'colnr' to 'state'.");
    SetReturnType<int>();
    AddParameter(GetType<int>(), "");
    // The state is an integer parameter, so Compute receives the whole number and reduces it
    // itself.
    AddParameter(GetType<int>(), "");
    SubsetCategories(*this, Axis(rows));
}

void SetSelectFunction::Compute(KObject& result, ArgumentList& a) {
    const std::size_t entry = Entry(Arg<int>(a, 0));
    const int state = Arg<int>(a, 1);
    Result<int>(result);
    KSelection& selection = Selection();
    // Only the low byte of the state counts, so 2 differs from both flags and toggles at every call.
    const auto wanted = static_cast<std::uint8_t>(state & 0xFF);
    // Toggle inverts the flag, so it may run only when the flag differs from the wanted one;
    // otherwise setting a selected entry to 1 would deselect it. A state of 256 has a low byte of
    // 0 and therefore deselects.
    if (selection.SelectedFlags()[entry] != wanted) selection.Toggle(entry);
    // Commit runs even when no entry was toggled.
    selection.Commit();
}

// Shares its script name with SetSelectFunction; the two forms differ in their parameters, one
// query here against a number and a state there.
EvalSelectFunction::EvalSelectFunction(SessionReader* session, bool rows)
    : SelectionFunction(session, rows, true, true) {
    if (rows)
        SetTexts("RowSetSel", "RowSetSel(query 'q')", "Sets the row selection to the result of query 'q'.");
    else
        SetTexts("ColSetSel", "ColSetSel(query 'q')",
                 "Sets the column selection to the result of query 'q'.");
    SetReturnType<int>();
    AddParameter(QueryRef(), "");
    SubsetCategories(*this, Axis(rows));
}

void EvalSelectFunction::Compute(KObject& result, ArgumentList& a) {
    const KQuery& q = Arg<KQuery>(a, 0);
    Result<int>(result);
    KSelection& selection = Selection();
    // An empty QUERY holds nothing to clone, so it must be handled before q.Get() is followed
    // below.
    if (q.IsEmpty()) {
        selection.Clear();
        return;
    }
    // The selection gets a clone, so it does not share the query object with the script's QUERY
    // value.
    selection.Select(q.Get()->CloneQuery(), KSelection::kReplace);
    selection.Reevaluate();
}

GetSelQueryFunction::GetSelQueryFunction(SessionReader* session, bool rows)
    : SelectionFunction(session, rows, false, false) {
    name_ = rows ? "RowGetSelQuery" : "ColGetSelQuery";
    help_ = rows ? "Returns the selectionstate of the row with number 'rownr'."
                 : "Returns the selectionstate of the column with number 'rownr'.";
    SetReturnType(QueryType());
    // Both forms are filed under "Row".
    SubsetCategories(*this, kCategoryRow);
}

// A selection without a query gives an empty QUERY, and handing that to the query form of
// RowSetSel or ColSetSel clears the selection. Otherwise the script gets its own clone, separate
// from the selection's query.
void GetSelQueryFunction::Compute(KObject& result, ArgumentList&) {
    KQuery& r = Result<KQuery>(result);
    const quon::Tquery* query = Selection().Query();
    r.Reset(query ? query->CloneQuery() : nullptr);
}

// The selection functions take the session as their reader and consult it when they run, so it
// must stay valid as long as they can be called. The subset functions need no reader, since their
// subset comes as an argument.
void RegisterSelectionSubsetFunctions(FunctionTable& table, SessionReader* session) {
    table.Add(std::make_shared<KRowSetSelect>(session));
    table.Add(std::make_shared<KColSetSelect>(session));
    table.Add(std::make_shared<KRowGetSelect>(session));
    table.Add(std::make_shared<KColGetSelect>(session));
    table.Add(std::make_shared<RowGetSelQuery>(session));
    table.Add(std::make_shared<ColGetSelQuery>(session));
    table.Add(std::make_shared<KRowCountSubset>());
    table.Add(std::make_shared<KColCountSubset>());
    table.Add(std::make_shared<KRowGetSubset>());
    table.Add(std::make_shared<KColGetSubset>());
    table.Add(std::make_shared<KColSubsetGetQuery>());
    table.Add(std::make_shared<KRowSubsetGetQuery>());
}

// These add a second form under the names RowSetSel and ColSetSel, so the table has to keep
// functions of equal name side by side when both registrations are made on it.
void RegisterQuerySelectionFunctions(FunctionTable& table, SessionReader* session) {
    table.Add(std::make_shared<KRowEvalSelect>(session));
    table.Add(std::make_shared<KColEvalSelect>(session));
}

} // namespace script
