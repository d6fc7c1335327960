// Three passes over the data files: keys from the first file, its row texts, then the values of every file.
// Every file's table starts at its own title row and ends at its end marker; the records of a later file
// land on the first file's records of their ids.
#include "import/engine/text_file_source.h"

#include <algorithm>
#include <cctype>
#include <numeric>
#include <unordered_map>
#include <utility>

#include "foundation/arg_string.h"
#include "import/column_map.h"
#include "import/engine/annotation_file.h"
#include "import/engine/gene_spot_table.h"
#include "import/engine/import_layers.h"
#include "import/engine/local_file.h"
#include "import/engine/merged_file_source.h"
#include "import/field_number.h"
#include "import/file_names.h"
#include "import/formats.h"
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
constexpr const char* kNonUniqueSpot = "A non-unique spot ID was found. Spots should be unique!";
// How many ids, keys or files a notice names before it only counts them.
constexpr std::size_t kNamedInNotice = 5;

using Fields = std::vector<std::string_view>;

std::string CouldNotOpen(const std::string& path) {
    return "Could not open file " + path + ".";
}

// A data file's name as a notice shows it, without its folder.
std::string ShownName(const std::string& path) {
    return LocalFile(path).filename().string();
}

// "a, b, c" of the first few texts, "..." after them when there are more.
template <class Texts> std::string FirstFew(const Texts& texts, std::size_t total) {
    std::string text;
    std::size_t i = 0;
    for (const auto& t : texts) {
        if (i == kNamedInNotice) break;
        text += (i++ ? ", " : "") + std::string(t);
    }
    return total > i ? text + ", ..." : text;
}

std::string Quoted(const std::vector<std::string>& names) {
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i ? ", \"" : "\"") + names[i] + "\"";
    return text;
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

// The titles by which a file's title row is known: those of the format's gene key and spot ID columns all
// stand in it; a format without either names columns of which one is enough.
struct TitleSigns {
    std::vector<std::string> all;
    std::vector<std::string> any;

    explicit TitleSigns(const Format& format) {
        for (int kind : {TextKind::GeneId, TextKind::SpotId})
            for (const DataColumn& column : format.DataColumns)
                if (column.Type == ColumnType::Text && column.TextType == kind) {
                    all.push_back(column.Name);
                    break;
                }
        if (all.empty())
            for (const DataColumn& column : format.DataColumns)
                if (!column.Name.empty()) any.push_back(column.Name);
    }
    bool Empty() const { return all.empty() && any.empty(); }
    bool HeldBy(const Fields& fields) const {
        const auto holds = [&](const std::string& name) {
            return std::find(fields.begin(), fields.end(), name) != fields.end();
        };
        return all.empty() ? std::any_of(any.begin(), any.end(), holds)
                           : std::all_of(all.begin(), all.end(), holds);
    }
    std::string Text() const { return Quoted(all.empty() ? any : all); }
};

// Where the lines of a file's table begin to count: with a format that reads the table only, at the
// table's title row (below a description block, after a begin marker), which differs from file to file as
// the archives serve them; else at the top. The reader starts again at the first line.
int TableStart(const Format& format, TextLineReader& reader) {
    if (!format.SkipDescription || !format.HeaderScript.empty()) return 0;
    return static_cast<int>(FindTableIn(reader, format.CSV ? ',' : '\t').titles);
}

