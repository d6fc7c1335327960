// Import format: its XML element, read in the order written, and the kind predicates.
#include "import/format.h"

#include "import/xml_text.h"

namespace import {
namespace {

// An attribute that is absent leaves the value as it was, so in a fresh Format the member's
// initial value stands: an element without LayerField keeps -1, one without CountQuant keeps 1. An
// attribute that is present is read like a required one.
template <class T> void ReadOptional(XmlReader& reader, std::string_view name, T& value) {
    if (reader.HasAttribute(name)) reader.ReadAttribute(name, value);
}

// A flag that only this program writes is 0 or 1: any other text is a damaged file, told as such, rather
// than read as either value.
void ReadExactFlag(XmlReader& reader, std::string_view name, bool& value) {
    // Absence is normal here, because WriteXml leaves the flag out when it is false; the value
    // then stays as it was.
    if (!reader.HasAttribute(name)) return;
    const std::string text = reader.ReadAttribute(name);
    // The comparison is exact: "1" gives true and "0" gives false, while "true", "01" or " 1" go
    // on to the error below and leave the value unchanged.
    if (text == "0" || text == "1") {
        value = text == "1";
        return;
    }
    reader.Error("Attribute \"" + std::string(name) + "\" must be 0 or 1, not \"" + text + "\".");
}

// Descriptions hold CR LF in memory; files written by hand or elsewhere may separate lines by LF alone.
void NormaliseLineEnds(std::string& text) {
    // One CR LF anywhere marks the text as already in the memory form, and it is left whole.
    // Without this test the replacement would turn each CR LF into CR CR LF. A text with LF alone,
    // such as "a\nb", becomes "a\r\nb".
    if (text.find("\r\n") != std::string::npos) return;
    ReplaceAll(text, "\n", "\r\n");
}

} // namespace

// The six attributes belong to the start tag, so they are written before the first child element.
// ReadXml requires each of them, so false flags and zero numbers are written too.
void DataColumn::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "DataColumn");
    node.WriteAttribute("Type", Type);
    node.WriteAttribute("Channel", Channel);
    node.WriteAttribute("Background", Background);
    node.WriteAttribute("Error", Error);
    node.WriteAttribute("TextType", TextType);
    node.WriteAttribute("Presence", Presence);
    WriteTextElement(writer, "Name", Name);
    WriteTextElement(writer, "Description", Description);
}

// Mirrors WriteXml: attributes are taken while the column's start tag is the current one, then
// Name and Description in that order. A change to either method needs the same change in the
// other.
void DataColumn::ReadXml(XmlReader& reader) {
    XmlReadNode node(reader, "DataColumn");
    node.ReadAttribute("Type", Type);
    node.ReadAttribute("Channel", Channel);
    node.ReadAttribute("Background", Background);
    node.ReadAttribute("Error", Error);
    node.ReadAttribute("TextType", TextType);
    node.ReadAttribute("Presence", Presence);
    ReadTextElement(reader, "Name", Name);
    ReadTextElement(reader, "Description", Description);
}

