// SUBSET values: shared handles, copies of the contents, the stored and printed forms.
#include "session/subset_type.h"

#include <ostream>

#include "foundation/xml_reader.h"
#include "script/core/error.h"
#include "script/core/session_lookup.h"

using session::KSubsetAccess;
using session::Subset;

namespace script {

namespace {
// A cell holds a pointer to a KSubsetAccess. An empty cell raises the undefined-reference error,
// so the copies below need a handle that already exists and make none themselves.
KSubsetAccess& HandleIn(void** cell) {
    if (!*cell) ThrowUndefinedReference();
    return *static_cast<KSubsetAccess*>(*cell);
}
} // namespace

// Assigns over the handle in place, so the cell keeps its pointer; an empty cell stays empty
// without an error.
void KSubsetType::ResetValue(void** cell) const {
    if (*cell) *static_cast<KSubsetAccess*>(*cell) = KSubsetAccess();
}

void KSubsetType::CopyValue(const void* source, void** cell) const {
    if (!source) ThrowUndefinedReference();
    HandleIn(cell) = *static_cast<const KSubsetAccess*>(source);
}

// Fills the subset the destination handle already holds, so other handles sharing that subset see
// the new contents too.
std::size_t KSubsetType::CopySized(const void* source, void** cell) const {
    if (!source) ThrowUndefinedReference();
    const KSubsetAccess& from = *static_cast<const KSubsetAccess*>(source);
    return HandleIn(cell).GetSubsetUnchecked().CopyFrom(from.GetSubsetUnchecked());
}

void KSubsetType::CopySnapshot(const void* source, void** cell) const {
    CopySized(source, cell);
}

void KSubsetType::WriteValueXml(const void* value, XmlWriter& writer) const {
    if (value) static_cast<const KSubsetAccess*>(value)->GetSubsetUnchecked().WriteXml(writer);
}

void KSubsetType::ReadValueXml(void* value, XmlReader& reader, bool) const {
    const SessionLookup* session = ScopedSessionLookup::Current();
    if (value && session) {
        static_cast<KSubsetAccess*>(value)->GetSubsetUnchecked().ReadXml(reader, *session);
        return;
    }
    // Reached for a null value as well as for a missing session.
    XmlReadNode skipped(reader, "Subset");
}

std::ostream& KSubsetType::PrintValue(std::ostream& os, const void* value) const {
    if (!value) return os;
    // The checked accessor runs before the first output, so an uninitialized subset raises its
    // error with nothing printed.
    const Subset& s = static_cast<const KSubsetAccess*>(value)->GetSubset();
    os << "SUBSET: size : " << s.Rows().Size() << "x" << s.Columns().Size();
    return os;
}

} // namespace script
