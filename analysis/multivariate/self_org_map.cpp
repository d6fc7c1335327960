// The self-organizing map part: clearing, copies, cell statistics, the separation shading, selection and
// group counts.
#include "analysis/multivariate/self_org_map.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <type_traits>
#include <utility>

#include "script/core/error.h"
#include "script/core/variable_record.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/selection.h"
#include "session/subset.h"
#include "session/subset_layer.h"

using session::FindSubsetLayer;
using session::Group;
using session::Groups;
using session::KLayerAccess;
using session::KResultPart;
using session::KSelection;
using session::KSubsetAccess;
using session::LayerData;
using session::SubsetLayer;

namespace {
// Keeps one grid of cells, each listing the entries assigned to it, together with the figures
// derived from those lists. A finished map arrives through Publish or CopyFrom, both of which go
// through TakeMap; CopyFrom then recomputes the cell statistics, while Publish takes them over
// ready made. Members are positions in entries, not layer indices, and Value turns a member and
// character position into a layer element. The selected and group counts are separate tables,
// filled on request and freed by Clear and Publish. Clear and TakeMap both raise generation_,
// which tells a reader that its layout is out of date.
constexpr float kLargest = std::numeric_limits<float>::max();
} // namespace

SelfOrgMap::SelfOrgMap(bool rows, SubsetLayer* owner) : KResultPart(rows, owner) {}

std::unique_ptr<KResultPart> SelfOrgMap::Create(bool rows, SubsetLayer* owner) {
    return std::make_unique<SelfOrgMap>(rows, owner);
}

SelfOrgMap* FindSomResult(SubsetLayer& pairing, bool rows) {
    if (auto* part = dynamic_cast<SelfOrgMap*>(pairing.GetResult(SelfOrgMap::kTypeId, rows))) return part;
    // A part of another class already stored under this id and direction is left in place, and the
    // caller gets null instead of a second part.
    if (pairing.FindResult(SelfOrgMap::kTypeId, rows)) return nullptr;
    return static_cast<SelfOrgMap*>(pairing.InsertResult(SelfOrgMap::Create(rows, &pairing)));
}

SelfOrgMap* FindSomResult(const KSubsetAccess& subset, const KLayerAccess& layer, bool rows) {
    if (subset.IsEmpty() || layer.IsEmpty()) script::ThrowUndefinedReference();
    const script::VariableRecord* variable = layer.GetData().GetVariable();
    // The pairing is looked up by the layer's variable, so a layer without one is treated like an
    // empty handle.
    if (!variable) script::ThrowUndefinedReference();
    SubsetLayer* pairing = FindSubsetLayer(subset.GetSubset(), variable);
    return pairing ? FindSomResult(*pairing, rows) : nullptr;
}

bool SelfOrgMap::IsValid() const {
    auto lock = ReadLock();
    return present_;
}

void SelfOrgMap::SetDimensions(std::uint32_t x, std::uint32_t y) {
    auto lock = ReadLock();
    nextX_ = x;
    nextY_ = y;
}

// Sets the current and the next size together. It takes no lock itself: the caller either holds it
// or works on a map that is not shared yet.
void SelfOrgMap::SetMapSize(std::uint32_t x, std::uint32_t y) {
    XDim = nextX_ = x;
    YDim = nextY_ = y;
}

// Empties the map but reloads the entry and character lists from the pairing. XDim and YDim keep
// their old values although the cell lists are gone, so check IsValid before indexing by cell.
void SelfOrgMap::Clear() {
    auto lock = ReadLock();
    ++generation_;
    present_ = false;
    const auto e = GetEntryIndices();
    const auto c = GetOtherIndices();
    entries.assign(e.begin(), e.end());
    characters.assign(c.begin(), c.end());
    const LayerData* layer = Owner() ? Owner()->Layer() : nullptr;
    // The characters of a row map are layer columns and those of a column map are layer rows.
    // Without a layer the extent is 0 and no character gets a position.
    const std::size_t extent = layer ? (Rows() ? layer->Columns() : layer->Rows()) : 0;
    characterPosition.assign(extent, -1);
    // Builds the inverse of characters: with characters {4, 7} and an extent of 10,
    // characterPosition[4] is 0, characterPosition[7] is 1 and the rest stay -1. Indices outside
    // the extent are skipped.
    for (std::size_t k = 0; k < characters.size(); ++k)
        if (characters[k] >= 0 && static_cast<std::size_t>(characters[k]) < extent)
            characterPosition[static_cast<std::size_t>(characters[k])] = static_cast<std::int32_t>(k);
    reference.Free();
    separation.Free();
    members.clear();
    cellInfo.clear();
    selectedCount.Free();
    groupCount.Free();
    groupedCount.Free();
    entryCount = characterCount = 0;
    maxCellCount = 0;
}

