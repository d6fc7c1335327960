// The reserved words of the script language, in their fixed order.
#pragma once

#include <array>
#include <string_view>

namespace script::parser {

// No variable may take one of these names (case-blind). The script editor colours them in this order.
inline constexpr std::array<const char*, 18> ReservedWords = {
    "if",         "then",     "else",  "for",  "to",     "do",    "while",   "return",  "stop",
    "stopstring", "function", "error", "test", "handle", "class", "private", "foreach", "in",
};

bool IsReservedWord(std::string_view name);

} // namespace script::parser
