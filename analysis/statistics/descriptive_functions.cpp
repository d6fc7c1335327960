// Descriptive statistics functions over one sample of a vector.
#include "analysis/statistics/descriptive_functions.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/statistics/statistics_function_support.h"
#include "script/core/ref_table.h"
#include "session/subset.h"

using session::KSubsetAccess;
using session::Subset;

namespace script {
namespace {

// NaN after every number, NaNs equal to each other: a strict weak order for the sorts.
bool ValueLess(float a, float b) {
    // A NaN on the left is less than nothing, not even another NaN. A bare a < b would make NaN
    // equivalent to every number, which breaks the ordering that the standard sorts require.
    if (std::isnan(a)) return false;
    return std::isnan(b) || a < b;
}
bool ValueEqual(float a, float b) {
    // NaN == NaN is false, so without the second test KTableRank would give each NaN a rank of its
    // own instead of one shared rank.
    return a == b || (std::isnan(a) && std::isnan(b));
}

// Presence is decided by the error alone, so a present NaN stays in and reaches the statistics.
// The values keep the order of the indices.
std::vector<float> PresentValues(const RefTable& vector, std::span<const std::uint32_t> indices) {
    std::vector<float> values;
    values.reserve(indices.size());
    for (const std::uint32_t i : indices) {
        const KElement m = vector.At(i);
        if (m.IsPresent()) values.push_back(m.value);
    }
    return values;
}

// The sample's indices sorted stably by the vector's values (errors ignored).
std::vector<std::uint32_t> ByValue(const RefTable& vector, std::span<const std::uint32_t> indices) {
    std::vector<std::uint32_t> order(indices.begin(), indices.end());
    // Stability matters to StatSort, which moves errors along with values: elements of equal value
    // keep their sample order, so their errors land predictably.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return ValueLess(vector.At(a).value, vector.At(b).value);
    });
    return order;
}

// The three common parameters, registered without names: the signature text names them.
void AddSampleParameters(KFunction& f, std::initializer_list<const KType*> types) {
    for (const KType* t : types)
        f.AddParameter(t, "");
}

// Owns nothing: a pointer to the argument's vector and a view of the subset's indices, meant for
// use within the Compute call that read them.
struct SampleArguments {
    RefTable* vector;
    std::span<const std::uint32_t> indices;
};

// Expects the order vector, subset, bool that the constructors register. The flag goes to
// SampleIndices unchanged, whereas KCorrectionFunction::Compute negates it to reach the other
// axis.
SampleArguments ReadSampleArguments(ArgumentList& arguments) {
    RefTable& v = StatArgument<RefTable>(arguments, 0);
    StatArgument<KSubsetAccess>(arguments, 1);
    const bool rows = StatArgument<bool>(arguments, 2);
    const Subset& s = StatSubsetArgument(arguments, 1);
    return {&v, SampleIndices(s, rows)};
}

} // namespace

// For 4, 1, 3, 2 and x = 0.5 the position is 1.5, so low is 1 and the fraction 0.5; the order
// statistics 2 and 3 give 2.5. x must lie between 0 and 1, as low is used as an offset without
// clamping.
float FloatQuantile(std::span<float> values, float x) {
    const std::size_t n = values.size();
    if (n == 0) return 0.0f;
    const double position = static_cast<double>(n - 1) * x;
    const std::size_t low = static_cast<std::size_t>(std::floor(position));
    const double fraction = position - static_cast<double>(low);
    // Puts the order statistic at low in its place with nothing smaller behind it. The next one is
    // then the minimum of the tail, which spares a full sort.
    std::nth_element(values.begin(), values.begin() + low, values.end(), ValueLess);
    const float a = values[low];
    // A whole position needs no neighbour: five values at x = 0.5 give position 2 exactly. The
    // second test keeps min_element from an empty tail, whose end iterator must not be read.
    if (fraction <= 0.0 || low + 1 >= n) return a;
    const float b = *std::min_element(values.begin() + low + 1, values.end(), ValueLess);
    return static_cast<float>(a + (static_cast<double>(b) - a) * fraction);
}

