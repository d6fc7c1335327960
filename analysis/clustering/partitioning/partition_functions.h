// The partition script functions: automatic partitioning, the root of a partitioning, and the walks,
// reads and edits of PARTITION cells.
#pragma once

#include "script/core/function.h"
#include "session/result_function.h"

namespace session {
class CalculationSession;
} // namespace session

namespace script {

class FunctionTable;

// "CalculatePart" (rows) and "CalculateTransPart": the four parameters, then the calculation through
// the session. The part is recalculated when stale, without a tree, or last built with other
// parameters.
class KCalcPart : public KResultCalcFunction {
public:
    explicit KCalcPart(session::CalculationSession* session);
    bool NeedsRecalc(const session::KResultPart& part) const override;
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    KCalcPart(session::CalculationSession* session, const char* name, const char* help, bool rows);
    bool rows_;
};
class KCalcColPart : public KCalcPart {
public:
    explicit KCalcColPart(session::CalculationSession* session);
};

// "GetPartitionRoot" and "GetTransPartitionRoot": an uncalculated partitioning gives its unsplit root.
class GetPartitionRootFunc : public ResultFunction {
public:
    explicit GetPartitionRootFunc(session::CalculationSession* session);
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    GetPartitionRootFunc(session::CalculationSession* session, const char* name, const char* help, bool rows);
    bool rows_;
};
class GetColPartitionRootFunc : public GetPartitionRootFunc {
public:
    explicit GetColPartitionRootFunc(session::CalculationSession* session);
};

// The cell functions: a PARTITION argument on no cell raises "Accessing undefined reference!", one on
// a cell that is gone the stale-cell error, and one whose partitioning is being calculated the busy
// error.
class CountPartitionChildrenFunc : public KFunction {
public:
    CountPartitionChildrenFunc();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// Child i from 1; the cell itself for any other i.
class GetPartitionChildFunc : public KFunction {
public:
    GetPartitionChildFunc();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class GetPartitionParentFunc : public KFunction {
public:
    GetPartitionParentFunc();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class CountPartitionItemFunc : public KFunction {
public:
    CountPartitionItemFunc();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// Member i from 1; "Partitiong overflow: access beyond the last entry!" outside the members.
class GetPartitionItemFunc : public KFunction {
public:
    GetPartitionItemFunc();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class GetPartitionMeanFunc : public KFunction {
public:
    GetPartitionMeanFunc();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class IsPartitionGarbageFunc : public KFunction {
public:
    IsPartitionGarbageFunc();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class GetPartitionQueryFunc : public KFunction {
public:
    GetPartitionQueryFunc();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class SplitPartitionFunc : public KFunction {
public:
    SplitPartitionFunc();
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class DeletePartitionChildFunc : public KFunction {
public:
    DeletePartitionChildFunc();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// Children numbered from 0, unlike GetPartitionChild.
class MergePartitionChildFunc : public KFunction {
public:
    MergePartitionChildFunc();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "CalculatePart", "CalculateTransPart", "GetPartitionRoot", "GetTransPartitionRoot",
// "CountPartitionChildren", "GetPartitionChild", "GetPartitionParent", "CountPartitionEntry",
// "GetPartitionEntry", "GetPartitionVector", "IsPartitionGarbage", "GetPartitionQuery", "SplitPartition",
// "DeletePartition", "MergePartition", in the order of the built-in table.
void RegisterPartitionFunctions(FunctionTable& table, session::CalculationSession* session);

} // namespace script