// Takes over the map but not cellInfo, MaxFlag, MinFlag or the count tables; those are left to the
// caller. Forwarding the object before naming a field moves just that field when the source is an
// rvalue and copies it when the source is const.
template <class Map> void SelfOrgMap::TakeMap(Map&& o) {
    ++generation_;
    maxCellCount = o.maxCellCount;
    entryCount = o.entryCount;
    characterCount = o.characterCount;
    entries = std::forward<Map>(o).entries;
    characters = std::forward<Map>(o).characters;
    characterPosition = std::forward<Map>(o).characterPosition;
    SetMapSize(o.XDim, o.YDim);
    referenceMin = o.referenceMin;
    referenceMax = o.referenceMax;
    gridMin = o.gridMin;
    gridMax = o.gridMax;
    reference = std::forward<Map>(o).reference;
    // A const source means it must stay intact, so the grid is resized and copied value by value;
    // otherwise its storage is moved.
    if constexpr (std::is_const_v<std::remove_reference_t<Map>>) {
        separation.Resize(o.separation.Rows(), o.separation.Columns());
        std::copy(o.separation.Data(), o.separation.Data() + o.separation.Count(), separation.Data());
    } else {
        separation = std::move(o.separation);
    }
    members = std::forward<Map>(o).members;
    present_ = true;
}

bool SelfOrgMap::CopyFrom(const KResultPart& other) {
    const auto* o = dynamic_cast<const SelfOrgMap*>(&other);
    if (!o) return false;
    // Locks both maps in one step, so two threads copying in opposite directions cannot deadlock.
    std::scoped_lock lock(mutex_, o->mutex_);
    TakeMap(*o);
    ComputeCellStatistics();
    return true;
}

std::unique_ptr<KResultPart> SelfOrgMap::Clone() const {
    auto copy = std::make_unique<SelfOrgMap>(Rows(), Owner());
    auto lock = ReadLock();
    copy->TakeMap(*this);
    // TakeMap marks its target as present, so the real state is restored here for a source that
    // holds no map.
    copy->present_ = present_;
    return copy;
}

void SelfOrgMap::Publish(SelfOrgMap&& trained) {
    auto lock = ReadLock();
    TakeMap(std::move(trained));
    // Still readable after the move, because TakeMap does not touch the flags or cellInfo of its
    // source.
    MaxFlag = trained.MaxFlag;
    MinFlag = trained.MinFlag;
    cellInfo = std::move(trained.cellInfo);
    // Counted for the old cells; the window counts again for the new ones.
    selectedCount.Free();
    groupCount.Free();
    groupedCount.Free();
}

// Takes positions, not layer indices: if entries[m] is 5 and characters[k] is 2, a row map reads
// row 5, column 2 and a column map reads row 2, column 5. A negative index becomes a huge unsigned
// number and so ends as absent in the range check. The positions themselves are not checked.
KElement SelfOrgMap::Value(std::size_t m, std::size_t k) const {
    const LayerData* layer = Owner() ? Owner()->Layer() : nullptr;
    if (!layer) return KElement::Absent();
    const auto e = static_cast<std::uint32_t>(entries[m]);
    const auto c = static_cast<std::uint32_t>(characters[k]);
    const std::uint32_t row = Rows() ? e : c, column = Rows() ? c : e;
    if (row >= layer->Rows() || column >= layer->Columns()) return KElement::Absent();
    return layer->At(row, column);
}

