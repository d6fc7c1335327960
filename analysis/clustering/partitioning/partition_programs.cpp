// The partition window's script calls, built node by node so that no name read from a file becomes
// program text.
#include "analysis/clustering/partitioning/partition_programs.h"

#include <atomic>
#include <vector>

#include "analysis/clustering/partitioning/partitioning.h"
#include "script/core/error.h"
#include "script/core/program_builder.h"
#include "script/core/variable_record.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/session.h"
#include "session/subset.h"
#include "session/subset_layer.h"

// Builds script calls as prefix node sequences: the function is pushed first, then its arguments,
// and Finish closes the call. PartSplitProgramMaker writes the automatic split from the parameters
// it holds, and the partition_programs functions write calls on one cell. Those cell calls share
// PushCellReference, which turns a cell's place in the tree into nested child lookups on the
// subset and layer variables. The naming functions at the end find names still free for new
// subsets and groups.
PartSplitProgramMaker::PartSplitProgramMaker(Partitioning* p)
    : DataAnaProgramMaker(Partitioning::kTypeId, p ? p->Rows() : true), part(p) {
    // With no part the defaults of the class stay in force. The maximum with 0 below comes before
    // the cast because a stored -1 would otherwise become 4294967295.
    if (!part) return;
    maxGroups = static_cast<std::uint32_t>(std::max(part->maxGroups, 0));
    minEntries = static_cast<std::uint32_t>(std::max(part->minEntries, 0));
    reductionFactor = part->reductionFactor;
    minSeparation = part->minSeparation;
}

session::KResultPart* PartSplitProgramMaker::ExistingResult() {
    return part;
}

void PartSplitProgramMaker::MakeProgram(script::KProgram& program) {
    script::VariableRecord* subset = part ? partition_programs::SubsetVariableOf(*part) : nullptr;
    script::VariableRecord* layer = part ? partition_programs::LayerVariableOf(*part) : nullptr;
    // Both variables are checked before the builder exists, so a lost pairing throws with the
    // program untouched.
    if (!subset || !layer) script::ThrowUndefinedReference();
    script::ProgramBuilder builder(program);
    builder.PushFunction(part->Rows() ? "CalculatePart" : "CalculateTransPart");
    builder.PushVariableExpr(subset);
    builder.PushVariableExpr(layer);
    builder.PushInt(static_cast<int>(maxGroups));
    builder.PushInt(static_cast<int>(minEntries));
    builder.PushFloat(reductionFactor);
    builder.PushFloat(minSeparation);
    builder.Finish();
}

namespace partition_programs {

script::VariableRecord* SubsetVariableOf(const Partitioning& part) {
    const session::SubsetLayer* pairing = part.Owner();
    return pairing && pairing->GetSubset() ? pairing->GetSubset()->GetVariable() : nullptr;
}

script::VariableRecord* LayerVariableOf(const Partitioning& part) {
    const session::SubsetLayer* pairing = part.Owner();
    return pairing && pairing->Layer() ? pairing->Layer()->GetVariable() : nullptr;
}

// For the root's third child and that child's first child, positions is {0, 2}. Two
// GetPartitionChild are pushed, then the root call, then 3 and 1, giving
// GetPartitionChild(GetPartitionChild(GetPartitionRoot(S, L), 3), 1). The root itself yields the
// root call alone.
bool PushCellReference(script::ProgramBuilder& builder, const Partitioning& part, const PartitioningGroup& cell) {
    script::VariableRecord* subset = SubsetVariableOf(part);
    script::VariableRecord* layer = LayerVariableOf(part);
    if (!subset || !layer) return false;
    // Positions from the cell up; a cell that is not reachable from the root names nothing.
    std::vector<std::int32_t> positions;
    const PartitioningGroup* c = &cell;
    for (; c->parent; c = c->parent) {
        const std::int32_t k = c->IndexInParent();
        if (k < 0) return false;
        positions.push_back(k);
    }
    // Parent links can also end at the top of another or a discarded tree, where the same
    // positions would name a different cell.
    if (c != part.GetRoot()) return false;
    for (std::size_t i = 0; i < positions.size(); ++i)
        builder.PushFunction("GetPartitionChild");
    builder.PushFunction(part.Rows() ? "GetPartitionRoot" : "GetTransPartitionRoot");
    builder.PushVariableExpr(subset);
    builder.PushVariableExpr(layer);
    // The innermost call closes first and takes the step nearest the root, hence the reverse
    // order.
    for (auto it = positions.rbegin(); it != positions.rend(); ++it)
        builder.PushInt(*it + 1);
    return true;
}

script::KProgram CellCall(session::Session& session, const Partitioning& part, const PartitioningGroup& cell,
                          const char* function) {
    script::KProgram program = session.NewProgram();
    script::ProgramBuilder builder(program);
    builder.PushFunction(function);
    // The outer function is already pushed when the reference fails, so the half-built program is
    // dropped and an empty one returned.
    if (!PushCellReference(builder, part, cell) || !builder.Finish()) return script::KProgram();
    return program;
}

script::KProgram CellGroupProgram(session::Session& session, const Partitioning& part,
                                  const PartitioningGroup& cell, script::VariableRecord& grouping,
                                  const std::string& name) {
    script::KProgram program = session.NewProgram();
    script::ProgramBuilder builder(program);
    // "GroupAdd" has forms without the grouping and without the query: this call is the full one.
    builder.PushFunctionTaking("GroupAdd", 3);
    builder.PushVariableExpr(&grouping);
    builder.PushString(name);
    builder.PushFunction("GetPartitionQuery");
    if (!PushCellReference(builder, part, cell) || !builder.Finish()) return script::KProgram();
    return program;
}

script::KProgram EntryProfileProgram(session::Session& session, bool rows, script::VariableRecord& layer,
                                     const std::string& key) {
    script::KProgram program = session.NewProgram();
    script::ProgramBuilder builder(program);
    builder.PushFunction(rows ? "Row" : "Column");
    builder.PushVariableExpr(&layer);
    // The lookup must follow the same axis as the outer call, since the key is resolved to an
    // index on that axis.
    builder.PushFunction(rows ? "RowIndex" : "ColIndex");
    builder.PushString(key);
    if (!builder.Finish()) return script::KProgram();
    return program;
}

std::string NextPartSubsetName(const session::Session& session) {
    // Gaps are filled: with 0 and 2 taken the result is PartSubset_1. Nothing is reserved, so a
    // second call before the variable exists returns the same name.
    for (int n = 0;; ++n) {
        std::string name = "PartSubset_" + std::to_string(n);
        if (!session.FindVariable(name)) return name;
    }
}

std::string NextPartGroupName(const session::Groups& groups) {
    // Shared by every window and session of the program, and never reset.
    static std::atomic<int> counter{0};
    for (;;) {
        // The atomic increment hands each caller its own number, even when two threads ask at
        // once.
        std::string name = "PartGroup" + std::to_string(counter++);
        if (groups.GetNumber(name) < 0) return name;
    }
}

} // namespace partition_programs
