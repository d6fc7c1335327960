// The calculator's variables, function tables, kept user functions, program map, modes and life cycle.
#include "script/core/calculator.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <sstream>

#include "foundation/arg_string.h"
#include "foundation/debug_stream.h"
#include "foundation/message_box.h"
#include "foundation/progress_link.h"
#include "foundation/text_file.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "platform/folders.h"
#include "resources/string_ids.h"
#include "script/core/custom_function.h"
#include "script/core/error.h"

namespace script {

namespace {

// The hidden name's prefix: "__", the counter in at least six digits, "__".
std::string HiddenName(unsigned counter, std::string_view name) {
    // Sixteen characters hold the ten digits of the largest 32-bit counter and the closing zero.
    // Counter 7 and name "a" give "__000007__a".
    char digits[16];
    std::snprintf(digits, sizeof digits, "%06u", counter);
    std::string out = "__";
    out += digits;
    out += "__";
    out += name;
    return out;
}

// The length of the hide prefix that starts the name, or 0 when it does not start with one. Counters past
// six digits write more digits, so the prefix is found by its form rather than by its usual length.
std::size_t HiddenPrefixLength(std::string_view name) {
    if (name.size() < 4 || name[0] != '_' || name[1] != '_') return 0;
    std::size_t i = 2;
    while (i < name.size() && name[i] >= '0' && name[i] <= '9')
        ++i;
    // The digits start at position 2, so stopping before position 8 means fewer than six of them.
    // For "__000007__a" the scan stops at 8 and the prefix length is 10.
    if (i < 8 || i + 2 > name.size() || name[i] != '_' || name[i + 1] != '_') return 0;
    return i + 2;
}

} // namespace

// Releasing a variable only renames it to a hidden name; the record and its value stay, so
// RestoreHiddenVariable can bring it back.
void KReleaseVarImpl::operator()(VariableRecord& variable) {
    calculator_->HideVariable(variable.name);
}

Calculator::Calculator() : userTable_(&globalTable_), scope_(&userTable_) {}

Calculator::~Calculator() {
    // Users go before what they refer to: the programs were created on the scope, and the index is
    // keyed by its variable records, so both are emptied before the scope. The user table is built
    // on the global table and is cleared first.
    initialValues_.clear();
    variableIndex_.clear();
    outputFree_.writers.clear();
    programs_.clear();
    idRemap_.clear();
    scope_.Clear();
    customFunctions_.clear();
    userTable_.Clear();
    globalTable_.Clear();
}

// ---------------------------------------------------------------- variables

VariableRecord* Calculator::CreateVariable(const KType* type, const std::string& name, bool allowUnderscore) {
    // The scope keeps the name without its surrounding blanks: a name of blanks alone is no name, which the
    // session document could not read back.
    const std::string kept = TrimBlanks(name);
    if (kept.empty()) return nullptr;
    // The test looks at the trimmed name, so leading blanks cannot hide an underscore, while the
    // error carries the name as it was given.
    if (!allowUnderscore && kept[0] == '_') throw KUnderscoreName(name);
    auto lock = Lock();
    VariableRecord* v = scope_.DeclareVariable(type, name);
    auto info = std::make_unique<VariableInfo>();
    info->variable = v;
    // Each variable gets a callback that hides it in this calculator, so the calculator must
    // outlive any holder that may still call it.
    info->releaseCallback = std::make_shared<KReleaseVarImpl>(this);
    variableIndex_[v] = std::move(info);
    return v;
}

bool Calculator::RenameVariable(VariableRecord& variable, const std::string& newName) {
    auto lock = Lock();
    // Success means that the scope handed back this same record; any other result counts as a
    // refusal.
    return scope_.RenameVariable(variable.name, newName) == &variable;
}

// An empty result means the name is free to use. Only the text's number is chosen under the lock;
// the message is loaded and built after it is released.
std::string Calculator::RenameRefusal(const VariableRecord& variable, const std::string& newName) const {
    const std::string name = TrimBlanks(newName);
    if (!name.empty() && name[0] == '_') return KUnderscoreName(name).what();
    std::uint32_t text = 0;
    {
        auto lock = Lock();
        switch (scope_.Conflict(name, &variable)) {
        case NameConflict::None:
            return {};
        case NameConflict::Type:
            text = kStrNameOfType;
            break;
        case NameConflict::ReservedWord:
            text = kStrNameReserved;
            break;
        case NameConflict::Function:
            text = kStrNameOfFunction;
            break;
        case NameConflict::Variable:
            text = kStrVariableExists;
            break;
        case NameConflict::Apostrophe:
            text = kStrNameWithApostrophe;
            break;
        }
    }
    return ArgString(LoadResString(text)).Arg(name).Text();
}

// Appends to the list, leaving out names that start with an underscore, hidden ones among them.
// With a type given, the filter runs over the whole list, so entries already there are filtered as
// well, and the returned count includes them.
int Calculator::ListVariables(const KType* type, std::vector<VariableRecord*>& list) const {
    auto lock = Lock();
    for (VariableRecord* v : scope_.Variables())
        if (v->name.empty() || v->name[0] != '_') list.push_back(v);
    if (type) std::erase_if(list, [type](VariableRecord* v) { return !v->Type()->IsSameType(type); });
    return static_cast<int>(list.size());
}

void Calculator::ListVariables(std::vector<VariableRecord*>& list) const {
    ListVariables(nullptr, list);
}

bool Calculator::HideVariable(std::string_view name) {
    auto lock = Lock();
    VariableRecord* v = scope_.FindLocalVariable(name);
    // A name that is not found has nothing to hide, which counts as success.
    if (!v) return true;
    // The counter moves on at every hiding, so two variables hidden one after the other under the
    // name "a" get different hidden names.
    const std::string hidden = HiddenName(hiddenCounter_++, v->name);
    return scope_.RenameVariable(v->name, hidden) == v;
}

bool Calculator::RestoreHiddenVariable(VariableRecord& variable) {
    auto lock = Lock();
    const std::size_t prefix = HiddenPrefixLength(variable.name);
    if (prefix == 0) return false;
    // The bare name is copied out first, because the rename replaces the text it comes from. If
    // the name has been taken meanwhile, the rename fails and the variable stays hidden.
    const std::string name = variable.name.substr(prefix);
    if (scope_.RenameVariable(variable.name, name) != &variable) return false;
    if (VariableInfo* info = InfoOf(&variable)) {
        // The writers are marked as out of date before the callback runs, so a callback already
        // sees that state. It runs with the lock held.
        info->SetWritersUpToDate(false);
        if (info->registerCallback) (*info->registerCallback)(variable);
    }
    return true;
}

// Takes no lock and is meant for callers that hold it already; a variable without an entry gives
// null.
VariableInfo* Calculator::InfoOf(const VariableRecord* variable) const {
    auto it = variableIndex_.find(variable);
    return it == variableIndex_.end() ? nullptr : it->second.get();
}

VariableInfo* Calculator::GetVarInfo(const VariableRecord* variable) const {
    auto lock = Lock();
    return InfoOf(variable);
}

void Calculator::SetVariableLocked(VariableRecord& variable, bool locked) {
    auto lock = Lock();
    VariableInfo* info = InfoOf(&variable);
    if (!info) return;
    if (locked) {
        info->locked = true;
        return;
    }
    // The outcome is not used: a circle that shows up is reported or accepted by the validation itself.
    const std::vector<KProgram> writers = info->writers;
    // Walks a copy of the writers, so the loop does not depend on the variable's own list staying
    // unchanged during validation.
    for (const KProgram& w : writers)
        ValidateProgram(w);
    // Cleared only after all writers are validated, so the variable counts as locked during that
    // work, and stays locked if a validation throws.
    info->locked = false;
}

// ---------------------------------------------------------------- functions

void Calculator::AddFunction(FunctionPtr function, bool user) {
    auto lock = Lock();
    // The cached variable lists were taken with the functions known until now, so they are dropped
    // whenever a function is defined.
    ForgetFacts();
    (user ? userTable_ : globalTable_).Define(std::move(function));
}

void Calculator::RegisterCustomFunction(std::shared_ptr<CustomFunction> function, bool keep) {
    auto lock = Lock();
    // A kept function gives way only to one with the same name, ignoring case, and the same
    // signature; overloads stay. This happens even when the new function is not to be kept.
    std::erase_if(customFunctions_, [&](const std::shared_ptr<CustomFunction>& kept) {
        return NoCaseEqual(kept->GetName(), function->GetName()) && function->SameSignature(*kept);
    });
    if (keep) customFunctions_.push_back(function);
    ForgetFacts();
    globalTable_.Define(std::move(function));
}

void Calculator::LoadCustomFunctions(XmlReader& reader, bool keep) {
    XmlReadNode node(reader, "CustomFunctions");
    if (!node.Found()) return;
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        std::shared_ptr<CustomFunction> f = CustomFunction::ReadXml(reader, userTable_);
        // Each function is registered before the next is read, so those ahead of an unreadable
        // entry remain defined.
        if (!f || !reader.Ok()) break;
        RegisterCustomFunction(std::move(f), keep);
    }
}

