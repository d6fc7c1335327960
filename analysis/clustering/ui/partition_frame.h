// The partition window of one subset and direction: the cell tree of a layer's partitioning drawn by its
// view, the window profile the cells are compared with, the cell, partition and profile commands, and
// the window's state in the session document. What only the main frame can do goes through the host.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <QWidget>

#include "platform/qt/command_rule.h"
#include "session/action_manager.h"
#include "session/curve_list.h"
#include "session/subset.h"
#include "session/updateable.h"

class DataAnaProgramMaker;
class Partitioning;
class PartitioningGroup;
class PartView;
class QAction;
class XmlReader;
class XmlWriter;

namespace script {
class VariableRecord;
}
namespace session {
class Graph;
class Groups;
class Session;
} // namespace session

class PartitionFrame;

// The main frame's side of a partition window.
class PartitionFrameHost {
public:
    virtual ~PartitionFrameHost() = default;
    // A calculation runs on the session.
    virtual bool IsBusy() const = 0;
    virtual bool IsActiveWindow() const = 0;
    virtual void ActivateWindow() = 0;
    virtual void CloseWindow() = 0;
    // The subset and the layer become the frame's current ones.
    virtual void SetCurrent(script::VariableRecord* subset, script::VariableRecord* layer) = 0;
    // Toggles the entries in the selection of the rows (or columns), then the query selections follow.
    virtual void ToggleEntries(bool rows, const std::vector<std::uint32_t>& entries) = 0;
    // The analysis road: program, undo step and background calculation.
    virtual bool RunAnalysis(DataAnaProgramMaker& maker) = 0;
    // A subset of the parent made by the query program, with its undo step.
    virtual void MakeSubsetFromQuery(bool rows, const std::string& name, const script::KProgram& query,
                                     session::KSubsetAccess& parent) = 0;
    // A new program taken in as a command: recorded and recalculated.
    virtual bool RunCommandProgram(const script::KProgram& program) = 0;
    // The profile into the subset's data-matrix window (opened when needed) or a plot window; the undo
    // steps go into `actions`. `entryRows`: the window partitions rows, so the profile runs over columns.
    virtual bool AddProfileToMainView(session::KSubsetAccess& subset, script::VariableRecord* layer,
                                      const session::CurveItem& profile, bool entryRows,
                                      session::ActionList& actions) = 0;
    virtual bool AddProfileToPlotView(session::KSubsetAccess& subset, const session::CurveItem& profile,
                                      bool entryRows, session::ActionList& actions) = 0;
    // The selection statistics report of the entries over the current groups of their table.
    virtual void StatisticsReport(bool rows, session::KSubsetAccess& subset,
                                  const std::vector<std::int32_t>& entries) = 0;
    virtual void OpenMainView(session::KSubsetAccess& subset, script::VariableRecord* layer) = 0;
    virtual void EditStoredProfiles() = 0;
    virtual void RunOpenEntryScript(bool rows, std::uint32_t entry) = 0;
    // The entry selected in the Entries bar; -1 for none.
    virtual int SelectedEntry() const = 0;
    // The shared bars (information, profile, entries, navigator, layer chooser) show this window again.
    virtual void RefreshBars(PartitionFrame& frame) = 0;
    // Menus and panes follow a change the window made.
    virtual void SessionChanged() = 0;
    // Element "Window".
    virtual void WriteWindowState(XmlWriter& writer) = 0;
    virtual bool ReadWindowState(XmlReader& reader) = 0;
    // The owner of boxes and dialogs.
    virtual QWidget* MainWindow() = 0;
};

// How a command shows in menus and on the bars.
using PartCommandState = platform::qt::CommandRule;

class PartitionFrame : public QWidget, public session::Updateable {
    Q_OBJECT
public:
    // View modes and their commands.
    enum Mode : int { kValues = 0, kPieChart = 1, kCurves = 2 };
    static constexpr int kFirstModeCommand = 33044;
    // The colour of the profiles the window makes.
    static constexpr std::int32_t kProfileColour = 150 | (250 << 8) | (250 << 16);

    // `layer` may be null (a window restored before its layer is read): it then stays empty.
    PartitionFrame(bool rows, session::KSubsetAccess subset, script::VariableRecord* layer, session::Session& session,
                   const session::Graph* palettes, QWidget* parent = nullptr);
    ~PartitionFrame() override;

    void SetHost(std::unique_ptr<PartitionFrameHost> host) { host_ = std::move(host); }
    PartitionFrameHost* Host() const { return host_.get(); }

