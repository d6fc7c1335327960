// The k-nearest-neighbour classifier.
//
// Distances are sums of squares formed in double, element after element, and kept as float, since ties are
// decided on the float keys of the neighbour set; the training's pairs and a classification's entries are
// measured eight at a time side by side (score_kernels.h), each sum still in element order, so every
// distance is the one a plain loop gives. A missing training value counts as 0; a missing value of the entry,
// or a key the data lacks, adds nothing. Without training entries no neighbour is selected, the score is 0/0
// (not a number) and no group takes the entry.
#include "analysis/classification/knn_classifier.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <functional>
#include <mutex>
#include <ostream>
#include <string>

#include "analysis/classification/classifier_threads.h"
#include "analysis/classification/kept_rows.h"
#include "analysis/classification/score_kernels.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/ref_table.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/subset.h"

using session::Group;
using session::Groups;
using session::LayerData;
using session::Subset;

using classification::kLanes;

void SelectNeighbours(const float* distances, std::size_t count, std::uint32_t k, std::int64_t skip,
                      std::vector<std::pair<float, std::uint32_t>>& set) {
    set.clear();
    float bound = FLT_MAX;
    for (std::size_t j = 0; j < count; ++j) {
        if (static_cast<std::int64_t>(j) == skip) continue;
        const float d = distances[j];
        if (!(set.size() < k || d < bound)) continue;
        const auto at =
            std::lower_bound(set.begin(), set.end(), d,
                             [](const std::pair<float, std::uint32_t>& p, float v) { return p.first < v; });
        if (at != set.end() && at->first == d) {
            // The later candidate takes the place of the one at the same distance.
            at->second = static_cast<std::uint32_t>(j);
            continue;
        }
        set.insert(at, {d, static_cast<std::uint32_t>(j)});
        if (set.size() > k) {
            set.pop_back();
            if (!set.empty()) bound = set.back().first;
        }
    }
}

void KnnClassifier::Describe(std::ostream& os) const {
    os << "k-Nearest Neighbour with k=" << neighbours;
}

void KnnClassifier::TrainModel(const Groups& source, const LayerData& layer, const Subset& subset,
                               const ProgressLink& progress) {
    const std::vector<std::uint32_t>& E = EntriesOf(subset);
    const std::size_t N = E.size(), G = GetGroupCount();
    target.Resize(N, G);
    std::fill(target.Data(), target.Data() + target.Count(), char{0});
    for (std::size_t j = 0; j < N; ++j) {
        if (E[j] >= source.EntryCount()) continue;
        for (const Group* g : source.GroupsOf(E[j]))
            for (std::size_t i = 0; i < G; ++i)
                if (groups[i].get() == g) target[j][i] = 1;
    }
    if (!HasDimensionalReduction()) FillTrainingData(layer, subset);

    // Leave-one-out: the pairwise distances once, then each entry's neighbours among the others.
    std::vector<float> distance(N * N, 0.0f);
    keptSlots_.clear();
    keptGeneration_ = 0;
    if (!PairDistances(distance, progress, &keptSlots_, &keptGeneration_)) return;
    std::vector<std::pair<float, std::uint32_t>> set;
    std::vector<double> risk(G, 0.0);
    // A status line at every tenth of the entries, as the other kinds report theirs.
    std::size_t reported = 0;
    for (std::size_t v = 0; v < N; ++v) {
        // A stopped training leaves its risks unfinished; the caller keeps nothing of it.
        if (!progress.KeepGoing()) return;
        if (progress.IsAttached() && v * 10 >= reported * N) {
            progress.SetStatusText("Training k-nearest neighbours: " + std::to_string(v * 100 / N) +
                                   "% completed.");
            ++reported;
        }
        SelectNeighbours(&distance[v * N], N, neighbours, static_cast<std::int64_t>(v), set);
        const float D = static_cast<float>(set.size());
        for (std::size_t g = 0; g < G; ++g) {
            std::size_t s = 0;
            for (const auto& member : set)
                s += target[member.second][g] ? 1 : 0;
            risk[g] += std::fabs(static_cast<float>(s) / D - (target[v][g] ? 1.0f : 0.0f));
        }
    }
    for (std::size_t g = 0; g < G; ++g)
        groupRisk[g] = static_cast<float>(risk[g] / double(N));
    if (progress.IsAttached()) progress.SetStatusText("Training k-nearest neighbours: 100% completed.");
}

