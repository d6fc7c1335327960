// The script type TABLE over KTableInfo.
#pragma once

#include "script/core/type_templates.h"
#include "session/table_info.h"

namespace script {

class KTextFields : public KConcreteNoCopyType<session::KTableInfo> {
public:
    const char* TypeName() const override { return "TABLE"; }
    // Copies the fields of an empty table into the value.
    void ResetValue(void** cell) const override;
    // KTableInfo::CopyFields: the fields, the times and the key index.
    std::size_t CopySized(const void* source, void** cell) const override;
    void WriteValueXml(const void* value, XmlWriter& writer) const override;
    void ReadValueXml(void* value, XmlReader& reader, bool flag) const override;
    // "3 information fields; Key field: Internal field".
    std::ostream& PrintValue(std::ostream& os, const void* value) const override;
};

} // namespace script
