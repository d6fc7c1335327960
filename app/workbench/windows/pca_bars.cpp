// The PCA kind's menu and bars are shared by every PCA window; the active window is the one the menu, the
// bars and the docking bars reach.
#include "app/workbench/windows/pca_bars.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QIcon>
#include <QStatusBar>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QToolBar>
#include <QVBoxLayout>

#include "analysis/multivariate/pca.h"
#include "analysis/multivariate/ui/pca_component_dlg.h"
#include "analysis/multivariate/ui/pca_frame.h"
#include "app/workbench/windows/analysis_windows.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/windows/child_windows.h"
#include "app/workbench/windows/kind_bars.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/frame/startup_registrations.h"
#include "app/workbench/frame/toolbar_set.h"
#include "dialogs/curve_list_box.h"
#include "script/core/error.h"
#include "script/core/variable_record.h"
#include "session/session.h"
#include "session/subset_layer.h"
#include "views/matrix/subset_navigator.h"

namespace frame {

namespace {

// Defines the menu, bars and key that the PCA windows share, and the child frame that fits them to
// the window in use. Definitions are built at first use and kept, while the live widgets are
// reached through one shared record of weak pointers. On activation the child frame switches the
// View popup between its 2D and 3D forms, fills the layer box, passes layer and subset to the host
// and then refreshes the window. A separate refresh points the docking bars at a given window or,
// except for the subset navigator, at none. The profile list works both ways: it shows the
// window's profiles and sends selections and menu commands back.
MenuItemDef MakePcaViewPopup(bool in3D) {
    if (!in3D)
        return MenuPopup(
            "&View",
            {MenuCommand(251, "Use Component as x-Axis"), MenuCommand(252, "Use Component as y-Axis"),
             MenuSeparator(), MenuCommand(262, "Preserve Aspect Ratio"),
             MenuCommand(33041, "Show Row Labels"), MenuCommand(212, "Show Column Labels"),
             MenuCommand(559, "Show Error Bars"), MenuCommand(528, "&Show Profiles"), MenuSeparator(),
             MenuCommand(33035, "Zoom in / Zoom out"), MenuCommand(33116, "Lasso Tool"), MenuSeparator(),
             MenuCommand(560, "3D View\tF3"), MenuSeparator(), MenuCommand(541, "Main View\tCtrl M")});
    // The 3D form adds the z-axis, object styles and sizes, fading, grid and background, and
    // leaves out the labels, the 2D zoom and the lasso.
    return MenuPopup(
        "&View",
        MenuItems({{MenuCommand(251, "Use Component as x-Axis"), MenuCommand(252, "Use Component as y-Axis"),
                    MenuCommand(253, "Use Component as z-Axis"), MenuSeparator(),
                    MenuCommand(262, "Preserve Aspect Ratio"), MenuCommand(559, "Show Error Bars"),
                    MenuCommand(528, "&Show Profiles"), MenuSeparator(), MenuCommand(560, "3D View\tF3"),
                    MenuSeparator()},
                   ThreeDStyleItems(),
                   {MenuSeparator()},
                   ThreeDSizeItems(""),
                   {MenuSeparator(), MenuCommand(483, "Fade with Distance"),
                    MenuCommand(569, "Background Grid"), MenuCommand(576, "Black Background"),
                    MenuSeparator(), MenuCommand(541, "Main View\tCtrl M")}}));
}

MenuDef MakePcaMenu() {
    MenuDef menu;
    const auto take = [&menu](const char* text) { return TakeSessionPopup(menu, text); };
    // If the session menu has no File popup, the image and export commands are left out and the
    // rest of the menu is built as usual.
    if (MenuItemDef* file = take("File")) {
        // The window's pictures and coordinates go before the end of the File menu.
        std::vector<MenuItemDef> own{MenuSeparator(),
                                     MenuCommand(33031, "Print Image (_GENES_)"),
                                     MenuCommand(110, "Print Image (_CHARS_)"),
                                     MenuCommand(33039, "Copy Image to Clipboard (_GENES_)..."),
                                     MenuCommand(104, "Copy Image to Clipboard (_CHARS_)..."),
                                     MenuPopup("Export", {MenuCommand(105, "_GENE_ Coordinates"),
                                                          MenuCommand(106, "_CHAR_ Coordinates")})};
        // The list begins with a separator of its own, which divides it from the group above once
        // it stands before the menu's last group.
        InsertBeforeLastGroup(*file, own);
    }
    take("&Edit");
    // The menu starts with the 2D popup; SwitchViewMenu puts in the one that fits when a window is
    // activated.
    menu.push_back(MakePcaViewPopup(false));
    take("&Subset");
    take("&Layer");
    take("Groups");
    // The axis commands carry the same numbers as in the View popup, so both places lead to the
    // same commands. The z-axis is offered here in 2D as well.
    menu.push_back(
        MenuPopup("&Components",
                  {MenuCommand(251, "Use Component as x-Axis"), MenuCommand(252, "Use Component as y-Axis"),
                   MenuCommand(253, "Use Component as z-Axis"), MenuSeparator(),
                   MenuCommand(33032, "Selection from _GENE_ Component..."),
                   MenuCommand(33033, "Selection from _CHAR_ Component..."), MenuSeparator(),
                   MenuPopup("_GENE_ Component to Profile",
                             {MenuCommand(549, "In Main View"), MenuCommand(551, "In Plot View"),
                              MenuCommand(552, "In Stored Profiles")}),
                   MenuPopup("_CHAR_ Component to Profile",
                             {MenuCommand(781, "In Main View"), MenuCommand(782, "In Plot View"),
                              MenuCommand(783, "In Stored Profiles")}),
                   MenuSeparator(), MenuCommand(301, "Arrange _GENES_ by Component"),
                   MenuCommand(424, "Arrange _CHARS_ by Component")}));
    take("&Analysis");
    take("&Classification");
    menu.push_back(MenuPopup(
        "&Profiles",
        {MenuCommand(725, "Add New Profile..."), MenuCommand(846, "Statistics Wizard..."), MenuSeparator(),
         MenuCommand(205, "&Plot Selection"), MenuCommand(206, "Plot &Averaged Selection"), MenuSeparator(),
         MenuCommand(536, "&Edit Profile Set..."),
         MenuPopup("Stored Profiles", {MenuCommand(33072, "Add Selected Profile"),
                                       MenuCommand(33071, "Show..."), MenuCommand(535, "Edit...")}),
         MenuSeparator(), MenuCommand(774, "Plot &Wizard...")}));
    take("Scri&pt");
    take("&Window");
    return menu;
}

const std::vector<KindButtonBar>& PcaButtonBars() {
    // Bar 1 and the 3D bar are this kind's own. The 3D bar's number 6 must agree with the entry in
    // ResetPcaToolbars that follows the window's 3D state.
    static const std::vector<KindButtonBar> bars = WithSessionButtonBars(
        {
            {1, {33039, 33031, 0, 33032, 33033, 0, 33116, 33041, 33035, 0, 560}, {}},
            ThreeDButtonBar(6),
        },
        2, 7, 13);
    return bars;
}

// Pairs a command number with a picture name. A number here must match the one in the bar
// definitions, or the button gets no picture from this table.
const std::vector<KindPicture> kPcaPictures = {{33039, "pca-copy-image"},  {33031, "pca-print-image"},
                                               {33032, "pca-select-rows"}, {33033, "pca-select-columns"},
                                               {33116, "pca-lasso"},       {33041, "pca-labels"},
                                               {33035, "pca-zoom"},        {560, "pca-3d-view"}};
// Kept apart from the PCA pictures so that GiveThreeDPictures can hand them out alone.
const std::vector<KindPicture> kThreeDPictures = {{33100, "3d-zoom-in"},
                                                  {33101, "3d-zoom-out"},
                                                  {33102, "3d-shrink-objects"},
                                                  {33094, "3d-enlarge-objects"},
                                                  {33096, "3d-pixel"},
                                                  {33097, "3d-smooth-pixel"},
                                                  {33098, "3d-diamond"},
                                                  {33099, "3d-sphere"},
                                                  {483, "3d-fade"},
                                                  {569, "3d-grid"}};

// The "Profiles" bar: the active window's profiles; its menu deletes, edits and stores them.
class PcaCurveControlBar : public XmlStreamControlBar {
public:
    explicit PcaCurveControlBar(QWidget* parent) : XmlStreamControlBar("Profiles", parent) {
        setObjectName("264");
        list_ = new CurveListBox(this);
        list_->setObjectName("1034");
        list_->setContextMenuPolicy(Qt::DefaultContextMenu);
        // The filter sees the list's context-menu events before the list does, and eventFilter
        // below answers them with the profile menu.
        list_->installEventFilter(this);
        setWidget(list_);
        connect(list_, &QListWidget::currentRowChanged, this, [this] {
            // While Refresh rebuilds the list, the current row changes too. Without the flag those
            // changes would be written back to the window as selections the user never made.
            if (frame_ && !filling_) frame_->SetSelectedProfile(list_->GetSelectedItem());
        });
        connect(list_, &CurveListBox::DeleteProfile, this, [this](session::CurveItem* item) {
            if (frame_ && item) frame_->DeleteProfile(*item);
        });
    }
    // With null the list is emptied and the bar is left without a window, so later selections and
    // deletions go nowhere.
    void Refresh(PCAFrame* frame) {
        frame_ = frame;
        filling_ = true;
        list_->clear();
        if (frame) {
            list_->SetList(frame->Profiles());
            // Clearing the list lost its selection, so it is restored from the window, which holds
            // the selected profile. The flag must still be set at this point.
            if (frame->SelectedProfile()) list_->SelectItem(frame->SelectedProfile());
        }
        filling_ = false;
        list_->viewport()->update();
    }
    CurveListBox* List() const { return list_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // With no window attached, the event takes the base class's path instead of opening a
        // menu.
        if (watched == list_ && event->type() == QEvent::ContextMenu && frame_) {
            auto* menuEvent = static_cast<QContextMenuEvent*>(event);
            QListWidgetItem* item = list_->itemAt(menuEvent->pos());
            // Outside every item there is no menu.
            if (!item) return true;
            list_->setCurrentItem(item);
            session::CurveItem* profile = list_->GetSelectedItem();
            if (!profile) return true;
            // Making the item current reports the profile only when the row changes. A click on
            // the row that was already current gives no signal, so the profile is set here
            // directly; the store command works on the window's selected profile.
            frame_->SetSelectedProfile(profile);
            QMenu menu(list_);
            QAction* remove = menu.addAction(tr("Delete Profile"));
            QAction* edit = menu.addAction(tr("Edit Profile"));
            menu.addSeparator();
            QAction* store = menu.addAction(tr("Store Profile"));
            remove->setObjectName("10013");
            edit->setObjectName("10026");
            store->setObjectName("10027");
            QAction* chosen = menu.exec(menuEvent->globalPos());
            // The command may end the window or point the bar at another one. This separate weak
            // pointer keeps hold of the window the command ran on and turns null if that is
            // destroyed.
            QPointer<PCAFrame> frame(frame_);
            if (chosen == remove)
                frame_->DeleteProfile(*profile);
            else if (chosen == edit)
                frame_->EditProfileSet();
            else if (chosen == store)
                frame_->StoreSelectedProfile();
            // The list is filled again even when the menu was left without a choice; after a
            // deletion this is what removes the row.
            if (frame) Refresh(frame);
            // Returning true ends the handling of the event, so the list does not act on it as
            // well.
            return true;
        }
        return XmlStreamControlBar::eventFilter(watched, event);
    }

private:
    CurveListBox* list_;
    // Weak, because the bar is shared and can outlast the window it shows.
    QPointer<PCAFrame> frame_;
    // True only while Refresh fills the list; the row handler ignores changes during that time.
    bool filling_ = false;
};

// The shared docking bars, through which every PCA window reaches them.
struct SharedPcaBars {
    QPointer<ContentControlBar> components, histogram;
    // Held by its own class, since its Refresh is called directly; the components and histogram
    // bars are generic holders whose content has to be cast first.
    QPointer<PcaCurveControlBar> profiles;
    QPointer<SubsetNavControlBar> subsets;
    QPointer<QComboBox> layerBox;
};
SharedPcaBars& SharedPca() {
    static SharedPcaBars bars;
    return bars;
}

} // namespace

const MenuDef& PcaMenu() {
    static const MenuDef menu = MakePcaMenu();
    return menu;
}

// Both forms are built once and kept, so switching between 2D and 3D picks a finished popup, and a
// reference to either stays valid.
const MenuItemDef& PcaViewPopup(bool in3D) {
    static const MenuItemDef popup2D = MakePcaViewPopup(false);
    static const MenuItemDef popup3D = MakePcaViewPopup(true);
    return in3D ? popup3D : popup2D;
}

ComponentDlg* PcaComponents() {
    // Null when the bar is not there or holds something else, so callers test the result before
    // use; the histogram accessor below follows the same rule.
    return SharedPca().components ? dynamic_cast<ComponentDlg*>(SharedPca().components->Content()) : nullptr;
}

PcaHistogram* PcaHistogramBar() {
    return SharedPca().histogram ? dynamic_cast<PcaHistogram*>(SharedPca().histogram->Content()) : nullptr;
}

// The window may be null: the components, histogram and profile bars are then refreshed with no
// window, while the subset navigator keeps what it last showed.
void RefreshPcaBars(CMainFrame& main, PCAFrame* frame) {
    if (ComponentDlg* components = PcaComponents()) components->SetFrame(frame);
    if (PcaHistogram* histogram = PcaHistogramBar()) histogram->Update(frame);
    if (SharedPca().profiles) SharedPca().profiles->Refresh(frame);
    if (SharedPca().subsets && frame && !frame->Subset().IsEmpty()) {
        views::SubsetNavigateDlg& navigator = SharedPca().subsets->Navigator();
        // The kind is set before the refresh, so that the navigator is filled for PCA windows and
        // not for a kind set earlier.
        navigator.SetKind(PCAFrame::kViewKind);
        navigator.Refresh(&frame->Subset(), SharedPca().subsets->NavigatorOwner(), frame->Rows());
    }
    (void)main;
}

std::vector<MenuItemDef> ThreeDStyleItems() {
    return {MenuCommand(33096, "Pixel"), MenuCommand(33097, "Smooth Pixel"), MenuCommand(33098, "Diamond"),
            MenuCommand(33099, "Sphere")};
}

std::vector<MenuItemDef> ThreeDSizeItems(const std::string& opacityOf) {
    // The text is placed between two words and must bring its own trailing space: an empty one
    // gives "Increase Opacity", while "Object " gives "Increase Object Opacity". What follows the
    // tab is the key shown beside the command.
    const std::string more = "Increase " + opacityOf + "Opacity\tHome",
                      less = "Decrease " + opacityOf + "Opacity\tEnd";
    return {MenuCommand(33100, "Zoom in \tPgUp"),     MenuCommand(33101, "Zoom out \tPgDw"),
            MenuCommand(33102, "Shrink Object\tDel"), MenuCommand(33094, "Enlarge Object\tIns"),
            MenuCommand(33106, more.c_str()),         MenuCommand(33107, less.c_str())};
}

void GiveThreeDPictures(CMainFrame& main) {
    GiveKindPictures(main, kThreeDPictures);
}

const KindBars& PcaBars() {
    // Built at the first call. The docking bars are paired with their slots in the shared record,
    // which the accessors and RefreshPcaBars read.
    static const KindBars bars{kPcaToolBarKind,
                               kPcaBarCount,
                               PcaButtonBars(),
                               {ContentBar<ComponentDlg>(3, "Components", 265, SharedPca().components),
                                ContentBar<PcaHistogram>(4, "Histogram (x-axis)", 265, SharedPca().histogram),
                                DockedBar<PcaCurveControlBar>(5, "Profiles", SharedPca().profiles),
                                SubsetsBar(12, SharedPca().subsets, PCAFrame::kViewKind)},
                               [](CMainFrame& main, int) {
                                   // The bar's index is not used: the pictures of both tables are
                                   // handed out whichever bar the call is for.
                                   GiveKindPictures(main, kPcaPictures);
                                   GiveThreeDPictures(main);
                               },
                               [](QToolBar& bar, int index) {
                                   // The layer box stands first, in place of button 33043.
                                   if (index == 1)
                                       SharedPca().layerBox = InsertLayerBox(
                                           bar, QObject::tr("The layer whose result the window shows"),
                                           [](script::VariableRecord& layer) {
                                               // The target window is looked up when the choice is
                                               // made, so one box serves all PCA windows. If no PCA
                                               // window is active, the choice has no effect.
                                               if (PCAFrame* pca = ActiveWindowOf<PcaToolbarFrame>())
                                                   pca->SubsetChanged(&layer);
                                           });
                               },
                               AddPcaKeys};
    return bars;
}

QWidget* CreatePcaBar(QMainWindow& frame, int index) {
    return MakeKindBar(frame, index, PcaBars());
}

// Bar 6 is the only one whose flag depends on the window, so a reset has to be told whether the
// window is in 3D; the other flags and the dock sizes are fixed.
void ResetPcaToolbars(KToolBarSet& set, bool in3D) {
    // Components, then Subsets, Histogram and Profiles down the left dock column.
    const KindBarLayout layout{{{1, true}, {13, true}, {2, true}, {6, in3D}, {7, false},
                                {8, false}, {9, false}, {10, false}, {11, false}, {0, false}},
                               {{12, 260, 180}, {5, 260, 130}, {4, 260, 150}, {3, 260, 0, 460, 120}},
                               {3, 12, 4, 5}};
    ResetKindBars(set, PcaBars(), layout);
}

// Used in two ways: the child frame's constructor calls it for its set, and PcaBars passes it on
// with the bar definitions.
void AddPcaKeys(KToolBarSet& set) {
    set.AddKey(33087, Qt::Key_M, false, true, false);
}

// ---------------------------------------------------------------- the child frame

PcaToolbarFrame::PcaToolbarFrame(PCAFrame* pca) : ResultChildFrame(kPcaToolBarKind, pca) {
    if (KToolBarSet* set = Set()) AddPcaKeys(*set);
}

void PcaToolbarFrame::closeEvent(QCloseEvent* event) {
    // The PCA window is destroyed before the base class handles the closing. If the view is
    // already going, it is not destroyed a second time from here.
    if (!ViewGoing() && window_) window_->Destroy();
    KToolBarFrameMessClass::closeEvent(event);
}

void PcaToolbarFrame::RefreshBars() {
    // The window is passed on even when it is null, which RefreshPcaBars allows for.
    if (CMainFrame* main = GetMainFrame()) RefreshPcaBars(*main, window_);
}

void PcaToolbarFrame::ResetToolBars() {
    // Without a window the set is laid out as for 2D. The layer box is filled afterwards, because
    // the reset can leave a newly made box with no layers in it.
    if (KToolBarSet* set = Set()) ResetPcaToolbars(*set, window_ && window_->In3D());
    FillLayerBox();
}

void PcaToolbarFrame::Activated() {
    if (!window_) return;
    // The menu is shared by all PCA windows and may still have the popup of a window in the other
    // mode, so it is switched at every activation.
    SwitchViewMenu(window_->In3D());
    FillLayerBox();
    // A window without a host skips this step. An empty subset is reported as null, since its
    // variable must not be asked for.
    if (window_->Host())
        window_->Host()->MakeCurrent(window_->LayerVariable(),
                                     window_->Subset().IsEmpty() ? nullptr : window_->Subset().GetVariable());
    // Comes last, so the window redraws after its layer and subset have been passed to the host as
    // the current ones.
    window_->Refresh();
}

void PcaToolbarFrame::SwitchViewMenu(bool in3D) {
    // Only the View popup changes with the mode; the other popups of the menu stay in place.
    SwitchViewPopup(PcaViewPopup(in3D), "&Subset", in3D);
}

void PcaToolbarFrame::FillLayerBox() {
    // Both the shared box and a window are needed; if either is missing, the box keeps its present
    // content.
    if (QComboBox* box = SharedPca().layerBox; box && window_)
        FillAnalysisLayerBox(*box, *window_, PCAFrame::kViewKind);
}

PCAFrame* PcaInSubWindow(const QWidget* sub) {
    return WindowInSubWindow<PcaToolbarFrame>(sub);
}

} // namespace frame
