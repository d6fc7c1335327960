// The script functions on the session as a whole and on its rows and columns: creating the session,
// counting, initialising the information fields, adding rows and columns, and finding entries by key.
//
// A function that changes the shape of the session declares the session variable as assigned, so that
// everything built on the session runs again after it; one that reads the tables declares it as used.
#pragma once

#include "script/core/function.h"
#include "script/core/function_table.h"

namespace session {
class Session;
} // namespace session

namespace script {

// "CreateSession"(rows, column, rowname, colname): both tables get their entry counts and names.
class KStartSession : public KSessionFunction {
public:
    explicit KStartSession(session::Session* session);
    void Compute(KObject& result, ArgumentList& arguments) override;
    void AddAssignedVariables(VariableList& list) const override;
};

// "RowGetCount"() and "ColGetCount"(): the entry counts of the session's tables.
class KCountEntries : public KSessionFunction {
public:
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    KCountEntries(session::Session* session, bool rows);

private:
    bool rows_;
};
class KCountRow : public KCountEntries {
public:
    explicit KCountRow(session::Session* sessionIn) : KCountEntries(sessionIn, true) {}
};
class KCountCol : public KCountEntries {
public:
    explicit KCountCol(session::Session* sessionIn) : KCountEntries(sessionIn, false) {}
};

// "InitializeFields"(fields, session): every information field of the table removed, its times 0; the
// session argument only orders the program after the session's creation.
class KInitializeFields : public KFunction {
public:
    KInitializeFields();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// The links to the database program's characters and entries: accepted and without effect.
class LinkCharToSelvo : public KFunction {
public:
    LinkCharToSelvo();
    void Compute(KObject&, ArgumentList&) override {}
};
class LinkEntryToSelvo : public KFunction {
public:
    LinkEntryToSelvo();
    void Compute(KObject&, ArgumentList&) override {}
};

// "RowAdd"(i) and "ColAdd"(i): i new entries at the end of the session; a count of 0 or below adds
// nothing, and a table may not grow beyond the largest a session document can hold.
class KAddEntries : public KSessionFunction {
public:
    void Compute(KObject& result, ArgumentList& arguments) override;
    void AddAssignedVariables(VariableList& list) const override;
    void AddUsedVariables(VariableList& list) const override;

protected:
    KAddEntries(session::Session* session, bool rows);

private:
    bool rows_;
};
class KAddRow : public KAddEntries {
public:
    explicit KAddRow(session::Session* sessionIn) : KAddEntries(sessionIn, true) {}
};
class KAddCol : public KAddEntries {
public:
    explicit KAddCol(session::Session* sessionIn) : KAddEntries(sessionIn, false) {}
};

// "RemoveRow"(i, ...) and "RemoveColumn"(i, ...): takes the entries numbered i (from 1) out of the session's
// complete set, and so out of every subset made from it. Their numbers, values and fields stay, so that
// layers, groupings and stored programs keep their indices. A number outside the table raises the range
// error and removes nothing.
class KRemoveEntries : public KSessionFunction {
public:
    void Compute(KObject& result, ArgumentList& arguments) override;
    void AddAssignedVariables(VariableList& list) const override;
    void AddUsedVariables(VariableList& list) const override;

protected:
    KRemoveEntries(session::Session* session, bool rows);

private:
    bool rows_;
};
class KRemoveRow : public KRemoveEntries {
public:
    explicit KRemoveRow(session::Session* sessionIn) : KRemoveEntries(sessionIn, true) {}
};
class KRemoveCol : public KRemoveEntries {
public:
    explicit KRemoveCol(session::Session* sessionIn) : KRemoveEntries(sessionIn, false) {}
};

// "CheckRowIndex", "CheckColIndex" (0 for an unknown key), "RowIndex", "ColIndex" (KKeyNotFound): the
// number (from 1) of the entry whose key field holds exactly the text.
class KEntryIndex : public KSessionFunction {
public:
    void Compute(KObject& result, ArgumentList& arguments) override;
    void AddUsedVariables(VariableList& list) const override;

protected:
    KEntryIndex(session::Session* session, bool rows, bool required);

private:
    bool rows_;
    bool required_;
};
class KChGetRowIndex : public KEntryIndex {
public:
    explicit KChGetRowIndex(session::Session* sessionIn) : KEntryIndex(sessionIn, true, false) {}
};
class KChGetColIndex : public KEntryIndex {
public:
    explicit KChGetColIndex(session::Session* sessionIn) : KEntryIndex(sessionIn, false, false) {}
};
class KGetRowIndex : public KEntryIndex {
public:
    explicit KGetRowIndex(session::Session* sessionIn) : KEntryIndex(sessionIn, true, true) {}
};
class KGetColIndex : public KEntryIndex {
public:
    explicit KGetColIndex(session::Session* sessionIn) : KEntryIndex(sessionIn, false, true) {}
};

// "RowIndex", "ColIndex", "CheckRowIndex", "CheckColIndex", "ColAdd", "RowAdd", "RemoveRow", "RemoveColumn" (the start of the block of
// rows, columns and import).
void RegisterRowColumnFunctions(FunctionTable& table, session::Session* session);
// "RowGetCount", "ColGetCount" of the session (among the layer functions).
void RegisterSessionCountFunctions(FunctionTable& table, session::Session* session);
// "InitializeFields", "MakeCompleteSet", "MakeSubset", "CreateSession", "InitializeRowSelection",
// "InitializeColSelection", "LinkEntryToSelvo", "LinkCharToSelvo" (the user scope's session block).
void RegisterSessionConstructionFunctions(FunctionTable& table, session::Session* session);

} // namespace script
