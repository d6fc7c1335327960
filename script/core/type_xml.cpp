// Stored forms of types and typed values: the "Type" element and values read back under their type.
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/error.h"
#include "script/core/function_table.h"
#include "script/core/type.h"

namespace script {

void KType::WriteTypeXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "Type");
    node.Attribute("Name", TypeName()).Attribute("Ref", false).Attribute("Dimension", Dimension());
}

void KObject::WriteXml(XmlWriter& writer) const {
    if (!type) return;
    type->WriteTypeXml(writer);
    type->WriteValueXml(value, writer);
}

void KObject::ReadXml(XmlReader& reader) {
    std::string name;
    const KType* t = ReadTypeFromXml(reader, &name);
    if (!t) {
        // A value whose type no longer exists cannot be read; the holder stays as it was.
        reader.Error("The type \"" + name + "\" is not registered.");
        return;
    }
    if (t != type) {
        if (value && type) type->FreeValue(value);
        type = t;
        value = t->NewValue();
    }
    type->ReadValueXml(value, reader, false);
}

} // namespace script