// The line of a file's title row: the expected line when it holds the titles, else the first line that
// does, after the file's begin marker when it has one (a note or a second marker may stand between the
// marker and the titles); -1 when no line does. The reader starts again at its first line.
int LocateTitleRow(TextLineReader& reader, char separator, int expected, const TitleSigns& signs) {
    if (signs.Empty()) return expected;
    int n = 0;
    for (; n < expected && reader.NextLine(); ++n) {
    }
    if (n == expected) {
        reader.SplitLine(separator);
        if (signs.HeldBy(reader.Fields())) {
            reader.Rewind();
            return expected;
        }
    }
    reader.Rewind();
    int first = -1;
    bool marked = false;
    n = 0;
    do {
        const std::string& line = reader.Line();
        if (!marked && IsTableBegin(line)) {
            marked = true;
            first = -1;
            continue;
        }
        if (first >= 0 && !marked) continue;
        reader.SplitLine(separator);
        if (!signs.HeldBy(reader.Fields())) continue;
        first = n;
        if (marked) break;
    } while (++n, reader.NextLine());
    reader.Rewind();
    return first;
}

std::string TitleRowNotFound(const std::string& path, const TitleSigns& signs, const Format& format) {
    return FillArgs(LoadResString(kStrTitleRowNotFound), {path, signs.Text(), format.Name});
}

// The titles of the source and the line that holds them (or, with ReadTitles off, the first data line).
struct Titles {
    std::vector<std::string> names;
    int line = 0;
};

// The titles of a file without a header script, found in the reader's file; the reader starts again at
// its first line.
void ReadTitleRow(const Format& format, TextLineReader& reader, const TitleSigns& signs,
                  const std::string& path, Titles& titles) {
    const char separator = format.CSV ? ',' : '\t';
    titles.line = std::max(format.SkipLine, 0) + TableStart(format, reader);
    if (!format.ReadTitles) {
        for (const DataColumn& column : format.DataColumns)
            titles.names.push_back(column.Name);
        return;
    }
    titles.line = LocateTitleRow(reader, separator, titles.line, signs);
    if (titles.line < 0) throw ImportError(TitleRowNotFound(LocalFile(path).string(), signs, format));
    for (int n = 0; n < titles.line; ++n)
        if (!reader.NextLine()) break;
    reader.SplitLine(separator);
    for (std::string_view f : reader.Fields())
        titles.names.emplace_back(f);
    reader.Rewind();
}

void ThrowRecordWithoutKey(const std::string& path, int line) {
    throw ImportError(ArgString(LoadResString(kStrRecordLacksKeyAtLine)).Arg(path).Arg(line + 1).Text());
}

// The field count of a record: a separator at the end of the line closes an empty last field, as tables
// leave a value they do not have ("p2<TAB>").
std::size_t RecordFieldCount(const std::string& line, std::size_t fields, char separator) {
    return fields + (!line.empty() && line.back() == separator ? 1 : 0);
}

// Calls take(fields, line number) for every record from line `start` on, in order, up to the table's end
// marker: what follows it is not data. False when the run was cancelled.
template <class Take>
bool ForEachRecord(ImportStage& stage, TextLineReader& reader, int start, char separator, std::size_t titles,
                   Take take) {
    int n = 0;
    do {
        if (!stage.KeepGoing()) return false;
        if (n < start) continue;
        const std::string& line = reader.Line();
        if (!line.empty() && IsTableEnd(line)) break;
        reader.SplitLine(separator);
        const Fields& fields = reader.Fields();
        if (!IsTextRecord(line.size(), RecordFieldCount(line, fields.size(), separator), titles)) continue;
        take(fields, n);
    } while (++n, reader.NextLine());
    return true;
}

// A word for a value a table does not have.
bool IsMissingWord(std::string_view field) {
    static const char* const kWords[] = {"null",    "na",   "n/a", "nan", "none",
                                         "missing", "#n/a", "inf", "-inf"};
    for (const char* word : kWords) {
        const std::string_view w(word);
        if (w.size() != field.size()) continue;
        if (std::equal(w.begin(), w.end(), field.begin(),
                       [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); }))
            return true;
    }
    return false;
}

