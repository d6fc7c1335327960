// The basic value types: conversions, Add, printed forms and string indexing.
#include "script/core/basic_types.h"

#include <climits>
#include <cmath>
#include <ostream>

#include "foundation/arg_string.h"
#include "resources/string_ids.h"
#include "script/core/error.h"

namespace script {

namespace {

// Integers, bools, floats and strings are converted, added, printed and indexed here, and strings
// are turned into script constants and back. Each AssignConverted accepts the types its
// IsConvertibleFrom names and returns false for others. The numeric Add methods first convert the
// source into a temporary through AssignConverted, so both follow the same rules. Null sources and
// targets raise the undefined reference error where they are read or written directly, and an
// unsuitable type in Add raises an error naming both types.
[[noreturn]] void ThrowCannotAdd(const KType* source, const char* destination) {
    ArgString text(LoadResString(kStrCannotAddTypes));
    text.Arg(source ? source->TypeName() : "").Arg(destination);
    throw KError(text.Text());
}

// An object without a type matches nothing, which lets the callers test several types in a row
// without a null check.
bool Is(const KObject& o, const KType* t) {
    return o.type && o.type->IsSameType(t);
}

template <class T> T& Target(void** cell) {
    if (!*cell) ThrowUndefinedReference();
    return *static_cast<T*>(*cell);
}

template <class T> const T& Source(const KObject& o) {
    if (!o.value) ThrowUndefinedReference();
    return *static_cast<const T*>(o.value);
}

// Lists the characters that UnescapeStringConstant reads as escapes after a tilde, and also raw
// CR, LF and TAB, because WriteStringConstant writes those with a leading tilde of their own. A
// tilde before a TAB would otherwise come out as "~~t" and read back as a tilde and a "t".
bool EscapedAfterTilde(char c) {
    switch (c) {
    case 'n':
    case 'l':
    case 'r':
    case 't':
    case '"':
    case '~':
    case '\r':
    case '\n':
    case '\t':
        return true;
    default:
        return false;
    }
}

} // namespace

int RoundToInt(float value) {
    if (std::isnan(value)) return 0;
    const double v = value;
    // The limits are tested before the cast, because casting a value outside the integer range is
    // undefined behaviour.
    if (v >= 2147483647.0) return INT_MAX;
    if (v <= -2147483648.0) return INT_MIN;
    double r = std::floor(v);
    const double diff = v - r;
    // The floor is raised when the rest is above one half, or is exactly one half and the floor is
    // odd: 2.5 gives 2, 3.5 gives 4, and -2.5 has floor -3 and gives -2.
    if (diff > 0.5 || (diff == 0.5 && std::fmod(r, 2.0) != 0.0)) r += 1.0;
    return static_cast<int>(r);
}

bool KInt::IsConvertibleFrom(const KType* other) const {
    return IsSameType(other) ||
           (other && (other->IsSameType(GetType<float>()) || other->IsSameType(GetType<bool>())));
}

// The source is read before the target is touched, so a null source throws without changing the
// cell.
bool KInt::AssignConverted(const KObject& source, void** cell) const {
    if (Is(source, this)) {
        CopyValue(source.value, cell);
        return true;
    }
    if (Is(source, GetType<float>())) {
        const float f = Source<float>(source);
        Target<int>(cell) = RoundToInt(f);
        return true;
    }
    if (Is(source, GetType<bool>())) {
        const bool b = Source<bool>(source);
        Target<int>(cell) = b ? 1 : 0;
        return true;
    }
    return false;
}

void KInt::Add(const KObject& source, void* destination) const {
    // The source is rounded before the sum, not the sum itself: adding 2.5 to 1 gives 1 + 2 = 3. A
    // bool adds 1 or 0.
    OwnedObject temp(GetType<int>());
    if (!AssignConverted(source, temp.Cell())) ThrowCannotAdd(source.type, "integer");
    if (!destination) ThrowUndefinedReference();
    int& d = *static_cast<int*>(destination);
    // Wraps like the integer operators instead of overflowing.
    d = static_cast<int>(static_cast<unsigned>(d) + static_cast<unsigned>(*static_cast<int*>(temp.value)));
}

bool KBool::IsConvertibleFrom(const KType* other) const {
    return IsSameType(other) || (other && other->IsSameType(GetType<int>()));
}

bool KBool::AssignConverted(const KObject& source, void** cell) const {
    if (Is(source, this)) {
        CopyValue(source.value, cell);
        return true;
    }
    if (Is(source, GetType<int>())) {
        const int i = Source<int>(source);
        // Any nonzero integer is true, negative ones included.
        Target<bool>(cell) = i != 0;
        return true;
    }
    return false;
}

std::ostream& KBool::PrintValue(std::ostream& os, const void* value) const {
    if (value) os << (*static_cast<const bool*>(value) ? "true" : "false");
    return os;
}

bool KFloat::IsConvertibleFrom(const KType* other) const {
    return IsSameType(other) || (other && other->IsSameType(GetType<int>()));
}

bool KFloat::IsIdentical(const KType* other) const {
    // Compares addresses, so both types must be the registered instances; IsSameType is not asked
    // here.
    return other == this || other == GetType<int>();
}

bool KFloat::AssignConverted(const KObject& source, void** cell) const {
    if (Is(source, this)) {
        CopyValue(source.value, cell);
        return true;
    }
    if (Is(source, GetType<int>())) {
        const int i = Source<int>(source);
        // Integers beyond 24 bits may lose their last digits: 16777217 becomes 16777216.
        Target<float>(cell) = static_cast<float>(i);
        return true;
    }
    return false;
}

void KFloat::Add(const KObject& source, void* destination) const {
    OwnedObject temp(GetType<float>());
    if (!AssignConverted(source, temp.Cell())) ThrowCannotAdd(source.type, "float");
    if (!destination) ThrowUndefinedReference();
    *static_cast<float*>(destination) += *static_cast<float*>(temp.value);
}

bool KString::AssignConverted(const KObject& source, void** cell) const {
    if (!Is(source, this)) return false;
    CopyValue(source.value, cell);
    return true;
}

void KString::Add(const KObject& source, void* destination) const {
    if (!Is(source, this)) ThrowCannotAdd(source.type, "string");
    const std::string& s = Source<std::string>(source);
    if (!destination) ThrowUndefinedReference();
    // Appending a string to itself works, since the standard append allows its argument to be the
    // same string.
    static_cast<std::string*>(destination)->append(s);
}

std::ostream& KString::PrintValue(std::ostream& os, const void* value) const {
    if (value) WriteStringConstant(os, *static_cast<const std::string*>(value));
    return os;
}

std::int32_t KString::Length(const void* value) const {
    return value ? static_cast<std::int32_t>(static_cast<const std::string*>(value)->size()) : 0;
}

KObject& KString::ElementAt(KObject& result, const KObject& index, void** cell) const {
    if (!index.value || !*cell) ThrowUndefinedReference();
    const int i = *static_cast<const int*>(index.value);
    const auto& s = *static_cast<const std::string*>(*cell);
    result.type = this;
    result.value = NewValue();
    // Index 2 of "abc" gives "b". Indices 0 and 4 leave the result empty instead of raising an
    // error, unlike array indexing.
    if (i >= 1 && static_cast<std::size_t>(i) <= s.size())
        *static_cast<std::string*>(result.value) = s.substr(static_cast<std::size_t>(i) - 1, 1);
    return result;
}

KObject& KString::ElementRange(KObject& result, const KObject& from, const KObject& to, void** cell) const {
    if (!from.value || !to.value || !*cell) ThrowUndefinedReference();
    const int f = *static_cast<const int*>(from.value);
    const int t = *static_cast<const int*>(to.value);
    const auto& s = *static_cast<const std::string*>(*cell);
    result.type = this;
    result.value = NewValue();
    // For "abcd", 1 to 3 gives "bc", while 1 to 4 fails the test on the upper end and stays empty.
    if (f >= 0 && f <= t && static_cast<std::size_t>(t) < s.size())
        *static_cast<std::string*>(result.value) =
            s.substr(static_cast<std::size_t>(f), static_cast<std::size_t>(t - f));
    return result;
}

void WriteStringConstant(std::ostream& os, const std::string& text) {
    os << '"';
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = text[i];
        switch (c) {
        case '"':
            os << "~\"";
            break;
        case '~':
            // A tilde that would read as the start of an escape is doubled.
            os << (i + 1 == n || EscapedAfterTilde(text[i + 1]) ? "~~" : "~");
            break;
        case '\r':
            // CR followed by LF is written as one escape and the LF is skipped; the reverse order,
            // LF then CR, becomes "~l~r".
            if (i + 1 < n && text[i + 1] == '\n') {
                os << "~n";
                ++i;
            } else {
                os << "~r";
            }
            break;
        case '\n':
            os << "~l";
            break;
        case '\t':
            os << "~t";
            break;
        default:
            os << c;
        }
    }
    os << '"';
}

std::string UnescapeStringConstant(std::string_view body) {
    std::string out;
    out.reserve(body.size());
    const std::size_t n = body.size();
    for (std::size_t i = 0; i < n; ++i) {
        const char c = body[i];
        // A tilde at the very end has nothing to escape and is kept as it is.
        if (c != '~' || i + 1 == n) {
            out += c;
            continue;
        }
        switch (body[i + 1]) {
        case 'n':
            out += "\r\n";
            break;
        case 'l':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case '"':
            out += '"';
            break;
        case '~':
            out += '~';
            break;
        default:
            out += '~';
            // Skips the extra step below, so the character after the tilde gets its own turn: "~x"
            // yields both characters.
            continue;
        }
        ++i;
    }
    return out;
}

} // namespace script
