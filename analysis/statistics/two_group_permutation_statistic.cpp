// A two-sample test per entry under relabelled samples.
//
// Each permutation maps every sample to the sample whose values it carries, and the source lists of both
// groups are sorted, so that any relabelling that gives a group the same samples sums them in the same order:
// equal statistics then compare equal, and ties with the observed statistic count as they must.
//
// The t statistics run across the entries at once: the values are held sample by sample (an absent value
// as 0 with a presence of 0), and each group's sum, count and squared deviations are accumulated one source
// sample at a time over every entry. Per entry that is the two-pass mean and sum of squares of the gathered
// present values, in the same order, so the statistic is the per-entry test's to the last bit.
#include "analysis/statistics/two_group_permutation_statistic.h"

#include <algorithm>
#include <numeric>

#include "foundation/sanitizers.h"

namespace statistics {
namespace {

// Entries per block: a block's rows of every source sample stay in the second-level cache between the two
// passes over them.
constexpr std::size_t kEntryBlock = 256;

// Sum, count and squared deviations of one group's present values, for entries [begin, end) (the means
// overwrite the sums). Without a presence table every value is present. Every entry is a lane of its own,
// so the vector builds add in the same order as the scalar one.
#if defined(TARVEX_THREAD_SANITIZER)
// A clone's resolver would run before ThreadSanitizer's runtime exists: one version in that build.
#define PERMUTATION_CLONES
#else
#define PERMUTATION_CLONES __attribute__((target_clones("avx2", "default")))
#endif
PERMUTATION_CLONES void
AccumulateGroup(const int* sources, std::size_t count, const double* __restrict bySample,
                const double* __restrict presence, std::size_t n, std::size_t begin, std::size_t end,
                double* __restrict su, double* __restrict co, double* __restrict sq) {
    for (std::size_t e = begin; e < end; ++e)
        su[e] = co[e] = sq[e] = 0.0;
    for (std::size_t i = 0; i < count; ++i) {
        const double* __restrict x = bySample + static_cast<std::size_t>(sources[i]) * n;
        for (std::size_t e = begin; e < end; ++e)
            su[e] += x[e];
        if (presence) {
            const double* __restrict p = presence + static_cast<std::size_t>(sources[i]) * n;
            for (std::size_t e = begin; e < end; ++e)
                co[e] += p[e];
        }
    }
    if (!presence)
        for (std::size_t e = begin; e < end; ++e)
            co[e] = static_cast<double>(count);
    for (std::size_t e = begin; e < end; ++e)
        su[e] /= co[e];
    for (std::size_t i = 0; i < count; ++i) {
        const double* __restrict x = bySample + static_cast<std::size_t>(sources[i]) * n;
        if (presence) {
            const double* __restrict p = presence + static_cast<std::size_t>(sources[i]) * n;
            for (std::size_t e = begin; e < end; ++e) {
                const double d = (x[e] - su[e]) * p[e];
                sq[e] += d * d;
            }
        } else {
            for (std::size_t e = begin; e < end; ++e) {
                const double d = x[e] - su[e];
                sq[e] += d * d;
            }
        }
    }
}

} // namespace

class TwoGroupEvaluator final : public PermutationEvaluator {
public:
    explicit TwoGroupEvaluator(const TwoGroupPermutationStatistic& s) : s_(s), source_(s.samples_) {
        if (s.test_ == TwoSampleTest::PooledT || s.test_ == TwoSampleTest::WelchT) {
            for (auto* v : {&sum1_, &sum2_, &count1_, &count2_, &squares1_, &squares2_})
                v->resize(s.entries_);
        }
    }

    void Evaluate(std::span<const int> order, std::span<double> statistics) override {
        std::iota(source_.begin(), source_.end(), 0);
        for (std::size_t k = 0; k < order.size(); ++k)
            source_[s_.members_[k]] = s_.members_[order[k]];
        Sources(s_.group1_, sources1_);
        Sources(s_.group2_, sources2_);
        switch (s_.test_) {
        case TwoSampleTest::PooledT:
            LoopT<false>(statistics);
            break;
        case TwoSampleTest::WelchT:
            LoopT<true>(statistics);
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

    void GroupMoments(const std::vector<int>& sources, std::size_t begin, std::size_t end,
                      std::vector<double>& sum, std::vector<double>& count,
                      std::vector<double>& squares) const {
        AccumulateGroup(sources.data(), sources.size(), s_.bySample_.data(),
                        s_.presence_.empty() ? nullptr : s_.presence_.data(), s_.entries_, begin, end,
                        sum.data(), count.data(), squares.data());
    }

    // The t of every entry as TStatistic gives it: 0 for a group of fewer than two values or no spread.
    template <bool Welch> void LoopT(std::span<double> statistics) {
        for (std::size_t begin = 0; begin < s_.entries_; begin += kEntryBlock) {
            const std::size_t end = std::min(s_.entries_, begin + kEntryBlock);
            GroupMoments(sources1_, begin, end, sum1_, count1_, squares1_);
            GroupMoments(sources2_, begin, end, sum2_, count2_, squares2_);
        }
        for (std::size_t e = 0; e < s_.entries_; ++e) {
            const double n1 = count1_[e], n2 = count2_[e];
            double t = 0.0;
            if (n1 >= 2.0 && n2 >= 2.0) {
                double g;
                if constexpr (Welch) {
                    g = squares1_[e] / (n1 * (n1 - 1.0)) + squares2_[e] / (n2 * (n2 - 1.0));
                } else {
                    const double df = n1 + n2 - 2.0;
                    g = (1.0 / n1 + 1.0 / n2) * (squares1_[e] + squares2_[e]) / df;
                }
                const double se = std::sqrt(g);
                if (se > 0.0 || s_.spreadDivides_) t = (sum1_[e] - sum2_[e]) / se;
            }
            statistics[e] = t;
        }
    }

    const TwoGroupPermutationStatistic& s_;
    std::vector<int> source_, sources1_, sources2_;
    TwoSampleWorkspace w_;
    std::vector<double> sum1_, sum2_, count1_, count2_, squares1_, squares2_;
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
    if (test_ == TwoSampleTest::PooledT || test_ == TwoSampleTest::WelchT) {
        bySample_.assign(values_.size(), 0.0);
        const bool absent =
            std::any_of(values_.begin(), values_.end(), [](double v) { return std::isnan(v); });
        if (absent) presence_.assign(values_.size(), 0.0);
        for (std::size_t e = 0; e < entries_; ++e)
            for (std::size_t k = 0; k < samples_; ++k) {
                const double v = values_[e * samples_ + k];
                if (std::isnan(v)) continue;
                bySample_[k * entries_ + e] = v;
                if (absent) presence_[k * entries_ + e] = 1.0;
            }
    }
}

std::unique_ptr<PermutationEvaluator> TwoGroupPermutationStatistic::NewEvaluator() const {
    return std::make_unique<TwoGroupEvaluator>(*this);
}

} // namespace statistics
