// Organisms: their XML, the lookups and the organisms file.
#include "import/organism.h"

#include <algorithm>
#include <stdexcept>

#include "import/xml_text.h"

namespace import {
namespace {

// Reads the next tag of the current element ahead; true when it starts a child, which stays pending for
// opening. (An end tag stays pending for the current element's close.)
bool ChildFollows(XmlReader& reader) {
    // Once the reader has failed no further tag is read, and the caller sees no child.
    if (!reader.Ok()) return false;
    reader.ReadTag();
    return reader.Ok() && !reader.IsEndTag();
}

// Reads <AdditionalInfo><Name/><Value/></AdditionalInfo> without recording errors for a wrong layout:
// unknown children are passed over, and only a complete pair is taken.
void ReadInfo(XmlReader& reader, Organism& organism) {
    // The texts go into local strings first, so an incomplete pair leaves the organism untouched.
    XmlReadNode node(reader, "AdditionalInfo");
    std::string name;
    std::string value;
    bool haveName = false;
    bool haveValue = false;
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        const std::string_view child = reader.PendingName();
        // The first Name read successfully counts; a second one fails this test and is skipped
        // below. Value is treated alike, and the two may come in either order.
        if (child == "Name" && !haveName)
            haveName = XmlStreamable::ReadTextElement(reader, "Name", name);
        else if (child == "Value" && !haveValue)
            haveValue = XmlStreamable::ReadTextElement(reader, "Value", value);
        else
            reader.SkipElement();
    }
    // Both lists grow together or not at all, which keeps InfoNames[i] and InfoValues[i] a pair.
    if (!haveName || !haveValue || !reader.Ok()) return;
    organism.InfoNames.push_back(std::move(name));
    organism.InfoValues.push_back(std::move(value));
}

} // namespace

void Organism::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "Organism");
    WriteTextElement(writer, "ScientificName", ScientificName);
    // No field holds a link, but ReadXml requires this element between the name and the infos.
    WriteTextElement(writer, "Link", "");
    XmlWriteNode infos(writer, "AdditionalInfos");
    // The lists are public and may differ in length. Only complete pairs are written: three names
    // with two values give two AdditionalInfo elements.
    const std::size_t n = std::min(InfoNames.size(), InfoValues.size());
    for (std::size_t i = 0; i < n; ++i) {
        XmlWriteNode info(writer, "AdditionalInfo");
        WriteTextElement(writer, "Name", InfoNames[i]);
        WriteTextElement(writer, "Value", InfoValues[i]);
    }
}

// ScientificName and Link are required in this order; what follows them is optional and read
// leniently.
void Organism::ReadXml(XmlReader& reader) {
    XmlReadNode node(reader, "Organism");
    ReadTextElement(reader, "ScientificName", ScientificName);
    // Read to get past the element; the text is dropped.
    std::string link;
    ReadTextElement(reader, "Link", link);
    // An organism may end after Link. Looking ahead finds its end tag then, which stays pending
    // for the node to close with.
    if (!ChildFollows(reader)) return;
    // Another element in this place is passed over whole and gives no infos.
    if (reader.PendingName() != "AdditionalInfos") {
        reader.SkipElement();
        return;
    }
    XmlReadNode infos(reader, "AdditionalInfos");
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        // Unknown children are skipped one at a time, so the infos after them are still read.
        if (reader.PendingName() == "AdditionalInfo")
            ReadInfo(reader, *this);
        else
            reader.SkipElement();
    }
}

void Organisms::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "Organisms");
    for (const Organism& o : *this)
        o.WriteXml(writer);
}

void Organisms::ReadXml(XmlReader& reader) {
    ReadXmlList<Organism>(reader, "Organisms", *this);
}

// The name must match exactly, case included, and the first of several equal names is returned.
Organism& Organisms::Find(std::string_view scientificName) {
    auto it =
        std::find_if(begin(), end(), [&](const Organism& o) { return o.ScientificName == scientificName; });
    if (it == end()) throw std::out_of_range("Error in organisms: organism not found!");
    return *it;
}

const Organism& Organisms::Find(std::string_view scientificName) const {
    return const_cast<Organisms*>(this)->Find(scientificName);
}

bool Organisms::Contains(std::string_view scientificName) const {
    return std::any_of(begin(), end(), [&](const Organism& o) { return o.ScientificName == scientificName; });
}

bool Organisms::Load(std::string* errors) {
    return Load(DefinitionFolders::Default(), errors);
}

bool Organisms::Load(const DefinitionFolders& folders, std::string* errors) {
    // With both files missing ReadXml is never called, so the list has to be emptied here.
    clear();
    const auto body = [this](XmlReader& reader) { ReadXml(reader); };
    // The custom folder comes first and replaces the fixed list instead of adding to it, unlike
    // the loading of formats and mappings.
    DefinitionRead read = ReadDefinitionFile(folders.custom, kOrganismsFile, body, errors);
    // Only a missing custom file leads to the fixed one. A damaged custom file makes the result
    // false without the fixed file being tried, while two missing files give true and an empty
    // list.
    if (read == DefinitionRead::Missing)
        read = ReadDefinitionFile(folders.fixed, kOrganismsFile, body, errors);
    return read != DefinitionRead::Damaged;
}

bool Organisms::Save(std::string* error) const {
    return Save(DefinitionFolders::Default(), error);
}

// Writes the whole list to the custom folder, where Load looks first; from then on the fixed file
// is no longer read.
bool Organisms::Save(const DefinitionFolders& folders, std::string* error) const {
    return WriteDefinitionFile(
        folders.custom, kOrganismsFile, [this](XmlWriter& w) { WriteXml(w); }, error);
}

bool Organisms::Save(std::unique_ptr<ByteSink> sink, std::string* error) const {
    return WriteDefinitionFile(
        std::move(sink), [this](XmlWriter& w) { WriteXml(w); }, error);
}

} // namespace import
