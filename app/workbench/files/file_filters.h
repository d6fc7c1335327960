// The file-dialog filters: each "description|pattern|"; a dialog's list is its filters followed by the
// separator, so that it ends with two bars.
#pragma once

#include <initializer_list>
#include <string>

namespace filters {

inline constexpr const char* kSeparator = "|";
inline constexpr const char* kExperimentalSetup = "Experimental Setup Files (*.XPS)|*.XPS|";
inline constexpr const char* kAnnotation = "Tarvex Annotation Files (*.TAF)|*.TAF|";
inline constexpr const char* kAllFiles = "All (*.*)|*.*|";
inline constexpr const char* kSession = "Tarvex Orbo Session (*.TVS)|*.TVS|";
inline constexpr const char* kScript = "Tarvex Script Files (*.TQS)|*.TQS|";
inline constexpr const char* kLinkedScript = "Selvira Script Files (*.SVS)|*.SVS|";
inline constexpr const char* kTabText = "Tab Delimited Text Files (*.TXT)|*.TXT|";
inline constexpr const char* kCsv = "Comma Separated Values (*.CSV)|*.CSV|";
inline constexpr const char* kModules = "Tarvex Orbo Extension Modules (*.MOD)|*.MOD|";
inline constexpr const char* kTemplate = "Tarvex Orbo Template (*.TPL)|*.TPL|";
inline constexpr const char* kClassification = "Classification File (*.CLS)|*.CLS|";
inline constexpr const char* kComparison = "Comparison files (*.CPR)|*.CPR|";
inline constexpr const char* kRichText = "Rich Text Format (*.RTF)|*.RTF|";
inline constexpr const char* kWebPage = "Webpage (*.HTML)|*.HTML|";

// A dialog's list: the filters in order, then the separator.
inline std::string List(std::initializer_list<const char*> parts) {
    std::string list;
    for (const char* part : parts) list.append(part);
    list.append(kSeparator);
    return list;
}

} // namespace filters
