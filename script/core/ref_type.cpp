// The reference type: binding, and every other operation forwarded to the referred type.
#include "script/core/ref_type.h"

#include <stdexcept>

#include "foundation/xml_writer.h"
#include "script/core/error.h"

namespace script {

// Treats a cell as a pointer to a value owned elsewhere. Copying into an empty cell stores the
// source's address, so the source must outlive that use; copying into a bound one passes the cell
// on to the referred type. Most of the rest is forwarded too, in some methods after a check that
// the reference is bound. The referred type is held as a bare pointer and used without a null
// test, so it must exist as long as this object is used.
void KRef::CopyValue(const void* source, void** cell) const {
    if (!*cell)
        *cell = const_cast<void*>(source);
    else
        referred_->CopyValue(source, cell);
}

void KRef::CopySnapshot(const void* source, void** cell) const {
    if (!*cell)
        *cell = const_cast<void*>(source);
    else
        referred_->CopySnapshot(source, cell);
}

void* KRef::ArrayElement(void* block, std::uint32_t index) const {
    return referred_->ArrayElement(block, index);
}
std::int32_t KRef::Length(const void* value) const {
    return referred_->Length(value);
}
bool KRef::HasLength() const {
    return referred_->HasLength();
}
const KType* KRef::IndexType() const {
    return referred_->IndexType();
}
const KType* KRef::ElementType() const {
    return referred_->ElementType();
}

KObject& KRef::ElementAt(KObject& result, const KObject& index, void** cell) const {
    if (!*cell) throw KError("Unexpected error in [].");
    return referred_->ElementAt(result, index, cell);
}

KObject& KRef::ElementRange(KObject& result, const KObject& from, const KObject& to, void** cell) const {
    if (!*cell) throw KError("Unexpected error in [].");
    return referred_->ElementRange(result, from, to, cell);
}

void KRef::Add(const KObject& source, void* destination) const {
    // Add receives the value's address itself, not the cell holding it, so the pointer is tested
    // directly.
    if (!destination) ThrowUndefinedReference();
    referred_->Add(source, destination);
}

std::uint32_t KRef::Identity() const {
    return referred_->Identity();
}
const char* KRef::TypeName() const {
    return referred_->TypeName();
}
bool KRef::IsConvertibleFrom(const KType* other) const {
    return referred_->IsConvertibleFrom(other);
}
bool KRef::IsIdentical(const KType* other) const {
    return referred_->IsIdentical(other);
}

bool KRef::AssignConverted(const KObject& source, void** cell) const {
    if (*cell) return referred_->AssignConverted(source, cell);
    // Only binding is possible while unbound, and that needs a source of the same type, as its
    // address is stored without conversion.
    if (source.type && source.type->IsSameType(this)) {
        CopyValue(source.value, cell);
        return true;
    }
    throw std::runtime_error("You cannot assign a casted value to an undefined reference.");
}

void KRef::WriteTypeXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "Type");
    // Name and dimension are the referred type's, so the Ref attribute is what tells a reference
    // from a plain type.
    node.Attribute("Name", referred_->TypeName()).Attribute("Ref", true).Attribute("Dimension", Dimension());
}

void KRef::WriteValueXml(const void* value, XmlWriter& writer) const {
    referred_->WriteValueXml(value, writer);
}
void KRef::ReadValueXml(void* value, XmlReader& reader, bool flag) const {
    referred_->ReadValueXml(value, reader, flag);
}
std::ostream& KRef::PrintValue(std::ostream& os, const void* value) const {
    return referred_->PrintValue(os, value);
}
std::uint32_t KRef::Dimension() const {
    return referred_->Dimension();
}

} // namespace script
