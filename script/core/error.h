// The script error family: every script and data error travels as a KError carrying its message text.
#pragma once

#include <cstddef>
#include <exception>
#include <string>

// The root of the family. Messages built from a text end with a newline; the few classes that compose their
// message piece by piece (KUnderscoreName, KKeyNotFound, KParentSubset) do not add one.
class KError : public std::exception {
public:
    KError() = default;
    explicit KError(const char* text);
    explicit KError(const std::string& text);
    KError(const KError&) = default;
    KError& operator=(const KError&) = default;
    ~KError() override;

    // message = text followed by "\n".
    void SetMessage(const std::string& text);
    const char* what() const noexcept override;

protected:
    std::string message;
};

// Rejected script text. start and end point into the parsed text (end one past the culprit); they stay
// meaningful only while that text lives, so callers turn them into offsets with Start/EndOffset.
class SyntaxError : public KError {
public:
    SyntaxError(const char* start, const char* end, const std::string& text);
    SyntaxError(const SyntaxError&) = default;
    SyntaxError& operator=(const SyntaxError&) = default;
    ~SyntaxError() override;

    const char* Start() const { return start; }
    const char* End() const { return end; }
    // Offsets of the culprit within a text that begins at base; -1 when the position lies before base.
    std::ptrdiff_t StartOffset(const char* base) const;
    std::ptrdiff_t EndOffset(const char* base) const;

    const char* start = nullptr;
    const char* end = nullptr;
};

// A name that is neither a variable nor a function.
class UndeclaredIdentfError : public SyntaxError {
public:
    using SyntaxError::SyntaxError;
    ~UndeclaredIdentfError() override;
};

// String 61277: "No object named %s was found!".
class KNameNotFound : public KError {
public:
    explicit KNameNotFound(const std::string& name);
    ~KNameNotFound() override;
};

// String 61245: "A variable with name "%1" already exists.".
class KDuplicateName : public KError {
public:
    explicit KDuplicateName(const std::string& name);
    ~KDuplicateName() override;
};

// A variable name that starts with '_' (reserved for internal variables); no final newline.
class KUnderscoreName : public KError {
public:
    explicit KUnderscoreName(const std::string& name);
    ~KUnderscoreName() override;
};

// String 134: the variable cannot be removed.
class DeleteUndeletable : public KError {
public:
    explicit DeleteUndeletable(const std::string& name);
    ~DeleteUndeletable() override;
};

// Never raised by itself; errors after which the user may be asked how to go on.
class KAskError : public KError {
public:
    KAskError() = default;
    ~KAskError() override;
};

// String 61278: a query refers to itself; names is the list of variables involved.
class KCircularRef : public KAskError {
public:
    explicit KCircularRef(const std::string& names);
    ~KCircularRef() override;
};

// A row or column key that is not found; no final newline.
class KKeyNotFound : public KError {
public:
    explicit KKeyNotFound(const std::string& key);
    ~KKeyNotFound() override;
};

// An allocation that could not be had, in the program's own words (the clustering says the same): every
// program run turns std::bad_alloc into it.
class KOutOfMemory : public KError {
public:
    static constexpr const char* kText = "There was not enough memory available to complete this operation.";
    KOutOfMemory();
    ~KOutOfMemory() override;
};

// String 135: a group index beyond the number of groups.
class KGroupOverflow : public KError {
public:
    KGroupOverflow(int index, int groupCount);
    ~KGroupOverflow() override;
};

// String 61249: a row number beyond the last row; rowCount is the number of rows.
class row_range_error : public KError {
public:
    explicit row_range_error(int rowCount);
    ~row_range_error() override;
};

// String 61250: a column number beyond the last column.
class col_range_error : public KError {
public:
    explicit col_range_error(int columnCount);
    ~col_range_error() override;
};

// String 61255: a script writes an internal information field.
class WriteInternalField : public KError {
public:
    WriteInternalField();
    ~WriteInternalField() override;
};

// A subset defined as its own parent; no final newline.
class KParentSubset : public KError {
public:
    explicit KParentSubset(const std::string& subsetName);
    ~KParentSubset() override;
};

namespace script {

// String 136: a table function applied to an internal table.
class InternalTable : public KError {
public:
    explicit InternalTable(const std::string& functionName);
    ~InternalTable() override;
};

} // namespace script

namespace import {

// The import engine failed: "Import fails!\r\n" and the text.
class ImportError : public KError {
public:
    explicit ImportError(const std::string& text);
    ~ImportError() override;
};

} // namespace import

// Fills the printf-style "%s" and "%d" placeholders of a string-table text in order. Only these two
// conversions occur in the table; the arguments are never taken as a format themselves.
std::string FillPrintf(std::string text, const std::string& first);
std::string FillPrintf(std::string text, int first, int second);
std::string FillPrintf(std::string text, int first);