    // "Part S: L" with "(Transposed)" for the columns.
    QString Title() const;
    void UpdateTitle();
    // Null clears the layer; otherwise the window shows that layer's partitioning, which becomes the
    // frame's current layer.
    void SetLayer(script::VariableRecord* layer);
    // The one-cell tree when there is none, the statistics, marks and counts, and a repaint; nothing while
    // a calculation rebuilds the tree.
    void Refresh();
    // The cheap check before each paint: a changed tree (undo, a script, a calculation) is refreshed.
    void CheckChanges();
    void UpdateSelectionMarks();
    void UpdateGroupCounts();
    // The one selected cell; null when none or several are (with `warn`, "You must select exactly one cell.").
    PartitioningGroup* SingleSelectedCell(bool warn);
    void ToggleEntries(const std::vector<std::uint32_t>& entries);
    void SetViewMode(int command);
    // Whether the window still shows something: its layer, or else the first layer whose pairing holds a
    // partitioning of the direction.
    bool Revalidate();
    // The layers whose pairing with the subset holds a valid partitioning of the direction, in the
    // session's order: the entries of the layer chooser.
    std::vector<std::pair<std::string, script::VariableRecord*>> LayerChoices() const;

    // The window profile: a copy of the item becomes it, the cells' similarities are computed.
    session::CurveItem* ShowProfile(const session::CurveItem* profile);
    void RemoveProfileOf(const session::CurveItem* profile);
    // Replaces the window profile by the item as one undo step.
    void SetWindowProfile(const session::CurveItem& item);

    // The commands of the menu, the bars and the view's context menu.
    bool OnCommand(int id);
    PartCommandState UpdateCommand(int id) const;
    static bool Handles(int id);

    void PrintImage();
    bool CopyImage(int width, int height);

    void WriteState(XmlWriter& writer) const;
    // Gives the stored focus flag.
    bool ReadState(XmlReader& reader);

    // Updateable.
    void AxisNotice(int axis, bool flag) override;
    session::CurveItem* AddProfile(const session::CurveItem& profile, bool rows) override;
    void RemoveProfile(const session::CurveItem& profile, bool rows) override;
    void Activate() override;
    void ProfilesChanged() override;
    void ResultChanged(const session::KResultPart* part) override;
    void MainColumnResultChanged(const session::KResultPart*) override {}
    void SelectionChanged(bool rows) override;
    void GroupsChanged(bool rows) override;
    void ValuesChanged(bool rows) override;
    void EntriesChanged(bool rows) override;
    void SubsetChanged(script::VariableRecord* layer) override;
    void VariableRenamed(const script::VariableRecord&, const std::string&) override { UpdateTitle(); }
    void Close() override;
    bool IsValid() const override;

    bool Rows() const { return rows_; }
    int ViewMode() const { return viewMode_; }
    bool ProfileShown() const { return profileShown_; }
    // The profile the cells are compared with, when one is set and shown.
    const session::CurveItem* ShownProfile() const { return profileShown_ ? windowProfile_ : nullptr; }
    const session::CurveItem* WindowProfile() const { return windowProfile_; }
    Partitioning* Result() const { return result_; }
    script::VariableRecord* LayerVariable() const { return layer_; }
    const session::KSubsetAccess& Subset() const { return subset_; }
    session::KSubsetAccess& Subset() { return subset_; }
    session::Session& GetSession() const { return session_; }
    const session::Graph* Palettes() const { return palettes_; }
    // The current grouping of the entries' table.
    const session::Groups* AxisGroups() const;
    PartView& View() const { return *view_; }
    // The last message box text the window showed (tests read it).
    const std::string& LastMessage() const { return lastMessage_; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    bool Busy() const;
    void Warn(const std::string& text);
    void CellToSelection();
    void CellToSubset();
    void CellToGroup();
    void CellToProfile(int id);
    void CellToReport();
    void SplitCell();
    void MergeCells();
    void DeleteChildren();
    void AutoSplit();
    void CollectGarbage();
    void AveragedSelectionToProfile();
    void CurrentEntryToProfile();
    void AddNewProfile();
    void StatisticsWizard();
    void ShowStoredProfiles();
    void StoreWindowProfile();
    // The cell's mean vector as a profile in the window's colour; without value when it cannot be made.
    session::CurveItem MakeCellProfile();
    // Records the state of the result before an edit of its tree.
    void RecordTreeChange();
    void ComputeSimilarity();
    void ForgetOwnProgram(const session::CurveItem& item);
    script::VariableRecord* SubsetVariable() const;

    session::Session& session_;
    session::KSubsetAccess subset_;
    script::VariableRecord* layer_ = nullptr;
    Partitioning* result_ = nullptr;
    const session::Graph* palettes_;
    bool rows_;
    int viewMode_ = kValues;
    bool profileShown_ = false;
    session::CurveItem* windowProfile_ = nullptr;
    session::CurveItem ownProfile_;
    session::CurveItem newProfile_;
    std::uint64_t generationSeen_ = 0;
    bool refreshed_ = false;
    // Numbers of the profile programs this window added to the session.
    std::set<int> ownPrograms_;
    PartView* view_;
    std::unique_ptr<PartitionFrameHost> host_;
    std::string lastMessage_;
};
