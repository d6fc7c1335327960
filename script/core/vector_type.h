// The script type VECTOR over RefTable.
#pragma once

#include "script/core/ref_table.h"
#include "script/core/type_templates.h"

namespace script {

class VectorType : public KConcreteType<RefTable> {
public:
    void ResetValue(void** cell) const override;
    std::int32_t Length(const void* value) const override;
    bool HasLength() const override { return true; }
    // The reference type of MEASUREMENT: an element reached by an index can be written.
    const KType* ElementType() const override;
    // A measurement reference bound to element index - 1, the vector growing to index elements first.
    KObject& ElementAt(KObject& result, const KObject& index, void** cell) const override;
    // Appends a float (as (x, 0)) or a measurement.
    void Add(const KObject& source, void* destination) const override;
    std::size_t CopySized(const void* source, void** cell) const override;
    const char* TypeName() const override { return "VECTOR"; }
    // VECTOR and float.
    bool IsConvertibleFrom(const KType* other) const override;
    bool AssignConverted(const KObject& source, void** cell) const override;
    void WriteValueXml(const void* value, XmlWriter& writer) const override;
    void ReadValueXml(void* value, XmlReader& reader, bool flag) const override;
    std::ostream& PrintValue(std::ostream& os, const void* value) const override;
};

} // namespace script
