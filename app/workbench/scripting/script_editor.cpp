// The editor windows share one menu, one toolbar set and one variable and one function bar; the active
// editor is the one the menu, the bars and the keys reach. A debug Continue runs on a calculation worker of
// its own, with the editor as progress element, so that the program stays responsive.
#include "app/workbench/scripting/script_editor.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QToolBar>
#include <iostream>
#include <sstream>

#include "app/workbench/files/file_filters.h"
#include "app/workbench/files/session_file_commands.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/control_bars.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/frame/startup_registrations.h"
#include "app/workbench/frame/toolbar_set.h"
#include "app/workbench/scripting/extension_modules.h"
#include "app/workbench/scripting/meta_script.h"
#include "app/workbench/scripting/store_extension.h"
#include "foundation/arg_string.h"
#include "foundation/byte_sink.h"
#include "foundation/message_box.h"
#include "foundation/regular_file.h"
#include "foundation/text_streams.h"
#include "platform/folders.h"
#include "platform/qt/message_port.h"
#include "script/builtins/script_running_functions.h"
#include "script/builtins/script_source.h"
#include "script/builtins/script_trust.h"
#include "script/core/error.h"
#include "script/core/scope.h"
#include "script/ide/cust_func_dlg.h"
#include "script/ide/debug_watch_dlg.h"
#include "script/ide/find_replace_dlg.h"
#include "script/ide/func_tree_ctrl.h"
#include "script/ide/function_listing.h"
#include "script/ide/list_ctrls.h"
#include "script/ide/syntax_edit_ctrl.h"
#include "script/ide/text_edit_undo.h"
#include "script/ide/tree_notify.h"
#include "script/ui/interact_script_dlg.h"
#include "session/calculation.h"
#include "session/calculation_interface.h"
#include "session/default_colours.h"
#include "session/session.h"

namespace frame {

namespace {

MenuItemDef EdC(int id, const char* text) {
    return MenuItemDef{id, text, {}};
}
// A default item has neither id nor text, which is how a separator is written in these menu
// tables.
MenuItemDef EdSep() {
    return MenuItemDef{};
}
// A popup carries id 0 because it opens its children and runs no command of its own.
MenuItemDef EdP(const char* text, std::vector<MenuItemDef> children) {
    return MenuItemDef{0, text, std::move(children)};
}

// Four popups belong to the editor itself; the ids in them are the ones OnFrameCommand and
// UpdateFrameCommand switch on, so an item added here needs a case in both.
MenuDef MakeScriptEditorMenu() {
    MenuDef menu{
        EdP("&File", {EdC(32969, "Load Script..."), EdC(32976, "Save Script..."), EdC(32975, "Save Script As..."),
                      EdSep(), EdC(32973, "Exit")}),
        EdP("&Edit", {EdC(33073, "Undo"), EdC(636, "Redo"), EdSep(), EdC(57635, "Cut\tCtrl+X"),
                      EdC(57634, "Copy\tCtrl+C"), EdC(57637, "Paste\tCtrl+V"), EdC(32977, "Delete\tDel"), EdSep(),
                      EdC(33002, "Find\tCtrl+F"), EdC(32979, "Find Next\tCtrl+F3"), EdC(33004, "Replace\tCtrl+H"),
                      EdSep(), EdC(32992, "Show Line Numbers")}),
        EdP("&Run", {EdC(33010, "Script"), EdC(32996, "As Function..."), EdC(637, "As Meta-script"),
                     EdC(827, "As an Extension...")}),
        EdP("&Debug", {EdC(32980, "Compile Script"), EdC(32981, "Stop Script"), EdC(32982, "Continue Script"),
                       EdC(32983, "Step One\tF11"), EdSep(), EdC(33488, "Evaluate..."), EdC(849, "Restore Session"),
                       EdSep(), EdC(32989, "Clear Breakpoints"), EdC(32990, "Toggle Breakpoint")}),
    };
    // The Window popup is copied from the session menu, matched by its exact text with the
    // ampersand. If that text changes there, the editor menu simply ends after Debug.
    for (const MenuItemDef& popup : SessionMenu())
        if (popup.text == "&Window") menu.push_back(popup);
    return menu;
}

// An entry with id 0 is a separator and has null pointers for icon and text, so the id must be
// tested before either is read.
struct EditorButton {
    int id;
    const char* icon;
    const char* text;
};
// The order of the entries is the order on the toolbar, since CreateScriptEditorBar walks them
// from first to last.
const std::vector<EditorButton>& EditorButtons() {
    static const std::vector<EditorButton> buttons{
        {32969, "load-script", "Load Script"},       {32976, "save-script", "Save Script"},
        {0, nullptr, nullptr},                       {33073, "undo", "Undo"},
        {636, "redo", "Redo"},                       {0, nullptr, nullptr},
        {32980, "compile-script", "Compile Script"}, {32982, "continue-script", "Continue Script"},
        {32983, "step-one", "Step One"},             {32981, "stop-script", "Stop Script"},
        {0, nullptr, nullptr},                       {32996, "as-function", "As Function"},
        {33010, "run-script", "Script"},             {637, "as-meta-script", "As Meta-script"},
    };
    return buttons;
}

// The bar holds a list of variables but does not know which editor they come from; BindBars gives
// the list the scope of the editor in front.
class VariableBar : public XmlStreamControlBar {
public:
    explicit VariableBar(QWidget* parent) : XmlStreamControlBar("Variables", parent) {
        setObjectName("Variables Window");
        list = new VarListCtrl(this);
        list->setObjectName("10");
        list->InitColumns();
        list->setFrameShape(QFrame::StyledPanel);
        list->setFrameShadow(QFrame::Sunken);
        setWidget(list);
    }
    VarListCtrl* list;
};

// The function tree inserts into whichever editor is its owner.
class FunctionBar : public XmlStreamControlBar, public TreeNotifyTarget {
public:
    // The tree starts with the built-in functions and no program scope. An editor hands it its own
    // functions later, in NewDebugProgram or ResetToolBars.
    FunctionBar(session::Session& session, QWidget* parent) : XmlStreamControlBar("Functions", parent) {
        setObjectName("Function Window");
        tree = new FuncTreeCtrl(&session.BuiltinScope(), nullptr, this, this);
        tree->Create(this);
        setWidget(tree);
    }
    // Without an owner the text is dropped, and the answer is still 1.
    int OnInsertText(const std::string& text) override {
        if (owner) owner->InsertText(QString::fromStdString(text));
        return 1;
    }
    FuncTreeCtrl* tree;
    // Set by BindBars and ResetToolBars and cleared in the editor's destructor. The variable bar
    // uses it as well, to find the editor for a double click.
    QPointer<SourceFrame> owner;
};

// The bars belong to their Qt parents, so these are guarded pointers: they turn null when a bar is
// destroyed, and readers test them before use. CreateScriptEditorBar fills them.
struct SharedEditorBars {
    QPointer<VariableBar> variables;
    QPointer<FunctionBar> functions;
};
SharedEditorBars& EditorBars() {
    static SharedEditorBars bars;
    return bars;
}

// An empty function means that AskFile shows the real file dialog; a set one answers in its place.
SourceFrame::FileAnswer& FileSeam() {
    static SourceFrame::FileAnswer answer;
    return answer;
}
// The counterpart of FileSeam for the watch dialog: when set, EvaluateExpression passes the dialog
// to it instead of calling exec.
SourceFrame::WatchRunner& WatchSeam() {
    static SourceFrame::WatchRunner runner;
    return runner;
}

constexpr std::uint32_t kDoneMessage = calc_message::kFinished;
constexpr std::uint32_t kStatusMessage = calc_message::kStatusText;
constexpr std::uint32_t kErrorMessage = calc_message::kFailed;

// A Continue: the stepper runs on the calculation's worker until a breakpoint, the end or a stop.
class SourceEditCalc : public thread::Calculation {
public:
    // The stepper is borrowed from the editor, so the editor must finish the calculation before
    // its own members are destroyed, as its destructor does.
    SourceEditCalc(session::CalculationInterface* owner, DebugStepper* stepper)
        : thread::Calculation(owner), stepper_(stepper) {}
    // Runs on the worker. The result does not come back from here: the editor learns of the end or
    // the failure through OnCalcMessage and then asks the stepper for its line.
    void Run() override { stepper_->Continue(ProgressLink(interface_)); }
    void Describe(session::CalcGuiElement&) override {}

private:
    DebugStepper* stepper_;
};

} // namespace

const MenuDef& ScriptEditorMenu() {
    static const MenuDef menu = MakeScriptEditorMenu();
    return menu;
}

// Registration ties the menu to its kind id, so that the frame can look it up without knowing this
// editor.
void RegisterScriptEditor() {
    RegisterKindMenu(kScriptEditorMenuId, ScriptEditorMenu());
}

// Factory for the toolbar set: index 0 is the custom bar, 1 the buttons, 2 the variables, 3 the
// functions. The same numbers are used in ResetScriptEditorToolbars and in the bar toggles of
// OnFrameCommand, so they must change together. Another index gives null.
QWidget* CreateScriptEditorBar(QMainWindow& frame, int index) {
    auto* main = dynamic_cast<CMainFrame*>(&frame);
    switch (index) {
    case 0: return MakeEmptyBar(frame, "Custom");
    case 1: {
        QToolBar* bar = MakeEmptyBar(frame, "Toolbar");
        for (const EditorButton& b : EditorButtons()) {
            if (b.id == 0) {
                bar->addSeparator();
                continue;
            }
            QAction* action = nullptr;
            // Among the actions of the id, those marked as accelerator or button are passed over,
            // which leaves the menu's own. The loop has no break, so the last match counts.
            if (main)
                for (QAction* a : main->ActionsOf(b.id))
                    if (!a->property("accelerator").toBool() && !a->property("button").toBool()) action = a;
            if (!action && main) action = main->ButtonAction(b.id, b.text);
            // When the frame is not a CMainFrame no action is found for an id, and the bar
            // receives separators alone.
            if (!action) continue;
            QAction* button = main ? main->ButtonAction(b.id, b.text) : action;
            button->setIcon(QIcon(QString(":/icons/%1.svg").arg(b.icon)));
            button->setToolTip(b.text);
            bar->addAction(button);
            // The tool button's widget is named after its command id in decimal, for example
            // "32980" for Compile Script, so that it can be found by name.
            if (QWidget* w = bar->widgetForAction(button)) w->setObjectName(QString::number(b.id));
        }
        return bar;
    }
    case 2: {
        auto* bar = new VariableBar(&frame);
        bar->setWindowTitle("Variables");
        EditorBars().variables = bar;
        // A double click evaluates the variable in the editor the bar shows.
        QObject::connect(bar->list, &VarListCtrl::WatchRequested, bar, [](script::VariableRecord* variable, script::Scope*) {
            // The variable bar has no owner field of its own, so the function bar's owner is
            // taken; BindBars sets both bars to the same editor.
            if (FunctionBar* f = EditorBars().functions; f && f->owner && variable)
                f->owner->EvaluateExpression(QString::fromStdString(variable->name));
        });
        return bar;
    }
    case 3: {
        // The function tree is built from the session's built-in scope, which is reached through
        // the main frame, so without one there is no bar.
        if (!main) return nullptr;
        auto* bar = new FunctionBar(main->GetSession(), &frame);
        bar->setWindowTitle("Functions");
        EditorBars().functions = bar;
        return bar;
    }
    default: return nullptr;
    }
}

// Define must come first, as it gives the set the factory and the names that the later calls refer
// to by index. The sizes follow the docking because the pointers they go through are filled when
// the factory makes the bars. RebuildMenu comes last, when the set is complete.
void ResetScriptEditorToolbars(KToolBarSet& set) {
    set.Define(kScriptEditorBarCount, ToolBarNames(kScriptEditorToolBarKind), CreateScriptEditorBar);
    set.AddToRebar(1, false, true);
    set.AddToRebar(0, false, false);
    set.DockBar(3, 0x1000);
    set.DockBar(2, 0x4000);
    if (VariableBar* v = EditorBars().variables) v->SetDockSize(300, 180);
    if (FunctionBar* f = EditorBars().functions) f->SetDockSize(220, 100);
    set.RebuildMenu();
}

// Null before the variable bar has been created and after it is gone, so callers test the result.
VarListCtrl* ScriptVariableList() {
    return EditorBars().variables ? EditorBars().variables->list : nullptr;
}
FuncTreeCtrl* ScriptFunctionTree() {
    return EditorBars().functions ? EditorBars().functions->tree : nullptr;
}

// -------------------------------------------------------------------------------------- KBreakPointWnd

KBreakPointWnd::KBreakPointWnd(SourceFrame& frame) : QWidget(&frame), frame_(frame) {
    setObjectName("8");
    setCursor(Qt::ArrowCursor);
}

// Draws the marks first and then, if switched on, the line numbers to the right of them. Both take
// their y from the editor's LineTop and add the offset between viewport and margin.
void KBreakPointWnd::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    static const QIcon breakpoint(":/icons/breakpoint.svg"), current(":/icons/current-line.svg"),
        error(":/icons/syntax-error.svg");
    const SyntaxEditCtrl& edit = frame_.Editor();
    // The margin stands beside the text's viewport: its y coordinates are the viewport's.
    const int offset = edit.viewport()->mapTo(&frame_, QPoint(0, 0)).y() - mapTo(&frame_, QPoint(0, 0)).y();
    const int lineHeight = edit.fontMetrics().height();
    const int iconTop = std::max(0, (lineHeight - 16) / 2);
    for (const auto& [line, y] : frame_.MarkerPositions()) {
        const bool isCurrent = line == frame_.CurrentLine();
        // The current line takes precedence over a run error, and that over a breakpoint. On the
        // current line the error icon appears while errorMarker is set, which ShowSyntaxError does
        // just for its own repaint.
        const QIcon& icon = isCurrent ? (errorMarker ? error : current) : line == frame_.RunErrorLine() ? error : breakpoint;
        icon.paint(&p, QRect(2, y + offset + iconTop, 16, 16));
    }
    if (showLineNumbers) {
        p.setFont(edit.font());
        p.setPen(palette().color(QPalette::ButtonText));
        // The walk starts at the first block whatever the scroll position, skips blocks that end
        // above the viewport and leaves at the first that starts below it.
        for (QTextBlock b = edit.document()->firstBlock(); b.isValid(); b = b.next()) {
            const int top = edit.LineTop(b.blockNumber());
            if (top + lineHeight < 0) continue;
            if (top > edit.viewport()->height()) break;
            // Numbers start at x 20, right of the icons that occupy 2 to 18. Blocks count from 0
            // and the drawn numbers from 1.
            p.drawText(QRect(20, top + offset, width() - 20, std::max(16, lineHeight)), Qt::AlignLeft | Qt::AlignVCenter,
                       QString::asprintf("%d", b.blockNumber() + 1));
        }
    }
}

