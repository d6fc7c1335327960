// Tests of the name a person or a script makes: what shows nothing is no name, and is not kept around one.
#include <gtest/gtest.h>

#include <string>

#include "foundation/visible_name.h"

namespace {

TEST(VisibleNameTest, WhatShowsNothingIsNoNameAndIsNotKeptAroundOne) {
    const struct {
        const char* what;
        std::string text;
        std::string kept;
    } cases[] = {
        {"empty", "", ""},
        {"blanks and line ends", " \t\r\n\v\f", ""},
        {"a no-break space", "\xC2\xA0", ""},
        {"a zero-width space", "\xE2\x80\x8B", ""},
        {"a byte-order mark", "\xEF\xBB\xBF", ""},
        {"an ideographic space", "\xE3\x80\x80", ""},
        {"a next line", "\xC2\x85", ""},
        {"direction marks and isolates", "\xE2\x80\x8E\xE2\x80\x8F\xE2\x81\xA6\xE2\x81\xA9", ""},
        {"a soft hyphen and a word joiner", "\xC2\xAD\xE2\x81\xA0", ""},
        {"a tag alone", "\xF3\xA0\x80\xA1", ""},
        {"a name between them", "\xC2\xA0\xE2\x80\x8B e2\xEF\xBB\xBF\xE2\x80\x8B ", "e2"},
        {"what does not show inside a name stays",
         "a\xC2\xA0"
         "b\xE2\x80\x8D"
         "c",
         "a\xC2\xA0"
         "b\xE2\x80\x8D"
         "c"},
        // The tags after a flag spell the region it stands for.
        {"a flag's tags", "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xBF\xE2\x80\x8B",
         "\xF0\x9F\x8F\xB4\xF3\xA0\x81\xA7\xF3\xA0\x81\xA2\xF3\xA0\x81\xBF"},
        // A number sign is drawn over the digits after it, and alone too.
        {"an Arabic number sign", "\xD8\x80", "\xD8\x80"},
        {"letters of other scripts", "\xCE\xB1\xE4\xB8\xAD", "\xCE\xB1\xE4\xB8\xAD"},
        {"bytes that are no UTF-8 show", "\xC2", "\xC2"},
        {"a cut sequence shows", " \xE2\x80", "\xE2\x80"},
        {"an overlong space shows", "\xC0\xA0", "\xC0\xA0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(VisibleName(c.text), c.kept);
    }
}

// The table's edges: the first and last character of each kind, and their neighbours that show.
TEST(VisibleNameTest, TheInvisibleCharactersAreUnicodesWhiteSpaceAndFormatCharacters) {
    for (char32_t c :
         {0x09u,   0x0Du,    0x20u,    0x85u,    0xA0u,    0xADu,    0x61Cu,   0x1680u,  0x180Eu,  0x2000u,
          0x200Fu, 0x2028u,  0x202Fu,  0x205Fu,  0x2064u,  0x2066u,  0x206Fu,  0x3000u,  0xFEFFu,  0xFFF9u,
          0xFFFBu, 0x13430u, 0x1343Fu, 0x1BCA0u, 0x1BCA3u, 0x1D173u, 0x1D17Au, 0xE0001u, 0xE0020u, 0xE007Fu})
        EXPECT_TRUE(IsInvisibleCharacter(c)) << std::hex << static_cast<unsigned>(c);
    for (char32_t c : {0x08u,   0x0Eu,   0x21u,    0x1Cu,    0x84u,    0xA1u,    0x600u,   0x605u,  0x6DDu,
                       0x70Fu,  0x890u,  0x8E2u,   0x1681u,  0x2010u,  0x2027u,  0x2030u,  0x2065u, 0x2070u,
                       0x3001u, 0xFFFCu, 0x110BDu, 0x110CDu, 0x13440u, 0x1D17Bu, 0xE0002u, 0xE0080u})
        EXPECT_FALSE(IsInvisibleCharacter(c)) << std::hex << static_cast<unsigned>(c);
}

} // namespace
