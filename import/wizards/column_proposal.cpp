// The column definition page without its window.
#include "import/wizards/column_proposal.h"

#include <algorithm>
#include <cctype>
#include <istream>
#include <sstream>

#include "foundation/text_file.h"
#include "import/table_shape.h"
#include "import/text_line_reader.h"

namespace import {

namespace {

// One line of at most `limit` characters without its line end (LF, CR LF or CR, as the import reads them);
// false at the end of the stream. A longer line sets `tooLong` and is not read to its end.
bool ReadBoundedLine(std::istream& in, std::string& line, std::size_t limit, bool& tooLong) {
    line.clear();
    tooLong = false;
    // The characters come straight from the stream buffer, so the stream's own end and fail flags
    // are not set here; callers must go by the return value.
    std::streambuf* buffer = in.rdbuf();
    if (!buffer) return false;
    constexpr int kEnd = std::char_traits<char>::eof();
    bool any = false;
    for (;;) {
        const int c = buffer->sbumpc();
        if (c == kEnd) break;
        // Tells an empty line from the end of the stream: "a\n\n" gives "a", then an empty line,
        // then false. A last line without a line end still counts.
        any = true;
        if (c == '\n') break;
        if (c == '\r') {
            // sgetc only looks at the next character, so after a lone CR the first character of
            // the next line stays in the buffer.
            if (buffer->sgetc() == '\n') buffer->sbumpc();
            break;
        }
        line.push_back(static_cast<char>(c));
        // A line of exactly `limit` characters passes; one more ends the reading, with `line`
        // holding limit + 1 characters. This bounds the memory a file without line ends can take.
        if (line.size() > limit) {
            tooLong = true;
            return true;
        }
    }
    return any;
}

// Works in two passes: the loop collects raw lines until the table is known to be in or a limit is
// met, then FindTable looks at all of them and the lines to show are split. Row n of the result is
// line n of the file, so every index kept in the preview counts from the file's top.
TextPreview ReadPreview(std::istream& in, int maxLines, std::optional<char> separator) {
    TextPreview preview;
    preview.opened = true;
    // The casts to std::size_t below need a positive count. The preview returned here is opened
    // but has no rows and no title line.
    if (maxLines <= 0) return preview;
    std::vector<std::string> lines;
    std::string line;
    bool tooLong = false;
    std::size_t bytes = 0;
    // The table is looked for in the top of the file up to a size, not a line count: archives put
    // description blocks of thousands of lines before it. A begin marker says where the table is, so the
    // reading ends once the rows shown below it are in; without one, the lines read are looked at each
    // time their count has doubled, and a block of table lines (two or more columns) longer than the rows
    // shown ends it.
    std::optional<std::size_t> marker;
    // One more than maxLines. With 100 lines shown and the marker at index 10, reading stops once
    // 112 lines are in, which is 101 lines after the marker.
    const std::size_t shownRows = static_cast<std::size_t>(maxLines) + 1;
    // The first look comes at 5000 lines, the next at 10000, then 20000. Doubling keeps the
    // repeated looks, each from the first line again, to about twice the lines of the last one.
    std::size_t look = static_cast<std::size_t>(std::max(kTableSearchLines, maxLines));
    bool ended = false;
    for (;;) {
        // Checked before a line is read, so the last line may run past the limit. This is the one
        // exit that leaves `ended` false.
        if (bytes >= kTableSearchBytes) break;
        if (!ReadBoundedLine(in, line, kMaxPreviewLineLength, tooLong)) {
            ended = true;
            break;
        }
        // The long line is not added to `lines`, yet the lines before it are still searched and
        // shown. Setting `ended` keeps this case from being reported as a cut search.
        if (tooLong) {
            preview.wrongType = true;
            ended = true;
            break;
        }
        // A UTF-8 byte-order mark is no part of the first title.
        if (lines.empty() && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        // The added byte stands for the line end, so a file of blank lines reaches the limit too.
        bytes += line.size() + 1;
        lines.push_back(line);
        // Once a marker is found the doubling looks stop, and a second begin marker is not looked
        // for. An end marker is itself kept in `lines`.
        if (marker) {
            if (IsTableEnd(line) || lines.size() > *marker + shownRows) {
                ended = true;
                break;
            }
        } else if (IsTableBegin(line)) {
            marker = lines.size() - 1;
        } else if (lines.size() == look) {
            look *= 2;
            const TableShape found = separator ? FindTable(lines, *separator) : FindTable(lines);
            // A long run alone is not enough: the lines below the title row must be in as well.
            // With titles at index 40 and 100 lines shown, at least 141 lines are needed.
            if (found.width >= 2 && found.longestRun >= shownRows && lines.size() >= found.titles + shownRows) {
                ended = true;
                break;
            }
        }
    }
    preview.linesRead = lines.size();
    preview.cut = !ended;
    // A fresh look is needed, because an earlier one saw fewer lines or, with a marker or a short
    // file, may never have been made.
    const TableShape shape = separator ? FindTable(lines, *separator) : FindTable(lines);
    preview.separator = shape.separator;
    // The lines above the title row are shown in addition to maxLines. Titles at index 12 and
    // maxLines 100 give the first 112 lines, or fewer if the file is shorter.
    const std::size_t shown = std::min(lines.size(), shape.titles + static_cast<std::size_t>(maxLines));
    std::vector<std::string> fields;
    std::size_t columns = 0;
    for (std::size_t n = 0; n < shown; ++n) {
        SplitQuotedFields(lines[n], fields, shape.separator);
        // Dropped before the width is measured, so separators at the end of a line add no columns.
        // Rows may therefore differ in length, which is why cells are read through
        // ColumnPageState::Cell.
        while (!fields.empty() && fields.back().empty())
            fields.pop_back();
        // Lines above the table are neither outside rows nor misfits and do not widen the grid;
        // they are just kept as rows.
        if (n >= shape.start) {
            if (n < shape.end && shape.Holds(lines[n])) {
                columns = std::max(columns, fields.size());
            } else {
                // Added in rising order, which TableRows relies on when it walks this list beside
                // the rows.
                preview.outside.push_back(n);
                // The begin marker says where the table is; it is no line that fails to fit.
                if (lines[n].size() >= kShortestTableLine && !IsTableBegin(lines[n])) preview.misfits.push_back(n);
            }
        }
        // Outside rows are stored too; leaving them out would shift the indexes in `outside`,
        // `misfits` and the line numbers below.
        preview.rows.push_back(fields);
    }
    // Guards the access to the title row. If it fails, titleLine stays 0, which later code takes
    // to mean that there is no table.
    if (shape.titles < preview.rows.size() && columns > 0) {
        preview.titleLine = static_cast<int>(shape.titles) + 1;
        preview.tableLine = static_cast<int>(shape.start) + 1;
        preview.titles = preview.rows[shape.titles];
        // Brings the titles to the width of the widest table row shown: three titles over rows of
        // four fields get "Column 4" as the last one.
        preview.titles.resize(columns);
        for (std::size_t i = 0; i < columns; ++i)
            if (preview.titles[i].empty()) preview.titles[i] = "Column " + std::to_string(i + 1);
    }
    return preview;
}

// The comparison minds letter case, so ProposeColumnKinds passes titles that went through Lower.
bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

std::string Lower(std::string text) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which char can hold for bytes above 127.
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

bool HasLetter(const std::string& lowered) {
    // Only a to z count, so the text must have gone through Lower first; digits, signs and bytes
    // above 127 are no letters.
    return std::any_of(lowered.begin(), lowered.end(), [](char c) { return c >= 'a' && c <= 'z'; });
}

// The first "b" of the title exists and no letter stands right before it.
bool LooksLikeBackground(const std::string& lowered) {
    // Only the first "b" is tested. "b532 mean" and "cy3 bkg" pass, while "number" fails because
    // an "m" stands before it.
    const std::size_t b = lowered.find('b');
    if (b == std::string::npos) return false;
    return b == 0 || !std::isalpha(static_cast<unsigned char>(lowered[b - 1]));
}

} // namespace

TextPreview ReadTextPreview(const std::filesystem::path& file, int maxLines, std::optional<char> separator) {
    // With an error code a missing or unreadable path gives false instead of an exception, and the
    // caller gets a preview whose `opened` is false.
    std::error_code ec;
    // A device or a folder is no example file (a device such as /dev/zero never ends).
    if (!std::filesystem::is_regular_file(file, ec)) return {};
    // Decoded as the import decodes the file, so that the titles shown are the titles the import finds.
    TextFileInput in(file, TextOrigin::outside);
    if (!in.IsOpen()) return {};
    return ReadPreview(in.Stream(), maxLines, separator);
}

TextPreview PreviewOfText(const std::string& content, int maxLines, std::optional<char> separator) {
    // Takes the same path as a file from here on, but the text is used as it is, without the
    // decoding of TextFileInput.
    std::istringstream in(content);
    return ReadPreview(in, maxLines, separator);
}

std::vector<std::size_t> TextPreview::TableRows(bool fromTitles) const {
    std::vector<std::size_t> table;
    // Without a title row there is no table. The check also keeps the subtraction below from
    // wrapping around.
    if (titleLine < 1) return table;
    std::size_t skip = 0;
    for (std::size_t r = static_cast<std::size_t>(fromTitles ? titleLine : tableLine) - 1; r < rows.size(); ++r) {
        // Both lists rise, so one pass over each is enough. With seven rows, a title line of 3 and
        // row 4 outside, the result from the titles is 2, 3, 5, 6.
        while (skip < outside.size() && outside[skip] < r)
            ++skip;
        if (skip < outside.size() && outside[skip] == r) continue;
        table.push_back(r);
    }
    return table;
}

const std::string& ColumnPageState::Cell(std::size_t row, std::size_t column) const {
    // Static, so that a reference can be returned for a cell that does not exist. Short rows make
    // this a normal case, not an error.
    static const std::string empty;
    if (row >= rows.size() || column >= rows[row].size()) return empty;
    return rows[row][column];
}

ColumnPageState TextColumnPage(const Format& format, const TextPreview& preview, bool hadColumns,
                               const std::vector<std::string>* scriptNames, int scriptLine) {
    ColumnPageState state;
    state.rows = preview.rows;
    // A header script overrules the format's line settings. All rows of the preview stay,
    // lineNumbers stays empty and tableOnly false, so WriteColumnDefinitions takes the script's
    // line as it is.
    if (scriptNames) {
        state.headerScript = true;
        state.scriptNames = *scriptNames;
        state.gridTitles = *scriptNames;
        state.readTitles = false;
        state.firstLine = scriptLine;
        // The file may hold more fields than the script names; those columns are shown too.
        if (preview.Columns() > state.gridTitles.size()) state.gridTitles.resize(preview.Columns());
        return state;
    }
    state.gridTitles = preview.titles;
    // The grid gets at least one column, even for an empty file.
    if (state.gridTitles.empty()) state.gridTitles.resize(1);
    // If no table was found, all lines are shown even though the format asks for the table only.
    state.tableOnly = format.SkipDescription && preview.titleLine > 0;
    if (state.tableOnly) {
        // Rebuilt from the preview with rows and lineNumbers in step: entry i of one belongs to
        // entry i of the other.
        state.rows.clear();
        for (std::size_t r : preview.TableRows(true)) {
            state.rows.push_back(preview.rows[r]);
            state.lineNumbers.push_back(static_cast<int>(r) + 1);
        }
    } else {
        for (std::size_t r = 0; r < state.rows.size(); ++r)
            state.lineNumbers.push_back(static_cast<int>(r) + 1);
    }
    if (hadColumns) {
        // A format defined before keeps its line settings, titles read or not.
        state.readTitles = format.ReadTitles;
        state.firstLine = format.ReadTitles ? format.SkipLine + 1 : std::max(1, format.SkipLine);
    } else {
        state.readTitles = true;
        // In a table-only grid the title row is row 1. Otherwise its line number in the file is
        // used, and without a table the format's own setting.
        state.firstLine = state.tableOnly ? 1 : preview.titleLine > 0 ? preview.titleLine : format.SkipLine + 1;
    }
    return state;
}

ColumnPageState DatabaseColumnPage(const Format& format, std::vector<std::string> names,
                                   std::vector<std::vector<std::string>> records) {
    ColumnPageState state;
    // Copied before the next line moves the names away; the order of the two lines matters.
    state.gridTitles = names;
    state.rows.push_back(std::move(names));
    for (auto& record : records) {
        for (std::string& value : record)
            StripQuotes(value, '"');
        state.rows.push_back(std::move(record));
    }
    state.readTitles = format.ReadTitles;
    // Row 1 holds the column names. WriteColumnDefinitions turns this into a SkipLine of 0 with
    // titles read and 1 without.
    state.firstLine = 1;
    return state;
}

std::string ColumnTitle(const ColumnPageState& state, std::size_t column) {
    std::string title;
    if (state.headerScript) {
        title = column < state.scriptNames.size() ? state.scriptNames[column] : "Not recognized by script";
    } else if (state.readTitles) {
        // A first line below 1 or past the last row leaves the title empty, and it then becomes
        // "No Title n" below.
        if (state.firstLine >= 1) title = state.Cell(static_cast<std::size_t>(state.firstLine - 1), column);
    } else {
        title = "Column " + std::to_string(column + 1);
    }
    if (title.empty()) title = "No Title " + std::to_string(column + 1);
    return title;
}

std::string RowLabel(const ColumnPageState& state, std::size_t row) {
    const long number = static_cast<long>(row) + 1;
    const char* word = "Data";
    if (number < state.firstLine) word = "Header";
    else if (number == state.firstLine) {
        if (state.readTitles && !state.headerScript) word = "Titles";
        else if (!state.readTitles) word = "Header";
    }
    return std::to_string(number) + " (" + word + ")";
}

std::string ColumnHeaderText(const DataColumn& column, const std::string& title, bool twoColour) {
    std::string kind;
    if (column.Type == ColumnType::Text) {
        switch (column.TextType) {
        case TextKind::SpotId: kind = "Spot ID"; break;
        case TextKind::GeneId: kind = "Gene ID"; break;
        case TextKind::ArrayId: kind = "Array ID"; break;
        default: kind = "Text"; break;
        }
    } else if (column.Type == ColumnType::Quantitation) {
        // The parts add up in a fixed order: a background reference column with Presence set reads
        // "bkgr reference QC". Presence hides Error when both are set.
        if (column.Background) kind = "bkgr ";
        switch (column.Channel) {
        case ChannelKind::Target: kind += twoColour ? "target" : "signal"; break;
        case ChannelKind::Reference: kind += "reference"; break;
        case ChannelKind::Ratio: kind += "ratio"; break;
        default: kind += "value"; break;
        }
        if (column.Presence) kind += " QC";
        else if (column.Error) kind += " error";
    } else {
        kind = "?";
    }
    return title + "\n\r" + kind;
}

void ProposeColumnKinds(Format& format, const ColumnPageState& state) {
    const std::size_t firstData =
        state.firstLine < 0 ? 0 : static_cast<std::size_t>(state.firstLine) + (state.readTitles ? 0 : 1);
    for (std::size_t i = 0; i < format.DataColumns.size(); ++i) {
        DataColumn& column = format.DataColumns[i];
        const std::string title = Lower(ColumnTitle(state, i));
        bool text = false;
        // Ends at the first cell that holds a letter. A column without one, even an empty column,
        // becomes a quantitation.
        for (std::size_t r = firstData; r < state.rows.size() && !text; ++r) {
            const std::string cell = Lower(state.Cell(r, i));
            text = HasLetter(cell) && cell != "nan";
        }
        if (text) {
            column.Type = ColumnType::Text;
            if (Contains(title, "id")) column.TextType = TextKind::SpotId;
            // A text column whose title lacks "id" keeps the TextType it had, and its quantitation
            // settings are not touched.
            continue;
        }
        column.Type = ColumnType::Quantitation;
        column.TextType = TextKind::Annotation;
        column.Background = LooksLikeBackground(title);
        column.Error = Contains(title, "sd");
        if (column.Error) column.Presence = false;
        // The order decides: "ratio" wins over any channel name. In a two-colour format "635
        // median" becomes Target and "b532 mean" a background Reference; in a one-colour format
        // all but ratios become Other.
        if (Contains(title, "ratio")) column.Channel = ChannelKind::Ratio;
        else if (format.TwoColour && (Contains(title, "cy5") || Contains(title, "ch1") || Contains(title, "635")))
            column.Channel = ChannelKind::Target;
        else if (!format.TwoColour ||
                 !(Contains(title, "cy3") || Contains(title, "ch2") || Contains(title, "532")))
            column.Channel = ChannelKind::Other;
        else
            column.Channel = ChannelKind::Reference;
    }
}

std::string ArrayIdColumnProblem(const Format& format) {
    static constexpr const char* kChoose = "Choose one array ID and one gene ID for database formats.";
    if (!format.HasArrayIdColumn()) return {};
    if (format.DataColumns.empty()) return kChoose;
    int genes = 0;
    int arrays = 0;
    for (const DataColumn& column : format.DataColumns) {
        if (column.Type != ColumnType::Text) continue;
        // The counter rises only for a column of that kind, since && stops earlier for others; the
        // second one found ends the check.
        if (column.TextType == TextKind::GeneId && ++genes > 1)
            return "Only one gene ID is allowed for database formats.";
        if (column.TextType == TextKind::ArrayId && ++arrays > 1)
            return "Only one array ID is allowed for database formats.";
    }
    if (genes == 0 || arrays == 0) return kChoose;
    return {};
}

std::string NoTableNote(const TextPreview& preview) {
    // Only a search stopped by the byte limit gets the note; a short file without a table, or one
    // with a line too long, does not.
    if (!preview.cut || preview.Columns() >= 2) return {};
    return "No table of two or more columns was found in the first " + std::to_string(preview.linesRead) +
           " lines of the file. If its table starts further down, take as the example a copy of the file "
           "from the table's title row on: a format that reads the table only finds it in every file.";
}

bool DescribesItsTable(const TextPreview& preview) {
    // tableLine is 0 when no table was found, so then only misfits can make this true.
    return preview.tableLine > 1 || !preview.misfits.empty();
}

void WriteColumnDefinitions(Format& format, const ColumnPageState& state) {
    format.ReadTitles = state.readTitles;
    format.SkipLine = state.readTitles ? state.firstLine - 1 : state.firstLine;
    if (!state.headerScript) format.SkipDescription = state.tableOnly;
    // The table's rows stand for lines of the file counted from its title row, blank lines included.
    if (state.tableOnly && state.firstLine >= 1 && static_cast<std::size_t>(state.firstLine) <= state.lineNumbers.size()) {
        const int line = state.lineNumbers[static_cast<std::size_t>(state.firstLine) - 1];
        format.SkipLine = (state.readTitles ? line - 1 : line) - (state.lineNumbers.front() - 1);
    }
    for (std::size_t i = 0; i < format.DataColumns.size(); ++i)
        format.DataColumns[i].Name = ColumnTitle(state, i);
}

const std::vector<std::string>& ColumnTypeLabels() {
    // Static, so the returned reference stays valid; a change of order here changes the number
    // that each label stands for.
    static const std::vector<std::string> labels{"Text", "Quantitation", "Ignore"};
    return labels;
}
const std::vector<std::string>& ChannelLabels() {
    static const std::vector<std::string> labels{"Target", "Reference", "Ratio", "Other"};
    return labels;
}
const std::vector<std::string>& TextKindLabels() {
    static const std::vector<std::string> labels{"Annotation", "Spot ID", "Gene ID", "Array ID"};
    return labels;
}

} // namespace import
