// Default colours: the fixed colours, the hue ramps stepped through six tones, the colour ramps, the error
// boxes and the string conversions.
#include "session/default_colours.h"

#include <algorithm>
#include <cmath>

#include "foundation/message_box.h"
#include "foundation/question.h"
#include "session/default_colour_position.h"

namespace session {

namespace {

// Colours 0 to 10 of the cycle, as red, green and blue.
constexpr std::uint8_t kFixed[11][3] = {
    {0, 255, 0},   {255, 0, 0},   {128, 128, 255}, {255, 255, 0},   {0, 255, 255},   {0, 128, 128},
    {230, 128, 0}, {128, 0, 128}, {128, 192, 0},   {220, 220, 220}, {100, 100, 100},
};

// Per hue row and channel (red, green, blue): c0 and c1 of c0 + t * c1.
constexpr double kHueRows[6][3][2] = {
    {{1, 0}, {0, 1}, {0, 0}},  {{1, -1}, {1, 0}, {0, 0}}, {{0, 0}, {1, 0}, {0, 1}},
    {{0, 0}, {1, -1}, {1, 0}}, {{0, 1}, {0, 0}, {1, 0}},  {{1, 0}, {0, 0.3}, {0, 0.3}},
};

// Share of the pure hue and brightness.
constexpr double kTones[6][2] = {{0.3, 1.0}, {1.0, 1.0}, {1.0, 0.7}, {0.6, 1.0}, {0.3, 0.7}, {1.0, 0.4}};

// The ramps take indices 11 to 82, which is 72 colours: six hue rows of twelve steps. Changing the
// size of either table means changing these limits and the cycle length too.
constexpr unsigned kFirstRampIndex = 11;
constexpr unsigned kLastRampIndex = 82;

// Truncates instead of rounding: 0.7 gives 178.
std::uint8_t Channel(double unit) {
    return static_cast<std::uint8_t>(std::clamp(static_cast<int>(255.0 * unit), 0, 255));
}

} // namespace

unsigned DefaultColourCount() {
    return kDefaultColourCount;
}

// Index 11 gives j = 0: pure red (1, 0, 0) with tone (0.3, 1.0) becomes (255, 178, 178). Index 12
// gives t = 1/12 and the full tone, so (255, 21, 0).
ColorRef GetDefaultColour(unsigned i) {
    i %= kDefaultColourCount;
    if (i < kFirstRampIndex) return ColorRef(kFixed[i][0], kFixed[i][1], kFixed[i][2]);
    // The cycle closes with a light grey that none of the ramps gives.
    if (i > kLastRampIndex) return ColorRef(192, 192, 192);
    // j / 12 picks the hue row and j % 12 the step within it, while j % 6 picks the tone, so
    // neighbouring indices differ in tone as well as in hue.
    const unsigned j = i - kFirstRampIndex;
    const double t = static_cast<double>(j % 12) / 12.0;
    const auto& row = kHueRows[j / 12];
    double c[3];
    for (int k = 0; k < 3; ++k)
        c[k] = row[k][0] + t * row[k][1];
    const double a = kTones[j % 6][0];
    const double b = kTones[j % 6][1];
    // Mixing towards the largest channel pales the colour without dimming it: that channel keeps
    // its value and the others rise to meet it, then b scales all three.
    const double m = std::max({c[0], c[1], c[2]});
    for (double& v : c)
        v = b * (m * (1.0 - a) + v * a);
    return ColorRef(Channel(c[0]), Channel(c[1]), Channel(c[2]));
}

ColorRef GetDefaultColourDark(unsigned i) {
    const ColorRef c = GetDefaultColour(i);
    // The product is computed as int, so 255 * 2 does not overflow the byte; 255 gives 170.
    const auto third = [](std::uint8_t v) { return static_cast<std::uint8_t>(v * 2 / 3); };
    return ColorRef(third(c.Red()), third(c.Green()), third(c.Blue()));
}

// The position is read and stored in two separate steps, which is why calls must stay on one
// thread.
unsigned NextDefaultColourIndex() {
    const int stored = DefaultColourPosition();
    const int count = static_cast<int>(kDefaultColourCount);
    // A position loaded from a file may lie outside the cycle.
    const int position = ((stored % count) + count) % count;
    SetDefaultColourPosition((position + 1) % count);
    return static_cast<unsigned>(position);
}

ColorRef RampColour(double x) {
    // Three stretches of 256 steps. NaN is taken out first because clamp would pass it on to the
    // integer conversion. Below 0 counts as 0, and 1 is held at 767, which gives pure red.
    const int a = std::isnan(x) ? 0 : static_cast<int>(std::clamp(768.0 * x, 0.0, 767.0));
    if (a < 256) return ColorRef(0, static_cast<std::uint8_t>(150 + static_cast<int>(0.41015625 * a)), 0);
    if (a < 512) return ColorRef(static_cast<std::uint8_t>(a - 256), 255, 0);
    return ColorRef(255, static_cast<std::uint8_t>(255 - (a - 512)), 0);
}

// Red and green run from 0 to 255 while blue runs from 85 to 255, so x = 0 gives (0, 0, 85) and x
// = 1 white. NaN and infinities count as 0 in each channel.
ColorRef BlueRampColour(double x) {
    // Each channel keeps its low byte, so values beyond [0, 1] wrap as the stored colours always did.
    const auto low = [](double v) {
        return static_cast<std::uint8_t>(static_cast<long long>(std::isfinite(v) ? v : 0.0) & 0xFF);
    };
    const std::uint8_t v = low(255.0 * x);
    return ColorRef(v, v, low(170.0 * x + 85.0));
}

ColorRef GreyRampColour(double x) {
    const std::uint8_t v = Channel(std::isnan(x) ? 0.0 : x);
    return ColorRef(v, v, v);
}

void ShowErrorBox(const std::exception& error) {
    Questions().Ask(error.what(), message_box::Ok | message_box::IconWarning | message_box::TopMost);
}

void ShowUnknownErrorBox() {
    Questions().Ask("Unknown exception occurred!", message_box::Ok | message_box::IconWarning | message_box::TopMost);
}

std::string ToNarrowString(std::wstring_view wide) {
    std::string out;
    out.reserve(wide.size());
    for (wchar_t w : wide) {
        auto c = static_cast<std::uint32_t>(w);
        if (c == 0) continue;
        // Surrogates and values above the Unicode range have no UTF-8 form, so the replacement
        // character is written for them.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // The lead byte carries the high bits and each following byte six more: U+00E9 becomes
            // C3 A9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

void AssignWideString(std::wstring& wide, std::string_view narrow) {
    wide.clear();
    wide.reserve(narrow.size());
    std::size_t i = 0;
    while (i < narrow.size()) {
        const auto b = static_cast<unsigned char>(narrow[i]);
        // Stays the replacement character for a byte that cannot start a sequence, such as a stray
        // continuation byte.
        std::uint32_t c = 0xFFFD;
        std::size_t length = 1;
        std::size_t more = 0;
        std::uint32_t minimum = 0;
        if (b < 0x80) {
            c = b;
        } else if ((b & 0xE0) == 0xC0) {
            more = 1, minimum = 0x80, c = b & 0x1F;
        } else if ((b & 0xF0) == 0xE0) {
            more = 2, minimum = 0x800, c = b & 0x0F;
        } else if ((b & 0xF8) == 0xF0) {
            more = 3, minimum = 0x10000, c = b & 0x07;
        }
        if (more > 0) {
            // i + more is the index of the last byte needed, so a sequence cut off by the end of
            // the text is refused before it is read.
            bool good = i + more < narrow.size();
            for (std::size_t k = 1; good && k <= more; ++k) {
                const auto n = static_cast<unsigned char>(narrow[i + k]);
                if ((n & 0xC0) != 0x80) good = false;
                c = (c << 6) | (n & 0x3F);
            }
            // The minimum refuses overlong forms. C0 80 would decode to 0, below 0x80, so it
            // fails; length stays 1 and reading resumes at 80, giving two replacement characters
            // in all.
            if (good && c >= minimum && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF)) {
                length = more + 1;
            } else {
                c = 0xFFFD;
            }
        }
        if (c != 0) wide.push_back(static_cast<wchar_t>(c));
        i += length;
    }
}

} // namespace session