// Works in passes over the cell's values: means, then member scores and squared deviations, then
// bands from a histogram per character. The bands are stored as three runs of C values, so band l
// of character k is at l * C + k. An empty cell ends with zeros throughout.
void CellInfo::Compute(const SelfOrgMap& map, std::size_t x, std::size_t y) {
    const std::vector<std::int32_t>& cell = map.members[x * map.YDim + y];
    const std::size_t C = map.characters.size();
    const std::size_t M = cell.size();
    mean.assign(C, 0.0f);
    SD.assign(C, 0.0f);
    lowerBands.assign(3 * C, 0.0f);
    upperBands.assign(3 * C, 0.0f);
    memberScores.assign(M, 0.0f);
    memberOrder.resize(M);
    // Values by member, so every pass below reads them once.
    std::vector<KElement> v(M * C);
    for (std::size_t m = 0; m < M; ++m)
        for (std::size_t k = 0; k < C; ++k)
            v[m * C + k] = map.Value(static_cast<std::size_t>(cell[m]), k);
    // One NaN or infinite value would spoil every sum it enters, so such values are treated like
    // absent ones.
    const auto usable = [](const KElement& e) { return e.IsPresent() && std::isfinite(e.value); };
    std::vector<int> n(C, 0);
    for (std::size_t k = 0; k < C; ++k) {
        double sum = 0.0;
        for (std::size_t m = 0; m < M; ++m)
            if (usable(v[m * C + k])) {
                sum += v[m * C + k].value;
                ++n[k];
            }
        mean[k] = n[k] ? static_cast<float>(sum / n[k]) : 0.0f;
    }
    std::vector<double> squares(C, 0.0);
    const float* ref = map.reference.Data().empty() ? nullptr : map.reference.At(x, y);
    for (std::size_t m = 0; m < M; ++m) {
        memberOrder[m] = static_cast<std::int32_t>(m);
        // S is the dot product with the cell's reference and Q the squared length of the member.
        // With reference (0.6, 0.8), the values (3, 4) give S = 5 and Q = 25, hence score 0; (-3,
        // -4) give 100. Without a reference S stays 0 and the score is 50.
        double S = 0.0, Q = 0.0;
        for (std::size_t k = 0; k < C; ++k) {
            const KElement& e = v[m * C + k];
            if (!usable(e)) continue;
            if (ref) S += double(ref[k]) * e.value;
            Q += double(e.value) * e.value;
            const double d = double(e.value) - mean[k];
            squares[k] += d * d;
        }
        // A member without a value (or all zero) scores as unrelated to the reference: the middle, 50.
        memberScores[m] = Q > 0.0 ? static_cast<float>(100.0 - (S / std::sqrt(Q) + 1.0) * 50.0) : 50.0f;
    }
    // Low scores mean close agreement, so the best fitting members come first; equal scores keep
    // their member order.
    std::stable_sort(memberOrder.begin(), memberOrder.end(),
                     [&](std::int32_t a, std::int32_t b) { return memberScores[a] < memberScores[b]; });
    for (std::size_t k = 0; k < C; ++k)
        SD[k] = n[k] ? static_cast<float>(std::sqrt(squares[k] / n[k])) : 0.0f;
    minimum = kLargest;
    maximum = -kLargest;
    static constexpr double kFractions[3] = {0.02, 0.1, 0.25};
    std::vector<int> h(500);
    for (std::size_t k = 0; k < C; ++k) {
        minimum = std::min(minimum, mean[k] - SD[k]);
        maximum = std::max(maximum, mean[k] + SD[k]);
        // Largest distance from the mean, which scales the histogram. It stays -1 when the
        // character has no usable value.
        float t = -1.0f;
        for (std::size_t m = 0; m < M; ++m)
            if (usable(v[m * C + k])) t = std::max(t, std::fabs(v[m * C + k].value - mean[k]));
        std::fill(h.begin(), h.end(), 0);
        int P = 0;
        for (std::size_t m = 0; m < M; ++m) {
            if (!usable(v[m * C + k])) continue;
            ++P;
            // Values all equal to the mean (t = 0) fall into the middle bin.
            int b =
                t > 0.0f ? static_cast<int>(std::trunc(250.0 * (v[m * C + k].value - mean[k]) / t + 0.5)) : 0;
            // A value at the upper extreme gives trunc(250.5) = 250, one past the last bin, and is
            // pulled back to 249, which is index 499.
            b = std::clamp(b, -250, 249);
            ++h[static_cast<std::size_t>(b + 250)];
        }
        // From here h[i] is the number of values in bins 0 to i, so h[499] equals P.
        for (std::size_t i = 1; i < h.size(); ++i)
            h[i] += h[i - 1];
        const double span = t > 0.0f ? t : 0.0;
        for (int l = 0; l < 3; ++l) {
            // Number of values to cut off at each end, rounded down: 10 values give 0, 1 and 2 for
            // the three fractions.
            const int o = static_cast<int>(std::trunc(P * kFractions[l]));
            int lo = 500;
            for (int i = 0; i < 500; ++i)
                if (h[static_cast<std::size_t>(i)] >= o) {
                    lo = i;
                    break;
                }
            // Finds the highest bin with at most P - o values up to it. For values 0, 2, 4 and 10
            // (mean 4, t = 6) and fraction 0.25, lo is 84 and hi is 498, giving bands of 0.016 and
            // 9.952.
            int hi = 499;
            while (hi > 0 && h[static_cast<std::size_t>(hi)] > P - o)
                --hi;
            lowerBands[static_cast<std::size_t>(l) * C + k] =
                static_cast<float>(span * (lo * 0.004 - 1.0) + mean[k]);
            upperBands[static_cast<std::size_t>(l) * C + k] =
                static_cast<float>(span * (hi * 0.004 - 1.0) + mean[k]);
        }
    }
}

