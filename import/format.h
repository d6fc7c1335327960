// Import format: how a data source is laid out, and the columns it holds.
#pragma once

#include <string>
#include <vector>

#include "foundation/xml_streamable.h"

namespace import {

// The enumerations are stored as their numbers; the fields stay int so that any stored number survives.
struct SourceKind {
    enum : int { TextFiles = 0, Database = 1, Script = 2 };
};
struct FileKind {
    enum : int { Raw = 0, Merged = 1, DatabaseFile = 2 };
};
struct ColumnType {
    enum : int { Text = 0, Quantitation = 1, Ignore = 2 };
};
struct ChannelKind {
    enum : int { Target = 0, Reference = 1, Ratio = 2, Other = 3 };
};
struct TextKind {
    enum : int { Annotation = 0, SpotId = 1, GeneId = 2, ArrayId = 3 };
};
// Entries of Format::ExperimentColumns and the Type of an experiment description.
struct ExperimentColumnType {
    enum : int {
        Textfield = 0,
        Id = 1,
        Quantitation = 2,
        QuantitationColourflipped = 3,
        Time = 4,
        Ignore = 5
    };
};

// One column of a source. Error and Presence are never both set.
class DataColumn : public XmlStreamable {
public:
    std::string Name;
    std::string Description;
    int Type = ColumnType::Text;
    int Channel = ChannelKind::Target;
    bool Background = false;
    bool Error = false;
    bool Presence = false;
    int TextType = TextKind::Annotation;

    void WriteXml(XmlWriter& writer) const override;
    void ReadXml(XmlReader& reader) override;
    bool operator==(const DataColumn&) const = default;
};

class Format : public XmlStreamable {
public:
    std::string Name;
    bool Hidden = false;
    int Source = SourceKind::TextFiles;
    // Lines end in CR LF in memory.
    std::string Description;
    bool TwoColour = false;
    std::vector<DataColumn> DataColumns;
    // Not stored: false for the formats of the fixed definition file, which are never saved or edited.
    bool Custom = true;
    std::string PreScript;
    std::string PostScript;
    // Script sources only.
    bool AskExperiments = false;
    bool OneFile = false;
    std::string DefaultName;
    // Database sources only.
    std::string Connection;
    std::string Table;
    bool IsTable = true;
    std::string ExperimentTable;
    bool IsExperimentTable = true;
    std::vector<int> ExperimentColumns;
    // Not stored: the example file the format was defined from.
    std::string ExampleFile;
    // Text sources.
    int FileType = FileKind::Raw;
    bool CSV = false;
    std::string Extension;
    std::string HeaderScript;
    int SkipLine = 0;
    bool ReadTitles = true;
    // Merged files only.
    int MergedFieldCounter = 0;
    bool ReadGeneTitle = false;
    bool ReadArrayTitle = true;
    int ReadGeneKey = -1;
    int ReadArrayKey = -1;
    int LayerField = -1;
    int CountQuant = 1;
    // Text files: the lines before the table (a description block, a begin marker) and the lines in it
    // that hold no separator (an end marker) are no part of it: SkipLine and the other rows count from the
    // table's first line, found in every file anew. Written only when set, so that formats without it keep
    // their form.
    bool SkipDescription = false;

    void WriteXml(XmlWriter& writer) const override;
    // Reads into the fields the element holds; the others keep their values, so read into a fresh format.
    void ReadXml(XmlReader& reader) override;
    bool operator==(const Format&) const = default;

    // Merged files and script sources need no mapping.
    bool NeedsMapping() const;
    bool ReadsFilePerArray() const;
    // The column dialog then demands exactly one "Gene ID" and one "Array ID" column.
    bool HasArrayIdColumn() const;
    bool ReadsSingleFile() const;
    // The import wizard's kinds: 1 merged file, 2 one file per array, 3 other; any other kind is false.
    bool IsOfKind(int kind) const;
};

} // namespace import
