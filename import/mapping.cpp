// Import mapping: its XML, text children only, every element required and read in the order written.
#include "import/mapping.h"

#include "import/xml_text.h"

namespace import {

// Both texts are written even when empty, because ReadXml requires both elements.
void Presence::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "Presence");
    WriteTextElement(writer, "Column", Column);
    WriteTextElement(writer, "Criterium", Criterium);
}

void Presence::ReadXml(XmlReader& reader) {
    XmlReadNode node(reader, "Presence");
    ReadTextElement(reader, "Column", Column);
    ReadTextElement(reader, "Criterium", Criterium);
}

// The element is called TextField, unlike the class. Existing files hold that name, so it must
// stay the same here and in ReadXml.
void TextColumn::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "TextField");
    WriteTextElement(writer, "Column", Column);
    WriteTextElement(writer, "Title", Title);
}

void TextColumn::ReadXml(XmlReader& reader) {
    XmlReadNode node(reader, "TextField");
    ReadTextElement(reader, "Column", Column);
    ReadTextElement(reader, "Title", Title);
}

// Stored as a Layer element. ErrorColumn is written even when the layer has no errors, since the
// reader expects it between ValueColumn and Presences.
void ValueColumn::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "Layer");
    WriteTextElement(writer, "Name", Name);
    WriteTextElement(writer, "ValueColumn", ValueColumn);
    WriteTextElement(writer, "ErrorColumn", ErrorColumn);
    // Written for a layer without criteria too: ReadXml asks for the list in every case.
    XmlWriteNode presences(writer, "Presences");
    for (const Presence& p : Presences)
        p.WriteXml(writer);
}

void ValueColumn::ReadXml(XmlReader& reader) {
    XmlReadNode node(reader, "Layer");
    ReadTextElement(reader, "Name", Name);
    ReadTextElement(reader, "ValueColumn", ValueColumn);
    ReadTextElement(reader, "ErrorColumn", ErrorColumn);
    ReadXmlList(reader, "Presences", Presences);
}

void Mapping::WriteXml(XmlWriter& writer) const {
    XmlWriteNode node(writer, "Mapping");
    WriteTextElement(writer, "Format", Format);
    WriteTextElement(writer, "Name", Name);
    WriteTextElement(writer, "Description", Description);
    {
        // The block ends TextColumns before ValueColumns is opened. Without it the second list
        // would be nested in the first, while ReadXml reads the two as siblings.
        XmlWriteNode texts(writer, "TextColumns");
        for (const TextColumn& t : TextColumns)
            t.WriteXml(writer);
    }
    // Needs no block of its own: nothing follows it, and it is closed before the Mapping node,
    // which was declared earlier.
    XmlWriteNode values(writer, "ValueColumns");
    for (const ValueColumn& v : ValueColumns)
        v.WriteXml(writer);
}

// Custom is not in the element and keeps its value, so whoever reads a fixed mapping has to clear
// it afterwards.
void Mapping::ReadXml(XmlReader& reader) {
    XmlReadNode node(reader, "Mapping");
    ReadTextElement(reader, "Format", Format);
    ReadTextElement(reader, "Name", Name);
    ReadTextElement(reader, "Description", Description);
    ReadXmlList(reader, "TextColumns", TextColumns);
    ReadXmlList(reader, "ValueColumns", ValueColumns);
}

} // namespace import
