// The session document: writing and reading the element "Session", and the document files.
#include "session/session_document.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <map>
#include <memory>
#include <sstream>
#include <unordered_map>
#include <utility>

#include "foundation/arg_string.h"
#include "foundation/debug_stream.h"
#include "foundation/latin1_text.h"
#include "foundation/text_file.h"
#include "foundation/text_streams.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "import/experiment_design.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/core/function_table.h"
#include "script/core/ref_table.h"
#include "script/core/session_lookup.h"
#include "script/core/type_registry.h"
#include "session/groups.h"
#include "session/histogram.h"
#include "session/result_part.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/subset_layer.h"
#include "session/table_info.h"

namespace session {

namespace {

DocumentHooks& Hooks() {
    static DocumentHooks hooks;
    return hooks;
}

[[noreturn]] void Fail(const char* text) {
    throw KError(text);
}

[[noreturn]] void FailUnknownVariable(const std::string& name) {
    throw KError(ArgString(LoadResString(kStrUnknownVariableLoading)).Arg(name).Text());
}

bool IsInternal(const script::VariableRecord& v) {
    return script::IsInternalName(v.name);
}

// The declared variables in the register's order, without the internal ones.
std::vector<script::VariableRecord*> WrittenVariables(Session& session) {
    std::vector<script::VariableRecord*> all = session.VariableScope().Variables();
    std::erase_if(all, [](const script::VariableRecord* v) { return IsInternal(*v); });
    return all;
}

const char* NameOf(const script::VariableRecord* v) {
    return v ? v->name.c_str() : "";
}

void WriteNamed(XmlWriter& writer, const char* element, const script::VariableRecord* v) {
    XmlWriteNode node(writer, element);
    node.Attribute("Name", NameOf(v));
}

void WriteVariableNames(XmlWriter& writer, const char* element, const script::VariableList& list) {
    XmlWriteNode node(writer, element);
    std::vector<script::VariableRecord*> seen;
    for (const script::VariableEntry& e : list) {
        if (!e.variable || IsInternal(*e.variable)) continue;
        if (std::find(seen.begin(), seen.end(), e.variable) != seen.end()) continue;
        seen.push_back(e.variable);
        WriteNamed(writer, "Variable", e.variable);
    }
}

void WriteScriptCodes(XmlWriter& writer, const Session& session) {
    XmlWriteNode codes(writer, "ScriptCodes");
    for (const auto& [name, text] : session.ScriptCodes()) {
        XmlWriteNode code(writer, "ScriptCode");
        code.Attribute("Name", name);
        code.WriteText(text);
    }
}

// The pairing of a subset with a layer, by the layer's variable.
SubsetLayer* PairingOf(const KSubsetAccess& subset, const KLayerAccessImpl& layer) {
    return FindSubsetLayer(subset.GetSubsetUnchecked(), layer.data.GetVariable());
}

// An entry of the document's lists of layers and subsets: the variable it names and what that variable
// holds.
struct ListedLayer {
    const script::VariableRecord* variable;
    const KLayerAccessImpl* layer;
};

// The written variables of a type by what their handles hold, each list in the register's order.
template <class Handle, class Impl>
std::unordered_map<const Impl*, std::vector<const script::VariableRecord*>>
HoldersOf(const std::vector<script::VariableRecord*>& vars) {
    std::unordered_map<const Impl*, std::vector<const script::VariableRecord*>> holders;
    const script::KType* type = script::GetType<Handle>();
    for (const script::VariableRecord* v : vars) {
        if (!v->Type() || !v->Type()->IsSameType(type) || !v->content.value) continue;
        const auto& handle = *static_cast<const Handle*>(v->content.value);
        if (!handle.IsEmpty()) holders[handle.Shared().get()].push_back(v);
    }
    return holders;
}

// The layer's own variable goes first; those that hold it through a reference that stored it there
// follow, so that each comes back as a layer of its own with what it holds.
const std::vector<const script::VariableRecord*>&
OwnFirst(std::vector<const script::VariableRecord*>& holders, const script::VariableRecord* own) {
    std::stable_partition(holders.begin(), holders.end(),
                          [own](const script::VariableRecord* v) { return v == own; });
    return holders;
}

// The list of layers is written by the names of the variables that hold the session's layers, in the
// session's order. A layer that no variable holds any more (its variable was given another one through a
// reference) is reached by no name: it is not listed, and neither are its results. The subsets are
// written as the session lists them (Session::ListedSubsets), each under every variable that holds it.
std::vector<ListedLayer> ListedLayers(const Session& session,
                                      const std::vector<script::VariableRecord*>& vars) {
    auto holders = HoldersOf<KLayerAccess, KLayerAccessImpl>(vars);
    std::vector<ListedLayer> listed;
    for (const auto& layer : session.Layers()) {
        const auto found = holders.find(layer.get());
        if (found == holders.end()) continue;
        for (const script::VariableRecord* v : OwnFirst(found->second, layer->data.GetVariable()))
            listed.push_back({v, layer.get()});
        holders.erase(found);
    }
    return listed;
}

// The entries of the session when dynamic calculation began, kept with its starting values; null when
// it has none.
const Session* StartingEntries(Session& session) {
    for (const script::InitialValue& entry : session.InitialValues())
        if (entry.variable == session.SessionVariable() && entry.IsCopied && entry.value.value)
            return static_cast<const Session*>(entry.value.value);
    return nullptr;
}

void WriteSettings(XmlWriter& writer, const Session& session) {
    const script::CalculatorSettings settings = session.Settings();
    XmlWriteNode node(writer, "Settings");
    node.Attribute("Save", session.GetSaveMode())
        .Attribute("Initialization", settings.initialisation)
        .Attribute("Recalc", settings.recalcMode)
        .Attribute("Results", session.GetResultsModeSetting())
        .Attribute("InitRecalc", settings.initRecalcMode)
        .Attribute("InitResults", session.GetInitResultsMode())
        .Attribute("TimeTreshold", static_cast<unsigned>(std::max(settings.timeThreshold, 0)));
}

void WriteVariables(XmlWriter& writer, Session& session, const std::vector<script::VariableRecord*>& vars,
                    const std::vector<ListedLayer>& layers, const std::vector<SubsetEntry>& subsets,
                    const std::vector<script::KProgram>& programs) {
    XmlWriteNode variables(writer, "Variables");
    {
        XmlWriteNode defined(writer, "Defined");
        for (const script::VariableRecord* v : vars) {
            XmlWriteNode node(writer, "Variable");
            node.Attribute("Name", v->name);
            node.WriteText(v->comment);
            v->Type()->WriteTypeXml(writer);
            XmlWriteNode hidden(writer, "HiddenComment");
            hidden.WriteText(v->hiddenComment);
        }
    }
    {
        XmlWriteNode own(writer, "SpecialVariables");
        const KTableInfo& rows = *session.GetTableInfoConst(true);
        const KTableInfo& columns = *session.GetTableInfoConst(false);
        WriteNamed(writer, "Session", session.SessionVariable());
        // The variable made for the complete set, whatever a reference stored in it since.
        WriteNamed(writer, "CompleteSet", session.CompleteSetVariable());
        WriteNamed(writer, "RowTable", rows.GetVariable());
        WriteNamed(writer, "RowGroup", rows.DefaultGroupsVariable());
        WriteNamed(writer, "RowSelection", session.GetSelectionConst(true)->GetVariable());
        WriteNamed(writer, "ColumnTable", columns.GetVariable());
        WriteNamed(writer, "ColumnGroup", columns.DefaultGroupsVariable());
        WriteNamed(writer, "ColumnSelection", session.GetSelectionConst(false)->GetVariable());
        {
            XmlWriteNode list(writer, "Layers");
            for (const ListedLayer& l : layers)
                WriteNamed(writer, "Layer", l.variable);
        }
        XmlWriteNode list(writer, "Subsets");
        for (const SubsetEntry& l : subsets)
            WriteNamed(writer, "Subset", l.variable);
    }
    XmlWriteNode initialised(writer, "InitializedVariables");
    if (session.IsInitialisationPhase()) return;
    // The session's starting entries go first: the starting values after them are read at that shape.
    const Session* start = StartingEntries(session);
    std::vector<const script::InitialValue*> entries;
    for (const script::InitialValue& entry : session.InitialValues())
        if (entry.variable && !IsInternal(*entry.variable)) entries.push_back(&entry);
    std::stable_partition(entries.begin(), entries.end(), [&](const script::InitialValue* e) {
        return e->variable == session.SessionVariable();
    });
    for (const script::InitialValue* e : entries) {
        const script::InitialValue& entry = *e;
        XmlWriteNode node(writer, "InitVar");
        const bool copied = entry.IsCopied && entry.value.type && entry.value.value;
        node.Attribute("Name", entry.variable->name).Attribute("IsCopied", copied);
        // A variable a command declares is found through that command: another command may declare one
        // of the same name.
        if (session.FindVariable(entry.variable->name) != entry.variable) {
            for (const script::KProgram& p : programs)
                if (p.LocalScope().FindLocalVariable(entry.variable->name) == entry.variable) {
                    node.Attribute("Program", p.Counter());
                    break;
                }
        }
        if (!copied) continue;
        const script::KType* type = entry.value.type;
        if (type->IsSameType(script::GetType<KTableInfo>()) && entry.variable->content.value) {
            // A table's saved copy holds its fields only; it is stored with the entries its table had at
            // the start, so that the stored form stays whole.
            const auto* table = static_cast<const KTableInfo*>(entry.variable->content.value);
            const bool rows = table == session.GetTableInfoConst(true);
            if (start && (rows || table == session.GetTableInfoConst(false)))
                table = start->GetTableInfoConst(rows);
            KTableInfo whole;
            whole.CopyEntries(*table);
            whole.CopyFields(*static_cast<const KTableInfo*>(entry.value.value));
            type->WriteTypeXml(writer);
            type->WriteValueXml(&whole, writer);
        } else if (type->IsSameType(script::GetType<Session>()) && entry.variable->content.value) {
            // The entries the session started with.
            type->WriteTypeXml(writer);
            type->WriteValueXml(entry.value.value, writer);
        } else if (entry.variable->Type() && entry.variable->Type()->IsReference()) {
            // A reference keeps a copy of what it referred to; it is stored under its own type.
            entry.variable->Type()->WriteTypeXml(writer);
            type->WriteValueXml(entry.value.value, writer);
        } else {
            entry.value.WriteXml(writer);
        }
    }
}

void WriteDependencies(XmlWriter& writer, Session& session) {
    XmlWriteNode dependencies(writer, "Dependencies");
    for (const auto& [program, parts] : session.GetProgramResults().Map()) {
        std::vector<const KResultPart*> written;
        // A result of a pairing whose subset or layer no name reaches is not listed either.
        for (const KResultPart* part : parts)
            if (part && part->Owner() && !part->Owner()->LayerName().empty() &&
                !part->Owner()->SubsetName().empty())
                written.push_back(part);
        if (written.empty()) continue;
        XmlWriteNode node(writer, "Program");
        node.Attribute("Counter", program);
        for (const KResultPart* part : written) {
            XmlWriteNode result(writer, "Result");
            result.Attribute("Layer", part->Owner()->LayerName())
                .Attribute("Subset", part->Owner()->SubsetName())
                .Attribute("Type", part->TypeName())
                .Attribute("Row", part->Rows());
        }
    }
}

bool ReturnsVector(const script::KProgram& program) {
    return program.IsDefined() && program.ResultType()->IsSameType(script::GetType<RefTable>());
}

void WriteScriptsAndProfiles(XmlWriter& writer, Session& session,
                             const std::vector<script::KProgram>& programs) {
    XmlWriteNode own(writer, "Special");
    {
        XmlWriteNode scripts(writer, "Scripts");
        for (const script::KProgram& p : programs) {
            if (!p.Info().IsScript) continue;
            XmlWriteNode node(writer, "Script");
            node.Attribute("Counter", p.Counter());
            script::VariableList used, assigned;
            p.GetUsedVariables(used);
            p.GetAssignedVariables(assigned);
            WriteVariableNames(writer, "Dependencies", used);
            WriteVariableNames(writer, "Affected", assigned);
            WriteScriptCodes(writer, session);
        }
    }
    {
        XmlWriteNode curves(writer, "NamedCurves");
        curves.Attribute("Col", true).Attribute("FromProgram", true);
        {
            XmlWriteNode columns(writer, "ColNamedCurves");
            for (const CurveItem& c : session.NamedCurves(false).Items())
                c.WriteXml(writer);
        }
        {
            XmlWriteNode fromPrograms(writer, "ProgramCurves");
            const RefTable empty;
            for (const script::KProgram& p : programs) {
                if (!ReturnsVector(p)) continue;
                XmlWriteNode node(writer, "ProgramCurve");
                node.Attribute("ProgramID", p.Counter());
                const script::KObject* result = p.GetResultValue();
                const RefTable* value =
                    result && result->value ? static_cast<const RefTable*>(result->value) : &empty;
                value->WriteXml(writer);
            }
        }
        for (const CurveItem& c : session.NamedCurves(true).Items())
            c.WriteXml(writer);
    }
    {
        XmlWriteNode experiment(writer, "Experiment");
        const import::ExperimentDesign* design = session.ExperimentDesign();
        experiment.Attribute("Present", design != nullptr);
        if (design) design->WriteXml(writer);
    }
    WriteNamed(writer, "CurrentRowGroup", session.GetTableInfoConst(true)->CurrentGroupsVariable());
    WriteNamed(writer, "CurrentColGroup", session.GetTableInfoConst(false)->CurrentGroupsVariable());
}

// What a command found as it ran (a layer it looked up by a name it built, what its script wrote) and what
// an edited command counts until it runs again: the lists of every command whose text alone does not give
// them, so that the session opens listing what it listed. It stands last in "Session", where a reader
// that does not know it passes it over.
void WriteProgramVariables(XmlWriter& writer, const Session& session,
                           const std::vector<script::KProgram>& programs) {
    std::vector<std::pair<int, script::Calculator::ListedVariables>> kept;
    for (const script::KProgram& p : programs) {
        script::Calculator::ListedVariables held = session.HeldVariables(p);
        if (held != session.TextVariables(p)) kept.emplace_back(p.Counter(), std::move(held));
    }
    if (kept.empty()) return;
    XmlWriteNode node(writer, "ProgramVariables");
    for (const auto& [counter, lists] : kept) {
        XmlWriteNode program(writer, "Program");
        program.Attribute("Counter", static_cast<unsigned>(counter));
        for (auto [element, list] :
             {std::pair{"Assigned", &lists.assigned}, std::pair{"Used", &lists.used}}) {
            XmlWriteNode group(writer, element);
            for (const script::Calculator::ListedVariable& v : *list) {
                XmlWriteNode entry(writer, "Variable");
                entry.Attribute("Name", v.name);
                if (v.own) entry.Attribute("Own", true);
            }
        }
    }
}

} // namespace

bool VersionAbove(const std::string& version, const char* than) {
    return version.compare(than) > 0;
}

void SetDocumentHooks(DocumentHooks hooks) {
    Hooks() = std::move(hooks);
}

const DocumentHooks& GetDocumentHooks() {
    return Hooks();
}

void WriteSessionXml(Session& session, XmlWriter& writer) {
    const std::vector<script::VariableRecord*> vars = WrittenVariables(session);
    std::vector<script::KProgram> programs;
    session.GetAllPrograms(programs);
    const int save = session.GetSaveMode();
    const std::vector<ListedLayer> layers = ListedLayers(session, vars);
    const std::vector<SubsetEntry> subsets = session.ListedSubsets();

    XmlWriteNode root(writer, "Session");
    root.Attribute("Rows", static_cast<unsigned>(session.RowCount()))
        .Attribute("Columns", static_cast<unsigned>(session.ColumnCount()))
        .Attribute("RowName", session.GetTableInfoConst(true)->EntryWord())
        .Attribute("ColumnName", session.GetTableInfoConst(false)->EntryWord())
        .Attribute("Version", kSessionDocumentVersion);
    WriteSettings(writer, session);
    { XmlWriteNode functions(writer, "Functions"); }
    WriteVariables(writer, session, vars, layers, subsets, programs);
    {
        XmlWriteNode node(writer, "Programs");
        node.Attribute("Counter", static_cast<unsigned>(std::max(session.ProgramCounter(), 0)));
        for (const script::KProgram& p : programs)
            p.WriteXml(writer);
    }
    if (save == 2) {
        XmlWriteNode contents(writer, "DataContents");
        for (const script::VariableRecord* v : vars) {
            // A variable without a value has nothing to store; reading leaves it to its programs.
            if (!v->content.value) continue;
            XmlWriteNode node(writer, "Variable");
            node.Attribute("Name", v->name);
            v->content.WriteXml(writer);
        }
    }
    if (save == 1 || save == 2) {
        XmlWriteNode results(writer, "Results");
        XmlWriteNode data(writer, "Data");
        // One element for every pair of listed entries, as the reader takes them.
        for (const SubsetEntry& s : subsets)
            for (const ListedLayer& l : layers)
                if (SubsetLayer* pairing = PairingOf(*s.subset, *l.layer)) pairing->WriteXml(writer);
    }
    WriteDependencies(writer, session);
    WriteScriptsAndProfiles(writer, session, programs);
    WriteProgramVariables(writer, session, programs);
    session.SetSavedMark(session.ProgramCounter());
    session.MarkUnchanged();
}

// ---------------------------------------------------------------- reading

namespace {

struct DeclaredVariable {
    std::string name;
    std::string comment;
    std::string hiddenComment;
    const script::KType* type = nullptr;
    std::string typeName;
};

struct OwnNames {
    std::string session, complete, rowTable, rowGroup, rowSelection, columnTable, columnGroup,
        columnSelection;
};

// A declared variable the session cannot take under its name, left out with what depends on it.
struct LeftOut {
    std::string name;
    const script::KType* type = nullptr;
};

// An initial value as the file lists it. One kept for a variable that a command declares is bound once
// the commands are read: the variable is made when its command compiles.
struct ReadInitialValue {
    std::string name;
    int program = -1; // the command that declares the variable; -1 when the file does not say
    const script::KType* type = nullptr;
    script::InitialValue entry;
};

class DocumentReader {
public:
    DocumentReader(Session& session, XmlReader& reader, std::string file)
        : s_(session), r_(reader), file_(std::move(file)), damageBefore_(reader.Damage().size()) {}
    ~DocumentReader() { ForgetAliases(); }
    DocumentReader(const DocumentReader&) = delete;
    DocumentReader& operator=(const DocumentReader&) = delete;

