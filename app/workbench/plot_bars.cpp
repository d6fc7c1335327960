// The plot kind's menu and bars are shared by every plot window; the window that is active is the one the
// menu's and bars' commands reach, and the one the docking bars show.
#include "app/workbench/plot_bars.h"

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
#include "app/workbench/calculation_control.h"
#include "app/workbench/main_frame.h"
#include "app/workbench/matrix_bars.h"
#include "app/workbench/pca_bars.h"
#include "app/workbench/plot_docking_bars.h"
#include "app/workbench/plot_statistics.h"
#include "app/workbench/startup_registrations.h"
#include "app/workbench/stat_wizard_runs.h"
#include "app/workbench/toolbar_set.h"
#include "app/workbench/view_opening.h"
#include "session/session.h"
#include "views/plots/plot_commands.h"
#include "views/plots/plot_frame.h"
#include "views/plots/plot_print_preview.h"

namespace frame {

namespace {

// A command item has no children, so its id is what the menu reports when it is chosen.
MenuItemDef C(int id, const char* text) {
    return MenuItemDef{id, text, {}};
}
// An item left at its defaults stands for a separator line.
MenuItemDef Sep() {
    return MenuItemDef{};
}
// A popup carries id 0, because it only opens its children and sends no command itself.
MenuItemDef P(const char* text, std::vector<MenuItemDef> children) {
    return MenuItemDef{0, text, std::move(children)};
}

MenuItemDef SelectedProfilePopup() {
    return P("Selected Profile", {C(557, "Sort Subset"), C(733, "Set As x-Axis"), C(734, "Set as y-Axis")});
}
MenuItemDef ProfileAppearancePopup() {
    return P("Profile Appearance",
             {C(485, "Profile Color"), C(486, "Profile Groups"), C(487, "Entry Groups")});
}

// Both forms carry the title kPlotViewPopup, and SwitchViewMenu finds the popup to exchange by
// that title, so it must stay the same in both. The 2-D form has the axis popups, the zoom items
// and the MA-plot. The 3-D form has the point shapes and the object and opacity items instead. The
// key names behind the tabs are only text: AddPlotKeys binds the keys, such as Page Up for 33100.
MenuItemDef MakeViewPopup(bool in3D) {
    if (!in3D)
        return P(kPlotViewPopup,
                 {C(33058, "Bar Plot"), C(33059, "Curves Plot"), C(33060, "xt-Curves Plot"),
                  C(33061, "xy-Scatter Plot"), C(33065, "3D Plot"), C(33062, "Box Plot"),
                  C(33063, "Histogram"), C(33064, "MA-plot"), Sep(), SelectedProfilePopup(), Sep(),
                  C(33067, "Zoom"), C(744, "Reset Zoom\t Dbl Click"), Sep(), C(468, "Show Error Bars"), Sep(),
                  P("x-Axis Appearance",
                    {C(460, "Name"), C(461, "Group"), C(463, "Time"), Sep(), C(491, "Linear Scale"),
                     C(492, "Logarithmic Scale"), Sep(), C(488, "Show Grid"), C(33517, "Caption")}),
                  P("y-Axis Appearance", {C(493, "Linear Scale"), C(494, "Logarithmic Scale"), Sep(),
                                          C(490, "Show Grid"), C(33518, "Caption")}),
                  ProfileAppearancePopup()});
    return P(kPlotViewPopup,
             {C(33058, "Bar Plot"),
              C(33059, "Curves Plot"),
              C(33060, "xt-Curves Plot"),
              C(33061, "xy-Scatterplot"),
              C(33065, "3D Plot"),
              C(33062, "Box Plot"),
              C(33063, "Histogram"),
              Sep(),
              C(33096, "Pixel"),
              C(33097, "Smooth Pixel"),
              C(33098, "Diamond"),
              C(33099, "Sphere"),
              Sep(),
              SelectedProfilePopup(),
              Sep(),
              C(33100, "Zoom in \tPgUp"),
              C(33101, "Zoom out \tPgDw"),
              C(33102, "Shrink Object\tDel"),
              C(33094, "Enlarge Object\tIns"),
              C(33106, "Increase Error Opacity\tHome"),
              C(33107, "Decrease Error Opacity\tEnd"),
              Sep(),
              C(468, "Show Error Bars"),
              C(569, "Show Grid"),
              C(483, "Fade with Distance"),
              C(576, "Black Background"),
              ProfileAppearancePopup(),
              P("Captions", {C(33517, "x-Caption"), C(33518, "y-Caption"), C(33521, "z-Caption")})});
}

// The plot menu is put together from copies of the session menu's popups and the plot window's own
// ones. The order of the calls below is the order on the menu bar. Since the popups are copied,
// the changes made to them further down leave the session menu as it is.
MenuDef MakePlotMenu() {
    MenuDef menu;
    // The title must match exactly, ampersand included. A title that SessionMenu does not have
    // adds nothing and raises no error, so renaming a popup there silently drops it here.
    const auto take = [&menu](const char* text) {
        for (const MenuItemDef& popup : SessionMenu())
            if (popup.text == text) menu.push_back(popup);
    };
    take("File");
    take("&Edit");
    // The menu starts with the 2-D form; SwitchViewMenu puts the 3-D form in its place when a plot
    // changes to 3-D.
    menu.push_back(MakeViewPopup(false));
    take(kPlotSubsetPopup);
    take("&Layer");
    take("Groups");
    // StatisticsMenuText must know each of these ids too, as a test whose id it does not know
    // stays disabled.
    menu.push_back(P("Statistics", {C(762, "Kolmogorov Normal"), Sep(), C(757, "T-Test (paired)"),
                                    C(759, "Wilcoxon Paired"), C(760, "Pearson"), C(761, "Spearman"), Sep(),
                                    C(756, "T-Test (independent)"), C(33477, "Welch t-Test"),
                                    C(758, "Man-Witney"), C(763, "Anova"), C(765, "Kruskal Wallis")}));
    take("&Analysis");
    take("&Classification");
    take("&Profiles");
    // The plot window's own items of that menu: one new profile of the plotted axis (436) in place of the
    // data-matrix window's two, and its own profile-set editor (482).
    for (MenuItemDef& popup : menu)
        if (popup.text == "&Profiles") {
            std::vector<MenuItemDef>& items = popup.children;
            // std::remove_if only moves the kept items to the front; the erase is what shortens
            // the list.
            items.erase(
                std::remove_if(items.begin(), items.end(), [](const MenuItemDef& i) { return i.id == 739; }),
                items.end());
            for (MenuItemDef& item : items) {
                if (item.id == 436) item.text = "Add New Profile...";
                // Here the whole item is replaced, so the command changes from 455 to 482. Item
                // 436 above keeps its id and gets only a new text.
                if (item.id == 455) item = C(482, "&Edit Profile Set...");
            }
        }
    take("Scri&pt");
    take("&Window");
    return menu;
}

// One plain command bar: its place in the toolbar set, its buttons from left to right, and those
// of the buttons that are drop-downs. An id in dropDowns must also stand in buttons.
struct PlotBarDef {
    int index;
    std::vector<int> buttons; // 0: a separator
    std::vector<int> dropDowns;
};

// Bars 0, 3, 4, 5 and 12 are not listed because CreatePlotBar makes them itself. An index added
// here takes precedence over a case in that function's switch.
const std::vector<PlotBarDef>& PlotButtonBars() {
    static const std::vector<PlotBarDef> bars{
        {1, {113, 108, 0, 33067, 0, 33058, 33059, 33060, 33061, 33065, 33063, 33062, 33064}, {}},
        {2, {774, 0, 206, 205, 846, 0, 33072, 33071}, {}},
        {6, {33100, 33101, 0, 33102, 33094, 0, 33096, 33097, 33098, 33099, 0, 483, 569}, {}},
        {7, {32991, 57603, 32799, 0, 370, 0, 32931, 32930}, {32931, 32930}},
        {8, {390, 391, 421, 428, 584, 439}, {}},
        {9, {32954, 805, 32903, 0, 32911}, {}},
        {10, {32961, 33040, 0, 32962, 620}, {32961, 33040, 32962, 620}},
        {11, {32913, 0, 32915, 32916, 0, 646, 32938}, {}},
        {13, {32931, 32930}, {}},
    };
    return bars;
}

// The shared docking bars, through which every plot window reaches them.
struct SharedPlotBars {
    // A QPointer becomes null when its bar is destroyed, so ResetPlotToolbars can test each one
    // before using it.
    QPointer<XmlStreamControlBar> values, entries, profiles;
    QPointer<SubsetNavControlBar> subsets;
};
SharedPlotBars& Shared() {
    static SharedPlotBars bars;
    return bars;
}

// Gives null when the entry has no bar or one of another class. An index outside the set's entries
// throws, because at() checks the range.
XmlStreamControlBar* DockingBar(KToolBarSet& set, int i) {
    return qobject_cast<XmlStreamControlBar*>(set.Entries().at(static_cast<std::size_t>(i)).bar.data());
}

} // namespace

// Built on the first call and kept, so the reference stays valid for callers.
const MenuDef& PlotMenu() {
    static const MenuDef menu = MakePlotMenu();
    return menu;
}

// Both forms are built once, on the first call, whichever of them is asked for.
const MenuItemDef& PlotViewPopup(bool in3D) {
    static const MenuItemDef popup2D = MakeViewPopup(false);
    static const MenuItemDef popup3D = MakeViewPopup(true);
    return in3D ? popup3D : popup2D;
}

// KToolBarSet gets this function through Define and makes the bars with it by index. The button
// table is searched first, and the switch then makes the empty bar and the four docking bars. Each
// docking bar is also noted in Shared(), where a bar made later replaces the earlier pointer. An
// index that fits neither gives null.
QWidget* CreatePlotBar(QMainWindow& frame, int index) {
    const std::vector<std::string>& names = ToolBarNames(kPlotToolBarKind);
    // The index must fit both the bar count and the list of names, as it is used to read the name
    // just below.
    if (index < 0 || index >= kPlotBarCount || index >= static_cast<int>(names.size())) return nullptr;
    const std::string& name = names[static_cast<std::size_t>(index)];
    // Null when the frame is not a CMainFrame; the steps that need the main frame are then left
    // out.
    auto* main = dynamic_cast<CMainFrame*>(&frame);
    // Printing and copying the plot are buttons only: the plot menu has no items for them.
    if (index == 1 && main && main->ActionsOf(113).empty())
        main->BuildMenuBar({P("Image", {C(113, "Copy Image to Clipboard..."), C(108, "Print Image")})});
    // Done before the loop below makes the buttons of the 3-D bar.
    if (index == 6 && main) GiveThreeDPictures(*main);
    for (const PlotBarDef& def : PlotButtonBars())
        if (def.index == index) return MakeCommandBar(frame, name, def.buttons, def.dropDowns);
    switch (index) {
    case 0: return MakeEmptyBar(frame, name);
    case 3: {
        auto* bar = new ValueControlBar(&frame);
        bar->setAllowedAreas(Qt::LeftDockWidgetArea | Qt::RightDockWidgetArea);
        Shared().values = bar;
        return bar;
    }
    case 4: {
        auto* bar = new EntryControlBar(&frame);
        Shared().entries = bar;
        return bar;
    }
    case 5: {
        auto* bar = new CurveControlBar(&frame);
        Shared().profiles = bar;
        return bar;
    }
    case 12: {
        auto* bar = new SubsetNavControlBar(main, &frame);
        Shared().subsets = bar;
        return bar;
    }
    default:
        return nullptr;
    }
}

// Puts the plot bars back to their standard layout. Define comes first because the later steps
// reach the bars by their index in the set, and the menu is rebuilt last, when every bar has its
// place.
void ResetPlotToolbars(KToolBarSet& set, bool in3D) {
    set.Define(kPlotBarCount, ToolBarNames(kPlotToolBarKind), CreatePlotBar);
    AddPlotKeys(set);
    // The docking bars keep their own captions; the set's names are those of the Toolbars menu.
    if (Shared().values) Shared().values->setWindowTitle("Values");
    if (Shared().entries) Shared().entries->setWindowTitle("Entries (x-Axis)");
    if (Shared().profiles) Shared().profiles->setWindowTitle("Profiles");
    if (Shared().subsets) Shared().subsets->setWindowTitle("Subsets");
    // The command bars in the order they join the rebar, each with its visibility. Only the 3-D
    // bar depends on the plot. Bars 3, 4, 5 and 12 are missing because they are docked below.
    const struct {
        int bar;
        bool visible;
    } bands[] = {{0, false}, {1, true},  {13, true}, {2, true},   {6, in3D},
                 {7, false}, {8, false}, {9, false}, {11, false}, {10, false}};
    for (const auto& band : bands)
        set.AddToRebar(band.bar, false, band.visible);
    // Profiles is docked before the loop below, since the first split needs a bar already in
    // place.
    set.DockBar(5, 0x1000);
    // Entries gets the height the other three leave: 170 + 200 + 180 = 550, so a frame 900 high
    // gives it 900 - 550 = 350. Changing one of the fixed heights means changing the 550 too.
    const int clientHeight = set.Frame() ? set.Frame()->rect().height() : 0;
    const struct {
        int bar, width, height;
    } sizes[] = {{12, 220, 170}, {5, 220, 200}, {3, 220, 180}, {4, 220, clientHeight - 550}};
    for (const auto& s : sizes)
        if (XmlStreamControlBar* bar = DockingBar(set, s.bar)) bar->SetDockSize(s.width, s.height);
    // Profiles, Subsets, Entries and Values follow each other down the left dock column.
    int previous = 5;
    // Each bar is placed under the one before it: 12 under 5, then 4 under 12, then 3 under 4. The
    // order of this list is therefore the order on the screen.
    for (int next : {12, 4, 3}) {
        set.DockBar(next, 0x1000);
        auto* above =
            qobject_cast<QDockWidget*>(set.Entries().at(static_cast<std::size_t>(previous)).bar.data());
        auto* below = qobject_cast<QDockWidget*>(set.Entries().at(static_cast<std::size_t>(next)).bar.data());
        if (set.Frame() && above && below) set.Frame()->splitDockWidget(above, below, Qt::Vertical);
        previous = next;
    }
    set.RebuildMenu();
}

// The bare keys send the same ids as the zoom, object and opacity items of the 3-D View popup.
// Both ResetPlotToolbars and the PlotToolbarFrame constructor call this.
void AddPlotKeys(KToolBarSet& set) {
    set.AddKey(33100, Qt::Key_PageUp, false, false, false);
    set.AddKey(33101, Qt::Key_PageDown, false, false, false);
    set.AddKey(33102, Qt::Key_Delete, false, false, false);
    set.AddKey(33094, Qt::Key_Insert, false, false, false);
    set.AddKey(33106, Qt::Key_Home, false, false, false);
    set.AddKey(33107, Qt::Key_End, false, false, false);
    set.AddKey(505, Qt::Key_M, false, true, false);
}

PlotToolbarFrame::PlotToolbarFrame(views::PlotFrame* plot)
    : KToolBarFrameMessClass(kPlotToolBarKind), plot_(plot) {
    setCentralWidget(plot);
    setWindowTitle(plot->windowTitle());
    // The filter lets the frame's title follow the plot's; the line above copies it only once.
    plot->installEventFilter(this);
    // A set read back from the toolbar layout has its bars but not yet the kind's keys.
    if (KToolBarSet* set = Set()) AddPlotKeys(*set);
}

// The event goes on to the base class in any case, so watching the title takes nothing away from
// the plot.
bool PlotToolbarFrame::eventFilter(QObject* watched, QEvent* event) {
    if (watched == plot_ && event->type() == QEvent::WindowTitleChange) setWindowTitle(plot_->windowTitle());
    return KToolBarFrameMessClass::eventFilter(watched, event);
}

// The plot is asked first. If it refuses to close, the event is ignored and the base class never
// sees it, so the frame stays open around its plot.
void PlotToolbarFrame::closeEvent(QCloseEvent* event) {
    // The plot takes its own programs with it when it closes.
    if (plot_ && !plot_->close()) {
        event->ignore();
        return;
    }
    KToolBarFrameMessClass::closeEvent(event);
}

namespace {

// Without a main frame there are no calculations to wait for, so the answer is false.
bool Busy() {
    CMainFrame* main = GetMainFrame();
    return main && main->Calculations().IsBusy();
}

} // namespace

namespace {
constexpr int kPrintPreviewId = 32799;

// Id 0 is refused before the search, so an entry that only marks a separator can never pass for a
// test.
bool IsStatisticsCommand(int id) {
    return id != 0 && std::find(std::begin(kStatisticsMenu), std::end(kStatisticsMenu), id) != std::end(kStatisticsMenu);
}
} // namespace

// True means the command is dealt with, also when it was refused because of a running calculation
// or an empty subset. False comes back only when RunPlotCommand does not take the id. The frame's
// own commands come first, then the tests, then the plot's commands.
bool PlotToolbarFrame::OnFrameCommand(int id) {
    // File > Print Preview: the page Print Image prints.
    if (id == kPrintPreviewId) {
        if (!Busy()) views::PlotPrintPreview(*plot_, this).Exec();
        return true;
    }
    if (id == 643) {
        // The standard layout is restored first, and the plot is attached to the bars afterwards.
        ResetToolBars();
        AttachPlotBars(plot_);
        return true;
    }
    // Main View (Ctrl+M): the data-matrix window of the plotted subset.
    if (id == 505 || id == 33087) {
        CMainFrame* main = GetMainFrame();
        if (!main || plot_->Subset().IsEmpty()) return true;
        session::KSubsetAccess subset = plot_->Subset();
        OpenView(*main, Dendrogram::kTypeId, subset, main->GetSession().CurrentLayerVariable(), true);
        return true;
    }
    // The tests run on the plot's profiles; none of them while a calculation runs.
    if (IsStatisticsCommand(id)) {
        if (StatisticsCommandEnabled(id, plot_->GetSession())) OnStatisticsCommand(*plot_, id);
        return true;
    }
    // A rule that is not `ruled` has no say, so such an id goes on to RunPlotCommand.
    const views::PlotCommandState rule = views::PlotCommandUpdate(*plot_, id, Busy());
    if (rule.ruled && !rule.enabled) return true; // a disabled item does nothing, also through its key
    // Placed after the rule check, so the wizard does not start while its command is disabled.
    if (id == 846) {
        if (CMainFrame* main = GetMainFrame()) RunPlotStatisticsWizard(*main, *plot_);
        return true;
    }
    if (!views::RunPlotCommand(*plot_, id)) return false;
    // A change of plot kind may cross between 2-D and 3-D, which needs the other View popup and
    // the 3-D bar shown or hidden. This runs after RunPlotCommand because SwitchViewMenu reads the
    // new kind from the plot.
    if (id >= views::PlotFrame::kFirstKindCommand && id <= views::PlotFrame::k3DCommand) SwitchViewMenu();
    return true;
}

// Takes the ids in the same order as OnFrameCommand and under matching conditions, so that an item
// is grey when its command would do nothing. A condition changed in one must be changed in the
// other.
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
    const views::PlotCommandState rule = views::PlotCommandUpdate(*plot_, id, Busy());
    // Without a rule the action is left untouched.
    if (!rule.ruled) return false;
    action.setEnabled(rule.enabled);
    // Checkable is set first, because a check mark belongs only to a checkable action.
    action.setCheckable(rule.checkable);
    if (rule.checkable) action.setChecked(rule.checked);
    return true;
}

