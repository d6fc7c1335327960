// The information-field script functions of the rows and the columns: field values, titles, counts, the
// key field, a field as a rank vector, and the column times.
//
// Entries and fields count from 1; field 0 stands for the internal field (the entries' own names). Every
// function declares the variable that holds its table as used, and the ones that change the table declare
// it as assigned, so that programs that change a table run before the programs that read it.
#pragma once

#include "script/core/calculator.h"
#include "script/core/function.h"
#include "script/core/function_table.h"

namespace session {
class KTableInfo;
} // namespace session

namespace script {

class FieldFunction : public SessionReaderFunction {
public:
    void AddUsedVariables(VariableList& list) const override;
    void AddAssignedVariables(VariableList& list) const override;

protected:
    FieldFunction(SessionReader* session, bool rows, bool changes);
    // The row or column table; "Accessing undefined reference!" while the session has none.
    session::KTableInfo& Table() const;
    // The number of rows or columns of the session.
    int Count() const;
    // Entry number n (from 1) as an index; the row or column range error unless 1 <= n <= Count.
    std::size_t Entry(int n) const;
    // Declares the fixed texts and categories "Strings" > "Textfields" > "Row" (or "Column").
    void Declare(const char* name, const char* signature, const char* help);

    bool rows_;

private:
    bool changes_;
};

// "RowGetField"(n, f): the value of field f for entry n; any f outside 1 .. F reads the internal field.
class FieldValueFunction : public FieldFunction {
public:
    FieldValueFunction(SessionReader* session, bool rows);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "RowFieldToVector"(f): every entry's rank (from 0) in a stable byte-wise ordering of the field.
class FieldToVectorFunction : public FieldFunction {
public:
    FieldToVectorFunction(SessionReader* session, bool rows);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "RowDelField"(nr): the number of fields left.
class DeleteFieldFunction : public FieldFunction {
public:
    DeleteFieldFunction(SessionReader* session, bool rows);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "RowAddField"(title): the number of the new, empty field.
class AddFieldFunction : public FieldFunction {
public:
    AddFieldFunction(SessionReader* session, bool rows);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "RowGetFieldTitle"(f): the internal field's title for any f outside 1 .. F.
class FieldTitleFunction : public FieldFunction {
public:
    FieldTitleFunction(SessionReader* session, bool rows);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "RowSetField"(i, j, s): WriteInternalField for a field outside 1 .. F.
class SetFieldFunction : public FieldFunction {
public:
    SetFieldFunction(SessionReader* session, bool rows);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "RowGetFieldCount"().
class FieldCountFunction : public FieldFunction {
public:
    FieldCountFunction(SessionReader* session, bool rows);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "RowGetFieldNr"(t): the last field titled t, 0 when none.
class FieldNumberFunction : public FieldFunction {
public:
    FieldNumberFunction(SessionReader* session, bool rows);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "RowSetKeyField"(f): 0 makes the internal field the key.
class SetKeyFunction : public FieldFunction {
public:
    SetKeyFunction(SessionReader* session, bool rows);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "RowGetKeyField"(): 0 for the internal field.
class GetKeyFunction : public FieldFunction {
public:
    GetKeyFunction(SessionReader* session, bool rows);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "RowSetTitle"(f, title).
class SetTitleFunction : public FieldFunction {
public:
    SetTitleFunction(SessionReader* session, bool rows);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// The row form and the column form of one function.
template <class Base, bool Rows> class FieldForm : public Base {
public:
    explicit FieldForm(SessionReader* session) : Base(session, Rows) {}
};
using KRowFieldNr = FieldForm<FieldValueFunction, true>;
using KColFieldNr = FieldForm<FieldValueFunction, false>;
using KRowFieldToVec = FieldForm<FieldToVectorFunction, true>;
using KColFieldToVec = FieldForm<FieldToVectorFunction, false>;
using KRowDelField = FieldForm<DeleteFieldFunction, true>;
using KColDelField = FieldForm<DeleteFieldFunction, false>;
using KRowAddField = FieldForm<AddFieldFunction, true>;
using KColAddField = FieldForm<AddFieldFunction, false>;
using KRowGetFieldTitle = FieldForm<FieldTitleFunction, true>;
using KColGetFieldTitle = FieldForm<FieldTitleFunction, false>;
using KRowSetFieldNrItem = FieldForm<SetFieldFunction, true>;
using KColSetFieldNrItem = FieldForm<SetFieldFunction, false>;
using KRowCountField = FieldForm<FieldCountFunction, true>;
using KColCountField = FieldForm<FieldCountFunction, false>;
using KRowGetFieldNr = FieldForm<FieldNumberFunction, true>;
using KColGetFieldNr = FieldForm<FieldNumberFunction, false>;
using KRowSetKey = FieldForm<SetKeyFunction, true>;
using KColSetKey = FieldForm<SetKeyFunction, false>;
using KRowGetKey = FieldForm<GetKeyFunction, true>;
using KColGetKey = FieldForm<GetKeyFunction, false>;
using KRowSetTitle = FieldForm<SetTitleFunction, true>;
using KColSetTitle = FieldForm<SetTitleFunction, false>;

// "ColSetTime"(c, sec).
class KColSetTimeField : public FieldFunction {
public:
    explicit KColSetTimeField(SessionReader* session);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "ColGetTime"(c): the column's time in seconds.
class KColGetTimeField : public FieldFunction {
public:
    explicit KColGetTimeField(SessionReader* session);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// The twenty-two field functions in their registration order, "RowGetField" to "RowGetFieldNr".
void RegisterInformationFieldFunctions(FunctionTable& table, SessionReader* session);
// "ColFieldToVector", "RowFieldToVector".
void RegisterFieldVectorFunctions(FunctionTable& table, SessionReader* session);

} // namespace script
