// Numbers in the text fields of a source, read in the C locale.
#include "import/field_number.h"

#include <locale.h>
#include <stdlib.h>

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

// strtof_l needs a terminated text; fields are views into a line.
bool Parse(std::string_view text, float& value, bool whole) {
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
    if (end == s) return false;
    if (whole && static_cast<std::size_t>(end - s) != text.size()) return false;
    value = v;
    return true;
}

} // namespace

bool ReadFieldFloat(std::string_view text, float& value) {
    return Parse(text, value, false);
}

bool ReadWholeFloat(std::string_view text, float& value) {
    return Parse(text, value, true);
}

} // namespace import
