// Conversions between the program's UTF-8 text and the encodings of stored files.
#include "foundation/latin1_text.h"

void AppendUtf8(std::string& out, std::uint32_t cp) {
    // Surrogates are replaced too, because UTF-8 has no valid form for them; callers rely on this
    // for unpaired UTF-16 halves.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // U+20AC splits into 2, 02 and 2C and comes out as E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

std::string ShortenedUtf8(std::string_view text, std::size_t longest) {
    if (text.size() <= longest) return std::string(text);
    std::size_t cut = longest;
    // The byte at the cut is the first one dropped. While it is a continuation byte, the cut would
    // split a character, so it moves back to the lead byte: 61 C3 A9 cut at 2 keeps only 61. The
    // dots come on top of the limit.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    return std::string(text.substr(0, cut)) + "...";
}

void AppendUtf8FromUtf16(std::string& out, const std::uint16_t* units, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t u = units[i];
        if (u >= 0xD800 && u < 0xDC00 && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] < 0xE000) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            AppendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00u));
            ++i;
        } else {
            // AppendUtf8 turns a lone surrogate into U+FFFD.
            AppendUtf8(out, u);
        }
    }
}

// The caller must pass pos below text.size(). Every failure path advances by exactly one byte and
// returns that byte, so a loop over the text always moves on.
std::uint32_t NextCodePoint(std::string_view text, std::size_t& pos) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char b0 = byte(pos);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int extra = 0;
    // The smallest value that needs this sequence length; C0 80 decodes to 0, below 0x80, and is
    // refused as overlong.
    std::uint32_t cp = 0, least = 0;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1, cp = b0 & 0x1F, least = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2, cp = b0 & 0x0F, least = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3, cp = b0 & 0x07, least = 0x10000;
    } else {
        ++pos;
        return b0;
    }
    // The sequence's last byte would sit at pos + extra, so a sequence cut by the end of the text
    // falls back to its first byte.
    if (pos + static_cast<std::size_t>(extra) >= text.size()) {
        ++pos;
        return b0;
    }
    for (int i = 1; i <= extra; ++i) {
        const unsigned char b = byte(pos + static_cast<std::size_t>(i));
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return b0;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past the last plane are not UTF-8: keep the byte.
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return b0;
    }
    pos += static_cast<std::size_t>(extra) + 1;
    return cp;
}

std::uint32_t NextCodePoint(std::string_view text, std::size_t& pos, bool& loneByte) {
    const std::size_t start = pos;
    const std::uint32_t cp = NextCodePoint(text, pos);
    // A valid sequence for a value from 0x80 up takes at least two bytes, so a one-byte step marks
    // the fallback. C3 A9 and a bare E9 both return 0xE9, and only the step tells them apart.
    loneByte = cp >= 0x80 && pos - start == 1;
    return cp;
}

namespace {
constexpr std::uint32_t kLoneByteBase = 0xDC00;

void AppendHexByte(std::string& out, unsigned char byte) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0F]);
}

} // namespace

// Always two hex digits, so byte E9 becomes "&#xDCE9;", which AppendReferencedText turns back into
// E9.
void AppendLoneByteReference(std::string& out, unsigned char byte) {
    out += "&#xDC";
    AppendHexByte(out, byte);
    out.push_back(';');
}

// The literal digits spell kXmlByteEscapeBase without its last two, so the two must change
// together.
void AppendXmlByteEscape(std::string& out, unsigned char byte) {
    out += "&#x10FE";
    AppendHexByte(out, byte);
    out.push_back(';');
}

void AppendReferencedText(std::string& out, std::uint32_t cp) {
    // Tested before AppendUtf8, which would turn these surrogate values into U+FFFD. The range
    // starts at 0xDC80 because a lone byte is never ASCII.
    if (cp >= kLoneByteBase + 0x80 && cp <= kLoneByteBase + 0xFF)
        out.push_back(static_cast<char>(cp - kLoneByteBase));
    else
        AppendUtf8(out, cp);
}

void AppendUtf8FromLatin1(std::string& out, std::string_view latin1) {
    for (char c : latin1) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            out.push_back(c);
        } else {
            // The two top bits go into the lead byte and the other six into the second: E9 becomes
            // C3 A9.
            out.push_back(static_cast<char>(0xC0 | (b >> 6)));
            out.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
}

namespace {
void AppendDecimalReference(std::string& out, std::uint32_t cp) {
    out += "&#";
    out += std::to_string(cp);
    out.push_back(';');
}
} // namespace

void AppendLatin1FromUtf8(std::string& out, std::string_view utf8) {
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        const char c = utf8[pos];
        if (static_cast<unsigned char>(c) < 0x80) {
            ++pos;
            // Only the ampersand is replaced; the "#" follows on the next pass. The text "&#65;"
            // is stored as "&#38;#65;", so it is not read back as "A".
            if (c == '&' && pos < utf8.size() && utf8[pos] == '#')
                out += "&#38;";
            else
                out.push_back(c);
            continue;
        }
        bool loneByte = false;
        const std::uint32_t cp = NextCodePoint(utf8, pos, loneByte);
        // This test must come before the 0xFF one, since a lone byte also has a value up to 0xFF
        // and would be stored like the real character.
        if (loneByte)
            AppendLoneByteReference(out, static_cast<unsigned char>(cp));
        else if (cp <= 0xFF)
            out.push_back(static_cast<char>(cp));
        else
            AppendDecimalReference(out, cp);
    }
}

// On failure pos and codePoint keep their values, so the caller can treat the text as literal.
bool ParseCharReference(std::string_view text, std::size_t& pos, std::uint32_t& codePoint) {
    std::size_t i = pos;
    const bool hex = i < text.size() && (text[i] == 'x' || text[i] == 'X');
    if (hex) ++i;
    std::uint32_t value = 0;
    std::size_t digits = 0;
    // A ninth digit ends the loop and fails the check below. Eight hex digits just fill 32 bits,
    // so no accepted value has wrapped round.
    for (; i < text.size() && digits <= 8; ++i, ++digits) {
        const char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (hex && c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else if (hex && c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else
            break;
        value = value * (hex ? 16u : 10u) + static_cast<std::uint32_t>(d);
    }
    if (digits == 0 || digits > 8 || i >= text.size() || text[i] != ';' || value > 0x10FFFF) return false;
    codePoint = value;
    pos = i + 1;
    return true;
}

void AppendUtf8FromStoredLatin1(std::string& out, std::string_view latin1) {
    std::size_t pos = 0;
    while (pos < latin1.size()) {
        const char c = latin1[pos];
        if (c == '&' && pos + 1 < latin1.size() && latin1[pos + 1] == '#') {
            std::size_t after = pos + 2;
            std::uint32_t cp;
            if (ParseCharReference(latin1, after, cp)) {
                AppendReferencedText(out, cp);
                // Reading resumes behind the reference, and decoded output is never scanned again:
                // "&#38;#65;" gives "&" and then the plain text "#65;".
                pos = after;
                continue;
            }
        }
        // An ampersand that starts no valid reference also lands here and is kept as it is, with
        // the bytes after it read one by one.
        AppendUtf8FromLatin1(out, latin1.substr(pos, 1));
        ++pos;
    }
}
