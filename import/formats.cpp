// The list of import formats: lookups, the kind filter, and the fixed and custom definition files.
#include "import/formats.h"

#include <algorithm>
#include <stdexcept>

#include "import/xml_text.h"

namespace import {

// The entries are copies, so changing one here does not change `all`. A kind outside 1 to 3 gives
// an empty list, because IsOfKind rejects it for every format.
Formats::Formats(const Formats& all, int kind) {
    std::copy_if(all.begin(), all.end(), std::back_inserter<std::vector<Format>>(*this),
                 [kind](const Format& f) { return f.IsOfKind(kind); });
}

void Formats::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "Formats");
    for (const Format& f : *this)
        f.WriteXml(writer);
}

void Formats::ReadXml(XmlReader& reader) {
    ReadXmlList<Format>(reader, "Formats", *this);
}

bool Formats::Load(std::string* errors) {
    return Load(DefinitionFolders::Default(), errors);
}

// The fixed entries come first in the list, which matters to the lookups by name.
bool Formats::Load(const DefinitionFolders& folders, std::string* errors) {
    return LoadDefinitionList(*this, folders, kFixedFormatsFile, kCustomFormatsFile, "Formats", errors);
}

bool Formats::SaveCustom(std::string* error) const {
    return SaveCustom(DefinitionFolders::Default(), error);
}

bool Formats::SaveCustom(const DefinitionFolders& folders, std::string* error) const {
    // WriteCustomEntries is used in place of WriteXml, which would put the fixed formats into the
    // custom file as well.
    return WriteDefinitionFile(
        folders.custom, kCustomFormatsFile, [this](XmlWriter& w) { WriteCustomEntries(*this, "Formats", w); },
        error);
}

// Takes over the sink and passes it on, so the caller's pointer is empty afterwards.
bool Formats::SaveCustom(std::unique_ptr<ByteSink> sink, std::string* error) const {
    return WriteDefinitionFile(
        std::move(sink), [this](XmlWriter& w) { WriteCustomEntries(*this, "Formats", w); }, error);
}

Format& Formats::Find(std::string_view name) {
    const int i = IndexOf(name);
    // The test must precede the cast below, which would turn -1 into a huge index.
    if (i < 0) throw std::out_of_range("Error in mapping: format not found!");
    return (*this)[static_cast<std::size_t>(i)];
}

const Format& Formats::Find(std::string_view name) const {
    // Shares the search with the other overload; that one only reads the list, so casting const
    // away changes nothing.
    return const_cast<Formats*>(this)->Find(name);
}

bool Formats::Contains(std::string_view name) const {
    return IndexOf(name) >= 0;
}

// Searches from the front, so when a fixed and a custom format share a name, the loaded list
// yields the fixed one.
int Formats::IndexOf(std::string_view name) const {
    for (std::size_t i = 0; i < size(); ++i)
        if ((*this)[i].Name == name) return static_cast<int>(i);
    return -1;
}

} // namespace import
