// Centroid clustering with within-cluster variances, the tree builder of the distance analysis.
//
// Every cluster is its centroid (integer codes of min-max scaled data, -1 where no member is
// present) and, per dimension, W: the mean squared deviation of its members from the centroid. Two
// clusters x and y are compared over the c dimensions where both centroids are present:
// S = sum((a - b)^2 + W_x + W_y), s = 1 - (S / c) * 2.5e-9, clamped to [-1, 1]. From position 0 a
// chain follows best partners while s strictly grows; its last two elements merge. Merging pools the
// deviations, W_p = (b W_q + a W_p) / (a + b) + a b ((x_p - x_q) / (a + b))^2 where both centroids are
// present, and the centroid is the size-weighted mean of the present sides, rounded to the nearest
// code. A node's compactness is 1e-12 times the sum of its W, then relative to the root's.
//
// A cluster that shares no present dimension with any other has no partner by the formula; it is
// joined to the first other cluster at similarity -1, so every entry still ends in the tree.
#include <algorithm>
#include <cmath>
#include <vector>

#include "analysis/clustering/clustering_error.h"
#include "analysis/clustering/dendrogram/cluster_kernels.h"
#include "analysis/clustering/dendrogram/partner_chain.h"
#include "analysis/clustering/parallel.h"
#include "analysis/clustering/step_pool.h"
#include "foundation/string_stream.h"

namespace clustering {

namespace {

// Long lists are scanned in chunks of this many clusters on several threads.
constexpr std::size_t kChunk = 512;

class VarianceRun {
public:
    VarianceRun(TempDataMatrix& table, const ProgressLink& link, int threads)
        : table_(table), n_(table.EntryCount()), m_(static_cast<std::size_t>(table.DimensionCount())),
          link_(link), pool_(threads) {}

    std::unique_ptr<DendroNode> Run() {
        if (n_ < 2) return nullptr;
        const auto size = static_cast<std::size_t>(n_);
        try {
            nodes_.resize(size);
            list_.resize(size);
            w_.assign(size * m_, 0.0);
        } catch (const std::bad_alloc&) {
            ThrowOutOfMemory();
        }
        for (std::int32_t k = 0; k < n_; ++k) {
            nodes_[static_cast<std::size_t>(k)] = DendroNode::MakeLeaf(k + 1);
            nodes_[static_cast<std::size_t>(k)]->depth = k;
            list_[static_cast<std::size_t>(k)] = k;
        }
        const bool joined = RunPartnerChain(
            link_, list_, n_, [this](std::int32_t x) { return Partner(x); },
            [this](std::int32_t i, std::int32_t t, double s) { Merge(i, t, s); });
        if (!joined) return nullptr;
        std::unique_ptr<DendroNode> root = std::move(nodes_[static_cast<std::size_t>(list_[0])]);
        root->parent = nullptr;
        root->branchLength = 0;
        Normalise(*root);
        return root;
    }

private:
    struct alignas(64) Partial {
        double similarity = -2.0;
        std::int32_t position = -1;
    };

    const double* W(std::int32_t slot) const { return w_.data() + static_cast<std::size_t>(slot) * m_; }
    double* W(std::int32_t slot) { return w_.data() + static_cast<std::size_t>(slot) * m_; }

    // The similarity of two slots, or -2 when they share no present dimension.
    double Similarity(std::int32_t x, std::int32_t y) const {
        const std::int32_t* a = table_.Row(x);
        const std::int32_t* b = table_.Row(y);
        const double* wx = W(x);
        const double* wy = W(y);
        double sum = 0.0;
        std::size_t c = 0;
        for (std::size_t k = 0; k < m_; ++k) {
            if (a[k] < 0 || b[k] < 0) continue;
            const double d = static_cast<double>(a[k]) - static_cast<double>(b[k]);
            sum += d * d + wx[k] + wy[k];
            ++c;
        }
        if (c == 0) return -2.0;
        return std::clamp(1.0 - sum / static_cast<double>(c) * 2.5e-9, -1.0, 1.0);
    }

    void Scan(std::int32_t x, std::size_t begin, std::size_t end, std::int32_t& partner, double& best) const {
        const std::int32_t slot = list_[static_cast<std::size_t>(x)];
        for (std::size_t y = begin; y < end; ++y) {
            if (static_cast<std::int32_t>(y) == x) continue;
            const double s = Similarity(slot, list_[y]);
            if (s > best) {
                best = s;
                partner = static_cast<std::int32_t>(y);
            }
        }
    }

