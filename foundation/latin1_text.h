// Conversions between the program's UTF-8 text and the encodings of stored files: ISO-8859-1, and UTF-16 or
// UTF-32 text that says so in its byte-order mark.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Appends the UTF-8 encoding of one code point (values above U+10FFFF become U+FFFD).
void AppendUtf8(std::string& out, std::uint32_t codePoint);

// UTF-16 code units as UTF-8; a surrogate that is not half of a pair becomes U+FFFD.
void AppendUtf8FromUtf16(std::string& out, const std::uint16_t* units, std::size_t count);

// A file of UTF-16 or UTF-32 text, as spreadsheets and editors save "Unicode text", says so in its
// byte-order mark: `content` becomes the UTF-8 text it holds, without the mark. Without such a mark the
// bytes are the text and stay as they are (a UTF-8 mark too).
void DecodeUnicodeText(std::string& content);

// Decodes one UTF-8 sequence at text[pos]; gives the code point and advances pos. A byte that starts no
// valid sequence is taken as the ISO-8859-1 character of the same value, so no byte is ever lost.
std::uint32_t NextCodePoint(std::string_view text, std::size_t& pos);

// The text cut to its first `longest` bytes, never inside a character, with "..." after the cut; a text
// that fits stays whole. For the start of a long text in a message.
std::string ShortenedUtf8(std::string_view text, std::size_t longest);

// ISO-8859-1 bytes as UTF-8.
void AppendUtf8FromLatin1(std::string& out, std::string_view latin1);

// UTF-8 as ISO-8859-1 for binary payload strings: characters above U+00FF become "&#N;", and a literal
// "&#" is stored as "&#38;#" so that reading back is exact.
void AppendLatin1FromUtf8(std::string& out, std::string_view utf8);

// The reverse of AppendLatin1FromUtf8: ISO-8859-1 bytes to UTF-8, with "&#N;" and "&#xH;" decoded.
// Old files that never held references read as plain ISO-8859-1.
void AppendUtf8FromStoredLatin1(std::string& out, std::string_view latin1);

// Parses a numeric character reference body at text[pos] (just after "&#": digits or "x" hex, then ";").
// On success gives true, the code point, and pos past the ";".
bool ParseCharReference(std::string_view text, std::size_t& pos, std::uint32_t& codePoint);
