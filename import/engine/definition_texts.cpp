// Definition texts in and out; loading is checked before anything is saved, so damage is never written back.
#include "import/engine/definition_texts.h"

#include <algorithm>
#include <cctype>
#include <sstream>

#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "import/xml_text.h"
#include "script/core/error.h"

namespace import {

namespace {

// Writes import definitions as XML text or tab-joined names, and merges a definition given as text
// into the stored ones. Both Add functions take the same path: parse into a fresh object, mark it
// custom, load the current list, replace the match or append, and save. The list is loaded anew on
// each call, so nothing is cached between calls.
bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

// Reads the object from the script's UTF-8 text; false when the reader is not in a good state afterwards.
bool ReadText(XmlStreamable& object, const std::string& xml, std::string& error) {
    // The declaration in the text names the encoding of the definition files, so the UTF-8 text is
    // brought to that form before it is parsed.
    std::istringstream in(StoredXmlForm(xml));
    XmlReader reader(in);
    object.ReadXml(reader);
    // Filled on success as well, so callers go by the return value and not by whether the text is
    // empty.
    error = reader.ErrorText();
    return reader.Ok() && reader.StreamOk();
}

template <class List> void LoadOrThrow(List& list, const DefinitionFolders& folders) {
    std::string errors;
    if (!list.Load(folders, &errors)) throw KError(errors);
}

template <class List> void SaveOrThrow(const List& list, const DefinitionFolders& folders) {
    std::string error;
    if (!list.SaveCustom(folders, &error)) throw KError(error);
}

} // namespace

std::string XmlText(const XmlStreamable& object) {
    return WriteXmlText(object);
}

std::string XmlDeclarationText() {
    std::ostringstream os;
    { XmlWriter writer(os); }
    // The inner scope has already destroyed the writer, so anything it writes on closing is in the
    // text.
    return os.str();
}

std::string FormatNames(const Formats& formats) {
    std::string names;
    for (std::size_t i = 0; i < formats.size(); ++i) {
        if (i) names += '\t';
        names += formats[i].Name;
    }
    return names;
}

std::string MappingNamesOf(const Mappings& mappings, const std::string& format) {
    std::string names;
    // The index cannot tell whether a tab is due, because mappings of other formats are skipped:
    // if the first is skipped and the next two match, the result must not begin with a tab.
    bool first = true;
    for (const Mapping& m : mappings) {
        if (!SameNoCase(m.Format, format)) continue;
        if (!first) names += '\t';
        names += m.Name;
        first = false;
    }
    return names;
}

void AddFormatText(const std::string& xml, const DefinitionFolders& folders) {
    Format format;
    std::string error;
    if (!ReadText(format, xml, error)) throw KError(error + "\nError in format format.");
    // Set whatever the text says, because the save covers the custom formats. A text that replaces
    // a fixed format thereby makes it custom in the list.
    format.Custom = true;
    Formats formats;
    LoadOrThrow(formats, folders);
    const int at = formats.IndexOf(format.Name);
    if (at >= 0)
        formats[static_cast<std::size_t>(at)] = std::move(format);
    else
        formats.push_back(std::move(format));
    SaveOrThrow(formats, folders);
}

void AddMappingText(const std::string& xml, const DefinitionFolders& folders) {
    Mapping mapping;
    std::string error;
    if (!ReadText(mapping, xml, error)) throw KError("Error in profile format.");
    mapping.Custom = true;
    Mappings mappings;
    LoadOrThrow(mappings, folders);
    // Both names must match exactly, case included, unlike in MappingNamesOf. Mappings of one name
    // for formats "A" and "a" stay separate here, yet are listed together there.
    const auto at = std::find_if(mappings.begin(), mappings.end(), [&](const Mapping& m) {
        return m.Name == mapping.Name && m.Format == mapping.Format;
    });
    if (at != mappings.end())
        *at = std::move(mapping);
    else
        mappings.push_back(std::move(mapping));
    SaveOrThrow(mappings, folders);
}

} // namespace import
