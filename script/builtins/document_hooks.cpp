// The session document's hooks into the trust state and the script records.
#include "script/builtins/document_hooks.h"

#include "script/builtins/script_running_functions.h"
#include "script/builtins/script_trust.h"
#include "session/session.h"
#include "session/session_document.h"

using session::DocumentHooks;
using session::Session;
using session::SetDocumentHooks;

namespace script {

// Connects document loading to script trust and to the record of variables each program uses. The
// document calls these hooks later, with the session they concern; the lambdas capture nothing, so
// they stay valid after this function returns.
void InstallDocumentHooks() {
    DocumentHooks hooks;
    hooks.fileOpened = [](Session& session, const std::string& file) { MarkDocumentOpened(session, file); };
    hooks.scriptRecorded = [](Session& session, int program, const std::vector<VariableRecord*>& reads,
                              const std::vector<VariableRecord*>& writes) {
        const std::shared_ptr<ScriptRecords> records = ScriptRecordsOf(session);
        if (!records) return;
        ScriptRecords::Record& record = records->For(program);
        // Null entries are skipped, and names are appended without a check for duplicates.
        for (const VariableRecord* v : reads)
            if (v) record.reads.push_back(v->name);
        for (const VariableRecord* v : writes)
            if (v) record.writes.push_back(v->name);
    };
    SetDocumentHooks(std::move(hooks));
}

} // namespace script
