// Where the table of a delimited text begins, how wide it is, and which of its lines are no part of it.
#include "import/table_shape.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <vector>

#include "import/text_line_reader.h"

namespace import {

namespace {

bool NearlyAsWide(std::size_t fields, std::size_t width) {
    return fields >= 2 && fields + 1 >= width;
}

// The line without the blanks and separators a spreadsheet may leave around a lone word.
std::string_view Trimmed(std::string_view line) {
    const std::size_t b = line.find_first_not_of(" \t,");
    if (b == std::string_view::npos) return {};
    return line.substr(b, line.find_last_not_of(" \t,") - b + 1);
}

bool IsMarker(std::string_view line, std::string_view suffix) {
    const std::string_view word = Trimmed(line);
    if (word.size() <= suffix.size() || word.front() != '!') return false;
    if (word.find_first_of(" \t,") != std::string_view::npos) return false;
    const std::string_view tail = word.substr(word.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(tail[i])) != suffix[i]) return false;
    return true;
}

// The field count that most of the lines in [first, last) have, among those of two or more.
std::size_t MostCommonWidth(const std::vector<std::size_t>& counts, std::size_t first, std::size_t last) {
    std::unordered_map<std::size_t, std::size_t> often;
    for (std::size_t i = first; i < last; ++i)
        if (counts[i] >= 2) ++often[counts[i]];
    std::size_t width = 1;
    std::size_t most = 0;
    for (const auto& [fields, lineCount] : often)
        if (lineCount > most || (lineCount == most && fields > width)) {
            most = lineCount;
            width = fields;
        }
    return width;
}

std::size_t EndMarkerFrom(std::span<const std::string> lines, std::size_t from) {
    for (std::size_t i = from; i < lines.size(); ++i)
        if (IsTableEnd(lines[i])) return i;
    return lines.size();
}

// The table a begin marker opens: its title row is the first line after the marker, its end the end
// marker; the rows of its full width right above the marker are its own too.
TableShape MarkedShape(std::span<const std::string> lines, const std::vector<std::size_t>& counts,
                       char separator, std::size_t marker, std::size_t& longestRun) {
    TableShape shape;
    shape.separator = separator;
    shape.marked = true;
    shape.end = EndMarkerFrom(lines, marker + 1);
    shape.width = MostCommonWidth(counts, marker + 1, shape.end);
    shape.titles = marker + 1;
    while (shape.titles < shape.end && counts[shape.titles] == 0)
        ++shape.titles;
    shape.start = shape.titles;
    if (shape.width >= 2)
        for (std::size_t k = marker; k-- > 0;) {
            if (counts[k] == 0) continue;
            if (counts[k] < shape.width) break;
            shape.start = k;
        }
    longestRun = 0;
    std::size_t run = 0;
    for (std::size_t i = marker + 1; i < shape.end; ++i) {
        if (counts[i] == 0) continue;
        run = NearlyAsWide(counts[i], shape.width) ? run + 1 : 0;
        longestRun = std::max(longestRun, run);
    }
    return shape;
}

// The shape, and the longest run of consecutive lines that are nearly as wide as the table.
TableShape Shape(std::span<const std::string> lines, char separator, std::size_t& longestRun) {
    std::vector<std::size_t> counts;
    counts.reserve(lines.size());
    // A short line counts no fields, so that it is passed over below.
    for (const std::string& line : lines)
        counts.push_back(line.size() < kShortestTableLine ? 0 : CountFields(line, separator));
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (counts[i] != 0 && IsTableBegin(lines[i])) return MarkedShape(lines, counts, separator, i, longestRun);
    TableShape shape;
    shape.separator = separator;
    shape.width = MostCommonWidth(counts, 0, counts.size());
    shape.end = lines.size();
    longestRun = 0;
    if (shape.width < 2) return shape;
    // The title row is followed by a row as wide (unless it is the last line): a description line that
    // happens to have as many fields stands alone.
    bool started = false;
    std::size_t run = 0;
    for (std::size_t i = 0; i < counts.size(); ++i) {
        if (counts[i] == 0) continue;
        const bool wide = NearlyAsWide(counts[i], shape.width);
        run = wide ? run + 1 : 0;
        longestRun = std::max(longestRun, run);
        if (started || !wide) continue;
        std::size_t next = i + 1;
        while (next < counts.size() && counts[next] == 0)
            ++next;
        if (next == counts.size() || NearlyAsWide(counts[next], shape.width)) {
            shape.start = i;
            started = true;
        }
    }
    shape.titles = shape.start;
    shape.end = EndMarkerFrom(lines, shape.start);
    return shape;
}

} // namespace

bool IsTableBegin(std::string_view line) {
    return IsMarker(line, "_table_begin");
}

bool IsTableEnd(std::string_view line) {
    return IsMarker(line, "_table_end");
}

bool TableShape::Holds(std::string_view line) const {
    return line.size() >= kShortestTableLine && Fits(CountFields(line, separator));
}

TableShape FindTable(std::span<const std::string> lines, char separator) {
    std::size_t run = 0;
    TableShape shape = Shape(lines, separator, run);
    shape.longestRun = run;
    return shape;
}

TableShape FindTable(std::span<const std::string> lines) {
    // A table is a block of lines; commas in the texts of a description make no block.
    std::size_t tabRun = 0;
    std::size_t commaRun = 0;
    TableShape tab = Shape(lines, '\t', tabRun);
    TableShape comma = Shape(lines, ',', commaRun);
    tab.longestRun = tabRun;
    comma.longestRun = commaRun;
    return commaRun > tabRun ? comma : tab;
}

TableShape FindTableIn(TextLineReader& reader, char separator) {
    std::vector<std::string> lines;
    do {
        lines.push_back(reader.Line());
    } while (reader.NextLine());
    reader.Rewind();
    return FindTable(lines, separator);
}

} // namespace import