void KBreakPointWnd::mousePressEvent(QMouseEvent* event) {
    // The reverse of the shift in paintEvent: the margin's y becomes a viewport y, which is what
    // ToggleBreakpointAt expects.
    const int offset = frame_.Editor().viewport()->mapTo(&frame_, QPoint(0, 0)).y() - mapTo(&frame_, QPoint(0, 0)).y();
    frame_.ToggleBreakpointAt(static_cast<int>(event->position().y()) - offset);
}

// ----------------------------------------------------------------------------------------- SourceFrame

SourceFrame::SourceFrame(CMainFrame& main) : KToolBarFrameMessClass(kScriptEditorToolBarKind), main_(main) {
    setObjectName("SourceFrame");
    // Closing deletes the editor, so nothing may touch it after a close that was accepted.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowIcon(QIcon(":/icons/script-file.svg"));
    body_ = new QWidget(this);
    edit_ = new SyntaxEditCtrl(body_);
    margin_ = new KBreakPointWnd(*this);
    margin_->setParent(body_);
    setCentralWidget(body_);
    edit_->SetDefaultFormat();
    // The keyword groups come from the installed extensions and are copied into styles here, once
    // per editor.
    std::vector<SyntaxStyleGroup> groups;
    for (const KeywordGroup& g : main_.Extensions().KeywordGroups())
        groups.push_back(SyntaxStyleGroup{
            SyntaxStyle{QColor(g.colour.Red(), g.colour.Green(), g.colour.Blue()), g.bold, g.italic}, g.words});
    edit_->SetKeywordGroups(groups);
    // The target carries the messages of a Continue to OnCalcMessage. It must exist before calc_
    // gets this editor as its progress element, because GetWindow hands it out.
    messages_ = platform::qt::QtMessageTarget::Create(this, [this](platform::Message& m) { OnCalcMessage(m); });
    connect(edit_, &SyntaxEditCtrl::LinesChanged, this, &SourceFrame::OnLinesChanged);
    connect(edit_, &SyntaxEditCtrl::TextEdited, this, [this] {
        // Typing during a debug session ends it: the program no longer matches the text.
        if (debugging_ && !calc_) SetDebugLine(-1);
        // The line a failed run marked is the person's to mend: the mark goes with the first edit.
        runErrorLine_ = -1;
        margin_->update();
    });
    // The margin has no scroll position of its own; it is redrawn from LineTop whenever the text
    // scrolls or the cursor moves.
    connect(edit_, &SyntaxEditCtrl::Scrolled, margin_, qOverload<>(&QWidget::update));
    connect(edit_, &SyntaxEditCtrl::EvaluateRequested, this, &SourceFrame::EvaluateExpression);
    connect(edit_, &QPlainTextEdit::cursorPositionChanged, margin_, qOverload<>(&QWidget::update));
    // Made at once so that debugScope_ and the editor's lookup have a program to point to before
    // anything has been compiled.
    NewDebugProgram();
    // One flag per text line from the start. SetScript and OnLinesChanged keep that rule, and the
    // breakpoint methods index by line on the strength of it.
    breakpoints_.assign(static_cast<std::size_t>(edit_->LineCount()), 0);
    UpdateTitle();
    edit_->SetModified(false);
    // The bars are shared by the editors, so an editor builds them when the set is still undefined
    // or holds fewer bars than it should, and otherwise leaves their arrangement alone.
    if (KToolBarSet* set = Set(); set && (!set->IsDefined() || set->Entries().size() < kScriptEditorBarCount))
        ResetToolBars();
}

