// The script functions on the session as a whole and on its rows and columns.
#include "script/builtins/session_functions.h"

#include "foundation/arg_string.h"
#include "script/builtins/builtin_arguments.h"
#include "script/builtins/subset_selection_functions.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "session/session.h"
#include "session/session_type.h"
#include "session/subset.h"
#include "session/table_info.h"

using session::KSubsetAccess;
using session::KTableInfo;
using session::RegisterSessionType;
using session::Session;
using session::Subset;
using session::SubsetIndexSet;

namespace script {

namespace {

// An axis of 0 stands for none: the function is then listed under the session category alone.
// Functions of one axis pass kCategoryRow or kCategoryColumn and get it as a second category.
void SessionCategories(KFunction& f, int axis) {
    f.AddCategory(Category(kCategorySession));
    if (axis) f.AddCategory(Category(axis));
}

// One entry is appended in either case: for a null session it carries a null variable, so code
// that walks the list has to reckon with that.
void AddSessionVariable(const Session* session, VariableList& list) {
    list.push_back({session ? session->SessionVariable() : nullptr, 0});
}

// The count is taken as long long so that callers can hand over a negative int, or a sum too large
// for int, before narrowing it to the unsigned 32-bit value the session takes.
void CheckEntryCount(long long count) {
    KTableInfo::CheckEntryCount(count);
}

// The complete set, which these functions assign, lists the present entries of the axis at once. In
// dynamic calculation its own program was blocked when the calculation began and gives back the starting
// entries, so nothing after the call would list the new ones.
void FollowWithCompleteSet(Session& session, bool rows) {
    // KAddEntries and KRemoveEntries test the same condition when they declare the complete set's
    // variable as assigned. The tests must stay alike, or this function would write a variable
    // that was not declared.
    KSubsetAccess* complete = session.CompleteSet();
    if (!complete || complete->IsEmpty()) return;
    Subset& subset = complete->GetSubsetUnchecked();
    SubsetIndexSet& set = rows ? subset.Rows() : subset.Columns();
    // The flags are read from the table as it is now, so the call must come after the resize or
    // the removal. FromFlags builds the new index list and ApplyOrder then works on it; swapped,
    // the order would be applied to the old list.
    set.FromFlags(session.GetTableInfo(rows)->MemberFlags());
    set.ApplyOrder();
}

} // namespace

KStartSession::KStartSession(Session* sessionIn)
    : KSessionFunction(sessionIn, "CreateSession", "Creates an empty session.", 0) {
    // Compute reads its arguments by position, so the order of the AddParameter calls must match
    // the indices there. BuildSignature closes each constructor of this file, once name, return
    // type and parameters are set.
    SetReturnType<int>();
    AddParameter(GetType<int>(), "rows");
    AddParameter(GetType<int>(), "column");
    AddParameter(GetType<std::string>(), "rowname");
    AddParameter(GetType<std::string>(), "colname");
    SessionCategories(*this, 0);
    BuildSignature();
}

void KStartSession::Compute(KObject& result, ArgumentList& a) {
    const int rows = Arg<int>(a, 0);
    const int columns = Arg<int>(a, 1);
    const std::string& rowName = Arg<std::string>(a, 2);
    const std::string& columnName = Arg<std::string>(a, 3);
    Result<int>(result);
    if (!session) ThrowUndefinedReference();
    // Both counts are checked while still signed: cast first, -1 would become 4294967295. Both
    // checks also precede Create, so a bad column count is found before the session has changed.
    CheckEntryCount(rows);
    CheckEntryCount(columns);
    session->Create(static_cast<std::uint32_t>(rows), static_cast<std::uint32_t>(columns), rowName,
                    columnName);
}

// The session is declared as assigned but not as used, unlike in KAddEntries and KRemoveEntries:
// creation sets counts and names from the arguments alone and reads nothing of the earlier
// session.
void KStartSession::AddAssignedVariables(VariableList& list) const {
    AddSessionVariable(session, list);
}

KCountEntries::KCountEntries(Session* sessionIn, bool rows)
    : KSessionFunction(
          sessionIn, rows ? "RowGetCount" : "ColGetCount",
          rows ? "Gets the number of rows in the session." : "Gets the number of columns in the session.", 0),
      rows_(rows) {
    SetReturnType<int>();
    SessionCategories(*this, rows ? kCategoryRow : kCategoryColumn);
    BuildSignature();
}

void KCountEntries::Compute(KObject& result, ArgumentList&) {
    int& r = Result<int>(result);
    if (!session) ThrowUndefinedReference();
    r = rows_ ? session->RowCount() : session->ColumnCount();
}

KInitializeFields::KInitializeFields()
    : KFunction("InitializeFields", "Initializes the textfields 'f' to session 's'.", 0) {
    // The Session type is registered before GetRefType<Session>() is asked for it below.
    RegisterSessionType();
    SetReturnType<int>();
    AddParameter(GetRefType<KTableInfo>(), "fields", true, false);
    AddParameter(GetRefType<Session>(), "session");
    SessionCategories(*this, 0);
    BuildSignature();
}

void KInitializeFields::Compute(KObject& result, ArgumentList& a) {
    KTableInfo& fields = Arg<KTableInfo>(a, 0);
    Result<int>(result);
    fields.RemoveFields();
}

LinkCharToSelvo::LinkCharToSelvo()
    : KFunction("LinkCharToSelvo", "Links a Selvira character to the 'row' fields 'key' and 'experiment'.",
                0) {
    SetReturnType<int>();
    AddParameter(GetType<bool>(), "row");
    AddParameter(GetType<int>(), "key");
    AddParameter(GetType<int>(), "experiment");
    SessionCategories(*this, 0);
    BuildSignature();
}

LinkEntryToSelvo::LinkEntryToSelvo()
    : KFunction("LinkEntryToSelvo", "Links a Selvira entry to the 'row' fields.", 0) {
    SetReturnType<int>();
    AddParameter(GetType<bool>(), "row");
    SessionCategories(*this, 0);
    BuildSignature();
}

KAddEntries::KAddEntries(Session* sessionIn, bool rows)
    : KSessionFunction(sessionIn, rows ? "RowAdd" : "ColAdd",
                       rows ? "Adds a row to the session." : "Adds 'i' columns to the session.", 0),
      rows_(rows) {
    SetReturnType<int>();
    AddParameter(GetType<int>(), "i");
    // The column form keeps the default category.
    if (rows) SessionCategories(*this, kCategoryRow);
    BuildSignature();
}

void KAddEntries::Compute(KObject& result, ArgumentList& a) {
    const int i = Arg<int>(a, 0);
    Result<int>(result);
    if (!session) ThrowUndefinedReference();
    // Returning here leaves both the table and the complete set untouched.
    if (i <= 0) return;
    // The cast makes the addition run in long long: 2000000000 present entries plus i = 2000000000
    // give 4000000000 for the check, where an int sum would overflow. The casts to 32 bits below
    // rely on the check having passed. With 100 rows and i = 3 the table is resized to 103, as the
    // resize takes the new total and not the increase.
    const long long count =
        (rows_ ? session->RowCount() : session->ColumnCount()) + static_cast<long long>(i);
    CheckEntryCount(count);
    if (rows_)
        session->ResizeRows(static_cast<std::uint32_t>(count));
    else
        session->ResizeColumns(static_cast<std::uint32_t>(count));
    FollowWithCompleteSet(*session, rows_);
}

// Besides the session, Compute rewrites the complete set, so its variable is declared too, under
// the condition FollowWithCompleteSet uses. The early return is needed because the complete set is
// reached through the session.
void KAddEntries::AddAssignedVariables(VariableList& list) const {
    AddSessionVariable(session, list);
    if (!session) return;
    if (KSubsetAccess* complete = session->CompleteSet(); complete && !complete->IsEmpty())
        list.push_back({complete->GetVariable(), 0});
}

// The new total is built on the present count, so the session is an input as well as an output.
void KAddEntries::AddUsedVariables(VariableList& list) const {
    AddSessionVariable(session, list);
}

KRemoveEntries::KRemoveEntries(Session* sessionIn, bool rows)
    : KSessionFunction(sessionIn, rows ? "RemoveRow" : "RemoveColumn",
                       rows ? "Removes the rows with numbers i,... from the session."
                            : "Removes the columns with numbers i,... from the session.",
                       0),
      rows_(rows) {
    SetReturnType<int>();
    AddParameter(GetType<int>(), "i");
    // One parameter is declared, but a call may list further numbers; Compute therefore loops over
    // a.size() instead of reading a fixed position.
    fixedArguments = false;
    SessionCategories(*this, rows ? kCategoryRow : kCategoryColumn);
    BuildSignature();
}

void KRemoveEntries::Compute(KObject& result, ArgumentList& a) {
    int& removed = Result<int>(result);
    removed = 0;
    if (!session) ThrowUndefinedReference();
    KTableInfo& table = *session->GetTableInfo(rows_);
    std::vector<std::uint32_t> entries;
    entries.reserve(a.size());
    // Every number is checked before the first entry goes, so a bad one removes nothing.
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int n = Arg<int>(a, i);
        // RowIndex and ColumnIndex turn the script's number, counted from 1, into a table index
        // counted from 0: number 5 in a table of 5 becomes index 4. They get the table's count so
        // that they can raise the range error.
        entries.push_back(rows_ ? RowIndex(n, table.Count()) : ColumnIndex(n, table.Count()));
    }
    // Removal shifts no other entry, so the indices collected above stay valid throughout the
    // loop. Only calls for which RemoveEntry returns true are counted, so the result can be lower
    // than the number of arguments.
    for (std::uint32_t e : entries)
        if (table.RemoveEntry(e)) ++removed;
    FollowWithCompleteSet(*session, rows_);
}

