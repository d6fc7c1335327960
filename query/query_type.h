// The script type QUERY over KQuery: deep copies, q[i] as "entry i (from 1) is selected", the stored form.
#pragma once

#include "query/kquery.h"
#include "script/core/type_templates.h"

namespace script {

class KSelectType : public KConcreteType<KQuery> {
public:
    const char* TypeName() const override { return "QUERY"; }
    std::int32_t Length(const void*) const override { return 1; }
    bool HasLength() const override { return true; }
    const KType* IndexType() const override;
    const KType* ElementType() const override;
    // A new bool: whether entry index - 1 is selected.
    KObject& ElementAt(KObject& result, const KObject& index, void** cell) const override;
    bool IsIdentical(const KType* other) const override { return other == this; }
    void WriteValueXml(const void* value, XmlWriter& writer) const override;
    // Resolves names through the session being read (ScopedSessionLookup); outside one, names stay
    // unresolved and programs cannot be read.
    void ReadValueXml(void* value, XmlReader& reader, bool flag) const override;
    std::ostream& PrintValue(std::ostream& os, const void* value) const override;
};

} // namespace script

// Registers QUERY with the root registry; any number of calls, from any thread. Programs call
// RegisterQueryType (query/leaves/leaf_queries.h), which registers the session's types first.
void RegisterQueryValueType();
// The registered QUERY type.
const script::KType* QueryType();
