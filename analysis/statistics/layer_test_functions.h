// Layer-form test functions: a test for every row or every column of a layer at once, giving a VECTOR with
// one test value or p-value per entry (all columns when the samples are rows, all rows otherwise).
//
// The independent two-group tests work on the layer's cells in place; the paired, correlation, normality
// and group tests copy one row or column per entry and go through the sample test drivers.
// The Baumgartner-Weiss-Schindler function gives the statistic B and the upper tail of its limiting
// distribution. A discarded layer reads as absent everywhere.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/statistics/two_sample_tests.h"
#include "analysis/statistics/vector_test_functions.h"

namespace session {
class Groups;
} // namespace session

namespace script {

// The sample lists of the per-entry two-group tests, from the membership lists over the indices in order:
// the indices of group a's members, and of group b's; for b = -1 (all other groups) each index once for every
// other group its entry lists, unless `otherGroups` is false (then that list stays empty).
void TwoGroupSampleLists(const session::Groups& grouping, std::span<const std::uint32_t> indices, int a,
                         int b, bool otherGroups, std::vector<int>& first, std::vector<int>& second);

// The per-entry two-group tests (pooled and Welch t, rank-sum, BWS) share their arguments and their loop.
class KStatTwoGroupLayerTest : public KStatGroupFunction {
public:
    void Compute(KObject& result, ArgumentList& arguments) override;
    // The test that a call with these arguments (the function's own positions) makes, when it gives test
    // values; none when it gives p-values, which a permutation cannot take as its statistic here.
    std::optional<TwoGroupKernelTest> KernelTest(ArgumentList& arguments) const;

protected:
    KStatTwoGroupLayerTest(SessionReader* session, bool groupingForm, const char* name, const char* help,
                           statistics::TwoSampleTest test, bool withSimulation, bool otherGroups);

private:
    statistics::TwoSampleTest test_;
    bool withSimulation_, otherGroups_;
};

class KStatTTestIndepP : public KStatTwoGroupLayerTest {
public:
    KStatTTestIndepP(SessionReader* session, bool groupingForm);
};

class KStatWelchTTestIndepP : public KStatTwoGroupLayerTest {
public:
    KStatWelchTTestIndepP(SessionReader* session, bool groupingForm);
};

// Group means by query over the whole layer, their difference over its error; absent where that error is 0.
class KStatErrorTTestIndepP : public KStatGroupFunction {
public:
    KStatErrorTTestIndepP(SessionReader* session, bool groupingForm);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// The simulation switch is accepted and not used: the rank-sum z needs no simulation per entry.
class KStatTestManWitneyP : public KStatTwoGroupLayerTest {
public:
    KStatTestManWitneyP(SessionReader* session, bool groupingForm);
};

// Grouping form only.
class KStatTestBwsP : public KStatTwoGroupLayerTest {
public:
    explicit KStatTestBwsP(SessionReader* session);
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
