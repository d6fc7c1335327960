// The subset-layer pairing: set-up, parts, stored form and the row and column statistics.
#include "session/subset_layer.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

#include "foundation/progress_link.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/error.h"
#include "script/core/ref_table.h"
#include "script/core/session_lookup.h"
#include "script/core/variable_record.h"
#include "script/core/view_kind_registry.h"
#include "session/histogram.h"
#include "session/layer.h"

namespace session {

namespace {

// The part learns its axis and its owner through Adopt before anybody else sees it. Null comes
// back for a kind that is not registered, one without a factory, or a factory that made nothing;
// GetResult passes that null on and stores no part.
std::unique_ptr<KResultPart> MakePart(int typeId, bool rows, SubsetLayer& owner) {
    const std::optional<ViewKindRecord> kind = ViewKindRegistry::Instance().Find(typeId);
    if (!kind || !kind->resultPartFactory) return nullptr;
    std::unique_ptr<KResultPart> part = kind->resultPartFactory();
    if (part) part->Adopt(rows, &owner);
    return part;
}

// NaN orders after every number, so that selection sees a strict weak order.
bool NumberLess(float a, float b) {
    // The test of a comes first, so two NaNs compare as equal: NumberLess(NaN, NaN) is false in
    // both directions. A plain a < b would make NaN equivalent to every number and break the order
    // that std::nth_element requires.
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

// The entries of `indices` below `count`: stored subsets are checked against the session, but a pairing
// may meet a layer of another shape, and the inner loops then stay inside the layer.
std::vector<std::uint32_t> Inside(const std::vector<std::uint32_t>& indices, std::uint32_t count) {
    // The kept entries stay in the subset's order. With count 5, the indices {0, 7, 3} become {0,
    // 3}.
    std::vector<std::uint32_t> out;
    out.reserve(indices.size());
    for (std::uint32_t i : indices)
        if (i < count) out.push_back(i);
    return out;
}

// Calls visit(line, pair) for every line (row or column) of the layer over the subset's cross indices.
// Row lines walk the subset's columns; column lines walk its rows.
template <class Visit>
void ForEachLine(const LayerData& layer, const Subset& subset, bool rows, Visit visit) {
    // Every line of the layer is visited, also those outside the subset; only the cross indices
    // come from the subset. They are filtered once and shared by all lines.
    const std::uint32_t lines = rows ? layer.Rows() : layer.Columns();
    const std::vector<std::uint32_t> cross = rows ? Inside(subset.Columns().Entries(), layer.Columns())
                                                  : Inside(subset.Rows().Entries(), layer.Rows());
    for (std::uint32_t line = 0; line < lines; ++line)
        visit(line, cross);
}

// Swaps the indices for columns, so that callers can think in line and cross index only. Both must
// lie inside the layer; ForEachLine and Inside see to that.
const KElement& PairAt(const LayerData& layer, bool rows, std::uint32_t line, std::uint32_t cross) {
    return rows ? layer.At(line, cross) : layer.At(cross, line);
}

void Prepare(RefTable& out, std::size_t n) {
    out.Clear();
    out.Resize(n);
}

} // namespace

// Interpolates linearly between the two values around the rank, and reorders `values` in place
// while doing so. For {10, 20, 30, 40, 50} and p = 30 the position is 4 x 0.3 = 1.2, so lo = 1, hi
// = 2 and the result is 20 x 0.8 + 30 x 0.2 = 22. Position sets the precision of this arithmetic,
// so float and double can differ in the last digits.
template <class Position> float PercentileOf(float* values, std::size_t n, Position p) {
    if (n == 0) return 0.0f;
    const Position position = static_cast<Position>(n - 1) * (p / static_cast<Position>(100));
    // A percentage outside 0..100 (or NaN) is held to the ends rather than reading outside the values.
    const Position last = static_cast<Position>(n - 1);
    // A NaN fails the comparison and so takes position 0. With five values, p = 150 gives position
    // 6, which is held to 4.
    const Position clamped = position > 0 ? std::min(position, last) : Position(0);
    const std::size_t lo = static_cast<std::size_t>(std::floor(clamped));
    const std::size_t hi = static_cast<std::size_t>(std::ceil(clamped));
    std::nth_element(values, values + lo, values + n, NumberLess);
    const float low = values[lo];
    // A whole rank needs no neighbour. This also covers the top end, where no value lies behind lo
    // and the search below would have an empty range.
    if (lo == hi) return low;
    // After the selection every value behind lo is at least the lo-th; the smallest of them is the hi-th.
    const float high = *std::min_element(values + lo + 1, values + n, NumberLess);
    return static_cast<float>(low * (static_cast<Position>(hi) - clamped) +
                              high * (clamped - static_cast<Position>(lo)));
}

// The template's body is in this source file, so code elsewhere can link against these two
// instantiations only.
template float PercentileOf<float>(float*, std::size_t, float);
template float PercentileOf<double>(float*, std::size_t, double);

SubsetLayer::SubsetLayer() = default;

// Defined here, where Histogram is a complete type, since destroying the owned histogram needs its
// definition.
SubsetLayer::~SubsetLayer() = default;

// Works once: a second call returns false and changes nothing. The pointers are kept but not
// owned, so what they name must outlive the pairing or its use of them.
bool SubsetLayer::Init(KLayerAccessImpl* layer, Subset* subset, const std::atomic<int>* layerCounter,
                       const std::atomic<int>* subsetCounter) {
    if (setUp_) return false;
    layer_ = layer;
    subset_ = subset;
    layerCounter_ = layerCounter;
    // The release store pairs with the acquire load in SubsetCounter, so a thread that sees the
    // new pointer also sees the counter behind it.
    subsetCounter_.store(subsetCounter, std::memory_order_release);
    setUp_ = true;
    histogram_ = std::make_unique<Histogram>(this);
    return true;
}

LayerData* SubsetLayer::Layer() const {
    return layer_ ? &layer_->data : nullptr;
}

int SubsetLayer::LayerCounter() const {
    return layerCounter_ ? layerCounter_->load(std::memory_order_acquire) : 0;
}

// Two loads: the first fetches which counter is followed, the second its count. Without a counter
// the result is 0.
int SubsetLayer::SubsetCounter() const {
    const std::atomic<int>* counter = subsetCounter_.load(std::memory_order_acquire);
    return counter ? counter->load(std::memory_order_acquire) : 0;
}

// Looked up from the variable at each call and not cached. The name is empty before Init and for a
// layer without a variable.
std::string SubsetLayer::LayerName() const {
    const script::VariableRecord* v = layer_ ? layer_->data.GetVariable() : nullptr;
    return v ? v->name : std::string();
}

std::string SubsetLayer::SubsetName() const {
    const script::VariableRecord* v = subset_ ? subset_->GetVariable() : nullptr;
    return v ? v->name : std::string();
}

// The exchange returns the former state, so of several threads calling at once exactly one gets
// true. Whoever gets true must call EndCalculation.
bool SubsetLayer::TryBeginCalculation() {
    return !busy_.exchange(true, std::memory_order_acq_rel);
}

// On true the caller holds the busy flag and must give it back with EndCalculation. On false it
// holds nothing: either the progress link is not attached or KeepGoing reported a stop.
bool SubsetLayer::BeginCalculationWhenFree(const ProgressLink& progress) {
    if (TryBeginCalculation()) return true;
    // Without a calculation to stop there is no Cancel: a caller on the window thread would wait for good.
    if (!progress.IsAttached()) return false;
    progress.SetStatusText("Waiting for the calculation running on " + SubsetName() + " and " + LayerName() +
                           " to end.");
    // Held while the flag is tried and released only inside wait_for. EndCalculation takes the
    // same mutex, so its notification cannot fall between a failed try and the wait.
    std::unique_lock lock(freeMutex_);
    while (!TryBeginCalculation()) {
        if (!progress.KeepGoing()) return false;
        // Woken when the flag is given back; the timeout lets a stop be seen.
        freed_.wait_for(lock, std::chrono::milliseconds(20));
    }
    return true;
}

// The flag is cleared before the waiters are woken, otherwise they would find it still set and
// wait again. All are woken, but only one wins the exchange; the others go back to waiting.
void SubsetLayer::EndCalculation() {
    busy_.store(false, std::memory_order_release);
    // Taken so that a waiter between its look at the flag and its wait is not passed by.
    { const std::lock_guard lock(freeMutex_); }
    freed_.notify_all();
}

void SubsetLayer::RecalculateHistogram(const ProgressLink& progress) {
    if (histogram_) histogram_->Calculate(progress);
}

// Brings a stale histogram up to date on the calling thread, so the call can take as long as a
// calculation. Null before Init and after DeleteResults.
Histogram* SubsetLayer::GetHistogram() {
    if (!histogram_) return nullptr;
    if (histogram_->IsStale()) histogram_->Calculate(ProgressLink());
    return histogram_.get();
}

// While a calculation runs GetHistogram is avoided, so that drawing does not start a second
// calculation of a stale histogram.
Histogram* SubsetLayer::HistogramToDraw(bool calculationRuns) {
    return calculationRuns ? HistogramPart() : GetHistogram();
}

// Stricter than FindResult: a part that exists but is not valid counts as no result.
bool SubsetLayer::HasResult(int typeId, bool rows) const {
    const KResultPart* p = FindResult(typeId, rows);
    return p && p->IsValid();
}

// Looks up with find, since operator[] would leave a null part under the key, which WriteXml and
// CollectProducerIds would then dereference.
KResultPart* SubsetLayer::FindResult(int typeId, bool rows) const {
    auto it = parts_.find({typeId, rows});
    return it == parts_.end() ? nullptr : it->second.get();
}

// Finds the part or makes it on first use, so a new part may not hold a result yet. The pairing
// keeps ownership; the pointer ends with DeleteResults or when InsertResult replaces the same key.
KResultPart* SubsetLayer::GetResult(int typeId, bool rows) {
    if (KResultPart* p = FindResult(typeId, rows)) return p;
    std::unique_ptr<KResultPart> made = MakePart(typeId, rows, *this);
    if (!made) return nullptr;
    KResultPart* part = made.get();
    parts_[{typeId, rows}] = std::move(made);
    return part;
}

// The key is read from the part itself. A part already stored under it is destroyed, so pointers
// to the old one must not be used afterwards.
KResultPart* SubsetLayer::InsertResult(std::unique_ptr<KResultPart> part) {
    if (!part) return nullptr;
    KResultPart* p = part.get();
    parts_[{p->TypeId(), p->Rows()}] = std::move(part);
    return p;
}

// ReadXml expects this same order: the two names, the histogram, then the other parts, each under
// its kind and axis. The names come first because they decide whether the rest is taken at all.
void SubsetLayer::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "DataAnalysingResults");
    node.Attribute("Layer", LayerName()).Attribute("Subset", SubsetName());
    if (histogram_) histogram_->WriteXml(writer);
    XmlWriteNode other(writer, "OtherAnalysing");
    for (const auto& [key, part] : parts_) {
        XmlWriteNode entry(writer, "DataAnalysing");
        entry.Attribute("ID", key.first).Attribute("Row", key.second);
        part->WriteXml(writer);
    }
}

