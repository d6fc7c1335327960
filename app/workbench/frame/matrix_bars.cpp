// The data-matrix windows' toolbar set: which bars exist, the buttons of each in order, the docking
// windows, and the two default arrangements.
#include "app/workbench/frame/matrix_bars.h"

#include <QAction>
#include <QIcon>
#include <QMainWindow>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QComboBox>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <map>
#include <vector>

#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/commands/print_commands.h"
#include "app/workbench/frame/session_bars.h"
#include "app/workbench/frame/startup_registrations.h"
#include "app/workbench/frame/toolbar_dropdowns.h"
#include "app/workbench/frame/toolbar_set.h"
#include "app/workbench/windows/view_opening.h"
#include "script/core/error.h"
#include "script/core/variable_record.h"
#include "script/core/view_kind_registry.h"
#include "session/session.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/info_pane.h"
#include "views/matrix/subset_navigator.h"

using session::KSubsetAccess;

namespace frame {

namespace {

// Button ids of each toolbar in order; 0 is a separator. Commands this build's frame does not have are
// left out, so no bar shows a button without a handler.
struct BarDef {
    // The bar's place in ToolBarNames(0) and the number CreateDataMatrixBar looks it up by.
    // MakeCommandBar passes -1, since its bars are built directly and never looked up here.
    int index;
    std::vector<int> buttons;
    // Ids that get a split button with a drop-down arrow. An id has an effect only when it also
    // stands in `buttons`, because MakeButtonBar tests just the buttons it adds.
    std::vector<int> dropDowns;
};

const std::vector<BarDef>& ButtonBars() {
    // Numbers 0, 9, 10, 11 and 14 to 16 have no row here: CreateDataMatrixBar builds those in its
    // switch, which it reaches only when this table has no match. A command may stand in several
    // bars, as 32799 does in 1 and 4.
    static const std::vector<BarDef> bars{
        {1, {32991, 57603, 32799, 0, 370, 0, 32931, 32930}, {32931, 32930}},
        {2, {32789, 32793, 32786, 32794, 0, 32912, 0, 32942, 32943}, {}},
        {3, {390, 391, 421, 428, 584, 439}, {}},
        {4, {32799, 0, 103, 109, 111, 101, 0, 201, 202, 0, 204, 203, 308, 309}, {}},
        {5, {32954, 805, 32903, 0, 32911}, {}},
        {6, {32961, 33040, 0, 32962, 620}, {32961, 33040, 32962, 620}},
        {7, {774, 0, 206, 205, 846, 0, 33072, 33071}, {}},
        {8, {32913, 0, 32915, 32916, 0, 646, 32938}, {}},
        {12, {390, 33020, 33015, 33016, 33017, 388, 405}, {}},
        {13, {391, 33022, 33025, 33026, 33027, 399}, {}},
    };
    return bars;
}

QPointer<SubsetNavControlBar>& SubsetBar() {
    // The pointer turns null by itself when Qt deletes the bar, so callers test it before use.
    // CreateDataMatrixBar sets it, and a bar created later replaces the earlier one here. The
    // layer and information bars below are kept the same way.
    static QPointer<SubsetNavControlBar> bar;
    return bar;
}
QPointer<LayerBar>& LayerWindow() {
    static QPointer<LayerBar> bar;
    return bar;
}
QPointer<ContentControlBar>& InfoBar() {
    static QPointer<ContentControlBar> bar;
    return bar;
}

// Our own pictures under :/icons, with the desktop theme's name for a standard action where it has one.
struct ButtonPicture {
    int id;
    // The bare file name: GivePicture adds the resource folder and the .svg ending, so "undo"
    // becomes ":/icons/undo.svg".
    const char* icon;
    // Null when the desktop theme is not to be asked and our own picture is used as it is.
    const char* theme;
};
// The table also serves bars made through MakeCommandBar, so it holds ids that no row of
// ButtonBars has, such as 33067. Two commands may share a picture, as 33015 and 33026 do, but each
// id should stand once: GivePicture reads to the end, so a later row would override an earlier
// one.
const ButtonPicture kPictures[] = {
    {32991, "load-session", "document-open"},
    {57603, "save-session", "document-save"},
    {32799, "print-preview", "document-print-preview"},
    {32931, "undo", "edit-undo"},
    {32930, "redo", "edit-redo"},
    {370, "calculation-mode", nullptr},
    {32789, "zoom-in-y", nullptr},
    {32793, "zoom-out-y", nullptr},
    {32786, "zoom-in-x", nullptr},
    {32794, "zoom-out-x", nullptr},
    {32912, "flip", nullptr},
    {32942, "arrange-rows", nullptr},
    {32943, "arrange-columns", nullptr},
    {390, "cluster-rows", nullptr},
    {391, "cluster-columns", nullptr},
    {421, "pca", nullptr},
    {428, "som", nullptr},
    {584, "partitioning", nullptr},
    {439, "pattern-matching", nullptr},
    {32954, "row-query", nullptr},
    {805, "column-query", nullptr},
    {32903, "clear-selection", nullptr},
    {32911, "selection-to-subset", nullptr},
    {32961, "edit-row-groups", nullptr},
    {33040, "rows-to-group", nullptr},
    {32962, "edit-column-groups", nullptr},
    {620, "columns-to-group", nullptr},
    {774, "plot-wizard", nullptr},
    {206, "plot-averaged-selection", nullptr},
    {205, "plot-selection", nullptr},
    {846, "statistics-wizard", nullptr},
    {33072, "store-profile", nullptr},
    {33071, "show-stored-profiles", nullptr},
    {32913, "compose-layer", nullptr},
    {32915, "normalize-rows", nullptr},
    {32916, "normalize-columns", nullptr},
    {646, "impute", nullptr},
    {32938, "clip", nullptr},
    {33020, "branch-to-subset", nullptr},
    {33022, "branch-to-subset", nullptr},
    {33015, "go-left", nullptr},
    {33026, "go-left", nullptr},
    {33016, "go-right", nullptr},
    {33025, "go-right", nullptr},
    {33017, "go-up", nullptr},
    {33027, "go-up", nullptr},
    {388, "swap-branches", nullptr},
    {399, "swap-branches", nullptr},
    {405, "abridge-branch", nullptr},
    {113, "copy-image", nullptr},
    {108, "print-image", nullptr},
    {33067, "plot-zoom", nullptr},
    {33058, "bar-plot", nullptr},
    {33059, "curves-plot", nullptr},
    {33060, "xt-curves-plot", nullptr},
    {33061, "scatter-plot", nullptr},
    {33065, "3d-plot", nullptr},
    {33062, "box-plot", nullptr},
    {33063, "histogram", nullptr},
    {33064, "ma-plot", nullptr},
    {33100, "3d-zoom-in", nullptr},
    {33101, "3d-zoom-out", nullptr},
    {33102, "shrink-objects", nullptr},
    {33094, "enlarge-objects", nullptr},
    {33096, "pixel-points", nullptr},
    {33097, "smooth-pixel-points", nullptr},
    {33098, "diamond-points", nullptr},
    {33099, "sphere-points", nullptr},
    {483, "fade-with-distance", nullptr},
    {569, "background-grid", nullptr},
    {101, "printer-setup", "document-print"},
    {103, "print-page", nullptr},
    {109, "print-all-pages", nullptr},
    {111, "copy-page", nullptr},
    {201, "zoom-in-page", nullptr},
    {202, "zoom-out-page", nullptr},
    {204, "previous-page", nullptr},
    {203, "next-page", nullptr},
    {308, "enlarge-image", nullptr},
    {309, "reduce-image", nullptr},
};

// The tooltips of the buttons that no menu names.
const char* ButtonText(int id) {
    static const std::map<int, const char*> texts{
        {33015, "Go Left"},       {33016, "Go Right"},   {33017, "Go Up"},        {33026, "Go Left"},
        {33025, "Go Right"},      {33027, "Go Up"},      {391, "Cluster Analysis of the Columns..."},
        {113, "Copy Image to Clipboard..."},              {108, "Print Image"},
        {483, "Fade with Distance"},
        {32786, "Zoom in (X)"},   {32789, "Zoom in (Y)"}, {32793, "Zoom out (Y)"}, {32794, "Zoom out (X)"},
    };
    auto it = texts.find(id);
    // An id without an entry gives an empty text, not null, so the caller can convert the result
    // without a test.
    return it == texts.end() ? "" : it->second;
}

void GivePicture(QAction& action, int id) {
    // Actions are shared between menus and bars, so one that already has a picture keeps it,
    // whether it came from an earlier bar or from elsewhere.
    if (!action.icon().isNull()) return;
    for (const ButtonPicture& p : kPictures)
        if (p.id == id) {
            QIcon icon(QString(":/icons/%1.svg").arg(p.icon));
            // Our own picture is handed over as the fallback, so the button still has one when the
            // theme lacks the name.
            if (p.theme) icon = QIcon::fromTheme(p.theme, icon);
            action.setIcon(icon);
        }
}

QToolBar* MakeButtonBar(QMainWindow& frame, const std::string& name, const BarDef& def) {
    QToolBar* bar = MakeEmptyBar(frame, name);
    bar->setMovable(true);
    // The commands come from CMainFrame. For any other main window this is null, no action is
    // found and the bar stays empty.
    auto* main = dynamic_cast<CMainFrame*>(&frame);
    bool pendingSeparator = false;
    for (int id : def.buttons) {
        if (id == 0) {
            // A separator is only remembered here and added once a further button really follows.
            // So none stands at the start or the end, and two never meet: if 370 in bar 1 gave no
            // action, the zeros on both sides of it would leave a single separator between 32799
            // and 32931.
            pendingSeparator = !bar->actions().isEmpty();
            continue;
        }
        QAction* action = nullptr;
        if (main)
            for (QAction* a : main->ActionsOf(id))
                if (!a->property("accelerator").toBool()) {
                    // The first action not marked as an accelerator is taken, so the button shares
                    // the menu item's action and with it the text, the enabled state and the check
                    // mark.
                    action = a;
                    break;
                }
        // A button without a menu item gets an action of its own, ruled and routed as the menus' are.
        if (!action && main) action = main->ButtonAction(id, QString::fromUtf8(ButtonText(id)));
        if (!action) continue;
        if (pendingSeparator) bar->addSeparator();
        pendingSeparator = false;
        GivePicture(*action, id);
        bar->addAction(action);
        if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action))) {
            // The command id as object name lets the button be found again by its command,
            // whatever its text.
            button->setObjectName(QString::number(id));
            if (std::find(def.dropDowns.begin(), def.dropDowns.end(), id) != def.dropDowns.end())
                button->setPopupMode(QToolButton::MenuButtonPopup);
        }
    }
    // This comes after the loop because the buttons must exist and carry their names and popup
    // modes before menus can be attached to them.
    if (main) InstallDropDowns(*main, *bar);
    return bar;
}

