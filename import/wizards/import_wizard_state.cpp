// The import wizard's shared state without its windows.
#include "import/wizards/import_wizard_state.h"

#include <fstream>
#include <system_error>

#include "import/file_names.h"
#include "import/text_line_reader.h"
#include "import/wizards/column_proposal.h"
#include "import/xml_text.h"

namespace import {

bool ImportWizardState::LoadDefinitions(const DefinitionFolders& folders, std::string* errors) {
    // Both results are stored before they are combined, so the mappings are loaded even when the
    // formats fail.
    const bool formatsRead = formats.Load(folders, errors);
    const bool mappingsRead = mappings.Load(folders, errors);
    return formatsRead && mappingsRead;
}

const Format& ImportWizardState::CurrentFormat() const {
    // The sign is tested before the cast, since -1 would turn into a huge index. Any index outside
    // the list means the working format.
    if (currentFormat >= 0 && static_cast<std::size_t>(currentFormat) < formats.size())
        return formats[static_cast<std::size_t>(currentFormat)];
    return workingFormat;
}

Format& ImportWizardState::CurrentFormat() {
    // Reuses the const version's choice. Casting const away is valid because this object is not
    // const here; changes go into the listed format itself or into the working format.
    return const_cast<Format&>(static_cast<const ImportWizardState&>(*this).CurrentFormat());
}

const Mapping* ImportWizardState::CurrentMapping() const {
    // The pointer leads into the list of mappings, so it must not be kept across a reload of them.
    if (currentMapping >= 0 && static_cast<std::size_t>(currentMapping) < mappings.size())
        return &mappings[static_cast<std::size_t>(currentMapping)];
    return nullptr;
}

std::string ImportWizardState::CurrentFormatText() const {
    // A listed format is given by its name; the working format is in no list and is therefore
    // written out in full as XML.
    if (currentFormat >= 0 && static_cast<std::size_t>(currentFormat) < formats.size())
        return formats[static_cast<std::size_t>(currentFormat)].Name;
    return WriteXmlText(workingFormat);
}

void ImportWizardState::SelectFormat(int index) {
    // Choosing the same format again keeps the mapping and the design. A different one drops both,
    // as they were made for the format before it.
    if (index == currentFormat) return;
    currentFormat = index;
    currentMapping = -1;
    design = ExperimentDesign();
    designFilePath.clear();
}

void ImportWizardState::SelectMapping(int index) {
    if (index == currentMapping) return;
    currentMapping = index;
    design = ExperimentDesign();
    designFilePath.clear();
}

bool ImportWizardState::LoadDesignFile(const std::string& path, std::string* message) {
    if (path.empty()) {
        if (message) *message = "Please select an experiment file.";
        return false;
    }
    std::ifstream probe(path);
    std::error_code ec;
    // The check for a regular file is needed as well, because on some platforms a folder can be
    // opened as a stream.
    if (!probe || !std::filesystem::is_regular_file(path, ec)) {
        if (message) *message = "Cannot open experiment file.";
        return false;
    }
    probe.close();
    // Read into a local object, so a file that fails leaves the current design and its path as
    // they were.
    ExperimentDesign read;
    std::string error;
    if (!ReadExperimentFile(path, read, &error)) {
        if (message) *message = error;
        return false;
    }
    const std::string folder = FileFolder(path);
    // Changes the working directory of the whole process, so relative paths used afterwards start
    // at the design's folder. A failure is ignored.
    if (!folder.empty()) std::filesystem::current_path(folder, ec);
    design = std::move(read);
    // The wizard's selections replace the names that came from the file; with nothing selected,
    // the file's own names stay.
    if (const Mapping* mapping = CurrentMapping()) design.Mapping = mapping->Name;
    if (currentFormat >= 0 && static_cast<std::size_t>(currentFormat) < formats.size())
        design.Format = formats[static_cast<std::size_t>(currentFormat)].Name;
    designFilePath = path;
    return true;
}

bool ImportWizardState::Applies(ImportWizardPage page) const {
    const Format& format = CurrentFormat();
    // The pages for format, mapping and experiment file belong to these two kinds; a merged file
    // skips them and goes by its own page and the file page.
    const bool kind23 = kind == kFilePerArray || kind == kOtherSource;
    switch (page) {
    case ImportWizardPage::Welcome: return startedAtStartup;
    case ImportWizardPage::Type: return true;
    case ImportWizardPage::Merged: return kind == kMergedFile;
    case ImportWizardPage::Format: return kind23;
    case ImportWizardPage::Mapping: return kind23 && format.NeedsMapping();
    case ImportWizardPage::Experiment:
        // A database source with one file per array passes the first two tests but has no
        // experiment file page.
        return kind23 && format.ReadsFilePerArray() && format.Source != SourceKind::Database;
    case ImportWizardPage::File: return kind == kMergedFile || (kind23 && format.ReadsSingleFile());
    case ImportWizardPage::Calculation: return false;
    }
    return false;
}

void DesignFromArrayFiles(ExperimentDesign& design, const std::vector<std::string>& files,
                          const std::string& mappingName, const std::string& formatText) {
    design = ExperimentDesign();
    design.Name = "Experiment";
    design.Mapping = mappingName;
    design.Format = formatText;
    if (!files.empty()) design.DataDir = FileFolder(files.front());
    design.Descriptions.reserve(4);
    // Both columns get the same entries in the same order, so entry i of each stands for the same
    // array.
    ExperimentDescript data;
    data.Name = "Data";
    data.Type = ExperimentColumnType::Quantitation;
    ExperimentDescript id;
    id.Name = "ID";
    id.Type = ExperimentColumnType::Id;
    for (const std::string& file : files) {
        // The file as chosen: the engine adds the format's extension only to names that have none.
        data.Contents.push_back(FileTitle(file));
        id.Contents.push_back(FileTitle(file));
    }
    design.Descriptions.push_back(std::move(data));
    design.Descriptions.push_back(std::move(id));
}

bool ReadSampleInformation(const std::filesystem::path& file, ExperimentDesign& design, std::string* message) {
    const std::string name = file.string();
    std::string extension = FileExtension(name);
    // The extension is put in upper case first, so "csv" and "CSV" both choose the comma; any
    // other extension means tabs.
    for (char& c : extension)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    const char separator = extension == "CSV" ? ',' : '\t';
    // Read as the import reads its files: any line ends, a byte-order mark or Unicode text.
    TextLineReader reader;
    if (!reader.Open(file)) {
        if (message) *message = "Cannot open the file " + name + ".";
        return false;
    }
    std::vector<std::string> fields;
    std::size_t samples = 0;
    bool first = true;
    // The loop tests at its end because the first line is already there after Open.
    do {
        const std::string& line = reader.Line();
        // Returning here leaves the columns and samples read so far in `design`; the caller must
        // not use it as a complete result.
        if (line.size() > kMaxPreviewLineLength) {
            if (message) *message = kWrongFileType;
            return false;
        }
        // A line of fewer than three characters, such as a blank one, ends the table, and whatever
        // follows is not read. A file that starts with one gives success without columns.
        if (line.size() < 3) break;
        SplitQuotedFields(line, fields, separator);
        // The first line names the columns, which are added behind any the design already has.
        // `continue` still runs the loop's condition, so the next line is read.
        if (first) {
            for (const std::string& field : fields) {
                ExperimentDescript column;
                column.Name = field;
                design.Descriptions.push_back(std::move(column));
            }
            first = false;
            continue;
        }
        while (fields.size() > design.Descriptions.size()) {
            ExperimentDescript column;
            column.Name = "No Name";
            design.Descriptions.push_back(std::move(column));
        }
        ++samples;
        // Every column holds one entry per sample, so a short line or a late column cannot shift them.
        for (std::size_t i = 0; i < design.Descriptions.size(); ++i) {
            auto& contents = design.Descriptions[i].Contents;
            // Fills a column that appeared late: one first seen with sample 3 gets two empty
            // entries before its own. For the others the size already fits.
            contents.resize(samples - 1);
            contents.push_back(i < fields.size() ? fields[i] : std::string());
        }
    } while (reader.NextLine());
    return true;
}

} // namespace import
