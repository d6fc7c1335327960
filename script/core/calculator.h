// The calculator: the interface chain LoadHelper > SessionReader > SessionChanger > Calculator through which
// script functions reach the session, and the holder of variables, function tables and numbered programs
// that recalculates out-of-date programs in the order of their data dependencies.
#pragma once

#include <atomic>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "script/core/dependency_list.h"
#include "script/core/function_table.h"
#include "script/core/program.h"
#include "script/core/scope.h"
#include "script/core/variable_info.h"

class XmlReader;
class XmlWriter;
class ProgressLink;
class CalculationInterfaceBase;
class ArgMessageBox;

// Session types that the session's operations hand out; the calculator never looks inside them.
namespace session {
class KLayerAccess;
class KSubsetAccess;
class Groups;
class KSelection;
class KTableInfo;
class CurveList;
class CurveItem;
class ActionImpl;
} // namespace session

namespace script {

class CustomFunction;
class Calculator;

using ProgramStack = std::vector<KProgram>;

// What reading a session needs of it.
class LoadHelper {
public:
    virtual ~LoadHelper() = default;
    // Reads the stored contents of a selection or group variable.
    virtual void LoadSelection(XmlReader& reader, VariableRecord& variable) = 0;
};

} // namespace script

// The read interface of the session for script functions. The defaults of the session's own operations do
// nothing and give nothing; the session overrides them.
class SessionReader : public script::LoadHelper {
public:
    virtual script::VariableRecord* FindVariable(std::string_view name) const = 0;
    // A new empty program with the next program number; not stored.
    virtual script::KProgram NewProgram(const script::KType* expected = nullptr) = 0;
    // Builds into `program` one call over the selected entries of the subset's rows or columns and runs it.
    virtual void RunForSelectedEntries(script::KProgram& program, script::VariableRecord& layer,
                                       script::VariableRecord& subset, bool rows) {
        (void)program, (void)layer, (void)subset, (void)rows;
    }
    // Runs once, without storing, a program that assigns no variable; false when refused or failed.
    virtual bool RunTransientProgram(script::KProgram& program) {
        (void)program;
        return false;
    }
    // Set while a recalculation may go on.
    virtual std::atomic<bool>* RunningFlag() = 0;
    // Programs of a file being read are numbered through the id remap.
    virtual bool IsLoading() const = 0;
    virtual int RowCount() const = 0;
    virtual int ColumnCount() const = 0;
    virtual session::KSubsetAccess* CompleteSet() { return nullptr; }
    virtual session::KLayerAccess* CurrentLayer() { return nullptr; }
    virtual session::KSubsetAccess* CurrentSubset() { return nullptr; }
    // rows: the row table (true) or the column table (false).
    virtual session::Groups* GetCurrentGroups(bool rows) {
        (void)rows;
        return nullptr;
    }
    virtual session::KSelection* GetSelection(bool rows) {
        (void)rows;
        return nullptr;
    }
    virtual session::KTableInfo* GetTableInfo(bool rows) {
        (void)rows;
        return nullptr;
    }
    virtual const session::Groups* GetCurrentGroupsConst(bool rows) const {
        (void)rows;
        return nullptr;
    }
    virtual const session::KSelection* GetSelectionConst(bool rows) const {
        (void)rows;
        return nullptr;
    }
    virtual const session::KTableInfo* GetTableInfoConst(bool rows) const {
        (void)rows;
        return nullptr;
    }
    // The session's record of the rows or columns (their named profiles).
    virtual session::CurveList* DirectionSettings(bool rows) {
        (void)rows;
        return nullptr;
    }
    // Appends the variables whose names do not start with '_', in name order; with a type, then keeps only
    // the listed variables of that type. Gives the size of the list.
    virtual int ListVariables(const script::KType* type,
                              std::vector<script::VariableRecord*>& list) const = 0;
    // The global function table.
    virtual script::FunctionTable& BuiltinScope() = 0;
    // The stored program of a number (translated through the id remap while it is active), or none.
    virtual std::optional<script::KProgram> FindProgramById(int number) const = 0;
};