namespace {

// The block of `count` (at most kLanes) rows of a matrix side by side, element c of row l at
// q[kLanes c + l]; lanes beyond the count repeat the first row.
void SideBySide(const float* const* rows, std::size_t count, std::size_t n, float* q) {
    for (std::size_t l = 0; l < kLanes; ++l) {
        const float* r = rows[l < count ? l : 0];
        for (std::size_t c = 0; c < n; ++c)
            q[kLanes * c + l] = r[c];
    }
}

// Parts for the threads: enough for three a thread, so that a thread held up costs little, each of half
// a million pair-elements at least.
std::size_t WantedParts(double pairElements) {
    return std::clamp<std::size_t>(static_cast<std::size_t>(pairElements / 5e5), 1,
                                   3 * static_cast<std::size_t>(classification::ThreadCount()));
}

} // namespace

namespace {

// The distance of every pair t <= s of the rows [0, n) of data (row i at data + i * C) for s from `from` on:
// put(s, t, distance). The rows from `from` are measured side by side in blocks of eight against the rows
// up to each block's last, in runs of about equal work on the threads. False once the progress link stops
// it.
template <class Put>
bool TriangleDistances(const float* data, std::size_t n, std::size_t C, std::size_t from,
                       const ProgressLink& progress, Put&& put) {
    if (from >= n) return progress.KeepGoing();
    const std::size_t blocks = (n - from + kLanes - 1) / kLanes;
    // Kept for the thread's next training: megabytes of fresh memory would be faulted in anew.
    thread_local std::vector<float> kept;
    std::vector<float>& lanes = kept;
    lanes.resize(blocks * C * kLanes);
    classification::ForRanges(blocks, 2 * C * kLanes, [&](std::size_t begin, std::size_t end) {
        const float* rows[kLanes];
        for (std::size_t b = begin; b < end; ++b) {
            const std::size_t s0 = from + b * kLanes, count = std::min(kLanes, n - s0);
            for (std::size_t l = 0; l < count; ++l)
                rows[l] = data + (s0 + l) * C;
            SideBySide(rows, count, C, lanes.data() + b * C * kLanes);
        }
    });
    const double work = double(n - from) * double(n + from) / 2 * double(std::max<std::size_t>(C, 1));
    const std::size_t run =
        std::max<std::size_t>(kLanes, static_cast<std::size_t>(double(n - from) * double(n + from) / 2 /
                                                               double(kLanes * WantedParts(work))));
    struct Part {
        std::size_t block, first, last;
    };
    std::vector<Part> parts;
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t rows = std::min(n, from + (b + 1) * kLanes);
        for (std::size_t t = 0; t < rows; t += run)
            parts.push_back({b, t, std::min(rows, t + run)});
    }
    std::atomic<bool> stopped{false};
    classification::OnThreads(parts.size(), [&](std::size_t p) {
        if (stopped.load(std::memory_order_relaxed)) return;
        if (!progress.KeepGoing()) {
            stopped.store(true);
            return;
        }
        const Part& part = parts[p];
        const std::size_t s0 = from + part.block * kLanes, count = std::min(kLanes, n - s0);
        std::vector<float> out((part.last - part.first) * kLanes);
        classification::OrderedSquaredDistances(lanes.data() + part.block * C * kLanes, nullptr, C,
                                                data + part.first * C, C, part.last - part.first, out.data());
        for (std::size_t t = part.first; t < part.last; ++t)
            for (std::size_t l = t > s0 ? t - s0 : 0; l < count; ++l)
                put(s0 + l, t, out[(t - part.first) * kLanes + l]);
    });
    return !stopped.load() && progress.KeepGoing();
}

// Distances of training rows kept across trainings and classifications: the folds of a leave-one-out,
// and a classification of the training entries through their classifier, find their rows here and
// measure only the pairs with rows not seen before. A distance depends only on the bits of its two rows,
// and is the same whichever comes first, so a kept one is the number the kernel gives.
std::atomic<bool> gSharePairs{true};
// Rows and distances together; past this the store starts over with the training's own rows.
constexpr std::size_t kPairStoreBytes = std::size_t(128) << 20;

