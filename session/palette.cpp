// Palettes: lookups, control points, the interpolated tables and the five built-in formulas.
#include "session/palette.h"

#include <algorithm>
#include <cmath>

namespace session {

void PalettePoint::SetPosition(float p) {
    // The comparison is false for a NaN, which therefore becomes 0 like a negative position; 1.7
    // becomes 1.
    position = p >= 0.0f ? std::min(p, 1.0f) : 0.0f;
}

KPalette::KPalette() : KPalette(std::string()) {}

// A palette starts as a ramp from black to white. The two end points are the base the other
// methods rely on: neither RemovePoint nor SetPointPosition accepts them.
KPalette::KPalette(std::string name)
    : name_(std::move(name)), absentColour_(192, 192, 192), backgroundColour_(kWindowColour) {
    points_.emplace_back(0.0f, 0, 0, 0);
    points_.emplace_back(1.0f, 255, 255, 255);
    RebuildTables();
}

KPalette& KPalette::operator=(const KPalette& other) {
    if (this == &other) return *this;
    name_ = other.name_;
    points_ = other.points_;
    // The tables are copied rather than rebuilt, because after ApplyBuiltIn they hold a formula's
    // colours that the points do not describe.
    red_ = other.red_;
    green_ = other.green_;
    blue_ = other.blue_;
    absentColour_ = other.absentColour_;
    return *this;
}

std::size_t KPalette::EntryOf(float value) {
    // The product in single precision: 0.0005 gives exactly 0.5, which rounds to the even 0.
    const float scaled = value * 1000.0f;
    // Written so that a NaN also lands on entry 0. This test and the next keep the cast below
    // within range, as converting a float outside the integer's range is undefined.
    if (!(scaled > 0.0f)) return 0;
    if (scaled >= static_cast<float>(kTableSize - 1)) return kTableSize - 1;
    return static_cast<std::size_t>(std::nearbyint(scaled));
}

// Fades the table colour towards white: weight 1 gives the colour itself and 0 gives white. At
// weight 0.5 the base is 127, so a channel of 200 becomes 227. The weight must lie in 0 to 1,
// since the mask cuts to the low byte and does not clamp.
ColorRef KPalette::ColourAtFaded(float value, float weight) const {
    const std::size_t i = EntryOf(value);
    const int base = static_cast<int>((1.0f - weight) * 255.0f);
    const auto channel = [&](std::uint8_t c) {
        return static_cast<std::uint8_t>(static_cast<int>(static_cast<float>(base) + weight * c) & 0xFF);
    };
    return ColorRef(channel(red_[i]), channel(green_[i]), channel(blue_[i]));
}

// An index out of range answers 0, the same as a point at the very start, so callers cannot tell
// the two apart.
float KPalette::PointPosition(int i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= points_.size()) return 0.0f;
    return points_[static_cast<std::size_t>(i)].position;
}

ColorRef KPalette::PointColour(int i) const {
    if (i < 0 || static_cast<std::size_t>(i) >= points_.size()) return ColorRef(0, 0, 0);
    return points_[static_cast<std::size_t>(i)].Colour();
}

void KPalette::SetPointColour(int i, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    if (i < 0 || static_cast<std::size_t>(i) >= points_.size()) return;
    PalettePoint& p = points_[static_cast<std::size_t>(i)];
    p.red = r;
    p.green = g;
    p.blue = b;
    // Lookups read only the tables, so a changed point shows no effect until they are rebuilt.
    RebuildTables();
}

void KPalette::SetPointPosition(int i, float position) {
    // The first and last points do not move: with three points only index 1 passes, as 2 + 2
    // exceeds 3.
    if (i < 1 || static_cast<std::size_t>(i) + 2 > points_.size()) return;
    const std::size_t k = static_cast<std::size_t>(i);
    // The point keeps 0.05 away from both neighbours, which preserves their order: between 0.2 and
    // 0.5, a request for 0.1 gives 0.25 and one for 0.9 gives 0.45.
    float p = std::max(position, points_[k - 1].position + 0.05f);
    p = std::min(p, points_[k + 1].position - 0.05f);
    points_[k].SetPosition(p);
    RebuildTables();
}

