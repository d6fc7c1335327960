// The classifier base, its kind registry and classifier files.
//
// The dimensional reduction is principal components of the training matrix after both the entry means and
// the feature means are taken off (the grand mean is not added back, as stored classifiers expect). The
// eigenvectors come from the smaller of the two cross products XᵀX and XXᵀ, so the decomposition stays of
// size min(entries, features). Missing values enter the training matrix as 0 and are skipped when a new
// entry is projected.
#include "analysis/classification/classifier.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cmath>
#include <fstream>
#include <mutex>
#include <numeric>
#include <ostream>
#include <sstream>

#include "analysis/classification/classifier_threads.h"
#include "analysis/classification/score_kernels.h"
#include "analysis/statistics/symmetric_eigen.h"
#include "foundation/base64.h"
#include "foundation/byte_sink.h"
#include "foundation/regular_file.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "query/kquery.h"
#include "script/core/error.h"
#include "script/core/ref_table.h"
#include "session/layer.h"
#include "session/subset.h"
#include "session/table_info.h"

using session::Group;
using session::GroupPtr;
using session::Groups;
using session::KTableInfo;
using session::LayerData;
using session::Subset;
using session::TableField;

using classification::kLanes;

namespace {
// Reading a layer's value into a classifier's inputs, in multiply-adds: what decides whether the values of
// a block of entries are worth several threads.
constexpr std::size_t kCellCost = 8;
} // namespace

void Classifier::Train(const Groups& source, const LayerData& layer, const Subset& subset,
                       const KTableInfo& features, const ProgressLink& progress) {
    // The kinds read the layer at the subset's indices without further checks.
    for (std::uint32_t r : subset.Rows().Entries())
        if (r >= layer.Rows()) throw row_range_error(static_cast<int>(layer.Rows()));
    for (std::uint32_t c : subset.Columns().Entries())
        if (c >= layer.Columns()) throw col_range_error(static_cast<int>(layer.Columns()));
    groups.clear();
    for (const GroupPtr& g : source.groups)
        groups.push_back(g);
    const std::vector<std::uint32_t>& list = row ? subset.Columns().Entries() : subset.Rows().Entries();
    keyMap.assign(list.begin(), list.end());
    keyHints = keyMap;
    keys.clear();
    const TableField& keyField = features.GetKeyField();
    for (std::uint32_t f : list)
        keys.push_back(f < keyField.values.size() ? keyField.values[f] : std::string());
    groupRisk.assign(groups.size(), 0.0f);
    ComputeDimensionalReduction(layer, subset);
    TrainModel(source, layer, subset, progress);
    ready = true;
}

const std::vector<std::uint32_t>& Classifier::EntriesOf(const Subset& subset) const {
    return row ? subset.Rows().Entries() : subset.Columns().Entries();
}

const std::vector<std::uint32_t>& Classifier::FeaturesOf(const Subset& subset) const {
    return row ? subset.Columns().Entries() : subset.Rows().Entries();
}

const KElement& Classifier::ValueAt(const LayerData& layer, std::uint32_t entry,
                                    std::uint32_t feature) const {
    return row ? layer.At(entry, feature) : layer.At(feature, entry);
}

namespace {
// Whether the eight entries are consecutive columns, whose values of a feature lie side by side in the
// layer's row.
bool Consecutive(const std::uint32_t* entries) {
    for (std::size_t l = 1; l < kLanes; ++l)
        if (entries[l] != entries[0] + l) return false;
    return true;
}

// Eight absent measurements, for the features the data lack.
constexpr KElement kAbsent[kLanes] = {};
} // namespace

void Classifier::FillTrainingData(const LayerData& layer, const Subset& subset) {
    const std::vector<std::uint32_t>& E = EntriesOf(subset);
    const std::vector<std::uint32_t>& F = FeaturesOf(subset);
    trainingData.Resize(E.size(), F.size());
    if (!row) {
        // Entries are columns: a tile of layer rows at a time, read along the rows, so that both the rows
        // read and the runs of the entries written stay in the cache.
        // The tiles go to the threads; a value read, tested and put in its row takes about a nanosecond and a
        // half, the time of some eight multiply-adds.
        constexpr std::size_t kTile = 64;
        const std::size_t tiles = (F.size() + kTile - 1) / kTile;
        classification::ForRanges(
            tiles, kCellCost * kTile * E.size(), [&](std::size_t begin, std::size_t end) {
                const KElement* pairs[kTile];
                std::uint32_t present[kLanes] = {};
                for (std::size_t f0 = begin * kTile; f0 < std::min(F.size(), end * kTile); f0 += kTile) {
                    const std::size_t f1 = std::min(F.size(), f0 + kTile);
                    for (std::size_t e0 = 0; e0 < E.size(); e0 += kLanes) {
                        // Eight entries of consecutive columns at a time through the vector unit.
                        if (e0 + kLanes <= E.size() && Consecutive(E.data() + e0)) {
                            for (std::size_t f = f0; f < f1; ++f)
                                pairs[f - f0] = &layer.At(F[f], E[e0]);
                            classification::PresentTransposed(pairs, f1 - f0, trainingData[e0] + f0, nullptr,
                                                              trainingData.Columns(), present);
                            continue;
                        }
                        for (std::size_t e = e0; e < std::min(E.size(), e0 + kLanes); ++e) {
                            float* out = trainingData[e];
                            for (std::size_t f = f0; f < f1; ++f) {
                                const KElement& v = layer.At(F[f], E[e]);
                                out[f] = v.IsPresent() ? v.value : 0.0f;
                            }
                        }
                    }
                }
            });
        return;
    }
    classification::ForRanges(E.size(), kCellCost * F.size(), [&](std::size_t begin, std::size_t end) {
        for (std::size_t e = begin; e < end; ++e) {
            float* out = trainingData[e];
            for (std::size_t f = 0; f < F.size(); ++f) {
                const KElement& v = ValueAt(layer, E[e], F[f]);
                out[f] = v.IsPresent() ? v.value : 0.0f;
            }
        }
    });
}

