// The subset and selection script functions: making a subset from queries and the complete set, reading a
// subset's size, members and queries, and reading, setting and clearing the row and column selections.
//
// Entry numbers count from 1; a number outside the subset's list or the session's table raises the row
// or column range error.
#pragma once

#include "script/core/calculator.h"
#include "script/core/function.h"
#include "script/core/function_table.h"

namespace session {
class KSelection;
class Session;
} // namespace session

namespace script {

// "MakeSubset"(dest, parent, row, col): dest becomes the entries of parent that the queries accept.
class KMakeSubset : public KFunction {
public:
    KMakeSubset();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "MakeCompleteSet"(c, s): every present row and column of the session, in order.
class KCompleteSubset : public KFunction {
public:
    KCompleteSubset();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "RowGetCount"(s), "ColGetCount"(s): the lengths of a subset's lists.
class SubsetCountFunction : public KFunction {
public:
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    explicit SubsetCountFunction(bool rows);

private:
    bool rows_;
};
class KRowCountSubset : public SubsetCountFunction {
public:
    KRowCountSubset() : SubsetCountFunction(true) {}
};
class KColCountSubset : public SubsetCountFunction {
public:
    KColCountSubset() : SubsetCountFunction(false) {}
};

// "RowGetQuery"(s), "ColGetQuery"(s): copies of a subset's queries.
class SubsetQueryFunction : public KFunction {
public:
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    explicit SubsetQueryFunction(bool rows);

private:
    bool rows_;
};
class KRowSubsetGetQuery : public SubsetQueryFunction {
public:
    KRowSubsetGetQuery() : SubsetQueryFunction(true) {}
};
class KColSubsetGetQuery : public SubsetQueryFunction {
public:
    KColSubsetGetQuery() : SubsetQueryFunction(false) {}
};

// "GetSubsetRow"(s, i), "GetSubsetCol"(s, i): the session number of the i-th entry of the subset's list.
class SubsetEntryFunction : public KFunction {
public:
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    explicit SubsetEntryFunction(bool rows);

private:
    bool rows_;
};
class KRowGetSubset : public SubsetEntryFunction {
public:
    KRowGetSubset() : SubsetEntryFunction(true) {}
};
class KColGetSubset : public SubsetEntryFunction {
public:
    KColGetSubset() : SubsetEntryFunction(false) {}
};

// The base of the selection functions: the session's row or column selection and its variable.
class SelectionFunction : public SessionReaderFunction {
public:
    void AddAssignedVariables(VariableList& list) const override;
    void AddUsedVariables(VariableList& list) const override;

protected:
    SelectionFunction(SessionReader* session, bool rows, bool assigns, bool uses);
    session::KSelection& Selection() const;
    // Entry number n (from 1) of the selection; the range error unless 1 <= n <= its size.
    std::size_t Entry(int n) const;
    bool rows_;

private:
    void AddSelectionVariable(VariableList& list) const;
    bool assigns_;
    bool uses_;
};

// "InitializeRowSelection"(s), "InitializeColSelection"(s): no query, nothing selected or touched.
class InitSelectFunction : public SelectionFunction {
public:
    InitSelectFunction(SessionReader* session, bool rows);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "RowGetSel"(n), "ColGetSel"(n).
class GetSelectFunction : public SelectionFunction {
public:
    GetSelectFunction(SessionReader* session, bool rows);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "RowSetSel"(n, state): toggles entry n unless its flag equals the low byte of state, then commits.
class SetSelectFunction : public SelectionFunction {
public:
    SetSelectFunction(SessionReader* session, bool rows);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "RowSetSel"(q): the selection by the query (replacing the old one), or cleared for an empty query.
class EvalSelectFunction : public SelectionFunction {
public:
    EvalSelectFunction(SessionReader* session, bool rows);
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "RowGetSelQuery"(), "ColGetSelQuery"(): a copy of the selection's query.
class GetSelQueryFunction : public SelectionFunction {
public:
    GetSelQueryFunction(SessionReader* session, bool rows);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// The row and column forms by their names.
template <class Base, bool Rows> class SelectionForm : public Base {
public:
    explicit SelectionForm(SessionReader* session) : Base(session, Rows) {}
};
using KInitRowSelect = SelectionForm<InitSelectFunction, true>;
using KInitColSelect = SelectionForm<InitSelectFunction, false>;
using KRowGetSelect = SelectionForm<GetSelectFunction, true>;
using KColGetSelect = SelectionForm<GetSelectFunction, false>;
using KRowSetSelect = SelectionForm<SetSelectFunction, true>;
using KColSetSelect = SelectionForm<SetSelectFunction, false>;
using KRowEvalSelect = SelectionForm<EvalSelectFunction, true>;
using KColEvalSelect = SelectionForm<EvalSelectFunction, false>;
using RowGetSelQuery = SelectionForm<GetSelQueryFunction, true>;
using ColGetSelQuery = SelectionForm<GetSelQueryFunction, false>;

// "RowSetSel"(n, state), "ColSetSel", "RowGetSel", "ColGetSel", "RowGetSelQuery", "ColGetSelQuery",
// "RowGetCount"(s), "ColGetCount"(s), "GetSubsetRow", "GetSubsetCol", "ColGetQuery", "RowGetQuery".
void RegisterSelectionSubsetFunctions(FunctionTable& table, SessionReader* session);
// "RowSetSel"(q), "ColSetSel"(q) (at the end of the query functions).
void RegisterQuerySelectionFunctions(FunctionTable& table, SessionReader* session);

} // namespace script
