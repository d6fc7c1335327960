// The text-file type FILE and its ten script functions.
#pragma once

#include <fstream>
#include <iosfwd>
#include <memory>
#include <string>

#include "foundation/text_file.h"
#include "script/core/function_table.h"
#include "script/core/type_templates.h"
#include "script/runtime/runtime_function.h"

// A text file open for reading or for writing. Operations record their failure in `error` and never throw,
// except ReadWholeLine. Line breaks are CR LF on disk; CR LF or a lone LF ends a line read.
class file_class {
public:
    file_class() = default;
    file_class(const file_class&) = delete;
    file_class& operator=(const file_class&) = delete;

    int OpenRead(const std::string& file);
    int OpenWrite(const std::string& file);
    int OpenAppend(const std::string& file);
    // At most n - 1 characters of the current line; a longer line leaves the stream failed.
    std::string ReadLine(int n);
    // The whole current line; KError "File is not opened for reading" when there is none to read.
    void ReadWholeLine(std::string& line);
    int Write(const std::string& text);
    int NewLine();
    int IsEnd();
    int Close();
    void Print(std::ostream& os) const;

    std::string name;
    std::string error;
    bool reading = false;
    bool writing = false;

private:
    int OpenOutput(const std::string& file, std::ios::openmode mode);
    bool ReadGood() const;

    std::unique_ptr<TextFileInput> input_;
    std::unique_ptr<std::ofstream> output_;
};

std::ostream& operator<<(std::ostream& os, const file_class& f);

namespace script {

// FILE values are closed when reset or freed and are never copied; nothing of them is stored.
class KFile : public KConcreteNoCopyType<file_class> {
public:
    const char* TypeName() const override { return "FILE"; }
    void ResetValue(void** cell) const override;
    std::size_t CopySized(const void*, void**) const override { return 0; }
};

void RegisterFileType();

// The text-file functions of the first file block (open, read with a count, write, close).
void RegisterTextFileFunctions(FunctionTable& table, const TrustCheck& trust);
// The whole-line "FileRead", registered with the object functions' reading block.
void RegisterWholeLineRead(FunctionTable& table);

} // namespace script
