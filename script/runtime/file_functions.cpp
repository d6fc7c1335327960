// The text-file type FILE and its ten script functions.
#include "script/runtime/file_functions.h"

#include <filesystem>
#include <mutex>
#include <ostream>

#include "foundation/arg_string.h"
#include "script/core/error.h"

namespace {

// Gives scripts a text file they can open for reading or for output, read by line or by count,
// write with CR LF line breaks, and close. A file_class value holds the state: at most one of the
// reading and writing flags is set, and it says which stream the value owns. The script functions
// are thin: each takes the value as its first argument and passes the work to one or two of its
// methods. Most failures come back as 0 or an empty string with a text kept in `error`, which
// Print shows. A value must be closed before it can be opened again.
constexpr const char* kAlreadyOpen = "File is already opened";
constexpr const char* kCannotRead = "Could not open file_class for reading";
constexpr const char* kCannotWrite = "Could not open file_class for writing";
constexpr const char* kNotReading = "File is not opened for reading";
constexpr const char* kNotWriting = "File is not opened for writing";

// A count below 1 reads up to 2,999 characters.
constexpr int kDefaultCount = 3000;

} // namespace

// Opens for reading and gives 1, or gives 0 with the reason in `error`. The value changes only
// after the stream has proved open, so a failed attempt keeps the old name and leaves both flags
// unset.
int file_class::OpenRead(const std::string& file) {
    // An earlier error text stays until an operation that clears it.
    if (reading || writing) {
        // The file that is already open stays open and usable; only the error text changes.
        error = kAlreadyOpen;
        return 0;
    }
    if (file.empty()) {
        error = kCannotRead;
        return 0;
    }
    // Only regular files: a device or a pipe can feed a line without end.
    std::error_code ec;
    // The overload with an error code does not throw: a missing file or an unreadable path simply
    // counts as not regular.
    if (!std::filesystem::is_regular_file(file, ec)) {
        error = kCannotRead;
        return 0;
    }
    auto input = std::make_unique<TextFileInput>(file, TextOrigin::outside);
    if (!input->IsOpen()) {
        error = kCannotRead;
        return 0;
    }
    input_ = std::move(input);
    name = file;
    reading = true;
    return 1;
}

// Shared by OpenWrite and OpenAppend, which differ only in `mode`. Name, stream and flag are set
// together at the end, so `writing` implies that `output_` exists.
int file_class::OpenOutput(const std::string& file, std::ios::openmode mode) {
    error.clear();
    if (reading || writing) {
        error = kAlreadyOpen;
        return 0;
    }
    if (file.empty()) {
        error = kCannotWrite;
        return 0;
    }
    // Binary mode: the line breaks are turned into CR LF by Write and NewLine themselves.
    auto output = std::make_unique<std::ofstream>(file, mode | std::ios::binary);
    if (!output->is_open()) {
        error = kCannotWrite;
        return 0;
    }
    output_ = std::move(output);
    name = file;
    writing = true;
    return 1;
}

// Truncation happens as the file opens, so existing content is gone even if nothing is written
// afterwards.
int file_class::OpenWrite(const std::string& file) {
    return OpenOutput(file, std::ios::out | std::ios::trunc);
}

// Creates the file when it is missing; otherwise every write lands after the existing content.
int file_class::OpenAppend(const std::string& file) {
    return OpenOutput(file, std::ios::out | std::ios::app);
}

// False as soon as the stream has any state bit set, including end of file. A file just opened
// counts as good even when it is empty, because the end is noticed only by a read.
bool file_class::ReadGood() const {
    return reading && input_ && input_->Stream().good();
}

