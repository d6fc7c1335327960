// The main frame's life: built around a new session, its menus and bars made from the command tables, its
// layout read from the settings folder and written back when it closes.
#include "app/workbench/frame/main_frame.h"

#include "app/workbench/windows/pca_window.h"
#include "app/workbench/windows/som_window.h"
#include "app/workbench/windows/time_window.h"
#include "app/workbench/windows/plot_window.h"
#include "app/workbench/scripting/script_editor.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/commands/print_commands.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QCursor>
#include <QVBoxLayout>
#include <algorithm>
#include <fstream>
#include <sstream>
#include <utility>

#include "app/workbench/frame/application.h"
#include "app/workbench/scripting/extension_modules.h"
#include "app/workbench/commands/arrange_commands.h"
#include "app/workbench/commands/classification_commands.h"
#include "app/workbench/commands/cluster_commands.h"
#include "app/workbench/commands/pattern_matching_command.h"
#include "app/workbench/commands/entry_commands.h"
#include "app/workbench/commands/group_commands.h"
#include "app/workbench/commands/layer_commands.h"
#include "app/workbench/commands/profile_commands.h"
#include "app/workbench/commands/query_commands.h"
#include "app/workbench/commands/selection_commands.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/windows/matrix_window_host.h"
#include "app/workbench/windows/matrix_windows.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/mdi_tabs.h"
#include "app/workbench/frame/pane_sizes.h"
#include "app/workbench/commands/import_commands.h"
#include "app/workbench/windows/plot_view_functions.h"
#include "app/workbench/frame/result_messages.h"
#include "app/workbench/windows/view_opening.h"
#include "app/workbench/commands/row_col_terms_ui.h"
#include "app/workbench/files/session_file_commands.h"
#include "app/workbench/frame/toolbar_frame.h"
#include "app/workbench/frame/toolbar_set.h"
#include "app/workbench/frame/ui_streams.h"
#include "app/workbench/frame/version.h"
#include "dialogs/settings_tree_dlg.h"
#include "foundation/arg_string.h"
#include "foundation/byte_sink.h"
#include "foundation/physical_memory.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/message_port.h"
#include "foundation/debug_stream.h"
#include "views/print/popup_dlg.h"
#include "views/print/printer_settings.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/dendr_frame_commands.h"
#include "foundation/message_box.h"
#include "resources/string_ids.h"
#include "script/builtins/palette_functions.h"
#include "script/builtins/script_running_functions.h"
#include "script/runtime/folder_functions.h"
#include "session/matrix_repr.h"
#include "session/session.h"
#include "session/session_document.h"
#include "session/subset.h"
#include "session/updateable.h"

using session::MatrixRepr;
using session::Session;

