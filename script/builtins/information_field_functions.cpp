// The information-field script functions of the rows and the columns.
#include "script/builtins/information_field_functions.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "foundation/arg_string.h"
#include "foundation/visible_name.h"
#include "resources/string_ids.h"
#include "script/builtins/builtin_arguments.h"
#include "script/core/error.h"
#include "script/core/function_category.h"
#include "script/core/ref_table.h"
#include "session/table_info.h"

using session::KTableInfo;
using session::TableField;

namespace script {

namespace {

// The word for help texts put together at run time; functions whose two help texts are written out
// in full don't use it.
const char* Axis(bool rows) {
    return rows ? "row" : "column";
}

// Makes the script name of one form from the shared rest: Named(false, "GetField") gives
// "ColGetField". Both forms of a function get their names here, so a change to the rest renames
// both.
std::string Named(bool rows, const char* rest) {
    return std::string(rows ? "Row" : "Col") + rest;
}

// Field f (from 1) when 1 <= f <= F, else the internal field.
const TableField& FieldOrInternal(const KTableInfo& table, int f) {
    // With F = 3, f = 3 reads index 2, while 0, -1 and 4 all fall through to the internal field.
    // Reading functions therefore never fail on a field number; the writing ones make their own
    // range test instead.
    if (f >= 1 && f <= table.GetFieldCount()) return table.GetField(f - 1);
    return table.InternalField();
}

// A field may hold fewer values than the table has entries; an entry past the end reads as the
// empty text. The empty text is static because a reference to it leaves the function.
const std::string& ValueOf(const TableField& field, std::size_t entry) {
    static const std::string kNone;
    return entry < field.values.size() ? field.values[entry] : kNone;
}

[[noreturn]] void InvalidFieldNumber() {
    throw KError("Invalid field number");
}

// A title is taken as it stands, as a field is found by it; one that shows nothing could not be told from
// none in the field's tab.
const std::string& TitleThatShows(const std::string& title) {
    // The visible form serves for this test alone; the title handed back is the unchanged
    // argument, by reference, so it lives as long as the argument does.
    if (VisibleName(title).empty())
        throw KError(ArgString(LoadResString(kStrFieldNeedsTitle)).Arg(title).Text());
    return title;
}

} // namespace

// The session pointer goes to the base and is asked for the table at every call, so one function
// object follows the session when its table changes.
FieldFunction::FieldFunction(SessionReader* session, bool rows, bool changes)
    : SessionReaderFunction(session), rows_(rows), changes_(changes) {}

void FieldFunction::Declare(const char* name, const char* signature, const char* help) {
    // Without a signature the name and help are set directly and no signature text is given here.
    // The two functions that do so, DelField and GetFieldNr, name their parameters in
    // AddParameter; the others write the names into the signature and leave the parameter names
    // empty.
    if (signature)
        SetTexts(name, signature, help);
    else {
        name_ = name;
        help_ = help;
    }
    AddCategory(Category(kCategoryStrings));
    AddCategory(Category(kCategoryTextfields));
    AddCategory(Category(rows_ ? kCategoryRow : kCategoryColumn));
}

KTableInfo& FieldFunction::Table() const {
    // A missing session and a session without the table end in the same error, so callers can use
    // the returned reference without a test of their own.
    KTableInfo* table = reader ? reader->GetTableInfo(rows_) : nullptr;
    if (!table) ThrowUndefinedReference();
    return *table;
}

int FieldFunction::Count() const {
    return rows_ ? reader->RowCount() : reader->ColumnCount();
}

std::size_t FieldFunction::Entry(int n) const {
    const auto count = static_cast<std::uint32_t>(Count());
    return rows_ ? RowIndex(n, count) : ColumnIndex(n, count);
}

void FieldFunction::AddUsedVariables(VariableList& list) const {
    const KTableInfo* table = reader ? reader->GetTableInfo(rows_) : nullptr;
    // One item is added even when there is no table; its variable is then null. This runs outside
    // Compute and must not throw for a missing table as Table() does.
    list.push_back({table ? table->GetVariable() : nullptr, 0});
}

void FieldFunction::AddAssignedVariables(VariableList& list) const {
    // A changing function lists the same variable as used and as assigned, since it works on the
    // table already there and doesn't replace it.
    if (changes_) AddUsedVariables(list);
}

FieldValueFunction::FieldValueFunction(SessionReader* session, bool rows)
    : FieldFunction(session, rows, false) {
    const std::string name = Named(rows, "GetField");
    Declare(name.c_str(), ("string " + name + "(integer colnr, integer fieldnr)").c_str(),
            rows ? "Gets a row information field" : "Gets a column information field");
    SetReturnType<std::string>();
    AddParameter(GetType<int>(), "");
    AddParameter(GetType<int>(), "");
}

// The entry number is checked and may raise the range error; the field number isn't.
// RowGetField(2, 0) thus gives the internal field's text for row 2.
void FieldValueFunction::Compute(KObject& result, ArgumentList& a) {
    const int f = Arg<int>(a, 1);
    const std::size_t entry = Entry(Arg<int>(a, 0));
    const KTableInfo& table = Table();
    Result<std::string>(result) = ValueOf(FieldOrInternal(table, f), entry);
}

FieldToVectorFunction::FieldToVectorFunction(SessionReader* session, bool rows)
    : FieldFunction(session, rows, false) {
    // The parameter shown as 'colnr' is a field number in both forms, not a column.
    const std::string name = Named(rows, "FieldToVector");
    Declare(name.c_str(), ("VECTOR " + name + "(integer colnr)").c_str(),
            rows ? "Return a vector containing the order of a row textfield nuimber 'colnr'."
                 : "Return a vector containing the order of a column textfield number 'colnr'.");
    SetReturnType<RefTable>();
    AddParameter(GetType<int>(), "");
}

// Sorts the entry numbers by their texts, then inverts that order into ranks. Values "c", "a", "b"
// give the order 1, 2, 0 and so the vector 2, 0, 1: entry 0 comes last, entry 1 first.
void FieldToVectorFunction::Compute(KObject& result, ArgumentList& a) {
    const int f = Arg<int>(a, 0);
    const KTableInfo& table = Table();
    RefTable& r = Result<RefTable>(result);
    const TableField& field = FieldOrInternal(table, f);
    // Sized by the table's entries and not by the field's values, so that entries without a value
    // get a rank too. They compare as empty texts and come before all others, in entry order.
    std::vector<std::uint32_t> order(table.Count());
    std::iota(order.begin(), order.end(), 0u);
    // std::string compares bytes as unsigned characters: upper case before lower case, ties by entry.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t x, std::uint32_t y) { return ValueOf(field, x) < ValueOf(field, y); });
    r.Clear();
    r.Resize(order.size());
    // The order holds each entry once, so every element of the vector is written exactly once. A
    // float holds whole numbers exactly up to 16777216, which bounds the ranks that stay distinct.
    for (std::size_t p = 0; p < order.size(); ++p)
        r.Set(order[p], static_cast<float>(p), 0.0f);
}

DeleteFieldFunction::DeleteFieldFunction(SessionReader* session, bool rows)
    : FieldFunction(session, rows, true) {
    Declare(Named(rows, "DelField").c_str(), nullptr,
            rows ? "Deletes a row information field" : "Deletes a column information field");
    SetReturnType<int>();
    AddParameter(GetType<int>(), "nr");
}

void DeleteFieldFunction::Compute(KObject& result, ArgumentList& a) {
    const int nr = Arg<int>(a, 0);
    int& r = Result<int>(result);
    // Script number 1 is index 0 in the table. The result is what the table's DeleteField returns,
    // not a count taken here.
    r = Table().DeleteField(nr - 1);
}

AddFieldFunction::AddFieldFunction(SessionReader* session, bool rows) : FieldFunction(session, rows, true) {
    const std::string name = Named(rows, "AddField");
    Declare(name.c_str(), ("integer " + name + "(string fieldtitle)").c_str(),
            rows ? "Adds a new row information field" : "Adds a new column information field");
    SetReturnType<int>();
    AddParameter(GetType<std::string>(), "");
}

void AddFieldFunction::Compute(KObject& result, ArgumentList& a) {
    // The title is tested before the table is touched, so a refused title adds no field.
    const std::string& title = TitleThatShows(Arg<std::string>(a, 0));
    int& r = Result<int>(result);
    r = Table().AddField(title);
}

FieldTitleFunction::FieldTitleFunction(SessionReader* session, bool rows)
    : FieldFunction(session, rows, false) {
    const std::string name = Named(rows, "GetFieldTitle");
    Declare(name.c_str(), ("string " + name + "(integer colnr)").c_str(),
            rows ? "Gets the title of a row information field"
                 : "Gets the title of a column information field");
    SetReturnType<std::string>();
    AddParameter(GetType<int>(), "");
}

void FieldTitleFunction::Compute(KObject& result, ArgumentList& a) {
    const int f = Arg<int>(a, 0);
    const KTableInfo& table = Table();
    // Reads by the same fallback as the field values, so a number that gives the internal field's
    // texts in GetField gives that field's title here.
    Result<std::string>(result) = FieldOrInternal(table, f).title;
}

SetFieldFunction::SetFieldFunction(SessionReader* session, bool rows) : FieldFunction(session, rows, true) {
    const std::string name = Named(rows, "SetField");
    // In the call, 'i' is the row or column and 'j' the field, as Compute reads them.
    const std::string help = std::string("Fills the ") + Axis(rows) +
                             " information field 'j' and fieldnumber 'i' with string 's'.";
    Declare(name.c_str(), (name + "(integer 'i',integer 'j',string 's')").c_str(), help.c_str());
    SetReturnType<int>();
    AddParameter(GetType<int>(), "");
    AddParameter(GetType<int>(), "");
    AddParameter(GetType<std::string>(), "");
}

// SetField(4, 2, "x") writes entry index 3 of field index 1. The entry and the field are both
// checked before the write, so a call that fails on either changes nothing. No result is written.
void SetFieldFunction::Compute(KObject&, ArgumentList& a) {
    const int j = Arg<int>(a, 1);
    const std::size_t entry = Entry(Arg<int>(a, 0));
    KTableInfo& table = Table();
    // Field 0, which GetField accepts, is refused here: the internal field can be read but not
    // written through this function.
    if (j < 1 || j > table.GetFieldCount()) throw WriteInternalField();
    const std::string& s = Arg<std::string>(a, 2);
    table.SetValue(j - 1, entry, s);
    // Comes after the write, so a call stopped by one of the tests above doesn't mark the table as
    // changed.
    table.SetChanged(true);
}

FieldCountFunction::FieldCountFunction(SessionReader* session, bool rows)
    : FieldFunction(session, rows, false) {
    const std::string name = Named(rows, "GetFieldCount");
    // The column form shares the row form's help text.
    Declare(name.c_str(), ("integer " + name + "()").c_str(), "Returns the number of row information fields");
    SetReturnType<int>();
}

void FieldCountFunction::Compute(KObject& result, ArgumentList&) {
    int& r = Result<int>(result);
    // The internal field has no number in 1 .. F and isn't part of this count; the result is also
    // the highest field number that SetField and SetTitle accept.
    r = Table().GetFieldCount();
}

FieldNumberFunction::FieldNumberFunction(SessionReader* session, bool rows)
    : FieldFunction(session, rows, false) {
    Declare(Named(rows, "GetFieldNr").c_str(), nullptr,
            rows ? "Returns the number of row information field with title 't'"
                 : "Returns the number of column information field with title 't'");
    SetReturnType<int>();
    AddParameter(GetRefType<std::string>(), "t");
}

void FieldNumberFunction::Compute(KObject& result, ArgumentList& a) {
    const std::string& t = Arg<std::string>(a, 0);
    int& r = Result<int>(result);
    const KTableInfo& table = Table();
    // Searches from the last field down and stops at the first match: with titles "A", "B", "A",
    // asking for "A" gives 3. The comparison is exact, so case and blanks count.
    for (int f = table.GetFieldCount(); f >= 1; --f)
        if (table.GetField(f - 1).title == t) {
            r = f;
            return;
        }
}

SetKeyFunction::SetKeyFunction(SessionReader* session, bool rows) : FieldFunction(session, rows, true) {
    const std::string name = Named(rows, "SetKeyField");
    const std::string help =
        std::string("Sets the key field of the ") + Axis(rows) + " information fields (zero=internal field)";
    Declare(name.c_str(), (name + "(integer f)").c_str(), help.c_str());
    SetReturnType<int>();
    AddParameter(GetType<int>(), "");
}

void SetKeyFunction::Compute(KObject&, ArgumentList& a) {
    const int f = Arg<int>(a, 0);
    KTableInfo& table = Table();
    // The lower bound is 0 and not 1 as in SetTitle, because 0 is the valid choice of the internal
    // field. It reaches the table as index -1, and field 1 as index 0.
    if (f < 0 || f > table.GetFieldCount()) InvalidFieldNumber();
    table.SetKeyField(f - 1);
}

GetKeyFunction::GetKeyFunction(SessionReader* session, bool rows) : FieldFunction(session, rows, false) {
    const std::string name = Named(rows, "GetKeyField");
    const std::string help = std::string("Returns the key field in the ") + Axis(rows) +
                             " information fields (zero=internal field)";
    Declare(name.c_str(), ("integer " + name + "()").c_str(), help.c_str());
    SetReturnType<int>();
}

void GetKeyFunction::Compute(KObject& result, ArgumentList&) {
    int& r = Result<int>(result);
    const KTableInfo& table = Table();
    const int key = table.GetKeyFieldIndex();
    // The reverse of SetKeyField: index 4 of 5 fields gives 5, and -1 gives 0. An index at or past
    // the field count also reads as 0, so the result always names a field that exists or the
    // internal one.
    r = key >= 0 && key < table.GetFieldCount() ? key + 1 : 0;
}

SetTitleFunction::SetTitleFunction(SessionReader* session, bool rows) : FieldFunction(session, rows, true) {
    const std::string name = Named(rows, "SetTitle");
    const std::string help = std::string("Sets the title of a ") + Axis(rows) + " information fields.";
    Declare(name.c_str(), (name + "(integer f,string title)").c_str(), help.c_str());
    SetReturnType<int>();
    AddParameter(GetType<int>(), "");
    AddParameter(GetType<std::string>(), "");
}

void SetTitleFunction::Compute(KObject&, ArgumentList& a) {
    const int f = Arg<int>(a, 0);
    KTableInfo& table = Table();
    // The number is tested before the title, so a call with both wrong reports the field number.
    // Field 0 is refused: the internal field's title can't be set here.
    if (f < 1 || f > table.GetFieldCount()) InvalidFieldNumber();
    const std::string& title = TitleThatShows(Arg<std::string>(a, 1));
    table.SetFieldTitle(f - 1, title);
}

// Times exist for columns only, so the class fixes the column form itself and has no row twin
// through FieldForm. Being a changing function, it also lists the column table's variable as
// assigned.
KColSetTimeField::KColSetTimeField(SessionReader* session) : FieldFunction(session, false, true) {
    Declare("ColSetTime", "ColSetTime(integer 'colnr',integer 'sec')",
            "Sets the column time field 'colnr' to 'sec' seconds.");
    SetReturnType<int>();
    AddParameter(GetType<int>(), "");
    AddParameter(GetType<int>(), "");
}

void KColSetTimeField::Compute(KObject&, ArgumentList& a) {
    // The column number is checked against the session's column count before the table is asked
    // for; the seconds go on as given, negative ones included.
    const std::size_t column = Entry(Arg<int>(a, 0));
    const int seconds = Arg<int>(a, 1);
    Table().SetTime(column, seconds);
}

KColGetTimeField::KColGetTimeField(SessionReader* session) : FieldFunction(session, false, false) {
    Declare("ColGetTime", "integer ColGetTime(integer 'colnr')",
            "Returns the time value for column 'colnr'.");
    SetReturnType<int>();
    AddParameter(GetType<int>(), "");
}

void KColGetTimeField::Compute(KObject& result, ArgumentList& a) {
    // Takes the same 1-based column number as ColSetTime and raises the same range error, so a
    // time is read back with the number it was set by.
    const std::size_t column = Entry(Arg<int>(a, 0));
    int& r = Result<int>(result);
    r = Table().GetTime(column);
}

// Each form is an object of its own that keeps the session pointer. Row and column forms don't
// alternate regularly: the titles and GetFieldNr put the column form first, the key functions the
// row form. Add a new function with care for this order.
void RegisterInformationFieldFunctions(FunctionTable& table, SessionReader* session) {
    table.Add(std::make_shared<KRowFieldNr>(session));
    table.Add(std::make_shared<KColFieldNr>(session));
    table.Add(std::make_shared<KColSetTimeField>(session));
    table.Add(std::make_shared<KColGetTimeField>(session));
    table.Add(std::make_shared<KRowAddField>(session));
    table.Add(std::make_shared<KRowCountField>(session));
    table.Add(std::make_shared<KRowGetFieldTitle>(session));
    table.Add(std::make_shared<KRowSetFieldNrItem>(session));
    table.Add(std::make_shared<KColAddField>(session));
    table.Add(std::make_shared<KColCountField>(session));
    table.Add(std::make_shared<KColGetFieldTitle>(session));
    table.Add(std::make_shared<KColSetFieldNrItem>(session));
    table.Add(std::make_shared<KRowSetKey>(session));
    table.Add(std::make_shared<KRowGetKey>(session));
    table.Add(std::make_shared<KColSetKey>(session));
    table.Add(std::make_shared<KColGetKey>(session));
    table.Add(std::make_shared<KColSetTitle>(session));
    table.Add(std::make_shared<KRowSetTitle>(session));
    table.Add(std::make_shared<KRowDelField>(session));
    table.Add(std::make_shared<KColDelField>(session));
    table.Add(std::make_shared<KColGetFieldNr>(session));
    table.Add(std::make_shared<KRowGetFieldNr>(session));
}

// A call of its own, so that this pair can take another place in the table than the functions
// above.
void RegisterFieldVectorFunctions(FunctionTable& table, SessionReader* session) {
    table.Add(std::make_shared<KColFieldToVec>(session));
    table.Add(std::make_shared<KRowFieldToVec>(session));
}

} // namespace script
