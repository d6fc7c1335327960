// Dependency tracking: writer lists from the programs' trees, inputs, co-outputs and dependents of
// variables, invalidation after changes, validation against circles, storing and removing programs.
#include <algorithm>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "foundation/arg_string.h"
#include "foundation/message_box.h"
#include "resources/string_ids.h"
#include "script/core/calculator.h"

namespace script {

namespace {

// Entries go in at depth 0; a caller that needs a real distance from its starting point sets it
// when it merges the list into its own.
void AppendVariables(DependencyList& list, const std::vector<VariableRecord*>& variables) {
    for (VariableRecord* v : variables)
        list.Append(v, 0);
}

// Reads the names straight from the program, without the calculator's facts. Entries that carry no
// variable record are skipped, so the list holds no null pointers.
void TreeVariables(const KProgram& program, bool assigned, DependencyList& list) {
    VariableList found;
    if (assigned)
        program.GetAssignedVariables(found);
    else
        program.GetUsedVariables(found);
    for (const VariableEntry& e : found)
        if (e.variable) list.Append(e.variable, 0);
}

} // namespace

// ---------------------------------------------------------------- VariableInfo

void VariableInfo::AddWriter(const KProgram& program) {
    // The search keeps each program once and leaves the order of insertion alone. That order
    // counts, because writers.back() is taken as the last writer.
    if (std::find(writers.begin(), writers.end(), program) == writers.end()) writers.push_back(program);
}

// The flag belongs to the program, not to the variable: a program that writes x and y and is
// marked through x is marked for y too.
void VariableInfo::SetWritersUpToDate(bool upToDate) {
    for (const KProgram& w : writers)
        w.Info().UpToDate = upToDate;
}

// Only the last writer decides, since it leaves the final value. A variable without writers counts
// as up to date.
bool VariableInfo::LastWriterUpToDate() const {
    return writers.empty() || writers.back().Info().UpToDate;
}

// Blocked writers add nothing, so what only they read does not appear among the inputs.
void VariableInfo::CollectWriterInputs(DependencyList& list) const {
    for (const KProgram& w : writers)
        if (!w.Info().Blocked) TreeVariables(w, false, list);
    list.SortUnique();
}

void VariableInfo::CollectWriterOutputs(DependencyList& list) const {
    for (const KProgram& w : writers)
        if (!w.Info().Blocked) TreeVariables(w, true, list);
    list.SortUnique();
}

// Blocked writers are counted here, unlike in the two collecting methods above.
long long VariableInfo::WritersExecutionTime() const {
    long long sum = 0;
    for (const KProgram& w : writers)
        sum += w.Info().ExecutionTime;
    return sum;
}

// ---------------------------------------------------------------- writer lists

void Calculator::WriterInputs(const VariableInfo& info, DependencyList& list, const KProgram* left) const {
    // The facts are used before the next call to Facts, so one scratch object can serve the whole
    // loop. The program given as left is passed over as if it wrote nothing; null leaves out no
    // program.
    ProgramFacts scratch;
    for (const KProgram& w : info.writers)
        if (!w.Info().Blocked && !(left && w == *left)) AppendVariables(list, Facts(w, scratch).used);
    list.SortUnique();
}

void Calculator::WriterOutputs(const VariableInfo& info, DependencyList& list) const {
    ProgramFacts scratch;
    for (const KProgram& w : info.writers)
        if (!w.Info().Blocked) AppendVariables(list, Facts(w, scratch).assigned);
    list.SortUnique();
}

// Builds every writer list anew from the stored programs, in ascending number. With programs 1:
// x=1, 2: x=x+1 and 3: x=5, reassignment gives x the list 1, then 1 and 2, then just 3, because 3
// does not read x. Without reassignment the list ends as 1, 2, 3. The result must stay ascending:
// other methods compare the last entry's number to find out whether a later writer exists.
void Calculator::RebuildIndex(bool reassignment) {
    for (auto& [variable, info] : variableIndex_)
        info->writers.clear();
    outputFree_.writers.clear();
    for (const auto& [number, stored] : programs_) {
        const ProgramFacts& f = StoredFacts(stored);
        // A program that assigns nothing can't be reached through any variable's writers, so it is
        // kept in a list of its own, which InvalidateOutputFreeReaders goes through.
        if (f.assigned.empty()) {
            outputFree_.writers.push_back(stored.program);
            continue;
        }
        for (VariableRecord* v : f.assigned) {
            VariableInfo* info = InfoOf(v);
            if (!info) continue;
            // A later program that assigns the variable without reading it replaces the earlier writers.
            if (reassignment && !info->writers.empty() && !f.Reads(v)) {
                info->reassigned = true;
                info->writers.clear();
            }
            // Programs come in ascending number and name each variable once: only the last can repeat.
            if (info->writers.empty() || !(info->writers.back() == stored.program))
                info->writers.push_back(stored.program);
        }
    }
}

void Calculator::RebuildVariableIndex() {
    // Methods that hold the lock call others that take it again, so Lock() has to allow the same
    // thread to enter repeatedly.
    auto lock = Lock();
    RebuildIndex(true);
}

void Calculator::TakeLiteralNames() {
    auto lock = Lock();
    // This object lives until the method returns, so the rebuild runs within its lifetime. The
    // facts must be forgotten before the rebuild, which draws its writer lists from them.
    const KFunction::LiteralNamesTaken taken;
    ForgetFacts();
    RebuildIndex(true);
}

// Keeps the writers that a later reassignment would replace. The next RebuildIndex(true), which
// each invalidation of variables also performs, shortens the lists again.
void Calculator::RebuildWriterLists() {
    auto lock = Lock();
    RebuildIndex(false);
}

// ---------------------------------------------------------------- walks

void Calculator::CollectInputs(DependencyList& list, bool includeLocked) {
    CollectInputsLeaving(list, includeLocked, nullptr);
}

void Calculator::CollectInputsLeaving(DependencyList& list, bool includeLocked, const KProgram* left) {
    auto lock = Lock();
    // The list grows while it is walked, hence the index instead of an iterator. Each entry is
    // expanded once and no variable is appended twice, so the walk ends even when the programs
    // form a circle.
    for (std::size_t i = 0; i < list.size(); ++i) {
        VariableRecord* v = list[i].variable;
        const int d = list[i].depth;
        const VariableInfo* info = InfoOf(v);
        // A locked variable stays in the list, but unless includeLocked is set the walk does not
        // go on to what its writers read.
        if (!info || info->writers.empty() || (info->locked && !includeLocked)) continue;
        DependencyList inputs;
        WriterInputs(*info, inputs, left);
        for (const DependencyEntry& u : inputs) {
            if (list.AppendNew(u.variable, d + 1)) continue;
            // An input already listed takes the depth of the reader handled last: if y reads x and
            // z, and z reads x, then x goes from depth 1 to 2. A variable that reads itself, as in
            // x=x+1, keeps its own depth.
            if (u.variable != v) list.Find(u.variable)->depth = d + 1;
        }
    }
}

void Calculator::CollectInputsOf(DependencyList& list, VariableRecord& variable, bool includeLocked) {
    list.Clear();
    list.Append(&variable, 0);
    CollectInputs(list, includeLocked);
    // The walk only appends, so the variable itself is still at the front and is the one entry
    // removed. It is missing from the result even if it is among its own inputs.
    list.EraseFront(1);
}

void Calculator::AddCoOutputs(DependencyList& list) {
    auto lock = Lock();
    list.SortUnique();
    // A program's outputs are appended once: every other variable it writes would find them listed.
    std::unordered_set<int> expanded;
    ProgramFacts scratch;
    // Appended entries are walked as well, so co-outputs spread from program to program. If
    // program 1 writes a and b, and program 2 writes b and c, starting from a gives b at depth 1
    // and c at depth 2.
    for (std::size_t i = 0; i < list.size(); ++i) {
        const VariableInfo* info = InfoOf(list[i].variable);
        if (!info || info->writers.empty()) continue;
        const int d = list[i].depth;
        DependencyList outputs;
        for (const KProgram& w : info->writers)
            if (!w.Info().Blocked && expanded.insert(w.Counter()).second)
                AppendVariables(outputs, Facts(w, scratch).assigned);
        outputs.SortUnique();
        for (const DependencyEntry& u : outputs)
            list.AppendNew(u.variable, d + 1);
    }
    list.SortUnique();
}

void Calculator::AppendDependents(DependencyList& list, bool includeLocked) {
    auto lock = Lock();
    // Each candidate is filed under every variable its writers read or assign, in the scope's order, so an
    // entry finds the candidates it concerns without looking at all the others.
    struct Candidate {
        // The outputs are appended to the caller's list as a group the first time one of the
        // candidate's variables comes up; done keeps later hits from repeating that.
        DependencyList outputs;
        bool done = false;
    };
    std::vector<Candidate> candidates;
    std::unordered_map<const VariableRecord*, std::vector<std::size_t>> concerned;
    // Variables with the same writers make the same candidate: it is filed once (a script's program may
    // write thousands).
    std::set<std::vector<int>> writerSets;
    std::vector<int> writers;
    for (VariableRecord* e : scope_.Variables()) {
        // Variables already listed and names beginning with "__" start no candidate. They can
        // still be appended as outputs of a program that also writes another variable.
        if (list.Contains(e) || e->name.starts_with("__")) continue;
        const VariableInfo* info = InfoOf(e);
        if (!info || (!includeLocked && info->locked)) continue;
        writers.clear();
        for (const KProgram& w : info->writers)
            if (!w.Info().Blocked) writers.push_back(w.Counter());
        // The writers' numbers form the key. If x and y are both written by program 4 alone, the
        // key is 4 for both, and dropping the second loses nothing: the first candidate's outputs
        // already contain x and y.
        if (writers.empty() || !writerSets.insert(writers).second) continue;
        Candidate c;
        DependencyList inputs;
        WriterOutputs(*info, c.outputs);
        WriterInputs(*info, inputs);
        if (c.outputs.empty() && inputs.empty()) continue;
        // Positions are stored instead of pointers, because the vector may move its elements as it
        // grows.
        const std::size_t k = candidates.size();
        for (const DependencyEntry& t : c.outputs)
            concerned[t.variable].push_back(k);
        // A variable both read and assigned was filed by the loop above; filing it again would put
        // the same position twice under it.
        for (const DependencyEntry& t : inputs)
            if (!c.outputs.Contains(t.variable)) concerned[t.variable].push_back(k);
        candidates.push_back(std::move(c));
    }
    // Appended outputs are looked up in turn, which brings in indirect dependents: with b=a and
    // c=b, starting from a gives b at depth 1 and c at depth 2.
    for (std::size_t i = 0; i < list.size(); ++i) {
        auto it = concerned.find(list[i].variable);
        if (it == concerned.end()) continue;
        const int d = list[i].depth;
        for (std::size_t k : it->second) {
            Candidate& c = candidates[k];
            if (c.done) continue;
            for (const DependencyEntry& u : c.outputs)
                list.AppendNew(u.variable, d + 1);
            c.done = true;
        }
    }
}

void Calculator::CollectDependentsOfList(DependencyList& list, bool keep, bool includeLocked) {
    auto lock = Lock();
    AddCoOutputs(list);
    // Counted after the co-outputs are added, so without keep these are removed together with the
    // starting variables and only the appended dependents remain. This relies on AppendDependents
    // adding at the end without sorting.
    const std::size_t remembered = list.size();
    AppendDependents(list, includeLocked);
    if (!keep) list.EraseFront(remembered);
}

void Calculator::CollectDependents(DependencyList& list, VariableRecord& variable, bool keep,
                                   bool includeLocked) {
    auto lock = Lock();
    // For a variable without an index entry the caller's list is left as it was, not cleared.
    if (!InfoOf(&variable)) return;
    list.Clear();
    list.Append(&variable, 0);
    CollectDependentsOfList(list, keep, includeLocked);
}

// Goes by the facts of all stored programs, not by the writer lists, so it also finds programs
// whose assignment a later one has replaced. The caller must hold the lock.
void Calculator::CollectWritersUnlocked(std::vector<KProgram>& programs,
                                        const VariableRecord& variable) const {
    for (const auto& [number, stored] : programs_)
        if (StoredFacts(stored).Assigns(&variable)) programs.push_back(stored.program);
}

void Calculator::CollectWriters(std::vector<KProgram>& programs, const VariableRecord& variable) const {
    auto lock = Lock();
    CollectWritersUnlocked(programs, variable);
}

void Calculator::CollectReaders(std::vector<KProgram>& programs, const VariableRecord& variable) const {
    auto lock = Lock();
    for (const auto& [number, stored] : programs_)
        if (StoredFacts(stored).Reads(&variable)) programs.push_back(stored.program);
}

// Takes the writers from the index and appends them without looking for repeats: a program that
// writes two of the listed variables appears twice.
void Calculator::CollectWritersOfVariables(std::vector<KProgram>& programs,
                                           const DependencyList& list) const {
    auto lock = Lock();
    for (const DependencyEntry& e : list)
        if (const VariableInfo* info = InfoOf(e.variable))
            programs.insert(programs.end(), info->writers.begin(), info->writers.end());
}

// Replaces the list's contents with the outputs of the given programs, which need not be stored;
// blocked programs are included.
void Calculator::CollectAssigned(DependencyList& list, const std::vector<KProgram>& programs) const {
    auto lock = Lock();
    list.Clear();
    ProgramFacts scratch;
    for (const KProgram& p : programs)
        AppendVariables(list, Facts(p, scratch).assigned);
    list.SortUnique();
}

// ---------------------------------------------------------------- invalidation

void Calculator::MarkWritersOutOfDate(const DependencyList& list) {
    auto lock = Lock();
    for (const DependencyEntry& e : list)
        if (VariableInfo* info = InfoOf(e.variable)) info->SetWritersUpToDate(false);
}

// Programs without outputs are in no variable's writer list, so MarkWritersOutOfDate can't reach
// them. They are tested by what they read, and one listed variable is enough.
void Calculator::InvalidateOutputFreeReaders(const DependencyList& list) {
    auto lock = Lock();
    if (list.empty()) return;
    ProgramFacts scratch;
    for (const KProgram& p : outputFree_.writers) {
        const ProgramFacts& f = Facts(p, scratch);
        if (std::any_of(f.used.begin(), f.used.end(), [&](VariableRecord* v) { return list.Contains(v); }))
            p.Info().UpToDate = false;
    }
}

void Calculator::InvalidateVariables(DependencyList& list) {
    auto lock = Lock();
    // Even with nothing to invalidate, the writer lists must be rebuilt, as callers have just
    // changed the stored programs. In mode 2 no program is marked here.
    if (list.empty() || GetRecalcMode() == 2) {
        RebuildIndex(true);
        return;
    }
    // The co-outputs come from the writer lists as they stand before the rebuild, the dependents
    // from the new ones. If program 1 writes x and y and program 2 computes z=x+y, a change of x
    // gives x and y as changed and leaves z in the list, so only program 2 is marked.
    DependencyList changed = list;
    AddCoOutputs(changed);
    RebuildIndex(true);
    InvalidateOutputFreeReaders(list);
    const std::size_t before = list.size();
    AppendDependents(list, false);
    list.EraseFront(before);
    list.SortUnique();
    // The changed variables and their co-outputs keep their writers: those just changed them.
    list.RemoveListed(changed);
    MarkWritersOutOfDate(list);
    InvalidateOutputFreeReaders(changed);
}

void Calculator::InvalidatePrograms(const std::vector<KProgram>& programs) {
    auto lock = Lock();
    DependencyList assigned;
    CollectAssigned(assigned, programs);
    // In mode 2 only the writers of the programs' own outputs are marked; dependents are not
    // followed.
    if (GetRecalcMode() == 2) {
        MarkWritersOutOfDate(assigned);
        return;
    }
    // Variables that a later program writes as well: what that program computes may change.
    DependencyList later;
    for (const KProgram& p : programs)
        for (const DependencyEntry& e : assigned) {
            const VariableInfo* info = InfoOf(e.variable);
            // If program 2 assigned x and the last writer of x is 5, then 2 < 5 and x goes into
            // the second list: program 5 may build on what program 2 left in x.
            if (info && !info->writers.empty() && p.Counter() < info->writers.back().Counter())
                later.Append(e.variable, 0);
        }
    if (!later.empty()) {
        AddCoOutputs(later);
        AppendDependents(later, false);
        MarkWritersOutOfDate(later);
        InvalidateOutputFreeReaders(later);
    }
    // Copied before the dependents are appended, so that co-outputs are sought only for the
    // programs' direct outputs. Both sets are then merged, and SortUnique removes the repeats.
    DependencyList outputs = assigned;
    AppendDependents(assigned, false);
    AddCoOutputs(outputs);
    for (const DependencyEntry& e : outputs)
        assigned.Append(e.variable, e.depth);
    assigned.SortUnique();
    InvalidateOutputFreeReaders(assigned);
    MarkWritersOutOfDate(assigned);
}

void Calculator::InvalidateAfter(const KProgram& program) {
    InvalidatePrograms({program});
    // A text that writes only through references names no variable before it runs, so no writer list
    // leads back to it: its new text runs all the same.
    auto lock = Lock();
    program.Info().UpToDate = false;
}

// ---------------------------------------------------------------- validation and storing

bool Calculator::ValidateProgram(const KProgram& program) {
    return Validate(program, nullptr);
}

// The walk passes over the edited program, so a circle that closes only through it does not count
// against the new one.
bool Calculator::ValidateProgram(const KProgram& program, const KProgram& edited) {
    return Validate(program, &edited);
}

VariableRecord* Calculator::FirstCircle(const ProgramFacts& facts, const KProgram* edited) const {
    // The inputs are followed upstream (a variable to its writers, a writer to what it reads), each
    // carrying the input it came from. An assigned variable closes a circle when an input other than
    // itself reaches it; so each variable and each writer keeps at most two inputs it was reached from,
    // and the walk visits each at most twice however many variables the program names.
    struct Reached {
        const VariableRecord* first = nullptr;
        bool second = false;
        // False when the input is known here already or two are.
        bool Take(const VariableRecord* input) {
            if (second || first == input) return false;
            if (first)
                second = true;
            else
                first = input;
            return true;
        }
    };
    std::unordered_map<const VariableRecord*, Reached> variables;
    std::unordered_map<int, Reached> writers;
    std::vector<std::pair<VariableRecord*, const VariableRecord*>> pending;
    const auto reach = [&](VariableRecord* v, const VariableRecord* input) {
        if (variables[v].Take(input)) pending.emplace_back(v, input);
    };
    // Each variable read starts as its own origin, which lets the final check tell a program
    // reading its own output from a real circle.
    for (VariableRecord* u : facts.used)
        reach(u, u);
    ProgramFacts scratch;
    while (!pending.empty()) {
        const auto [v, input] = pending.back();
        pending.pop_back();
        const VariableInfo* info = InfoOf(v);
        // A locked variable ends the path, as its writers are not followed.
        if (!info || info->locked) continue;
        for (const KProgram& w : info->writers) {
            // Take comes last because it records the visit: a blocked or edited writer must be
            // passed over before anything is noted for it.
            if (w.Info().Blocked || (edited && w == *edited) || !writers[w.Counter()].Take(input)) continue;
            for (VariableRecord* u : Facts(w, scratch).used)
                reach(u, input);
        }
    }
    // With a=b stored and b=a under test, a is the input, its writer reads b, and b is reached
    // from a: b is returned. For x=x+1 alone, x is reached only from itself, which is no circle.
    for (VariableRecord* r : facts.assigned) {
        const auto found = variables.find(r);
        if (found != variables.end() && (found->second.second || found->second.first != r)) return r;
    }
    return nullptr;
}

bool Calculator::Validate(const KProgram& program, const KProgram* edited) {
    auto lock = Lock();
    // An undefined program is refused without a message.
    if (!program.IsDefined()) return false;
    ProgramFacts scratch;
    VariableRecord* r = FirstCircle(Facts(program, scratch), edited);
    if (!r) return true;
    if (GetRecalcMode() != 2) {
        lock.unlock();
        ShowMessage(ArgMessageBox(kStrCircularReference, message_box::Ok | message_box::IconWarning)
                        .Arg("'" + r->name + "'"));
        return false;
    }
    // Mode 2 accepts the circle and records it in recalcPossible_ instead of refusing the program.
    recalcPossible_ = false;
    return true;
}

// Does no circle check of its own; AddProgram validates first. The last writer of the first
// assigned variable decides whether the program is newest. Program 7 after a last writer 4 is
// marked out of date and its dependents invalidated; before a last writer 9 it is marked up to
// date and only the index is rebuilt.
bool Calculator::InsertProgram(const KProgram& program) {
    auto lock = Lock();
    if (!StoreProgram(program)) return false;
    ProgramFacts scratch;
    const ProgramFacts& facts = Facts(program, scratch);
    bool newest = true;
    if (!facts.assigned.empty())
        if (const VariableInfo* info = InfoOf(facts.assigned.front());
            info && !info->writers.empty() && info->writers.back().Counter() >= program.Counter())
            newest = false;
    program.Info().UpToDate = !newest;
    if (newest) {
        DependencyList assigned;
        AppendVariables(assigned, facts.assigned);
        // For a program without outputs the list is empty, but the call still rebuilds the index
        // and so enters the program in outputFree_.
        InvalidateVariables(assigned);
    } else {
        // An older program changes no result, but its writer lists must name it.
        RebuildIndex(true);
    }
    return true;
}

bool Calculator::AddProgram(const KProgram& program) {
    auto lock = Lock();
    // A number already in use is refused too, and validation comes before storing, so a refused
    // program leaves the map unchanged.
    if (IsStored(program) || programs_.count(program.Counter())) return false;
    if (!ValidateProgram(program)) return false;
    return InsertProgram(program);
}

void Calculator::RemoveProgram(const KProgram& program) {
    RemovePrograms({program});
}

void Calculator::RemovePrograms(const std::vector<KProgram>& programs) {
    auto lock = Lock();
    // The programs' lists are taken before they leave the map: afterwards they are plain programs.
    for (const KProgram& p : programs)
        if (IsStored(p)) programs_.erase(p.Counter());
    // The rebuild must come before the invalidation, which compares each removed program's number
    // with the last writer still left.
    RebuildIndex(true);
    InvalidatePrograms(programs);
}

// Later writers are marked program by program, using the lists as they stood on entry; the index
// is rebuilt once, at the end, by InvalidateVariables.
void Calculator::ReinsertPrograms(const std::vector<KProgram>& programs) {
    auto lock = Lock();
    DependencyList all;
    ProgramFacts scratch;
    for (const KProgram& p : programs) {
        // Copied, because the list is needed again after StoreProgram has run and must not depend
        // on where the facts are kept.
        const std::vector<VariableRecord*> assigned = Facts(p, scratch).assigned;
        if (GetRecalcMode() != 2) {
            DependencyList later;
            for (VariableRecord* v : assigned) {
                VariableInfo* info = InfoOf(v);
                // When program 5 returns and the last writer of x is 9, the writers of x are
                // marked, and so is what depends on them, since 9 may read the x that 5 sets.
                if (info && !info->writers.empty() && info->writers.back().Counter() > p.Counter()) {
                    info->SetWritersUpToDate(false);
                    later.Append(v, 0);
                }
            }
            if (!later.empty()) {
                AddCoOutputs(later);
                AppendDependents(later, false);
                MarkWritersOutOfDate(later);
                InvalidateOutputFreeReaders(later);
            }
        }
        p.Info().UpToDate = false;
        StoreProgram(p);
        AppendVariables(all, assigned);
    }
    all.SortUnique();
    // Runs even if no program assigns anything: the empty list still leads to the rebuild that the
    // newly stored programs need.
    InvalidateVariables(all);
}

} // namespace script
