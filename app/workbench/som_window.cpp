// A SOM window registers with its subset as the analysis view of kind 2 in its direction; the shared bars
// follow the MDI area's activation, so they always show the active SOM window.
#include "app/workbench/som_window.h"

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
#include "app/workbench/analysis_commands.h"
#include "app/workbench/calculation_control.h"
#include "app/workbench/classification_commands.h"
#include "app/workbench/current_subset.h"
#include "app/workbench/dendrogram_follow_up.h"
#include "app/workbench/entry_scripts.h"
#include "app/workbench/main_frame.h"
#include "app/workbench/matrix_bars.h"
#include "app/workbench/profile_commands.h"
#include "app/workbench/selection_commands.h"
#include "app/workbench/selection_report.h"
#include "app/workbench/startup_registrations.h"
#include "app/workbench/stat_wizard_runs.h"
#include "app/workbench/toolbar_set.h"
#include "app/workbench/view_opening.h"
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

// Builds the windows that show a self-organizing map, with their menu, their bars and their link
// to the main frame. MakeSomWindow creates a SOMFrame, gives it a SomWindowHost for its requests
// to the main frame, wraps it in a SomToolbarFrame and registers it with its subset. Commands run
// from the toolbar frame into the SOMFrame, and work on selections, subsets, profiles and
// classifiers comes back through the host. The Cell, Profiles, Components and Subsets bars and the
// layer box are reached through one static record, so code that touches them must first know which
// window they show.
MenuItemDef SomItem(int id, const char* text) {
    return MenuItemDef{id, text, {}};
}
MenuItemDef SomSep() {
    return MenuItemDef{};
}
MenuItemDef SomPopup(const char* text, std::vector<MenuItemDef> children) {
    return MenuItemDef{0, text, std::move(children)};
}

// Takes popups over from the session's menu by their exact text, ampersand included, and sets the
// SOM popups between them. The order of the calls is the order of the menu, and a text the session
// menu lacks is left out.
MenuDef MakeSomMenu() {
    MenuDef menu;
    // The returned pointer leads into `menu`, and the next push_back may move the entries. Use it
    // up before the next popup is added, as the File and Window blocks do.
    const auto take = [&menu](const char* text) -> MenuItemDef* {
        for (const MenuItemDef& popup : SessionMenu())
            if (popup.text == text) {
                menu.push_back(popup);
                return &menu.back();
            }
        return nullptr;
    };
    if (MenuItemDef* file = take("File")) {
        std::vector<MenuItemDef> own{SomSep(), SomItem(SOMFrame::kPrintImage, "Print Image..."),
                                     SomItem(SOMFrame::kCopyImage, "Copy Image to Clipboard..."),
                                     SomItem(SOMFrame::kSaveClassifier, "Save as Classifier...")};
        std::vector<MenuItemDef>& items = file->children;
        // Looks for the last separator, so the SOM items land just before the closing group: Open,
        // separator, Exit becomes Open, separator, the three image and classifier items,
        // separator, Exit. Without a separator they go to the end.
        auto at = items.end();
        for (auto it = items.begin(); it != items.end(); ++it)
            if (it->IsSeparator()) at = it;
        items.insert(at, own.begin(), own.end());
    }
    take("&Edit");
    menu.push_back(SomPopup("&View", {SomItem(SOMFrame::kExpressionValues, "Expression Values"),
                                      SomItem(SOMFrame::kGroupPie, "Group Pie Chart"),
                                      SomItem(SOMFrame::kCellProfile, "Cell Profile"), SomSep(),
                                      SomItem(SOMFrame::kZoomIn, "Zoom &In \t+"),
                                      SomItem(SOMFrame::kZoomOut, "Zoom &Out \t-")}));
    take("&Subset");
    take("&Layer");
    take("Groups");
    menu.push_back(SomPopup("&Cell", {SomItem(SOMFrame::kCellToSelection, "Cell to Selection"),
                                      SomItem(SOMFrame::kCellToSubset, "Cell to Subset"),
                                      SomItem(SOMFrame::kCellToGroup, "Cell to Group"),
                                      SomPopup("Cell to Profile", {SomItem(SOMFrame::kCellToMainView, "In Main View"),
                                                                   SomItem(SOMFrame::kCellToPlotView, "In Plot View"),
                                                                   SomItem(SOMFrame::kCellToStore, "To Stored Profiles")}),
                                      SomSep(), SomItem(SOMFrame::kCellToReport, "Cell to Statistics Report")}));
    take("&Analysis");
    take("&Classification");
    menu.push_back(SomPopup("&Profiles", {SomItem(SOMFrame::kShowProfile, "Show Profile"), SomSep(),
                                          SomItem(SOMFrame::kAddNewProfile, "Add New Profile..."),
                                          SomItem(SOMFrame::kProfileWizard, "Statistics Wizard..."),
                                          SomItem(SOMFrame::kAveragedSelection, "Plot &Averaged Selection"),
                                          SomItem(SOMFrame::kEntryToProfile, "Current Entry to Profile"), SomSep(),
                                          SomPopup("Stored Profiles", {SomItem(SOMFrame::kShowStoredProfile, "Show..."),
                                                                       SomItem(SOMFrame::kStoreProfile, "Add Profile...")})}));
    take("Scri&pt");
    if (MenuItemDef* window = take("&Window")) {
        // The subset's data-matrix window from here too.
        window->children.insert(window->children.begin(), {SomItem(507, "Main View\tCtrl+M"), SomSep()});
    }
    return menu;
}