namespace {

// A negative id means that no program produced the part. An id the session does not know is passed
// over, and the part stays as read.
void MarkProducerUpToDate(const KResultPart& part, const SessionLookup& session) {
    if (part.LastProgram() < 0) return;
    script::KProgram program;
    if (session.FindProgram(part.LastProgram(), program)) program.Info().UpToDate = true;
}

} // namespace

// Fills this pairing from its stored element. An error while reading ends the work quietly, and
// whatever was read up to there stays.
void SubsetLayer::ReadXml(XmlReader& reader, const SessionLookup& session) {
    XmlReadNode node(reader, "DataAnalysingResults");
    std::string layerName;
    std::string subsetName;
    reader.ReadAttribute("Layer", layerName);
    reader.ReadAttribute("Subset", subsetName);
    if (!node.Found() || !reader.Ok()) return;
    // The document lists its pairings in its own order. Results stored for another layer or subset would
    // be taken as this pairing's, so they are passed over and calculated anew.
    if (layerName != LayerName() || subsetName != SubsetName()) return;
    if (histogram_) {
        histogram_->ReadXml(reader);
        MarkProducerUpToDate(*histogram_, session);
    }
    XmlReadNode other(reader, "OtherAnalysing");
    if (!other.Found() || !reader.Ok()) return;
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        XmlReadNode entry(reader, "DataAnalysing");
        int id = 0;
        bool rows = false;
        entry.ReadAttribute("ID", id);
        entry.ReadAttribute("Row", rows);
        // Checked before GetResult, so that a failed read of the key does not create a part under
        // the default id 0.
        if (!reader.Ok()) break;
        KResultPart* part = GetResult(id, rows);
        // A kind this program cannot make: its element is consumed with the entry and the result is lost.
        if (!part) continue;
        part->ReadXml(reader);
        // A producer is marked only after its part was read without error; otherwise its program
        // would count as up to date while the result is incomplete.
        if (!reader.Ok()) break;
        MarkProducerUpToDate(*part, session);
    }
}

