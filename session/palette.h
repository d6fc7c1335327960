// Colour palettes: a table of 1,000 colours for the numbers 0 to 1, made by a built-in formula or
// interpolated between control points, and the absent and background colours that go with it.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "foundation/color_ref.h"

namespace session {

struct PalettePoint {
    PalettePoint() = default;
    PalettePoint(float p, std::uint8_t r, std::uint8_t g, std::uint8_t b) : red(r), green(g), blue(b) {
        SetPosition(p);
    }
    // Clamped to [0, 1]; NaN becomes 0.
    void SetPosition(float p);
    float Position() const { return position; }
    ColorRef Colour() const { return ColorRef(red, green, blue); }

    float position = 0.0f;
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// Held through shared references by the palette lists and the views.
class KPalette {
public:
    static constexpr std::size_t kTableSize = 1000;
    // The built-in palettes, as ApplyBuiltIn numbers them.
    enum BuiltIn { kGrayScale = 1, kRainbow, kGreenRed1, kGreenRed2, kHeat };

    // Points (0, black) and (1, white), absent colour (192, 192, 192), background white (the window
    // colour), tables from the points.
    KPalette();
    explicit KPalette(std::string name);
    KPalette(const KPalette&) = default;
    // Takes the name, the points, the tables and the absent colour; the background colour stays.
    KPalette& operator=(const KPalette& other);

    // Entry round(value * 1000) (halfway to even), held to 0..999; NaN gives entry 0.
    ColorRef ColourAt(float value) const {
        const std::size_t i = EntryOf(value);
        return ColorRef(red_[i], green_[i], blue_[i]);
    }
    // The entry faded towards white: each channel is the low byte of trunc((1 - w) 255) + w channel.
    ColorRef ColourAtFaded(float value, float weight) const;
    static std::size_t EntryOf(float value);

    std::size_t PointCount() const { return points_.size(); }
    const std::vector<PalettePoint>& Points() const { return points_; }
    // 0 for an index out of range.
    float PointPosition(int i) const;
    // Black for an index out of range.
    ColorRef PointColour(int i) const;
    // Ignored out of range; rebuilds the tables.
    void SetPointColour(int i, std::uint8_t r, std::uint8_t g, std::uint8_t b);
    // Inner points only (1 <= i <= count - 2): kept 0.05 from both neighbours; rebuilds the tables.
    void SetPointPosition(int i, float position);
    // Recolours the first point at the same position, or inserts before the first one behind it; rebuilds
    // the tables.
    void AddPoint(const PalettePoint& point);
    // For 0 <= i <= count - 2: a point halfway between i and i + 1 with the channel means rounded down.
    // The tables are not rebuilt: the caller sets the new point's colour next.
    void SplitSegment(int i);
    // Inner points only; rebuilds the tables.
    void RemovePoint(int i);

    void RebuildTables();
    // Type 1 to 5: the name, the absent and background colours and the tables of the built-in palette of
    // index type - 1; the points stay. Other types do nothing.
    void ApplyBuiltIn(int type);

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    ColorRef AbsentColour() const { return absentColour_; }
    void SetAbsentColour(ColorRef c) { absentColour_ = c; }
    ColorRef BackgroundColour() const { return backgroundColour_; }
    void SetBackgroundColour(ColorRef c) { backgroundColour_ = c; }
    const std::array<std::uint8_t, kTableSize>& Red() const { return red_; }
    const std::array<std::uint8_t, kTableSize>& Green() const { return green_; }
    const std::array<std::uint8_t, kTableSize>& Blue() const { return blue_; }

private:
    std::string name_;
    std::vector<PalettePoint> points_;
    std::array<std::uint8_t, kTableSize> red_{};
    std::array<std::uint8_t, kTableSize> green_{};
    std::array<std::uint8_t, kTableSize> blue_{};
    ColorRef absentColour_;
    ColorRef backgroundColour_;
};

// The colour the rainbow palette gives for x (held to [0, 1]). At x = 1 the channels are left as they came.
void RainbowColour(double x, std::uint8_t& red, std::uint8_t& green, std::uint8_t& blue);

// The colour that stands for the system's window colour on this platform.
inline constexpr ColorRef kWindowColour{255, 255, 255};

} // namespace session
