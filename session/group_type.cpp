// GROUP values: shared groups on copy, the stored and printed forms.
#include "session/group_type.h"

#include <ostream>

#include "script/core/error.h"
#include "script/core/session_lookup.h"

using session::GroupPtr;
using session::Groups;

namespace script {

// Assigns into the Groups object the cell already points to, so the cell must hold a constructed
// one; nothing is allocated here.
std::size_t KGroupType::CopySized(const void* source, void** cell) const {
    if (!source || !cell || !*cell) ThrowUndefinedReference();
    return static_cast<Groups*>(*cell)->Assign(*static_cast<const Groups*>(source));
}

void KGroupType::CopyValue(const void* source, void** cell) const {
    CopySized(source, cell);
}

void KGroupType::WriteValueXml(const void* value, XmlWriter& writer) const {
    if (value) static_cast<const Groups*>(value)->WriteXml(writer);
}

// Without a target the element is still read, into a scratch value, so that the reader moves on
// past it.
void KGroupType::ReadValueXml(void* value, XmlReader& reader, bool) const {
    Groups scratch;
    Groups& target = value ? *static_cast<Groups*>(value) : scratch;
    target.ReadXml(reader, ScopedSessionLookup::Current());
}

// Two groups A and B print as "Number of groups: 2 A B " with a trailing space; a null value
// prints nothing.
std::ostream& KGroupType::PrintValue(std::ostream& os, const void* value) const {
    if (!value) return os;
    const auto& g = *static_cast<const Groups*>(value);
    os << "Number of groups: " << g.GetCount() << " ";
    for (const GroupPtr& group : g.groups)
        os << group->name << " ";
    return os;
}

} // namespace script
