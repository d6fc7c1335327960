// Names as the program takes them: a name needs a character that shows.
#pragma once

#include <string>
#include <string_view>

// A character that shows nothing of its own: Unicode's white space (the property White_Space) and its format
// characters (general category Cf), but for the number signs that are drawn over the digits after them
// (Prepended_Concatenation_Mark).
bool IsInvisibleCharacter(char32_t c);

// The UTF-8 name as it is kept: without invisible characters around it, except tag characters after
// visible text (they complete the emoji before them). Empty when no character of the name shows. Bytes that
// are no UTF-8 count as visible characters.
std::string VisibleName(std::string_view text);
