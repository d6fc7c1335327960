// Streaming XML writer: the exact bytes of every document the system stores, and the element scope.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

// Replaces every occurrence left to right; the search resumes behind each inserted replacement.
void ReplaceAll(std::string& text, std::string_view find, std::string_view replacement);

// Escapes "&" first, then "<", ">", "'" and the double quote, in place.
void XmlEscape(std::string& text);

// Appends text in its stored form: escaped, as ISO-8859-1, characters beyond it as "&#N;", CR as "&#13;",
// and, byte by byte, what XML 1.0 cannot hold (a C0 control, a byte that is no UTF-8, U+FFFE, U+FFFF) as
// its byte escape (latin1_text.h). An attribute value also has tab and LF as references, since a parser
// would read them as blanks.
void AppendXmlEncoded(std::string& out, std::string_view utf8, bool attribute = false);

// Writes one document onto a stream the caller owns. Start tags stay open for attributes until content
// (a child, text or a payload) arrives; an element without content ends with "/>". No indentation.
// The writer neither checks nor changes the stream's state; the owner of the stream checks it.
class XmlWriter {
public:
    explicit XmlWriter(std::ostream& os);
    ~XmlWriter();
    XmlWriter(const XmlWriter&) = delete;
    XmlWriter& operator=(const XmlWriter&) = delete;

    void OpenElement(std::string_view name);
    void CloseElement();
    void CloseAll();

    // Dropped without a word when the innermost start tag is already closed.
    void WriteAttribute(std::string_view name, std::string_view value);
    void WriteAttribute(std::string_view name, const char* value) {
        WriteAttribute(name, std::string_view(value ? value : ""));
    }
    void WriteAttribute(std::string_view name, const std::string& value) {
        WriteAttribute(name, std::string_view(value));
    }
    void WriteAttribute(std::string_view name, bool value);
    void WriteAttribute(std::string_view name, int value);
    void WriteAttribute(std::string_view name, long value);
    void WriteAttribute(std::string_view name, long long value);
    void WriteAttribute(std::string_view name, unsigned value);
    void WriteAttribute(std::string_view name, unsigned long value);
    void WriteAttribute(std::string_view name, unsigned long long value);
    // At most six significant digits, as %g chooses.
    void WriteAttribute(std::string_view name, float value);
    void WriteAttribute(std::string_view name, double value);

    void WriteText(std::string_view text);
    void WriteText(const char* text) { WriteText(std::string_view(text ? text : "")); }
    void WriteText(const std::string& text) { WriteText(std::string_view(text)); }

    // Ends the innermost start tag with ">" and a line end if it is still open (payload scopes need it).
    void EndStartTag();
    bool HasOpenElement() const { return !open_.empty(); }
    std::ostream& Stream() { return *os_; }

private:
    struct Open {
        std::string name;
        bool hasContent;
    };
    void WriteNumberAttribute(std::string_view name, const char* text, std::size_t n);

    std::ostream* os_;
    std::vector<Open> open_;
    std::string scratch_;
};

// The scope of one element: opens it on construction and closes it when left.
class XmlWriteNode {
public:
    XmlWriteNode(XmlWriter& writer, std::string_view name) : writer_(&writer) { writer.OpenElement(name); }
    ~XmlWriteNode() { writer_->CloseElement(); }
    XmlWriteNode(const XmlWriteNode&) = delete;
    XmlWriteNode& operator=(const XmlWriteNode&) = delete;

    template <class T> void WriteAttribute(std::string_view name, const T& value) {
        writer_->WriteAttribute(name, value);
    }
    // Chained form: node.Attribute("x", 1).Attribute("y", 2).
    template <class T> XmlWriteNode& Attribute(std::string_view name, const T& value) {
        writer_->WriteAttribute(name, value);
        return *this;
    }
    template <class T> void WriteText(const T& text) { writer_->WriteText(text); }
    XmlWriter& Writer() { return *writer_; }

    // Base64 payloads: a count, then the elements in their width (1, 4, 4 or 8 bytes).
    void WriteArray(const char* values, std::size_t count);
    void WriteArray(const unsigned char* values, std::size_t count);
    void WriteArray(const int* values, std::size_t count);
    void WriteArray(const float* values, std::size_t count);
    void WriteArray(const double* values, std::size_t count);
    void WriteVector(const std::vector<int>& values);
    void WriteVector(const std::vector<float>& values);
    // A count, then each string as its length and its stored bytes.
    void WriteStrings(const std::vector<std::string>& values);

private:
    XmlWriter* writer_;
};
