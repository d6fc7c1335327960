// The binary-file type BINFILE, binary strings, and their twenty-seven script functions.
#include "script/runtime/binary_file_functions.h"

#include <sys/stat.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <ostream>

#include "foundation/arg_string.h"
#include "foundation/latin1_text.h"
#include "resources/string_ids.h"
#include "script/core/error.h"

namespace quon {

namespace {

// This text and the next end up in the file object's `error` field and are not thrown, so a script
// calling on a closed file goes on running.
constexpr const char* kNotReading = "File is not open for reading";
constexpr const char* kNotWriting = "File is not opened for writing";

} // namespace

// Closing here releases the handle of a file the script left open.
Tvql_internal_binfile::~Tvql_internal_binfile() {
    Close();
}

// Shared by the three opening methods. `failure` is the text left in `error` when opening does not
// succeed. The name and the reading or writing flag are set after fopen has succeeded, so a failed
// call leaves them as they were. Returns 1 on success and 0 otherwise.
int Tvql_internal_binfile::Open(const std::string& path, const char* mode, const char* failure,
                                bool forReading) {
    error.clear();
    // This test has to come before fopen: mode "wb" empties an existing file as it opens it. A
    // file already held stays open at its position, and just the error text changes.
    if (reading || writing) {
        error = "File is already opened";
        return 0;
    }
    std::error_code ec;
    // Only regular files are read: a device would answer every length it is asked for.
    if (path.empty() || (forReading && !std::filesystem::is_regular_file(path, ec))) {
        error = failure;
        return 0;
    }
    std::FILE* f = std::fopen(path.c_str(), mode);
    if (!f) {
        error = failure;
        return 0;
    }
    file_ = f;
    // The length is measured once, by going to the end and back to the start. A failed ftello
    // gives -1, which is stored as 0. Files opened for writing or appending skip this.
    if (forReading) {
        std::fseek(f, 0, SEEK_END);
        size = ftello(f);
        std::fseek(f, 0, SEEK_SET);
        if (size < 0) size = 0;
        reading = true;
    } else {
        writing = true;
    }
    // Close leaves the name in place, so Print and error messages can still show which file it
    // was.
    name = path;
    return 1;
}

int Tvql_internal_binfile::OpenRead(const std::string& path) {
    return Open(path, "rb", "Could not open file for reading", true);
}
int Tvql_internal_binfile::OpenWrite(const std::string& path) {
    return Open(path, "wb", "Could not open file for writing", false);
}
int Tvql_internal_binfile::OpenAppend(const std::string& path) {
    return Open(path, "ab", "Could not open file for appending", false);
}

// Reaching the end of the file is no error here: the count comes back smaller than `n` and `error`
// stays empty. On a file not open for reading the buffer is left untouched, which is why the
// number readers zero theirs first.
std::size_t Tvql_internal_binfile::Read(void* buffer, std::size_t n) {
    error.clear();
    if (!reading) {
        error = kNotReading;
        return 0;
    }
    if (n == 0) return 0;
    return std::fread(buffer, 1, n, file_);
}

// Failure shows in `error` alone, since nothing is returned. A short fwrite leaves the same text
// as a file that is not open for writing, so callers writing several pieces look at `error`
// between them.
void Tvql_internal_binfile::Write(const void* bytes, std::size_t n) {
    error.clear();
    if (!writing) {
        error = kNotWriting;
        return;
    }
    if (n && std::fwrite(bytes, 1, n, file_) != n) error = kNotWriting;
}

// Bytes 00 00 01 02 give 258. The buffer starts as zeros, so a file ending after 12 34 gives
// 0x12340000. The casts come before the shifts because a byte of 0x80 or more moved up by 24 would
// not fit in an int.
std::uint32_t Tvql_internal_binfile::ReadBe32() {
    unsigned char b[4] = {};
    Read(b, 4);
    return std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
}

// A byte shifted by 8 still fits in an int, so no cast is needed before the shift. If just one
// byte 12 is left, the result is 0x1200.
std::uint16_t Tvql_internal_binfile::ReadBe16() {
    unsigned char b[2] = {};
    Read(b, 2);
    return static_cast<std::uint16_t>(b[0] << 8 | b[1]);
}

// Shifting picks the bytes by value, so the file gets the same order on any processor: 258 goes
// out as 00 00 01 02, which ReadBe32 turns back into 258.
void Tvql_internal_binfile::WriteBe32(std::uint32_t v) {
    const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    Write(b, 4);
}

void Tvql_internal_binfile::WriteBe16(std::uint16_t v) {
    const unsigned char b[2] = {static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
    Write(b, 2);
}

// Without an open file this does nothing and records no error. On a file opened for appending, a
// new position does not change where writes land, because C append mode puts them at the end.
void Tvql_internal_binfile::Seek(std::int64_t position) {
    if (file_) fseeko(file_, static_cast<off_t>(position), SEEK_SET);
}

std::int64_t Tvql_internal_binfile::Tell() const {
    return file_ ? ftello(file_) : 0;
}

// The size comes from fstat at the moment of the call, not from the `size` stored on opening, so a
// file that has grown or shrunk since is measured as it is now. At position 96 of a 100-byte file
// the answer is 4. A position past the end gives 0, as does a file not open for reading.
std::int64_t Tvql_internal_binfile::BytesLeft() const {
    if (!reading || !file_) return 0;
    struct stat st {};
    if (fstat(fileno(file_), &st) != 0) return 0;
    const std::int64_t left = static_cast<std::int64_t>(st.st_size) - ftello(file_);
    return left > 0 ? left : 0;
}

// May be called repeatedly: a second call finds no handle and still returns 1. It also clears the
// last error text, and with both flags down Open accepts the object again.
int Tvql_internal_binfile::Close() {
    error.clear();
    if (file_) std::fclose(file_);
    file_ = nullptr;
    reading = false;
    writing = false;
    size = 0;
    return 1;
}

// A file open for reading prints as its quoted name followed by (R), one for writing by (W), and a
// closed one by neither. The last error text follows when there is one.
void Tvql_internal_binfile::Print(std::ostream& os) const {
    os << '"' << name << "\" ";
    if (reading) os << "(R) ";
    if (writing) os << "(W) ";
    if (!error.empty()) os << "ERROR: " << error;
}

std::ostream& operator<<(std::ostream& os, const Tvql_internal_binfile& f) {
    f.Print(os);
    return os;
}

} // namespace quon

namespace script {

using quon::Tvql_internal_binfile;

// Resetting closes the file but keeps the object in its cell, so the same variable can be opened
// again. An empty cell is left alone.
void KBinFileType::ResetValue(void** cell) const {
    if (*cell) static_cast<Tvql_internal_binfile*>(*cell)->Close();
}

// Each function with a file parameter comes through here while it is constructed, so call_once
// keeps the type from being registered again, also when several threads arrive together.
void RegisterBinFileType() {
    static std::once_flag once;
    std::call_once(once,
                   [] { TypeRegistry::Root().Register(std::make_shared<KBinFileType>(), 2)->Registered(); });
}

// Turns text into UTF-16 units, ending at the first zero character. The loop relies on
// NextCodePoint to move `pos` forward, as nothing else does.
std::vector<std::uint16_t> WideUnits(const std::string& text) {
    std::vector<std::uint16_t> units;
    for (std::size_t pos = 0; pos < text.size();) {
        const std::uint32_t c = NextCodePoint(text, pos);
        if (c == 0) break;
        // Code points from 0x10000 up take two units, ten bits in each. For 0x1F600 the rest is
        // 0xF600: its upper part 0x3D gives 0xD83D and its lower part 0x200 gives 0xDE00. Lengths
        // given to the wide writers count these units, not characters.
        if (c >= 0x10000) {
            const std::uint32_t v = c - 0x10000;
            units.push_back(static_cast<std::uint16_t>(0xD800 + (v >> 10)));
            units.push_back(static_cast<std::uint16_t>(0xDC00 + (v & 0x3FF)));
        } else {
            units.push_back(static_cast<std::uint16_t>(c));
        }
    }
    return units;
}

// Ends at the first zero unit, which removes the padding added by the wide writers: "ab" stored in
// a field of 5 units comes back as "ab".
std::string NarrowText(const std::vector<std::uint16_t>& units) {
    std::size_t count = 0;
    while (count < units.size() && units[count] != 0)
        ++count;
    std::string out;
    AppendUtf8FromUtf16(out, units.data(), count);
    return out;
}

namespace {

constexpr const char* kIntegerBytes = "Integers have 1, 2 or 4 bytes.";
constexpr const char* kFloatBytes = "Floats have 4 or 8 bytes.";
// A negative count reads 3000 bytes.
constexpr int kDefaultCount = 3000;

// The type is registered before it is looked up, so function objects can be built without the
// caller having registered it first.
const KType* BinFileRef() {
    RegisterBinFileType();
    return GetRefType<Tvql_internal_binfile>();
}

// The accepted counts are also what keeps the number code inside its 8-byte buffers, since `bytes`
// goes on as the loop limit of Pack and Unpack and as the size in FirstBytes.
void CheckIntegerBytes(int bytes) {
    if (bytes != 1 && bytes != 2 && bytes != 4) throw KError(kIntegerBytes);
}
void CheckFloatBytes(int bytes) {
    if (bytes != 4 && bytes != 8) throw KError(kFloatBytes);
}

// Little-endian unless told big-endian; `count` bytes of `b`.
std::uint64_t Unpack(const unsigned char* b, int count, bool bigEndian) {
    std::uint64_t v = 0;
    for (int i = 0; i < count; ++i) {
        // The most significant byte is taken first, whichever end it is stored at. Bytes 01 02
        // give 258 as big-endian; as little-endian index 1 is taken first and the result is 513.
        const int k = bigEndian ? i : count - 1 - i;
        v = v << 8 | b[k];
    }
    return v;
}

// The reverse of Unpack, working from the lowest byte up. Bits beyond `count` bytes are dropped:
// 300 (0x12C) in two bytes is 01 2C big-endian or 2C 01 little-endian, and in one byte it becomes
// 2C, which is 44.
void Pack(std::uint64_t v, unsigned char* b, int count, bool bigEndian) {
    for (int i = 0; i < count; ++i) {
        const auto byte = static_cast<unsigned char>(v >> (8 * i));
        b[bigEndian ? count - 1 - i : i] = byte;
    }
}

// The sign comes from casting to a type of the stored width, which spreads the top bit over the
// int. The single byte FF is -1 when signed and 255 when not.
int DecodeInteger(const unsigned char* b, int bytes, bool isSigned, bool bigEndian) {
    const std::uint64_t v = Unpack(b, bytes, bigEndian);
    switch (bytes) {
    case 1:
        return isSigned ? static_cast<std::int8_t>(v) : static_cast<int>(v);
    case 2:
        return isSigned ? static_cast<std::int16_t>(v) : static_cast<int>(v);
    default:
        // Four bytes fill the script's integer completely, so the signed flag makes no difference:
        // FF FF FF FF is -1 either way.
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    }
}

// The bits are taken over unchanged as an IEEE number: 3F 80 00 00 in big-endian order is 1.0. An
// 8-byte value is read as a double and then rounded to float, so digits beyond float precision are
// lost.
float DecodeFloat(const unsigned char* b, int bytes, bool bigEndian) {
    const std::uint64_t v = Unpack(b, bytes, bigEndian);
    if (bytes == 4) return std::bit_cast<float>(static_cast<std::uint32_t>(v));
    return static_cast<float>(std::bit_cast<double>(v));
}

// Widening a float to double is exact, so a number written with 8 bytes and read back with 8 bytes
// has its old value.
void EncodeFloat(float f, unsigned char* b, int bytes, bool bigEndian) {
    if (bytes == 4)
        Pack(std::bit_cast<std::uint32_t>(f), b, 4, bigEndian);
    else
        Pack(std::bit_cast<std::uint64_t>(static_cast<double>(f)), b, 8, bigEndian);
}

// The first `count` bytes of a binary string, zero-filled when it is shorter.
void FirstBytes(const std::string& s, unsigned char* b, int count) {
    // Clearing first makes a short string count as if followed by zeros. The one-byte string 05
    // read as a 4-byte integer is 5 in little-endian order and 83886080 (0x05000000) in
    // big-endian.
    std::memset(b, 0, static_cast<std::size_t>(count));
    std::memcpy(b, s.data(), std::min<std::size_t>(s.size(), static_cast<std::size_t>(count)));
}

// A length or count read from the file must fit in what the file still holds.
void CheckLength(const Tvql_internal_binfile& f, std::uint64_t bytes, std::int64_t left, std::int64_t at) {
    // `left` is raised to at least 0 before the cast, because a negative number would turn into a
    // huge unsigned one and let any length through. A length equal to what is left passes. `at`
    // serves the message alone.
    if (bytes > static_cast<std::uint64_t>(std::max<std::int64_t>(left, 0)))
        throw KError(ArgString(LoadResString(kStrLengthPastEnd))
                         .Arg(std::to_string(bytes))
                         .Arg(f.name)
                         .Arg(std::to_string(at))
                         .Arg(std::to_string(left))
                         .Text());
}

// Bytes missing at the end of the file count as 0. A file not open for reading also gives 0, but
// with `error` set, so callers must look at `error` before they use the length.
std::uint32_t ReadLength(Tvql_internal_binfile& f, bool bigEndian) {
    unsigned char b[4] = {};
    f.Read(b, 4);
    return static_cast<std::uint32_t>(Unpack(b, 4, bigEndian));
}

// The high byte goes first: the unit 0x0041 is stored as 00 41.
void AppendUnitBe(std::string& s, std::uint16_t u) {
    s.push_back(static_cast<char>(u >> 8));
    s.push_back(static_cast<char>(u & 0xFF));
}

} // namespace

// Common base of the binary functions. Those working on a file get it as argument 0; those working
// on a string pass false and add the string as their own first parameter. The later arguments
// therefore have the same positions in both forms.
class BinFileFunction : public KFunction {
protected:
    BinFileFunction(std::string name, std::string help, int flags, bool fileArgument = true)
        : KFunction(std::move(name), std::move(help), flags) {
        if (fileArgument) AddParameter(BinFileRef(), "fl", true, true);
    }
    void Categorise() { rt::AddCategories(*this, {kCategoryInputOutput, kCategoryBinaryFiles}); }
    // Valid just for functions built with `fileArgument` true; in the others argument 0 is a
    // string.
    static Tvql_internal_binfile& File(ArgumentList& a) { return rt::Arg<Tvql_internal_binfile>(a, 0); }
};

enum class BinOpen { Read, Write, Append };

// The three opening functions share this code, and the mode decides both whether the trust check
// is consulted and which method opens the file. A failed opening gives the script 0, with the
// reason in the file's `error`.
class BinFileOpenFunction : public BinFileFunction {
public:
    BinFileOpenFunction(BinOpen mode, std::string name, std::string help, TrustCheck trust)
        : BinFileFunction(std::move(name), std::move(help), mode == BinOpen::Read ? 0 : 2), mode_(mode),
          trust_(std::move(trust)) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "filename");
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        Tvql_internal_binfile& f = File(a);
        const std::string& path = rt::Arg<std::string>(a, 1);
        int& r = rt::Result<int>(result);
        // The check must come before the opening: opening for writing already empties an existing
        // file, so asking afterwards would be too late.
        if (mode_ != BinOpen::Read) rt::Require(trust_, rt::WriteFileAction(path));
        r = mode_ == BinOpen::Read    ? f.OpenRead(path)
            : mode_ == BinOpen::Write ? f.OpenWrite(path)
                                      : f.OpenAppend(path);
    }

private:
    BinOpen mode_;
    TrustCheck trust_;
};

