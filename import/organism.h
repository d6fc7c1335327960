// Organisms: a scientific name with free name/value information, and the list of the organisms file.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/byte_sink.h"
#include "foundation/xml_streamable.h"
#include "import/definition_files.h"

namespace import {

class Organism : public XmlStreamable {
public:
    // The key by which designs refer to the organism.
    std::string ScientificName;
    // Parallel lists: same length, same order.
    std::vector<std::string> InfoNames;
    std::vector<std::string> InfoValues;

    void WriteXml(XmlWriter& writer) const override;
    // The additional information is optional; a damaged part of it is passed over, keeping the items
    // read before it.
    void ReadXml(XmlReader& reader) override;
    bool operator==(const Organism&) const = default;
};

class Organisms : public XmlStreamable, public std::vector<Organism> {
public:
    void WriteXml(XmlWriter& writer) const override;
    void ReadXml(XmlReader& reader) override;
    bool operator==(const Organisms&) const = default;

    // Fails with std::out_of_range when no organism has the name (exact, case-sensitive).
    Organism& Find(std::string_view scientificName);
    const Organism& Find(std::string_view scientificName) const;
    bool Contains(std::string_view scientificName) const;

    // The organisms file of the data folder once the program has saved one, else the one shipped with the
    // program. A missing file leaves the list empty and is no error; false when a file was damaged.
    bool Load(std::string* errors = nullptr);
    bool Load(const DefinitionFolders& folders, std::string* errors = nullptr);
    // Replaces the organisms file of the data folder with the whole list.
    bool Save(std::string* error = nullptr) const;
    bool Save(const DefinitionFolders& folders, std::string* error = nullptr) const;
    bool Save(std::unique_ptr<ByteSink> sink, std::string* error = nullptr) const;
};

} // namespace import
