// Little-endian binary values, length-prefixed strings and counted sequences on a byte stream.
#include "foundation/binary_stream.h"

#include <limits>
#include <stdexcept>

#include "foundation/latin1_text.h"

void BinaryWriter::WriteBytes(const void* data, std::size_t length) {
    // An empty write returns before the stream is touched, so `data` may be null here, as it can
    // be for an empty vector.
    if (length == 0) return;
    os_->write(static_cast<const char*>(data), static_cast<std::streamsize>(length));
}

void BinaryWriter::WriteCount(std::size_t count) {
    // Checked before the cast, which would wrap: 4294967296 elements would be stored as a count of
    // 0.
    if (count > std::numeric_limits<std::uint32_t>::max())
        throw std::length_error("too many elements for a 4-byte count");
    WriteValue(static_cast<std::uint32_t>(count));
}

void BinaryWriter::WriteString(std::string_view text) {
    scratch_.clear();
    // Conversion comes first because the prefix must count the stored bytes, not the UTF-8 bytes
    // of `text`.
    AppendLatin1FromUtf8(scratch_, text);
    WriteCount(scratch_.size());
    WriteBytes(scratch_.data(), scratch_.size());
}

void BinaryWriter::WriteStrings(const std::vector<std::string>& values) {
    WriteCount(values.size());
    for (const std::string& s : values)
        WriteString(s);
}

bool BinaryReader::ReadBytes(void* destination, std::size_t length) {
    if (length == 0) return !is_->fail();
    is_->read(static_cast<char*>(destination), static_cast<std::streamsize>(length));
    return !is_->fail();
}

bool BinaryReader::ReadRawString(std::string& bytes) {
    constexpr std::size_t kSlice = 1 << 16;
    bytes.clear();
    std::uint32_t length = 0;
    if (!ReadCount(length)) return false;
    std::size_t done = 0;
    // The string grows by at most 65536 bytes per read, so a corrupt length cannot force one huge
    // allocation up front. A length of 150000 is read as 65536, 65536 and 18928.
    while (done < length) {
        const std::size_t n = std::min<std::size_t>(kSlice, length - done);
        bytes.resize(done + n);
        if (!ReadBytes(bytes.data() + done, n)) {
            // Drops the zero bytes that resize added beyond what the short read delivered.
            bytes.resize(done + static_cast<std::size_t>(is_->gcount()));
            return false;
        }
        done += n;
    }
    return true;
}

bool BinaryReader::ReadString(std::string& text) {
    const bool ok = ReadRawString(scratch_);
    text.clear();
    // Also runs after a failed read, so `text` holds whatever part arrived.
    AppendUtf8FromStoredLatin1(text, scratch_);
    return ok;
}

bool BinaryReader::ReadCString(char* buffer, std::size_t size) {
    if (!buffer || size == 0) {
        is_->setstate(std::ios::failbit);
        return false;
    }
    std::string text;
    const bool ok = ReadString(text);
    // One byte is kept for the terminator. With size 5, "abcé" (5 bytes) starts at n = 4, inside
    // the "é", and backs up to 3, leaving "abc".
    std::size_t n = std::min(text.size(), size - 1);
    // Never cut a UTF-8 sequence in two.
    if (n < text.size())
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    return ok;
}

bool BinaryReader::ReadStrings(std::vector<std::string>& values) {
    values.clear();
    std::uint32_t count = 0;
    if (!ReadCount(count)) return false;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string s;
        const bool ok = ReadString(s);
        // The incomplete string is dropped, while those read before it stay in `values`.
        if (!ok) return false;
        values.push_back(std::move(s));
    }
    return true;
}
