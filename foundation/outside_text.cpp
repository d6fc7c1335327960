// How a text file that another program wrote becomes the program's UTF-8 text: one decision per file.
#include "foundation/outside_text.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include "foundation/latin1_text.h"

namespace {

using namespace std::string_view_literals;

constexpr std::size_t kBlock = 1 << 16;

struct Mark {
    TextEncoding encoding;
    std::size_t length;
};

// The byte-order mark at the start; UTF-32 first, since its little-endian mark begins with UTF-16's.
std::optional<Mark> MarkOf(std::string_view start) {
    if (start.starts_with("\xFF\xFE\0\0"sv)) return Mark{TextEncoding::utf32le, 4};
    if (start.starts_with("\0\0\xFE\xFF"sv)) return Mark{TextEncoding::utf32be, 4};
    if (start.starts_with("\xEF\xBB\xBF"sv)) return Mark{TextEncoding::utf8, 3};
    if (start.starts_with("\xFF\xFE"sv)) return Mark{TextEncoding::utf16le, 2};
    if (start.starts_with("\xFE\xFF"sv)) return Mark{TextEncoding::utf16be, 2};
    return std::nullopt;
}

unsigned Byte(std::string_view s, std::size_t i) {
    return static_cast<unsigned char>(s[i]);
}

// UTF-8 from `in`, a byte that starts no valid sequence taken as the ISO-8859-1 character of its value
// (`invalid` then becomes true). Without `last`, a sequence cut by the end of the block is left for the
// next one. Gives the number of bytes taken; `out` may be null for a check alone.
std::size_t DecodeUtf8(std::string_view in, bool last, std::string* out, bool& invalid) {
    const std::size_t n = in.size();
    std::size_t pos = 0;
    while (pos < n) {
        std::size_t run = pos;
        // Eight bytes at a time through the ASCII that most of a file is.
        constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
        for (std::uint64_t word; run + 8 <= n; run += 8) {
            std::memcpy(&word, in.data() + run, 8);
            if (word & kHighBits) break;
        }
        while (run < n && Byte(in, run) < 0x80)
            ++run;
        if (out) out->append(in.data() + pos, run - pos);
        pos = run;
        if (pos == n) break;
        const unsigned lead = Byte(in, pos);
        const std::size_t extra = (lead & 0xE0) == 0xC0   ? 1
                                  : (lead & 0xF0) == 0xE0 ? 2
                                  : (lead & 0xF8) == 0xF0 ? 3
                                                          : 0;
        if (!last && extra > 0 && pos + extra >= n) {
            bool cut = true;
            for (std::size_t i = pos + 1; i < n; ++i)
                cut = cut && (Byte(in, i) & 0xC0) == 0x80;
            if (cut) return pos;
        }
        const std::size_t start = pos;
        NextCodePoint(in, pos);
        if (pos - start == 1) {
            invalid = true;
            if (out) AppendUtf8(*out, lead);
        } else if (out) {
            out->append(in.data() + start, pos - start);
        }
    }
    return pos;
}

// Decodes what `raw` holds in the encoding and gives the number of bytes taken. At the `last` block a
// character cut short is dropped (UTF-16 and UTF-32) or read byte by byte (UTF-8).
std::size_t DecodeBlock(TextEncoding encoding, std::string_view raw, bool last, std::string& out) {
    switch (encoding) {
    case TextEncoding::utf8: {
        bool invalid = false;
        return DecodeUtf8(raw, last, &out, invalid);
    }
    case TextEncoding::latin1:
        AppendUtf8FromLatin1(out, raw);
        return raw.size();
    case TextEncoding::utf16le:
    case TextEncoding::utf16be: {
        const bool little = encoding == TextEncoding::utf16le;
        std::vector<std::uint16_t> units(raw.size() / 2);
        for (std::size_t k = 0; k < units.size(); ++k) {
            const unsigned a = Byte(raw, 2 * k), b = Byte(raw, 2 * k + 1);
            units[k] = static_cast<std::uint16_t>(little ? a | b << 8 : a << 8 | b);
        }
        // The first half of a surrogate pair waits for its second half in the next block.
        if (!last && !units.empty() && units.back() >= 0xD800 && units.back() < 0xDC00) units.pop_back();
        AppendUtf8FromUtf16(out, units.data(), units.size());
        return last ? raw.size() : 2 * units.size();
    }
    case TextEncoding::utf32le:
    case TextEncoding::utf32be: {
        const bool little = encoding == TextEncoding::utf32le;
        const std::size_t count = raw.size() / 4;
        for (std::size_t k = 0; k < count; ++k) {
            const std::size_t i = 4 * k;
            const std::uint32_t b0 = Byte(raw, i), b1 = Byte(raw, i + 1), b2 = Byte(raw, i + 2),
                                b3 = Byte(raw, i + 3);
            AppendUtf8(out, little ? b0 | b1 << 8 | b2 << 16 | b3 << 24 : b0 << 24 | b1 << 16 | b2 << 8 | b3);
        }
        return last ? raw.size() : 4 * count;
    }
    }
    return raw.size();
}

} // namespace

