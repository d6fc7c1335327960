// The plot kind's menu and bars are shared by every plot window; the window that is active is the one the
// menu's and bars' commands reach, and the one the docking bars show.
#include "app/workbench/windows/plot_bars.h"

#include <algorithm>
#include <iterator>

#include <QAction>
#include <QCloseEvent>
#include <QDockWidget>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>
#include <QToolButton>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/windows/child_windows.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/windows/kind_bars.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/matrix_bars.h"
#include "views/matrix/subset_navigator.h"
#include "app/workbench/windows/pca_bars.h"
#include "app/workbench/windows/plot_docking_bars.h"
#include "app/workbench/windows/plot_statistics.h"
#include "app/workbench/frame/startup_registrations.h"
#include "app/workbench/commands/stat_wizard_runs.h"
#include "app/workbench/frame/toolbar_set.h"
#include "app/workbench/windows/view_opening.h"
#include "session/session.h"
#include "views/plots/plot_commands.h"
#include "views/plots/plot_frame.h"
#include "views/plots/plot_print_preview.h"

namespace frame {

namespace {

// Describes the plot windows' menu, button bars and docked bars as tables, and carries commands to
// the plot. The tables are built once and shared by the plot windows, so a change between 2-D and
// 3-D swaps the View popup and the 3-D bar. A command enters at OnFrameCommand, which takes the
// frame's own ids first and leaves the rest to the plot's rules and RunPlotCommand;
// UpdateFrameCommand makes matching checks for the items' enabled state. Activated points the
// shared bars at the window and makes its subset the current one.
MenuItemDef SelectedProfilePopup() {
    return MenuPopup("Selected Profile", {MenuCommand(557, "Sort Subset"), MenuCommand(733, "Set As x-Axis"),
                                          MenuCommand(734, "Set as y-Axis")});
}
MenuItemDef ProfileAppearancePopup() {
    return MenuPopup("Profile Appearance",
                     {MenuCommand(485, "Profile Color"), MenuCommand(486, "Profile Groups"),
                      MenuCommand(487, "Entry Groups")});
}

// Both variants carry the same title. The kinds 33058 to 33063 and 33065 stand in both, so a 3-D
// plot can be turned back into a 2-D one from its own menu.
MenuItemDef MakeViewPopup(bool in3D) {
    if (!in3D)
        return MenuPopup(
            kPlotViewPopup,
            {MenuCommand(33058, "Bar Plot"), MenuCommand(33059, "Curves Plot"),
             MenuCommand(33060, "xt-Curves Plot"), MenuCommand(33061, "xy-Scatter Plot"),
             MenuCommand(33065, "3D Plot"), MenuCommand(33062, "Box Plot"), MenuCommand(33063, "Histogram"),
             MenuCommand(33064, "MA-plot"), MenuSeparator(), SelectedProfilePopup(), MenuSeparator(),
             MenuCommand(33067, "Zoom"), MenuCommand(744, "Reset Zoom\t Dbl Click"), MenuSeparator(),
             MenuCommand(468, "Show Error Bars"), MenuSeparator(),
             MenuPopup("x-Axis Appearance",
                       {MenuCommand(460, "Name"), MenuCommand(461, "Group"), MenuCommand(463, "Time"),
                        MenuSeparator(), MenuCommand(491, "Linear Scale"),
                        MenuCommand(492, "Logarithmic Scale"), MenuSeparator(), MenuCommand(488, "Show Grid"),
                        MenuCommand(33517, "Caption")}),
             MenuPopup("y-Axis Appearance",
                       {MenuCommand(493, "Linear Scale"), MenuCommand(494, "Logarithmic Scale"),
                        MenuSeparator(), MenuCommand(490, "Show Grid"), MenuCommand(33518, "Caption")}),
             ProfileAppearancePopup()});
    // MenuItems joins the plot's own items with the two lists shared with the PCA windows, so a
    // change to those lists shows in both menus. The non-empty argument makes the opacity item
    // concern the errors, not the objects themselves.
    return MenuPopup(
        kPlotViewPopup,
        MenuItems({{MenuCommand(33058, "Bar Plot"), MenuCommand(33059, "Curves Plot"),
                    MenuCommand(33060, "xt-Curves Plot"), MenuCommand(33061, "xy-Scatterplot"),
                    MenuCommand(33065, "3D Plot"), MenuCommand(33062, "Box Plot"),
                    MenuCommand(33063, "Histogram"), MenuSeparator()},
                   ThreeDStyleItems(),
                   {MenuSeparator(), SelectedProfilePopup(), MenuSeparator()},
                   ThreeDSizeItems("Error "),
                   {MenuSeparator(), MenuCommand(468, "Show Error Bars"), MenuCommand(569, "Show Grid"),
                    MenuCommand(483, "Fade with Distance"), MenuCommand(576, "Black Background"),
                    ProfileAppearancePopup(),
                    MenuPopup("Captions", {MenuCommand(33517, "x-Caption"), MenuCommand(33518, "y-Caption"),
                                           MenuCommand(33521, "z-Caption")})}}));
}

MenuDef MakePlotMenu() {
    MenuDef menu;
    const auto take = [&menu](const char* text) { return TakeSessionPopup(menu, text); };
    take("File");
    take("&Edit");
    // The menu starts with the 2-D popup; SwitchViewMenu exchanges it when the plot is a 3-D one.
    menu.push_back(MakeViewPopup(false));
    take(kPlotSubsetPopup);
    take("&Layer");
    take("Groups");
    // OnFrameCommand recognises a test by looking its id up in kStatisticsMenu. An item added here
    // must stand in that table too, or its id goes to the plot's general rules instead.
    menu.push_back(MenuPopup(
        "Statistics",
        {MenuCommand(762, "Kolmogorov Normal"), MenuSeparator(), MenuCommand(757, "T-Test (paired)"),
         MenuCommand(759, "Wilcoxon Paired"), MenuCommand(760, "Pearson"), MenuCommand(761, "Spearman"),
         MenuSeparator(), MenuCommand(756, "T-Test (independent)"), MenuCommand(33477, "Welch t-Test"),
         MenuCommand(758, "Man-Witney"), MenuCommand(763, "Anova"), MenuCommand(765, "Kruskal Wallis")}));
    take("&Analysis");
    take("&Classification");
    take("&Profiles");
    // The plot window's own items of that menu: one new profile of the plotted axis (436) in place of the
    // data-matrix window's two, and its own profile-set editor (482).
    for (MenuItemDef& popup : menu)
        if (popup.text == "&Profiles") {
            std::vector<MenuItemDef>& items = popup.children;
            // remove_if only moves the kept items forward; erase then cuts off the leftover tail.
            // Without an item 739 the list stays as it is.
            items.erase(
                std::remove_if(items.begin(), items.end(), [](const MenuItemDef& i) { return i.id == 739; }),
                items.end());
            // Runs after the erase, which would invalidate references to the items. Item 436 keeps
            // its id and gets a new text, while 455 is replaced whole, so choosing it sends 482.
            for (MenuItemDef& item : items) {
                if (item.id == 436) item.text = "Add New Profile...";
                if (item.id == 455) item = MenuCommand(482, "&Edit Profile Set...");
            }
        }
    take("Scri&pt");
    take("&Window");
    return menu;
}

// The 6 given to ThreeDButtonBar is the bar's index. It must agree with the test for index 6 in
// PlotBars and with the pair {6, in3D} in ResetPlotToolbars.
const std::vector<KindButtonBar>& PlotButtonBars() {
    static const std::vector<KindButtonBar> bars = WithSessionButtonBars(
        {
            {1, {113, 108, 0, 33067, 0, 33058, 33059, 33060, 33061, 33065, 33063, 33062, 33064}, {}},
            ThreeDButtonBar(6),
        },
        2, 7, 13);
    return bars;
}

// The shared docking bars, through which every plot window reaches them.
struct SharedPlotBars {
    // A QPointer turns null by itself when its bar is deleted, so users must test it first, as
    // Activated does with the Subsets bar.
    QPointer<XmlStreamControlBar> values, entries, profiles;
    QPointer<SubsetNavControlBar> subsets;
};
// The single instance is made on first use and stays in place, which matters because PlotBars
// hands references to its members to DockedBar and SubsetsBar.
SharedPlotBars& Shared() {
    static SharedPlotBars bars;
    return bars;
}

} // namespace

const MenuDef& PlotMenu() {
    static const MenuDef menu = MakePlotMenu();
    return menu;
}

// Both popups are built on the first call and kept, so the returned reference stays valid after a
// later switch.
const MenuItemDef& PlotViewPopup(bool in3D) {
    static const MenuItemDef popup2D = MakeViewPopup(false);
    static const MenuItemDef popup3D = MakeViewPopup(true);
    return in3D ? popup3D : popup2D;
}

namespace {

// The numbers 3, 4, 5 and 12 are bar indexes and must match those in ResetPlotToolbars. The
// callback near the end gives some bars their actions or pictures; its test for an empty
// ActionsOf(113) keeps the two image actions from being built again when they exist.
const KindBars& PlotBars() {
    static const KindBars bars{
        kPlotToolBarKind,
        kPlotBarCount,
        PlotButtonBars(),
        {{3, "Values",
          [](QMainWindow& frame, CMainFrame*) -> QWidget* {
              auto* bar = new ValueControlBar(&frame);
              bar->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
              // The shared pointer only observes the bar; it does not own it.
              Shared().values = bar;
              return bar;
          }},
         DockedBar<EntryControlBar>(4, "Entries (x-Axis)", Shared().entries),
         DockedBar<CurveControlBar>(5, "Profiles", Shared().profiles), SubsetsBar(12, Shared().subsets)},
        [](CMainFrame& main, int index) {
            // Printing and copying the plot are buttons only: the plot menu has no items for them.
            if (index == 1 && main.ActionsOf(113).empty())
                main.BuildMenuBar({MenuPopup("Image", {MenuCommand(113, "Copy Image to Clipboard..."),
                                                       MenuCommand(108, "Print Image")})});
            if (index == 6) GiveThreeDPictures(main);
        },
        {},
        AddPlotKeys};
    return bars;
}

} // namespace

QWidget* CreatePlotBar(QMainWindow& frame, int index) {
    return MakeKindBar(frame, index, PlotBars());
}

// Only bar 6 depends on the plot: a 2-D plot gives {6, false}, a 3-D one {6, true}. The other bars
// get the same arrangement for either.
void ResetPlotToolbars(KToolBarSet& set, bool in3D) {
    // Profiles, Subsets, Entries and Values follow each other down the left dock column.
    const KindBarLayout layout{{{0, false}, {1, true}, {13, true}, {2, true}, {6, in3D},
                                {7, false}, {8, false}, {9, false}, {11, false}, {10, false}},
                               {{12, 220, 170}, {5, 220, 200}, {3, 220, 180}, {4, 220, 0, 550}},
                               {5, 12, 4, 3}};
    ResetKindBars(set, PlotBars(), layout);
}

// The middle flag is Ctrl: it is set for 505, which makes Ctrl+M, and clear for the six bare keys.
void AddPlotKeys(KToolBarSet& set) {
    set.AddKey(33100, Qt::Key_PageUp, false, false, false);
    set.AddKey(33101, Qt::Key_PageDown, false, false, false);
    set.AddKey(33102, Qt::Key_Delete, false, false, false);
    set.AddKey(33094, Qt::Key_Insert, false, false, false);
    set.AddKey(33106, Qt::Key_Home, false, false, false);
    set.AddKey(33107, Qt::Key_End, false, false, false);
    set.AddKey(505, Qt::Key_M, false, true, false);
}

// The command methods and Activated use plot_ without a test, so the plot must not be null and
// must live as long as they can be called.
PlotToolbarFrame::PlotToolbarFrame(views::PlotFrame* plot)
    : KToolBarFrameMessClass(kPlotToolBarKind), plot_(plot) {
    SetView(plot);
    // A set read back from the toolbar layout has its bars but not yet the kind's keys.
    if (KToolBarSet* set = Set()) AddPlotKeys(*set);
}

// The plot is asked first and may refuse; the event is then ignored and the frame stays open
// around it. When the view is already going, it is not asked again. The base class sees the event
// only once nothing objects.
void PlotToolbarFrame::closeEvent(QCloseEvent* event) {
    // The plot takes its own programs with it when it closes.
    if (!ViewGoing() && plot_ && !plot_->close()) {
        event->ignore();
        return;
    }
    KToolBarFrameMessClass::closeEvent(event);
}

namespace {

// Without a main frame nothing counts as running.
bool Busy() {
    CMainFrame* main = GetMainFrame();
    return main && main->Calculations().IsBusy();
}

} // namespace

namespace {
constexpr int kPrintPreviewId = 32799;

// Zero is ruled out before the search, so it is no command even if the table holds zeros.
bool IsStatisticsCommand(int id) {
    return id != 0 && std::find(std::begin(kStatisticsMenu), std::end(kStatisticsMenu), id) != std::end(kStatisticsMenu);
}
} // namespace

views::PlotFrame& PlotToolbarFrame::Plot() const {
    return *plot_;
}

// True means the id is used up, even if nothing ran, as with Print Preview during a calculation.
// False means that neither this frame nor the plot knew it.
bool PlotToolbarFrame::OnFrameCommand(int id) {
    // File > Print Preview: the page Print Image prints.
    if (id == kPrintPreviewId) {
        if (!Busy()) views::PlotPrintPreview(*plot_, this).Exec();
        return true;
    }
    if (id == 643) {
        ResetToolBars();
        // Attached after the reset, so that bars the reset has made anew show this plot too.
        AttachPlotBars(plot_);
        return true;
    }
    // Main View (Ctrl+M): the data-matrix window of the plotted subset.
    if (id == 505 || id == 33087) {
        CMainFrame* main = GetMainFrame();
        if (!main || plot_->Subset().IsEmpty()) return true;
        session::KSubsetAccess subset = plot_->Subset();
        // The view opens on the session's current layer, which is not asked of the plot.
        OpenView(*main, Dendrogram::kTypeId, subset, main->GetSession().CurrentLayerVariable(), true);
        return true;
    }
    // The tests run on the plot's profiles; none of them while a calculation runs.
    if (IsStatisticsCommand(id)) {
        // Repeats the test that sets the item's enabled state, since a command can arrive without
        // its item having been updated.
        if (StatisticsCommandEnabled(id, plot_->GetSession())) OnStatisticsCommand(*plot_, id);
        return true;
    }
    // An id without a rule is not stopped here. It goes on to RunPlotCommand, whose result tells
    // whether the plot knew it.
    const views::PlotCommandState rule = views::PlotCommandUpdate(*plot_, id, Busy());
    if (rule.ruled && !rule.enabled) return true; // a disabled item does nothing, also through its key
    // Placed after the rule check, so a disabled wizard cannot be started.
    if (id == 846) {
        if (CMainFrame* main = GetMainFrame()) RunPlotStatisticsWizard(*main, *plot_);
        return true;
    }
    if (!views::RunPlotCommand(*plot_, id)) return false;
    // A command in this range can change the plot's kind. The switch has to follow RunPlotCommand
    // because SwitchViewMenu reads the kind the plot has by then.
    if (id >= views::PlotFrame::kFirstKindCommand && id <= views::PlotFrame::k3DCommand) SwitchViewMenu();
    return true;
}

// The special cases mirror those of OnFrameCommand, so a changed condition must be changed in
// both, or an item looks enabled and does nothing.
bool PlotToolbarFrame::UpdateFrameCommand(int id, QAction& action) {
    if (id == kPrintPreviewId) {
        action.setEnabled(!Busy());
        return true;
    }
    if (id == 505 || id == 33087) {
        action.setEnabled(!plot_->Subset().IsEmpty());
        return true;
    }
    if (IsStatisticsCommand(id)) {
        action.setEnabled(StatisticsCommandEnabled(id, plot_->GetSession()));
        return true;
    }
    return platform::qt::ApplyCommandRule(views::PlotCommandUpdate(*plot_, id, Busy()), action);
}

void PlotToolbarFrame::ResetToolBars() {
    if (KToolBarSet* set = Set()) ResetPlotToolbars(*set, plot_->Kind() == views::PlotFrame::k3D);
}

void PlotToolbarFrame::Activated() {
    AttachPlotBars(plot_);
    SwitchViewMenu();
    // The plotted subset becomes the frame's current one, as for every window of a subset.
    CMainFrame* main = GetMainFrame();
    // An empty subset gives null here, which skips both the change of the current subset and the
    // refresh of the Subsets bar.
    script::VariableRecord* subset = plot_->Subset().IsEmpty() ? nullptr : plot_->Subset().GetVariable();
    // Noted only when it differs, so moving between two plots of one subset does not report a
    // change.
    if (main && subset && main->GetSession().CurrentSubsetVariable() != subset) NoteCurrentSubset(*main, subset);
    // The Subsets bar lists the plotted subset's family, as the bar of every other window of a subset does.
    if (SubsetNavControlBar* bar = Shared().subsets; bar && subset)
        bar->Navigator().Refresh(&plot_->Subset(), bar->NavigatorOwner(), true);
    // Runs last and for an empty subset too, so the plot is redrawn after the current subset is
    // settled.
    plot_->Refresh();
}

void PlotToolbarFrame::SwitchViewMenu() {
    // The 3-D bar shows for the active plot window only; another's mode only marks it to be shown.
    const bool in3D = plot_->Kind() == views::PlotFrame::k3D;
    SwitchViewPopup(PlotViewPopup(in3D), kPlotSubsetPopup, in3D);
}

// Handles a child that holds the toolbar frame and one that holds the plot directly. Null, another
// kind of widget or an empty child gives null, because the casts pass null through.
views::PlotFrame* PlotInSubWindow(const QWidget* sub) {
    const auto* mdi = qobject_cast<const QMdiSubWindow*>(sub);
    QWidget* w = mdi ? mdi->widget() : nullptr;
    if (auto* frame = dynamic_cast<PlotToolbarFrame*>(w)) return &frame->Plot();
    return dynamic_cast<views::PlotFrame*>(w);
}

} // namespace frame
