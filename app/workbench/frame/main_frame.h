// The main frame: the one MDI window of the program. It owns the session for its whole life, the graphic
// parameters, the status bar with its five panes, the MDI tab strip and the toolbar sets, and it keeps
// its layout in the settings folder between runs.
#pragma once

#include <QMainWindow>
#include <QPointer>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/workbench/frame/frame_commands.h"
#include "platform/messages.h"

namespace platform::qt {
class QtMessageTarget;
}

class QAction;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QMenu;
class QMenuBar;
class QTimer;
namespace session {
class Session;
class MatrixRepr;
} // namespace session
namespace views {
class PrinterSettings;
} // namespace views

// What the engine's frame functions and view factories hold of the main window.
class MainFrame {
public:
    virtual ~MainFrame() = default;
};

namespace frame {

class CMDITabs;
class CalculationControl;
class KToolBarFrameMessClass;
class KToolBarSet;
class SessionFileCommands;
class ImportCommands;
class ExtensionModules;
class LayerCommands;

// Where the frame keeps its files: toolbar.cnf and the settings profile (section "Windows", placement).
struct FrameFiles {
    std::filesystem::path toolbarConfig;
};

class CMainFrame : public QMainWindow, public MainFrame {
    Q_OBJECT
public:
    CMainFrame();
    ~CMainFrame() override;

    session::Session& GetSession() { return *session_; }
    session::MatrixRepr& Graphics() { return *graphics_; }
    // The program's printer; every print command asks it first.
    views::PrinterSettings& Printer() { return *printer_; }
    // Menu 623 of the print preview.
    QMenuBar* PreviewMenuBar() const;
    // The session's menu, whichever window's menu the frame shows.
    QMenuBar* SessionMenuBar() const;
    QMdiArea* MdiClient() const { return mdi_; }
    CMDITabs* Tabs() const { return tabs_; }

    // Window creation: status bar, toolbar sets, tab strip, section "Windows". False when it failed.
    bool Create();
    // The state saved when the frame closes: section "Windows", placement, toolbar.cnf.
    void SaveState();

    void SetFrameTitle(const std::string& name);
    // The name the title shows ("Nameless Session" until a session command names one).
    const std::string& FrameTitleName() const { return frameTitleName_; }
    void SwitchToSessionMenu();
    bool HasSessionMenu() const { return sessionMenuShown_; }
    // Once a session is open: the menu of the set's kind when it has one, else the session menu.
    void ShowMenuOf(const KToolBarSet* set);
    // A menu bar of the frame's commands, not shown itself: its popups go into the real menu bar.
    QMenuBar* BuildMenuBar(const MenuDef& def);

    bool IsTabbedMode() const { return tabbed_; }
    // The stored layout's "maximized" flag for new children.
    bool StoredMaximized() const { return mdiSize_[2] != 0; }
    void EnterTabbedMode();
    void LeaveTabbedMode();
    // The frame's title update: in tabbed mode the strip shows exactly while the active child is maximized.
    void OnUpdateFrameTitle();
    // While one lives, the frame's follow-up of each window opened or activated (the tab strip, the kind's
    // bars and menu, the navigator) waits, and runs once for the window then in front when the last goes:
    // a change that opens a window per new subset costs each window its own work only.
    class ChildUpdateHold {
    public:
        explicit ChildUpdateHold(CMainFrame& frame);
        ~ChildUpdateHold();
        ChildUpdateHold(const ChildUpdateHold&) = delete;
        ChildUpdateHold& operator=(const ChildUpdateHold&) = delete;