// The data-matrix window in front of the frame, or null.
views::KDendrFrame* ActiveMatrixWindow(CMainFrame& frame) {
    QMdiArea* mdi = frame.MdiClient();
    // Without an MDI area or an active child a null goes in, and MatrixInSubWindow answers null
    // for it, as it does for a window of another kind.
    return MatrixInSubWindow(mdi ? mdi->activeSubWindow() : nullptr);
}

std::string KindName(int kind) {
    const std::optional<ViewKindRecord> record = ViewKindRegistry::Instance().Find(kind);
    return record ? record->name : std::string();
}

} // namespace

MatrixToolbarFrame::MatrixToolbarFrame(views::KDendrFrame* matrix) : KToolBarFrameMessClass(0), matrix_(matrix) {
    SetView(matrix);
    OpenAtNewChildSize();
}

views::KDendrFrame& MatrixToolbarFrame::Matrix() const {
    // For callers that know the view is there, as nothing is tested. MatrixOrNull is the one to
    // ask while windows are closing.
    return *matrix_;
}
views::KDendrFrame* MatrixToolbarFrame::MatrixOrNull() const {
    // A view being deleted is no longer a matrix window, though its window still shows until it closes.
    return ViewGoing() ? nullptr : matrix_.data();
}

void MatrixToolbarFrame::Activated() {
    CMainFrame* main = GetMainFrame();
    views::KDendrFrame* matrix = MatrixOrNull();
    if (!matrix) return;
    const KSubsetAccess& subset = matrix->ShownSubset();
    // The session is told only of a real change: when the window's subset is the current one
    // already, or is empty, the current subset stays as it is.
    if (main && !subset.IsEmpty() && subset.GetVariable() != main->GetSession().CurrentSubsetVariable())
        NoteCurrentSubset(*main, subset.GetVariable());
    // The window in front brings its layer back as the current one, so that the Layer Window and the
    // layer commands mean the layer it shows.
    if (main && matrix->ShownLayer() && matrix->LayerVariable() != main->Graphics().LayerRecord())
        NoteCurrentLayer(*main, matrix->LayerVariable());
}

