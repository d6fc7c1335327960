// Three passes over the data files: keys from the first file, its row texts, then the values of every file.
#include "import/engine/text_file_source.h"

#include <algorithm>

#include "foundation/arg_string.h"
#include "import/column_map.h"
#include "import/engine/gene_spot_table.h"
#include "import/engine/import_layers.h"
#include "import/engine/local_file.h"
#include "import/engine/merged_file_source.h"
#include "import/file_names.h"
#include "import/table_shape.h"
#include "import/text_line_reader.h"
#include "import/time_string.h"
#include "resources/string_ids.h"
#include "script/core/error.h"

using session::KTableInfo;

namespace import {

namespace {

constexpr const char* kNoMapping = "Importing from a raw format requires a valid mapping.";
constexpr const char* kInconsistent =
    "Inconsistent experimental design: all columns should have the same length.";

std::string CouldNotOpen(const std::string& path) {
    return "Could not open file " + path + ".";
}

// The first data column of the kind that is among the titles; its name becomes a key field's name.
int KeyColumn(const Format& format, const ColumnMap& columns, int textType, std::string* name) {
    for (const DataColumn& column : format.DataColumns) {
        if (column.Type != ColumnType::Text || column.TextType != textType) continue;
        const int at = FindColumn(columns, column.Name, "");
        if (at >= 0 && name) *name = column.Name;
        return at;
    }
    return -1;
}

// The titles of the source and the line that holds them (or, with ReadTitles off, the first data line).
struct Titles {
    std::vector<std::string> names;
    int line = 0;
};

// Where the lines of a file's table begin to count: with a format that reads the table only, at the
// table's title row (below a description block, after a begin marker), which differs from file to file as
// the archives serve them; else at the top. The reader starts again at the first line.
int TableStart(const Format& format, TextLineReader& reader) {
    if (!format.SkipDescription || !format.HeaderScript.empty()) return 0;
    return static_cast<int>(FindTableIn(reader, format.CSV ? ',' : '\t').titles);
}

Titles ReadTitles(ImportStage& stage, const Format& format, const std::string& path) {
    Titles titles;
    titles.line = std::max(format.SkipLine, 0);
    if (!format.HeaderScript.empty()) {
        titles.line = std::max(stage.RunHeaderScript(format.HeaderScript, path, titles.names), 0);
        return titles;
    }
    TextLineReader reader;
    if (!reader.Open(LocalFile(path))) throw KError(CouldNotOpen(path));
    titles.line += TableStart(format, reader);
    if (!format.ReadTitles) {
        for (const DataColumn& column : format.DataColumns)
            titles.names.push_back(column.Name);
        return titles;
    }
    for (int n = 0; n < titles.line; ++n)
        if (!reader.NextLine()) return titles;
    reader.SplitLine(format.CSV ? ',' : '\t');
    for (std::string_view f : reader.Fields())
        titles.names.emplace_back(f);
    return titles;
}

void ThrowRecordWithoutKey(const std::string& path, int line) {
    throw ImportError(ArgString(LoadResString(kStrRecordLacksKeyAtLine)).Arg(path).Arg(line + 1).Text());
}

} // namespace

std::string DataFilePath(const std::string& folder, const std::string& entry, const std::string* extension) {
    std::string path;
    if (!folder.empty() && !entry.empty()) {
        path = folder;
        if (path.back() != '\\' && path.back() != '/') path += '\\';
    }
    path += entry;
    if (extension && !extension->empty()) path += "." + *extension;
    return path;
}

void WriteDesignColumnFields(KTableInfo& columns, const ExperimentDesign& design) {
    const std::size_t count = columns.Count();
    for (const ExperimentDescript& d : design.Descriptions) {
        const std::size_t n = std::min(d.Contents.size(), count);
        if (d.Type == ExperimentColumnType::Textfield) {
            int field = columns.FindField(d.Name);
            if (field < 0) field = columns.AddField(d.Name) - 1;
            for (std::size_t k = 0; k < n; ++k)
                columns.SetValue(field, k, d.Contents[k]);
        } else if (d.Type == ExperimentColumnType::Time) {
            for (std::size_t k = 0; k < n; ++k)
                columns.SetTime(k, ParseTimeString(d.Contents[k]));
        }
    }
}

bool IsTextRecord(std::size_t lineLength, std::size_t fieldCount, std::size_t titleCount) {
    const std::size_t needed = std::max<std::size_t>(2, titleCount > 5 ? titleCount - 5 : 0);
    return lineLength >= kMinRecordLine && fieldCount >= needed;
}

void ReadTextFiles(ImportStage& stage, const Format& format, const Mapping* mapping,
                   const ExperimentDesign& design) {
    if (!mapping) throw ImportError(kNoMapping);
    stage.Status("Preparing genes and arrays...");
    const char separator = format.CSV ? ',' : '\t';

    // Descriptions: the data files, the array keys, the column fields and times.
    const std::size_t arrays = design.Descriptions.empty() ? 0 : design.Descriptions.front().Contents.size();
    std::vector<const ExperimentDescript*> dataFiles;
    const ExperimentDescript* keys = nullptr;
    std::string firstPath;
    bool appendExtension = false;
    for (const ExperimentDescript& d : design.Descriptions) {
        if (d.Contents.size() != arrays) throw KError(kInconsistent);
        if (d.Type == ExperimentColumnType::Quantitation ||
            d.Type == ExperimentColumnType::QuantitationColourflipped) {
            dataFiles.push_back(&d);
            for (const std::string& entry : d.Contents) {
                if (!firstPath.empty() || entry.empty()) continue;
                firstPath = DataFilePath(design.DataDir, entry, nullptr);
                if (FileExtension(FileTitle(firstPath)).empty() && !format.Extension.empty()) {
                    appendExtension = true;
                    firstPath += "." + format.Extension;
                }
            }
        } else if (d.Type == ExperimentColumnType::Id && !keys) {
            keys = &d;
        }
    }
    // Every array needs a key of its own, or values would be written beside the session's columns.
    if (!keys) throw ImportError(LoadResString(kStrDesignNoArrayKeys));
    IndexedKeys arrayKeys;
    for (const std::string& key : keys->Contents)
        if (arrayKeys.Find(key) >= 0)
            throw ImportError(ArgString(LoadResString(kStrArrayKeyTwice)).Arg(key).Text());
        else
            arrayKeys.Add(key);
    const std::string arrayKeyName = keys->Name;
    const std::string* extension = appendExtension ? &format.Extension : nullptr;

    const Titles titles = ReadTitles(stage, format, firstPath);
    const int firstData = titles.line + (format.ReadTitles ? 1 : 0);
    ColumnMap columns;
    for (std::size_t i = 0; i < titles.names.size(); ++i)
        AddColumn(columns, titles.names[i], static_cast<int>(i));
    RequireValueColumns(*mapping, &columns, LocalFile(firstPath).string());
    std::string geneKeyName = "Gene ID";
    const int geneColumn = KeyColumn(format, columns, TextKind::GeneId, &geneKeyName);
    const int spotColumn = KeyColumn(format, columns, TextKind::SpotId, nullptr);

    // Pass 1: the records of the first file give the spots and, through their gene keys, the rows.
    GeneSpotTable table(design.ReplicatesOnChip);
    table.SetColumns(geneColumn, spotColumn);
    table.SetSkipList(design.SkipGeneID);
    TextLineReader reader;
    if (!reader.Open(LocalFile(firstPath), stage.Progress())) {
        if (!stage.KeepGoing()) return;
        throw KError(CouldNotOpen(firstPath));
    }
    int n = 0;
    do {
        if (!stage.KeepGoing()) return;
        if (n < firstData) continue;
        reader.SplitLine(separator);
        const auto& fields = reader.Fields();
        if (!IsTextRecord(reader.Line().size(), fields.size(), titles.names.size())) continue;
        if (!table.HasKeyFields(fields.size())) ThrowRecordWithoutKey(firstPath, n);
        table.AddRecordFields(fields, false);
    } while (++n, reader.NextLine());

    if (geneColumn < 0) {
        if (design.GeneKey.empty() || design.GeneAnnotFile.empty()) {
            table.UseSpotsAsGenes();
        } else {
            TextLineReader annotation;
            if (!annotation.Open(LocalFile(design.GeneAnnotFile)))
                throw KError(CouldNotOpen(design.GeneAnnotFile));
            annotation.SplitLine('\t');
            ColumnMap annotationColumns;
            for (std::size_t i = 0; i < annotation.Fields().size(); ++i)
                AddColumn(annotationColumns, annotation.Fields()[i], static_cast<int>(i));
            const std::size_t annotationTitles = annotation.Fields().size();
            const int annotationGene = FindColumn(annotationColumns, design.GeneKey, "");
            if (annotationGene >= 0) {
                table.SetColumns(annotationGene, design.SpotKey.empty()
                                                     ? -1
                                                     : FindColumn(annotationColumns, design.SpotKey, ""));
                while (annotation.NextLine()) {
                    if (!stage.KeepGoing()) return;
                    annotation.SplitLine('\t');
                    const auto& fields = annotation.Fields();
                    if (fields.size() < std::min<std::size_t>(3, annotationTitles)) continue;
                    if (!table.HasKeyFields(fields.size())) continue;
                    table.AddRecordFields(fields, false);
                }
            }
            if (!table.AnyRecordHasRow()) table.UseSpotsAsGenes();
        }
    }

    // Sizing and keys.
    stage.Status("Importing text fields...");
    const ImportStage::KeyFieldNames keyNames{geneKeyName, arrayKeyName};
    const IndexedKeys& genes = table.Genes();
    stage.SizeSession(static_cast<std::uint32_t>(genes.Size()), static_cast<std::uint32_t>(arrayKeys.Size()),
                      &keyNames);
    KTableInfo& rowTable = stage.Table(true);
    KTableInfo& columnTable = stage.Table(false);
    for (int k = 0; k < arrayKeys.Size(); ++k)
        columnTable.SetValue(0, static_cast<std::size_t>(k), arrayKeys.At(k));
    for (int g = 0; g < genes.Size(); ++g)
        rowTable.SetValue(0, static_cast<std::size_t>(g), genes.At(g));

    // Pass 2: row text fields from the first file's records.
    struct TextTarget {
        int column;
        int field;
    };
    std::vector<TextTarget> texts;
    for (const TextColumn& t : mapping->TextColumns) {
        if (t.Column == geneKeyName) continue;
        const int at = FindColumn(columns, t.Column, "");
        if (at < 0) continue;
        int field = rowTable.FindField(t.Title);
        if (field < 0) field = rowTable.AddField(t.Title) - 1;
        texts.push_back({at, field});
    }
    if (!texts.empty()) {
        reader.Open(LocalFile(firstPath));
        n = 0;
        int record = 0;
        do {
            if (!stage.KeepGoing()) return;
            if (n < firstData) continue;
            reader.SplitLine(separator);
            const auto& fields = reader.Fields();
            if (!IsTextRecord(reader.Line().size(), fields.size(), titles.names.size())) continue;
            const int r = record++;
            if (r >= table.RecordCount()) break;
            const int row = table.RowOfRecord()[static_cast<std::size_t>(r)];
            if (row < 0) continue;
            const bool firstReplicate = table.ReplicateOfRecord()[static_cast<std::size_t>(r)] == 0;
            for (const TextTarget& t : texts) {
                if (static_cast<std::size_t>(t.column) >= fields.size()) continue;
                const std::string text(fields[static_cast<std::size_t>(t.column)]);
                const std::string& old = rowTable.GetField(t.field).values[static_cast<std::size_t>(row)];
                if (!firstReplicate && !old.empty() && old != text)
                    rowTable.SetValue(t.field, static_cast<std::size_t>(row), old + "|" + text);
                else
                    rowTable.SetValue(t.field, static_cast<std::size_t>(row), text);
            }
        } while (++n, reader.NextLine());
    }
    stage.SetCurrentEntries(0, 0);

    WriteDesignColumnFields(columnTable, design);

    // Pass 3: the values of every data file.
    stage.Status("Preparing layers...");
    ImportReaders readers = ImportReaders::Make(stage, LayerSource::TextFiles, design, format, *mapping,
                                                dataFiles, columns, &columns);
    const std::size_t files = dataFiles.size() * arrays;
    int opened = 0;
    for (std::size_t d = 0; d < dataFiles.size(); ++d) {
        for (std::size_t k = 0; k < arrays; ++k) {
            if (!stage.KeepGoing()) return;
            const std::string& entry = dataFiles[d]->Contents[k];
            if (entry.empty()) continue;
            const std::string path = DataFilePath(design.DataDir, entry, extension);
            int start = firstData;
            if (!format.HeaderScript.empty()) {
                std::vector<std::string> unused;
                start = std::max(stage.RunHeaderScript(format.HeaderScript, path, unused), 0) +
                        (format.ReadTitles ? 1 : 0);
            }
            const bool read = reader.Open(LocalFile(path), stage.Progress());
            if (!stage.KeepGoing()) return;
            if (!read || (reader.Line().empty() && !reader.HasMore()))
                throw ImportError("Error opening file " + entry);
            // Each file's table stands where its own description block ends.
            if (format.SkipDescription && format.HeaderScript.empty())
                start = TableStart(format, reader) + std::max(format.SkipLine, 0) + (format.ReadTitles ? 1 : 0);
            ++opened;
            n = 0;
            int record = 0;
            do {
                if (!stage.KeepGoing()) return;
                if (n < start) continue;
                reader.SplitLine(separator);
                const auto& fields = reader.Fields();
                if (!IsTextRecord(reader.Line().size(), fields.size(), titles.names.size())) continue;
                const int r = record++;
                if (r % 100 == 0)
                    stage.Status("Importing layer data from " + std::to_string(opened) + " of " +
                                 std::to_string(files) + ", record " + std::to_string(r) + ".");
                // A file with more records than the first has nothing to say about rows of its own.
                if (r >= table.RecordCount()) break;
                const int row = table.RowOfRecord()[static_cast<std::size_t>(r)];
                if (row < 0) continue;
                readers.ReadRow(static_cast<int>(d), table.ReplicateOfRecord()[static_cast<std::size_t>(r)],
                                row, static_cast<int>(k), fields);
            } while (++n, reader.NextLine());
            readers.Flush(static_cast<int>(d));
        }
    }
}

} // namespace import