// Reads up to a line break or n - 1 characters, whichever comes first; the break is consumed but
// not returned. With n = 2 the limit is 1, so from "éa" both bytes of "é" are returned and "a"
// stays unread.
std::string file_class::ReadLine(int n) {
    error.clear();
    if (!ReadGood()) {
        error = kNotReading;
        return {};
    }
    if (n < 1) n = kDefaultCount;
    // As the stream's getline with a buffer of n characters, without making room for n up front: the
    // count comes from the script. The file reads as UTF-8, so characters are counted, not bytes, and
    // none is cut in two.
    std::istream& in = input_->Stream();
    // Working on the buffer directly bypasses the stream's own bookkeeping, so the state bits have
    // to be set by hand after the loop.
    std::streambuf* buf = in.rdbuf();
    std::string line;
    const std::size_t limit = static_cast<std::size_t>(n) - 1;
    std::size_t characters = 0;
    int c = buf->sgetc();
    while (c != EOF && c != '\n') {
        // UTF-8 continuation bytes have the form 10xxxxxx. They neither count nor stop the loop,
        // so a character whose first byte was accepted is always completed.
        const bool continues = (c & 0xC0) == 0x80;
        if (!continues && characters == limit) break;
        if (!continues) ++characters;
        line.push_back(static_cast<char>(c));
        c = buf->snextc();
    }
    if (c == EOF) {
        // A last line without a break is still a successful read and sets only the end bit.
        // Reading nothing at the end also sets the fail bit. For "a\n" the first call gives "a"
        // with the stream still good; the second gives an empty string and ends it.
        in.setstate(line.empty() ? std::ios::eofbit | std::ios::failbit : std::ios::eofbit);
    } else if (c == '\n') {
        // A line of exactly the limit also arrives here, since the loop tests for the break before
        // the count; its break is consumed and the stream stays good.
        buf->sbumpc();
    } else {
        // The limit was reached with more of the line left. As with getline on a full buffer, the
        // fail bit makes ReadGood false from here on.
        in.setstate(std::ios::failbit);
    }
    return line;
}

// Reads a line of any length and, unlike ReadLine, raises a KError when the file is not readable.
// That check comes before `line` is touched, so the caller's text survives the error.
void file_class::ReadWholeLine(std::string& line) {
    error.clear();
    if (!ReadGood()) throw KError(kNotReading);
    std::istream& in = input_->Stream();
    std::string text;
    std::getline(in, text);
    line = std::move(text);
}

// Writes the text piece by piece, putting CR LF in place of each line feed: "a\nb" goes out as
// "a", CR LF, "b". Nothing is flushed here, so the text may stay in the stream's buffer until
// NewLine or Close.
int file_class::Write(const std::string& text) {
    error.clear();
    if (!writing || !output_ || !output_->good()) {
        error = kNotWriting;
        return 0;
    }
    std::size_t from = 0;
    for (std::size_t at; (at = text.find('\n', from)) != std::string::npos; from = at + 1) {
        output_->write(text.data() + from, static_cast<std::streamsize>(at - from));
        output_->write("\r\n", 2);
    }
    // The rest after the last line feed, or the whole text when there is none; it may be empty.
    output_->write(text.data() + from, static_cast<std::streamsize>(text.size() - from));
    if (!output_->good()) {
        error = kNotWriting;
        return 0;
    }
    return 1;
}

int file_class::NewLine() {
    error.clear();
    if (!writing || !output_ || !output_->good()) {
        error = kNotWriting;
        return 0;
    }
    output_->write("\r\n", 2);
    // Flushing before the state check lets a failure to pass on buffered text, including that of
    // earlier Write calls, show in this result.
    output_->flush();
    if (!output_->good()) {
        error = kNotWriting;
        return 0;
    }
    return 1;
}

// Gives 1 whenever reading cannot go on: at the end, after a read that hit its limit, or when the
// value is not open for reading. The error text is set in all these cases, so it also appears
// after an ordinary read to the end.
int file_class::IsEnd() {
    error.clear();
    if (ReadGood()) return 0;
    error = kNotReading;
    return 1;
}

// Works on a value that was never opened, too, and always gives 1. The name is kept, so Print
// still shows the last file.
int file_class::Close() {
    error.clear();
    input_.reset();
    if (output_) output_->close();
    output_.reset();
    reading = false;
    writing = false;
    return 1;
}