void MatrixToolbarFrame::Deactivated() {
    views::KDendrFrame* matrix = MatrixOrNull();
    // A window does not stay in print preview once another comes to the front. A view that is
    // being deleted gives null here and is not asked about its preview.
    if (CMainFrame* main = GetMainFrame(); main && matrix && matrix->InPrintPreview()) LeavePrintPreview(*main);
}

void MatrixToolbarFrame::WriteState(XmlWriter& writer) const {
    // The window's part comes first and the matrix's second, and ReadState reads them in that
    // order, so both must change together. When the view is gone only the window's part is
    // written.
    WriteWindowState(writer);
    if (matrix_) matrix_->WriteState(writer);
}

bool MatrixToolbarFrame::ReadState(XmlReader& reader) {
    // The answer for the caller comes from the window's part alone. It is kept while the matrix
    // reads its own part and is then refreshed to show what was read.
    const bool focus = ReadWindowState(reader);
    if (!matrix_) return focus;
    matrix_->ReadState(reader);
    matrix_->Refresh();
    return focus;
}

views::KDendrFrame* MatrixInSubWindow(const QWidget* sub) {
    // Each cast gives null for a null or for another type, so any widget may be passed, and a null
    // result just means that it is no matrix window.
    auto* child = qobject_cast<const QMdiSubWindow*>(sub);
    auto* window = child ? qobject_cast<MatrixToolbarFrame*>(child->widget()) : nullptr;
    return window ? window->MatrixOrNull() : nullptr;
}

