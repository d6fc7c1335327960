// The bootstrap and distance analyses: support values for the inner nodes of a dendrogram.
//
// Bootstrap: the dimensions are drawn with replacement (the engine's rand() stream, seeded per run),
// the data coded and clustered again with the result's own codes, and every cluster of the tree
// that the new tree holds as an inner node counts one. A cluster is recognised by its leaf set: each
// entry position has two fixed random 64-bit keys and a node is keyed by the sums of its leaves'
// keys, so looking a cluster up costs O(1) instead of a walk over the other tree. A neighbour-joining
// tree is unrooted; there the complement of a cluster (total minus its keys) counts as well.
//
// Distance analysis: a variance-aware centroid clustering of the min-max coded data, compared with
// the same clustering of random data whose every cell is the same dimension of a random entry.
#include <algorithm>
#include <cmath>
#include <ctime>
#include <new>
#include <vector>

#include "analysis/clustering/clustering_error.h"
#include "analysis/clustering/clustering_strings.h"
#include "analysis/clustering/dendrogram/cluster_kernels.h"
#include "analysis/clustering/dendrogram/comparable_clusters.h"
#include "analysis/clustering/dendrogram/dendrogram_core.h"
#include "analysis/clustering/dendrogram/similarity_computation.h"
#include "foundation/arg_string.h"
#include "foundation/crt_random.h"
#include "foundation/string_stream.h"

