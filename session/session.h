// The session: the one open data set, a calculator whose variables hold the layers, subsets, tables,
// groupings, selections and profiles, with its undo manager and the store of analysis results.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "query/query_session.h"
#include "script/core/calculator.h"
#include "session/action_manager.h"
#include "session/calculation_session.h"
#include "session/curve_list.h"
#include "session/layer.h"
#include "session/program_results.h"
#include "session/subset.h"
#include "session/table_info.h"

namespace import {
class ExperimentDesign;
} // namespace import

namespace session {

class KResultPart;
class KSelection;
class Groups;
struct UpdateMessage;

class Session;

// An entry of the session's list of subsets: a variable and the subset it holds.
struct SubsetEntry {
    script::VariableRecord* variable;
    const KSubsetAccess* subset;
};

// The name of the session that New Session, the runner and an import's script make.
inline constexpr const char* kNewSessionName = "Tarvex Session";

// What readers and queries see of a session: its entry counts, variables and programs.
class SessionQueryView : public QuerySession {
public:
    explicit SessionQueryView(Session& session) : session_(&session) {}
    std::uint32_t EntryCount(bool rows) const override;
    script::VariableRecord* FindVariable(std::string_view name) const override;
    bool FindProgram(int counter, script::KProgram& program) const override;
    script::KProgram NewProgram() const override;

private:
    Session* session_;
};

// Used on the main thread, and by the one worker of a background calculation while the main thread
// leaves the session alone (the running flag and the program numbers are the calculator's atomics).
class Session : public script::Calculator,
                public ActionManager,
                public CalculationSession,
                public SubsetHost {
public:
    // The tables, the modes and the registered functions; no variables until RecordCreation.
    Session();
    ~Session() override;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // ---- Reading interface
    // A QUERY variable reads its "Query" element, a SUBSET variable its subset; others are passed over.
    void LoadSelection(XmlReader& reader, script::VariableRecord& variable) override;
    int RowCount() const override;
    int ColumnCount() const override;
    KSubsetAccess* CompleteSet() override;
    // The variable made to hold the complete set; what it holds may since be another subset.
    script::VariableRecord* CompleteSetVariable() const { return completeSet_; }
    KLayerAccess* CurrentLayer() override;
    KSubsetAccess* CurrentSubset() override;
    Groups* GetCurrentGroups(bool rows) override;
    KSelection* GetSelection(bool rows) override;
    KTableInfo* GetTableInfo(bool rows) override { return rows ? &rowTable_ : &columnTable_; }
    const Groups* GetCurrentGroupsConst(bool rows) const override;
    const KSelection* GetSelectionConst(bool rows) const override;
    const KTableInfo* GetTableInfoConst(bool rows) const override {
        return rows ? &rowTable_ : &columnTable_;
    }
    // The named profiles of the rows or the columns.
    CurveList* DirectionSettings(bool rows) override { return &NamedCurves(rows); }
    CurveList& NamedCurves(bool rows) { return rows ? rowNamedCurves_ : columnNamedCurves_; }

    // ---- Programs
    // Runs a program that must not assign variables (a profile); string 151 and false when it would.
    bool RunTransientProgram(script::KProgram& program) override { return RunProfileProgram(program); }
    bool RunProfileProgram(script::KProgram& program);
    // Runs the program and raises the change counters of what it assigned. A failure goes to the syntax
    // stream, the handle becomes an empty program and the result is false.
    bool RunProgramNow(script::KProgram& program) override { return RunProgram(program); }
    bool RunProgram(script::KProgram& program);
    // Notes the contents of every layer whose note is not of its present state; called before a command
    // runs, so that its end tells the layers it changed from those it only read.
    void NoteLayerContents();
    // What follows a command once it is the session's program (a command of the frame, the runner's
    // script, the editor's debugged script): the layers it changed, what it wrote through its own
    // variables and what a script assigned count as changed, and the histograms are counted, so that the
    // windows and a save hold them as a recalculation of the command (its redo) leaves them. A layer that
    // was not noted counts as changed when the command names it.
    void CommandRan(const script::KProgram& program);
    // The layer or subset variable whose handle the variable holds or refers to.
    script::VariableRecord* HeldVariable(const script::VariableRecord& variable) const override;
    // The session's variables a program may write when it runs, each once: those it assigns, those its own
    // variables hold, and every layer for a reference to a layer that it binds only as it runs.
    std::vector<script::VariableRecord*> VariablesWrittenBy(const script::KProgram& program) const;
    // One "AverageRow" ("AverageCol") call over the selected entries of the subset, run as a profile;
    // string 154 and an empty program when nothing is selected.
    void RunForSelectedEntries(script::KProgram& program, script::VariableRecord& layer,
                               script::VariableRecord& subset, bool rows) override {
        MakeAverageProgram(program, layer, subset, rows);
    }
    void MakeAverageProgram(script::KProgram& program, script::VariableRecord& layer,
                            script::VariableRecord& subset, bool rows);
    // One "Row" ("Column") program per selected entry, appended and run as profiles.
    void RunForEachSelectedEntry(std::vector<script::KProgram>& programs, script::VariableRecord& layer,
                                 script::VariableRecord& subset, bool rows) override {
        MakeEntryPrograms(programs, layer, subset, rows);
    }
    void MakeEntryPrograms(std::vector<script::KProgram>& programs, script::VariableRecord& layer,
                           script::VariableRecord& subset, bool rows);
    // Orders the subset's rows or columns by the program's VECTOR and records the arrangement (as an
    // implicit action when asked). String 173 and false for a program of another result type.
    bool InstallProfileProgram(script::VariableRecord& subset, script::KProgram& program, bool rows,
                               bool implicit) override {
        return ArrangeSubset(subset, program, rows, implicit);
    }
    // The subset's views hear of the new order, and whether it is a dendrogram's (IsTreeOrder).
    bool ArrangeSubset(script::VariableRecord& subset, script::KProgram& program, bool rows, bool implicit);
    // Whether an arrangement stores its program in the session; off unless set.
    void SetArrangementProgramsStored(bool on) { storeArrangementPrograms_ = on; }
    bool ArrangementProgramsStored() const { return storeArrangementPrograms_; }
    // A "RowSetSel" ("ColSetSel") program over the selection's query; an empty program without a query.
    script::KProgram MakeSelectProgram(bool rows);
    // The number of the next stored profile's proposed name: from 0, one up at each proposal. It belongs to
    // the frame, whose one session this is for the frame's whole life, so no reset takes it back.
    unsigned NextProfileNumber() { return profileNumber_++; }

    // ---- Profiles of displayed curves. A stored curve keeps its program in the session and is skipped.
    void DeleteCurveProgram(CurveItem& curve, ActionList& actions) override;
    void DeleteCurvePrograms(const std::vector<CurveItem*>& curves, ActionList& actions) override;
    void AddCurveProgram(CurveItem& curve, ActionList& actions) override;
    void AddCurvePrograms(const std::vector<CurveItem*>& curves, ActionList& actions) override;

    // ---- Variables
    void RecordAction(ActionPtr action) override { Record(std::move(action)); }
    // A grouping: its callbacks, and the collection's link to its variable.
    void InstallVariable(script::VariableRecord& variable) override;
    // A layer: its number, storage of the session's size and a pairing with every subset.
    KLayerAccess& InstallLayer(script::VariableRecord& variable);
    // A subset: its number and a pairing with every layer.
    KSubsetAccess& InstallSubset(script::VariableRecord& variable);
    // Takes a new variable into the session by its type: layers, subsets and groupings are installed,
    // any other keeps the plain release callback.
    void InstallByType(script::VariableRecord& variable);
    void ReleaseLayer(script::VariableRecord& variable);
    void ReleaseSubset(script::VariableRecord& variable);
    void ReleaseCurve(script::VariableRecord& variable);
    // Gives back the named profiles that the release of the profile variable took (the undo of its
    // removal), each at its place in its list.
    void RestoreCurve(script::VariableRecord& variable);
    // Takes a displayed profile over as the VECTOR variable `name` (text after the first "|" is its
    // comment) and records one undoable step; gives the named profile.
    CurveItem* InstallCurve(const std::string& name, CurveItem& curve, bool rows);
    void RemoveNamedCurvesUsing(bool rows, const script::VariableRecord& variable);
    // Removes the variables with the programs that make them, records the step in `actions` and gives
    // up each removed variable; the names become those that were released.
    void DeleteVariables(std::vector<std::string>& names, ActionList& actions);
    // A session never locks variables.
    void SetVariableLocked(script::VariableRecord&, bool) override {}
    void SetCurrentLayer(script::VariableRecord* variable) override { currentLayer_ = variable; }
    void SetCurrentSubset(script::VariableRecord* variable) override { currentSubset_ = variable; }
    script::VariableRecord* CurrentLayerVariable() const { return currentLayer_; }
    script::VariableRecord* CurrentSubsetVariable() const { return currentSubset_; }
    script::VariableRecord* SessionVariable() const { return sessionVariable_; }

    // The current row and column entry (-1 for none). Setting an entry beyond its table raises
    // std::out_of_range and changes nothing.
    void SetCurrentEntries(int row, int column);
    int CurrentRow() const { return currentRow_; }
    int CurrentColumn() const { return currentColumn_; }

    // ---- Life
    // The body of "CreateSession": both tables get their entry counts (their selections and groups
    // follow) and the words as their names.
    void Create(std::uint32_t rows, std::uint32_t columns, const std::string& rowWord,
                const std::string& columnWord);
    void SetKeyFields(int rowKey, int columnKey);
    // Grows the table and every layer; in mode 2 the complete set follows at once.
    void ResizeColumns(std::uint32_t count);
    void ResizeRows(std::uint32_t count);
    // The reserved variables: "_row", "_col", the session variable, "Complete set" and the tables'
    // variables, with their programs when `record` is set (the tables' in every case).
    void RecordCreation(const std::string& name, std::uint32_t rows, std::uint32_t columns,
                        const std::string& rowWord, const std::string& columnWord, bool record);
    void CreateTableVariables(const std::string& word, bool rows, std::uint32_t count, bool record);
    // The other spelling of the table's variables (plural for singular and back) finds them too.
    void AliasTableVariables(bool rows);
    // Back to a new session: no variables, programs, layers, subsets or undo steps.
    void Reset();

    // The script codes of the session; an existing name keeps its text and gives false.
    bool AddScriptCode(const std::string& name, const std::string& code);
    // A stored script code replaces the text of its name.
    void SetScriptCode(const std::string& name, const std::string& code) { scriptCodes_[name] = code; }
    const std::map<std::string, std::string>& ScriptCodes() const { return scriptCodes_; }
    import::ExperimentDesign* ExperimentDesign() const;
    void SetExperimentDesign(std::unique_ptr<import::ExperimentDesign> design);

    // Kinds of variable types for icons: 0 LAYER, 1 SUBSET, 2 other, 3 SESSION, 4 TABLE, 5 VECTOR,
    // 6 GROUP, 7 types of registration class 2.
    static int VariableKind(const script::KType* type);

    // ---- Layers and subsets
    const std::vector<std::shared_ptr<KLayerAccessImpl>>& Layers() const { return layers_; }
    const std::vector<KSubsetAccess>& Subsets() const { return subsets_; }
    // The subsets by the variables that hold them, as a script lists them and the document stores them:
    // each subset in the session's order under each variable that holds it, its own first; a subset no
    // variable holds is not listed, and neither are internal variables.
    std::vector<SubsetEntry> ListedSubsets() const;
    void SubsetPassed(Subset& subset) override;
    // Hands the message to every window of every subset (ViewRegistry::Dispatch), subsets in order.
    void BroadcastUpdate(const UpdateMessage& message);
    // Calls the operation with `rows` on every window of every subset, subsets in the session's order.
    void BroadcastUpdate(void (Updateable::*operation)(bool), bool rows) const;
    void BroadcastUpdate(void (Updateable::*operation)()) const;
    // Tells every window of every subset that the variable now has its record's name.
    void BroadcastRename(const script::VariableRecord& variable, const std::string& oldName) const;
    // Every pairing's histogram, subset by subset.
    void RecalculateHistograms(const ProgressLink& progress);
    void AfterRecalc(const ProgressLink& context) override;
    // A starting value given back holds the entries of its time: everything kept per entry takes the
    // entries the tables hold now.
    void InitialValuesRestored(const script::DependencyList& list) override;
    // Every layer to the shape of the tables, the pairs inside both keeping their places; the fields, times,
    // selections and default groups of both tables to their entries, the later ones as adding them gives.
    void FitToTables();

    // ---- Results
    int ResultsMode() const { return IsInitialisationPhase() ? initResultsMode_ : resultsMode_; }
    void SetInitResultsMode(int mode) { initResultsMode_ = mode; }
    int GetInitResultsMode() const { return initResultsMode_; }
    // Set when a document could not be read completely: the session is not a copy of its file.
    void SetIncompleteLoad(bool on) { incompleteLoad_ = on; }
    bool IncompleteLoad() const { return incompleteLoad_; }
    void SetSaveMode(int mode) { saveMode_ = mode; }
    bool CalculateResult(KResultPart& part, bool wanted, const ProgressLink& progress);
    void AddProgramResult(KResultPart& part);
    std::shared_ptr<KLayerAccessImpl> FindLayerWithResult(const Subset& subset, int typeId, bool rows) const;
    // Outside mode 2: marks out of date the programs that produced the part and what depends on them;
    // true when one was marked.
    bool InvalidateResult(const KResultPart& part);

    // ---- Calculation interface
    std::atomic<bool>& CalculationRunningFlag() override { return *RunningFlag(); }
    int RunningProgramId() const override { return RunningProgram(); }
    void SetFailedProgramId(int id) override { SetFailedProgram(id); }
    int GetRecalcMode() const override { return Calculator::GetRecalcMode(); }
    void SetRecalcMode(int mode) override { Calculator::SetRecalcMode(mode); }
    int GetResultsModeSetting() const override { return resultsMode_; }
    void SetResultsModeSetting(int mode) override { resultsMode_ = mode; }
    int GetSaveMode() const override { return saveMode_; }
    void RecalcProgramStack(script::RecalcProgress& steps,
                            const std::vector<script::KProgram>& programs) override {
        Recalc(steps, programs);
    }
    ProgramResults& GetProgramResults() override { return programResults_; }

    // Shows a message through the question interface.
    int ShowMessage(const ArgMessageBox& message) override;
    // The session as readers and queries see it.
    const SessionQueryView& QueryView() const { return queryView_; }

private:
    // A layer or subset given back (the undo of its removal) takes the number it had when it was given
    // up, and so its place in the session's order; any other takes the next number.
    std::uint32_t LayerNumberFor(const script::VariableRecord& variable);
    std::int32_t SubsetNumberFor(const script::VariableRecord& variable);
    void PairWithEverySubset(KLayerAccessImpl& layer, script::VariableRecord& layerVariable);
    void PairWithEveryLayer(Subset& subset, script::VariableRecord& subsetVariable);
    void RemovePairings(script::VariableRecord& layerVariable);
    // The variable's value no longer belongs to it: the session owns it (tables, groups, selections and
    // the session itself), so it must not be freed with the variable.
    void Borrow(script::VariableRecord& variable, void* value);
    void ReturnBorrowed();
    void InsertConstructionProgram(const std::string& function, const std::vector<std::string>& variables);
    // Drops the programs that subsets keep inside them (order programs, profiles), of every subset
    // installed since the last reset that still lives.
    void DropSubsetPrograms();
    std::string EntryKey(bool rows, std::uint32_t entry) const;
    std::vector<std::uint32_t> SelectedEntries(script::VariableRecord& subset, bool rows) const;

    // Registers the value types before the tables are made, so that they get their selections and groups.
    struct SessionTypes {
        SessionTypes();
    };
    SessionTypes types_;
    int layerCounter_ = 0;
    int subsetCounter_ = 0;
    std::vector<std::shared_ptr<KLayerAccessImpl>> layers_;
    std::vector<KSubsetAccess> subsets_;
    // The numbers of the layers and subsets given up since the last reset, by their (hidden) variables.
    std::map<const script::VariableRecord*, std::uint32_t> givenUpLayers_;
    std::map<const script::VariableRecord*, std::int32_t> givenUpSubsets_;
    // The named profiles a profile variable's release took, by the variable, each with its list and place.
    struct GivenUpCurve {
        bool rows;
        std::size_t place;
        CurveItem item;
    };
    std::map<const script::VariableRecord*, std::vector<GivenUpCurve>> givenUpCurves_;
    // Every subset installed since the last reset, also those that left the session since.
    std::vector<std::weak_ptr<SubsetAccessImpl>> installedSubsets_;
    std::size_t installedPruneAt_ = 64;
    script::VariableRecord* currentLayer_ = nullptr;
    script::VariableRecord* currentSubset_ = nullptr;
    script::VariableRecord* completeSet_ = nullptr;
    KTableInfo rowTable_;
    KTableInfo columnTable_;
    script::VariableRecord* sessionVariable_ = nullptr;
    int saveMode_ = 2;
    int resultsMode_ = 0;
    int initResultsMode_ = 2;
    CurveList rowNamedCurves_;
    CurveList columnNamedCurves_;
    ProgramResults programResults_;
    std::map<std::string, std::string> scriptCodes_;
    std::unique_ptr<import::ExperimentDesign> experimentDesign_;
    std::vector<script::VariableRecord*> borrowed_;
    int currentRow_ = -1;
    int currentColumn_ = -1;
    bool storeArrangementPrograms_ = false;
    bool incompleteLoad_ = false;
    unsigned profileNumber_ = 0;
    SessionQueryView queryView_{*this};
};

// Whether an order program is a dendrogram's leaf order ("RowDendrogramToVec(...)" or the column form), the
// order the data-matrix window shows beside its tree.
bool IsTreeOrder(const script::KProgram& program);

// Fills the session's function tables: the built-in scope and the user scope. The program installs the
// built-in library's registration at start-up; without it a session gets the script core's operators,
// logic and functor functions and the query functions.
void RegisterSessionFunctions(Session& session);
using SessionFunctionRegistration = void (*)(Session& session);
// Installs the registration every session made afterwards runs (null restores the core set).
void SetSessionFunctionRegistration(SessionFunctionRegistration registration);
// The query functions sit above the session: their target installs them for the core set
// (RegisterQueryType does).
using SessionQueryFunctions = void (*)(script::FunctionTable& table, SessionReader* session);
void InstallSessionQueryFunctions(SessionQueryFunctions functions);

} // namespace session
