// The merged-file source: a whole experiment in one delimited file, one line per gene, a group of
// quantities per array, header lines with per-array texts above the data.
#pragma once

#include <string_view>
#include <vector>

#include "import/engine/import_stage.h"
#include "import/experiment_design.h"
#include "import/format.h"
#include "import/table_shape.h"
#include "script/core/element.h"

namespace import {

// Lines shorter than this are neither headers nor data, in every pass of the text sources.
inline constexpr std::size_t kMinRecordLine = kShortestTableLine;

// Reads the design's Filename with the format's merged-file layout into the stage: sizes it, adds the
// leading fields as row fields and the header lines as column fields, and fills one layer per quantity.
// ImportError "Could not open merged file." or "Merged file has incorrect format.".
void ReadMergedFile(ImportStage& stage, const Format& format, const ExperimentDesign& design);

// A field as a measurement: (value, 0) when it starts with a number as "%f" reads it, else absent.
KElement ReadMeasurementField(std::string_view field);

} // namespace import