// The trust check is left empty here, as Compute does not consult it in read mode.
class BinFileOpenRead : public BinFileOpenFunction {
public:
    BinFileOpenRead()
        : BinFileOpenFunction(BinOpen::Read, "BinFileOpenRead", "opens a binary file for reading", {}) {}
};
class BinFileOpenWrite : public BinFileOpenFunction {
public:
    explicit BinFileOpenWrite(TrustCheck t)
        : BinFileOpenFunction(BinOpen::Write, "BinFileOpenWrite", "opens a binary file for writing",
                              std::move(t)) {}
};
class BinFileOpenAppend : public BinFileOpenFunction {
public:
    explicit BinFileOpenAppend(TrustCheck t)
        : BinFileOpenFunction(BinOpen::Append, "BinFileOpenAppend", "opens a binary file for appending",
                              std::move(t)) {}
};

class BinFileClose : public BinFileFunction {
public:
    BinFileClose() : BinFileFunction("BinFileClose", "closes a binary file", 0) {
        SetReturnType<int>();
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        Tvql_internal_binfile& f = File(a);
        rt::Result<int>(result) = f.Close();
    }
};

class BinFilePos : public BinFileFunction {
public:
    BinFilePos() : BinFileFunction("BinFilePos", "returns the current position in a binary file", 0) {
        SetReturnType<int>();
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        Tvql_internal_binfile& f = File(a);
        // Positions have 64 bits but script integers 32, so larger ones are held at the top:
        // 3000000000 is reported as 2147483647 instead of wrapping to a negative number.
        rt::Result<int>(result) = static_cast<int>(std::min<std::int64_t>(f.Tell(), INT32_MAX));
    }
};

