// Variable removal: which programs and variables go with a variable, and the refusals for the session's own
// structure and for the initialisation phase.
#include <algorithm>

#include "foundation/debug_stream.h"
#include "script/core/calculator.h"
#include "script/core/error.h"

namespace script {

namespace {

// Gives programs.size() when the program is absent, so callers compare with the size before using
// the result as an index.
std::size_t PositionIn(const std::vector<KProgram>& programs, const KProgram& program) {
    return static_cast<std::size_t>(std::find(programs.begin(), programs.end(), program) - programs.begin());
}

} // namespace

// Gathers the variables to remove in list and the programs to remove in programs, then marks what
// stays but must be computed again. It erases no stored program itself, and when it refuses,
// programs may already be partly filled.
void Calculator::RemoveVariables(DependencyList& list, std::vector<KProgram>& programs) {
    auto lock = Lock();
    if (list.empty()) return;
    // The writer lists shortened below are made whole again before an error leaves.
    const auto refuse = [&](auto&& error) {
        RebuildIndex(true);
        throw error;
    };
    // The emptied writer list makes the loop below skip this variable when one of its own writers
    // also reads it.
    if (VariableInfo* first = InfoOf(list[0].variable); first && !first->writers.empty()) {
        CollectWritersUnlocked(programs, *list[0].variable);
        first->writers.clear();
    }
    DependencyList changed;
    ProgramFacts scratch;
    // The list can grow during the walk: if b is computed from a and c from b, removing a reaches
    // c too. After an erase, i stays put because the next entry has moved into that place.
    for (std::size_t i = 0; i < list.size();) {
        VariableRecord* v = list[i].variable;
        if (const VariableInfo* info = InfoOf(v); info && info->undeletable) {
            list.EraseAt(i);
            continue;
        }
        std::vector<KProgram> readers;
        for (const auto& [number, stored] : programs_)
            if (StoredFacts(stored).Reads(v)) readers.push_back(stored.program);
        StackDebugLines("Removevar: invalid-direct", readers);
        for (const KProgram& u : readers) {
            // Copied because later Facts calls reuse scratch while these targets are still being
            // walked.
            const std::vector<VariableRecord*> targets = Facts(u, scratch).assigned;
            if (targets.empty()) {
                programs.push_back(u);
                continue;
            }
            for (VariableRecord* w : targets) {
                VariableInfo* c = InfoOf(w);
                if (!c || c->writers.empty()) continue;
                // With writers 3, 5, 8 and u being 5, a deletable w loses all three, while an
                // undeletable one is cut at position 1 and keeps 3.
                std::size_t position = c->undeletable ? PositionIn(c->writers, u) : 0;
                if (position < c->writers.size()) {
                    // Nothing would be left to give w a value, so w goes as well. After a
                    // re-assignment, earlier writers outside this list still exist and w stays.
                    if (position == 0 && !c->reassigned) {
                        if (c->undeletable) refuse(DeleteUndeletable(w->name));
                        list.AppendNew(w, 0);
                    }
                    programs.insert(programs.end(),
                                    c->writers.begin() + static_cast<std::ptrdiff_t>(position),
                                    c->writers.end());
                    c->writers.resize(position);
                    for (VariableRecord* t : targets)
                        changed.Append(t, 0);
                    continue;
                }
                // An undeletable variable that a later re-assignment took from u: the chain of programs that
                // modify w after u goes, up to the next fresh assignment of w.
                std::vector<KProgram> all;
                CollectWritersUnlocked(all, *w);
                const std::size_t k = PositionIn(all, u);
                if (k == all.size()) continue;
                // With writers 2, 4, 6, 9, u being 4 and only 6 reading w, k is 1 and j stops at
                // 3: 4 and 6 go, 2 and 9 stay.
                std::size_t j = k + 1;
                while (j < all.size() && Facts(all[j], scratch).Reads(w))
                    ++j;
                bool multi = false;
                if (j != all.size())
                    for (std::size_t q = k; q < j && !multi; ++q)
                        multi = Facts(all[q], scratch).assigned.size() > 1;
                // Refused when the cut starts at the first writer and runs to the last, since w
                // would keep no writer.
                if (k == 0 && (multi || j == all.size())) refuse(DeleteUndeletable(w->name));
                if (multi) j = all.size();
                programs.insert(programs.end(), all.begin() + static_cast<std::ptrdiff_t>(k),
                                all.begin() + static_cast<std::ptrdiff_t>(j));
                if (multi)
                    for (VariableRecord* t : targets)
                        changed.Append(t, 0);
            }
        }
        ++i;
    }
    if (std::any_of(programs.begin(), programs.end(), [](const KProgram& p) { return p.Info().Blocked; }))
        refuse(KError("Initialization faze variables and programs cannot be removed."));
    changed.SortUnique();
    // Copied before the dependents join, so co-outputs are sought only for the directly changed
    // variables.
    DependencyList coOutputs = changed;
    AppendDependents(changed, false);
    AddCoOutputs(coOutputs);
    MarkWritersOutOfDate(coOutputs);
    MarkWritersOutOfDate(changed);
}

} // namespace script
