// The data-matrix window's own commands: showing and editing its dendrograms, turning a branch into a
// selection, subset, group or profile, the follow-up analyses, and the view switches of its menu.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "script/core/program.h"
#include "views/matrix/dendr_frame_host.h"

class Dendrogram;
class DendroNode;
namespace session {
class Groups;
class Session;
} // namespace session

namespace script {
class VariableRecord;
}

namespace views {

class KDendrFrame;
class KDendrView;

// Ids of the commands the window answers (menu 129, toolbars 4 and 413, the strips' context menus).
enum DendrCommand : int {
    ID_SHOW_DENDROGRAM = 384,
    ID_SHOW_COL_DENDROGRAM = 385,
    ID_BOOTSTRAP = 387,
    ID_SWAP_BRANCHES = 388,
    ID_REROOT = 389,
    ID_CLUSTER_ROWS = 390,
    ID_CLUSTER_COLUMNS = 391,
    ID_COL_BOOTSTRAP = 392,
    ID_EUCLID = 393,
    ID_COL_SWAP_BRANCHES = 399,
    ID_COL_REROOT = 400,
    ID_ABRIDGE = 405,
    ID_CLIP_DENDROGRAM = 406,
    ID_COL_EUCLID = 411,
    ID_BRANCH_TO_GROUP = 715,
    ID_BRANCH_TO_PROFILE = 716,
    ID_COL_BRANCH_TO_GROUP = 719,
    ID_COL_BRANCH_TO_PROFILE = 720,
    ID_GO_LEFT = 33015,
    ID_GO_RIGHT = 33016,
    ID_GO_UP = 33017,
    ID_BRANCH_TO_SELECTION = 33019,
    ID_BRANCH_TO_SUBSET = 33020,
    ID_COL_BRANCH_TO_SELECTION = 33021,
    ID_COL_BRANCH_TO_SUBSET = 33022,
    ID_COL_GO_RIGHT = 33025,
    ID_COL_GO_LEFT = 33026,
    ID_COL_GO_UP = 33027,
    ID_VIEW_SIMILARITY = 822,
    ID_PROFILES_LEFT = 437,
    ID_SHOW_ERROR_BARS = 440,
    ID_PROFILES_RIGHT = 735,
    ID_SHOW_HIGHLIGHT_AXIS = 33468,
    ID_SHOW_GRID = 33469,
    ID_SHOW_AS_NUMBERS = 33470,
    ID_EDIT_ROW_ENTRY = 33471,
    ID_EDIT_COL_ENTRY = 810,
    ID_BRANCH_TO_REPORT = 33501,
    ID_COL_BRANCH_TO_REPORT = 33503,
    ID_CLIP_VALUES = 32938,
    ID_CLIP_ERRORS = 32939,
};

// " Analysis %1(%2,%3) was not yet calculated." with the result's type name, subset and layer.
std::string NotCalculatedText(const std::string& typeName, const std::string& subset,
                              const std::string& layer);

// "BranchGroup" followed by n, n + 1, ... (n the number of groups): the first name `groups` lacks.
std::string NextBranchGroupName(const session::Groups& groups);

// "RowDendrogramToVec(S, L)" ("ColDendrogramToVec"): the order of an axis by the layer's dendrogram.
script::KProgram BuildDendrogramOrderProgram(session::Session& session, bool rows,
                                             script::VariableRecord& subset, script::VariableRecord& layer);
// "GroupAdd(G, name, SetQuery(...))" over the entries (session indices counted from 0).
script::KProgram BuildBranchGroupProgram(session::Session& session, script::VariableRecord& groups,
                                         const std::string& name, const std::vector<std::int32_t>& entries);
// "AverageRow(L, RowIndex("key"), ...)" ("AverageCol", "ColIndex"): the mean profile of the entries. Keys
// are string constants, so a quote in an imported key reads back as the same key.
script::KProgram BuildAverageProfileProgram(session::Session& session, bool rows,
                                            script::VariableRecord& layer,
                                            const std::vector<std::int32_t>& entries);

class DendrFrameCommands {
public:
    explicit DendrFrameCommands(KDendrFrame& window) : w_(window) {}

    // The commands the window answers before the main frame does.
    static bool Handles(int id);
    CommandUpdate Update(int id) const;
    // Runs the command when its rule allows it; false otherwise.
    bool Execute(int id);

    // Whether the window shows its row and column trees (Show Dendrogram sets them).
    bool rowDendrogramsShown = true;
    bool columnDendrogramsShown = true;

    // Arranges the row (column) axis by the layer's dendrogram; a second time only runs the arrangement again.
    void ArrangeByDendrogram(bool columnStrip, script::VariableRecord* layer);
    // A new group of the row (column) table's current grouping holding the entries.
    void BranchToGroup(bool rows, const std::vector<std::int32_t>& entries);
    // The branch's entries toggled in the selection of the tree's axis, then recorded.
    void OnBranchToSelection();
    void OnColBranchToSelection();
    // The layer whose dendrogram of the axis was calculated; null (with string 274 when asked) otherwise.
    script::VariableRecord* GetDendrogramLayer(bool rows, bool complain);

    // The last message the commands showed (tests read it).
    const std::string& LastMessage() const { return lastMessage_; }

private:
    enum class Edit { Swap, Abridge, Reroot };
    void Dispatch(int id);
    bool RowsOnRowAxis() const;
    bool RowsOnColumnAxis() const;
    KDendrView* StripOf(bool columnStrip) const;
    // The tree the strip shows, with a root; null otherwise.
    Dendrogram* TreeOf(bool columnStrip) const;
    // The strip's cursor while its tree still holds it; null otherwise.
    DendroNode* CursorOf(bool columnStrip) const;
    bool HasBranchCursor(bool columnStrip) const;
    bool CanReroot(bool columnStrip) const;
    // Whether the branch cursor has a node to go to: 0 the left child, 1 the right child, 2 the parent.
    bool CanMoveCursor(bool columnStrip, int direction) const;
    // The session entry the Edit Entry command of an axis edits, -1 for none; `notShown` gets the reason
    // when the window shows no entries of that axis.
    int EntryToEdit(bool rowEntry, std::string* notShown) const;
    bool Busy() const;
    void TreeEdit(bool columnStrip, Edit edit);
    void ShowDendrogram(bool columns);
    void MoveCursor(bool columnStrip, int direction);
    void BranchToSelection(bool columnStrip);
    void BranchToProfile(bool columnStrip);
    void BranchToSubset(bool columnStrip);
    void FollowUp(int id);
    void EditEntry(bool rowEntry);
    std::vector<std::int32_t> BranchEntries(bool columnStrip) const;
    void Tell(const std::string& text);
    void ToggleSwitch(bool& on);

    KDendrFrame& w_;
    std::string lastMessage_;
};

} // namespace views
