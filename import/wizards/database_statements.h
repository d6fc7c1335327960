// The statements of the database format pages: the check of a typed SELECT statement, the query that
// counts its records, and the connect string as the driver manager completes it.
#pragma once

#include <string>
#include <string_view>

namespace import {

inline constexpr const char* kRefusedStatementText =
    "Composed SQL statements are forbidden (no semi-colons),\nthe SQL keywords INSERT, DELETE, UPDATE, "
    "ALTER and DROP are also forbidden.";

// A semicolon anywhere, or INSERT, DELETE, UPDATE, DROP or ALTER in any letter case as a whole word that
// no "[" directly precedes and no "]" directly follows.
bool IsRefusedStatement(std::string_view statement);
// The statement as a derived table of a query that counts its records.
std::string CountQueryText(std::string_view statement);
// The connect string without a leading "ODBC;".
std::string WithoutOdbcPrefix(const std::string& connect);

// "SELECT * FROM" the experiment table, or the statement as a sub-select in parentheses (followed by a
// fixed alias when `alias`), then "WHERE" the design's condition when there is one.
std::string ExperimentStatement(const std::string& table, bool isTable, const std::string& condition,
                                bool alias);

} // namespace import