SourceFrame::~SourceFrame() {
    // A worker may still be stepping with stepper_ and debugProgram_. The editor is first taken
    // off as progress element, then the calculation is stopped and finished, and then the members
    // may go. The busy flag is cleared here because no end message will arrive to do it.
    if (calc_) {
        calc_->SetGuiElement(nullptr);
        calc_->Stop();
        calc_->Finish();
        calc_.reset();
        Session().RunningFlag()->store(false);
    }
    if (messages_) messages_->Close();
    // The guarded pointer would become null no earlier than in the base class destructors, when
    // the SourceFrame part is already gone, so it is cleared by hand.
    if (FunctionBar* f = EditorBars().functions; f && f->owner == this) f->owner = nullptr;
    // The find dialog is our child: its destroyed signal must not reach an editor whose own part is gone.
    if (FindReplaceDlg* dlg = std::exchange(find_, nullptr)) {
        disconnect(dlg, nullptr, this, nullptr);
        delete dlg;
    }
}

session::Session& SourceFrame::Session() const {
    return main_.GetSession();
}

// The previous answer is returned so that the caller can put it back afterwards.
SourceFrame::FileAnswer SourceFrame::SetFileAnswer(FileAnswer answer) {
    return std::exchange(FileSeam(), std::move(answer));
}
SourceFrame::WatchRunner SourceFrame::SetWatchRunner(WatchRunner runner) {
    return std::exchange(WatchSeam(), std::move(runner));
}

// No value means that the dialog was cancelled or gave no file. Of several files the first one
// counts.
std::optional<std::string> SourceFrame::AskFile(const platform::qt::FileDialogRequest& request) {
    if (FileSeam()) return FileSeam()(request);
    const auto result = platform::qt::RunFileDialog(this, request);
    if (!result || result->files.empty()) return std::nullopt;
    return result->files.front();
}

// The margin takes marginWidth_ on the left and the text the rest. A body 30 wide with a margin of
// 50 would leave -20, so the text's width stops at 0.
void SourceFrame::Layout() {
    const QRect r = body_->rect();
    margin_->setGeometry(0, 0, marginWidth_, r.height());
    edit_->setGeometry(marginWidth_, 0, std::max(0, r.width() - marginWidth_), r.height());
    margin_->update();
}

void SourceFrame::resizeEvent(QResizeEvent* event) {
    KToolBarFrameMessClass::resizeEvent(event);
    Layout();
}

// The frame itself takes no typing; focus given to it goes on to the text.
void SourceFrame::focusInEvent(QFocusEvent* event) {
    KToolBarFrameMessClass::focusInEvent(event);
    edit_->setFocus();
}

// Built anew from debugging_ and the file name, so it has to be called after either changes. The
// title is copied to the MDI sub-window, which shows its own.
void SourceFrame::UpdateTitle() {
    std::string title = LoadResString(61288);
    if (debugging_) title += " - " + LoadResString(61289);
    if (!filePath_.empty()) title += " [" + fileName_ + "]";
    setWindowTitle(QString::fromStdString(title));
    if (QMdiSubWindow* sub = SubWindow()) sub->setWindowTitle(windowTitle());
}

// Replaces the debug program and everything that points into it: the stepper, debugScope_, the
// editor's lookup and the function tree. These must change together, since assigning a new program
// makes the old local scope unusable.
void SourceFrame::NewDebugProgram() {
    debugProgram_ = Session().NewProgram();
    stepper_.SetProgram(debugProgram_);
    debugScope_ = &debugProgram_.LocalScope();
    edit_->SetLookup(debugScope_, &Session().UserScope());
    if (FuncTreeCtrl* tree = ScriptFunctionTree()) {
        tree->SetScope(&debugScope_->Functions());
        tree->Refill();
    }
}

// Points the shared bars at this editor. It is called after the editor comes to the front or has a
// fresh program to show; without it the bars keep whatever editor they had.
void SourceFrame::BindBars() {
    if (VarListCtrl* list = ScriptVariableList()) list->SetVariables(debugScope_);
    if (FunctionBar* f = EditorBars().functions) f->owner = this;
}

// Replaces the selection, or inserts at the caret when there is none, because the removed text is
// then empty.
void SourceFrame::InsertText(const QString& text) {
    QTextCursor c = edit_->textCursor();
    const int at = c.selectionStart();
    const QString removed = edit_->TextRange(c.selectionStart(), c.selectionEnd());
    edit_->ReplaceRange(at, static_cast<int>(removed.size()), text);
    // ReplaceRange changes the text and this records the change, with the new text, the old one
    // and the position, for Undo. Replace and Replace All below use the same pair.
    edit_->RecordAction(std::make_shared<text_edit::TextReplace>(edit_, text, removed, at));
    edit_->setFocus();
}

// ------------------------------------------------------------------------------------ files and titles

void SourceFrame::SetScript(const QString& text) {
    runErrorLine_ = -1;
    edit_->SetText(text);
    breakpoints_.assign(static_cast<std::size_t>(edit_->LineCount()), 0);
    margin_->update();
    SetDebugLine(-1);
    UpdateTitle();
    // Comes after SetText, so that a text just put in counts as unmodified and QuerySave does not
    // ask about it.
    edit_->SetModified(false);
}

namespace {

// What the editor opens and still answers while it lays out and colours the text; a larger script is
// refused with these sizes named, and runs all the same through Run Script.
constexpr std::uintmax_t kLargestScript = 4u << 20;
// Counted in bytes of the text as read, without the line feed; a line of exactly 20000 still
// opens.
constexpr std::size_t kLongestScriptLine = 20000;

// The precision counts significant digits, two below 10 MB and three from there: 5,000,000 bytes
// become 4.8 MB and 12,000,000 become 11.4 MB. A whole value has no decimals, so the 4 MB limit
// reads "4 MB".
std::string MegaBytes(std::uintmax_t bytes) {
    std::ostringstream os;
    os.precision(bytes < (10u << 20) ? 2 : 3);
    os << static_cast<double>(bytes) / (1u << 20) << " MB";
    return os.str();
}

// For "ab\ncde" the lengths are 2 and 3, so the result is 3; an empty text gives 0. Only "\n" ends
// a line here, which is why LoadScriptFile normalises the line ends first.
std::size_t LongestLine(const std::string& text) {
    std::size_t longest = 0;
    for (std::size_t begin = 0; begin < text.size();) {
        std::size_t end = text.find('\n', begin);
        if (end == std::string::npos) end = text.size();
        longest = std::max(longest, end - begin);
        begin = end + 1;
    }
    return longest;
}

} // namespace

// Works in two passes. With a null text it checks the file's size, before anything is read; with
// the text it checks the longest line. True means that the script was refused and the user has
// been told.
bool SourceFrame::RefuseLargeScript(const std::filesystem::path& path, const std::string* text) {
    std::string why;
    if (!text) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(path, error);
        // A size that cannot be found out is no reason to refuse: the read that follows reports
        // the trouble.
        if (error || size <= kLargestScript) return false;
        why = "is " + MegaBytes(size) + " long, and the editor opens scripts of up to " + MegaBytes(kLargestScript);
    } else {
        const std::size_t longest = LongestLine(*text);
        if (longest <= kLongestScriptLine) return false;
        why = "has a line of " + std::to_string(longest) + " characters, and the editor opens scripts whose lines have up to " +
              std::to_string(kLongestScriptLine) + " characters";
    }
    platform::qt::ShowBox(this, "The script \"" + path.string() + "\" " + why + ". File > Run Script runs it as it is.",
                          message_box::Ok | message_box::IconWarning);
    return true;
}

// The checks run from cheapest to dearest: size, kind of file, NUL characters, longest line. A
// refusal by one of them returns before filePath_, fileName_ and the text are touched. A failed
// read or an empty file goes past them and ends in an empty, unnamed editor.
void SourceFrame::LoadScriptFile(const std::filesystem::path& path) {
    // A script too large to edit leaves the editor as it was (only a regular file has a size).
    if (RefuseLargeScript(path, nullptr)) return;
    std::string text;
    // A device or a pipe is refused on the handle opened, before anything is read: /dev/zero never ends,
    // and a pipe would hold the program until something writes to it. The editor keeps what it has.
    const FileReadResult read = ReadRegularFile(path, text);
    if (read == FileReadResult::notRegular) {
        platform::qt::ShowBox(this, "The script \"" + path.string() + "\" is no regular file: the editor opens files only.",
                              message_box::Ok | message_box::IconWarning);
        return;
    }
    const bool in = read == FileReadResult::ok;
    if (in) {
        // Read as a script is run: a text with a NUL character is refused, with its line, and the editor
        // keeps what it has.
        try {
            text = script::ScriptFileText(std::move(text), path.filename().string());
        } catch (const KError& e) {
            platform::qt::ShowBox(this, e.what(), message_box::Ok | message_box::IconWarning);
            return;
        }
        // Line ends of other systems read as one line break each.
        std::string plain;
        // The result cannot be longer than the source, so one reservation is enough.
        plain.reserve(text.size());
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text[i] == '\r') {
                plain.push_back('\n');
                // The line feed of a CR LF pair is skipped, since the CR has already given the
                // break: "a\r\nb\rc" becomes "a\nb\nc".
                if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
            } else {
                plain.push_back(text[i]);
            }
        }
        text.swap(plain);
    }
    if (in && !text.empty() && RefuseLargeScript(path, &text)) return;
    // Set before SetScript, which builds the title from the file name.
    filePath_ = path.string();
    fileName_ = path.filename().string();
    // An empty file is told as a read error too, and the name is dropped so that a later Save asks
    // for one.
    if (!in || text.empty()) {
        platform::qt::ShowBox(this, "Error reading file \"" + path.string() + "\".",
                              message_box::Ok | message_box::IconWarning);
        filePath_.clear();
        fileName_.clear();
        SetScript(QString());
        return;
    }
    SetScript(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
    // A script of the linked database program is saved back as a script of this program.
    if (filePath_.find(".SVS") != std::string::npos && filePath_.size() >= 3) {
        // Only the remembered name changes, not the file on disk: after loading demo.SVS, Save
        // writes demo.TQS beside it.
        filePath_.replace(filePath_.size() - 3, 3, "TQS");
        if (fileName_.size() >= 3) fileName_.replace(fileName_.size() - 3, 3, "TQS");
    }
    // SetScript has built the title from the old name, so it is built again.
    UpdateTitle();
}

