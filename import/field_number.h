// Numbers in the text fields of a source, read in the C locale whatever the program's locale.
#pragma once

#include <string_view>

namespace import {

// True when the text, blanks around it allowed, is one decimal number that a float holds: "1.5", "-2e3",
// "+.5". Anything else is no number and leaves the value unchanged: text after the number ("1,5",
// "12abc"), words (including "inf" and "nan"), hexadecimal, and magnitudes beyond the float's range
// ("1e999"); a number too small for a float reads as the nearest one it holds.
bool ReadFieldFloat(std::string_view text, float& value);

// The same for a criterion's value text, where only blanks before the number are allowed: "2.5 " is a
// text to compare, not a number.
bool ReadWholeFloat(std::string_view text, float& value);

} // namespace import
