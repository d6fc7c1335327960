// The k-nearest-neighbour classifier.
//
// Distances are sums of squares formed in double and kept as float, since ties are decided on the float
// keys of the neighbour set. A missing training value counts as 0; a missing value of the entry, or a key
// the data lacks, adds nothing. Without training entries no neighbour is selected, the score is 0/0 (not a
// number) and no group takes the entry.
#include "analysis/classification/knn_classifier.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>
#include <ostream>
#include <string>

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
    const std::size_t C = trainingData.Columns();
    std::vector<float> distance(N * N, 0.0f);
    for (std::size_t v = 0; v < N; ++v) {
        if (!progress.KeepGoing()) return;
        for (std::size_t j = 0; j < v; ++j) {
            const float* a = trainingData[v];
            const float* b = trainingData[j];
            double sum = 0.0;
            for (std::size_t c = 0; c < C; ++c) {
                const double d = double(a[c]) - b[c];
                sum += d * d;
            }
            distance[v * N + j] = distance[j * N + v] = static_cast<float>(sum);
        }
    }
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

void RegisterKnnClassifierKind() {
    static std::once_flag once;
    std::call_once(once, [] {
        ClassifierKindRegistry::Register(KnnClassifier::kKindId,
                                         [](bool row) { return std::make_unique<KnnClassifier>(row); });
    });
}
