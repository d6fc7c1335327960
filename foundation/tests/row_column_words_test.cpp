// Row and column words: defaults, setting them, and the placeholder substitution.
#include "foundation/row_column_words.h"

#include <gtest/gtest.h>

namespace {
// Restores the program-wide words after a test changes them.
struct WordsGuard {
    // Copied when the guard is built, so the guard must come before the first SetRowColumnWords of
    // a test.
    RowColumnWords saved = GetRowColumnWords();
    ~WordsGuard() { SetRowColumnWords(saved); }
};
} // namespace

TEST(RowColumnWords, DefaultsAndSubstitution) {
    WordsGuard guard;
    // Empty braces bring the default words and not blank ones, whatever an earlier test had set.
    SetRowColumnWords({});
    EXPECT_EQ(RowWord(false), "Gene");
    EXPECT_EQ(RowWord(true), "Genes");
    EXPECT_EQ(ColumnWord(false), "Array");
    EXPECT_EQ(ColumnWord(true), "Arrays");

    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Normalize _GENES_...", "Normalize Genes..."},
        {"Add New _CHAR_ Profile...", "Add New Array Profile..."},
        {"_GENE_/_GENES_ by _CHAR_/_CHARS_", "Gene/Genes by Array/Arrays"},
        {"no placeholder _gene_ _GENE", "no placeholder _gene_ _GENE"},
        {"", ""},
    };
    // Placeholders match in exact case and with both underscores, so _gene_ and _GENE stay as they
    // are.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        std::string text = c.in;
        ApplyRowColTerms(text);
        EXPECT_EQ(text, c.out);
    }
}

TEST(RowColumnWords, SetWordsReplaceEveryOccurrence) {
    WordsGuard guard;
    // The order is row, column, row plural, column plural; the two plurals do not follow their
    // singulars.
    SetRowColumnWords({"Probe", "Sample", "Probes", "Samples"});
    std::string text = "_GENES_ x _CHARS_; _GENE_ in _CHAR_, _GENE_";
    ApplyRowColTerms(text);
    EXPECT_EQ(text, "Probes x Samples; Probe in Sample, Probe");
    EXPECT_EQ(RowWord(true), "Probes");
    EXPECT_EQ(ColumnWord(false), "Sample");
}
