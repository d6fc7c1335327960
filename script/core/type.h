// The value-type interface KType and the typed value holder KObject that every script value travels in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <vector>

class ProgressLink;
class XmlWriter;
class XmlReader;

namespace script {

class KType;
class Expression;

// A value pointer and the type that made it. A null value means "undefined". The holder does not own the
// value; OwnedObject does.
struct KObject {
    void* value = nullptr;
    const KType* type = nullptr;

    KObject() = default;
    KObject(void* v, const KType* t) : value(v), type(t) {}

    // The address of the value pointer: what the type operations that store a value receive.
    void** Cell() { return &value; }
    bool IsDefined() const { return value != nullptr; }

    // The type's ElementAt with this holder's cell; fills and returns result.
    KObject& Element(KObject& result, const KObject& index);
    std::ostream& Print(std::ostream& os) const;
    // The type's description, then its value.
    void WriteXml(XmlWriter& writer) const;
    // Reads the "Type" element, takes that type (freeing a value of another type) and reads the value.
    void ReadXml(XmlReader& reader);
};

// A holder that owns its value and frees it with its type.
class OwnedObject : public KObject {
public:
    OwnedObject() = default;
    // A new value of the type (none for a null type).
    explicit OwnedObject(const KType* t);
    // A new value of the same type holding a copy of the source's value.
    OwnedObject(const OwnedObject& other);
    OwnedObject& operator=(const OwnedObject& other);
    OwnedObject(OwnedObject&& other) noexcept;
    OwnedObject& operator=(OwnedObject&& other) noexcept;
    ~OwnedObject();

    // Frees the value and makes a new one of type t.
    void Remake(const KType* t);
    // Frees the value; the holder keeps its type with no value.
    void Free();
};

using ObjectPtr = std::shared_ptr<OwnedObject>;
ObjectPtr MakeObject(const KType* type);

// The descriptor of a script value type. Values carry no type, so every operation takes the value (or the
// cell that holds its pointer) explicitly. Type objects are created once and shared; they keep no per-value
// state and are used from several threads.
class KType {
public:
    virtual ~KType();
    virtual void* NewValue() const = 0;
    virtual void FreeValue(void* value) const = 0;
    virtual void ResetValue(void** cell) const;
    virtual void CopyValue(const void* source, void** cell) const;
    // Copies the value so that the copy keeps it as it is now, to be put back later the same way: a
    // snapshot. CopyValue in the base; a type whose CopyValue shares what it holds duplicates it.
    virtual void CopySnapshot(const void* source, void** cell) const;
    // Same identity and same dimension.
    virtual bool IsSameType(const KType* other) const;
    virtual void* NewArray(std::uint32_t count) const = 0;
    virtual void FreeArray(void* block, std::uint32_t count) const = 0;
    virtual void* ArrayElement(void* block, std::uint32_t index) const = 0;
    virtual std::int32_t Length(const void* value) const;
    virtual bool HasLength() const;
    // The type an index must have; null when any type is accepted.
    virtual const KType* IndexType() const;
    virtual const KType* ElementType() const;
    // The base gives a reference of this type bound to the value itself.
    virtual KObject& ElementAt(KObject& result, const KObject& index, void** cell) const;
    virtual KObject& ElementRange(KObject& result, const KObject& from, const KObject& to, void** cell) const;
    // The base raises string 188.
    virtual void Add(const KObject& source, void* destination) const;
    virtual std::size_t CopySized(const void* source, void** cell) const = 0;
    // Evaluates the expression and stores its result with AssignConverted; a refused conversion raises
    // the assignment's "Cannot cast" error.
    virtual void AssignFromExpression(const Expression& expression, void** cell,
                                      const ProgressLink& progress) const;
    virtual std::uint32_t Identity() const = 0;
    virtual const char* TypeName() const = 0;
    virtual bool IsConvertibleFrom(const KType* other) const = 0;
    // An argument of the other type is an exact match for a parameter of this type.
    virtual bool IsIdentical(const KType* other) const;
    virtual bool AssignConverted(const KObject& source, void** cell) const = 0;
    // Element "Type" with Name, Ref and Dimension.
    virtual void WriteTypeXml(XmlWriter& writer) const;
    virtual void WriteValueXml(const void* value, XmlWriter& writer) const = 0;
    virtual void ReadValueXml(void* value, XmlReader& reader, bool flag) const = 0;
    // Writes the value as script source.
    virtual std::ostream& PrintValue(std::ostream& os, const void* value) const = 0;
    virtual std::uint32_t Dimension() const;
    virtual bool IsReference() const;
    virtual std::vector<void*> NewValueList(void* value) const;
    // Called once right after registration.
    virtual void Registered() const;
};

// Raises KError "Accessing undefined reference!".
[[noreturn]] void ThrowUndefinedReference();

} // namespace script