void Calculator::WriteCustomFunctions(XmlWriter& writer) const {
    XmlWriteNode node(writer, "CustomFunctions");
    for (const auto& f : customFunctions_) {
        DebugStream() << "save " << f->GetName() << std::endl;
        f->WriteXml(writer);
    }
}

std::filesystem::path Calculator::CustomFunctionsPath() {
    const std::filesystem::path folder = platform::StartupFolder();
    return folder.empty() ? std::filesystem::path() : folder / "CustomFunctions.xml";
}

bool Calculator::LoadCustomFunctionsFile(const std::filesystem::path& path, bool keep, std::string* error) {
    std::error_code ec;
    // No path or no file is a normal state and counts as success, so only a file that exists but
    // cannot be opened or read reports an error.
    if (path.empty() || !std::filesystem::exists(path, ec)) return true;
    TextFileInput in(path);
    if (!in.IsOpen()) {
        if (error) *error = "Unable to open " + path.string();
        return false;
    }
    XmlReader reader(in.Stream());
    try {
        LoadCustomFunctions(reader, keep);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return false;
    }
    // The reader records malformed text instead of throwing, so its state is asked for separately.
    // Functions read up to the fault stay registered.
    if (!reader.Ok()) {
        if (error) *error = reader.ErrorText();
        return false;
    }
    return true;
}

