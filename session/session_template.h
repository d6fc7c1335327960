// Session templates (*.TPL): the programs that built a session without its data, written from one session
// and applied to another, with the session's own variables mapped onto the target's.
#pragma once

#include <filesystem>
#include <string>

#include "session/session_document.h"

class XmlReader;
class XmlWriter;

namespace script {
class KType;
class VariableRecord;
} // namespace script

namespace session {

class Session;

// Writes "Data" under the writer's open element: the programs after the session's starting point, and the
// layers, subsets and other variables they read or write.
void WriteTemplateXml(Session& session, XmlWriter& writer);

// The variable to create for a template entry, or null when an existing variable of that name and type
// serves. With mustExist the target must hold it already ("Unknown variable '%1' encountered during
// loading." otherwise); else a name taken by another type gets "_" appended until it is free.
script::VariableRecord* AddTemplateVariable(Session& session, const std::string& name,
                                            const script::KType* type, bool mustExist);

// Reads "Data" into the session and records everything it created as one undoable step. A failure
// raises KError after taking back what the template had created, so the session is as before. The
// template's scripts run once each, after every program was added; `file` names it for the trust hook.
// The loading flag and the program-number remapping stay set for the caller's "MdiWindows" and are
// cleared by it (ClearIdRemap).
void ApplyTemplateXml(Session& session, XmlReader& reader, const std::string& file = {});

// Why the session cannot be exported as a template now (strings 175, 176); empty when it can.
std::string TemplateExportRefusal(const Session& session);

// The export command: "Template" with "Data" and the caller's sections, through a temporary file.
bool SaveTemplate(Session& session, const std::filesystem::path& path, std::string* error = nullptr,
                  const DocumentSectionWriter& sections = {});

// The apply command: leaves the initialisation phase, refuses a session whose recalculation has become
// impossible (string 177), sets the results mode to 1, reads the file and clears the remapping. The
// caller recalculates the programs that are out of date afterwards.
DocumentLoadResult ApplyTemplateFile(Session& session, const std::filesystem::path& path,
                                     const DocumentSectionReader& sections = {});

} // namespace session