// Declares what Compute writes: the session and, if there is one to follow, the complete set. A
// change to FollowWithCompleteSet has to be matched here.
void KRemoveEntries::AddAssignedVariables(VariableList& list) const {
    AddSessionVariable(session, list);
    if (!session) return;
    if (KSubsetAccess* complete = session->CompleteSet(); complete && !complete->IsEmpty())
        list.push_back({complete->GetVariable(), 0});
}

void KRemoveEntries::AddUsedVariables(VariableList& list) const {
    AddSessionVariable(session, list);
}

KEntryIndex::KEntryIndex(Session* sessionIn, bool rows, bool required)
    : KSessionFunction(sessionIn, "", "", 0), rows_(rows), required_(required) {
    const char* axis = rows ? "row" : "column";
    // The base class was given empty texts, so name and help are put together here, before
    // BuildSignature. For rows, required = false gives "CheckRowIndex" and required = true gives
    // "RowIndex".
    name_ = std::string(required ? "" : "Check") + (rows ? "RowIndex" : "ColIndex");
    help_ = std::string("Gets the ") + axis + "-index corresponding to entry 's' in the key-field" +
            (required ? "." : ", if not found returns 0.");
    SetReturnType<int>();
    AddParameter(GetType<std::string>(), "index");
    SessionCategories(*this, rows ? kCategoryRow : kCategoryColumn);
    BuildSignature();
}

