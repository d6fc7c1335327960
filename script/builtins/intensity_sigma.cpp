// Intensity-dependent deviation: windows over the index list ordered by intensity, and the rank form over a
// subset of a ratio layer.
#include "script/builtins/intensity_sigma.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "script/core/ref_table.h"
#include "session/layer.h"

using session::LayerData;

namespace script {

namespace {

// Scores ratios by how many standard deviations they lie from the mean of the ratios at similar
// intensity. IntensitySigma sorts the entries and the index list with one comparison, cuts the
// sorted list into windows, and moves a single cursor through the entries as the windows yield a
// mean and a deviation. IntensitySigmaRank derives one intensity per row, repeats that pass for
// the subset columns, gathers the scores in a matrix and picks one rank per row. Both orders must
// come from the same NaN-aware comparison, or the cursor would stop at the wrong entry.
bool IntensityLess(float a, float b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

} // namespace

void IntensitySigma(RefTable& result, const RefTable& ratio, const RefTable& intensity,
                    std::span<const std::uint32_t> indexList, float f) {
    const std::size_t n = intensity.Count();
    const std::size_t d = indexList.size();
    const auto x = [&](std::uint32_t i) { return intensity.At(i).value; };

    std::vector<std::uint32_t> entries(n);
    std::iota(entries.begin(), entries.end(), 0u);
    std::stable_sort(entries.begin(), entries.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return IntensityLess(x(a), x(b)); });
    std::vector<std::uint32_t> sorted(indexList.begin(), indexList.end());
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return IntensityLess(x(a), x(b)); });

    // With d = 10 and f = 0.5, w is 6 and there are floor(10 / 6 + 1) = 2 windows, [0, 6) and [6,
    // 10). An empty list gives one window that ends at once, so the tail loop scores with mean 0
    // and deviation 1, which returns the ratios themselves.
    const float w = std::clamp(static_cast<float>(d) * f + 1.0f, 1.0f, 1000.0f);
    const auto windows = static_cast<std::size_t>(static_cast<float>(d) / w + 1.0f);

    result.MakeAbsent();
    // At least one element per entry, so that a single result never stands for every index.
    result.Resize(std::max(result.Count(), n));
    std::size_t cursor = 0;
    float mean = 0.0f;
    float deviation = 1.0f;
    for (std::size_t a = 0; a < windows; ++a) {
        const auto s = static_cast<std::size_t>(w * static_cast<float>(a));
        const std::size_t e = std::min(d, static_cast<std::size_t>(w * static_cast<float>(a + 1)));
        // When w divides d the count is one too high: d = 4 and f = 0.25 give w = 2 and a third
        // window [4, 4), which stops here.
        if (s >= e) break;
        double sum = 0.0;
        std::size_t k = 0;
        for (std::size_t i = s; i < e; ++i) {
            const KElement r = ratio.At(sorted[i]);
            if (!r.IsPresent()) continue;
            sum += r.value;
            ++k;
        }
        // The mean falls back to 0 while the deviation keeps its earlier value. The cursor stays,
        // so these entries wait for a later window or the tail.
        if (k == 0) {
            mean = 0.0f;
            continue;
        }
        mean = static_cast<float>(sum / static_cast<double>(k));
        double q = 0.0;
        for (std::size_t i = s; i < e; ++i) {
            const KElement r = ratio.At(sorted[i]);
            if (!r.IsPresent()) continue;
            const double dev = static_cast<double>(r.value) - mean;
            q += dev * dev;
        }
        // Equal ratios add up exactly in double, so q is exactly 0. The cursor stays, and a later
        // window with a spread scores these entries too.
        if (q == 0.0) {
            deviation = 0.0f;
            continue;
        }
        deviation = static_cast<float>(std::sqrt(q / static_cast<double>(k)));
        const float last = x(sorted[e - 1]);
        // Equal intensities belong to the window. A NaN last intensity compares below nothing, so
        // it takes in all remaining entries.
        while (cursor < n && !IntensityLess(last, x(entries[cursor]))) {
            const std::uint32_t entry = entries[cursor];
            const KElement r = ratio.At(entry);
            if (r.IsPresent())
                result.Set(entry, static_cast<float>((static_cast<double>(r.value) - mean) / deviation),
                           0.0f);
            ++cursor;
        }
    }
    if (deviation == 0.0f) return;
    for (; cursor < n; ++cursor) {
        const std::uint32_t entry = entries[cursor];
        const KElement r = ratio.At(entry);
        if (r.IsPresent())
            result.Set(entry, static_cast<float>((static_cast<double>(r.value) - mean) / deviation), 0.0f);
    }
}

void IntensitySigmaRank(RefTable& result, const LayerData& intensity, const LayerData& ratio,
                        std::span<const std::uint32_t> subsetRows,
                        std::span<const std::uint32_t> subsetColumns, std::uint32_t rank, float f) {
    const std::uint32_t rows = intensity.Rows();
    const std::size_t c = subsetColumns.size();

    RefTable means;
    means.Resize(rows);
    for (std::uint32_t r = 0; r < rows; ++r) {
        long double sum = 0.0L;
        std::size_t n = 0;
        for (std::uint32_t col : subsetColumns) {
            if (col >= intensity.Columns()) continue;
            const KElement m = intensity.At(r, col);
            if (!m.IsPresent()) continue;
            sum += m.value;
            ++n;
        }
        // A row without a present cell gets intensity 0 and still takes part in the ordering.
        means.Set(r, n ? static_cast<float>(sum / static_cast<long double>(n)) : 0.0f, 0.0f);
    }

    std::vector<float> matrix(std::size_t{rows} * c, 0.0f);
    RefTable column;
    RefTable sigma;
    for (std::size_t k = 0; k < c; ++k) {
        ratio.GetColumn(column, subsetColumns[k]);
        IntensitySigma(sigma, column, means, subsetRows, f);
        for (std::uint32_t r = 0; r < rows; ++r) {
            const KElement s = sigma.At(r);
            if (s.IsPresent()) matrix[std::size_t{r} * c + k] = s.value;
        }
    }

    result.MakeAbsent();
    result.Resize(std::max<std::size_t>(result.Count(), rows));
    if (rank < 1 || rank > c) return;
    // The order is ascending: with c = 4, rank 1 reads place 3, the largest, and rank 4 reads
    // place 0. NaN sorts last and so ranks as the largest.
    const std::size_t place = c - rank;
    for (std::uint32_t r = 0; r < rows; ++r) {
        float* row = matrix.data() + std::size_t{r} * c;
        std::nth_element(row, row + place, row + c, [](float a, float b) { return IntensityLess(a, b); });
        result.Set(r, row[place], 0.0f);
    }
}

} // namespace script