const Group& Classifier::GetGroup(std::size_t i) const {
    return *groups[std::min(i, groups.size() - 1)];
}

std::size_t Classifier::FindGroup(const std::string& name) const {
    for (std::size_t i = 0; i < groups.size(); ++i)
        if (groups[i]->name == name) return i;
    throw KNameNotFound(name);
}

void Classifier::ComputeDimensionalReduction(const LayerData& layer, const Subset& subset) {
    if (dimensions <= 0) return;
    const std::vector<std::uint32_t>& E = EntriesOf(subset);
    const std::vector<std::uint32_t>& F = FeaturesOf(subset);
    const std::size_t m = E.size(), n = F.size();
    dimensions =
        static_cast<std::int32_t>(std::min<std::size_t>({static_cast<std::size_t>(dimensions), m, n}));
    entryMeans.assign(m, 0.0f);
    featureMeans.assign(n, 0.0f);
    if (dimensions <= 0) {
        trainingData.Resize(m, 0);
        components.Resize(n, 0);
        return;
    }
    Matrix2D<float> X(m, n);
    std::vector<std::size_t> entryCount(m, 0), featureCount(n, 0);
    std::vector<double> entrySum(m, 0.0), featureSum(n, 0.0);
    for (std::size_t e = 0; e < m; ++e)
        for (std::size_t f = 0; f < n; ++f) {
            const KElement& v = ValueAt(layer, E[e], F[f]);
            const float x = v.IsPresent() ? v.value : 0.0f;
            X[e][f] = x;
            if (v.IsPresent()) {
                ++entryCount[e];
                ++featureCount[f];
            }
            entrySum[e] += x;
            featureSum[f] += x;
        }
    // A count of 0 leaves the sum, which is 0.
    for (std::size_t e = 0; e < m; ++e)
        entryMeans[e] = static_cast<float>(entryCount[e] ? entrySum[e] / double(entryCount[e]) : entrySum[e]);
    for (std::size_t f = 0; f < n; ++f)
        featureMeans[f] =
            static_cast<float>(featureCount[f] ? featureSum[f] / double(featureCount[f]) : featureSum[f]);
    for (std::size_t e = 0; e < m; ++e)
        for (std::size_t f = 0; f < n; ++f)
            X[e][f] -= entryMeans[e] + featureMeans[f];

    const std::size_t d = static_cast<std::size_t>(dimensions);
    const bool features = n < m;
    const std::size_t size = features ? n : m;
    // The cross product of the smaller dimension, lower triangle mirrored.
    std::vector<double> S(size * size, 0.0);
    for (std::size_t i = 0; i < size; ++i)
        for (std::size_t j = 0; j <= i; ++j) {
            double sum = 0.0;
            if (features)
                for (std::size_t e = 0; e < m; ++e)
                    sum += double(X[e][i]) * X[e][j];
            else
                for (std::size_t f = 0; f < n; ++f)
                    sum += double(X[i][f]) * X[j][f];
            S[i * size + j] = S[j * size + i] = sum;
        }
    std::vector<double> values(size), vectors(size * size);
    if (!statistics::SymmetricEigen<double>(S, size, values, vectors))
        throw KError("The dimensional reduction did not converge.");
    // Largest first; the first of equal eigenvalues in the solver's order stays first.
    std::vector<std::size_t> order(size);
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return values[a] > values[b]; });

    trainingData.Resize(m, d);
    components.Resize(n, d);
    if (features) {
        for (std::size_t f = 0; f < n; ++f)
            for (std::size_t k = 0; k < d; ++k)
                components[f][k] = static_cast<float>(vectors[f * size + order[k]]);
    } else {
        for (std::size_t e = 0; e < m; ++e)
            for (std::size_t k = 0; k < d; ++k)
                trainingData[e][k] = static_cast<float>(vectors[e * size + order[k]]);
        for (std::size_t k = 0; k < d; ++k) {
            double length = 0.0;
            std::vector<double> column(n, 0.0);
            for (std::size_t f = 0; f < n; ++f) {
                double sum = 0.0;
                for (std::size_t e = 0; e < m; ++e)
                    sum += double(trainingData[e][k]) * X[e][f];
                column[f] = sum;
                length += sum * sum;
            }
            length = std::sqrt(length);
            for (std::size_t f = 0; f < n; ++f)
                components[f][k] = static_cast<float>(length > 0.0 ? column[f] / length : column[f]);
        }
    }
    for (std::size_t e = 0; e < m; ++e)
        for (std::size_t k = 0; k < d; ++k) {
            double sum = 0.0;
            for (std::size_t f = 0; f < n; ++f)
                sum += double(X[e][f]) * components[f][k];
            trainingData[e][k] = static_cast<float>(sum);
        }
}

void Classifier::ReduceDimensions(const RefTable& values, RefTable& reduced) const {
    if (dimensions < 1) return;
    const std::size_t n = std::min({components.Rows(), keyMap.size(), featureMeans.size()});
    const std::size_t d = components.Columns();
    double sum = 0.0;
    std::size_t count = 0;
    for (std::size_t j = 0; j < n; ++j) {
        if (keyMap[j] < 0) continue;
        const KElement v = values.At(keyMap[j]);
        if (!v.IsPresent()) continue;
        sum += v.value;
        ++count;
    }
    const double mu = count ? sum / double(count) : 0.0;
    std::vector<double> out(d, 0.0);
    for (std::size_t j = 0; j < n; ++j) {
        if (keyMap[j] < 0) continue;
        const KElement v = values.At(keyMap[j]);
        if (!v.IsPresent()) continue;
        const double centred = double(v.value) - featureMeans[j] - mu;
        const float* c = components[j];
        for (std::size_t k = 0; k < d; ++k)
            out[k] += centred * c[k];
    }
    reduced.Clear();
    reduced.Resize(d);
    for (std::size_t k = 0; k < d; ++k)
        reduced.Element(k) = KElement(static_cast<float>(out[k]), 0.0f);
}

