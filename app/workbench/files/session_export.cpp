// The session's programs written out: as a report in RTF or HTML, or as a script that builds the session
// again. Both go through a temporary file, so an old export is replaced only by a complete one.
#include <algorithm>
#include <cctype>
#include <map>
#include <ostream>
#include <set>
#include <sstream>

#include "app/workbench/files/file_filters.h"
#include "app/workbench/files/session_file_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "foundation/byte_sink.h"
#include "foundation/format_stream.h"
#include "foundation/message_box.h"
#include "foundation/row_column_words.h"
#include "script/builtins/builtin_arguments.h"
#include "script/builtins/script_trust.h"
#include "script/core/error.h"
#include "script/core/expression_tree.h"
#include "script/core/program_builder.h"
#include "script/core/ref_table.h"
#include "script/core/statements.h"
#include "script/core/text_names.h"
#include "script/core/type_registry.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/table_info.h"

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

// A call printed as script text, without its closing ";". The strings are written as string constants,
// so whatever they hold stays inside them.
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

// A text of the session (its name, a file's name) in a comment of the script: on one line, whatever it
// holds, so that nothing of it reads as a statement.
std::string CommentText(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == '\n')
            out += "~l";
        else if (c == '\r')
            out += "~r";
        else if (c == '\t')
            out += "~t";
        else if (c < 0x20 || c == 0x7F)
            out += '?';
        // NEL, LINE SEPARATOR and PARAGRAPH SEPARATOR, which editors show as line ends.
        else if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x85) {
            out += '?';
            ++i;
        } else if (c == 0xE2 && i + 2 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(text[i + 2]) == 0xA8 ||
                    static_cast<unsigned char>(text[i + 2]) == 0xA9)) {
            out += '?';
            i += 2;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

std::string QuotedName(const std::string& name) {
    std::ostringstream os;
    script::PrintQuotedName(os, name);
    return os.str();
}

// The functions that take a variable's name as their first argument: those that make the variable when
// it is missing, and those that only find it.
bool MakesByName(std::string_view function) {
    for (const char* f : {"CreateLayer", "CreateVar", "CreateString", "CreateInt", "CreateQuery"})
        if (script::NoCaseEqual(function, f)) return true;
    return false;
}
bool FindsByName(std::string_view function) {
    for (const char* f :
         {"LayerByName", "SubsetByName", "GroupByName", "VectorByName", "ExistsLayer", "ExistsSubset",
          "ExistsVar", "SetVarComment", "GetVarComment", "SetHiddenVarComment", "GetHiddenVarComment"})
        if (script::NoCaseEqual(function, f)) return true;
    return false;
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

// The function that gives a variable of the type by its name when that point of the script runs; none
// for the types that no function finds.
const char* LookupOf(const script::KType* type) {
    if (type->IsSameType(script::GetType<session::KLayerAccess>())) return "LayerByName";
    if (type->IsSameType(script::GetType<Groups>())) return "GroupByName";
    if (type->IsSameType(script::GetType<session::KSubsetAccess>())) return "SubsetByName";
    if (type->IsSameType(script::GetType<RefTable>())) return "VectorByName";
    if (type->IsSameType(script::GetType<int>())) return "CreateInt";
    if (type->IsSameType(script::GetType<std::string>())) return "CreateString";
    if (type->IsSameType(script::QueryResultType())) return "CreateQuery";
    return nullptr;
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
// whole before it runs, and a new session holds none of the names that the steps made: each variable is
// made (CreateLayer, CreateVar) before the first step that names it unless an earlier step makes it, and a
// name a step's text uses is reached by a declaration bound by name when that point of the script runs.
// The variables no step names are made at the end, so that every variable of the session is there again.
// The texts of the scripts the session ran go with it. The import reads into the new session that the
// script runs in, and the steps that built the session's own structure are left to it. Whatever a name
// or text of the session holds, it stays inside its quotes or its comment.
class ScriptWriter {
public:
    ScriptWriter(Session& session, std::ostream& out) : s_(session), out_(out) {}

    void Write() {
        s_.GetAllPrograms(programs_);
        std::erase_if(programs_, [&](const script::KProgram& p) { return BuildsOwnStructure(s_, p); });
        for (const script::KProgram& p : programs_)
            CollectDeclared(p.GetExpression(), declared_);
        // What each step is recorded as writing, as the session took it in (an import's lists name the
        // grouping that is current at the moment they are read).
        std::vector<script::VariableRecord*> all;
        s_.ListVariables(nullptr, all);
        for (script::VariableRecord* v : all) {
            std::vector<script::KProgram> writers;
            s_.CollectWriters(writers, *v);
            for (const script::KProgram& w : writers)
                writes_[w.Counter()].push_back(v);
        }
        for (const auto& [variable, name] : OwnNames(s_))
            if (variable) {
                own_[variable] = name;
                made_.insert(variable);
                // Named alike in a new session, it needs nothing.
                if (script::NoCaseEqual(variable->name, name)) bound_.insert(variable->name);
            }
        WriteHead();
        for (const script::KProgram& p : programs_)
            WriteStep(p);
        WriteTheRest();
    }

private:
    void WriteHead() {
        if (programs_.empty() && !HasVariablesToMake()) return;
        // Programs that came with a file and were not allowed to act outside the session keep that in the
        // script: running it asks again.
        if (const std::shared_ptr<script::ScriptTrust> trust = script::TrustOf(s_);
            trust && !trust->IsTrusted())
            out_ << script::UntrustedScriptHead(CommentText(trust->File()));
        out_ << "// "
             << CommentText(s_.SessionVariable() ? s_.SessionVariable()->name
                                                 : std::string(session::kNewSessionName))
             << ", step by step: run in a new session (File > New Session, then Script > Run Script...)\n"
                "// or by tarvex-script, it builds the session again from the same input files.\n";
        if (s_.ScriptCodes().empty()) return;
        out_ << "// The scripts the session ran, as it kept them: its runscript calls run these texts.\n";
        for (const auto& [name, text] : s_.ScriptCodes())
            out_ << CallText(s_, "StoreScript", {name, text}) << ";\n";
    }

    bool HasVariablesToMake() {
        std::vector<script::VariableRecord*> all;
        s_.ListVariables(nullptr, all);
        return std::any_of(all.begin(), all.end(), [&](script::VariableRecord* v) { return Rebuilt(v); });
    }

    // A variable the script makes again: the session's own ones a new session has.
    bool Rebuilt(script::VariableRecord* v) const {
        return v && !script::IsInternalName(v->name) && !own_.count(v) && !declared_.count(v->name);
    }

    script::VariableRecord* Named(const std::string& name) const {
        script::VariableRecord* v = s_.FindVariable(name);
        return v && !script::IsInternalName(v->name) ? v : nullptr;
    }

    void Make(script::VariableRecord* v) {
        if (!made_.insert(v).second) return;
        const std::string typeName = v->Type()->TypeName();
        if (v->Type()->IsSameType(script::GetType<session::KLayerAccess>()))
            out_ << CallText(s_, "CreateLayer", {v->name}) << ";\n";
        else if (script::TypeRegistry::Root().HasName(typeName))
            out_ << CallText(s_, "CreateVar", {v->name, typeName}) << ";\n";
        else
            return;
        if (!v->comment.empty()) out_ << CallText(s_, "SetVarComment", {v->name, v->comment}) << ";\n";
        if (!v->hiddenComment.empty())
            out_ << CallText(s_, "SetHiddenVarComment", {v->name, v->hiddenComment}) << ";\n";
    }

    // Declares the name the step's text uses; false when no function finds a variable of its type.
    bool Bind(script::VariableRecord* v) {
        if (bound_.count(v->name) || declared_.count(v->name)) return true;
        const std::string typeName = v->Type()->TypeName();
        if (const auto it = own_.find(v); it != own_.end()) {
            out_ << typeName << " *" << QuotedName(v->name) << " = " << QuotedName(it->second) << ";\n";
        } else if (const char* lookup = LookupOf(v->Type())) {
            out_ << typeName << " *" << QuotedName(v->name) << " = " << CallText(s_, lookup, {v->name})
                 << ";\n";
        } else {
            return false;
        }
        bound_.insert(v->name);
        return true;
    }

    // The text the session keeps of the script a runscript step runs; null for another step.
    const std::string* ScriptRunBy(const script::KProgram& p) const {
        const script::KFunctionExpr* call = SingleCall(p);
        if (!call || call->Function().GetName() != "runscript" || call->Arguments().empty()) return nullptr;
        const auto* name = dynamic_cast<const script::KConstantExpr*>(call->Arguments().front().get());
        const script::KObject* value = name ? &name->Value() : nullptr;
        if (!value || !value->value || !value->type ||
            !value->type->IsSameType(script::GetType<std::string>()))
            return nullptr;
        const auto it = s_.ScriptCodes().find(*static_cast<const std::string*>(value->value));
        return it == s_.ScriptCodes().end() ? nullptr : &it->second;
    }

    std::string Printed(const script::KProgram& p) const {
        std::ostringstream printed;
        p.Print(printed);
        std::string text = printed.str();
        // Some programs print without their closing ";": the script must still parse as one text.
        const auto last = text.find_last_not_of(" \t\r\n");
        if (last == std::string::npos) return {};
        text.erase(last + 1);
        if (text.back() != ';') text += ';';
        // An import reads into the session the script runs in, which exists already.
        if (const script::KFunctionExpr* call = SingleCall(p)) {
            const std::string& name = call->Function().GetName();
            if ((name == "Import" || name == "ImportString") && text.rfind(name, 0) == 0)
                text = (name == "Import" ? "Reimport" : "ReimportString") + text.substr(name.size());
        }
        return text;
    }

    void WriteStep(const script::KProgram& p) {
        const std::string text = Printed(p);
        if (text.empty()) return;
        const script::TextNames names = script::NamesInText(text);
        // What the step needs there before it runs: what its text names, and what it reads.
        std::vector<script::VariableRecord*> needed;
        std::vector<script::VariableRecord*> compiled;
        const auto add = [](std::vector<script::VariableRecord*>& list, script::VariableRecord* v) {
            if (v && std::find(list.begin(), list.end(), v) == list.end()) list.push_back(v);
        };
        for (const std::string& name : names.compiled)
            if (!declared_.count(name)) {
                add(compiled, Named(name));
                add(needed, Named(name));
            }
        std::set<script::VariableRecord*> makesItself;
        for (const auto& [function, name] : names.firstStrings) {
            if (FindsByName(function)) add(needed, Named(name));
            if (MakesByName(function))
                if (script::VariableRecord* v = Named(name)) makesItself.insert(v);
        }
        script::VariableList used;
        p.GetUsedVariables(used);
        for (const script::VariableEntry& e : used)
            add(needed, e.variable && !script::IsInternalName(e.variable->name) ? e.variable : nullptr);

        for (script::VariableRecord* v : needed)
            if (Rebuilt(v) && !makesItself.count(v) && !WrittenBefore(s_, *v, p, programs_)) Make(v);
        bool late = false;
        for (script::VariableRecord* v : compiled)
            if (!Bind(v)) late = true;
        if (late) {
            // A name no function finds by name: the step is compiled when it is reached, where the session
            // has the variable.
            const std::string name = "step " + std::to_string(p.Counter());
            out_ << CallText(s_, "StoreScript", {name, text}) << ";\n"
                 << CallText(s_, "runscript", {name, ""}) << ";\n";
        } else {
            out_ << text << "\n";
        }
        // Once it has run, what it made and wrote is there.
        for (script::VariableRecord* v : needed)
            made_.insert(v);
        for (script::VariableRecord* v : makesItself)
            made_.insert(v);
        if (const auto it = writes_.find(p.Counter()); it != writes_.end())
            made_.insert(it->second.begin(), it->second.end());
        // An import and a script make layers as they run, which no record of the session's names.
        script::VariableList assigned;
        p.GetAssignedVariables(assigned);
        for (const script::VariableEntry& e : assigned)
            if (e.variable && e.variable->Type()->IsSameType(script::GetType<session::KLayerAccess>()))
                made_.insert(e.variable);
        // A script the step runs makes what its own text makes by name.
        if (const std::string* nested = ScriptRunBy(p))
            for (const auto& [function, name] : script::NamesInText(*nested).firstStrings)
                if (MakesByName(function))
                    if (script::VariableRecord* v = Named(name)) made_.insert(v);
    }

    // Every variable no step made: the layers and subsets in the session's order, then the others.
    void WriteTheRest() {
        std::vector<script::VariableRecord*> rest;
        for (const auto& layer : s_.Layers())
            rest.push_back(layer->data.GetVariable());
        for (const session::KSubsetAccess& subset : s_.Subsets())
            rest.push_back(subset.GetVariable());
        std::vector<script::VariableRecord*> all;
        s_.ListVariables(nullptr, all);
        rest.insert(rest.end(), all.begin(), all.end());
        bool told = false;
        for (script::VariableRecord* v : rest) {
            if (!Rebuilt(v) || made_.count(v)) continue;
            if (!told) out_ << "// What the session holds beside its steps.\n";
            told = true;
            Make(v);
        }
    }

    Session& s_;
    std::ostream& out_;
    std::vector<script::KProgram> programs_;
    std::set<std::string, script::NoCaseLess> declared_;
    std::map<const script::VariableRecord*, std::string> own_;
    std::map<int, std::vector<script::VariableRecord*>> writes_;
    // The variables there at this point of the script, and the names its scope knows.
    std::set<const script::VariableRecord*> made_;
    std::set<std::string, script::NoCaseLess> bound_;
};

void PrintScript(Session& session, std::ostream& out) {
    ScriptWriter(session, out).Write();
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
    if (!WriteFile(
            path,
            [&](std::ostream& out) {
                // The programs' names and strings come from the session and its data: they are
                // written as text of the format, never as its markup.
                format_stream::EscapedTextBuf escaping(*out.rdbuf(), *format);
                std::ostream report(&escaping);
                report << format_stream::UseFormat{format} << format_stream::BeginDocument;
                PrintReport(frame_.GetSession(), report);
                report << format_stream::EndDocument;
                if (!report.flush()) out.setstate(std::ios::badbit);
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
