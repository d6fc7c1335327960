// The four basic value types: integer, bool, float and string.
#pragma once

#include <string>

#include "script/core/type_templates.h"

namespace script {

class KInt : public PODType<int> {
public:
    const char* TypeName() const override { return "integer"; }
    bool IsConvertibleFrom(const KType* other) const override;
    bool IsIdentical(const KType* other) const override { return other == this; }
    bool AssignConverted(const KObject& source, void** cell) const override;
    void Add(const KObject& source, void* destination) const override;
};

class KBool : public PODType<bool> {
public:
    const char* TypeName() const override { return "bool"; }
    bool IsConvertibleFrom(const KType* other) const override;
    bool IsIdentical(const KType* other) const override { return other == this; }
    bool AssignConverted(const KObject& source, void** cell) const override;
    std::ostream& PrintValue(std::ostream& os, const void* value) const override;
};

class KFloat : public PODType<float> {
public:
    const char* TypeName() const override { return "float"; }
    bool IsConvertibleFrom(const KType* other) const override;
    // An integer argument counts as an exact match for a float parameter.
    bool IsIdentical(const KType* other) const override;
    bool AssignConverted(const KObject& source, void** cell) const override;
    void Add(const KObject& source, void* destination) const override;
};

class KString : public PODType<std::string> {
public:
    const char* TypeName() const override { return "string"; }
    bool IsConvertibleFrom(const KType* other) const override { return IsSameType(other); }
    bool IsIdentical(const KType* other) const override { return other == this; }
    bool AssignConverted(const KObject& source, void** cell) const override;
    void Add(const KObject& source, void* destination) const override;
    // As a script string constant that reads back to the same text.
    std::ostream& PrintValue(std::ostream& os, const void* value) const override;
    std::int32_t Length(const void* value) const override;
    bool HasLength() const override { return true; }
    const KType* ElementType() const override { return this; }
    // A copy of the character at index - 1 (counted from 1), or the empty string.
    KObject& ElementAt(KObject& result, const KObject& index, void** cell) const override;
    // A copy of the characters from..to-1 (counted from 0) when 0 <= from <= to < length, else empty.
    KObject& ElementRange(KObject& result, const KObject& from, const KObject& to,
                          void** cell) const override;
};

// Float to integer: to nearest, halves to the even neighbour; saturated at the integer range, NaN gives 0.
int RoundToInt(float value);

// The script string-constant form of a text: quoted, with "~" escapes wherever a character would not read
// back as itself.
void WriteStringConstant(std::ostream& os, const std::string& text);
// Replaces the escapes of a string constant's body: ~n (CR LF), ~l (LF), ~r (CR), ~t (TAB), ~" and ~~;
// a tilde before any other character stays.
std::string UnescapeStringConstant(std::string_view body);

} // namespace script
