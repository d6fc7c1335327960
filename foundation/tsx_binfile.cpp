// Tagged binary files: typed little-endian items in blocks headed "TG" + tag + absolute end position.
#include "foundation/tsx_binfile.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Reads and writes typed items on a C stream, building integers, doubles and strings on BlockRead
// and BlockWrite, which succeed only when the whole count was moved. The bytes are put together by
// shifts, so the format does not depend on the machine's byte order. A writer calls BeginTag,
// writes the items and calls EndTag, which goes back to fill in the block's end position; a reader
// calls ReadTag and then reads the items or calls SkipBlock. Lengths found in a file are compared
// with BytesLeft before they are used.
void PutLE32(unsigned char* out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t GetLE32(const unsigned char* in) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<std::uint32_t>(in[i]) << (8 * i);
    return v;
}

} // namespace

TSXbinfile::~TSXbinfile() {
    Close();
}

int TSXbinfile::Open(const std::filesystem::path& name, const char* mode, bool writable) {
    // A second open leaves the current file and its position untouched; Close must come first.
    if (file_) return -1;
    file_ = std::fopen(name.c_str(), mode);
    if (!file_) return 0;
    writable_ = writable;
    blockEnd_ = 0;
    placeholder_ = 0;
    name_ = name.string();
    return 1;
}

int TSXbinfile::OpenRead(const std::filesystem::path& name) {
    return Open(name, "rb", false);
}
int TSXbinfile::OpenWrite(const std::filesystem::path& name) {
    return Open(name, "wb", true);
}
int TSXbinfile::OpenUpdate(const std::filesystem::path& name) {
    return Open(name, "r+b", true);
}

// The name stays, so FileName still tells which file was open last. Calling it twice does no harm,
// as file_ is null by then.
void TSXbinfile::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    writable_ = false;
}

int TSXbinfile::BlockRead(void* buffer, std::size_t count) {
    if (!file_) return 0;
    // Empty items succeed without touching the stream, so the buffer may be null when the count is
    // 0.
    if (count == 0) return 1;
    return std::fread(buffer, 1, count, file_) == count ? 1 : 0;
}

int TSXbinfile::BlockWrite(const void* bytes, std::size_t count) {
    if (!file_ || !writable_) return 0;
    if (count == 0) return 1;
    return std::fwrite(bytes, 1, count, file_) == count ? 1 : 0;
}

int TSXbinfile::Seek(std::int64_t position) {
    if (!file_) return -1;
    if (position < 0) return fseeko(file_, 0, SEEK_END);
    return fseeko(file_, static_cast<off_t>(position), SEEK_SET);
}

std::int64_t TSXbinfile::Tell() {
    if (!file_) return -1;
    return static_cast<std::int64_t>(ftello(file_));
}

int TSXbinfile::IsEof() const {
    // A closed file has nothing more to give; loops that stop at the end stop here too.
    if (!file_) return 1;
    // The stream sets this flag only after a read has run into the end; standing exactly at the
    // end is not enough. BytesLeft tells that in advance.
    return std::feof(file_) ? 1 : 0;
}

std::int64_t TSXbinfile::BytesLeft() {
    if (!file_) return 0;
    // Buffered writes must reach the file before its size means anything.
    if (writable_) std::fflush(file_);
    struct stat st {};
    if (fstat(fileno(file_), &st) != 0) return 0;
    const std::int64_t pos = Tell();
    if (pos < 0 || pos >= static_cast<std::int64_t>(st.st_size)) return 0;
    return static_cast<std::int64_t>(st.st_size) - pos;
}

int TSXbinfile::SkipBytes(std::int64_t count) {
    if (count <= 0) return 1;
    // Seeking past the end would succeed, so the size has to be checked beforehand.
    if (count > BytesLeft()) return 0;
    return fseeko(file_, static_cast<off_t>(count), SEEK_CUR) == 0 ? 1 : 0;
}

int TSXbinfile::ReadTag(char (&tag)[4]) {
    tag[0] = '\0';
    if (!file_) return 0;
    unsigned char head[5] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file_);
    // Only a file that ends exactly between blocks ends normally; a head cut short is a broken file.
    if (got == 0 && std::feof(file_)) return 0;
    if (got < sizeof head || head[0] != 'T' || head[1] != 'G') return -1;
    std::int32_t end = 0;
    if (!ReadInt(end)) return -1;
    const std::int64_t pos = Tell();
    // An end before the current position is impossible; this also catches the -1 that BeginTag
    // leaves when EndTag never ran. An empty block at position 0 has a 5-byte head and a 4-byte
    // end, so its end is 9.
    if (end < pos || end > pos + BytesLeft()) return -1;
    blockEnd_ = end;
    for (int i = 0; i < 3; ++i)
        tag[i] = static_cast<char>(head[2 + i]);
    tag[3] = '\0';
    return 1;
}

