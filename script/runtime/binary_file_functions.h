// The binary-file type BINFILE, binary strings, and their twenty-seven script functions.
#pragma once

#include <cstdint>
#include <cstdio>
#include <iosfwd>
#include <string>
#include <vector>

#include "script/core/function_table.h"
#include "script/core/type_templates.h"
#include "script/runtime/runtime_function.h"

namespace quon {

// A file open for binary reading or writing. Failures are recorded in `error`; nothing throws.
class Tvql_internal_binfile {
public:
    Tvql_internal_binfile() = default;
    virtual ~Tvql_internal_binfile();
    Tvql_internal_binfile(const Tvql_internal_binfile&) = delete;
    Tvql_internal_binfile& operator=(const Tvql_internal_binfile&) = delete;

    int OpenRead(const std::string& path);
    int OpenWrite(const std::string& path);
    int OpenAppend(const std::string& path);
    // The bytes read; fewer than n at the end of the file.
    std::size_t Read(void* buffer, std::size_t n);
    void Write(const void* bytes, std::size_t n);
    std::uint32_t ReadBe32();
    std::uint16_t ReadBe16();
    void WriteBe32(std::uint32_t value);
    void WriteBe16(std::uint16_t value);
    void Seek(std::int64_t position);
    std::int64_t Tell() const;
    std::int64_t Size() const { return reading ? size : 0; }
    // Bytes between the position and the end of the file now; 0 when not open for reading.
    std::int64_t BytesLeft() const;
    int Close();
    void Print(std::ostream& os) const;

    std::string name;
    std::string error;
    bool reading = false;
    bool writing = false;
    std::int64_t size = 0;

private:
    int Open(const std::string& path, const char* mode, const char* failure, bool forReading);
    std::FILE* file_ = nullptr;
};

std::ostream& operator<<(std::ostream& os, const Tvql_internal_binfile& f);

} // namespace quon

namespace script {

class KBinFileType : public KConcreteNoCopyType<quon::Tvql_internal_binfile> {
public:
    const char* TypeName() const override { return "BINFILE"; }
    void ResetValue(void** cell) const override;
    std::size_t CopySized(const void*, void**) const override { return 0; }
};

void RegisterBinFileType();

// UTF-8 script text as UTF-16 code units, up to the first zero character; bytes that are no UTF-8 count
// as ISO-8859-1 characters.
std::vector<std::uint16_t> WideUnits(const std::string& text);
// UTF-16 code units as UTF-8, up to the first zero unit; a lone surrogate becomes U+FFFD.
std::string NarrowText(const std::vector<std::uint16_t>& units);

void RegisterBinaryFileFunctions(FunctionTable& table, const TrustCheck& trust);

} // namespace script