// Writes the current text to the given path and leaves the editor's file name and modified flag
// alone. That lets StoreAsExtension use it for a copy, while WriteScript adds the bookkeeping of a
// save.
bool SourceFrame::WriteScriptFile(const std::filesystem::path& path) {
    const QByteArray text = edit_->Text().toUtf8();
    // The old file stays until the new one is complete; a script opened through a link is written into the
    // file the link names.
    FileByteSink sink(path);
    std::string error;
    // Without a successful Commit the target keeps its old content, so a write that breaks off
    // midway is told and returns false.
    if (!sink.Write(text.constData(), static_cast<std::size_t>(text.size())) || !sink.Commit(&error)) {
        std::string message = "The script could not be written to \"" + path.string() + "\".";
        if (sink.TargetNotRegular()) message += "\n" + sink.LastError();
        platform::qt::ShowBox(this, message, message_box::Ok | message_box::IconWarning);
        return false;
    }
    return true;
}

// Expects filePath_ to be set. The modified flag falls after a successful write, so a failed save
// still counts as unsaved.
bool SourceFrame::WriteScript() {
    if (!WriteScriptFile(filePath_)) return false;
    edit_->SetModified(false);
    return true;
}

// An unnamed script is sent to Save As, so false may mean a cancelled dialog as well as a failed
// write.
bool SourceFrame::SaveScript() {
    if (filePath_.empty()) return SaveScriptAs();
    return WriteScript();
}

bool SourceFrame::SaveScriptAs() {
    platform::qt::FileDialogRequest request;
    request.save = true;
    request.title = "Save Script As";
    request.filter = filters::List({filters::kScript});
    request.defaultExtension = "TQS";
    request.mustExist = false;
    request.initialName = filePath_;
    const std::optional<std::string> file = AskFile(request);
    if (!file) return false;
    // WriteScript writes to filePath_, so the new name must be in place before it runs; these
    // copies bring the old one back when the write fails.
    const std::string previousPath = filePath_, previousName = fileName_;
    filePath_ = *file;
    fileName_ = std::filesystem::path(*file).filename().string();
    if (!WriteScript()) {
        filePath_ = previousPath;
        fileName_ = previousName;
        return false;
    }
    UpdateTitle();
    return true;
}

// True means that the caller may go on and discard the text. No clears the modified flag, so the
// same changes are not asked about twice; Yes gives the result of the save, so a failed or
// cancelled save also holds the caller back.
bool SourceFrame::QuerySave() {
    if (!edit_->IsModified()) return true;
    const int answer = platform::qt::ShowBox(this, LoadResString(61298),
                                             message_box::YesNoCancel | message_box::IconQuestion);
    if (answer == message_box::IdCancel) return false;
    if (answer == message_box::IdYes) return SaveScript();
    edit_->SetModified(false);
    return true;
}

// An ignored event keeps the window open, after Cancel or a save that did not succeed.
void SourceFrame::closeEvent(QCloseEvent* event) {
    main_.Calculations().RollbackEditSnapshot();
    if (!QuerySave()) {
        event->ignore();
        return;
    }
    // With a Continue running this merely asks the worker to stop; the destructor then waits for
    // it by finishing the calculation.
    if (calc_) StopScript();
    if (debugging_) SetDebugLine(-1);
    // SetDebugLine has written its own words into the pane, so the pane is emptied after it.
    main_.SetPaneText(1, "");
    KToolBarFrameMessClass::closeEvent(event);
}

// Runs the file on disk, not the text in the window, as a normal command of the main frame. The
// debug program is replaced just to give the bars an empty scope; the run has a program of its
// own.
void SourceFrame::RunScript() {
    main_.Calculations().RollbackEditSnapshot();
    // Yes saves and runs; No runs the file as it was saved and keeps the changes, still unsaved; Cancel
    // stops. A script never saved has nothing to run.
    if (edit_->IsModified()) {
        const int answer = platform::qt::ShowBox(this, LoadResString(61298),
                                                 message_box::YesNoCancel | message_box::IconQuestion);
        if (answer == message_box::IdCancel) return;
        // A save that failed or was cancelled stops the run, since the file would not hold what
        // the user chose to run.
        if (answer == message_box::IdYes && !SaveScript()) return;
    }
    if (filePath_.empty()) return;
    // The values of an earlier debug session are not this run's: the bars show a fresh program.
    runErrorLine_ = -1;
    NewDebugProgram();
    BindBars();
    // The list is shared, so it is refilled only if it shows this editor's scope.
    if (VarListCtrl* list = ScriptVariableList(); list && list->Scope() == debugScope_) list->Refill();
    margin_->update();
    main_.SetPaneText(1, "");
    // The run's end marks the line of a run-time error before the failure is told, as a compile error is.
    auto started = std::make_shared<script::KProgram>();
    // The handler can be called after this method has returned and the editor has been closed. It
    // therefore keeps the started program alive by a shared pointer and reaches the editor through
    // a guarded one.
    QPointer<SourceFrame> self(this);
    main_.Calculations().SetRunEndHandler([self, started](bool interrupted, bool failed, const std::string&) {
        // An interrupted run is left to the frame: the editor marks and tells nothing for it.
        if (self && !interrupted) self->ShowRunOutcome(*started, failed);
        return false;
    });
    // The text and its file stay: the person goes on writing the script they ran.
    if (!RunScriptFileCommand(main_, filePath_, started.get())) main_.Calculations().SetRunEndHandler({});
}

// Tells the end of a run in the status pane and, for an error in this very file, selects the line.
// An error without a line, or one from another file that the script ran, gets the general text,
// because its line number would point at the wrong text here.
void SourceFrame::ShowRunOutcome(const script::KProgram& program, bool failed) {
    if (!failed) {
        main_.SetPaneText(1, "Script finished");
        return;
    }
    const script::ScriptRunFailure* failure = program.IsDefined() ? script::ScriptFailureOf(program) : nullptr;
    std::error_code ec;
    if (!failure || failure->line == 0 || failure->file.empty() ||
        !std::filesystem::equivalent(failure->file, filePath_, ec)) {
        main_.ShowScriptFailure("Script failed");
        return;
    }
    main_.ShowScriptFailure("Script failed in line " + std::to_string(failure->line) + " of " + fileName_);
    const QTextBlock block = edit_->document()->findBlockByNumber(static_cast<int>(failure->line) - 1);
    if (!block.isValid()) return;
    runErrorLine_ = block.blockNumber();
    // The statement's line is selected and in view, its error mark in the margin.
    QTextCursor c(block);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    edit_->setTextCursor(c);
    edit_->centerCursor();
    // repaint draws at once, where update would wait for the event loop; the mark has to be
    // visible before the failure is told.
    margin_->repaint();
}

// Hands the text to the global function of the same name and acts on its outcome: a syntax error
// is selected in the text, a cancel leaves everything, and a stored function empties the editor.
void SourceFrame::StoreAsFunction() {
    if (debugging_) SetDebugLine(-1);
    const std::string text = edit_->Text().toStdString();
    const StoreFunctionOutcome outcome = ::StoreAsFunction(Session(), text, this);
    if (outcome.result == StoreFunctionOutcome::kSyntaxError) {
        QTextCursor c = edit_->textCursor();
        // characterCount includes the final paragraph end, so the last valid position is one less:
        // a text of 10 characters counts 11 and allows positions 0 to 10. The error offsets are
        // clamped to that range.
        const int last = edit_->document()->characterCount() - 1;
        c.setPosition(std::clamp(static_cast<int>(outcome.errorStart), 0, last));
        c.setPosition(std::clamp(static_cast<int>(outcome.errorEnd), 0, last), QTextCursor::KeepAnchor);
        edit_->setTextCursor(c);
        SetDebugLine(-1);
        return;
    }
    if (outcome.result != StoreFunctionOutcome::kStored) return;
    // The text now lives on as a function, so the editor starts over with a fresh program, no file
    // name and an empty text.
    NewDebugProgram();
    filePath_.clear();
    fileName_.clear();
    SetScript(QString());
}