void KPalette::AddPoint(const PalettePoint& point) {
    // Finds the first point not before the new one, which keeps the list sorted as RebuildTables
    // needs. A point at an equal position is recoloured instead of doubled.
    auto at = std::find_if(points_.begin(), points_.end(),
                           [&](const PalettePoint& p) { return !(p.position < point.position); });
    if (at != points_.end() && at->position == point.position) {
        at->red = point.red;
        at->green = point.green;
        at->blue = point.blue;
    } else {
        points_.insert(at, point);
    }
    RebuildTables();
}

void KPalette::SplitSegment(int i) {
    // The last point starts no segment and is refused. The channel sums below are computed as int,
    // so 255 + 255 does not overflow a byte.
    if (i < 0 || static_cast<std::size_t>(i) + 2 > points_.size()) return;
    const PalettePoint& a = points_[static_cast<std::size_t>(i)];
    const PalettePoint& b = points_[static_cast<std::size_t>(i) + 1];
    const PalettePoint middle(
        (a.position + b.position) / 2.0f, static_cast<std::uint8_t>((a.red + b.red) / 2),
        static_cast<std::uint8_t>((a.green + b.green) / 2), static_cast<std::uint8_t>((a.blue + b.blue) / 2));
    // The middle point is complete before the insertion, which may move the storage and leave the
    // references a and b dangling. It lies on the line between its neighbours, apart from dropped
    // halves, and the tables are left as they are.
    points_.insert(points_.begin() + i + 1, middle);
}

void KPalette::RemovePoint(int i) {
    if (i < 1 || static_cast<std::size_t>(i) + 2 > points_.size()) return;
    points_.erase(points_.begin() + i);
    RebuildTables();
}

// Each segment fills the entries from its start up to, but not including, its end, which belongs
// to the next segment. From black at 0 to white at 1, entry 500 has e = 0.5 and gets 127. Any
// colours from ApplyBuiltIn are replaced.
void KPalette::RebuildTables() {
    red_.fill(0);
    green_.fill(0);
    blue_.fill(0);
    for (std::size_t k = 0; k + 1 < points_.size(); ++k) {
        const PalettePoint& from = points_[k];
        const PalettePoint& to = points_[k + 1];
        const int a = static_cast<int>(std::floor(from.position * 1000.0f));
        int b = static_cast<int>(std::floor(to.position * 1000.0f));
        // Points closer than one entry still colour the entry they share.
        if (a == b) b = a + 1;
        const int span = b - a;
        for (int n = 0; n < span; ++n) {
            const int j = a + n;
            // Entries the table does not have are passed over, so widening a segment by one entry
            // cannot write outside it.
            if (j < 0 || j >= static_cast<int>(kTableSize)) continue;
            const float e = static_cast<float>(n) / static_cast<float>(span);
            const auto mix = [e](std::uint8_t c0, std::uint8_t c1) {
                return static_cast<std::uint8_t>((1.0f - e) * c0 + e * c1);
            };
            const std::size_t at = static_cast<std::size_t>(j);
            red_[at] = mix(from.red, to.red);
            green_[at] = mix(from.green, to.green);
            blue_[at] = mix(from.blue, to.blue);
        }
    }
}

// Five equal bands run from white through blue, green, yellow and red to black, with f the
// position inside the band. For x = 0.5, s is 2.5, so band 2 at f = 0.5 gives red 127, green 223
// and blue 0.
void RainbowColour(double x, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue) {
    x = std::clamp(x, 0.0, 1.0);
    const double s = 5.0 * x;
    const int k = static_cast<int>(std::floor(s));
    const double f = s - k;
    const auto byte = [](double v) { return static_cast<std::uint8_t>(static_cast<int>(v)); };
    switch (k) {
    case 0:
        red = byte(255 - 255 * f);
        green = byte(255 - 192 * f);
        blue = 255;
        break;
    case 1:
        red = 0;
        green = byte(63 + 128 * f);
        blue = byte(255 - 255 * f);
        break;
    case 2:
        red = byte(255 * f);
        green = byte(192 + 63 * f);
        blue = 0;
        break;
    case 3:
        red = 255;
        // The power holds green up at first: at f = 0.25 it is still 223, where a straight line
        // would give 191.
        green = byte(255 - 255 * std::pow(f, 1.5));
        blue = 0;
        break;
    case 4:
        red = byte(255 - 255 * f);
        green = 0;
        blue = 0;
        break;
    default:
        // Reached at x = 1, where k is 5: the channels keep what the caller put in them.
        break;
    }
}

