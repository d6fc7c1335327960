// A SOM window registers with its subset as the analysis view of kind 2 in its direction; the shared bars
// follow the MDI area's activation, so they always show the active SOM window.
#include "app/workbench/windows/som_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStatusBar>
#include <QToolBar>

#include "analysis/classification/classifier.h"
#include "analysis/multivariate/self_org_map.h"
#include "analysis/multivariate/som_classifier.h"
#include "analysis/multivariate/ui/som_bars.h"
#include "analysis/multivariate/ui/som_calc_dlg.h"
#include "analysis/multivariate/ui/som_frame.h"
#include "app/workbench/commands/analysis_commands.h"
#include "app/workbench/windows/analysis_windows.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/windows/kind_bars.h"
#include "app/workbench/windows/child_windows.h"
#include "app/workbench/commands/classification_commands.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/windows/dendrogram_follow_up.h"
#include "app/workbench/commands/entry_scripts.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/commands/profile_commands.h"
#include "app/workbench/commands/selection_commands.h"
#include "app/workbench/commands/selection_report.h"
#include "app/workbench/frame/startup_registrations.h"
#include "app/workbench/commands/stat_wizard_runs.h"
#include "app/workbench/frame/toolbar_set.h"
#include "app/workbench/windows/view_opening.h"
#include "dialogs/entries/profile_dialogs.h"
#include "dialogs/entry_list_ctrl.h"
#include "foundation/arg_string.h"
#include "foundation/debug_stream.h"
#include "foundation/message_box.h"
#include "platform/qt/dialogs.h"
#include "script/core/error.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "script/core/view_kind_registry.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset_layer.h"
#include "session/table_info.h"
#include "views/matrix/subset_navigator.h"

using session::KSubsetAccess;
using session::Session;
using session::Updateable;

