// Streaming XML writer: the exact bytes of every document the system stores, and the element scope.
#include "foundation/xml_writer.h"

#include <charconv>

#include "foundation/latin1_text.h"
#include "foundation/string_stream.h"

namespace {
// Turns element, attribute and text calls into bytes on the caller's stream as they arrive, with
// no document kept in memory. A stack of open elements records whether each start tag has received
// content, which decides between "/>" and a full end tag and whether attributes are still
// accepted. Text and attribute values share one encoder, which works from a table of the bytes
// that need changing. Numbers are formatted into a local buffer and then take the attribute path.
// The stream must outlive the writer, because the destructor still writes the outstanding end
// tags.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";

// Bytes that the stored form changes: the five entity characters, every non-ASCII byte, and the C0
// controls; in element text, tab and LF stand as themselves, which parsers keep there.
struct NeedsEncodingTable {
    // Indexed by the byte as unsigned char; a plain char may be negative and would index before
    // the array.
    bool flag[256] = {};
    constexpr explicit NeedsEncodingTable(bool attribute) {
        for (int c = 0; c < 0x20; ++c)
            flag[c] = attribute || (c != '\t' && c != '\n');
        for (int c = 0x80; c < 256; ++c)
            flag[c] = true;
        flag[static_cast<unsigned char>('&')] = flag[static_cast<unsigned char>('<')] = true;
        flag[static_cast<unsigned char>('>')] = flag[static_cast<unsigned char>('\'')] = true;
        flag[static_cast<unsigned char>('"')] = true;
    }
};
// Built at compile time, one table per context, so the encoder picks a table once and tests a
// single flag per byte.
constexpr NeedsEncodingTable kTextNeedsEncoding(false);
constexpr NeedsEncodingTable kAttributeNeedsEncoding(true);

// Characters XML 1.0 has no place for, and those of the range that stands for escaped bytes.
constexpr bool NoXmlCharacter(std::uint32_t cp) {
    // A character of the escape range written as itself could not be told from an escaped byte
    // when read back, so its UTF-8 bytes are escaped one by one.
    return cp == 0xFFFE || cp == 0xFFFF || IsXmlByteEscape(cp);
}

} // namespace

void ReplaceAll(std::string& text, std::string_view find, std::string_view replacement) {
    // An empty search text matches at every position, so the loop below would keep inserting.
    if (text.empty() || find.empty()) return;
    std::size_t pos = text.find(find);
    while (pos != std::string::npos) {
        text.replace(pos, find.size(), replacement);
        // Searching on from pos alone would find the "&" of an inserted "&amp;" again and never
        // finish.
        pos = text.find(find, pos + replacement.size());
    }
}

void XmlEscape(std::string& text) {
    // The ampersand has to go first: done later, it would turn the "&lt;" made from "<" into
    // "&amp;lt;".
    ReplaceAll(text, "&", "&amp;");
    ReplaceAll(text, "<", "&lt;");
    ReplaceAll(text, ">", "&gt;");
    ReplaceAll(text, "'", "&apos;");
    ReplaceAll(text, "\"", "&quot;");
}

void AppendXmlEncoded(std::string& out, std::string_view text, bool attribute) {
    const NeedsEncodingTable& needs = attribute ? kAttributeNeedsEncoding : kTextNeedsEncoding;
    std::size_t pos = 0;
    while (pos < text.size()) {
        std::size_t run = pos;
        // Unchanged bytes are gathered into a run and appended at once, so plain ASCII text costs
        // one append.
        while (run < text.size() && !needs.flag[static_cast<unsigned char>(text[run])])
            ++run;
        out.append(text.data() + pos, run - pos);
        pos = run;
        if (pos == text.size()) break;
        switch (text[pos]) {
        case '&':
            out += "&amp;";
            ++pos;
            continue;
        case '<':
            out += "&lt;";
            ++pos;
            continue;
        case '>':
            out += "&gt;";
            ++pos;
            continue;
        case '\'':
            out += "&apos;";
            ++pos;
            continue;
        case '"':
            out += "&quot;";
            ++pos;
            continue;
        // A parser turns a CR into LF, and in an attribute value tab, LF and CR into blanks; references
        // keep them.
        case '\r':
            out += "&#13;";
            ++pos;
            continue;
        // Reached for attribute values alone, as is the tab case: the text table does not flag
        // these two, so they pass within a run.
        case '\n':
            out += "&#10;";
            ++pos;
            continue;
        case '\t':
            out += "&#9;";
            ++pos;
            continue;
        default:
            break;
        }
        // Tab, LF and CR have left through the switch, so what arrives here is another C0 control.
        if (static_cast<unsigned char>(text[pos]) < 0x20) {
            AppendXmlByteEscape(out, static_cast<unsigned char>(text[pos]));
            ++pos;
            continue;
        }
        const std::size_t start = pos;
        bool loneByte = false;
        // NextCodePoint moves pos behind the sequence it decodes, so start keeps the first byte
        // for the escape loop.
        const std::uint32_t cp = NextCodePoint(text, pos, loneByte);
        if (loneByte || NoXmlCharacter(cp)) {
            for (std::size_t i = start; i < pos; ++i)
                AppendXmlByteEscape(out, static_cast<unsigned char>(text[i]));
        } else if (cp <= 0xFF) {
            // ISO-8859-1 numbers its characters like Unicode, so the code point is the byte: C3 A9
            // gives U+00E9 and is stored as E9.
            out.push_back(static_cast<char>(cp));
        } else {
            // A character beyond one byte becomes a decimal reference: U+20AC is written as
            // "&#8364;".
            out += "&#";
            char digits[16];
            const auto r = std::to_chars(digits, digits + sizeof digits, cp);
            out.append(digits, r.ptr);
            out.push_back(';');
        }
    }
}

