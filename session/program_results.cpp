// The record of produced results and the result operations of the session.
#include "session/program_results.h"

#include <algorithm>

#include "foundation/progress_link.h"
#include "session/calculation_session.h"
#include "session/histogram.h"

namespace session {

void ProgramResults::Add(int programId, KResultPart* part) {
    if (!part) return;
    std::vector<KResultPart*>& list = map_[programId];
    if (std::find(list.begin(), list.end(), part) == list.end()) list.push_back(part);
}

const std::vector<KResultPart*>* ProgramResults::Find(int programId) const {
    auto it = map_.find(programId);
    return it == map_.end() ? nullptr : &it->second;
}

std::vector<int> ProgramResults::ProgramsHolding(const KResultPart* part) const {
    std::vector<int> ids;
    for (const auto& [id, list] : map_)
        if (std::find(list.begin(), list.end(), part) != list.end()) ids.push_back(id);
    return ids;
}

void ProgramResults::RemovePairing(const SubsetLayer& pairing) {
    // The pairing's own parts are matched by address: a listed part is never dereferenced, so a list that
    // still names a part already gone does no harm.
    std::vector<const KResultPart*> owned;
    if (pairing.HistogramPart()) owned.push_back(pairing.HistogramPart());
    for (const auto& [key, part] : pairing.Parts())
        owned.push_back(part.get());
    std::sort(owned.begin(), owned.end());
    for (auto it = map_.begin(); it != map_.end();) {
        std::erase_if(it->second, [&](const KResultPart* p) {
            return std::binary_search(owned.begin(), owned.end(), p);
        });
        it = it->second.empty() ? map_.erase(it) : std::next(it);
    }
}

void ProgramResults::RemoveProgram(int programId) {
    map_.erase(programId);
}

bool CalculateResult(CalculationSession& session, KResultPart& part, bool wanted,
                     const ProgressLink& progress) {
    const int running = session.RunningProgramId();
    if (running < 0) {
        session.GetProgramResults().Touch(part);
        part.Calculate(progress);
        return true;
    }
    if (!wanted) return false;
    if (part.LastProgram() >= 0 && part.LastProgram() != running) return false;
    if (session.GetRecalcMode() == 2) return false;
    session.GetProgramResults().Touch(part);
    part.Calculate(progress);
    part.SetLastProgram(running);
    return true;
}

void AddProgramResult(CalculationSession& session, KResultPart& part) {
    // Filed before the function works on it, so the watcher sees the part as it was.
    session.GetProgramResults().Touch(part);
    const int running = session.RunningProgramId();
    if (running < 0) return;
    session.GetProgramResults().Add(running, &part);
}

} // namespace session
