// The characters a name cannot consist of alone, and the name kept without them around it.
#include "foundation/visible_name.h"

#include <algorithm>
#include <iterator>

namespace {

struct Range {
    char32_t first, last;
};

// Unicode 15.1: White_Space, then general category Cf without Prepended_Concatenation_Mark (U+0600..0605,
// U+06DD, U+070F, U+0890..0891, U+08E2, U+110BD, U+110CD), in code point order.
constexpr Range kInvisible[] = {
    {0x0009, 0x000D},   {0x0020, 0x0020},   {0x0085, 0x0085},   {0x00A0, 0x00A0},   {0x00AD, 0x00AD},
    {0x061C, 0x061C},   {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},   {0x2028, 0x202F},
    {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},
    {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001}, {0xE0020, 0xE007F},
};

bool IsTag(char32_t c) {
    return c >= 0xE0020 && c <= 0xE007F;
}

// Stands for a byte that starts no UTF-8 character: it shows, as the replacement character does.
constexpr char32_t kNoCharacter = 0xFFFD;

// The character starting at text[at] and its length in bytes.
std::pair<char32_t, std::size_t> Decode(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 0;
    char32_t c = 0;
    if (lead < 0x80) return {lead, 1};
    if ((lead & 0xE0) == 0xC0) {
        length = 2;
        c = lead & 0x1F;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        c = lead & 0x0F;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        c = lead & 0x07;
    } else {
        return {kNoCharacter, 1};
    }
    if (at + length > text.size()) return {kNoCharacter, 1};
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return {kNoCharacter, 1};
        c = (c << 6) | (next & 0x3F);
    }
    // Overlong forms and surrogates are no characters.
    static constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (c < kLeast[length] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return {kNoCharacter, 1};
    return {c, length};
}

} // namespace

bool IsInvisibleCharacter(char32_t c) {
    const auto* it = std::upper_bound(std::begin(kInvisible), std::end(kInvisible), c,
                                      [](char32_t value, const Range& r) { return value < r.first; });
    return it != std::begin(kInvisible) && c <= std::prev(it)->last;
}

std::string VisibleName(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        const auto [c, length] = Decode(text, begin);
        if (!IsInvisibleCharacter(c)) break;
        begin += length;
    }
    // The end of the last character that stays: a visible one, or a tag after visible text.
    std::size_t end = begin;
    for (std::size_t at = begin; at < text.size();) {
        const auto [c, length] = Decode(text, at);
        at += length;
        if (!IsInvisibleCharacter(c) || IsTag(c)) end = at;
    }
    return std::string(text.substr(begin, end - begin));
}