using NeighbourPairStore = classification::KeptPairs<float>;

NeighbourPairStore& PairStore() {
    static NeighbourPairStore store;
    return store;
}

} // namespace

void KnnClassifier::SetPairSharing(bool share) {
    gSharePairs.store(share);
}

void KnnClassifier::ForgetSharedPairs() {
    NeighbourPairStore& store = PairStore();
    std::lock_guard lock(store.mutex);
    store.Reset(0);
}

bool KnnClassifier::PairDistances(std::vector<float>& distance, const ProgressLink& progress,
                                  std::vector<std::int64_t>* kept, std::uint64_t* generation) const {
    const std::size_t N = trainingData.Rows(), C = trainingData.Columns();
    auto direct = [&] {
        return TriangleDistances(
            trainingData.Data(), N, C, 0, progress,
            [&](std::size_t s, std::size_t t, float d) { distance[s * N + t] = distance[t * N + s] = d; });
    };
    if (!gSharePairs.load() || N == 0) return direct();
    NeighbourPairStore& store = PairStore();
    std::lock_guard lock(store.mutex);
    std::vector<std::int64_t> slots;
    const std::int64_t first = store.Keep(
        N, C, [&](std::size_t i) { return trainingData[i]; }, kPairStoreBytes, slots);
    if (first < 0) return direct();
    const std::size_t count = store.rows.Count();
    if (!TriangleDistances(store.rows.Row(0), count, C, static_cast<std::size_t>(first), progress,
                           [&](std::size_t s, std::size_t t, float d) { store.At(s, t) = d; })) {
        // The new rows' distances are not all there.
        store.Reset(C);
        return false;
    }
    for (std::size_t v = 0; v < N; ++v)
        for (std::size_t j = 0; j < N; ++j)
            distance[v * N + j] = store.At(std::size_t(slots[v]), std::size_t(slots[j]));
    if (kept && generation) {
        *kept = std::move(slots);
        *generation = store.generation;
    }
    return true;
}

std::size_t KnnClassifier::InputWidth() const {
    return trainingData.Columns();
}

std::size_t KnnClassifier::BlockEntries() const {
    return kLanes;
}

std::size_t KnnClassifier::EntryCost() const {
    return trainingData.Rows() * trainingData.Columns();
}

void KnnClassifier::ScoreGathered(
    const EntryInputs& in, const std::function<bool()>& stop,
    const std::function<void(std::size_t, std::size_t, const float*)>& done) const {
    const std::size_t N = trainingData.Rows(), C = trainingData.Columns(), G = GetGroupCount();
    const std::size_t blocks = (in.count + kLanes - 1) / kLanes;
    if (blocks == 0) return;
    // Every block against runs of the training rows, so that a few blocks still keep every thread busy; the
    // run that ends a block's distances selects its neighbours.
    const std::size_t runs =
        std::clamp<std::size_t>((WantedParts(double(in.count) * double(N) * double(C)) + blocks - 1) / blocks,
                                1, std::max<std::size_t>(1, N / kLanes));
    std::vector<float> distances(blocks * N * kLanes);
    // The blocks whose entries are all kept rows, as every training entry is, take their distances from the
    // store; the others are measured.
    const std::vector<char> kept = KeptDistances(in, distances.data());
    struct Part {
        std::size_t block, first, last;
    };
    std::vector<Part> parts;
    for (std::size_t b = 0; b < blocks; ++b) {
        if (kept[b]) {
            parts.push_back({b, 0, 0});
            continue;
        }
        for (std::size_t k = 0; k < runs; ++k)
            parts.push_back({b, N * k / runs, N * (k + 1) / runs});
    }
    std::vector<std::atomic<std::size_t>> left(blocks);
    for (std::size_t b = 0; b < blocks; ++b)
        left[b].store(kept[b] ? 1 : runs);
    std::atomic<bool> stopped{false};
    classification::OnThreads(parts.size(), [&](std::size_t p) {
        if (stopped.load(std::memory_order_relaxed)) return;
        const std::size_t b = parts[p].block, r0 = parts[p].first, r1 = parts[p].last;
        float* out = distances.data() + b * N * kLanes;
        // A value that does not count (a missing one, a key the data lack) adds nothing.
        if (r1 > r0)
            classification::OrderedSquaredDistances(
                in.Lanes(b), in.blockFull[b] ? nullptr : in.LaneCounted(b), C, trainingData.Data() + r0 * C,
                C, r1 - r0, out + r0 * kLanes);
        if (left[b].fetch_sub(1, std::memory_order_acq_rel) != 1) return;
        const std::size_t first = b * kLanes, count = std::min(kLanes, in.count - first);
        std::vector<float> distance(N), scores(count * G);
        std::vector<std::pair<float, std::uint32_t>> set;
        std::vector<std::size_t> counts(G);
        for (std::size_t l = 0; l < count; ++l) {
            for (std::size_t r = 0; r < N; ++r)
                distance[r] = out[r * kLanes + l];
            SelectNeighbours(distance.data(), N, neighbours, -1, set);
            std::fill(counts.begin(), counts.end(), 0);
            for (const auto& member : set)
                for (std::size_t g = 0; g < G && g < target.Columns(); ++g)
                    counts[g] += target[member.second][g] ? 1 : 0;
            for (std::size_t g = 0; g < G; ++g)
                scores[l * G + g] = static_cast<float>(counts[g]) / static_cast<float>(set.size());
        }
        done(first, count, scores.data());
        if (stop()) stopped.store(true, std::memory_order_relaxed);
    });
}