bool Calculator::WriteCustomFunctionsFile(const std::filesystem::path& path, std::string* error) const {
    TextFileOutput out(path);
    {
        XmlWriter writer(out.Stream());
        WriteCustomFunctions(writer);
        // The inner block ends the writer's life before Commit, so nothing is written to the
        // stream after the file is committed.
        writer.CloseAll();
    }
    return out.Commit(error);
}

// ---------------------------------------------------------------- programs

KProgram Calculator::NewProgram(const KType* expected) {
    auto lock = Lock();
    // The number is checked before it is raised, so a refused call uses none up. The first program
    // of a fresh session gets 1.
    if (programCounter_ >= kMaxProgramNumber) throw KError("The session has no program numbers left.");
    return KProgram::Create(&scope_, ++programCounter_, expected, "", "");
}

KProgram Calculator::NewProgramForCurrent(const std::string& scriptName, const std::string& commandLine,
                                          bool mark) {
    auto lock = Lock();
    // A command runs on a worker as the thread's program only; the session's number is left alone then.
    const int here = ProgramRunningOnThisThread();
    // The program of this thread wins over the session's number; the new program shares that
    // number instead of taking one of its own.
    const int running = here >= 0 ? here : runningProgram_.load();
    if (mark) {
        // The thread's handle is tried first because a running program need not be stored yet. Its
        // number must match, or the mark could land on another program; otherwise the stored one
        // is looked up.
        const KProgram* own = RunningProgramHandle();
        if (own && own->Counter() == running) {
            own->Info().IsScript = true;
        } else if (auto it = programs_.find(running); it != programs_.end()) {
            it->second.program.Info().IsScript = true;
        }
    }
    return KProgram::Create(&scope_, running, nullptr, scriptName, commandLine);
}

bool Calculator::StoreProgram(const KProgram& program) {
    // A number already in the map keeps its program, and the result is then false.
    return programs_.try_emplace(program.Counter(), StoredProgram{program, {}}).second;
}

bool Calculator::IsStored(const KProgram& program) const {
    auto it = programs_.find(program.Counter());
    // The number alone is not enough, since NewProgramForCurrent makes programs that share the
    // number of the running one.
    return it != programs_.end() && it->second.program == program;
}

void Calculator::InsertPrograms(const std::vector<KProgram>& programs) {
    auto lock = Lock();
    for (const KProgram& p : programs)
        StoreProgram(p);
}

bool Calculator::EraseProgram(int number) {
    auto lock = Lock();
    return programs_.erase(number) != 0;
}