// A bar made of command buttons alone. `index` is its position in the tool bar set, and the ids in
// `dropDowns` also appear in `buttons`.
struct SomBarDef {
    int index;
    std::vector<int> buttons; // 0: a separator
    std::vector<int> dropDowns;
};

// Positions 0, 3, 4, 5 and 11 are absent because CreateSomBar builds those itself. An index added
// here takes precedence, since this table is searched before the switch.
const std::vector<SomBarDef>& SomButtonBars() {
    static const std::vector<SomBarDef> bars{
        {1, {SOMFrame::kPrintImage, SOMFrame::kCopyImage, 0, SOMFrame::kExpressionValues, SOMFrame::kGroupPie,
             SOMFrame::kCellProfile, 0, SOMFrame::kZoomIn, SOMFrame::kZoomOut},
         {}},
        {2, {774, 0, 206, 205, 846, 0, 33072, 33071}, {}},
        {6, {32991, 57603, 32799, 0, 370, 0, 32931, 32930}, {32931, 32930}},
        {7, {390, 391, 421, 428, 584, 439}, {}},
        {8, {32954, 805, 32903, 0, 32911}, {}},
        {9, {32961, 33040, 0, 32962, 620}, {32961, 33040, 32962, 620}},
        {10, {32913, 0, 32915, 32916, 0, 646, 32938}, {}},
        {12, {32931, 32930}, {}},
    };
    return bars;
}

// Pairs a command with the base name of its icon; "zoom-in-page" becomes
// ":/icons/zoom-in-page.svg" in CreateSomBar.
struct SomPicture {
    int id;
    const char* icon;
};
const SomPicture kSomPictures[] = {{SOMFrame::kPrintImage, "print-image"},   {SOMFrame::kCopyImage, "copy-image"},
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
        // A click toggles the members in the selection of the map's own direction.
        // RefreshQuerySelections must follow, as it commits the change and turns it into the
        // selection's program with its undo step; only then is the list repainted.
        QObject::connect(list_, &EntryListCtrl::EntriesClicked, this, [this](const std::vector<int>& entries) {
            CMainFrame* main = GetMainFrame();
            if (!frame_ || !main || entries.empty()) return;
            std::vector<std::uint32_t> chosen(entries.begin(), entries.end());
            ToggleEntries(*main, frame_->Rows(), chosen);
            RefreshQuerySelections(*main);
            list_->viewport()->update();
        });
        QObject::connect(list_, &EntryListCtrl::EntryDoubleClicked, this, [this](int entry) {
            CMainFrame* main = GetMainFrame();
            if (!frame_ || !main || entry < 0) return;
            // The handler is called from Qt's event delivery, which exceptions must not cross, so
            // a failing script ends in the debug output.
            try {
                RunOpenEntryScript(*main, frame_->Rows(), static_cast<std::uint32_t>(entry));
            } catch (const std::exception& e) {
                DebugStream() << "SOM open entry: " << e.what() << '\n';
            }
        });
    }
    // The field table of the owner's direction is set before the list is filled. With a null owner
    // the list keeps its entries, but clicks have no effect because the handlers check frame_.
    void SetOwner(SOMFrame* frame) {
        frame_ = frame;
        if (frame) list_->SetFieldTable(frame->GetSession().GetTableInfo(frame->Rows()));
        Fill();
    }
    void Fill() {
        // Without a valid result there is no cell to ask for members, so the list stays as it is.
        if (!frame_ || !frame_->HasValidResult()) return;
        const std::vector<std::uint32_t> members =
            frame_->OrderedCellEntries(frame_->View().CurrentX(), frame_->View().CurrentY());
        // A refill for the same cell (a new window profile, say) keeps the member the person chose.
        const int chosen = list_->GetSelectedEntry();
        list_->SetEntries(std::vector<int>(members.begin(), members.end()));
        if (chosen >= 0) list_->SelectEntry(chosen);
        list_->viewport()->update();
    }
    EntryListCtrl* List() const { return list_; }
    SOMFrame* Owner() const { return frame_; }

private:
    EntryListCtrl* list_;
    // Not owned. The pointer becomes null when the SOM window is destroyed, which is why each use
    // tests it first.
    QPointer<SOMFrame> frame_;
};