// Whether a first record is the title row of a file read without titles: every field where the mapping
// reads values holds a word, no number and no word for a missing value.
bool IsTitleRecord(const Fields& fields, const std::vector<int>& valueFields) {
    if (valueFields.empty()) return false;
    for (int at : valueFields) {
        if (static_cast<std::size_t>(at) >= fields.size()) return false;
        const std::string_view f = fields[static_cast<std::size_t>(at)];
        float value = 0.0f;
        if (f.empty() || ReadFieldFloat(f, value) || IsMissingWord(f)) return false;
        if (std::none_of(f.begin(), f.end(),
                         [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
            return false;
    }
    return true;
}

// A format of the definitions that reads such files by these titles: one file per array, titles read,
// and every column it names among them. The design's own list first; a design that carries its format
// as text (as the wizard's do) has only that one there.
std::string FormatWithTitles(const ExperimentDesign& design, const Format& used, const Fields& titles) {
    const auto reads = [&](const Format& f) {
        if (f.Name == used.Name || f.Source != SourceKind::TextFiles || f.FileType != FileKind::Raw ||
            !f.ReadTitles || !f.HeaderScript.empty() || f.DataColumns.empty() || f.CSV != used.CSV)
            return false;
        return std::all_of(f.DataColumns.begin(), f.DataColumns.end(), [&](const DataColumn& c) {
            return std::find(titles.begin(), titles.end(), c.Name) != titles.end();
        });
    };
    for (const Format& f : design.Formats)
        if (reads(f)) return f.Name;
    import::Formats all;
    all.Load();
    for (const Format& f : all)
        if (reads(f)) return f.Name;
    return {};
}

// The records of a later file on the records of the first: the n-th record of an id in the file goes to
// the n-th record of that id in the first file, whatever the order; a record whose id the first file
// lacks, or has fewer times, has no record. While the file has stood in the first file's order, the
// record at the same position is that record, so a file in order is read without looking its ids up.
class RecordPlacement {
public:
    // ids: the id of every record of the first file; empty when the files have no id column.
    RecordPlacement(std::vector<std::string> ids, int records)
        : ids_(std::move(ids)), records_(static_cast<std::size_t>(records)), taken_(ids_.size(), 0) {}

    bool ById() const { return !ids_.empty(); }
    void StartFile() {
        std::fill(taken_.begin(), taken_.end(), 0);
        if (!index_.empty()) std::iota(next_.begin(), next_.end(), 0);
        inOrder_ = true;
        unplaced_ = 0;
        unplacedIds_.clear();
    }
    // The first file's record for the n-th record of the file, whose id is `id` (null: the record has
    // no id field, and goes by position); -1 for none.
    int Place(int n, const std::string_view* id) {
        const std::size_t at = static_cast<std::size_t>(n);
        if (!id || !ById()) return at < records_ ? n : -1;
        // Every record before this one stood at its own position, so the file has met this id exactly as
        // often as the first file had before this position.
        if (inOrder_ && at < ids_.size() && ids_[at] == *id) {
            taken_[at] = 1;
            return n;
        }
        inOrder_ = false;
        if (index_.empty()) Index();
        if (const auto found = index_.find(*id); found != index_.end()) {
            // The records of an id are taken in their order, so those taken are the first of its chain.
            int& next = next_[static_cast<std::size_t>(found->second)];
            while (next >= 0 && taken_[static_cast<std::size_t>(next)])
                next = nextOfId_[static_cast<std::size_t>(next)];
            if (next >= 0) {
                const int r = next;
                taken_[static_cast<std::size_t>(r)] = 1;
                next = nextOfId_[static_cast<std::size_t>(r)];
                return r;
            }
        }
        if (unplacedIds_.size() < kNamedInNotice) unplacedIds_.emplace_back(*id);
        ++unplaced_;
        return -1;
    }
    std::size_t Unplaced() const { return unplaced_; }
    const std::vector<std::string>& UnplacedIds() const { return unplacedIds_; }
    // Calls left(r) for every record r of the first file, in order, that the file gave no record and
    // whose id the first file holds more than once.
    template <class Left> void ForEachRepeatLeft(Left left) {
        if (!ById()) return;
        if (index_.empty()) Index();
        for (std::size_t r = 0; r < ids_.size(); ++r)
            if (!taken_[r] && (nextOfId_[r] >= 0 || index_.find(ids_[r])->second != static_cast<int>(r)))
                left(static_cast<int>(r));
    }

private:
    // Built at the first record out of place: a file in order never needs it. The records of an id are
    // chained from its first; the file's next record of an id is kept at the id's first record.
    void Index() {
        nextOfId_.assign(ids_.size(), -1);
        index_.reserve(ids_.size());
        for (std::size_t r = ids_.size(); r-- > 0;) {
            const auto [it, fresh] = index_.try_emplace(ids_[r], static_cast<int>(r));
            if (!fresh) {
                nextOfId_[r] = it->second;
                it->second = static_cast<int>(r);
            }
        }
        next_.resize(ids_.size());
        std::iota(next_.begin(), next_.end(), 0);
    }

    std::vector<std::string> ids_;
    std::size_t records_;
    std::vector<std::uint8_t> taken_;
    bool inOrder_ = true;
    std::unordered_map<std::string_view, int> index_;
    std::vector<int> nextOfId_;
    std::vector<int> next_;
    std::size_t unplaced_ = 0;
    std::vector<std::string> unplacedIds_;
};

// Where the columns of the first file stand in a later file's title row: empty when every column the
// import reads stands where it stands in the first file. ImportError naming the file and the column when
// the file lacks one the import reads.
std::vector<int> ColumnsOfFile(const Fields& fileTitles, const std::vector<std::string>& titles,
                               const std::vector<int>& read, const std::string& path,
                               const std::string& firstPath) {
    const auto positionOf = [&](const std::string& name) {
        const auto it = std::find(fileTitles.begin(), fileTitles.end(), name);
        return it == fileTitles.end() ? -1 : static_cast<int>(it - fileTitles.begin());
    };
    bool same = true;
    for (int p : read) {
        const int at = positionOf(titles[static_cast<std::size_t>(p)]);
        if (at < 0) {
            std::string has;
            for (std::size_t i = 0; i < fileTitles.size(); ++i)
                has += (i ? ", " : "") + std::string(fileTitles[i]);
            throw ImportError(FillArgs(LoadResString(kStrFileLacksColumn),
                                       {path, titles[static_cast<std::size_t>(p)], firstPath, has}));
        }
        same = same && at == p;
    }
    if (same) return {};
    std::vector<int> at(titles.size());
    for (std::size_t p = 0; p < titles.size(); ++p)
        at[p] = positionOf(titles[p]);
    return at;
}

// The record's fields in the first file's column order.
const Fields& InFirstFileOrder(const Fields& fields, const std::vector<int>& at, Fields& ordered) {
    if (at.empty()) return fields;
    ordered.assign(at.size(), std::string_view());
    for (std::size_t p = 0; p < at.size(); ++p)
        if (at[p] >= 0 && static_cast<std::size_t>(at[p]) < fields.size())
            ordered[p] = fields[static_cast<std::size_t>(at[p])];
    return ordered;
}

// The notice of the records of later files that found no record of the first file.
class UnplacedNotice {
public:
    void Add(const std::string& file, const RecordPlacement& placement) {
        if (placement.Unplaced() == 0) return;
        ++files_;
        if (lines_.size() < kNamedInNotice)
            lines_.push_back(
                FillArgs(LoadResString(kStrUnknownIdsInFile),
                         {ShownName(file), FirstFew(placement.UnplacedIds(), placement.Unplaced()),
                          std::to_string(placement.Unplaced())}));
    }
    void Tell(ImportStage& stage, const std::string& firstFile) const {
        if (files_ == 0) return;
        std::string text = FillArgs(LoadResString(kStrUnknownIds), {ShownName(firstFile)});
        for (const std::string& line : lines_)
            text += "\n" + line;
        if (files_ > lines_.size())
            text += "\n" + FillArgs(LoadResString(kStrMoreFiles), {std::to_string(files_ - lines_.size())});
        stage.Note(std::move(text));
    }

private:
    std::size_t files_ = 0;
    std::vector<std::string> lines_;
};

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
    // An array without a data file would be a column without values, and look like one that has them.
    for (std::size_t k = 0; k < arrays; ++k) {
        if (std::any_of(dataFiles.begin(), dataFiles.end(),
                        [k](const ExperimentDescript* d) { return !d->Contents[k].empty(); }))
            continue;
        std::vector<std::string> names;
        for (const ExperimentDescript* d : dataFiles)
            names.push_back(d->Name);
        throw ImportError(FillArgs(LoadResString(kStrArrayWithoutFile),
                                   {keys->Contents[k], names.empty() ? "\"\"" : Quoted(names)}));
    }
    const std::string arrayKeyName = keys->Name;
    const std::string* extension = appendExtension ? &format.Extension : nullptr;

    const TitleSigns signs(format);
    TextLineReader reader;
    Titles titles;
    if (!format.HeaderScript.empty())
        titles.line = std::max(stage.RunHeaderScript(format.HeaderScript, firstPath, titles.names), 0);
    if (!reader.Open(LocalFile(firstPath), stage.Progress())) {
        if (!stage.KeepGoing()) return;
        throw KError(CouldNotOpen(firstPath));
    }
    if (format.HeaderScript.empty()) ReadTitleRow(format, reader, signs, firstPath, titles);
    const int firstData = titles.line + (format.ReadTitles ? 1 : 0);
    ColumnMap columns;
    for (std::size_t i = 0; i < titles.names.size(); ++i)
        AddColumn(columns, titles.names[i], static_cast<int>(i));
    RequireValueColumns(*mapping, &columns, LocalFile(firstPath).string());
    std::string geneKeyName = "Gene ID";
    const int geneColumn = KeyColumn(format, columns, TextKind::GeneId, &geneKeyName);
    const int spotColumn = KeyColumn(format, columns, TextKind::SpotId, nullptr);
    // A record's id: its spot ID, or its gene key without one.
    const int idColumn = spotColumn >= 0 ? spotColumn : geneColumn;

    // The columns the readers take values from: every later file must have them. Without titles a first
    // record whose value fields hold words is the files' title row.
    std::vector<int> readColumns;
    std::vector<int> valueFields;
    for (const ValueColumn& v : mapping->ValueColumns) {
        const int value = FindColumn(columns, v.ValueColumn, "");
        if (value < 0) continue;
        readColumns.push_back(value);
        valueFields.push_back(value);
        if (const int error = FindColumn(columns, v.ErrorColumn, ""); error >= 0)
            readColumns.push_back(error);
        for (const Presence& p : v.Presences)
            if (const int at = FindColumn(columns, p.Column, ""); at >= 0) readColumns.push_back(at);
    }
    const bool titleRecords = !format.ReadTitles && format.HeaderScript.empty();

    // Pass 1: the records of the first file give the spots and, through their gene keys, the rows.
    GeneSpotTable table(design.ReplicatesOnChip);
    table.SetColumns(geneColumn, spotColumn);
    table.SetSkipList(design.SkipGeneID);
    std::vector<std::string> recordIds;
    std::vector<int> recordLines;
    int titleLine = -1;
    std::vector<std::string> titleRow;
    bool first = true;
    const bool run = ForEachRecord(
        stage, reader, firstData, separator, titles.names.size(), [&](const Fields& fields, int n) {
            if (std::exchange(first, false) && titleRecords && IsTitleRecord(fields, valueFields)) {
                titleLine = n;
                titleRow.assign(fields.begin(), fields.end());
                return;
            }
            if (!table.HasKeyFields(fields.size())) ThrowRecordWithoutKey(firstPath, n);
            if (geneColumn < 0 && spotColumn >= 0) {
                const std::string_view spot = fields[static_cast<std::size_t>(spotColumn)];
                if (const int seen = table.Spots().Find(spot); seen >= 0)
                    throw KError(std::string(kNonUniqueSpot) + "\n" +
                                 FillArgs(LoadResString(kStrSpotIdTwice),
                                          {spot, LocalFile(firstPath).string(),
                                           std::to_string(recordLines[static_cast<std::size_t>(seen)] + 1),
                                           std::to_string(n + 1)}));
            }
            table.AddRecordFields(fields, false);
            recordLines.push_back(n);
            if (idColumn >= 0) recordIds.emplace_back(fields[static_cast<std::size_t>(idColumn)]);
        });
    if (!run) return;

    // A key that stands more than once makes rows of its own on a road without replicates: told once the
    // values are in, with the rows of such keys that later files left without a value.
    std::string repeatNote;
    if (geneColumn >= 0 && design.ReplicatesOnChip == 1) {
        std::vector<std::string> repeated;
        std::size_t count = 0;
        for (std::size_t row = 0; row < table.SpotsSeen().size(); ++row)
            if (table.SpotsSeen()[row] > 0 && count++ < kNamedInNotice)
                repeated.push_back(table.Genes().At(static_cast<int>(row)));
        if (count > 0)
            repeatNote = FillArgs(LoadResString(kStrGeneIdsRepeat),
                                  {std::to_string(count), ShownName(firstPath), FirstFew(repeated, count),
                                   repeated.front() + "(1)"});
    }

    if (geneColumn < 0) {
        if (design.GeneKey.empty() || design.GeneAnnotFile.empty()) {
            table.UseSpotsAsGenes();
        } else {
            AnnotationTable annotation;
            if (!annotation.Open(design.GeneAnnotFile)) throw KError(CouldNotOpen(design.GeneAnnotFile));
            ColumnMap annotationColumns;
            for (std::size_t i = 0; i < annotation.Titles().size(); ++i)
                AddColumn(annotationColumns, annotation.Titles()[i], static_cast<int>(i));
            const std::size_t annotationTitles = annotation.Titles().size();
            const int annotationGene = FindColumn(annotationColumns, design.GeneKey, "");
            if (annotationGene >= 0) {
                table.SetColumns(annotationGene, design.SpotKey.empty()
                                                     ? -1
                                                     : FindColumn(annotationColumns, design.SpotKey, ""));
                while (annotation.NextRecord()) {
                    if (!stage.KeepGoing()) return;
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
                      &keyNames, {&genes.Keys(), &arrayKeys.Keys()});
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
        int record = 0;
        const bool read = ForEachRecord(
            stage, reader, firstData, separator, titles.names.size(), [&](const Fields& fields, int n) {
                if (n == titleLine) return;
                const int r = record++;
                if (r >= table.RecordCount()) return;
                const int row = table.RowOfRecord()[static_cast<std::size_t>(r)];
                if (row < 0) return;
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
            });
        if (!read) return;
    }
    stage.SetCurrentEntries(0, 0);

    WriteDesignColumnFields(columnTable, design);

    // Pass 3: the values of every data file.
    stage.Status("Preparing layers...");
    ImportReaders readers = ImportReaders::Make(stage, LayerSource::TextFiles, design, format, *mapping,
                                                dataFiles, columns, &columns);
    RecordPlacement placement(std::move(recordIds), table.RecordCount());
    UnplacedNotice unplaced;
    // The rows of repeated keys that some later file left without a value, the first named.
    std::vector<std::uint8_t> repeatRowLeft(repeatNote.empty() ? 0 : static_cast<std::size_t>(genes.Size()));
    std::size_t repeatRowsLeft = 0;
    std::string firstRepeatLeft, firstRepeatLeftIn;
    std::size_t titleRows = 0;
    Fields ordered;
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
            // Each file's table starts at its own title row, which gives its columns too.
            std::vector<int> columnsOfFile;
            if (format.HeaderScript.empty()) {
                start = std::max(format.SkipLine, 0) + TableStart(format, reader);
                if (format.ReadTitles) {
                    start = LocateTitleRow(reader, separator, start, signs);
                    if (start < 0)
                        throw ImportError(TitleRowNotFound(LocalFile(path).string(), signs, format));
                    for (int n = 0; n < start; ++n)
                        reader.NextLine();
                    reader.SplitLine(separator);
                    columnsOfFile = ColumnsOfFile(reader.Fields(), titles.names, readColumns,
                                                  LocalFile(path).string(), LocalFile(firstPath).string());
                    reader.Rewind();
                    ++start;
                }
            }
            ++opened;
            placement.StartFile();
            int record = 0;
            bool firstRecord = true;
            const bool done = ForEachRecord(
                stage, reader, start, separator, titles.names.size(), [&](const Fields& raw, int) {
                    if (std::exchange(firstRecord, false) && titleRecords &&
                        IsTitleRecord(raw, valueFields)) {
                        ++titleRows;
                        return;
                    }
                    const Fields& fields = InFirstFileOrder(raw, columnsOfFile, ordered);
                    const int n = record++;
                    if (n % 100 == 0)
                        stage.Status("Importing layer data from " + std::to_string(opened) + " of " +
                                     std::to_string(files) + ", record " + std::to_string(n) + ".");
                    const bool hasId = idColumn >= 0 && static_cast<std::size_t>(idColumn) < fields.size();
                    const int r =
                        placement.Place(n, hasId ? &fields[static_cast<std::size_t>(idColumn)] : nullptr);
                    // An annotation file may leave the last records of the data file without a row.
                    if (r < 0 || r >= table.RecordCount()) return;
                    const int row = table.RowOfRecord()[static_cast<std::size_t>(r)];
                    if (row < 0) return;
                    readers.ReadRow(static_cast<int>(d),
                                    table.ReplicateOfRecord()[static_cast<std::size_t>(r)], row,
                                    static_cast<int>(k), fields);
                });
            if (!done) return;
            unplaced.Add(path, placement);
            if (!repeatNote.empty())
                placement.ForEachRepeatLeft([&](int r) {
                    if (r >= table.RecordCount()) return;
                    const int row = table.RowOfRecord()[static_cast<std::size_t>(r)];
                    if (row < 0) return;
                    if (std::exchange(repeatRowLeft[static_cast<std::size_t>(row)], 1)) return;
                    if (repeatRowsLeft++ > 0) return;
                    firstRepeatLeft = genes.At(row);
                    firstRepeatLeftIn = ShownName(path);
                });
            readers.Flush(static_cast<int>(d));
        }
    }
    if (!repeatNote.empty()) {
        if (repeatRowsLeft > 0)
            repeatNote +=
                " " + FillArgs(LoadResString(kStrRepeatRowsLeft),
                               {std::to_string(repeatRowsLeft), firstRepeatLeft, firstRepeatLeftIn});
        stage.Note(std::move(repeatNote));
    }
    unplaced.Tell(stage, firstPath);
    if (titleLine >= 0) {
        const std::string shown = Quoted(titleRow);
        std::string text = titleRows > 1
                               ? FillArgs(LoadResString(kStrTitleLines),
                                          {ShownName(firstPath), std::to_string(titleRows - 1), shown})
                               : FillArgs(LoadResString(kStrTitleLine), {ShownName(firstPath), shown});
        const Fields titleFields(titleRow.begin(), titleRow.end());
        if (const std::string proposed = FormatWithTitles(design, format, titleFields); !proposed.empty())
            text += " " + FillArgs(LoadResString(kStrFormatWithTitles), {proposed});
        stage.Note(std::move(text));
    }
}

} // namespace import
