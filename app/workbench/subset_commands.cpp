// A subset never loses its definition to a failed edit: the old program goes back before anything is
// told.
#include "app/workbench/subset_commands.h"

#include "app/workbench/main_frame.h"
#include "app/workbench/session_file_commands.h"
#include "foundation/message_box.h"
#include "platform/qt/dialogs.h"
#include "script/core/error.h"
#include "script/core/variable_info.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset.h"

using session::KSubsetAccess;
using session::ReplaceScriptAction;
using session::Session;

namespace frame {

// An empty string means that the edit is allowed. The complete set is recognised by its name.
std::string EditSubsetRefusal(CMainFrame& frame, const std::string& subsetName) {
    const KSubsetAccess* complete = frame.GetSession().CompleteSet();
    if (complete && !complete->IsEmpty() && complete->GetVariable() && complete->GetName() == subsetName)
        return "You cannot edit the complete set.";
    return {};
}

// Returns true once the new program is in the session, and false after a message box when it was
// refused or an exception was caught.
bool ReplaceSubsetProgram(CMainFrame& frame, script::VariableRecord& subset, script::KProgram& program) {
    Session& session = frame.GetSession();
    script::KProgram old;
    bool hadOld = false;
    if (script::VariableInfo* info = session.GetVarInfo(&subset); info && !info->writers.empty()) {
        // The last writer counts as the present definition. It is copied because it must outlive
        // its removal from the session.
        old = info->writers.back();
        hadOld = true;
    }
    // Set only after RemoveProgram has returned, so a failure inside it does not insert the old
    // program a second time.
    bool removed = false;
    try {
        if (hadOld) {
            session.RemoveProgram(old);
            removed = true;
        }
        if (!session.AddProgram(program)) {
            if (removed) session.InsertProgram(old);
            platform::qt::ShowBox(&frame, "The new definition of the subset was refused.", message_box::IconWarning);
            return false;
        }
    } catch (const std::exception& e) {
        if (removed) session.InsertProgram(old);
        platform::qt::ShowBox(&frame, e.what(), message_box::IconWarning);
        return false;
    }
    // Recorded only after the program was accepted. A subset without an earlier definition passes
    // an empty list of old programs.
    session.RecordAction(std::make_shared<ReplaceScriptAction>(
        session, std::vector<script::KProgram>{program},
        hadOld ? std::vector<script::KProgram>{old} : std::vector<script::KProgram>{}));
    // The subset's own program runs before the recalculation, and the commands are updated last,
    // when both calls have returned.
    session.RunProgram(program);
    SessionFileCommands::Recalculate(frame);
    frame.UpdateCommandUI();
    return true;
}

} // namespace frame
