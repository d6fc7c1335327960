// Finding a script's source text by name: a file in the folder of the script that asks for it, the
// start-up folder or the program folder, else the text the session stores under that name. The current
// folder is never searched, so a file that happens to lie there cannot stand in for a known script.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace session {
class Session;
} // namespace session

namespace script {

struct ScriptSource {
    std::string text;
    // The text came from a file (true) or from the session's store of script texts.
    bool fromFile = false;
    // The file it came from; empty for a stored text.
    std::filesystem::path file;
};

// The folder of the script file that runs on this thread, searched first for the scripts it names. The
// scopes nest: runscript opens one for the file it runs, the runner one for its script file.
class ScriptFolderScope {
public:
    explicit ScriptFolderScope(std::filesystem::path folder);
    ~ScriptFolderScope();
    ScriptFolderScope(const ScriptFolderScope&) = delete;
    ScriptFolderScope& operator=(const ScriptFolderScope&) = delete;

    // The innermost folder on this thread; empty when none.
    static const std::filesystem::path& Current();

private:
    std::filesystem::path previous_;
};

// A script file larger than this is refused rather than read.
inline constexpr std::uintmax_t kMaxScriptBytes = 64u << 20;

// The file the name stands for: an absolute path as given; a relative name in the current script's folder,
// then the start-up folder, then the program folder. None when no such regular file exists.
std::optional<std::filesystem::path> FindScriptFile(const std::string& name);

// The text of a script file's bytes, as every text file from outside is read (outside_text.h): in the
// encoding its mark names, else UTF-8 when all of it is, else ISO-8859-1. Bytes that hold a NUL character
// are no script: KError with its line, in the form of a syntax error of the file `name`.
std::string ScriptFileText(std::string bytes, const std::string& name);

// The file's text as ScriptFileText gives it; KError when it cannot be read, is too large or holds a NUL.
std::string ReadScriptFile(const std::filesystem::path& file);

// "Empty script name" for an empty name; the file's text, else the stored text; when neither exists,
// the empty text while the session is loading, else KError "Unable to find the script "<name>".".
ScriptSource LoadScriptSource(const std::string& name, session::Session& session);

// The text the session stores under the name; empty when none.
std::string StoredScript(const session::Session& session, const std::string& name);

} // namespace script