XmlWriter::XmlWriter(std::ostream& os) : os_(&os) {
    os_->write(kDeclaration.data(), kDeclaration.size());
}

XmlWriter::~XmlWriter() {
    // Elements still open are ended here, so a document left early still gets its end tags.
    CloseAll();
    // A string stream empties its text when flushed, so only other streams are flushed here.
    if (os_->rdbuf() && !dynamic_cast<KStringStreamBuf*>(os_->rdbuf())) os_->flush();
}

void XmlWriter::EndStartTag() {
    // Does nothing once the element has content, so a second child or text follows the first
    // without another ">".
    if (!open_.empty() && !open_.back().hasContent) {
        os_->write(">\n", 2);
        open_.back().hasContent = true;
    }
}

void XmlWriter::OpenElement(std::string_view name) {
    // Must run before the push, since it acts on the innermost element, which is still the parent
    // here.
    EndStartTag();
    open_.push_back({std::string(name), false});
    os_->put('<');
    os_->write(name.data(), static_cast<std::streamsize>(name.size()));
}

void XmlWriter::CloseElement() {
    // A close without an open element is ignored, so scopes that end after CloseAll do no harm.
    if (open_.empty()) return;
    Open& e = open_.back();
    if (e.hasContent) {
        scratch_.assign("</");
        scratch_ += e.name;
        scratch_ += ">\n";
        os_->write(scratch_.data(), static_cast<std::streamsize>(scratch_.size()));
    } else {
        os_->write("/>\n", 3);
    }
    open_.pop_back();
}

void XmlWriter::CloseAll() {
    while (!open_.empty())
        CloseElement();
}

void XmlWriter::WriteAttribute(std::string_view name, std::string_view value) {
    // Behind the ">" an attribute would land in the element's content, so it is left out.
    if (open_.empty() || open_.back().hasContent) return;
    scratch_.assign(" ");
    scratch_ += name;
    scratch_ += "=\"";
    AppendXmlEncoded(scratch_, value, true);
    scratch_ += '"';
    os_->write(scratch_.data(), static_cast<std::streamsize>(scratch_.size()));
}

void XmlWriter::WriteNumberAttribute(std::string_view name, const char* text, std::size_t n) {
    WriteAttribute(name, std::string_view(text, n));
}

void XmlWriter::WriteAttribute(std::string_view name, bool value) {
    // The literals are const char pointers and take that overload, not this one again.
    WriteAttribute(name, value ? "1" : "0");
}

namespace {
template <class T> std::string_view FormatInteger(char (&buf)[32], T value) {
    // The longest 64-bit value has 20 characters with its sign, so the buffer always suffices. The
    // view points into the caller's buffer and must be used while that lives.
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    return std::string_view(buf, static_cast<std::size_t>(r.ptr - buf));
}
} // namespace

void XmlWriter::WriteAttribute(std::string_view name, int value) {
    char buf[32];
    WriteAttribute(name, FormatInteger(buf, value));
}
void XmlWriter::WriteAttribute(std::string_view name, long value) {
    char buf[32];
    WriteAttribute(name, FormatInteger(buf, value));
}
void XmlWriter::WriteAttribute(std::string_view name, long long value) {
    char buf[32];
    WriteAttribute(name, FormatInteger(buf, value));
}
void XmlWriter::WriteAttribute(std::string_view name, unsigned value) {
    char buf[32];
    WriteAttribute(name, FormatInteger(buf, value));
}
void XmlWriter::WriteAttribute(std::string_view name, unsigned long value) {
    char buf[32];
    WriteAttribute(name, FormatInteger(buf, value));
}
void XmlWriter::WriteAttribute(std::string_view name, unsigned long long value) {
    char buf[32];
    WriteAttribute(name, FormatInteger(buf, value));
}

void XmlWriter::WriteAttribute(std::string_view name, float value) {
    // Widening to double is exact, and six digits hide the float's rounding: 0.1f is written as
    // 0.1.
    WriteAttribute(name, static_cast<double>(value));
}

void XmlWriter::WriteAttribute(std::string_view name, double value) {
    // The stream default, %g with six significant digits; to_chars keeps the point whatever the locale.
    char buf[64];
    // With six digits 1234567.0 becomes 1.23457e+06, so larger or finer values do not come back
    // exactly.
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, 6);
    WriteNumberAttribute(name, buf, static_cast<std::size_t>(r.ptr - buf));
}

void XmlWriter::WriteText(std::string_view text) {
    // Runs for an empty text too, which is what gives the element content and a separate end tag.
    EndStartTag();
    scratch_.clear();
    AppendXmlEncoded(scratch_, text);
    os_->write(scratch_.data(), static_cast<std::streamsize>(scratch_.size()));
}
