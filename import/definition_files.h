// Where the import definition files live, and how they are read and replaced.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/byte_sink.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"

namespace import {

inline constexpr const char* kFixedFormatsFile = "FixedTarvexFormats.xml";
inline constexpr const char* kFixedMappingsFile = "FixedTarvexMappings.xml";
inline constexpr const char* kCustomFormatsFile = "CustomTarvexFormats.xml";
inline constexpr const char* kCustomMappingsFile = "CustomTarvexMappings.xml";
inline constexpr const char* kOrganismsFile = "TarvexOrganisms.xml";

// The fixed files ship with the program and are never written; what the program writes goes to its data
// folder, since the program folder is not writable on an installed system.
struct DefinitionFolders {
    std::filesystem::path fixed;
    std::filesystem::path custom;

    // The program folder and the program's data folder.
    static DefinitionFolders Default();
};

enum class DefinitionRead {
    Missing, // the file did not open (or its folder is unknown); nothing was read
    Read,
    Damaged, // the reader failed; what it read before the damage stays
};

// Opens the file in text mode and hands the reader to `body`. A damaged file appends the file name and
// the reader's error text to `errors`.
DefinitionRead ReadDefinitionFile(const std::filesystem::path& folder, const char* file,
                                  const std::function<void(XmlReader&)>& body, std::string* errors);

// Writes a whole document (declaration first) through the sink and commits it; a file sink replaces the
// old file only once the new one is complete. False with the reason when anything failed.
bool WriteDefinitionFile(std::unique_ptr<ByteSink> sink, const std::function<void(XmlWriter&)>& body,
                         std::string* error);
// The same into folder/file, through a temporary file beside it.
bool WriteDefinitionFile(const std::filesystem::path& folder, const char* file,
                         const std::function<void(XmlWriter&)>& body, std::string* error);

// Loading and saving of a two-layer list (Formats, Mappings): fixed entries first, marked not custom, then
// the custom file's entries appended; only the custom entries are written back.
template <class List>
bool LoadDefinitionList(List& list, const DefinitionFolders& folders, const char* fixedFile,
                        const char* customFile, std::string_view element, std::string* errors) {
    list.clear();
    bool clean = ReadDefinitionFile(
                     folders.fixed, fixedFile, [&](XmlReader& r) { list.ReadXml(r); }, errors) !=
                 DefinitionRead::Damaged;
    for (auto& entry : list)
        entry.Custom = false;
    const auto appendCustom = [&](XmlReader& r) {
        XmlReadNode node(r, element);
        for (XmlNodeIterator it(r); it.More(); it.Next()) {
            typename List::value_type entry;
            entry.ReadXml(r);
            if (r.Ok()) list.push_back(std::move(entry));
        }
    };
    clean &= ReadDefinitionFile(folders.custom, customFile, appendCustom, errors) != DefinitionRead::Damaged;
    return clean;
}

template <class List> void WriteCustomEntries(const List& list, std::string_view element, XmlWriter& writer) {
    XmlWriteNode node(writer, element);
    for (const auto& entry : list)
        if (entry.Custom) entry.WriteXml(writer);
}

} // namespace import
