// Annotation files (TAF): tab-separated tables joined to the rows by their key, stored as row text fields.
#pragma once

#include <string>

#include "foundation/progress_link.h"
#include "session/table_info.h"

namespace import {

// Joins the file to the rows whose field keyField holds its key column's values (the column titled
// keyTitle); every other column becomes a row field, texts of one key joined by "|" without repeats.
// Without a key column the lines annotate the rows in order. A file that does not open adds nothing.
// False when the progress link stopped the reading.
bool ReadAnnotationFile(session::KTableInfo& rows, const std::string& file, const std::string& keyTitle,
                        int keyField, const ProgressLink& progress);

} // namespace import
