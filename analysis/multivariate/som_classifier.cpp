// The self-organizing map classifier.
#include "analysis/multivariate/som_classifier.h"

#include <cmath>
#include <mutex>
#include <ostream>

#include "analysis/multivariate/self_org_map.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/ref_table.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/subset.h"
#include "session/subset_layer.h"

using session::FindSubsetLayer;
using session::Groups;
using session::LayerData;
using session::Subset;
using session::SubsetLayer;

// Scores an entry for each group by comparing it with the cells of an already trained
// self-organizing map. TrainModel copies the reference vectors out of the map and notes what share
// of each cell's members belongs to each group, then adds the training means. Score needs just
// these copies and the key mapping, so it works without the map. Write and Read store the same
// tables, in the same order.
void SomClassifier::Describe(std::ostream& os) const {
    os << "Self Organizing Map";
}

// Does not train a map itself: without a pairing, a valid map or a group it returns before
// changing the model. The map is read under its lock, and the means and the training error follow
// once the lock is released.
void SomClassifier::TrainModel(const Groups& source, const LayerData& layer, const Subset& subset,
                               const ProgressLink& progress) {
    SubsetLayer* pairing = FindSubsetLayer(subset, layer.GetVariable());
    SelfOrgMap* map = pairing ? FindSomResult(*pairing, row) : nullptr;
    if (!map) return;
    // The counts below are those of `source`, not recounted by the window in between.
    std::unique_lock lock = map->ReadLock();
    if (!map->IsValid() || GetGroupCount() == 0) return;
    map->CountGroups(source);
    const std::size_t cells = std::size_t(map->XDim) * map->YDim, K = keys.size(), G = GetGroupCount();
    referenceVectors.Resize(cells, K);
    groupFractions.Resize(cells, G);
    for (std::size_t x = 0; x < map->XDim; ++x)
        for (std::size_t y = 0; y < map->YDim; ++y) {
            const std::size_t c = x * map->YDim + y;
            for (std::size_t k = 0; k < K; ++k) {
                // A key without a match has a negative keyMap value, which turns into a huge index
                // and falls to position -1. Such keys, and those the map does not use, get a
                // reference value of 0.
                const auto index = static_cast<std::size_t>(keyMap[k]);
                const std::int32_t position =
                    index < map->characterPosition.size() ? map->characterPosition[index] : -1;
                referenceVectors[c][k] =
                    position >= 0 ? map->GetReferenceValue(x, y, static_cast<std::size_t>(position)) : 0.0f;
            }
            const std::size_t members = map->GetCellMemberCount(x, y);
            // Share of the cell's members that are in the group: 3 of 4 gives 0.75. Members
            // without a group still count in the divisor. Empty cells, or counts made for a
            // different number of groups, give 0.
            for (std::size_t g = 0; g < G; ++g)
                groupFractions[c][g] =
                    members && map->groupCount.Z() == G
                        ? static_cast<float>(map->GetCellGroupCount(x, y, g)) / static_cast<float>(members)
                        : 0.0f;
        }
    // Everything needed from the map has been copied, so others need not wait during the slower
    // passes below.
    lock.unlock();
    RefTable means;
    if (row)
        pairing->ColMeans(means);
    else
        pairing->RowMeans(means);
    mean.assign(K, 0.0f);
    for (std::size_t k = 0; k < K; ++k) {
        // A table with a single element supplies the mean for every key; otherwise each key looks
        // up its own and falls back to 0 when that is absent.
        const KElement m = means.Count() == 1 ? means.Elements()[0] : means.At(keyMap[k]);
        mean[k] = m.IsPresent() || means.Count() == 1 ? m.value : 0.0f;
    }
    ready = true;
    // The mean absolute training error per group, counting only positive scores.
    const std::vector<std::uint32_t>& list = row ? subset.Rows().Entries() : subset.Columns().Entries();
    RefTable values;
    for (std::uint32_t e : list) {
        if (!progress.KeepGoing()) return;
        if (row)
            layer.GetRow(values, e);
        else
            layer.GetColumn(values, e);
        // A member scoring 0.8 adds 0.2 to the group's risk; a non-member scoring -0.3 adds
        // nothing, because negative scores are raised to 0.
        for (std::size_t g = 0; g < G; ++g) {
            const bool member = e < source.EntryCount() && source.IsMember(e, groups[g].get());
            groupRisk[g] += std::fabs((member ? 1.0f : 0.0f) - std::max(Score(values, g), 0.0f));
        }
    }
    if (!list.empty())
        for (float& r : groupRisk)
            r /= static_cast<float>(list.size());
}