// The order of the children is part of the stored form, since ReadXml asks for them in this same
// order. Fields of another source kind are not written: a format with Source 0 gets neither a
// Script nor a Database element, so values left in those fields are lost on saving.
void Format::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "Format");
    node.WriteAttribute("Source", Source);
    node.WriteAttribute("TwoColour", TwoColour);
    node.WriteAttribute("Hidden", Hidden);
    WriteTextElement(writer, "Name", Name);
    WriteTextElement(writer, "Description", Description);
    WriteTextElement(writer, "PreScript", PreScript);
    WriteTextElement(writer, "PostScript", PostScript);
    // The node lives in this block, so Script ends at the brace and the DataColumns element
    // becomes its sibling, not its child.
    if (Source == SourceKind::Script) {
        XmlWriteNode script(writer, "Script");
        script.WriteAttribute("AskExperiments", AskExperiments);
        script.WriteAttribute("OneFile", OneFile);
        WriteTextElement(writer, "DefaultName", DefaultName);
    }
    if (Source == SourceKind::Database) {
        XmlWriteNode database(writer, "Database");
        database.WriteAttribute("IsTable", IsTable);
        database.WriteAttribute("IsExperimentTable", IsExperimentTable);
        WriteTextElement(writer, "Connection", Connection);
        WriteTextElement(writer, "Table", Table);
        WriteTextElement(writer, "ExperimentTable", ExperimentTable);
        // Declared after the Database node, so it is closed first: the list of types ends inside
        // Database. An empty list still writes the element, which ReadXml expects.
        XmlWriteNode columns(writer, "ExperimentColumns");
        for (int type : ExperimentColumns) {
            XmlWriteNode column(writer, "ExperimentColumn");
            column.WriteAttribute("Type", type);
        }
    }
    // This element stays open to the end of the method. It carries the layout of the table as
    // attributes and encloses HeaderScript and the list of columns.
    XmlWriteNode data(writer, "DataColumns");
    data.WriteAttribute("CSV", CSV);
    data.WriteAttribute("SkipLine", SkipLine);
    data.WriteAttribute("Extension", Extension);
    data.WriteAttribute("FileType", FileType);
    // Each file type stores its own title settings. A stored FileType number outside the
    // enumeration counts as not merged here and in ReadXml, so it survives a round trip along this
    // same branch.
    if (FileType != FileKind::Merged) {
        data.WriteAttribute("ReadTitles", ReadTitles);
    } else {
        data.WriteAttribute("ReadArrayTitle", ReadArrayTitle);
        data.WriteAttribute("ReadGeneTitle", ReadGeneTitle);
        data.WriteAttribute("MergedFieldCounter", MergedFieldCounter);
        data.WriteAttribute("CountQuant", CountQuant);
        data.WriteAttribute("ReadGeneKey", ReadGeneKey);
        data.WriteAttribute("ReadArrayKey", ReadArrayKey);
        data.WriteAttribute("LayerField", LayerField);
    }
    if (SkipDescription) data.WriteAttribute("SkipDescription", SkipDescription);
    WriteTextElement(writer, "HeaderScript", HeaderScript);
    // A second element of the same name, nested in the first: the outer one describes the table,
    // this one holds one DataColumn element per column.
    XmlWriteNode columns(writer, "DataColumns");
    for (const DataColumn& column : DataColumns)
        column.WriteXml(writer);
}

