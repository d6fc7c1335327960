// Finding and reading script sources.
#include "script/builtins/script_source.h"

#include <algorithm>
#include <fstream>
#include <system_error>

#include "foundation/arg_string.h"
#include "foundation/outside_text.h"
#include "platform/folders.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/core/tokenizer.h"
#include "session/session.h"

using session::Session;

namespace script {

namespace {

// Folder lookup state is kept per thread: a scope object swaps its folder in and the old one back
// out, and file lookup reads whatever is current. A script source then comes from the first
// matching file, read and decoded whole, or from the session's stored text.
thread_local std::filesystem::path currentFolder;

// The error_code overload makes a failed query, such as a denied path, count as no file instead of
// throwing.
bool IsRegularFile(const std::filesystem::path& p) {
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec);
}

} // namespace

// The outer folder is parked in previous_ and put back by the destructor, so scopes must end in
// reverse order on the thread that opened them.
ScriptFolderScope::ScriptFolderScope(std::filesystem::path folder) : previous_(std::move(currentFolder)) {
    currentFolder = std::move(folder);
}

ScriptFolderScope::~ScriptFolderScope() {
    currentFolder = std::move(previous_);
}

const std::filesystem::path& ScriptFolderScope::Current() {
    return currentFolder;
}

std::optional<std::filesystem::path> FindScriptFile(const std::string& name) {
    if (name.empty()) return std::nullopt;
    const std::filesystem::path given(name);
    if (given.is_absolute()) {
        if (IsRegularFile(given)) return given;
        return std::nullopt;
    }
    for (const std::filesystem::path& folder :
         {ScriptFolderScope::Current(), platform::StartupFolder(), platform::ProgramFolder()}) {
        // An empty folder joined with a relative name would leave the bare name, which the system
        // resolves against the process's current directory.
        if (folder.empty()) continue;
        const std::filesystem::path candidate = folder / given;
        if (IsRegularFile(candidate)) return candidate;
    }
    return std::nullopt;
}

std::string ScriptFileText(std::string bytes, const std::string& name) {
    // Decoding comes before the NUL search, since marked UTF-16 legitimately has zero bytes until
    // it is converted.
    DecodeOutsideText(bytes);
    // No script text holds one: the bytes are no text (UTF-16 without its mark has one in every character),
    // and a script must not run only up to it.
    if (const std::size_t nul = bytes.find('\0'); nul != std::string::npos) {
        const std::size_t line = 1 + parser::CountLineEnds(bytes.data(), bytes.data() + nul);
        throw KError(LoadResString(61284) + std::to_string(line) + " of " + name + ", at a NUL character:\n" +
                     "Illegal token found. " + LoadResString(kStrScriptHoldsNul));
    }
    return bytes;
}

std::string ReadScriptFile(const std::filesystem::path& file) {
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(file, ec);
    if (ec) throw KError(ArgString(LoadResString(kStrScriptUnreadable)).Arg(file.string()).Arg(ec.message()).Text());
    // Checked before the buffer is allocated; a file of exactly 67108864 bytes still passes.
    if (size > kMaxScriptBytes)
        throw KError(ArgString(LoadResString(kStrScriptTooLarge)).Arg(file.string()).Arg(kMaxScriptBytes).Text());
    std::ifstream in(file, std::ios::binary);
    if (!in) throw KError(ArgString(LoadResString(kStrScriptUnreadable)).Arg(file.string()).Arg("cannot be opened").Text());
    std::string text(static_cast<std::size_t>(size), '\0');
    in.read(text.data(), static_cast<std::streamsize>(size));
    // If the file shrank after its size was taken, this drops the unread tail, whose zero filling
    // would otherwise be reported as a NUL.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return ScriptFileText(std::move(text), file.filename().string());
}

std::string StoredScript(const Session& session, const std::string& name) {
    const auto& codes = session.ScriptCodes();
    const auto it = codes.find(name);
    return it == codes.end() ? std::string() : it->second;
}

ScriptSource LoadScriptSource(const std::string& name, Session& session) {
    if (name.empty()) throw KError("Empty script name");
    ScriptSource source;
    // A file that is found but cannot be read throws; the stored text is not tried instead.
    if (const auto file = FindScriptFile(name)) {
        source.text = ReadScriptFile(*file);
        source.fromFile = true;
        source.file = *file;
        return source;
    }
    source.text = StoredScript(session, name);
    // A stored empty text counts as not found too, because StoredScript returns the same value for
    // both.
    if (source.text.empty() && !session.IsLoading()) throw KError(FillPrintf(LoadResString(kStrScriptNotFound), name));
    return source;
}

} // namespace script