// Carries the navigator's requests to the frame's functions, so the navigator needs to know
// nothing of the frame. The frame is null when the bar was made for another main window: then the
// requests do nothing, IsBusy says false and LayerCount says 0.
class SubsetNavControlBar::Owner : public views::SubsetNavigatorOwner {
public:
    explicit Owner(CMainFrame* frame) : frame_(frame) {}
    bool IsBusy() const override { return frame_ && frame_->Calculations().IsBusy(); }
    int LayerCount() const override {
        if (!frame_) return 0;
        int n = 0;
        // The session's list can hold empty places, which are not layers and are not counted.
        for (const auto& layer : frame_->GetSession().Layers())
            if (layer) ++n;
        return n;
    }
    void ActivateView(const KSubsetAccess& subset, int kind, bool direction) override {
        KSubsetAccess s = subset;
        if (frame_) frame::ActivateView(*frame_, s, kind, direction);
    }
    void SetCurrentVariable(script::VariableRecord* v) override {
        if (frame_) NoteCurrentSubset(*frame_, v);
    }
    // The subset becomes current and its data-matrix window comes to the front (the status bar says
    // "Current subset: " with its name and size).
    void SelectSubset(const KSubsetAccess& subset) override {
        if (frame_) frame::SelectSubset(*frame_, subset);
    }
    // The navigator's tree is the frame's subset tree: its notices go to the frame's handlers.
    void SelectionCleared(script::VariableRecord* previous) override {
        if (frame_) OnSubsetTreeSelChanged(*frame_, nullptr, previous);
    }
    void EndLabelEdit(script::VariableRecord& subset, const std::string& text) override {
        if (frame_) OnSubsetTreeEndLabelEdit(*frame_, subset, text);
    }
    void ShowInInfoPane(script::VariableRecord* v) override {
        if (frame_ && v) ShowInformation(*frame_, v->name);
    }

private:
    CMainFrame* frame_;
};

ContentControlBar::ContentControlBar(const QString& title, int id, QWidget* parent)
    : XmlStreamControlBar(title, parent) {
    setObjectName(QString::number(id));
    // An empty placeholder until SetContent is called. InformationPane finds no information pane
    // in it and makes one on first use.
    setWidget(new QWidget(this));
}

void ContentControlBar::SetContent(QWidget* content) {
    // The old widget must be fetched before setWidget, which takes it out without deleting it. It
    // is deleted from the event loop, so that a call still running inside it can return first.
    QWidget* old = widget();
    setWidget(content);
    if (old && old != content) old->deleteLater();
}

