// Message texts: numbered placeholders "%1", "%2", ... filled in order, and the string-table loader.
#include "foundation/arg_string.h"

#include <stdexcept>

#include "resources/string_table.h"

namespace {
bool IsClassicDigit(char c) { return c >= '0' && c <= '9'; }
} // namespace

std::size_t ArgString::FindNext() {
    stringstr needle;
    needle << '%' << next;
    const std::string n = needle.Text();
    ++next;
    std::size_t pos = text.find(n);
    while (pos != std::string::npos) {
        const std::size_t after = pos + n.size();
        if (after >= text.size() || !IsClassicDigit(text[after]))
            break;
        pos = text.find(n, pos + 1);
    }
    if (pos == std::string::npos)
        throw std::out_of_range("invalid string position");
    needleLength_ = n.size();
    return pos;
}

void ArgString::Replace(std::size_t pos, const std::string& with) { text.replace(pos, needleLength_, with); }

std::string LoadResString(std::uint32_t id) { return std::string(resources::StringTableText(id)); }