// Averages the agreement with each cell, weighted by the group's share in it. With shares 1.0 and
// 0.5 and agreements 0.8 and 0.2 the score is (0.8 + 0.1) / 1.5 = 0.6. Absent values and unmatched
// keys are left out of both Q and S.
float SomClassifier::Score(const RefTable& values, std::size_t g) const {
    const std::size_t cells = referenceVectors.Rows(), K = mean.size();
    if (cells == 0 || g >= groupFractions.Columns() || keyMap.size() < K) return 0.0f;
    double total = 0.0, weight = 0.0;
    for (std::size_t c = 0; c < cells; ++c) {
        double Q = 0.0, S = 0.0;
        for (std::size_t k = 0; k < K; ++k) {
            if (keyMap[k] < 0) continue;
            const KElement e = values.At(keyMap[k]);
            if (!e.IsPresent()) continue;
            const double d = double(e.value) - mean[k];
            Q += d * d;
            S += d * referenceVectors[c][k];
        }
        const double f = groupFractions[c][g];
        // An entry at the training mean has no direction: it adds nothing but its weight.
        if (Q > 0.0) total += f * S / std::sqrt(Q);
        weight += f;
    }
    // The weight is 0 when no cell holds a member of the group, and the score is then 0 instead of
    // a division by zero.
    return weight > 0.0 ? static_cast<float>(total / weight) : 0.0f;
}

void SomClassifier::Write(XmlWriter& writer) const {
    XmlWriteNode node(writer, "Som");
    Classifier::Write(writer);
    {
        // The braces end each node before the next one opens; Read expects the same sequence.
        XmlWriteNode r(writer, "RefVectors");
        referenceVectors.Write(writer);
    }
    {
        XmlWriteNode g(writer, "GroupFractions");
        groupFractions.Write(writer);
    }
    XmlWriteNode m(writer, "Mean");
    m.WriteVector(mean);
}

bool SomClassifier::Read(XmlReader& reader) {
    XmlReadNode node(reader, "Som");
    if (!Classifier::Read(reader)) return false;
    {
        XmlReadNode r(reader, "RefVectors");
        referenceVectors.Read(reader);
    }
    {
        XmlReadNode g(reader, "GroupFractions");
        groupFractions.Read(reader);
    }
    {
        XmlReadNode m(reader, "Mean");
        m.ReadVector(mean);
    }
    // The tables must agree in size, as Score indexes them together. For 50 keys, 12 cells and 2
    // groups that means 12 x 50 vectors, 12 x 2 fractions and 50 means.
    const bool fits = referenceVectors.Columns() == keys.size() && mean.size() == keys.size() &&
                      groupFractions.Rows() == referenceVectors.Rows() &&
                      groupFractions.Columns() == GetGroupCount();
    // The mismatch is reported only if the reader has no earlier error, which would be the real
    // cause.
    if (reader.Ok() && !fits) reader.Error("The stored map classifier does not match its keys and groups.");
    ready = reader.Ok() && reader.StreamOk();
    return ready;
}

void RegisterSomClassifierKind() {
    static std::once_flag once;
    // Makes repeated calls harmless, also from several threads: the kind is registered once.
    std::call_once(once, [] {
        ClassifierKindRegistry::Register(SomClassifier::kKindId,
                                         [](bool row) { return std::make_unique<SomClassifier>(row); });
    });
}
