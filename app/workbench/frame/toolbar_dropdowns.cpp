/*
 * Turns a click on a toolbar button's arrow into a popup list and carries out the choice.
 * InstallDropDowns gives the button a placeholder menu whose opening queues OnToolbarDropDown,
 * which selects the undo dialog, the group menu or the grouping menu by button id. Group choices
 * become script calls that the session validates: assigning a selection adds the program and
 * records it for undo, while switching the grouping runs its program once. The flag rows picks the
 * axis throughout, and both menus go through one replaceable chooser.
 */
#include "app/workbench/frame/toolbar_dropdowns.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QToolBar>
#include <QToolButton>

#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/undo_dialog.h"
#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/mnemonics.h"
#include "script/core/error.h"
#include "script/core/function.h"
#include "script/core/program.h"
#include "script/core/program_builder.h"
#include "script/core/variable_record.h"
#include "session/groups.h"
#include "session/selection.h"
#include "session/selection_type.h"
#include "session/session.h"
#include "session/session_actions.h"

using session::Groups;
using session::KSelection;
using session::NewScriptAction;
using session::Session;

namespace frame {
namespace {

constexpr int kFromRowSelection = 33040;
constexpr int kFromColumnSelection = 620;
constexpr int kEditRowGroups = 32961;
constexpr int kEditColumnGroups = 32962;
// The last item of a group menu stands for no group.
constexpr int kNoGroupOffset = 20;

// An empty function stands for the default, so passing an empty chooser to SetPopupChooser brings
// the normal menu back.
PopupChooser& Chooser() {
    static PopupChooser chooser;
    return chooser;
}

// Null means that the menu was closed without a choice; both callers then do nothing.
QAction* Choose(QMenu& menu, QPoint at) {
    if (Chooser()) return Chooser()(menu, at);
    return menu.exec(at);
}

// The overload of the name that takes `arguments` arguments; the name's first form otherwise.
void PushCall(script::ProgramBuilder& builder, Session& s, const char* name, std::size_t arguments) {
    // Overloads share a name, so the count of arguments decides: GroupAddTo with 3 takes the first
    // form that has three parameters. If none fits, the name alone is pushed, and a mismatch is
    // left for the checks when the program is finished and validated.
    script::FunctionList forms;
    s.UserScope().CollectOverloads(name, forms);
    for (const auto& f : forms)
        if (f && f->ParameterCount() == arguments) {
            builder.PushFunctionObject(*f, false);
            return;
        }
    builder.PushFunction(name);
}

const KSelection* SelectionOf(Session& s, bool rows) {
    return s.GetSelectionConst(rows);
}

void ShowGroupMenu(CMainFrame& frame, bool rows, QPoint at) {
    Session& s = frame.GetSession();
    const KSelection* selection = SelectionOf(s, rows);
    // The command stores the query of the selection rather than its rows or columns, so a
    // selection without a query cannot be assigned and gets the message box too.
    if (!selection || !selection->HasSelected() || !selection->Query()) {
        platform::qt::ShowBox(&frame, LoadResString(154), 0);
        return;
    }
    QMenu menu(&frame);
    menu.setObjectName("groupMenu");
    for (const GroupMenuItem& item : GroupMenuItems(frame, rows)) {
        QAction* a = menu.addAction(platform::qt::EscapeMnemonics(item.text));
        // The id travels in the action's data, and AssignSelectionToGroup interprets it; the
        // object name repeats it as text so that an item can be found by id.
        a->setData(item.id);
        a->setObjectName(QString::number(item.id));
    }
    if (QAction* chosen = Choose(menu, at)) AssignSelectionToGroup(frame, rows, chosen->data().toInt());
}

void ShowGroupingMenu(CMainFrame& frame, bool rows, QPoint at) {
    const std::vector<script::VariableRecord*> groupings = Groupings(frame, rows);
    QMenu menu(&frame);
    menu.setObjectName("groupingMenu");
    for (std::size_t i = 0; i < groupings.size(); ++i) {
        QAction* a = menu.addAction(platform::qt::EscapeMnemonics(groupings[i]->name));
        // Items are numbered from 1 because toInt gives 0 for an action without data. Such an
        // action becomes index -1 below and fails the range check.
        a->setData(static_cast<int>(i) + 1);
        a->setObjectName(QString::number(i + 1));
    }
    QAction* chosen = Choose(menu, at);
    if (!chosen) return;
    const int i = chosen->data().toInt() - 1;
    if (i >= 0 && i < static_cast<int>(groupings.size()))
        MakeGroupingCurrent(frame, rows, *groupings[static_cast<std::size_t>(i)]);
}

} // namespace

void SetPopupChooser(PopupChooser chooser) {
    Chooser() = std::move(chooser);
}

// Must list the same ids as the switch in OnToolbarDropDown: an id missing here gets no arrow, and
// one missing there gets an arrow that does nothing.
bool HasDropDown(int id) {
    return id == ID_UNDO || id == ID_REDO || id == kEditRowGroups || id == kEditColumnGroups ||
           id == kFromRowSelection || id == kFromColumnSelection;
}

void InstallDropDowns(CMainFrame& frame, QToolBar& bar) {
    for (QAction* action : bar.actions()) {
        const int id = action->data().toInt();
        auto* button = qobject_cast<QToolButton*>(bar.widgetForAction(action));
        // Skips separators and other widgets that are not tool buttons. The test for an existing
        // menu makes a second call on the same bar harmless, so it may be repeated after bars have
        // been added.
        if (!button || !HasDropDown(id) || button->menu()) continue;
        // The arrow opens an empty menu, which only tells the frame; the frame shows its own list.
        auto* arrow = new QMenu(button);
        arrow->setObjectName("dropDown");
        // With the frame as context object, the connection ends when the frame is destroyed, so
        // the captured reference is not used after that.
        QObject::connect(arrow, &QMenu::aboutToShow, &frame, [&frame, button, arrow, id] {
            const QPoint at = button->mapToGlobal(button->rect().bottomLeft());
            // The menu is still in the middle of opening, so closing it has to wait for the event
            // loop. The call to the frame is queued after it, which means that the placeholder is
            // gone before the real list appears. The id and the position are captured by value
            // because that call runs after this handler has returned.
            QMetaObject::invokeMethod(arrow, &QMenu::close, Qt::QueuedConnection);
            QMetaObject::invokeMethod(
                &frame, [&frame, id, at] { OnToolbarDropDown(frame, id, at); }, Qt::QueuedConnection);
        });
        button->setMenu(arrow);
        // The main part of the button still triggers its own action; only the arrow opens the
        // list.
        button->setPopupMode(QToolButton::MenuButtonPopup);
    }
}

void OnToolbarDropDown(CMainFrame& frame, int id, QPoint at) {
    Session& s = frame.GetSession();
    switch (id) {
    case ID_UNDO:
    case ID_REDO: {
        const bool undo = id == ID_UNDO;
        // With nothing to undo or redo, no empty dialog is shown.
        if (undo ? !s.CanUndo() : !s.CanRedo()) return;
        UndoDialog dialog(undo ? s.UndoStack() : s.RedoStack(), undo, &frame, at);
        if (dialog.exec() != 1 || dialog.Chosen() < 0) return;
        if (undo)
            frame.Calculations().UndoSteps(dialog.Chosen());
        else
            frame.Calculations().RedoSteps(dialog.Chosen());
        return;
    }
    case kFromRowSelection:
        ShowGroupMenu(frame, true, at);
        return;
    case kFromColumnSelection:
        ShowGroupMenu(frame, false, at);
        return;
    case kEditRowGroups:
        ShowGroupingMenu(frame, true, at);
        return;
    case kEditColumnGroups:
        ShowGroupingMenu(frame, false, at);
        return;
    default:
        return;
    }
}

// Three groups give the ids 1, 2, 3 and then 23 for "None". Without a current grouping n is 0, and
// "None" with id 20 is the only item.
std::vector<GroupMenuItem> GroupMenuItems(CMainFrame& frame, bool rows) {
    std::vector<GroupMenuItem> items;
    const Groups* groups = frame.GetSession().GetCurrentGroupsConst(rows);
    const std::size_t n = groups ? groups->GetCount() : 0;
    for (std::size_t i = 0; i < n; ++i)
        items.push_back({static_cast<int>(i) + 1, groups->GetName(i)});
    items.push_back({static_cast<int>(n) + kNoGroupOffset, "None"});
    return items;
}

bool AssignSelectionToGroup(CMainFrame& frame, bool rows, int id) {
    Session& s = frame.GetSession();
    const KSelection* selection = SelectionOf(s, rows);
    const Groups* groups = s.GetCurrentGroupsConst(rows);
    if (!selection || !selection->Query() || id < 1) return false;
    const int n = groups ? static_cast<int>(groups->GetCount()) : 0;
    script::KProgram program = s.NewProgram();
    script::ProgramBuilder builder(program);
    // Ids well past the last group mean clearing. With three groups, 1 to 3 add to a group, 4 to 8
    // are refused, and 9 and above clear, which covers the menu's 23. The limit must stay below
    // kNoGroupOffset.
    const bool clear = id > n + 5;
    // This also guards the GetName call below: without a grouping n is 0, so an id that is not a
    // clear is refused here and groups is not null there.
    if (!clear && id > n) return false;
    // Row calls name the grouping they change, column calls do not, hence one argument more for
    // rows. The pushes must follow the order of the arguments: the grouping for rows, the group
    // name unless clearing, then the query.
    if (rows) {
        if (!groups || !groups->owner) return false;
        PushCall(builder, s, clear ? "GroupClear" : "GroupAddTo", clear ? 2 : 3);
        builder.PushVariable(groups->owner->name);
    } else {
        PushCall(builder, s, clear ? "ColGroupClear" : "ColGroupAddTo", clear ? 1 : 2);
    }
    if (!clear) builder.PushString(groups->GetName(static_cast<std::size_t>(id - 1)));
    builder.PushNode(script::Expression::Make<script::QueryExpression>(selection->Query()));
    // A program the session refuses is dropped; the session has said why.
    if (!builder.Finish() || !s.ValidateProgram(program) || !s.InsertProgram(program)) return false;
    // The action is recorded only after the session has accepted the program, so a refused command
    // leaves no undo step, and the calculation starts last.
    s.RecordAction(std::make_shared<NewScriptAction>(s, std::vector<script::KProgram>{program}));
    if (!rows) ColumnGroupsChanged(frame);
    frame.Calculations().RecalcProgram(program);
    return true;
}

std::vector<script::VariableRecord*> Groupings(CMainFrame& frame, bool rows) {
    Session& s = frame.GetSession();
    std::vector<script::VariableRecord*> all, out;
    s.ListVariables(all);
    for (script::VariableRecord* v : all) {
        // The cast below has no check of its own; it relies on this comparison of type names.
        if (!v->Type() || std::string(v->Type()->TypeName()) != "GROUP") continue;
        auto* groups = static_cast<Groups*>(v->Value());
        // A grouping variable without a value is an error, not an entry to skip: the whole list is
        // given up.
        if (!groups) throw KError("Accessing undefined reference!");
        if (groups->isRow == rows) out.push_back(v);
    }
    return out;
}

bool MakeGroupingCurrent(CMainFrame& frame, bool rows, script::VariableRecord& grouping) {
    Session& s = frame.GetSession();
    script::KProgram program = s.NewProgram();
    script::ProgramBuilder builder(program);
    PushCall(builder, s, rows ? "SetCurrentRowGroup" : "SetCurrentColGroup", 1);
    builder.PushVariable(grouping.name);
    // The program is validated but not inserted into the session, which is why it leaves nothing
    // behind to undo.
    if (!builder.Finish() || !s.ValidateProgram(program)) return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const bool ran = s.RunProgramNow(program);
    QApplication::restoreOverrideCursor();
    // The state is refreshed even after a failed run, since the program may have changed something
    // before it stopped.
    frame.RefreshSessionState();
    return ran;
}

} // namespace frame
