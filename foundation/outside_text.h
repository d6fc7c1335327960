// How a text file that another program wrote becomes the program's UTF-8 text: one decision per file.
#pragma once

#include <cstddef>
#include <streambuf>
#include <string>
#include <string_view>
#include <vector>

enum class TextEncoding { utf8, utf16le, utf16be, utf32le, utf32be, latin1 };

// The decision, made once for a whole file: a byte-order mark names UTF-8, UTF-16 or UTF-32; without a
// mark, a file whose bytes are all UTF-8 is UTF-8, and any other is ISO-8859-1. It is taken for the file
// and not for each byte sequence, so that a file means one thing throughout: ISO-8859-1 text can hold byte
// pairs that look like UTF-8 ("Ã©"), and guessed one by one they would turn into other characters.
// In a file marked UTF-8, a byte that starts no valid sequence reads as the ISO-8859-1 character of its
// value, so that no byte is lost.

// `content` becomes the UTF-8 text it holds, without its mark; gives the encoding it was read in.
TextEncoding DecodeOutsideText(std::string& content);

// The encoding of everything `source` holds from where it stands: reads it once (an ISO-8859-1 file only
// up to its first byte that is no UTF-8) and seeks back to the start. A source that cannot seek back
// counts as UTF-8, the program's own encoding.
TextEncoding DetectOutsideText(std::streambuf& source);

// The UTF-8 text of a source in a known encoding, its byte-order mark dropped.
class OutsideTextInBuf : public std::streambuf {
public:
    OutsideTextInBuf(std::streambuf* source, TextEncoding encoding);
    OutsideTextInBuf(const OutsideTextInBuf&) = delete;
    OutsideTextInBuf& operator=(const OutsideTextInBuf&) = delete;

protected:
    int_type underflow() override;

private:
    static constexpr std::size_t kPutback = 8;
    std::streambuf* source_;
    TextEncoding encoding_;
    bool started_ = false;
    bool ended_ = false;
    // Bytes of the source not decoded yet: a character cut at the end of a block waits for the next one.
    std::string raw_;
    std::string text_;
    std::vector<char> block_;
};