class BinFileSeek : public BinFileFunction {
public:
    BinFileSeek() : BinFileFunction("BinFileSeek", "Sets the binary file pointer to a new position", 0) {
        SetReturnType<int>();
        AddParameter(GetType<int>(), "pos");
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        Tvql_internal_binfile& f = File(a);
        const int pos = rt::Arg<int>(a, 1);
        rt::Result<int>(result);
        f.Seek(pos);
    }
};

class BinFileSize : public BinFileFunction {
public:
    BinFileSize() : BinFileFunction("BinFileSize", "returns the size of a binary file", 0) {
        SetReturnType<int>();
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        Tvql_internal_binfile& f = File(a);
        // Held at 2147483647 like the position, for files too large for a script integer.
        rt::Result<int>(result) = static_cast<int>(std::min<std::int64_t>(f.Size(), INT32_MAX));
    }
};

class BinFileRead : public BinFileFunction {
public:
    BinFileRead() : BinFileFunction("BinFileRead", "reads 'ct' bytes from a binary file", 0) {
        SetReturnType<std::string>();
        AddParameter(GetType<int>(), "ct");
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        Tvql_internal_binfile& f = File(a);
        int ct = rt::Arg<int>(a, 1);
        std::string& r = rt::Result<std::string>(result);
        if (ct < 0) ct = kDefaultCount;
        // Room only for what the file still holds: the count comes from the script.
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(ct, f.BytesLeft()));
        std::string bytes(n, '\0');
        // Read is called even when `n` is 0, because it tests the open state first. A closed file
        // has 0 bytes left, and this call is what then puts "File is not open for reading" into
        // `error`.
        const std::size_t got = f.Read(bytes.data(), n);
        // Cuts the string to the bytes that came, in case the read stopped short of `n`.
        bytes.resize(got);
        r = std::move(bytes);
    }
};

