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
#include "script/builtins/builtin_arguments.h"
#include "script/builtins/script_trust.h"
#include "script/core/expression_tree.h"
#include "script/core/ref_table.h"
#include "foundation/row_column_words.h"
#include "session/layer.h"
#include "session/selection.h"
#include "session/subset.h"
#include "session/table_info.h"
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
void CollectDeclared(const script::Expression& e, std::set<std::string, script::NoCaseLess>& names) {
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

bool IsWordChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// The names a program's text gives a variable by (quoted, or a bare word) outside literals and comments,
// in their order.
std::vector<std::string> NamesIn(const std::string& text) {
    std::vector<std::string> names;
    std::size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == '"') {
            // A tilde before a double quote keeps the literal open.
            std::size_t j = i + 1;
            while (j < text.size() && !(text[j] == '"' && text[j - 1] != '~'))
                ++j;
            i = std::min(j + 1, text.size());
        } else if (c == '/' && i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*')) {
            const bool line = text[i + 1] == '/';
            const std::size_t j = line ? text.find('\n', i) : text.find("*/", i + 2);
            i = j == std::string::npos ? text.size() : j + (line ? 0 : 2);
        } else if (c == '\'') {
            const std::size_t close = text.find('\'', i + 1);
            if (close == std::string::npos) break;
            names.push_back(text.substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (IsWordChar(c) && (i == 0 || !IsWordChar(text[i - 1]))) {
            std::size_t j = i;
            while (j < text.size() && IsWordChar(text[j]))
                ++j;
            names.push_back(text.substr(i, j - i));
            i = j;
        } else {
            ++i;
        }
    }
    return names;
}

// The call that a program of one call is, or null.
const script::KFunctionExpr* SingleCall(const script::KProgram& p) {
    script::KExpressionImpl* e = p.GetExpression().get();
    if (const auto* block = dynamic_cast<const script::ExpressionBlock*>(e))
        e = block->Statements().size() == 1 ? block->Statements().front().get() : nullptr;
    return dynamic_cast<const script::KFunctionExpr*>(e);
}

// The session's own structure, as its creation recorded it: a new session, where the script runs, has
// it already, and run after an import these would empty the tables the import has read.
bool BuildsOwnStructure(Session& session, const script::KProgram& p) {
    const script::KFunctionExpr* call = SingleCall(p);
    if (!call) return false;
    const std::string& name = call->Function().GetName();
    if (name == "InitializeRowSelection" || name == "InitializeColSelection") return true;
    if (name != "InitializeFields" && name != "InitializeRowGroup" && name != "InitializeColGroup") return false;
    const auto* first = call->Arguments().empty()
                            ? nullptr
                            : dynamic_cast<const script::KVariableExpr*>(call->Arguments().front().get());
    if (!first) return false;
    for (bool rows : {true, false}) {
        const session::KTableInfo& table = *session.GetTableInfoConst(rows);
        if (first->Variable() == table.GetVariable() || first->Variable() == table.DefaultGroupsVariable()) return true;
    }
    return false;
}

// The session's own variables with the names that a new session gives them.
std::vector<std::pair<script::VariableRecord*, std::string>> OwnNames(Session& session) {
    std::vector<std::pair<script::VariableRecord*, std::string>> own{{session.SessionVariable(), session::kNewSessionName}};
    if (const session::KSubsetAccess* complete = session.CompleteSet())
        own.emplace_back(complete->GetSubsetUnchecked().GetVariable(), "Complete set");
    for (bool rows : {true, false}) {
        const std::string word = rows ? RowWord(false) : ColumnWord(false);
        const session::KTableInfo& table = *session.GetTableInfoConst(rows);
        own.emplace_back(table.GetVariable(), word + "_fields");
        own.emplace_back(table.DefaultGroupsVariable(), word + "_group");
        own.emplace_back(session.GetSelectionConst(rows)->GetVariable(), word + "_selection");
    }
    return own;
}

// How the script reaches a variable it does not declare: made when the session made it outside any
// step (a dialog declares the layer or grouping it fills), then bound by name when the script runs.
struct Reach {
    const char* make = nullptr;   // the function that makes it by name, or none
    const char* lookup = nullptr; // the function that gives it by name (made when missing for the simple types)
    bool makeTakesType = false;   // the making call names the type after the name
};

Reach ReachOf(const script::KType* type) {
    if (type->IsSameType(script::GetType<session::KLayerAccess>())) return {"CreateLayer", "LayerByName"};
    if (type->IsSameType(script::GetType<Groups>())) return {"CreateVar", "GroupByName", true};
    if (type->IsSameType(script::GetType<session::KSubsetAccess>())) return {nullptr, "SubsetByName"};
    if (type->IsSameType(script::GetType<RefTable>())) return {nullptr, "VectorByName"};
    if (type->IsSameType(script::GetType<int>())) return {nullptr, "CreateInt"};
    if (type->IsSameType(script::GetType<std::string>())) return {nullptr, "CreateString"};
    if (type->IsSameType(script::QueryResultType())) return {nullptr, "CreateQuery"};
    return {};
}

// Whether a step before `step` among those written is recorded as writing the variable.
bool WrittenBefore(Session& session, const script::VariableRecord& v, const script::KProgram& step,
                   const std::vector<script::KProgram>& written) {
    std::vector<script::KProgram> writers;
    session.CollectWriters(writers, v);
    return std::any_of(writers.begin(), writers.end(), [&](const script::KProgram& w) {
        return w.Counter() < step.Counter() && std::find(written.begin(), written.end(), w) != written.end();
    });
}

// The session's programs as one script that builds the session again in a new one. A script is compiled
// whole before it runs, and a new session holds none of the names that the steps made: each variable a
// step names is reached by a declaration before the first step that names it, bound by name when that
// point of the script runs (and made there when a dialog, not a step, had made it). The import reads
// into the new session that the script runs in, and the steps that built the session's own structure are
// left to it.
void PrintScript(Session& session, std::ostream& out) {
    std::vector<script::KProgram> programs;
    session.GetAllPrograms(programs);
    std::erase_if(programs, [&](const script::KProgram& p) { return BuildsOwnStructure(session, p); });
    if (programs.empty()) return;

    std::set<std::string, script::NoCaseLess> declared;
    for (const script::KProgram& p : programs)
        CollectDeclared(p.GetExpression(), declared);
    std::set<const script::VariableRecord*> reached;
    std::map<const script::VariableRecord*, std::string> own;
    for (const auto& [variable, name] : OwnNames(session))
        if (variable) {
            own[variable] = name;
            // Named alike in a new session, it needs nothing.
            if (script::NoCaseEqual(variable->name, name)) reached.insert(variable);
        }

    // Programs that came with a file and were not allowed to act outside the session keep that in the
    // script: running it asks again.
    if (const std::shared_ptr<script::ScriptTrust> trust = script::TrustOf(session); trust && !trust->IsTrusted())
        out << script::UntrustedScriptHead(trust->File());
    out << "// " << (session.SessionVariable() ? session.SessionVariable()->name : std::string(session::kNewSessionName))
        << ", step by step: run in a new session (File > New Session, then Script > Run Script...)\n"
           "// or by tarvex-script, it builds the session again from the same input files.\n";
    for (const script::KProgram& p : programs) {
        std::ostringstream printed;
        p.Print(printed);
        std::string text = printed.str();
        // Some programs print without their closing ";": the script must still parse as one text.
        const auto end = text.find_last_not_of(" \t\r\n");
        if (end == std::string::npos) continue;
        text.erase(end + 1);
        if (text.back() != ';') text += ';';
        // An import reads into the session the script runs in, which exists already.
        if (const script::KFunctionExpr* call = SingleCall(p)) {
            const std::string& name = call->Function().GetName();
            if ((name == "Import" || name == "ImportString") && text.rfind(name, 0) == 0)
                text = (name == "Import" ? "Reimport" : "ReimportString") + text.substr(name.size());
        }

        for (const std::string& name : NamesIn(text)) {
            if (declared.count(name)) continue;
            script::VariableRecord* v = session.FindVariable(name);
            if (!v || script::IsInternalName(v->name) || !reached.insert(v).second) continue;
            const std::string typeName = v->Type()->TypeName();
            if (const auto it = own.find(v); it != own.end()) {
                out << typeName << " *'" << v->name << "' = '" << it->second << "';\n";
                continue;
            }
            const Reach reach = ReachOf(v->Type());
            if (!reach.lookup) continue;
            if (reach.make && !WrittenBefore(session, *v, p, programs)) {
                // Not written by an earlier step, a dialog made it just before this one. The call makes it
                // only when it is missing: what a step (an import) made stays as it is.
                std::vector<std::string> arguments{v->name};
                if (reach.makeTakesType) arguments.push_back(typeName);
                out << CallText(session, reach.make, arguments) << ";\n";
                if (!v->comment.empty()) out << CallText(session, "SetVarComment", {v->name, v->comment}) << ";\n";
            }
            out << typeName << " *'" << v->name << "' = " << CallText(session, reach.lookup, {v->name}) << ";\n";
        }
        out << text << "\n";
    }
}

void PrintReport(Session& session, std::ostream& out) {
    std::vector<script::KProgram> programs;
    session.GetAllPrograms(programs);
    for (const script::KProgram& p : programs) {
        p.Print(out);
        out << format_stream::NewLineSwitch;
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
                       PrintReport(frame_.GetSession(), out);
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
    if (!WriteFile(path, [&](std::ostream& out) { PrintScript(frame_.GetSession(), out); }, error))
        platform::qt::ShowBox(&frame_, "The script could not be written to " + path.string() + ": " + error,
                              message_box::IconWarning);
}

} // namespace frame