SubsetNavControlBar::SubsetNavControlBar(CMainFrame* frame, QWidget* parent)
    : XmlStreamControlBar("Subsets", parent), owner_(std::make_unique<Owner>(frame)) {
    setObjectName(QString::number(kBarId));
    setAllowedAreas(Qt::AllDockWidgetAreas);
    // The number of kinds is taken once, here, so view kinds must be registered before the bar is
    // made. Their names are asked for through KindName, which gives an empty name for an unknown
    // kind.
    dlg_ = new views::SubsetNavigateDlg(
        views::NavigatorKinds{ViewKindRegistry::Instance().Count(), &KindName}, this);
    // Picking a subset opens or activates its data-matrix window.
    dlg_->SetKind(0);
    setWidget(dlg_);
}

// Defined here and not in the header because the owner's destruction needs the complete Owner
// class, which only this file has.
SubsetNavControlBar::~SubsetNavControlBar() = default;

views::SubsetNavigatorOwner* SubsetNavControlBar::NavigatorOwner() const {
    return owner_.get();
}

QToolBar* MakeCommandBar(QMainWindow& frame, const std::string& name, const std::vector<int>& buttons,
                         const std::vector<int>& dropDowns) {
    return MakeButtonBar(frame, name, BarDef{-1, buttons, dropDowns});
}

QToolBar* MakeEmptyBar(QMainWindow& frame, const std::string& name) {
    auto* bar = new QToolBar(QString::fromStdString(name), &frame);
    bar->setObjectName(QString::fromStdString(name));
    bar->setIconSize(QSize(20, 20));
    return bar;
}

QComboBox* InsertLayerBox(QToolBar& bar, const QString& tip, std::function<void(script::VariableRecord&)> show) {
    auto* box = new QComboBox(&bar);
    box->setObjectName("33043");
    box->setFixedWidth(150);
    box->setMaxVisibleItems(12);
    box->setToolTip(tip);
    // The box goes before the first button with a separator after it. On an empty bar `first` is
    // null: the box is then simply appended and needs no separator.
    QAction* first = bar.actions().value(0);
    bar.insertWidget(first, box);
    if (first) bar.insertSeparator(first);
    // `activated` comes only from the user's choice, not from setting the index in code, so
    // filling the box or selecting a layer in it does not call `show`. The box is also the context
    // object, so the connection ends with it.
    QObject::connect(box, QOverload<int>::of(&QComboBox::activated), box, [box, show = std::move(show)](int i) {
        if (i < 0) return;
        // The item data holds the record's address as an integer, so whoever fills the box must
        // refill it when layers come or go.
        auto* layer = reinterpret_cast<script::VariableRecord*>(box->itemData(i).value<quintptr>());
        try {
            // A record can remain while its content is gone. That is raised as an error and told
            // in the status bar for five seconds like a failure of `show`, since no exception may
            // leave a slot into Qt's event loop.
            if (!layer || !layer->content.value) throw KError("Accessing undefined reference!");
            show(*layer);
        } catch (const std::exception& e) {
            if (CMainFrame* m = GetMainFrame()) m->statusBar()->showMessage(QString::fromStdString(e.what()), 5000);
        }
    });
    return box;
}

QWidget* CreateDataMatrixBar(QMainWindow& frame, int index) {
    const std::vector<std::string>& names = ToolBarNames(0);
    // The number must fit both the fixed count and the list of names, which is indexed with it
    // below. Otherwise there is no bar and the caller gets null.
    if (index < 0 || index >= kDataMatrixBarCount || index >= static_cast<int>(names.size())) return nullptr;
    const QString name = QString::fromStdString(names[static_cast<std::size_t>(index)]);
    for (const BarDef& def : ButtonBars())
        if (def.index == index) return MakeButtonBar(frame, names[static_cast<std::size_t>(index)], def);
    switch (index) {
    case 0: return MakeEmptyBar(frame, names[static_cast<std::size_t>(index)]);
    case 9: {
        auto* bar = new SubsetNavControlBar(dynamic_cast<CMainFrame*>(&frame), &frame);
        SubsetBar() = bar;
        return bar;
    }
    case 10: {
        // The session's layers; picking one makes it current, an edited name renames it.
        auto* bar = new LayerBar(&frame);
        bar->setWindowTitle(name);
        if (auto* main = dynamic_cast<CMainFrame*>(&frame)) ConnectSessionBars(*main, bar);
        LayerWindow() = bar;
        return bar;
    }
    case 11: {
        // The id becomes the dock's object name: 59400 + 11 gives "59411".
        auto* bar = new ContentControlBar(name, 59400 + index, &frame);
        InfoBar() = bar;
        return bar;
    }
    case 14:
        return new PrintPagesControlBar(&frame);
    case 15:
        return new PrintXObjectsControlBar(true, &frame);
    case 16:
        return new PrintYObjectsControlBar(&frame);
    default:
        return nullptr;
    }
}

