// VECTOR values: indexing from 1 with growth, Add, conversion from float, printed and XML forms.
#include "script/core/vector_type.h"

#include "foundation/arg_string.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "resources/string_ids.h"
#include "script/core/error.h"

namespace script {

// Implements the script operations of VECTOR on a RefTable reached through an untyped pointer.
// Length, printing and the XML forms accept a null value, while indexing, appending and assigning
// a float raise an error when the vector is missing. Add and AssignConverted both turn a float x
// into the element (x, 0), but the first appends it and the second replaces the whole content.
void VectorType::ResetValue(void** cell) const {
    if (!*cell) return;
    auto& t = *static_cast<RefTable*>(*cell);
    t.Clear();
    t.entryIndex = -1;
}

std::int32_t VectorType::Length(const void* value) const {
    return value ? static_cast<const RefTable*>(value)->Length() : 0;
}

const KType* VectorType::ElementType() const {
    return GetRefType<KElement>();
}

KObject& VectorType::ElementAt(KObject& result, const KObject& index, void** cell) const {
    // The index's type is not checked: the caller must pass an int object.
    if (!index.value || !*cell) ThrowUndefinedReference();
    const int i = *static_cast<const int*>(index.value);
    // The same rule as arrays: below 1 there is no element to reach.
    if (i < 1) throw KError("Negative indices or a zero index are not supported: indices start at one!");
    auto& t = *static_cast<RefTable*>(*cell);
    const KType* ref = ElementType();
    result.type = ref;
    // What result held before is overwritten without being freed; the new reference value is left
    // in it for the caller.
    result.value = ref->NewValue();
    ref->CopyValue(&t.Element(static_cast<std::size_t>(i) - 1), result.Cell());
    return result;
}

void VectorType::Add(const KObject& source, void* destination) const {
    // The element is built as a copy first, so a source inside this same vector stays valid while
    // push_back moves the storage, and a wrong type is reported before a missing destination.
    KElement e;
    if (source.type && source.type->IsSameType(GetType<float>())) {
        e = KElement(*CheckedRef<float>::Get(source), 0.0f);
    } else if (source.type && source.type->IsSameType(GetType<KElement>())) {
        e = *CheckedRef<KElement>::Get(source);
    } else {
        ArgString text(LoadResString(kStrCannotAddTypes));
        text.Arg(source.type ? source.type->TypeName() : "").Arg("VECTOR");
        throw KError(text.Text());
    }
    if (!destination) ThrowUndefinedReference();
    static_cast<RefTable*>(destination)->Elements().push_back(e);
}

std::size_t VectorType::CopySized(const void* source, void** cell) const {
    CopyValue(source, cell);
    const std::size_t n = source ? static_cast<const RefTable*>(source)->Count() : 0;
    // Counts 8 bytes per source element, so three elements give sizeof(RefTable) + 24, even when
    // an empty cell kept CopyValue from copying.
    return sizeof(RefTable) + 8 * n;
}

bool VectorType::IsConvertibleFrom(const KType* other) const {
    return other && (IsSameType(other) || other->IsSameType(GetType<float>()));
}

// False means that the type does not convert; a missing value of a fitting type throws instead.
bool VectorType::AssignConverted(const KObject& source, void** cell) const {
    if (!source.type) return false;
    if (source.type->IsSameType(this)) {
        // CopyValue would pass over a null source silently and leave the old content in place.
        if (!source.value) ThrowUndefinedReference();
        CopyValue(source.value, cell);
        return true;
    }
    if (!source.type->IsSameType(GetType<float>())) return false;
    const float x = *CheckedRef<float>::Get(source);
    if (!*cell) ThrowUndefinedReference();
    auto& t = *static_cast<RefTable*>(*cell);
    t = RefTable(KElement(x, 0.0f));
    return true;
}

void VectorType::WriteValueXml(const void* value, XmlWriter& writer) const {
    if (value) static_cast<const RefTable*>(value)->WriteXml(writer);
}

void VectorType::ReadValueXml(void* value, XmlReader& reader, bool) const {
    if (value) static_cast<RefTable*>(value)->ReadXml(reader);
}

std::ostream& VectorType::PrintValue(std::ostream& os, const void* value) const {
    if (value) static_cast<const RefTable*>(value)->Print(os);
    return os;
}

} // namespace script
