// The script type GROUP over a grouping.
#pragma once

#include "script/core/function.h"
#include "script/core/type_templates.h"
#include "session/groups.h"

namespace script {

class KGroupType : public KConcreteNoCopyType<session::Groups> {
public:
    const char* TypeName() const override { return "GROUP"; }
    // Groups::Assign: the groups are shared, the membership copied.
    void CopyValue(const void* source, void** cell) const override;
    // Groups::Assign; gives 16 x the largest overlap of the result.
    std::size_t CopySized(const void* source, void** cell) const override;
    void WriteValueXml(const void* value, XmlWriter& writer) const override;
    // Resolves the owner variable and the queries through the session being read (ScopedSessionLookup).
    void ReadValueXml(void* value, XmlReader& reader, bool flag) const override;
    // "Number of groups: " the count " ", then every name followed by " ".
    std::ostream& PrintValue(std::ostream& os, const void* value) const override;
};

// Group parameters of script functions are references to the caller's grouping.
template <> struct ParameterByReference<session::Groups> : std::true_type {};

} // namespace script