// Needs an earlier ReadTag that gave 1: blockEnd_ starts at 0, which is the beginning of the file.
// It may be called after any part of the block has been read.
int TSXbinfile::SkipBlock() {
    if (!file_) return 0;
    return Seek(blockEnd_) == 0 ? 1 : 0;
}

// On failure the value keeps what the caller put there.
int TSXbinfile::ReadInt(std::int32_t& value) {
    unsigned char b[4];
    if (!BlockRead(b, 4)) return 0;
    value = static_cast<std::int32_t>(GetLE32(b));
    return 1;
}

int TSXbinfile::WriteInt(std::int32_t value) {
    unsigned char b[4];
    PutLE32(b, static_cast<std::uint32_t>(value));
    return BlockWrite(b, 4);
}

int TSXbinfile::ReadDouble(double& value) {
    unsigned char b[8];
    if (!BlockRead(b, 8)) return 0;
    // The low half comes first, as WriteDouble stores it; memcpy then moves the bit pattern
    // without converting the number.
    const std::uint64_t bits = GetLE32(b) | (static_cast<std::uint64_t>(GetLE32(b + 4)) << 32);
    std::memcpy(&value, &bits, sizeof value);
    return 1;
}

int TSXbinfile::WriteDouble(double value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    unsigned char b[8];
    PutLE32(b, static_cast<std::uint32_t>(bits));
    PutLE32(b + 4, static_cast<std::uint32_t>(bits >> 32));
    return BlockWrite(b, 8);
}

int TSXbinfile::ReadScaledValue(double& value) {
    value = 0.0;
    std::int32_t mantissa = 0, exponent = 0;
    if (!ReadInt(mantissa) || !ReadInt(exponent)) return 0;
    // (1, 0) is the stored form of zero of old writers.
    if (mantissa == 1 && exponent == 0) return 1;
    value = static_cast<double>(mantissa) * std::pow(10.0, exponent) * 1e-6;
    return 1;
}

int TSXbinfile::WriteScaledValue(double value) {
    // Zero has no logarithm, so it is written as (0, 1), which reads back as 0.
    std::int32_t mantissa = 0, exponent = 1;
    if (value != 0.0) {
        // No decimal exponent exists for these; writing nothing is better than writing garbage.
        if (!std::isfinite(value)) return 0;
        const double e = std::floor(std::log10(std::fabs(value)));
        // The mantissa keeps six decimals and cuts off the rest: 250 gives e = 2 and m = 2500000,
        // and reading computes 2500000 * 100 * 1e-6 = 250.
        const double m = std::trunc(value / std::pow(10.0, e) * 1e6);
        // For the tiniest values the power of ten underflows to 0 and the quotient becomes
        // infinite; such a result must not reach the cast.
        if (!(std::fabs(m) < 2147483648.0)) return 0;
        mantissa = static_cast<std::int32_t>(m);
        exponent = static_cast<std::int32_t>(e);
    }
    const int a = WriteInt(mantissa);
    const int b = WriteInt(exponent);
    return a && b ? 1 : 0;
}

// On failure the text holds an error message instead of data, so callers must look at the result
// before using it.
int TSXbinfile::ReadString(std::string& text) {
    std::int32_t n = 0;
    const int lengthRead = ReadInt(n);
    if (lengthRead && n <= 0) {
        text.clear();
        return 1;
    }
    int charsRead = 0;
    // The check comes before resize, so a damaged length cannot ask for more memory than the file
    // has bytes.
    if (lengthRead && n <= BytesLeft()) {
        text.resize(static_cast<std::size_t>(n));
        charsRead = BlockRead(text.data(), text.size());
    }
    if (lengthRead && charsRead) return 1;
    text.clear();
    text += "TSXbinfile: could not read string from ";
    text += name_;
    text +=
        "(" + std::to_string(lengthRead) + " " + std::to_string(charsRead) + " " + std::to_string(n) + ")";
    return 0;
}

