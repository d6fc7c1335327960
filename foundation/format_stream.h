// Report output formats: plain text, RTF or HTML switches attached to a stream, and the report-mode word.
#pragma once

#include <ios>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace format_stream {

// How the formatting switches of a template come out on a stream. The base writes nothing at all.
class TextFormat {
public:
    virtual ~TextFormat() = default;
    // A character of text in the format's own form: markup characters escaped. The base keeps it.
    virtual void EscapeText(std::string& out, char c) const { out += c; }
    virtual std::ostream& BeginDocument(std::ostream& os) const { return os; }
    virtual std::ostream& EndDocument(std::ostream& os) const { return os; }
    // Bold and Italic look at the stream's state before the switch flips it.
    virtual std::ostream& Bold(std::ostream& os) const { return os; }
    virtual std::ostream& Italic(std::ostream& os) const { return os; }
    virtual std::ostream& Paragraph(std::ostream& os) const { return os; }
    virtual std::ostream& Font(std::ostream& os, unsigned n) const {
        (void)n;
        return os;
    }
    virtual std::ostream& Size(std::ostream& os, unsigned n) const {
        (void)n;
        return os;
    }
    virtual std::ostream& Colour(std::ostream& os, unsigned n) const {
        (void)n;
        return os;
    }
};

class RTF : public TextFormat {
public:
    // "\", "{" and "}".
    void EscapeText(std::string& out, char c) const override;
    std::ostream& BeginDocument(std::ostream& os) const override;
    std::ostream& EndDocument(std::ostream& os) const override;
    std::ostream& Bold(std::ostream& os) const override;
    std::ostream& Italic(std::ostream& os) const override;
    std::ostream& Paragraph(std::ostream& os) const override;
    std::ostream& Font(std::ostream& os, unsigned n) const override;
    std::ostream& Size(std::ostream& os, unsigned n) const override;
    std::ostream& Colour(std::ostream& os, unsigned n) const override;
};

class HTML : public TextFormat {
public:
    // "&", "<", ">" and both quotes, as character references.
    void EscapeText(std::string& out, char c) const override;
    std::ostream& BeginDocument(std::ostream& os) const override;
    std::ostream& EndDocument(std::ostream& os) const override;
    std::ostream& Bold(std::ostream& os) const override;
    std::ostream& Italic(std::ostream& os) const override;
    std::ostream& Paragraph(std::ostream& os) const override;
    std::ostream& Font(std::ostream& os, unsigned n) const override;
    std::ostream& Size(std::ostream& os, unsigned n) const override;
    std::ostream& Colour(std::ostream& os, unsigned n) const override;
};

// Writes what is put through it to the target as text of the format, escaped; the format's switches go
// past it, so that they stay markup. A report of texts that come from data (names, fields) is written
// through one, so that no text can add markup to the document.
class EscapedTextBuf : public std::streambuf {
public:
    EscapedTextBuf(std::streambuf& target, const TextFormat& format) : target_(target), format_(format) {}
    void WriteMarkup(std::string_view markup);
    const TextFormat& Format() const { return format_; }

protected:
    int overflow(int c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;
    int sync() override { return target_.pubsync(); }

private:
    std::streambuf& target_;
    const TextFormat& format_;
    std::string scratch_;
};
// The escaping buffer of the stream; null when it has none.
EscapedTextBuf* EscapingOf(const std::ostream& os);
// Text already in the stream's form (escaped, with its markup) that a part printed on a stream of its own:
// it goes past the stream's escaping.
std::ostream& WritePrepared(std::ostream& os, std::string_view text);

// State bits of the format slot.
enum StateBits : long { kDocumentBegun = 1, kBoldOn = 2, kItalicOn = 4 };

// The installed format of a stream (none: nullptr), its state bits and the report-mode word.
const TextFormat* InstalledFormat(std::ios_base& s);
long& FormatState(std::ios_base& s);
long& ReportModeWord(std::ios_base& s);
inline bool InReportMode(std::ios_base& s) {
    return ReportModeWord(s) != 0;
}

// Manipulators with an argument.
struct UseFormat {
    const TextFormat* format;
};
struct InstallFormat {
    const TextFormat* format;
};
struct SwitchFormat {
    const TextFormat* format;
};
struct FontSwitch {
    unsigned n;
};
struct SizeSwitch {
    unsigned n;
};
struct ColourSwitch {
    unsigned n;
};
std::ostream& operator<<(std::ostream& os, UseFormat m);
std::ostream& operator<<(std::ostream& os, InstallFormat m);
std::ostream& operator<<(std::ostream& os, SwitchFormat m);
std::ostream& operator<<(std::ostream& os, FontSwitch m);
std::ostream& operator<<(std::ostream& os, SizeSwitch m);
std::ostream& operator<<(std::ostream& os, ColourSwitch m);

// Manipulators without an argument, written as os << format_stream::BoldSwitch.
std::ostream& NoFormat(std::ostream& os);
std::ostream& BeginDocument(std::ostream& os);
std::ostream& EndDocument(std::ostream& os);
std::ostream& BoldSwitch(std::ostream& os);
std::ostream& ItalicSwitch(std::ostream& os);
std::ostream& NewLineSwitch(std::ostream& os);

// Shared instances; the formats hold no data.
const TextFormat& PlainFormat();
const RTF& RtfFormat();
const HTML& HtmlFormat();

} // namespace format_stream
