// The cycle of default colours that new groups, profiles and curves take, the three colour ramps, the
// error boxes shared by the views, and the conversions between wide and narrow strings.
#pragma once

#include <exception>
#include <string>
#include <string_view>

#include "foundation/color_ref.h"

namespace session {

// The length of the cycle: eleven fixed colours, six hue ramps of twelve steps, and one closing grey.
inline constexpr unsigned kDefaultColourCount = 84;
unsigned DefaultColourCount();

// Colour i of the cycle. Indices from 84 on wrap around to the start of the cycle.
ColorRef GetDefaultColour(unsigned i);
// The same colour with every channel at two thirds (rounded down).
ColorRef GetDefaultColourDark(unsigned i);
// Gives the program-wide default-colour position and moves it on by one, back to 0 after 83. Used on the
// main thread only (the position itself is readable from any thread).
unsigned NextDefaultColourIndex();

// Dark green (0, 150, 0) over green and yellow to red, for x in [0, 1].
ColorRef RampColour(double x);
// Dark blue (0, 0, 85) to white.
ColorRef BlueRampColour(double x);
// Black to white.
ColorRef GreyRampColour(double x);

// The exception's text in a warning box.
void ShowErrorBox(const std::exception& error);
// "Unknown exception occurred!" in a warning box.
void ShowUnknownErrorBox();

// Wide strings hold code points (UTF-32 on Linux), narrow ones UTF-8, the program's encoding; a sequence
// that is no valid UTF-8 reads as U+FFFD. Both drop every NUL character.
std::string ToNarrowString(std::wstring_view wide);
void AssignWideString(std::wstring& wide, std::string_view narrow);

} // namespace session