namespace {

void Define(KToolBarSet& set) {
    const std::vector<std::string>& names = ToolBarNames(0);
    set.Define(kDataMatrixBarCount, names, CreateDataMatrixBar);
}

void SetDockSize(KToolBarSet& set, int i, int width, int height) {
    // Only docking windows have a dock size. A toolbar, or a bar that does not exist, fails the
    // cast and is passed over, but a number outside the set's entries throws.
    if (auto* bar =
            qobject_cast<XmlStreamControlBar*>(set.Entries().at(static_cast<std::size_t>(i)).bar.data()))
        bar->SetDockSize(width, height);
}

bool HasButtons(const KToolBarSet& set, int i) {
    const auto* bar = qobject_cast<const QToolBar*>(set.Entries().at(static_cast<std::size_t>(i)).bar.data());
    return bar && !bar->actions().isEmpty();
}

// The frame's client area, bars included.
int ClientHeight(const KToolBarSet& set) {
    const QMainWindow* frame = set.Frame();
    return frame ? frame->rect().height() : 0;
}

} // namespace

void ResetDataMatrixBars(KToolBarSet& set) {
    Define(set);
    SetDockSize(set, 9, 200, 160);
    SetDockSize(set, 10, 200, 160);
    SetDockSize(set, 11, 200, 340);
    // A bar none of whose commands this build has stays hidden: an empty band only takes room. Toolbar
    // rows do not wrap as rebar bands do, so the bands take two rows and the window can stay narrow.
    for (int i : {1, 2, 5, 8, 3, 6, 7})
        set.AddToRebar(i, i == 3, HasButtons(set, i));
    for (int i : {12, 13, 0, 4})
        set.AddToRebar(i, false, false);
    set.DockBar(10, 0x1000);
    // The layer window takes what the other two leave, also when that is nothing.
    SetDockSize(set, 10, 200, ClientHeight(set) - 550);
    // 300 and 250 are together the 550 taken off for bar 10 above, so the three numbers change
    // together. A frame 900 high leaves 350 for the layer window; one lower than 550 gives a
    // negative height.
    SetDockSize(set, 9, 200, 300);
    SetDockSize(set, 11, 200, 250);
    set.DockBar(9, 0x1000);
    set.DockBar(11, 0x1000);
    // The preview's bars wait hidden at their places in the preview: the page overview on the right.
    set.DockBar(14, 0x4000);
    set.DockBar(15, 0x1000);
    set.DockBar(16, 0x1000);
    for (int i : {14, 15, 16})
        set.HideBar(i);
    // Last, so that the menu is built from the bars as finally placed, shown and hidden.
    set.RebuildMenu();
}

void ResetDataMatrixBarsForPreview(KToolBarSet& set) {
    Define(set);
    // Of the toolbars only the preview's own, bar 4, is shown. The others are still added, hidden,
    // so that each has its place in the set.
    set.AddToRebar(4, false, true);
    for (int i : {0, 12, 13, 1, 2, 3, 7, 8, 5, 6})
        set.AddToRebar(i, false, false);
    set.DockBar(14, 0x4000);
    set.DockBar(15, 0x1000);
    set.DockBar(16, 0x1000);
    // The two object lists share the height equally: 800 gives 400 each. Without a frame the
    // height counts as 0.
    const int half = ClientHeight(set) / 2;
    SetDockSize(set, 15, 200, half);
    SetDockSize(set, 16, 200, half);
    for (int i : {9, 10, 11})
        set.HideBar(i);
    set.RebuildMenu();
}

