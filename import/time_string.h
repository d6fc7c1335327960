// Time texts of experiment designs: "[123d] 11:11[:11]" or "[123d] [11h][11m][11s]" as seconds.
#pragma once

#include <string_view>

namespace import {

// Seconds, or -1 when the text is in neither form (or too large for an int). An empty text is 0.
int ParseTimeString(std::string_view text);

} // namespace import