namespace {

struct Rgb {
    std::uint8_t r, g, b;
};

Rgb GrayScale(int i) {
    const auto v = static_cast<std::uint8_t>(static_cast<int>(i * 0.255));
    return {v, v, v};
}

Rgb Rainbow(int i) {
    // Starts as black because RainbowColour writes nothing at x = 1; black is also where its last
    // band ends.
    Rgb c{0, 0, 0};
    RainbowColour(i * 0.001, c.r, c.g, c.b);
    return c;
}

// Runs from dark green (0, 128, 0) through yellow at the middle to dark red. The clip is 0 until e
// passes 0.5, so the main channel darkens only towards the ends.
Rgb GreenRed1(int i) {
    const float x = static_cast<float>(i * 0.001);
    const float d = 2.0f * x;
    const auto clip = [](double e) { return std::max(0, static_cast<int>((e - 0.5) * 255)); };
    if (x < 0.5f) {
        const double e = std::pow(1.0 - d, 0.75);
        return {static_cast<std::uint8_t>(static_cast<int>(255 - 255 * e)),
                static_cast<std::uint8_t>(255 - clip(e)), 0};
    }
    const double e = std::pow(d - 1.0, 0.75);
    return {static_cast<std::uint8_t>(255 - clip(e)),
            static_cast<std::uint8_t>(static_cast<int>(255 - 255 * e)), 0};
}

// Black in the middle, brightening to light green at the low end, (127, 255, 127) for i = 0, and
// to light red at the high end. Splitting at 0.5 keeps the base of the power from going negative,
// which would give a NaN.
Rgb GreenRed2(int i) {
    const float x = static_cast<float>(i) * 0.001f;
    const double exponent = 0.65f;
    const auto clip = [](double e) {
        return static_cast<std::uint8_t>(std::max(0, static_cast<int>((e - 0.5) * 255)));
    };
    if (x < 0.5f) {
        const double e = std::pow(static_cast<double>(1.0f - 2.0f * x), exponent);
        const std::uint8_t rb = clip(e);
        return {rb, static_cast<std::uint8_t>(static_cast<int>(255 * e)), rb};
    }
    const double e = std::pow(static_cast<double>(2.0f * x - 1.0f), exponent);
    const std::uint8_t gb = clip(e);
    return {static_cast<std::uint8_t>(static_cast<int>(255 * e)), gb, gb};
}

// Three ramps in turn fill red, green and blue, so black passes through red and yellow to near
// white. For i = 500, c is 382, giving (255, 126, 0).
Rgb Heat(int i) {
    const int c = static_cast<int>(std::floor(static_cast<float>(i) * 0.001f * 765.0f));
    if (c < 256) return {static_cast<std::uint8_t>(c), 0, 0};
    if (c < 512) return {255, static_cast<std::uint8_t>(c - 256), 0};
    return {255, 255, static_cast<std::uint8_t>(c - 512)};
}

struct BuiltInPalette {
    const char* name;
    ColorRef absent;
    ColorRef background;
    Rgb (*formula)(int);
};

// The order is fixed by ApplyBuiltIn, which takes entry type - 1: type 4 is "Green/Red (II)".
const BuiltInPalette kBuiltIns[] = {
    {"Gray scale", ColorRef(255, 128, 128), kWindowColour, GrayScale},
    {"Rainbow", ColorRef(130, 130, 130), kWindowColour, Rainbow},
    {"Green/Red (I)", ColorRef(130, 130, 130), kWindowColour, GreenRed1},
    {"Green/Red (II)", ColorRef(200, 200, 200), ColorRef(128, 128, 128), GreenRed2},
    {"Heat", ColorRef(130, 130, 130), ColorRef(128, 128, 128), Heat},
};

} // namespace

// An unknown type changes nothing. The formula fills the tables directly and leaves the control
// points alone, so a later edit that rebuilds the tables brings back the colours of the points.
void KPalette::ApplyBuiltIn(int type) {
    if (type < kGrayScale || type > kHeat) return;
    const BuiltInPalette& p = kBuiltIns[type - 1];
    name_ = p.name;
    absentColour_ = p.absent;
    backgroundColour_ = p.background;
    for (int i = 0; i < static_cast<int>(kTableSize); ++i) {
        const Rgb c = p.formula(i);
        const std::size_t at = static_cast<std::size_t>(i);
        red_[at] = c.r;
        green_[at] = c.g;
        blue_[at] = c.b;
    }
}

} // namespace session
