// The self-organizing map window of one subset, layer and direction: the map's cells over a grey image of
// how alike neighbouring cells are, each cell drawn as a small heat map of its members, a pie of their
// groups or the band of their profiles; the current cell becomes a selection, a subset, a group or a
// profile. It observes the session as the subset's analysis view of kind "SOM"; what only the main frame
// can do goes through SomFrameHost.
#pragma once

#include <QWidget>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/qt/command_rule.h"
#include "session/action_manager.h"
#include "session/curve_list.h"
#include "session/subset.h"
#include "session/updateable.h"
#include "analysis/multivariate/ui/multivariate_frame.h"

class QImage;
class RefTable;
class QPainter;
class SelfOrgMap;
class SOMFrame;
class XmlReader;
class XmlWriter;

namespace script {
class KProgram;
class VariableRecord;
} // namespace script
namespace session {
class Groups;
class MatrixRepr;
class Session;
} // namespace session

// The main frame's side of a SOM window.
class SomFrameHost : public MultivariateFrameHost {
public:
    // Toggles the entries of the rows (true) or columns (all unless all are selected, then none), then
    // evaluates the selections bound to queries again.
    virtual void ToggleEntries(bool rows, const std::vector<std::uint32_t>& entries) = 0;
    // A new subset of the window's subset by the query program (rows or columns), one undo step.
    virtual bool MakeSubset(bool rows, const std::string& name, const script::KProgram& query) = 0;
    // Runs a new program that changes a grouping, one undo step.
    virtual bool RunGroupProgram(script::KProgram& program) = 0;
    // The shared bars show this frame; null: none.
    virtual void RefreshBars(SOMFrame* frame) = 0;
    // The cell bar and the entry list follow the current cell.
    virtual void CellChanged(SOMFrame* frame) = 0;
    // Into the session's pool of stored profiles under the name the person gives; false when it was
    // already there (said so), cancelled or refused.
    virtual bool StoreProfile(const session::CurveItem& profile, bool rows) = 0;
    // The selection statistics report of the entries, shown modally.
    virtual void ShowCellReport(bool rows, const std::vector<std::uint32_t>& entries) = 0;
    // Trains a classifier from the map's groups and hands it to the completion dialog.
    virtual void SaveAsClassifier(SOMFrame& frame) = 0;
    // The entry chosen in the "Components" bar while it shows this frame, or -1.
    virtual int SelectedEntry() const = 0;
    // The parent of the frame's dialogs.
    virtual QWidget* DialogParent() = 0;
};

// The drawing window: grid, background, zoom, current cell and the mouse.
class SOMView : public QWidget {
public:
    explicit SOMView(SOMFrame& frame);

    // The frame's result; the whole map visible, the current cell (0, 0).
    void Init();
    // The whole map on a page or picture of width x height: lighter background, no current cell.
    void DrawMap(QPainter& painter, int width, int height);
    void ZoomIn();
    void ZoomOut();
    // By one cell; the current cell stays.
    void Scroll(int dx, int dy);
    void MoveCurrent(int dx, int dy);
    void Recentre();
    // The cell under a client point, false when none.
    bool HitTest(QPoint point, int& x, int& y) const;
    // The background image (one byte a pixel, grey palette).
    const QImage& Background() const;

    int CurrentX() const { return currentX_; }
    int CurrentY() const { return currentY_; }
    int FirstX() const { return firstX_; }
    int FirstY() const { return firstY_; }
    int VisibleX() const { return visibleX_; }
    int VisibleY() const { return visibleY_; }
    SelfOrgMap* Som() const { return som_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool) override { return false; }

private:
    // With the map's lock held: the whole map visible, the current cell (0, 0), the background made.
    void Layout();
    // The map's lock (none without a map), the view laid out again first when the map in place is not
    // the one it was laid out for: a training publishes its map before the window hears of it.
    std::unique_lock<std::recursive_mutex> Hold();
    void DrawCells(QPainter& painter, int width, int height, bool screen);

    SOMFrame& frame_;
    SelfOrgMap* som_ = nullptr;
    std::uint64_t generation_ = 0;
    std::unique_ptr<QImage> background_;
    int currentX_ = 0, currentY_ = 0;
    int firstX_ = 0, firstY_ = 0;
    int visibleX_ = 0, visibleY_ = 0;
};

class SOMFrame : public MultivariateFrame {
public:
    static constexpr int kViewKind = 2;
    enum Command : int {
        kPrintImage = 33042,
        kCopyImage = 33030,
        kSaveClassifier = 709,
        kExpressionValues = 33044,
        kGroupPie = 33045,
        kCellProfile = 33046,
        kZoomIn = 33048,
        kZoomOut = 33054,
        kCellToSelection = 434,
        kCellToSubset = 432,
        kCellToGroup = 433,
        kCellToMainView = 545,
        kCellToPlotView = 547,
        kCellToStore = 548,
        kCellToReport = 33509,
        kShowProfile = 448,
        kAveragedSelection = 206,
        kStoreProfile = 33072,
        kAddNewProfile = 499,
        kProfileWizard = 846,
        kEntryToProfile = 33345,
        kShowStoredProfile = 33071,
        kScrollLeft = 33037,
        kScrollRight = 33038,
        kScrollUp = 33055,
        kScrollDown = 33053,
    };