namespace {

using namespace clustering;

// Key of a set of leaves, added up from the keys of its members. The sums wrap modulo 2^64, which
// is well defined for unsigned integers, so they do not depend on the order of adding and
// subtraction undoes addition exactly. Two independent halves make equal keys for different sets
// extremely unlikely. The ordering has no meaning beyond letting keys be sorted and searched.
struct CladeKey {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(const CladeKey&, const CladeKey&) = default;
    friend bool operator<(const CladeKey& x, const CladeKey& y) { return x.a != y.a ? x.a < y.a : x.b < y.b; }
    CladeKey operator+(const CladeKey& o) const { return {a + o.a, b + o.b}; }
    CladeKey operator-(const CladeKey& o) const { return {a - o.a, b - o.b}; }
};

// The SplitMix64 generator: the state advances by a fixed odd step and the shifts and
// multiplications scatter its bits. The caller's state is updated, so successive calls give
// successive numbers.
std::uint64_t SplitMix(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// Fixed keys, so that a run never depends on anything but its seed.
std::vector<CladeKey> EntryKeys(std::size_t n) {
    std::vector<CladeKey> keys(n);
    std::uint64_t state = 0x5EEDC1ADE5ull;
    // The key depends only on the entry position, so the original tree and the resampled trees
    // must number the entries alike for their sums to be comparable.
    for (CladeKey& k : keys) {
        k.a = SplitMix(state);
        k.b = SplitMix(state);
    }
    return keys;
}

// The nodes of a tree in postorder (children before their parent), without recursion.
std::vector<DendroNode*> Postorder(DendroNode* root) {
    std::vector<DendroNode*> order;
    // The flag tells whether the node's children have already been pushed. The explicit stack
    // keeps a very deep, chain-like tree from exhausting the call stack.
    std::vector<std::pair<DendroNode*, bool>> stack{{root, false}};
    while (!stack.empty()) {
        auto [node, expanded] = stack.back();
        stack.pop_back();
        if (!node->first || expanded) {
            order.push_back(node);
            continue;
        }
        // The node goes back below its children and the first child ends on top, so the first
        // subtree comes out before the second and the node after both. A root over A and (B, C)
        // gives A, B, C, (B, C), root.
        stack.emplace_back(node, true);
        stack.emplace_back(node->second.get(), false);
        stack.emplace_back(node->first.get(), false);
    }
    return order;
}

// Keys of every node, in the order given; position(leaf) maps a leaf to its entry position.
template <class Position>
std::vector<CladeKey> NodeKeys(const std::vector<DendroNode*>& postorder, const std::vector<CladeKey>& keys,
                               Position position) {
    std::vector<CladeKey> out(postorder.size());
    // Holds the keys of finished subtrees whose parent has not been reached yet. This works only
    // because the nodes come in the order of Postorder, with both children of an inner node on top
    // of the stack.
    std::vector<CladeKey> stack;
    for (std::size_t i = 0; i < postorder.size(); ++i) {
        const DendroNode* n = postorder[i];
        if (!n->first) {
            out[i] = keys[static_cast<std::size_t>(position(*n))];
        } else {
            const CladeKey second = stack.back();
            stack.pop_back();
            const CladeKey first = stack.back();
            stack.pop_back();
            out[i] = first + second;
        }
        stack.push_back(out[i]);
    }
    return out;
}

std::string BootstrapStatus(std::int32_t i, std::int32_t n) {
    stringstr text;
    text << "Calculating bootstrap analysis: simulation " << i << " of " << n << ".";
    return text.Text();
}

// The inner nodes of a tree, root included.
std::vector<DendroNode*> InnerNodes(DendroNode* root) {
    std::vector<DendroNode*> inner;
    // The postorder sequence is kept, so arrays built from this list share its indices. The
    // pointers do not own the nodes and last only as long as the tree.
    for (DendroNode* n : Postorder(root))
        if (n->first) inner.push_back(n);
    return inner;
}

// Copies the numbers out, element i for inner[i], so the result stays usable after the tree is
// gone.
std::vector<ClusterSize> Sizes(const std::vector<DendroNode*>& inner) {
    std::vector<ClusterSize> sizes;
    sizes.reserve(inner.size());
    for (const DendroNode* n : inner)
        sizes.push_back({n->leafCount, n->compactness});
    return sizes;
}

} // namespace

namespace clustering {

// Counts, for each real cluster, the simulated clusters of similar leaf count and how many of
// those have a greater compactness. Instead of comparing all pairs, it turns each size window into
// two prefix queries and answers them in one sweep over the simulated clusters, using a Fenwick
// tree over compactness ranks. Results are added to the output spans, so the caller zeroes them
// once and can accumulate over many simulations.
void CountComparableClusters(std::span<const ClusterSize> real, std::span<const ClusterSize> simulated,
                             std::span<std::int32_t> comparable, std::span<std::int32_t> exceeding) {
    std::vector<ClusterSize> sims(simulated.begin(), simulated.end());
    std::sort(sims.begin(), sims.end(),
              [](const ClusterSize& x, const ClusterSize& y) { return x.leaves < y.leaves; });
    std::vector<double> values;
    values.reserve(sims.size());
    for (const ClusterSize& s : sims)
        values.push_back(s.compactness);
    std::sort(values.begin(), values.end());
    // The distinct compactness values in ascending order; an index in this list is the rank used
    // by the Fenwick tree.
    values.erase(std::unique(values.begin(), values.end()), values.end());

    // G(k, x): among the first k simulated clusters (by leaf count), those with compactness > x.
    struct Query {
        std::size_t prefix;
        double threshold;
        std::size_t real;
        int sign;
    };
    std::vector<Query> queries;
    queries.reserve(2 * real.size());
    for (std::size_t r = 0; r < real.size(); ++r) {
        const double leaves = real[r].leaves;
        // The window reaches from leaves / 1.4 to leaves * 1.4, both ends included. A real cluster
        // of 10 leaves is compared with simulated ones of 8 to 14.
        const double lo = leaves * 0.7142857142857143;
        const double hi = leaves * 1.4;
        const auto below =
            static_cast<std::size_t>(std::lower_bound(sims.begin(), sims.end(), lo,
                                                      [](const ClusterSize& s, double v) {
                                                          return static_cast<double>(s.leaves) < v;
                                                      }) -
                                     sims.begin());
        const auto upTo =
            static_cast<std::size_t>(std::upper_bound(sims.begin(), sims.end(), hi,
                                                      [](double v, const ClusterSize& s) {
                                                          return v < static_cast<double>(s.leaves);
                                                      }) -
                                     sims.begin());
        if (upTo <= below) continue;
        comparable[r] += static_cast<std::int32_t>(upTo - below);
        // The window's count is G(upTo, x) - G(below, x). With simulated leaf counts 5, 8, 12, 20,
        // compactness 0.9, 0.6, 0.4, 0.7 and a real cluster of 10 leaves at 0.5, below is 1 and
        // upTo is 3. G gives 1 and 2, so one of the two comparable clusters exceeds.
        queries.push_back({upTo, real[r].compactness, r, +1});
        queries.push_back({below, real[r].compactness, r, -1});
    }
    // Ascending prefixes let the sweep only ever add clusters, each at most once.
    std::sort(queries.begin(), queries.end(),
              [](const Query& x, const Query& y) { return x.prefix < y.prefix; });
    std::vector<std::int32_t> tree(values.size() + 1, 0);
    auto add = [&](std::size_t rank) {
        // Slots are numbered from 1, hence rank + 1; i & (~i + 1) is the lowest set bit of i,
        // which leads to the next slot covering this rank.
        for (std::size_t i = rank + 1; i < tree.size(); i += i & (~i + 1))
            ++tree[i];
    };
    // Simulated clusters added so far with compactness <= x.
    auto atMost = [&](double x) {
        // The number of distinct values <= x is also the last 1-based slot to sum. Ties with x are
        // included, so they do not count as exceeding.
        std::size_t i =
            static_cast<std::size_t>(std::upper_bound(values.begin(), values.end(), x) - values.begin());
        std::int32_t sum = 0;
        for (; i > 0; i -= i & (~i + 1))
            sum += tree[i];
        return sum;
    };
    std::size_t added = 0;
    for (const Query& q : queries) {
        for (; added < q.prefix; ++added)
            add(static_cast<std::size_t>(
                std::lower_bound(values.begin(), values.end(), sims[added].compactness) - values.begin()));
        const std::int32_t above = static_cast<std::int32_t>(added) - atMost(q.threshold);
        // The query for the lower end comes first and may leave the total too low until its
        // partner with the larger prefix is handled.
        exceeding[q.real] += q.sign * above;
    }
}

} // namespace clustering

// Clusters whatever table data_ holds, using the current linkage and coefficient, and hands the
// new tree to the caller without installing it. Null means fewer than two entries or a similarity
// calculation stopped by cancel, so callers check the link to tell these apart. Large-set linkages
// work from the table itself; the others go through similarity cells first.
std::unique_ptr<DendroNode> DendrogramCore::ClusterCodedTable(const ProgressLink& link) {
    const std::int32_t n = data_.EntryCount();
    if (n < 2) return nullptr;
    try {
        if (clustering::IsLargeSetLinkage(linkage_))
            return clustering::ClusterLargeSet(data_, linkage_ == clustering::kUpgmaLargeNp,
                                               coefficient_ == clustering::kSquaredPearson, link, threads_);
        if (linkage_ == clustering::kNeighbourJoining) {
            if (!clustering::ComputeSimilarities(data_, coefficient_, matrix_, link, threads_))
                return nullptr;
            return clustering::ClusterNeighbourJoining(matrix_, link);
        }
        // The cells are of this resample only: the linkages may use their block, which the next
        // resample overwrites. A small set's rows are filled in their place.
        const bool keep = n <= clustering::kKeptCellsEntries;
        clustering::EntryRows rows;
        if (keep) rows.Allocate(n, threads_);
        // With keep set, the cells go only into rows and matrix_ has none, so the same flag and
        // rows must be passed on to the linkage below.
        if (!clustering::ComputeSimilarities(data_, coefficient_, matrix_, link, threads_,
                                             keep ? &rows : nullptr, keep))
            return nullptr;
        return clustering::ClusterAgglomerative(matrix_, linkage_, link, threads_, keep, 0,
                                                keep ? &rows : nullptr);
    } catch (const std::bad_alloc&) {
        // Running out of memory is reported with the entry count and linkage, except for the
        // large-set linkages, which get the general error. The handler below applies the same
        // split to the library's own exception.
        if (clustering::IsLargeSetLinkage(linkage_)) clustering::ThrowOutOfMemory();
        clustering::ThrowOutOfMemoryFor(n, linkage_);
    } catch (const clustering::ClusteringOutOfMemory&) {
        if (clustering::IsLargeSetLinkage(linkage_)) throw;
        clustering::ThrowOutOfMemoryFor(n, linkage_);
    }
}

// Writes support percentages into the installed tree. It answers false without a tree, without
// simulations or when no run was finished. After a cancel, the percentages rest on the runs
// completed so far. The nodes' bootstrap fields serve as counters meanwhile, so exits without a
// result must put the old values back.
bool DendrogramCore::Bootstrap(const PairingData& data, std::int32_t simulations, const ProgressLink& link,
                               std::uint32_t seed) {
    if (!root_ || simulations <= 0) return false;
    if (coefficient_ == clustering::kCustom)
        clustering::ThrowError(LoadResString(clustering::kStrBootstrapCustom));
    clustering::CheckLinkageCode(linkage_);
    clustering::CheckCoefficientCode(coefficient_);

    // The tree's leaves are session indices; each must be an entry of the pairing, once, and the tree
    // must hold them all, or the clusters could not be compared with resampled trees.
    const std::span<const std::int32_t> entries = data.EntryIndices();
    const std::int32_t axis = data.Values().EntryAxisCount(rows_);
    // Inverse of entries: session index to entry position, with -1 for an index outside the
    // pairing.
    std::vector<std::int32_t> position(static_cast<std::size_t>(std::max(axis, 0)), -1);
    for (std::size_t p = 0; p < entries.size(); ++p)
        if (entries[p] >= 0 && entries[p] < axis)
            position[static_cast<std::size_t>(entries[p])] = static_cast<std::int32_t>(p);
    const std::vector<DendroNode*> nodes = Postorder(root_.get());
    std::vector<char> seen(entries.size(), 0);
    std::size_t leaves = 0;
    bool fits = true;
    for (const DendroNode* n : nodes) {
        if (n->first) continue;
        ++leaves;
        const std::int32_t e = n->leafIndex - 1;
        const std::int32_t p = e >= 0 && e < axis ? position[static_cast<std::size_t>(e)] : -1;
        // Rejects a leaf unknown to the pairing as well as an entry met a second time.
        if (p < 0 || seen[static_cast<std::size_t>(p)]) {
            fits = false;
            break;
        }
        seen[static_cast<std::size_t>(p)] = 1;
    }
    // Equal counts on top of distinct positions mean that every entry has exactly one leaf. A
    // pairing that lists an index twice fails here too, as its earlier position can have no leaf.
    if (!fits || leaves != entries.size())
        clustering::ThrowError(LoadResString(clustering::kStrTreeDoesNotFit));

    const std::vector<CladeKey> keys = EntryKeys(entries.size());
    // Element k belongs to nodes[k]; the counting loop below relies on this pairing.
    const std::vector<CladeKey> own = NodeKeys(nodes, keys, [&](const DendroNode& leaf) {
        return position[static_cast<std::size_t>(leaf.leafIndex - 1)];
    });
    // Key of the full entry set; total - own[k] is then the key of all the leaves outside node k.
    CladeKey total;
    for (const CladeKey& k : keys)
        total = total + k;
    const bool unrooted = linkage_ == clustering::kNeighbourJoining;

    std::vector<std::int32_t> previous;
    previous.reserve(nodes.size());
    for (DendroNode* n : nodes) {
        previous.push_back(n->bootstrap);
        n->bootstrap = 0;
    }
    auto restore = [&] {
        for (std::size_t i = 0; i < nodes.size(); ++i)
            nodes[i]->bootstrap = previous[i];
    };

    // Resampling runs in a separate object, so the table and matrix of this one are not
    // overwritten by the runs.
    DendrogramCore copy(rows_);
    copy.linkage_ = linkage_;
    copy.coefficient_ = coefficient_;
    copy.threads_ = threads_;
    CrtRandom generator(seed);
    const std::function<int()> rand = [&generator] { return generator.Next(); };
    const auto m = static_cast<std::int32_t>(data.OtherIndices().size());
    std::int32_t done = 0;
    try {
        // The entries stay the same in every run, so they are prepared once; only the drawn
        // dimensions change.
        copy.PrepareEntries(data);
        for (std::int32_t i = 0; i < simulations && link.KeepGoing(); ++i) {
            const std::vector<std::int32_t> order = clustering::DrawResampleOrder(m, rand);
            copy.PrepareData(data, order);
            std::unique_ptr<DendroNode> tree = copy.ClusterCodedTable(link);
            // A run interrupted by cancel must not reach the counting, or it would add to done
            // without a complete tree.
            if (!link.KeepGoing()) break;
            if (tree) {
                const std::vector<DendroNode*> copyNodes = Postorder(tree.get());
                // These leaves have not been mapped to session indices, so leafIndex - 1 is
                // already the entry position.
                const std::vector<CladeKey> copyKeys =
                    NodeKeys(copyNodes, keys, [](const DendroNode& leaf) { return leaf.leafIndex - 1; });
                std::vector<CladeKey> clades;
                clades.reserve(copyNodes.size() / 2 + 1);
                for (std::size_t k = 0; k < copyNodes.size(); ++k)
                    if (copyNodes[k]->first) clades.push_back(copyKeys[k]);
                // Sorted once per run, so that each node of the original tree needs only a binary
                // search.
                std::sort(clades.begin(), clades.end());
                auto holds = [&](const CladeKey& key) {
                    return std::binary_search(clades.begin(), clades.end(), key);
                };
                for (std::size_t k = 0; k < nodes.size(); ++k)
                    if (holds(own[k]) || (unrooted && holds(total - own[k]))) ++nodes[k]->bootstrap;
            }
            ++done;
            link.SetStatusText(BootstrapStatus(i, simulations));
        }
    } catch (const std::bad_alloc&) {
        restore();
        clustering::ThrowOutOfMemory();
    } catch (...) {
        restore();
        throw;
    }
    if (done == 0) {
        restore();
        return false;
    }
    // Turns counts into whole percentages of the finished runs, with exact halves going down: 5 of
    // 8 is 62.5 and gives 62, while 2 of 3 gives 67. Leaves get -1, as they have no support value.
    for (DendroNode* n : nodes)
        n->bootstrap =
            n->first ? static_cast<std::int32_t>(std::floor(n->bootstrap * 100.0 / done + 0.49)) : -1;
    // The root holds all entries, a set found in any complete tree, so its percentage would say
    // nothing.
    root_->bootstrap = -1;
    MarkTreeCalculated();
    return true;
}

// Replaces the current result by a variance clustering and judges each inner node against
// clusterings of shuffled data. The earlier tree and cells are dropped before the work starts, so
// a cancel during coding or the first clustering leaves no tree. A cancel during the simulations
// still installs the new tree, with the counts gathered until then.
bool DendrogramCore::EuclideanAnalysis(const PairingData& data, std::int32_t simulations,
                                       const ProgressLink& link, std::uint32_t seed) {
    ClearNodeGroups();
    DropCells();
    InstallTree(nullptr, false);
    PrepareEntries(data);
    try {
        clustering::CodeDataMatrix(data_, data.Values(), data.EntryIndices(), data.OtherIndices(), rows_,
                                   clustering::kEuclidean);
        if (!link.KeepGoing()) {
            data_.Release();
            return false;
        }
        // The clustering gets its own copy, because the simulations still draw their values from
        // data_.
        TempDataMatrix work = data_;
        std::unique_ptr<DendroNode> tree = clustering::ClusterVariance(work, link);
        if (!tree) {
            data_.Release();
            return false;
        }
        tree->OrderChildren();
        {
            stringstr text;
            text << "Starting Euclidean distance analysis: simulation  1 of" << simulations << ".";
            link.SetStatusText(text.Text());
        }
        // This list fixes the index shared by real, comparable and exceeding; the counts return to
        // the nodes through it at the end.
        const std::vector<DendroNode*> inner = InnerNodes(tree.get());
        for (DendroNode* n : Postorder(tree.get())) {
            n->comparable = 0;
            n->exceeding = 0;
        }
        const std::vector<ClusterSize> real = Sizes(inner);
        std::vector<std::int32_t> comparable(inner.size(), 0), exceeding(inner.size(), 0);
        CrtRandom generator(seed);
        link.SetStatusText("Bootstrap analysis.");
        const std::int32_t n = data_.EntryCount();
        const std::int32_t m = data_.DimensionCount();
        TempDataMatrix random;
        random.Resize(n, m);
        for (std::int32_t k = 0; k < simulations && link.KeepGoing(); ++k) {
            for (std::int32_t e = 0; e < n && link.KeepGoing(); ++e) {
                std::int32_t* row = random.Row(e);
                for (std::int32_t j = 0; j < m; ++j) {
                    // Maps a draw from 0..32767 to an entry. The largest draw can give n itself,
                    // which the min below brings back to n - 1. With n = 10, a draw of 16384 gives
                    // entry 5.
                    const auto r = static_cast<std::int32_t>(generator.Next() * static_cast<double>(n) *
                                                             (1.0 / 32767.0));
                    // The value comes from the same dimension j, so each dimension keeps its own
                    // range of values while the ties between dimensions are broken.
                    row[j] = data_.Row(std::min(r, n - 1))[j];
                }
                // Scale and count stay those of entry e; only the coded values are mixed.
                random.Scale(e) = data_.Scale(e);
                random.Count(e) = data_.Count(e);
            }
            if (!link.KeepGoing()) break;
            std::unique_ptr<DendroNode> simulated = clustering::ClusterVariance(random, link);
            if (!simulated) break;
            const std::vector<ClusterSize> sizes = Sizes(InnerNodes(simulated.get()));
            // Adds this run to the totals of all earlier ones.
            clustering::CountComparableClusters(real, sizes, comparable, exceeding);
            simulated.reset();
            stringstr text;
            text << "Euclidean distance analysis: simulation " << k << "of" << simulations << "done.";
            link.SetStatusText(text.Text());
        }
        for (std::size_t i = 0; i < inner.size(); ++i) {
            inner[i]->comparable = comparable[i];
            inner[i]->exceeding = exceeding[i];
            // Share of the comparable simulated clusters with greater compactness, as a percentage
            // cut to an integer: 2 of 3 gives 66. With nothing comparable there is no ratio, and
            // -1 marks that.
            inner[i]->bootstrap = comparable[i] > 0 ? exceeding[i] * 100 / comparable[i] : -1;
        }
        // The codes are stored with the result, since Bootstrap clusters its resamples with the
        // linkage and coefficient found here.
        linkage_ = clustering::kUpgmaLargeN;
        coefficient_ = clustering::kEuclidean;
        data_.Release();
        tree->Layout(true);
        // Leaves change from table positions to session indices before the tree is installed, the
        // numbering Bootstrap expects in root_. If the mapping fails, the new tree is discarded.
        if (!tree->MapLeafIndices(entries_)) return false;
        InstallTree(std::move(tree), true);
        return true;
    } catch (const std::bad_alloc&) {
        data_.Release();
        clustering::ThrowOutOfMemory();
    } catch (...) {
        data_.Release();
        throw;
    }
}