int TSXbinfile::ReadCString(char* buffer, int capacity) {
    if (!buffer || capacity <= 0) return 0;
    buffer[0] = '\0';
    std::int32_t n = 0;
    const int lengthRead = ReadInt(n);
    if (lengthRead && n <= 0) return 1;
    int charsRead = 0;
    if (lengthRead && n <= BytesLeft()) {
        // One place is kept for the NUL: with a capacity of 8 and a stored length of 10, 7
        // characters are read and 3 skipped.
        const std::int32_t take = n < capacity - 1 ? n : capacity - 1;
        charsRead = BlockRead(buffer, static_cast<std::size_t>(take));
        if (charsRead) {
            buffer[take] = '\0';
            // The rest of a long string is passed over so that the next item starts right.
            charsRead = SkipBytes(n - take);
        }
    }
    if (lengthRead && charsRead) return 1;
    std::snprintf(buffer, static_cast<std::size_t>(capacity),
                  "TSXbinfile: could not read string from %s (%d %d %d)", name_.c_str(), lengthRead,
                  charsRead, n);
    return 0;
}

// The length goes first and no NUL is stored. A null text is written like an empty one.
int TSXbinfile::WriteString(const char* text) {
    const std::size_t n = text ? std::strlen(text) : 0;
    if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return 0;
    if (!WriteInt(static_cast<std::int32_t>(n))) return 0;
    return n > 0 ? BlockWrite(text, n) : 1;
}

int TSXbinfile::ReadFixedString(char* buffer, int capacity) {
    if (!buffer || capacity <= 0) return 0;
    buffer[0] = '\0';
    std::int32_t n = 0, stored = 0;
    bool ok = ReadInt(n) && ReadInt(stored);
    if (ok) {
        const std::int64_t len = n > 0 ? n : 0;
        const std::int64_t cap = stored > 0 ? stored : 0;
        // WriteFixedString does not cut a text longer than its capacity, so the record takes the
        // larger of the two. "abc" with capacity 8 takes 8 bytes after the two integers; a buffer
        // of 3 receives "ab" and the other 6 are skipped.
        const std::int64_t record = len > cap ? len : cap;
        const std::int64_t take = len < capacity - 1 ? len : capacity - 1;
        ok = record <= BytesLeft() && BlockRead(buffer, static_cast<std::size_t>(take)) &&
             SkipBytes(record - take);
        if (ok) buffer[take] = '\0';
    }
    if (ok) return 1;
    std::snprintf(buffer, static_cast<std::size_t>(capacity), "%s", "???");
    return 0;
}

int TSXbinfile::WriteFixedString(const char* text, int capacity) {
    const std::size_t n = text ? std::strlen(text) : 0;
    if (n > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max())) return 0;
    if (!WriteInt(static_cast<std::int32_t>(n)) || !WriteInt(capacity)) return 0;
    if (n > 0 && !BlockWrite(text, n)) return 0;
    static const char zeros[256] = {};
    // Zeros fill the record up to its capacity in pieces of at most 256, so 600 bytes go out as
    // 256, 256 and 88. A text that fills or exceeds the capacity gets none.
    for (std::int64_t pad = static_cast<std::int64_t>(capacity) - static_cast<std::int64_t>(n); pad > 0;) {
        const std::size_t chunk = pad < 256 ? static_cast<std::size_t>(pad) : 256;
        if (!BlockWrite(zeros, chunk)) return 0;
        pad -= static_cast<std::int64_t>(chunk);
    }
    return 1;
}

// A tag shorter than three characters is filled up with zero bytes, a longer one is cut. There is
// only one placeholder_, so a block must be ended before the next begins.
int TSXbinfile::BeginTag(const char* tag) {
    unsigned char head[5] = {'T', 'G', 0, 0, 0};
    for (int i = 0; i < 3 && tag && tag[i]; ++i)
        head[2 + i] = static_cast<unsigned char>(tag[i]);
    if (!BlockWrite(head, sizeof head)) return 0;
    placeholder_ = Tell();
    return WriteInt(-1);
}

int TSXbinfile::EndTag() {
    const std::int64_t end = Tell();
    // End positions are stored in 32 bits, so a block that ends beyond 2147483647 cannot be
    // closed.
    if (end < 0 || end > std::numeric_limits<std::int32_t>::max()) return 0;
    blockEnd_ = static_cast<std::int32_t>(end);
    if (Seek(placeholder_) != 0 || !WriteInt(blockEnd_)) return 0;
    // Going back to the end lets the next block follow on; otherwise it would overwrite this
    // block's contents.
    return Seek(end) == 0 ? 1 : 0;
}