// Holds the bars CreateSomBar made last, for use by whichever SOM window is active. It owns none
// of them: they are deleted with their Qt parents and the pointers then turn null, so test a
// member before using it.
struct SharedSomBars {
    QPointer<ContentControlBar> cell, profiles;
    QPointer<SomEntryControlBar> entries;
    QPointer<SubsetNavControlBar> subsets;
    QPointer<QComboBox> layerBox;
};
SharedSomBars& SharedSom() {
    static SharedSomBars bars;
    return bars;
}

// An index beyond the set's entries throws from at(), so the set must be defined first. The result
// is null when the bar is gone or is a plain tool bar.
XmlStreamControlBar* SomDockingBar(KToolBarSet& set, int i) {
    return qobject_cast<XmlStreamControlBar*>(set.Entries().at(static_cast<std::size_t>(i)).bar.data());
}

// Null when there is no main frame, no MDI area, no active window, or when the active window is of
// another kind.
SOMFrame* ActiveSom() {
    CMainFrame* main = GetMainFrame();
    QMdiSubWindow* sub = main && main->MdiClient() ? main->MdiClient()->activeSubWindow() : nullptr;
    return SomInSubWindow(sub);
}

// Requires a value as well as a matching type. SaveAsClassifier relies on both before it casts the
// value to KLayerAccess without a further check.
bool SomHoldsType(const script::VariableRecord* v, const script::KType* type) {
    return v && v->content.value && v->Type() && v->Type()->IsSameType(type);
}

// What a SOMFrame may ask of the program around it. The SOMFrame owns its host, so som_ can be a
// plain reference, while the toolbar frame is a separate object that may go first and is therefore
// held by a QPointer.
class SomWindowHost : public SomFrameHost {
public:
    SomWindowHost(CMainFrame& frame, SOMFrame& som) : frame_(frame), som_(som) {}
    // Called after construction, because the toolbar frame is built around a SOMFrame that already
    // has its host.
    void SetWindow(SomToolbarFrame* window) { window_ = window; }

