// Text sources of an import: a whole file in memory served line by line, and the field splitters.
#include "import/text_line_reader.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <system_error>

#include "foundation/outside_text.h"
#include "foundation/progress_link.h"
#include "foundation/regular_file.h"

namespace import {
namespace {

constexpr char kQuote = '"';

// Index of the separator that ends the field starting at pos, or the line's length.
std::size_t FieldEnd(std::string_view line, std::size_t pos, char separator) {
    const std::size_t n = line.size();
    if (pos < n && line[pos] == kQuote) {
        for (std::size_t i = pos + 1; i < n; ++i) {
            if (line[i] != kQuote) continue;
            if (i + 1 < n && line[i + 1] == kQuote) {
                ++i;
                continue;
            }
            if (i + 1 == n || line[i + 1] == separator) return i + 1;
            break;
        }
    }
    const std::size_t end = line.find(separator, pos);
    return end == std::string_view::npos ? n : end;
}

// One line end for all the ways files end their lines: CR LF and a lone CR (older Mac programs, or one
// line of a file mended by hand) become LF, alone or mixed in one file. The buffer keeps exactly the
// characters that remain.
void ToTextMode(std::string& text) {
    std::size_t out = 0;
    const std::size_t n = text.size();
    for (std::size_t in = 0; in < n; ++in) {
        if (text[in] != '\r') {
            text[out++] = text[in];
            continue;
        }
        if (in + 1 < n && text[in + 1] == '\n') continue;
        text[out++] = '\n';
    }
    text.resize(out);
}

bool ReadWholeFile(const std::filesystem::path& path, std::string& content, const ProgressLink& progress) {
    // Only a regular file, no more than its size: a device such as /dev/zero would never end.
    return ReadRegularFile(path, content, progress) == FileReadResult::ok;
}

} // namespace

bool TextLineReader::Open(const std::filesystem::path& path) {
    return Open(path, ProgressLink());
}

bool TextLineReader::Open(const std::filesystem::path& path, const ProgressLink& progress) {
    line_.clear();
    fields_.clear();
    next_ = std::string::npos;
    if (path.empty()) return false;
    if (path == path_) {
        Start();
        return true;
    }
    std::string content;
    if (!ReadWholeFile(path, content, progress)) {
        content_.clear();
        path_.clear();
        return false;
    }
    OpenText(std::move(content), path);
    return true;
}

void TextLineReader::OpenText(std::string content, const std::filesystem::path& name) {
    content_ = std::move(content);
    DecodeOutsideText(content_);
    ToTextMode(content_);
    path_ = name;
    Start();
}

void TextLineReader::Start() {
    next_ = 0;
    NextLine();
}

bool TextLineReader::NextLine() {
    fields_.clear();
    if (next_ == std::string::npos) {
        line_.clear();
        return false;
    }
    const std::size_t lf = content_.find('\n', next_);
    if (lf == std::string::npos) {
        line_.assign(content_, next_, std::string::npos);
        next_ = std::string::npos;
    } else {
        line_.assign(content_, next_, lf - next_);
        next_ = lf + 1;
        // A final line end closes the last line; it opens no empty one after it.
        if (next_ >= content_.size()) next_ = std::string::npos;
    }
    return true;
}

void TextLineReader::SplitLine(char separator) {
    fields_.clear();
    const std::string_view line = line_;
    const std::size_t n = line.size();
    std::size_t pos = 0;
    while (pos < n) {
        const std::size_t end = FieldEnd(line, pos, separator);
        std::string_view field = line.substr(pos, end - pos);
        if (field.size() >= 2 && field.front() == kQuote && field.back() == kQuote)
            field = field.substr(1, field.size() - 2);
        fields_.push_back(field);
        pos = end + 1;
    }
}

void SplitFields(std::string_view line, std::vector<std::string>& fields, char separator) {
    std::size_t count = 0;
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = FieldEnd(line, pos, separator);
        const std::string_view field = line.substr(pos, end - pos);
        if (count < fields.size())
            fields[count].assign(field);
        else
            fields.emplace_back(field);
        ++count;
        if (end >= line.size()) break;
        pos = end + 1;
    }
    fields.resize(count);
}

void SplitQuotedFields(std::string_view line, std::vector<std::string>& fields, char separator) {
    SplitFields(StripQuotes(line, kQuote), fields, separator);
    for (std::string& f : fields)
        StripQuotes(f, kQuote);
}

void SplitQuotedViews(std::string_view line, std::vector<std::string_view>& fields, char separator) {
    fields.clear();
    line = StripQuotes(line, kQuote);
    std::size_t pos = 0;
    for (;;) {
        const std::size_t end = FieldEnd(line, pos, separator);
        fields.push_back(StripQuotes(line.substr(pos, end - pos), kQuote));
        if (end >= line.size()) break;
        pos = end + 1;
    }
}

std::size_t CountFields(std::string_view line, char separator) {
    line = StripQuotes(line, kQuote);
    std::size_t count = 1;
    for (std::size_t pos = 0;; ++count) {
        const std::size_t end = FieldEnd(line, pos, separator);
        if (end >= line.size()) return count;
        pos = end + 1;
    }
}

std::string_view StripQuotes(std::string_view s, char quote) {
    if (s.size() < 2 || s.front() != quote || s.back() != quote) return s;
    const std::string_view inner = s.substr(1, s.size() - 2);
    return inner.find(quote) == std::string_view::npos ? inner : s;
}

void StripQuotes(std::string& s, char quote) {
    const std::string_view stripped = StripQuotes(std::string_view(s), quote);
    if (stripped.size() == s.size()) return;
    s.pop_back();
    s.erase(0, 1);
}

} // namespace import
