// Array types: growable sequences of values of the type of one dimension less, indexed from 1.
#pragma once

#include <atomic>

#include "script/core/type.h"

namespace script {

// The value of an array type.
struct ArrayValue {
    void* elements = nullptr; // a block made with the element type's NewArray
    std::uint32_t capacity = 0;
    std::uint32_t count = 0;
};

class ArrayType : public KType {
public:
    // element type = the registry's type of the base type's identity at dimension d - 1.
    ArrayType(const KType* base, std::uint32_t dimension);
    const KType* Element() const { return element_; }

    void* NewValue() const override { return new ArrayValue(); }
    void FreeValue(void* value) const override;
    void ResetValue(void** cell) const override;
    void CopyValue(const void* source, void** cell) const override;
    void* NewArray(std::uint32_t count) const override;
    void FreeArray(void* block, std::uint32_t count) const override;
    void* ArrayElement(void* block, std::uint32_t index) const override;
    std::int32_t Length(const void* value) const override;
    bool HasLength() const override { return true; }
    const KType* IndexType() const override;
    // The element's reference type, so that an element reached by an index can be written.
    const KType* ElementType() const override;
    KObject& ElementAt(KObject& result, const KObject& index, void** cell) const override;
    KObject& ElementRange(KObject& result, const KObject& from, const KObject& to,
                          void** cell) const override;
    void Add(const KObject& source, void* destination) const override;
    std::size_t CopySized(const void*, void**) const override { return 0; }
    std::uint32_t Identity() const override;
    const char* TypeName() const override;
    bool IsConvertibleFrom(const KType* other) const override { return IsSameType(other); }
    bool IsIdentical(const KType*) const override { return false; }
    bool AssignConverted(const KObject& source, void** cell) const override;
    void WriteValueXml(const void*, XmlWriter&) const override {}
    void ReadValueXml(void*, XmlReader&, bool) const override {}
    std::ostream& PrintValue(std::ostream& os, const void* value) const override;
    std::uint32_t Dimension() const override { return dimension_; }

private:
    // Tells the watchers of elements from..count that those elements end: the array is cut to `from`.
    void ElementsEnd(const ArrayValue& a, std::uint32_t from) const;
    // Tells the watchers of the first `count` elements of block `from` that they now live in block `to`.
    void ElementsMoved(void* from, void* to, std::uint32_t count) const;
    // Grows the block to at least `needed` values with the given new capacity, keeping the old values.
    void Grow(ArrayValue& a, std::uint32_t newCapacity) const;

    const KType* element_;
    std::uint32_t dimension_;
    mutable std::atomic<const KType*> elementRef_{nullptr};
};

} // namespace script