void Classifier::MatchKeys(std::vector<int>& missingKeys, std::vector<int>& keyMapCopy,
                           const KTableInfo& features) {
    // Where each key was (the training's own entries, or the last match) is looked at first: keys matched
    // against the table they came from, as a fold's classifier is, need no look-up in its map.
    std::vector<std::int32_t> found(keys.size(), -1);
    std::vector<std::size_t> rest;
    const bool hinted = keyHints.size() == keys.size();
    for (std::size_t k = 0; k < keys.size(); ++k) {
        if (hinted && keyHints[k] >= 0 && features.IsKeyAt(keys[k], static_cast<std::uint32_t>(keyHints[k])))
            found[k] = keyHints[k];
        else
            rest.push_back(k);
    }
    // The look-ups only read the table's key index: a chip's keys are looked up on the threads. A look-up
    // misses the cache a few times, about the time of 400 multiply-adds.
    classification::ForRanges(rest.size(), 400, [&](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            found[rest[i]] = std::max(features.FindKey(keys[rest[i]]), -1);
    });
    keyMap = std::move(found);
    keyHints = keyMap;
    for (std::size_t k = 0; k < keys.size(); ++k)
        if (keyMap[k] < 0) missingKeys.push_back(static_cast<int>(k));
    keyMapCopy.assign(keyMap.begin(), keyMap.end());
}

void Classifier::ScoreAll(const RefTable& values, std::vector<float>& scores) const {
    scores.resize(groups.size());
    for (std::size_t i = 0; i < groups.size(); ++i)
        scores[i] = Score(values, i);
}

void Classifier::ScoreInputs(const EntryInputs&, std::size_t, std::size_t, float*) const {
    // Only kinds with inputs (InputWidth above 0) are asked, and each of them gives its own.
    assert(false);
}

void Classifier::ScoreGathered(
    const EntryInputs& inputs, const std::function<bool()>& stop,
    const std::function<void(std::size_t, std::size_t, const float*)>& done) const {
    ScoreBlocksOnThreads(inputs, stop, done, [&](std::size_t first, std::size_t count, float* scores) {
        ScoreInputs(inputs, first, count, scores);
    });
}

void Classifier::ScoreBlocksOnThreads(
    const EntryInputs& inputs, const std::function<bool()>& stop,
    const std::function<void(std::size_t, std::size_t, const float*)>& done,
    const std::function<void(std::size_t, std::size_t, float*)>& score) const {
    const std::size_t G = GetGroupCount(), block = std::max<std::size_t>(BlockEntries(), 1);
    const std::size_t entries = inputs.count, blocks = (entries + block - 1) / block;
    // Blocks one at a time to whichever thread is free: they may take unequal times.
    const double work = double(entries) * double(std::max<std::size_t>(EntryCost(), 1));
    const std::size_t parts = std::min<std::size_t>({static_cast<std::size_t>(classification::ThreadCount()),
                                                     static_cast<std::size_t>(work / 1e6) + 1, blocks});
    std::atomic<std::size_t> next{0};
    std::atomic<bool> stopped{false};
    classification::OnThreads(parts, [&](std::size_t) {
        std::vector<float> scores;
        for (std::size_t b; !stopped.load(std::memory_order_relaxed) && (b = next.fetch_add(1)) < blocks;) {
            const std::size_t first = b * block, count = std::min(block, entries - first);
            scores.assign(count * G, 0.0f);
            score(first, count, scores.data());
            done(first, count, scores.data());
            if (stop()) stopped.store(true, std::memory_order_relaxed);
        }
    });
}

int Classifier::BestGroup(const float* scores, std::size_t count, float threshold) const {
    int result = -1;
    // A group scoring 0 or less is none, whatever the threshold: a machine's negative score says the entry
    // is not of that group.
    float best = 0.0f;
    for (std::size_t i = 0; i < groups.size() && i < count; ++i) {
        const float s = scores[i];
        if (s > threshold && s > best) {
            result = static_cast<int>(i);
            best = s;
        }
    }
    return result;
}

int Classifier::BestGroup(const RefTable& values, float threshold) const {
    std::vector<float> scores;
    ScoreAll(values, scores);
    return BestGroup(scores.data(), scores.size(), threshold);
}

namespace {

// The row inputs of a reduction's entries (every value counts) side by side.
void RowsSideBySide(EntryInputs& in) {
    const std::size_t W = in.width, blocks = (in.count + kLanes - 1) / kLanes;
    in.lanes.resize(blocks * W * kLanes);
    in.blockFull.assign(blocks, char{1});
    classification::ForRanges(blocks, 2 * W * kLanes, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            const std::size_t first = k * kLanes, n = std::min(kLanes, in.count - first);
            float* out = in.lanes.data() + k * W * kLanes;
            for (std::size_t l = 0; l < kLanes; ++l) {
                const float* x = in.Values(first + (l < n ? l : 0));
                for (std::size_t c = 0; c < W; ++c)
                    out[c * kLanes + l] = x[c];
            }
        }
    });
}

} // namespace

