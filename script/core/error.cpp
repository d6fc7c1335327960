// The script error family: message composition of each class.
#include "script/core/error.h"

#include "foundation/arg_string.h"
#include "foundation/string_stream.h"
#include "resources/string_ids.h"

namespace {

// Replaces the first "%s" or "%d" from `from` on by `with`; gives the position after the insertion.
std::size_t ReplaceNextConversion(std::string& text, std::size_t from, const std::string& with) {
    // Testing i + 1 against the size keeps the look at the next character in range and handles
    // empty text without underflow.
    for (std::size_t i = from; i + 1 < text.size(); ++i) {
        if (text[i] == '%' && (text[i + 1] == 's' || text[i + 1] == 'd')) {
            text.replace(i, 2, with);
            // Going on after the insertion keeps a "%d" or "%s" within the inserted text from
            // being taken for the next placeholder.
            return i + with.size();
        }
    }
    // With no placeholder left the end is returned, so a further replacement from there does
    // nothing.
    return text.size();
}

std::string ToText(int value) {
    stringstr s;
    s << value;
    return s.Text();
}

} // namespace

// The text is a copy and comes back unchanged when it has no placeholder; the argument is then
// dropped.
std::string FillPrintf(std::string text, const std::string& first) {
    ReplaceNextConversion(text, 0, first);
    return text;
}

std::string FillPrintf(std::string text, int first) {
    ReplaceNextConversion(text, 0, ToText(first));
    return text;
}

std::string FillPrintf(std::string text, int first, int second) {
    // The second search starts where the first insertion ended: "%d of %d" with 7 and 5 becomes "7
    // of %d", then "7 of 5".
    const std::size_t next = ReplaceNextConversion(text, 0, ToText(first));
    ReplaceNextConversion(text, next, ToText(second));
    return text;
}

// A std::string must not be built from a null pointer, so null counts as empty text and the
// message is a lone newline.
KError::KError(const char* text) : message(text ? text : "") {
    message += '\n';
}
KError::KError(const std::string& text) : message(text + '\n') {}
KError::~KError() = default;

// Replaces the whole message. Derived constructors that must first compose their text start from
// an empty message and call this in their body.
void KError::SetMessage(const std::string& text) {
    message = text + '\n';
}

const char* KError::what() const noexcept {
    // The pointer belongs to message, so it is good only until the message changes or the error
    // object is destroyed.
    return message.c_str();
}

SyntaxError::SyntaxError(const char* from, const char* to, const std::string& text)
    : KError(text), start(from), end(to) {}
SyntaxError::~SyntaxError() = default;

std::ptrdiff_t SyntaxError::StartOffset(const char* base) const {
    // A null position or base gives -1 too, while a position equal to base gives 0. For "x = ,"
    // with the comma as culprit the start offset is 4.
    return start && base && start >= base ? start - base : -1;
}
std::ptrdiff_t SyntaxError::EndOffset(const char* base) const {
    return end && base && end >= base ? end - base : -1;
}

UndeclaredIdentfError::~UndeclaredIdentfError() = default;

KNameNotFound::KNameNotFound(const std::string& name) {
    // The name is inserted as plain text, so percent signs in it are kept as they are.
    SetMessage(FillPrintf(LoadResString(kStrNoObjectNamed), name));
}
KNameNotFound::~KNameNotFound() = default;

KDuplicateName::KDuplicateName(const std::string& name) {
    // This text marks its place with "%1", which FillPrintf does not recognise, so ArgString fills
    // it in.
    ArgString text(LoadResString(kStrVariableExists));
    text.Arg(name);
    SetMessage(text.Text());
}
KDuplicateName::~KDuplicateName() = default;

KUnderscoreName::KUnderscoreName(const std::string& name) {
    // The text goes into message through the stream instead of SetMessage, which is why no newline
    // follows it.
    stringstr s(message);
    s << "The name " << name
      << " starts with an underscore ('_'):\n such names are only allowed for internal use.";
}
KUnderscoreName::~KUnderscoreName() = default;

DeleteUndeletable::DeleteUndeletable(const std::string& name) {
    SetMessage(FillPrintf(LoadResString(kStrVariableNotRemovable), name));
}
DeleteUndeletable::~DeleteUndeletable() = default;

KAskError::~KAskError() = default;

KCircularRef::KCircularRef(const std::string& names) {
    // Being a KAskError, this is also caught by handlers of that class, unlike the errors derived
    // directly from KError.
    ArgString text(LoadResString(kStrCircularReference));
    text.Arg(names);
    SetMessage(text.Text());
}
KCircularRef::~KCircularRef() = default;

KKeyNotFound::KKeyNotFound(const std::string& key) {
    stringstr s(message);
    s << "Key not found : " << key
      << ".\n Maybe this specific row or column was deleted,while still referenced to.";
}
KKeyNotFound::~KKeyNotFound() = default;

KOutOfMemory::KOutOfMemory() {
    SetMessage(kText);
}
KOutOfMemory::~KOutOfMemory() = default;

KGroupOverflow::KGroupOverflow(int index, int groupCount) {
    // The arguments fill the placeholders by position: the index goes into the first, the group
    // count into the second.
    SetMessage(FillPrintf(LoadResString(kStrIndexGroupCount), index, groupCount));
}
KGroupOverflow::~KGroupOverflow() = default;

row_range_error::row_range_error(int rowCount) {
    // Only the number of rows reaches the message; the row that was asked for is not passed in.
    SetMessage(FillPrintf(LoadResString(kStrRowOverflow), rowCount));
}
row_range_error::~row_range_error() = default;

col_range_error::col_range_error(int columnCount) {
    SetMessage(FillPrintf(LoadResString(kStrColumnOverflow), columnCount));
}
col_range_error::~col_range_error() = default;

WriteInternalField::WriteInternalField() {
    SetMessage(LoadResString(kStrInternalFieldOverwrite));
}
WriteInternalField::~WriteInternalField() = default;

KParentSubset::KParentSubset(const std::string& subsetName) {
    stringstr s(message);
    s << subsetName << " was defined to be it's own parent!";
}
KParentSubset::~KParentSubset() = default;

namespace script {
InternalTable::InternalTable(const std::string& functionName) {
    SetMessage(FillPrintf(LoadResString(kStrInternalTableFunction), functionName));
}
InternalTable::~InternalTable() = default;
} // namespace script

namespace import {
// The base constructor adds the final newline, so the text "x" gives "Import fails!\r\nx\n".
ImportError::ImportError(const std::string& text) : KError("Import fails!\r\n" + text) {}
ImportError::~ImportError() = default;
} // namespace import
