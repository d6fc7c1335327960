// Quoting of names and texts that the program puts into SQL it composes.
#pragma once

#include <string>
#include <string_view>

namespace quon {

// A name in double quotes with every double quote inside it doubled: a quoted SQL identifier.
std::string QuoteSqlIdentifier(std::string_view name);

// A text in single quotes with every single quote inside it doubled: an SQL string literal.
std::string QuoteSqlString(std::string_view text);

} // namespace quon