// The two kinds store different things: a classic module keeps a file name or path, a meta-script
// keeps the text itself. The variable script holds whichever applies when WriteExtensionModule is
// called.
void SourceFrame::StoreAsExtension() {
    const bool classic =
        platform::qt::ShowBox(this,
                              "You can store this script as:\n-a classic script: just execute\n-a metascript:a script "
                              "which collects input and generates a script from this information.\n\n Save as classic "
                              "script?",
                              message_box::YesNo | message_box::IconQuestion) == message_box::IdYes;
    // A classic module runs the script's file: it needs one.
    if (classic && filePath_.empty()) {
        platform::qt::ShowBox(this, "Please save the script first: a classic module runs the script's file.",
                              message_box::Ok | message_box::IconWarning);
        return;
    }
    script::InteractScriptDlg dialog(ExtensionDialogMenus(main_), this);
    if (dialog.exec() != QDialog::Accepted) return;
    const StoreExtensionChoices choices = ChoicesOf(dialog);
    std::string script = edit_->Text().toStdString();
    if (classic) {
        // The portable copy goes beside the modules, which is where this program keeps what it installs for
        // the user; the program's own folder is not the user's to write.
        const std::filesystem::path file(filePath_);
        const std::filesystem::path portable = ExtensionModules::UserModuleFolder() / file.filename();
        script = filePath_;
        std::error_code same;
        // When the script already lies in the module folder there is nothing to copy or ask. A
        // portable copy that does not exist yet makes equivalent return false, which leads to the
        // question; No keeps the full path.
        if (!std::filesystem::equivalent(portable, file, same)) {
            const int answer = platform::qt::ShowBox(
                this,
                "You can store the script under the Tarvex Orbo directory (a portable module) or you can make an "
                "explicit link to the current location (not portable to other computers). Do you want to make the "
                "module portable?",
                message_box::YesNo | message_box::IconQuestion);
            if (answer == message_box::IdYes) {
                std::error_code error;
                std::filesystem::create_directories(portable.parent_path(), error);
                // Writes the text as it stands in the editor, unsaved changes included. A folder
                // that could not be created shows up here as a failed write, which has already
                // been told, and no module is stored.
                if (!WriteScriptFile(portable)) return;
                // The bare name, found in the user's module folder on any computer the module is carried to.
                script = portable.filename().string();
            }
        }
    }
    try {
        main_.Extensions().WriteExtensionModule(choices, script, classic);
    } catch (const std::exception& e) {
        platform::qt::ShowBox(this, e.what(), message_box::Ok | message_box::IconWarning);
    }
}

void SourceFrame::StoreAsMetaScript() {
    // Compiled without an expected type, so that a script of another result is refused with the store's own
    // words rather than a compile error.
    const std::string text = edit_->Text().toStdString();
    try {
        // A program of its own, so that compiling for the store leaves debugProgram_ and the bars
        // as they are.
        script::KProgram program = Session().NewProgram();
        program.SetSource(text);
        StoreMetaScript(main_, program, text, this);
    } catch (const std::exception& e) {
        session::ShowErrorBox(e);
    }
}

// The listing is taken from the shared function tree, so it contains the functions the tree holds
// at that moment, and nothing is written when there is no function bar.
void SourceFrame::WriteFunctionListingFile() {
    FuncTreeCtrl* tree = ScriptFunctionTree();
    if (!tree) return;
    // In the data folder: the working folder may be the program's own.
    FileByteSink sink(platform::StartupFolder() / "function.rtf");
    if (!sink.IsOpen()) return;
    {
        // The inner block ends the stream and its buffer before Commit, so that nothing is still
        // waiting in them. Leaving it early skips the Commit, and an incomplete listing does not
        // replace the old file.
        SinkStreamBuf buffer(sink, false);
        std::ostream out(&buffer);
        WriteFunctionListing(*tree, out);
        out.flush();
        if (!out || buffer.Failed()) return;
    }
    std::string error;
    sink.Commit(&error);
}

// ------------------------------------------------------------------------------------------- debugging

void SourceFrame::ShowSyntaxError(const std::string& text, std::ptrdiff_t start, std::ptrdiff_t end, int line) {
    QTextCursor c = edit_->textCursor();
    const int last = edit_->document()->characterCount() - 1;
    c.setPosition(std::clamp(static_cast<int>(start), 0, last));
    c.setPosition(std::clamp(static_cast<int>(end), 0, last), QTextCursor::KeepAnchor);
    edit_->setTextCursor(c);
    margin_->errorMarker = true;
    currentLine_ = line;
    margin_->repaint();
    {
        // The syntax stream is shared, so it is locked for the duration of one message.
        auto lock = SyntaxStreamLock();
        SyntaxStream() << text << std::endl;
    }
    margin_->errorMarker = false;
    SetDebugLine(-1);
}

// Compiles the present text into a fresh debug program and starts nothing. False means that the
// error has already been shown; the caller, CompileScript, just returns.
bool SourceFrame::CompileForDebug() {
    NewDebugProgram();
    const std::string text = edit_->Text().toStdString();
    try {
        stepper_.Load(text);
    } catch (const ::SyntaxError& e) {
        const std::string& source = stepper_.Source();
        // The offsets refer to the stepper's own copy of the source. They are forced into order,
        // with start at least 0 and end not before start, so that the selection cannot run
        // backwards.
        const std::ptrdiff_t start = std::max<std::ptrdiff_t>(0, e.StartOffset(source.data()));
        const std::ptrdiff_t end = std::max(start, e.EndOffset(source.data()));
        const auto before = std::min<std::size_t>(static_cast<std::size_t>(start), source.size());
        const int line = static_cast<int>(std::count(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(before), '\n'));
        // Told as the runner tells it: the line, what it stands at, and the system's text.
        std::string message = script::SyntaxErrorText(e, source, fileName_);
        if (message.rfind(LoadResString(61284), 0) != 0)
            message = LoadResString(61284) + std::to_string(line + 1) + "\n" + e.what();
        // ShowSyntaxError ends the message with a line feed itself.
        if (!message.empty() && message.back() == '\n') message.pop_back();
        ShowSyntaxError(message, start, end, line);
        return false;
    } catch (const std::exception& e) {
        session::ShowErrorBox(e);
        return false;
    }
    // A script written from a session whose file's programs were refused asks again here too.
    if (script::CarriesUntrustedMark(text))
        script::MarkProgramFromFile(Session(), debugProgram_.Counter(), filePath_.empty() ? fileName_ : filePath_);
    // The list may still show the scope of the program replaced at the start, so it is given the
    // new one.
    if (VarListCtrl* list = ScriptVariableList()) list->SetVariables(debugScope_);
    return true;
}

// Starts a debug session: save, compile, hand over the breakpoints, take the snapshot, mark the
// session busy and stop at the first line. It is refused while a debug session or another
// calculation is going on.
void SourceFrame::CompileScript() {
    if (debugging_ || Session().IsRunning()) return;
    // A script with a file is saved without a question; one without a file goes through QuerySave,
    // where Cancel ends the command.
    if (!filePath_.empty()) WriteScript();
    else if (!QuerySave()) return;
    if (!CompileForDebug()) return;
    // Breakpoints may be set before there is a compiled program, so they are handed to the stepper
    // now. Those it does not accept lose their flag, and the user is told once, however many there
    // were.
    bool cleared = false;
    for (std::size_t line = 0; line < breakpoints_.size(); ++line)
        if (breakpoints_[line] && !stepper_.ToggleBreakpoint(static_cast<int>(line))) {
            breakpoints_[line] = 0;
            cleared = true;
        }
    if (cleared) {
        auto lock = SyntaxStreamLock();
        SyntaxStream() << LoadResString(61285) << std::endl;
        margin_->update();
    }
    // Taken after a successful compile and before the first statement, so that Restore Session can
    // go back to the state before the script.
    main_.Calculations().BeginEditSnapshot();
    // What the debugged script changes is told at its end from what it only reads.
    Session().NoteLayerContents();
    // The session stays marked as running through the whole debug session, pauses included, which
    // keeps commands such as Run disabled. SetDebugLine(-1) clears the mark.
    Session().RunningFlag()->store(true);
    SetDebugLine(stepper_.Start());
}

