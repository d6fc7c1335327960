// The row and column words: the user's names for rows and columns, and their placeholders in interface texts.
#pragma once

#include <string>

// Where the shell reads the words at start-up (the profile section and its four keys).
inline constexpr const char* kRowColumnSection = "Names";
inline constexpr const char* kRowWordKey = "Row";
inline constexpr const char* kColumnWordKey = "Column";
inline constexpr const char* kRowsWordKey = "Rows";
inline constexpr const char* kColumnsWordKey = "Columns";

struct RowColumnWords {
    std::string row = "Gene";
    std::string column = "Array";
    std::string rows = "Genes";
    std::string columns = "Arrays";
};

// The words in force; the defaults until the shell sets them.
RowColumnWords GetRowColumnWords();
void SetRowColumnWords(RowColumnWords words);

std::string RowWord(bool plural);
std::string ColumnWord(bool plural);

// Replaces every "_GENE_", "_CHAR_", "_GENES_" and "_CHARS_" (exact case) by its word, in that order.
void ApplyRowColTerms(std::string& text);