    void Read();
    // What was left out or read under another name, then the texts of the elements that did not read and
    // were passed over (the session's own and the stored results'), each with the reader's account of the
    // damage; empty when whole.
    std::string Damaged() const { return told_ + r_.Damage().substr(damageBefore_); }

private:
    // Resumes after a damaged element; the reader keeps the text for the person.
    void Resume(const std::string& text) { r_.Recover(text); }
    void Tell(const std::string& text) { told_ += text + "\n"; }

    // A name the session keeps as it stands: not empty, and without blanks around it, which a declaration
    // trims off.
    static bool KeptAsWritten(const std::string& name) {
        return !name.empty() && script::TrimBlanks(name) == name;
    }
    bool IsLeftOut(const std::string& name) const {
        return std::any_of(leftOut_.begin(), leftOut_.end(),
                           [&](const LeftOut& l) { return l.name == name; });
    }
    // The document's name finds the variable of another name until the document is read.
    void Alias(const std::string& name, script::VariableRecord& variable);
    void ForgetAliases();
    script::VariableRecord* Declare(const DeclaredVariable& d);

    script::VariableRecord& Find(const std::string& name) {
        script::VariableRecord* v = s_.FindVariable(name);
        if (!v) FailUnknownVariable(name);
        return *v;
    }
    std::string NameAttribute() { return r_.ReadAttribute("Name"); }

