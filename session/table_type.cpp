// TABLE values: copies of the fields, the stored form and the printed summary.
#include "session/table_type.h"

#include <ostream>

#include "script/core/error.h"

using session::KTableInfo;

namespace script {

// Copies from a fresh empty table instead of replacing the object, so the cell keeps pointing to
// the same KTableInfo; a null cell stays null.
void KTextFields::ResetValue(void** cell) const {
    if (!*cell) return;
    const KTableInfo empty;
    static_cast<KTableInfo*>(*cell)->CopyFields(empty);
}

std::size_t KTextFields::CopySized(const void* source, void** cell) const {
    // The copy goes into the table the cell already holds and none is created here, so a missing
    // source or target raises the script error.
    if (!source || !*cell) ThrowUndefinedReference();
    return static_cast<KTableInfo*>(*cell)->CopyFields(*static_cast<const KTableInfo*>(source));
}

void KTextFields::WriteValueXml(const void* value, XmlWriter& writer) const {
    if (value) static_cast<const KTableInfo*>(value)->WriteXml(writer);
}

void KTextFields::ReadValueXml(void* value, XmlReader& reader, bool) const {
    if (value) static_cast<KTableInfo*>(value)->ReadXml(reader);
}

std::ostream& KTextFields::PrintValue(std::ostream& os, const void* value) const {
    // A null value prints nothing, not even a field count of 0.
    if (!value) return os;
    const auto& table = *static_cast<const KTableInfo*>(value);
    os << table.GetFieldCount() << " information fields; Key field: " << table.GetKeyField().title;
    return os;
}

} // namespace script