    void ActivateWindow() override {
        if (QMdiSubWindow* sub = Sub()) {
            frame_.MdiClient()->setActiveSubWindow(sub);
            sub->show();
        }
        som_.View().setFocus();
    }
    bool IsActiveWindow() const override {
        QMdiSubWindow* sub = Sub();
        return sub && frame_.MdiClient()->activeSubWindow() == sub;
    }
    void CloseWindow() override {
        // Closing the MDI sub window also closes the widget inside it, so
        // SomToolbarFrame::closeEvent runs on this path too. The other branch serves a window that
        // is not in the MDI area.
        if (QMdiSubWindow* sub = Sub())
            sub->close();
        else if (window_)
            window_->close();
    }
    void ToggleEntries(bool rows, const std::vector<std::uint32_t>& entries) override {
        frame::ToggleEntries(frame_, rows, entries);
        RefreshQuerySelections(frame_);
    }
    bool MakeSubset(bool rows, const std::string& name, const script::KProgram& query) override {
        // The new subset is derived from the subset this window shows, which need not be the
        // session's current one.
        KSubsetAccess parent = som_.Subset();
        if (parent.IsEmpty()) return false;
        return MakeSubsetFromQuery(frame_, rows, name, query, parent) != nullptr;
    }
    bool RunGroupProgram(script::KProgram& program) override {
        // The new group's program runs once, in the background: a second run would make the group again.
        Session& session = frame_.GetSession();
        // A refused program ends here, before an undo step is recorded or a calculation started.
        if (!session.AddProgram(program)) return false;
        session.RecordAction(std::make_shared<session::NewScriptAction>(session, std::vector<script::KProgram>{program}));
        frame_.Calculations().RecalcProgram(program);
        frame_.RefreshSessionState();
        return true;
    }
    // A null argument leaves that part of the session alone, and so does a layer or subset that is
    // already current. Activating the same window again thus sets off no follow-up work.
    void MakeCurrent(script::VariableRecord* layer, script::VariableRecord* subset) override {
        Session& session = frame_.GetSession();
        if (layer && session.CurrentLayerVariable() != layer) NoteCurrentLayer(frame_, layer);
        if (subset && session.CurrentSubsetVariable() != subset) NoteCurrentSubset(frame_, subset);
    }
    void RefreshBars(SOMFrame* frame) override { RefreshSomBars(frame); }
    void CellChanged(SOMFrame* frame) override {
        // The bars are shared, so a cell that changes in a background window must not replace what
        // they show for the active one. That window's bars are filled when it is activated.
        if (!IsActiveWindow()) return;
        if (SharedSom().cell)
            if (auto* overview = dynamic_cast<SomCellOverview*>(SharedSom().cell->Content())) overview->SetFrame(frame);
        if (SharedSom().entries) SharedSom().entries->SetOwner(frame);
    }
    void FillLayerBox() override {
        if (window_ && IsActiveWindow()) window_->FillLayerBox();
    }
    bool IsBusy() const override { return frame_.Calculations().IsBusy(); }
    void WriteWindowState(XmlWriter& writer) override {
        if (window_) window_->KToolBarFrameMessClass::WriteWindowState(writer);
    }
    bool ReadWindowState(XmlReader& reader) override {
        return window_ ? window_->KToolBarFrameMessClass::ReadWindowState(reader) : false;
    }
    bool AddProfileToMainView(const session::CurveItem& profile, bool overRows, session::ActionList& actions) override {
        KSubsetAccess subset = som_.Subset();
        if (subset.IsEmpty()) return false;
        // An open main view of the subset is used if there is one; otherwise one is opened with
        // this window's layer. If neither works, nothing has been changed yet.
        Updateable* main = subset.FindAnalysisView(session::kMainViewKind, true);
        if (!main) main = OpenView(frame_, session::kMainViewKind, subset, som_.LayerVariable(), true);
        if (!main) return false;
        session::CurveItem* added = main->AddProfile(profile, overRows);
        if (!added) return false;
        // The program and the action are made from the item that AddProfile returned, not from the
        // parameter, because they must refer to the curve held by the view. Both go into the
        // caller's list; nothing is recorded here.
        frame_.GetSession().AddCurveProgram(*added, actions);
        actions.push_back(std::make_shared<session::AddAnaViewCurveAction>(
            *added, overRows, main, subset.GetVariable(), static_cast<std::uint32_t>(session::kMainViewKind)));
        return true;
    }
    bool AddProfileToPlotView(const session::CurveItem& profile, bool overRows, session::ActionList& actions) override {
        return frame::AddProfileToPlotView(frame_, som_.Subset(), profile, overRows, actions);
    }
    bool StoreProfile(const session::CurveItem& profile, bool overRows) override {
        // A profile that is already stored is turned away with a message before the name dialog
        // opens.
        if (profile.IsStored()) {
            platform::qt::ShowBox(&frame_, LoadResString(149), message_box::Ok | message_box::IconWarning);
            return false;
        }
        Session& session = frame_.GetSession();
        const std::string proposal = StoreCurveDlg::ProposedName(session);
        StoreCurveDlg dialog(proposal, profile, &frame_);
        if (dialog.exec() != QDialog::Accepted) return false;
        // `profile` is constant, so the session gets a copy it may alter while installing it under
        // the chosen name.
        session::CurveItem copy = profile;
        bool stored = true;
        try {
            session.InstallCurve(dialog.name, copy, overRows);
        } catch (const std::exception& e) {
            platform::qt::ShowBox(&frame_, e.what(), message_box::Ok | message_box::IconWarning);
            stored = false;
        }
        // The frame is refreshed after a failed installation too; the failure shows only in the
        // return value.
        frame_.RefreshSessionState();
        return stored;
    }
    void ShowCellReport(bool rows, const std::vector<std::uint32_t>& entries) override {
        Session& session = frame_.GetSession();
        KSubsetAccess subset = som_.Subset();
        session::Groups* groups = session.GetCurrentGroups(rows);
        if (subset.IsEmpty() || !groups) return;
        const session::Subset& s = subset.GetSubset();
        // The report sets the cell's entries against all entries of the shown subset in the same
        // direction, not against the whole table.
        const std::vector<std::uint32_t>& population = rows ? s.Rows().Entries() : s.Columns().Entries();
        const script::VariableRecord* owner = groups->owner;
        // Groups without an owning variable are reported under their own name and with an empty
        // comment.
        const SelectionReport report =
            BuildSelectionReport(owner ? owner->name : groups->Name(), owner ? owner->hiddenComment : std::string(),
                                 subset.GetName(), population, *groups, entries);
        ShowSelectionReport(frame_, report);
    }
    void SaveAsClassifier(SOMFrame& frame) override;
    int SelectedEntry() const override {
        const SomEntryControlBar* bar = SharedSom().entries;
        // The list belongs to all SOM windows, so its selection counts only while it shows this
        // one. With windows A and B open and the list on B, A gets -1.
        return bar && bar->Owner() == &som_ ? bar->List()->GetSelectedEntry() : -1;
    }
    QWidget* DialogParent() override { return &frame_; }

private:
    // Climbs from the toolbar frame through its parents. The result is null before the window is
    // placed in the MDI area and after it has been deleted.
    QMdiSubWindow* Sub() const {
        for (QWidget* w = window_.data(); w; w = w->parentWidget())
            if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub;
        return nullptr;
    }

    CMainFrame& frame_;
    SOMFrame& som_;
    QPointer<SomToolbarFrame> window_;
};

