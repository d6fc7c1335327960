// The session's file commands on the main frame: New, Load, Save, Save As, the save prompt that guards
// whatever throws the session away, the emergency save, the templates and Run Script. The frame owns one
// of these beside its session and hands it the commands it knows.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/qt/dialogs.h"

class ByteSink;

namespace script {
class KProgram;
}

namespace frame {

class CMainFrame;

// Command ids of the file commands that the frame's table does not name.
enum SessionFileCommandId : int {
    ID_EXPORT_TEMPLATE = 679,
    ID_EXPORT_SCRIPT = 680,
    ID_APPLY_TEMPLATE = 681,
    ID_EXPORT_REPORT = 32928,
    ID_EDIT_SUBSET = 32952,
    ID_SET_KEY_FIELD = 32945,
};

class SessionFileCommands {
public:
    explicit SessionFileCommands(CMainFrame& frame);

    // Runs the command when it is one of these; false for any other id.
    bool Handle(int id);

    // False: the caller must stop (Cancel, or Yes followed by a save that did not happen).
    bool QuerySaveSession();
    void NewSession();
    void LoadSession();
    // Fills the session from the file; false with the reason shown when nothing usable was read.
    bool LoadSessionFile(const std::filesystem::path& path);
    // Save: to the session's path, or Save As while the session has no title. False when nothing was
    // saved (cancelled, or the failure shown).
    bool SaveSession();
    bool SaveSessionAs();
    // For the crash rescue: the document to `path`, no questions; the session's title stays.
    bool EmergencySave(const std::filesystem::path& path, std::string* error = nullptr);

    void ExportTemplate();
    void ApplyTemplate();
    void RunScript();
    // The session's programs as a report (RTF or HTML by the file's extension) or as a script.
    void ExportReport();
    void ExportScript();

    // For an import into a new session: the session emptied (no variables at all, which the import
    // needs), its title and path cleared and the frame's title that of an unsaved session.
    void ResetForImport();
    // The session's title, path and comparison flag, as a brought-back session had them.
    void SetDocument(std::string title, std::filesystem::path path, bool comparison);

    const std::string& Title() const { return title_; }
    const std::filesystem::path& Path() const { return path_; }
    bool ComparisonFlag() const { return comparison_; }
    bool Resetting() const { return resetting_; }

    // A test seam: when set, file dialogs are answered by it (nothing: cancelled) instead of shown.
    using DialogAnswer = std::function<std::optional<std::string>(const platform::qt::FileDialogRequest&)>;
    static DialogAnswer SetDialogAnswer(DialogAnswer answer);
    // A test seam: the sink a session is saved onto passes through it (a slow or failing disk).
    using SinkWrapper = std::function<std::unique_ptr<ByteSink>(std::unique_ptr<ByteSink>)>;
    static void SetSinkWrapper(SinkWrapper wrapper);
    // A test seam: runs after every block read from a session file being loaded (a slow disk).
    using ReadPace = std::function<void()>;
    static void SetReadPace(ReadPace pace);

    // How the programs of a loaded file or an applied template are run: by default in the background with
    // the calculation dialog, after which the frame follows the session and `after` runs. A test may put
    // its own in place (it runs `after` itself once done).
    using Recalculator = std::function<void(CMainFrame&, std::function<void()> after)>;
    static void SetRecalculator(Recalculator recalculate);
    static void Recalculate(CMainFrame& frame, std::function<void()> after = {});

private:
    std::optional<std::string> AskFile(const platform::qt::FileDialogRequest& request);
    bool WriteDocument(const std::filesystem::path& path, std::string* error);
    // The save of Save Session: written by a worker while the progress window (after a moment) offers
    // Cancel; `cancelled` tells a cancel from a failure.
    bool WriteDocumentWithProgress(const std::filesystem::path& path, std::string* error, bool* cancelled);
    void ResetSession();
    bool RefuseWhileRunning();
    // An empty session named "Tarvex Session" with its complete set, as New Session leaves it.
    void RebuildEmptySession();
    void BindGraphics();
    void AfterLoad(const std::string& fileName);
    // The fallback for a file that is not a session document: a comparison file of the linked database
    // program, saved later as a session beside it.
    bool LoadComparisonFile(const std::filesystem::path& path, const std::string& whyNotSession);

    CMainFrame& frame_;
    std::string title_;
    std::filesystem::path path_;
    bool comparison_ = false;
    bool resetting_ = false;
};

// Runs `program` as a command of the person: one undo step, added to the session and run. False with the
// failure shown.
bool RunCommandProgram(CMainFrame& frame, script::KProgram& program);
// The command runscript(path, "") as a background command of the session, with the calculation dialog and
// Interrupt; recorded as one undo step once it succeeded, when the script's result is shown in the status
// bar. False when it could not start. `started`, when given, receives the command's program.
bool RunScriptFileCommand(CMainFrame& frame, const std::string& path, script::KProgram* started = nullptr);
// The status bar's text of a script's result: "NAME: value", on one line, shortened when long.
std::string ScriptResultLine(const std::string& scriptName, const std::string& result);

} // namespace frame
