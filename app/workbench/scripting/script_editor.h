// The script editor windows: an MDI child per script with its text, file, breakpoint margin and debug
// program; the menu, toolbars and the variable and function bars of toolbar kind 5, shared by all of them.
#pragma once

#include <QWidget>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/toolbar_frame.h"
#include "platform/qt/dialogs.h"
#include "script/core/program.h"
#include "script/ide/debug_stepper.h"
#include "session/calc_gui_element.h"

class DebugWatchDlg;
class FindReplaceDlg;
class FuncTreeCtrl;
class QMainWindow;
class SyntaxEditCtrl;
class VarListCtrl;

namespace platform::qt {
class QtMessageTarget;
}
namespace session {
class CalculationInterface;
class Session;
} // namespace session

namespace frame {

class CMainFrame;
class KToolBarSet;
class SourceFrame;

inline constexpr int kScriptEditorToolBarKind = 5;
inline constexpr int kScriptEditorMenuId = 346;
inline constexpr int kScriptEditorBarCount = 4;

const MenuDef& ScriptEditorMenu();
QWidget* CreateScriptEditorBar(QMainWindow& frame, int index);
void ResetScriptEditorToolbars(KToolBarSet& set);
// Menu 346; called once at start-up.
void RegisterScriptEditor();

// The breakpoint margin left of the text: breakpoints, the current line, the error marker, line numbers.
class KBreakPointWnd : public QWidget {
public:
    explicit KBreakPointWnd(SourceFrame& frame);
    bool showLineNumbers = false;
    bool errorMarker = false;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    SourceFrame& frame_;
};

class SourceFrame : public KToolBarFrameMessClass, public session::CalcGuiElement {
    Q_OBJECT
public:
    enum : int {
        ID_LOAD_SCRIPT = 32969, ID_SAVE_SCRIPT = 32976, ID_SAVE_SCRIPT_AS = 32975, ID_EXIT_EDITOR = 32973,
        ID_CUT = 57635, ID_COPY = 57634, ID_PASTE = 57637, ID_DELETE = 32977, ID_EDIT_UNDO = 33073,
        ID_EDIT_REDO = 636, ID_FIND = 33002, ID_FIND_NEXT = 32979, ID_REPLACE = 33004, ID_LINE_NUMBERS = 32992,
        ID_RUN = 33010, ID_AS_FUNCTION = 32996, ID_AS_META_SCRIPT = 637, ID_AS_EXTENSION = 827,
        ID_COMPILE = 32980, ID_STOP = 32981, ID_CONTINUE = 32982, ID_STEP_ONE = 32983, ID_EVALUATE = 33488,
        ID_RESTORE_SESSION = 849, ID_CLEAR_BREAKPOINTS = 32989, ID_TOGGLE_BREAKPOINT = 32990,
        ID_FUNCTION_LISTING = 784, ID_FUNCTION_BAR = 32997, ID_VARIABLE_BAR = 32998, ID_NOT_BUSY = 33009,
    };

    explicit SourceFrame(CMainFrame& main);
    ~SourceFrame() override;

    SyntaxEditCtrl& Editor() const { return *edit_; }
    KBreakPointWnd& Margin() const { return *margin_; }
    CMainFrame& Main() const { return main_; }

    // Loads the file into the editor; a file that cannot be read or holds nothing is told and leaves the
    // editor empty and without a file. A script too large to edit is refused, told with the sizes the
    // editor takes, and leaves the editor as it was.
    void LoadScriptFile(const std::filesystem::path& path);
    void SetScript(const QString& text);
    // Writes the text to the file path; false (told) when it cannot be written.
    bool WriteScript();
    // Writes the editor's text to the file; false, with the reason shown, when that failed.
    bool WriteScriptFile(const std::filesystem::path& path);
    // 32976: to the file, or as Save As without one. False when nothing was saved.
    bool SaveScript();
    bool SaveScriptAs();
    // True to go on: unmodified, saved, or the changes given up; false on Cancel or a failed save.
    bool QuerySave();
    void UpdateTitle();
    const std::string& FilePath() const { return filePath_; }
    const std::string& FileName() const { return fileName_; }