std::optional<KProgram> Calculator::FindProgramById(int number) const {
    auto lock = Lock();
    // While the remap is active, a renumbered program is found by its earlier number. The mapping
    // is followed once only, and a number without an entry is used as it stands.
    if (remapActive_) {
        auto mapped = idRemap_.find(number);
        if (mapped != idRemap_.end()) number = mapped->second;
    }
    auto it = programs_.find(number);
    if (it == programs_.end()) return std::nullopt;
    return it->second.program;
}

void Calculator::GetAllPrograms(std::vector<KProgram>& programs) const {
    auto lock = Lock();
    programs.clear();
    programs.reserve(programs_.size());
    for (const auto& [number, stored] : programs_)
        programs.push_back(stored.program);
}

std::size_t Calculator::ProgramCount() const {
    auto lock = Lock();
    return programs_.size();
}

bool Calculator::HasProgramsAfterMark() const {
    auto lock = Lock();
    // The map is ordered by number, so its last key is the highest. With the mark at -1, as after
    // Reset, one stored program is enough to give true.
    return !programs_.empty() && programs_.rbegin()->first > savedMark_;
}

void Calculator::ClearIdRemap() {
    auto lock = Lock();
    idRemap_.clear();
    remapActive_ = false;
}

// ---------------------------------------------------------------- modes

void Calculator::SetRecalcMode(int mode) {
    if (mode < 0 || mode > 2) return;
    // Mode 2 is accepted at all times; modes 0 and 1 need either the initialisation phase or
    // recalcPossible_. A refused mode is ignored without a message.
    if (initialisation_ || mode == 2 || recalcPossible_) recalcMode_ = mode;
}

void Calculator::SetInitRecalcMode(int mode) {
    if (mode < 0 || mode > 2) return;
    // The opposite phase to SetRecalcMode: this mode can be changed only once initialisation is
    // over.
    if (!initialisation_ && (mode == 2 || recalcPossible_)) initRecalcMode_ = mode;
}

CalculatorSettings Calculator::Settings() const {
    return {initialisation_, recalcMode_, initRecalcMode_, timeThreshold_};
}

void Calculator::RestoreSettings(const CalculatorSettings& settings) {
    initialisation_ = settings.initialisation;
    // Modes outside 0 to 2 leave the present value in place. The phase conditions of the two
    // setters are not applied here.
    if (settings.recalcMode >= 0 && settings.recalcMode <= 2) recalcMode_ = settings.recalcMode;
    if (settings.initRecalcMode >= 0 && settings.initRecalcMode <= 2)
        initRecalcMode_ = settings.initRecalcMode;
    timeThreshold_ = settings.timeThreshold;
}

void Calculator::Reset() {
    auto lock = Lock();
    initialValues_.clear();
    variableIndex_.clear();
    outputFree_.writers.clear();
    programs_.clear();
    // Only the variables leave the scope: the function tables and the kept custom functions
    // survive a reset, as do initRecalcMode_ and timeThreshold_.
    scope_.ClearVariables();
    hiddenCounter_ = 0;
    programCounter_ = 0;
    recalcPossible_ = true;
    initialisation_ = true;
    idRemap_.clear();
    remapActive_ = false;
    recalcMode_ = 0;
    savedMark_ = -1;
}

// ---------------------------------------------------------------- running

namespace {
// The value -1 means that this thread runs no program.
thread_local int t_programRunningHere = -1;
// The handle of that program when the thread was given it: a program not stored yet is reached through it.
thread_local const KProgram* t_programHandleHere = nullptr;
} // namespace

int Calculator::ProgramRunningOnThisThread() {
    return t_programRunningHere;
}

const KProgram* Calculator::RunningProgramHandle() {
    return t_programHandleHere;
}

// Remembers what the thread was running and puts it back at the end of its life, so nested runs
// unwind correctly if they end in reverse order. Given only a number, it drops the outer handle,
// which belongs to another run.
Calculator::ThreadRunsProgram::ThreadRunsProgram(int number)
    : previous_(t_programRunningHere), previousProgram_(t_programHandleHere) {
    t_programRunningHere = number;
    t_programHandleHere = nullptr;
}

Calculator::ThreadRunsProgram::ThreadRunsProgram(const KProgram& program) : ThreadRunsProgram(program.Counter()) {
    // Only the address is kept, so the program must outlive this object.
    t_programHandleHere = &program;
}

Calculator::ThreadRunsProgram::~ThreadRunsProgram() {
    t_programRunningHere = previous_;
    t_programHandleHere = previousProgram_;
}

