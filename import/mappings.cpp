// The list of import mappings: lookups by (name, format), and the fixed and custom definition files.
#include "import/mappings.h"

#include <algorithm>
#include <stdexcept>

#include "import/xml_text.h"

namespace import {

// Writes fixed and custom mappings alike; SaveCustom goes through WriteCustomEntries to leave the
// fixed ones out.
void Mappings::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "Mappings");
    for (const Mapping& m : *this)
        m.WriteXml(writer);
}

void Mappings::ReadXml(XmlReader& reader) {
    ReadXmlList<Mapping>(reader, "Mappings", *this);
}

bool Mappings::Load(std::string* errors) {
    return Load(DefinitionFolders::Default(), errors);
}

// Uses the same loader as Formats::Load, so a change to that loader affects both lists.
bool Mappings::Load(const DefinitionFolders& folders, std::string* errors) {
    return LoadDefinitionList(*this, folders, kFixedMappingsFile, kCustomMappingsFile, "Mappings", errors);
}

bool Mappings::SaveCustom(std::string* error) const {
    return SaveCustom(DefinitionFolders::Default(), error);
}

// The result is that of the write, so a caller that ignores it may miss mappings that were not
// stored.
bool Mappings::SaveCustom(const DefinitionFolders& folders, std::string* error) const {
    return WriteDefinitionFile(
        folders.custom, kCustomMappingsFile,
        [this](XmlWriter& w) { WriteCustomEntries(*this, "Mappings", w); }, error);
}

bool Mappings::SaveCustom(std::unique_ptr<ByteSink> sink, std::string* error) const {
    return WriteDefinitionFile(
        std::move(sink), [this](XmlWriter& w) { WriteCustomEntries(*this, "Mappings", w); }, error);
}

// Both names must match: "A" for format "F1" and "A" for format "F2" are two mappings. The
// reference points into the vector, so adding or removing entries can invalidate it.
Mapping& Mappings::Find(std::string_view name, std::string_view format) {
    auto it =
        std::find_if(begin(), end(), [&](const Mapping& m) { return m.Name == name && m.Format == format; });
    if (it == end()) throw std::out_of_range("Error in mapping: mapping not found!");
    return *it;
}

const Mapping& Mappings::Find(std::string_view name, std::string_view format) const {
    // The search changes nothing in the list, so the const overload can borrow it.
    return const_cast<Mappings*>(this)->Find(name, format);
}

// Applies the same test as Find, without the exception; use it first where a missing mapping is an
// ordinary case.
bool Mappings::Contains(std::string_view name, std::string_view format) const {
    return std::any_of(begin(), end(),
                       [&](const Mapping& m) { return m.Name == name && m.Format == format; });
}

} // namespace import