namespace frame {

namespace {

// Bar indices run from 0 to 12. The same count goes to the window factory, to OpenSomWindow and to
// SomBars, so a new bar means raising it here and placing the bar in ResetSomToolbars.
constexpr int kSomMenuId = 429;
constexpr int kSomBarCount = 13;

// Builds the menu from top to bottom by alternating popups taken over from the session menu with
// the SOM window's own View, Cell and Profiles popups, so the order of the calls matters. A popup
// returned by take is changed at once, before anything more is appended, and a null result just
// skips the additions.
MenuDef MakeSomMenu() {
    MenuDef menu;
    const auto take = [&menu](const char* text) { return TakeSessionPopup(menu, text); };
    if (MenuItemDef* file = take("File")) {
        std::vector<MenuItemDef> own{MenuSeparator(), MenuCommand(SOMFrame::kPrintImage, "Print Image..."),
                                     MenuCommand(SOMFrame::kCopyImage, "Copy Image to Clipboard..."),
                                     MenuCommand(SOMFrame::kSaveClassifier, "Save as Classifier...")};
        InsertBeforeLastGroup(*file, own);
    }
    take("&Edit");
    menu.push_back(MenuPopup("&View", {MenuCommand(SOMFrame::kExpressionValues, "Expression Values"),
                                       MenuCommand(SOMFrame::kGroupPie, "Group Pie Chart"),
                                       MenuCommand(SOMFrame::kCellProfile, "Cell Profile"), MenuSeparator(),
                                       MenuCommand(SOMFrame::kZoomIn, "Zoom &In \t+"),
                                       MenuCommand(SOMFrame::kZoomOut, "Zoom &Out \t-")}));
    take("&Subset");
    take("&Layer");
    take("Groups");
    menu.push_back(MenuPopup(
        "&Cell", {MenuCommand(SOMFrame::kCellToSelection, "Cell to Selection"),
                  MenuCommand(SOMFrame::kCellToSubset, "Cell to Subset"),
                  MenuCommand(SOMFrame::kCellToGroup, "Cell to Group"),
                  MenuPopup("Cell to Profile", {MenuCommand(SOMFrame::kCellToMainView, "In Main View"),
                                                MenuCommand(SOMFrame::kCellToPlotView, "In Plot View"),
                                                MenuCommand(SOMFrame::kCellToStore, "To Stored Profiles")}),
                  MenuSeparator(), MenuCommand(SOMFrame::kCellToReport, "Cell to Statistics Report")}));
    take("&Analysis");
    take("&Classification");
    menu.push_back(
        MenuPopup("&Profiles",
                  {MenuCommand(SOMFrame::kShowProfile, "Show Profile"), MenuSeparator(),
                   MenuCommand(SOMFrame::kAddNewProfile, "Add New Profile..."),
                   MenuCommand(SOMFrame::kProfileWizard, "Statistics Wizard..."),
                   MenuCommand(SOMFrame::kAveragedSelection, "Plot &Averaged Selection"),
                   MenuCommand(SOMFrame::kEntryToProfile, "Current Entry to Profile"), MenuSeparator(),
                   MenuPopup("Stored Profiles", {MenuCommand(SOMFrame::kShowStoredProfile, "Show..."),
                                                 MenuCommand(SOMFrame::kStoreProfile, "Add Profile...")})}));
    take("Scri&pt");
    // Command 507 is answered by SomToolbarFrame::OnFrameCommand, which opens the main view on
    // this window's own subset and layer.
    if (MenuItemDef* window = take("&Window")) {
        // The subset's data-matrix window from here too.
        window->children.insert(window->children.begin(),
                                {MenuCommand(507, "Main View\tCtrl+M"), MenuSeparator()});
    }
    return menu;
}

// Built on the first call and then kept, so the returned reference stays valid. Bar 1 is the SOM
// window's own bar, and it is also the one that receives the layer box in SomBars.
const std::vector<KindButtonBar>& SomButtonBars() {
    static const std::vector<KindButtonBar> bars = WithSessionButtonBars(
        {
            {1,
             {SOMFrame::kPrintImage, SOMFrame::kCopyImage, 0, SOMFrame::kExpressionValues,
              SOMFrame::kGroupPie, SOMFrame::kCellProfile, 0, SOMFrame::kZoomIn, SOMFrame::kZoomOut},
             {}},
        },
        2, 6, 12);
    return bars;
}

// One picture for each of the seven commands on button bar 1. A command added to that bar needs an
// entry here as well.
const std::vector<KindPicture> kSomPictures = {
    {SOMFrame::kPrintImage, "print-image"},      {SOMFrame::kCopyImage, "copy-image"},
    {SOMFrame::kExpressionValues, "som-values"}, {SOMFrame::kGroupPie, "som-pie"},
    {SOMFrame::kCellProfile, "som-profile"},     {SOMFrame::kZoomIn, "zoom-in-page"},
    {SOMFrame::kZoomOut, "zoom-out-page"}};

// The "Components" bar: the current cell's members, best first.
class SomEntryControlBar : public XmlStreamControlBar {
public:
    explicit SomEntryControlBar(QWidget* parent) : XmlStreamControlBar("Components", parent) {
        setObjectName("266");
        list_ = new EntryListCtrl(this);
        list_->setObjectName(QString::number(EntryListCtrl::kId));
        setWidget(list_);
        // The handler works on whichever window the bar shows at the time of the click, and does
        // nothing when there is none. The list's rows stay the same, so only its viewport is
        // repainted to show the changed selection.
        QObject::connect(list_, &EntryListCtrl::EntriesClicked, this, [this](const std::vector<int>& entries) {
            CMainFrame* main = GetMainFrame();
            if (!frame_ || !main || entries.empty()) return;
            std::vector<std::uint32_t> chosen(entries.begin(), entries.end());
            ToggleEntries(*main, frame_->Rows(), chosen);
            RefreshQuerySelections(*main);
            list_->viewport()->update();
        });
        // Exceptions from the script end here, because Qt does not support letting them pass out
        // of a slot into its event handling. The failure goes to the debug stream and the window
        // carries on.
        QObject::connect(list_, &EntryListCtrl::EntryDoubleClicked, this, [this](int entry) {
            CMainFrame* main = GetMainFrame();
            if (!frame_ || !main || entry < 0) return;
            try {
                RunOpenEntryScript(*main, frame_->Rows(), static_cast<std::uint32_t>(entry));
            } catch (const std::exception& e) {
                DebugStream() << "SOM open entry: " << e.what() << '\n';
            }
        });
    }
    // The field table is set before Fill, since the entries are rows or columns depending on the
    // window's direction. With a null frame the table and the listed entries stay as they are, but
    // clicks have no effect because both handlers test frame_.
    void SetOwner(SOMFrame* frame) {
        frame_ = frame;
        if (frame) list_->SetFieldTable(frame->GetSession().GetTableInfo(frame->Rows()));
        Fill();
    }
    // Lists the members of the view's current cell in the order given by OrderedCellEntries.
    // Without a window or a valid result it returns early and leaves the list untouched.
    void Fill() {
        if (!frame_ || !frame_->HasValidResult()) return;
        const std::vector<std::uint32_t> members =
            frame_->OrderedCellEntries(frame_->View().CurrentX(), frame_->View().CurrentY());
        // A refill for the same cell (a new window profile, say) keeps the member the person chose.
        const int chosen = list_->GetSelectedEntry();
        // The list works with int entries, where a negative value means no selection, while the
        // frame gives unsigned ones, hence the conversion. The selection has to be read before
        // this call replaces the entries.
        list_->SetEntries(std::vector<int>(members.begin(), members.end()));
        if (chosen >= 0) list_->SelectEntry(chosen);
        list_->viewport()->update();
    }
    EntryListCtrl* List() const { return list_; }
    SOMFrame* Owner() const { return frame_; }

private:
    EntryListCtrl* list_;
    // The bar is shared and can outlive the window it shows. The QPointer turns null when that
    // window is deleted, which is why every use tests it first.
    QPointer<SOMFrame> frame_;
};

// The one set of bars that all SOM windows share. The pointers are filled when the bars are made
// through SomBars and become null if Qt deletes the widgets, so each user checks the pointer it
// needs.
struct SharedSomBars {
    QPointer<ContentControlBar> cell, profiles;
    QPointer<SomEntryControlBar> entries;
    QPointer<SubsetNavControlBar> subsets;
    QPointer<QComboBox> layerBox;
};
// SomBars hands out references to members of this object when it describes the bars, so it has to
// stay at one address for the life of the program. A function-local static does that and is also
// ready on first use.
SharedSomBars& SharedSom() {
    static SharedSomBars bars;
    return bars;
}

// Carries out what a SOM window asks of the main frame: selections, subsets, groups, stored
// profiles, reports and classifiers. It holds the window by reference, so it must not be used
// after that window is gone.
class SomWindowHost : public AnalysisWindowHost<SomFrameHost, SomToolbarFrame> {
public:
    SomWindowHost(CMainFrame& frame, SOMFrame& som) : AnalysisWindowHost(frame, som, &som.View()), som_(som) {}

