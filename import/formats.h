// The list of import formats: the fixed formats shipped with the program, then the user's custom ones.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_sink.h"
#include "foundation/xml_streamable.h"
#include "import/definition_files.h"
#include "import/format.h"

namespace import {

class Formats : public XmlStreamable, public std::vector<Format> {
public:
    Formats() = default;
    // The formats of `all` that are of the import wizard's kind (Format::IsOfKind), in order.
    Formats(const Formats& all, int kind);

    // Element "Formats" with every entry; reading empties the list first.
    void WriteXml(XmlWriter& writer) const override;
    void ReadXml(XmlReader& reader) override;
    bool operator==(const Formats&) const = default;

    // Empties the list, reads the fixed file (entries marked not custom) and appends the custom file's.
    // Missing files are no error; false when a file was damaged (the entries read before the damage stay,
    // and `errors` names the file and the reader's error).
    bool Load(std::string* errors = nullptr);
    bool Load(const DefinitionFolders& folders, std::string* errors = nullptr);
    // Replaces the custom file with the custom entries, in list order.
    bool SaveCustom(std::string* error = nullptr) const;
    bool SaveCustom(const DefinitionFolders& folders, std::string* error = nullptr) const;
    bool SaveCustom(std::unique_ptr<ByteSink> sink, std::string* error = nullptr) const;

    // The first format of that name (exact, case-sensitive); std::out_of_range
    // "Error in mapping: format not found!" when there is none.
    Format& Find(std::string_view name);
    const Format& Find(std::string_view name) const;
    bool Contains(std::string_view name) const;
    // 0-based position of the first format of that name, or -1.
    int IndexOf(std::string_view name) const;
};

} // namespace import
