// The partition kind's menu and bars are shared by every partition window; the active window is the one
// the menu's and bars' commands reach and the one the docking bars and the layer chooser show.
#include "app/workbench/windows/partition_window.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QToolBar>
#include <sstream>

#include "analysis/clustering/clustering_kinds.h"
#include "analysis/clustering/partitioning/partitioning.h"
#include "analysis/clustering/ui/part_view.h"
#include "analysis/clustering/ui/partition_bars.h"
#include "analysis/clustering/ui/partition_frame.h"
#include "app/workbench/commands/analysis_commands.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/windows/child_windows.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/windows/dendrogram_follow_up.h"
#include "app/workbench/commands/entry_scripts.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/windows/matrix_window_host.h"
#include "app/workbench/commands/profile_commands.h"
#include "app/workbench/commands/selection_commands.h"
#include "app/workbench/windows/kind_bars.h"
#include "app/workbench/frame/startup_registrations.h"
#include "app/workbench/frame/toolbar_set.h"
#include "app/workbench/windows/view_opening.h"
#include "dialogs/entry_list_ctrl.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "script/core/view_kind_registry.h"
#include "session/layer.h"
#include "session/matrix_repr.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/subset_navigator.h"

using session::KSubsetAccess;
using session::Session;

namespace frame {

namespace {

// Sets up the partition windows' menu and bars, carries each window's requests to the main frame,
// and finds or creates the window for a subset and direction. The docking bars and the layer
// chooser are held in one shared record of weak pointers, and a refresh points them at one window
// at a time. Creating a window goes in a fixed order: host, child frame, bar layout where needed,
// registration with the subset, MDI area, layer. Activation then hands the window's subset and
// layer to the host and refreshes the bars, and a choice in the chooser goes back to the window it
// was last filled for.
MenuDef MakePartitionMenu() {
    MenuDef menu;
    // Session popups and this kind's own are added in turn, so the order of the calls below is the
    // order of the popups in the menu.
    const auto take = [&menu](const char* text) { return TakeSessionPopup(menu, text); };
    take("File");
    take("&Edit");
    menu.push_back(MenuPopup(
        "&View", {MenuCommand(33044, "Expression Values"), MenuCommand(33045, "Group Pie Chart"),
                  MenuCommand(33046, "Cell Profile"), MenuSeparator(), MenuCommand(33048, "Zoom in"),
                  MenuCommand(33054, "Zoom Out"), MenuSeparator(), MenuCommand(33042, "Print Image..."),
                  MenuCommand(33030, "Copy Image to Clipboard..."), MenuSeparator(),
                  MenuCommand(507, "Main View\tCtrl+M")}));
    take("&Subset");
    take("&Layer");
    take("Groups");
    menu.push_back(MenuPopup(
        "&Partition",
        {MenuCommand(434, "Cell to Selection"), MenuCommand(432, "Cell to Subset"),
         MenuCommand(433, "Cell to Group"),
         MenuPopup("Cell to Profile", {MenuCommand(545, "Main View"), MenuCommand(547, "Plot view"),
                                       MenuCommand(548, "To Stored Profiles")}),
         MenuCommand(33509, "Cell to Statistics Report"), MenuSeparator(), MenuCommand(587, "Split Cell..."),
         MenuCommand(588, "Merge Selected Cells"), MenuCommand(589, "Delete Children"),
         MenuCommand(593, "Auto Split..."), MenuCommand(594, "Collect Garbage")}));
    take("&Analysis");
    take("&Classification");
    menu.push_back(MenuPopup(
        "&Profiles",
        {MenuCommand(448, "Show Profile"), MenuSeparator(), MenuCommand(499, "Add New Profile..."),
         MenuCommand(846, "Statistics Wizard..."), MenuCommand(33345, "Current Entry to Profile"),
         MenuSeparator(),
         MenuPopup("Stored Profiles", {MenuCommand(33071, "Show..."), MenuCommand(33072, "Add Profile")})}));
    take("Scri&pt");
    take("&Window");
    return menu;
}

constexpr int kPartitionMenuId = 585;
// Bars have the indexes 0 to 13. CreatePartitionWindow also compares this count with the entries
// of the toolbar set, so it must grow with every bar added.
constexpr int kPartitionBarCount = 14;

const std::vector<KindButtonBar>& PartitionButtonBars() {
    // Built on the first call and kept, so the returned reference stays valid. Bars 1 and 2 are
    // this kind's own; the session's button bars are joined to them.
    static const std::vector<KindButtonBar> bars = WithSessionButtonBars(
        {
            {1, {33042, 33030, 0, 33044, 33045, 33046, 0, 33048, 33054}, {}},
            {2, {593, 594, 589, 587}, {}},
        },
        3, 7, 13);
    return bars;
}

// The shared bars, through which every partition window reaches them.
struct SharedPartitionBars {
    // Weak pointers: each turns null when its widget is destroyed, so code that reads them has to
    // test them every time.
    QPointer<ContentControlBar> info, profiles, entries;
    QPointer<SubsetNavControlBar> subsets;
    QPointer<QComboBox> chooser;
    // The window whose layers the chooser lists at the moment. It turns null by itself when that
    // window is destroyed, and a choice made then does nothing.
    QPointer<PartitionFrame> chooserFor;
};
SharedPartitionBars& Shared() {
    static SharedPartitionBars bars;
    return bars;
}

PartitionFrame* ActivePartition(CMainFrame& frame) {
    QMdiSubWindow* sub = frame.MdiClient() ? frame.MdiClient()->activeSubWindow() : nullptr;
    return PartitionInSubWindow(sub);
}

// The chooser lists the layers partitioned for the window's subset and direction.
void FillLayerChooser(PartitionFrame* window) {
    QComboBox* chooser = Shared().chooser;
    if (!chooser) return;
    // Clearing and filling change the current index several times; the blocker keeps the chooser's
    // signals from going out until the function returns.
    const QSignalBlocker block(chooser);
    chooser->clear();
    // Noted before the null test, so that a call with null leaves the chooser both empty and
    // without a window.
    Shared().chooserFor = window;
    if (!window) return;
    for (const auto& [name, variable] : window->LayerChoices()) {
        // The record's address is stored as an integer in the item's data. The handler in
        // PartitionBars casts it back, so both places must keep to the same integer type.
        chooser->addItem(QString::fromStdString(name), QVariant::fromValue(reinterpret_cast<quintptr>(variable)));
        // The item just added is the last one: if the second of three layers is the window's, the
        // count is 2 at that moment and index 1 becomes current. When no layer matches, the first
        // item stays current, because a combo box selects the first item it is given.
        if (variable == window->LayerVariable()) chooser->setCurrentIndex(chooser->count() - 1);
    }
}

// One host belongs to each partition window, which receives it as a unique pointer. It keeps
// references to the frame and to its window, so it must not outlive either.
class PartitionHost : public ChildHost<PartitionFrameHost> {
public:
    PartitionHost(CMainFrame& frame, PartitionFrame& window)
        : ChildHost(window, &window.View()), frame_(frame), window_(window) {}

