// Comparison files of the linked database program (*.CPR) opened as sessions.
#pragma once

#include <filesystem>

namespace session {
class Session;
} // namespace session

namespace import {

// Reads the file into a new session (one without a session variable yet): tables, the layers "rawData"
// and "normalized", groups, clustering, PCA and map results, and the programs that stand for each step.
// Gives the palette of the file (at least 1), or -1 without one. KError "Unable to read the comparison
// file" when it cannot be opened and "Invalid comparison file" for a damaged one; the records are checked
// in full before the session is changed, the result records as they are read into their parts.
int ComparisonImport(session::Session& session, const std::filesystem::path& path);

} // namespace import