void Calculator::SetRunningProgram(int number) {
    runningProgram_.store(number);
    t_programRunningHere = number;
}

int Calculator::ShowMessage(const ArgMessageBox& message) {
    (void)message;
    return message_box::None;
}

// The program runs without the lock, which is taken only for the bookkeeping afterwards. A
// standard exception resets the running state before the message is shown, empties the caller's
// handle and gives false.
bool Calculator::RunNow(KProgram& program, bool raiseVersions) {
    running_.store(true);
    SetRunningProgram(program.Counter());
    try {
        program.Run(ProgressLink());
        {
            auto lock = Lock();
            // The lists are refreshed before the versions go up, because RaiseVersions works from
            // them and a run may have reached variables the earlier lists lacked.
            if (RetakeFactsAfterRun(program)) RebuildIndex(true);
            if (raiseVersions) RaiseVersions(program);
        }
    } catch (const std::exception& e) {
        running_.store(false);
        SetRunningProgram(-1);
        ShowMessage(ArgMessageBox(std::string(e.what()), message_box::IconWarning));
        program = KProgram();
        return false;
    }
    running_.store(false);
    SetRunningProgram(-1);
    return true;
}

bool Calculator::RunProgramNow(KProgram& program) {
    return RunNow(program, true);
}

bool Calculator::RunTransientProgram(KProgram& program) {
    {
        auto lock = Lock();
        ProgramFacts scratch;
        if (!Facts(program, scratch).assigned.empty()) {
            // Released by hand so that no other thread waits for the lock while the message is
            // open.
            lock.unlock();
            ShowMessage(ArgMessageBox(kStrProgramAffectsVariables, message_box::Ok | message_box::IconWarning));
            return false;
        }
    }
    // The program assigns nothing by its lists, so no versions are raised.
    return RunNow(program, false);
}

void Calculator::RaiseVersions(const KProgram& program) {
    ProgramFacts scratch;
    for (VariableRecord* v : Facts(program, scratch).assigned) {
        if (VariableInfo* info = InfoOf(v)) info->RaiseVersion();
        // `layer *p = LayerByName("a"); p = ...` wrote "a": what was made of it is out of date.
        if (VariableRecord* held = HeldVariable(*v); held && held != v)
            if (VariableInfo* info = InfoOf(held)) info->RaiseVersion();
    }
}

// ---------------------------------------------------------------- program facts

namespace {

// Lists up to this long are searched; longer ones get a set.
constexpr std::size_t kSearchedFacts = 16;

bool Listed(const std::vector<VariableRecord*>& list, const std::unordered_set<const VariableRecord*>& set,
            const VariableRecord* v) {
    // Short lists have no set at all, so the set may be asked only above 16 entries. TakeVariables
    // and AppendMissing keep to that rule.
    if (list.size() <= kSearchedFacts) return std::find(list.begin(), list.end(), v) != list.end();
    return set.count(v) != 0;
}

// The variables of the entries, each once, in the order of their first entry.
void TakeVariables(const VariableList& entries, std::vector<VariableRecord*>& list,
                   std::unordered_set<const VariableRecord*>& set) {
    list.clear();
    set.clear();
    for (const VariableEntry& e : entries)
        if (e.variable && set.insert(e.variable).second) list.push_back(e.variable);
    if (list.size() <= kSearchedFacts) set.clear();
}

} // namespace

bool Calculator::ProgramFacts::Reads(const VariableRecord* v) const {
    return Listed(used, usedSet, v);
}

bool Calculator::ProgramFacts::Assigns(const VariableRecord* v) const {
    return Listed(assigned, assignedSet, v);
}

// Records the expression the lists belong to, so StoredFacts can notice a changed program. Lists
// kept from a document take the place of those from the expression as long as the program holds
// them.
void Calculator::TakeFacts(const KProgram& program, ProgramFacts& facts) {
    facts.expression = program.GetExpression();
    if (const KProgram::KProgramInfo& info = program.Info(); info.HoldsKeptLists()) {
        TakeVariables(info.keptAssigned, facts.assigned, facts.assignedSet);
        TakeVariables(info.keptUsed, facts.used, facts.usedSet);
        return;
    }
    VariableList list;
    program.GetAssignedVariables(list);
    TakeVariables(list, facts.assigned, facts.assignedSet);
    // Emptied between the two queries so that assigned variables are not counted as used.
    list.clear();
    program.GetUsedVariables(list);
    TakeVariables(list, facts.used, facts.usedSet);
}

