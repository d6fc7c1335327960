// Report output formats: plain text, RTF or HTML switches attached to a stream, and the report-mode word.
#include "foundation/format_stream.h"

#include "foundation/string_stream.h"

namespace format_stream {

namespace {

// Indexes of the per-stream words, taken once per run.
int FormatIndex() {
    // xalloc reserves a new slot at each call, so the static keeps all users on the same one. The
    // slot has two separate halves: the pword holds the installed format and the iword its state
    // bits. Both start as null and 0, so an untouched stream has no format.
    static const int index = std::ios_base::xalloc();
    return index;
}
int ReportModeIndex() {
    static const int index = std::ios_base::xalloc();
    return index;
}

// The HTML elements a stream has open inside its paragraph, so that every one is closed in the reverse
// order of its opening: a stack of element codes, two bits each, the outermost in the lowest bits; and the
// FONT element's attribute, to open it again after a paragraph break or an element closed below it.
int HtmlOpenIndex() {
    static const int index = std::ios_base::xalloc();
    return index;
}
int HtmlFontIndex() {
    static const int index = std::ios_base::xalloc();
    return index;
}

void SetInstalled(std::ios_base& s, const TextFormat* f) {
    // The const is cast away only because a pword holds a plain void*; InstalledFormat puts it
    // back. The stream does not own the format, which must live as long as it is installed.
    s.pword(FormatIndex()) = const_cast<TextFormat*>(f);
}

// Ending a document flushes, except a string stream, whose flush would empty the text just written.
std::ostream& FlushUnlessStringStream(std::ostream& os) {
    if (!dynamic_cast<KStringStreamBuf*>(os.rdbuf())) os.flush();
    return os;
}

// The numbers follow the order of the font table in RTF::BeginDocument, so a font switch picks a
// similar face in both formats.
const char* HtmlFace(unsigned n) {
    switch (n) {
    case 0:
        return "Courier New";
    case 1:
        return "Sans Serif";
    case 2:
        return "arial, geneva";
    default:
        return "";
    }
}

// Numbers 1 to 3 match the red, green and blue entries of the RTF colour table.
const char* HtmlColour(unsigned n) {
    static const char* const names[] = {"Black", "Red", "Green", "Blue"};
    return n < 4 ? names[n] : "";
}

// Markup goes past an escaping buffer.
std::ostream& Markup(std::ostream& os, std::string_view markup) {
    // Sent as ordinary text, a tag such as <B> would come out of an escaping buffer as &lt;B&gt;.
    if (EscapedTextBuf* escaping = EscapingOf(os)) {
        escaping->WriteMarkup(markup);
        return os;
    }
    return os.write(markup.data(), static_cast<std::streamsize>(markup.size()));
}

// The codes must fit in two bits and must not be 0, as HtmlDepth takes 0 for the end of the stack.
enum HtmlElement : long { kHtmlBold = 1, kHtmlItalic = 2, kHtmlFont = 3 };
enum HtmlFontAttribute : long { kHtmlFace = 1, kHtmlSize = 2, kHtmlColour = 3 };

// A reference from iword may become invalid when another word of the stream is used, so the
// functions below copy the stack into a local before they write markup.
long& HtmlOpen(std::ios_base& s) {
    return s.iword(HtmlOpenIndex());
}
long& HtmlFont(std::ios_base& s) {
    return s.iword(HtmlFontIndex());
}

// Bold with a font inside it is 1 | 3 << 2 = 13: two shifts bring it to 0, so the depth is 2.
int HtmlDepth(long stack) {
    int depth = 0;
    for (; stack != 0; stack >>= 2)
        ++depth;
    return depth;
}
long HtmlAt(long stack, int i) {
    return (stack >> (2 * i)) & 3;
}

std::string HtmlFontTag(long font) {
    // The font word has the attribute kind above bit 16 and its number in the low 16 bits. Size 10
    // is stored as 2 << 16 | 10 and gives size="2".
    const unsigned n = static_cast<unsigned>(font & 0xffff);
    switch (font >> 16) {
    case kHtmlFace:
        return std::string("<FONT FACE=\"") + HtmlFace(n) + "\">";
    case kHtmlSize:
        // Point sizes 6, 8, 10, 12 give 0, 1, 2, 3; smaller sizes give the smallest, 0.
        return "<FONT size=\"" + std::to_string(n >= 6 ? (n - 6) / 2 : 0) + "\">";
    default:
        return std::string("<FONT color=\"") + HtmlColour(n) + "\">";
    }
}

// The FONT tag is built from the stream's font word, so that word must be set before the element
// is opened.
std::string HtmlStartTag(std::ios_base& s, long element) {
    return element == kHtmlBold ? "<B>" : element == kHtmlItalic ? "<I>" : HtmlFontTag(HtmlFont(s));
}
const char* HtmlEndTag(long element) {
    return element == kHtmlBold ? "</B>" : element == kHtmlItalic ? "</I>" : "</FONT>";
}

// Closes the open elements from the innermost down to level `from`.
void HtmlClose(std::ostream& os, int from) {
    // Writes the end tags but leaves the stack word as it is; the caller reopens the elements or
    // stores a new stack.
    const long stack = HtmlOpen(os);
    for (int i = HtmlDepth(stack) - 1; i >= from; --i)
        Markup(os, HtmlEndTag(HtmlAt(stack, i)));
}
// Opens the elements of `stack` from level `from` up to the innermost.
void HtmlReopen(std::ostream& os, long stack, int from) {
    for (int i = from; i < HtmlDepth(stack); ++i)
        Markup(os, HtmlStartTag(os, HtmlAt(stack, i)));
}
int HtmlLevelOf(long stack, long element) {
    for (int i = 0; i < HtmlDepth(stack); ++i)
        if (HtmlAt(stack, i) == element) return i;
    return -1;
}

// The new code goes into the first free level, above those already open.
void HtmlPush(std::ostream& os, long element) {
    const long stack = HtmlOpen(os);
    Markup(os, HtmlStartTag(os, element));
    HtmlOpen(os) = stack | (element << (2 * HtmlDepth(stack)));
}

// Ends an element that may not be the innermost: those inside it are closed first and opened again after it.
void HtmlEnd(std::ostream& os, long element) {
    // Example: bold, italic and font, outermost first, are 1 | 2 << 2 | 3 << 4 = 57. Ending italic
    // (level 1) writes </FONT></I>, keeps below = 1 and above = 3, joins them to rest = 1 | 3 << 2
    // = 13, and opens the font again. An element that is not open writes nothing.
    const long stack = HtmlOpen(os);
    const int level = HtmlLevelOf(stack, element);
    if (level < 0) return;
    HtmlClose(os, level);
    const long below = stack & ((1L << (2 * level)) - 1);
    const long above = stack >> (2 * (level + 1));
    const long rest = below | (above << (2 * level));
    HtmlReopen(os, rest, level);
    HtmlOpen(os) = rest;
}

// A font switch replaces the open FONT element in its place among the others.
void HtmlSwitchFont(std::ostream& os, long attribute, unsigned n) {
    // The font word changes between closing and reopening: the old element ends, and the reopened
    // one carries the new attribute. With bold inside a font the output is </B></FONT>, the new
    // FONT tag, then <B>. The word holds one attribute, so a size switch takes the place of an
    // open face or colour.
    const long stack = HtmlOpen(os);
    const int level = HtmlLevelOf(stack, kHtmlFont);
    if (level >= 0) HtmlClose(os, level);
    // The mask keeps a large number from spilling into the attribute kind.
    HtmlFont(os) = (attribute << 16) | static_cast<long>(n & 0xffff);
    if (level >= 0)
        HtmlReopen(os, stack, level);
    else
        HtmlPush(os, kHtmlFont);
}

} // namespace

// Writes straight to the target and so skips the escaping in xsputn.
void EscapedTextBuf::WriteMarkup(std::string_view markup) {
    target_.sputn(markup.data(), static_cast<std::streamsize>(markup.size()));
}

// Single characters take the same path as strings, so they are escaped too. An eof argument
// carries no character and counts as success.
int EscapedTextBuf::overflow(int c) {
    if (c == traits_type::eof()) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    return xsputn(&ch, 1) == 1 ? c : traits_type::eof();
}

// The result counts characters taken from the caller, not characters written: "a<b" becomes 6
// characters in HTML but returns 3. If the target takes less than the whole escaped text, 0 is
// returned.
std::streamsize EscapedTextBuf::xsputn(const char* s, std::streamsize n) {
    scratch_.clear();
    for (std::streamsize i = 0; i < n; ++i)
        format_.EscapeText(scratch_, s[i]);
    const auto size = static_cast<std::streamsize>(scratch_.size());
    return target_.sputn(scratch_.data(), size) == size ? n : 0;
}

// Gives null when the stream writes through another kind of buffer; Markup uses this to choose its
// path.
EscapedTextBuf* EscapingOf(const std::ostream& os) {
    return dynamic_cast<EscapedTextBuf*>(os.rdbuf());
}

// For text that is already in the output format, which would otherwise be escaped a second time.
std::ostream& WritePrepared(std::ostream& os, std::string_view text) {
    return Markup(os, text);
}

void RTF::EscapeText(std::string& out, char c) const {
    // These three characters are RTF syntax; a backslash in front makes them text, so { becomes
    // \{.
    if (c == '\\' || c == '{' || c == '}') out += '\\';
    out += c;
}

void HTML::EscapeText(std::string& out, char c) const {
    // Looks at one source character at a time, so the & of an added entity is not escaped again.
    switch (c) {
    case '&':
        out += "&amp;";
        break;
    case '<':
        out += "&lt;";
        break;
    case '>':
        out += "&gt;";
        break;
    case '"':
        out += "&quot;";
        break;
    case '\'':
        out += "&#39;";
        break;
    default:
        out += c;
    }
}

const TextFormat* InstalledFormat(std::ios_base& s) {
    return static_cast<const TextFormat*>(s.pword(FormatIndex()));
}
long& FormatState(std::ios_base& s) {
    return s.iword(FormatIndex());
}
long& ReportModeWord(std::ios_base& s) {
    return s.iword(ReportModeIndex());
}

std::ostream& RTF::BeginDocument(std::ostream& os) const {
    // The colour table starts with an empty entry, the default colour, so \cf1 is red. \fs counts
    // half points: \fs16 is 8 points. The outer brace stays open until EndDocument writes its
    // partner.
    return Markup(
        os, "{\\rtf1\\ansi\\deflang1033\\deff2{\\fonttbl{\\f0\\fnil\\fcharset0 Courier New;}{\\f1\\fswiss"
            "\\fprq2\\fcharset0 Microsoft Sans Serif;}{\\f2\\fswiss\\fprq2\\fcharset0 Arial;}}{\\colortbl;"
            "\\red128 \\green0 \\blue0;\\red0 \\green128 \\blue0;\\red0 \\green0 \\blue128;}\\fs16");
}
std::ostream& RTF::EndDocument(std::ostream& os) const {
    return FlushUnlessStringStream(Markup(os, "}"));
}
std::ostream& RTF::Bold(std::ostream& os) const {
    // The bit still tells the state before the switch, as BoldSwitch flips it after this call. The
    // blank ends the control word and is not shown as text.
    return Markup(os, (FormatState(os) & kBoldOn) ? "\\b0 " : "\\b ");
}
std::ostream& RTF::Italic(std::ostream& os) const {
    return Markup(os, (FormatState(os) & kItalicOn) ? "\\i0 " : "\\i ");
}
std::ostream& RTF::Paragraph(std::ostream& os) const {
    return Markup(os, "\\par ");
}
std::ostream& RTF::Font(std::ostream& os, unsigned n) const {
    return Markup(os, "\\f" + std::to_string(n) + ' ');
}
std::ostream& RTF::Size(std::ostream& os, unsigned n) const {
    // RTF sizes are in half points, so size 10 is written as \fs20.
    return Markup(os, "\\fs" + std::to_string(2 * n) + ' ');
}
std::ostream& RTF::Colour(std::ostream& os, unsigned n) const {
    return Markup(os, "\\cf" + std::to_string(n) + ' ');
}

// The document opens its body and a first paragraph, which every paragraph switch closes and opens anew;
// the end closes whatever is still open.
std::ostream& HTML::BeginDocument(std::ostream& os) const {
    return Markup(os, "<HTML>\n<HEAD>\n<TITLE>Report</TITLE></HEAD>\n<BODY><p>");
}
std::ostream& HTML::EndDocument(std::ostream& os) const {
    // Open elements must end before their paragraph does; clearing the stack keeps them from being
    // closed twice.
    HtmlClose(os, 0);
    HtmlOpen(os) = 0;
    return FlushUnlessStringStream(Markup(os, "</p>\n</BODY>\n</HTML>"));
}
std::ostream& HTML::Bold(std::ostream& os) const {
    // A set bit means that bold is on and ends here. HTML elements must nest, so both ways go
    // through the element stack, unlike the plain on and off words of RTF.
    if (FormatState(os) & kBoldOn)
        HtmlEnd(os, kHtmlBold);
    else
        HtmlPush(os, kHtmlBold);
    return os;
}
std::ostream& HTML::Italic(std::ostream& os) const {
    if (FormatState(os) & kItalicOn)
        HtmlEnd(os, kHtmlItalic);
    else
        HtmlPush(os, kHtmlItalic);
    return os;
}
std::ostream& HTML::Paragraph(std::ostream& os) const {
    // Inline elements may not span paragraphs. HtmlClose leaves the stack word alone, so the same
    // elements open again: with bold on, the output is </B></p><p><B>.
    HtmlClose(os, 0);
    Markup(os, "</p><p>");
    HtmlReopen(os, HtmlOpen(os), 0);
    return os;
}
std::ostream& HTML::Font(std::ostream& os, unsigned n) const {
    HtmlSwitchFont(os, kHtmlFace, n);
    return os;
}
std::ostream& HTML::Size(std::ostream& os, unsigned n) const {
    HtmlSwitchFont(os, kHtmlSize, n);
    return os;
}
std::ostream& HTML::Colour(std::ostream& os, unsigned n) const {
    HtmlSwitchFont(os, kHtmlColour, n);
    return os;
}

// Writes no text. The state bits and the element stack are cleared so that a new format does not
// inherit bold, italic or open elements from the previous one.
std::ostream& operator<<(std::ostream& os, InstallFormat m) {
    if (m.format) {
        if (FormatState(os) != 0) FormatState(os) = 0;
        SetInstalled(os, m.format);
    } else {
        SetInstalled(os, nullptr);
        FormatState(os) = 0;
    }
    HtmlOpen(os) = 0;
    return os;
}

// Differs from a bare InstallFormat in that it also turns the report-mode word on; NoFormat turns
// it off and removes the format.
std::ostream& operator<<(std::ostream& os, UseFormat m) {
    ReportModeWord(os) = 1;
    return os << InstallFormat{m.format};
}

std::ostream& NoFormat(std::ostream& os) {
    ReportModeWord(os) = 0;
    return os << InstallFormat{nullptr};
}

std::ostream& BeginDocument(std::ostream& os) {
    if (const TextFormat* f = InstalledFormat(os)) {
        f->BeginDocument(os);
        FormatState(os) |= kDocumentBegun;
    }
    return os;
}

// The format is taken off the stream before it writes its closing text, and the local pointer
// keeps it reachable. Afterwards the switches do nothing until another format is installed;
// without a format this call writes nothing.
std::ostream& EndDocument(std::ostream& os) {
    if (const TextFormat* f = InstalledFormat(os)) {
        FormatState(os) &= ~static_cast<long>(kDocumentBegun);
        SetInstalled(os, nullptr);
        f->EndDocument(os);
    }
    return os;
}

std::ostream& operator<<(std::ostream& os, SwitchFormat m) {
    // A null format leaves the stream as it is. Otherwise the old document is closed first,
    // because installing clears the state its closing tags depend on.
    if (!m.format) return os;
    if (InstalledFormat(os)) EndDocument(os);
    os << InstallFormat{m.format};
    FormatState(os) |= kDocumentBegun;
    m.format->BeginDocument(os);
    return os;
}

std::ostream& BoldSwitch(std::ostream& os) {
    if (const TextFormat* f = InstalledFormat(os)) {
        // The format reads the old bit to choose between start and end, so the flip must follow
        // the call.
        f->Bold(os);
        FormatState(os) ^= kBoldOn;
    }
    return os;
}

std::ostream& ItalicSwitch(std::ostream& os) {
    if (const TextFormat* f = InstalledFormat(os)) {
        f->Italic(os);
        FormatState(os) ^= kItalicOn;
    }
    return os;
}

std::ostream& NewLineSwitch(std::ostream& os) {
    if (const TextFormat* f = InstalledFormat(os)) f->Paragraph(os);
    return os;
}

// The number is passed on as it is; its meaning is up to the installed format. Without one, the
// switch is silently dropped.
std::ostream& operator<<(std::ostream& os, FontSwitch m) {
    if (const TextFormat* f = InstalledFormat(os)) f->Font(os, m.n);
    return os;
}
std::ostream& operator<<(std::ostream& os, SizeSwitch m) {
    if (const TextFormat* f = InstalledFormat(os)) f->Size(os, m.n);
    return os;
}
std::ostream& operator<<(std::ostream& os, ColourSwitch m) {
    if (const TextFormat* f = InstalledFormat(os)) f->Colour(os, m.n);
    return os;
}

// These shared formats are built at first use and last until the program ends, so the pointers
// that streams keep to them stay valid.
const TextFormat& PlainFormat() {
    static const TextFormat f;
    return f;
}
const RTF& RtfFormat() {
    static const RTF f;
    return f;
}
const HTML& HtmlFormat() {
    static const HTML f;
    return f;
}

} // namespace format_stream