// Appends to `ids` and then removes every -1 from the whole list, also one the caller brought.
// Repeats stay: parts with the producers 4, -1 and 4 add 4 twice. The histogram's producer is not
// included.
void SubsetLayer::CollectProducerIds(std::vector<int>& ids) const {
    for (const auto& [key, part] : parts_)
        ids.push_back(part->LastProgram());
    std::erase(ids, -1);
}

// Ends all pointers handed out by GetHistogram, FindResult and GetResult. Other parts are made
// anew on demand, but Init does not bring the histogram back, since setUp_ stays true.
void SubsetLayer::DeleteResults() {
    histogram_.reset();
    parts_.clear();
}

// Statistics.

namespace {

struct MeanOf {
    bool errors;
    template <class Pairs> float operator()(const Pairs& pairs) const {
        // Summed in long double, so that long lines lose little precision before the result is
        // narrowed to float. A line without present pairs gives 0, which cannot be told from a
        // true mean of 0.
        long double sum = 0;
        std::size_t n = 0;
        for (const KElement& m : pairs) {
            sum += errors ? m.error : m.value;
            ++n;
        }
        return n ? static_cast<float>(sum / static_cast<long double>(n)) : 0.0f;
    }
};

} // namespace

namespace {

// Gathers the present pairs of each line into a reused scratch vector and writes f(pairs) per line.
template <class F> void LineStatistic(const SubsetLayer& pairing, bool rows, RefTable& out, F f) {
    const LayerData* layer = pairing.Layer();
    const Subset* subset = pairing.GetSubset();
    // The table is emptied, so that the caller does not take figures from an earlier run for
    // current ones.
    if (!layer || !subset) {
        out.Clear();
        return;
    }
    // Sized by the layer, not the subset, so entry i belongs to row or column i of the layer
    // whatever order the subset shows.
    Prepare(out, rows ? layer->Rows() : layer->Columns());
    std::vector<KElement> present;
    ForEachLine(*layer, *subset, rows, [&](std::uint32_t line, const std::vector<std::uint32_t>& cross) {
        present.clear();
        for (std::uint32_t c : cross) {
            const KElement& m = PairAt(*layer, rows, line, c);
            // Absent pairs are left out rather than counted as 0, so the number of pairs behind a
            // figure can differ from line to line.
            if (m.IsPresent()) present.push_back(m);
        }
        out.Set(line, f(present), 0.0f);
    });
}

// Sample deviation with the divisor n - 1, hence 0 for fewer than two pairs. For {2, 4, 6} the
// mean is 4, the squares add up to 8, and the root of 8 / 2 is 2.
float StdDevOf(const std::vector<KElement>& pairs) {
    if (pairs.size() < 2) return 0.0f;
    long double sum = 0;
    for (const KElement& m : pairs)
        sum += m.value;
    const long double mean = sum / static_cast<long double>(pairs.size());
    long double squares = 0;
    for (const KElement& m : pairs) {
        const long double d = m.value - mean;
        squares += d * d;
    }
    return static_cast<float>(std::sqrt(squares / static_cast<long double>(pairs.size() - 1)));
}

template <class Position>
float PercentileOfPairs(const std::vector<KElement>& pairs, bool errors, Position p,
                        std::vector<float>& scratch) {
    // PercentileOf reorders its input, so it works on a copy and `pairs` keeps its order. The
    // caller owns the scratch vector, which saves an allocation per line.
    scratch.clear();
    for (const KElement& m : pairs)
        scratch.push_back(errors ? m.error : m.value);
    return PercentileOf(scratch.data(), scratch.size(), p);
}

// The mean of the distances from the given median, not their median. For {1, 2, 9} with median 2
// it is (1 + 0 + 7) / 3, about 2.67.
float MeanAbsDevOf(const std::vector<KElement>& pairs, float median) {
    if (pairs.empty()) return 0.0f;
    long double sum = 0;
    for (const KElement& m : pairs)
        sum += std::fabs(static_cast<long double>(m.value) - median);
    return static_cast<float>(sum / static_cast<long double>(pairs.size()));
}

} // namespace

