// Layer script functions: rows, columns and elements of layers, their setters, averages of chosen rows or
// columns, vector and measurement utilities, and the whole-layer operations (swap, discard, composing
// values and errors, ranks, random measurements).
//
// Conventions of the family: every empty argument raises "Accessing undefined reference!" before anything
// changes; script row, column and vector positions count from 1; a VECTOR argument is read by the vector
// rule (one element answers every position, positions past the end are missing); results are written with
// error 0 unless the function says otherwise, and the result of a function that only changes layers is not
// written.
#pragma once

#include "script/core/function.h"

namespace script {

class FunctionTable;

class KRowFunction : public KFunction {
public:
    KRowFunction();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KColFunction : public KFunction {
public:
    KColFunction();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KTableElement : public KFunction {
public:
    KTableElement();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KTableValue : public KFunction {
public:
    KTableValue();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KConst : public KFunction {
public:
    KConst();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KLogBase : public KFunction {
public:
    KLogBase();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KGetElement : public KFunction {
public:
    KGetElement();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KGetDataValue : public KFunction {
public:
    KGetDataValue();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KGetDataError : public KFunction {
public:
    KGetDataError();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KSetElement : public KFunction {
public:
    KSetElement();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KSetElementMeas : public KFunction {
public:
    KSetElementMeas();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KSetDataValue : public KFunction {
public:
    KSetDataValue();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KSetDataError : public KFunction {
public:
    KSetDataError();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KSetUndefined : public KFunction {
public:
    KSetUndefined();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// Both check their row (column) number like the element setters.
class KSetRow : public KFunction {
public:
    KSetRow();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KSetCol : public KFunction {
public:
    KSetCol();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KRandomLayer : public KFunction {
public:
    KRandomLayer();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
// "ReadLayer" keeps its signature but reads nothing: it refuses with a message that names LayerFromFile
// instead of returning as if a layer had been read.
class KLoadLayer : public KFunction {
public:
    KLoadLayer();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// Averages of rows (one element per column) or columns (one per row) of the lines picked by index
// arguments, by a subset or by a query; the eight functions differ only in these choices and their texts.
class LineAverageFunction : public KFunction {
public:
    enum class Pick { Indices, Subset, Query };
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    LineAverageFunction(const char* name, const char* description, bool rows, Pick pick, bool weighted);

private:
    bool rows_;
    Pick pick_;
    bool weighted_;
};
class KAvgRowFunction : public LineAverageFunction {
public:
    KAvgRowFunction();
};
class KAvgRowFunction2 : public LineAverageFunction {
public:
    KAvgRowFunction2();
};
class KAvgRowFunction3 : public LineAverageFunction {
public:
    KAvgRowFunction3();
};
class KWeightRowAvgFunction : public LineAverageFunction {
public:
    KWeightRowAvgFunction();
};
class KAvgColFunction : public LineAverageFunction {
public:
    KAvgColFunction();
};
class KAvgColFunction2 : public LineAverageFunction {
public:
    KAvgColFunction2();
};
class KAvgColFunction3 : public LineAverageFunction {
public:
    KAvgColFunction3();
};
class KWeightColAvgFunction : public LineAverageFunction {
public:
    KWeightColAvgFunction();
};

class KSwap : public KFunction {
public:
    KSwap();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class DiscardLayer : public KFunction {
public:
    DiscardLayer();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KSetErrorToLayer : public KFunction {
public:
    KSetErrorToLayer();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KTransformToRowRank : public KFunction {
public:
    KTransformToRowRank();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KTransformToColRank : public KFunction {
public:
    KTransformToColRank();
    void Compute(KObject& result, ArgumentList& arguments) override;
};
class KTransformToRank : public KFunction {
public:
    KTransformToRank();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// The process-wide "AverageRow" (rows true) or "AverageCol" of the indices form, and of the query form;
// built on first use, never registered, for the dialogs and views that build average-profile calls.
KFunction& GetAverageFunction(bool rows);
KFunction& GetQueryAverageFunction(bool rows);

} // namespace script
