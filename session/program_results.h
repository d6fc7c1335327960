// The session's record of which result parts each program produced, and the session operations on results:
// calculating a part on behalf of the running program, recording it, and finding a layer that holds one.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "session/layer.h"
#include "session/subset_layer.h"

class ProgressLink;

namespace session {

class CalculationSession;

// Program id to the parts it produced: each list in the order the program first came to the part, without
// repeats, so that a saved session lists them the same in every process. The parts are owned by their
// pairings; a pairing that goes away takes its parts out first (RemovePairing), while it still holds them.
class ProgramResults {
public:
    void Add(int programId, KResultPart* part);
    const std::vector<KResultPart*>* Find(int programId) const;
    // The programs whose lists hold the part.
    std::vector<int> ProgramsHolding(const KResultPart* part) const;
    // Takes out every part of the pairing (its histogram included), and the programs left without parts.
    void RemovePairing(const SubsetLayer& pairing);
    void RemoveProgram(int programId);
    void Clear() { map_.clear(); }
    bool Empty() const { return map_.empty(); }
    const std::map<int, std::vector<KResultPart*>>& Map() const { return map_; }
    // Called with each part a running program is about to change, before it changes it: what an
    // interrupted command is rolled back to. Runs on the calculating thread.
    void SetWatcher(std::function<void(KResultPart&)> watcher) { watcher_ = std::move(watcher); }
    void Touch(KResultPart& part) const {
        if (watcher_) watcher_(part);
    }

private:
    std::map<int, std::vector<KResultPart*>> map_;
    std::function<void(KResultPart&)> watcher_;
};

// Calculates the part for a caller that may be a running program: with no program running, always; while
// one runs, only when `wanted`, the part is not another program's result and the recalculation mode is
// not 2, and the running program becomes the part's producer. False when it left the part alone.
bool CalculateResult(CalculationSession& session, KResultPart& part, bool wanted,
                     const ProgressLink& progress);

// Files the part under the running program; nothing when no program runs.
void AddProgramResult(CalculationSession& session, KResultPart& part);

// The first layer, in the order given (the session's layer order), whose pairing with the subset holds a
// valid part of that kind and direction; null when none.
template <class LayerRange>
std::shared_ptr<KLayerAccessImpl> FindLayerWithResult(const LayerRange& layers, const Subset& subset,
                                                      int typeId, bool rows) {
    for (const std::shared_ptr<KLayerAccessImpl>& layer : layers) {
        if (!layer) continue;
        const SubsetLayer* pairing = FindSubsetLayer(subset, layer->data.GetVariable());
        if (pairing && pairing->HasResult(typeId, rows)) return layer;
    }
    return nullptr;
}

} // namespace session
