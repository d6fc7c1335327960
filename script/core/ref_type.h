// The reference type KRef: a value that is the address of a value of another type, never owning it.
#pragma once

#include "script/core/type.h"

namespace script {

// Most operations are those of the referred type on the referred value. A reference is the same type as
// the type it refers to (same identity and dimension).
class KRef : public KType {
public:
    explicit KRef(const KType* referred) : referred_(referred) {}
    const KType* Referred() const { return referred_; }

    void* NewValue() const override { return nullptr; }
    void FreeValue(void*) const override {}
    void ResetValue(void** cell) const override { *cell = nullptr; }
    // Binds an unbound cell to the source; copies into the referred value when bound.
    void CopyValue(const void* source, void** cell) const override;
    // A kept value given back through a bound reference fills the referred value, which stays itself.
    void CopySnapshot(const void* source, void** cell) const override;
    void* NewArray(std::uint32_t) const override { return nullptr; }
    void FreeArray(void*, std::uint32_t) const override {}
    void* ArrayElement(void* block, std::uint32_t index) const override;
    std::int32_t Length(const void* value) const override;
    bool HasLength() const override;
    const KType* IndexType() const override;
    const KType* ElementType() const override;
    KObject& ElementAt(KObject& result, const KObject& index, void** cell) const override;
    KObject& ElementRange(KObject& result, const KObject& from, const KObject& to,
                          void** cell) const override;
    void Add(const KObject& source, void* destination) const override;
    std::size_t CopySized(const void*, void**) const override { return 0; }
    std::uint32_t Identity() const override;
    const char* TypeName() const override;
    bool IsConvertibleFrom(const KType* other) const override;
    bool IsIdentical(const KType* other) const override;
    bool AssignConverted(const KObject& source, void** cell) const override;
    void WriteTypeXml(XmlWriter& writer) const override;
    void WriteValueXml(const void* value, XmlWriter& writer) const override;
    void ReadValueXml(void* value, XmlReader& reader, bool flag) const override;
    std::ostream& PrintValue(std::ostream& os, const void* value) const override;
    std::uint32_t Dimension() const override;
    bool IsReference() const override { return true; }

private:
    const KType* referred_;
};

} // namespace script
