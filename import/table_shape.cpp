// Where the table of a delimited text begins, how wide it is, and which of its lines are no part of it.
#include "import/table_shape.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include "import/text_line_reader.h"

namespace import {

namespace {

bool NearlyAsWide(std::size_t fields, std::size_t width) {
    return fields >= 2 && fields + 1 >= width;
}

// The shape, and the longest run of consecutive lines that are nearly as wide as the table.
TableShape Shape(std::span<const std::string> lines, char separator, std::size_t& longestRun) {
    std::vector<std::size_t> counts;
    counts.reserve(lines.size());
    std::unordered_map<std::size_t, std::size_t> often;
    // A short line counts no fields, so that it is passed over below.
    for (const std::string& line : lines) {
        counts.push_back(line.size() < kShortestTableLine ? 0 : CountFields(line, separator));
        if (counts.back() >= 2) ++often[counts.back()];
    }
    TableShape shape;
    shape.separator = separator;
    std::size_t most = 0;
    for (const auto& [fields, lineCount] : often)
        if (lineCount > most || (lineCount == most && fields > shape.width)) {
            most = lineCount;
            shape.width = fields;
        }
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
    return shape;
}

} // namespace

bool TableShape::Holds(std::string_view line) const {
    return line.size() >= kShortestTableLine && Fits(CountFields(line, separator));
}

TableShape FindTable(std::span<const std::string> lines, char separator) {
    std::size_t run = 0;
    return Shape(lines, separator, run);
}

TableShape FindTable(std::span<const std::string> lines) {
    // A table is a block of lines; commas in the texts of a description make no block.
    std::size_t tabRun = 0;
    std::size_t commaRun = 0;
    const TableShape tab = Shape(lines, '\t', tabRun);
    const TableShape comma = Shape(lines, ',', commaRun);
    return commaRun > tabRun ? comma : tab;
}

} // namespace import