std::vector<char> KnnClassifier::KeptDistances(const EntryInputs& in, float* distances) const {
    const std::size_t N = trainingData.Rows(), C = trainingData.Columns();
    const std::size_t blocks = (in.count + kLanes - 1) / kLanes;
    std::vector<char> kept(blocks, 0);
    if (!gSharePairs.load() || N == 0 || in.count == 0) return kept;
    NeighbourPairStore& store = PairStore();
    std::lock_guard lock(store.mutex);
    if (store.rows.Columns() != C || store.rows.Count() == 0) return kept;
    // The training rows' slots as the training found them, while the store is the same.
    std::vector<std::int64_t> rows(N, -1), entries(in.count, -1);
    if (keptGeneration_ == store.generation && keptSlots_.size() == N) {
        rows = keptSlots_;
    } else {
        std::vector<std::uint64_t> hashes(N);
        store.rows.Find(
            N, [&](std::size_t i) { return trainingData[i]; }, 1, rows.data(), hashes.data());
    }
    if (std::count(rows.begin(), rows.end(), std::int64_t{-1}) > 0) return kept;
    // An entry of which a value does not count is measured over the others: never a kept row's distance.
    store.rows.FindSideBySide(in.lanes.data(), in.count, in.full.data(), entries.data());
    for (std::size_t b = 0; b < blocks; ++b) {
        const std::size_t first = b * kLanes, count = std::min(kLanes, in.count - first);
        bool all = true;
        for (std::size_t l = 0; l < count; ++l)
            all = all && entries[first + l] >= 0;
        if (!all) continue;
        kept[b] = 1;
        float* out = distances + b * N * kLanes;
        for (std::size_t r = 0; r < N; ++r)
            for (std::size_t l = 0; l < count; ++l)
                out[r * kLanes + l] = store.At(std::size_t(entries[first + l]), std::size_t(rows[r]));
    }
    return kept;
}

void KnnClassifier::Distances(const RefTable& values, std::vector<float>& out) const {
    const std::size_t N = trainingData.Rows(), C = trainingData.Columns();
    out.assign(N, 0.0f);
    if (HasDimensionalReduction()) {
        RefTable reduced;
        ReduceDimensions(values, reduced);
        std::vector<double> x(C);
        for (std::size_t c = 0; c < C; ++c)
            x[c] = reduced.At(static_cast<std::int64_t>(c)).value;
        for (std::size_t r = 0; r < N; ++r) {
            const float* t = trainingData[r];
            double sum = 0.0;
            for (std::size_t c = 0; c < C; ++c) {
                const double d = x[c] - t[c];
                sum += d * d;
            }
            out[r] = static_cast<float>(sum);
        }
        return;
    }
    // The entry's present values at the training features, gathered once.
    std::vector<std::uint32_t> used;
    std::vector<double> x;
    const std::size_t K = std::min(C, keyMap.size());
    for (std::size_t i = 0; i < K; ++i) {
        if (keyMap[i] < 0) continue;
        const KElement v = values.At(keyMap[i]);
        if (!v.IsPresent()) continue;
        used.push_back(static_cast<std::uint32_t>(i));
        x.push_back(v.value);
    }
    for (std::size_t r = 0; r < N; ++r) {
        const float* t = trainingData[r];
        double sum = 0.0;
        for (std::size_t u = 0; u < used.size(); ++u) {
            const double d = x[u] - t[used[u]];
            sum += d * d;
        }
        out[r] = static_cast<float>(sum);
    }
}

