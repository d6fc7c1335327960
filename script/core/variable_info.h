// The calculator's record of one variable: its writer programs, version, flags and callbacks.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "script/core/dependency_list.h"
#include "script/core/program.h"

namespace script {

// Called with a variable when it is brought back (register) or given up (release); the base does nothing.
class KRegisterVariableImpl {
public:
    virtual ~KRegisterVariableImpl() = default;
    virtual void operator()(VariableRecord& variable) { (void)variable; }
};

struct VariableInfo {
    // Tells this record from every other one, also from one made later at the same address: a state saved
    // of a variable and its version belong to that variable only.
    const std::uint64_t serial = NextSerial();
    // The programs that assign the variable, in ascending number, each once.
    std::vector<KProgram> writers;
    // Names the state of the value: raised to a number the variable never had before each time a writer
    // has run or the initial value came back, and set back to an earlier state's number when an undo brings
    // that state back. Observers on other threads read it; a result stamped with it is current while the
    // numbers agree.
    std::atomic<int> version{0};
    // The highest number the version has had.
    std::atomic<int> lastVersion{0};
    VariableRecord* variable = nullptr;
    // Changes do not propagate through a locked variable.
    bool locked = false;
    // Part of the session's own structure: never removed.
    bool undeletable = false;
    // A later program assigns the variable afresh, without reading it.
    bool reassigned = false;
    std::shared_ptr<KRegisterVariableImpl> registerCallback;
    std::shared_ptr<KRegisterVariableImpl> releaseCallback;

    // A new state of the value.
    void RaiseVersion() {
        version.store(lastVersion.fetch_add(1, std::memory_order_acq_rel) + 1, std::memory_order_release);
    }
    static std::uint64_t NextSerial() {
        static std::atomic<std::uint64_t> last{0};
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }
    // Appends unless the program is listed already.
    void AddWriter(const KProgram& program);
    void SetWritersUpToDate(bool upToDate);
    // True without writers, else the flag of the last one.
    bool LastWriterUpToDate() const;
    // The used (inputs) or assigned (outputs) variables of the writers that are not blocked, appended to
    // the list, which is then sorted without repeats.
    void CollectWriterInputs(DependencyList& list) const;
    void CollectWriterOutputs(DependencyList& list) const;
    // Milliseconds of the writers' last runs, summed.
    long long WritersExecutionTime() const;
    const KProgram* LastWriter() const { return writers.empty() ? nullptr : &writers.back(); }
};

} // namespace script
