// Numbers in the text fields of a source, read as the C library reads "%f", whatever the program's locale.
#pragma once

#include <string_view>

namespace import {

// Leading white space, then the longest prefix that is a number ("12abc" reads 12). False when there is
// none; the value is then unchanged.
bool ReadFieldFloat(std::string_view text, float& value);

// True only when the whole text after leading white space is one number.
bool ReadWholeFloat(std::string_view text, float& value);

} // namespace import