    // Debugging.
    bool CompileForDebug();
    void CompileScript();
    void SetDebugLine(int line);
    void StepOne();
    void ContinueScript();
    void StopScript();
    void ClearBreakpoints();
    void ToggleBreakpointAt(int y);
    void ToggleBreakpointLine(int line);
    void EvaluateExpression(const QString& text);
    bool IsDebugging() const { return debugging_; }
    bool IsContinuing() const { return calc_ != nullptr; }
    int CurrentLine() const { return currentLine_; }
    const std::vector<char>& BreakpointFlags() const { return breakpoints_; }
    DebugStepper& Stepper() { return stepper_; }
    script::Scope* DebugScope() const { return debugScope_; }
    // The y coordinates of the current line's and the breakpoints' first characters.
    std::vector<std::pair<int, int>> MarkerPositions() const; // (line, y)
    void OnLinesChanged(int line, int delta);

    // Find and replace.
    void OpenFind(bool replace);
    void FindNext();
    void OnFindRequest(int request);
    FindReplaceDlg* FindDialog() const { return find_; }
    int SearchPosition() const { return searchPosition_; }

    void RunScript();
    // The 0-based line where the last run of the script failed, marked in the margin; -1 for none.
    int RunErrorLine() const { return runErrorLine_; }
    void StoreAsFunction();
    // Run > As an Extension...: the script as an extension module, attached at once.
    void StoreAsExtension();
    void StoreAsMetaScript();
    // 784: "function.rtf" in the current folder from the function bar's tree.
    void WriteFunctionListingFile();
    // Binds the bars to this editor: the variable list to its debug scope, the function tree's owner.
    void BindBars();
    // The text of the function bar's double click, inserted as one undo step.
    void InsertText(const QString& text);

    bool OnFrameCommand(int id) override;
    bool UpdateFrameCommand(int id, QAction& action) override;
    void ResetToolBars() override;
    void Activated() override { BindBars(); }

    // CalcGuiElement: the calculation's messages reach the frame; the rest is not the editor's business.
    platform::MessageTarget* GetWindow() override;
    void EndNotice() override {}
    void ClearSteps() override {}
    void AddStep(const thread::Calculation*, const std::string&) override {}
    void EnterLastStep() override {}
    void LeaveGroup() override {}
    void PostToOwner(platform::Message) override {}
    void DestroyWindow() override {}

    // Test seams: the file dialogs and the Evaluate dialog.
    using FileAnswer = std::function<std::optional<std::string>(const platform::qt::FileDialogRequest&)>;
    static FileAnswer SetFileAnswer(FileAnswer answer);
    using WatchRunner = std::function<void(DebugWatchDlg&)>;
    static WatchRunner SetWatchRunner(WatchRunner runner);

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    // Tells and refuses a script the editor cannot keep answering with: by its file size (no text yet),
    // or by its longest line.
    bool RefuseLargeScript(const std::filesystem::path& path, const std::string* text);
    void Layout();
    void NewDebugProgram();
    void ShiftBreakpointFlags(int line, int delta);
    void OnCalcMessage(platform::Message& message);
    void EndContinue();
    void ShowSyntaxError(const std::string& text, std::ptrdiff_t start, std::ptrdiff_t end, int line);
    std::optional<std::string> AskFile(const platform::qt::FileDialogRequest& request);
    bool Find(const QString& text, int from, int flags, bool select);
    // The end of a run: the status bar says how it went; a run-time error of this script marks its line.
    void ShowRunOutcome(const script::KProgram& program, bool failed);
    session::Session& Session() const;

    CMainFrame& main_;
    SyntaxEditCtrl* edit_;
    KBreakPointWnd* margin_;
    QWidget* body_;
    std::unique_ptr<session::CalculationInterface> calc_;
    std::shared_ptr<platform::qt::QtMessageTarget> messages_;
    script::KProgram debugProgram_;
    DebugStepper stepper_;
    script::Scope* debugScope_ = nullptr;
    std::vector<char> breakpoints_;
    int marginWidth_ = 20;
    FindReplaceDlg* find_ = nullptr;
    QString searchText_, replaceText_;
    int searchPosition_ = -1;
    int searchFlags_ = 0;
    std::string filePath_, fileName_;
    bool debugging_ = false;
    int currentLine_ = -1;
    int runErrorLine_ = -1;
};

// A new editor window, with the file loaded when one is given.
SourceFrame* OpenScriptEditor(CMainFrame& main, const std::filesystem::path* file = nullptr);
// The active MDI child when it is a script editor.
SourceFrame* ActiveScriptEditor(CMainFrame& main);
// The bars' controls, once the kind has made them.
VarListCtrl* ScriptVariableList();
FuncTreeCtrl* ScriptFunctionTree();

// Pictures of an editor in the frame: colouring, the margin while debugging, a call tip and the bars.
bool RenderScriptEditorPictures(CMainFrame& main, const std::string& folder);

} // namespace frame
