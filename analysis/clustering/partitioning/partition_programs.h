// The script calls that the partition window writes: the automatic split of its partitioning, the
// reference to a cell from the root down, and the cell's query, group, mean profile and entry profile.
#pragma once

#include <cstdint>
#include <string>

#include "analysis/clustering/data_ana_program_maker.h"
#include "script/core/program.h"

class Partitioning;
class PartitioningGroup;

namespace script {
class ProgramBuilder;
class VariableRecord;
} // namespace script
namespace session {
class Groups;
class Session;
} // namespace session

// The answers of "Automatically Split in Partitions" for one partitioning: CalculatePart (or, for a
// transposed partitioning, CalculateTransPart) of its subset and layer with the four parameters.
class PartSplitProgramMaker : public DataAnaProgramMaker {
public:
    // The parameters start as those the part holds.
    explicit PartSplitProgramMaker(Partitioning* part);

    // "Accessing undefined reference!" when the part lost its subset or layer variable.
    void MakeProgram(script::KProgram& program) override;
    session::KResultPart* ExistingResult() override;

    Partitioning* part;
    std::uint32_t maxGroups = 10;
    std::uint32_t minEntries = 8;
    float reductionFactor = 0.8f;
    float minSeparation = 0.05f;
};

namespace partition_programs {

// The subset and layer variables of the part's pairing; null when either is gone.
script::VariableRecord* SubsetVariableOf(const Partitioning& part);
script::VariableRecord* LayerVariableOf(const Partitioning& part);

// Pushes GetPartitionChild(... GetPartitionRoot(S, L) ..., k) down to the cell (GetTransPartitionRoot for
// a transposed partitioning); k counts from 1. False when the cell is not in the part's tree or the
// pairing lost a variable.
bool PushCellReference(script::ProgramBuilder& builder, const Partitioning& part, const PartitioningGroup& cell);

// A new program of `function` (GetPartitionQuery, GetPartitionVector) on the cell; undefined when the
// reference cannot be written.
script::KProgram CellCall(session::Session& session, const Partitioning& part, const PartitioningGroup& cell,
                          const char* function);
// GroupAdd(G, name, GetPartitionQuery(cell)) over the grouping variable.
script::KProgram CellGroupProgram(session::Session& session, const Partitioning& part,
                                  const PartitioningGroup& cell, script::VariableRecord& grouping,
                                  const std::string& name);
// Row(L, RowIndex(key)), or Column(L, ColIndex(key)) for a transposed partitioning.
script::KProgram EntryProfileProgram(session::Session& session, bool rows, script::VariableRecord& layer,
                                     const std::string& key);

// "PartSubset_" and the smallest number from 0 that names no variable of the session.
std::string NextPartSubsetName(const session::Session& session);
// "PartGroup" and the next value of a counter that the program keeps for its whole run and that every
// name tried raises, until the grouping has no group of that name.
std::string NextPartGroupName(const session::Groups& groups);

} // namespace partition_programs