    void ReadSettings();
    void ReadDefined();
    void ReadOwnNames();
    void CreateVariables();
    void BindOwnVariables();
    void ReadInstalledNames(const char* list, const char* element, std::vector<std::string>& names);
    bool NamesVariable(const std::string& name, std::uint32_t leftOutText);
    void InstallLayersAndSubsets();
    void ReadInitialised();
    void ReadPrograms();
    void BindInitialValues();
    script::VariableRecord* DeclaredByCommand(const ReadInitialValue& read) const;
    void ReadContents();
    void ReadResults();
    void ReadValue(script::VariableRecord& v, const std::string& name);
    void ReadDependencies();
    void ReadScripts();
    void RunScripts();
    void ReadNamedCurves();
    void ReadProfiles(bool rows);
    void ReadExperiment();
    void ReadCurrentGroup(const char* element, bool rows);
    void ReadProgramVariables(std::map<int, script::Calculator::ListedVariables>& kept);

    Session& s_;
    XmlReader& r_;
    std::string file_;
    std::string version_;
    std::uint32_t rows_ = 0;
    std::uint32_t columns_ = 0;
    std::string rowWord_, columnWord_;
    std::vector<DeclaredVariable> declared_;
    OwnNames own_;
    std::vector<std::string> layerNames_;
    std::vector<std::string> subsetNames_;
    // Per entry of the lists: whether it was taken (else its stored results are passed over).
    std::vector<bool> layerListed_;
    std::vector<bool> subsetListed_;
    std::vector<LeftOut> leftOut_;
    std::vector<ReadInitialValue> initialValues_;
    std::vector<script::KProgram> savedOutOfDate_;
    std::vector<std::string> aliases_;
    std::string told_;
    int save_ = 2;
    std::size_t damageBefore_;
};

void DocumentReader::Read() {
    // Every program of the file, the scripts read below and those the recalculation runs afterwards, is
    // the file's until the person agrees.
    if (!file_.empty() && GetDocumentHooks().fileOpened) GetDocumentHooks().fileOpened(s_, file_);
    XmlReadNode root(r_, "Session");
    r_.ReadAttribute("Rows", rows_);
    r_.ReadAttribute("Columns", columns_);
    r_.ReadAttribute("RowName", rowWord_);
    r_.ReadAttribute("ColumnName", columnWord_);
    if (r_.HasAttribute("Version")) r_.ReadAttribute("Version", version_);
    if (!r_.Ok() || !root.Found()) Fail("Not a valid file format.");
    // Entries read from a file must fit the session's tables before anything is allocated for them.
    KTableInfo::CheckEntryCount(rows_);
    KTableInfo::CheckEntryCount(columns_);
    KTableInfo::CheckCellCount(rows_, columns_);
    ReadSettings();
    { XmlReadNode functions(r_, "Functions"); }
    if (!r_.Ok()) Fail("Error during loading of custom functions.");

    {
        XmlReadNode variables(r_, "Variables");
        ReadDefined();
        ReadOwnNames();
        if (!r_.Ok()) Fail("Error loading variables.");
        CreateVariables();
        BindOwnVariables();
        InstallLayersAndSubsets();
        ReadInitialised();
        if (!r_.Ok()) Fail("Error loading contents of initialization fase.");
    }
    ReadPrograms();
    ReadContents();
    for (const KSubsetAccess& sub : s_.Subsets()) {
        Subset& subset = sub.GetSubsetUnchecked();
        if (Subset* parent = subset.GetParent()) {
            subset.SetParent(nullptr);
            subset.SetParent(parent);
        }
    }
    for (const KSubsetAccess& sub : s_.Subsets())
        sub.GetSubsetUnchecked().KeepOwnChildren();
    ReadResults();
    ReadDependencies();
    {
        XmlReadNode own(r_, "Special");
        ReadScripts();
        ReadNamedCurves();
        // Version texts compare as byte strings, as the documents always had them.
        if (VersionAbove(version_, "1.04") || version_ == "1.011") ReadExperiment();
        if (VersionAbove(version_, "1.1")) {
            ReadCurrentGroup("CurrentRowGroup", true);
            ReadCurrentGroup("CurrentColGroup", false);
        }
    }
    std::map<int, script::Calculator::ListedVariables> kept;
    while (r_.Ok() && r_.NextChild()) {
        if (r_.PendingName() == "ProgramVariables")
            ReadProgramVariables(kept);
        else
            r_.SkipElement();
    }
    // Under the document's names, before the aliases go.
    s_.KeepListedVariables(kept);
    // Saved again, the variables go under the names they have now; a new process knows no other.
    ForgetAliases();
}

void DocumentReader::Alias(const std::string& name, script::VariableRecord& variable) {
    script::Scope& scope = s_.VariableScope();
    if (scope.FindVariable(name)) return;
    scope.SetAlias(name, &variable);
    aliases_.push_back(name);
    Tell(ArgString(LoadResString(kStrVariableRenamedAtLoad)).Arg(name).Arg(variable.name).Text());
}

void DocumentReader::ForgetAliases() {
    for (const std::string& name : aliases_)
        s_.VariableScope().SetAlias(name, nullptr);
    aliases_.clear();
}

// Names the session could not take were saved by older programs (a name of blanks, saved as none; a name
// a function took since). The variable is left out, and the person is told which; the rest of the
// session is read. A name with blanks around it is kept without them.
script::VariableRecord* DocumentReader::Declare(const DeclaredVariable& d) {
    script::VariableRecord* v = nullptr;
    std::string why;
    try {
        v = s_.CreateVariable(d.type, d.name, !d.name.empty() && d.name[0] == '_');
        if (!v) why = LoadResString(kStrVariableNeedsName);
    } catch (const KError& e) {
        why = e.what();
    }
    if (!v) {
        leftOut_.push_back({d.name, d.type});
        Tell(ArgString(LoadResString(kStrVariableLeftOut)).Arg(d.name).Arg(d.typeName).Arg(why).Text());
        return nullptr;
    }
    if (v->name != d.name) Alias(d.name, *v);
    return v;
}

void DocumentReader::ReadSettings() {
    const int currentSave = s_.GetSaveMode();
    script::CalculatorSettings settings = s_.Settings();
    int results = s_.GetResultsModeSetting();
    int initResults = s_.GetInitResultsMode();
    save_ = currentSave;
    {
        XmlReadNode node(r_, "Settings");
        int value = 0;
        if (r_.HasAttribute("Save") && node.ReadAttribute("Save", value) && value >= 0) save_ = value;
        if (r_.HasAttribute("Initialization")) node.ReadAttribute("Initialization", settings.initialisation);
        if (r_.HasAttribute("Recalc") && node.ReadAttribute("Recalc", value) && value >= 0)
            settings.recalcMode = value;
        if (r_.HasAttribute("Results") && node.ReadAttribute("Results", value) && value >= 0) results = value;
        if (r_.HasAttribute("InitRecalc") && node.ReadAttribute("InitRecalc", value) && value >= 0)
            settings.initRecalcMode = value;
        if (r_.HasAttribute("InitResults") && node.ReadAttribute("InitResults", value) && value >= 0)
            initResults = value;
        unsigned threshold = 0;
        if (r_.HasAttribute("TimeTreshold") && node.ReadAttribute("TimeTreshold", threshold))
            settings.timeThreshold = static_cast<int>(std::min(threshold, 1u << 30));
    }
    if (!r_.Ok()) {
        // The element is behind the reader now; the session keeps the settings it has.
        Resume("Error during loading of calculation settings: default values used.");
        save_ = currentSave;
        return;
    }
    // Only the storage levels the writer knows.
    if (save_ > 2) save_ = currentSave;
    s_.SetSaveMode(save_);
    s_.RestoreSettings(settings);
    s_.SetResultsModeSetting(results);
    s_.SetInitResultsMode(initResults);
}

void DocumentReader::ReadDefined() {
    XmlReadNode defined(r_, "Defined");
    for (XmlNodeIterator it(r_); it.More(); it.Next()) {
        XmlReadNode node(r_, "Variable");
        DeclaredVariable v;
        v.name = NameAttribute();
        v.comment = node.ReadText();
        if (!r_.Ok()) return;
        v.type = script::ReadTypeFromXml(r_, &v.typeName);
        if (!r_.Ok()) return;
        if (!v.type) {
            r_.Error("The type \"" + v.typeName + "\" is not registered.");
            return;
        }
        if (VersionAbove(version_, "1.4") && r_.NextChild()) {
            XmlReadNode hidden(r_, "HiddenComment");
            v.hiddenComment = hidden.ReadText();
        }
        declared_.push_back(std::move(v));
    }
}

void DocumentReader::ReadOwnNames() {
    XmlReadNode node(r_, "SpecialVariables");
    std::string* const targets[] = {&own_.session,     &own_.complete,       &own_.rowTable,
                                    &own_.rowGroup,    &own_.rowSelection,   &own_.columnTable,
                                    &own_.columnGroup, &own_.columnSelection};
    const char* const elements[] = {"Session",      "CompleteSet", "RowTable",    "RowGroup",
                                    "RowSelection", "ColumnTable", "ColumnGroup", "ColumnSelection"};
    for (std::size_t i = 0; i < std::size(elements); ++i) {
        XmlReadNode child(r_, elements[i]);
        *targets[i] = NameAttribute();
    }
    ReadInstalledNames("Layers", "Layer", layerNames_);
    ReadInstalledNames("Subsets", "Subset", subsetNames_);
}

// The session's own variables are made the way a new session makes them, under the names of the file;
// every other declared variable follows in the file's order.
void DocumentReader::CreateVariables() {
    const auto declaredAs = [&](const std::string& name) -> const DeclaredVariable* {
        for (const DeclaredVariable& v : declared_)
            if (v.name == name) return &v;
        return nullptr;
    };
    const std::string* const owns[] = {&own_.session,     &own_.complete,       &own_.rowTable,
                                       &own_.rowGroup,    &own_.rowSelection,   &own_.columnTable,
                                       &own_.columnGroup, &own_.columnSelection};
    for (const std::string* name : owns)
        if (!declaredAs(*name)) FailUnknownVariable(*name);

    // The session's own variables keep the names a new session gives them where the document's cannot be
    // taken; the document's names still find them while it is read.
    s_.RecordCreation(KeptAsWritten(own_.session) ? own_.session : kNewSessionName, 0, 0, rowWord_,
                      columnWord_, false);
    if (s_.SessionVariable() && s_.SessionVariable()->name != own_.session)
        Alias(own_.session, *s_.SessionVariable());
    // The construction programs of a new session are the file's to give.
    std::vector<script::KProgram> made;
    s_.GetAllPrograms(made);
    for (const script::KProgram& p : made)
        s_.EraseProgram(p.Counter());

    KTableInfo& rows = *s_.GetTableInfo(true);
    KTableInfo& columns = *s_.GetTableInfo(false);
    const struct {
        script::VariableRecord* made;
        const std::string* name;
    } renames[] = {
        {s_.CompleteSet() ? s_.CompleteSet()->GetSubsetUnchecked().GetVariable() : nullptr, &own_.complete},
        {rows.GetVariable(), &own_.rowTable},
        {rows.DefaultGroupsVariable(), &own_.rowGroup},
        {s_.GetSelection(true)->GetVariable(), &own_.rowSelection},
        {columns.GetVariable(), &own_.columnTable},
        {columns.DefaultGroupsVariable(), &own_.columnGroup},
        {s_.GetSelection(false)->GetVariable(), &own_.columnSelection},
    };
    for (const auto& r : renames) {
        if (!r.made) FailUnknownVariable(*r.name);
        if (r.made->name == *r.name) continue;
        if (!KeptAsWritten(*r.name)) {
            Alias(*r.name, *r.made);
            continue;
        }
        if (!s_.RenameVariable(*r.made, *r.name)) Fail("Error loading variables.");
    }

    for (const DeclaredVariable& d : declared_) {
        script::VariableRecord* v = s_.FindVariable(d.name);
        if (v) {
            // A variable of the new session's own, or a name given twice.
            if (!v->Type()->IsSameType(d.type)) Fail("Error loading variables.");
        } else {
            v = Declare(d);
            if (!v) continue;
            if (v->Type()->IsSameType(script::GetType<Groups>())) s_.InstallVariable(*v);
        }
        v->comment = d.comment;
        v->hiddenComment = d.hiddenComment;
    }
    const std::string* const kinds[] = {&own_.session,     &own_.complete,       &own_.rowTable,
                                        &own_.rowGroup,    &own_.rowSelection,   &own_.columnTable,
                                        &own_.columnGroup, &own_.columnSelection};
    for (const std::string* name : kinds)
        s_.GetVarInfo(&Find(*name))->undeletable = true;
}

void DocumentReader::BindOwnVariables() {
    // The types of the session's own variables are fixed: a file that gives them others is damaged.
    const struct {
        const std::string* name;
        const script::KType* type;
    } expected[] = {
        {&own_.session, script::GetType<Session>()},
        {&own_.complete, script::GetType<KSubsetAccess>()},
        {&own_.rowTable, script::GetType<KTableInfo>()},
        {&own_.rowGroup, script::GetType<Groups>()},
        {&own_.rowSelection, script::GetType<KSelection>()},
        {&own_.columnTable, script::GetType<KTableInfo>()},
        {&own_.columnGroup, script::GetType<Groups>()},
        {&own_.columnSelection, script::GetType<KSelection>()},
    };
    for (const auto& e : expected)
        if (!Find(*e.name).Type()->IsSameType(e.type)) Fail("Error loading variables.");
    // Entry counts of the tables, their selections and groups.
    s_.Create(rows_, columns_, rowWord_, columnWord_);
}

// Names of the layers and subsets, in the session's order; installed once every variable exists.
void DocumentReader::ReadInstalledNames(const char* list, const char* element,
                                        std::vector<std::string>& names) {
    XmlReadNode node(r_, list);
    for (XmlNodeIterator it(r_); it.More(); it.Next()) {
        XmlReadNode entry(r_, element);
        names.push_back(NameAttribute());
    }
}

// An entry that names no variable (older programs wrote a subset whose variable a reference had given
// another subset under no name) is left out with its stored results, and the person is told.
bool DocumentReader::NamesVariable(const std::string& name, std::uint32_t leftOutText) {
    if (IsLeftOut(name)) return false;
    if (s_.FindVariable(name)) return true;
    Tell(ArgString(LoadResString(leftOutText)).Arg(name).Text());
    return false;
}

void DocumentReader::InstallLayersAndSubsets() {
    for (const std::string& name : layerNames_) {
        layerListed_.push_back(NamesVariable(name, kStrLayerEntryLeftOut));
        if (!layerListed_.back()) continue;
        script::VariableRecord& v = Find(name);
        if (!v.Type()->IsSameType(script::GetType<KLayerAccess>())) Fail("Error loading variables.");
        const auto& installed = s_.Layers();
        if (std::any_of(installed.begin(), installed.end(),
                        [&](const auto& l) { return l->data.GetVariable() == &v; }))
            Fail("Error loading variables.");
        s_.InstallLayer(v);
    }
    for (const std::string& name : subsetNames_) {
        subsetListed_.push_back(NamesVariable(name, kStrSubsetEntryLeftOut));
        if (!subsetListed_.back()) continue;
        script::VariableRecord& v = Find(name);
        if (!v.Type()->IsSameType(script::GetType<KSubsetAccess>())) Fail("Error loading variables.");
        // The complete set was installed with the session's own variables.
        if (Subset::OfVariable(&v)) {
            if (name == own_.complete) continue;
            Fail("Error loading variables.");
        }
        s_.InstallSubset(v);
    }
}

namespace {

// The session as it was when dynamic calculation began, for the starting values read after its entries:
// they hold that many rows and columns.
class StartingShape : public SessionLookup {
public:
    StartingShape(const SessionLookup& session, std::uint32_t rows, std::uint32_t columns)
        : session_(session), rows_(rows), columns_(columns) {}
    std::uint32_t EntryCount(bool rows) const override { return rows ? rows_ : columns_; }
    script::VariableRecord* FindVariable(std::string_view name) const override {
        return session_.FindVariable(name);
    }
    bool FindProgram(int counter, script::KProgram& program) const override {
        return session_.FindProgram(counter, program);
    }

private:
    const SessionLookup& session_;
    std::uint32_t rows_;
    std::uint32_t columns_;
};

} // namespace

void DocumentReader::ReadInitialised() {
    XmlReadNode node(r_, "InitializedVariables");
    std::unique_ptr<StartingShape> start;
    std::unique_ptr<ScopedSessionLookup> atStart;
    for (XmlNodeIterator it(r_); it.More(); it.Next()) {
        XmlReadNode entry(r_, "InitVar");
        ReadInitialValue read;
        read.name = NameAttribute();
        const std::string& name = read.name;
        bool copied = false;
        entry.ReadAttribute("IsCopied", copied);
        if (r_.HasAttribute("Program")) entry.ReadAttribute("Program", read.program);
        if (!r_.Ok()) return;
        // A variable of the session, or one a command declares (found once the commands are read); a
        // variable the file declares and the session refused is left out with what it kept.
        script::VariableRecord* v = read.program < 0 ? s_.FindVariable(name) : nullptr;
        if (!v && read.program < 0 && IsLeftOut(name)) continue;
        script::InitialValue& value = read.entry;
        value.variable = v;
        value.IsCopied = copied;
        if (copied) {
            std::string typeName;
            const script::KType* type = script::ReadTypeFromXml(r_, &typeName);
            if (!r_.Ok()) return;
            if (!type || (v && (!v->Type() || !v->Type()->IsSameType(type)))) {
                r_.Error("The saved value of " + name + " has another type.");
                return;
            }
            read.type = type;
            if (!v && type->IsSameType(script::GetType<Session>())) {
                // No command declares a session of its own to keep.
                Tell(ArgString(LoadResString(kStrInitialValueLeftOut)).Arg(name).Text());
                continue;
            }
            // The copy starts as the variable's own value, so that it is read against the same axis; it
            // is a copy of its own, which what is read next into the variable leaves as stored.
            value.value = script::Calculator::StartingValueOf(v ? v->Type() : type);
            if (v && v->content.value && value.value.value)
                value.value.type->CopySnapshot(v->content.value, value.value.Cell());
            if (v && type->IsSameType(script::GetType<Session>())) {
                // The entries the session started with. Older documents stored tables of no entries,
                // which no session of rows matches: the copy then keeps the entries of the session read.
                XmlReadNode stored(r_, "Session");
                KTableInfo tables[2]; // rows, columns; read apart from any axis, as they may be fewer
                for (int axis = 0; axis < 2; ++axis) {
                    XmlReadNode table(r_, axis == 0 ? "Row" : "Column");
                    if (!table.Found() || !r_.Ok()) break;
                    tables[axis].ReadEntryFlags(r_);
                }
                if (!r_.Ok()) return;
                const std::uint32_t rows = tables[0].Count(), columns = tables[1].Count();
                auto* copy = static_cast<Session*>(value.value.value);
                if (copy && (rows > 0 || columns > 0 || (s_.RowCount() == 0 && s_.ColumnCount() == 0))) {
                    // Dynamic calculation adds entries and never takes them out of the tables.
                    if (rows > static_cast<std::uint32_t>(s_.RowCount()) ||
                        columns > static_cast<std::uint32_t>(s_.ColumnCount())) {
                        r_.Error("The saved value of " + name + " holds more entries than the session.");
                        return;
                    }
                    copy->GetTableInfo(true)->CopyEntries(tables[0]);
                    copy->GetTableInfo(false)->CopyEntries(tables[1]);
                }
                if (copy && !start && ScopedSessionLookup::Current()) {
                    start = std::make_unique<StartingShape>(*ScopedSessionLookup::Current(),
                                                            copy->GetTableInfoConst(true)->Count(),
                                                            copy->GetTableInfoConst(false)->Count());
                    atStart = std::make_unique<ScopedSessionLookup>(*start);
                }
            } else {
                value.value.type->ReadValueXml(value.value.value, r_, false);
            }
            if (!r_.Ok()) return;
        }
        initialValues_.push_back(std::move(read));
    }
}

// The variable of the command the entry names, or, in files that do not name one, of the first command
// of the initialization part that declares a variable of that name and type not bound yet.
script::VariableRecord* DocumentReader::DeclaredByCommand(const ReadInitialValue& read) const {
    const auto fits = [&](const script::KProgram& p) -> script::VariableRecord* {
        script::VariableRecord* v = p.LocalScope().FindLocalVariable(read.name);
        if (!v || !v->Type() || (read.type && !v->Type()->IsSameType(read.type))) return nullptr;
        return v;
    };
    if (read.program >= 0) {
        const std::optional<script::KProgram> p = s_.FindProgramById(read.program);
        return p ? fits(*p) : nullptr;
    }
    std::vector<script::KProgram> programs;
    s_.GetAllPrograms(programs);
    for (const script::KProgram& p : programs) {
        if (!p.Info().Blocked) continue;
        script::VariableRecord* v = fits(p);
        if (!v) continue;
        const bool taken = std::any_of(initialValues_.begin(), initialValues_.end(),
                                       [v](const ReadInitialValue& r) { return r.entry.variable == v; });
        if (!taken) return v;
    }
    return nullptr;
}

void DocumentReader::BindInitialValues() {
    for (ReadInitialValue& read : initialValues_) {
        if (read.entry.variable) continue;
        read.entry.variable = DeclaredByCommand(read);
        if (!read.entry.variable)
            Tell(ArgString(LoadResString(kStrInitialValueLeftOut)).Arg(read.name).Text());
    }
    for (ReadInitialValue& read : initialValues_)
        if (read.entry.variable) s_.InitialValues().push_back(std::move(read.entry));
    initialValues_.clear();
}

namespace {

// While the programs are read, the names of the variables left out find stand-ins of their types, so
// that a program working on one compiles, and is known by them and left out too.
class LeftOutStandIns {
public:
    LeftOutStandIns(script::Scope& scope, const std::vector<LeftOut>& leftOut) : scope_(scope) {
        for (const LeftOut& l : leftOut) {
            if (scope.FindVariable(l.name)) continue;
            records_.push_back(std::make_unique<script::VariableRecord>(l.type, l.name));
            scope.SetAlias(l.name, records_.back().get());
        }
    }
    ~LeftOutStandIns() {
        for (const auto& r : records_)
            scope_.SetAlias(r->name, nullptr);
    }
    LeftOutStandIns(const LeftOutStandIns&) = delete;
    LeftOutStandIns& operator=(const LeftOutStandIns&) = delete;

