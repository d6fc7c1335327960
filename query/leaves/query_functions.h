// The script functions that build, combine and ask queries, and their registration.
#pragma once

#include <string_view>

#include "query/trivial_query.h"
#include "script/core/function.h"
#include "script/core/function_table.h"

namespace script {

// "RowValueQuery", "ColumnValueQuery", "RowErrorQuery", "ColumnErrorQuery": a range query; 'mis' is taken
// as an unsigned count, so -1 allows every mismatch.
class KRangeQueryFunc : public KFunction {
public:
    KRangeQueryFunc(bool rows, bool errors);
    void Compute(KObject& result, ArgumentList& arguments) override;

private:
    bool rows_;
    bool errors_;
};
class KRowValueQuery : public KRangeQueryFunc {
public:
    KRowValueQuery() : KRangeQueryFunc(true, false) {}
};
class KColValueQuery : public KRangeQueryFunc {
public:
    KColValueQuery() : KRangeQueryFunc(false, false) {}
};
class KRowErrorQuery : public KRangeQueryFunc {
public:
    KRowErrorQuery() : KRangeQueryFunc(true, true) {}
};
class KColErrorQuery : public KRangeQueryFunc {
public:
    KColErrorQuery() : KRangeQueryFunc(false, true) {}
};

// "RowPatternQuery", "ColPatternQuery": a pattern query over copies of the two vectors.
class KPatternQueryFunc : public KFunction {
public:
    explicit KPatternQueryFunc(bool rows);
    void Compute(KObject& result, ArgumentList& arguments) override;

private:
    bool rows_;
};
class KRowPatternQuery : public KPatternQueryFunc {
public:
    KRowPatternQuery() : KPatternQueryFunc(true) {}
};
class KColPatternQuery : public KPatternQueryFunc {
public:
    KColPatternQuery() : KPatternQueryFunc(false) {}
};

// "RowLfcQuery" (limit as a percentage) and "ColLfcQuery" (limit as a fraction): fitted fold-change queries.
class KLfcQueryFunc : public KFunction {
public:
    explicit KLfcQueryFunc(bool rows);
    void Compute(KObject& result, ArgumentList& arguments) override;

private:
    bool rows_;
};
class KRowLfcQuery : public KLfcQueryFunc {
public:
    KRowLfcQuery() : KLfcQueryFunc(true) {}
};
class KColLfcQuery : public KLfcQueryFunc {
public:
    KColLfcQuery() : KLfcQueryFunc(false) {}
};

// "StringQuery" and "StringRegularQuery": field 'table' counts from 1, 0 meaning every field. A regular
// expression that does not compile raises KError naming it.
class KStringQueryFunc : public KFunction {
public:
    explicit KStringQueryFunc(bool regex);
    void Compute(KObject& result, ArgumentList& arguments) override;

private:
    bool regex_;
};
class KStringQuery : public KStringQueryFunc {
public:
    KStringQuery() : KStringQueryFunc(false) {}
};
class KStringRegularQuery : public KStringQueryFunc {
public:
    KStringRegularQuery() : KStringQueryFunc(true) {}
};

// "SetQuery(integer rownr, ...)": the entries listed, counted from 1.
class KSetQuery : public SessionReaderFunction {
public:
    explicit KSetQuery(SessionReader* session);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "SetQuery(integer rows[])": the entries in the array, counted from 1.
class KArraySetQuery : public SessionReaderFunction {
public:
    explicit KArraySetQuery(SessionReader* session);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "and", "or", "xor", "not": a new operator node over copies of the operands, built again on every
// evaluation so that a recalculated program follows its operands.
class KQueryOperator : public KFunction {
public:
    enum class Op { And, Or, Xor, Not };
    explicit KQueryOperator(Op op);
    void Compute(KObject& result, ArgumentList& arguments) override;

private:
    Op op_;
};
class KQueryAnd : public KQueryOperator {
public:
    KQueryAnd() : KQueryOperator(Op::And) {}
};
class KQueryOr : public KQueryOperator {
public:
    KQueryOr() : KQueryOperator(Op::Or) {}
};
class KQueryXor : public KQueryOperator {
public:
    KQueryXor() : KQueryOperator(Op::Xor) {}
};
class KQueryNot : public KQueryOperator {
public:
    KQueryNot() : KQueryOperator(Op::Not) {}
};

// "EvaluateQuery": whether entry n (counted from 0) is selected; false for an empty query.
class KQuery2Bool : public KFunction {
public:
    KQuery2Bool();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// Adds the eighteen query functions to the table, in the order of the list above; the SetQuery
// functions keep the session.
void RegisterQueryFunctions(FunctionTable& table, SessionReader* session);

// The function whose name and report template a leaf query prints itself with ("TrivialQuery",
// "RowValueQuery", ...). The name must be one of the leaf-building functions.
const KFunction& QueryFunctionPrototype(std::string_view name);

} // namespace script

class KStreamFunction;
// A leaf printed through the query function registered under that name.
std::ostream& PrintStreamCall(std::ostream& os, std::string_view functionName, const KStreamFunction& args);
