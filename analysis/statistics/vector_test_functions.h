// Vector-form test functions: one statistical test on one vector (two for paired tests) over the sample of a
// subset, giving the test value or the p-value as a float.
//
// The group tests come in two forms under one name: the grouping form takes "grp" (GROUP), whose row flag
// gives the orientation, and is filed under its categories; the orientation form takes "row" (bool), uses the
// session's current groups of that direction and is filed under none.
#pragma once

#include <initializer_list>
#include <optional>
#include <vector>

#include "analysis/statistics/two_sample_tests.h"
#include "script/core/function.h"

namespace script {

// The base of the two-form group tests: the form flag and the session whose current groups the orientation
// form reads.
class KStatGroupFunction : public SessionReaderFunction {
public:
    bool GroupingForm() const { return groupingForm_; }

protected:
    // The grouping form is filed under the categories.
    KStatGroupFunction(SessionReader* session, bool groupingForm, const char* name, const char* help,
                       std::initializer_list<int> categories);
    bool groupingForm_;
};

// "StatTTestIndep"(v, sub, grp/row, group1, group2, pvalue), pooled variance.
// What a two-group test computes, in the terms of the two-group permutation kernel: the test, its two sample
// lists and the direction of its samples. `spreadDivides`: a zero standard error is divided by, as the
// vector-form t tests do, instead of giving 0.
struct TwoGroupKernelTest {
    statistics::TwoSampleTest test = statistics::TwoSampleTest::PooledT;
    std::vector<int> first, second;
    bool samplesAreRows = true;
    bool spreadDivides = false;
};

class KStatTTestIndep : public KStatGroupFunction {
public:
    KStatTTestIndep(SessionReader* session, bool groupingForm);
    void Compute(KObject& result, ArgumentList& arguments) override;
    // The test a call with these arguments makes when it gives test values (the vector at position 0 is
    // not read); none when it gives p-values.
    std::optional<TwoGroupKernelTest> KernelTest(ArgumentList& arguments) const;
};

class KStatWelchTTestIndep : public KStatGroupFunction {
public:
    KStatWelchTTestIndep(SessionReader* session, bool groupingForm);
    void Compute(KObject& result, ArgumentList& arguments) override;
    std::optional<TwoGroupKernelTest> KernelTest(ArgumentList& arguments) const;
};

// The t test of the two group means with their errors; members chosen by the groups' queries.
class KStatErrorTTestIndep : public KStatGroupFunction {
public:
    KStatErrorTTestIndep(SessionReader* session, bool groupingForm);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "StatMannWitney"(v, simul, sub, grp/row, group1, group2, pvalue).
class KStatTestManWitney : public KStatGroupFunction {
public:
    KStatTestManWitney(SessionReader* session, bool groupingForm);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "StatAnova"(v, simul, sub, grp/row, pvalue) over the whole grouping.
class KStatTestAnova : public KStatGroupFunction {
public:
    KStatTestAnova(SessionReader* session, bool groupingForm);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KStatTestKruskalWallis : public KStatGroupFunction {
public:
    KStatTestKruskalWallis(SessionReader* session, bool groupingForm);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "StatTTestPaired"(v1, v2, s, row, pval).
class KStatTestPaired : public KFunction {
public:
    KStatTestPaired();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "StatWilcoxonPaired"(v1, v2, simul, s, row, pval); simul asks for the exact p-value.
class KStatTestWilcoxonPaired : public KFunction {
public:
    KStatTestWilcoxonPaired();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KStatTestPearson : public KFunction {
public:
    KStatTestPearson();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

class KStatTestSpearman : public KFunction {
public:
    KStatTestSpearman();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "StatKolmogorovNormal"(v1, s, row, pval).
class KStatTestKolgomorovNormal : public KFunction {
public:
    KStatTestKolgomorovNormal();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

} // namespace script
