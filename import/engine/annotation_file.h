// Annotation files (TAF): tab-separated tables joined to the rows by their key, stored as row text fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "foundation/progress_link.h"
#include "import/text_line_reader.h"
#include "session/table_info.h"

namespace import {

// The table of an annotation file, found as the import finds the table of a data file: an archive's file
// opens with a block of description lines or a begin marker, and closes with an end marker. Its titles
// lose their quotes, as every field does.
class AnnotationTable {
public:
    // False when the file does not open.
    bool Open(const std::string& file);
    // Back to the first record.
    void Restart();
    const std::vector<std::string>& Titles() const { return titles_; }
    // Takes the next line of the table into Fields(); false after its last line.
    bool NextRecord();
    const std::vector<std::string_view>& Fields() const { return reader_.Fields(); }
    // The record's line counted from the title row, which is line 0.
    std::size_t Line() const { return line_ - titleLine_; }

private:
    TextLineReader reader_;
    std::vector<std::string> titles_;
    std::size_t titleLine_ = 0;
    std::size_t line_ = 0;
    std::size_t end_ = 0;
};

// What joining an annotation file did, for the person to be told.
struct AnnotationOutcome {
    std::string file;
    bool opened = false;
    // The progress link stopped the reading.
    bool stopped = false;
    // The gene ID column asked for, and the column the rows were matched by: that one, or the spot ID
    // column when the gene ID column matched no row; empty when the file lacks the gene ID column and its
    // lines went to the rows in their order.
    std::string geneColumn;
    std::string keyColumn;
    bool bySpotColumn = false;
    std::uint32_t rows = 0;
    // The rows that got a record.
    std::uint32_t matched = 0;
    // Another column that holds the keys of more rows than the key column, and how many.
    std::string betterColumn;
    std::uint32_t betterMatches = 0;
    // Records passed over for having fewer than 3 fields.
    std::size_t shortLines = 0;
    // Keys of rows that stood on more than one line, the first of them and its number of lines.
    std::uint32_t repeatedKeys = 0;
    std::string repeatedKey;
    std::uint32_t repeatedKeyLines = 0;
    // Columns titled like a field that keys the rows, which the join never changes, and the field each
    // went to instead.
    std::vector<std::pair<std::string, std::string>> renamed;
};

// Joins the file to the rows whose field keyField holds its key column's values (the column titled
// geneTitle; when that matches no row, the column titled spotTitle, since a merged file's rows are its
// spots); every other column becomes a row field, texts of one key joined by "|" without repeats. A key
// column that matches no row adds no field. Without the gene ID column the lines annotate the rows in
// order. A file that does not open adds nothing.
// The fields that key the rows (keyField, the table's key field and rowKeyField, the one an import is
// about to make its key) keep their texts: a column of the same title goes to a field of its own.
AnnotationOutcome ReadAnnotationFile(session::KTableInfo& rows, const std::string& file,
                                     const std::string& geneTitle, const std::string& spotTitle, int keyField,
                                     const ProgressLink& progress, int rowKeyField = -1);

// What the person is told of a join that did not annotate every row by its key, or that did not happen;
// empty when there is nothing to tell.
std::string AnnotationNote(const AnnotationOutcome& outcome);

} // namespace import
