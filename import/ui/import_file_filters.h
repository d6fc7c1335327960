// The file-dialog filters of the import windows: each "description|pattern|"; a dialog's list is its
// filters followed by the separator.
#pragma once

#include <initializer_list>
#include <string>

namespace import_filters {

inline constexpr const char* kSeparator = "|";
inline constexpr const char* kExperimentalSetup = "Experimental Setup Files (*.XPS)|*.XPS|";
inline constexpr const char* kAllFiles = "All (*.*)|*.*|";
inline constexpr const char* kTabText = "Tab Delimited Text Files (*.TXT)|*.TXT|";
inline constexpr const char* kCsv = "Comma Separated Values (*.CSV)|*.CSV|";
// The endings of tables as archives and programs write them, then each alone.
inline constexpr const char* kDataTables = "Data Tables (*.TXT;*.TSV;*.CSV;*.SOFT)|*.TXT;*.TSV;*.CSV;*.SOFT|";
inline constexpr const char* kTsv = "Tab Separated Values (*.TSV)|*.TSV|";
inline constexpr const char* kSoft = "Archive Data Sets (*.SOFT)|*.SOFT|";
inline constexpr const char* kScript = "Tarvex Script Files (*.TQS)|*.TQS|";

inline std::string List(std::initializer_list<const char*> parts) {
    std::string list;
    for (const char* part : parts)
        list.append(part);
    list.append(kSeparator);
    return list;
}

// "Scanner files (*.ext)|*.ext|" for a format whose extension is neither empty nor TXT; empty otherwise.
std::string ScannerFilter(const std::string& extension);

} // namespace import_filters