// Custom and ExampleFile have no place in the element and keep their values. Fields of a source
// kind or file type other than the one read are left alone too, which is why leftovers from an
// earlier read would remain in a reused object.
void Format::ReadXml(XmlReader& reader) {
    XmlReadNode node(reader, "Format");
    // Source has to be known before the children are read, because it decides below whether a
    // Script or a Database element is expected.
    node.ReadAttribute("Source", Source);
    node.ReadAttribute("TwoColour", TwoColour);
    ReadOptional(reader, "Hidden", Hidden);
    ReadTextElement(reader, "Name", Name);
    ReadTextElement(reader, "Description", Description);
    // Only the description is converted; the script texts keep the line ends they were read with.
    NormaliseLineEnds(Description);
    ReadTextElement(reader, "PreScript", PreScript);
    ReadTextElement(reader, "PostScript", PostScript);
    if (Source == SourceKind::Script) {
        XmlReadNode script(reader, "Script");
        script.ReadAttribute("AskExperiments", AskExperiments);
        script.ReadAttribute("OneFile", OneFile);
        ReadTextElement(reader, "DefaultName", DefaultName);
    }
    if (Source == SourceKind::Database) {
        XmlReadNode database(reader, "Database");
        database.ReadAttribute("IsTable", IsTable);
        database.ReadAttribute("IsExperimentTable", IsExperimentTable);
        ReadTextElement(reader, "Connection", Connection);
        ReadTextElement(reader, "Table", Table);
        ReadTextElement(reader, "ExperimentTable", ExperimentTable);
        XmlReadNode columns(reader, "ExperimentColumns");
        // The loop below appends, so entries from an earlier read must go first.
        ExperimentColumns.clear();
        for (XmlNodeIterator it(reader); it.More(); it.Next()) {
            XmlReadNode column(reader, "ExperimentColumn");
            int type = 0;
            column.ReadAttribute("Type", type);
            // After a failed read type may still be 0, which is the number of a text field; the
            // test keeps such an entry out of the list.
            if (reader.Ok()) ExperimentColumns.push_back(type);
        }
    }
    XmlReadNode data(reader, "DataColumns");
    data.ReadAttribute("CSV", CSV);
    data.ReadAttribute("SkipLine", SkipLine);
    reader.ReadAttribute("Extension", Extension);
    // FileType must be read before the branches below, which decide by it which attributes are
    // required.
    data.ReadAttribute("FileType", FileType);
    // Raw files must state ReadTitles. For FileType 2, or a number outside the enumeration, it may
    // be absent and then keeps its value, true in a fresh format.
    if (FileType == FileKind::Raw) {
        data.ReadAttribute("ReadTitles", ReadTitles);
    } else if (FileType != FileKind::Merged) {
        ReadOptional(reader, "ReadTitles", ReadTitles);
    } else {
        data.ReadAttribute("ReadArrayTitle", ReadArrayTitle);
        data.ReadAttribute("ReadGeneTitle", ReadGeneTitle);
        data.ReadAttribute("MergedFieldCounter", MergedFieldCounter);
        // These four may be absent from a merged format: in a fresh one the keys and the layer
        // field then stay -1 and CountQuant stays 1. The three attributes above are required.
        ReadOptional(reader, "ReadGeneKey", ReadGeneKey);
        ReadOptional(reader, "ReadArrayKey", ReadArrayKey);
        ReadOptional(reader, "CountQuant", CountQuant);
        ReadOptional(reader, "LayerField", LayerField);
    }
    // Has to come before HeaderScript: reading a child moves the reader on from the start tag that
    // holds this attribute.
    ReadExactFlag(reader, "SkipDescription", SkipDescription);
    ReadTextElement(reader, "HeaderScript", HeaderScript);
    ReadXmlList(reader, "DataColumns", DataColumns);
}

// For text files the answer depends on the file type: raw and database files (0 and 2) need a
// mapping, merged files (1) do not. The flags of a script or database source play no part.
bool Format::NeedsMapping() const {
    return (Source == SourceKind::TextFiles && FileType != FileKind::Merged) ||
           Source == SourceKind::Database;
}

// A script counts only when it asks for experiments and does not put them in one file. A database
// always counts, although IsOfKind places it under kind 3, so the two methods are not
// interchangeable.
bool Format::ReadsFilePerArray() const {
    return (Source == SourceKind::TextFiles && FileType == FileKind::Raw) ||
           (Source == SourceKind::Script && AskExperiments && !OneFile) || Source == SourceKind::Database;
}

bool Format::HasArrayIdColumn() const {
    return Source == SourceKind::Database ||
           (Source == SourceKind::TextFiles && FileType == FileKind::DatabaseFile);
}

// Never true together with ReadsFilePerArray, but both can be false: a script with AskExperiments
// false reads neither one file per array nor a single file.
bool Format::ReadsSingleFile() const {
    return (Source == SourceKind::TextFiles && FileType != FileKind::Raw) ||
           (Source == SourceKind::Script && AskExperiments && OneFile);
}

// For the three known sources exactly one of the kinds 1 to 3 holds. A text source with FileType 2
// is kind 3; a script is kind 2 with AskExperiments set and OneFile clear, otherwise kind 3. A
// Source number outside the enumeration, say 7, belongs to no kind.
bool Format::IsOfKind(int kind) const {
    const bool scriptPerArray = Source == SourceKind::Script && AskExperiments && !OneFile;
    switch (kind) {
    case 1:
        return Source == SourceKind::TextFiles && FileType == FileKind::Merged;
    case 2:
        return (Source == SourceKind::TextFiles && FileType == FileKind::Raw) || scriptPerArray;
    case 3:
        return Source == SourceKind::Database ||
               (Source == SourceKind::TextFiles && FileType != FileKind::Raw &&
                FileType != FileKind::Merged) ||
               (Source == SourceKind::Script && !scriptPerArray);
    default:
        return false;
    }
}

} // namespace import