void Classifier::GatherSideBySide(const LayerData& layer, const std::uint32_t* entries, std::size_t count,
                                  EntryInputs& in) const {
    const std::size_t W = InputWidth(), n = std::min(W, keyMap.size());
    const std::size_t blocks = (count + kLanes - 1) / kLanes;
    in.count = count;
    in.width = W;
    // Every cell is written below: the buffers of an earlier block are sized, not cleared.
    in.lanes.resize(blocks * W * kLanes);
    in.full.assign(count, char{0});
    in.blockFull.assign(blocks, char{0});
    const std::uint32_t features = row ? layer.Columns() : layer.Rows();
    auto known = [&](std::size_t j) {
        return !layer.IsDiscarded() && keyMap[j] >= 0 && static_cast<std::uint32_t>(keyMap[j]) < features;
    };
    // The value of lane l of a block at feature j, none where it does not count.
    auto value = [&](const std::uint32_t* lanes, std::size_t j, std::size_t l) -> const KElement* {
        if (j >= n || !known(j)) return nullptr;
        const KElement& v = row ? layer.At(lanes[l], static_cast<std::uint32_t>(keyMap[j]))
                                : layer.At(static_cast<std::uint32_t>(keyMap[j]), lanes[l]);
        return v.IsPresent() ? &v : nullptr;
    };
    auto blockLanes = [&](std::size_t k, std::uint32_t* lanes) {
        const std::size_t first = k * kLanes, m = std::min(kLanes, count - first);
        for (std::size_t l = 0; l < kLanes; ++l)
            lanes[l] = entries[first + (l < m ? l : 0)];
        return m;
    };
    // The entries of each block, and whether they are consecutive columns, as a subset's usually are: a
    // feature's values of the block are then one run of the layer's row.
    std::vector<std::uint32_t> blockEntries(blocks * kLanes);
    std::vector<char> consecutive(blocks, 0);
    for (std::size_t k = 0; k < blocks; ++k) {
        std::uint32_t* lanes = blockEntries.data() + k * kLanes;
        blockLanes(k, lanes);
        bool run = !row;
        for (std::size_t l = 1; l < kLanes; ++l)
            run = run && lanes[l] == lanes[0] + l;
        consecutive[k] = run;
    }
    // Tiles of features with every block, so that a feature's row is read along its length.
    constexpr std::size_t kTile = 256;
    const std::size_t tiles = (W + kTile - 1) / kTile;
    std::vector<std::size_t> present(count, 0);
    std::mutex merging;
    classification::ForRanges(tiles, kCellCost * kTile * count, [&](std::size_t begin, std::size_t end) {
        std::vector<std::uint32_t> counted(blocks * kLanes, 0);
        // The blocks of consecutive columns through the vector unit, a tile of features at a time.
        const KElement* pairs[kTile];
        for (std::size_t j0 = begin * kTile; j0 < std::min(W, end * kTile); j0 += kTile) {
            const std::size_t j1 = std::min(W, j0 + kTile);
            for (std::size_t k = 0; k < blocks; ++k) {
                if (!consecutive[k]) continue;
                const std::uint32_t first = blockEntries[k * kLanes];
                for (std::size_t j = j0; j < j1; ++j)
                    pairs[j - j0] =
                        j < n && known(j) ? &layer.At(static_cast<std::uint32_t>(keyMap[j]), first) : kAbsent;
                classification::PresentSideBySide(pairs, j1 - j0, in.lanes.data() + (k * W + j0) * kLanes,
                                                  counted.data() + k * kLanes);
            }
        }
        for (std::size_t j = begin * kTile; j < std::min(W, end * kTile); ++j) {
            const bool have = j < n && known(j);
            const auto f = have ? static_cast<std::uint32_t>(keyMap[j]) : 0u;
            for (std::size_t k = 0; k < blocks; ++k) {
                if (consecutive[k]) continue;
                float* o = in.lanes.data() + (k * W + j) * kLanes;
                if (!have) {
                    std::fill(o, o + kLanes, 0.0f);
                    continue;
                }
                const std::uint32_t* lanes = blockEntries.data() + k * kLanes;
                std::uint32_t* c = counted.data() + k * kLanes;
                for (std::size_t l = 0; l < kLanes; ++l) {
                    const KElement& v = row ? layer.At(lanes[l], f) : layer.At(f, lanes[l]);
                    const bool p = v.IsPresent();
                    o[l] = p ? v.value : 0.0f;
                    c[l] += p;
                }
            }
        }
        std::lock_guard lock(merging);
        for (std::size_t e = 0; e < count; ++e)
            present[e] += counted[e];
    });
    bool anyMissing = false;
    for (std::size_t k = 0; k < blocks; ++k) {
        const std::size_t first = k * kLanes, m = std::min(kLanes, count - first);
        bool full = true;
        for (std::size_t l = 0; l < m; ++l) {
            in.full[first + l] = present[first + l] == W;
            full = full && in.full[first + l];
        }
        in.blockFull[k] = full;
        anyMissing = anyMissing || !full;
    }
    if (!anyMissing) return;
    // The blocks with a value that does not count: where each one counts.
    in.laneCounted.resize(blocks * W * kLanes);
    classification::ForRanges(blocks, kCellCost * W * kLanes, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k) {
            if (in.blockFull[k]) continue;
            std::uint32_t lanes[kLanes];
            blockLanes(k, lanes);
            std::int64_t* out = in.laneCounted.data() + k * W * kLanes;
            for (std::size_t j = 0; j < W; ++j)
                for (std::size_t l = 0; l < kLanes; ++l)
                    out[j * kLanes + l] = value(lanes, j, l) ? -1 : 0;
        }
    });
}

void Classifier::GatherInputs(const LayerData& layer, const std::uint32_t* entries, std::size_t count,
                              EntryInputs& in) const {
    const bool reduced = HasDimensionalReduction();
    if (SideBySideInputs() && !reduced) {
        GatherSideBySide(layer, entries, count, in);
        return;
    }
    GatherRows(layer, entries, count, in);
    if (SideBySideInputs()) RowsSideBySide(in);
}

