// Layer-form test functions: a test for every row or every column of a layer at once, giving a VECTOR with
// one test value or p-value per entry (all columns when the samples are rows, all rows otherwise).
//
// The independent two-group tests work on the layer's cells in place; the paired, correlation, normality
// and group tests copy one row or column per entry and go through the sample test drivers.
// The Baumgartner-Weiss-Schindler function gives the statistic B and the upper tail of its limiting
// distribution. A discarded layer reads as absent everywhere.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "analysis/statistics/vector_test_functions.h"

class Groups;

namespace script {

// The sample lists of the per-entry two-group tests, from the membership lists over the indices in order:
// the indices of group a's members, and of group b's; for b = -1 (all other groups) each index once for every
// other group its entry lists, unless `otherGroups` is false (then that list stays empty).
void TwoGroupSampleLists(const Groups& grouping, std::span<const std::uint32_t> indices, int a, int b,
                         bool otherGroups, std::vector<int>& first, std::vector<int>& second);

class KStatTTestIndepP : public KStatGroupFunction {
public:
    KStatTTestIndepP(SessionReader* session, bool groupingForm);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KStatWelchTTestIndepP : public KStatGroupFunction {
public:
    KStatWelchTTestIndepP(SessionReader* session, bool groupingForm);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// Group means by query over the whole layer, their difference over its error; absent where that error is 0.
class KStatErrorTTestIndepP : public KStatGroupFunction {
public:
    KStatErrorTTestIndepP(SessionReader* session, bool groupingForm);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KStatTestManWitneyP : public KStatGroupFunction {
public:
    KStatTestManWitneyP(SessionReader* session, bool groupingForm);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// Grouping form only.
class KStatTestBwsP : public KStatGroupFunction {
public:
    explicit KStatTestBwsP(SessionReader* session);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KStatTestAnovaP : public KStatGroupFunction {
public:
    KStatTestAnovaP(SessionReader* session, bool groupingForm);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KStatTestKruskalWallisP : public KStatGroupFunction {
public:
    KStatTestKruskalWallisP(SessionReader* session, bool groupingForm);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KStatTestPairedP : public KFunction {
public:
    KStatTestPairedP();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KStatTestWilcoxonPairedP : public KFunction {
public:
    KStatTestWilcoxonPairedP();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KStatTestPearsonP : public KFunction {
public:
    KStatTestPearsonP();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KStatTestSpearmanP : public KFunction {
public:
    KStatTestSpearmanP();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// An entry whose test fails is absent; after the loop the first failure is raised.
class KStatTestKolgomorovNormalP : public KFunction {
public:
    KStatTestKolgomorovNormalP();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

} // namespace script
