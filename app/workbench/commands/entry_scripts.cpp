// Entry scripts run at once and outside the session's programs: they answer an opened entry, they are not
// a change of the session; only what the Edit Entry dialog gives becomes a command.
#include "app/workbench/commands/entry_scripts.h"

#include <fstream>

#include "app/workbench/frame/application.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/commands/entry_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "platform/qt/system.h"
#include "script/core/error.h"
#include "script/core/program_builder.h"
#include "script/core/type_registry.h"
#include "session/session.h"
#include "session/session_actions.h"

using session::Session;

namespace frame {

namespace {

// The function-local static is created on first use, so a dialog can be installed at any time,
// even during static initialisation. It stays empty until then, which EditEntryWithDialog takes as
// the sign to use the built-in dialog.
EditEntryDialog& Dialog() {
    static EditEntryDialog dialog;
    return dialog;
}

} // namespace

void SetEditEntryDialog(EditEntryDialog dialog) {
    Dialog() = std::move(dialog);
}

std::filesystem::path EntryScriptFile(bool rows) {
    const char* name = rows ? "open_row.tqs" : "open_col.tqs";
    for (const std::filesystem::path& folder : {BaseApp::GetStartupDir(), BaseApp::StartDir()}) {
        // Joining an empty folder with the name would give a relative path and pick up a script
        // from the working directory.
        if (folder.empty()) continue;
        const std::filesystem::path file = folder / name;
        // The test is whether the file opens for reading, so an unreadable script in the first
        // folder is passed over for the second.
        if (std::ifstream(file)) return file;
    }
    return {};
}

std::string RunOpenEntryScript(CMainFrame& frame, bool rows, std::uint32_t entry) {
    const std::filesystem::path file = EntryScriptFile(rows);
    if (file.empty()) {
        EditEntryWithDialog(frame, rows, entry);
        return {};
    }
    Session& session = frame.GetSession();
    script::KProgram program = session.NewProgram();
    {
        script::ProgramBuilder builder(program);
        builder.PushFunction("runscript");
        builder.PushString(file.string());
        // Widened before adding 1, so entry 4294967295 becomes 4294967296 instead of wrapping to
        // 0. Entry 0 is passed as "1".
        builder.PushString(std::to_string(std::uint64_t{entry} + 1));
        if (!builder.Finish()) throw KError("runscript could not be called.");
    }
    {
        // The block limits the wait cursor to the run, so it is gone before the dialog can open
        // below.
        platform::qt::WaitCursor wait;
        // A failing script is shown by the session and gives back an empty program.
        if (!session.RunProgramNow(program)) return {};
    }
    if (!program.Info().UpToDate) return {};
    const script::KObject* value = program.GetResultValue();
    if (!value || !value->value) throw KError("Accessing undefined reference!");
    // A result of another type gives an empty text without opening the dialog; only a real but
    // empty string opens it.
    if (!program.ResultType() || !program.ResultType()->IsSameType(script::GetType<std::string>())) return {};
    const std::string text = *static_cast<const std::string*>(value->value);
    if (text.empty()) EditEntryWithDialog(frame, rows, entry);
    return text;
}

// Both sources feed the same path, so programs from an installed dialog are validated, recorded
// and recalculated like those of the built-in one.
bool EditEntryWithDialog(CMainFrame& frame, bool rows, std::uint32_t entry) {
    const std::vector<script::KProgram> programs =
        Dialog() ? Dialog()(frame, rows, entry) : RunEditEntryDialog(frame, rows, entry);
    return AddNewPrograms(frame, programs);
}

} // namespace frame