namespace {

// Keeps the set in step with the list, as TakeVariables leaves them.
void AppendMissing(std::vector<VariableRecord*>& list, std::unordered_set<const VariableRecord*>& set,
                   const std::vector<VariableRecord*>& more) {
    for (VariableRecord* v : more) {
        if (Listed(list, set, v)) continue;
        list.push_back(v);
        if (list.size() <= kSearchedFacts) continue;
        // The set either follows the list exactly or is still empty. When the 17th entry arrives,
        // the set has 0 entries and takes the whole list; for the 18th it holds 17, and 17 + 1
        // matches, so one insertion is enough.
        if (set.size() + 1 == list.size())
            set.insert(v);
        else
            set.insert(list.begin(), list.end());
    }
}

} // namespace

const Calculator::ProgramFacts& Calculator::StoredFacts(const StoredProgram& stored) const {
    ProgramFacts& f = stored.facts;
    // The lists are reused until a function definition changes the generation or the program gets
    // another expression. Taking them anew overwrites them, so the carried variables must be
    // appended again each time.
    if (f.generation != factsGeneration_ || !(f.expression == stored.program.GetExpression())) {
        TakeFacts(stored.program, f);
        AppendMissing(f.assigned, f.assignedSet, f.carriedAssigned);
        AppendMissing(f.used, f.usedSet, f.carriedUsed);
        f.generation = factsGeneration_;
    }
    return f;
}

// Puts newly compiled text into an existing program without losing the variables that only its
// runs had revealed. If the old text named a and its run also reached b, and the new text names c,
// the lists afterwards hold c and b.
void Calculator::TakeEditedText(const KProgram& program, KProgram& compiled) {
    auto lock = Lock();
    auto it = programs_.find(program.Counter());
    const bool stored = it != programs_.end() && it->second.program == program;
    std::vector<VariableRecord*> assigned, used;
    if (stored) {
        // What the old text names itself is left to the new one, which may name it or not; the rest its runs
        // found. The old text compiled afresh has not run, so its lists are the named part. When it does not
        // compile any more, everything it reached is kept.
        std::vector<VariableRecord*> namedAssigned, namedUsed;
        KProgram fresh;
        ProgramFacts named;
        if (TextFacts(program, false, fresh, named)) {
            namedAssigned = std::move(named.assigned);
            namedUsed = std::move(named.used);
        }
        const auto found = [this](const std::vector<VariableRecord*>& reached,
                                  const std::vector<VariableRecord*>& named) {
            // Only the session's variables: the old text's own go with its scope.
            std::vector<VariableRecord*> out;
            for (VariableRecord* v : reached)
                if (InfoOf(v) && std::find(named.begin(), named.end(), v) == named.end()) out.push_back(v);
            return out;
        };
        // Must be read before TakeCompiled below, since afterwards the stored program has the new
        // expression and its old lists would be replaced.
        const ProgramFacts& before = StoredFacts(it->second);
        assigned = found(before.assigned, namedAssigned);
        used = found(before.used, namedUsed);
    }
    KProgram(program).TakeCompiled(compiled);
    program.Info().UpToDate = false;
    // Lists kept for the old expression must not stand in for those of the new text.
    program.Info().keptFor.reset();
    if (stored) {
        ProgramFacts& f = it->second.facts;
        f.carriedAssigned = std::move(assigned);
        f.carriedUsed = std::move(used);
        // Generation 0 marks the lists as stale, so the next StoredFacts, already during the index
        // rebuild, takes them from the new text and adds the carried ones.
        f.generation = 0;
    }
    RebuildIndex(true);
}

void Calculator::RecompileProgram(const KProgram& program, const std::string& text) {
    KProgram fresh = program.Renewed();
    fresh.SetStoredSource(text);
    TakeEditedText(program, fresh);
}

// Tells whether the assigned variables differ from before, which decides if the index needs
// rebuilding. A changed order counts as a difference; a change in the used variables alone does
// not. A program that is not stored gives false.
bool Calculator::RetakeFactsAfterRun(const KProgram& program) {
    auto it = programs_.find(program.Counter());
    if (it == programs_.end() || !(it->second.program == program)) return false;
    ProgramFacts& f = it->second.facts;
    const std::vector<VariableRecord*> before = f.assigned;
    // The run showed what this text reaches: what an earlier text or a document listed counts no longer.
    f.carriedAssigned.clear();
    f.carriedUsed.clear();
    // Dropped before TakeFacts, which would otherwise return the document's lists again instead of
    // what the run found.
    program.Info().keptFor.reset();
    TakeFacts(program, f);
    f.generation = factsGeneration_;
    return f.assigned != before;
}