namespace frame {

namespace {

CMainFrame* theFrame = nullptr;

// The graphic parameters as the session document writes them.
std::string GraphicsText(const MatrixRepr& graphics) {
    std::ostringstream text;
    {
        XmlWriter writer(text);
        graphics.WriteXml(writer);
    }
    return text.str();
}

QString PlainText(const QString& menuText) {
    QString t = menuText.section('\t', 0, 0);
    t.remove('&');
    return t.trimmed();
}

} // namespace

CMainFrame* GetMainFrame() {
    return theFrame;
}

CMainFrame::CMainFrame()
    : graphics_(std::make_unique<MatrixRepr>()), session_(std::make_unique<Session>()),
      printer_(std::make_unique<views::PrinterSettings>()) {
    theFrame = this;
    views::SetProgramPrinterSettings(printer_.get());
    setObjectName("128");
    std::string paletteError;
    graphics_->LoadUserPalettes(&paletteError);
    // The frame-level script functions: the palettes and db_runscript, the two folders, runscript.
    script::RegisterPaletteFunctions(*session_, graphics_.get(), this);
    script::RegisterFrameFolderFunctions(session_->UserScope());
    script::RegisterPlotViewFunctions(session_->UserScope());
    script::RegisterRunScriptFunction(session_->UserScope(), session_.get());
    // The undo memory grows with the machine: a fixed ten megabytes held less than one step of a chip.
    session_->SetLimit(session::ActionManager::LimitForMemory(foundation::PhysicalMemory()));
    fileCommands_ = std::make_unique<SessionFileCommands>(*this);
    extensions_ = std::make_unique<ExtensionModules>(*this);
    layerCommands_ = std::make_unique<LayerCommands>(*this);
    files_.toolbarConfig = platform::ConfigFolder() / "toolbar.cnf";
    calc_ = new CalculationControl(*this);
    imports_ = new ImportCommands(*this);
}

CMainFrame::~CMainFrame() {
    // The worker works on the session: it ends first.
    calc_->EndWork();
    // Then the child windows, while the frame, its calculations and the session are whole: they read them
    // as they go.
    CloseAllChildren();
    delete calc_;
    calc_ = nullptr;
    SetPaneSink({});
    if (theFrame == this) theFrame = nullptr;
    // The sets outlive the frame: they let go of its bars before the bars die with it.
    for (int id = 0; id < ToolBarKindRegistry::Instance().Count(); ++id)
        if (const ToolBarKind* kind = ToolBarKindRegistry::Instance().Find(id); kind && kind->set)
            if (kind->set->Frame() == this) kind->set->Clear();
    // The start-up script runs on the session: it ends before the session goes.
    extensions_.reset();
    // The kept query dialogs point into the session.
    DeleteQueryDialogs(*this, false);
    session_.reset();
    std::string error;
    graphics_->SaveUserPalettes(&error);
}

void CMainFrame::CloseAllChildren() {
    if (!mdi_) return;
    // One going hands the activation to the next, which would show itself and its bars only to go too: no
    // activation is followed on the way down, whatever kind of window follows it.
    const QSignalBlocker quiet(mdi_);
    // Also a child closed a moment ago, which is out of the area's list and waits for its deletion: it goes
    // now too, while its going can still tell the frame.
    QList<QPointer<QMdiSubWindow>> children;
    for (QMdiSubWindow* child : mdi_->findChildren<QMdiSubWindow*>()) children.append(child);
    for (const QPointer<QMdiSubWindow>& child : children) delete child.data();
    for (DeferredMatrixWindow* window : findChildren<DeferredMatrixWindow*>()) delete window;
}

QAction* CMainFrame::MakeAction(int id, const QString& text, QObject* owner) {
    auto* a = new QAction(text, owner);
    a->setObjectName(QString::number(id));
    a->setData(id);
    const QString name = PlainText(text);
    const CommandPrompt prompt = PromptOf(id, name.toStdString());
    a->setStatusTip(QString::fromStdString(prompt.status));
    // A toolbar button names the command without the menu's shortcut column.
    a->setIconText(name);
    a->setToolTip(QString::fromStdString(prompt.tip));
    a->setProperty("frameCommand", true);
    connect(a, &QAction::triggered, this, [this, id] { RunCommand(id); });
    actions_.emplace(id, a);
    return a;
}

QMenuBar* CMainFrame::BuildMenuBar(const MenuDef& def) {
    // A holder of the top-level menus: never shown itself, its menus are put into the real menu bar.
    auto* holder = new QMenuBar(this);
    holder->hide();
    std::function<void(QMenu*, const std::vector<MenuItemDef>&)> fill = [&](QMenu* menu,
                                                                             const std::vector<MenuItemDef>& items) {
        for (const MenuItemDef& item : items) {
            if (item.IsSeparator()) menu->addSeparator();
            else if (item.IsPopup()) {
                QMenu* sub = menu->addMenu(QString::fromStdString(item.text));
                fill(sub, item.children);
                // The toolbar sets fill Toolbars with their toggles, and the view kinds fill Views with their
                // entries; both carry only their command id.
                if (item.text == "Toolbars" || item.text == "Views")
                    connect(sub, &QMenu::triggered, this, [this](QAction* a) {
                        if (!a->property("frameCommand").toBool()) RunCommand(a->data().toInt());
                    });
            } else {
                menu->addAction(MakeAction(item.id, QString::fromStdString(item.text), menu));
            }
        }
    };
    for (const MenuItemDef& popup : def) {
        auto* menu = new QMenu(QString::fromStdString(popup.text), this);
        fill(menu, popup.children);
        holder->addMenu(menu);
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    }
    return holder;
}

void CMainFrame::BuildAccelerators() {
    for (const Accelerator& acc : Accelerators()) {
        QAction* a = MakeAction(acc.id, QString(), this);
        a->setShortcut(QKeySequence(QString::fromLatin1(acc.keys)));
        a->setShortcutContext(Qt::WindowShortcut);
        a->setProperty("accelerator", true);
        addAction(a);
    }
    // Column cluster analysis lives on the analysis bars only.
    MakeAction(391, "Cluster Analysis...", this);
}

bool CMainFrame::Create() {
    // The MDI client with the tab strip above it.
    central_ = new QWidget(this);
    auto* layout = new QVBoxLayout(central_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tabs_ = new CMDITabs(central_);
    mdi_ = new QMdiArea(central_);
    mdi_->setObjectName("MDIClient");
    mdi_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    mdi_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    layout->addWidget(tabs_);
    layout->addWidget(mdi_, 1);
    setCentralWidget(central_);
    tabs_->Install(mdi_, 7);
    InstallTabCycling(*this, *tabs_);
    connect(tabs_, &CMDITabs::layoutChanged, this, &CMainFrame::LayOutTabs);
    connect(mdi_, &QMdiArea::subWindowActivated, this, &CMainFrame::OnChildActivated);

    // The printer, then the popups' blocks and the cells' default template.
    printer_->SetOwner(this);
    printer_->InitDefault();
    popup::InstallEntryBlocks();
    popup::InstallValueBlocks();
    graphics_->ValuePopup().Parse(popup::kDefaultValueTemplate);
    views::InstallPopupPages();
    InstallPrintCommands(*this);

    SetFrameTitle(LoadResString(kStrNamelessSession));
    messages_ = platform::qt::QtMessageTarget::Create(this, [this](platform::Message& m) { OnMessage(m); });
    // Lock and edit notices of the bars, and a message nobody sends: answered and otherwise ignored.
    SetMessageHandler(0x2716, [](platform::Message&) {});
    SetMessageHandler(0x2730, [](platform::Message&) {});
    SetMessageHandler(kMsgImportWizard, [this](platform::Message&) { imports_->StartWizard(true); });
    InstallResultMessageHandlers(*this);
    InstallClassificationHandlers(*this);

    // Status bar: pane 0 is the message area; panes 1 to 4 keep their place.
    QStatusBar* bar = statusBar();
    bar->setObjectName("59393");
    panes_.assign(5, nullptr);
    for (int i = 1; i < 5; ++i) {
        panes_[static_cast<std::size_t>(i)] = new QLabel(bar);
        panes_[static_cast<std::size_t>(i)]->setObjectName(QString("pane%1").arg(i));
    }
    panes_[3]->setObjectName(QString::number(ID_INDICATOR_MODE));
    panes_[4]->setObjectName(QString::number(ID_INDICATOR_FLIPPED));
    const QFontMetrics fm(bar->font());
    panes_[3]->setMinimumWidth(fm.horizontalAdvance(QString::fromStdString(LoadResString(kStrStatusAutomatic))) + 10);
    panes_[3]->setAlignment(Qt::AlignCenter);
    auto* flipped = new QWidget(bar);
    auto* flippedLayout = new QHBoxLayout(flipped);
    flippedLayout->setContentsMargins(2, 0, 2, 0);
    flippedLayout->setSpacing(3);
    auto* flipIcon = new QLabel(flipped);
    flipIcon->setObjectName("289");
    flipIcon->setPixmap(QIcon(":/icons/flip.svg").pixmap(6, 13));
    flippedLayout->addWidget(flipIcon);
    flippedLayout->addWidget(panes_[4]);
    panes_[4]->setMinimumWidth(fm.horizontalAdvance(QString::fromStdString(LoadResString(kStrStatusFlipped))) + 4);
    panes_[1]->setMinimumWidth(120);
    panes_[2]->setMinimumWidth(220);
    bar->addPermanentWidget(panes_[1]);
    bar->addPermanentWidget(panes_[2]);
    bar->addPermanentWidget(panes_[3]);
    bar->addPermanentWidget(flipped);
    SetPaneSink([this](int pane, const std::string& text) { SetPaneText(pane, text); });

    startMenu_ = BuildMenuBar(StartMenu());
    BuildAccelerators();
    InstallKeyChords(*this);
    CreateToolbarSets();
    // Menu 128 until a session exists.
    menuBar()->clear();
    for (QAction* a : startMenu_->actions()) menuBar()->addAction(a);
    menuBar()->setObjectName("menubar");

    ReadWindowsSection();
    tabs_->SetEnabledFlag(false);
    LayOutTabs();

    extensions_->Load(BaseApp::StartDir());

    idle_ = new QTimer(this);
    idle_->setInterval(250);
    connect(idle_, &QTimer::timeout, this, &CMainFrame::UpdateCommandUI);
    idle_->start();
    UpdateCommandUI();
    return true;
}

void CMainFrame::CreateToolbarSets() {
    sessionMenu_ = BuildMenuBar(SessionMenu());
    // The preview menu's commands exist before the Print Bar takes its buttons from them.
    previewMenu_ = BuildMenuBar(PreviewMenu());
    ApplyRowColTerms(*previewMenu_);
    BuildViewsMenu(*previewMenu_);
    ToolBarKindRegistry& kinds = ToolBarKindRegistry::Instance();
    for (int id = 0; id < kinds.Count(); ++id) {
        const ToolBarKind* kind = kinds.Find(id);
        if (!kind || !kind->set) continue;
        // The session menu is the menu of the data-matrix windows (kind 0); the other kinds bring theirs
        // with their windows.
        QMenuBar* menu = kind->menuId == 129 ? sessionMenu_.data() : nullptr;
        if (!menu)
            if (const MenuDef* def = KindMenu(kind->menuId)) menu = BuildMenuBar(*def);
        kind->set->Create(this, menu);
    }
    if (!kinds.Find(0)) {
        ApplyRowColTerms(*sessionMenu_);
        BuildViewsMenu(*sessionMenu_);
    }
    setDockNestingEnabled(true);
    LoadToolbarConfig();
    const ToolBarKind* main = kinds.Find(0);
    if (main && main->set && !main->set->IsDefined() && main->reset) main->reset(*main->set);
    ShowMainToolbars();
}

QMenuBar* CMainFrame::PreviewMenuBar() const {
    return previewMenu_;
}

void CMainFrame::ShowMainToolbars() {
    const ToolBarKind* main = ToolBarKindRegistry::Instance().Find(0);
    if (main && main->set && !main->set->Entries().empty()) KToolBarSet::Activate(this, true, main->set);
}

void CMainFrame::LoadToolbarConfig() {
    std::ifstream in(files_.toolbarConfig, std::ios::binary);
    if (!in) return;
    XmlReader reader(in);
    if (!reader.OpenElement("Toolbars") || !in.good()) return;
    ToolBarKindRegistry& kinds = ToolBarKindRegistry::Instance();
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        if (reader.PendingName() != "View") {
            reader.SkipElement();
            continue;
        }
        XmlReadNode view(reader, "View");
        int id = -1;
        if (reader.HasAttribute("Id")) reader.ReadAttribute("Id", id);
        const ToolBarKind* kind = kinds.Find(id);
        if (!kind || !kind->set) continue;
        kind->set->ReadState(reader, kind->create);
        if (!reader.Ok()) break;
    }
}

void CMainFrame::SaveToolbarConfig() {
    FileByteSink sink(files_.toolbarConfig);
    if (!sink.IsOpen()) return;
    {
        SinkStreamBuf buf(sink, false);
        std::ostream out(&buf);
        {
            XmlWriter writer(out);
            XmlWriteNode root(writer, "Toolbars");
            ToolBarKindRegistry& kinds = ToolBarKindRegistry::Instance();
            for (int id = 0; id < kinds.Count(); ++id) {
                const ToolBarKind* kind = kinds.Find(id);
                if (!kind || !kind->set) continue;
                XmlWriteNode view(writer, "View");
                view.WriteAttribute("Id", id);
                kind->set->WriteState(writer);
            }
        }
        out.flush();
        // A failed write leaves the old file as it was.
        if (buf.Failed() || !out) return;
    }
    std::string error;
    sink.Commit(&error);
}

void CMainFrame::ReadWindowsSection() {
    platform::Profile& profile = platform::AppProfile();
    tabbed_ = profile.GetProfileInt("Windows", "MdiOrTab", 1) != 0;
    PaneSizes& panes = SharedPaneSizes();
    panes.xPane1 = profile.GetProfileInt("Windows", "XPane1", 185);
    panes.yPane1 = profile.GetProfileInt("Windows", "YPane1", 157);
    panes.xPane3 = profile.GetProfileInt("Windows", "XPane3", 185);
    panes.ySubPane = profile.GetProfileInt("Windows", "YSubPane", 39);
    mdiSize_[0] = profile.GetProfileInt("Windows", "YMdiSize", 0);
    mdiSize_[1] = profile.GetProfileInt("Windows", "XMdiSize", 0);
    mdiSize_[2] = profile.GetProfileInt("Windows", "XMdiMaximized", 0);
}

void CMainFrame::WriteWindowsSection() {
    platform::Profile& profile = platform::AppProfile();
    platform::ProfileBatch batch(profile);
    const PaneSizes& panes = SharedPaneSizes();
    profile.WriteProfileInt("Windows", "MdiOrTab", tabbed_ ? 1 : 0);
    profile.WriteProfileInt("Windows", "XPane1", panes.xPane1);
    profile.WriteProfileInt("Windows", "YPane1", panes.yPane1);
    profile.WriteProfileInt("Windows", "XPane3", panes.xPane3);
    profile.WriteProfileInt("Windows", "YSubPane", panes.ySubPane);
    profile.WriteProfileInt("Windows", "YMdiSize", mdiSize_[0]);
    profile.WriteProfileInt("Windows", "XMdiSize", mdiSize_[1]);
    profile.WriteProfileInt("Windows", "XMdiMaximized", mdiSize_[2]);
}

void SaveWindowPlacement(QWidget& window) {
    platform::Profile& profile = platform::AppProfile();
    platform::ProfileBatch batch(profile);
    const bool maximized = window.isMaximized();
    profile.WriteProfileInt("Settings", "Maximized", maximized ? 1 : 0);
    if (!maximized) {
        // The window's own rectangle, without the window manager's frame: the start-up places it so.
        const QRect r = window.normalGeometry().isValid() ? window.normalGeometry() : window.geometry();
        profile.WriteProfileInt("Settings", "ScreenLeft", r.left());
        profile.WriteProfileInt("Settings", "ScreenTop", r.top());
        profile.WriteProfileInt("Settings", "ScreenRight", r.left() + r.width());
        profile.WriteProfileInt("Settings", "ScreenBottom", r.top() + r.height());
    }
}

void CMainFrame::SaveState() {
    if (stateSaved_) return;
    stateSaved_ = true;
    // The toolbar layout is the normal one, never the preview's.
    LeavePrintPreview(*this);
    WriteWindowsSection();
    SaveWindowPlacement(*this);
    SaveToolbarConfig();
}

QMenu* CMainFrame::createPopupMenu() {
    return RebarMenu(mapFromGlobal(QCursor::pos()));
}

QMenu* CMainFrame::RebarMenu(const QPoint& at) {
    KToolBarSet* set = KToolBarSet::ShownSet(this);
    if (!set) return nullptr;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QToolBar* clicked = nullptr;
    for (QWidget* w = childAt(at); w && !clicked; w = w->parentWidget()) clicked = qobject_cast<QToolBar*>(w);
    QAction* hide = menu->addAction(tr("Hide"));
    hide->setObjectName("1000");
    hide->setEnabled(clicked != nullptr);
    connect(hide, &QAction::triggered, this, [set, clicked] {
        for (std::size_t i = 0; i < set->Entries().size(); ++i)
            if (set->Entries()[i].bar == clicked) set->HideBar(static_cast<int>(i));
    });
    menu->addSeparator();
    int k = 0;
    for (const MyRebar::Band& band : set->Rebar().Bands()) {
        const KToolBarSet::Entry& e = set->Entries()[static_cast<std::size_t>(band.bar)];
        if (!e.bar) continue;
        QAction* a = menu->addAction(QString::fromStdString(e.name));
        a->setObjectName(QString::number(++k));
        a->setCheckable(true);
        a->setChecked(e.bar->isVisible());
        const int bar = band.bar;
        connect(a, &QAction::triggered, this, [set, bar] { set->ToggleBar(bar); });
    }
    return menu;
}

void CMainFrame::closeEvent(QCloseEvent* event) {
    if (!fileCommands_->QuerySaveSession()) {
        event->ignore();
        return;
    }
    SaveState();
    event->accept();
}

void CMainFrame::SetFrameTitle(const std::string& name) {
    frameTitleName_ = name;
    ArgString title("Tarvex Orbo - [%1]");
    title.Arg(name);
    setWindowTitle(QString::fromStdString(title.text));
}

QMenuBar* CMainFrame::SessionMenuBar() const {
    return sessionMenu_.data();
}

void CMainFrame::SwitchToSessionMenu() {
    if (!sessionMenu_) return;
    sessionMenuShown_ = true;
    // A window in front that brings its own menu (a script editor opened before the session) keeps it.
    const KToolBarFrameMessClass* child = ActiveToolBarFrame();
    ShowMenuOf(child ? child->Set() : nullptr);
}

void CMainFrame::ShowMenuOf(const KToolBarSet* set) {
    // Menu 128 stays until a session exists; a window that brings a menu of its own shows it before.
    QMenuBar* fallback = sessionMenuShown_ ? sessionMenu_.data() : startMenu_.data();
    QMenuBar* menu =
        set && set->Menu() && (sessionMenuShown_ || set->Menu() != sessionMenu_) ? set->Menu() : fallback;
    if (!menu) return;
    // A popup swapped inside the shown menu needs the real bar filled again too.
    QList<QAction*> wanted = menu->actions();
    if (menu == shownMenu_ && menuBar()->actions() == wanted) return;
    menuBar()->clear();
    for (QAction* a : wanted) menuBar()->addAction(a);
    shownMenu_ = menu;
}

QMdiSubWindow* CMainFrame::AddChild(QWidget* view, const QRect* normal) {
    QMdiSubWindow* child = mdi_->addSubWindow(view);
    child->setAttribute(Qt::WA_DeleteOnClose);
    child->setWindowTitle(view->windowTitle());
    if (!view->windowIcon().isNull()) child->setWindowIcon(view->windowIcon());
    child->installEventFilter(this);
    // The normal placement comes before the child is maximized: set on a maximized child, it would stay
    // its size while the child counts as maximized. New children take the size kept in "Windows", else
    // two thirds of the MDI area, so that they are of use once the person leaves tabbed mode.
    if (normal) child->setGeometry(*normal);
    else child->resize(NewChildSize());
    connect(child, &QObject::destroyed, this, &CMainFrame::PostFrameTitleUpdate);
    // The strip's refresh waits in a hold; the tab takes its place now, in the order the windows open.
    if (holds_ > 0 && tabs_) tabs_->Append(child);
    // A child shown while the one in front is maximized is maximized by the area too.
    const QMdiSubWindow* active = mdi_->activeSubWindow();
    if (tabbed_ || maximizeHeld_ || (holds_ > 0 && active && active->isMaximized())) ShowChildMaximized(child);
    else if (holds_ > 0) ShowChildHeld(child);
    else child->show();
    OnUpdateFrameTitle();
    return child;
}

QSize CMainFrame::NewChildSize() const {
    const QSize area = mdi_->viewport()->size();
    return mdiSize_[1] > 0 && mdiSize_[0] > 0
               ? QSize(mdiSize_[1], mdiSize_[0])
               : QSize(std::max(area.width() * 2 / 3, 320), std::max(area.height() * 2 / 3, 240));
}

CMainFrame::ChildUpdateHold::ChildUpdateHold(CMainFrame& frame) : frame_(frame) {
    ++frame_.holds_;
}

CMainFrame::ChildUpdateHold::~ChildUpdateHold() {
    if (--frame_.holds_ == 0) frame_.ReleaseChildUpdates();
}

void CMainFrame::ShowChildMaximized(QMdiSubWindow* child) {
    if (holds_ == 0) {
        child->showMaximized();
        return;
    }
    if (!std::exchange(maximizeHeld_, true))
        for (QMdiSubWindow* other : mdi_->subWindowList())
            if (other != child && other->isMaximized()) other->showNormal();
    if (child->isMaximized()) child->showNormal();
    ShowChildHeld(child);
}

void CMainFrame::KeepFront() {
    heldFront_ = nullptr;
}

void CMainFrame::KeepInFront(QMdiSubWindow* child) {
    if (holds_ > 0 && heldFront_) heldFront_ = child;
}

namespace {

// A child disabled only for the moment it shows: its widgets are not told, since they end as they were, and
// each notice would leave the accessibility layer a record of the widget.
class QuietEnabledToggle : public QObject {
public:
    QuietEnabledToggle() { qApp->installEventFilter(this); }
    ~QuietEnabledToggle() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override { return event->type() == QEvent::EnabledChange; }
};

} // namespace

void CMainFrame::ShowChildHeld(QMdiSubWindow* child) {
    // The area activates a child as it shows, and each activation visits every other child; a disabled child
    // shows without. The child in front at the end is activated then, once.
    {
        const QuietEnabledToggle quiet;
        child->setEnabled(false);
        child->show();
        child->setEnabled(true);
    }
    heldFront_ = child;
}

void CMainFrame::ReleaseChildUpdates() {
    // What the release itself changes is followed with the rest, once.
    ++holds_;
    QMdiSubWindow* front = std::exchange(heldFront_, nullptr);
    if (front) mdi_->setActiveSubWindow(front);
    if (std::exchange(maximizeHeld_, false)) {
        // The area keeps no active child while the frame is not the active window.
        if (QMdiSubWindow* active = mdi_->activeSubWindow()) front = active;
        if (front) front->showMaximized();
    }
    --holds_;
    const bool activation = std::exchange(activationHeld_, false);
    const bool title = std::exchange(titleHeld_, false);
    QMdiSubWindow* sub = std::exchange(heldActivation_, nullptr);
    // The window the area activated last is the one in front; when it went meanwhile, the area's own.
    if (activation) FollowChildActivation(sub ? sub : mdi_->activeSubWindow());
    else if (title) OnUpdateFrameTitle();
}

void CMainFrame::PostFrameTitleUpdate() {
    if (std::exchange(titlePosted_, true)) return;
    QTimer::singleShot(0, this, [this] {
        titlePosted_ = false;
        OnUpdateFrameTitle();
    });
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
    auto* child = qobject_cast<QMdiSubWindow*>(watched);
    if (child && (event->type() == QEvent::WindowStateChange || event->type() == QEvent::WindowTitleChange ||
                  event->type() == QEvent::Close))
        PostFrameTitleUpdate();
    // The area hands the front to the next of its children; with windows not built yet among the tabs, the
    // next is the one whose tab takes the closed one's place, as it is when every window is built.
    if (child && event->type() == QEvent::Close && child == mdi_->activeSubWindow() &&
        DeferredMatrixWindow::Count() > 0) {
        closing_ = child;
        closingTab_ = -1;
        for (int i = 0; i < tabs_->count(); ++i)
            if (tabs_->ChildAt(i) == child) closingTab_ = i;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool CMainFrame::FollowClosedChild() {
    const int count = tabs_->count();
    const int next = closingTab_ < count ? closingTab_ : 0;
    closingTab_ = -1;
    if (next >= count) return false;
    if (QMdiSubWindow* child = tabs_->ChildAt(next)) {
        if (child == mdi_->activeSubWindow()) return false;
        mdi_->setActiveSubWindow(child);
        return true;
    }
    TabbedWindow* window = tabs_->TabbedAt(next);
    if (window) window->ShowFront();
    return window != nullptr;
}

void CMainFrame::OnUpdateFrameTitle() {
    if (!tabs_) return;
    if (holds_ > 0) {
        titleHeld_ = true;
        return;
    }
    if (tabbed_) {
        QMdiSubWindow* active = mdi_->activeSubWindow();
        if (!active) {
            const auto list = StackingOrder(*mdi_);
            if (!list.isEmpty()) active = list.back();
        }
        const bool maximized = active && active->isMaximized();
        if (maximized != tabs_->EnabledFlag()) tabs_->SetEnabledFlag(maximized);
    }
    // Windows opened unbuilt behind a maximized one are built once none is maximized; with none in the
    // area, the first comes.
    if (DeferredMatrixWindow::Count() > 0) {
        const QList<QMdiSubWindow*> children = mdi_->subWindowList();
        if (children.isEmpty()) {
            if (TabbedWindow* first = tabs_->FirstTabbed()) first->ShowFront();
            // The built window's own follow-up has brought the frame in line.
            if (!mdi_->subWindowList().isEmpty()) return;
        } else if (DeferredMatrixWindow::CountBehindMaximized() > 0 &&
                   std::none_of(children.begin(), children.end(),
                                [](const QMdiSubWindow* child) { return child->isMaximized(); })) {
            BuildDeferredWindows(*this);
        }
    }
    tabs_->Refresh();
    LayOutTabs();
    // The closed window's tab has gone: its successor comes, and the frame follows that activation.
    if (closingTab_ >= 0 && !closing_ && FollowClosedChild()) return;
    // The active child's kind shows its toolbar set; the main toolbars again once the last child has gone.
    QMdiSubWindow* active = mdi_->activeSubWindow();
    if (auto* child = active ? qobject_cast<KToolBarFrameMessClass*>(active->widget()) : nullptr) {
        if (KToolBarSet* set = child->Set()) KToolBarSet::Activate(this, true, set);
        ShowMenuOf(child->Set());
    } else if (mdi_->subWindowList().isEmpty()) {
        ShowMainToolbars();
        ShowMenuOf(nullptr);
    } else if (active) {
        // Any other window is the frame's own kind: a data-matrix window shows its set, with the session
        // menu, or the preview menu while it previews.
        const ToolBarKind* main = ToolBarKindRegistry::Instance().Find(0);
        KToolBarSet* set = main ? main->set : nullptr;
        if (set && !set->Entries().empty()) KToolBarSet::Activate(this, true, set);
        ShowMenuOf(ActiveMatrixWindow(*this) ? set : nullptr);
    }
}

void CMainFrame::OnChildActivated(QMdiSubWindow* sub) {
    if (holds_ > 0) {
        activationHeld_ = true;
        heldActivation_ = sub;
        // A child activated after the last one shown is the one in front.
        if (sub) heldFront_ = nullptr;
        return;
    }
    FollowChildActivation(sub);
}

void CMainFrame::FollowChildActivation(QMdiSubWindow* sub) {
    // The window that leaves the front first, so that what it shows is gone before the next one shows its
    // own; none comes when the frame itself loses the focus.
    auto* child = sub ? qobject_cast<KToolBarFrameMessClass*>(sub->widget()) : nullptr;
    if (sub && activeChild_ && activeChild_ != child) activeChild_->Deactivated();
    if (sub) activeChild_ = child;
    // Its kind's bars and menu, the others' hidden.
    OnUpdateFrameTitle();
    if (child) child->Activated();
    // The navigator and the information bar show the window now in front.
    RefreshSubsetNavigator(*this);
    RefreshInformationBar(*this);
}

void CMainFrame::LayOutTabs() {
    if (!tabs_) return;
    const bool show = tabbed_ && tabs_->WantsToShow();
    tabs_->setFixedHeight(tabs_->StripHeight());
    tabs_->setVisible(show);
}

void CMainFrame::EnterTabbedMode() {
    if (tabbed_) return;
    tabbed_ = true;
    tabs_->Refresh();
    tabs_->SetEnabledFlag(true);
    if (QMdiSubWindow* active = mdi_->activeSubWindow()) active->showMaximized();
    else if (const auto list = StackingOrder(*mdi_); !list.isEmpty()) list.back()->showMaximized();
    LayOutTabs();
}

void CMainFrame::LeaveTabbedMode() {
    if (!tabbed_) return;
    tabbed_ = false;
    for (QMdiSubWindow* child : mdi_->subWindowList(QMdiArea::ActivationHistoryOrder))
        child->setWindowFlags(child->windowFlags() | Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint);
    tabs_->SetEnabledFlag(false);
    LayOutTabs();
}

namespace {

// The panes of the active child: its visible children that take the focus, in the order they were made.
std::vector<QWidget*> FramePanesOfActiveChild(QMdiArea* mdi) {
    std::vector<QWidget*> panes;
    QMdiSubWindow* active = mdi ? mdi->activeSubWindow() : nullptr;
    if (!active || !active->widget()) return panes;
    for (QWidget* w : active->widget()->findChildren<QWidget*>())
        if (w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) panes.push_back(w);
    return panes;
}

} // namespace

FrameState CMainFrame::CurrentState() const {
    FrameState s;
    s.running = session_->IsRunning();
    s.hasData = static_cast<long long>(session_->RowCount()) * session_->ColumnCount() != 0;
    s.staticPhase = session_->IsInitialisationPhase();
    s.recalcMode = session_->GetRecalcMode();
    s.canUndo = session_->CanUndo();
    s.canRedo = session_->CanRedo();
    s.tabbed = tabbed_;
    s.flipped = graphics_->horizontal && !graphics_->vertical;
    s.activeChild = mdi_ && mdi_->activeSubWindow() != nullptr;
    s.panes = static_cast<int>(FramePanesOfActiveChild(mdi_).size());
    if (mdi_)
        for (QMdiSubWindow* child : mdi_->subWindowList()) {
            s.children = true;
            s.minimizedChild = s.minimizedChild || child->isMinimized();
        }
    s.currentRow = session_->CurrentRow() >= 0;
    s.currentColumn = session_->CurrentColumn() >= 0;
    return s;
}

QAction* CMainFrame::ButtonAction(int id, const QString& text) {
    for (QAction* a : ActionsOf(id))
        if (a->property("button").toBool()) return a;
    QAction* a = MakeAction(id, text.isEmpty() ? QString::number(id) : text, this);
    a->setProperty("button", true);
    return a;
}

std::vector<QAction*> CMainFrame::ActionsOf(int id) const {
    std::vector<QAction*> found;
    auto [b, e] = actions_.equal_range(id);
    for (auto it = b; it != e; ++it)
        if (it->second) found.push_back(it->second.data());
    return found;
}

namespace {

// Commands of the matrix window that the frame carries out itself while none is active.
bool FrameAnswersWithoutMatrix(int id) {
    return id == ID_EDIT_ROW_ENTRY || id == ID_EDIT_COLUMN_ENTRY || id == ID_CLIP_VALUES || id == ID_CLIP_ERRORS;
}

} // namespace

KToolBarFrameMessClass* CMainFrame::ActiveToolBarFrame() const {
    QMdiSubWindow* active = mdi_ ? mdi_->activeSubWindow() : nullptr;
    return active ? qobject_cast<KToolBarFrameMessClass*>(active->widget()) : nullptr;
}

void CMainFrame::PauseCommandUpdates(bool pause) {
    if (!idle_) return;
    if (pause) idle_->stop();
    else idle_->start();
}

void CMainFrame::UpdateCommandUI() {
    const FrameState s = CurrentState();
    views::KDendrFrame* matrix = ActiveMatrixWindow(*this);
    KToolBarFrameMessClass* child = ActiveToolBarFrame();
    for (auto& [id, action] : actions_) {
        if (!action) continue;
        if (child && child->UpdateFrameCommand(id, *action)) continue;
        if (IsPrintCommand(id)) {
            action->setEnabled(PrintCommandUpdate(*this, id).enabled);
            continue;
        }
        if (views::DendrFrameCommands::Handles(id) && (matrix || !FrameAnswersWithoutMatrix(id))) {
            const views::CommandUpdate u = matrix ? matrix->Commands().Update(id) : views::CommandUpdate{false};
            action->setEnabled(u.enabled);
            action->setCheckable(u.checkable);
            if (u.checkable) action->setChecked(u.checked);
            continue;
        }
        if (views::KDendrFrame::IsProfileCommand(id)) {
            action->setEnabled(matrix && matrix->IsProfileCommandEnabled(id));
            continue;
        }
        const CommandState c = EvaluateUpdateRule(id, s);
        if (!c.ruled) continue;
        action->setEnabled(c.enabled);
        if (c.checkable) {
            action->setCheckable(true);
            action->setChecked(c.checked);
        }
    }
    // The toggles of the shown set's bars.
    if (KToolBarSet* set = KToolBarSet::ShownSet(this); set && set->Menu()) {
        std::function<void(const QList<QAction*>&)> visit = [&](const QList<QAction*>& items) {
            for (QAction* a : items) {
                if (QMenu* sub = a->menu()) {
                    visit(sub->actions());
                    continue;
                }
                const int id = a->data().toInt();
                if (id < ID_TOOLBAR_TOGGLE_FIRST || id > ID_TOOLBAR_TOGGLE_LAST) continue;
                a->setCheckable(true);
                a->setChecked(set->IsBarVisible(id - ID_TOOLBAR_TOGGLE_FIRST));
                a->setEnabled(set->IsToggleEnabled(id - ID_TOOLBAR_TOGGLE_FIRST) &&
                              PrintPreviewAllowsToggle(*this, *set, id - ID_TOOLBAR_TOGGLE_FIRST));
            }
        };
        visit(set->Menu()->actions());
    }
    UpdateViewsItems(*this);
    const CommandState mode = EvaluateUpdateRule(ID_INDICATOR_MODE, s);
    panes_[3]->setText(mode.enabled ? QString::fromStdString(ModePaneText(s)) : QString());
    const bool flipped = EvaluateUpdateRule(ID_INDICATOR_FLIPPED, s).enabled;
    panes_[4]->setText(flipped ? QString::fromStdString(FlippedPaneText(s)) : QString());
    if (auto* icon = panes_[4]->parentWidget()->findChild<QLabel*>("289")) icon->setVisible(flipped);
}

QString CMainFrame::PaneText(int pane) const {
    if (pane == 0) return statusBar()->currentMessage();
    if (pane < 0 || pane > 4 || !panes_[static_cast<std::size_t>(pane)]) return {};
    return panes_[static_cast<std::size_t>(pane)]->text();
}

void CMainFrame::SetPaneText(int pane, const std::string& line) {
    // Streams end their one message with a line end; a pane shows one line.
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (pane == 0) statusBar()->showMessage(QString::fromStdString(text));
    else if (pane > 0 && pane < 3 && panes_[static_cast<std::size_t>(pane)])
        panes_[static_cast<std::size_t>(pane)]->setText(QString::fromStdString(text));
    else return;
    statusBar()->repaint();
}

void CMainFrame::ShowScriptFailure(const std::string& text) {
    SetPaneText(1, text);
    scriptFailure_ = PaneText(1);
}

void CMainFrame::ClearScriptFailure() {
    if (!scriptFailure_.isEmpty() && PaneText(1) == scriptFailure_) SetPaneText(1, "");
    scriptFailure_.clear();
}

bool CMainFrame::RunCommand(int id) {
    // The active child frame answers its own commands first.
    if (KToolBarFrameMessClass* child = ActiveToolBarFrame(); child && child->OnFrameCommand(id)) return true;
    if (IsPrintCommand(id)) return RunPrintCommand(*this, id);
    // The active data-matrix window answers its own commands first; without one they are disabled, but
    // for the entry editors, which then edit the session's current entry.
    if (views::DendrFrameCommands::Handles(id)) {
        views::KDendrFrame* matrix = ActiveMatrixWindow(*this);
        if (matrix) return matrix->Commands().Execute(id);
        if (!FrameAnswersWithoutMatrix(id)) return false;
    }
    // So do its profile commands, which need its profile lists.
    if (views::KDendrFrame::IsProfileCommand(id)) {
        views::KDendrFrame* matrix = ActiveMatrixWindow(*this);
        return matrix && matrix->OnProfileCommand(id);
    }
    if (!EvaluateUpdateRule(id, CurrentState()).enabled) return false;
    return OnCommand(id);
}

void CMainFrame::ShowAbout() {
    QMessageBox box(this);
    box.setObjectName("100");
    box.setWindowTitle("About Tarvex Orbo");
    box.setIconPixmap(QIcon(":/icons/tarvex-orbo.svg").pixmap(64, 64));
    box.setText(QString("<b>Tarvex Orbo</b><br>Version : %1").arg(kVersion));
    box.exec();
}


void CMainFrame::FocusNextPane(bool forward) {
    const std::vector<QWidget*> panes = FramePanesOfActiveChild(mdi_);
    if (panes.empty()) return;
    // The frame's own focus child, also while another top-level window is active.
    QWidget* focus = focusWidget();
    auto at = std::find(panes.begin(), panes.end(), focus);
    std::size_t next = 0;
    if (at != panes.end()) {
        const std::size_t i = static_cast<std::size_t>(at - panes.begin());
        next = forward ? (i + 1) % panes.size() : (i + panes.size() - 1) % panes.size();
    } else if (!forward) {
        next = panes.size() - 1;
    }
    panes[next]->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
}

void CMainFrame::ChangeDisplay(const std::function<void()>& change) {
    const std::string before = GraphicsText(*graphics_);
    change();
    if (GraphicsText(*graphics_) != before) session_->NoteChange();
}

void CMainFrame::OnSettings() {
    // The dialog itself marks the session changed when a page changes what its file keeps.
    SettingsTreeDlg dialog(*session_, *graphics_, this);
    dialog.exec();
    // Whatever the dialog ended with, a page may have been applied on the way: every view repaints.
    for (const session::KSubsetAccess& subset : std::vector<session::KSubsetAccess>(session_->Subsets()))
        if (!subset.IsEmpty()) subset.ForEachView([](session::Updateable& view) { view.ProfilesChanged(); });
    UpdateCommandUI();
}

bool CMainFrame::OnCommand(int id) {
    if (fileCommands_->Handle(id) || extensions_->Handle(id) || layerCommands_->Handle(id)) return true;
    if (HandleEntryCommand(*this, id) || HandleSelectionCommand(*this, id) || HandleGroupCommand(*this, id) ||
        HandleArrangeCommand(*this, id) || HandleProfileCommand(*this, id) || HandleQueryCommand(*this, id) ||
        HandlePatternMatchingCommand(*this, id) || HandleClusterCommand(*this, id) ||
        HandleClassificationCommand(*this, id) || HandlePcaCommand(*this, id) || HandleSomCommand(*this, id) ||
        HandleTimeCommand(*this, id))
        return true;
    switch (id) {
    case ID_MDI_VIEW: LeaveTabbedMode(); return true;
    case ID_TABBED_VIEW: EnterTabbedMode(); return true;
    case ID_CLOSE_FRAME:
    case ID_EXIT: close(); return true;
    case ID_ABOUT: ShowAbout(); return true;
    case ID_SETTINGS: OnSettings(); return true;
    case ID_NEXT_PANE:
    case ID_PREV_PANE: FocusNextPane(id == ID_NEXT_PANE); return true;
    case ID_CASCADE: mdi_->cascadeSubWindows(); return true;
    case ID_TILE: mdi_->tileSubWindows(); return true;
    case ID_ARRANGE_ICONS: {
        int x = 0;
        for (QMdiSubWindow* child : mdi_->subWindowList())
            if (child->isMinimized()) {
                child->move(x, mdi_->viewport()->height() - child->height());
                x += child->width();
            }
        return true;
    }
    case ID_CLOSE_VIEW:
        if (QMdiSubWindow* active = mdi_->activeSubWindow()) active->close();
        return true;
    case ID_IMPORT_WIZARD: imports_->StartWizard(false); return true;
    case ID_REIMPORT: imports_->OnReimport(); return true;
    case 774: RunPlotWizard(*this); return true;
    case ID_EDIT_SCRIPT: OpenScriptEditor(*this); return true;
    case ID_UNDO: calc_->OnUndo(); return true;
    case ID_REDO: calc_->OnRedo(); return true;
    case ID_RECALC_OUT_OF_DATE: calc_->OnRecalcOutOfDate(); return true;
    case ID_ADD_COMMAND: calc_->OnAddCommand(); return true;
    case ID_SET_CALC_MODE: calc_->OnSetCalculationMode(); return true;
    case ID_ZOOM_IN_Y:
    case ID_ZOOM_OUT_Y:
    case ID_ZOOM_IN_X:
    case ID_ZOOM_OUT_X:
        ChangeDisplay([this, id] {
            Zoom(id == ID_ZOOM_IN_Y || id == ID_ZOOM_OUT_Y, id == ID_ZOOM_IN_Y || id == ID_ZOOM_IN_X);
        });
        return true;
    case ID_FLIP_MATRIX:
        ChangeDisplay([this] { FlipMatrix(); });
        return true;
    case ID_STATIC_MODE: calc_->OnStaticCalculations(); return true;
    case ID_TOOLBARS_RESET:
        // In print preview the preview's arrangement, bound to the preview again.
        if (views::PrintPreviewWnd* preview = ActivePreview(*this))
            if (KToolBarSet* set = KToolBarSet::ShownSet(this)) {
                ResetDataMatrixBarsForPreview(*set);
                KToolBarSet::Activate(this, false, set);
                KToolBarSet::Activate(this, true, set);
                BindPreviewBars(*this, preview);
                return true;
            }
        if (KToolBarSet* set = KToolBarSet::ShownSet(this))
            for (int k = 0; k < ToolBarKindRegistry::Instance().Count(); ++k)
                if (const ToolBarKind* kind = ToolBarKindRegistry::Instance().Find(k); kind && kind->set == set && kind->reset) {
                    kind->reset(*set);
                    KToolBarSet::Activate(this, false, set);
                    KToolBarSet::Activate(this, true, set);
                }
        return true;
    case 804: case 32940: case 32941: case 33467: case 471: return true; // handled and ignored
    default: break;
    }
    if (OnViewsCommand(*this, id) || OnPlotViewCommand(*this, id)) return true;
    if (id >= ID_TOOLBAR_TOGGLE_FIRST && id <= ID_TOOLBAR_TOGGLE_LAST) {
        if (KToolBarSet* set = KToolBarSet::ShownSet(this)) set->ToggleBar(id - ID_TOOLBAR_TOGGLE_FIRST);
        return true;
    }
    // Every command of the menus, bars and keys is handled above or pending; the walk test keeps it so.
    DebugStream() << "Main frame: command " << id << " has no handler.\n";
    return false;
}

void CMainFrame::PostImportWizardRequest() {
    messages_->Post(platform::MakeMessage(kMsgImportWizard));
}

std::shared_ptr<platform::MessageTarget> CMainFrame::Messages() const {
    return messages_;
}

void CMainFrame::SetMessageHandler(std::uint32_t id, MessageHandler handler) {
    messageHandlers_[id] = std::move(handler);
}

void CMainFrame::OnMessage(platform::Message& message) {
    auto it = messageHandlers_.find(message.id);
    if (it == messageHandlers_.end()) {
        DebugStream() << "Main frame: message " << message.id << " has no handler and is dropped.\n";
        return;
    }
    // One protected boundary: nothing a handler throws reaches Qt's event loop.
    try {
        it->second(message);
    } catch (const std::exception& e) {
        platform::qt::ShowBox(this, e.what(), message_box::IconWarning);
    }
}

bool CMainFrame::LoadSessionFile(const std::filesystem::path& path) {
    return fileCommands_->LoadSessionFile(path);
}

void CMainFrame::OpenScriptFile(const std::filesystem::path& path) {
    OpenScriptEditor(*this, &path);
}

bool CMainFrame::EmergencySave(const std::filesystem::path& path, std::string* error) {
    if (!session_) return false;
    return fileCommands_->EmergencySave(path, error);
}

} // namespace frame