class BinFileWrite : public BinFileFunction {
public:
    BinFileWrite() : BinFileFunction("BinFileWrite", "writes a binary string to a binary file", 2) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "st");
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        Tvql_internal_binfile& f = File(a);
        const std::string& st = rt::Arg<std::string>(a, 1);
        rt::Result<int>(result);
        // The bytes go out as they are, including zero bytes, with no length in front. A string
        // meant for BinFileReadVarString therefore needs its 4-byte length written separately.
        f.Write(st.data(), st.size());
    }
};

// The two kinds of numbers: integers of 1, 2 or 4 bytes (with a signed flag) and floats of 4 or 8 bytes.
struct IntegerKind {
    using Value = int;
    // The constructors use this to add the "signed" parameter and Compute uses it to step past
    // that argument. Both must follow the same flag, or the byte-order argument would be looked up
    // in the wrong place.
    static constexpr bool hasSigned = true;
    static void Check(int bytes) { CheckIntegerBytes(bytes); }
    static int Decode(const unsigned char* b, int bytes, bool isSigned, bool bigEndian) {
        return DecodeInteger(b, bytes, isSigned, bigEndian);
    }
    // The cast to unsigned keeps the two's complement bits, so negative numbers are stored
    // correctly in fewer bytes: -2 in two little-endian bytes is FE FF, which reads back as -2
    // when signed.
    static void Encode(int v, unsigned char* b, int bytes, bool bigEndian) {
        Pack(static_cast<std::uint32_t>(v), b, bytes, bigEndian);
    }
};
struct FloatKind {
    using Value = float;
    static constexpr bool hasSigned = false;
    static void Check(int bytes) { CheckFloatBytes(bytes); }
    // The unnamed flag is there so that both kinds can be called in the same way from the
    // template.
    static float Decode(const unsigned char* b, int bytes, bool, bool bigEndian) {
        return DecodeFloat(b, bytes, bigEndian);
    }
    static void Encode(float v, unsigned char* b, int bytes, bool bigEndian) {
        EncodeFloat(v, b, bytes, bigEndian);
    }
};

