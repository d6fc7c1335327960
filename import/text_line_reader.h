// Text sources of an import: a whole file in memory served line by line, and the field splitters.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class ProgressLink;

namespace import {

// A field that begins with a double quote runs to its closing quote when that quote ends the field (a
// separator or the end of the line follows; doubled quotes inside do not close it), so separators inside
// quotes stay part of the field. Any other field runs to the next separator.

// Reads a file once and serves repeated opens of the same path from memory. Lines end in LF, CR LF or CR,
// alone or mixed; the text is read as every text file from outside (outside_text.h): in the encoding its
// byte-order mark names, else UTF-8 when all of it is, else ISO-8859-1.
class TextLineReader {
public:
    // Takes the first line. An empty path, or a file that does not open, gives false and no lines; the
    // path of the content held restarts at the first line without reading the file again.
    // Only a regular file is read (a device such as /dev/zero never ends); with a progress link, reading
    // stops when the calculation is stopped, and gives false as well.
    bool Open(const std::filesystem::path& path);
    bool Open(const std::filesystem::path& path, const ProgressLink& progress);
    // The same from text in memory, under a name that later opens of the same name restart.
    void OpenText(std::string content, const std::filesystem::path& name = {});

    // Back to the first line of what is held.
    void Rewind() { Start(); }
    // Takes the next line into Line(); false (and an empty line) when none is left.
    bool NextLine();
    bool HasMore() const { return next_ != std::string::npos; }

    const std::string& Line() const { return line_; }
    const std::filesystem::path& Path() const { return path_; }

    // Cuts the current line into fields, viewing into it: an empty line gives none, a separator at the
    // very end starts no further field, and a field of two or more characters enclosed in double quotes
    // loses them.
    void SplitLine(char separator);
    const std::vector<std::string_view>& Fields() const { return fields_; }

private:
    void Start();

    std::string content_;
    std::filesystem::path path_;
    std::string line_;
    std::size_t next_ = std::string::npos;
    std::vector<std::string_view> fields_;
};

// Splits at every separator outside quoted fields: n separators give n+1 fields, empty ones included (an
// empty line gives one empty field). Quotes stay. The strings of `fields` are reused from line to line.
void SplitFields(std::string_view line, std::vector<std::string>& fields, char separator);

// As SplitFields after stripping enclosing quotes from the whole line, then from every field.
void SplitQuotedFields(std::string_view line, std::vector<std::string>& fields, char separator);
// The same into views of the line.
void SplitQuotedViews(std::string_view line, std::vector<std::string_view>& fields, char separator);
// The number of fields SplitQuotedViews gives, without cutting the line.
std::size_t CountFields(std::string_view line, char separator);

// Removes the first and last character when s has two or more, begins and ends with the quote, and holds
// no quote in between; otherwise s stays as it is.
void StripQuotes(std::string& s, char quote);
std::string_view StripQuotes(std::string_view s, char quote);

} // namespace import