float KnnClassifier::Score(const RefTable& values, std::size_t group) const {
    std::vector<float> distance;
    Distances(values, distance);
    std::vector<std::pair<float, std::uint32_t>> set;
    SelectNeighbours(distance.data(), distance.size(), neighbours, -1, set);
    std::size_t s = 0;
    if (group < target.Columns())
        for (const auto& member : set)
            s += target[member.second][group] ? 1 : 0;
    return static_cast<float>(s) / static_cast<float>(set.size());
}

void KnnClassifier::ScoreAll(const RefTable& values, std::vector<float>& scores) const {
    std::vector<float> distance;
    Distances(values, distance);
    std::vector<std::pair<float, std::uint32_t>> set;
    SelectNeighbours(distance.data(), distance.size(), neighbours, -1, set);
    const std::size_t G = GetGroupCount();
    std::vector<std::size_t> counts(G, 0);
    for (const auto& member : set)
        for (std::size_t g = 0; g < G && g < target.Columns(); ++g)
            counts[g] += target[member.second][g] ? 1 : 0;
    scores.resize(G);
    for (std::size_t g = 0; g < G; ++g)
        scores[g] = static_cast<float>(counts[g]) / static_cast<float>(set.size());
}

void KnnClassifier::Write(XmlWriter& writer) const {
    XmlWriteNode node(writer, "Knn");
    Classifier::Write(writer);
    {
        XmlWriteNode n(writer, "Neighbours");
        n.WriteAttribute("Number", neighbours);
        trainingData.Write(writer);
    }
    XmlWriteNode t(writer, "Target");
    target.Write(writer);
}

bool KnnClassifier::Read(XmlReader& reader) {
    keptSlots_.clear();
    keptGeneration_ = 0;
    XmlReadNode node(reader, "Knn");
    if (!Classifier::Read(reader)) return false;
    {
        XmlReadNode n(reader, "Neighbours");
        n.ReadAttribute("Number", neighbours);
        trainingData.Read(reader);
    }
    {
        XmlReadNode t(reader, "Target");
        target.Read(reader);
    }
    const std::size_t width = HasDimensionalReduction() ? static_cast<std::size_t>(dimensions) : keys.size();
    const bool fits = trainingData.Columns() == width && target.Rows() == trainingData.Rows() &&
                      target.Columns() == GetGroupCount();
    if (reader.Ok() && !fits)
        reader.Error("The stored neighbours do not match the classifier's keys and groups.");
    ready = reader.Ok() && reader.StreamOk();
    return ready;
}

std::unique_ptr<Classifier> KnnClassifier::StoredCopy() const {
    auto copy = std::make_unique<KnnClassifier>(row);
    CopyStoredBase(*copy);
    copy->neighbours = neighbours;
    CopyMatrix(copy->trainingData, trainingData);
    CopyMatrix(copy->target, target);
    copy->keptSlots_ = keptSlots_;
    copy->keptGeneration_ = keptGeneration_;
    return copy;
}

std::unique_ptr<Classifier> KnnClassifier::TakeStored() {
    auto taken = std::make_unique<KnnClassifier>(row);
    TakeStoredBase(*taken);
    taken->neighbours = neighbours;
    taken->trainingData = std::move(trainingData);
    taken->target = std::move(target);
    taken->keptSlots_ = std::move(keptSlots_);
    taken->keptGeneration_ = keptGeneration_;
    return taken;
}

void RegisterKnnClassifierKind() {
    static std::once_flag once;
    std::call_once(once, [] {
        ClassifierKindRegistry::Register(KnnClassifier::kKindId,
                                         [](bool row) { return std::make_unique<KnnClassifier>(row); });
    });
}