// The change interface of the session for script functions.
class SessionChanger : public SessionReader {
public:
    // The calculator's record of a variable, or null.
    virtual script::VariableInfo* FindVarInfo(const script::VariableRecord* variable) = 0;
    // Runs a stored program at once and raises the versions of what it assigns; false when it failed.
    virtual bool RunProgramNow(script::KProgram& program) = 0;
    // Orders the subset's rows or columns by the program's vector; false when the run failed.
    virtual bool InstallProfileProgram(script::VariableRecord& subset, script::KProgram& program, bool rows,
                                       bool implicit) {
        (void)subset, (void)program, (void)rows, (void)implicit;
        return false;
    }
    // Builds, appends and runs one program per selected entry of the subset's rows or columns.
    virtual void RunForEachSelectedEntry(std::vector<script::KProgram>& programs,
                                         script::VariableRecord& layer, script::VariableRecord& subset,
                                         bool rows) {
        (void)programs, (void)layer, (void)subset, (void)rows;
    }
    // Hands an undoable action to the undo manager.
    virtual void RecordAction(std::shared_ptr<session::ActionImpl> action) { (void)action; }
    virtual void DeleteCurveProgram(session::CurveItem& curve,
                                    std::vector<std::shared_ptr<session::ActionImpl>>& actions) {
        (void)curve, (void)actions;
    }
    virtual void DeleteCurvePrograms(const std::vector<session::CurveItem*>& curves,
                                     std::vector<std::shared_ptr<session::ActionImpl>>& actions) {
        (void)curves, (void)actions;
    }
    virtual void AddCurveProgram(session::CurveItem& curve,
                                 std::vector<std::shared_ptr<session::ActionImpl>>& actions) {
        (void)curve, (void)actions;
    }
    virtual void AddCurvePrograms(const std::vector<session::CurveItem*>& curves,
                                  std::vector<std::shared_ptr<session::ActionImpl>>& actions) {
        (void)curves, (void)actions;
    }
    // Attaches the session's register and release callbacks to a new variable.
    virtual void InstallVariable(script::VariableRecord& variable) = 0;
    virtual void SetCurrentLayer(script::VariableRecord* variable) { (void)variable; }
    virtual void SetCurrentSubset(script::VariableRecord* variable) { (void)variable; }
};

namespace script {

// Hides the variable it is called with (the calculator's release callback).
class KReleaseVarImpl : public KRegisterVariableImpl {
public:
    explicit KReleaseVarImpl(Calculator* calculator) : calculator_(calculator) {}
    void operator()(VariableRecord& variable) override;

private:
    Calculator* calculator_;
};

// A snapshot of a variable taken when the initialisation phase ended; restored when a recalculation
// reaches a blocked program that assigns the variable.
struct InitialValue {
    VariableRecord* variable = nullptr;
    // A value of the variable's type, empty until the variable's value is copied in.
    OwnedObject value;
    bool IsCopied = false;
};

// The settings the session keeps in its document.
struct CalculatorSettings {
    bool initialisation = true; // "Initialization"
    int recalcMode = 0;         // "Recalc"
    int initRecalcMode = 2;     // "InitRecalc"
    int timeThreshold = 60;     // "TimeTreshold", seconds
};

// The progress element of one recalculation: one step per position of the program stack.
class RecalcProgress {
public:
    virtual ~RecalcProgress() = default;
    virtual void StepStarted(std::size_t step) = 0;
    virtual void StepDone(std::size_t step) = 0;
    // The run's context: each program's progress link is attached to it, and AfterRecalc receives it.
    virtual CalculationInterfaceBase* Context() = 0;
};

// Locking rule. The calculator is used by the main thread and by the one worker that recalculates; the
// interface may read it while the worker runs. Every public operation takes the calculator's (recursive)
// lock for the programs, the writer lists, the variable records of the index and the initial values; a
// caller that reads several of these together, or reads a program's flags or a VariableInfo's fields while
// a recalculation may run, holds Lock() around its reads. Recalc takes the lock only for its bookkeeping
// and releases it while a program runs, while it notifies the progress element and in AfterRecalc, so a
// program may call back into the calculator and the interface never waits for a program. The running flag,
// the running and failed program numbers and the versions are atomic and can be read without the lock.
// Variable values are written by the running program without any lock: the interface leaves them alone
// while IsRunning().
class Calculator : public SessionChanger {
public:
    Calculator();
    ~Calculator() override;

    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(mutex_); }