void SomWindowHost::SaveAsClassifier(SOMFrame& frame) {
    Session& session = frame_.GetSession();
    script::VariableRecord* layer = frame.LayerVariable();
    const KSubsetAccess subset = frame.Subset();
    session::Groups* groups = session.GetCurrentGroups(frame.Rows());
    // The features lie on the other axis: a map of rows is trained with the columns as features,
    // and the other way round.
    const session::KTableInfo* features = session.GetTableInfoConst(!frame.Rows());
    if (!layer || subset.IsEmpty() || !groups || !features || !SomHoldsType(layer, script::GetType<session::KLayerAccess>()))
        return;
    auto classifier = std::make_unique<SomClassifier>(frame.Rows());
    try {
        // Override cursors form a stack in Qt, so the wait cursor has to be taken off exactly once
        // on each way out: after training and in the handler, there before the message box
        // appears.
        QApplication::setOverrideCursor(Qt::WaitCursor);
        const auto& access = *static_cast<session::KLayerAccess*>(layer->Value());
        classifier->Train(*groups, access.GetData(), subset.GetSubset(), *features, ProgressLink());
        QApplication::restoreOverrideCursor();
    } catch (const std::exception& e) {
        QApplication::restoreOverrideCursor();
        platform::qt::ShowBox(&frame_, e.what(), message_box::Ok | message_box::IconWarning);
        return;
    }
    // Reached only after successful training. Ownership of the classifier passes on here.
    CompleteClassification(frame_, std::move(classifier), layer, subset);
}

// Plain pointers to a new window's two halves, neither of them owned: a factory hands out `som`,
// while OpenSomWindow also needs `window` to place it.
struct MadeSomWindow {
    SOMFrame* som = nullptr;
    SomToolbarFrame* window = nullptr;
};

// Runs for every new SOM window but connects only once per MDI area; a second connection would
// repeat the work at each activation. The QPointer turns null with its area, so an area created
// later is connected afresh.
void FollowSomActivation(CMainFrame& frame) {
    static QPointer<QMdiArea> connected;
    QMdiArea* area = frame.MdiClient();
    if (!area || connected == area) return;
    connected = area;
    // The frame as the context: it drops its activation handlers before its windows go.
    QObject::connect(area, &QMdiArea::subWindowActivated, &frame, [](QMdiSubWindow* sub) {
        SOMFrame* som = SomInSubWindow(sub);
        if (!som) return;
        // The layer box is shared too, so it is refilled for the window that has just come to the
        // front.
        if (auto* window = dynamic_cast<SomToolbarFrame*>(sub->widget())) window->FillLayerBox();
        // A window still without a result leaves the session's current layer and subset as they
        // are.
        if (som->Host() && som->LayerVariable() && som->HasValidResult())
            som->Host()->MakeCurrent(som->LayerVariable(), som->Subset().IsEmpty() ? nullptr : som->Subset().GetVariable());
        RefreshSomBars(som);
    });
}

// Creates and registers the window but does not show it; placing it in the main frame is left to
// the caller. The order matters: the host goes into the SOMFrame first, then the toolbar frame is
// built around it, and only then can the host learn its window.
MadeSomWindow MakeSomWindow(CMainFrame& frame, const KSubsetAccess& subset, script::VariableRecord* layer, bool rows) {
    FollowSomActivation(frame);
    auto* som = new SOMFrame(rows, subset, layer, frame.GetSession(), frame.Graphics());
    auto host = std::make_unique<SomWindowHost>(frame, *som);
    SomWindowHost* hostOf = host.get();
    som->SetHost(std::move(host));
    auto* window = new SomToolbarFrame(som);
    // The window deletes itself once it is closed, so the raw pointers returned here are good only
    // until then.
    window->setAttribute(Qt::WA_DeleteOnClose);
    hostOf->SetWindow(window);
    // A set that is undefined or holds fewer than kSomBarCount bars is rebuilt, because the SOM
    // code addresses bars by fixed position.
    if (KToolBarSet* set = window->Set(); set && (!set->IsDefined() || set->Entries().size() < kSomBarCount))
        window->ResetToolBars();
    // From here on FindAnalysisView finds this window, which is how a second request for the same
    // subset and direction gets it instead of a new one.
    subset.AddAnalysisView(SOMFrame::kViewKind, rows, som);
    return {som, window};
}

// Compares variable records, not names. The result points at the session's own entry, so use it
// before the list of subsets changes.
const KSubsetAccess* SomSubsetOf(Session& session, const script::VariableRecord* variable) {
    for (const KSubsetAccess& s : session.Subsets())
        if (!s.IsEmpty() && s.GetVariable() == variable) return &s;
    return nullptr;
}

