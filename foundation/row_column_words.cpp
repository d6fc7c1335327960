// The row and column words: the user's names for rows and columns, and their placeholders in interface texts.
#include "foundation/row_column_words.h"

#include <mutex>
#include <utility>

namespace {

// Set once at start-up, but read from report-writing workers too.
std::mutex& WordsMutex() {
    static std::mutex m;
    return m;
}

RowColumnWords& Words() {
    static RowColumnWords w;
    return w;
}

void ReplaceEvery(std::string& text, const std::string& what, const std::string& with) {
    std::size_t pos = text.find(what);
    while (pos != std::string::npos) {
        text.replace(pos, what.size(), with);
        pos = text.find(what, pos + with.size());
    }
}

} // namespace

RowColumnWords GetRowColumnWords() {
    std::lock_guard lock(WordsMutex());
    return Words();
}

void SetRowColumnWords(RowColumnWords words) {
    std::lock_guard lock(WordsMutex());
    Words() = std::move(words);
}

std::string RowWord(bool plural) {
    std::lock_guard lock(WordsMutex());
    return plural ? Words().rows : Words().row;
}

std::string ColumnWord(bool plural) {
    std::lock_guard lock(WordsMutex());
    return plural ? Words().columns : Words().column;
}

void ApplyRowColTerms(std::string& text) {
    if (text.find('_') == std::string::npos) return;
    const RowColumnWords w = GetRowColumnWords();
    ReplaceEvery(text, "_GENE_", w.row);
    ReplaceEvery(text, "_CHAR_", w.column);
    ReplaceEvery(text, "_GENES_", w.rows);
    ReplaceEvery(text, "_CHARS_", w.columns);
}