void Classifier::GatherRows(const LayerData& layer, const std::uint32_t* entries, std::size_t count,
                            EntryInputs& in) const {
    const std::size_t W = InputWidth();
    const bool reduced = HasDimensionalReduction();
    // The training features' values: straight into the inputs, or for the projection first.
    const std::size_t n = reduced ? std::min({components.Rows(), keyMap.size(), featureMeans.size()})
                                  : std::min(W, keyMap.size());
    // Every cell is written below: the buffers of an earlier block are sized, not cleared.
    in.count = count;
    in.width = W;
    in.values.resize(count * W);
    in.counted.resize(count * W);
    std::vector<float> featureValues, featureCounted;
    float* X = in.values.data();
    float* M = in.counted.data();
    std::size_t stride = W;
    if (reduced) {
        featureValues.resize(count * n);
        featureCounted.resize(count * n);
        X = featureValues.data();
        M = featureCounted.data();
        stride = n;
    } else {
        for (std::size_t b = 0; b < count; ++b) {
            std::fill(X + b * W + n, X + (b + 1) * W, 0.0f);
            std::fill(M + b * W + n, M + (b + 1) * W, 0.0f);
        }
    }
    // The row of a feature's values, none for a key the data lack (or beyond them) or a discarded layer.
    const std::uint32_t features = row ? layer.Columns() : layer.Rows();
    auto known = [&](std::size_t j) {
        return !layer.IsDiscarded() && keyMap[j] >= 0 && static_cast<std::uint32_t>(keyMap[j]) < features;
    };
    // How many of each entry's values count, summed over the threads' parts.
    std::vector<std::size_t> present(count, 0);
    std::mutex merging;
    auto put = [&](std::size_t b, std::size_t j, const KElement* v, std::size_t& counted) {
        const bool p = v && v->IsPresent();
        X[b * stride + j] = p ? v->value : 0.0f;
        M[b * stride + j] = p ? 1.0f : 0.0f;
        counted += p;
    };
    if (row) {
        classification::ForRanges(count, kCellCost * n, [&](std::size_t begin, std::size_t end) {
            for (std::size_t b = begin; b < end; ++b) {
                std::size_t c = 0;
                for (std::size_t j = 0; j < n; ++j)
                    put(b, j,
                        known(j) ? &layer.At(entries[b], static_cast<std::uint32_t>(keyMap[j])) : nullptr, c);
                present[b] = c;
            }
        });
    } else {
        // Entries are columns: a tile of layer rows at a time, read along the rows entry by entry, so that
        // both the rows read and the runs of the entries written stay in the cache; the tiles go to the
        // threads.
        constexpr std::size_t kTile = 64;
        const std::size_t tiles = (n + kTile - 1) / kTile;
        classification::ForRanges(tiles, kCellCost * kTile * count, [&](std::size_t begin, std::size_t end) {
            std::vector<std::size_t> counted(count, 0);
            const KElement* lines[kTile];
            const KElement* pairs[kTile];
            for (std::size_t t = begin; t < end; ++t) {
                const std::size_t j0 = t * kTile, j1 = std::min(n, j0 + kTile);
                for (std::size_t j = j0; j < j1; ++j)
                    lines[j - j0] = known(j) ? &layer.At(static_cast<std::uint32_t>(keyMap[j]), 0) : nullptr;
                for (std::size_t b0 = 0; b0 < count; b0 += kLanes) {
                    // Eight entries of consecutive columns at a time through the vector unit.
                    if (b0 + kLanes <= count && Consecutive(entries + b0)) {
                        for (std::size_t j = j0; j < j1; ++j)
                            pairs[j - j0] = lines[j - j0] ? lines[j - j0] + entries[b0] : kAbsent;
                        std::uint32_t c[kLanes] = {};
                        classification::PresentTransposed(pairs, j1 - j0, X + b0 * stride + j0,
                                                          M + b0 * stride + j0, stride, c);
                        for (std::size_t l = 0; l < kLanes; ++l)
                            counted[b0 + l] += c[l];
                        continue;
                    }
                    for (std::size_t b = b0; b < std::min(count, b0 + kLanes); ++b) {
                        std::size_t c = 0;
                        for (std::size_t j = j0; j < j1; ++j)
                            put(b, j, lines[j - j0] ? lines[j - j0] + entries[b] : nullptr, c);
                        counted[b] += c;
                    }
                }
            }
            std::lock_guard lock(merging);
            for (std::size_t b = 0; b < count; ++b)
                present[b] += counted[b];
        });
    }
    in.full.resize(count);
    if (!reduced) {
        for (std::size_t b = 0; b < count; ++b)
            in.full[b] = present[b] == W;
        return;
    }
    std::fill(in.full.begin(), in.full.end(), char{1});
    // The projection of ReduceDimensions, in its order; every component counts.
    const std::size_t d = components.Columns();
    classification::ForRanges(count, n * d, [&](std::size_t begin, std::size_t end) {
        std::vector<double> out(d);
        for (std::size_t b = begin; b < end; ++b) {
            const float* x = X + b * n;
            const float* m = M + b * n;
            double sum = 0.0;
            std::size_t counted = 0;
            for (std::size_t j = 0; j < n; ++j)
                if (m[j] != 0.0f) {
                    sum += x[j];
                    ++counted;
                }
            const double mu = counted ? sum / double(counted) : 0.0;
            std::fill(out.begin(), out.end(), 0.0);
            for (std::size_t j = 0; j < n; ++j) {
                if (m[j] == 0.0f) continue;
                const double centred = double(x[j]) - featureMeans[j] - mu;
                const float* c = components[j];
                for (std::size_t k = 0; k < d; ++k)
                    out[k] += centred * c[k];
            }
            float* values = in.values.data() + b * W;
            for (std::size_t k = 0; k < W; ++k) {
                values[k] = k < d ? static_cast<float>(out[k]) : 0.0f;
                in.counted[b * W + k] = 1.0f;
            }
        }
    });
}

namespace {

// Entries gathered at a time: their inputs stay within about this many bytes.
constexpr std::size_t kGatherBytes = std::size_t(32) << 20;

// Scores the listed entries on the threads, a kind's block of entries at a time: store(first, count,
// scores) gets every group's scores of the entries list[first, first + count). Stops between blocks once
// `stop` says so, and gives for each entry whether it was scored.
template <class Stop, class Store>
std::vector<char> ScoreBlocks(const Classifier& c, const LayerData& layer,
                              const std::vector<std::uint32_t>& list, Stop&& stop, Store&& store) {
    const std::size_t block = std::max<std::size_t>(c.BlockEntries(), 1);
    // Under a reduction the features are gathered before they are projected: the wider of the two counts.
    const std::size_t width = std::max<std::size_t>({c.InputWidth(), c.keyMap.size(), 1});
    const std::size_t chunk =
        std::max<std::size_t>(1, kGatherBytes / (2 * sizeof(float) * width) / block) * block;
    std::vector<char> scored(list.size(), 0);
    std::atomic<bool> stopped{false};
    // Kept for the thread's next classification: fresh blocks of megabytes would be faulted in anew. The
    // workers reach the calling thread's buffers through this reference, never their own.
    thread_local EntryInputs kept;
    EntryInputs& inputs = kept;
    for (std::size_t from = 0; from < list.size() && !stopped.load(); from += chunk) {
        const std::size_t entries = std::min(chunk, list.size() - from);
        c.GatherInputs(layer, list.data() + from, entries, inputs);
        c.ScoreGathered(
            inputs,
            [&] {
                if (stop()) stopped.store(true, std::memory_order_relaxed);
                return stopped.load(std::memory_order_relaxed);
            },
            [&](std::size_t first, std::size_t count, const float* scores) {
                store(from + first, count, scores);
                std::fill(scored.begin() + static_cast<std::ptrdiff_t>(from + first),
                          scored.begin() + static_cast<std::ptrdiff_t>(from + first + count), char{1});
            });
    }
    return scored;
}

} // namespace

