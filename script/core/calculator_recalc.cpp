// Recalculation: placing the out-of-date programs in a run order (the program stack) and running it.
#include <algorithm>
#include <climits>
#include <unordered_set>

#include "foundation/debug_stream.h"
#include "foundation/progress_link.h"
#include "script/core/calculator.h"

namespace script {

namespace {

// One pending program while the stack is built, with the information records of its variables looked up
// once, so that the readiness tests of the placing passes touch no map.
struct Pending {
    KProgram program;
    int number = 0;
    const std::vector<VariableRecord*>* assigned = nullptr;
    std::vector<VariableInfo*> usedInfo;     // null where a used variable has no record
    std::vector<char> usedAlsoAssigned;      // the program writes this used variable as well
    std::vector<VariableInfo*> assignedInfo; // null where an assigned variable has no record
    bool restores = false;                   // blocked: gives back starting values, reads nothing
    bool alive = true;
};

// What the placing passes read of every pending program they walk past, kept apart and small: a pass over
// many programs that are not ready touches only these.
struct Link {
    int prev = -1;
    int next = -1;
    // The test (0 normal, 1 ordered) that last found the program not ready; -1 once a writer of one of its
    // inputs has been placed since. Until then the same test gives the same answer.
    signed char notReadyIn = -1;
    bool outputFree = false;
    bool lockedOutput = false; // the first assigned variable is locked (locks do not change here)
};

constexpr int kEnd = -1;

bool ReadyOutputFree(const Pending& f) {
    for (const VariableInfo* info : f.usedInfo)
        if (info && !info->LastWriterUpToDate()) return false;
    return true;
}

// The number of the first writer of a variable that is not up to date (INT_MAX when all are). Planning marks
// only ever turn flags on, so the cursor into each writer list only moves forward.
class FirstPendingWriter {
public:
    int operator()(const VariableInfo* info) {
        std::size_t& c = cursor_[info];
        while (c < info->writers.size() && info->writers[c].Info().UpToDate)
            ++c;
        return c < info->writers.size() ? info->writers[c].Counter() : INT_MAX;
    }

private:
    std::unordered_map<const VariableInfo*, std::size_t> cursor_;
};

// The normal test, or the ordered test when every earlier writer must be done.
bool Ready(const Pending& f, bool ordered, FirstPendingWriter& firstPending) {
    for (std::size_t k = 0; k < f.usedInfo.size(); ++k) {
        const VariableInfo* info = f.usedInfo[k];
        if (!info) continue;
        if (ordered || f.usedAlsoAssigned[k]) {
            // Every writer numbered below the program is up to date.
            if (firstPending(info) < f.number) return false;
        } else if (!info->LastWriterUpToDate()) {
            return false;
        }
    }
    return true;
}

} // namespace

void Calculator::CollectOutOfDate(std::vector<KProgram>& programs) const {
    auto lock = Lock();
    for (const auto& [number, stored] : programs_)
        if (!stored.program.Info().UpToDate) programs.push_back(stored.program);
}

bool Calculator::AnyOutOfDate(std::vector<KProgram>& programs) const {
    CollectOutOfDate(programs);
    return !programs.empty();
}

long long Calculator::StackExecutionTime(const ProgramStack& stack) const {
    auto lock = Lock();
    long long sum = 0;
    for (const KProgram& p : stack)
        if (!p.Info().Blocked) sum += p.Info().ExecutionTime;
    return sum;
}

// Program texts can carry passwords given to database and transfer calls: the debug lines name numbers.
void Calculator::StackDebugLines(const char* title, const std::vector<KProgram>& programs) const {
    DebugStream out;
    out << title << std::endl;
    for (const KProgram& p : programs)
        out << "  program " << p.Counter() << "\n";
    out.Stream().flush();
}

void Calculator::AddRunsAfterRestore(std::vector<KProgram>& pending) {
    if (initialisation_) return;
    // A blocked program gives back the starting values of everything it assigns, which undoes what every
    // later writer did to them: those writers, and what depends on them, run again, as a fresh run from
    // the starting values would. Rows a command added are then added once, not once more.
    DependencyList handled;
    ProgramFacts scratch;
    for (;;) {
        DependencyList restored;
        for (const KProgram& p : pending)
            if (p.Info().Blocked)
                for (VariableRecord* v : Facts(p, scratch).assigned)
                    if (!handled.Contains(v)) restored.Append(v, 0);
        restored.SortUnique();
        if (restored.empty()) return;
        for (const DependencyEntry& e : restored)
            handled.Append(e.variable, 0);
        handled.SortUnique();
        DependencyList affected = restored;
        AppendDependents(affected, false);
        MarkWritersOutOfDate(affected);
        InvalidateOutputFreeReaders(affected);
        // The dependents leave blocked programs out; one that reads what comes back gives back its own.
        for (const auto& [number, stored] : programs_) {
            if (!stored.program.Info().Blocked || !stored.program.Info().UpToDate) continue;
            const ProgramFacts& f = StoredFacts(stored);
            if (std::any_of(f.used.begin(), f.used.end(),
                            [&](VariableRecord* v) { return affected.Contains(v); }))
                stored.program.Info().UpToDate = false;
        }
        pending.clear();
        CollectOutOfDate(pending);
    }
}

void Calculator::MakeProgramStack(ProgramStack& stack) {
    auto lock = Lock();
    std::vector<KProgram> pending;
    CollectOutOfDate(pending);
    AddRunsAfterRestore(pending);
    StackDebugLines("MakeProgramStack start", pending);
    std::sort(stack.begin(), stack.end());

    DependencyList outputs;
    CollectAssigned(outputs, pending);
    bool allLocked = true;
    for (const DependencyEntry& e : outputs) {
        VariableInfo* info = InfoOf(e.variable);
        if (!info) continue;
        allLocked = allLocked && info->locked;
        if (!info->reassigned) continue;
        // An out-of-date program that an earlier re-assignment dropped from the writers brings back the
        // chain of programs from the last pure assignment before it.
        std::vector<KProgram> all;
        CollectWritersUnlocked(all, *e.variable);
        std::size_t first = all.size();
        for (std::size_t q = 0; q < all.size() && first == all.size(); ++q) {
            const bool listed =
                std::find(info->writers.begin(), info->writers.end(), all[q]) != info->writers.end();
            if (!listed && !all[q].Info().UpToDate) first = q;
        }
        if (first == all.size()) continue;
        std::size_t q = first;
        ProgramFacts scratch;
        while (q > 0 && Facts(all[q], scratch).Reads(e.variable))
            --q;
        info->writers.assign(all.begin() + static_cast<std::ptrdiff_t>(q), all.end());
        for (const KProgram& w : info->writers)
            w.Info().UpToDate = false;
        pending.clear();
        CollectOutOfDate(pending);
    }
    const std::vector<KProgram> reset = pending;

    // The pending list: ascending numbers, linked so that placed programs drop out in constant time.
    std::vector<Pending> d(pending.size());
    std::vector<Link> links(pending.size());
    for (std::size_t i = 0; i < pending.size(); ++i) {
        Pending& f = d[i];
        Link& l = links[i];
        f.program = pending[i];
        f.number = pending[i].Counter();
        auto stored = programs_.find(f.number);
        const ProgramFacts& facts = StoredFacts(stored->second);
        f.assigned = &facts.assigned;
        f.usedInfo.reserve(facts.used.size());
        // A blocked program reads nothing when it runs: it gives back starting values, which must come
        // before what the later programs make of them.
        f.restores = !initialisation_ && f.program.Info().Blocked;
        for (VariableRecord* u : facts.used) {
            if (f.restores) break;
            f.usedInfo.push_back(InfoOf(u));
            f.usedAlsoAssigned.push_back(facts.Assigns(u) ? 1 : 0);
        }
        for (VariableRecord* a : facts.assigned)
            f.assignedInfo.push_back(InfoOf(a));
        l.outputFree = facts.assigned.empty();
        l.lockedOutput = !l.outputFree && f.assignedInfo.front() && f.assignedInfo.front()->locked;
        l.prev = static_cast<int>(i) - 1;
        l.next = i + 1 < pending.size() ? static_cast<int>(i + 1) : kEnd;
    }
    // The programs found not ready, filed under each variable they read: placing a writer of a variable makes
    // only these worth testing again.
    std::unordered_map<const VariableInfo*, std::vector<int>> waiting;
    const auto notReady = [&](int at, signed char test) {
        links[static_cast<std::size_t>(at)].notReadyIn = test;
        for (const VariableInfo* info : d[static_cast<std::size_t>(at)].usedInfo)
            if (info) waiting[info].push_back(at);
    };
    FirstPendingWriter firstPending;
    int head = d.empty() ? kEnd : 0;
    std::size_t remaining = d.size();
    const auto positionOf = [&](const KProgram& program) {
        auto it = std::lower_bound(d.begin(), d.end(), program.Counter(),
                                   [](const Pending& f, int n) { return f.number < n; });
        if (it == d.end() || !it->alive || !(it->program == program)) return kEnd;
        return static_cast<int>(it - d.begin());
    };
    const auto place = [&](int at) {
        Pending& f = d[static_cast<std::size_t>(at)];
        const Link& l = links[static_cast<std::size_t>(at)];
        f.program.Info().UpToDate = true;
        f.alive = false;
        if (l.prev != kEnd) links[static_cast<std::size_t>(l.prev)].next = l.next;
        if (l.next != kEnd) links[static_cast<std::size_t>(l.next)].prev = l.prev;
        if (head == at) head = l.next;
        --remaining;
        for (const VariableInfo* info : f.assignedInfo) {
            if (!info) continue;
            auto it = waiting.find(info);
            if (it == waiting.end()) continue;
            for (int r : it->second)
                links[static_cast<std::size_t>(r)].notReadyIn = -1;
            it->second.clear();
        }
    };

    bool secondPass = allLocked;
    bool jumped = false;
    // Passes that placed nothing. The ordered test always places a program, so more than a few in a row
    // means writer lists that name programs no longer stored; the lowest pending program then goes next
    // rather than the passes going round for ever.
    int idlePasses = 0;
    int p = head;
    while (remaining > 0) {
        if (p == kEnd) {
            if (!secondPass)
                secondPass = true;
            else
                allLocked = true;
            p = head;
            ++idlePasses;
            continue;
        }
        const bool force = idlePasses > 3 && p == head;
        Link& l = links[static_cast<std::size_t>(p)];
        const signed char test = allLocked ? 1 : 0;
        if (l.outputFree) {
            bool ready = force;
            if (!ready && l.notReadyIn != 0) {
                ready = ReadyOutputFree(d[static_cast<std::size_t>(p)]);
                if (!ready) notReady(p, 0);
            }
            if (ready && p == head) {
                stack.push_back(d[static_cast<std::size_t>(p)].program);
                place(p);
                p = head;
                idlePasses = 0;
            } else {
                p = l.next;
            }
            continue;
        }
        if (!allLocked && l.lockedOutput && !force) {
            p = l.next;
            continue;
        }
        bool ready = force;
        if (!ready && d[static_cast<std::size_t>(p)].restores) {
            // Starting values come back in their place among the programs, where they were made.
            ready = p == head;
        } else if (!ready && l.notReadyIn != test) {
            ready = Ready(d[static_cast<std::size_t>(p)], allLocked, firstPending);
            if (!ready) notReady(p, test);
        }
        if (!ready) {
            if (jumped) {
                jumped = false;
                p = head;
            } else {
                p = l.next;
            }
            continue;
        }
        const bool lockedOutput = l.lockedOutput;
        Pending& f = d[static_cast<std::size_t>(p)];
        secondPass = false;
        idlePasses = 0;
        stack.push_back(f.program);
        if (lockedOutput) {
            // What depends on the locked variable is computed again after it, by the writers already placed.
            DependencyList dependents;
            CollectDependents(dependents, *f.assigned->front(), false, false);
            std::vector<KProgram> writers;
            CollectWritersOfVariables(writers, dependents);
            std::unordered_set<const KProgram::KProgramInfo*> wanted;
            for (const KProgram& w : writers)
                if (w.Counter() <= f.number) wanted.insert(&w.Info());
            std::unordered_set<const KProgram::KProgramInfo*> again;
            const std::size_t placed = stack.size();
            for (std::size_t i = 0; i < placed; ++i) {
                const KProgram s = stack[i];
                if (wanted.count(&s.Info()) && again.insert(&s.Info()).second) stack.push_back(s);
            }
            place(p);
            p = head;
            continue;
        }
        allLocked = false;
        int jumpTo = kEnd;
        bool jump = false;
        // After a program that gives back starting values the other pending ones in number order come
        // first, as they did when the values were made, before a later writer of the same variable.
        for (const VariableInfo* info : f.assignedInfo) {
            if (!info || f.restores) continue;
            auto it = std::lower_bound(info->writers.begin(), info->writers.end(), f.number,
                                       [](const KProgram& w, int n) { return w.Counter() < n; });
            if (it == info->writers.end() || !(*it == f.program) || it + 1 == info->writers.end()) continue;
            jumpTo = positionOf(*(it + 1));
            jump = true;
            break;
        }
        const int at = p;
        place(at);
        if (jump) {
            jumped = true;
            p = jumpTo;
        } else {
            p = head;
        }
    }

    for (const KProgram& r : reset)
        r.Info().UpToDate = false;
    StackDebugLines("MakeProgramStack done", stack);
}

void Calculator::Recalc(RecalcProgress& progress, const ProgramStack& stack) {
    failedProgram_.store(-1);
    std::size_t step = 0;
    const ProgressLink link(progress.Context());
    for (auto pos = stack.begin(); pos != stack.end();) {
        if (!running_.load()) {
            DebugStream() << "leaving Recalc" << std::endl;
            return;
        }
        KProgram program = *pos;
        program.Reset();
        if (program.Info().Blocked) {
            ProgramStack::const_iterator next;
            {
                auto lock = Lock();
                next = SkipBlocked(pos, stack.end());
            }
            for (; pos != next; ++pos)
                progress.StepDone(step++);
            continue;
        }
        progress.StepStarted(step);
        SetRunningProgram(program.Counter());
        long long ms = -1;
        try {
            ms = program.Execute(link);
        } catch (...) {
            failedProgram_.store(runningProgram_.load());
            SetRunningProgram(-1);
            throw;
        }
        {
            auto lock = Lock();
            if (ms >= 0) program.RecordRun(ms);
            RetakeFactsAfterRun(program);
            RaiseVersions(program);
        }
        progress.StepDone(step);
        ++step;
        SetRunningProgram(-1);
        ++pos;
    }
    if (running_.load()) {
        {
            auto lock = Lock();
            RebuildIndex(true);
        }
        AfterRecalc(link);
    }
    DebugStream() << "leaving Recalc" << std::endl;
}

} // namespace script
