// The pairing of one subset with one layer: its histogram and result parts, their staleness by the change
// counters of the two variables, their stored form, and the layer's row and column statistics restricted
// to the subset.
//
// Statistics: a pair is present when its error is 0 or more (a NaN error is missing). Sums and squares are
// accumulated in long double and stored as float, every element with error 0; a row or column without a
// present value gives 0. Percentiles interpolate linearly between the order statistics floor and ceil of
// (n - 1) p / 100, found by partial selection in a scratch copy; NaN values order after every number.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "session/result_part.h"
#include "session/subset.h"

class RefTable;

namespace session {

class Histogram;
class KLayerAccess;
class KLayerAccessImpl;
class KSubsetAccess;
class LayerData;

// Makes an empty result part of a view kind for a direction and a pairing; none for a kind that has no
// parts. The shell installs the view-kind registry's factories here; without one no part is made.
using ResultPartFactory =
    std::function<std::unique_ptr<KResultPart>(int typeId, bool rows, SubsetLayer& owner)>;
void InstallResultPartFactory(ResultPartFactory factory);

class SubsetLayer : public SubsetPairing {
public:
    SubsetLayer();
    ~SubsetLayer() override;
    SubsetLayer(const SubsetLayer&) = delete;
    SubsetLayer& operator=(const SubsetLayer&) = delete;

    // Links the pairing once: false (nothing changed) when it is set up already. The counters are the
    // change counters of the layer's and the subset's variables.
    bool Init(KLayerAccessImpl* layer, Subset* subset, const std::atomic<int>* layerCounter,
              const std::atomic<int>* subsetCounter);
    bool IsSetUp() const { return setUp_; }
    // The subset passed to another variable: its change counter is the one to follow.
    void FollowSubsetCounter(const std::atomic<int>* subsetCounter) {
        subsetCounter_.store(subsetCounter, std::memory_order_release);
    }

    KLayerAccessImpl* LayerAccess() const { return layer_; }
    LayerData* Layer() const;
    Subset* GetSubset() const { return subset_; }
    int LayerCounter() const;
    int SubsetCounter() const;
    // The variables' names; empty when a variable is missing.
    std::string LayerName() const;
    std::string SubsetName() const;

    // One calculation of the pairing's parts at a time: TryBeginCalculation takes the busy flag when it
    // is free (false when another calculation holds it), EndCalculation gives it back.
    bool TryBeginCalculation();
    // Takes the busy flag, waiting while another calculation holds it, with the status text saying so;
    // false when the link is stopped first.
    bool BeginCalculationWhenFree(const ProgressLink& progress);
    void EndCalculation();
    bool IsBusy() const { return busy_.load(std::memory_order_acquire); }

    // Recalculates the histogram with the link (when it is stale or forced).
    void RecalculateHistogram(const ProgressLink& progress) override;
    // The histogram, recalculated first with an empty link when stale; null before Init.
    Histogram* GetHistogram();
    // The histogram as it is.
    Histogram* HistogramPart() const { return histogram_.get(); }
    // The histogram a view draws: recalculated first when stale, except while a calculation runs, which
    // may be writing the layer and may need the pairing: then the one last counted, as it is.
    Histogram* HistogramToDraw(bool calculationRuns);

    // The parts map changes on the thread that runs the programs (GetResult from a script function) and is
    // read by the views while no calculation runs; the histogram is safe to read at any time.
    bool HasResult(int typeId, bool rows) const;
    // The part of that key; when missing, made by the result-part factory of the view kind typeId
    // (ViewKindRegistry) and given this pairing and the direction. Null when no factory makes one.
    KResultPart* GetResult(int typeId, bool rows);
    KResultPart* FindResult(int typeId, bool rows) const;
    // Files the part under its own key, replacing a part held there; gives the part.
    KResultPart* InsertResult(std::unique_ptr<KResultPart> part);
    const std::map<std::pair<int, bool>, std::unique_ptr<KResultPart>>& Parts() const { return parts_; }

    // "DataAnalysingResults" (Layer, Subset) with the histogram and "OtherAnalysing".
    void WriteXml(XmlWriter& writer) const;
    // Reads what WriteXml wrote; a part's last program, when the session has it, is marked up to date.
    // A stored part of a kind that no factory makes is passed over.
    void ReadXml(XmlReader& reader, const SessionLookup& session);

    // Appends the last program of every part, without the -1 of parts no program made.
    void CollectProducerIds(std::vector<int>& ids) const;
    // Deletes the histogram and every part.
    void DeleteResults();

    // One element per row of the layer over the subset's columns (Row...), or per column over the
    // subset's rows (Col...). p in percent.
    void RowMeans(RefTable& out) const;
    void ColMeans(RefTable& out) const;
    void RowStdDevs(RefTable& out) const;
    void ColStdDevs(RefTable& out) const;
    void RowErrorMeans(RefTable& out) const;
    void ColErrorMeans(RefTable& out) const;
    void RowPercentiles(RefTable& out, float p) const;
    void ColPercentiles(RefTable& out, float p) const;
    // A row needs two present errors (0 otherwise); a column takes one.
    void RowErrorPercentiles(RefTable& out, float p) const;
    void ColErrorPercentiles(RefTable& out, float p) const;
    void RowMeanAbsDevs(RefTable& out) const;
    void ColMeanAbsDevs(RefTable& out) const;

private:
    const std::atomic<int>* layerCounter_ = nullptr;
    // Changed on the thread that runs the programs while windows read it.
    std::atomic<const std::atomic<int>*> subsetCounter_{nullptr};
    std::atomic<bool> busy_{false};
    std::mutex freeMutex_;
    std::condition_variable freed_;
    bool setUp_ = false;
    KLayerAccessImpl* layer_ = nullptr;
    Subset* subset_ = nullptr;
    std::unique_ptr<Histogram> histogram_;
    std::map<std::pair<int, bool>, std::unique_ptr<KResultPart>> parts_;
};

// The pairing of the subset with the layer variable; null when the subset has none for it.
SubsetLayer* FindSubsetLayer(const Subset& subset, const script::VariableRecord* layerVariable);
// The pairing's histogram, recalculated first with an empty link when stale. "Accessing undefined
// reference!" for an empty handle or a layer or subset without variable; null when the two are not
// paired (a layer or subset that no session installed).
Histogram* GetLayerHistogram(const KLayerAccess& layer, const KSubsetAccess& subset);
// The same for a view to draw (SubsetLayer::HistogramToDraw).
Histogram* GetLayerHistogramToDraw(const KLayerAccess& layer, const KSubsetAccess& subset, bool calculationRuns);

// Percentile p (in percent) of the n values, reordering them; 0 for n == 0. The position (n - 1) p / 100
// is formed in float or double as the caller asks.
template <class Position> float PercentileOf(float* values, std::size_t n, Position p);

} // namespace session
