// The statements of the database format pages.
#include "import/wizards/database_statements.h"

#include <cctype>

namespace import {

namespace {

bool WordCharacter(char c) {
    // The underscore counts as part of a word, so DROP_DATE does not contain the word DROP.
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

bool EqualsUpper(std::string_view text, std::size_t at, std::string_view word) {
    // Keeps the index below inside the text. `word` must be in upper case, since only the text is
    // converted.
    if (at + word.size() > text.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(text[at + i])) != word[i]) return false;
    return true;
}

} // namespace

bool IsRefusedStatement(std::string_view statement) {
    if (statement.find(';') != std::string_view::npos) return true;
    static constexpr std::string_view kWords[] = {"INSERT", "DELETE", "UPDATE", "DROP", "ALTER"};
    for (std::size_t at = 0; at < statement.size(); ++at) {
        for (std::string_view word : kWords) {
            if (!EqualsUpper(statement, at, word)) continue;
            const std::size_t end = at + word.size();
            // A keyword inside a longer name or next to a bracket is passed over, as in LASTUPDATE
            // or [UPDATE]; the search goes on, so a later whole word is still found.
            if (at > 0 && (WordCharacter(statement[at - 1]) || statement[at - 1] == '[')) continue;
            if (end < statement.size() && (WordCharacter(statement[end]) || statement[end] == ']')) continue;
            return true;
        }
    }
    return false;
}

std::string CountQueryText(std::string_view statement) {
    // The derived table gets an alias because some databases do not accept one without a name.
    return "SELECT COUNT(*) FROM(" + std::string(statement) + ") AS EenheleRareNaam ";
}

std::string WithoutOdbcPrefix(const std::string& connect) {
    // The prefix must match in letter case and stand at the very start.
    return connect.rfind("ODBC;", 0) == 0 ? connect.substr(5) : connect;
}

std::string ExperimentStatement(const std::string& table, bool isTable, const std::string& condition,
                                bool alias) {
    std::string sql = "SELECT * FROM ";
    if (isTable) sql += table;
    else sql += "(" + table + ")" + (alias ? " AS ExperimentTable" : "");
    // The condition must come after the alias; it is given without the word WHERE.
    if (!condition.empty()) sql += " WHERE " + condition;
    return sql;
}

} // namespace import