// A number read from the file (with or without a byte-order argument) or from the first bytes of a string.
// The byte count is checked before anything is read.
template <class Kind> class BinNumberReader : public BinFileFunction {
protected:
    // The string takes the place of the file as argument 0, so the byte count is argument 1 in
    // both forms.
    BinNumberReader(std::string name, std::string help, bool fromString, bool order)
        : BinFileFunction(std::move(name), std::move(help), 0, !fromString), fromString_(fromString),
          order_(order) {
        SetReturnType<typename Kind::Value>();
        if (fromString) AddParameter(GetRefType<std::string>(), "fl");
        AddParameter(GetType<int>(), "bytes");
        if (Kind::hasSigned) AddParameter(GetType<bool>(), "signed");
        if (order) AddParameter(GetType<bool>(), "bigEndian");
        Categorise();
    }

public:
    void Compute(KObject& result, ArgumentList& a) override {
        // Walks the optional arguments. Integers have bytes at 1, signed at 2 and bigEndian at 3;
        // for floats the && stops before `next` is raised, so bigEndian is at 2. Without a
        // byte-order argument the number is little-endian.
        std::size_t next = 1;
        const int bytes = rt::Arg<int>(a, next++);
        const bool isSigned = Kind::hasSigned && rt::Arg<bool>(a, next++);
        const bool bigEndian = order_ && rt::Arg<bool>(a, next);
        auto& r = rt::Result<typename Kind::Value>(result);
        // Eight bytes hold the largest count that Check accepts. The zeros matter when the file
        // ends early or is not open: the missing bytes then decode as 0 instead of leftover
        // memory.
        unsigned char b[8] = {};
        Kind::Check(bytes);
        if (fromString_)
            FirstBytes(rt::Arg<std::string>(a, 0), b, bytes);
        else
            File(a).Read(b, static_cast<std::size_t>(bytes));
        r = Kind::Decode(b, bytes, isSigned, bigEndian);
    }

private:
    bool fromString_;
    bool order_;
};

using BinIntReader = BinNumberReader<IntegerKind>;
using BinFloatReader = BinNumberReader<FloatKind>;

// A number written to the file, or as the whole content of a string; the result is 1 either way (a file not
// open for writing records its error text).
template <class Kind> class BinNumberWriter : public BinFileFunction {
protected:
    // Argument 0 is the target, file or string, 1 the value and 2 the byte count. For integers
    // signed is 3 and bigEndian 4; for floats bigEndian is 3. Compute counts in this order, so a
    // parameter added here must be added there too.
    BinNumberWriter(std::string name, std::string help, bool toString, bool order)
        : BinFileFunction(std::move(name), std::move(help), toString ? 0 : 2, !toString), toString_(toString),
          order_(order) {
        SetReturnType<int>();
        if (toString) AddParameter(GetRefType<std::string>(), "fl", true, true);
        AddParameter(GetType<typename Kind::Value>(), Kind::hasSigned ? "i" : "f");
        AddParameter(GetType<int>(), "bytes");
        if (Kind::hasSigned) AddParameter(GetType<bool>(), "signed");
        if (order) AddParameter(GetType<bool>(), "bigEndian");
        Categorise();
    }

public:
    void Compute(KObject& result, ArgumentList& a) override {
        const typename Kind::Value v = rt::Arg<typename Kind::Value>(a, 1);
        const int bytes = rt::Arg<int>(a, 2);
        std::size_t next = 3;
        // Writing stores the low bytes whatever the signed flag says.
        if (Kind::hasSigned) rt::Arg<bool>(a, next++);
        const bool bigEndian = order_ && rt::Arg<bool>(a, next);
        int& r = rt::Result<int>(result);
        // A wrong byte count raises here, before the buffer is filled and before the string or
        // file is changed.
        Kind::Check(bytes);
        // Needs no clearing, because Encode fills the first `bytes` entries and no others are
        // passed on.
        unsigned char b[8];
        Kind::Encode(v, b, bytes, bigEndian);
        if (toString_)
            rt::Arg<std::string>(a, 0).assign(reinterpret_cast<const char*>(b),
                                              static_cast<std::size_t>(bytes));
        else
            File(a).Write(b, static_cast<std::size_t>(bytes));
        r = 1;
    }

private:
    bool toString_;
    bool order_;
};