void SubsetLayer::RowMeans(RefTable& out) const {
    LineStatistic(*this, true, out, MeanOf{false});
}
void SubsetLayer::ColMeans(RefTable& out) const {
    LineStatistic(*this, false, out, MeanOf{false});
}
void SubsetLayer::RowStdDevs(RefTable& out) const {
    LineStatistic(*this, true, out, StdDevOf);
}
void SubsetLayer::ColStdDevs(RefTable& out) const {
    LineStatistic(*this, false, out, StdDevOf);
}
void SubsetLayer::RowErrorMeans(RefTable& out) const {
    LineStatistic(*this, true, out, MeanOf{true});
}
void SubsetLayer::ColErrorMeans(RefTable& out) const {
    LineStatistic(*this, false, out, MeanOf{true});
}

void SubsetLayer::RowPercentiles(RefTable& out, float p) const {
    std::vector<float> scratch;
    LineStatistic(*this, true, out, [&](const std::vector<KElement>& pairs) {
        return PercentileOfPairs(pairs, false, p, scratch);
    });
}

void SubsetLayer::ColPercentiles(RefTable& out, float p) const {
    std::vector<float> scratch;
    LineStatistic(*this, false, out, [&](const std::vector<KElement>& pairs) {
        // The cast selects the double instantiation, while RowPercentiles computes in float.
        // Making both alike could change results in the last digits.
        return PercentileOfPairs(pairs, false, static_cast<double>(p), scratch);
    });
}

