// Base64 codec, the encoding/decoding stream buffer, and the payload scopes of the XML writer and reader.
#pragma once

#include <cstddef>
#include <ios>
#include <memory>
#include <streambuf>
#include <vector>

#include "foundation/binary_stream.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"

enum Base64Flags : unsigned {
    kBase64NoPadding = 1,
    kBase64NoLineBreaks = 2,
};

// Room the encoder asks for; an over-estimate by design (57 bytes with flags 0 give 80).
std::size_t Base64EncodedLength(std::size_t byteCount, unsigned flags);
// Encodes into `out`; false when an argument is missing or `length` is below Base64EncodedLength.
// Lines of 76 characters end with CR LF, except the last line of full groups unless it is full itself.
bool Base64Encode(const unsigned char* bytes, std::size_t count, char* out, std::size_t& length,
                  unsigned flags);
// Decodes, ignoring every character outside the alphabet; with no output only counts. `length` comes
// back as the number of bytes the characters stand for; false when that exceeds the room given.
bool Base64Decode(const char* chars, std::size_t count, unsigned char* out, std::size_t& length);

// Encodes what is written through it, and decodes what is read through it, on top of another buffer.
// Written bytes go out as lines of 76 characters (57 bytes) with CR LF; at sync the rest is padded and
// has no line break. Reading stops, without consuming it, at the first character that is neither in the
// alphabet, nor "=", nor white space (normally the "<" of the end tag).
class base64buf : public std::streambuf {
public:
    explicit base64buf(std::streambuf* target);
    base64buf(const base64buf&) = delete;
    base64buf& operator=(const base64buf&) = delete;

protected:
    int_type overflow(int_type ch) override;
    // Whole lines of a large write are encoded straight from the caller's bytes.
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override;
    int_type underflow() override;
    int_type pbackfail(int_type ch) override;

private:
    bool EncodeHeld(bool final);
    bool DecodeMore();

    std::streambuf* target_;
    std::vector<char> out_;
    std::vector<char> encoded_;
    std::vector<char> chars_;
    std::vector<char> in_;
    unsigned quartet_[4] = {};
    int held_ = 0;
    bool ended_ = false;
    bool failed_ = false;
};

// Puts a base64buf over a stream's buffer for its lifetime; the stream's state survives the switch back.
class Base64StreamSwitch {
public:
    explicit Base64StreamSwitch(std::ios& stream);
    ~Base64StreamSwitch();
    Base64StreamSwitch(const Base64StreamSwitch&) = delete;
    Base64StreamSwitch& operator=(const Base64StreamSwitch&) = delete;

private:
    std::ios* stream_;
    std::streambuf* previous_;
    std::unique_ptr<base64buf> buf_;
};

// The content of one element as base64: marks the element Encryption="BASE64", ends its start tag and
// offers a binary writer; the encoded rest is written when the scope ends, before the end tag.
class XmlBase64WriteScope {
public:
    explicit XmlBase64WriteScope(XmlWriter& writer);
    BinaryWriter& Writer() { return binary_; }

private:
    XmlWriter* writer_;
    Base64StreamSwitch switch_;
    BinaryWriter binary_;
};

// Reads the content of the current element as base64 through a binary reader.
class XmlBase64ReadScope {
public:
    explicit XmlBase64ReadScope(XmlReader& reader);
    BinaryReader& Reader() { return binary_; }

private:
    Base64StreamSwitch switch_;
    BinaryReader binary_;
};