void SelfOrgMap::ComputeCellStatistics() {
    // The flags start reversed so that the first cell with members sets both. Empty cells are left
    // out below, since their zeros would stretch the range.
    MaxFlag = -kLargest;
    MinFlag = kLargest;
    cellInfo.assign(std::size_t(XDim) * YDim, CellInfo{});
    for (std::size_t x = 0; x < XDim; ++x)
        for (std::size_t y = 0; y < YDim; ++y) {
            CellInfo& info = cellInfo[x * YDim + y];
            info.Compute(*this, x, y);
            if (!members[x * YDim + y].empty()) {
                MaxFlag = std::max(MaxFlag, info.maximum);
                MinFlag = std::min(MinFlag, info.minimum);
            }
        }
}

// Interpolates between the four nearest points of a grid with two steps per cell: u = 1.25 gives a
// = 2.5, halfway between grid rows 2 and 3. Positions outside the map are clamped to its edge. It
// takes no lock, so the caller must hold ReadLock.
float SelfOrgMap::SeparationAt(double u, double v) const {
    if (!present_ || separation.Count() == 0) return 0.0f;
    const double lastA = 2.0 * XDim - 2.0, lastB = 2.0 * YDim - 2.0;
    const double a = std::clamp(2.0 * u, 0.0, lastA), b = std::clamp(2.0 * v, 0.0, lastB);
    const auto i = static_cast<std::size_t>(std::floor(a)), j = static_cast<std::size_t>(std::floor(b));
    const std::size_t i1 = std::min<std::size_t>(i + 1, separation.Rows() - 1);
    const std::size_t j1 = std::min<std::size_t>(j + 1, separation.Columns() - 1);
    const double g = (i + 1 - a) * ((j + 1 - b) * separation[i][j] + (b - j) * separation[i][j1]) +
                     (a - i) * ((j + 1 - b) * separation[i1][j] + (b - j) * separation[i1][j1]);
    // A grid without spread (a single cell) shades evenly.
    if (!(gridMax > gridMin)) return 0.0f;
    // The fourth power keeps middling values faint: 0.5 becomes 0.0625, while 0 and 1 stay as they
    // are.
    const double t = (g - gridMin) / (double(gridMax) - gridMin);
    return static_cast<float>(t * t * t * t);
}

void SelfOrgMap::CountSelected(const KSelection& selection) {
    auto lock = ReadLock();
    if (!present_) return;
    selectedCount.Resize(XDim, YDim);
    const std::vector<std::uint8_t>& flags = selection.SelectedFlags();
    for (std::size_t x = 0; x < XDim; ++x)
        for (std::size_t y = 0; y < YDim; ++y) {
            std::int32_t n = 0;
            for (std::int32_t m : members[x * YDim + y]) {
                // The flags are indexed by layer entry, so the member position goes through
                // entries first. An entry beyond the flags counts as unselected.
                const auto e = static_cast<std::size_t>(entries[static_cast<std::size_t>(m)]);
                if (e < flags.size() && flags[e]) ++n;
            }
            selectedCount[x][y] = n;
        }
}

// An entry in two groups adds one to each of them in groupCount but only one to groupedCount, so
// the group counts of a cell can sum to more than its grouped members.
void SelfOrgMap::CountGroups(const Groups& groups) {
    auto lock = ReadLock();
    if (!present_ || groups.GetCount() == 0) return;
    const std::size_t G = groups.GetCount();
    groupCount.Resize(XDim, YDim, G);
    groupedCount.Resize(XDim, YDim);
    std::fill(groupedCount.Data(), groupedCount.Data() + groupedCount.Count(), 0);
    for (std::size_t x = 0; x < XDim; ++x)
        for (std::size_t y = 0; y < YDim; ++y)
            for (std::int32_t m : members[x * YDim + y]) {
                const auto e = static_cast<std::size_t>(entries[static_cast<std::size_t>(m)]);
                if (e >= groups.EntryCount()) continue;
                const std::vector<Group*>& list = groups.GroupsOf(e);
                if (!list.empty()) ++groupedCount[x][y];
                for (const Group* g : list)
                    if (g->index >= 0 && static_cast<std::size_t>(g->index) < G)
                        ++groupCount.At(x, y)[static_cast<std::size_t>(g->index)];
            }
}
