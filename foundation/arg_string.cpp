// Message texts: numbered placeholders "%1", "%2", ... filled in order, and the string-table loader.
#include "foundation/arg_string.h"

#include <stdexcept>

#include "resources/string_table.h"

namespace {
// Compares with the ASCII digits directly, so the result does not depend on the locale or on the
// sign of char.
bool IsClassicDigit(char c) { return c >= '0' && c <= '9'; }
} // namespace

// In "%10 %1" with next at 1, the hit at 0 is passed over because a digit follows, and 4 is
// returned. The search covers the current text, including values inserted by earlier calls.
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

// Relies on the needle length left by the latest FindNext, so it must follow that call.
void ArgString::Replace(std::size_t pos, const std::string& with) { text.replace(pos, needleLength_, with); }

std::string FillArgs(std::string_view text, std::initializer_list<std::string_view> values) {
    std::string filled;
    filled.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool one = i + 1 < text.size() && IsClassicDigit(text[i + 1]) &&
                         (i + 2 >= text.size() || !IsClassicDigit(text[i + 2]));
        const std::size_t n = one ? static_cast<std::size_t>(text[i + 1] - '0') : 0;
        // A placeholder without a matching value is copied unchanged: "%0", "%12", or "%3" when
        // two values are given.
        if (text[i] == '%' && n >= 1 && n <= values.size()) {
            filled += values.begin()[n - 1];
            // Steps over the digit; the loop's own increment passes the percent sign.
            ++i;
        } else {
            filled += text[i];
        }
    }
    return filled;
}

std::string LoadResString(std::uint32_t id) { return std::string(resources::StringTableText(id)); }
