// The database-file source: one delimited file in long form, a record per measurement naming its gene and
// its array, the quantities beside them.
#pragma once

#include "import/engine/import_stage.h"
#include "import/experiment_design.h"
#include "import/format.h"
#include "import/mapping.h"

namespace import {

// Reads the design's Filename into the stage: rows and columns are the gene and array keys in order of
// first appearance, one layer per value column of the mapping. A later record of the same gene and array
// overwrites an earlier one.
void ReadDatabaseFile(ImportStage& stage, const Format& format, const Mapping* mapping,
                      const ExperimentDesign& design);

} // namespace import
