// The session's programs written out: as a report in RTF or HTML, or as a script that builds the session
// again. Both go through a temporary file, so an old export is replaced only by a complete one.
#include <algorithm>
#include <cctype>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "app/workbench/files/file_filters.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/files/session_file_commands.h"
#include "foundation/byte_sink.h"
#include "foundation/format_stream.h"
#include "foundation/message_box.h"
#include "script/core/error.h"
#include "script/core/program_builder.h"
#include "script/core/type_registry.h"
#include "script/core/statements.h"
#include "session/groups.h"
#include "session/session.h"

using session::Groups;
using session::Session;

namespace frame {

namespace {

// Writes through a temporary file beside `path`; false with the reason when anything failed.
bool WriteFile(const std::filesystem::path& path, const std::function<void(std::ostream&)>& write, std::string& error) {
    FileByteSink sink(path);
    if (!sink.IsOpen()) {
        error = sink.LastError();
        return false;
    }
    {
        SinkStreamBuf buf(sink, false);
        std::ostream out(&buf);
        write(out);
        out.flush();
        if (buf.Failed() || !out) {
            error = sink.LastError();
            return false;
        }
    }
    return sink.Commit(&error);
}

// The names that the statement declares itself, in nested blocks too.
void CollectDeclared(const script::Expression& e, std::set<std::string>& names) {
    if (const auto* d = dynamic_cast<const script::DeclarExpression*>(e.get())) {
        for (const script::DeclarExpression::Item& item : d->Items())
            if (item.variable) names.insert(item.variable->name);
    } else if (const auto* block = dynamic_cast<const script::ExpressionBlock*>(e.get())) {
        for (const script::Expression& statement : block->Statements())
            CollectDeclared(statement, names);
    }
}

// A call printed as script text, without its closing ";".
std::string CallText(Session& session, const char* function, const std::vector<std::string>& strings) {
    // Printed, never added: it takes no program number.
    script::KProgram p = session.NewProgramForCurrent("", "", false);
    script::ProgramBuilder builder(p);
    builder.PushFunction(function);
    for (const std::string& text : strings)
        builder.PushString(text);
    if (!builder.Finish()) throw KError(std::string(function) + " could not be called.");
    std::ostringstream os;
    p.Print(os);
    std::string text = os.str();
    while (!text.empty() && (text.back() == ';' || std::isspace(static_cast<unsigned char>(text.back()))))
        text.pop_back();
    return text;
}

// Groupings that the session holds but no program declares: Create New Grouping... declares them outside
// any program. A script is compiled whole before it runs, so it cannot name a variable that it creates
// itself: the script creates each of them first and reaches it by its name when it runs.
std::map<std::string, std::string, script::NoCaseLess> UndeclaredGroupings(
    Session& session, const std::vector<script::KProgram>& programs) {
    std::set<std::string, script::NoCaseLess> declared;
    for (const script::KProgram& p : programs) {
        std::set<std::string> names;
        CollectDeclared(p.GetExpression(), names);
        declared.insert(names.begin(), names.end());
    }
    std::map<std::string, std::string, script::NoCaseLess> found;
    std::vector<script::VariableRecord*> groupings;
    session.ListVariables(script::GetType<Groups>(), groupings);
    for (script::VariableRecord* v : groupings) {
        if (!v || declared.count(v->name)) continue;
        if (v == session.GetTableInfo(true)->DefaultGroupsVariable() ||
            v == session.GetTableInfo(false)->DefaultGroupsVariable())
            continue;
        found.emplace(v->name, CallText(session, "GroupByName", {v->name}));
    }
    return found;
}

bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The program's text with every name of `names` (quoted, or a bare word) outside literals and comments
// replaced by its text.
std::string ReplaceNames(const std::string& text, const std::map<std::string, std::string, script::NoCaseLess>& names) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            // A tilde before a double quote keeps the literal open.
            std::size_t j = i + 1;
            while (j < text.size() && !(text[j] == '"' && text[j - 1] != '~'))
                ++j;
            j = std::min(j + 1, text.size());
            out.append(text, i, j - i);
            i = j;
        } else if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
            const bool line = text[i + 1] == '/';
            std::size_t j = line ? text.find('\n', i) : text.find("*/", i + 2);
            j = j == std::string::npos ? text.size() : j + (line ? 0 : 2);
            out.append(text, i, j - i);
            i = j;
        } else if (c == '\'') {
            const std::size_t close = text.find('\'', i + 1);
            if (close == std::string::npos) {
                out.append(text, i, std::string::npos);
                break;
            }
            const auto it = names.find(text.substr(i + 1, close - i - 1));
            if (it != names.end()) out += it->second;
            else out.append(text, i, close + 1 - i);
            i = close + 1;
        } else if (IsWordChar(c) && (i == 0 || !IsWordChar(text[i - 1]))) {
            std::size_t j = i;
            while (j < text.size() && IsWordChar(text[j]))
                ++j;
            const auto it = names.find(text.substr(i, j - i));
            if (it != names.end()) out += it->second;
            else out.append(text, i, j - i);
            i = j;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

void PrintPrograms(Session& session, std::ostream& out, bool report) {
    std::vector<script::KProgram> programs;
    session.GetAllPrograms(programs);
    std::map<std::string, std::string, script::NoCaseLess> groupings;
    if (!report) {
        groupings = UndeclaredGroupings(session, programs);
        for (const auto& [name, lookup] : groupings)
            out << CallText(session, "CreateVar", {name, script::GetType<Groups>()->TypeName()}) << ";\n";
    }
    for (const script::KProgram& p : programs) {
        if (report) {
            p.Print(out);
            out << format_stream::NewLineSwitch;
            continue;
        }
        // Some programs print without their closing ";": the script must still parse as one text.
        std::ostringstream text;
        p.Print(text);
        std::string s = groupings.empty() ? text.str() : ReplaceNames(text.str(), groupings);
        const auto end = s.find_last_not_of(" \t\r\n");
        if (end == std::string::npos) continue;
        if (s[end] != ';') s.insert(end + 1, ";");
        out << s << "\n";
    }
}

} // namespace