// A value open for output whose second opening was refused prints as "a.txt" (W) ERROR: File is
// already opened.
void file_class::Print(std::ostream& os) const {
    os << '"' << name << "\" ";
    if (reading) os << "(R) ";
    if (writing) os << "(W) ";
    if (!error.empty()) os << "ERROR: " << error;
}

std::ostream& operator<<(std::ostream& os, const file_class& f) {
    f.Print(os);
    return os;
}

namespace script {

// Resetting closes the file but keeps the object; an empty cell stays empty.
void KFile::ResetValue(void** cell) const {
    if (*cell) static_cast<file_class*>(*cell)->Close();
}

// The once flag allows repeated calls from any thread while registering the type a single time.
void RegisterFileType() {
    static std::once_flag once;
    std::call_once(once, [] { TypeRegistry::Root().Register(std::make_shared<KFile>(), 2)->Registered(); });
}

namespace {

// Registers FILE before asking for its reference type, so functions may be constructed without a
// separate registration step first.
const KType* FileRef() {
    RegisterFileType();
    return GetRefType<file_class>();
}

} // namespace

// Base for functions whose first parameter is the file. Since this constructor adds "fl", the file
// is argument 0 and parameters added by derived classes start at 1.
class TextFileFunction : public KFunction {
protected:
    TextFileFunction(std::string name, std::string help, int flags)
        : KFunction(std::move(name), std::move(help), flags) {
        AddParameter(FileRef(), "fl", true, true);
    }
    void Categorise() { rt::AddCategories(*this, {kCategoryInputOutput, kCategoryTextFiles}); }
};

enum class OpenMode { Read, Write, Append };

// One implementation for the three ways to open; the mode selects name, help text, flags and the
// method called.
class FileOpenFunction : public TextFileFunction {
public:
    FileOpenFunction(OpenMode mode, TrustCheck trust)
        : TextFileFunction(NameOf(mode), HelpOf(mode), mode == OpenMode::Read ? 0 : 2), mode_(mode),
          trust_(std::move(trust)) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "filename");
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        file_class& f = rt::Arg<file_class>(a, 0);
        const std::string& file = rt::Arg<std::string>(a, 1);
        int& r = rt::Result<int>(result);
        switch (mode_) {
        case OpenMode::Read:
            r = f.OpenRead(file);
            break;
        case OpenMode::Write:
            // The permission must be asked before the open, because opening for writing already
            // empties the file.
            rt::Require(trust_, rt::WriteFileAction(file));
            r = f.OpenWrite(file);
            break;
        case OpenMode::Append:
            rt::Require(trust_, rt::WriteFileAction(file));
            r = f.OpenAppend(file);
            break;
        }
    }

private:
    // Static because it runs while the base class is being constructed, before `mode_` has a
    // value; HelpOf is static for the same reason.
    static std::string NameOf(OpenMode m) {
        return m == OpenMode::Read    ? "FileOpenRead"
               : m == OpenMode::Write ? "FileOpenWrite"
                                      : "FileOpenAppend";
    }
    static std::string HelpOf(OpenMode m) {
        return m == OpenMode::Read    ? "Opens a text file for reading, returns non-zero if succeeded."
               : m == OpenMode::Write ? "opens a text file for writing"
                                      : "opens a text file for appending";
    }
    OpenMode mode_;
    TrustCheck trust_;
};

class FileOpenRead : public FileOpenFunction {
public:
    // The empty trust check is never consulted, since the Read case does not ask for permission.
    FileOpenRead() : FileOpenFunction(OpenMode::Read, {}) {}
};

class FileOpenWrite : public FileOpenFunction {
public:
    explicit FileOpenWrite(TrustCheck trust) : FileOpenFunction(OpenMode::Write, std::move(trust)) {}
};

class FileOpenAppend : public FileOpenFunction {
public:
    explicit FileOpenAppend(TrustCheck trust) : FileOpenFunction(OpenMode::Append, std::move(trust)) {}
};

class FileClose : public TextFileFunction {
public:
    FileClose() : TextFileFunction("FileClose", "closes a text file", 0) {
        SetReturnType<int>();
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        file_class& f = rt::Arg<file_class>(a, 0);
        rt::Result<int>(result) = f.Close();
    }
};

