// The session document: the element "Session" that holds what is needed to rebuild a session (settings,
// variables, programs, contents, results, scripts, profiles, the experiment design), and the document
// files around it, saved through a temporary file.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class ByteSink;
struct ReadProgress;
class XmlReader;
class XmlWriter;

namespace script {
class VariableRecord;
} // namespace script

namespace session {

class Session;

// The version text written into every document.
inline constexpr const char* kSessionDocumentVersion = "1.6.1";

// Version texts compare as plain byte strings: "1.6.1" is above "1.4", "" is above nothing.
bool VersionAbove(const std::string& version, const char* than);

// What the programs of an opened file need from the parts of the program that the session library cannot
// reach. The program start installs them once; without them nothing is told.
struct DocumentHooks {
    // The file's programs are about to run: from now on they are not trusted until the person agrees.
    std::function<void(Session&, const std::string& file)> fileOpened;
    // What a document recorded of the variables a script program reads and assigns.
    std::function<void(Session&, int program, const std::vector<script::VariableRecord*>& reads,
                       const std::vector<script::VariableRecord*>& writes)>
        scriptRecorded;
};
void SetDocumentHooks(DocumentHooks hooks);
const DocumentHooks& GetDocumentHooks();

// Writes "Session" under the writer's open element; the session then counts as saved.
void WriteSessionXml(Session& session, XmlWriter& writer);

// Reads "Session" into a session that was just built and holds no variables. Failures raise KError with
// their fixed texts and leave the session a new, empty one, marked as modified. The embedded scripts run
// once each, after every "Script" element was read; their failures go to the syntax stream. `file` names
// the document for the trust hook (empty: no hook call). Gives the texts of the elements that did not
// read and were passed over (settings, variable contents), one a line, and then leaves the session marked
// as modified; empty when the document read whole. On return the reader's state tells whether the sections
// after "Session" can be read, and the loading flag is cleared.
std::string ReadSessionXml(Session& session, XmlReader& reader, const std::string& file = {});

// Further sections of the envelope after "Session" ("GraphicParameters", "MdiWindows"), written or read by
// their owners.
using DocumentSectionWriter = std::function<void(XmlWriter&)>;
using DocumentSectionReader = std::function<void(XmlReader&)>;

// Writes the envelope "Tarvex" with the session to a temporary file beside `path` and renames it over the
// old file when complete. False with the reason when anything failed: the old file is untouched and the
// session keeps its unsaved state.
bool SaveSessionDocument(Session& session, const std::filesystem::path& path, std::string* error = nullptr,
                         const DocumentSectionWriter& sections = {});
// The same onto `sink` (which makes the file permanent on its commit); `path` names the file in messages.
bool SaveSessionDocument(Session& session, std::unique_ptr<ByteSink> sink, const std::filesystem::path& path,
                         std::string* error, const DocumentSectionWriter& sections = {});

struct DocumentLoadResult {
    bool ok = false;
    // The reader's or the session's failure text, or the texts of the damaged elements; empty when ok.
    std::string error;
    // Not ok, but the session holds the document less the damaged elements that `error` names.
    bool partial = false;
    // Not ok: the reading was stopped through the progress's cancel; the session holds what was read.
    bool cancelled = false;
};

// Reads a document into a freshly built session. A failed or partial load leaves the session marked as
// modified, so that saving it does not pass for the original; a load that failed outright leaves a new,
// empty session. `sections` reads what follows "Session" while the reader is still fine. `progress`, when
// given, counts the bytes read against the file's size and may stop the reading.
DocumentLoadResult LoadSessionDocument(Session& session, const std::filesystem::path& path,
                                       const DocumentSectionReader& sections = {}, ReadProgress* progress = nullptr);

// The settings a person edits that the document keeps with the session, as it writes them: the element
// "Settings" and the popup templates of the row and the column table. Two sessions whose texts differ save
// differently.
std::string KeptSettingsText(const Session& session);

// Whether the session holds changes since it was last saved or completely loaded.
bool IsSessionModified(const Session& session);
// Marks the session as changed since its file (a failed load, a partial read).
void MarkSessionModified(Session& session);

} // namespace session
