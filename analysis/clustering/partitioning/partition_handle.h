// The value of the script type PARTITION: a handle on one cell of a partitioning.
#pragma once

#include <memory>

#include "analysis/clustering/partitioning/partitioning_group.h"
#include "script/core/type_templates.h"

// The cells belong to their partitioning's tree; the handle keeps its cell weakly, so once the cell
// leaves the tree (a split, clear, merge, recalculation or read replaced it) or the partitioning goes,
// the handle is stale and never reaches the cell again.
struct PartitionHandle {
    std::weak_ptr<PartitioningGroup> cell;
    bool assigned = false;

    static PartitionHandle Of(PartitioningGroup* group);
    // The cell, held for the caller's use; null when unassigned. Raises the script error for a stale
    // handle.
    std::shared_ptr<PartitioningGroup> Live() const;
};

// "Partitioning group : <children> children."; "Partitioning group (unassigned)" for a handle on no
// cell or on a cell that is gone.
std::ostream& operator<<(std::ostream& os, const PartitionHandle& value);

namespace script {

// Indexable: p[i] is child i (from 1), or the cell itself for any other i.
class PartitioningType : public KConcreteType<PartitionHandle> {
public:
    const char* TypeName() const override { return "PARTITION"; }
    std::int32_t Length(const void* value) const override;
    bool HasLength() const override { return true; }
    const KType* IndexType() const override;
    const KType* ElementType() const override { return this; }
    KObject& ElementAt(KObject& result, const KObject& index, void** cell) const override;
};

} // namespace script
