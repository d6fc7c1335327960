// The time script functions: filling, reading, comparing, shifting and formatting TIME values, the clock
// and the times of files.
#pragma once

#include <string>

#include "foundation/ttm.h"
#include "script/core/function_table.h"

namespace script {

// "%.4d-%.2d-%.2d %.2d:%.2d:%.2d" of the calendar fields.
std::string TimeText(const quon::Ttm& t);
// The creation ("CREATE"), last access ("ACCESS") or last write ("CHANGE") time of a regular file, as local
// time; the word in any case (KError for any other word, before the file is looked at). False, with `t`
// unchanged, when the file cannot be reached. Where the file system keeps no creation time, the last write
// time stands for it.
bool FileTime(const std::string& file, const std::string& what, quon::Ttm& t);

void RegisterTimeFunctions(FunctionTable& table);

} // namespace script
