// The key programs run here, on the main thread, and are stored already calculated: what depends on a
// key is brought up to date by the session itself.
#include "app/workbench/commands/key_field_commands.h"

#include <QDialog>

#include "app/workbench/frame/main_frame.h"
#include "dialogs/layer/session_object_dlgs.h"
#include "script/core/program_builder.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/table_info.h"

using session::KTableInfo;
using session::NewScriptAction;
using session::Session;

namespace frame {

namespace {

int CurrentKey(const KTableInfo& table) {
    const int k = table.GetKeyFieldIndex();
    return k >= 0 && k < table.GetFieldCount() ? k : -1;
}

} // namespace

int SetKeyFields(CMainFrame& frame, int rowChoice, int columnChoice) {
    Session& session = frame.GetSession();
    std::vector<script::KProgram> added;
    const auto axis = [&](bool rows, int choice, const char* function) {
        const KTableInfo& table = *session.GetTableInfo(rows);
        if (choice < -1 || choice >= table.GetFieldCount() || choice == CurrentKey(table)) return;
        script::KProgram program = session.NewProgram();
        script::ProgramBuilder builder(program);
        builder.PushFunction(function);
        builder.PushInt(choice + 1);
        if (!builder.Finish()) return;
        // A failing run is shown by the session; that axis adds nothing.
        if (!session.RunProgramNow(program)) return;
        if (!session.AddProgram(program)) return;
        program.Info().UpToDate = true;
        added.push_back(program);
    };
    axis(true, rowChoice, "RowSetKeyField");
    axis(false, columnChoice, "ColSetKeyField");
    if (!added.empty()) session.RecordAction(std::make_shared<NewScriptAction>(session, added));
    frame.UpdateCommandUI();
    return static_cast<int>(added.size());
}

void OnSetKeyField(CMainFrame& frame) {
    KSetKeyDlg dialog(frame.GetSession(), &frame);
    if (dialog.exec() != QDialog::Accepted) return;
    SetKeyFields(frame, dialog.rowKey, dialog.columnKey);
}

} // namespace frame
