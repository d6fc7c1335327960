// PARTITION values: stale detection, indexing and the printed form.
#include "analysis/clustering/partitioning/partition_handle.h"

#include <ostream>

#include "analysis/clustering/clustering_error.h"
#include "analysis/clustering/clustering_strings.h"
#include "foundation/arg_string.h"
#include "script/core/error.h"

// Makes and reads weak handles on cells: Of builds them, and Live, printing and indexing lock them
// again for each use. `assigned` tells a handle on no cell from one whose cell is gone, as both
// lock to null. The group must be owned by a shared pointer, or the handle is stale from the
// start.
PartitionHandle PartitionHandle::Of(PartitioningGroup* group) {
    PartitionHandle h;
    if (group) {
        h.cell = group->weak_from_this();
        h.assigned = true;
    }
    return h;
}

std::shared_ptr<PartitioningGroup> PartitionHandle::Live() const {
    if (!assigned) return nullptr;
    std::shared_ptr<PartitioningGroup> held = cell.lock();
    if (!held) clustering::ThrowError(LoadResString(clustering::kStrStaleCell));
    return held;
}

std::ostream& operator<<(std::ostream& os, const PartitionHandle& value) {
    // Locks directly instead of calling Live, so printing a stale handle raises nothing.
    const std::shared_ptr<PartitioningGroup> held = value.cell.lock();
    if (!value.assigned || !held) return os << "Partitioning group (unassigned)";
    return os << "Partitioning group : " << held->ChildCount() << " children.";
}

namespace script {

std::int32_t PartitioningType::Length(const void* value) const {
    if (!value) return 0;
    // Also avoids Live: a stale handle has length 0.
    const std::shared_ptr<PartitioningGroup> held = static_cast<const PartitionHandle*>(value)->cell.lock();
    return held ? held->ChildCount() : 0;
}

const KType* PartitioningType::IndexType() const {
    return GetType<int>();
}

KObject& PartitioningType::ElementAt(KObject& result, const KObject& index, void** cell) const {
    if (!index.value || !*cell) ThrowUndefinedReference();
    const int i = *static_cast<const int*>(index.value);
    // Here a stale handle does raise, before any new value is made for the result.
    const std::shared_ptr<PartitioningGroup> held = static_cast<const PartitionHandle*>(*cell)->Live();
    result.type = this;
    result.value = NewValue();
    // An unassigned handle yields the new value as NewValue made it.
    if (held) {
        PartitioningGroup* target = i >= 1 && i <= held->ChildCount() ? held->GetChild(i - 1) : held.get();
        *static_cast<PartitionHandle*>(result.value) = PartitionHandle::Of(target);
    }
    return result;
}

} // namespace script
