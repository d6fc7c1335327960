// Session templates: export of the building programs and their application to another session.
#include "session/session_template.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <vector>

#include "foundation/arg_string.h"
#include "foundation/text_file.h"
#include "foundation/text_streams.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "resources/string_ids.h"
#include "script/core/basic_types.h"
#include "script/core/error.h"
#include "script/core/function_table.h"
#include "script/core/ref_table.h"
#include "script/core/statements.h"
#include "script/core/text_names.h"
#include "script/core/tokenizer.h"
#include "script/core/type_registry.h"
#include "session/curve_list.h"
#include "session/groups.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/session_actions.h"
#include "session/subset_layer.h"
#include "session/table_info.h"

namespace session {

namespace {

bool Is(const script::VariableRecord& v, const script::KType* type) {
    return v.Type() && v.Type()->IsSameType(type);
}

// The session's own variables, in the order of the template's "SpecialVariables".
std::vector<script::VariableRecord*> OwnVariables(Session& s) {
    return {
        s.SessionVariable(),
        s.CompleteSet() ? s.CompleteSet()->GetSubsetUnchecked().GetVariable() : nullptr,
        s.GetTableInfo(true)->GetVariable(),
        s.GetTableInfo(true)->CurrentGroupsVariable(),
        s.GetSelection(true)->GetVariable(),
        s.GetTableInfo(false)->GetVariable(),
        s.GetTableInfo(false)->CurrentGroupsVariable(),
        s.GetSelection(false)->GetVariable(),
    };
}

constexpr const char* kOwnElements[] = {"Session",      "CompleteSet", "RowTable",    "RowGroup",
                                        "RowSelection", "ColumnTable", "ColumnGroup", "ColumnSelection"};

std::vector<script::KProgram> Writers(const Session& s, const script::VariableRecord& v) {
    std::vector<script::KProgram> writers;
    s.CollectWriters(writers, v);
    return writers;
}

bool FirstWriterBlocked(const Session& s, const script::VariableRecord& v) {
    const std::vector<script::KProgram> writers = Writers(s, v);
    return !writers.empty() && writers.front().Info().Blocked;
}

// A layer is a root when nothing it is computed from, followed back through the writing programs and
// passing over the session's own variables, is a layer.
bool IsRootLayer(const Session& s, script::VariableRecord& layer, const std::set<const void*>& own) {
    if (FirstWriterBlocked(s, layer)) return true;
    std::vector<script::VariableRecord*> pending = {&layer};
    std::set<script::VariableRecord*> seen = {&layer};
    while (!pending.empty()) {
        script::VariableRecord* v = pending.back();
        pending.pop_back();
        for (const script::KProgram& p : Writers(s, *v)) {
            script::VariableList used;
            p.GetUsedVariables(used);
            for (const script::VariableEntry& e : used) {
                script::VariableRecord* input = e.variable;
                if (!input || own.count(input) || !seen.insert(input).second) continue;
                if (Is(*input, script::GetType<KLayerAccess>())) return false;
                pending.push_back(input);
            }
        }
    }
    return true;
}

void WriteProgramText(XmlWriter& writer, const script::KProgram& p) {
    XmlWriteNode node(writer, "Program");
    node.Attribute("Counter", p.Counter()).Attribute("IsScript", p.Info().IsScript);
    std::ostringstream text;
    p.Print(text);
    node.WriteText(text.str());
}

// The programs a template carries: those that write a variable that could be listed, those that made a
// stored result, and the profiles; without the blocked ones (the session's starting point).
std::set<int> ChosenPrograms(Session& s, const std::vector<script::VariableRecord*>& candidates) {
    std::set<int> chosen;
    for (const script::VariableRecord* v : candidates)
        if (v)
            for (const script::KProgram& p : Writers(s, *v))
                chosen.insert(p.Counter());
    for (const KSubsetAccess& sub : s.Subsets())
        for (const auto& layer : s.Layers())
            if (const SubsetLayer* pairing =
                    FindSubsetLayer(sub.GetSubsetUnchecked(), layer->data.GetVariable())) {
                std::vector<int> ids;
                pairing->CollectProducerIds(ids);
                chosen.insert(ids.begin(), ids.end());
            }
    std::vector<script::KProgram> all;
    s.GetAllPrograms(all);
    for (const script::KProgram& p : all)
        if (p.IsDefined() && p.ResultType()->IsSameType(script::GetType<RefTable>()))
            chosen.insert(p.Counter());
    std::erase_if(chosen, [&](int number) {
        const std::optional<script::KProgram> p = s.FindProgramById(number);
        return !p || p->Info().Blocked || !p->IsDefined();
    });
    return chosen;
}

// What the template's steps read or write: by their recorded lists and by the names their texts give.
std::set<const script::VariableRecord*> NeededBy(Session& s, const std::set<int>& chosen) {
    std::set<const script::VariableRecord*> needed;
    for (int number : chosen) {
        const std::optional<script::KProgram> p = s.FindProgramById(number);
        if (!p) continue;
        script::VariableList list;
        p->GetUsedVariables(list);
        p->GetAssignedVariables(list);
        for (const script::VariableEntry& e : list)
            if (e.variable) needed.insert(e.variable);
        std::ostringstream text;
        p->Print(text);
        const script::TextNames names = script::NamesInText(text.str());
        for (const std::string& name : names.compiled)
            if (script::VariableRecord* v = s.FindVariable(name)) needed.insert(v);
        for (const auto& [function, name] : names.firstStrings)
            if (script::VariableRecord* v = s.FindVariable(name)) needed.insert(v);
    }
    return needed;
}

} // namespace

// The template lists what its steps need: the layers, subsets and other variables they read or write, not
// every one the session holds, so that it applies to any session that has what its steps read.
void WriteTemplateXml(Session& s, XmlWriter& writer) {
    const std::vector<script::VariableRecord*> own = OwnVariables(s);
    const std::set<const void*> ownSet(own.begin(), own.end());

    std::vector<script::VariableRecord*> layers, subsets, extras;
    for (const auto& layer : s.Layers())
        if (script::VariableRecord* v = layer->data.GetVariable()) layers.push_back(v);
    for (const KSubsetAccess& sub : s.Subsets())
        if (script::VariableRecord* v = sub.GetSubsetUnchecked().GetVariable(); v && v != own[1])
            subsets.push_back(v);
    {
        const std::set<const script::VariableRecord*> listed(layers.begin(), layers.end());
        const std::set<const script::VariableRecord*> sets(subsets.begin(), subsets.end());
        for (script::VariableRecord* v : s.VariableScope().Variables())
            if (!script::IsInternalName(v->name) && !ownSet.count(v) && !listed.count(v) && !sets.count(v))
                extras.push_back(v);
    }
    std::vector<script::VariableRecord*> candidates(own.begin(), own.end());
    for (const auto* list : {&layers, &subsets, &extras})
        for (script::VariableRecord* v : *list)
            if (!Writers(s, *v).empty()) candidates.push_back(v);
    const std::set<int> chosen = ChosenPrograms(s, candidates);
    const std::set<const script::VariableRecord*> needed = NeededBy(s, chosen);

    XmlWriteNode data(writer, "Data");
    {
        XmlWriteNode node(writer, "SpecialVariables");
        for (std::size_t i = 0; i < own.size(); ++i) {
            XmlWriteNode element(writer, kOwnElements[i]);
            element.Attribute("Name", own[i] ? own[i]->name : std::string());
        }
        {
            XmlWriteNode list(writer, "Layers");
            for (script::VariableRecord* v : layers) {
                if (!needed.count(v)) continue;
                XmlWriteNode element(writer, "Layer");
                element.Attribute("Name", v->name).Attribute("Root", IsRootLayer(s, *v, ownSet));
            }
        }
        XmlWriteNode list(writer, "Subsets");
        for (script::VariableRecord* v : subsets) {
            if (!needed.count(v)) continue;
            XmlWriteNode element(writer, "Subset");
            element.Attribute("Name", v->name).Attribute("Blocked", FirstWriterBlocked(s, *v));
        }
    }
    {
        XmlWriteNode list(writer, "ExtraVars");
        for (script::VariableRecord* v : extras) {
            if (!needed.count(v)) continue;
            XmlWriteNode element(writer, "Variable");
            element.Attribute("Name", v->name).Attribute("Blocked", FirstWriterBlocked(s, *v));
            v->Type()->WriteTypeXml(writer);
        }
    }
    {
        XmlWriteNode programs(writer, "Programs");
        for (int number : chosen)
            WriteProgramText(writer, *s.FindProgramById(number));
    }
    {
        XmlWriteNode curves(writer, "NamedCurves");
        for (const CurveItem& c : s.NamedCurves(true).Items())
            c.WriteXml(writer);
    }
    XmlWriteNode codes(writer, "ScriptCodes");
    for (const auto& [name, text] : s.ScriptCodes()) {
        XmlWriteNode code(writer, "ScriptCode");
        code.Attribute("Name", name);
        code.WriteText(text);
    }
}

script::VariableRecord* AddTemplateVariable(Session& s, const std::string& name, const script::KType* type,
                                            bool mustExist) {
    if (mustExist) {
        script::VariableRecord* v = s.FindVariable(name);
        if (v && Is(*v, type)) return nullptr;
        throw KError(ArgString(LoadResString(kStrUnknownVariableLoading)).Arg(name).Text());
    }
    std::string candidate = name;
    while (script::VariableRecord* v = s.FindVariable(candidate)) {
        if (Is(*v, type)) return nullptr;
        candidate += "_";
    }
    return s.CreateVariable(type, candidate);
}

namespace {

// Every occurrence of `from` that lies within one piece of the text becomes `to` written for that piece:
// escaped inside a string literal, as a quoted name in code (unless it is a plain word), as it is inside a
// quoted name (names hold no "'"); comments stay. So a name the target session took from a data file
// cannot end a literal or add a statement to the program.
void ReplaceInScript(std::string& text, const std::string& from, const std::string& to) {
    if (from.empty()) return;
    std::ostringstream literal;
    script::WriteStringConstant(literal, to);
    const std::string inLiteral = literal.str().substr(1, literal.str().size() - 2);
    const std::string inCode = script::IsIdentifierText(to) ? to : "'" + to + "'";
    std::string out;
    std::size_t at = 0;
    for (const script::TextPiece& piece : script::TextPieces(text)) {
        out.append(text, at, piece.begin - at);
        const std::string body = text.substr(piece.begin, piece.end - piece.begin);
        std::string replaced = body;
        if (piece.kind != script::TextPiece::kComment)
            ReplaceAll(replaced, from,
                       piece.kind == script::TextPiece::kLiteral ? inLiteral
                       : piece.kind == script::TextPiece::kCode  ? inCode
                                                                 : to);
        out += replaced;
        at = piece.end;
    }
    out.append(text, at, std::string::npos);
    text.swap(out);
}

class TemplateReader {
public:
    // With checking, the reader goes through the template without changing the session: it fails where
    // the apply would fail on what the session lacks, and takes nothing in.
    TemplateReader(Session& s, XmlReader& r, std::string file, bool checking = false)
        : s_(s), r_(r), file_(std::move(file)), checking_(checking) {}
    void Apply();
    void TakeBack();

private:
    void ReadOwn();
    void ReadEntries(const char* list, const char* element, const script::KType* type, const char* flag);
    void ReadExtraVariables();
    void ReadPrograms();
    void ReadCurves();
    void ReadScriptCodes();
    void RunScripts();
    // A name the template takes from the session: it must be there with its type.
    void RequireTemplateVariable(const std::string& name, const script::KType* type);
    // Fails naming every such name the session lacks.
    void RefuseMissing() const;
    void Created(const std::string& name, script::VariableRecord* v) {
        created_.push_back(v);
        if (v->name != name) renamed_[name] = v->name;
    }

