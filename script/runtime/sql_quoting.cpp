// Quoting of SQL identifiers and string literals.
#include "script/runtime/sql_quoting.h"

namespace quon {

namespace {

// Encloses a text in a quote character and doubles that character inside, so that it cannot end
// the quoted text early: it's becomes 'it''s', and an empty text becomes two quotes.
std::string Enclose(std::string_view text, char quote) {
    std::string quoted;
    quoted.reserve(text.size() + 2);
    quoted += quote;
    for (char c : text) {
        if (c == quote) quoted += quote;
        quoted += c;
    }
    quoted += quote;
    return quoted;
}

} // namespace

std::string QuoteSqlIdentifier(std::string_view name) {
    return Enclose(name, '"');
}

std::string QuoteSqlString(std::string_view text) {
    return Enclose(text, '\'');
}

} // namespace quon
