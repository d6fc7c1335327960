// Two passes over a merged file: one to size the session and name the layers, one to read texts and values.
#include "import/engine/merged_file_source.h"

#include <algorithm>
#include <charconv>

#include "import/field_number.h"
#include "import/text_line_reader.h"
#include "script/core/error.h"

namespace import {

namespace {

constexpr const char* kCannotOpen = "Could not open merged file.";
constexpr const char* kIncorrectFormat = "Merged file has incorrect format.";

std::string TextfieldName(std::size_t number) {
    return "Textfield " + std::to_string(number);
}

// The default layer names: one quantity is the expression matrix, several are numbered from 1.
std::string DefaultLayerName(int quantities, int q) {
    return quantities == 1 ? std::string("expressMatrix") : "expressMatrix_" + std::to_string(q + 1);
}

} // namespace

KElement ReadMeasurementField(std::string_view field) {
    // Plain decimal numbers, the bulk of every file, take the short road; whatever it does not read whole
    // (blanks, a plus sign, hexadecimal, trailing text) goes through the C library's reading.
    if (!field.empty() &&
        (field.front() == '-' || field.front() == '.' || (field.front() >= '0' && field.front() <= '9'))) {
        float v = 0.0f;
        const auto [end, ec] = std::from_chars(field.data(), field.data() + field.size(), v);
        if (ec == std::errc() && end == field.data() + field.size()) return KElement(v, 0.0f);
    }
    float value = 0.0f;
    if (ReadFieldFloat(field, value)) return KElement(value, 0.0f);
    return KElement::Absent();
}

void ReadMergedFile(ImportStage& stage, const Format& format, const ExperimentDesign& design) {
    const std::size_t leading = static_cast<std::size_t>(std::max(format.MergedFieldCounter, 0));
    const int quantities = std::max(format.CountQuant, 1);
    const int skipLine = std::max(format.SkipLine, 0);
    const int layerField = format.LayerField;
    const char separator = format.CSV ? ',' : '\t';

    stage.Status("Preparing session...");
    TextLineReader reader;
    if (!reader.Open(design.Filename)) throw ImportError(kCannotOpen);

    // Pass 1: count the lines that hold something, take the array count from the first data line and the
    // layer names from their line.
    std::vector<std::string> fields;
    int numbered = 0;
    long arrays = -1;
    std::vector<std::string> names;
    bool namedLine = false;
    do {
        if (!stage.KeepGoing()) return;
        const std::string& line = reader.Line();
        if (line.size() < kMinRecordLine) continue;
        const int n = numbered++;
        if (arrays < 0 && n >= skipLine && n != layerField) {
            SplitFields(line, fields, separator);
            arrays = fields.size() > leading ? static_cast<long>((fields.size() - leading) / quantities) : 0;
        }
        if (n == layerField) {
            SplitFields(line, fields, separator);
            // The quantities are named above the first array's group of them.
            names.clear();
            for (int q = 0; q < quantities; ++q) {
                const std::size_t at = leading + static_cast<std::size_t>(q);
                names.push_back(at < fields.size() ? fields[at] : std::string());
            }
            namedLine = true;
        }
    } while (reader.NextLine());

    const long rows = static_cast<long>(numbered) - skipLine;
    if (rows < 1 || arrays < 1) throw ImportError(kIncorrectFormat);
    if (!namedLine) names.assign(static_cast<std::size_t>(quantities), std::string());
    for (int q = 0; q < quantities; ++q)
        if (names[static_cast<std::size_t>(q)].empty())
            names[static_cast<std::size_t>(q)] = DefaultLayerName(quantities, q);

    stage.SizeSession(static_cast<std::uint32_t>(rows), static_cast<std::uint32_t>(arrays), nullptr);
    const std::string description = "Imported from merged file " + design.Filename;
    std::vector<LayerData*> layers;
    for (const std::string& name : names)
        layers.push_back(&stage.MakeLayer(name, description, std::string()).data);

    // Pass 2: the same lines by the same rule, now split with their quotes removed.
    KTableInfo& rowTable = stage.Table(true);
    KTableInfo& columnTable = stage.Table(false);
    const std::uint32_t rowCount = stage.Rows();
    const std::size_t columnCount = static_cast<std::size_t>(arrays);
    reader.Open(design.Filename);
    numbered = 0;
    int headerLines = 0;
    do {
        if (!stage.KeepGoing()) return;
        const std::string& line = reader.Line();
        if (line.size() < kMinRecordLine) continue;
        const int n = numbered++;
        SplitQuotedFields(line, fields, separator);
        if (n == 0) {
            while (static_cast<std::size_t>(rowTable.GetFieldCount()) < leading) {
                const std::size_t i = static_cast<std::size_t>(rowTable.GetFieldCount());
                rowTable.AddField(format.ReadGeneTitle && i < fields.size() ? fields[i]
                                                                            : TextfieldName(i + 1));
            }
        }
        if (n == layerField) continue;
        if (n < skipLine) {
            // Header lines fill column fields in their order; the layer-name line takes no field.
            const int field = headerLines++;
            if (field >= columnTable.GetFieldCount())
                columnTable.AddField(format.ReadArrayTitle && !fields.empty()
                                         ? fields[0]
                                         : TextfieldName(static_cast<std::size_t>(n) + 1));
            for (std::size_t j = 0; j < columnCount; ++j) {
                const std::size_t at = leading + j * static_cast<std::size_t>(quantities);
                if (at < fields.size()) columnTable.SetValue(field, j, fields[at]);
            }
            continue;
        }
        const std::uint32_t r = static_cast<std::uint32_t>(n - skipLine);
        if (r >= rowCount) break;
        for (std::size_t i = 0; i < leading && i < fields.size(); ++i)
            rowTable.SetValue(static_cast<int>(i), r, fields[i]);
        for (int q = 0; q < quantities; ++q) {
            KElement* cells = &layers[static_cast<std::size_t>(q)]->At(r, 0);
            for (std::size_t j = 0; j < columnCount; ++j) {
                const std::size_t at =
                    leading + static_cast<std::size_t>(q) + j * static_cast<std::size_t>(quantities);
                cells[j] = at < fields.size() ? ReadMeasurementField(fields[at]) : KElement::Absent();
            }
        }
    } while (reader.NextLine());
}

} // namespace import
