// File names as the import stores them, cut by regular-expression search from the start of the text.
#include "import/file_names.h"

#include <boost/regex.hpp>

namespace import {
namespace {

// Stored names come from Windows with backslashes and from here with slashes; both separate folders.
const boost::regex& TitleExpression() {
    static const boost::regex e(R"((.*[\\/])?(.+)(\.[^.]*)?)");
    return e;
}
const boost::regex& ExtensionExpression() {
    static const boost::regex e(R"((.*[\\/])?.+\.([^.]*))");
    return e;
}
const boost::regex& FolderExpression() {
    static const boost::regex e(R"((.*)[\\/][^.]+\.?.*)");
    return e;
}

// The group of a search anchored at the start; empty when the search fails or the group did not take part.
bool SearchGroup(std::string_view text, const boost::regex& e, int group, std::string& out) {
    boost::match_results<std::string_view::const_iterator> m;
    if (!boost::regex_search(text.begin(), text.end(), m, e, boost::match_continuous)) return false;
    out = m[group].matched ? m[group].str() : std::string();
    return true;
}

bool SameUpperCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    const auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

} // namespace

std::string FileTitle(std::string_view path) {
    std::string title;
    if (!SearchGroup(path, TitleExpression(), 2, title)) return std::string(path);
    return title;
}

std::string FileExtension(std::string_view path) {
    std::string extension;
    SearchGroup(path, ExtensionExpression(), 2, extension);
    return extension;
}

std::string FileFolder(std::string_view path) {
    std::string folder;
    SearchGroup(path, FolderExpression(), 1, folder);
    return folder;
}

bool HasExtension(std::string_view path, std::string_view extension) {
    return SameUpperCase(FileExtension(path), extension);
}

bool HasDotExtension(std::string_view path, std::string_view extension) {
    const std::size_t dot = path.rfind('.');
    const std::string_view after = dot == std::string_view::npos ? std::string_view() : path.substr(dot + 1);
    return SameUpperCase(after, extension);
}

} // namespace import