    // The first position with the highest similarity to position x.
    std::pair<std::int32_t, double> Partner(std::int32_t x) const {
        std::int32_t partner = -1;
        double best = -2.0;
        const std::size_t n = list_.size();
        if (pool_.Size() == 1 || n < 2 * kChunk) {
            Scan(x, 0, n, partner, best);
        } else {
            const int chunks = static_cast<int>((n + kChunk - 1) / kChunk);
            if (partials_.size() < static_cast<std::size_t>(chunks))
                partials_.resize(static_cast<std::size_t>(chunks));
            auto job = [&](int chunk) {
                Partial& p = partials_[static_cast<std::size_t>(chunk)];
                p = Partial();
                const std::size_t begin = static_cast<std::size_t>(chunk) * kChunk;
                Scan(x, begin, std::min(n, begin + kChunk), p.position, p.similarity);
            };
            pool_.Run(job, chunks);
            // In chunk order a later chunk wins only with a strictly higher similarity: the first of
            // equal similarities, as in the plain scan.
            for (int c = 0; c < chunks; ++c) {
                const Partial& p = partials_[static_cast<std::size_t>(c)];
                if (p.position >= 0 && p.similarity > best) {
                    best = p.similarity;
                    partner = p.position;
                }
            }
        }
        if (partner < 0) return {x == 0 ? 1 : 0, -1.0};
        return {partner, best};
    }

    void MergeVariance(std::int32_t p, std::int32_t q, double a, double b) {
        std::int32_t* xp = table_.Row(p);
        const std::int32_t* xq = table_.Row(q);
        double* wp = W(p);
        const double* wq = W(q);
        const double ab = a + b;
        for (std::size_t k = 0; k < m_; ++k) {
            const bool presentP = xp[k] >= 0, presentQ = xq[k] >= 0;
            double w = (b * wq[k] + a * wp[k]) / ab;
            if (presentP && presentQ) {
                const double d = (static_cast<double>(xp[k]) - static_cast<double>(xq[k])) / ab;
                w += a * b * d * d;
                xp[k] = static_cast<std::int32_t>(std::trunc((a * xp[k] + b * xq[k]) / ab + 0.5));
            } else if (presentQ) {
                xp[k] = xq[k];
            }
            wp[k] = w;
        }
    }

    void Merge(std::int32_t i, std::int32_t t, double s) {
        const std::int32_t slotI = list_[static_cast<std::size_t>(i)];
        const std::int32_t slotT = list_[static_cast<std::size_t>(t)];
        auto& nodeI = nodes_[static_cast<std::size_t>(slotI)];
        auto& nodeT = nodes_[static_cast<std::size_t>(slotT)];
        const double sizeI = nodeI->leafCount, sizeT = nodeT->leafCount;
        const auto distance = static_cast<std::int32_t>(std::trunc((1.0 - s) * 16000.0));
        nodeT->branchLength = distance - nodeT->distance;
        nodeI->branchLength = distance - nodeI->distance;
        auto joined = DendroNode::Join(std::move(nodeT), std::move(nodeI), distance);
        joined->depth = slotI;
        MergeVariance(slotI, slotT, sizeI, sizeT);
        double sum = 0.0;
        const double* w = W(slotI);
        for (std::size_t k = 0; k < m_; ++k)
            sum += w[k];
        joined->compactness = 1e-12 * sum;
        nodes_[static_cast<std::size_t>(slotI)] = std::move(joined);

        std::vector<std::int32_t> next;
        next.reserve(list_.size() - 1);
        next.push_back(slotI);
        for (std::size_t p = 0; p < list_.size(); ++p)
            if (static_cast<std::int32_t>(p) != i && static_cast<std::int32_t>(p) != t)
                next.push_back(list_[p]);
        list_.swap(next);
    }

    // Compactness relative to the root's; a root without spread (all members alike) leaves 0.
    static void Normalise(DendroNode& root) {
        const double total = root.compactness;
        std::vector<DendroNode*> stack{&root};
        while (!stack.empty()) {
            DendroNode* node = stack.back();
            stack.pop_back();
            if (!node->first) continue;
            node->compactness = total > 0.0 ? node->compactness / total : 0.0;
            stack.push_back(node->second.get());
            stack.push_back(node->first.get());
        }
        root.compactness = 1.0;
    }

    TempDataMatrix& table_;
    std::int32_t n_;
    std::size_t m_;
    const ProgressLink& link_;
    std::vector<std::unique_ptr<DendroNode>> nodes_;
    std::vector<std::int32_t> list_;
    std::vector<double> w_;
    mutable StepPool pool_;
    mutable std::vector<Partial> partials_;
};

} // namespace

std::unique_ptr<DendroNode> ClusterVariance(TempDataMatrix& table, const ProgressLink& link) {
    // Small sets: the threads would only wait for each other.
    const int threads = table.EntryCount() < static_cast<std::int32_t>(2 * kChunk) ? 1 : DefaultThreadCount();
    return VarianceRun(table, link, threads).Run();
}

} // namespace clustering
