// The text-file source: one delimited file per array, all of one layout; rows from the first file (or an
// annotation file), columns from the design, layers and row fields through the mapping.
#pragma once

#include <string>
#include <vector>

#include "import/engine/import_stage.h"
#include "import/experiment_design.h"
#include "import/format.h"
#include "import/mapping.h"

namespace import {

// Reads every data file of the design into the stage. ImportError "Importing from a raw format requires a
// valid mapping." without a mapping; see the Failure texts of the source for the others. Each file's table
// starts at its own title row (the line that holds the format's key column titles) and ends at its end
// marker. Where the files have an id column (spot ID, else gene key), the n-th record of an id in a later
// file goes to the n-th record of that id in the first file, whatever the order; what finds none is told
// in the stage's notes, as are repeated gene keys without replicates (with their rows that later files
// left without a value) and a title row in files read without titles.
void ReadTextFiles(ImportStage& stage, const Format& format, const Mapping* mapping,
                   const ExperimentDesign& design);

// The path of a data file: the folder, a backslash unless the folder ends with one (both only when folder
// and entry are not empty), the entry, and the extension when asked for.
std::string DataFilePath(const std::string& folder, const std::string& entry, const std::string* extension);

// The column text fields (descriptions of type 0: a field named by the description, entry k for array k)
// and the array times (type 4) of the design.
void WriteDesignColumnFields(session::KTableInfo& columns, const ExperimentDesign& design);

// Whether a data line is a record, the same in every pass: at least three characters and at least
// max(2, titles - 5) fields, an empty last field after a separator at the line's end included.
bool IsTextRecord(std::size_t lineLength, std::size_t fieldCount, std::size_t titleCount);

} // namespace import
