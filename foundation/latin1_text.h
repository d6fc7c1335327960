// Conversions between the program's UTF-8 text and the encodings of stored files: ISO-8859-1 with numeric
// character references, and UTF-16.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Appends the UTF-8 encoding of one code point (values above U+10FFFF become U+FFFD).
void AppendUtf8(std::string& out, std::uint32_t codePoint);

// UTF-16 code units as UTF-8; a surrogate that is not half of a pair becomes U+FFFD.
void AppendUtf8FromUtf16(std::string& out, const std::uint16_t* units, std::size_t count);

// Decodes one UTF-8 sequence at text[pos]; gives the code point and advances pos. A byte that starts no
// valid sequence is taken as the ISO-8859-1 character of the same value, so no byte is ever lost.
std::uint32_t NextCodePoint(std::string_view text, std::size_t& pos);
// The same, telling whether the byte at pos started no valid sequence (and is given as its own value).
std::uint32_t NextCodePoint(std::string_view text, std::size_t& pos, bool& loneByte);

// Texts are UTF-8, but a text can still hold bytes that are no part of valid UTF-8: one a script built
// from byte values, bytes read from a binary file or a database. Stored files keep such a byte as the
// reference "&#xDCnn;" (U+DC00 plus the byte), and reading gives the byte back, so the text returns as it
// was. A lone surrogate is no character, so no character is ever stored in that form.
void AppendLoneByteReference(std::string& out, unsigned char byte);
// Appends the program text that a decoded reference stands for: a lone byte as itself, a character as
// its UTF-8.
void AppendReferencedText(std::string& out, std::uint32_t codePoint);

// XML 1.0 can hold neither a C0 control other than tab, LF and CR, nor a lone surrogate, nor U+FFFE or
// U+FFFF, not even as a reference. The XML documents therefore store such a byte as the reference to the
// private-use character U+10FE00 plus the byte ("&#x10FE01;" for U+0001), and reading gives the byte back.
// The same goes for a byte that is no part of valid UTF-8, for each byte of U+FFFE and U+FFFF, and for each
// byte of a character of that private-use range itself, so that every text comes back as it was.
inline constexpr std::uint32_t kXmlByteEscapeBase = 0x10FE00;
void AppendXmlByteEscape(std::string& out, unsigned char byte);
// Whether a decoded reference of an XML document is such an escape; its byte is codePoint - base.
constexpr bool IsXmlByteEscape(std::uint32_t codePoint) {
    return codePoint >= kXmlByteEscapeBase && codePoint <= kXmlByteEscapeBase + 0xFF;
}

// The text cut to its first `longest` bytes, never inside a character, with "..." after the cut; a text
// that fits stays whole. For the start of a long text in a message.
std::string ShortenedUtf8(std::string_view text, std::size_t longest);

// ISO-8859-1 bytes as UTF-8.
void AppendUtf8FromLatin1(std::string& out, std::string_view latin1);

// UTF-8 as ISO-8859-1 for binary payload strings: characters above U+00FF become "&#N;", a lone byte
// its reference, and a literal "&#" is stored as "&#38;#" so that reading back is exact.
void AppendLatin1FromUtf8(std::string& out, std::string_view utf8);

// The reverse of AppendLatin1FromUtf8: ISO-8859-1 bytes to UTF-8, with "&#N;" and "&#xH;" decoded.
// Old files that never held references read as plain ISO-8859-1.
void AppendUtf8FromStoredLatin1(std::string& out, std::string_view latin1);

// Parses a numeric character reference body at text[pos] (just after "&#": digits or "x" hex, then ";").
// On success gives true, the code point, and pos past the ";".
bool ParseCharReference(std::string_view text, std::size_t& pos, std::uint32_t& codePoint);