// Prints the program and compiles that text afresh, so the lists show what the text alone names,
// without anything a run found. On failure it gives false, and the output arguments may be partly
// filled.
bool Calculator::TextFacts(const KProgram& program, bool literalNames, KProgram& fresh, ProgramFacts& named) {
    try {
        std::ostringstream text;
        program.Print(text);
        fresh = program.Renewed();
        fresh.SetStoredSource(text.str());
        // Has to stay alive while TakeFacts compiles and lists the text; leaving the block ends
        // it, also when an exception is thrown.
        std::optional<KFunction::LiteralNamesTaken> taken;
        if (literalNames) taken.emplace();
        TakeFacts(fresh, named);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void Calculator::ListedOf(const KProgram& program, const std::vector<VariableRecord*>& list,
                          std::vector<ListedVariable>& out) const {
    out.clear();
    for (const VariableRecord* v : list) {
        if (!v) continue;
        // A name is listed only if looking it up leads back to this very record, first in the
        // program's own scope, then in the session's. A shadowed variable would otherwise be read
        // back as a different one, and names beginning with "__" are left out for the session.
        if (program.LocalScope().FindLocalVariable(v->name) == v)
            out.push_back({v->name, true});
        else if (!v->name.starts_with("__") && scope_.FindVariable(v->name) == v)
            out.push_back({v->name, false});
    }
}

Calculator::ListedVariables Calculator::HeldVariables(const KProgram& program) const {
    auto lock = Lock();
    ListedVariables out;
    ProgramFacts scratch;
    const ProgramFacts& f = Facts(program, scratch);
    ListedOf(program, f.assigned, out.assigned);
    ListedOf(program, f.used, out.used);
    return out;
}

Calculator::ListedVariables Calculator::TextVariables(const KProgram& program) const {
    auto lock = Lock();
    ListedVariables out;
    KProgram fresh;
    ProgramFacts named;
    // A text that does not compile gives two empty lists.
    if (!TextFacts(program, true, fresh, named)) return out;
    ListedOf(fresh, named.assigned, out.assigned);
    ListedOf(fresh, named.used, out.used);
    return out;
}

void Calculator::KeepListedVariables(const std::map<int, ListedVariables>& kept) {
    auto lock = Lock();
    const auto resolve = [this](const KProgram& program, const std::vector<ListedVariable>& listed,
                                VariableList& list) {
        list.clear();
        // Names that no longer lead to a variable are dropped without a message.
        for (const ListedVariable& l : listed)
            if (VariableRecord* v =
                    l.own ? program.LocalScope().FindLocalVariable(l.name) : scope_.FindVariable(l.name))
                list.push_back({v, 0});
    };
    for (auto& [number, stored] : programs_) {
        const auto it = kept.find(number);
        // A program without an entry gets the lists of its own text. TextVariables takes the lock
        // again while it is held here, so the lock must allow the same thread in twice.
        const ListedVariables lists = it == kept.end() ? TextVariables(stored.program) : it->second;
        KProgram::KProgramInfo& info = stored.program.Info();
        resolve(stored.program, lists.assigned, info.keptAssigned);
        resolve(stored.program, lists.used, info.keptUsed);
        // Ties the kept lists to the present expression of the program.
        info.keptFor = info.expression.Node();
        stored.facts.carriedAssigned.clear();
        stored.facts.carriedUsed.clear();
        stored.facts.generation = 0;
    }
    // Done once after the loop, when all programs have their lists, instead of after each program.
    RebuildIndex(true);
}

const Calculator::ProgramFacts& Calculator::Facts(const KProgram& program, ProgramFacts& scratch) const {
    // The caller must hold the lock and keep the scratch object alive as long as it uses the
    // result: a stored program answers with its cached lists, any other with a reference to
    // scratch.
    auto it = programs_.find(program.Counter());
    if (it != programs_.end() && it->second.program == program) return StoredFacts(it->second);
    TakeFacts(program, scratch);
    return scratch;
}

} // namespace script
