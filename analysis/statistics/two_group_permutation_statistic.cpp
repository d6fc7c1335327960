// A two-sample test per entry under relabelled samples.
//
// Each permutation maps every sample to the sample whose values it carries, and the source lists of both
// groups are sorted, so that any relabelling that gives a group the same samples sums them in the same order:
// equal statistics then compare equal, and ties with the observed statistic count as they must.
#include "analysis/statistics/two_group_permutation_statistic.h"

#include <algorithm>
#include <numeric>

namespace statistics {

class TwoGroupEvaluator final : public PermutationEvaluator {
public:
    explicit TwoGroupEvaluator(const TwoGroupPermutationStatistic& s) : s_(s), source_(s.samples_) {}

    void Evaluate(std::span<const int> order, std::span<double> statistics) override {
        std::iota(source_.begin(), source_.end(), 0);
        for (std::size_t k = 0; k < order.size(); ++k)
            source_[s_.members_[k]] = s_.members_[order[k]];
        Sources(s_.group1_, sources1_);
        Sources(s_.group2_, sources2_);
        switch (s_.test_) {
        case TwoSampleTest::PooledT:
            Loop<TwoSampleTest::PooledT>(statistics);
            break;
        case TwoSampleTest::WelchT:
            Loop<TwoSampleTest::WelchT>(statistics);
            break;
        case TwoSampleTest::RankSum:
            Loop<TwoSampleTest::RankSum>(statistics);
            break;
        case TwoSampleTest::Bws:
            Loop<TwoSampleTest::Bws>(statistics);
            break;
        }
    }

private:
    void Sources(const std::vector<int>& group, std::vector<int>& out) const {
        out.resize(group.size());
        for (std::size_t i = 0; i < group.size(); ++i)
            out[i] = source_[group[i]];
        std::sort(out.begin(), out.end());
    }

    static void Gather(const double* row, const std::vector<int>& sources, std::vector<double>& out) {
        out.clear();
        for (const int k : sources) {
            const double v = row[k];
            if (!std::isnan(v)) out.push_back(v);
        }
    }

    template <TwoSampleTest K> void Loop(std::span<double> statistics) {
        for (std::size_t e = 0; e < s_.entries_; ++e) {
            const double* row = s_.values_.data() + e * s_.samples_;
            Gather(row, sources1_, w_.first);
            Gather(row, sources2_, w_.second);
            if constexpr (K == TwoSampleTest::PooledT || K == TwoSampleTest::WelchT)
                statistics[e] = TStatistic(w_.first, w_.second, K == TwoSampleTest::WelchT);
            else if constexpr (K == TwoSampleTest::RankSum)
                statistics[e] = RankSumStatistic(w_.first, w_.second, w_);
            else
                statistics[e] = BwsStatistic(w_.first, w_.second, w_);
        }
    }

    const TwoGroupPermutationStatistic& s_;
    std::vector<int> source_, sources1_, sources2_;
    TwoSampleWorkspace w_;
};

TwoGroupPermutationStatistic::TwoGroupPermutationStatistic(TwoSampleTest test, std::vector<double> values,
                                                           std::size_t samples, std::vector<int> group1,
                                                           std::vector<int> group2, std::vector<int> members)
    : test_(test), values_(std::move(values)), samples_(samples), group1_(std::move(group1)),
      group2_(std::move(group2)), members_(std::move(members)) {
    if (samples_ == 0 ? !values_.empty() : values_.size() % samples_ != 0)
        throw std::invalid_argument("values are not a whole number of entries");
    entries_ = samples_ == 0 ? 0 : values_.size() / samples_;
    CheckSampleIndices(group1_, samples_);
    CheckSampleIndices(group2_, samples_);
    CheckSampleIndices(members_, samples_);
}

std::unique_ptr<PermutationEvaluator> TwoGroupPermutationStatistic::NewEvaluator() const {
    return std::make_unique<TwoGroupEvaluator>(*this);
}

} // namespace statistics