// The one place where a debug session changes state. A line from 0 up means that the program waits
// there; -1 means the end, or, while a Continue is running, a request to stop. The bars, the
// status pane, the title and the command states are brought up to date from here.
void SourceFrame::SetDebugLine(int line) {
    const bool wasDebugging = debugging_;
    currentLine_ = line;
    if (line >= 0) {
        // Down just enough to show the line; a line above stays where it is.
        const int height = std::max(1, edit_->fontMetrics().height());
        if (edit_->document()->findBlockByNumber(line).isValid()) {
            const int bottom = edit_->LineTop(line) + height;
            // The scroll bar of a plain text edit counts lines, so the overhang in pixels is
            // turned into lines. With a bottom at 430, a viewport of 400 and a line height of 16,
            // 30 / 16 gives 1, plus 1 makes 2 lines.
            if (bottom > edit_->viewport()->height())
                edit_->verticalScrollBar()->setValue(edit_->verticalScrollBar()->value() +
                                                     (bottom - edit_->viewport()->height()) / height + 1);
        }
    }
    // Assigned before UpdateTitle and UpdateCommandUI, which both read it; wasDebugging keeps the
    // old value for the clean-up.
    debugging_ = line != -1;
    if (wasDebugging)
        if (VarListCtrl* list = ScriptVariableList(); list && list->Scope() == debugScope_) list->Refill();
    if (debugging_) {
        // Lines are told as the margin and the syntax errors number them, from 1.
        main_.SetPaneText(1, "Debugging script: line " + std::to_string(line + 1));
    } else {
        // The worker still uses the stepper, so the session is not cleaned up yet. That happens
        // when its end message reaches OnCalcMessage, by which time calc_ is gone and the other
        // branch runs.
        if (calc_) {
            calc_->Stop();
            main_.SetPaneText(1, "Interupting script...");
        } else {
            main_.SetPaneText(1, "Script finished");
            if (wasDebugging) {
                // The flag is given back before CommandRan, so that whatever follows the command
                // finds the session idle.
                Session().RunningFlag()->store(false);
                // The windows show what the debugged script left, as after any command.
                Session().CommandRan(debugProgram_);
            }
        }
        if (wasDebugging) main_.RefreshSessionState();
    }
    UpdateTitle();
    margin_->update();
    main_.UpdateCommandUI();
}

// Steps until the line changes, so several statements on one line count as one step. A negative
// line is the end of the program and leaves the loop too.
void SourceFrame::StepOne() {
    if (!debugging_ || calc_) return;
    int line = currentLine_;
    try {
        do {
            line = stepper_.Step();
        } while (line == currentLine_ && line >= 0);
    } catch (const std::exception& e) {
        platform::qt::ShowBox(this, e.what(), message_box::Ok | message_box::IconWarning);
        // A run-time error ends the debug session; the program cannot be resumed from it.
        SetDebugLine(-1);
        return;
    }
    SetDebugLine(line);
}

void SourceFrame::ContinueScript() {
    if (!debugging_ || calc_) return;
    // The first step is taken here, on the window's thread, to get off the line the program waits
    // on. Otherwise the worker could meet the breakpoint of that same line at once.
    StepOne();
    // The step off the breakpoint may land on the next one: the program waits there.
    if (!debugging_ || breakpoints_[static_cast<std::size_t>(std::min<int>(currentLine_, static_cast<int>(breakpoints_.size()) - 1))])
        return;
    // The worker takes the session's busy flag for the run and gives it back at its end.
    Session().RunningFlag()->store(false);
    calc_ = std::make_unique<session::CalculationInterface>(&Session());
    calc_->AddCalculation(std::make_unique<SourceEditCalc>(calc_.get(), &stepper_));
    // Set before Start, so that messages from the first moment of the run have a window to go to.
    calc_->SetGuiElement(this);
    // When the worker does not start, the element, the calculation and the busy flag go back to
    // what they were, and the program still waits on its line.
    if (!calc_->Start()) {
        calc_->SetGuiElement(nullptr);
        calc_.reset();
        Session().RunningFlag()->store(true);
        platform::qt::ShowBox(this, "The calculation could not be started.", message_box::IconWarning);
        return;
    }
    // The text stays as compiled while the worker runs it.
    edit_->setReadOnly(true);
    main_.UpdateCommandUI();
}

// With a worker running this is a request and returns at once; the session ends when the worker's
// message arrives. Without one the program is merely waiting, and the session ends here.
void SourceFrame::StopScript() {
    if (calc_) {
        calc_->Stop();
        return;
    }
    if (debugging_) SetDebugLine(-1);
}

platform::MessageTarget* SourceFrame::GetWindow() {
    return messages_.get();
}

// Finish comes before the reset, so that the worker is done with the stepper when the calculation
// is destroyed. Both the normal end and the failure go through here, and both need the text
// writable again.
void SourceFrame::EndContinue() {
    if (!calc_) return;
    calc_->Finish();
    calc_->SetGuiElement(nullptr);
    calc_.reset();
    edit_->setReadOnly(false);
}

// Receives what the worker of a Continue reports: status text, its end or its failure. The end
// covers three cases, a breakpoint, the end of the program and a stop, which the stepper's line
// tells apart.
void SourceFrame::OnCalcMessage(platform::Message& message) {
    switch (message.id) {
    case kStatusMessage:
        if (const std::string* text = message.Text()) main_.SetPaneText(1, *text);
        break;
    case kDoneMessage: {
        main_.SetPaneText(1, "");
        EndContinue();
        // Read after EndContinue, when the worker no longer moves the stepper. From 0 up the
        // program waits at a breakpoint, so the busy flag, given back by the calculation, is taken
        // again for the pause.
        const int line = stepper_.CurrentLine();
        if (line >= 0) Session().RunningFlag()->store(true);
        else debugging_ = true; // so that the end refreshes the bar and clears the busy flag
        SetDebugLine(line);
        break;
    }
    case kErrorMessage: {
        const std::string text = message.Text() ? *message.Text() : std::string();
        const int line = currentLine_;
        EndContinue();
        platform::qt::ShowBox(this, "Error occurred in line " + std::to_string(line + 1) + "\n" + text,
                              message_box::Ok | message_box::IconWarning);
        // calc_ is already gone, so this takes the finishing branch and clears the busy flag.
        SetDebugLine(-1);
        break;
    }
    default: break;
    }
}

// The flags are the editor's record and the stepper has its own while debugging, so both are
// cleared.
void SourceFrame::ClearBreakpoints() {
    for (std::size_t line = 0; line < breakpoints_.size(); ++line)
        if (breakpoints_[line]) {
            breakpoints_[line] = 0;
            if (debugging_) stepper_.ClearBreakpoint(static_cast<int>(line));
        }
    margin_->update();
}

// Lines count from 0, and one outside the text is ignored. Before a debug session only the flag
// changes, and CompileScript passes it on; at a pause the stepper is told at once.
void SourceFrame::ToggleBreakpointLine(int line) {
    if (line < 0 || line >= static_cast<int>(breakpoints_.size())) return;
    auto& flag = breakpoints_[static_cast<std::size_t>(line)];
    flag = flag ? 0 : 1;
    if (debugging_ && !calc_) stepper_.ToggleBreakpoint(line);
    margin_->update();
}

// The y is a viewport coordinate. The x of 10 merely has to lie in the text area, since just the
// line of the position is used.
void SourceFrame::ToggleBreakpointAt(int y) {
    const QTextCursor c = edit_->cursorForPosition(QPoint(10, y));
    ToggleBreakpointLine(c.blockNumber());
}

// Gives each marked line once, with its top in viewport coordinates, in the order current line,
// run error, breakpoints. A breakpoint on the current line therefore has no entry of its own, and
// the margin draws a single icon there.
std::vector<std::pair<int, int>> SourceFrame::MarkerPositions() const {
    std::vector<std::pair<int, int>> out;
    if (currentLine_ >= 0) out.emplace_back(currentLine_, edit_->LineTop(currentLine_));
    if (runErrorLine_ >= 0 && runErrorLine_ != currentLine_)
        out.emplace_back(runErrorLine_, edit_->LineTop(runErrorLine_));
    for (std::size_t line = 0; line < breakpoints_.size(); ++line)
        if (breakpoints_[line] && static_cast<int>(line) != currentLine_ && static_cast<int>(line) != runErrorLine_)
            out.emplace_back(static_cast<int>(line), edit_->LineTop(static_cast<int>(line)));
    return out;
}

void SourceFrame::ShiftBreakpointFlags(int line, int delta) {
    const auto at = static_cast<std::size_t>(std::clamp(line, 0, static_cast<int>(breakpoints_.size())));
    if (delta > 0) {
        breakpoints_.insert(breakpoints_.begin() + static_cast<std::ptrdiff_t>(at), static_cast<std::size_t>(delta), 0);
    } else if (delta < 0) {
        const std::size_t n = static_cast<std::size_t>(-delta);
        // A removal reaching past the end changes nothing here; OnLinesChanged sets the length
        // right afterwards.
        if (at + n <= breakpoints_.size())
            breakpoints_.erase(breakpoints_.begin() + static_cast<std::ptrdiff_t>(at),
                               breakpoints_.begin() + static_cast<std::ptrdiff_t>(at + n));
    }
    margin_->update();
}

void SourceFrame::OnLinesChanged(int line, int delta) {
    // The stepper's lines are those of the compiled text, so the session ends before the flags
    // shift. During a Continue the text is read-only.
    if (debugging_ && !calc_) SetDebugLine(-1);
    ShiftBreakpointFlags(line, delta);
    // The flags are one per line whatever happened.
    breakpoints_.resize(static_cast<std::size_t>(edit_->LineCount()), 0);
}

// Evaluates in the debug program's scope, so the variables of a waiting script can be read by
// name. The Evaluate command passes an empty text and the dialog opens without an expression.
void SourceFrame::EvaluateExpression(const QString& text) {
    DebugWatchDlg dialog(debugScope_, text.toStdString(), this);
    if (WatchSeam()) WatchSeam()(dialog);
    else dialog.exec();
}

// ------------------------------------------------------------------------------------ find and replace

namespace {
// Bits that OnFindRequest combines and Find turns into Qt's flags; searchFlags_ keeps the last
// combination for Find Next.
enum SearchFlag : int { kWholeWord = 2, kMatchCase = 4 };
} // namespace