// Absent elements count neither in the sum nor in n. The sum runs in double, so that long samples
// lose little to float rounding.
float SampleMean(const RefTable& vector, std::span<const std::uint32_t> indices) {
    double sum = 0.0;
    std::size_t n = 0;
    for (const std::uint32_t i : indices) {
        const KElement m = vector.At(i);
        if (!m.IsPresent()) continue;
        sum += m.value;
        ++n;
    }
    return n ? static_cast<float>(sum / static_cast<double>(n)) : 0.0f;
}

float SampleStdDevCorr(const RefTable& vector, std::span<const std::uint32_t> indices) {
    const std::vector<float> values = PresentValues(vector, indices);
    // The divisor below is n - 1, which would be zero for a single value.
    if (values.size() < 2) return 0.0f;
    // SampleMean applies the same presence test to the same indices, so the mean belongs to
    // exactly these values. For 2, 4 and 6 it is 4, the squares sum to 8, and the root of 8 / 2
    // gives 2.
    const double mean = SampleMean(vector, indices);
    double squares = 0.0;
    for (const float x : values)
        squares += (x - mean) * (x - mean);
    return static_cast<float>(std::sqrt(squares / static_cast<double>(values.size() - 1)));
}

float SampleMedian(const RefTable& vector, std::span<const std::uint32_t> indices) {
    std::vector<float> values = PresentValues(vector, indices);
    return FloatQuantile(values, 0.5f);
}

// The mean, not the median, of the absolute deviations from the median.
float SampleMeanAbsDeviation(const RefTable& vector, std::span<const std::uint32_t> indices) {
    std::vector<float> values = PresentValues(vector, indices);
    if (values.empty()) return 0.0f;
    // FloatQuantile reorders what it is given, so the median comes from a copy. For 1, 2, 3, 4 and
    // 10 the median is 3 and the deviations sum to 11, giving 2.2.
    std::vector<float> copy = values;
    const double median = FloatQuantile(copy, 0.5f);
    double sum = 0.0;
    for (const float x : values)
        sum += std::fabs(x - median);
    return static_cast<float>(sum / static_cast<double>(values.size()));
}

KTableMean::KTableMean() {
    SetTexts("StatMean", "float StatMean(vector 'v', subset 's', bool 'row');",
             "Returns the mean value of a sample set");
    SetReturnType<float>();
    AddSampleParameters(*this, {GetType<RefTable>(), GetType<KSubsetAccess>(), GetType<bool>()});
    SetStatisticsCategories(*this, kDescriptiveCategories);
}

// The four float functions share this shape: read the sample, then leave the calculation to the
// matching free function, so scripts and C++ callers get the same value.
void KTableMean::Compute(KObject& result, ArgumentList& arguments) {
    float& r = StatResult<float>(result);
    const SampleArguments a = ReadSampleArguments(arguments);
    r = SampleMean(*a.vector, a.indices);
}

KTableMedian::KTableMedian() {
    SetTexts("StatMedian", "float StatMedian(vector 'v', subset 's',bool 'row');",
             "Returns the median value of a sample set");
    SetReturnType<float>();
    AddSampleParameters(*this, {GetType<RefTable>(), GetType<KSubsetAccess>(), GetType<bool>()});
    SetStatisticsCategories(*this, kDescriptiveCategories);
}

void KTableMedian::Compute(KObject& result, ArgumentList& arguments) {
    float& r = StatResult<float>(result);
    const SampleArguments a = ReadSampleArguments(arguments);
    r = SampleMedian(*a.vector, a.indices);
}

KTableStdDev::KTableStdDev() {
    SetTexts("StatStdDevCorr", "float StatStdDevCorr(vector 'v', subset 's',bool 'row');",
             "Returns the corrected standard deviation of a sample set");
    SetReturnType<float>();
    AddSampleParameters(*this, {GetType<RefTable>(), GetType<KSubsetAccess>(), GetType<bool>()});
    SetStatisticsCategories(*this, kDescriptiveCategories);
}

