// The initialisation phase: blocking programs, saving and restoring the initial values of what they assign.
#include <algorithm>

#include "script/core/calculator.h"
#include "script/core/expression_tree.h"

namespace script {

void Calculator::BeginStaticPhase() {
    auto lock = Lock();
    initialisation_ = true;
    initialValues_.clear();
}

void Calculator::EndInitialisationPhase() {
    auto lock = Lock();
    initialisation_ = false;
    std::vector<KProgram> all;
    GetAllPrograms(all);
    BlockPrograms(all);
    recalcPossible_ = true;
}

InitialValue* Calculator::FindInitialValue(const VariableRecord* variable) {
    for (InitialValue& entry : initialValues_)
        if (entry.variable == variable) return &entry;
    return nullptr;
}

void Calculator::BlockPrograms(const std::vector<KProgram>& programs) {
    auto lock = Lock();
    DependencyList list;
    ProgramFacts scratch;
    for (const KProgram& p : programs) {
        p.Info().Blocked = true;
        for (VariableRecord* v : Facts(p, scratch).assigned)
            list.Append(v, 0);
        AddCoOutputs(list);
    }
    list.SortUnique();
    for (const DependencyEntry& e : list)
        if (!FindInitialValue(e.variable))
            initialValues_.push_back(InitialValue{e.variable, StartingValueOf(e.variable->Type()), false});
    SaveInitialValues(list);
}

OwnedObject Calculator::StartingValueOf(const KType* type) {
    // A reference's starting value is what it referred to then, held as a value of its own: a handle on the
    // live value would keep and give back only what that value holds by now.
    return OwnedObject(ValueTypeOf(type));
}

void Calculator::SaveInitialValues(const DependencyList& list) {
    auto lock = Lock();
    for (const DependencyEntry& e : list)
        if (InitialValue* entry = FindInitialValue(e.variable)) {
            // A reference bound to nothing yet holds no value to keep.
            if (!e.variable->content.value || !entry->value.value) continue;
            entry->value.type->CopySnapshot(e.variable->content.value, entry->value.Cell());
            entry->IsCopied = true;
        }
}

void Calculator::RestoreInitialValues(const DependencyList& list) {
    auto lock = Lock();
    for (const DependencyEntry& e : list)
        if (InitialValue* entry = FindInitialValue(e.variable)) {
            // A reference bound to nothing would be bound to the kept copy itself.
            if (!entry->value.value || (e.variable->Type()->IsReference() && !e.variable->content.value))
                continue;
            e.variable->content.type->CopySnapshot(entry->value.value, e.variable->content.Cell());
        }
    InitialValuesRestored(list);
}

ProgramStack::const_iterator Calculator::SkipBlocked(ProgramStack::const_iterator p,
                                                     ProgramStack::const_iterator end) {
    auto lock = Lock();
    auto q = std::find_if(p, end, [](const KProgram& program) { return !program.Info().Blocked; });
    if (initialisation_) return q;
    DependencyList restored;
    ProgramFacts scratch;
    for (auto it = p; it != q; ++it) {
        it->Info().UpToDate = true;
        for (VariableRecord* v : Facts(*it, scratch).assigned)
            restored.Append(v, 0);
    }
    restored.SortUnique();
    RestoreInitialValues(restored);
    for (const DependencyEntry& e : restored)
        if (VariableInfo* info = InfoOf(e.variable)) info->RaiseVersion();
    return q;
}

} // namespace script