void Classifier::Classify(RefTable& result, const LayerData& layer, const Subset& subset, float threshold,
                          const ProgressLink& progress) {
    if (!progress.KeepGoing()) return;
    const std::vector<std::uint32_t>& list = row ? subset.Rows().Entries() : subset.Columns().Entries();
    if (InputWidth() == 0) {
        RefTable values;
        for (std::uint32_t e : list) {
            if (row)
                layer.GetRow(values, e);
            else
                layer.GetColumn(values, e);
            result.Element(e) = KElement(static_cast<float>(BestGroup(values, threshold) + 1), 0.0f);
            if (!progress.KeepGoing()) return;
        }
        return;
    }
    CheckEntries(layer, list);
    const std::size_t G = GetGroupCount();
    std::vector<float> best(list.size(), 0.0f);
    const std::vector<char> scored = ScoreBlocks(
        *this, layer, list, [&] { return !progress.KeepGoing(); },
        [&](std::size_t first, std::size_t count, const float* scores) {
            for (std::size_t k = 0; k < count; ++k)
                best[first + k] = static_cast<float>(BestGroup(scores + k * G, G, threshold) + 1);
        });
    // A stop leaves the entries not reached as they were.
    for (std::size_t k = 0; k < list.size(); ++k)
        if (scored[k]) result.Element(list[k]) = KElement(best[k], 0.0f);
}

void Classifier::ScoreEntries(RefTable& result, const LayerData& layer, const Subset& subset,
                              std::size_t group) const {
    const std::vector<std::uint32_t>& list = EntriesOf(subset);
    if (InputWidth() == 0) {
        RefTable values;
        for (std::uint32_t e : list) {
            if (row)
                layer.GetRow(values, e);
            else
                layer.GetColumn(values, e);
            result.Element(e) = KElement(Score(values, group), 0.0f);
        }
        return;
    }
    CheckEntries(layer, list);
    const std::size_t G = GetGroupCount();
    std::vector<float> found(list.size(), 0.0f);
    ScoreBlocks(
        *this, layer, list, [] { return false; },
        [&](std::size_t first, std::size_t count, const float* scores) {
            for (std::size_t k = 0; k < count; ++k)
                found[first + k] = group < G ? scores[k * G + group] : 0.0f;
        });
    for (std::size_t k = 0; k < list.size(); ++k)
        result.Element(list[k]) = KElement(found[k], 0.0f);
}

void Classifier::CheckEntries(const LayerData& layer, const std::vector<std::uint32_t>& list) const {
    // As reading the entry's row or column would.
    for (std::uint32_t e : list) {
        if (row && e >= layer.Rows()) throw row_range_error(static_cast<int>(layer.Rows()));
        if (!row && e >= layer.Columns()) throw col_range_error(static_cast<int>(layer.Columns()));
    }
}

void Classifier::Write(XmlWriter& writer) const {
    {
        XmlWriteNode k(writer, "Keys");
        k.WriteStrings(keys);
    }
    {
        XmlWriteNode d(writer, "DimensionalReduction");
        d.WriteAttribute("Present", dimensions > 0);
        if (dimensions > 0) {
            d.WriteAttribute("Dim", dimensions);
            {
                XmlWriteNode c(writer, "Components");
                components.Write(writer);
            }
            XmlWriteNode m(writer, "Mean");
            m.WriteVector(featureMeans);
        }
    }
    XmlWriteNode list(writer, "Groups");
    for (const GroupPtr& g : groups) {
        XmlWriteNode item(writer, "Group");
        item.WriteAttribute("Name", g->name);
        item.WriteAttribute("Colour", static_cast<long>(static_cast<std::int32_t>(g->colour)));
        item.WriteAttribute("Char", static_cast<int>(g->symbol));
        g->query.Write(writer);
    }
}

bool Classifier::Read(XmlReader& reader) {
    ready = false;
    {
        XmlReadNode k(reader, "Keys");
        k.ReadStrings(keys);
    }
    {
        XmlReadNode d(reader, "DimensionalReduction");
        bool present = false;
        d.ReadAttribute("Present", present);
        dimensions = -1;
        if (reader.Ok() && present) {
            d.ReadAttribute("Dim", dimensions);
            {
                XmlReadNode c(reader, "Components");
                components.Read(reader);
            }
            XmlReadNode m(reader, "Mean");
            m.ReadVector(featureMeans);
            if (reader.Ok() && (dimensions < 1 || components.Rows() != keys.size() ||
                                components.Columns() != static_cast<std::size_t>(dimensions) ||
                                featureMeans.size() != keys.size()))
                reader.Error("The dimensional reduction does not match the keys.");
        }
    }
    groups.clear();
    {
        XmlReadNode list(reader, "Groups");
        for (XmlNodeIterator it(reader); it.More(); it.Next()) {
            XmlReadNode item(reader, "Group");
            auto g = std::make_shared<Group>();
            long colour = 0;
            int symbol = 0;
            reader.ReadAttribute("Name", g->name);
            item.ReadAttribute("Colour", colour);
            item.ReadAttribute("Char", symbol);
            if (!reader.Ok()) break;
            g->colour = static_cast<std::uint32_t>(colour);
            g->symbol = static_cast<std::int8_t>(static_cast<std::uint8_t>(symbol & 0xFF));
            // A group's query names the variables of the session it was trained in; no classification
            // uses it, and reading it into other data could only fail. It is passed over.
            while (reader.Ok() && (!reader.PendingName().empty() || reader.NextChild()))
                reader.SkipElement();
            if (!reader.Ok()) break;
            g->index = static_cast<std::int32_t>(groups.size());
            groups.push_back(std::move(g));
        }
    }
    keyMap.assign(keys.size(), -1);
    keyHints.clear();
    ready = reader.Ok() && reader.StreamOk();
    return ready;
}