void KTableStdDev::Compute(KObject& result, ArgumentList& arguments) {
    float& r = StatResult<float>(result);
    const SampleArguments a = ReadSampleArguments(arguments);
    r = SampleStdDevCorr(*a.vector, a.indices);
}

KTableMad::KTableMad() {
    SetTexts("StatMAD", "float StatMAD(vector 'v', subset 's',bool 'row');",
             "Returns the Median Absolute Deviation of a sample set (with respect to the median)");
    SetReturnType<float>();
    AddSampleParameters(*this, {GetType<RefTable>(), GetType<KSubsetAccess>(), GetType<bool>()});
    SetStatisticsCategories(*this, kDescriptiveCategories);
}

void KTableMad::Compute(KObject& result, ArgumentList& arguments) {
    float& r = StatResult<float>(result);
    const SampleArguments a = ReadSampleArguments(arguments);
    r = SampleMeanAbsDeviation(*a.vector, a.indices);
}

KTableRank::KTableRank() {
    SetTexts("StatRank", "vector StatRank(vector 'v', subset 's',bool 'row');",
             "Calculates the ranked values of a sample set");
    SetReturnType<RefTable>();
    AddSampleParameters(*this, {GetType<RefTable>(), GetType<KSubsetAccess>(), GetType<bool>()});
    SetStatisticsCategories(*this, kDescriptiveCategories);
}

// Absent values take part with their stored value, as the ranks are over the whole sample.
void KTableRank::Compute(KObject& result, ArgumentList& arguments) {
    RefTable& r = StatResult<RefTable>(result);
    const SampleArguments a = ReadSampleArguments(arguments);
    const std::vector<std::uint32_t> order = ByValue(*a.vector, a.indices);
    const std::size_t n = order.size();
    // Each pass handles one run of equal values, from first to last inclusive. Values 5, 7, 7, 9
    // form three runs and get the ranks 0, 1.5, 1.5 and 3.
    for (std::size_t first = 0; first < n;) {
        const float value = a.vector->At(order[first]).value;
        std::size_t last = first;
        while (last + 1 < n && ValueEqual(a.vector->At(order[last + 1]).value, value))
            ++last;
        // Dividing by 2.0 rather than 2 keeps the half ranks of runs with an even number of
        // members.
        const float rank = static_cast<float>((first + last) / 2.0);
        for (std::size_t k = first; k <= last; ++k)
            r.Set(order[k], rank, 0.0f);
        first = last + 1;
    }
}

KTableSort::KTableSort() {
    SetTexts("StatSort", "vector StatSort(vector 'v', subset 's',bool 'row');",
             "Calculates the sorted values of a sample set");
    SetReturnType<RefTable>();
    AddSampleParameters(*this, {GetType<RefTable>(), GetType<KSubsetAccess>(), GetType<bool>()});
    SetStatisticsCategories(*this, kDescriptiveCategories);
}

void KTableSort::Compute(KObject& result, ArgumentList& arguments) {
    RefTable& r = StatResult<RefTable>(result);
    const SampleArguments a = ReadSampleArguments(arguments);
    // The same indices are ordered twice, here by index and in byValue by value; both lists have
    // equal length, so the k-th smallest value goes to the k-th smallest index. Values 30, 10, 20
    // at indices 7, 2, 5 end as 10, 20, 30 at 2, 5, 7.
    std::vector<std::uint32_t> positions(a.indices.begin(), a.indices.end());
    std::sort(positions.begin(), positions.end());
    const std::vector<std::uint32_t> byValue = ByValue(*a.vector, a.indices);
    // The vector may be the result itself: read everything before writing.
    std::vector<KElement> sorted(byValue.size());
    // Whole elements are copied, error included. An absent element is therefore sorted by its
    // stored value and is still absent at its new index.
    for (std::size_t k = 0; k < byValue.size(); ++k)
        sorted[k] = a.vector->At(byValue[k]);
    r.MakeAbsent();
    for (std::size_t k = 0; k < positions.size(); ++k)
        r.Element(positions[k]) = sorted[k];
}

} // namespace script
