// Experiment design: its XML, the format, mapping and organism lookups, and the *.XPS file.
#include "import/experiment_design.h"

#include <algorithm>

#include "foundation/text_file.h"
#include "import/xml_text.h"
#include "script/core/error.h"

namespace import {

// ReadXml asks for the same elements in this order, so a change to the names or the order here has
// to be made in both.
void ExperimentDescript::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "ExperimentDescript");
    node.WriteAttribute("Type", Type);
    WriteTextElement(writer, "Name", Name);
    XmlWriteNode contents(writer, "Contents");
    for (const std::string& entry : Contents)
        WriteTextElement(writer, "Entry", entry);
}

void ExperimentDescript::ReadXml(XmlReader& reader) {
    XmlReadNode node(reader, "ExperimentDescript");
    node.ReadAttribute("Type", Type);
    ReadTextElement(reader, "Name", Name);
    XmlReadNode contents(reader, "Contents");
    // The position of an entry is its array number, so the order of the elements in the file has
    // to be kept.
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        std::string entry;
        if (ReadTextElement(reader, "Entry", entry)) Contents.push_back(std::move(entry));
    }
}

void ExperimentDesign::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "ExperimentDesign");
    // Attributes belong to the start tag of the element, so they are written before the first
    // child element.
    node.WriteAttribute("ReplicatesOnChip", ReplicatesOnChip);
    node.WriteAttribute("IsTime", IsTime);
    // Readers of files without it take no session variables.
    node.WriteAttribute("HasSessionVars", true);
    WriteTextElement(writer, "Name", Name);
    WriteTextElement(writer, "DescriptionText", DescriptionText);
    WriteTextElement(writer, "Format", Format);
    WriteTextElement(writer, "Mapping", Mapping);
    WriteTextElement(writer, "Organism", Organism);
    WriteTextElement(writer, "Filename", Filename);
    WriteTextElement(writer, "GeneAnnotFile", GeneAnnotFile);
    WriteTextElement(writer, "SkipGeneID", SkipGeneID);
    WriteTextElement(writer, "GeneKey", GeneKey);
    WriteTextElement(writer, "SpotKey", SpotKey);
    WriteTextElement(writer, "DataDir", DataDir);
    WriteTextElement(writer, "Query", Query);
    WriteTextElement(writer, "QueryCode", QueryCode);
    WriteTextElement(writer, "OrginalExperiment", OrginalExperiment);
    {
        // The enclosing block ends the Descriptions element here; without it SessionVars would be
        // nested inside Descriptions instead of following it.
        XmlWriteNode descriptions(writer, "Descriptions");
        for (const ExperimentDescript& d : Descriptions)
            d.WriteXml(writer);
    }
    // Written even when the map is empty, because HasSessionVars is set to true in each file and
    // ReadXml then asks for this element. The map's order makes equal variables give equal text.
    XmlWriteNode vars(writer, "SessionVars");
    for (const auto& [name, value] : SessionVars) {
        XmlWriteNode var(writer, "SessionVar");
        WriteTextElement(writer, "VarName", name);
        WriteTextElement(writer, "VarValue", value);
    }
}

// Fills the object without clearing it first: session variables already present stay unless the
// file names them again. ReadExperimentFile therefore passes a newly constructed design.
void ExperimentDesign::ReadXml(XmlReader& reader) {
    XmlReadNode node(reader, "ExperimentDesign");
    node.ReadAttribute("ReplicatesOnChip", ReplicatesOnChip);
    node.ReadAttribute("IsTime", IsTime);
    // Stays false when the attribute is absent, which makes the reader stop before the SessionVars
    // element.
    bool hasSessionVars = false;
    if (reader.HasAttribute("HasSessionVars")) node.ReadAttribute("HasSessionVars", hasSessionVars);
    ReadTextElement(reader, "Name", Name);
    ReadTextElement(reader, "DescriptionText", DescriptionText);
    ReadTextElement(reader, "Format", Format);
    ReadTextElement(reader, "Mapping", Mapping);
    ReadTextElement(reader, "Organism", Organism);
    ReadTextElement(reader, "Filename", Filename);
    ReadTextElement(reader, "GeneAnnotFile", GeneAnnotFile);
    ReadTextElement(reader, "SkipGeneID", SkipGeneID);
    ReadTextElement(reader, "GeneKey", GeneKey);
    ReadTextElement(reader, "SpotKey", SpotKey);
    ReadTextElement(reader, "DataDir", DataDir);
    ReadTextElement(reader, "Query", Query);
    ReadTextElement(reader, "QueryCode", QueryCode);
    ReadTextElement(reader, "OrginalExperiment", OrginalExperiment);
    ReadXmlList(reader, "Descriptions", Descriptions);
    // A stored true is kept; a stored false is corrected from the columns. With IsTime false and
    // columns of types 1, 2 and 4 the result is true; with no columns it stays false.
    if (!IsTime)
        IsTime = std::any_of(Descriptions.begin(), Descriptions.end(), [](const ExperimentDescript& d) {
            return d.Type == ExperimentColumnType::Time;
        });
    if (!hasSessionVars) return;
    XmlReadNode vars(reader, "SessionVars");
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        XmlReadNode var(reader, "SessionVar");
        std::string name;
        std::string value;
        // A variable is stored only when both its name and its value were read. If a name occurs
        // twice, the later value replaces the earlier one.
        if (ReadTextElement(reader, "VarName", name) && ReadTextElement(reader, "VarValue", value))
            SessionVars[name] = std::move(value);
    }
}