    bool IsBusy() const override { return frame_.Calculations().IsBusy(); }
    void SetCurrent(script::VariableRecord* subset, script::VariableRecord* layer) override {
        Session& session = frame_.GetSession();
        // Only a subset or layer that differs from the session's is noted, so activating the same
        // window again changes nothing. A null argument leaves the current one as it is.
        if (subset && session.CurrentSubsetVariable() != subset) NoteCurrentSubset(frame_, subset);
        if (layer && session.CurrentLayerVariable() != layer) NoteCurrentLayer(frame_, layer);
    }
    void ToggleEntries(bool rows, const std::vector<std::uint32_t>& entries) override {
        // The qualified name is needed: inside the class, the member of the same name hides the
        // free function.
        frame::ToggleEntries(frame_, rows, entries);
        RefreshQuerySelections(frame_);
    }
    bool RunAnalysis(DataAnaProgramMaker& maker) override { return frame::RunAnalysis(frame_, maker); }
    void MakeSubsetFromQuery(bool rows, const std::string& name, const script::KProgram& query,
                             KSubsetAccess& parent) override {
        frame::MakeSubsetFromQuery(frame_, rows, name, query, parent);
    }
    bool RunCommandProgram(const script::KProgram& program) override {
        // The data-matrix windows' host already knows how to run a program, so a temporary one is
        // made for this call and keeps no state afterwards.
        return MatrixWindowHost(frame_).RunCommandProgram(program);
    }
    bool AddProfileToMainView(KSubsetAccess& subset, script::VariableRecord* layer, const session::CurveItem& profile,
                              bool entryRows, session::ActionList& actions) override {
        // The cast gives null when no view came back or when it is not a built data-matrix window.
        // The function then returns false with no action recorded.
        auto* main = dynamic_cast<views::KDendrFrame*>(OpenView(frame_, 0, subset, layer, true));
        if (!main) return false;
        // The mean of a cell's entries runs over the other axis.
        session::CurveItem* stored = main->AddProfile(profile, !entryRows);
        if (!stored) return false;
        // The action refers to the curve the view returned, not to the one passed in, and must use
        // the same turned direction as AddProfile: for a cell of rows, entryRows is true and both
        // get false.
        actions.push_back(std::make_shared<session::AddAnaViewCurveAction>(
            *stored, !entryRows, main, subset.GetVariable(), static_cast<std::uint32_t>(session::kMainViewKind)));
        frame_.GetSession().AddCurveProgram(*stored, actions);
        return true;
    }
    bool AddProfileToPlotView(KSubsetAccess& subset, const session::CurveItem& profile, bool entryRows,
                              session::ActionList& actions) override {
        // The direction is turned here as for the main view: the profile of a row cell is passed
        // on as a column profile.
        return frame::AddProfileToPlotView(frame_, subset, profile, !entryRows, actions);
    }
    void StatisticsReport(bool rows, KSubsetAccess& subset, const std::vector<std::int32_t>& entries) override {
        MatrixWindowHost(frame_).StatisticsReport(rows, subset, entries);
    }
    void OpenMainView(KSubsetAccess& subset, script::VariableRecord* layer) override {
        // Without a layer of its own, the request falls back to the session's current layer.
        OpenView(frame_, 0, subset, layer ? layer : frame_.GetSession().CurrentLayerVariable(), true);
    }
    void EditStoredProfiles() override { OnEditStoredProfiles(frame_); }
    void RunOpenEntryScript(bool rows, std::uint32_t entry) override { frame::RunOpenEntryScript(frame_, rows, entry); }
    int SelectedEntry() const override {
        PartEntryList* list = PartitionEntryList();
        // The entry list is shared, so its selection counts only while it shows this window;
        // otherwise the answer is -1, which stands for no entry.
        return list && list->Frame() == &window_ ? list->List()->GetSelectedEntry() : -1;
    }
    void RefreshBars(PartitionFrame& window) override { RefreshPartitionBars(frame_, window); }
    void SessionChanged() override { frame_.UpdateCommandUI(); }
    QWidget* MainWindow() override { return &frame_; }

private:
    CMainFrame& frame_;
    PartitionFrame& window_;
};

// The layout stored with the session names a subset; a layer names the window to switch.
session::Updateable* PartitionWindowFactory(bool rows, script::VariableRecord* variable, Session* session,
                                            MainFrame* mainFrame) {
    auto* frame = dynamic_cast<CMainFrame*>(mainFrame);
    // The later steps read the record's type and value, so a record lacking either is turned away
    // here with null.
    if (!frame || !session || !variable || !variable->content.value || !variable->Type()) return nullptr;
    if (variable->Type()->IsSameType(script::GetType<KSubsetAccess>())) {
        // The value is untyped, and the cast is valid only because the type was compared just
        // before.
        const KSubsetAccess subset = *static_cast<const KSubsetAccess*>(variable->Value());
        if (subset.IsEmpty()) return nullptr;
        // A subset has one partition window for each direction; an open one is given back instead
        // of a second being made.
        if (session::Updateable* open = subset.FindAnalysisView(static_cast<std::uint32_t>(Partitioning::kTypeId), rows))
            return open;
        return CreatePartitionWindow(*frame, subset, nullptr, rows);
    }
    if (!variable->Type()->IsSameType(script::GetType<session::KLayerAccess>())) return nullptr;
    // An open window moves to the layer: the current subset's first, else one whose subset pairs the
    // layer with a partitioning.
    PartitionFrame* target = nullptr;
    // The first match is kept, and a later one replaces it only if it belongs to the current
    // subset. With matches in A, B and C and B current, the target is A, then B, and C leaves it
    // at B.
    for (const KSubsetAccess& s : session->Subsets()) {
        auto* w = dynamic_cast<PartitionFrame*>(
            s.FindAnalysisView(static_cast<std::uint32_t>(Partitioning::kTypeId), rows));
        if (!w) continue;
        auto* pairing = dynamic_cast<session::SubsetLayer*>(s.GetSubsetUnchecked().FindPairing(variable));
        // An open window is not enough: its subset must hold a partitioning of this layer in the
        // same direction, or the window would have no result to move to.
        if (!pairing || !pairing->FindResult(Partitioning::kTypeId, rows)) continue;
        if (!target || s.GetVariable() == session->CurrentSubsetVariable()) target = w;
    }
    // A window already on the layer is returned without setting it again.
    if (target && target->LayerVariable() != variable) target->SetLayer(variable);
    return target;
}

} // namespace

const MenuDef& PartitionMenu() {
    static const MenuDef menu = MakePartitionMenu();
    return menu;
}

// Null while the bar does not exist or holds other content. The cast is made at each call, so a
// bar made anew is found without further bookkeeping; the next two functions work alike.
PartInfoList* PartitionInfoList() {
    return Shared().info ? qobject_cast<PartInfoList*>(Shared().info->Content()) : nullptr;
}
PartCurveDlg* PartitionCurveDlg() {
    return Shared().profiles ? qobject_cast<PartCurveDlg*>(Shared().profiles->Content()) : nullptr;
}
PartEntryList* PartitionEntryList() {
    return Shared().entries ? qobject_cast<PartEntryList*>(Shared().entries->Content()) : nullptr;
}
QComboBox* PartitionLayerChooser() {
    return Shared().chooser;
}

namespace {

// Each docking bar is paired with its slot in the shared record, the same slot that the accessors
// above read.
const KindBars& PartitionBars() {
    static const KindBars bars{
        kPartitionToolBarKind,
        kPartitionBarCount,
        PartitionButtonBars(),
        {ContentBar<PartEntryList>(4, "Entries", 59470, Shared().entries),
         ContentBar<PartCurveDlg>(5, "Profiles", 59471, Shared().profiles),
         ContentBar<PartInfoList>(6, "Information", 59472, Shared().info),
         SubsetsBar(12, Shared().subsets, kPartitionToolBarKind)},
        {},
        [](QToolBar& bar, int index) {
            // Only bar 1 carries the chooser; the other bars stay as their definitions made them.
            if (index != 1) return;
            // The layer chooser stands in front, in the place of its button.
            auto* chooser = new QComboBox(&bar);
            chooser->setObjectName(QString::number(kLayerChooserId));
            chooser->setFixedWidth(150);
            chooser->setToolTip(QObject::tr("Layer"));
            // On a bar without buttons, value(0) gives null and the chooser is appended. Once
            // inserted it is action 0, so the separator goes before action 1, the button that was
            // first until then.
            bar.insertWidget(bar.actions().value(0), chooser);
            if (!bar.actions().isEmpty()) bar.insertSeparator(bar.actions().value(1));
            Shared().chooser = chooser;
            // The activated signal comes from a user's choice, not from index changes made in
            // code, so filling the chooser does not switch layers. The chooser is also the context
            // object, so the connection ends with it.
            QObject::connect(chooser, QOverload<int>::of(&QComboBox::activated), chooser, [chooser](int i) {
                // The choice goes to the window the list was filled for, not to whichever is
                // active now, because the listed layers are that window's.
                PartitionFrame* window = Shared().chooserFor;
                auto* layer = reinterpret_cast<script::VariableRecord*>(chooser->itemData(i).value<quintptr>());
                if (!window || !layer) return;
                try {
                    window->SetLayer(layer);
                } catch (const std::exception&) {
                    // If the layer change throws, the chooser already displays the refused layer;
                    // filling it again shows the layer the window is really on.
                    FillLayerChooser(window);
                }
            });
        },
        {}};
    return bars;
}

} // namespace

QWidget* CreatePartitionToolBar(QMainWindow& frame, int index) {
    return MakeKindBar(frame, index, PartitionBars());
}

void ResetPartitionToolbars(KToolBarSet& set) {
    // Information, Subsets, Entries and Profiles follow each other down the left dock column.
    const KindBarLayout layout{{{1, true}, {13, true}, {3, true}, {2, true}, {7, false},
                                {8, false}, {9, false}, {10, false}, {11, false}, {0, false}},
                               {{12, 220, 180}, {5, 220, 100}, {6, 220, 180}, {4, 220, 0, 460}},
                               {6, 12, 4, 5}};
    ResetKindBars(set, PartitionBars(), layout);
    // A chooser made by the reset has no items yet, so it is filled after it. Without an active
    // partition window it is left empty.
    if (auto* main = dynamic_cast<CMainFrame*>(set.Frame())) FillLayerChooser(ActivePartition(*main));
}

// Any of the bars may be missing, so each is tested by itself. Filling the chooser last also makes
// this window the target of the next choice.
void RefreshPartitionBars(CMainFrame& frame, PartitionFrame& window) {
    if (PartInfoList* info = PartitionInfoList()) info->Fill(&window);
    if (PartCurveDlg* curve = PartitionCurveDlg()) curve->Refresh(&window);
    if (PartEntryList* entries = PartitionEntryList()) entries->SetFrame(&window);
    // For an empty subset the navigator is not touched and goes on showing what it had.
    if (SubsetNavControlBar* bar = Shared().subsets; bar && !window.Subset().IsEmpty())
        bar->Navigator().Refresh(&window.Subset(), bar->NavigatorOwner(), window.Rows());
    FillLayerChooser(&window);
    (void)frame;
}

PartitionToolbarFrame::PartitionToolbarFrame(PartitionFrame* partition)
    : ResultChildFrame(kPartitionToolBarKind, partition) {
    setWindowIcon(QIcon(":/icons/595_garbage-cell.svg"));
}

void PartitionToolbarFrame::closeEvent(QCloseEvent* event) {
    // The partition window may refuse to close; the child frame then ignores the event and stays
    // open with it. When the view is already going, it is not asked again.
    if (!ViewGoing() && window_ && !window_->close()) {
        event->ignore();
        return;
    }
    KToolBarFrameMessClass::closeEvent(event);
    CMainFrame* main = GetMainFrame();
    // The other windows and the subset navigator learn that this one is gone.
    if (main)
        for (const KSubsetAccess& s : main->GetSession().Subsets())
            s.ForEachView([](session::Updateable& v) { v.ProfilesChanged(); });
    // A chooser filled for another window keeps its list; only one that served the closing window
    // is emptied, so it no longer offers that window's layers.
    if (Shared().chooserFor == window_) FillLayerChooser(nullptr);
}

PartitionFrame& PartitionToolbarFrame::Partition() const {
    return Content();
}

void PartitionToolbarFrame::RefreshBars() {
    if (CMainFrame* main = GetMainFrame(); main && window_) RefreshPartitionBars(*main, *window_);
}

void PartitionToolbarFrame::ResetToolBars() {
    if (KToolBarSet* set = Set()) ResetPartitionToolbars(*set);
}

// A window without a valid result does not change the session's current subset and layer, but
// still takes over the bars and the focus.
void PartitionToolbarFrame::Activated() {
    if (!window_) return;
    Partitioning* result = window_->Result();
    if (result && result->IsValid()) {
        // The subset and layer are made current before the bars are refreshed, so what the refresh
        // reads from the session already fits this window.
        if (PartitionFrameHost* host = window_->Host())
            host->SetCurrent(window_->Subset().GetVariable(), window_->LayerVariable());
        result->UpdateLayout();
    }
    RefreshBars();
    window_->View().setFocus();
}

PartitionFrame* CreatePartitionWindow(CMainFrame& frame, const KSubsetAccess& subset, script::VariableRecord* layer,
                                      bool rows) {
    if (subset.IsEmpty() || !subset.GetVariable()) return nullptr;
    auto* partition = new PartitionFrame(rows, subset, layer, frame.GetSession(), &frame.Graphics());
    // The host needs a reference to the finished window, so it can only be attached after
    // construction; the window owns it from here on.
    partition->SetHost(std::make_unique<PartitionHost>(frame, *partition));
    auto* window = new PartitionToolbarFrame(partition);
    // The default layout is applied only when the set is undefined or incomplete: one with 12
    // entries is reset, while one with 14 keeps its present arrangement.
    if (KToolBarSet* set = window->Set(); set && (!set->IsDefined() || set->Entries().size() < kPartitionBarCount))
        window->ResetToolBars();
    // From here FindAnalysisView finds the window for this subset and direction, which is what
    // lets both factories reuse it.
    subset.AddAnalysisView(static_cast<std::uint32_t>(Partitioning::kTypeId), rows, partition);
    frame.AddChild(window);
    // The layer is set, and the view fitted, only once the window is in the MDI area. Without a
    // layer both steps are skipped.
    if (layer) {
        partition->SetLayer(layer);
        partition->View().FitToSize();
    }
    return partition;
}

PartitionFrame* PartitionInSubWindow(const QWidget* sub) {
    return WindowInSubWindow<PartitionToolbarFrame>(sub);
}

void RegisterPartitionWindows() {
    RegisterKindMenu(kPartitionMenuId, PartitionMenu());
    ViewKindRegistry& views = ViewKindRegistry::Instance();
    // The clustering view kinds are registered before the two factories are attached to one of
    // them.
    RegisterClusteringViewKinds();
    views.SetWindowFactory(Partitioning::kTypeId, PartitionWindowFactory);
    // Unlike the first factory, this one is given subset and layer together. An open window is
    // told of the layer and reused; otherwise a new one is made on it.
    views.SetSubsetWindowFactory(Partitioning::kTypeId, [](bool rows, const KSubsetAccess& subset,
                                                           script::VariableRecord* layer, Session*,
                                                           MainFrame* mainFrame) -> session::Updateable* {
        auto* frame = dynamic_cast<CMainFrame*>(mainFrame);
        if (!frame) return nullptr;
        if (session::Updateable* open = subset.FindAnalysisView(static_cast<std::uint32_t>(Partitioning::kTypeId), rows)) {
            open->SubsetChanged(layer);
            return open;
        }
        return CreatePartitionWindow(*frame, subset, layer, rows);
    });
}

} // namespace frame