    // --- Variables
    VariableRecord* FindVariable(std::string_view name) const override {
        auto lock = Lock();
        return scope_.FindVariable(name);
    }
    // Declares a variable with a fresh information record whose release callback hides it, under the name
    // without what does not show around it. None for a name that shows nothing (empty, blanks alone);
    // KUnderscoreName for a leading '_' unless allowed; KDuplicateName from the scope.
    VariableRecord* CreateVariable(const KType* type, const std::string& name, bool allowUnderscore = false);
    bool RenameVariable(VariableRecord& variable, const std::string& newName);
    // Why a person may not give the variable the (trimmed) name, in words; empty when the name is free.
    // Internal names (a leading '_') are refused too, as at declaring.
    std::string RenameRefusal(const VariableRecord& variable, const std::string& newName) const;
    int ListVariables(const KType* type, std::vector<VariableRecord*>& list) const override;
    void ListVariables(std::vector<VariableRecord*>& list) const;
    // Renames the variable "__" + six-digit counter + "__" + name, out of every listing.
    bool HideVariable(std::string_view name);
    // Gives a hidden variable its name back and marks its writers out of date; false when the scope refuses.
    bool RestoreHiddenVariable(VariableRecord& variable);
    VariableInfo* FindVarInfo(const VariableRecord* variable) override { return GetVarInfo(variable); }
    VariableInfo* GetVarInfo(const VariableRecord* variable) const;
    // Locks or unlocks; unlocking validates the variable's writers again.
    virtual void SetVariableLocked(VariableRecord& variable, bool locked);
    Scope& VariableScope() { return scope_; }

    // --- Functions
    FunctionTable& BuiltinScope() override { return globalTable_; }
    FunctionTable& UserScope() { return userTable_; }
    // Defines the function in the user table (user set) or the global table.
    void AddFunction(FunctionPtr function, bool user);
    // Drops kept functions of the same name (letter case ignored, as the tables compare names) and
    // signature, keeps the new one when asked, and defines it in the global table.
    void RegisterCustomFunction(std::shared_ptr<CustomFunction> function, bool keep);
    const std::vector<std::shared_ptr<CustomFunction>>& CustomFunctions() const { return customFunctions_; }
    // The element "CustomFunctions": each child compiled against the user table and registered.
    void LoadCustomFunctions(XmlReader& reader, bool keep);
    void WriteCustomFunctions(XmlWriter& writer) const;
    // The kept functions' file: "CustomFunctions.xml" in the program's data folder.
    static std::filesystem::path CustomFunctionsPath();
    // Reads a functions file; false with the reason when it cannot be opened or read. A missing file is
    // no error (nothing is read).
    bool LoadCustomFunctionsFile(const std::filesystem::path& path, bool keep, std::string* error = nullptr);
    // Writes the kept functions; the old file stays until the new one is complete.
    bool WriteCustomFunctionsFile(const std::filesystem::path& path, std::string* error = nullptr) const;
    // The table of the script that "runscript" runs, while it runs; null otherwise.
    FunctionTable* CurrentFunctionTable() const { return currentTable_; }
    void SetCurrentFunctionTable(FunctionTable* table) { currentTable_ = table; }
    // Where "Bind" looks names up: the running script's table, else the user table.
    FunctionTable& BindTable() { return currentTable_ ? *currentTable_ : userTable_; }