void SessionFileCommands::ExportReport() {
    platform::qt::FileDialogRequest request;
    request.save = true;
    request.title = "Export Session as Report";
    request.filter = filters::List({filters::kRichText, filters::kWebPage});
    request.defaultExtension = "RTF";
    request.mustExist = false;
    const std::optional<std::string> file = AskFile(request);
    if (!file) return;
    const std::filesystem::path path = platform::qt::WithDefaultExtension(*file, "RTF");
    std::string ext = path.extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::toupper(c); });
    // The extension chooses the format in any case; another one is told, not silently dropped.
    const format_stream::TextFormat* format = ext == ".RTF"    ? &format_stream::RtfFormat()
                                              : ext == ".HTML" ? static_cast<const format_stream::TextFormat*>(&format_stream::HtmlFormat())
                                                               : nullptr;
    if (!format) {
        platform::qt::ShowBox(&frame_, "A report is written as RTF or HTML: give the file the extension .rtf or .html.",
                              message_box::IconWarning);
        return;
    }
    std::string error;
    if (!WriteFile(path,
                   [&](std::ostream& out) {
                       out << format_stream::UseFormat{format} << format_stream::BeginDocument;
                       PrintPrograms(frame_.GetSession(), out, true);
                       out << format_stream::EndDocument;
                   },
                   error))
        platform::qt::ShowBox(&frame_, "The report could not be written to " + path.string() + ": " + error,
                              message_box::IconWarning);
}

void SessionFileCommands::ExportScript() {
    platform::qt::FileDialogRequest request;
    request.save = true;
    request.title = "Export Session as Script";
    request.initialName = title_.substr(0, title_.find('.'));
    request.filter = filters::List({filters::kScript, filters::kTabText, filters::kAllFiles});
    request.defaultExtension = "TQS";
    request.mustExist = false;
    const std::optional<std::string> file = AskFile(request);
    if (!file) return;
    const std::filesystem::path path = platform::qt::WithDefaultExtension(*file, "TQS");
    std::string error;
    if (!WriteFile(path, [&](std::ostream& out) { PrintPrograms(frame_.GetSession(), out, false); }, error))
        platform::qt::ShowBox(&frame_, "The script could not be written to " + path.string() + ": " + error,
                              message_box::IconWarning);
}

} // namespace frame
