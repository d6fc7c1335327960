// The list of import mappings: the fixed mappings shipped with the program, then the user's custom ones.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_sink.h"
#include "foundation/xml_streamable.h"
#include "import/definition_files.h"
#include "import/mapping.h"

namespace import {

// A mapping is identified by its Name together with the Name of its format.
class Mappings : public XmlStreamable, public std::vector<Mapping> {
public:
    // Element "Mappings" with every entry; reading empties the list first.
    void WriteXml(XmlWriter& writer) const override;
    void ReadXml(XmlReader& reader) override;
    bool operator==(const Mappings&) const = default;

    // As Formats::Load and Formats::SaveCustom, with the mapping files.
    bool Load(std::string* errors = nullptr);
    bool Load(const DefinitionFolders& folders, std::string* errors = nullptr);
    bool SaveCustom(std::string* error = nullptr) const;
    bool SaveCustom(const DefinitionFolders& folders, std::string* error = nullptr) const;
    bool SaveCustom(std::unique_ptr<ByteSink> sink, std::string* error = nullptr) const;

    // The first mapping with both names (exact, case-sensitive); std::out_of_range
    // "Error in mapping: mapping not found!" when there is none.
    Mapping& Find(std::string_view name, std::string_view format);
    const Mapping& Find(std::string_view name, std::string_view format) const;
    bool Contains(std::string_view name, std::string_view format) const;
};

} // namespace import