TextEncoding DecodeOutsideText(std::string& content) {
    const std::optional<Mark> mark = MarkOf(content);
    bool invalid = false;
    if (!mark) {
        DecodeUtf8(content, true, nullptr, invalid);
        if (!invalid) return TextEncoding::utf8;
    } else if (mark->encoding == TextEncoding::utf8) {
        DecodeUtf8(std::string_view(content).substr(mark->length), true, nullptr, invalid);
        if (!invalid) {
            content.erase(0, mark->length);
            return TextEncoding::utf8;
        }
    }
    const TextEncoding encoding = mark ? mark->encoding : TextEncoding::latin1;
    const std::string_view raw = std::string_view(content).substr(mark ? mark->length : 0);
    std::string text;
    text.reserve(encoding == TextEncoding::latin1 ? raw.size() + raw.size() / 8 : raw.size());
    DecodeBlock(encoding, raw, true, text);
    content = std::move(text);
    return encoding;
}

TextEncoding DetectOutsideText(std::streambuf& source) {
    std::vector<char> block(kBlock);
    std::string pending;
    TextEncoding found = TextEncoding::utf8;
    bool first = true;
    for (;;) {
        const std::streamsize got = source.sgetn(block.data(), static_cast<std::streamsize>(block.size()));
        const bool last = got <= 0;
        if (!last) pending.append(block.data(), static_cast<std::size_t>(got));
        if (first) {
            first = false;
            if (const std::optional<Mark> mark = MarkOf(pending)) {
                // A marked file is what its mark says, whatever follows.
                found = mark->encoding;
                break;
            }
        }
        bool invalid = false;
        const std::size_t taken = DecodeUtf8(pending, last, nullptr, invalid);
        if (invalid) {
            found = TextEncoding::latin1;
            break;
        }
        if (last) break;
        pending.erase(0, taken);
    }
    source.pubseekpos(0, std::ios::in);
    return found;
}

OutsideTextInBuf::OutsideTextInBuf(std::streambuf* source, TextEncoding encoding)
    : source_(source), encoding_(encoding), block_(kBlock) {}

OutsideTextInBuf::int_type OutsideTextInBuf::underflow() {
    if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
    // Keep a few characters before the new ones so that the reader may step back.
    const std::size_t keep =
        eback() ? std::min<std::size_t>(kPutback, static_cast<std::size_t>(gptr() - eback())) : 0;
    std::string next = keep ? std::string(gptr() - keep, keep) : std::string();
    while (next.size() == keep && !ended_) {
        const std::streamsize got =
            source_ ? source_->sgetn(block_.data(), static_cast<std::streamsize>(block_.size())) : 0;
        const bool last = got <= 0;
        if (!last) raw_.append(block_.data(), static_cast<std::size_t>(got));
        if (!started_) {
            // The mark is known once four bytes are in, or the source has fewer.
            if (raw_.size() < 4 && !last) continue;
            started_ = true;
            if (const std::optional<Mark> mark = MarkOf(raw_); mark && mark->encoding == encoding_)
                raw_.erase(0, mark->length);
        }
        const std::size_t taken = DecodeBlock(encoding_, raw_, last, next);
        raw_.erase(0, taken);
        ended_ = last;
    }
    text_.swap(next);
    char* const base = text_.data();
    setg(base, base + keep, base + text_.size());
    if (text_.size() == keep) return traits_type::eof();
    return traits_type::to_int_type(*gptr());
}