void SubsetLayer::RowErrorPercentiles(RefTable& out, float p) const {
    std::vector<float> scratch;
    LineStatistic(*this, true, out, [&](const std::vector<KElement>& pairs) {
        // A row with a single present pair gives 0 here, not that pair's error;
        // ColErrorPercentiles has no such limit.
        return pairs.size() < 2 ? 0.0f : PercentileOfPairs(pairs, true, p, scratch);
    });
}

void SubsetLayer::ColErrorPercentiles(RefTable& out, float p) const {
    std::vector<float> scratch;
    LineStatistic(*this, false, out, [&](const std::vector<KElement>& pairs) {
        return PercentileOfPairs(pairs, true, static_cast<double>(p), scratch);
    });
}

void SubsetLayer::RowMeanAbsDevs(RefTable& out) const {
    std::vector<float> scratch;
    LineStatistic(*this, true, out, [&](const std::vector<KElement>& pairs) {
        // The median is the 50th percentile, found first and then handed on. An even count
        // interpolates: {1, 3} has position 0.5 and median 2.
        return MeanAbsDevOf(pairs, PercentileOfPairs(pairs, false, 50.0f, scratch));
    });
}

void SubsetLayer::ColMeanAbsDevs(RefTable& out) const {
    std::vector<float> scratch;
    LineStatistic(*this, false, out, [&](const std::vector<KElement>& pairs) {
        return MeanAbsDevOf(pairs, PercentileOfPairs(pairs, false, 50.0, scratch));
    });
}

SubsetLayer* FindSubsetLayer(const Subset& subset, const script::VariableRecord* layerVariable) {
    // The cast only fits the parameter type of FindPairing. The result is null when the layer is
    // not paired with the subset, or when the pairing is of another class.
    return dynamic_cast<SubsetLayer*>(subset.FindPairing(const_cast<script::VariableRecord*>(layerVariable)));
}

namespace {

// Separates two cases: an empty handle or a layer without a variable throws, while a valid layer
// and subset that are not paired give null, which both callers below pass on.
SubsetLayer* PairingOf(const KLayerAccess& layer, const KSubsetAccess& subset) {
    if (layer.IsEmpty() || subset.IsEmpty()) script::ThrowUndefinedReference();
    const script::VariableRecord* variable = layer.GetData().GetVariable();
    if (!variable) script::ThrowUndefinedReference();
    return FindSubsetLayer(subset.GetSubset(), variable);
}

} // namespace

Histogram* GetLayerHistogram(const KLayerAccess& layer, const KSubsetAccess& subset) {
    SubsetLayer* pairing = PairingOf(layer, subset);
    return pairing ? pairing->GetHistogram() : nullptr;
}

// Unlike GetLayerHistogram, this can return a stale histogram while `calculationRuns` is true.
Histogram* GetLayerHistogramToDraw(const KLayerAccess& layer, const KSubsetAccess& subset, bool calculationRuns) {
    SubsetLayer* pairing = PairingOf(layer, subset);
    return pairing ? pairing->HistogramToDraw(calculationRuns) : nullptr;
}

} // namespace session
