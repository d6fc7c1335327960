// Tagged binary files: typed little-endian items in blocks headed "TG" + tag + absolute end position.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

// Results follow the toolkit's habit: 1 success, 0 failure, -1 for a second open or a missing block head.
// Nothing is thrown. Counts and lengths read from a file are bounded by the bytes the file still holds.
class TSXbinfile {
public:
    TSXbinfile() = default;
    ~TSXbinfile();
    TSXbinfile(const TSXbinfile&) = delete;
    TSXbinfile& operator=(const TSXbinfile&) = delete;

    int OpenRead(const std::filesystem::path& name);
    int OpenWrite(const std::filesystem::path& name);
    // An existing file for reading and writing.
    int OpenUpdate(const std::filesystem::path& name);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    // "???" before the first open.
    const std::string& FileName() const { return name_; }

    int BlockRead(void* buffer, std::size_t count);
    int BlockWrite(const void* bytes, std::size_t count);
    // A negative position moves to the end of the file; the stream's own result (0 on success).
    int Seek(std::int64_t position);
    std::int64_t Tell();
    int IsEof() const;
    // Bytes between the current position and the end of the file; 0 when closed.
    std::int64_t BytesLeft();

    // 1 with the three tag characters NUL-terminated, 0 at a clean end of file, -1 when the next bytes are
    // no complete block head (also a head cut short by the end of the file, or an impossible end position).
    int ReadTag(char (&tag)[4]);
    // Moves to the end position of the block of the last ReadTag.
    int SkipBlock();
    std::int32_t BlockEnd() const { return blockEnd_; }

    int ReadInt(std::int32_t& value);
    int WriteInt(std::int32_t value);
    int ReadDouble(double& value);
    int WriteDouble(double value);
    // Six significant digits as (mantissa, exponent): value = mantissa * 10^exponent * 1e-6.
    int ReadScaledValue(double& value);
    int WriteScaledValue(double value);

    int ReadString(std::string& text);
    int ReadCString(char* buffer, int capacity);
    int WriteString(const char* text);
    int ReadFixedString(char* buffer, int capacity);
    int WriteFixedString(const char* text, int capacity);

    int BeginTag(const char* tag);
    int EndTag();

private:
    int Open(const std::filesystem::path& name, const char* mode, bool writable);
    // Moves ahead without reading into memory; 0 when the file ends first.
    int SkipBytes(std::int64_t count);

    std::FILE* file_ = nullptr;
    bool writable_ = false;
    std::int32_t blockEnd_ = 0;
    std::int64_t placeholder_ = 0;
    std::string name_ = "???";
};
