// The dendrogram script functions: calculation and analyses, ordering vectors, collapsing, the tree and
// matrix of a named dendrogram, and the walks over NODE values.
#pragma once

#include <string>

#include "script/core/function.h"
#include "session/result_function.h"

namespace session {
class CalculationSession;
} // namespace session
class Dendrogram;

namespace script {

class FunctionTable;

// The functions that name a dendrogram by subset ("sub") and layer ("lyr") and are no calculations.
class ClusterFunction : public ResultFunction {
public:
    ClusterFunction(session::CalculationSession* session, std::string name, std::string help, bool rows);

protected:
    // The part of the pairing in this function's direction, made when missing; `record` files it
    // under the running program, `requireTree` raises string 187 for a part without a tree.
    Dendrogram& Lookup(ArgumentList& arguments, bool record, bool requireTree);
    bool rows_;
};

// "CalculateDendro" (rows) and "CalculateColDendro": the requested codes, then the calculation through
// the session. The part is recalculated when stale, without a tree, asked for other codes, or filled
// by a custom similarity function.
class KCalcDendro : public KResultCalcFunction {
public:
    explicit KCalcDendro(session::CalculationSession* session);
    bool NeedsRecalc(const session::KResultPart& part) const override;
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    KCalcDendro(session::CalculationSession* session, const char* name, bool rows);
    bool rows_;
};
class KCalcColDendro : public KCalcDendro {
public:
    explicit KCalcColDendro(session::CalculationSession* session);
};

class KRowDendrToVec : public ClusterFunction {
public:
    explicit KRowDendrToVec(session::CalculationSession* session);
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    KRowDendrToVec(session::CalculationSession* session, const char* name, const char* help, bool rows);
};
class KColDendrToVec : public KRowDendrToVec {
public:
    explicit KColDendrToVec(session::CalculationSession* session);
};

class KRowDendrCollapse : public ClusterFunction {
public:
    explicit KRowDendrCollapse(session::CalculationSession* session);
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    KRowDendrCollapse(session::CalculationSession* session, const char* name, const char* help, bool rows);
};
class KColDendrCollapse : public KRowDendrCollapse {
public:
    explicit KColDendrCollapse(session::CalculationSession* session);
};

class KRowDendrBootstrap : public ClusterFunction {
public:
    explicit KRowDendrBootstrap(session::CalculationSession* session);
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    KRowDendrBootstrap(session::CalculationSession* session, const char* name, bool rows);
};
class KColDendrBootstrap : public KRowDendrBootstrap {
public:
    explicit KColDendrBootstrap(session::CalculationSession* session);
};

class KRowDendrEuciddist : public ClusterFunction {
public:
    explicit KRowDendrEuciddist(session::CalculationSession* session);
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    KRowDendrEuciddist(session::CalculationSession* session, const char* name, bool rows);
};
class KColDendrEuciddist : public KRowDendrEuciddist {
public:
    explicit KColDendrEuciddist(session::CalculationSession* session);
};

class KClustGetRoot : public ClusterFunction {
public:
    explicit KClustGetRoot(session::CalculationSession* session);
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    KClustGetRoot(session::CalculationSession* session, const char* name, const char* help, bool rows);
};
class KClustGetColRoot : public KClustGetRoot {
public:
    explicit KClustGetColRoot(session::CalculationSession* session);
};

class KClustGetCurrent : public ClusterFunction {
public:
    explicit KClustGetCurrent(session::CalculationSession* session);
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    KClustGetCurrent(session::CalculationSession* session, const char* name, const char* help, bool rows);
};
class KClustColGetCurrent : public KClustGetCurrent {
public:
    explicit KClustColGetCurrent(session::CalculationSession* session);
};

class KClustSetCurrent : public ClusterFunction {
public:
    explicit KClustSetCurrent(session::CalculationSession* session);
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    KClustSetCurrent(session::CalculationSession* session, const char* name, const char* help, bool rows);
};
class KClustColSetCurrent : public KClustSetCurrent {
public:
    explicit KClustColSetCurrent(session::CalculationSession* session);
};

class KClustGetRow : public ClusterFunction {
public:
    explicit KClustGetRow(session::CalculationSession* session);
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    KClustGetRow(session::CalculationSession* session, const char* name, const char* help, bool rows,
                 const char* number, const char* node);
};
class KClustGetCol : public KClustGetRow {
public:
    explicit KClustGetCol(session::CalculationSession* session);
};

// The similarity in percent of two entries (1-based positions in the subset); a position outside
// the matrix, or a dendrogram without matrix, raises the range error of "CluSetSimil".
class KClustGetSimil : public ClusterFunction {
public:
    explicit KClustGetSimil(session::CalculationSession* session);
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    KClustGetSimil(session::CalculationSession* session, const char* name, const char* help, bool rows,
                   const char* first, const char* second);
};
class KClustGetColSimil : public KClustGetSimil {
public:
    explicit KClustGetColSimil(session::CalculationSession* session);
};

class KClustInitSimil : public ClusterFunction {
public:
    explicit KClustInitSimil(session::CalculationSession* session);
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    KClustInitSimil(session::CalculationSession* session, const char* name, const char* help, bool rows);
};
class KClustInitColSimil : public KClustInitSimil {
public:
    explicit KClustInitColSimil(session::CalculationSession* session);
};

class KClustSetSimil : public ClusterFunction {
public:
    explicit KClustSetSimil(session::CalculationSession* session);
    void Compute(KObject& result, ArgumentList& arguments) override;

protected:
    KClustSetSimil(session::CalculationSession* session, const char* name, const char* help, bool rows,
                   const char* first, const char* second);
};
class KClustSetColSimil : public KClustSetSimil {
public:
    explicit KClustSetColSimil(session::CalculationSession* session);
};

// The node functions: no session, no category.
class KClustCopyNode : public KFunction {
public:
    KClustCopyNode();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KClustEnumStart : public KFunction {
public:
    KClustEnumStart();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KClustEnumNext : public KFunction {
public:
    KClustEnumNext();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KClustEnumSkip : public KFunction {
public:
    KClustEnumSkip();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KClustNodeInfo : public KFunction {
public:
    KClustNodeInfo();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KClustNodeIsEqual : public KFunction {
public:
    KClustNodeIsEqual();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KClustGetParent : public KFunction {
public:
    KClustGetParent();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KClustIsValid : public KFunction {
public:
    KClustIsValid();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KClustCommonNode : public KFunction {
public:
    KClustCommonNode();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// The registration families, each in its order of the built-in table:
// "RowDendrogramToVec", "ColDendrogramToVec", "RowDendrogramCollapse", "RowDendrogramBootstrap",
// "RowDendrogramEuclid", "ColDendrogramCollapse", "ColDendrogramBootstrap", "ColDendrogramEuclid".
void RegisterDendrogramFunctions(FunctionTable& table, session::CalculationSession* session);
// "CluGetRoot", "CluGetColRoot", "CluCopyNode", "CluEnumStart", "CluEnumNext", "CluEnumSkip",
// "CluNodeInfo", "CluNodeIsEqual", "CluNodeGetParent", "CluNodeIsValid", "CluGetRowNode",
// "CluGetCommonNode", "CluGetSimil", "CluGetCurrent", "CluSetCurrent", "CluColGetCurrent",
// "CluColSetCurrent", "CluGetColNode", "CluGetColSimil", "CluInitSimil", "CluSetSimil",
// "CluInitColSimil", "CluSetColSimil".
void RegisterClusterTreeFunctions(FunctionTable& table, session::CalculationSession* session);
// "CalculateDendro", "CalculateColDendro".
void RegisterDendrogramCalculationFunctions(FunctionTable& table, session::CalculationSession* session);

} // namespace script