using BinIntWriter = BinNumberWriter<IntegerKind>;
using BinFloatWriter = BinNumberWriter<FloatKind>;

class BinFileReadInt : public BinIntReader {
public:
    BinFileReadInt()
        : BinIntReader(
              "BinFileReadInt",
              "Reads an integer from a little endian binary file with length given by 'bytes' (1,2 or 4) "
              "and 'signed'.",
              false, false) {}
};
// Has the same script name as BinFileReadInt; the additional bigEndian parameter is what sets the
// two apart. The other pairs of file functions with and without a byte order are built the same
// way.
class BinFileReadBeInt : public BinIntReader {
public:
    BinFileReadBeInt()
        : BinIntReader(
              "BinFileReadInt",
              "Reads an integer from a binary file with length given by 'bytes' (1,2 or 4) and 'signed' "
              "and 'big endian'.",
              false, true) {}
};
// Decodes from the start of the string and ignores what follows the first `bytes` bytes.
class BinReadBeInt : public BinIntReader {
public:
    BinReadBeInt()
        : BinIntReader(
              "BinReadInt",
              "Reads an integer from a string with length given by 'bytes' (1,2 or 4) and 'signed' and "
              "'big endian'.",
              true, true) {}
};

class BinFileReadFloat : public BinFloatReader {
public:
    BinFileReadFloat()
        : BinFloatReader(
              "BinFileReadFloat",
              "Reads an IEEE float from a little endian binary file with length given by 'bytes' (4 or "
              "8).",
              false, false) {}
};
class BinFileReadBeFloat : public BinFloatReader {
public:
    BinFileReadBeFloat()
        : BinFloatReader(
              "BinFileReadFloat",
              "Reads an float from a binary file with length given by 'bytes' (4 or 8) and 'big endian'.",
              false, true) {}
};
class BinReadBeFloat : public BinFloatReader {
public:
    BinReadBeFloat()
        : BinFloatReader(
              "BinReadFloat",
              "Reads an float from a string with length given by 'bytes' (4 or 8) and 'big endian'.", true,
              true) {}
};

class BinFileWriteInt : public BinIntWriter {
public:
    BinFileWriteInt()
        : BinIntWriter(
              "BinFileWriteInt",
              "Writes an integer 'i' to a binary file with length given by 'bytes' (1,2 or 4) and 'signed'.",
              false, false) {}
};
class BinFileWriteBeInt : public BinIntWriter {
public:
    BinFileWriteBeInt()
        : BinIntWriter(
              "BinFileWriteInt",
              "Writes an integer 'i' to a binary file with length given by 'bytes' (1,2 or 4) and 'signed' "
              "and 'big endian'.",
              false, true) {}
};
class BinWriteBeInt : public BinIntWriter {
public:
    BinWriteBeInt()
        : BinIntWriter("BinWriteInt",
                       "Writes an integer 'i' to a binary string with length given by 'bytes' (1,2 or 4) and "
                       "'signed' and 'big endian'.",
                       true, true) {}
};

class BinFileWriteFloat : public BinFloatWriter {
public:
    BinFileWriteFloat()
        : BinFloatWriter("BinFileWriteFloat",
                         "Reads an IEEE float 'f' to a binary file with length given by 'bytes' (4 or 8).",
                         false, false) {}
};
class BinFileWriteBeFloat : public BinFloatWriter {
public:
    BinFileWriteBeFloat()
        : BinFloatWriter(
              "BinFileWriteFloat",
              "Reads an IEEE float 'f' to a binary file with length given by 'bytes' (4 or 8) in big or "
              "little endian format.",
              false, true) {}
};
class BinWriteBeFloat : public BinFloatWriter {
public:
    BinWriteBeFloat()
        : BinFloatWriter(
              "BinWriteFloat",
              "Reads an IEEE float 'f' to a binary string with length given by 'bytes' (4 or 8) in big or "
              "little endian format.",
              true, true) {}
};

