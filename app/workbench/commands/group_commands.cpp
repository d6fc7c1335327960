// The selection-to-group program runs at once on the main thread, as the group display must show the
// new membership when the dialog closes; what depends on the grouping follows in the background.
#include "app/workbench/commands/group_commands.h"

#include <memory>

#include <QStatusBar>

#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/commands/selection_commands.h"
#include "app/workbench/commands/selection_report.h"
#include "dialogs/entries/group_dlg.h"
#include "dialogs/entries/sel_to_group_dlg.h"
#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/system.h"
#include "session/groups.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "views/matrix/dendr_frame.h"

using session::AxisBlockLayout;
using session::Groups;
using session::ImplicitAction;
using session::KSelection;
using session::NewScriptAction;
using session::Session;

namespace frame {

// Turns the group commands and the group drop-down into changes of the session's grouping.
// OnSelectionToGroup and ApplyGroupMenuChoice bring the hand-made selection up to date, refuse an
// empty one and build a script program, which RunGroupProgram validates, records, runs and follows
// with a recalculation. OnEditGroups takes another path: its dialog collects actions, which are
// then recorded together as one step. HandleGroupCommand leads from command ids to these
// functions, and DropGroupMenu feeds ApplyGroupMenuChoice. Throughout, rows picks the row axis
// when true and the column axis when false.
void OnSelectionToGroup(CMainFrame& frame, bool rows) {
    Session& session = frame.GetSession();
    // Entries picked by hand count as the selection they show.
    RefreshQuerySelections(frame);
    const KSelection* selection = session.GetSelectionConst(rows);
    if (!selection || !selection->HasSelected() || !selection->Query()) {
        platform::qt::ShowBox(&frame, LoadResString(154), message_box::Ok);
        return;
    }
    // An axis without a grouping ends the command silently; a grouping that has no groups yet goes
    // on to the editor instead.
    Groups* groups = session.GetCurrentGroups(rows);
    if (!groups) return;
    if (groups->GetCount() == 0) {
        // The group editor is where the first group is made.
        OnEditGroups(frame, rows);
        return;
    }
    SelToGroupDlg dialog(*groups, *selection, &frame);
    // Only the actions 0 to 3 can be turned into a program, so an accepted dialog with another
    // value counts as cancelled.
    if (dialog.exec() != QDialog::Accepted || dialog.action < 0 || dialog.action > 3) return;
    script::KProgram program = session.NewProgram();
    if (!dialog.BuildProgram(program, groups->Name())) return;
    RunGroupProgram(frame, program);
}

void RunGroupProgram(CMainFrame& frame, script::KProgram& program) {
    Session& session = frame.GetSession();
    // Validation comes before anything is recorded or inserted, so a refused program leaves
    // neither an undo step nor a command in the session.
    if (!session.ValidateProgram(program)) return;
    session.RecordAction(std::make_shared<NewScriptAction>(session, std::vector<script::KProgram>{program}));
    session.InsertProgram(program);
    {
        // The block ends the wait cursor as soon as the program has run, before the refresh and
        // the recalculation.
        platform::qt::WaitCursor wait;
        session.RunProgram(program);
    }
    frame.RefreshSessionState();
    // Comes last because what is recalculated here depends on the membership that the run above
    // has just written.
    frame.Calculations().RecalcProgram(program);
}

bool ApplyGroupMenuChoice(CMainFrame& frame, bool rows, int id) {
    Session& session = frame.GetSession();
    const KSelection* selection = session.GetSelectionConst(rows);
    Groups* groups = session.GetCurrentGroups(rows);
    if (!groups || id <= 0) return false;
    RefreshQuerySelections(frame);
    if (!selection || !selection->HasSelected() || !selection->Query()) {
        platform::qt::ShowBox(&frame, LoadResString(154), message_box::Ok);
        return false;
    }
    const int n = static_cast<int>(groups->GetCount());
    script::KProgram program = session.NewProgram();
    // Ids count from 1 while order counts from 0. With 3 groups, ids 1 to 3 pick order[0] to
    // order[2] and add the selection there, ids 4 to 8 write nothing, and 9 or more builds the
    // clearing call, which needs no group name.
    if (id <= n) {
        if (!BuildSelectionToGroupCall(program, 0, groups->Name(),
                                       groups->order[static_cast<std::size_t>(id - 1)]->name, *selection))
            return false;
    } else if (id > n + 5) {
        if (!BuildSelectionToGroupCall(program, 3, groups->Name(), std::string(), *selection)) return false;
    } else {
        return false;
    }
    RunGroupProgram(frame, program);
    return true;
}

void DropGroupMenu(CMainFrame& frame, bool rows, const QPoint& at) {
    Groups* groups = frame.GetSession().GetCurrentGroups(rows);
    if (!groups) return;
    GroupMenu menu(&frame);
    menu.Build(*groups);
    // exec gives null when the menu is closed without a choice, and then nothing happens.
    if (QAction* chosen = menu.exec(at)) ApplyGroupMenuChoice(frame, rows, GroupMenu::IdOf(chosen));
}

void OnEditGroups(CMainFrame& frame, bool rows) {
    Session& session = frame.GetSession();
    if (!session.GetCurrentGroups(rows)) return;
    // The editor offers the current selection for a new group: hand edits are part of it.
    RefreshQuerySelections(frame);
    GroupDlg dialog(session, rows, &frame);
    // The group block lives in the graphic parameters; the open windows take it from there.
    AxisBlockLayout& block = rows ? frame.Graphics().rowLayout : frame.Graphics().columnLayout;
    dialog.SetGroupBlock(&block);
    dialog.refreshDisplay = [&frame, &block, rows] {
        ForEachMainView(frame, [&block, rows](views::KDendrFrame& view) {
            AxisBlockLayout& own = rows ? view.Repr().rowLayout : view.Repr().columnLayout;
            // Only the group part of the layout is copied, so each view keeps the rest of its own
            // layout.
            own.group = block.group;
            view.GroupsChanged(rows);
        });
        frame.RefreshSessionState();
    };
    // How the groups are shown is kept with the session.
    frame.ChangeDisplay([&dialog] { dialog.exec(); });
    // The collected actions decide, not how the dialog was closed: without any, there is no undo
    // step and no recalculation.
    if (dialog.actions.empty()) return;
    session.RecordAction(std::make_shared<ImplicitAction>(dialog.actions));
    frame.RefreshSessionState();
    frame.Calculations().RecalcPrograms({});
}

bool HandleGroupCommand(CMainFrame& frame, int id) {
    switch (id) {
    case 32961:
        OnEditGroups(frame, true);
        return true;
    case 32962:
        OnEditGroups(frame, false);
        return true;
    case 33040:
        OnSelectionToGroup(frame, true);
        return true;
    case 620:
        OnSelectionToGroup(frame, false);
        return true;
    case 33507:
    case 33508:
        try {
            // Both report ids share this call, and 33507 alone passes true. A failing report is
            // shown as a warning, and the id still counts as handled.
            ReportSelection(frame, id == 33507);
        } catch (const std::exception& e) {
            platform::qt::ShowBox(&frame, e.what(), message_box::Ok | message_box::IconWarning);
        }
        return true;
    default:
        return false;
    }
}

} // namespace frame
