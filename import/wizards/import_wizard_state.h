// The import wizard's shared state without its windows: the formats and mappings on offer, the chosen
// ones, the design being built with the file that holds it, and which pages apply to the choices made.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "import/experiment_design.h"
#include "import/formats.h"
#include "import/mappings.h"

namespace import {

// The start types of the type page.
enum ImportKind : int {
    kLoadSession = 0,
    kMergedFile = 1,
    kFilePerArray = 2,
    kOtherSource = 3,
    kExistingDesign = 4,
};

// The candidate pages, in their order.
enum class ImportWizardPage { Welcome, Type, Merged, Format, Mapping, Experiment, File, Calculation };

class ImportWizardState {
public:
    explicit ImportWizardState(bool atStartup = false) : startedAtStartup(atStartup) {}

    bool startedAtStartup;
    // -1: the working format is current.
    int currentFormat = -1;
    // -1: no mapping is chosen.
    int currentMapping = -1;
    // The format used when no listed format is chosen (a merged layout made on the spot).
    Format workingFormat;
    Formats formats;
    Mappings mappings;
    // False: the result is read again into the active session.
    bool newSession = true;
    int kind = kMergedFile;
    ExperimentDesign design;
    // The experimental setup file that holds the design; empty while it lives only here.
    std::string designFilePath;

    // Both lists from the definition files; false with the reason when a file is damaged.
    bool LoadDefinitions(const DefinitionFolders& folders, std::string* errors = nullptr);

    const Format& CurrentFormat() const;
    Format& CurrentFormat();
    const Mapping* CurrentMapping() const;
    // What the design stores as its format: the chosen format's name, or the working format as XML.
    std::string CurrentFormatText() const;

    // Another format or mapping discards the design built so far.
    void SelectFormat(int index);
    void SelectMapping(int index);

    // Reads the design from the file (its folder becomes the working folder, which the design's relative
    // paths count from); the chosen format and mapping replace those it names. False with the message.
    bool LoadDesignFile(const std::string& path, std::string* message);

    bool Applies(ImportWizardPage page) const;
};

// The design of array files chosen on the experiment page: a "Data" column of the files (each under the
// name chosen) and an "ID" column of their names, the data folder that of the first.
void DesignFromArrayFiles(ExperimentDesign& design, const std::vector<std::string>& files,
                          const std::string& mappingName, const std::string& formatText);

// Reads a sample-information file into the design's description columns: the first line names them, each
// further line gives one sample. Tabs separate the fields, commas in a file whose extension is CSV; a
// line shorter than 3 characters ends the reading. False with the message when a line is too long.
bool ReadSampleInformation(const std::filesystem::path& file, ExperimentDesign& design, std::string* message);

} // namespace import
