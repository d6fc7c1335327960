// The import run: definitions, pre- and postscripts, the source read into a stage, and the stage taken
// into the session once it is complete.
#include "import/engine/import_design.h"

#include <memory>
#include <sstream>

#include "foundation/arg_string.h"
#include "foundation/row_column_words.h"
#include "import/engine/annotation_file.h"
#include "import/engine/database_file_source.h"
#include "import/engine/definition_texts.h"
#include "import/engine/header_script.h"
#include "import/engine/import_stage.h"
#include "import/engine/local_file.h"
#include "import/engine/merged_file_source.h"
#include "import/engine/odbc_source.h"
#include "import/engine/text_file_source.h"
#include "import/file_names.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/core/scope.h"
#include "script/core/type_registry.h"
#include "script/runtime/tvql_internal_odbc.h"
#include "session/calculation_cancelled.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"

using session::CalculationCancelled;
using session::Groups;
using session::KLayerAccess;
using session::KSubsetAccess;
using session::KTableInfo;
using session::LayerData;
using session::Session;
using session::SubsetIndexSet;

namespace import {

namespace {

constexpr int kUniqueAttempts = 20;

// The session's LAYER variable of the name; none when the name is free or taken by another type.
script::VariableRecord* FindLayerVariable(Session& session, const std::string& name) {
    script::VariableRecord* v = session.FindVariable(name);
    return v && v->Type()->IsSameType(script::GetType<KLayerAccess>()) ? v : nullptr;
}

// Every SessionVar of the design as a string variable, overwritten when one of that name is a string.
void SetSessionVariables(Session& session, const ExperimentDesign& design) {
    const script::KType* text = script::GetType<std::string>();
    for (const auto& [name, value] : design.SessionVars) {
        script::VariableRecord* v = session.FindVariable(name);
        if (!v || !v->Type()->IsSameType(text)) v = CreateUniqueVariable(session, text, name);
        *static_cast<std::string*>(v->Value()) = value;
    }
}

void Allow(const OutsideActionCheck& allow, Session& session, const std::string& action) {
    if (allow) allow(session, action);
}

std::string RunScriptAction(const std::string& name) {
    return ArgString(LoadResString(kStrTrustImportScript)).Arg(name).Text();
}

std::string LoadScript(const ScriptTextLoader& loadScript, const std::string& name, Session& session) {
    if (!loadScript) throw KError("Unable to find the script \"" + name + "\".");
    return loadScript(name, session);
}

// A script file's text run as a program in the context of the running one.
void RunScript(Session& session, const std::string& name, const std::string& commandLine,
               const ProgressLink& progress, const ScriptTextLoader& loadScript) {
    const std::string text = LoadScript(loadScript, name, session);
    script::KProgram program = session.NewProgramForCurrent(name, commandLine, false);
    program.SetSource(text);
    program.Run(progress);
}

// Grows to n entries and gives them all to the index set.
void TakeAll(SubsetIndexSet& set, std::uint32_t n) {
    set.InitAll(n);
}

// The field that keys a staged table once the source has read it: sources that name key fields put them
// first; a merged file's format may name the fields that hold unique keys, and a reimport keeps the
// session's choice unless the session was empty. -1 for none.
int StageKeyField(const ImportStage& stage, const Format& format, bool rows) {
    if (stage.HasKeyFieldNames()) return 0;
    const bool fresh = !stage.IsReimport() || (stage.SessionRows() == 0 && stage.SessionColumns() == 0);
    if (fresh) return rows ? format.ReadGeneKey : format.ReadArrayKey;
    return stage.SessionKeyField(rows);
}

// The key fields of the staged tables, checked before the session changes so that a repeated key fails
// with the session as it was. A repeated key names `file`, the source's one file, when there is one.
void ChooseStageKeys(ImportStage& stage, const Format& format, const std::string& file) {
    for (bool axis : {true, false}) {
        try {
            stage.Table(axis).SetKeyField(StageKeyField(stage, format, axis));
        } catch (const KError& e) {
            // A key that repeats is the file's: the one file that holds it is named.
            if (file.empty()) throw;
            std::string text = e.what();
            if (!text.empty() && text.back() == '\n') text.pop_back();
            throw KError(NamingFile(std::move(text), file));
        }
    }
}

// The stage taken into the session: tables, keys, layers, the complete set and the current entries.
void Commit(Session& session, ImportStage& stage, const ExperimentDesign& design, bool prepare) {
    const std::uint32_t rows = stage.Rows();
    const std::uint32_t columns = stage.Columns();
    KTableInfo& rowTable = *session.GetTableInfo(true);
    KTableInfo& columnTable = *session.GetTableInfo(false);
    // Both sizes before either table changes.
    KTableInfo::CheckEntryCount(rows);
    KTableInfo::CheckEntryCount(columns);
    if (prepare) {
        session.Create(rows, columns, RowWord(true), ColumnWord(true));
    } else {
        if (columns > columnTable.Count()) session.ResizeColumns(columns);
        if (rows > rowTable.Count()) session.ResizeRows(rows);
    }
    // The column table keeps times when the design has them; the row table never does.
    stage.Table(false).SetHasTimes(design.IsTime || columnTable.HasTimes());
    stage.Table(true).SetHasTimes(false);
    rowTable.CopyFields(stage.Table(true));
    columnTable.CopyFields(stage.Table(false));
    if (prepare) {
        rowTable.SetHasTimes(false);
        columnTable.SetHasTimes(design.IsTime);
    }
    if (stage.HasKeyFieldNames()) {
        rowTable.SetKeyField(0);
        columnTable.SetKeyField(0);
    } else {
        rowTable.ResetKey();
        columnTable.ResetKey();
    }

    for (StagedLayer& staged : stage.Layers()) {
        script::VariableRecord* v = stage.IsReimport() ? FindLayerVariable(session, staged.name) : nullptr;
        if (v) {
            KLayerAccess& access = *static_cast<KLayerAccess*>(v->Value());
            access.GetData().Swap(staged.data);
        } else {
            v = CreateUniqueVariable(session, script::GetType<KLayerAccess>(), staged.name);
            v->comment = staged.description;
            v->hiddenComment = staged.information;
            session.InstallLayer(*v).GetData().Swap(staged.data);
        }
        v->comment = staged.description;
        v->hiddenComment = staged.information;
    }

    if (KSubsetAccess* complete = session.CompleteSet()) {
        TakeAll(complete->GetSubsetUnchecked().Rows(), rowTable.Count());
        TakeAll(complete->GetSubsetUnchecked().Columns(), columnTable.Count());
    }
    if (const auto& current = stage.CurrentEntries(); current && rows > 0 && columns > 0)
        session.SetCurrentEntries(static_cast<int>(current->first), static_cast<int>(current->second));
}

// Reimport: every grouping covers its table and holds no groups.
void ClearGroupings(Session& session) {
    std::vector<script::VariableRecord*> groupings;
    session.ListVariables(script::GetType<Groups>(), groupings);
    for (script::VariableRecord* v : groupings) {
        Groups& groups = *static_cast<Groups*>(v->Value());
        groups.SetEntryCount(session.GetTableInfo(groups.isRow)->Count());
        groups.Clear();
    }
}

// The pairings of every subset are made again from the raised version.
void RaiseSubsetVersions(Session& session) {
    for (const KSubsetAccess& subset : session.Subsets()) {
        script::VariableRecord* v = subset.GetSubsetUnchecked().GetVariable();
        if (!v) continue;
        if (script::VariableInfo* info = session.GetVarInfo(v)) info->version.fetch_add(1);
    }
}

} // namespace

script::VariableRecord* CreateUniqueVariable(Session& session, const script::KType* type,
                                             const std::string& name) {
    for (int attempt = 0; attempt < kUniqueAttempts; ++attempt) {
        const std::string candidate = attempt == 0 ? name : name + "(" + std::to_string(attempt) + ")";
        if (session.FindVariable(candidate)) continue;
        try {
            if (script::VariableRecord* v = session.CreateVariable(type, candidate)) return v;
        } catch (const KDuplicateName&) {
        }
    }
    throw KDuplicateName(name);
}

int RunHeaderScript(std::vector<std::string>& titles, const std::string& dataFile,
                    const std::string& scriptName, Session& session, const ProgressLink& progress,
                    const ScriptTextLoader& loadScript) {
    const std::string text = LoadScript(loadScript, scriptName, session);
    script::KProgram program = session.NewProgramForCurrent(scriptName, dataFile, false);
    program.SetSource(text);
    program.Run(progress);
    const script::KObject* result = program.GetResultValue();
    if (!result || !result->value) script::ThrowUndefinedReference();
    std::string answer;
    if (result->type->IsSameType(script::GetType<std::string>())) {
        answer = *static_cast<const std::string*>(result->value);
    } else {
        // Another type breaks the protocol; its printed form shows the writer of the script what came back.
        std::ostringstream printed;
        result->type->PrintValue(printed, result->value);
        throw KError(NamingFile(HeaderScriptError(scriptName, printed.str()), dataFile));
    }
    try {
        return ParseHeaderScriptResult(scriptName, answer, titles);
    } catch (const KError&) {
        // The script ran for one data file of many: its answer is refused with that file named.
        throw KError(NamingFile(HeaderScriptError(scriptName, answer), dataFile));
    }
}

void ReadSessionAnnotationFile(Session& session, const std::string& file, const std::string& keyTitle,
                               int keyField, const ProgressLink& progress) {
    ReadAnnotationFile(*session.GetTableInfo(true), file, keyTitle, std::string(), keyField, progress);
}

void ImportDesign(Session& session, const ExperimentDesign& design, bool reimport,
                  const ProgressLink& progress, const ScriptTextLoader& loadScript,
                  const OutsideActionCheck& allow) {
    if (!reimport && session.SessionVariable()) {
        // An imported session does nothing at a later Import (its recalculation meets its own call again).
        // A session that was created, not imported, would take nothing in without a word: that is told.
        if (!session.ExperimentDesign() && !session.IsLoading())
            throw KError("This session was created without an import, and Import reads only into a session "
                         "not created yet: Reimport reads the experiment into this one.");
        return;
    }

    // The session's design becomes a copy of the given one; a cancelled run puts the old one back.
    std::unique_ptr<ExperimentDesign> previous =
        session.ExperimentDesign() ? std::make_unique<ExperimentDesign>(*session.ExperimentDesign())
                                   : nullptr;
    session.SetExperimentDesign(std::make_unique<ExperimentDesign>(design));
    ExperimentDesign* current = session.ExperimentDesign();
    Format format = current->GetFormat();
    std::unique_ptr<Mapping> mapping;
    if (Mapping* m = current->GetMapping()) mapping = std::make_unique<Mapping>(*m);

    // Session variables: before a prescript, which may read them; otherwise with the rest of the data.
    bool variablesSet = false;
    bool scripted = false;
    if (!format.PreScript.empty()) {
        SetSessionVariables(session, *current);
        variablesSet = true;
        scripted = format.Source == SourceKind::Script && format.DefaultName.empty();
        Allow(allow, session, RunScriptAction(format.PreScript));
        progress.SetStatusText("Evaluating prescript " + FileTitle(format.PreScript));
        const std::string text = LoadScript(loadScript, format.PreScript, session);
        const std::string designXml = XmlText(*current);
        if (scripted && !session.SessionVariable())
            session.RecordCreation(session::kNewSessionName, 0, 0, RowWord(false), ColumnWord(false), false);
        script::KProgram program = session.NewProgramForCurrent(format.PreScript, designXml, false);
        program.SetSource(text);
        program.Run(progress);
        if (format.Source == SourceKind::Script && HasExtension(format.DefaultName, "XPS")) {
            auto written = std::make_unique<ExperimentDesign>();
            if (!ReadExperimentFile(LocalFile(format.DefaultName), *written))
                throw ImportError("Error opening experiment file " + format.DefaultName +
                                  " which should be generated by the script " + format.PreScript);
            written->OrginalExperiment = designXml;
            Allow(allow, session,
                  ArgString(LoadResString(kStrTrustWriteFile)).Arg(format.DefaultName).Text());
            std::string error;
            if (!WriteExperimentFile(LocalFile(format.DefaultName), *written, &error)) throw KError(error);
            session.SetExperimentDesign(std::move(written));
            current = session.ExperimentDesign();
            format = current->GetFormat();
            mapping.reset();
            if (Mapping* m = current->GetMapping()) mapping = std::make_unique<Mapping>(*m);
            SetSessionVariables(session, *current);
        }
    }
    const bool prepare = !reimport && !scripted && !session.SessionVariable();
    const bool readsSource = format.Source != SourceKind::Script;

    // The source, read into a stage of its own.
    ImportStage stage(!prepare, progress);
    if (!prepare) stage.StartFrom(*session.GetTableInfo(true), *session.GetTableInfo(false));
    stage.SetLayerLookup([&session](const std::string& name) -> const LayerData* {
        script::VariableRecord* v = FindLayerVariable(session, name);
        return v ? &static_cast<KLayerAccess*>(v->Value())->GetData() : nullptr;
    });
    stage.SetHeaderScriptRunner(
        [&](const std::string& script, const std::string& file, std::vector<std::string>& t) {
            Allow(allow, session, RunScriptAction(script));
            return RunHeaderScript(t, file, script, session, progress, loadScript);
        });
    try {
        if (readsSource) {
            if (format.Source == SourceKind::Database) {
                // The person sees where the connection goes, never its password.
                Allow(allow, session,
                      ArgString(LoadResString(kStrTrustDatabaseConnection))
                          .Arg(quon::Tvql_internal_odbc::MaskPassword(format.Connection))
                          .Text());
                ReadOdbcDatabase(stage, format, mapping.get(), *current);
            } else if (format.FileType == FileKind::Merged)
                ReadMergedFile(stage, format, *current);
            else if (format.FileType == FileKind::DatabaseFile)
                ReadDatabaseFile(stage, format, mapping.get(), *current);
            else
                ReadTextFiles(stage, format, mapping.get(), *current);
        }
        const bool annotate = !current->GeneKey.empty() && !current->GeneAnnotFile.empty();
        if (annotate && stage.IsSized() && !stage.Cancelled() && stage.Table(true).GetFieldCount() > 0) {
            const AnnotationOutcome annotated =
                ReadAnnotationFile(stage.Table(true), current->GeneAnnotFile, current->GeneKey,
                                   current->SpotKey, 0, progress, StageKeyField(stage, format, true));
            if (annotated.stopped) stage.KeepGoing();
            if (std::string note = AnnotationNote(annotated); !note.empty()) stage.Note(std::move(note));
        }
        if (stage.Cancelled()) throw CalculationCancelled();
        if (stage.IsSized()) {
            stage.TakeSessionOrder();
            const bool oneFile =
                readsSource && format.Source != SourceKind::Database && format.FileType == FileKind::Merged;
            ChooseStageKeys(stage, format, oneFile ? current->Filename : std::string());
        }
    } catch (...) {
        if (!variablesSet) session.SetExperimentDesign(std::move(previous));
        throw;
    }

    // Complete: into the session.
    if (!variablesSet) SetSessionVariables(session, *current);
    if (prepare) {
        // A name of blanks alone is no name, which no session document could read back.
        if (script::TrimBlanks(current->Name).empty()) current->Name = format.Name;
        std::string name = current->Name;
        for (int attempt = 1; session.FindVariable(name) && attempt < kUniqueAttempts; ++attempt)
            name = current->Name + "(" + std::to_string(attempt) + ")";
        if (session.FindVariable(name)) throw KDuplicateName(current->Name);
        session.RecordCreation(name, stage.Rows(), stage.Columns(), RowWord(false), ColumnWord(false), false);
    }
    if (stage.IsSized()) Commit(session, stage, *current, prepare);
    if (reimport) ClearGroupings(session);
    RaiseSubsetVersions(session);
    std::vector<std::string> notes = stage.Notes();
    if (!stage.IsSized() && !current->GeneKey.empty() && !current->GeneAnnotFile.empty() &&
        session.GetTableInfo(true)->GetFieldCount() > 0)
        if (std::string note =
                AnnotationNote(ReadAnnotationFile(*session.GetTableInfo(true), current->GeneAnnotFile,
                                                  current->GeneKey, current->SpotKey, 0, progress));
            !note.empty())
            notes.push_back(std::move(note));
    if (!format.PostScript.empty() && format.Source != SourceKind::Script) {
        Allow(allow, session, RunScriptAction(format.PostScript));
        RunScript(session, format.PostScript, "", progress, loadScript);
    }
    // What the source passed over or made of repeats, and what the annotation matched, is told once, now
    // that the data is in.
    if (!notes.empty()) {
        std::string text;
        for (const std::string& note : notes)
            text += (text.empty() ? "" : "\n\n") + note;
        session.ShowMessage(ArgMessageBox(std::move(text), message_box::Ok | message_box::IconWarning));
    }
}

} // namespace import