import::Format& ExperimentDesign::GetFormat(){
    if (Format.empty()) throw KError("No format present in experimental design file.");
if (Format.front() == '<') {
    import::Format inline_;
    std::string error;
    if (!ReadXmlText(Format, inline_, &error)) throw ImportError("Error reading format.\n" + error);
    // Each call with an inline format parses the text again and adds one more entry, so the result
    // is the last element of the cache and not one found by name.
    Formats.push_back(std::move(inline_));
    return Formats.back();
}
// Loads only while the cache is empty, so repeated lookups by name work on the definitions already
// held.
if (Formats.empty()) Formats.Load();
const int i = Formats.IndexOf(Format);
if (i < 0) throw ImportError("Cannot find format.");
return Formats[static_cast<std::size_t>(i)];
} // namespace import

import::Mapping* ExperimentDesign::GetMapping(){if (Mapping.empty()) return nullptr;
// Unlike the formats, the mappings are loaded on each call that gets this far, before the inline
// case too. The parsed inline mapping is therefore added after the load and is the last element.
Mappings.Load();
if (Mapping.front() == '<') {
    import::Mapping inline_;
    std::string error;
    if (!ReadXmlText(Mapping, inline_, &error)) throw ImportError("Error reading mapping.\n" + error);
    Mappings.push_back(std::move(inline_));
    return &Mappings.back();
}
// The name alone does not decide: two formats may each have a mapping of the same name, and only
// the one whose Format equals the design's is taken.
auto it = std::find_if(Mappings.begin(), Mappings.end(),
                       [&](const import::Mapping& m) { return m.Name == Mapping && m.Format == Format; });
if (it == Mappings.end()) throw ImportError("Cannot find mapping.");
return &*it;
}

import::Organism* ExperimentDesign::GetOrganism(){if (Organisms.empty()) Organisms.Load();
// The search comes before the test for an empty name, so an organism stored with an empty
// ScientificName can still be found. Only after a miss does an empty name mean that no organism
// was chosen.
auto it = std::find_if(Organisms.begin(), Organisms.end(),
                       [&](const import::Organism& o) { return o.ScientificName == Organism; });
if (it != Organisms.end()) return &*it;
if (Organism.empty()) return nullptr;
throw ImportError("Cannot find organism.");
}

// If the file does not open, the caller's design is left as it was. If reading fails later, its
// old contents are already gone and it holds whatever was read up to then, so use it only after a
// result of true.
bool ReadExperimentFile(const std::filesystem::path& path, ExperimentDesign& design, std::string* error) {
    TextFileInput in(path);
    if (!in.IsOpen()) {
        if (error)
            *error = in.NotRegular() ? "The experimental setup file " + path.string() + " is no regular file."
                                     : "Could not open file " + path.string() + ".";
        return false;
    }
    XmlReader reader(in.Stream());
    // Drops the old contents including the three definition caches, so that entries of an earlier
    // design do not mix with those of the file.
    design = ExperimentDesign();
    design.ReadXml(reader);
    // Both the XML reader and the stream beneath it have to be without error for the design to
    // count as read.
    if (reader.Ok() && reader.StreamOk()) return true;
    if (error) {
        *error = reader.ErrorText();
        // The reader may have no text of its own for the failure; the caller still gets a message
        // that names the file.
        if (error->empty()) *error = "The experimental setup file " + path.string() + " could not be read.";
    }
    return false;
}

// Takes over the sink. The design is captured by reference and only read while WriteDefinitionFile
// runs the callback.
bool WriteExperimentFile(std::unique_ptr<ByteSink> sink, const ExperimentDesign& design, std::string* error) {
    return WriteDefinitionFile(
        std::move(sink), [&](XmlWriter& w) { design.WriteXml(w); }, error);
}

bool WriteExperimentFile(const std::filesystem::path& path, const ExperimentDesign& design,
                         std::string* error) {
    // Only the sink differs from the other overload, so files and other sinks get the same XML.
    return WriteExperimentFile(std::make_unique<FileByteSink>(path), design, error);
}

} // namespace import
