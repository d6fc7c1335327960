// The main frame's operations on a calculated dendrogram: clipping, bootstrap and the Euclidean-distance
// analysis in the background, and new subsets made of a branch or of a query.
#pragma once

#include <optional>
#include <string>

class DendroNode;
namespace session {
class KSubsetAccess;
} // namespace session

namespace script {
class KProgram;
class VariableRecord;
} // namespace script

namespace frame {

class CMainFrame;

// What dialogs 445 and 444 ask for.
struct ClipDendrogramChoice {
    int maximumSimilarity = 90;
    int minimumEntries = 10;
    bool deleteExisting = false;
};
struct SimulationChoice {
    bool rows = true;
    int simulations = 100;
};
std::optional<ClipDendrogramChoice> AskClipDendrogram(CMainFrame& frame, const std::string& layer,
                                                      const std::string& subset);
std::optional<SimulationChoice> AskSimulations(CMainFrame& frame, bool euclidean, bool rows,
                                               const std::string& layer, const std::string& subset);

// Each asks its parameters, checks that the tree exists (string 274 otherwise), records one step that
// restores the tree and starts the calculation. False when nothing was started.
bool ClipDendrogram(CMainFrame& frame, script::VariableRecord* layer, session::KSubsetAccess& subset);
bool BootstrapAnalysis(CMainFrame& frame, bool rows, script::VariableRecord* layer,
                       session::KSubsetAccess& subset);
bool EuclideanAnalysis(CMainFrame& frame, bool rows, script::VariableRecord* layer,
                       session::KSubsetAccess& subset);

// "BranchSubset_<n>": the branch's leaves (rows or columns) and every entry of the other axis of the
// parent, as a MakeSubset program; the new subset gets the branch as its dendrogram. Undo removes both.
// The new subset's variable, or null (with the reason shown).
script::VariableRecord* BranchToRowSubset(CMainFrame& frame, const DendroNode& branch,
                                          session::KSubsetAccess& parent, script::VariableRecord* layer);
script::VariableRecord* BranchToColumnSubset(CMainFrame& frame, const DendroNode& branch,
                                             session::KSubsetAccess& parent, script::VariableRecord* layer);
// A subset of the parent by the query the program gives (rows or columns), every entry of the other axis.
script::VariableRecord* MakeSubsetFromQuery(CMainFrame& frame, bool rows, const std::string& name,
                                            const script::KProgram& query, session::KSubsetAccess& parent);

} // namespace frame
