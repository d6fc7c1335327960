// Where the table of a delimited text begins, how wide it is, and which of its lines are no part of it:
// files as archives serve them open with a block of description lines and close with an end marker.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace import {

class TextLineReader;

// Lines shorter than this (a blank line, a stray character) are no line of a table, nor of the text
// around it: they neither start, end nor interrupt one.
inline constexpr std::size_t kShortestTableLine = 3;

// The lines by which archives open and close their tables ("!series_matrix_table_begin",
// "!sample_table_end"): a field of its own that begins with "!" and ends in "_table_begin" or "_table_end",
// in any case.
bool IsTableBegin(std::string_view line);
bool IsTableEnd(std::string_view line);

struct TableShape {
    char separator = '\t';
    // The field count that most lines of two or more fields have; 1 when no line has two. Below a begin
    // marker only the lines of the marked table count.
    std::size_t width = 1;
    // The index of the table's first line; the lines before it describe the file. Above a begin marker,
    // the lines of the table's full width that stand right over it (the sample lines of a series matrix,
    // one value per array) belong to the table too.
    std::size_t start = 0;
    // The index of the table's title row: the line after the begin marker when there is one, else `start`.
    std::size_t titles = 0;
    // Whether a begin marker says where the table is.
    bool marked = false;
    // The index of the first line after the table: its end marker, or the number of lines.
    std::size_t end = 0;
    // The most lines in a row (short lines passed over) that are nearly as wide as the table: a table's
    // rows stand together, the lines of a description that happen to hold separators do not.
    std::size_t longestRun = 0;

    // A line with this many fields belongs to a table from its start on: one without a separator (an
    // end marker, a note) does not, where the table has several columns.
    bool Fits(std::size_t fields) const { return width < 2 || fields >= 2; }
    // A line from `start` on that is a line of the table.
    bool Holds(std::string_view line) const;
};

// The shape of the lines cut at the separator. Without a begin marker the table starts at the first line
// that has nearly as many fields as most lines (one fewer still counts: a title row often has no title
// above the row names) and is followed by another such line.
TableShape FindTable(std::span<const std::string> lines, char separator);
// The separator too: the tab, unless commas form a longer block of such lines.
TableShape FindTable(std::span<const std::string> lines);

// The shape of the table in every line of the reader's file; the reader starts again at its first line.
TableShape FindTableIn(TextLineReader& reader, char separator);

} // namespace import