    // --- Programs
    // The highest program number: a session gives out no higher one and a document holds no higher one,
    // so that every saved session opens again.
    static constexpr int kMaxProgramNumber = 1 << 30;
    KProgram NewProgram(const KType* expected = nullptr) override;
    // A program numbered as the one this thread runs, else the session's running one (-1 when none); with
    // mark, that program becomes a script, also when it is stored only once it has run (a command).
    KProgram NewProgramForCurrent(const std::string& scriptName, const std::string& commandLine, bool mark);
    // Validates, then inserts; false when rejected or when the number is stored already.
    bool AddProgram(const KProgram& program);
    // Stores the program and invalidates what depends on it; false (nothing changed) when its number is
    // stored already.
    bool InsertProgram(const KProgram& program);
    // Stores each program under its number (a stored number keeps its program); nothing else is updated.
    void InsertPrograms(const std::vector<KProgram>& programs);
    void RemoveProgram(const KProgram& program);
    void RemovePrograms(const std::vector<KProgram>& programs);
    // Puts removed programs back under their own numbers (undo and redo).
    void ReinsertPrograms(const std::vector<KProgram>& programs);
    // Takes a program out of the map and nothing else (the session rebuilds the index afterwards).
    bool EraseProgram(int number);
    std::optional<KProgram> FindProgramById(int number) const override;
    void GetAllPrograms(std::vector<KProgram>& programs) const;
    std::size_t ProgramCount() const;
    bool HasProgramsAfterMark() const;
    int ProgramCounter() const { return programCounter_; }
    void SetProgramCounter(int counter) { programCounter_ = counter; }
    int SavedMark() const { return savedMark_; }
    void SetSavedMark(int mark) { savedMark_ = mark; }
    std::map<int, int>& IdRemap() { return idRemap_; }
    void SetRemapActive(bool active) { remapActive_ = active; }
    void ClearIdRemap();
    bool IsLoading() const override { return remapActive_; }

    // --- Modes and settings
    int GetRecalcMode() const { return initialisation_ ? initRecalcMode_ : recalcMode_; }
    void SetRecalcMode(int mode);
    void SetInitRecalcMode(int mode);
    bool IsRecalcPossible() const { return recalcPossible_; }
    bool IsInitialisationPhase() const { return initialisation_; }
    // The status-bar text of a mode: "DYNAMIC" for 0 and 1, "STATIC" for 2.
    static const char* RecalcModeText(int mode) { return mode == 2 ? "STATIC" : "DYNAMIC"; }
    int TimeThreshold() const { return timeThreshold_; }
    void SetTimeThreshold(int seconds) { timeThreshold_ = seconds; }
    CalculatorSettings Settings() const;
    // Takes the settings read from a session document as they are (modes outside 0..2 are ignored).
    void RestoreSettings(const CalculatorSettings& settings);
    // Brings the calculator back to the state of a new session; function tables and kept functions stay.
    void Reset();

    // --- Running
    std::atomic<bool>* RunningFlag() override { return &running_; }
    bool IsRunning() const { return running_.load(); }
    int RunningProgram() const { return runningProgram_.load(); }
    // The number of the program that the calling thread runs, -1 outside any: what a check that belongs to
    // one program (may it reach outside the session?) asks.
    static int ProgramRunningOnThisThread();
    // While it lives, the calling thread runs the program with this number (a command on a worker), for
    // ProgramRunningOnThisThread only: the session's running program is left alone.
    class ThreadRunsProgram {
    public:
        explicit ThreadRunsProgram(int number);
        // The program itself, which a script it runs then marks as a script program.
        explicit ThreadRunsProgram(const KProgram& program);
        ~ThreadRunsProgram();
        ThreadRunsProgram(const ThreadRunsProgram&) = delete;
        ThreadRunsProgram& operator=(const ThreadRunsProgram&) = delete;

