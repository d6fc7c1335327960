// The entry commands write their calls with the program builder and hand them to the session like any
// other command, so they are stored, saved, undone and recalculated with it.
#include "app/workbench/commands/entry_commands.h"

#include <memory>

#include <QStatusBar>

#include "app/workbench/frame/application.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/commands/entry_scripts.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "dialogs/entries/entry_dialogs.h"
#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "platform/qt/dialogs.h"
#include "script/core/error.h"
#include "script/core/program_builder.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset.h"
#include "session/table_info.h"

using session::KSelection;
using session::KSubsetAccess;
using session::KTableInfo;
using session::NewScriptAction;
using session::Session;
using session::Subset;

namespace frame {

// Works in the order check, add all, record, recalculate, so a refused command leaves neither
// programs nor an undo step behind. An empty list, as a cancelled dialog gives, returns false
// without a message.
bool AddNewPrograms(CMainFrame& frame, const std::vector<script::KProgram>& programs) {
    if (programs.empty()) return false;
    Session& session = frame.GetSession();
    // Tested before the first AddProgram, so nothing has to be taken back when a calculation is
    // running.
    if (frame.Calculations().IsBusy()) {
        frame.statusBar()->showMessage("A calculation is running; the command was not started.", 8000);
        return false;
    }
    std::vector<script::KProgram> added;
    for (const script::KProgram& p : programs) {
        if (!session.AddProgram(p)) {
            // The list holds only the programs accepted so far. If the third of three is refused,
            // it contains the first two and exactly those are removed.
            session.RemovePrograms(added);
            platform::qt::ShowBox(&frame, "The command could not be added to the session.",
                                  message_box::Ok | message_box::IconWarning);
            return false;
        }
        added.push_back(p);
    }
    // One action carries the whole list, which is what makes several programs a single undo step.
    // It is recorded only once every program has been accepted.
    session.RecordAction(std::make_shared<NewScriptAction>(session, added));
    frame.Calculations().RecalcPrograms(added);
    frame.UpdateCommandUI();
    return true;
}

void OnAddEntries(CMainFrame& frame, bool rows) {
    AddEntryDlg dialog(&frame);
    if (dialog.exec() != QDialog::Accepted) return;
    script::KProgram program = frame.GetSession().NewProgram();
    // When no program can be built, the command ends here without a message and the session gains
    // nothing.
    if (!entry_calls::BuildAddProgram(program, rows, dialog.count)) return;
    AddNewPrograms(frame, {program});
}

void OnRemoveEntries(CMainFrame& frame, bool rows) {
    Session& session = frame.GetSession();
    KSubsetAccess* complete = session.CompleteSet();
    // Without entries in the complete set there is nothing to offer, so the dialog is not opened.
    if (!complete || complete->IsEmpty()) return;
    const Subset& set = complete->GetSubset();
    const std::vector<std::uint32_t>& listed = rows ? set.Rows().Entries() : set.Columns().Entries();
    std::vector<std::uint32_t> chosen;
    // Walking the listed entries rather than the selection keeps their order and drops selected
    // entries outside the complete set. With 2, 5, 9 listed and 9, 7, 2 selected, the result is 2,
    // 9. Without a selection object it stays empty and the dialog still opens.
    if (const KSelection* selection = session.GetSelectionConst(rows))
        for (std::uint32_t e : listed)
            if (selection->IsSelected(e)) chosen.push_back(e);
    RemoveEntryDlg dialog(chosen, listed, *session.GetTableInfo(rows), rows ? -1 : 61257, &frame);
    if (dialog.exec() != QDialog::Accepted) return;
    script::KProgram program = session.NewProgram();
    // The program is built from the same vector that was handed to the dialog, not from the
    // session's selection.
    if (!entry_calls::BuildRemoveProgram(program, rows, chosen)) return;
    AddNewPrograms(frame, {program});
}

// Only collects programs and adds nothing to the session; EditEntryWithDialog passes them on to
// AddNewPrograms.
std::vector<script::KProgram> RunEditEntryDialog(CMainFrame& frame, bool rows, std::uint32_t entry) {
    Session& session = frame.GetSession();
    const KTableInfo& table = *session.GetTableInfo(rows);
    // Entries count from 0, so a table of 10 accepts 0 to 9 and an empty table accepts none.
    if (entry >= table.Count()) return {};
    EditEntry dialog(rows, table, entry, session, &frame);
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.programs;
}

void OnEditCurrentEntry(CMainFrame& frame, bool rows) {
    Session& session = frame.GetSession();
    const int entry = rows ? session.CurrentRow() : session.CurrentColumn();
    // A negative number means no current entry. It must be caught before the cast, which would
    // turn -1 into 4294967295.
    if (entry < 0) return;
    // Goes through EditEntryWithDialog rather than opening the dialog directly, so an installed
    // replacement is used here too.
    EditEntryWithDialog(frame, rows, static_cast<std::uint32_t>(entry));
}

// True only says that the id is an entry command; cancelled and refused commands return it as
// well.
bool HandleEntryCommand(CMainFrame& frame, int id) {
    switch (id) {
    case ID_ADD_ROW:
        OnAddEntries(frame, true);
        return true;
    case ID_ADD_COLUMN:
        OnAddEntries(frame, false);
        return true;
    case ID_REMOVE_ROWS:
        OnRemoveEntries(frame, true);
        return true;
    case ID_REMOVE_COLUMNS:
        OnRemoveEntries(frame, false);
        return true;
    case ID_EDIT_ROW_ENTRY:
        OnEditCurrentEntry(frame, true);
        return true;
    case ID_EDIT_COLUMN_ENTRY:
        OnEditCurrentEntry(frame, false);
        return true;
    default:
        return false;
    }
}

} // namespace frame
