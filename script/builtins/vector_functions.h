// The vector script functions: element-wise functions, Average, Max and Min, the constructors and editors
// of vectors, and the ranking queries Max_Elements and Min_Elements.
//
// Vectors are read by the vector rule: one element stands for itself at every position, a position
// beyond the end is absent; several vectors in step walk as many positions as the shortest one that is
// not a single element. Absent measurements (error below 0, or NaN) never enter a sum or a comparison:
// a position where no operand is present gives an absent element, and the ranking queries pass absent
// positions over.
#pragma once

#include <cstdint>
#include <string>

#include "script/core/function.h"
#include "script/core/function_table.h"
#include "script/core/ref_table.h"

namespace script {

// The walked length of several vectors in step (see above).
std::size_t WalkedLength(std::initializer_list<const RefTable*> vectors);

// One element rule applied to every position of one vector; one element gives one element.
class TableUnaryFunction : public KFunction {
public:
    using Operation = KElement (*)(const KElement&);
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    TableUnaryFunction(const char* name, const char* signature, const char* help, Operation op);

private:
    Operation op_;
};

class KTableUnaryPlus : public TableUnaryFunction {
public:
    KTableUnaryPlus();
};
class KTableUnaryMinus : public TableUnaryFunction {
public:
    KTableUnaryMinus();
};
class KTableAbs : public TableUnaryFunction {
public:
    KTableAbs();
};
// The sign of each present value (-1, 0 or 1) with error 0; absent stays absent.
class KTableSign : public TableUnaryFunction {
public:
    KTableSign();
};
class KTableLog : public TableUnaryFunction {
public:
    KTableLog();
};
class KTableExp : public TableUnaryFunction {
public:
    KTableExp();
};
// The errors of the present elements as values (error 0).
class KErrorVec : public TableUnaryFunction {
public:
    KErrorVec();
};

// "vector a ^ float b".
class KTablePower : public KFunction {
public:
    KTablePower();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "Average": the mean of the present values per position, error sqrt(Σ(e² + (v - mean)²)) / k.
class KTableAvg : public KFunction {
public:
    KTableAvg();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "Max" and "Min": the extreme present value per position with error 0.
class KTableExtreme : public KFunction {
public:
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    explicit KTableExtreme(bool maximum);

private:
    bool maximum_;
};
class KTableMax : public KTableExtreme {
public:
    KTableMax() : KTableExtreme(true) {}
};
class KTableMin : public KTableExtreme {
public:
    KTableMin() : KTableExtreme(false) {}
};

// "MakeVector": (value, error) pairs; an odd last argument is a value with error 0.
class KMakeTable : public KFunction {
public:
    KMakeTable();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "SetVectorValue": position index (from 1) of the caller's vector; a shorter vector grows with absent
// elements; an index below 1 raises the array index error.
class SetTableValue : public KFunction {
public:
    SetTableValue();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// The ranking queries: the n present positions with the greatest (smallest) values, optionally among
// those a query selects, as a selection query. A negative n selects nothing.
class RankingQueryFunction : public KFunction {
public:
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    RankingQueryFunction(bool greatest, bool filtered);

private:
    bool greatest_;
    bool filtered_;
};
class KMaxElements : public RankingQueryFunction {
public:
    KMaxElements() : RankingQueryFunction(true, false) {}
};
class KMaxElementsBoolFilter : public RankingQueryFunction {
public:
    KMaxElementsBoolFilter() : RankingQueryFunction(true, true) {}
};
class KMinElements : public RankingQueryFunction {
public:
    KMinElements() : RankingQueryFunction(false, false) {}
};
class KMinElementsBoolFilter : public RankingQueryFunction {
public:
    KMinElementsBoolFilter() : RankingQueryFunction(false, true) {}
};

// "MakeVector", "SetVectorValue", "+", "-", "abs", "sign", "log", "exp", "^" (before the vector operators).
void RegisterVectorConstructionFunctions(FunctionTable& table);
// "Min", "Max", "Average", "Min_Elements", "Max_Elements", "Min_Elements", "Max_Elements" (after them).
void RegisterVectorCombiningFunctions(FunctionTable& table);
// "ErrorVector" (among the layer functions).
void RegisterErrorVectorFunction(FunctionTable& table);

} // namespace script
