// A built-in permutation statistic: a two-sample test per entry of a matrix, with the samples of the two
// groups relabelled. Member position k's sample takes the values of member order[k]; samples that are not
// members keep their own. Runs on every core.
#pragma once

#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "analysis/statistics/permutation_p_values.h"
#include "analysis/statistics/two_sample_tests.h"

namespace statistics {

class TwoGroupPermutationStatistic : public PermutationStatistic {
public:
    // values: entries × samples, row-major, NaN where a value is absent. group1, group2: sample numbers of
    // the two groups (as the per-entry tests take them); members: the sample numbers to permute. Sample
    // numbers outside the matrix: std::out_of_range.
    TwoGroupPermutationStatistic(TwoSampleTest test, std::vector<double> values, std::size_t samples,
                                 std::vector<int> group1, std::vector<int> group2, std::vector<int> members);

    std::size_t MemberCount() const override { return members_.size(); }
    std::size_t EntryCount() const override { return entries_; }
    std::unique_ptr<PermutationEvaluator> NewEvaluator() const override;
    // t tests: a zero standard error is divided by (giving an infinite or NaN t) instead of giving 0.
    void DivideWithoutSpread(bool divide) { spreadDivides_ = divide; }

    // The entries × samples matrix of a layer's cells (.value, .error; absent when the error is negative),
    // for samples in the rows (orientation true: the entries are the columns) or in the columns.
    template <class Cell>
    static std::vector<double> DenseValues(std::span<const Cell> cells, std::size_t rows, std::size_t cols,
                                           bool samplesAreRows);

private:
    friend class TwoGroupEvaluator;
    TwoSampleTest test_;
    std::vector<double> values_;
    std::size_t samples_ = 0, entries_ = 0;
    std::vector<int> group1_, group2_, members_;
    // For the t tests: the values sample by sample (samples × entries, absent as 0) and their presence.
    std::vector<double> bySample_, presence_;
    bool spreadDivides_ = false;
};

template <class Cell>
std::vector<double> TwoGroupPermutationStatistic::DenseValues(std::span<const Cell> cells, std::size_t rows,
                                                              std::size_t cols, bool samplesAreRows) {
    if (cells.size() < rows * cols) throw std::invalid_argument("layer cells fewer than rows x columns");
    const std::size_t entries = samplesAreRows ? cols : rows;
    const std::size_t samples = samplesAreRows ? rows : cols;
    std::vector<double> dense(entries * samples);
    for (std::size_t r = 0; r < rows; ++r)
        for (std::size_t c = 0; c < cols; ++c) {
            const Cell& cell = cells[r * cols + c];
            const double v = cell.error >= 0 ? cell.value : std::numeric_limits<double>::quiet_NaN();
            if (samplesAreRows)
                dense[c * samples + r] = v;
            else
                dense[r * samples + c] = v;
        }
    return dense;
}

} // namespace statistics