namespace {
template <class T> T AttributeReadBack(const T& value) {
    std::ostringstream os;
    {
        XmlWriter writer(os);
        XmlWriteNode node(writer, "A");
        node.WriteAttribute("v", value);
    }
    std::istringstream is(os.str());
    XmlReader reader(is);
    XmlReadNode node(reader, "A");
    T read{};
    reader.ReadAttribute("v", read);
    return read;
}
} // namespace

float StoredAttribute(float value) {
    return AttributeReadBack(value);
}

std::string StoredAttribute(const std::string& value) {
    return AttributeReadBack(value);
}

namespace {
// The groups as a file gives them back: new ones, with the names their attributes read back as.
void StoredGroups(const std::vector<GroupPtr>& groups, Classifier& to) {
    to.groups.clear();
    for (const GroupPtr& g : groups) {
        auto copy = std::make_shared<Group>();
        copy->name = StoredAttribute(g->name);
        copy->colour = g->colour;
        copy->symbol = g->symbol;
        copy->index = static_cast<std::int32_t>(to.groups.size());
        to.groups.push_back(std::move(copy));
    }
}
} // namespace

void Classifier::CopyStoredBase(Classifier& to) const {
    to.keys = keys;
    to.dimensions = -1;
    if (dimensions > 0) {
        to.dimensions = dimensions;
        CopyMatrix(to.components, components);
        to.featureMeans = featureMeans;
    }
    StoredGroups(groups, to);
    to.keyMap.assign(keys.size(), -1);
    to.keyHints = keyHints;
    to.ready = true;
}

void Classifier::TakeStoredBase(Classifier& to) {
    to.keys = std::move(keys);
    to.dimensions = -1;
    if (dimensions > 0) {
        to.dimensions = dimensions;
        to.components = std::move(components);
        to.featureMeans = std::move(featureMeans);
    }
    // The groups are small, and a trained classifier's are the session's own.
    StoredGroups(groups, to);
    to.keyMap.assign(to.keys.size(), -1);
    to.keyHints = std::move(keyHints);
    to.ready = true;
}

void Classifier::Save(XmlWriter& writer) const {
    XmlWriteNode node(writer, "Classifier");
    node.WriteAttribute("Id", static_cast<int>(GetKindId()));
    node.WriteAttribute("Row", row);
    Write(writer);
}

ClassifierKindRegistry& ClassifierKindRegistry::Instance() {
    static ClassifierKindRegistry registry;
    return registry;
}

void ClassifierKindRegistry::Register(unsigned id, Factory factory) {
    ClassifierKindRegistry& r = Instance();
    std::lock_guard lock(r.mutex_);
    r.factories_.try_emplace(id, std::move(factory));
}

ClassifierKindRegistry::Factory ClassifierKindRegistry::FactoryOf(unsigned id) const {
    std::lock_guard lock(mutex_);
    const auto it = factories_.find(id);
    return it == factories_.end() ? Factory() : it->second;
}

std::string UnknownKindText(int id) {
    return "It holds a classifier of kind " + std::to_string(id) + ", which this program does not know.";
}

std::unique_ptr<Classifier> LoadClassifier(XmlReader& reader, std::string* error) {
    std::unique_ptr<Classifier> classifier;
    bool bodyRead = false;
    {
        XmlReadNode node(reader, "Classifier");
        int id = -1;
        bool row = true;
        node.ReadAttribute("Id", id);
        node.ReadAttribute("Row", row);
        if (reader.Ok()) {
            // A kind this program does not know (a newer version's, or a damaged number) is no classifier
            // to score with, and says so like any file that does not read back.
            const ClassifierKindRegistry::Factory factory =
                id < 0 ? ClassifierKindRegistry::Factory()
                       : ClassifierKindRegistry::Instance().FactoryOf(static_cast<unsigned>(id));
            if (factory) classifier = factory(row);
            if (!classifier) {
                if (error) *error = UnknownKindText(id);
                return nullptr;
            }
            // Whatever a kind's reader throws is a reader error of this file, never the caller's crash.
            try {
                bodyRead = classifier->Read(reader);
            } catch (const std::exception& e) {
                reader.Error(e.what());
            } catch (...) {
                reader.Error("Unknown errors.");
            }
        }
    }
    // A damaged body, or a file cut before its end tags, rejects the file: a classifier read only in part
    // would score with what it lacks.
    if (!bodyRead || !reader.Ok()) {
        if (error)
            *error = reader.Ok() ? std::string("The classifier could not be read.") : reader.ErrorText();
        return nullptr;
    }
    return classifier;
}

namespace {

// The classifiers of the files last read or written, each with the identity of its file, kept as long as
// the file is the same. A hit gives a fresh copy, which its user may match to data of its own; or, for a
// user that shares it, the kept classifier itself while no one else has it: a whole chip's classifier is
// megabytes, and copying them made up much of a fetch. Its users set only what is theirs (its name, its
// file's state, its key map), never what it read from its file, so a copy made while it is shared is what
// the file reads back as.
class ClassifierFileCache {
public:
    std::unique_ptr<Classifier> RecallCopy(const std::string& path, const FileIdentity& identity) {
        const std::shared_ptr<Classifier> found = Find(path, identity);
        return found ? found->StoredCopy() : nullptr;
    }

