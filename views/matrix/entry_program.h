// The program of one entry's values: "Row"(layer, "RowIndex"(key)) for a row, "Column"(layer,
// "ColIndex"(key)) for a column, with the key as a string constant whatever characters it holds.
#pragma once

#include <string>

namespace session {
class Session;
} // namespace session

namespace script {
class KProgram;
}

namespace views {

// The program for the entry's key text on the layer; false when the call cannot be built.
bool BuildEntryProgram(session::Session& session, script::KProgram& program, bool row,
                       const std::string& layer, const std::string& key);

} // namespace views
