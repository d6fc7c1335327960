// Experiment design: one import's format, mapping, organism, arrays and session variables; the *.XPS file.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/byte_sink.h"
#include "foundation/xml_streamable.h"
#include "import/formats.h"
#include "import/mappings.h"
#include "import/organism.h"

namespace import {

inline constexpr const char* kDefaultExperimentFile = "Experiment.XPS";

// One column of the design table, whose rows are the arrays.
class ExperimentDescript : public XmlStreamable {
public:
    // ExperimentColumnType: 0 annotation, 1 array ID, 2 data file, 3 data file with the colours flipped,
    // 4 time, 5 ignored.
    int Type = ExperimentColumnType::Textfield;
    std::string Name;
    // One entry per array, in array order.
    std::vector<std::string> Contents;

    void WriteXml(XmlWriter& writer) const override;
    // Appends to Contents.
    void ReadXml(XmlReader& reader) override;
    bool operator==(const ExperimentDescript&) const = default;
};

class ExperimentDesign : public XmlStreamable {
public:
    // Caches of the definitions, filled on demand by the lookups; not stored.
    import::Formats Formats;
    import::Mappings Mappings;
    import::Organisms Organisms;

    // A name, or the complete XML of a mapping when the text starts with "<"; empty: no mapping.
    std::string Mapping;
    // A name, or the complete XML of a format when the text starts with "<".
    std::string Format;
    std::string Name;
    // ScientificName of the organism; may be empty.
    std::string Organism;
    std::string DescriptionText;
    // n > 0: n replicate spots per gene on an array, each in its own layer; 0: a variable number stored as
    // their average; -1: their average weighted by the errors.
    int ReplicatesOnChip = 1;
    std::string GeneAnnotFile;
    std::string GeneKey;
    std::string SpotKey;
    // Gene keys to leave out, separated by vertical bars.
    std::string SkipGeneID;
    std::string DataDir;
    // The design an import started from, kept when a script source writes a new design.
    std::string OrginalExperiment;
    bool IsTime = false;
    std::vector<ExperimentDescript> Descriptions;
    std::string Filename;
    std::string Query;
    std::string QueryCode;
    // Not stored: the query condition changed in a dialog.
    bool queryChanged = false;
    // Script variables of the new session and their values, ordered by name in byte order.
    std::map<std::string, std::string> SessionVars;

    void WriteXml(XmlWriter& writer) const override;
    void ReadXml(XmlReader& reader) override;
    bool operator==(const ExperimentDesign&) const = default;

    // The lookups hand out references into the caches; one stays valid until the next call of the same
    // lookup on this design (which may extend or reload its cache).
    //
    // KError "No format present in experimental design file." when Format is empty; ImportError
    // "Cannot find format." or, for an inline format that does not read, "Error reading format.\n" and
    // the reader's text.
    import::Format& GetFormat();
    // None when Mapping is empty. Otherwise the mapping definitions are loaded again; ImportError
    // "Cannot find mapping." when no mapping has this name for the design's format, or "Error reading
    // mapping.\n" and the reader's text for an inline mapping that does not read.
    import::Mapping* GetMapping();
    // None when Organism is empty and no organism has the empty name; else ImportError "Cannot find
    // organism." when it is missing.
    import::Organism* GetOrganism();
};

// Reads an experimental setup file (*.XPS) into a fresh design; false with the reader's error text (or
// the reason the file did not open) when it is not a clean experiment design.
bool ReadExperimentFile(const std::filesystem::path& path, ExperimentDesign& design,
                        std::string* error = nullptr);
// Writes the design as an experimental setup file, replacing an old file only once the new one is complete.
bool WriteExperimentFile(const std::filesystem::path& path, const ExperimentDesign& design,
                         std::string* error = nullptr);
bool WriteExperimentFile(std::unique_ptr<ByteSink> sink, const ExperimentDesign& design,
                         std::string* error = nullptr);

} // namespace import