// Searches forward from a position and does not wrap. On success searchPosition_ is the start of
// the match, so the caller has to move it on before searching again; on failure it is -1. An empty
// text is refused without touching it.
bool SourceFrame::Find(const QString& text, int from, int flags, bool select) {
    if (text.isEmpty()) return false;
    QTextDocument::FindFlags f;
    if (flags & kWholeWord) f |= QTextDocument::FindWholeWords;
    if (flags & kMatchCase) f |= QTextDocument::FindCaseSensitively;
    const QTextCursor found = edit_->document()->find(text, std::max(0, from), f);
    if (found.isNull()) {
        searchPosition_ = -1;
        return false;
    }
    if (select) edit_->setTextCursor(found);
    searchPosition_ = found.selectionStart();
    return true;
}

// There is one dialog at a time. Asking for the kind that is already open changes nothing; asking
// for the other kind closes the first.
void SourceFrame::OpenFind(bool replace) {
    if (find_) {
        if (find_->IsReplace() == replace) return;
        // find_ is emptied before the close, so that the old dialog's signals do not find it still
        // registered.
        FindReplaceDlg* old = std::exchange(find_, nullptr);
        old->close();
    }
    const QTextCursor c = edit_->textCursor();
    searchText_ = edit_->GetWordAtCaret();
    find_ = new FindReplaceDlg(replace, searchText_, replaceText_, this);
    find_->setAttribute(Qt::WA_DeleteOnClose);
    connect(find_, &FindReplaceDlg::Requested, this, &SourceFrame::OnFindRequest);
    connect(find_, &FindReplaceDlg::Closing, this, [this] { find_ = nullptr; });
    // With delete-on-close the old dialog is destroyed later, when find_ may already hold its
    // successor. Comparing with the captured pointer keeps the new one from being cleared.
    connect(find_, &QObject::destroyed, this, [this, dlg = find_] {
        if (find_ == dlg) find_ = nullptr;
    });
    find_->show();
    // Replace begins at the top of the text, Find at the caret.
    searchPosition_ = replace ? 0 : c.selectionStart();
}

void SourceFrame::FindNext() {
    if (searchPosition_ < 0) return;
    const bool found = Find(searchText_, searchPosition_, searchFlags_, true);
    if (!found)
        platform::qt::ShowBox(this, "Search string not found.", message_box::Ok | message_box::IconWarning);
    // One past the start of the match, not past its end, so overlapping matches are found: "aa" in
    // "aaa" is found at 0 and then at 1. After a miss the next search begins at the top.
    searchPosition_ = found ? searchPosition_ + 1 : 0;
}

void SourceFrame::OnFindRequest(int request) {
    if (!find_) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString what = find_->FindWhat();
    const QString with = find_->ReplaceWith();
    const int flags = (find_->WholeWord() ? kWholeWord : 0) | (find_->MatchCase() ? kMatchCase : 0);
    // Override cursors stack, so the wait cursor is taken off for the message box and put back for
    // the one restore at the end of the method.
    const auto notFound = [this] {
        QApplication::restoreOverrideCursor();
        platform::qt::ShowBox(this, "Search string not found", message_box::Ok | message_box::IconWarning);
        QApplication::setOverrideCursor(Qt::WaitCursor);
        searchPosition_ = 0;
    };
    switch (request) {
    case FindReplaceDlg::kFindNext:
        searchText_ = what;
        searchFlags_ = flags;
        if (Find(what, searchPosition_, flags, true)) ++searchPosition_;
        else notFound();
        break;
    case FindReplaceDlg::kReplace: {
        QTextCursor c = edit_->textCursor();
        // Replaces only when the selection is the search text itself. So the first Replace usually
        // just finds and selects; the next one replaces that match and goes on to the following
        // one.
        if (c.hasSelection() && edit_->TextRange(c.selectionStart(), c.selectionEnd()) == what) {
            const int at = c.selectionStart();
            edit_->ReplaceRange(at, static_cast<int>(what.size()), with);
            edit_->RecordAction(std::make_shared<text_edit::TextReplace>(edit_, with, what, at));
            // The search goes on behind the replacement, so text just put in is not searched
            // again.
            searchPosition_ = at + static_cast<int>(with.size());
        }
        searchText_ = what;
        if (Find(what, searchPosition_, flags, true)) searchPosition_ = edit_->textCursor().selectionEnd();
        else notFound();
        replaceText_ = with;
        break;
    }
    case FindReplaceDlg::kReplaceAll: {
        const QTextCursor remembered = edit_->textCursor();
        session::ActionList steps;
        int from = 0;
        QTextDocument::FindFlags f;
        if (flags & kWholeWord) f |= QTextDocument::FindWholeWords;
        if (flags & kMatchCase) f |= QTextDocument::FindCaseSensitively;
        edit_->setUpdatesEnabled(false);
        // An empty search text does not enter the loop. Replacing "a" with "aa" in "aba" gives
        // "aaba", goes on at 2, gives "aabaa", goes on at 5 and ends.
        while (!what.isEmpty()) {
            const QTextCursor found = edit_->document()->find(what, from, f);
            if (found.isNull()) break;
            const int at = found.selectionStart();
            // The text really found, which may differ from the search text in case, so that Undo
            // brings back the original spelling.
            const QString old = edit_->TextRange(at, found.selectionEnd());
            edit_->ReplaceRange(at, static_cast<int>(old.size()), with);
            steps.push_back(std::make_shared<text_edit::TextReplace>(edit_, with, old, at));
            // On after the replacement, so that a replacement holding the text ends.
            from = at + static_cast<int>(with.size());
        }
        // The steps are recorded as one action, so a single Undo takes back the whole Replace All.
        if (!steps.empty()) edit_->RecordAction(std::make_shared<text_edit::ReplaceAll>(std::move(steps)));
        QTextCursor back(edit_->document());
        // The text may have become shorter, so the remembered selection is limited to the last
        // valid position.
        const int last = edit_->document()->characterCount() - 1;
        back.setPosition(std::min(remembered.anchor(), last));
        back.setPosition(std::min(remembered.position(), last), QTextCursor::KeepAnchor);
        edit_->setTextCursor(back);
        // Drawing was off during the loop, so the text is redrawn once and not after each
        // replacement.
        edit_->setUpdatesEnabled(true);
        searchPosition_ = 0;
        replaceText_ = with;
        break;
    }
    default: break;
    }
    QApplication::restoreOverrideCursor();
}

// ---------------------------------------------------------------------------------------- commands

bool SourceFrame::OnFrameCommand(int id) {
    switch (id) {
    case ID_LOAD_SCRIPT: {
        if (!QuerySave()) return true;
        platform::qt::FileDialogRequest request;
        request.title = "Load Script";
        request.filter = filters::List({filters::kScript, filters::kLinkedScript});
        request.defaultExtension = "TQS";
        if (const std::optional<std::string> file = AskFile(request)) LoadScriptFile(*file);
        return true;
    }
    // The frame's Save key saves the script while an editor is in front.
    case ID_SAVE:
    case ID_SAVE_SCRIPT: SaveScript(); return true;
    case ID_SAVE_SCRIPT_AS: SaveScriptAs(); return true;
    case ID_EXIT_EDITOR:
        // Exit closes at once, without asking to save.
        edit_->SetModified(false);
        // The sub-window is closed rather than the editor inside it, and since closing deletes the
        // editor, nothing follows but the return.
        if (QMdiSubWindow* sub = SubWindow()) sub->close();
        else close();
        return true;
    case ID_CUT:
    case 33008: edit_->cut(); return true;
    case ID_COPY: edit_->copy(); return true;
    case ID_PASTE: edit_->paste(); return true;
    case ID_DELETE: edit_->textCursor().removeSelectedText(); return true;
    case ID_EDIT_UNDO:
    case ID_UNDO:
    case 57643: edit_->Undo(); return true;
    case ID_EDIT_REDO: edit_->Redo(); return true;
    case ID_FIND: OpenFind(false); return true;
    case ID_REPLACE: OpenFind(true); return true;
    case ID_FIND_NEXT: FindNext(); return true;
    case ID_LINE_NUMBERS:
        margin_->showLineNumbers = !margin_->showLineNumbers;
        // 20 pixels hold the icon; with numbers the margin is 50, which leaves 30 for the digits.
        marginWidth_ = margin_->showLineNumbers ? 50 : 20;
        Layout();
        return true;
    case ID_RUN: RunScript(); return true;
    case ID_AS_FUNCTION: StoreAsFunction(); return true;
    case ID_AS_EXTENSION: StoreAsExtension(); return true;
    case ID_AS_META_SCRIPT: StoreAsMetaScript(); return true;
    case ID_COMPILE: CompileScript(); return true;
    case ID_STOP: StopScript(); return true;
    case ID_CONTINUE: ContinueScript(); return true;
    case ID_STEP_ONE: StepOne(); return true;
    case ID_EVALUATE: EvaluateExpression(QString()); return true;
    case ID_RESTORE_SESSION:
        main_.Calculations().RollbackEditSnapshot();
        return true;
    case ID_CLEAR_BREAKPOINTS: ClearBreakpoints(); return true;
    case ID_TOGGLE_BREAKPOINT: {
        // The lines of the selection, each toggled.
        const QTextCursor c = edit_->textCursor();
        const int first = edit_->LineOf(c.selectionStart());
        const int last = edit_->LineOf(std::max(c.selectionStart(), c.selectionEnd() - (c.hasSelection() ? 1 : 0)));
        for (int line = first; line <= last; ++line)
            ToggleBreakpointLine(line);
        return true;
    }
    case ID_FUNCTION_LISTING: WriteFunctionListingFile(); return true;
    case ID_FUNCTION_BAR:
    case ID_VARIABLE_BAR: {
        KToolBarSet* set = Set();
        if (set) set->ToggleBar(id == ID_FUNCTION_BAR ? 3 : 2);
        if (id == ID_FUNCTION_BAR) {
            if (FuncTreeCtrl* tree = ScriptFunctionTree()) {
                // Toggling may have created the bar, and a new tree knows only the built-in
                // functions, so it is given this editor's scope and refilled.
                tree->SetScope(debugScope_ ? &debugScope_->Functions() : &Session().BuiltinScope());
                tree->Refill();
            }
        }
        BindBars();
        return true;
    }
    case ID_TOOLBARS_RESET:
        ResetToolBars();
        if (KToolBarSet* set = Set()) {
            // The set is switched off and on again so that the frame takes up the bars just
            // defined; after that they are bound to this editor.
            KToolBarSet::Activate(&main_, false, set);
            KToolBarSet::Activate(&main_, true, set);
        }
        BindBars();
        return true;
    case ID_NOT_BUSY: return true;
    default: return false;
    }
}

