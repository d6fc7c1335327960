// The entry-to-profile and arrange-by-entry program of the field panes.
#include "views/matrix/entry_program.h"

#include "script/core/program.h"
#include "script/core/program_builder.h"
#include "session/session.h"

using session::Session;

namespace views {

bool BuildEntryProgram(Session& session, script::KProgram& program, bool row, const std::string& layer,
                       const std::string& key) {
    program = session.NewProgram();
    script::ProgramBuilder builder(program);
    try {
        builder.PushFunction(row ? "Row" : "Column");
        builder.PushVariable(layer);
        builder.PushFunction(row ? "RowIndex" : "ColIndex");
        // Keys come from imported tables: a constant node, printed escaped, so no text of a key can
        // become part of the program when it is printed and read back.
        builder.PushString(key);
        return builder.Finish();
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace views
