// Array types: growth on indexing and appending, copying, and the printed form.
#include "script/core/array_type.h"

#include <algorithm>
#include <ostream>

#include "foundation/arg_string.h"
#include "resources/string_ids.h"
#include "script/core/error.h"
#include "script/core/type_registry.h"
#include "script/core/value_watch.h"

namespace script {

// Arrays are kept as an ArrayValue, a block of slots with a capacity and a count, and the element
// type does the work on the slots themselves, so nested arrays recurse through the same calls.
// Indexing and Add lengthen the array and replace the block when it is full; CopyValue replaces
// the block only when the source has more capacity. Whenever slots are cut off or change address,
// ElementsEnd or ElementsMoved tells the value watchers before the count drops or the old block is
// freed. The dimension must be at least 1, because the element type is looked up at one less.
ArrayType::ArrayType(const KType* base, std::uint32_t dimension)
    : element_(TypeRegistry::Root().EntryOf(base)->TypeOfDimension(dimension - 1)), dimension_(dimension) {}

// Only the elements block belongs to the element type; it must be freed with the capacity it was
// made with, not the count.
void ArrayType::FreeValue(void* value) const {
    if (!value) return;
    auto* a = static_cast<ArrayValue*>(value);
    element_->FreeArray(a->elements, a->capacity);
    delete a;
}

void ArrayType::ElementsEnd(const ArrayValue& a, std::uint32_t from) const {
    if (from >= a.count || !ValuesWatched()) return;
    // Elements that are arrays hold their values in blocks of their own, so the end is reported
    // from the innermost blocks, one inner array at a time.
    if (const auto* inner = dynamic_cast<const ArrayType*>(element_)) {
        for (std::uint32_t i = from; i < a.count; ++i)
            inner->ElementsEnd(*static_cast<const ArrayValue*>(element_->ArrayElement(a.elements, i)), 0);
        return;
    }
    ValuesGone(element_->ArrayElement(a.elements, from), element_->ArrayElement(a.elements, a.count));
}

void ArrayType::ElementsMoved(void* from, void* to, std::uint32_t count) const {
    // Nested arrays copy their inner blocks anew; their watchers hear of the old blocks' end instead.
    if (count == 0 || !ValuesWatched() || dynamic_cast<const ArrayType*>(element_)) return;
    ValuesMoved(element_->ArrayElement(from, 0), element_->ArrayElement(from, count), element_->ArrayElement(to, 0));
}

// Keeps the block and its capacity for reuse and only sets the count to 0, after ElementsEnd has
// read the old count.
void ArrayType::ResetValue(void** cell) const {
    if (!*cell) return;
    auto& a = *static_cast<ArrayValue*>(*cell);
    ElementsEnd(a, 0);
    a.count = 0;
}

void ArrayType::CopyValue(const void* source, void** cell) const {
    if (!source || !*cell || source == *cell) return;
    const auto* s = static_cast<const ArrayValue*>(source);
    auto* d = static_cast<ArrayValue*>(*cell);
    // The old values are not carried into the larger block because the loop below overwrites them
    // from the source. Only watchers of positions that exist in both arrays are redirected to it.
    if (d->capacity < s->capacity) {
        void* block = element_->NewArray(s->capacity);
        ElementsMoved(d->elements, block, std::min(d->count, s->count));
        element_->FreeArray(d->elements, d->capacity);
        d->elements = block;
        d->capacity = s->capacity;
    }
    // Must run while d still has its old count: going from 5 elements to 3 reports positions 3 and
    // 4, counted from 0, as ended.
    ElementsEnd(*d, s->count);
    d->count = s->count;
    for (std::uint32_t i = 0; i < s->count; ++i) {
        void* target = element_->ArrayElement(d->elements, i);
        element_->CopyValue(element_->ArrayElement(s->elements, i), &target);
    }
}

void* ArrayType::NewArray(std::uint32_t count) const {
    return new ArrayValue[count]();
}

// The count must be the one given to NewArray, since each slot is visited to free its inner block
// before the slots themselves are deleted.
void ArrayType::FreeArray(void* block, std::uint32_t count) const {
    if (!block) return;
    auto* values = static_cast<ArrayValue*>(block);
    if (ValuesWatched()) ValuesGone(values, values + count);
    for (std::uint32_t i = 0; i < count; ++i)
        element_->FreeArray(values[i].elements, values[i].capacity);
    delete[] values;
}

void* ArrayType::ArrayElement(void* block, std::uint32_t index) const {
    return static_cast<ArrayValue*>(block) + index;
}

std::int32_t ArrayType::Length(const void* value) const {
    return value ? static_cast<std::int32_t>(static_cast<const ArrayValue*>(value)->count) : 0;
}

const KType* ArrayType::IndexType() const {
    return GetType<int>();
}

const KType* ArrayType::ElementType() const {
    // Looked up on first use. Two threads may both find the pointer null and both store a result;
    // acquire and release make sure that a thread which sees the pointer also sees the type behind
    // it.
    const KType* t = elementRef_.load(std::memory_order_acquire);
    if (!t) {
        t = TypeRegistry::Root().RefTypeFor(element_);
        elementRef_.store(t, std::memory_order_release);
    }
    return t;
}

// Copies the whole old capacity, not just the count, so slots past the end keep their contents
// too. The new capacity must not be below the old one.
void ArrayType::Grow(ArrayValue& a, std::uint32_t newCapacity) const {
    void* block = element_->NewArray(newCapacity);
    for (std::uint32_t i = 0; i < a.capacity; ++i) {
        void* target = element_->ArrayElement(block, i);
        element_->CopyValue(element_->ArrayElement(a.elements, i), &target);
    }
    ElementsMoved(a.elements, block, a.count);
    element_->FreeArray(a.elements, a.capacity);
    a.elements = block;
    a.capacity = newCapacity;
}

KObject& ArrayType::ElementAt(KObject& result, const KObject& index, void** cell) const {
    if (!index.value || !*cell) ThrowUndefinedReference();
    const int i = *static_cast<const int*>(index.value);
    if (i < 1) throw KError("Negative indices or a zero index are not supported: indices start at one!");
    auto& a = *static_cast<ArrayValue*>(*cell);
    const auto ui = static_cast<std::uint32_t>(i);
    // Even a plain read lengthens the array: asking for index 12 of an array with 3 elements and
    // capacity 8 grows the block to max(16, 19) = 19 and sets the count to 12.
    if (ui > a.count) {
        if (ui > a.capacity) Grow(a, std::max<std::uint32_t>(2 * a.capacity, ui + 7));
        a.count = ui;
    }
    const KType* ref = ElementType();
    result.type = ref;
    result.value = ref->NewValue();
    ref->CopyValue(element_->ArrayElement(a.elements, ui - 1), result.Cell());
    return result;
}

KObject& ArrayType::ElementRange(KObject& result, const KObject&, const KObject&, void**) const {
    result.type = element_;
    result.value = element_->NewValue();
    return result;
}

void ArrayType::Add(const KObject& source, void* destination) const {
    if (!source.type || !source.type->IsSameType(ElementType())) {
        ArgString text(LoadResString(kStrCannotAddTypes));
        text.Arg(source.type ? source.type->TypeName() : "").Arg(TypeName());
        throw KError(text.Text());
    }
    if (!destination) ThrowUndefinedReference();
    auto& a = *static_cast<ArrayValue*>(destination);
    // The count goes up before the copy, so the new element is already inside the array when it is
    // written.
    if (a.count < a.capacity) {
        ++a.count;
        void* target = element_->ArrayElement(a.elements, a.count - 1);
        element_->CopyValue(source.value, &target);
        return;
    }
    // The source may be an element of this very array, so the old block goes only after the copy.
    const std::uint32_t capacity = std::max<std::uint32_t>(2 * a.capacity, a.count + 8);
    void* block = element_->NewArray(capacity);
    for (std::uint32_t i = 0; i < a.capacity; ++i) {
        void* target = element_->ArrayElement(block, i);
        element_->CopyValue(element_->ArrayElement(a.elements, i), &target);
    }
    void* last = element_->ArrayElement(block, a.count);
    element_->CopyValue(source.value, &last);
    // Watchers are redirected while both blocks exist; once the old block is freed, its addresses
    // mean nothing.
    ElementsMoved(a.elements, block, a.count);
    element_->FreeArray(a.elements, a.capacity);
    a.elements = block;
    a.capacity = capacity;
    ++a.count;
}

// Identity and name are those of the base type at every dimension, so an array of integers is also
// called "integer"; only Dimension tells them apart.
std::uint32_t ArrayType::Identity() const {
    return element_->Identity();
}
const char* ArrayType::TypeName() const {
    return element_->TypeName();
}

bool ArrayType::AssignConverted(const KObject& source, void** cell) const {
    if (!source.type || !source.type->IsSameType(this)) return false;
    CopyValue(source.value, cell);
    return true;
}

// Three elements print as "3 :[1, 2, 3]", an empty array as "0 :[]", and a null value prints
// nothing.
std::ostream& ArrayType::PrintValue(std::ostream& os, const void* value) const {
    if (!value) return os;
    const auto& a = *static_cast<const ArrayValue*>(value);
    os << a.count << " :[";
    for (std::uint32_t i = 0; i < a.count; ++i) {
        if (i) os << ", ";
        element_->PrintValue(os, element_->ArrayElement(a.elements, i));
    }
    return os << ']';
}

} // namespace script