    std::shared_ptr<Classifier> RecallShared(const std::string& path, const FileIdentity& identity) {
        std::shared_ptr<Classifier> found;
        {
            std::lock_guard lock(mutex_);
            found = FindLocked(path, identity);
            // Only the cache holds it, and a new holder can come only through the cache.
            if (found && found.use_count() == 2) return found;
        }
        if (!found) return nullptr;
        return std::shared_ptr<Classifier>(found->StoredCopy());
    }

    void Remember(const std::string& path, const FileIdentity& identity, std::shared_ptr<Classifier> stored) {
        if (!identity.Known() || !stored) return;
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const Entry& e) { return e.path == path; });
        entries_.push_back({path, identity, std::move(stored)});
        // The oldest give way beyond a few files, or beyond a quarter of a gigabyte of file.
        std::uint64_t bytes = 0;
        for (const Entry& e : entries_)
            bytes += e.identity.size;
        while (entries_.size() > 1 && (entries_.size() > kMostFiles || bytes > kMostBytes)) {
            bytes -= entries_.front().identity.size;
            entries_.erase(entries_.begin());
        }
    }

    void Forget(const std::string& path) {
        std::lock_guard lock(mutex_);
        std::erase_if(entries_, [&](const Entry& e) { return e.path == path; });
    }

private:
    std::shared_ptr<Classifier> Find(const std::string& path, const FileIdentity& identity) {
        std::lock_guard lock(mutex_);
        return FindLocked(path, identity);
    }

    std::shared_ptr<Classifier> FindLocked(const std::string& path, const FileIdentity& identity) {
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->path == path && it->identity == identity) {
                // The last one used goes last, farthest from eviction.
                std::rotate(it, it + 1, entries_.end());
                return entries_.back().classifier;
            }
        return nullptr;
    }

    static constexpr std::size_t kMostFiles = 8;
    static constexpr std::uint64_t kMostBytes = std::uint64_t(256) << 20;
    struct Entry {
        std::string path;
        FileIdentity identity;
        std::shared_ptr<Classifier> classifier;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

ClassifierFileCache& FileCache() {
    static ClassifierFileCache cache;
    return cache;
}

// The classifier a file holds, parsed; none (with the reason in error) when it cannot be read. read gets
// the state of the file as it was read.
std::unique_ptr<Classifier> ReadClassifierFile(const std::filesystem::path& path, FileIdentity& read,
                                               std::string* error) {
    // A classifier file is megabytes of payload: read at once, parsed from memory.
    std::string bytes;
    switch (ReadRegularFile(path, bytes, ProgressLink(), read)) {
    case FileReadResult::ok:
        break;
    case FileReadResult::notRegular:
        if (error) *error = "It is not a regular file.";
        return nullptr;
    case FileReadResult::readError:
        if (error) *error = "It could not be read.";
        return nullptr;
    default:
        return nullptr;
    }
    std::istringstream in(std::move(bytes));
    XmlReader reader(in);
    std::unique_ptr<Classifier> classifier = LoadClassifier(reader, error);
    if (classifier) {
        classifier->fileName = path.string();
        classifier->fileIdentity = read;
    }
    return classifier;
}

// A file read or written before and not changed since is not read again: `recall` answers the kept
// classifier, `keep` what a classifier just read leaves in the cache.
template <class Pointer, class Recall, class Keep>
Pointer LoadKept(const std::filesystem::path& path, std::string* error, Recall recall, Keep keep) {
    const std::string name = path.string();
    const FileIdentity now = IdentifyFile(path);
    if (now.Known())
        if (Pointer kept = recall(name, now)) {
            kept->fileName = name;
            kept->fileIdentity = now;
            return kept;
        }
    FileIdentity read;
    Pointer classifier = ReadClassifierFile(path, read, error);
    if (classifier) FileCache().Remember(name, read, keep(classifier));
    return classifier;
}

} // namespace

std::unique_ptr<Classifier> LoadClassifier(const std::filesystem::path& path, std::string* error) {
    return LoadKept<std::unique_ptr<Classifier>>(
        path, error,
        [](const std::string& name, const FileIdentity& now) { return FileCache().RecallCopy(name, now); },
        [](const std::unique_ptr<Classifier>& read) { return read->StoredCopy(); });
}

std::shared_ptr<Classifier> LoadSharedClassifier(const std::filesystem::path& path, std::string* error) {
    return LoadKept<std::shared_ptr<Classifier>>(
        path, error,
        [](const std::string& name, const FileIdentity& now) { return FileCache().RecallShared(name, now); },
        [](const std::shared_ptr<Classifier>& read) { return read; });
}

namespace {

// Writes the file of the classifier; on success the identity of the file committed.
bool WriteClassifierFile(const Classifier& classifier, const std::filesystem::path& path, std::string* reason,
                         FileIdentity& committed) {
    FileByteSink sink(path);
    if (!sink.IsOpen()) {
        if (reason) *reason = sink.LastError();
        return false;
    }
    {
        SinkStreamBuf buffer(sink, false);
        std::ostream os(&buffer);
        XmlWriter writer(os);
        classifier.Save(writer);
        writer.CloseAll();
        os.flush();
        if (!os || buffer.Failed()) {
            if (reason) *reason = sink.LastError();
            return false;
        }
    }
    // The old file's classifier is out of date whether the new one arrives or not.
    FileCache().Forget(path.string());
    if (!sink.Commit(reason)) return false;
    committed = sink.Committed();
    return true;
}

} // namespace

bool SaveClassifier(const Classifier& classifier, const std::filesystem::path& path, std::string* reason) {
    FileIdentity committed;
    if (!WriteClassifierFile(classifier, path, reason, committed)) return false;
    // What this file reads back as is known without reading it.
    FileCache().Remember(path.string(), committed, classifier.StoredCopy());
    return true;
}

bool SaveClassifier(std::unique_ptr<Classifier> classifier, const std::filesystem::path& path,
                    std::string* reason) {
    FileIdentity committed;
    if (!classifier || !WriteClassifierFile(*classifier, path, reason, committed)) return false;
    FileCache().Remember(path.string(), committed, classifier->TakeStored());
    return true;
}