    private:
        int previous_;
        const KProgram* previousProgram_;
    };
    int FailedProgram() const { return failedProgram_.load(); }
    void SetFailedProgram(int number) { failedProgram_.store(number); }
    // Sets the running flag and number, runs the program with a fresh context, raises the versions of what it
    // assigns. On an error shows the message, replaces the caller's program by an empty one, gives false.
    bool RunProgramNow(KProgram& program) override;
    // Runs a program that assigns no variable once, raising no version; one that assigns variables is refused
    // with a warning (string 151). False when refused or failed.
    bool RunTransientProgram(KProgram& program) override;
    // Called once a recalculation has run to its end, with the run's context.
    virtual void AfterRecalc(const ProgressLink& context) { (void)context; }
    // The session's variable whose value the variable holds or refers to (a layer handle a command declared,
    // a reference bound to a subset), or none: a write to the one is a write to the other.
    virtual VariableRecord* HeldVariable(const VariableRecord& variable) const {
        (void)variable;
        return nullptr;
    }
    // Called once the starting values of the listed variables have been put back, all of them together,
    // so that what depends on several (the shape of the session and its layers) is made whole whatever
    // their order.
    virtual void InitialValuesRestored(const DependencyList& list) { (void)list; }
    // Shows a message to the user and gives the button pressed; the session shows it, the default shows
    // nothing and answers none.
    virtual int ShowMessage(const ArgMessageBox& message);

    // --- Recalculation
    void CollectOutOfDate(std::vector<KProgram>& programs) const;
    bool AnyOutOfDate(std::vector<KProgram>& programs) const;
    // Sorts the stack by number and appends the out-of-date programs in run order.
    void MakeProgramStack(ProgramStack& stack);
    // Runs the stack (on the worker); errors of a program leave it after the bookkeeping.
    void Recalc(RecalcProgress& progress, const ProgramStack& stack);
    // Milliseconds of the last runs of the stacked programs that are not blocked, for the mode-1 question.
    long long StackExecutionTime(const ProgramStack& stack) const;
    // Mode 1 asks before running a stack whose time, in whole seconds, exceeds the threshold.
    bool ExceedsTimeThreshold(const ProgramStack& stack) const {
        return StackExecutionTime(stack) / 1000 > timeThreshold_;
    }

    // --- Dependencies
    // Gives the stored program the text that `compiled`, a program renewed from it, was compiled from
    // (KProgram::TakeCompiled) and rebuilds the writer lists. The new text has not run, so it is out of date,
    // and until it runs it also counts as reading and writing the session variables that the old text's runs
    // found without naming them: a call that finds a layer by its name names that layer once it has run.
    void TakeEditedText(const KProgram& program, KProgram& compiled);
    // The same for a text that Print wrote (KProgram::Recompile); on an error the program stays as it was.
    void RecompileProgram(const KProgram& program, const std::string& text);
    void RebuildVariableIndex();
    void RebuildWriterLists();
    void CollectInputs(DependencyList& list, bool includeLocked);
    void CollectInputsOf(DependencyList& list, VariableRecord& variable, bool includeLocked);
    void AddCoOutputs(DependencyList& list);
    void AppendDependents(DependencyList& list, bool includeLocked);
    void CollectDependentsOfList(DependencyList& list, bool keep, bool includeLocked);
    void CollectDependents(DependencyList& list, VariableRecord& variable, bool keep, bool includeLocked);
    void CollectWriters(std::vector<KProgram>& programs, const VariableRecord& variable) const;
    void CollectReaders(std::vector<KProgram>& programs, const VariableRecord& variable) const;
    void CollectWritersOfVariables(std::vector<KProgram>& programs, const DependencyList& list) const;
    void CollectAssigned(DependencyList& list, const std::vector<KProgram>& programs) const;
    void MarkWritersOutOfDate(const DependencyList& list);
    void InvalidateOutputFreeReaders(const DependencyList& list);
    void InvalidateVariables(DependencyList& list);
    void InvalidatePrograms(const std::vector<KProgram>& programs);
    // The program (its text changed) and what depends on what it assigns are out of date.
    void InvalidateAfter(const KProgram& program);
    // False when the program must not be stored (not compiled, or a circle outside mode 2).
    bool ValidateProgram(const KProgram& program);
    // The same check for a new text of the stored program `edited`: what its present text reads and writes
    // does not count, since the new text stands in its place.
    bool ValidateProgram(const KProgram& program, const KProgram& edited);
    // The programs that assign no variable, as the last rebuild found them.
    const std::vector<KProgram>& OutputFreePrograms() const { return outputFree_.writers; }

