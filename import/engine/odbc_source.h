// The ODBC database source: a table or query of a data source with one record per spot and array.
#pragma once

#include <string>
#include <vector>

#include "import/engine/import_stage.h"
#include "import/experiment_design.h"
#include "import/format.h"
#include "import/mapping.h"

namespace import {

// Reads the arrays the design lists from the format's Connection and Table into the stage. Column names
// enter the statements as quoted identifiers and the design's identifiers as bound parameters.
void ReadOdbcDatabase(ImportStage& stage, const Format& format, const Mapping* mapping,
                      const ExperimentDesign& design);

// What the statements select from: the table as named, or the query as a derived table under a fixed alias.
std::string OdbcSourceText(const Format& format);

// "SELECT [DISTINCT ]c1, c2 FROM source WHERE key IN (?, ...)" for the given number of identifiers, or
// "... WHERE key = ?" for one identifier looked up alone (in == false).
std::string OdbcSelect(const std::vector<std::string>& columns, bool distinct, const std::string& source,
                       const std::string& keyColumn, std::size_t identifiers, bool in);

} // namespace import
