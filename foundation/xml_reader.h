// Pull reader for the XML the writer produces; never throws, collects errors with the element path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

// Replaces "&lt;", "&gt;", "&apos;", "&quot;" and last "&amp;" in place (the entity passes only).
void XmlUnescape(std::string& text);

// Appends stored text in the program's form: the five entities and numeric character references decoded
// (a lone-byte reference to its byte), ISO-8859-1 bytes turned into UTF-8; with `utf8`, the text of a
// document that declares UTF-8, its sequences stay as they are.
void AppendXmlDecoded(std::string& out, std::string_view stored, bool utf8 = false);

// Reads one document from a stream the caller owns. Errors clear the ok flag and add a message naming the
// element path; reading goes on harmlessly to the caller's end, which checks Ok() and shows ErrorText().
class XmlReader {
public:
    // A byte-order mark at the start is read as such (UTF-8, UTF-16 or UTF-32).
    explicit XmlReader(std::istream& is);
    ~XmlReader();
    XmlReader(const XmlReader&) = delete;
    XmlReader& operator=(const XmlReader&) = delete;

    // Consumes a start tag; true when it has the expected name.
    bool OpenElement(std::string_view expected);
    // Consumes what is left of the current element and its end tag; true when the expected end was found.
    bool CloseElement();

    // Attributes of the element just opened; to be read before its text or children.
    void ReadAttribute(std::string_view name, std::string& value);
    std::string ReadAttribute(std::string_view name) {
        std::string v;
        ReadAttribute(name, v);
        return v;
    }
    // Typed form: leading blanks skipped, conversion up to the first character that does not fit. A
    // missing attribute or text that does not convert gives 0 (false); only a missing one is an error.
    template <class T>
    requires std::is_arithmetic_v<T>
    bool ReadAttribute(std::string_view name, T& value) {
        std::string text;
        const bool had = ok_ && HasAttribute(name);
        ReadAttribute(name, text);
        return had && ParseNumber(text, value);
    }
    bool HasAttribute(std::string_view name) const;

    // The text content of the current element. Only the line end that the writer puts behind a start tag
    // is skipped; other leading white space belongs to the text. The hint only reserves room.
    const std::string& ReadText(std::size_t sizeHint = 0);

    // Reads the next tag of the current element; true when it is a start tag.
    bool NextChild();
    bool IsEndTag() const { return !tag_.empty() && tag_[0] == '/'; }
    // Name of the start tag read ahead and not yet opened; empty when there is none.
    std::string_view PendingName() const;
    // Opens the pending child, whatever its name, and skips it with everything inside.
    void SkipElement();

    // For a reader of damaged input that takes an element's tags itself with ReadTag: whether an element
    // of that name is open; `tag` (without "<" and ">") standing as the tag read last and pending, as when
    // it came apart from a tag that lost its ">" (empty: none is pending); and the current element left
    // where it stands, whatever tag is pending.
    bool IsOpen(std::string_view name) const;
    void PendTag(std::string_view tag);
    void LeaveElement();

    void Error(std::string_view message);
    // Resumes after a damaged element: the reader is ok again and its text is `message`. The message and
    // the reader's account of the damage join Damage().
    void Recover(std::string_view message);

    bool Ok() const { return ok_; }
    const std::string& ErrorText() const { return error_; }
    // What did not read and was passed over, recovery by recovery.
    const std::string& Damage() const { return damage_; }
    std::istream& Stream() { return *is_; }
    const std::string& TagText() const { return tag_; }
    bool StreamOk() const { return !is_->fail(); }
    // The declaration names UTF-8: the stored bytes of TagText() are UTF-8, not ISO-8859-1.
    bool ReadsUtf8() const { return utf8_; }

    // Used by the children walk and the payload scopes.
    void ReadTag();
    void ClearAttributesReadable() { attributesReadable_ = false; }

    static bool ParseNumber(std::string_view text, bool& value);
    static bool ParseNumber(std::string_view text, int& value);
    static bool ParseNumber(std::string_view text, long& value);
    static bool ParseNumber(std::string_view text, long long& value);
    static bool ParseNumber(std::string_view text, unsigned& value);
    static bool ParseNumber(std::string_view text, unsigned long& value);
    static bool ParseNumber(std::string_view text, unsigned long long& value);
    static bool ParseNumber(std::string_view text, float& value);
    static bool ParseNumber(std::string_view text, double& value);

private:
    void ReadByteOrderMark();
    int Peek();
    void SkipWhitespace();
    bool AtTag();
    void SkipText();
    void SkipToEndOfElement();
    void ParseAttributes(std::string_view rest);
    void MergeRepeatedAttributes();

    std::istream* is_;
    // A document in UTF-16 or UTF-32 is read through these, over the caller's stream.
    std::unique_ptr<std::streambuf> decoded_;
    std::unique_ptr<std::streambuf> lineEnds_;
    std::unique_ptr<std::istream> decodedStream_;
    std::string error_;
    std::string damage_;
    // The text of the last recovery, which the error text then begins with.
    std::string recovered_;
    bool ok_ = true;
    std::string tag_;
    std::vector<std::string> path_;
    bool attributesReadable_ = false;
    bool tagPending_ = false;
    std::vector<std::pair<std::string, std::string>> attributes_;
    std::string raw_;
    // The declaration names UTF-8; the documents this program writes are ISO-8859-1.
    bool utf8_ = false;
};

// The scope of one element being read: opens it on construction and closes it when left.
class XmlReadNode {
public:
    XmlReadNode(XmlReader& reader, std::string_view name) : reader_(&reader) {
        found_ = reader.OpenElement(name);
    }
    ~XmlReadNode() { reader_->CloseElement(); }
    XmlReadNode(const XmlReadNode&) = delete;
    XmlReadNode& operator=(const XmlReadNode&) = delete;

    // Whether the element found had the expected name.
    bool Found() const { return found_; }
    XmlReader& Reader() { return *reader_; }

    template <class T> bool ReadAttribute(std::string_view name, T& value) {
        return reader_->ReadAttribute(name, value);
    }
    const std::string& ReadText(std::size_t sizeHint = 0) { return reader_->ReadText(sizeHint); }

    // Base64 payloads. An array read stores at most `capacity` values and gives how many it stored; a
    // stored count above the capacity fails with "Unable to read array.".
    std::size_t ReadArray(char* values, std::size_t capacity);
    std::size_t ReadArray(unsigned char* values, std::size_t capacity);
    std::size_t ReadArray(int* values, std::size_t capacity);
    std::size_t ReadArray(float* values, std::size_t capacity);
    std::size_t ReadArray(double* values, std::size_t capacity);
    void ReadVector(std::vector<int>& values);
    void ReadVector(std::vector<float>& values);
    void ReadStrings(std::vector<std::string>& values);

private:
    XmlReader* reader_;
    bool found_ = false;
};

// Walks the children of the current element:
//   for (XmlNodeIterator it(reader); it.More(); it.Next()) { XmlReadNode child(reader, "Item"); ... }
class XmlNodeIterator {
public:
    explicit XmlNodeIterator(XmlReader& reader) : reader_(&reader) {
        if (!reader.IsEndTag()) reader.ReadTag();
    }
    bool More() const { return !reader_->IsEndTag() && reader_->Ok() && reader_->Stream().good(); }
    void Next() { reader_->ReadTag(); }

private:
    XmlReader* reader_;
};
