// XML helpers of the import definitions: lists of entries, and whole documents held as program text.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "foundation/xml_streamable.h"

namespace import {

// Opens `element`, empties the list, then appends one entry per child that was read cleanly into a fresh
// object; an entry that breaks off is not appended, the ones before it stay.
template <class T> void ReadXmlList(XmlReader& reader, std::string_view element, std::vector<T>& list) {
    XmlReadNode node(reader, element);
    list.clear();
    for (XmlNodeIterator it(reader); it.More(); it.Next()) {
        T entry;
        entry.ReadXml(reader);
        if (reader.Ok()) list.push_back(std::move(entry));
    }
}

// The object as a whole XML document (declaration first) in the program's UTF-8, as designs hold an
// inline format or mapping and as the script functions pass definitions around.
std::string WriteXmlText(const XmlStreamable& object);

// Reads one object from a document held as program text; true when the reader and its stream are still
// good afterwards, else false with the reader's error text.
bool ReadXmlText(std::string_view text, XmlStreamable& object, std::string* error = nullptr);

// Program text in the stored encoding that the reader expects: ISO-8859-1 bytes, characters beyond it as
// numeric character references, and a byte that is no UTF-8 as its lone-byte reference, so that it reads
// back as that byte.
std::string StoredXmlForm(std::string_view text);

} // namespace import