// Accepts two kinds of variable. A subset variable yields its open SOM window in this direction,
// or a new one without a layer. A layer variable only redirects a window that is already open, and
// yields null when there is none.
Updateable* SomWindowFactory(bool rows, script::VariableRecord* variable, Session* session, MainFrame* mainFrame) {
    auto* frame = dynamic_cast<CMainFrame*>(mainFrame);
    if (!frame || !session || !variable) return nullptr;
    if (SomHoldsType(variable, script::GetType<KSubsetAccess>())) {
        const KSubsetAccess* subset = SomSubsetOf(*session, variable);
        if (!subset) return nullptr;
        if (Updateable* open = subset->FindAnalysisView(SOMFrame::kViewKind, rows)) return open;
        return MakeSomWindow(*frame, *subset, nullptr, rows).som;
    }
    if (!SomHoldsType(variable, script::GetType<session::KLayerAccess>())) return nullptr;
    std::vector<const KSubsetAccess*> order;
    // The current subset goes to the front so that its window wins when several subsets have one
    // open. It appears again in the full list, which does not matter, since a hit at the front has
    // already returned.
    if (const KSubsetAccess* current = SomSubsetOf(*session, session->CurrentSubsetVariable())) order.push_back(current);
    for (const KSubsetAccess& s : session->Subsets()) order.push_back(&s);
    for (const KSubsetAccess* s : order)
        if (Updateable* open = s->FindAnalysisView(SOMFrame::kViewKind, rows)) {
            open->SubsetChanged(variable);
            return open;
        }
    return nullptr;
}

} // namespace

// Built on the first call and kept, so changes made to the session's menu after that do not show
// up here.
const MenuDef& SomMenu() {
    static const MenuDef menu = MakeSomMenu();
    return menu;
}

