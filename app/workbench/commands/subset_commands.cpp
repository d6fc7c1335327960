// A subset never loses its definition to a failed edit: the old program goes back before anything is
// told.
#include "app/workbench/commands/subset_commands.h"

#include "app/workbench/frame/application.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/files/session_file_commands.h"
#include "foundation/message_box.h"
#include "platform/qt/dialogs.h"
#include "query/leaves/kquery_subset_query.h"
#include "query/query_builder_model.h"
#include "query/query_registry.h"
#include "query/ui/query_builder_dlg.h"
#include "script/core/error.h"
#include "script/core/program_builder.h"
#include "script/core/variable_info.h"
#include "session/matrix_repr.h"
#include "session/selection_type.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset.h"

using session::KSubsetAccess;
using session::ReplaceScriptAction;
using session::Session;

namespace frame {

// Subsets are matched by name. Without a complete set, or with one that is empty or has no
// variable, nothing is refused.
std::string EditSubsetRefusal(CMainFrame& frame, const std::string& subsetName) {
    const KSubsetAccess* complete = frame.GetSession().CompleteSet();
    if (complete && !complete->IsEmpty() && complete->GetVariable() && complete->GetName() == subsetName)
        return "You cannot edit the complete set.";
    return {};
}

namespace {

// Gives null for a missing query and for one of another kind than KQuerySubsetQuery; the builder
// model for that side is then made without a starting query.
const quon::Tquery* QueryOf(const session::SubsetQuery* query) {
    const auto* kept = dynamic_cast<const KQuerySubsetQuery*>(query);
    return kept ? kept->Query().Get() : nullptr;
}

} // namespace

void OnEditSubset(CMainFrame& frame) {
    Session& s = frame.GetSession();
    const KSubsetAccess& shown = frame.Graphics().SubsetShown();
    // Without a shown subset, or with one that no variable holds, there is no definition to
    // replace, so the command ends silently.
    if (shown.IsEmpty() || !shown.GetVariable()) return;
    const std::string name = shown.GetName();
    if (const std::string refusal = EditSubsetRefusal(frame, name); !refusal.empty()) {
        platform::qt::ShowBox(&frame, refusal, message_box::Ok | message_box::IconWarning);
        return;
    }
    script::VariableRecord* variable = shown.GetVariable();
    const session::Subset& subset = shown.GetSubset();
    // The stored queries are the person's own files, in the data folder.
    QueryBuilderModel rows(BaseApp::GetStartupDir(), QueryOf(subset.RowQuery()));
    QueryBuilderModel columns(BaseApp::GetStartupDir(), QueryOf(subset.ColumnQuery()));
    rows.FillPalette(ApplicationQueryRegistry());
    columns.FillPalette(ApplicationQueryRegistry());
    const QueryViewContext view{frame.Graphics().LayerRecord(), variable};
    QueryBuilderDlg dialog(rows, columns, variable, s, view, QString::fromStdString("Edit Subset: " + name),
                           &frame);
    // Cancelling ends here, before a program is made, so the subset and the session's programs are
    // as they were.
    if (dialog.exec() != QDialog::Accepted) return;
    script::KProgram program = s.NewProgram();
    try {
        // The parent's name is the second argument of MakeSubset, so a subset without a parent
        // cannot be rebuilt and the error goes to the message box below.
        script::VariableRecord* parent = subset.ParentVariable();
        if (!parent) throw KError("Accessing undefined reference!");
        script::ProgramBuilder builder(program);
        builder.PushFunction("MakeSubset");
        builder.PushVariable(variable->name);
        builder.PushVariable(parent->name);
        // The order is part of the call: own name, parent name, row query, column query. For S in
        // P with only a column query the pushes are MakeSubset, S, P, TrivialQuery and then that
        // query; leaving the empty side out would move the column query into the row position.
        for (const QueryBuilderModel* model : {&rows, &columns}) {
            if (const std::unique_ptr<quon::Tquery> query = model->Result())
                builder.PushNode(script::Expression::Make<script::QueryExpression>(query.get()));
            else
                builder.PushFunction("TrivialQuery");
        }
        if (!builder.Finish()) throw KError("The new definition of the subset could not be made.");
    } catch (const std::exception& e) {
        // The old program has not been touched yet, so a failure while building needs no
        // restoring.
        platform::qt::ShowBox(&frame, e.what(), message_box::Ok | message_box::IconWarning);
        return;
    }
    ReplaceSubsetProgram(frame, *variable, program);
}

bool ReplaceSubsetProgram(CMainFrame& frame, script::VariableRecord& subset, script::KProgram& program) {
    Session& session = frame.GetSession();
    script::KProgram old;
    bool hadOld = false;
    // The last writer is taken as the defining program. A variable without writers has nothing to
    // remove, and the new program is simply added.
    if (script::VariableInfo* info = session.GetVarInfo(&subset); info && !info->writers.empty()) {
        old = info->writers.back();
        hadOld = true;
    }
    // Set only once RemoveProgram has returned, so the failure paths do not insert a program a
    // second time that was never taken out.
    bool removed = false;
    try {
        if (hadOld) {
            session.RemoveProgram(old);
            removed = true;
        }
        if (!session.AddProgram(program)) {
            // The old program is back before the box opens, so the session has its definition
            // again while the message waits for an answer.
            if (removed) session.InsertProgram(old);
            platform::qt::ShowBox(&frame, "The new definition of the subset was refused.",
                                  message_box::IconWarning);
            return false;
        }
    } catch (const std::exception& e) {
        if (removed) session.InsertProgram(old);
        platform::qt::ShowBox(&frame, e.what(), message_box::IconWarning);
        return false;
    }
    // Recorded only after the new program was accepted, so a refused edit leaves no undo step. The
    // action takes both the new and the old program; the old list is empty when the variable had
    // no writer.
    session.RecordAction(std::make_shared<ReplaceScriptAction>(
        session, std::vector<script::KProgram>{program},
        hadOld ? std::vector<script::KProgram>{old} : std::vector<script::KProgram>{}));
    session.RunProgram(program);
    SessionFileCommands::Recalculate(frame);
    frame.UpdateCommandUI();
    return true;
}

} // namespace frame
