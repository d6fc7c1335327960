// Message texts: numbered placeholders "%1", "%2", ... filled in order, and the string-table loader.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

#include "foundation/string_stream.h"

class ArgString {
public:
    explicit ArgString(const char* source) : text(source ? source : "") {}
    explicit ArgString(std::string source) : text(std::move(source)) {}

    // Replaces the first "%<next>" not followed by a digit by the printed form of `value`.
    // Throws std::out_of_range when the text holds no such placeholder (next has advanced regardless).
    template <class T>
    ArgString& Arg(const T& value) {
        const std::size_t pos = FindNext();
        stringstr s;
        s << value;
        Replace(pos, s.Text());
        return *this;
    }

    const std::string& Text() const { return text; }

    std::string text;
    std::uint32_t next = 1;

private:
    // Position of the placeholder to fill and the needle length; advances next.
    std::size_t FindNext();
    void Replace(std::size_t pos, const std::string& with);
    std::size_t needleLength_ = 0;
};

// The text with each "%1" ... "%9" (not followed by a digit) filled from `values` in one pass: what a value
// holds, such as "%2" in a file name or "%3A" in an address, is shown as it stands and never filled again.
std::string FillArgs(std::string_view text, std::initializer_list<std::string_view> values);

// The string-table text under `id`; empty when the table has no such entry.
std::string LoadResString(std::uint32_t id);
