// Numbers in the text fields of a source, read in the C locale whatever the program's locale.
#include "import/field_number.h"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace import {
namespace {

// The workbench may switch the global locale to the user's, where the decimal mark can be a comma; the
// stored files always use the point.
locale_t CLocale() {
    static const locale_t c = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// White space of the C locale.
bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsNumberCharacter(char c) {
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
}

// A number beyond the float's reach in either direction: the C library tells an overflow (infinite) from
// an underflow (the nearest float, zero or subnormal). strtof_l needs a terminated text.
bool ReadOutOfRange(std::string_view text, float& value) {
    char small[128];
    std::string large;
    const char* s;
    if (text.size() < sizeof small) {
        std::memcpy(small, text.data(), text.size());
        small[text.size()] = '\0';
        s = small;
    } else {
        large.assign(text);
        s = large.c_str();
    }
    char* end = nullptr;
    const float v = ::strtof_l(s, &end, CLocale());
    if (static_cast<std::size_t>(end - s) != text.size() || !std::isfinite(v)) return false;
    value = v;
    return true;
}

bool ReadNumber(std::string_view text, float& value, bool blanksAfter) {
    std::size_t b = 0, e = text.size();
    while (b < e && IsBlank(text[b]))
        ++b;
    while (blanksAfter && e > b && IsBlank(text[e - 1]))
        --e;
    // Only the characters of a decimal number: this keeps out hexadecimal and the words the readers of
    // numbers take for infinity and not-a-number.
    for (std::size_t i = b; i < e; ++i)
        if (!IsNumberCharacter(text[i])) return false;
    if (b < e && text[b] == '+') {
        ++b;
        if (b < e && (text[b] == '+' || text[b] == '-')) return false;
    }
    if (b == e) return false;
    const char* first = text.data() + b;
    const char* last = text.data() + e;
    float v = 0.0f;
    const auto [end, ec] = std::from_chars(first, last, v);
    if (end != last) return false;
    if (ec == std::errc()) {
        value = v;
        return true;
    }
    return ec == std::errc::result_out_of_range && ReadOutOfRange(std::string_view(first, e - b), value);
}

} // namespace

bool ReadFieldFloat(std::string_view text, float& value) {
    return ReadNumber(text, value, true);
}

bool ReadWholeFloat(std::string_view text, float& value) {
    return ReadNumber(text, value, false);
}

} // namespace import
