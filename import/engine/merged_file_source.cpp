// Two passes over a merged file: one to size the session and name the layers, one to read texts and values.
// The lines that count are kept from the first pass, so the second sees exactly the same ones; its data
// lines are independent rows, read on several threads.
#include "import/engine/merged_file_source.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>

#include "import/engine/local_file.h"
#include "import/field_number.h"
#include "import/table_shape.h"
#include "import/text_line_reader.h"
#include "script/core/error.h"

using session::KTableInfo;
using session::LayerData;

namespace import {

namespace {

constexpr const char* kCannotOpen = "Could not open merged file.";
constexpr const char* kIncorrectFormat = "Merged file has incorrect format.";
// Data lines per thread below which more threads do not pay.
constexpr std::size_t kLinesPerThread = 2000;
// A worker asks whether to go on once per this many lines.
constexpr std::size_t kCancelStride = 256;

std::string TextfieldName(std::size_t number) {
    return "Textfield " + std::to_string(number);
}

// The default layer names: one quantity is the expression matrix, several are numbered from 1.
std::string DefaultLayerName(int quantities, int q) {
    return quantities == 1 ? std::string("expressMatrix") : "expressMatrix_" + std::to_string(q + 1);
}

// The line of the layer description that tells of lines passed over as no rows of the table.
std::string MisfitNote(std::size_t count, std::size_t firstLine) {
    if (count == 0) return {};
    if (count == 1) return "\nLine " + std::to_string(firstLine) + " does not fit the table and was passed over.";
    return "\n" + std::to_string(count) + " lines that do not fit the table were passed over, the first at line " +
           std::to_string(firstLine) + ".";
}

// The line of the layer description that tells of the lines after the table's end marker.
std::string AfterEndNote(std::size_t endLine, std::size_t after) {
    if (after == 0) return {};
    return "\nThe table ends at line " + std::to_string(endLine) + "; the " + std::to_string(after) +
           (after == 1 ? " line after it was" : " lines after it were") + " passed over.";
}

// A format that reads every line of its file still takes no line for a gene that does not fit the table
// once its rows have begun: an end marker, or a note without a separator where the table has several
// columns. The end marker ends the table: what follows it is no row. The header rows, and what stands
// before the first row that fits, stay as they are (a file laid out otherwise than its format says is
// refused as before). Answers the note of what was passed over.
std::string DropRowsThatDoNotFit(std::vector<std::string>& lines, std::vector<std::size_t>& numbers,
                                 char separator, int headerRows) {
    const TableShape shape = FindTable(lines, separator);
    std::size_t kept = std::min(lines.size(), static_cast<std::size_t>(std::max(headerRows, 0)));
    std::string afterEnd;
    for (std::size_t i = kept; i < lines.size(); ++i)
        if (IsTableEnd(lines[i])) {
            // The marker itself is passed over below, as a line that does not fit.
            afterEnd = AfterEndNote(numbers[i], lines.size() - i - 1);
            lines.resize(i + 1);
            numbers.resize(i + 1);
            break;
        }
    std::size_t dropped = 0;
    std::size_t firstDropped = 0;
    bool begun = false;
    for (std::size_t i = kept; i < lines.size(); ++i) {
        const bool fits = shape.Holds(lines[i]) && !IsTableEnd(lines[i]);
        begun = begun || fits;
        if (begun && !fits) {
            if (dropped++ == 0) firstDropped = numbers[i];
            continue;
        }
        if (kept != i) {
            lines[kept] = std::move(lines[i]);
            numbers[kept] = numbers[i];
        }
        ++kept;
    }
    lines.resize(kept);
    numbers.resize(kept);
    return MisfitNote(dropped, firstDropped) + afterEnd;
}

// The lines of the table only: those before it describe the file, those after its end marker follow it,
// and those in it without a separator (an end marker) are no rows. A table that a begin marker opens has
// its data right after its title row: the format's header rows are the lines that end with the title row
// (the sample lines above the marker, then the titles), however many sample lines a file of the archive
// holds. Answers what was passed over, as lines of a layer description, and the header rows kept.
std::string KeepTableLines(std::vector<std::string>& lines, std::vector<std::size_t>& numbers, char separator,
                           int& headerRows, std::string& titleRow) {
    const TableShape shape = FindTable(lines, separator);
    std::size_t first = shape.start;
    if (shape.marked && shape.titles < shape.end) titleRow = lines[shape.titles];
    if (shape.marked) {
        // The title row and the header rows above it, as many as the format has and the file holds.
        std::size_t wanted = static_cast<std::size_t>(std::max(headerRows, 0));
        first = shape.titles + 1;
        for (std::size_t i = shape.titles + 1; i-- > shape.start && wanted > 0;) {
            if (!shape.Holds(lines[i])) continue;
            first = i;
            --wanted;
        }
    }
    std::size_t kept = 0;
    std::size_t outside = 0;
    std::size_t firstOutside = 0;
    int keptHeaders = 0;
    for (std::size_t i = first; i < shape.end; ++i) {
        if (!shape.Holds(lines[i])) {
            if (i > shape.titles && outside++ == 0) firstOutside = numbers[i];
            continue;
        }
        if (shape.marked && i <= shape.titles) ++keptHeaders;
        if (kept != i) {
            lines[kept] = std::move(lines[i]);
            numbers[kept] = numbers[i];
        }
        ++kept;
    }
    if (shape.marked) headerRows = keptHeaders;
    std::size_t after = 0;
    for (std::size_t i = shape.end + 1; i < lines.size(); ++i)
        after += lines[i].size() >= kShortestTableLine ? 1 : 0;
    std::string note;
    if (first > 0 && kept > 0)
        note += "\nLines 1 to " + std::to_string(numbers[0] - 1) +
                " describe the file; the table starts at line " + std::to_string(numbers[0]) + ".";
    note += MisfitNote(outside, firstOutside);
    if (shape.end < lines.size()) note += AfterEndNote(numbers[shape.end], after);
    lines.resize(kept);
    numbers.resize(kept);
    return note;
}

} // namespace

KElement ReadMeasurementField(std::string_view field) {
    float value = 0.0f;
    if (ReadFieldFloat(field, value)) return KElement(value, 0.0f);
    return KElement::Absent();
}

void ReadMergedFile(ImportStage& stage, const Format& format, const ExperimentDesign& design) {
    const std::size_t leading = static_cast<std::size_t>(std::max(format.MergedFieldCounter, 0));
    const int quantities = std::max(format.CountQuant, 1);
    int skipLine = std::max(format.SkipLine, 0);
    const int layerField = format.LayerField;
    const char separator = format.CSV ? ',' : '\t';

    stage.Status("Preparing session...");
    TextLineReader reader;
    if (!reader.Open(LocalFile(design.Filename))) throw ImportError(NamingFile(kCannotOpen, design.Filename));

    // Pass 1: keep the lines that hold something (with their numbers in the file), drop those that are no
    // part of the table when the format says so, then take the array count from the first data line and the
    // layer names from their line.
    std::vector<std::string> lines;
    std::vector<std::size_t> lineNumbers;
    std::size_t number = 0;
    do {
        if (!stage.KeepGoing()) return;
        ++number;
        const std::string& line = reader.Line();
        if (line.size() < kMinRecordLine) continue;
        lines.push_back(line);
        lineNumbers.push_back(number);
    } while (reader.NextLine());
    std::string passedOver;
    // The row that titles the gene columns: the table's own title row where a begin marker shows it.
    std::string geneTitles;
    if (format.SkipDescription)
        passedOver = KeepTableLines(lines, lineNumbers, separator, skipLine, geneTitles);
    else
        passedOver = DropRowsThatDoNotFit(lines, lineNumbers, separator, skipLine);

    std::vector<std::string> fields;
    long arrays = -1;
    std::vector<std::string> names;
    bool namedLine = false;
    for (int n = 0; n < static_cast<int>(lines.size()); ++n) {
        const std::string& line = lines[static_cast<std::size_t>(n)];
        if (arrays < 0 && n >= skipLine && n != layerField) {
            SplitFields(line, fields, separator);
            arrays = fields.size() > leading ? static_cast<long>((fields.size() - leading) / quantities) : 0;
        }
        if (n == layerField) {
            SplitFields(line, fields, separator);
            // The quantities are named above the first array's group of them.
            names.clear();
            for (int q = 0; q < quantities; ++q) {
                const std::size_t at = leading + static_cast<std::size_t>(q);
                names.push_back(at < fields.size() ? fields[at] : std::string());
            }
            namedLine = true;
        }
    }

    const long rows = static_cast<long>(lines.size()) - skipLine;
    if (rows < 1 || arrays < 1) throw ImportError(NamingFile(kIncorrectFormat, design.Filename));
    if (!namedLine) names.assign(static_cast<std::size_t>(quantities), std::string());
    for (int q = 0; q < quantities; ++q)
        if (names[static_cast<std::size_t>(q)].empty())
            names[static_cast<std::size_t>(q)] = DefaultLayerName(quantities, q);

    // A reimport finds the session's genes and arrays by the fields the session keys them by.
    std::vector<std::string> rowKeys, columnKeys;
    ImportStage::SourceKeys sourceKeys{};
    if (stage.IsReimport()) {
        std::vector<std::string_view> views;
        const int rowKey = stage.SessionKeyField(true);
        // A layer-name line among the data lines is a row without texts, which no key finds.
        const bool namesAmongRows = layerField >= skipLine && layerField < static_cast<int>(lines.size());
        if (rowKey >= 0 && static_cast<std::size_t>(rowKey) < leading && !namesAmongRows) {
            rowKeys.reserve(static_cast<std::size_t>(rows));
            for (long r = 0; r < rows; ++r) {
                SplitQuotedViews(lines[static_cast<std::size_t>(skipLine + r)], views, separator);
                rowKeys.emplace_back(static_cast<std::size_t>(rowKey) < views.size()
                                         ? views[static_cast<std::size_t>(rowKey)]
                                         : std::string_view());
            }
            sourceKeys.rows = &rowKeys;
        }
        // The header lines fill the column fields in their order, as below.
        const int columnKey = stage.SessionKeyField(false);
        for (int n = 0, field = 0; columnKey >= 0 && n < skipLine && n < static_cast<int>(lines.size());
             ++n) {
            if (n == layerField) continue;
            if (field++ != columnKey) continue;
            SplitQuotedViews(lines[static_cast<std::size_t>(n)], views, separator);
            for (long j = 0; j < arrays; ++j) {
                const std::size_t at =
                    leading + static_cast<std::size_t>(j) * static_cast<std::size_t>(quantities);
                columnKeys.emplace_back(at < views.size() ? views[at] : std::string_view());
            }
            sourceKeys.columns = &columnKeys;
            break;
        }
    }
    stage.SizeSession(static_cast<std::uint32_t>(rows), static_cast<std::uint32_t>(arrays), nullptr,
                      sourceKeys);
    const std::string description = "Imported from merged file " + design.Filename + passedOver;
    std::vector<LayerData*> layers;
    for (const std::string& name : names)
        layers.push_back(&stage.MakeLayer(name, description, std::string()).data);

    // Pass 2, line 0 and the header lines: row and column fields.
    KTableInfo& rowTable = stage.Table(true);
    KTableInfo& columnTable = stage.Table(false);
    const std::size_t columnCount = static_cast<std::size_t>(arrays);
    std::vector<std::string_view> views;
    SplitQuotedViews(geneTitles.empty() ? lines[0] : geneTitles, views, separator);
    while (static_cast<std::size_t>(rowTable.GetFieldCount()) < leading) {
        const std::size_t i = static_cast<std::size_t>(rowTable.GetFieldCount());
        rowTable.AddField(format.ReadGeneTitle && i < views.size() ? std::string(views[i])
                                                                   : TextfieldName(i + 1));
    }
    int headerLines = 0;
    for (int n = 0; n < skipLine && n < static_cast<int>(lines.size()); ++n) {
        if (n == layerField) continue;
        if (!stage.KeepGoing()) return;
        SplitQuotedViews(lines[static_cast<std::size_t>(n)], views, separator);
        // Header lines fill column fields in their order; the layer-name line takes no field.
        const int field = headerLines++;
        if (field >= columnTable.GetFieldCount())
            columnTable.AddField(format.ReadArrayTitle && !views.empty()
                                     ? std::string(views[0])
                                     : TextfieldName(static_cast<std::size_t>(n) + 1));
        for (std::size_t j = 0; j < columnCount; ++j) {
            const std::size_t at = leading + j * static_cast<std::size_t>(quantities);
            if (at < views.size()) columnTable.SetValue(field, j, std::string(views[at]));
        }
    }

    // Pass 2, the data lines: row r is line skipLine + r. Threads take disjoint runs of rows; the row texts
    // are collected per row and given to the table afterwards, in order. A reimport's stage may hold more
    // rows: the session's that the file lacks, after the file's.
    const std::size_t rowCount = static_cast<std::size_t>(rows);
    std::vector<std::string> rowTexts(rowCount * leading);
    std::vector<std::uint8_t> rowHasText(rowCount * leading, 0);
    std::atomic<bool> stopped{false};
    const ProgressLink& progress = stage.Progress();
    const auto readRows = [&](std::size_t first, std::size_t last) {
        std::vector<std::string_view> f;
        for (std::size_t r = first; r < last; ++r) {
            if ((r - first) % kCancelStride == 0 &&
                (stopped.load(std::memory_order_relaxed) || !progress.KeepGoing())) {
                stopped = true;
                return;
            }
            const std::size_t n = static_cast<std::size_t>(skipLine) + r;
            if (static_cast<int>(n) == layerField) continue;
            SplitQuotedViews(lines[n], f, separator);
            for (std::size_t i = 0; i < leading && i < f.size(); ++i) {
                rowTexts[r * leading + i] = f[i];
                rowHasText[r * leading + i] = 1;
            }
            for (int q = 0; q < quantities; ++q) {
                KElement* cells = &layers[static_cast<std::size_t>(q)]->At(static_cast<std::uint32_t>(r), 0);
                for (std::size_t j = 0; j < columnCount; ++j) {
                    const std::size_t at =
                        leading + static_cast<std::size_t>(q) + j * static_cast<std::size_t>(quantities);
                    cells[j] = at < f.size() ? ReadMeasurementField(f[at]) : KElement::Absent();
                }
            }
        }
    };
    const std::size_t threads = std::clamp<std::size_t>(
        std::min<std::size_t>(std::thread::hardware_concurrency(), rowCount / kLinesPerThread), 1, 8);
    if (threads == 1) {
        readRows(0, rowCount);
    } else {
        std::vector<std::thread> workers;
        std::vector<std::exception_ptr> failures(threads);
        for (std::size_t t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                try {
                    readRows(rowCount * t / threads, rowCount * (t + 1) / threads);
                } catch (...) {
                    failures[t] = std::current_exception();
                    stopped = true;
                }
            });
        for (std::thread& w : workers)
            w.join();
        for (const std::exception_ptr& failure : failures)
            if (failure) std::rethrow_exception(failure);
    }
    if (stopped && !stage.KeepGoing()) return;
    for (std::size_t r = 0; r < rowCount; ++r)
        for (std::size_t i = 0; i < leading; ++i)
            if (rowHasText[r * leading + i])
                rowTable.SetValue(static_cast<int>(i), r, std::move(rowTexts[r * leading + i]));
}

} // namespace import