void KEntryIndex::Compute(KObject& result, ArgumentList& a) {
    const std::string& key = Arg<std::string>(a, 0);
    int& r = Result<int>(result);
    if (!session) ThrowUndefinedReference();
    // FindKey counts from 0 and is negative for an unknown key. Adding 1 serves both outcomes:
    // entry 4 is returned as 5, and -1 becomes the 0 of the Check functions. The required forms
    // must throw before that addition, or they would return 0 too.
    const int entry = session->GetTableInfo(rows_)->FindKey(key);
    if (entry < 0 && required_) throw KKeyNotFound(key);
    r = entry + 1;
}

void KEntryIndex::AddUsedVariables(VariableList& list) const {
    AddSessionVariable(session, list);
}

// The session may be null at this point: the constructors only declare the functions, and the
// Compute of all these classes raises the undefined reference error for a null session before
// using it.
void RegisterRowColumnFunctions(FunctionTable& table, Session* session) {
    table.Add(std::make_shared<KGetRowIndex>(session));
    table.Add(std::make_shared<KGetColIndex>(session));
    table.Add(std::make_shared<KChGetRowIndex>(session));
    table.Add(std::make_shared<KChGetColIndex>(session));
    table.Add(std::make_shared<KAddCol>(session));
    table.Add(std::make_shared<KAddRow>(session));
    table.Add(std::make_shared<KRemoveRow>(session));
    table.Add(std::make_shared<KRemoveCol>(session));
}

void RegisterSessionCountFunctions(FunctionTable& table, Session* session) {
    table.Add(std::make_shared<KCountRow>(session));
    table.Add(std::make_shared<KCountCol>(session));
}

// Objects made without the session pointer do not work on a session held by themselves;
// "InitializeFields", for one, takes the session as a script argument.
void RegisterSessionConstructionFunctions(FunctionTable& table, Session* session) {
    table.Add(std::make_shared<KInitializeFields>());
    table.Add(std::make_shared<KCompleteSubset>());
    table.Add(std::make_shared<KMakeSubset>());
    table.Add(std::make_shared<KStartSession>(session));
    table.Add(std::make_shared<KInitRowSelect>(session));
    table.Add(std::make_shared<KInitColSelect>(session));
    table.Add(std::make_shared<LinkEntryToSelvo>());
    table.Add(std::make_shared<LinkCharToSelvo>());
}

} // namespace script