    // --- Removal
    // Works out what removing the list's first variable takes: appends the programs to remove to `programs`,
    // the variables that go too to the list; marks out of date what depended on them. Erases nothing.
    virtual void RemoveVariables(DependencyList& list, std::vector<KProgram>& programs);

    // --- Initialisation phase
    void BeginStaticPhase();
    void EndInitialisationPhase();
    void BlockPrograms(const std::vector<KProgram>& programs);
    void SaveInitialValues(const DependencyList& list);
    void RestoreInitialValues(const DependencyList& list);
    // The first position from p whose program is not blocked; outside the phase the skipped programs
    // become up to date and their variables get their initial values back.
    ProgramStack::const_iterator SkipBlocked(ProgramStack::const_iterator p,
                                             ProgramStack::const_iterator end);
    std::vector<InitialValue>& InitialValues() { return initialValues_; }
    InitialValue* FindInitialValue(const VariableRecord* variable);
    // The empty value an initial-value entry of a variable of this type keeps its copy in.
    static OwnedObject StartingValueOf(const KType* type);
    // Every stored program's variables taken again with the variables its calls name by literal
    // arguments, as its runs found them (KFunction::LiteralNamesTaken); for programs read from a file,
    // which have not run since.
    void TakeLiteralNames();

    // A variable that a stored program counts as assigned or used, by the name a document gives it: one the
    // program's text declares (own) or one of the session's.
    struct ListedVariable {
        std::string name;
        bool own = false;
        bool operator==(const ListedVariable&) const = default;
    };
    struct ListedVariables {
        std::vector<ListedVariable> assigned;
        std::vector<ListedVariable> used;
        bool operator==(const ListedVariables&) const = default;
    };
    // What the stored program counts as assigned and used now, its runs' finds and an edit's carried lists
    // among them; variables that no document names (internal ones) are left out.
    ListedVariables HeldVariables(const KProgram& program) const;
    // What its text names by itself: the lists of a program read from a file that has not run since,
    // literal names taken. Empty when the text does not compile any more.
    ListedVariables TextVariables(const KProgram& program) const;
    // Once a document is read, every stored program counts what it counted when it was saved, until it runs
    // again or its text changes: the lists the document kept for it, else what its text names. What a run
    // found is what the program reached, whatever a later look at its calls would find.
    void KeepListedVariables(const std::map<int, ListedVariables>& kept);

protected:
    // Marks out of date what must run again because the pending blocked programs give back starting
    // values, and collects the pending programs again.
    void AddRunsAfterRestore(std::vector<KProgram>& pending);
    // The variables a program assigns (first occurrence order) and uses, as its tree names them.
    struct ProgramFacts {
        Expression expression; // the tree the lists were taken from; held so its address stays unique
        std::vector<VariableRecord*> assigned;
        std::vector<VariableRecord*> used;
        // The same as sets, for a program that names many variables (a script that made thousands);
        // empty for a short list, which is searched.
        std::unordered_set<const VariableRecord*> assignedSet;
        std::unordered_set<const VariableRecord*> usedSet;
        // What an edited program's earlier text found when it ran, joined to the lists until the new text has
        // run.
        std::vector<VariableRecord*> carriedAssigned;
        std::vector<VariableRecord*> carriedUsed;
        std::uint64_t generation = 0;
        bool Reads(const VariableRecord* v) const;
        bool Assigns(const VariableRecord* v) const;
    };
    struct StoredProgram {
        KProgram program;
        mutable ProgramFacts facts;
    };