    Session& s_;
    XmlReader& r_;
    std::string file_;
    bool checking_;
    std::map<std::string, std::string> names_;
    // Variables made under another name because theirs was taken by another type.
    std::map<std::string, std::string> renamed_;
    std::vector<script::VariableRecord*> created_;
    std::vector<script::KProgram> added_;
    struct Missing {
        std::string kind;
        std::string name;
    };
    std::vector<Missing> missing_;
};

void TemplateReader::RequireTemplateVariable(const std::string& name, const script::KType* type) {
    try {
        AddTemplateVariable(s_, name, type, true);
    } catch (const KError&) {
        // Noted, not thrown: the person is told everything the session lacks at once.
        const char* kind = type->IsSameType(script::GetType<KLayerAccess>())    ? "layer"
                           : type->IsSameType(script::GetType<KSubsetAccess>()) ? "subset"
                           : type->IsSameType(script::GetType<Groups>())        ? "grouping"
                                                                                : "variable";
        missing_.push_back({kind, name});
    }
}

void TemplateReader::RefuseMissing() const {
    if (missing_.empty()) return;
    std::string names, what;
    for (std::size_t i = 0; i < missing_.size(); ++i) {
        if (i > 0) {
            names += "', '";
            what += i + 1 == missing_.size() ? " and " : ", ";
        }
        names += missing_[i].name;
        what += "the " + missing_[i].kind + " '" + missing_[i].name + "'";
    }
    throw KError(ArgString(LoadResString(kStrUnknownVariableLoading)).Arg(names).Text() + "\n" +
                 ArgString(LoadResString(kStrTemplateNeedsVariable)).Arg(what).Text());
}

void TemplateReader::ReadOwn() {
    const std::vector<script::VariableRecord*> target = OwnVariables(s_);
    for (std::size_t i = 0; i < std::size(kOwnElements); ++i) {
        XmlReadNode node(r_, kOwnElements[i]);
        const std::string name = r_.ReadAttribute("Name");
        if (r_.Ok() && !name.empty() && target[i]) names_[name] = target[i]->name;
    }
}

void TemplateReader::ReadEntries(const char* list, const char* element, const script::KType* type,
                                 const char* flag) {
    XmlReadNode node(r_, list);
    for (XmlNodeIterator it(r_); it.More(); it.Next()) {
        XmlReadNode entry(r_, element);
        const std::string name = r_.ReadAttribute("Name");
        bool mustExist = false;
        entry.ReadAttribute(flag, mustExist);
        if (!r_.Ok()) return;
        if (mustExist) {
            RequireTemplateVariable(name, type);
            continue;
        }
        if (checking_) continue;
        script::VariableRecord* v = AddTemplateVariable(s_, name, type, false);
        if (!v) continue;
        Created(name, v);
        if (type->IsSameType(script::GetType<KLayerAccess>())) {
            s_.InstallLayer(*v);
        } else {
            s_.InstallSubset(*v);
        }
    }
}

void TemplateReader::ReadExtraVariables() {
    XmlReadNode node(r_, "ExtraVars");
    for (XmlNodeIterator it(r_); it.More(); it.Next()) {
        XmlReadNode entry(r_, "Variable");
        const std::string name = r_.ReadAttribute("Name");
        bool mustExist = false;
        entry.ReadAttribute("Blocked", mustExist);
        std::string typeName;
        const script::KType* type = script::ReadTypeFromXml(r_, &typeName);
        if (!r_.Ok()) return;
        if (!type) {
            r_.Error("The type \"" + typeName + "\" is not registered.");
            return;
        }
        if (mustExist) {
            RequireTemplateVariable(name, type);
            continue;
        }
        if (checking_) continue;
        script::VariableRecord* v = AddTemplateVariable(s_, name, type, false);
        if (!v) continue;
        Created(name, v);
        s_.InstallByType(*v);
    }
}

void TemplateReader::ReadPrograms() {
    XmlReadNode node(r_, "Programs");
    for (XmlNodeIterator it(r_); it.More(); it.Next()) {
        XmlReadNode entry(r_, "Program");
        bool isScript = false;
        int counter = 0;
        entry.ReadAttribute("IsScript", isScript);
        entry.ReadAttribute("Counter", counter);
        std::string text = entry.ReadText();
        if (!r_.Ok() || checking_) continue;
        script::KProgram p = s_.NewProgram();
        p.Info().IsScript = isScript;
        s_.IdRemap()[counter] = p.Counter();
        // The session's own variables carry the target's names; the map runs in ascending template name.
        for (const auto& [from, to] : names_)
            if (from != to) ReplaceInScript(text, from, to);
        // A variable made under a new name is named by it: only whole quoted names are replaced, as the
        // printed programs quote them.
        for (const auto& [from, to] : renamed_)
            ReplaceAll(text, "'" + from + "'", "'" + to + "'");
        try {
            p.SetStoredSource(text);
        } catch (const std::exception& e) {
            auto lock = SyntaxStreamLock();
            SyntaxStream() << e.what() << std::flush;
            continue;
        }
        if (!p.IsDefined()) continue;
        if (!s_.AddProgram(p)) continue;
        added_.push_back(p);
        p.Reset();
    }
}

void TemplateReader::ReadCurves() {
    XmlReadNode node(r_, "NamedCurves");
    for (XmlNodeIterator it(r_); it.More(); it.Next()) {
        // A profile's program may name what the template makes: it is compiled only once that exists.
        if (checking_) {
            r_.SkipElement();
            continue;
        }
        CurveItem item;
        item.ReadXml(r_, s_.QueryView());
        if (!r_.Ok()) return;
        if (item.GetProgram().IsDefined()) s_.NamedCurves(true).Add(item);
    }
}

void TemplateReader::ReadScriptCodes() {
    if (!r_.NextChild()) return;
    XmlReadNode node(r_, "ScriptCodes");
    for (XmlNodeIterator it(r_); it.More(); it.Next()) {
        XmlReadNode code(r_, "ScriptCode");
        const std::string name = r_.ReadAttribute("Name");
        const std::string text = code.ReadText();
        if (r_.Ok() && !checking_) s_.SetScriptCode(name, text);
    }
}

// Each script of the template once, in the order added; a failure reaches the person through the syntax
// stream.
void TemplateReader::RunScripts() {
    for (const script::KProgram& p : added_) {
        if (!p.Info().IsScript) continue;
        script::KProgram handle = p;
        s_.RunProgram(handle);
        p.Info().UpToDate = false;
    }
}

void TemplateReader::Apply() {
    XmlReadNode data(r_, "Data");
    if (!data.Found() || !r_.Ok()) throw KError("Not a valid file format.");
    {
        XmlReadNode own(r_, "SpecialVariables");
        ReadOwn();
        ReadEntries("Layers", "Layer", script::GetType<KLayerAccess>(), "Root");
        ReadEntries("Subsets", "Subset", script::GetType<KSubsetAccess>(), "Blocked");
    }
    ReadExtraVariables();
    if (!r_.Ok()) throw KError("Error loading variables.");
    RefuseMissing();
    // Only an apply compiles programs; a check that stopped here would leave the session reading a file.
    if (!checking_) s_.SetRemapActive(true);
    ReadPrograms();
    ReadCurves();
    ReadScriptCodes();
    if (!r_.Ok()) throw KError(r_.ErrorText());
    if (checking_) return;
    // The template's programs are the file's until the person agrees, from before the first of them runs.
    if (!file_.empty() && GetDocumentHooks().fileOpened) GetDocumentHooks().fileOpened(s_, file_);
    RunScripts();
    if (!created_.empty() || !added_.empty())
        s_.RecordAction(std::make_shared<UnRemoveVarAction>(s_, created_, added_));
}

// What a failed apply had made goes again: its programs and then its variables, newest first.
void TemplateReader::TakeBack() {
    if (!added_.empty()) s_.RemovePrograms(added_);
    for (auto it = created_.rbegin(); it != created_.rend(); ++it) {
        script::VariableRecord* v = *it;
        script::VariableInfo* info = s_.GetVarInfo(v);
        if (info && info->releaseCallback) (*info->releaseCallback)(*v);
    }
    s_.RebuildVariableIndex();
}

} // namespace

void CheckTemplateXml(Session& session, XmlReader& reader) {
    TemplateReader checking(session, reader, {}, true);
    checking.Apply();
}

void ApplyTemplateXml(Session& session, XmlReader& reader, const std::string& file) {
    TemplateReader applying(session, reader, file);
    try {
        applying.Apply();
    } catch (...) {
        applying.TakeBack();
        throw;
    }
}

std::string TemplateExportRefusal(const Session& session) {
    if (session.IsInitialisationPhase())
        return LoadResString(kStrTemplateDuringInitialisation) + std::string("\n") +
               LoadResString(kStrTemplateAfterInitialisation);
    if (session.GetRecalcMode() == 2 && !session.IsRecalcPossible())
        return LoadResString(kStrTemplateStoreImpossible);
    return {};
}

bool SaveTemplate(Session& session, const std::filesystem::path& path, std::string* error,
                  const DocumentSectionWriter& sections) {
    if (std::string refusal = TemplateExportRefusal(session); !refusal.empty()) {
        if (error) *error = refusal;
        return false;
    }
    TextFileOutput file(path);
    {
        XmlWriter writer(file.Stream());
        XmlWriteNode root(writer, "Template");
        WriteTemplateXml(session, writer);
        if (sections) sections(writer);
    }
    std::string reason;
    if (file.Commit(&reason)) return true;
    if (error) *error = ArgString(LoadResString(kStrSessionNotSaved)).Arg(path.string()).Arg(reason).Text();
    return false;
}

DocumentLoadResult ApplyTemplateFile(Session& session, const std::filesystem::path& path,
                                     const DocumentSectionReader& sections) {
    DocumentLoadResult result;
    // Ending the initialisation phase makes recalculation possible again; the session's mode is changed
    // only once the template is known to apply.
    if (!session.IsInitialisationPhase() && session.GetRecalcMode() == 2 && !session.IsRecalcPossible()) {
        result.error = LoadResString(kStrTemplateLoadImpossible);
        return result;
    }
    const auto open = [&path, &result]() -> std::unique_ptr<TextFileInput> {
        auto file = std::make_unique<TextFileInput>(path);
        if (file->IsOpen()) return file;
        result.error = ArgString(LoadResString(kStrFileNotOpened)).Arg(path.string()).Text();
        return nullptr;
    };
    // The whole template is read once before anything changes: what it needs and the session lacks
    // leaves the session as it was, its mode included.
    {
        const std::unique_ptr<TextFileInput> file = open();
        if (!file) return result;
        XmlReader reader(file->Stream());
        try {
            XmlReadNode root(reader, "Template");
            if (!root.Found() || !reader.Ok()) throw KError("Not a valid file format.");
            CheckTemplateXml(session, reader);
        } catch (const std::exception& e) {
            result.error = e.what();
            return result;
        }
    }
    const std::unique_ptr<TextFileInput> file = open();
    if (!file) return result;
    if (session.IsInitialisationPhase()) session.EndInitialisationPhase();
    if (session.GetRecalcMode() == 2) session.SetRecalcMode(1);
    session.SetResultsModeSetting(1);
    ShowStatusText("Loading " + path.string() + "...");
    XmlReader reader(file->Stream());
    try {
        XmlReadNode root(reader, "Template");
        if (!root.Found() || !reader.Ok()) throw KError("Not a valid file format.");
        ApplyTemplateXml(session, reader, path.string());
        if (reader.Ok() && sections) sections(reader);
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    session.ClearIdRemap();
    result.ok = result.error.empty();
    return result;
}

} // namespace session
