// Permutation statistics computed by a caller's function: per entry from one vector of the entry's values, or
// from the whole layer at once. Both work on private copies, so the layer itself is never rewritten while
// others may read it; both run on the calling thread unless the caller vouches for its function.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "analysis/statistics/permutation_p_values.h"
#include "analysis/statistics/two_sample_tests.h"

namespace statistics {

// Cells: rows × cols row-major elements (.value, .error). samplesAreRows: the samples are the rows and the
// entries the columns; otherwise the reverse. Members: sample numbers to permute.
template <class Cell> struct LayerShape {
    std::span<const Cell> cells;
    std::size_t rows = 0, cols = 0;
    bool samplesAreRows = true;

    std::size_t Samples() const { return samplesAreRows ? rows : cols; }
    std::size_t Entries() const { return samplesAreRows ? cols : rows; }
    std::size_t Index(std::size_t sample, std::size_t entry) const {
        return samplesAreRows ? sample * cols + entry : entry * cols + sample;
    }
    void Check(std::span<const int> members) const {
        if (cells.size() < rows * cols) throw std::invalid_argument("layer cells fewer than rows x columns");
        CheckSampleIndices(members, Samples());
    }
};

// The vector form: for each tested entry, the vector of its values over all samples, in sample order, with
// member position j's sample carrying the values of member order[j], is handed to `statistic`.
template <class Cell> class EntryVectorPermutationStatistic : public PermutationStatistic {
public:
    using Function = std::function<double(std::span<const Cell>)>;

    // entries: the tested entry numbers, in the order of the results.
    EntryVectorPermutationStatistic(LayerShape<Cell> layer, std::vector<int> members,
                                    std::vector<int> entries, Function statistic, bool threadSafe = false)
        : layer_(layer), members_(std::move(members)), entries_(std::move(entries)),
          statistic_(std::move(statistic)), threadSafe_(threadSafe) {
        layer_.Check(members_);
        CheckSampleIndices(entries_, layer_.Entries());
    }

    std::size_t MemberCount() const override { return members_.size(); }
    std::size_t EntryCount() const override { return entries_.size(); }
    bool ThreadSafe() const override { return threadSafe_; }
    std::unique_ptr<PermutationEvaluator> NewEvaluator() const override {
        return std::make_unique<Evaluator>(*this);
    }

private:
    struct Evaluator final : PermutationEvaluator {
        const EntryVectorPermutationStatistic& s;
        std::vector<Cell> vector;
        explicit Evaluator(const EntryVectorPermutationStatistic& owner)
            : s(owner), vector(owner.layer_.Samples()) {}
        void Evaluate(std::span<const int> order, std::span<double> statistics) override {
            const LayerShape<Cell>& l = s.layer_;
            for (std::size_t i = 0; i < s.entries_.size(); ++i) {
                const std::size_t e = static_cast<std::size_t>(s.entries_[i]);
                for (std::size_t k = 0; k < vector.size(); ++k)
                    vector[k] = l.cells[l.Index(k, e)];
                for (std::size_t j = 0; j < order.size(); ++j)
                    vector[s.members_[j]] = l.cells[l.Index(s.members_[order[j]], e)];
                statistics[i] = s.statistic_(vector);
            }
        }
    };

    LayerShape<Cell> layer_;
    std::vector<int> members_, entries_;
    Function statistic_;
    bool threadSafe_;
};

// The layer form: `statistic` gets a private copy of the layer whose member samples carry the values of the
// permuted members (member position k's sample those of member order[k]) and writes one statistic per entry.
template <class Cell> class LayerPermutationStatistic : public PermutationStatistic {
public:
    using Function = std::function<void(std::span<const Cell> layer, std::span<double> statistics)>;

    LayerPermutationStatistic(LayerShape<Cell> layer, std::vector<int> members, Function statistic,
                              bool threadSafe = false)
        : layer_(layer), members_(std::move(members)), statistic_(std::move(statistic)),
          threadSafe_(threadSafe) {
        layer_.Check(members_);
    }

    std::size_t MemberCount() const override { return members_.size(); }
    std::size_t EntryCount() const override { return layer_.Entries(); }
    bool ThreadSafe() const override { return threadSafe_; }
    std::unique_ptr<PermutationEvaluator> NewEvaluator() const override {
        return std::make_unique<Evaluator>(*this);
    }

private:
    struct Evaluator final : PermutationEvaluator {
        const LayerPermutationStatistic& s;
        std::vector<Cell> copy; // only the member samples ever differ from the layer
        explicit Evaluator(const LayerPermutationStatistic& owner)
            : s(owner), copy(owner.layer_.cells.begin(),
                             owner.layer_.cells.begin() + owner.layer_.rows * owner.layer_.cols) {}
        void Evaluate(std::span<const int> order, std::span<double> statistics) override {
            const LayerShape<Cell>& l = s.layer_;
            const std::size_t entries = l.Entries();
            for (std::size_t k = 0; k < order.size(); ++k) {
                const std::size_t to = static_cast<std::size_t>(s.members_[k]);
                const std::size_t from = static_cast<std::size_t>(s.members_[order[k]]);
                for (std::size_t e = 0; e < entries; ++e)
                    copy[l.Index(to, e)] = l.cells[l.Index(from, e)];
            }
            s.statistic_(copy, statistics);
        }
    };

    LayerShape<Cell> layer_;
    std::vector<int> members_;
    Function statistic_;
    bool threadSafe_;
};

} // namespace statistics