SubsetNavControlBar* DataMatrixSubsetBar() {
    return SubsetBar();
}
LayerBar* DataMatrixLayerBar() {
    return LayerWindow();
}
ContentControlBar* DataMatrixInfoBar() {
    return InfoBar();
}

namespace {

// The bar's pane, made on first use; a new session gets a new pane, as the pane keeps its session.
views::KInfoPane* InformationPane(CMainFrame& frame) {
    ContentControlBar* bar = InfoBar();
    if (!bar) return nullptr;
    auto* pane = dynamic_cast<views::KInfoPane*>(bar->Content());
    // The sessions are compared by address. A match keeps the pane and what it shows; otherwise a
    // new one is made and SetContent disposes of the old.
    if (pane && &pane->GetSession() == &frame.GetSession()) return pane;
    pane = new views::KInfoPane(frame.GetSession(), bar);
    pane->setObjectName("infopane");
    // The callbacks live in the pane and may be called while the frame is going, so they hold a
    // guarded pointer and test it.
    QPointer<CMainFrame> owner(&frame);
    pane->navigate = [owner](const std::string& name) {
        if (owner) ShowInformation(*owner, name);
    };
    pane->lockToggled = [owner] {
        // The layer bar is looked up at each call and not captured, as it may be made after this
        // pane or deleted before it.
        if (owner && LayerWindow()) LayerWindow()->RefreshLockStates(owner->GetSession());
    };
    bar->SetContent(pane);
    return pane;
}

} // namespace

void ShowInformation(CMainFrame& frame, const std::string& name) {
    views::KInfoPane* pane = InformationPane(frame);
    // A null pane also covers a missing bar, so InfoBar() needs no test of its own below.
    if (!pane) return;
    InfoBar()->setWindowTitle(QString("Information: %1").arg(QString::fromStdString(name)));
    pane->SetVariable(name);
}

namespace {

// The bar's pane when it shows this frame's session, else null.
views::KInfoPane* PaneShowing(CMainFrame& frame) {
    ContentControlBar* bar = InfoBar();
    auto* pane = bar ? dynamic_cast<views::KInfoPane*>(bar->Content()) : nullptr;
    // Unlike InformationPane this makes nothing, so a refresh or a rename cannot bring up a pane
    // that nobody asked for.
    return pane && &pane->GetSession() == &frame.GetSession() ? pane : nullptr;
}

} // namespace

void ShowInformationAfterRename(CMainFrame& frame, const std::string& oldName, const std::string& newName) {
    const views::KInfoPane* pane = PaneShowing(frame);
    if (!pane) return;
    // Copied before ShowInformation sets the pane's variable. With "A" renamed to "B", a pane on
    // "A" goes to "B", while a pane on "C" is set to "C" again.
    const std::string shown = pane->Variable();
    ShowInformation(frame, shown == oldName ? newName : shown);
}

void RefreshInformation(CMainFrame& frame) {
    if (views::KInfoPane* pane = PaneShowing(frame)) pane->Refresh();
}

void RefreshInformationBar(CMainFrame& frame) {
    views::KDendrFrame* window = ActiveMatrixWindow(frame);
    // A layer deleted since the window last refreshed (kept for its undo under an internal name) is not named.
    script::VariableRecord* layer = window && window->ShownLayer() ? window->LayerVariable() : nullptr;
    ShowInformation(frame, layer ? layer->name : std::string());
}

void RefreshSubsetNavigator(CMainFrame& frame) {
    SubsetNavControlBar* bar = SubsetBar();
    if (!bar) return;
    views::KDendrFrame* window = ActiveMatrixWindow(frame);
    // The complete set stands in when no matrix window is in front or the one in front shows an
    // empty subset.
    const KSubsetAccess* subset = frame.GetSession().CompleteSet();
    // Declared outside the branch because `subset` may point to it until the Refresh at the end.
    KSubsetAccess shown = KSubsetAccess::Empty();
    if (window && !window->ShownSubset().IsEmpty()) {
        shown = window->ShownSubset();
        subset = &shown;
    }
    // A closed session leaves an empty tree.
    if (!subset || subset->IsEmpty()) {
        bar->Navigator().ClearTree();
        return;
    }
    bar->Navigator().Refresh(subset, bar->NavigatorOwner(), true);
}

} // namespace frame
