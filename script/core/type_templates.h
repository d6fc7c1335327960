// The three templates nearly every script type is built on: KConcreteNoCopyType, KConcreteType, PODType.
#pragma once

#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>

#include "foundation/string_stream.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"

#include "script/core/type.h"
#include "script/core/type_registry.h"
#include "script/core/value_watch.h"

namespace script {

// Writes and reads a value kind's XML form; the default kind has none (basic kinds use PODType's text form).
template <class T> struct XmlValueForm {
    static void Write(const T&, XmlWriter&) {}
    static void Read(T&, XmlReader&, bool) {}
};

// Prints a value through its stream output operator when it has one, else nothing.
template <class T> void PrintByStream(std::ostream& os, const T& value) {
    if constexpr (requires(std::ostream & o, const T& v) { o << v; }) os << value;
}

template <class T> class KConcreteNoCopyType : public KType {
public:
    void* NewValue() const override { return new T(); }
    void FreeValue(void* value) const override { delete static_cast<T*>(value); }
    void CopyValue(const void* source, void** cell) const override { this->CopySized(source, cell); }
    void* NewArray(std::uint32_t count) const override { return new T[count](); }
    // A dialog control may be bound to an element: it hears of the block's end before the memory goes.
    void FreeArray(void* block, std::uint32_t count) const override {
        if (block && ValuesWatched()) ValuesGone(block, static_cast<T*>(block) + count);
        delete[] static_cast<T*>(block);
    }
    void* ArrayElement(void* block, std::uint32_t index) const override {
        return static_cast<T*>(block) + index;
    }
    std::uint32_t Identity() const override { return TypeIdOf<T>(); }
    bool IsConvertibleFrom(const KType* other) const override { return this->IsSameType(other); }
    bool AssignConverted(const KObject& source, void** cell) const override {
        if (!source.type || !source.type->IsSameType(this)) return false;
        this->CopyValue(source.value, cell);
        return true;
    }
    void WriteValueXml(const void* value, XmlWriter& writer) const override {
        if (value) XmlValueForm<T>::Write(*static_cast<const T*>(value), writer);
    }
    void ReadValueXml(void* value, XmlReader& reader, bool flag) const override {
        if (value) XmlValueForm<T>::Read(*static_cast<T*>(value), reader, flag);
    }
    std::ostream& PrintValue(std::ostream& os, const void* value) const override {
        if (value) PrintByStream(os, *static_cast<const T*>(value));
        return os;
    }
};

// Value semantics: reset to the default value, copy by assignment.
template <class T> class KConcreteType : public KConcreteNoCopyType<T> {
public:
    void ResetValue(void** cell) const override {
        if (*cell) *static_cast<T*>(*cell) = T();
    }
    void CopyValue(const void* source, void** cell) const override {
        if (source && *cell && source != *cell) *static_cast<T*>(*cell) = *static_cast<const T*>(source);
    }
    std::size_t CopySized(const void* source, void** cell) const override {
        CopyValue(source, cell);
        return sizeof(T);
    }
};

// Plain values that write and read themselves as the text of an element named after the type.
template <class T> class PODType : public KConcreteType<T> {
public:
    void* NewValue() const override {
        void* v = new T();
        this->ResetValue(&v);
        return v;
    }
    void* NewArray(std::uint32_t count) const override {
        T* block = new T[count]();
        for (std::uint32_t i = 0; i < count; ++i) {
            void* v = block + i;
            this->ResetValue(&v);
        }
        return block;
    }
    // A child element named after the type holding the value as text (bool as 0 or 1, float with six
    // significant digits).
    void WriteValueXml(const void* value, XmlWriter& writer) const override {
        if (!value) return;
        XmlWriteNode node(writer, this->TypeName());
        stringstr text;
        text << *static_cast<const T*>(value);
        node.WriteText(text.Text());
    }
    void ReadValueXml(void* value, XmlReader& reader, bool) const override {
        XmlReadNode node(reader, this->TypeName());
        const std::string& text = reader.ReadText();
        if (!value) return;
        if constexpr (std::is_same_v<T, std::string>) {
            *static_cast<T*>(value) = text;
        } else {
            std::istringstream in(text);
            in.imbue(std::locale::classic());
            T v{};
            if (in >> v) *static_cast<T*>(value) = v;
        }
    }
};

} // namespace script
