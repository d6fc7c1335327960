// Small uncompressed TIFF pictures made in memory, for the tests of the picture reader and its users.
#pragma once

#include <cstdint>
#include <vector>

namespace testing_support {

// A little-endian 8-bit RGB TIFF of w x h pixels in one strip.
inline std::vector<std::uint8_t> RgbTiff(int w, int h, const std::vector<std::uint8_t>& rgb) {
    std::vector<std::uint8_t> b = {'I', 'I', 42, 0, 8, 0, 0, 0};
    const auto put16 = [&](std::uint32_t v) { b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)}); };
    const auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back(std::uint8_t(v >> (8 * i)));
    };
    const std::uint32_t entries = 6, data = 8 + 2 + 12 * entries + 4;
    put16(entries);
    const auto entry = [&](std::uint16_t tag, std::uint32_t value) {
        put16(tag);
        put16(4);
        put32(1);
        put32(value);
    };
    entry(256, static_cast<std::uint32_t>(w));
    entry(257, static_cast<std::uint32_t>(h));
    entry(258, 8);
    entry(259, 1);
    entry(273, data);
    entry(277, 3);
    put32(0);
    b.insert(b.end(), rgb.begin(), rgb.end());
    return b;
}

} // namespace testing_support
