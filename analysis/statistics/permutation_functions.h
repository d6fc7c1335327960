// Permutation p-values and Westfall-Young maxT adjusted p-values of a statistic that a script supplies as a
// functor, for every entry of one direction of a layer, under random relabellings of the samples of chosen
// groups in the other direction.
//
// The vector forms hand the functor one entry's values as a VECTOR (it returns a float); the layer forms
// hand it a private copy of the layer whose member samples carry the relabelled values (it returns a VECTOR,
// one statistic per entry; a single element applies to every entry, entries past its end count as 0). The
// layer itself is never rewritten, so views may read it meanwhile. Each call draws its permutations from one
// seed (see permutation_seed.h), written with the call's time to the debug stream. A cancelled run fails as
// cancelled; fewer than 1 permutation is an error; an entry whose observed statistic is not a number gets no
// p-value (absent).
#pragma once

#include "analysis/statistics/vector_test_functions.h"

namespace script {

// "PermutPValue"(lyr, sub, grp/row, test, perm, group numbers...).
class KPermPValue : public KStatGroupFunction {
public:
    KPermPValue(SessionReader* session, bool groupingForm);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "PermutPValue2"(lyr, sub, grp, test, perm, group numbers...), with the calculation's progress link.
class KPermPValue2 : public KStatGroupFunction {
public:
    explicit KPermPValue2(SessionReader* session);
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
    void Compute(KObject&, ArgumentList&) override {}
};

// "WyMaxTPValue"(lyr, sub, grp/row, test, perm, group numbers...): adjusted p-values of the subset's entries.
class KWyMaxTPerm : public KStatGroupFunction {
public:
    KWyMaxTPerm(SessionReader* session, bool groupingForm);
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "WyMaxTPValue2"(lyr, sub, grp, test, perm, group numbers...).
class KWyMaxTPerm2 : public KStatGroupFunction {
public:
    explicit KWyMaxTPerm2(SessionReader* session);
    void Evaluate(KObject& result, ArgumentList& arguments, const ProgressLink& progress) override;
    void Compute(KObject&, ArgumentList&) override {}
};

} // namespace script