    // The name of the variable left out that the program reads or assigns; null when none.
    const std::string* Used(const script::KProgram& p) const {
        if (records_.empty()) return nullptr;
        script::VariableList used;
        p.GetUsedVariables(used);
        p.GetAssignedVariables(used);
        for (const script::VariableEntry& e : used)
            for (const auto& r : records_)
                if (e.variable == r.get()) return &r->name;
        return nullptr;
    }

private:
    script::Scope& scope_;
    std::vector<std::unique_ptr<script::VariableRecord>> records_;
};

} // namespace

void DocumentReader::ReadPrograms() {
    s_.SetRemapActive(true);
    const LeftOutStandIns standIns(s_.VariableScope(), leftOut_);
    try {
        XmlReadNode node(r_, "Programs");
        unsigned counter = 0;
        node.ReadAttribute("Counter", counter);
        int highest = static_cast<int>(std::min<unsigned>(counter, script::Calculator::kMaxProgramNumber));
        std::vector<std::pair<script::KProgram, bool>> stored;
        for (XmlNodeIterator it(r_); it.More(); it.Next()) {
            script::KProgram p = script::KProgram::Create(&s_.VariableScope(), 0, nullptr, "", "");
            std::ostringstream syntax;
            try {
                p.ReadXml(r_, &syntax);
            } catch (...) {
                if (!syntax.str().empty()) {
                    auto lock = SyntaxStreamLock();
                    SyntaxStream() << syntax.str() << std::flush;
                }
                throw;
            }
            if (!r_.Ok()) break;
            if (!p.IsDefined()) continue;
            if (p.Counter() < 0 || p.Counter() > script::Calculator::kMaxProgramNumber) {
                r_.Error("The program number " + std::to_string(static_cast<unsigned>(p.Counter())) +
                         " is out of range.");
                break;
            }
            if (s_.FindProgramById(p.Counter())) {
                r_.Error("The program number " + std::to_string(p.Counter()) + " is given twice.");
                break;
            }
            if (const std::string* name = standIns.Used(p)) {
                std::ostringstream text;
                p.Print(text);
                Tell(ArgString(LoadResString(kStrStepLeftOut))
                         .Arg(ShortenedUtf8(script::KProgram::StripCommandEnd(text.str()), 300))
                         .Arg(*name)
                         .Text());
                continue;
            }
            const bool upToDate = p.Info().UpToDate;
            if (!s_.AddProgram(p)) continue;
            highest = std::max(highest, p.Counter());
            stored.emplace_back(p, upToDate);
            if (p.Info().Blocked) {
                p.Info().UpToDate = true;
            } else {
                p.Reset();
                // Without stored contents the values come back only by running the programs again.
                if (save_ < 2) p.Info().UpToDate = false;
            }
        }
        // Adding a program invalidates what depends on it; with stored contents the file's flags hold, those
        // of the blocked programs too: one out of date gives its starting values back at the next
        // recalculation, as in the session that was saved.
        if (save_ == 2)
            for (const auto& [program, upToDate] : stored) {
                program.Info().UpToDate = upToDate;
                if (!upToDate) savedOutOfDate_.push_back(program);
            }
        // A counter below a stored number would give that number out again.
        s_.SetProgramCounter(highest);
        // The commands have not run since they were saved: what they found by name then, they list now.
        s_.TakeLiteralNames();
        BindInitialValues();
    } catch (...) {
        s_.SetRemapActive(false);
        throw;
    }
    s_.SetRemapActive(false);
}

void DocumentReader::ReadContents() {
    if (save_ == 2) {
        s_.SetRemapActive(true);
        s_.RebuildVariableIndex();
        XmlReadNode node(r_, "DataContents");
        for (XmlNodeIterator it(r_); it.More(); it.Next()) {
            XmlReadNode entry(r_, "Variable");
            const std::string name = NameAttribute();
            script::VariableRecord* v = r_.Ok() ? s_.FindVariable(name) : nullptr;
            if (v && !IsInternal(*v)) ReadValue(*v, name);
            if (r_.Ok()) continue;
            // What was not read is made again by its programs, where it has any.
            if (v)
                if (script::VariableInfo* info = s_.GetVarInfo(v)) info->SetWritersUpToDate(false);
            Resume(ArgString(LoadResString(kStrVariableContentsUnreadable)).Arg(name).Text());
        }
        // A command saved out of date (edited and not run since, or one a recalculation did not reach) has
        // not made the stored contents: it still runs, as it would have in the session that was saved.
        for (const script::KProgram& p : savedOutOfDate_)
            p.Info().UpToDate = false;
        s_.RebuildVariableIndex();
        return;
    }
    bool restored = false;
    for (const script::InitialValue& entry : s_.InitialValues())
        if (entry.variable && entry.IsCopied && entry.value.value && entry.variable->Type()) {
            // A reference its command has not bound yet would be bound to the kept copy itself.
            if (entry.variable->Type()->IsReference() && !entry.variable->content.value) continue;
            entry.variable->Type()->CopySnapshot(entry.value.value, entry.variable->content.Cell());
            restored = restored || entry.variable == s_.SessionVariable();
        }
    // The tables are back at their starting entries; the layers take that shape before the commands
    // after the start run again.
    if (restored) s_.FitToTables();
}

// The stored value must be of the variable's own type: the session's tables, groups and selections are
// its members and are read in place, never replaced.
void DocumentReader::ReadValue(script::VariableRecord& v, const std::string& name) {
    std::string typeName;
    const script::KType* type = script::ReadTypeFromXml(r_, &typeName);
    if (!r_.Ok()) return;
    if (!type || !v.Type() || !type->IsSameType(v.Type()) || !v.content.value) {
        r_.Error("The contents of " + name + " do not match its type.");
        return;
    }
    v.Type()->ReadValueXml(v.content.value, r_, false);
    if (!r_.Ok()) return;
    if (script::VariableInfo* info = s_.GetVarInfo(&v)) info->SetWritersUpToDate(true);
}

void DocumentReader::ReadResults() {
    if (save_ != 1 && save_ != 2) {
        for (const KSubsetAccess& sub : s_.Subsets())
            if (script::VariableRecord* v = sub.GetSubsetUnchecked().GetVariable())
                if (script::VariableInfo* info = s_.GetVarInfo(v)) info->RaiseVersion();
        return;
    }
    XmlReadNode results(r_, "Results");
    XmlReadNode data(r_, "Data");
    const SessionQueryView& lookup = s_.QueryView();
    // The pairings in the order the document lists its subsets and layers, those of the variables left out
    // included: their results are passed over, and every other pairing still reads its own.
    for (std::size_t i = 0; i < subsetNames_.size(); ++i)
        for (std::size_t j = 0; j < layerNames_.size(); ++j) {
            if (!r_.Ok()) return;
            const std::string& subsetName = subsetNames_[i];
            const std::string& layerName = layerNames_[j];
            if (!subsetListed_[i] || !layerListed_[j]) {
                XmlReadNode passed(r_, "DataAnalysingResults");
                continue;
            }
            const Subset* subset = Subset::OfVariable(s_.FindVariable(subsetName));
            script::VariableRecord* layer = s_.FindVariable(layerName);
            SubsetLayer* pairing = subset && layer ? FindSubsetLayer(*subset, layer) : nullptr;
            if (!pairing) continue;
            pairing->ReadXml(r_, lookup);
        }
}

void DocumentReader::ReadDependencies() {
    XmlReadNode node(r_, "Dependencies");
    for (XmlNodeIterator it(r_); it.More(); it.Next()) {
        XmlReadNode program(r_, "Program");
        int counter = -1;
        program.ReadAttribute("Counter", counter);
        for (XmlNodeIterator result(r_); result.More(); result.Next()) {
            XmlReadNode entry(r_, "Result");
            const std::string layerName = r_.ReadAttribute("Layer");
            const std::string subsetName = r_.ReadAttribute("Subset");
            const std::string type = r_.ReadAttribute("Type");
            bool rows = false;
            entry.ReadAttribute("Row", rows);
            if (!r_.Ok()) return;
            script::VariableRecord* layer = s_.FindVariable(layerName);
            script::VariableRecord* subset = s_.FindVariable(subsetName);
            if (!layer || !subset) continue;
            if (!layer->content.value || !subset->content.value) script::ThrowUndefinedReference();
            const Subset* owner = Subset::OfVariable(subset);
            SubsetLayer* pairing = owner ? FindSubsetLayer(*owner, layer) : nullptr;
            if (!pairing) continue;
            KResultPart* found = nullptr;
            for (const auto& [key, part] : pairing->Parts())
                if (part && part->Rows() == rows && type == part->TypeName()) found = part.get();
            if (!found) {
                Histogram* h = pairing->HistogramPart();
                if (h && type == h->TypeName()) found = h;
            }
            if (found) s_.GetProgramResults().Add(counter, found);
        }
    }
}

void DocumentReader::ReadScripts() {
    XmlReadNode scripts(r_, "Scripts");
    for (XmlNodeIterator it(r_); it.More(); it.Next()) {
        XmlReadNode node(r_, "Script");
        int counter = -1;
        node.ReadAttribute("Counter", counter);
        std::vector<script::VariableRecord*> reads, writes;
        for (auto [element, list] : {std::pair{"Dependencies", &reads}, std::pair{"Affected", &writes}}) {
            XmlReadNode group(r_, element);
            for (XmlNodeIterator v(r_); v.More(); v.Next()) {
                XmlReadNode entry(r_, "Variable");
                if (script::VariableRecord* found = s_.FindVariable(NameAttribute())) list->push_back(found);
            }
        }
        if (r_.Ok() && GetDocumentHooks().scriptRecorded)
            GetDocumentHooks().scriptRecorded(s_, counter, reads, writes);
        if (r_.NextChild()) {
            XmlReadNode codes(r_, "ScriptCodes");
            for (XmlNodeIterator c(r_); c.More(); c.Next()) {
                XmlReadNode code(r_, "ScriptCode");
                const std::string name = NameAttribute();
                const std::string text = code.ReadText();
                if (r_.Ok()) s_.SetScriptCode(name, text);
            }
        }
        // Every script program runs after each "Script" element, with the texts read so far.
        RunScripts();
    }
}

// Each script program once, in ascending number, with the loading flag set; a failure reaches the person
// through the syntax stream and the next script still runs.
void DocumentReader::RunScripts() {
    std::vector<script::KProgram> programs;
    s_.GetAllPrograms(programs);
    s_.SetRemapActive(true);
    for (script::KProgram p : programs) {
        if (!p.Info().IsScript) continue;
        if (!p.IsDefined()) {
            s_.SetRemapActive(false);
            Fail("Error loading script.");
        }
        // While the file is read a script is compiled, not run: it stays as up to date as it was read, or
        // a session saved without its contents would never run it again.
        const bool upToDate = p.Info().UpToDate;
        script::KProgram handle = p;
        s_.RunProgram(handle);
        p.Info().UpToDate = upToDate;
    }
    s_.SetRemapActive(false);
}

void DocumentReader::ReadProfiles(bool rows) {
    CurveList& list = s_.NamedCurves(rows);
    CurveItem item;
    item.ReadXml(r_, s_.QueryView());
    if (!r_.Ok()) return;
    if (!item.GetProgram().IsDefined()) return;
    if (CurveItem* added = list.Add(item)) added->SetStored(true);
}

void DocumentReader::ReadNamedCurves() {
    XmlReadNode node(r_, "NamedCurves");
    const bool columns = r_.HasAttribute("Col");
    const bool fromPrograms = r_.HasAttribute("FromProgram");
    if (columns) {
        XmlReadNode list(r_, "ColNamedCurves");
        for (XmlNodeIterator it(r_); it.More(); it.Next())
            ReadProfiles(false);
    }
    if (fromPrograms) {
        XmlReadNode list(r_, "ProgramCurves");
        for (XmlNodeIterator it(r_); it.More(); it.Next()) {
            XmlReadNode entry(r_, "ProgramCurve");
            int id = -1;
            entry.ReadAttribute("ProgramID", id);
            if (!r_.Ok()) return;
            std::optional<script::KProgram> p = s_.FindProgramById(id);
            if (!p) {
                // A profile of a program the file does not hold: its value has nowhere to go.
                RefTable unused;
                unused.ReadXml(r_);
                continue;
            }
            if (!ReturnsVector(*p)) Fail("Error in Curves from Program.");
            script::KObject* result = p->GetResultValue();
            if (!result || !result->value) script::ThrowUndefinedReference();
            p->Info().UpToDate = true;
            static_cast<RefTable*>(result->value)->ReadXml(r_);
        }
    }
    for (XmlNodeIterator it(r_); it.More(); it.Next())
        ReadProfiles(true);
}

void DocumentReader::ReadProgramVariables(std::map<int, script::Calculator::ListedVariables>& kept) {
    // An entry of another form is passed over without taking the reader out of its state, so that the
    // sections after the session still read; the person is told once.
    bool damaged = false;
    const auto expected = [&](std::string_view name) {
        if (r_.PendingName() == name) return true;
        damaged = true;
        r_.SkipElement();
        return false;
    };
    {
        XmlReadNode node(r_, "ProgramVariables");
        for (XmlNodeIterator it(r_); it.More(); it.Next()) {
            if (!expected("Program")) continue;
            XmlReadNode program(r_, "Program");
            int counter = -1;
            if (!r_.HasAttribute("Counter") || !program.ReadAttribute("Counter", counter)) damaged = true;
            script::Calculator::ListedVariables lists;
            for (XmlNodeIterator group(r_); group.More(); group.Next()) {
                const std::string element(r_.PendingName());
                if (element != "Assigned" && !expected("Used")) continue;
                std::vector<script::Calculator::ListedVariable>& list =
                    element == "Assigned" ? lists.assigned : lists.used;
                XmlReadNode open(r_, element);
                for (XmlNodeIterator v(r_); v.More(); v.Next()) {
                    if (!expected("Variable")) continue;
                    XmlReadNode entry(r_, "Variable");
                    if (!r_.HasAttribute("Name")) {
                        damaged = true;
                        continue;
                    }
                    script::Calculator::ListedVariable listed{NameAttribute()};
                    if (r_.HasAttribute("Own")) entry.ReadAttribute("Own", listed.own);
                    list.push_back(std::move(listed));
                }
            }
            kept[counter] = std::move(lists);
        }
    }
    if (!damaged && r_.Ok()) return;
    // The session is whole without them: each command lists what its text names until it runs.
    kept.clear();
    Tell("Error reading the variables of the commands: each lists what its text names until it runs again.");
}

void DocumentReader::ReadExperiment() {
    XmlReadNode node(r_, "Experiment");
    bool present = false;
    node.ReadAttribute("Present", present);
    if (!r_.Ok() || !present) return;
    auto design = std::make_unique<import::ExperimentDesign>();
    design->ReadXml(r_);
    if (r_.Ok()) s_.SetExperimentDesign(std::move(design));
}

void DocumentReader::ReadCurrentGroup(const char* element, bool rows) {
    XmlReadNode node(r_, element);
    const std::string name = NameAttribute();
    if (!r_.Ok()) return;
    script::VariableRecord* v = s_.FindVariable(name);
    if (v && v->Type()->IsSameType(script::GetType<Groups>()) && v->content.value)
        s_.GetTableInfo(rows)->SelectGroups(v);
}

} // namespace

namespace {

// The loading flag and the remapping of program numbers last only while a document is read: whatever way
// the reader leaves, runscript and the script lookups behave as outside a load again.
struct LoadingFlagReset {
    Session& session;
    ~LoadingFlagReset() { session.ClearIdRemap(); }
};

} // namespace

std::string ReadSessionXml(Session& session, XmlReader& reader, const std::string& file) {
    const ScopedSessionLookup lookup(session.QueryView());
    const LoadingFlagReset loading{session};
    std::string damaged;
    try {
        DocumentReader document(session, reader, file);
        document.Read();
        damaged = document.Damaged();
    } catch (...) {
        // Half a document is no session: sizes without storage, variables without their values. The
        // session goes back to a new one.
        session.Reset();
        session.SetIncompleteLoad(true);
        throw;
    }
    for (bool rows : {true, false}) {
        KSelection& selection = *session.GetSelection(rows);
        if (!selection.Query()) continue;
        try {
            selection.Reevaluate();
        } catch (const std::exception&) {
            // A query that no longer evaluates keeps the stored flags.
        }
    }
    session.SetSavedMark(session.ProgramCounter());
    session.MarkUnchanged();
    // Saved as it stands, the session would make the loss of what did not read permanent.
    if (!damaged.empty()) MarkSessionModified(session);
    return damaged;
}

// ---------------------------------------------------------------- files

bool SaveSessionDocument(Session& session, const std::filesystem::path& path, std::string* error,
                         const DocumentSectionWriter& sections) {
    return SaveSessionDocument(session, std::make_unique<FileByteSink>(path), path, error, sections);
}

bool SaveSessionDocument(Session& session, std::unique_ptr<ByteSink> sink, const std::filesystem::path& path,
                         std::string* error, const DocumentSectionWriter& sections) {
    const int mark = session.SavedMark();
    const std::uint64_t steps = session.ChangeMark();
    TextFileOutput file(std::move(sink));
    try {
        XmlWriter writer(file.Stream());
        {
            XmlWriteNode root(writer, "Tarvex");
            WriteSessionXml(session, writer);
            if (sections) sections(writer);
        }
    } catch (const std::exception& e) {
        session.SetSavedMark(mark);
        session.SetChangeMark(steps);
        if (error) *error = e.what();
        return false;
    }
    std::string reason;
    if (!file.Commit(&reason)) {
        // The old file stays, and so does the session's unsaved state.
        session.SetSavedMark(mark);
        session.SetChangeMark(steps);
        if (error) *error = ArgString(LoadResString(kStrSessionNotSaved)).Arg(path.string()).Arg(reason).Text();
        return false;
    }
    session.SetIncompleteLoad(false);
    return true;
}

DocumentLoadResult LoadSessionDocument(Session& session, const std::filesystem::path& path,
                                       const DocumentSectionReader& sections, ReadProgress* progress) {
    DocumentLoadResult result;
    TextFileInput file(path);
    if (!file.IsOpen()) {
        result.error = ArgString(LoadResString(kStrFileNotOpened)).Arg(path.string()).Text();
        return result;
    }
    if (progress) {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        progress->total = ec ? 0 : static_cast<std::uint64_t>(size);
        file.Observe(progress);
    }
    XmlReader reader(file.Stream());
    std::string damaged;
    try {
        XmlReadNode root(reader, "Tarvex");
        if (!root.Found() || !reader.Ok()) throw KError("Not a valid file format.");
        damaged = ReadSessionXml(session, reader, path.string());
        if (reader.Ok() && sections) sections(reader);
    } catch (const std::bad_alloc&) {
        result.error = ArgString(LoadResString(kStrSessionOutOfMemory)).Arg(path.string()).Text();
    } catch (const std::exception& e) {
        result.error = e.what();
    }
    if (progress && progress->cancel) {
        result.cancelled = true;
        if (result.error.empty()) result.error = "Loading was cancelled.";
    }
    if (result.error.empty() && !reader.Ok()) result.error = reader.ErrorText();
    if (result.error.empty() && !damaged.empty()) {
        result.error = damaged;
        result.partial = true;
    }
    result.ok = result.error.empty();
    session.SetIncompleteLoad(!result.ok);
    return result;
}

std::string KeptSettingsText(const Session& session) {
    std::ostringstream text;
    {
        XmlWriter writer(text);
        WriteSettings(writer, session);
        for (const bool rows : {true, false})
            if (const KTableInfo* table = session.GetTableInfoConst(rows)) {
                XmlWriteNode popup(writer, "Popup");
                popup.WriteText(table->PopupTemplate());
            }
    }
    return text.str();
}

bool IsSessionModified(const Session& session) {
    return session.IncompleteLoad() || session.HasProgramsAfterMark() || session.StepsChangedSinceMark();
}

void MarkSessionModified(Session& session) {
    session.SetIncompleteLoad(true);
}

} // namespace session