void RefreshSomBars(SOMFrame* frame) {
    // Each content is checked by type before it is given the new frame. A null frame is passed on
    // to these bars, whereas the subset navigator is touched only when there is a frame with a
    // subset.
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

// Called by the tool bar set for one position at a time, with `index` below both the bar count and
// the number of names. Command bars come from the table; the others are built in the switch and
// noted in the shared record.
QWidget* CreateSomBar(QMainWindow& frame, int index) {
    const std::vector<std::string>& names = ToolBarNames(kSomToolBarKind);
    if (index < 0 || index >= kSomBarCount || index >= static_cast<int>(names.size())) return nullptr;
    const std::string& name = names[static_cast<std::size_t>(index)];
    auto* main = dynamic_cast<CMainFrame*>(&frame);
    // The pictures go onto the main frame's actions, and only where none is set, because this loop
    // runs again for every bar that is created.
    if (main)
        for (const SomPicture& p : kSomPictures)
            for (QAction* a : main->ActionsOf(p.id))
                if (a->icon().isNull()) a->setIcon(QIcon(QString(":/icons/%1.svg").arg(p.icon)));
    for (const SomBarDef& def : SomButtonBars()) {
        if (def.index != index) continue;
        QToolBar* bar = MakeCommandBar(frame, name, def.buttons, def.dropDowns);
        if (index == 1) {
            // The callback looks up the active SOM window when a layer is chosen, not when the bar
            // is built, since one box serves whichever window is in front.
            SharedSom().layerBox =
                InsertLayerBox(*bar, QObject::tr("The layer whose map the window shows"), [](script::VariableRecord& layer) {
                    if (SOMFrame* som = ActiveSom()) som->ShowLayer(&layer);
                });
        }
        return bar;
    }
    switch (index) {
    case 0: return MakeEmptyBar(frame, name);
    case 3: {
        auto* bar = new ContentControlBar("Cell", 265, &frame);
        bar->SetContent(new SomCellOverview(bar));
        SharedSom().cell = bar;
        return bar;
    }
    case 4: {
        auto* bar = new ContentControlBar("Profiles", 264, &frame);
        bar->SetContent(new SOMCurveDlg(bar));
        SharedSom().profiles = bar;
        return bar;
    }
    case 5: {
        auto* bar = new SomEntryControlBar(&frame);
        SharedSom().entries = bar;
        return bar;
    }
    case 11: {
        auto* bar = new SubsetNavControlBar(main, &frame);
        bar->Navigator().SetKind(SOMFrame::kViewKind);
        SharedSom().subsets = bar;
        return bar;
    }
    default: return nullptr;
    }
}

void ResetSomToolbars(KToolBarSet& set) {
    // Define must come first: the steps below address the bars by position or through the shared
    // record, which is filled as CreateSomBar makes them.
    set.Define(kSomBarCount, ToolBarNames(kSomToolBarKind), CreateSomBar);
    // Command 33087 is Main View reached by its key; OnFrameCommand and UpdateFrameCommand treat
    // it like the menu item 507.
    set.AddKey(33087, Qt::Key_M, false, true, false);
    if (SharedSom().cell) SharedSom().cell->setWindowTitle("Cell");
    if (SharedSom().profiles) SharedSom().profiles->setWindowTitle("Profiles");
    if (SharedSom().entries) SharedSom().entries->setWindowTitle("Components");
    if (SharedSom().subsets) SharedSom().subsets->setWindowTitle("Subsets");
    const struct {
        int bar;
        bool visible;
    } bands[] = {{1, true}, {12, true}, {2, true}, {0, false}, {6, false},
                 {7, false}, {8, false}, {9, false}, {10, false}};
    // The list order is the order in which the bars are added. Hidden ones are added as well, so
    // they already have their place when someone shows them.
    for (const auto& band : bands) set.AddToRebar(band.bar, false, band.visible);
    set.DockBar(3, 0x1000);
    const int clientHeight = set.Frame() ? set.Frame()->rect().height() : 0;
    // Components gets the height the other three leave over: 170 + 140 + 100 is 410. A frame 900
    // high gives it 490; one 500 high would give 90 and is raised to 120, as is a set without a
    // frame.
    const struct {
        int bar, width, height;
    } sizes[] = {{11, 200, 170}, {3, 200, 140}, {4, 200, 100}, {5, 220, std::max(clientHeight - 410, 120)}};
    for (const auto& s : sizes)
        if (XmlStreamControlBar* bar = SomDockingBar(set, s.bar)) bar->SetDockSize(s.width, s.height);
    // Cell, then Subsets, Components and Profiles down the left dock column.
    int previous = 3;
    // Each bar is docked first and then split off below the one before it: 11 under 3, 5 under 11,
    // 4 under 5. Changing this list changes the order of the column.
    for (int next : {11, 5, 4}) {
        set.DockBar(next, 0x1000);
        auto* above = qobject_cast<QDockWidget*>(set.Entries().at(static_cast<std::size_t>(previous)).bar.data());
        auto* below = qobject_cast<QDockWidget*>(set.Entries().at(static_cast<std::size_t>(next)).bar.data());
        if (set.Frame() && above && below) set.Frame()->splitDockWidget(above, below, Qt::Vertical);
        previous = next;
    }
    // Comes last, when all bars exist and have their titles and places.
    set.RebuildMenu();
}

// ---------------------------------------------------------------- the child frame

SomToolbarFrame::SomToolbarFrame(SOMFrame* som) : KToolBarFrameMessClass(kSomToolBarKind), som_(som) {
    // As the central widget the SOMFrame becomes a child of this window and is deleted with it.
    setCentralWidget(som);
    setWindowTitle(som->windowTitle());
    som->installEventFilter(this);
    if (KToolBarSet* set = Set()) set->AddKey(33087, Qt::Key_M, false, true, false);
}

bool SomToolbarFrame::eventFilter(QObject* watched, QEvent* event) {
    // Keeps the window's title equal to the SOMFrame's. The event is only observed and still goes
    // on to the base class.
    if (watched == som_ && event->type() == QEvent::WindowTitleChange) setWindowTitle(som_->windowTitle());
    return KToolBarFrameMessClass::eventFilter(watched, event);
}

void SomToolbarFrame::closeEvent(QCloseEvent* event) {
    // Destroy runs before the base class handles the close, while the SOMFrame still exists. The
    // window itself is deleted only after the close has been accepted.
    if (som_) som_->Destroy();
    KToolBarFrameMessClass::closeEvent(event);
}

bool SomToolbarFrame::OnFrameCommand(int id) {
    if (id == 643) {
        // The reset may create the bars anew and therefore empty, so they are connected to this
        // window's SOMFrame again right after it.
        ResetToolBars();
        RefreshSomBars(som_);
        return true;
    }
    if (id == SOMFrame::kProfileWizard && som_) {
        // A disabled item does nothing, also through its button.
        if (som_->UpdateCommand(id).enabled)
            if (CMainFrame* main = GetMainFrame()) RunSomStatisticsWizard(*main, *som_);
        return true;
    }
    if ((id == 507 || id == 33087) && som_ && GetMainFrame()) {
        KSubsetAccess subset = som_->Subset();
        if (!subset.IsEmpty()) OpenView(*GetMainFrame(), session::kMainViewKind, subset, som_->LayerVariable(), som_->Rows());
        return true;
    }
    return som_ && som_->OnCommand(id);
}

bool SomToolbarFrame::UpdateFrameCommand(int id, QAction& action) {
    if (!som_) return false;
    // Main View, by its menu item and by its key.
    if (id == 507 || id == 33087) {
        action.setEnabled(true);
        return true;
    }
    const SOMFrame::CommandState rule = som_->UpdateCommand(id);
    // An id the SOMFrame has no rule for is reported as not handled, with the action left
    // untouched.
    if (!rule.ruled) return false;
    action.setEnabled(rule.enabled);
    // Checkable is set before the check mark, which has a meaning only for a checkable action.
    action.setCheckable(rule.checkable);
    if (rule.checkable) action.setChecked(rule.checked);
    return true;
}

void SomToolbarFrame::ResetToolBars() {
    if (KToolBarSet* set = Set()) ResetSomToolbars(*set);
    // The reset can replace the layer box, so its entries have to be put in again.
    FillLayerBox();
}

void SomToolbarFrame::WriteState(XmlWriter& writer) const {
    // With a SOMFrame the state is written through it, otherwise only the window's own part is.
    // ReadState chooses in the same way, and the two must stay in step to read back what was
    // written.
    if (som_)
        som_->WriteState(writer);
    else
        WriteWindowState(writer);
}

bool SomToolbarFrame::ReadState(XmlReader& reader) {
    return som_ ? som_->ReadState(reader) : ReadWindowState(reader);
}

void SomToolbarFrame::FillLayerBox() {
    QComboBox* box = SharedSom().layerBox;
    if (!box || !som_) return;
    // Clearing, adding and setting the index each make the box signal a change. Unblocked, that
    // could be taken for a choice by the user and switch the layer.
    const QSignalBlocker block(box);
    box->clear();
    const KSubsetAccess& subset = som_->Subset();
    if (subset.IsEmpty()) return;
    int selected = -1;
    for (const auto& [variable, pairing] : subset.GetSubset().Pairings()) {
        auto* layer = dynamic_cast<session::SubsetLayer*>(pairing.get());
        // Only layers that already hold a SOM result in this window's direction are offered.
        if (!variable || !layer || !layer->HasResult(SOMFrame::kViewKind, som_->Rows())) continue;
        // Tests for a leading "__" only: "__tmp" is skipped, while "a__b" is listed.
        if (variable->name.rfind("__", 0) == 0) continue;
        // The item carries the variable's address as an integer, so the entry is good only as long
        // as that variable exists.
        box->addItem(QString::fromStdString(variable->name), QVariant::fromValue(reinterpret_cast<quintptr>(variable)));
        if (variable == som_->LayerVariable()) selected = box->count() - 1;
    }
    // The shown layer can be missing from the loop, for instance before its result exists or
    // because its name starts with "__". It is then appended, so that the box still names what the
    // window shows.
    if (selected < 0 && som_->LayerVariable()) {
        box->addItem(QString::fromStdString(som_->LayerName()),
                     QVariant::fromValue(reinterpret_cast<quintptr>(som_->LayerVariable())));
        selected = box->count() - 1;
    }
    // With no layer at all, `selected` is still -1 and the box shows no entry.
    box->setCurrentIndex(selected);
}

// Any widget may be passed, null included; the result is null unless it is an MDI sub window that
// directly holds a SomToolbarFrame.
SOMFrame* SomInSubWindow(const QWidget* sub) {
    const auto* mdi = qobject_cast<const QMdiSubWindow*>(sub);
    QWidget* w = mdi ? mdi->widget() : nullptr;
    if (auto* frame = dynamic_cast<SomToolbarFrame*>(w)) return &frame->Som();
    return nullptr;
}

SOMFrame* OpenSomWindow(CMainFrame& frame, const KSubsetAccess& subset, script::VariableRecord* layer, bool rows) {
    if (subset.IsEmpty() || !subset.GetVariable()) return nullptr;
    // A subset has one SOM window per direction. An open one is brought forward and switches to
    // the requested layer; a null layer leaves the one it shows.
    if (auto* open = dynamic_cast<SOMFrame*>(subset.FindAnalysisView(SOMFrame::kViewKind, rows))) {
        if (layer && layer != open->LayerVariable()) open->ShowLayer(layer);
        open->Activate();
        return open;
    }
    MadeSomWindow made = MakeSomWindow(frame, subset, layer, rows);
    // Placing the window comes before Refresh and Activate, because the host finds the sub window
    // to activate only by climbing from a window that is already in the MDI area.
    QMdiSubWindow* sub = made.window->Open(frame);
    if (sub) sub->show();
    made.som->Refresh();
    made.som->Activate();
    RefreshSomBars(made.som);
    return made.som;
}

// Must run before a SOM window is requested through the registry. Two factories are set for the
// same type: one starts from a variable and works out what it holds, the other is given the subset
// and layer directly.
void RegisterSomWindows() {
    RegisterKindMenu(kSomMenuId, SomMenu());
    ViewKindRegistry& kinds = ViewKindRegistry::Instance();
    kinds.SetWindowFactory(SelfOrgMap::kTypeId, SomWindowFactory);
    kinds.SetSubsetWindowFactory(SelfOrgMap::kTypeId, [](bool rows, const KSubsetAccess& subset,
                                                         script::VariableRecord* layer, Session*,
                                                         MainFrame* mainFrame) -> Updateable* {
        auto* frame = dynamic_cast<CMainFrame*>(mainFrame);
        return frame ? OpenSomWindow(*frame, subset, layer, rows) : nullptr;
    });
}

bool RunSomCommand(CMainFrame& frame) {
    Session& session = frame.GetSession();
    script::VariableRecord* subset = session.CurrentSubsetVariable();
    script::VariableRecord* layer = session.CurrentLayerVariable();
    // The dialog is prefilled with the names of the current subset and layer, so both must exist.
    // False is also the answer to a cancelled dialog.
    if (!subset || !layer) return false;
    SomCalcDlg dialog(true, session, subset->name, layer->name, &frame);
    if (dialog.exec() != QDialog::Accepted) return false;
    return RunAnalysis(frame, dialog);
}

bool HandleSomCommand(CMainFrame& frame, int id) {
    if (id != 428) return false;
    // The result is dropped on purpose of the return value: true says that the id belongs here,
    // even if the dialog was cancelled and nothing was calculated.
    RunSomCommand(frame);
    return true;
}

} // namespace frame