    SOMFrame(bool rows, session::KSubsetAccess subset, script::VariableRecord* layer, session::Session& session,
             session::MatrixRepr& graphics, QWidget* parent = nullptr);
    ~SOMFrame() override;

    void SetHost(std::unique_ptr<SomFrameHost> host) { host_ = std::move(host); }
    SomFrameHost* Host() const { return host_.get(); }

    SelfOrgMap* Result() const { return som_; }
    bool HasValidResult() const override;
    SOMView& View() const { return *view_; }

    int DisplayMode() const { return displayMode_; }
    void SetDisplayMode(int mode);
    bool ShowsProfile() const { return showProfile_ && currentProfile_; }
    bool ShowProfileFlag() const { return showProfile_; }
    const session::CurveItem* WindowProfile() const { return currentProfile_ ? &profileSlot_ : nullptr; }

    void ShowLayer(script::VariableRecord* layer);
    void Refresh();
    void RecountSelection();
    void RecountGroups();
    // The current groups of the map's direction, or null.
    const session::Groups* CurrentGroups() const;

    // The entry indices (session table of the direction) of the members of a cell, in member order.
    std::vector<std::uint32_t> CellEntries(int x, int y) const;
    // The current cell's members by their score, best first.
    std::vector<std::uint32_t> OrderedCellEntries(int x, int y) const;

    // The cell commands on the current cell.
    void CellToSelection();
    void ToggleCell(int x, int y);
    // The proposed names: the first "PartSubset_i" that is no variable, and "SOMgroupX_Y" with as many
    // trailing "_" as it takes to be new among the current groups.
    std::string ProposedSubsetName() const;
    std::string ProposedGroupName(int x, int y) const;
    bool CellToSubset();
    bool CellToGroup();
    // "GetRowSomRefVector" or "GetColSomRefVector" of the current cell, run at once; an empty profile
    // without a valid result or when it fails.
    session::CurveItem ReferenceProfile() const;
    void CellProfileToMainView();
    void CellProfileToPlotView();
    void CellProfileToStore();
    void CellToReport();
    void AveragedSelectionProfile();
    // The profile sheet over the map's other direction; what it defines becomes the window profile.
    void AddNewProfile();
    // "Row"(layer, "RowIndex"(key)) of the entry (columns: "Column" and "ColIndex"), run at once.
    void EntryToProfile(int entry);
    // The first profile chosen from the pool of the map's other direction.
    void ShowStoredProfile();
    // The new profile replaces the window profile in one undo step.
    void ReplaceProfile(const session::CurveItem& profile);

    bool OnCommand(int id);
    using CommandState = platform::qt::CommandRule;
    CommandState UpdateCommand(int id) const;

    // The whole map as a picture of width x height for printing and the clipboard.
    void DrawImage(QPainter& painter, int width, int height);
    void PrintMap();
    bool CopyMap(int width, int height);

    // Layer, Window, Options and Curves.
    void WriteState(XmlWriter& writer) const;
    bool ReadState(XmlReader& reader);

    // Updateable.
    void AxisNotice(int, bool) override {}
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
    void Destroy() override;

    // The cell bar and entry list follow.
    void NotifyCellChanged();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    MultivariateFrameHost* FrameHost() const override { return host_.get(); }

private:
    void CheckConsistency();
    void DropWindowProfile(session::ActionList& actions);

    std::unique_ptr<SomFrameHost> host_;
    SelfOrgMap* som_ = nullptr;
    bool showProfile_ = true;
    unsigned selectionStamp_ = 0;
    unsigned groupsStamp_ = 0;
    int storedProfileCounter_ = 0;
    session::CurveItem* currentProfile_ = nullptr;
    session::CurveItem profileSlot_;
    int displayMode_ = 0;
    SOMView* view_ = nullptr;
};

// The cell drawers of the three display modes; each draws one cell into its rectangle (already shrunk
// by the gap) and leaves a cell unfinished when the window profile has no value.
namespace som_drawing {

struct CellRect {
    int left, top, right, bottom;
};

void DrawValues(QPainter& painter, const SOMFrame& frame, const SelfOrgMap& som, const session::CurveItem* profile,
                int x, int y, CellRect r, bool screen);
void DrawPieChart(QPainter& painter, const SelfOrgMap& som, const session::Groups* groups,
                  const session::CurveItem* profile, int x, int y, CellRect r, bool screen);
void DrawCurves(QPainter& painter, const SelfOrgMap& som, const session::CurveItem* profile, int x, int y, CellRect r,
                bool screen);

// The heat-map colour of a value in a range, through the palette's 1000 entries.
std::uint32_t ValueColour(const SOMFrame& frame, float value, float minimum, float range);
// The label of the pie: the profile's correlation with the cell's reference vector, in per cent.
bool ProfileCorrelation(const SelfOrgMap& som, const RefTable& profile, int x, int y, double& percent);

} // namespace som_drawing
