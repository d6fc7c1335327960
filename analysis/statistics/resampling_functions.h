// Index utilities for the script's own permutation and resampling schemes on integer arrays: a uniform
// shuffle, lexicographic successors, sorting with a companion array, and the seed of the random
// relabellings.
#pragma once

#include <span>

#include "script/core/function.h"

namespace script {

// Rearranges the elements into their lexicographic successor; false (elements unchanged) when they are in
// descending order already or there are fewer than two.
bool NextIndexPermutation(std::span<int> elements);

// "Resample"(integer* indices[]): a uniform random order drawn from the resampling stream.
class KResample : public KFunction {
public:
    KResample();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "NextPermutation"(integer* idx[]) -> bool.
class KNextPermutation : public KFunction {
public:
    KNextPermutation();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "ResetPermutation"(integer* idx[], integer* metaidx[]): idx ascending, metaidx carried along.
class KResetPermutation : public KFunction {
public:
    KResetPermutation();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "SortLike"(integer* leader[], integer* follower[]): the follower in the order that sorts the leader.
class KSortLike : public KFunction {
public:
    KSortLike();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "SortLike"(VECTOR* leader, integer* follower[]): entry numbers (from 1) sorted by the leader's values.
class KSortLikeVector : public KFunction {
public:
    KSortLikeVector();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "SetPermutationSeed"(integer seed) -> integer: fixes the seed of the permutation functions and restarts
// "Resample"'s stream (a seed below 1 returns to fresh seeds); gives the seed now fixed, 0 for none.
class KSetPermutationSeed : public KFunction {
public:
    KSetPermutationSeed();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

// "GetPermutationSeed"() -> integer: the seed of the most recent permutation p-value call.
class KGetPermutationSeed : public KFunction {
public:
    KGetPermutationSeed();
    void Compute(KObject& result, ArgumentList& arguments) override;
};

} // namespace script