    // The facts of a program: cached for a stored one, else taken into scratch.
    // The record of a variable, for callers that hold the lock.
    VariableInfo* InfoOf(const VariableRecord* variable) const;
    const ProgramFacts& Facts(const KProgram& program, ProgramFacts& scratch) const;
    const ProgramFacts& StoredFacts(const StoredProgram& stored) const;
    static void TakeFacts(const KProgram& program, ProgramFacts& facts);
    // The facts of the program's printed text compiled afresh into `fresh`, which has not run: what the
    // text names by itself (with literal names when asked). False when the text does not compile any more.
    static bool TextFacts(const KProgram& program, bool literalNames, KProgram& fresh, ProgramFacts& named);
    // The entries of the list by the names a document gives them, own ones as `program` declares them.
    void ListedOf(const KProgram& program, const std::vector<VariableRecord*>& list,
                  std::vector<ListedVariable>& out) const;
    // What a call assigns can follow what its run made (an import names the layers it read): a stored
    // program's lists are taken again once it has run. True when its assigned variables changed.
    bool RetakeFactsAfterRun(const KProgram& program);
    // Function definitions change what calls assign and use: every cached list is taken again.
    void ForgetFacts() { ++factsGeneration_; }

    void RebuildIndex(bool reassignment);
    bool StoreProgram(const KProgram& program);
    // The inputs of the writers, leaving out `left` when given.
    void WriterInputs(const VariableInfo& info, DependencyList& list, const KProgram* left = nullptr) const;
    void CollectInputsLeaving(DependencyList& list, bool includeLocked, const KProgram* left);
    bool Validate(const KProgram& program, const KProgram* edited);
    // The first variable the program assigns that its inputs depend on through the stored programs
    // (leaving out `edited`), which storing it would close a circle through; null when there is none.
    VariableRecord* FirstCircle(const ProgramFacts& facts, const KProgram* edited) const;
    void WriterOutputs(const VariableInfo& info, DependencyList& list) const;
    void CollectWritersUnlocked(std::vector<KProgram>& programs, const VariableRecord& variable) const;
    // A new version for every variable the program assigned, and for the session's variable each of them
    // holds.
    void RaiseVersions(const KProgram& program);
    bool RunNow(KProgram& program, bool raiseVersions);
    bool IsStored(const KProgram& program) const;
    void StackDebugLines(const char* title, const std::vector<KProgram>& programs) const;

    mutable std::recursive_mutex mutex_;
    std::vector<std::shared_ptr<CustomFunction>> customFunctions_;
    FunctionTable globalTable_;
    FunctionTable userTable_;
    Scope scope_;
    FunctionTable* currentTable_ = nullptr;
    std::unordered_map<const VariableRecord*, std::unique_ptr<VariableInfo>> variableIndex_;
    VariableInfo outputFree_;
    unsigned hiddenCounter_ = 0;
    int programCounter_ = 0;
    std::map<int, StoredProgram> programs_;
    int savedMark_ = 0;
    bool recalcPossible_ = true;
    bool initialisation_ = true;
    std::vector<InitialValue> initialValues_;
    int recalcMode_ = 0;
    int initRecalcMode_ = 2;
    int timeThreshold_ = 60;
    std::atomic<bool> running_{false};
    std::atomic<int> runningProgram_{-1};
    std::atomic<int> failedProgram_{-1};
    // The running number, for the session and for the thread that runs it.
    void SetRunningProgram(int number);
    // The program handle that ThreadRunsProgram gave this thread; null when it was given only a number.
    static const KProgram* RunningProgramHandle();
    std::map<int, int> idRemap_;
    bool remapActive_ = false;
    std::uint64_t factsGeneration_ = 1;
};

} // namespace script