class FileIsEnd : public TextFileFunction {
public:
    FileIsEnd()
        : TextFileFunction("FileIsEnd", "Determines whether the end of the file has been reached", 0) {
        SetReturnType<int>();
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        file_class& f = rt::Arg<file_class>(a, 0);
        rt::Result<int>(result) = f.IsEnd();
    }
};

class FileRead : public TextFileFunction {
public:
    FileRead() : TextFileFunction("FileRead", "reads 'ct' characters from a file", 0) {
        SetReturnType<std::string>();
        AddParameter(GetType<int>(), "ct");
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        file_class& f = rt::Arg<file_class>(a, 0);
        const int ct = rt::Arg<int>(a, 1);
        std::string& r = rt::Result<std::string>(result);
        r = f.ReadLine(ct);
    }
};

// Shares the name FileRead with the counting function, but fills a string variable with a whole
// line. It sets its own texts and parameters rather than using TextFileFunction.
class FileReadFunc : public KFunction {
public:
    FileReadFunc() {
        SetTexts("FileRead", "FileRead(FILE fl, string* str)", "Reads a line from a file into a string");
        kind_ = 4;
        SetReturnType<int>();
        AddParameter(FileRef(), "", true, true);
        AddParameter(GetRefType<std::string>(), "", true, false);
        rt::AddCategories(*this, {kCategoryInputOutput, kCategoryTextFiles});
    }
    void Compute(KObject&, ArgumentList& a) override {
        file_class& f = rt::Arg<file_class>(a, 0);
        std::string& line = rt::Arg<std::string>(a, 1);
        f.ReadWholeLine(line);
    }
};

class FileWrite : public TextFileFunction {
public:
    FileWrite() : TextFileFunction("FileWrite", "Writes the string 'st' into the file", 2) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "st");
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        file_class& f = rt::Arg<file_class>(a, 0);
        const std::string& st = rt::Arg<std::string>(a, 1);
        rt::Result<int>(result) = f.Write(st);
    }
};

// The form of FileWriteLine that takes a text; FileWriteLine without one is a separate class that
// only starts a new line.
class FileWrite2 : public TextFileFunction {
public:
    FileWrite2()
        : TextFileFunction("FileWriteLine", "Writes the string 'st' into the file and start a new line.", 2) {
        SetReturnType<int>();
        AddParameter(GetRefType<std::string>(), "st");
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        file_class& f = rt::Arg<file_class>(a, 0);
        const std::string& st = rt::Arg<std::string>(a, 1);
        int& r = rt::Result<int>(result);
        // The result of Write can be dropped: a failed write leaves the stream in a bad state, so
        // NewLine then fails too and gives 0 with the same error text.
        f.Write(st);
        r = f.NewLine();
    }
};

class FileWriteLine : public TextFileFunction {
public:
    FileWriteLine() : TextFileFunction("FileWriteLine", "Starts a new line in the file", 2) {
        SetReturnType<int>();
        Categorise();
    }
    void Compute(KObject& result, ArgumentList& a) override {
        file_class& f = rt::Arg<file_class>(a, 0);
        rt::Result<int>(result) = f.NewLine();
    }
};

// Registers nine of the functions; the whole-line FileRead is added separately by
// RegisterWholeLineRead. Only the two functions that open for output get a copy of `trust`.
void RegisterTextFileFunctions(FunctionTable& t, const TrustCheck& trust) {
    t.Add(std::make_shared<FileOpenRead>());
    t.Add(std::make_shared<FileOpenWrite>(trust));
    t.Add(std::make_shared<FileOpenAppend>(trust));
    t.Add(std::make_shared<FileIsEnd>());
    t.Add(std::make_shared<FileRead>());
    t.Add(std::make_shared<FileClose>());
    t.Add(std::make_shared<FileWrite2>());
    t.Add(std::make_shared<FileWrite>());
    t.Add(std::make_shared<FileWriteLine>());
}

void RegisterWholeLineRead(FunctionTable& t) {
    t.Add(std::make_shared<FileReadFunc>());
}

} // namespace script