    private:
        CMainFrame& frame_;
    };
    // Shows a child maximized. In a hold the children show normal and the one in front at the end is
    // maximized then: maximizing each in turn would restore the one before, and each such change moves the
    // maximized child's buttons through the menu bar, which costs as much as the frame has widgets.
    void ShowChildMaximized(QMdiSubWindow* child);
    // The children shown in the hold so far stay behind the one in front.
    void KeepFront();
    // The child made active in a hold stays in front of those shown in it so far, also when it was the
    // active one already (its activation then tells nothing).
    void KeepInFront(QMdiSubWindow* child);
    // Whether a hold will maximize the child in front when it ends.
    bool HoldsMaximize() const { return maximizeHeld_; }
    // One title update after the events at hand, however many windows asked for one.
    void PostFrameTitleUpdate();
    // The size of a new MDI child: the one kept in "Windows", else two thirds of the MDI area.
    QSize NewChildSize() const;

    // Runs command `id` as the menus, toolbars and accelerators do; false when its update rule refuses it.
    bool RunCommand(int id);
    FrameState CurrentState() const;
    // Applies the update rules to every action and the two indicator panes.
    void UpdateCommandUI();
    // Stops and restarts the regular updates of the commands: a session being read is not asked about.
    void PauseCommandUpdates(bool pause);
    // The active MDI child when it is a child frame with toolbars, else null.
    KToolBarFrameMessClass* ActiveToolBarFrame() const;
    // The action of a toolbar button whose command no menu item carries (made once, then shared).
    QAction* ButtonAction(int id, const QString& text);
    // Every action of the command (menu items, accelerators, toolbar buttons).
    std::vector<QAction*> ActionsOf(int id) const;

    // The text of pane 0..4 as shown (a disabled pane shows nothing).
    QString PaneText(int pane) const;
    void SetPaneText(int pane, const std::string& text);
    QLabel* Pane(int pane) const { return pane > 0 && pane < 5 ? panes_[static_cast<std::size_t>(pane)] : nullptr; }
    // Pane 1 tells where a script run failed until a later run of a script ends well, whichever window
    // started it; a pane that says something else by then is left alone.
    void ShowScriptFailure(const std::string& text);
    void ClearScriptFailure();

    // The calculations of the session: start, progress, completion, undo.
    CalculationControl& Calculations() { return *calc_; }
    // Brings the frame in line with the session after a change: commands, current subset pane.
    void RefreshSessionState();
    // Pane 2: the current subset with its size.
    void ShowCurrentSubset();
    // The matrix toolbar: zoom one screen axis (true: the vertical one) in or out, and flip the matrix.
    void Zoom(bool verticalAxis, bool in);
    void FlipMatrix();
    // Runs a change of the display settings (the graphic parameters the session document keeps); when it
    // changed them, the session counts as changed since its file.
    void ChangeDisplay(const std::function<void()>& change);

    // A session file (TVS, or a comparison file) loaded as the session; false with the reason told.
    bool LoadSessionFile(const std::filesystem::path& path);
    // New, Load, Save, Save As, templates and Run Script, with the session's title and path.
    SessionFileCommands& FileCommands() { return *fileCommands_; }
    // The modules, user-defined functions and start-up script loaded from the program folder.
    ExtensionModules& Extensions() { return *extensions_; }
    // The Layer menu and the variable, layer and subset commands.
    LayerCommands& Layers() { return *layerCommands_; }
    // The import wizard, Reimport and the format and mapping dialogs of scripts.
    ImportCommands& Imports() { return *imports_; }
    // A script file opened in a new script editor window.
    void OpenScriptFile(const std::filesystem::path& path);
    // Writes the session to `path` for a crash rescue; never the session's own file.
    bool EmergencySave(const std::filesystem::path& path, std::string* error = nullptr);
    // The request of the start-up to open the import wizard.
    void PostImportWizardRequest();

    // The frame's private messages: workers post to this target from any thread; each message is handled
    // on the GUI thread by the handler set for its id (the frame's own are set at creation).
    std::shared_ptr<platform::MessageTarget> Messages() const;
    using MessageHandler = std::function<void(platform::Message&)>;
    void SetMessageHandler(std::uint32_t id, MessageHandler handler);
    static constexpr std::uint32_t kMsgImportWizard = 0x2731;

