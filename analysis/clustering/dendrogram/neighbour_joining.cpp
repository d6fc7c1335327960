// Neighbour joining on the 16-bit distance cells.
//
// Each join picks the pair (P, S) of current clusters with the smallest
// Q = ((N - 2) d - R_P - R_S) / (2 (N - 2)), R the row sums of the current distances; Q is compared
// through its numerator, an exact 64-bit integer, so equal criteria tie exactly and the first pair
// (by cluster number, larger first) wins. Branch lengths follow the joining rule in integer
// arithmetic: with h = d(P, S) and e, f the mean distances of P and S to the others,
// P gets (h + e - f) / 2 and S (h + f - e) / 2; an inner node starts from -(h div 2). Negative
// lengths go to the sibling, then to 0. The joined cluster takes P's slot with distances
// (d(i, P) + d(i, S)) >> 1 and becomes number 1; the others keep their order.
#include <cmath>
#include <vector>

#include "analysis/clustering/dendrogram/cluster_kernels.h"
#include "foundation/string_stream.h"

namespace clustering {

namespace {

class Joining {
public:
    Joining(SimilarityMatrix& matrix, const ProgressLink& link) : m_(matrix), link_(link) {}

    std::unique_ptr<DendroNode> Run() {
        const std::int32_t n = m_.Size();
        if (n < 3) return nullptr;
        link_.SetStatusText("Calculating NJ dendrogram");
        const auto size = static_cast<std::size_t>(n);
        nodes_.resize(size);
        slot_.resize(size);
        rowSums_.resize(size);
        for (std::int32_t k = 0; k < n; ++k) {
            nodes_[static_cast<std::size_t>(k)] = DendroNode::MakeLeaf(k + 1);
            nodes_[static_cast<std::size_t>(k)]->depth = k + 1;
            slot_[static_cast<std::size_t>(k)] = k + 1;
        }
        count_ = n;
        while (link_.KeepGoing() && count_ > 1) {
            JoinPair();
            const auto percent =
                static_cast<std::int32_t>(std::pow(double(n - count_) / double(n), 0.33) * 100.0);
            stringstr text;
            text << "Calculating NJ dendrogram : " << percent << "% completed.";
            link_.SetStatusText(text.Text());
        }
        if (count_ != 1) return nullptr;
        std::unique_ptr<DendroNode> root = std::move(nodes_[0]);
        root->parent = nullptr;
        root->branchLength = 0;
        return root;
    }

private:
    std::int32_t Cell(std::int32_t p, std::int32_t q) const {
        return m_.Cell(slot_[static_cast<std::size_t>(p)], slot_[static_cast<std::size_t>(q)]);
    }

    // (P, S) with P < S in cluster numbers.
    std::pair<std::int32_t, std::int32_t> SelectJoinPair() const {
        for (std::int32_t j = 0; j < count_; ++j) {
            std::int64_t sum = 0;
            for (std::int32_t i = 0; i < count_; ++i)
                if (i != j) sum += Cell(j, i);
            rowSums_[static_cast<std::size_t>(j)] = sum;
        }
        const std::int64_t scale = count_ - 2;
        bool found = false;
        std::int64_t best = 0;
        std::pair<std::int32_t, std::int32_t> pair{0, 1};
        for (std::int32_t j = 1; j < count_; ++j)
            for (std::int32_t k = 0; k < j; ++k) {
                const std::int64_t q = scale * Cell(j, k) - rowSums_[static_cast<std::size_t>(j)] -
                                       rowSums_[static_cast<std::size_t>(k)];
                if (!found || q < best) {
                    found = true;
                    best = q;
                    pair = {k, j};
                }
            }
        return pair;
    }

    void JoinPair() {
        std::int32_t p, s;
        if (count_ >= 3) {
            std::tie(p, s) = SelectJoinPair();
        } else {
            p = 1;
            s = 0;
        }
        const std::int32_t h = Cell(p, s);
        auto& np = nodes_[static_cast<std::size_t>(p)];
        auto& ns = nodes_[static_cast<std::size_t>(s)];
        if (count_ == 2) {
            np->branchLength += h / 2;
            ns->branchLength += h / 2;
            const std::int32_t mean = (np->branchLength + ns->branchLength) / 2;
            np->branchLength = mean;
            ns->branchLength = mean;
        } else {
            std::int64_t sumP = 0, sumS = 0;
            for (std::int32_t i = 0; i < count_; ++i) {
                if (i == p || i == s) continue;
                sumP += Cell(i, p);
                sumS += Cell(i, s);
            }
            const auto e = static_cast<std::int32_t>(sumP / (count_ - 2));
            const auto f = static_cast<std::int32_t>(sumS / (count_ - 2));
            np->branchLength += (h + e - f) / 2;
            ns->branchLength += (h + f - e) / 2;
        }
        auto shift = [](std::int32_t& x, std::int32_t& y) {
            if (x >= 0) return;
            const std::int32_t t = x + y;
            if (t < 0) {
                x = t;
                y = 0;
            } else {
                y = t;
                x = 0;
            }
        };
        shift(np->branchLength, ns->branchLength);
        shift(ns->branchLength, np->branchLength);
        if (np->branchLength < 0) np->branchLength = 0;
        if (ns->branchLength < 0) ns->branchLength = 0;

        const std::int32_t newSlot = slot_[static_cast<std::size_t>(p)];
        for (std::int32_t i = 0; i < count_; ++i) {
            if (i == p || i == s) continue;
            const std::int32_t merged = (Cell(i, p) + Cell(i, s)) >> 1;
            m_.SetCell(slot_[static_cast<std::size_t>(i)], newSlot, static_cast<std::uint16_t>(merged));
        }

        const bool sFirst = np->branchLength / np->leafCount < ns->branchLength / ns->leafCount;
        auto joined = sFirst ? DendroNode::Join(std::move(ns), std::move(np), h)
                             : DendroNode::Join(std::move(np), std::move(ns), h);
        joined->branchLength = -(h / 2);
        joined->depth = newSlot;

        std::vector<std::unique_ptr<DendroNode>> nodes;
        std::vector<std::int32_t> slots;
        nodes.reserve(static_cast<std::size_t>(count_ - 1));
        slots.reserve(static_cast<std::size_t>(count_ - 1));
        nodes.push_back(std::move(joined));
        slots.push_back(newSlot);
        for (std::int32_t i = 0; i < count_; ++i) {
            if (i == p || i == s) continue;
            nodes.push_back(std::move(nodes_[static_cast<std::size_t>(i)]));
            slots.push_back(slot_[static_cast<std::size_t>(i)]);
        }
        std::move(nodes.begin(), nodes.end(), nodes_.begin());
        std::copy(slots.begin(), slots.end(), slot_.begin());
        --count_;
    }

    SimilarityMatrix& m_;
    const ProgressLink& link_;
    std::int32_t count_ = 0;
    std::vector<std::unique_ptr<DendroNode>> nodes_;
    std::vector<std::int32_t> slot_;
    mutable std::vector<std::int64_t> rowSums_;
};

} // namespace

std::unique_ptr<DendroNode> ClusterNeighbourJoining(SimilarityMatrix& matrix, const ProgressLink& link) {
    return Joining(matrix, link).Run();
}

} // namespace clustering