    // The qualified name is needed: a plain ToggleEntries would find this two-argument member and
    // hide the free function that takes the main frame.
    void ToggleEntries(bool rows, const std::vector<std::uint32_t>& entries) override {
        frame::ToggleEntries(frame_, rows, entries);
        RefreshQuerySelections(frame_);
    }
    // The query is run against the window's own subset as parent, which need not be the session's
    // current one. The result is false when that subset is empty or no new subset came out.
    bool MakeSubset(bool rows, const std::string& name, const script::KProgram& query) override {
        KSubsetAccess parent = som_.Subset();
        if (parent.IsEmpty()) return false;
        return MakeSubsetFromQuery(frame_, rows, name, query, parent) != nullptr;
    }
    bool RunGroupProgram(script::KProgram& program) override {
        // The new group's program runs once, in the background: a second run would make the group again.
        Session& session = frame_.GetSession();
        // A program the session refuses ends here, before an action is recorded or a calculation
        // started.
        if (!session.AddProgram(program)) return false;
        session.RecordAction(std::make_shared<session::NewScriptAction>(session, std::vector<script::KProgram>{program}));
        frame_.Calculations().RecalcProgram(program);
        frame_.RefreshSessionState();
        return true;
    }
    void RefreshBars(SOMFrame* frame) override { RefreshSomBars(frame); }
    // A window in the background must not take over the shared bars, so only the active one
    // passes. Just the cell overview and the component list are updated here; SetOwner is used
    // again because it refills the list for the new cell.
    void CellChanged(SOMFrame* frame) override {
        if (!IsActiveWindow()) return;
        if (SharedSom().cell)
            if (auto* overview = dynamic_cast<SomCellOverview*>(SharedSom().cell->Content())) overview->SetFrame(frame);
        if (SharedSom().entries) SharedSom().entries->SetOwner(frame);
    }
    // Returns true only when the profile was really installed. A profile that is already stored, a
    // cancelled dialog and a failed installation all give false.
    bool StoreProfile(const session::CurveItem& profile, bool overRows) override {
        if (profile.IsStored()) {
            platform::qt::ShowBox(&frame_, LoadResString(149), message_box::Ok | message_box::IconWarning);
            return false;
        }
        Session& session = frame_.GetSession();
        const std::string proposal = StoreCurveDlg::ProposedName(session);
        StoreCurveDlg dialog(proposal, profile, &frame_);
        if (dialog.exec() != QDialog::Accepted) return false;
        // InstallCurve gets a copy, so the caller's profile stays unchanged whatever the
        // installation does to its argument.
        session::CurveItem copy = profile;
        bool stored = true;
        try {
            session.InstallCurve(dialog.name, copy, overRows);
        } catch (const std::exception& e) {
            platform::qt::ShowBox(&frame_, e.what(), message_box::Ok | message_box::IconWarning);
            stored = false;
        }
        // Reached after a failed installation too, so the session display is brought up to date in
        // both cases.
        frame_.RefreshSessionState();
        return stored;
    }
    // Sets the given entries against the window's whole subset, using the current groups of the
    // same direction. With no subset or no current groups there is nothing to report and the call
    // returns silently.
    void ShowCellReport(bool rows, const std::vector<std::uint32_t>& entries) override {
        Session& session = frame_.GetSession();
        KSubsetAccess subset = som_.Subset();
        session::Groups* groups = session.GetCurrentGroups(rows);
        if (subset.IsEmpty() || !groups) return;
        const session::Subset& s = subset.GetSubset();
        const std::vector<std::uint32_t>& population = rows ? s.Rows().Entries() : s.Columns().Entries();
        // The groups' variable supplies the title and the hidden comment. Groups without an owner
        // fall back to their own name and an empty comment.
        const script::VariableRecord* owner = groups->owner;
        const SelectionReport report =
            BuildSelectionReport(owner ? owner->name : groups->Name(), owner ? owner->hiddenComment : std::string(),
                                 subset.GetName(), population, *groups, entries);
        ShowSelectionReport(frame_, report);
    }
    void SaveAsClassifier(SOMFrame& frame) override;
    // The list is shared, so its selection counts only while it shows this very window. In every
    // other case the answer is -1, meaning no entry.
    int SelectedEntry() const override {
        const SomEntryControlBar* bar = SharedSom().entries;
        return bar && bar->Owner() == &som_ ? bar->List()->GetSelectedEntry() : -1;
    }
    QWidget* DialogParent() override { return &frame_; }

private:
    SOMFrame& som_;
};

// Trains a classifier on the window's layer and subset with the session's current groups as
// classes, then passes it on to CompleteClassification. Training runs inside this call, so it
// returns only once that is finished or has failed.
void SomWindowHost::SaveAsClassifier(SOMFrame& frame) {
    Session& session = frame_.GetSession();
    script::VariableRecord* layer = frame.LayerVariable();
    const KSubsetAccess subset = frame.Subset();
    session::Groups* groups = session.GetCurrentGroups(frame.Rows());
    // The features lie across the map's direction: a map of rows is described by its columns, so
    // with Rows() true this asks for the column table.
    const session::KTableInfo* features = session.GetTableInfoConst(!frame.Rows());
    // HoldsLayer has to be checked before the static_cast below, which relies on the variable's
    // value being a layer.
    if (!layer || subset.IsEmpty() || !groups || !features || !MultivariateFrame::HoldsLayer(layer))
        return;
    auto classifier = std::make_unique<SomClassifier>(frame.Rows());
    try {
        // Qt keeps override cursors on a stack, so this call needs exactly one restore on each way
        // out. The catch block restores before showing its message, otherwise the box would appear
        // under the wait cursor.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto& access = *static_cast<session::KLayerAccess*>(layer->Value());
        classifier->Train(*groups, access.GetData(), subset.GetSubset(), *features, ProgressLink());
        QApplication::restoreOverrideCursor();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        platform::qt::ShowBox(&frame_, e.what(), message_box::Ok | message_box::IconWarning);
        return;
    }
    // Ownership of the trained classifier moves to CompleteClassification here; the local pointer
    // is empty afterwards.
    CompleteClassification(frame_, std::move(classifier), layer, subset);
}

// Windows made through this factory start with a null layer. The direction is captured by value
// for the callback that builds the window on the subset it is given.
Updateable* SomWindowFactory(bool rows, script::VariableRecord* variable, Session* session, MainFrame* mainFrame) {
    return AnalysisWindowFactory(SOMFrame::kViewKind, rows, variable, session, mainFrame,
                                 [rows](CMainFrame& frame, const KSubsetAccess& subset) -> Updateable* {
                                     return MakeAnalysisWindow<SOMFrame, SomWindowHost, SomToolbarFrame>(
                                                frame, subset, nullptr, rows, kSomBarCount)
                                         .view;
                                 });
}

} // namespace

const MenuDef& SomMenu() {
    static const MenuDef menu = MakeSomMenu();
    return menu;
}

// Each bar is tested by itself, because any of them may not exist yet. A null frame is passed on
// to the cell, profile and component bars, while the subset navigator is left as it is, since it
// needs a window with a subset to refresh from.
void RefreshSomBars(SOMFrame* frame) {
    if (SharedSom().cell)
        if (auto* overview = dynamic_cast<SomCellOverview*>(SharedSom().cell->Content())) overview->SetFrame(frame);
    if (SharedSom().profiles)
        if (auto* curves = dynamic_cast<SOMCurveDlg*>(SharedSom().profiles->Content())) curves->SetOwner(frame);
    if (SharedSom().entries) SharedSom().entries->SetOwner(frame);
    if (SharedSom().subsets && frame && !frame->Subset().IsEmpty()) {
        views::SubsetNavigateDlg& navigator = SharedSom().subsets->Navigator();
        navigator.SetKind(SOMFrame::kViewKind);
        navigator.Refresh(&frame->Subset(), SharedSom().subsets->NavigatorOwner(), frame->Rows());
    }
}

namespace {

// Describes the bars once for both CreateSomBar and ResetSomToolbars. The docking bars have
// indices 3, 4, 5 and 11, and the layout in ResetSomToolbars refers to them by these numbers.
const KindBars& SomBars() {
    static const KindBars bars{kSomToolBarKind,
                               kSomBarCount,
                               SomButtonBars(),
                               {ContentBar<SomCellOverview>(3, "Cell", 265, SharedSom().cell),
                                ContentBar<SOMCurveDlg>(4, "Profiles", 264, SharedSom().profiles),
                                DockedBar<SomEntryControlBar>(5, "Components", SharedSom().entries),
                                SubsetsBar(11, SharedSom().subsets, SOMFrame::kViewKind)},
                               [](CMainFrame& main, int) { GiveKindPictures(main, kSomPictures); },
                               [](QToolBar& bar, int index) {
                                   if (index == 1)
                                       SharedSom().layerBox = InsertLayerBox(
                                           bar, QObject::tr("The layer whose map the window shows"),
                                           [](script::VariableRecord& layer) {
                                               // The box serves all SOM windows, so the target is
                                               // looked up when a layer is chosen and not when the
                                               // box is made. With no active SOM window the choice
                                               // has no effect.
                                               if (SOMFrame* som = ActiveWindowOf<SomToolbarFrame>())
                                                   som->ShowLayer(&layer);
                                           });
                               },
                               [](KToolBarSet& set) { set.AddKey(33087, Qt::Key_M, false, true, false); }};
    return bars;
}

} // namespace

QWidget* CreateSomBar(QMainWindow& frame, int index) {
    return MakeKindBar(frame, index, SomBars());
}

// Between them the first two lists name every index from 0 to 12 once: nine button bars and the
// four docking bars. The last list, 3, 11, 5, 4, gives the column order Cell, Subsets, Components,
// Profiles.
void ResetSomToolbars(KToolBarSet& set) {
    // Cell, then Subsets, Components and Profiles down the left dock column.
    const KindBarLayout layout{{{1, true}, {12, true}, {2, true}, {0, false}, {6, false},
                                {7, false}, {8, false}, {9, false}, {10, false}},
                               {{11, 200, 170}, {3, 200, 140}, {4, 200, 100}, {5, 220, 0, 410, 120}},
                               {3, 11, 5, 4}};
    ResetKindBars(set, SomBars(), layout);
}

// ---------------------------------------------------------------- the child frame

SomToolbarFrame::SomToolbarFrame(SOMFrame* som) : ResultChildFrame(kSomToolBarKind, som) {
    // The key arrives as command 33087, which OnFrameCommand treats the same as menu item 507.
    if (KToolBarSet* set = Set()) set->AddKey(33087, Qt::Key_M, false, true, false);
}

// Destroy is called on the SOM window before the base class handles the close. The pointer is
// tested because the window may already be gone.
void SomToolbarFrame::closeEvent(QCloseEvent* event) {
    if (window_) window_->Destroy();
    KToolBarFrameMessClass::closeEvent(event);
}

void SomToolbarFrame::RefreshBars() {
    RefreshSomBars(window_);
}

// Returning true means the command was dealt with here, even if nothing happened, so the base
// class does not see it. Other ids go on to ResultChildFrame.
bool SomToolbarFrame::OnFrameCommand(int id) {
    if (id == SOMFrame::kProfileWizard && window_) {
        // A disabled item does nothing, also through its button.
        if (window_->UpdateCommand(id).enabled)
            if (CMainFrame* main = GetMainFrame()) RunSomStatisticsWizard(*main, *window_);
        return true;
    }
    // The main view opens with this window's subset, layer and direction, not with the session's
    // current ones. An empty subset opens nothing, yet the command still counts as handled.
    if ((id == 507 || id == 33087) && window_ && GetMainFrame()) {
        KSubsetAccess subset = window_->Subset();
        if (!subset.IsEmpty())
            OpenView(*GetMainFrame(), session::kMainViewKind, subset, window_->LayerVariable(),
                     window_->Rows());
        return true;
    }
    return ResultChildFrame::OnFrameCommand(id);
}

bool SomToolbarFrame::UpdateFrameCommand(int id, QAction& action) {
    // Main View, by its menu item and by its key.
    if (window_ && (id == 507 || id == 33087)) {
        action.setEnabled(true);
        return true;
    }
    return ResultChildFrame::UpdateFrameCommand(id, action);
}

// The layer box sits on bar 1, so it is filled after the bars have been put in place.
void SomToolbarFrame::ResetToolBars() {
    if (KToolBarSet* set = Set()) ResetSomToolbars(*set);
    FillLayerBox();
}

// Points the shared controls at this window. Its layer and subset go to the host's MakeCurrent
// only when there is a layer with a valid result, and an empty subset is passed as null. The layer
// box and the bars are refreshed in either case.
void SomToolbarFrame::Activated() {
    if (!window_) return;
    FillLayerBox();
    if (window_->Host() && window_->LayerVariable() && window_->HasValidResult())
        window_->Host()->MakeCurrent(window_->LayerVariable(),
                                     window_->Subset().IsEmpty() ? nullptr : window_->Subset().GetVariable());
    RefreshSomBars(window_);
}

// The box does not exist until bar 1 has been made, so a missing box is a normal case and is
// skipped.
void SomToolbarFrame::FillLayerBox() {
    if (QComboBox* box = SharedSom().layerBox; box && window_)
        FillAnalysisLayerBox(*box, *window_, SOMFrame::kViewKind);
}

SOMFrame* SomInSubWindow(const QWidget* sub) {
    return WindowInSubWindow<SomToolbarFrame>(sub);
}

// The first callback moves a SOM window to the requested layer, the second points the shared bars
// at the window.
SOMFrame* OpenSomWindow(CMainFrame& frame, const KSubsetAccess& subset, script::VariableRecord* layer, bool rows) {
    return OpenAnalysisWindow<SOMFrame, SomWindowHost, SomToolbarFrame>(
        frame, subset, layer, rows, kSomBarCount, [](SOMFrame& som, script::VariableRecord* to) { som.ShowLayer(to); },
        [](SOMFrame& som) { RefreshSomBars(&som); });
}

// Registers two ways to a window under the map's type id: SomWindowFactory starts from a variable,
// OpenSomWindow from a subset and a layer.
void RegisterSomWindows() {
    RegisterKindMenu(kSomMenuId, SomMenu());
    RegisterAnalysisWindows(SelfOrgMap::kTypeId, SomWindowFactory, OpenSomWindow);
}

bool RunSomCommand(CMainFrame& frame) {
    return RunAnalysisDialog<SomCalcDlg>(frame);
}

// True means that the id was 428, not that an analysis started: the result of RunSomCommand is
// dropped, so a cancelled dialog also counts as handled.
bool HandleSomCommand(CMainFrame& frame, int id) {
    if (id != 428) return false;
    RunSomCommand(frame);
    return true;
}

} // namespace frame
