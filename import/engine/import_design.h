// The import run: an experiment design turned into session data, as a first import or a reimport.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "foundation/progress_link.h"
#include "import/experiment_design.h"

namespace session {
class Session;
} // namespace session

namespace script {
class KType;
class VariableRecord;
} // namespace script

namespace import {

// Finds a script's text by its name as the built-in library searches for scripts ("Empty script name",
// "Unable to find the script ..."); handed in by whoever registers the import functions.
using ScriptTextLoader = std::function<std::string(const std::string& name, session::Session& session)>;

// Returns when the session's programs may take an action outside the session (the text names it, as "run
// the import script ..."), raises KError when the person does not allow it. Handed in by whoever registers
// the import functions; without one nothing is asked.
using OutsideActionCheck = std::function<void(session::Session& session, const std::string& action)>;

// Runs the import of the design into the session. A first import into a session that was imported
// before does nothing. What the source reads is held apart until it is complete: a cancelled or failed
// reading leaves the session's data as it was (CalculationCancelled for a cancel). Errors are KError and
// ImportError texts. Opening a database connection, running a pre-, post- or header script and writing
// the design file that a prescript made each pass `allow` first.
void ImportDesign(session::Session& session, const ExperimentDesign& design, bool reimport,
                  const ProgressLink& progress, const ScriptTextLoader& loadScript,
                  const OutsideActionCheck& allow = {});

// A variable of the type under the name, or, when the name is taken, under the name followed by the
// attempt number in parentheses, "(1)" to "(19)"; KDuplicateName for the first name after twenty attempts.
script::VariableRecord* CreateUniqueVariable(session::Session& session, const script::KType* type,
                                             const std::string& name);

// Runs a format's header script on a data file in the context of the running program; gives the first
// data line and replaces the titles.
int RunHeaderScript(std::vector<std::string>& titles, const std::string& dataFile,
                    const std::string& scriptName, session::Session& session, const ProgressLink& progress,
                    const ScriptTextLoader& loadScript);

// Joins an annotation file to the session's rows by the key field (Session::ReadAnnotationFile).
void ReadSessionAnnotationFile(session::Session& session, const std::string& file,
                               const std::string& keyTitle, int keyField, const ProgressLink& progress);

} // namespace import
