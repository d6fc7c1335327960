// The histogram of a pairing: calculation, stored form and the interval counts.
#include "session/histogram.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "foundation/arg_string.h"
#include "foundation/base64.h"
#include "foundation/progress_link.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "session/layer.h"
#include "session/stored_payload.h"
#include "session/subset_layer.h"

namespace session {

namespace {

// Resource ids passed to LoadResString, not the texts themselves.
constexpr std::uint32_t kLoadErrorText = 163;
constexpr std::uint32_t kBordersText = 36002;
constexpr std::uint32_t kCountingText = 36003;
constexpr std::uint32_t kBinCountText = 36004;

// The bin of a scaled position: truncated toward zero and held to 0..498; NaN counts in bin 0.
inline std::size_t BinOf(float position) {
    // Written as a negated comparison so that NaN takes this exit too. Both tests must precede the
    // cast, as converting NaN or an out-of-range float to an integer is undefined. A position of
    // 1.9 gives bin 1, and 0.4 or -7 gives bin 0.
    if (!(position >= 1.0f)) return 0;
    if (position >= static_cast<float>(Histogram::kLastValueBin)) return Histogram::kLastValueBin;
    return static_cast<std::size_t>(position);
}

// Drops subset indices the layer does not have and keeps the order of the rest. Calculate needs
// this because it reads the pairs through a plain pointer without bounds checks.
std::vector<std::uint32_t> Inside(const std::vector<std::uint32_t>& indices, std::uint32_t count) {
    std::vector<std::uint32_t> out;
    out.reserve(indices.size());
    for (std::uint32_t i : indices)
        if (i < count) out.push_back(i);
    return out;
}

void WriteBins(XmlWriter& writer, const std::vector<std::uint32_t>& bins) {
    XmlBase64WriteScope scope(writer);
    scope.Writer().WriteArray(bins.data(), bins.size());
}

// The bins of a stored block, which must hold exactly kBinCount counts.
bool ReadBins(XmlReader& reader, std::vector<std::uint32_t>& bins) {
    return ReadStoredPayload(reader, [&](BinaryReader& in) -> std::string {
        std::uint32_t count = 0;
        if (!in.ReadCount(count)) return {};
        // Checked before anything is stored, so the bins are either left alone or sized to
        // kBinCount, as the interval sums require.
        if (count != Histogram::kBinCount)
            return ArgString(LoadResString(kBinCountText)).Arg(count).Arg(Histogram::kBinCount).Text();
        bins.assign(Histogram::kBinCount, 0);
        if (!in.ReadElements(bins.data(), bins.size())) return {};
        return {};
    });
}

} // namespace

Histogram::Histogram(SubsetLayer* owner) : KResultPart(true, owner) {
    Clear();
}

Histogram::~Histogram() = default;

// Histograms are neither copied nor cloned: this reports failure and Clone gives null.
bool Histogram::CopyFrom(const KResultPart&) {
    return false;
}

std::unique_ptr<KResultPart> Histogram::Clone() const {
    return nullptr;
}

// Leaves an inverted range, with the minimum above the maximum, as the sign that nothing was
// counted. The first value compared in Calculate then replaces both ends, and ReadXml tests for
// the same state.
void Histogram::Clear() {
    std::lock_guard lock(mutex_);
    valueBins_.assign(kBinCount, 0);
    errorBins_.assign(kBinCount, 0);
    errorMax_ = 0.0f;
    min_ = std::numeric_limits<float>::max();
    max_ = -std::numeric_limits<float>::max();
}

// Works in two passes over the subset's pairs: the first finds the range, the second fills the
// bins. The results stay in local variables until both are done. Without an owner, layer or subset
// it returns and leaves the histogram as it is.
void Histogram::Calculate(const ProgressLink& progress) {
    SubsetLayer* owner = Owner();
    if (!owner || !owner->Layer() || !owner->GetSubset()) return;
    const bool forced = IsForced();
    RunCalculation(progress, forced, [&] {
        if (progress.IsAttached()) progress.SetStatusText(LoadResString(kBordersText));
        const LayerData& layer = *owner->Layer();
        const KLayerAccessImpl& access = *owner->LayerAccess();
        const Subset& subset = *owner->GetSubset();
        const std::vector<std::uint32_t> rows = Inside(subset.Rows().Entries(), layer.Rows());
        const std::vector<std::uint32_t> columns = Inside(subset.Columns().Entries(), layer.Columns());
        const KElement* pairs = layer.RawPairs();
        const std::size_t stride = layer.RowStride();

        float min = std::numeric_limits<float>::max();
        float max = -std::numeric_limits<float>::max();
        float errorMax = 0.0f;
        // A fixed range skips the first pass, and its maximum also serves as the error maximum.
        // Values outside the range are not lost: BinOf puts them in the first or the last value
        // bin.
        if (access.fixedRange) {
            errorMax = max = access.rangeMax;
            min = access.rangeMin;
        } else {
            for (std::uint32_t r : rows) {
                const KElement* row = pairs + r * stride;
                for (std::uint32_t c : columns) {
                    const KElement& m = row[c];
                    // A negative or NaN error marks a missing pair. The counting pass uses the
                    // same test, so the range comes from exactly the pairs that are counted by
                    // value.
                    if (!(m.error >= 0.0f)) continue;
                    if (m.value < min) min = m.value;
                    if (m.value > max) max = m.value;
                    if (m.error > errorMax) errorMax = m.error;
                }
            }
        }

        if (progress.IsAttached()) progress.SetStatusText(LoadResString(kCountingText));
        // With a range of 0 to 4 and a last bin of 498 the scale is 124.5, so the value 2 falls in
        // bin 249 and the maximum in bin 498. When all values are equal the scale is infinite and
        // zero times infinity is NaN, which BinOf counts in bin 0.
        const float valueScale = static_cast<float>(kLastValueBin) / (max - min);
        const float errorScale = static_cast<float>(kLastValueBin) / errorMax;
        std::vector<std::uint32_t> valueBins(kBinCount, 0);
        std::vector<std::uint32_t> errorBins(kBinCount, 0);
        if (!progress.KeepGoing()) return false;
        for (std::uint32_t r : rows) {
            const KElement* row = pairs + r * stride;
            for (std::uint32_t c : columns) {
                const KElement& m = row[c];
                if (m.error >= 0.0f) {
                    ++valueBins[BinOf((m.value - min) * valueScale)];
                    ++errorBins[BinOf(m.error * errorScale)];
                } else {
                    // A missing pair is counted in both arrays, so each array adds up to the
                    // number of pairs visited.
                    ++valueBins[kMissingBin];
                    ++errorBins[kMissingBin];
                }
            }
            // Asked once per row. Stopping here leaves the previous bins, range and forced flag in
            // place.
            if (!progress.KeepGoing()) return false;
        }
        {
            // Bins and range are exchanged under one lock, so a Snapshot sees the old count or the
            // new one but never a mixture.
            std::lock_guard lock(mutex_);
            valueBins_.swap(valueBins);
            errorBins_.swap(errorBins);
            min_ = min;
            max_ = max;
            errorMax_ = errorMax;
        }
        // Reached only by a finished count; an interrupted one stays forced.
        SetForced(false);
        return true;
    });
}

void Histogram::WriteXml(XmlWriter& writer) const {
    // One snapshot serves the whole element, so both blocks and the ranges come from the same
    // count even if a calculation finishes meanwhile.
    const Data d = Snapshot();
    XmlWriteNode node(writer, "Histogram");
    node.WriteAttribute("Time", Time());
    {
        XmlWriteNode values(writer, "Values");
        values.Attribute("Min", d.min).Attribute("Max", d.max);
        WriteBins(writer, d.valueBins);
    }
    XmlWriteNode errors(writer, "Errors");
    errors.WriteAttribute("Max", d.errorMax);
    WriteBins(writer, d.errorBins);
}

void Histogram::ReadXml(XmlReader& reader) {
    XmlReadNode node(reader, "Histogram");
    int time = 0;
    // Filled step by step while the members stay untouched. The results of the single reads are
    // ignored because the one test of the reader below covers them all.
    Data d;
    node.ReadAttribute("Time", time);
    {
        XmlReadNode values(reader, "Values");
        values.ReadAttribute("Min", d.min);
        values.ReadAttribute("Max", d.max);
        ReadBins(reader, d.valueBins);
    }
    {
        XmlReadNode errors(reader, "Errors");
        errors.ReadAttribute("Max", d.errorMax);
        ReadBins(reader, d.errorBins);
    }
    if (!reader.Ok()) {
        // The rest of the element is passed over when the node closes; the histogram keeps what it had and
        // is calculated anew when next asked for.
        const SubsetLayer* owner = Owner();
        reader.Recover(ArgString(LoadResString(kLoadErrorText))
                           .Arg(TypeName())
                           .Arg(owner ? owner->LayerName() : std::string())
                           .Arg(owner ? owner->SubsetName() : std::string())
                           .Text());
        return;
    }
    // A histogram saved before it was ever counted (the script runner saves such) has no range and no
    // counts: it stays stale and is counted when first asked for, or every heat map of the pairing paints
    // one colour. One counted over pairs that are all missing has no range either, but its missing bin
    // holds them: it is current, with the range a count leaves, which its text only rounds.
    if (!(d.min <= d.max)) {
        const auto counted = [](const std::vector<std::uint32_t>& bins) {
            return std::any_of(bins.begin(), bins.end(), [](std::uint32_t n) { return n != 0; });
        };
        if (!counted(d.valueBins) && !counted(d.errorBins)) return;
        // Puts back the exact limits that Clear and Calculate use, since the stored text may have
        // rounded them.
        d.min = std::numeric_limits<float>::max();
        d.max = -std::numeric_limits<float>::max();
    }
    {
        std::lock_guard lock(mutex_);
        valueBins_.swap(d.valueBins);
        errorBins_.swap(d.errorBins);
        min_ = d.min;
        max_ = d.max;
        errorMax_ = d.errorMax;
    }
    SetTime(time);
    // Only data that was accepted gets this far; the early returns above leave the state of the
    // calculation alone.
    MarkCalculated();
}

// Copies everything under one lock. Calling Min, Max and ErrorMax one after the other locks each
// time and can mix two counts, so code that needs matching figures takes a snapshot.
Histogram::Data Histogram::Snapshot() const {
    std::lock_guard lock(mutex_);
    return Data{valueBins_, errorBins_, min_, max_, errorMax_};
}

float Histogram::Min() const {
    std::lock_guard lock(mutex_);
    return min_;
}

float Histogram::Max() const {
    std::lock_guard lock(mutex_);
    return max_;
}

float Histogram::ErrorMax() const {
    std::lock_guard lock(mutex_);
    return errorMax_;
}

float HistogramIntervalSum(const std::vector<std::uint32_t>& bins, float low, float high, float lower,
                           float upper, bool truncate) {
    constexpr float kPositions = 500.0f;
    if (bins.size() < Histogram::kBinCount) return 0.0f;
    // Also answers for a histogram that was never counted: its low end is the largest float, so an
    // ordinary upper limit lies below it and the sum is 0.
    if (upper < low || upper < lower || lower > high) return 0.0f;
    const float scale = kPositions / (high - low);
    const float up = upper >= high ? kPositions : (upper - low) * scale;
    const float down = lower <= low ? 0.0f : (lower - low) * scale;
    // A NaN limit passes the comparisons above but fails here, before a position is used as an
    // index.
    if (!(up >= 0.0f && down >= 0.0f)) return 0.0f;

    const float upFloor = std::floor(up);
    const float downFloor = std::floor(down);
    const bool upPartial = up > upFloor;
    const bool downPartial = down > downFloor;
    float edges = 0.0f;
    // Without this case both edge terms below would count the same bin: positions 10.25 and 10.75
    // would give 1.5 times bin 10 instead of half of it.
    if (upPartial && downPartial && upFloor == downFloor) {
        // Both edges inside one bin: the part of the bin between them.
        edges = (up - down) * static_cast<float>(bins[static_cast<std::size_t>(upFloor)]);
        if (truncate) edges = std::trunc(edges);
        return edges;
    }
    // An upper limit at or past the high end gives exactly 500, which has no fraction, so no bin
    // is read at that position.
    if (upPartial) {
        edges = (up - upFloor) * static_cast<float>(bins[static_cast<std::size_t>(upFloor)]);
        if (truncate) edges = std::trunc(edges);
    }
    if (downPartial) {
        // The lower edge contributes what lies above it: a position of 50.25 takes three quarters
        // of bin 50.
        edges += (1.0f - (down - downFloor)) * static_cast<float>(bins[static_cast<std::size_t>(downFloor)]);
        if (truncate) edges = std::trunc(edges);
    }
    // A lower position that is a whole number has no edge term, and rounding up leaves it
    // unchanged, so its bin is counted in full here.
    const std::size_t first = static_cast<std::size_t>(std::ceil(down));
    const std::size_t last = static_cast<std::size_t>(upFloor);
    // Summed as a double because a float stops holding every whole number above 2^24.
    double whole = 0.0;
    for (std::size_t b = first; b < last && b < static_cast<std::size_t>(kPositions); ++b)
        whole += bins[b];
    return edges + static_cast<float>(whole);
}

float Histogram::Cells() const {
    const SubsetLayer* owner = Owner();
    if (!owner || !owner->GetSubset()) return 0.0f;
    const Subset& s = *owner->GetSubset();
    // Converted before multiplying, so a large subset cannot overflow an integer. The product
    // includes missing pairs, so the percentages relate to the whole subset.
    return static_cast<float>(s.Rows().Size()) * static_cast<float>(s.Columns().Size());
}

int Histogram::CountValues(float lower, float upper) const {
    const Data d = Snapshot();
    // Truncation drops the fraction of each edge bin, so a count is never rounded up: half of a
    // bin of 3 adds 1.
    return static_cast<int>(HistogramIntervalSum(d.valueBins, d.min, d.max, lower, upper, true));
}

int Histogram::CountErrors(float lower, float upper) const {
    const Data d = Snapshot();
    // Errors are binned from 0 upwards, so the low end is fixed at 0 and only the maximum comes
    // from the data.
    return static_cast<int>(HistogramIntervalSum(d.errorBins, 0.0f, d.errorMax, lower, upper, true));
}

float Histogram::PercentValues(float lower, float upper) const {
    const float cells = Cells();
    // Guards the division below for an empty subset or a missing owner.
    if (cells <= 0.0f) return 0.0f;
    const Data d = Snapshot();
    // Edge fractions are kept here, unlike in CountValues: a sum of 50.5 over 200 cells gives
    // 25.25.
    return HistogramIntervalSum(d.valueBins, d.min, d.max, lower, upper, false) * 100.0f / cells;
}

float Histogram::PercentErrors(float lower, float upper) const {
    const float cells = Cells();
    if (cells <= 0.0f) return 0.0f;
    const Data d = Snapshot();
    return HistogramIntervalSum(d.errorBins, 0.0f, d.errorMax, lower, upper, false) * 100.0f / cells;
}

} // namespace session