void PlotToolbarFrame::ResetToolBars() {
    if (KToolBarSet* set = Set()) ResetPlotToolbars(*set, plot_->Kind() == views::PlotFrame::k3D);
}

// Brings the View popup and the 3-D bar into line with the plot's present kind. Calling it when
// nothing has changed is harmless to the menu, since the popup is exchanged only when its form
// differs.
void PlotToolbarFrame::SwitchViewMenu() {
    KToolBarSet* set = Set();
    CMainFrame* main = GetMainFrame();
    if (!set || !set->Menu() || !main) return;
    QMenuBar& menu = *set->Menu();
    const bool in3D = plot_->Kind() == views::PlotFrame::k3D;
    QAction* current = nullptr;
    for (QAction* a : menu.actions())
        if (a->menu() && a->text() == kPlotViewPopup) current = a;
    // A popup that was never exchanged has no "in3D" property. The missing value reads as false,
    // which fits the 2-D form the menu starts with. A View popup that is not found at all is also
    // built here.
    if (!current || current->property("in3D").toBool() != in3D) {
        // BuildMenuBar makes a whole bar for this one popup, and only its first action is moved
        // over. value(0) gives null for an empty bar, where an index would be out of range.
        QMenuBar* holder = main->BuildMenuBar({PlotViewPopup(in3D)});
        QAction* fresh = holder->actions().value(0);
        if (!fresh) return;
        fresh->setProperty("in3D", in3D);
        // The new popup goes in front of the subset popup. If that is not found, `before` stays
        // null and insertAction adds at the end.
        QAction* before = nullptr;
        for (QAction* a : menu.actions())
            if (a->menu() && a->text() == kPlotSubsetPopup) before = a;
        if (current) {
            menu.removeAction(current);
            // The old menu must outlive this call, as the command being handled may come from one
            // of its own items; deleteLater waits for the event loop.
            current->menu()->deleteLater();
        }
        menu.insertAction(before, fresh);
        main->ShowMenuOf(set);
    }
    // The 3-D bar shows for the active plot window only; another's mode only marks it to be shown.
    const bool active =
        SubWindow() && SubWindow()->mdiArea() && SubWindow()->mdiArea()->activeSubWindow() == SubWindow();
    // A 3-D plot in a window that is not active marks the bar only while the set itself is
    // inactive. If the set is active, another plot window is using it and the bar stays as it is.
    if (in3D && !active) {
        if (!set->IsActive()) set->AddToRebar(6, false, true);
    } else if (in3D) {
        set->ShowBar(6);
    } else {
        set->HideBar(6);
    }
}

// Accepts a subwindow that holds a PlotToolbarFrame or a bare PlotFrame. Null, another kind of
// window or another content gives null.
views::PlotFrame* PlotInSubWindow(const QWidget* sub) {
    const auto* mdi = qobject_cast<const QMdiSubWindow*>(sub);
    QWidget* w = mdi ? mdi->widget() : nullptr;
    if (auto* frame = dynamic_cast<PlotToolbarFrame*>(w)) return &frame->Plot();
    return dynamic_cast<views::PlotFrame*>(w);
}

} // namespace frame