// Reads a 4-byte length and then that many bytes. In big-endian order 00 00 00 03 61 62 63 gives
// "abc". Read as little-endian the same length is 50331648, which raises an error unless the file
// still holds that much.
class BinVarStringReader : public BinFileFunction {
protected:
    BinVarStringReader(bool order)
        : BinFileFunction(
              "BinFileReadVarString",
              "Reads 4 bytes for the length of the string and then this number of bytes from a binary "
              "file",
              0),
          order_(order) {
        SetReturnType<std::string>();
        if (order) AddParameter(GetType<bool>(), "bigEndian");
        Categorise();
    }

public:
    void Compute(KObject& result, ArgumentList& a) override {
        Tvql_internal_binfile& f = File(a);
        const bool bigEndian = order_ && rt::Arg<bool>(a, 1);
        std::string& r = rt::Result<std::string>(result);
        // Noted before the length is read, so that an error message points at the length field and
        // not at the data behind it.
        const std::int64_t at = f.Tell();
        const std::uint32_t length = ReadLength(f, bigEndian);
        // A file not open for reading gives an empty string and keeps its error text; no exception
        // is raised for it.
        if (!f.error.empty()) {
            r.clear();
            return;
        }
        // Must come before the string is made: a damaged length of FF FF FF FF would otherwise ask
        // for about 4 GB of memory.
        CheckLength(f, length, f.BytesLeft(), at);
        std::string bytes(length, '\0');
        bytes.resize(f.Read(bytes.data(), length));
        r = std::move(bytes);
    }

private:
    bool order_;
};

class BinFileReadVarString : public BinVarStringReader {
public:
    BinFileReadVarString() : BinVarStringReader(false) {}
};
class BinFileReadVarBeString : public BinVarStringReader {
public:
    BinFileReadVarBeString() : BinVarStringReader(true) {}
};

class BinFileReadVarWString : public BinFileFunction {
public:
    BinFileReadVarWString()
        : BinFileFunction(
              "BinFileReadVarWString",
              "Reads 4 bytes for the length of the string and then this number of wide characters from a "
              "binary file",
              0) {
        SetReturnType<std::string>();
        AddParameter(GetType<bool>(), "bigEndian");
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        Tvql_internal_binfile& f = File(a);
        const bool bigEndian = rt::Arg<bool>(a, 1);
        std::string& r = rt::Result<std::string>(result);
        const std::int64_t at = f.Tell();
        // The stored number counts 2-byte units, not bytes: a count of 3 is followed by 6 bytes.
        const std::uint32_t count = ReadLength(f, bigEndian);
        if (!f.error.empty()) {
            r.clear();
            return;
        }
        // The doubling is done in 64 bits. In 32 bits a count of 0x80000000 would wrap to 0 and
        // pass the check.
        CheckLength(f, std::uint64_t(count) * 2, f.BytesLeft(), at);
        std::string bytes(std::size_t(count) * 2, '\0');
        bytes.resize(f.Read(bytes.data(), bytes.size()));
        // Sized by the bytes that really came; a single byte left over at the end is ignored.
        std::vector<std::uint16_t> units(bytes.size() / 2);
        for (std::size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<std::uint16_t>(
                Unpack(reinterpret_cast<const unsigned char*>(bytes.data()) + 2 * i, 2, bigEndian));
        r = NarrowText(units);
    }
};

// Unlike the file version this expects no length in front: the whole string is taken as units, up
// to the first zero unit. The bytes 00 41 00 42 in big-endian order give "AB".
class BinReadVarWString : public BinFileFunction {
public:
    BinReadVarWString()
        : BinFileFunction("BinReadVarString",
                          "Reads a number of characters from a string (character with 'b' bytes)", 0, false) {
        SetReturnType<std::string>();
        AddParameter(GetRefType<std::string>(), "fl");
        AddParameter(GetType<bool>(), "bigEndian");
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        const std::string& fl = rt::Arg<std::string>(a, 0);
        const bool bigEndian = rt::Arg<bool>(a, 1);
        std::string& r = rt::Result<std::string>(result);
        // Halving rounds down, so the last byte of a string with an odd length is ignored.
        std::vector<std::uint16_t> units(fl.size() / 2);
        for (std::size_t i = 0; i < units.size(); ++i)
            units[i] = static_cast<std::uint16_t>(
                Unpack(reinterpret_cast<const unsigned char*>(fl.data()) + 2 * i, 2, bigEndian));
        r = NarrowText(units);
    }
};

// The wide writers store big-endian units whatever their byte-order argument says, as stored files have them.
class BinFileWStringWrite : public BinFileFunction {
public:
    BinFileWStringWrite() : BinFileFunction("BinFileWideWrite", "Writes a wide string to a binary file", 2) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "st");
        AddParameter(GetType<int>(), "len");
        AddParameter(GetType<bool>(), "bigEndian");
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        Tvql_internal_binfile& f = File(a);
        const std::string& st = rt::Arg<std::string>(a, 1);
        const int len = rt::Arg<int>(a, 2);
        rt::Arg<bool>(a, 3);
        rt::Result<int>(result);
        const std::vector<std::uint16_t> units = WideUnits(st);
        // The length written is `len` itself, not the length of the text, because the field is
        // filled up to that many units. Writing "ab" with 4 gives 00 00 00 04, then 00 61 00 62,
        // then four zero bytes.
        f.WriteBe32(static_cast<std::uint32_t>(len));
        // With nothing to fill, the 4-byte length is the whole output.
        if (len <= 0) return;
        const std::size_t n = static_cast<std::size_t>(len);
        // Text longer than the field is cut to `len` units.
        const std::size_t k = std::min(n, units.size());
        std::string block;
        for (std::size_t i = 0; i < k; ++i)
            AppendUnitBe(block, units[i]);
        f.Write(block.data(), block.size());
        // The padding goes out in pieces, so a large count asks for no large block.
        static const char zeros[4096] = {};
        // Two bytes for each unit not filled by text. Write sets `error` anew on each call, so
        // testing it here ends the loop at the first failed piece, and a file not open for writing
        // skips the loop altogether.
        for (std::size_t left = 2 * (n - k); left > 0 && f.error.empty();) {
            const std::size_t piece = std::min(left, sizeof zeros);
            f.Write(zeros, piece);
            left -= piece;
        }
    }
};