    // Adds an MDI child around `view` (its title from the view) at the normal placement given, else at the
    // size for new children, maximized in tabbed mode; refreshes the strip.
    QMdiSubWindow* AddChild(QWidget* view, const QRect* normal = nullptr);
    // Takes every child window down (the frame going): none becomes active on the way.
    void CloseAllChildren();

    const FrameFiles& Files() const { return files_; }
    void SetFiles(FrameFiles files) { files_ = std::move(files); }
    void LoadToolbarConfig();
    void SaveToolbarConfig();
    void ShowMainToolbars();
    void CreateToolbarSets();

    // The number of the last subset made by Selection to Subset or Branch to Subset.
    int& SubsetCounter() { return subsetCounter_; }

    // The rebar's menu: "Hide" for the band under `at` (frame coordinates), then every band, checked
    // while shown.
    QMenu* RebarMenu(const QPoint& at);

protected:
    QMenu* createPopupMenu() override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* MakeAction(int id, const QString& text, QObject* owner);
    void BuildAccelerators();
    // False when no handler took the command.
    bool OnCommand(int id);
    void ReadWindowsSection();
    void WriteWindowsSection();
    void LayOutTabs();
    void ShowAbout();
    // File > Settings...: the settings tree over the session and the frame's graphic parameters.
    void OnSettings();
    // F6 and Shift+F6: the focus to the next (previous) pane of the active window.
    void FocusNextPane(bool forward);

    void OnMessage(platform::Message& message);
    // The one follower of the MDI area's activation, for every kind of window.
    void OnChildActivated(QMdiSubWindow* sub);
    void FollowChildActivation(QMdiSubWindow* sub);
    void ReleaseChildUpdates();
    void ShowChildHeld(QMdiSubWindow* child);
    // Brings the window whose tab took the closed child's place to the front; false when nothing changed.
    bool FollowClosedChild();

    std::shared_ptr<platform::qt::QtMessageTarget> messages_;
    std::map<std::uint32_t, MessageHandler> messageHandlers_;
    std::unique_ptr<session::MatrixRepr> graphics_;
    std::unique_ptr<session::Session> session_;
    std::unique_ptr<views::PrinterSettings> printer_;
    std::unique_ptr<SessionFileCommands> fileCommands_;
    std::unique_ptr<ExtensionModules> extensions_;
    std::unique_ptr<LayerCommands> layerCommands_;
    CalculationControl* calc_ = nullptr;
    ImportCommands* imports_ = nullptr;
    QMdiArea* mdi_ = nullptr;
    CMDITabs* tabs_ = nullptr;
    QWidget* central_ = nullptr;
    QPointer<QMenuBar> startMenu_;
    QPointer<QMenuBar> sessionMenu_;
    QPointer<QMenuBar> previewMenu_;
    bool sessionMenuShown_ = false;
    std::string frameTitleName_;
    QPointer<QMenuBar> shownMenu_;
    QPointer<KToolBarFrameMessClass> activeChild_;
    int holds_ = 0;
    bool titleHeld_ = false, titlePosted_ = false, activationHeld_ = false, maximizeHeld_ = false;
    QPointer<QMdiSubWindow> heldActivation_, heldFront_;
    // The active child being closed and the place of its tab, while windows not built yet are among the tabs.
    QPointer<QMdiSubWindow> closing_;
    int closingTab_ = -1;
    std::vector<QLabel*> panes_;
    QString scriptFailure_;
    QTimer* idle_ = nullptr;
    bool tabbed_ = false;
    bool stateSaved_ = false;
    std::string sessionTitle_;
    std::filesystem::path sessionPath_;
    std::multimap<int, QPointer<QAction>> actions_;
    FrameFiles files_;
    int layerCounter_ = 0, subsetCounter_ = 0, profileCounter_ = 0;
    std::size_t knownLayers_ = 0; // layers seen by the last refresh, when there is no layer tree
    int mdiSize_[3] = {0, 0, 0};
};

// The frame of the program, when one exists.
CMainFrame* GetMainFrame();

} // namespace frame
