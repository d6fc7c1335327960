// The defaults of the KType interface and the typed value holders.
#include "script/core/type.h"

#include <ostream>

#include "foundation/arg_string.h"
#include "foundation/progress_link.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/core/expression.h"
#include "script/core/type_registry.h"

namespace script {

void ThrowUndefinedReference() {
    throw KError("Accessing undefined reference!");
}

KObject& KObject::Element(KObject& result, const KObject& index) {
    // Only the type is checked here. A null value still reaches ElementAt through the cell, so
    // each override has to be ready for an undefined value.
    if (!type) ThrowUndefinedReference();
    return type->ElementAt(result, index, Cell());
}

std::ostream& KObject::Print(std::ostream& os) const {
    // A holder without a type prints nothing, while one with a type but no value passes null to
    // PrintValue.
    if (type) type->PrintValue(os, value);
    return os;
}

OwnedObject::OwnedObject(const KType* t) {
    type = t;
    value = t ? t->NewValue() : nullptr;
}

OwnedObject::OwnedObject(const OwnedObject& other) : KObject() {
    type = other.type;
    value = type ? type->NewValue() : nullptr;
    if (type) type->CopyValue(other.value, Cell());
}

OwnedObject& OwnedObject::operator=(const OwnedObject& other) {
    if (this != &other) {
        // The copy is completed before the old value is freed, so an exception from NewValue or
        // CopyValue leaves this holder as it was.
        OwnedObject copy(other);
        *this = std::move(copy);
    }
    return *this;
}

OwnedObject::OwnedObject(OwnedObject&& other) noexcept {
    value = other.value;
    type = other.type;
    // The source keeps its type but gives up the value, so its destructor does not free what now
    // belongs to this holder.
    other.value = nullptr;
}

OwnedObject& OwnedObject::operator=(OwnedObject&& other) noexcept {
    if (this != &other) {
        // Free needs the old type to release the old value, so it must run before type is
        // overwritten.
        Free();
        value = other.value;
        type = other.type;
        other.value = nullptr;
    }
    return *this;
}

OwnedObject::~OwnedObject() {
    Free();
}

void OwnedObject::Remake(const KType* t) {
    // Free also nulls the value, so if NewValue throws below, the destructor finds nothing to free
    // a second time.
    Free();
    type = t;
    value = t ? t->NewValue() : nullptr;
}

void OwnedObject::Free() {
    if (value && type) type->FreeValue(value);
    value = nullptr;
}

ObjectPtr MakeObject(const KType* type) {
    return std::make_shared<OwnedObject>(type);
}

KType::~KType() = default;

void KType::ResetValue(void**) const {}
void KType::CopyValue(const void*, void**) const {}
void KType::CopySnapshot(const void* source, void** cell) const {
    CopyValue(source, cell);
}

bool KType::IsSameType(const KType* other) const {
    // Compares numbers, not addresses, so two distinct type objects can match here although
    // IsIdentical tells them apart. A null argument gives false.
    return other && Identity() == other->Identity() && Dimension() == other->Dimension();
}

std::int32_t KType::Length(const void*) const {
    return 1;
}
bool KType::HasLength() const {
    return false;
}
const KType* KType::IndexType() const {
    return GetType<int>();
}
const KType* KType::ElementType() const {
    return this;
}

KObject& KType::ElementAt(KObject& result, const KObject&, void** cell) const {
    // The index is ignored, as the base treats a value as its own single element. This type's
    // identity must be registered, because RefTypeFor gives null for an unknown one. What result
    // held before is overwritten without being freed.
    const KType* ref = TypeRegistry::Root().RefTypeFor(this);
    result.type = ref;
    result.value = ref->NewValue();
    ref->CopyValue(*cell, result.Cell());
    return result;
}

KObject& KType::ElementRange(KObject& result, const KObject& from, const KObject&, void** cell) const {
    // The upper bound is dropped, so a range over a single value gives the same reference as
    // ElementAt.
    return ElementAt(result, from, cell);
}

void KType::Add(const KObject&, void*) const {
    ArgString text(LoadResString(kStrTypeHasNoAdd));
    text.Arg(TypeName());
    throw KError(text.Text());
}

void KType::AssignFromExpression(const Expression& expression, void** cell,
                                 const ProgressLink& progress) const {
    // Evaluation has to come first, since the result pointer is read only afterwards; a null
    // result counts as an undefined reference.
    expression->Evaluate(progress);
    const KObject* source = expression->result;
    if (!source) ThrowUndefinedReference();
    if (!AssignConverted(*source, cell)) {
        throw KError(std::string("Cannot cast from ") + TypeName() + " to " +
                     (source->type ? source->type->TypeName() : "") + " while making assignment.");
    }
}

bool KType::IsIdentical(const KType* other) const {
    return other == this;
}
std::uint32_t KType::Dimension() const {
    return 0;
}
bool KType::IsReference() const {
    return false;
}
std::vector<void*> KType::NewValueList(void*) const {
    return {};
}
void KType::Registered() const {}

} // namespace script