// Makes the same fixed-width field as the file version, but without a length in front, and it
// replaces the content of `fl`.
class BinStringWrite : public BinFileFunction {
public:
    BinStringWrite()
        : BinFileFunction("BinStringWrite", "Writes a wide string to a binary string", 2, false) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "fl", true, true);
        AddParameter(GetRefType<std::string>(), "st");
        AddParameter(GetType<int>(), "len");
        AddParameter(GetType<bool>(), "bigEndian");
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        std::string& fl = rt::Arg<std::string>(a, 0);
        const std::string& st = rt::Arg<std::string>(a, 1);
        const int len = rt::Arg<int>(a, 2);
        rt::Arg<bool>(a, 3);
        rt::Result<int>(result);
        const std::vector<std::uint16_t> units = WideUnits(st);
        // Text that does not fit leaves `fl` unchanged, where the file version would cut it: "abc"
        // with a length of 2 does nothing. The comparison is in units, so a character above 0xFFFF
        // counts as two.
        if (len < 0 || units.size() > static_cast<std::size_t>(len)) return;
        if (len == 0) return;
        std::string out;
        out.reserve(2 * static_cast<std::size_t>(len));
        for (std::uint16_t u : units)
            AppendUnitBe(out, u);
        // Fills the field with zeros to exactly two bytes per unit: "ab" with a length of 3
        // becomes 00 61 00 62 00 00.
        out.resize(2 * static_cast<std::size_t>(len), '\0');
        // The result is built aside and moved in last, so the text in `st` has been read in full
        // even if a script passes the same string for both.
        fl = std::move(out);
    }
};

// The trust check goes to the two functions that open a file for writing or appending. The
// functions that write to a file need none of their own, since Write refuses a file that was not
// opened through one of those two. Several entries share a script name and differ in their
// parameters.
void RegisterBinaryFileFunctions(FunctionTable& t, const TrustCheck& trust) {
    t.Add(std::make_shared<BinFileOpenRead>());
    t.Add(std::make_shared<BinFileOpenWrite>(trust));
    t.Add(std::make_shared<BinFileOpenAppend>(trust));
    t.Add(std::make_shared<BinFilePos>());
    t.Add(std::make_shared<BinFileSeek>());
    t.Add(std::make_shared<BinFileSize>());
    t.Add(std::make_shared<BinFileClose>());
    t.Add(std::make_shared<BinFileRead>());
    t.Add(std::make_shared<BinFileWrite>());
    t.Add(std::make_shared<BinFileReadInt>());
    t.Add(std::make_shared<BinFileReadFloat>());
    t.Add(std::make_shared<BinFileWriteInt>());
    t.Add(std::make_shared<BinFileWriteFloat>());
    t.Add(std::make_shared<BinFileReadVarString>());
    t.Add(std::make_shared<BinFileReadVarWString>());
    t.Add(std::make_shared<BinFileWriteBeInt>());
    t.Add(std::make_shared<BinFileWriteBeFloat>());
    t.Add(std::make_shared<BinFileReadBeFloat>());
    t.Add(std::make_shared<BinFileWStringWrite>());
    t.Add(std::make_shared<BinFileReadBeInt>());
    t.Add(std::make_shared<BinFileReadVarBeString>());
    t.Add(std::make_shared<BinStringWrite>());
    t.Add(std::make_shared<BinWriteBeInt>());
    t.Add(std::make_shared<BinWriteBeFloat>());
    t.Add(std::make_shared<BinReadVarWString>());
    t.Add(std::make_shared<BinReadBeFloat>());
    t.Add(std::make_shared<BinReadBeInt>());
}

} // namespace script
