// Printing for reports: the report-mode test and the report forms of calls and functions.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <vector>

#include "script/core/expression.h"

namespace script {

class KFunction;

// A text format is attached to the stream for a report.
bool IsReportMode(std::ostream& os);
// Writes the call through the function's report template; false (nothing written) when it has none.
bool PrintCallReport(std::ostream& os, const KFunction& function, const std::vector<Expression>& arguments,
                     std::size_t holderCount);

} // namespace script
