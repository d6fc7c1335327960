// Colours as 0x00BBGGRR values, and the darkening and lightening helpers.
#pragma once

#include <cstdint>

// Red in the low byte, green in the next, blue in the third; the top byte is 0.
class ColorRef {
public:
    constexpr ColorRef() = default;
    constexpr ColorRef(std::uint8_t red, std::uint8_t green, std::uint8_t blue)
        : value_(red | (std::uint32_t{green} << 8) | (std::uint32_t{blue} << 16)) {}
    // The top byte is dropped, as a stored colour has none.
    static constexpr ColorRef FromValue(std::uint32_t value) {
        ColorRef c;
        c.value_ = value & 0x00FFFFFFu;
        return c;
    }

    constexpr std::uint32_t Value() const { return value_; }
    constexpr std::uint8_t Red() const { return static_cast<std::uint8_t>(value_); }
    constexpr std::uint8_t Green() const { return static_cast<std::uint8_t>(value_ >> 8); }
    constexpr std::uint8_t Blue() const { return static_cast<std::uint8_t>(value_ >> 16); }

    friend constexpr bool operator==(ColorRef a, ColorRef b) { return a.value_ == b.value_; }

private:
    std::uint32_t value_ = 0;
};

// Each channel becomes channel * factor, truncated (0 gives black, 1 the colour itself).
ColorRef ScaleColor(ColorRef color, double factor);
// Each channel c becomes 255 - factor * (255 - c), truncated (0 gives white, 1 the colour itself).
ColorRef FadeColor(ColorRef color, double factor);