// Sets whether a command can be used now. OnFrameCommand does not repeat these checks, though the
// debug methods test their own state. False leaves the action untouched for the caller.
bool SourceFrame::UpdateFrameCommand(int id, QAction& action) {
    // True during a debug session as well, because CompileScript holds the session's flag through
    // the pauses.
    const bool busy = Session().IsRunning();
    bool enabled = true;
    switch (id) {
    case ID_PASTE: {
        const QMimeData* clip = QApplication::clipboard()->mimeData();
        enabled = clip && clip->hasText();
        break;
    }
    // A negative position means that there is nothing to continue from; FindNext returns at once
    // in that case too.
    case ID_FIND_NEXT: enabled = searchPosition_ >= 0; break;
    case ID_LINE_NUMBERS:
        action.setCheckable(true);
        action.setChecked(margin_->showLineNumbers);
        break;
    case ID_RUN:
    case ID_AS_FUNCTION:
    case ID_AS_EXTENSION:
    case ID_NOT_BUSY: enabled = !busy; break;
    case ID_COMPILE: enabled = !debugging_ && !busy; break;
    case ID_STOP: enabled = debugging_; break;
    case ID_CONTINUE:
    case ID_STEP_ONE: enabled = debugging_ && !calc_; break;
    // They reach the session, which a running Continue is changing.
    case ID_EVALUATE:
    case ID_RESTORE_SESSION: enabled = !calc_; break;
    case ID_EDIT_UNDO:
    case ID_UNDO:
    case 57643: enabled = edit_->CanUndo(); break;
    case ID_EDIT_REDO: enabled = edit_->CanRedo(); break;
    case ID_LOAD_SCRIPT: case ID_SAVE: case ID_SAVE_SCRIPT: case ID_SAVE_SCRIPT_AS: case ID_EXIT_EDITOR: case ID_CUT:
    case ID_COPY: case ID_DELETE: case ID_FIND: case ID_REPLACE: case ID_CLEAR_BREAKPOINTS:
    case ID_TOGGLE_BREAKPOINT: case ID_FUNCTION_LISTING: case ID_FUNCTION_BAR: case ID_VARIABLE_BAR:
    case ID_TOOLBARS_RESET: case ID_AS_META_SCRIPT: case 33008: break;
    default: return false;
    }
    action.setEnabled(enabled);
    return true;
}

// The constructor calls this after NewDebugProgram, which found no tree to fill if the bars did
// not exist yet, so the scope is set again here.
void SourceFrame::ResetToolBars() {
    if (KToolBarSet* set = Set()) ResetScriptEditorToolbars(*set);
    if (FuncTreeCtrl* tree = ScriptFunctionTree()) {
        tree->SetScope(debugScope_ ? &debugScope_->Functions() : &Session().BuiltinScope());
        tree->Refill();
    }
    if (FunctionBar* f = EditorBars().functions) f->owner = this;
}

// ----------------------------------------------------------------------------------------- opening

SourceFrame* OpenScriptEditor(CMainFrame& main, const std::filesystem::path* file) {
    auto* editor = new SourceFrame(main);
    main.AddChild(editor);
    if (file) editor->LoadScriptFile(*file);
    editor->BindBars();
    editor->Editor().setFocus();
    main.UpdateCommandUI();
    return editor;
}

// Sets up a sample script with line numbers, breakpoints and a debug session, and writes two PNG
// files into the folder: the whole frame, and the editor with its call tip. It first deletes the
// frame's open child windows. True means that both files were saved.
bool RenderScriptEditorPictures(CMainFrame& main, const std::string& folder) {
    for (QMdiSubWindow* child : main.MdiClient()->subWindowList())
        delete child;
    main.RunCommand(ID_MDI_VIEW);
    main.resize(1180, 760);
    SourceFrame* editor = OpenScriptEditor(main);
    if (QMdiSubWindow* sub = editor->SubWindow()) sub->showMaximized();
    editor->SetScript("// Standardise every gene of the current layer\n"
                      "integer i, n = 12;\n"
                      "string name = \"expr\";\n"
                      "float total = 0;\n"
                      "for i = 1 to n do {\n"
                      "\ttotal = total + i * 0.5;\n"
                      "\tif total > 10 then total = 10;\n"
                      "}\n"
                      "string note = \"said ~\"done~\"\";\n"
                      "string part = substring(name, 1, 2);\n");
    // Unmodified and without a file, the script passes QuerySave in CompileScript without a
    // question.
    editor->Editor().SetModified(false);
    // Lines count from 0: these are the first statement inside the loop and the last line of the
    // sample.
    editor->ToggleBreakpointLine(5);
    editor->ToggleBreakpointLine(9);
    main.RunCommand(SourceFrame::ID_LINE_NUMBERS);
    // Boxes are answered with OK while the script is compiled and stepped, so that nothing waits
    // for a person; the previous interceptor is put back after.
    platform::qt::BoxInterceptor previous = platform::qt::SetBoxInterceptor(
        [](const platform::qt::BoxRequest&) -> std::optional<int> { return message_box::IdOk; });
    main.RunCommand(SourceFrame::ID_COMPILE);
    main.RunCommand(SourceFrame::ID_STEP_ONE);
    main.RunCommand(SourceFrame::ID_STEP_ONE);
    platform::qt::SetBoxInterceptor(previous);
    for (int round = 0; round < 5; ++round)
        QApplication::processEvents();
    bool ok = true;
    const auto save = [&](QWidget& w, const std::string& name) {
        QApplication::processEvents();
        const bool saved = w.grab().save(QString::fromStdString(folder + "/" + name));
        std::cout << (saved ? "wrote " : "could not write ") << folder << "/" << name << '\n';
        ok &= saved;
    };
    save(main, "script-editor.png");
    // The call tip over the text, drawn into the editor's picture where it stands.
    std::cout << "hover on 'total': " << editor->Editor().HoverText("total").toStdString() << '\n';
    // The debug session is ended before the key press below changes the text.
    main.RunCommand(SourceFrame::ID_STOP);
    QTextCursor c = editor->Editor().textCursor();
    // "substring" has 9 characters, so the caret stands right behind the name, where an opening
    // bracket brings up the call tip.
    c.setPosition(static_cast<int>(editor->Editor().Text().indexOf("substring") + 9));
    editor->Editor().setTextCursor(c);
    editor->Editor().setFocus();
    QKeyEvent open(QEvent::KeyPress, Qt::Key_ParenLeft, Qt::NoModifier, "(");
    QApplication::sendEvent(&editor->Editor(), &open);
    QApplication::processEvents();
    QPixmap picture = editor->grab();
    if (const ScreenTip* tip = editor->Editor().CallTip(); tip && tip->isVisible()) {
        QPainter p(&picture);
        // The tip is placed in screen coordinates, so its corner is mapped into the editor before
        // it is drawn into the picture.
        p.drawPixmap(editor->mapFromGlobal(tip->geometry().topLeft()), const_cast<ScreenTip*>(tip)->grab());
    }
    const bool saved = picture.save(QString::fromStdString(folder + "/script-editor-call-tip.png"));
    std::cout << (saved ? "wrote " : "could not write ") << folder << "/script-editor-call-tip.png\n";
    ok &= saved;
    editor->Editor().HideCallTip();
    // The bracket typed for the picture has modified the text; cleared, the editor closes without
    // asking to save.
    editor->Editor().SetModified(false);
    return ok;
}

// Null when there is no MDI area, no active child, or the active child holds another kind of
// window.
SourceFrame* ActiveScriptEditor(CMainFrame& main) {
    QMdiSubWindow* sub = main.MdiClient() ? main.MdiClient()->activeSubWindow() : nullptr;
    return sub ? qobject_cast<SourceFrame*>(sub->widget()) : nullptr;
}

} // namespace frame
