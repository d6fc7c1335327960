// Permutation and resampling utilities on integer arrays.
#include "analysis/statistics/resampling_functions.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "analysis/statistics/permutation_seed.h"
#include "analysis/statistics/statistics_function_support.h"
#include "analysis/statistics/statistics_strings.h"
#include "foundation/arg_string.h"
#include "script/core/error.h"
#include "script/core/ref_table.h"

namespace script {
namespace {

// The first array must cover the second: its elements decide the order of the second's.
void CheckCovers(const char* function, std::size_t first, std::size_t second) {
    // A first array longer than the second passes; the callers then order only as many positions
    // as the second has. They call this before writing anything, so a throw leaves both arrays as
    // they were.
    if (first < second)
        throw KError(ArgString(LoadResString(statistics::kStrArrayTooShort))
                         .Arg(function)
                         .Arg(first)
                         .Arg(second)
                         .Text());
}

// Positions 0 .. n - 1 ordered so that key(position) ascends, equal keys in position order.
template <class Less> std::vector<std::size_t> SortedPositions(std::size_t n, Less less) {
    std::vector<std::size_t> p(n);
    std::iota(p.begin(), p.end(), 0);
    // The comparison receives positions, not values, so the caller's arrays stay untouched while
    // the order is worked out. Afterwards p[k] is the position whose element belongs at place k.
    std::stable_sort(p.begin(), p.end(), less);
    return p;
}

} // namespace

// Finds the last element that is smaller than its right neighbour, swaps it with the next larger
// value behind it and puts the rest in ascending order. For 1 3 2 the pivot is 1; the swap gives 2
// 3 1 and the reversal 2 1 3. The strict comparisons mean that equal elements do not produce the
// same order twice.
bool NextIndexPermutation(std::span<int> a) {
    const std::size_t n = a.size();
    if (n < 2) return false;
    std::size_t i = n - 1;
    while (i > 0 && !(a[i - 1] < a[i]))
        --i;
    if (i == 0) return false;
    const std::size_t pivot = i - 1;
    // This search needs no bounds test: the element right after the pivot is greater than it, so
    // the loop stops there at the latest.
    std::size_t j = n - 1;
    while (!(a[j] > a[pivot]))
        --j;
    std::swap(a[pivot], a[j]);
    // The tail is still in descending order after the swap, so reversing it is enough to sort it.
    std::reverse(a.begin() + static_cast<std::ptrdiff_t>(pivot + 1), a.end());
    return true;
}

KResample::KResample() {
    SetTexts("Resample", "Resample(integer* indices[]);",
             "Resamples the indices listed in 'indices' randomly.");
    SetReturnType<int>();
    AddParameter(IntArrayRefType(), "", true, true);
    SetStatisticsCategories(*this, kIndexUtilityCategories);
}

// The new order is written through the span into the argument's elements; nothing is assigned to
// the result reference.
void KResample::Compute(KObject& result, ArgumentList& arguments) {
    StatResult<int>(result);
    statistics::ResampleShuffle(IntArrayArgument(arguments, 0));
}

KNextPermutation::KNextPermutation() {
    SetTexts("NextPermutation", "bool NextPermutation(integer* idx[]);",
             "Permutes the integers in idx, returns true if there is another permutation left.");
    SetReturnType<bool>();
    AddParameter(IntArrayRefType(), "", true, true);
    SetStatisticsCategories(*this, kIndexUtilityCategories);
}

// To visit every distinct order, a script starts from ascending values, as ResetPermutation leaves
// them, uses that order, and calls this until it returns false. On false the array stays in its
// last order and does not wrap round to the first.
void KNextPermutation::Compute(KObject& result, ArgumentList& arguments) {
    bool& r = StatResult<bool>(result);
    r = NextIndexPermutation(IntArrayArgument(arguments, 0));
}

KResetPermutation::KResetPermutation() {
    SetTexts("ResetPermutation", "ResetPermutation(integer* idx[], integer* metaidx[]);",
             "Sorts the integers in 'idx' in ascending order and sorts 'metaidx' in the same fashion.");
    SetReturnType<int>();
    AddParameter(IntArrayRefType(), "", true, true);
    AddParameter(IntArrayRefType(), "", true, true);
    SetStatisticsCategories(*this, kIndexUtilityCategories);
}

// With idx 3 1 2 and metaidx 10 20 30 the positions come out as 1 2 0, so metaidx becomes 20 30 10
// and idx becomes 1 2 3.
void KResetPermutation::Compute(KObject& result, ArgumentList& arguments) {
    StatResult<int>(result);
    const std::span<int> idx = IntArrayArgument(arguments, 0);
    const std::span<int> meta = IntArrayArgument(arguments, 1);
    CheckCovers("ResetPermutation", idx.size(), meta.size());
    // The positions must be taken while idx still has its old order; after the sort below they
    // would no longer say where each element came from.
    const std::vector<std::size_t> p =
        SortedPositions(meta.size(), [&](std::size_t a, std::size_t b) { return idx[a] < idx[b]; });
    // The copy is needed because an earlier step of the loop may already have overwritten the
    // element that a later step reads.
    const std::vector<int> old(meta.begin(), meta.end());
    for (std::size_t k = 0; k < p.size(); ++k)
        meta[k] = old[p[k]];
    std::sort(idx.begin(), idx.end());
}

KSortLike::KSortLike() {
    SetTexts("SortLike", "SortLike(integer* leader[], integer* follower[]);",
             "Sorts the integers in 'follower' in ascending order provided by 'leader'.");
    SetReturnType<int>();
    AddParameter(IntArrayRefType(), "");
    AddParameter(IntArrayRefType(), "", true, true);
    SetStatisticsCategories(*this, kIndexUtilityCategories);
}

// The leader is only read, and followers with equal leader values keep their order. Leader 5 2 9
// with follower 1 2 3 gives 2 1 3.
void KSortLike::Compute(KObject& result, ArgumentList& arguments) {
    StatResult<int>(result);
    const std::span<int> leader = IntArrayArgument(arguments, 0);
    const std::span<int> follower = IntArrayArgument(arguments, 1);
    CheckCovers("SortLike", leader.size(), follower.size());
    const std::vector<std::size_t> p =
        SortedPositions(follower.size(), [&](std::size_t a, std::size_t b) { return leader[a] < leader[b]; });
    const std::vector<int> old(follower.begin(), follower.end());
    for (std::size_t k = 0; k < p.size(); ++k)
        follower[k] = old[p[k]];
}

// Shares its script name with KSortLike; the two differ in the type of the first parameter.
KSortLikeVector::KSortLikeVector() {
    SetTexts("SortLike", "SortLike(VECTOR* leader[], integer* follower[]);",
             "Sorts the integers in 'follower' in ascending order provided by 'leader'.");
    SetReturnType<int>();
    AddParameter(GetType<RefTable>(), "");
    AddParameter(IntArrayRefType(), "", true, true);
    SetStatisticsCategories(*this, kIndexUtilityCategories);
}

// NaN values sort after every number, so the sort keeps a strict order.
void KSortLikeVector::Compute(KObject& result, ArgumentList& arguments) {
    StatResult<int>(result);
    const RefTable& leader = StatArgument<RefTable>(arguments, 0);
    const std::span<int> follower = IntArrayArgument(arguments, 1);
    // Here the follower's own values select the keys, not their positions as in KSortLike, so the
    // lengths need not match. Entry numbers start at 1 and At counts from 0; widening before the
    // subtraction keeps the smallest int from overflowing.
    const auto key = [&](int number) { return leader.At(static_cast<std::int64_t>(number) - 1).value; };
    std::stable_sort(follower.begin(), follower.end(), [&](int a, int b) {
        const float x = key(a), y = key(b);
        // Two NaN values are equal in both directions and keep their order. With x < y alone, NaN
        // would be equal to every number, which is not a consistent order for the sort.
        if (std::isnan(x)) return false;
        return std::isnan(y) || x < y;
    });
}

KSetPermutationSeed::KSetPermutationSeed() {
    SetTexts("SetPermutationSeed", "integer SetPermutationSeed(integer 'seed');",
             "Fixes the seed of the random permutations of PermutPValue, PermutPValue2, WyMaxTPValue and "
             "WyMaxTPValue2, so that their results can be repeated, and restarts the random stream of "
             "Resample with it; a seed below 1 returns to a fresh seed for every call. Returns the seed now "
             "fixed (0 for none).");
    SetReturnType<int>();
    AddParameter(GetType<int>(), "");
    SetStatisticsCategories(*this, kIndexUtilityCategories);
}

void KSetPermutationSeed::Compute(KObject& result, ArgumentList& arguments) {
    int& r = StatResult<int>(result);
    const int seed = StatArgument<int>(arguments, 0);
    // The test comes before the cast, so a negative seed cannot turn into a large unsigned one. A
    // seed of 42 is fixed and returned; -5 passes nullopt and returns 0.
    statistics::SetPermutationSeed(seed >= 1 ? std::optional<std::uint32_t>(static_cast<std::uint32_t>(seed))
                                             : std::nullopt);
    r = seed >= 1 ? seed : 0;
}

KGetPermutationSeed::KGetPermutationSeed() {
    SetTexts("GetPermutationSeed", "integer GetPermutationSeed();",
             "Returns the seed of the most recent permutation p-value calculation (0 before the first); "
             "SetPermutationSeed with it repeats that calculation.");
    SetReturnType<int>();
    SetStatisticsCategories(*this, kIndexUtilityCategories);
}

// The 0 given before the first calculation does not work as a seed: SetPermutationSeed takes it as
// a request for fresh seeds.
void KGetPermutationSeed::Compute(KObject& result, ArgumentList&) {
    StatResult<int>(result) = static_cast<int>(statistics::LastPermutationSeed());
}

} // namespace script
