// Report output formats: plain text, RTF or HTML switches attached to a stream, and the report-mode word.
#pragma once

#include <ios>
#include <ostream>

namespace format_stream {

// How the formatting switches of a template come out on a stream. The base writes nothing at all.
class TextFormat {
public:
    virtual ~TextFormat() = default;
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
    std::ostream& BeginDocument(std::ostream& os) const override;
    std::ostream& EndDocument(std::ostream& os) const override;
    std::ostream& Bold(std::ostream& os) const override;
    std::ostream& Italic(std::ostream& os) const override;
    std::ostream& Paragraph(std::ostream& os) const override;
    std::ostream& Font(std::ostream& os, unsigned n) const override;
    std::ostream& Size(std::ostream& os, unsigned n) const override;
    std::ostream& Colour(std::ostream& os, unsigned n) const override;
};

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
