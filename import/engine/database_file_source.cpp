// Three readings of a long-form file: titles, keys, values; the same records count in the last two.
#include "import/engine/database_file_source.h"

#include <algorithm>

#include "import/column_map.h"
#include "import/engine/gene_spot_table.h"
#include "import/engine/import_layers.h"
#include "import/engine/local_file.h"
#include "import/engine/merged_file_source.h"
#include "import/table_shape.h"
#include "import/text_line_reader.h"
#include "script/core/error.h"

using session::KTableInfo;

namespace import {

namespace {

// Turns a delimited file into the rows, columns and layers of an import. The titles settle which
// columns hold the gene and array keys; one pass then numbers the distinct keys in two
// IndexedKeys, and a second pass looks up both keys of a record to find the cell its values go to.
// The stage is sized between the passes, because the counts of rows and columns are known only
// once the whole file has been seen. A key's number in IndexedKeys is its row or column in the
// stage.
constexpr const char* kCannotOpen = "Could open database file.";
constexpr const char* kNoMapping = "Importing from a database requires a valid mapping.";
constexpr const char* kIncorrectFormat = "Database file has incorrect format.";

// The name of the first data column of the kind; empty when the format has none.
std::string KeyColumnName(const Format& format, int textType) {
    for (const DataColumn& column : format.DataColumns)
        if (column.Type == ColumnType::Text && column.TextType == textType) return column.Name;
    return {};
}

} // namespace

void ReadDatabaseFile(ImportStage& stage, const Format& format, const Mapping* mapping,
                      const ExperimentDesign& design) {
    const std::filesystem::path path = LocalFile(design.Filename);
    TextLineReader reader;
    if (!reader.Open(path)) throw ImportError(kCannotOpen);
    // Must precede the calls that dereference the mapping, here and where the readers are made.
    if (!mapping) throw ImportError(kNoMapping);
    RequireValueColumns(*mapping, nullptr, {});
    const char separator = format.CSV ? ',' : '\t';

    // Titles and the line that holds them.
    std::vector<std::string> titles;
    int titleLine = std::max(format.SkipLine, 0);
    // Without a header script the lines count from the table, below the file's description block when
    // the format reads the table only.
    if (format.HeaderScript.empty() && format.SkipDescription)
        titleLine += static_cast<int>(FindTableIn(reader, separator).titles);
    if (!format.HeaderScript.empty()) {
        titleLine = std::max(stage.RunHeaderScript(format.HeaderScript, design.Filename, titles), 0);
    } else if (!format.ReadTitles) {
        // Without a title line the format's data columns name the file's columns by position, so
        // their order has to match the file's.
        for (const DataColumn& column : format.DataColumns)
            titles.push_back(column.Name);
    } else {
        bool reached = true;
        for (int n = 0; n < titleLine && reached; ++n)
            reached = reader.NextLine();
        if (reached) {
            reader.SplitLine(separator);
            for (std::string_view f : reader.Fields())
                titles.emplace_back(f);
        }
    }
    const int firstData = titleLine + (format.ReadTitles ? 1 : 0);
    ColumnMap columns;
    for (std::size_t i = 0; i < titles.size(); ++i)
        AddColumn(columns, titles[i], static_cast<int>(i));
    const std::string geneName = KeyColumnName(format, TextKind::GeneId);
    const std::string arrayName = KeyColumnName(format, TextKind::ArrayId);
    const int geneColumn = FindColumn(columns, geneName, "gene ID in database file.");
    const int arrayColumn = FindColumn(columns, arrayName, "array ID in database file.");
    // With the gene ID in column 0 and the array ID in column 4, a record needs at least 5 fields.
    const std::size_t keyFields = static_cast<std::size_t>(std::max(geneColumn, arrayColumn)) + 1;
    // One rule for the records of both passes: a line of three characters or more that holds both keys.
    const auto isRecord = [&](int n) {
        // The cheap tests come before the split. A true result leaves the line split, and both
        // loops rely on that when they take Fields().
        if (n < firstData || reader.Line().size() < kMinRecordLine) return false;
        reader.SplitLine(separator);
        return reader.Fields().size() >= keyFields;
    };

    // Keys, in order of first appearance.
    if (!reader.Open(path)) throw KError("Could not open file " + design.Filename + ".");
    IndexedKeys genes, arrays;
    int n = 0;
    do {
        // Stopping here leaves the stage unsized; stopping in the value pass keeps the values read
        // so far.
        if (!stage.KeepGoing()) return;
        // In a do-while, continue still runs the loop condition, so the line counter and the
        // reader advance together past a rejected line.
        if (!isRecord(n)) continue;
        arrays.Add(reader.Fields()[static_cast<std::size_t>(arrayColumn)]);
        genes.Add(reader.Fields()[static_cast<std::size_t>(geneColumn)]);
    } while (++n, reader.NextLine());
    if (genes.Empty() || arrays.Empty()) throw ImportError(kIncorrectFormat);

    const ImportStage::KeyFieldNames keyNames{geneName, arrayName};
    stage.SizeSession(static_cast<std::uint32_t>(genes.Size()), static_cast<std::uint32_t>(arrays.Size()),
                      &keyNames, {&genes.Keys(), &arrays.Keys()});
    ImportReaders readers =
        ImportReaders::Make(stage, LayerSource::DatabaseFile, design, format, *mapping, {}, columns, nullptr);
    KTableInfo& rowTable = stage.Table(true);
    KTableInfo& columnTable = stage.Table(false);
    // Key k is written at index k, the same number that Find returns in the value pass. Sorting or
    // filtering the keys in between would put values under the wrong array or gene.
    for (int k = 0; k < arrays.Size(); ++k)
        columnTable.SetValue(0, static_cast<std::size_t>(k), arrays.At(k));
    for (int g = 0; g < genes.Size(); ++g)
        rowTable.SetValue(0, static_cast<std::size_t>(g), genes.At(g));
    stage.SetCurrentEntries(0, 0);

    // Values.
    if (!reader.Open(path)) throw ImportError(kCannotOpen);
    // The count restarts with the reopened file, since isRecord compares it with firstData.
    n = 0;
    do {
        if (!stage.KeepGoing()) return;
        if (!isRecord(n)) continue;
        const auto& fields = reader.Fields();
        const int column = arrays.Find(fields[static_cast<std::size_t>(arrayColumn)]);
        const int row = genes.Find(fields[static_cast<std::size_t>(geneColumn)]);
        // Can happen only if the file's content changed between the two passes; such a record has
        // no cell to go to.
        if (row < 0 || column < 0) continue;
        readers.ReadRow(0, 0, row, column, fields);
    } while (++n, reader.NextLine());
}

} // namespace import
