// The report form goes through a format of our own that marks its switches with control bytes; the text
// between them is escaped afterwards, so nothing a program holds can turn into markup.
#include "script/ide/command_display.h"

#include <QFontMetrics>
#include <QListWidget>
#include <QTextEdit>
#include <algorithm>
#include <sstream>

#include "foundation/format_stream.h"
#include "script/core/program.h"

namespace command_display {

namespace {

// Marker bytes; a program holding one itself gets at worst a stray switch, never markup.
constexpr char kMark = '\x01';
// These codes follow kMark and must differ from each other, since ReportFragment tells the
// switches apart by them alone.
constexpr char kBold = 'b';
constexpr char kItalic = 'i';
constexpr char kParagraph = 'p';
constexpr char kColour = 'c'; // followed by one digit

// Writes each switch as two bytes, a colour as three. Bold and italic have no separate end mark:
// the same mark turns them on and off.
class MarkedFormat : public format_stream::TextFormat {
public:
    std::ostream& Bold(std::ostream& os) const override { return os << kMark << kBold; }
    std::ostream& Italic(std::ostream& os) const override { return os << kMark << kItalic; }
    std::ostream& Paragraph(std::ostream& os) const override { return os << kMark << kParagraph; }
    std::ostream& Colour(std::ostream& os, unsigned n) const override {
        // Capped at 3 so that the number stays one digit, as the reader expects: colour 7 is
        // written as '3'.
        return os << kMark << kColour << static_cast<char>('0' + std::min(n, 3u));
    }
};

std::string MarkedReport(const script::KProgram& program) {
    // The stream is given the format's address, so the object must live through the printing; it
    // has no state, so one serves all calls.
    static const MarkedFormat format;
    std::ostringstream os;
    os << format_stream::UseFormat{&format} << format_stream::BeginDocument;
    program.Print(os);
    os << format_stream::EndDocument;
    return os.str();
}

// The colours of the report's colour table: black, dark red, dark green, dark blue.
const char* ColourName(char digit) {
    switch (digit) {
    case '1': return "#800000";
    case '2': return "#008000";
    case '3': return "#000080";
    // Also takes '0' and bytes that are no known digit.
    default: return "#000000";
    }
}

} // namespace

std::string ReportLine(const script::KProgram& program) {
    std::ostringstream os;
    program.PrintReport(os);
    std::string text = os.str();
    // Each break or tab becomes one space, and inner runs are not shortened: "\n a\tb\n" ends as
    // "a b".
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

std::string CommandLine(const script::KProgram& program) {
    return (program.Info().Blocked ? std::string(kInitPrefix) : std::string()) + ReportLine(program);
}

// Turns the marked text into HTML in one pass, gathering plain text until a switch comes. The
// result belongs inside an open paragraph, because a paragraph mark closes one and opens the next.
QString ReportFragment(const script::KProgram& program) {
    const std::string marked = MarkedReport(program);
    QString html;
    bool bold = false, italic = false, coloured = false;
    std::string plain;
    const auto flush = [&] {
        // Escaping comes first; otherwise the inserted line break tags would be escaped as well.
        html += QString::fromStdString(plain).toHtmlEscaped().replace('\n', "<br>");
        plain.clear();
    };
    for (std::size_t i = 0; i < marked.size(); ++i) {
        // A mark as the very last byte has no code after it and is kept as text.
        if (marked[i] != kMark || i + 1 >= marked.size()) {
            plain += marked[i];
            continue;
        }
        // The text gathered so far belongs before the tag that follows.
        flush();
        switch (marked[++i]) {
        case kBold:
            html += bold ? "</b>" : "<b>";
            bold = !bold;
            break;
        case kItalic:
            html += italic ? "</i>" : "<i>";
            italic = !italic;
            break;
        case kParagraph: html += "</p><p>"; break;
        case kColour:
            // Colour has no end mark, so a new colour closes the previous span.
            if (coloured) html += "</span>";
            // Steps over the digit so that it does not appear as text; a missing digit counts as
            // '0'.
            html += QString("<span style=\"color:%1\">").arg(ColourName(i + 1 < marked.size() ? marked[++i] : '0'));
            coloured = true;
            break;
        // An unknown code is dropped together with its mark.
        default: break;
        }
    }
    flush();
    // Closes what the program left switched on, so the style cannot run into markup placed after
    // the fragment.
    if (coloured) html += "</span>";
    if (italic) html += "</i>";
    if (bold) html += "</b>";
    return html;
}

// The argument is inserted as markup, so its text must be escaped already.
QString HtmlDocument(const QString& paragraphs) {
    return "<html><body style=\"font-family:'Courier New',monospace;\"><p>" + paragraphs + "</p></body></html>";
}

QString ReportHtml(const script::KProgram& program) {
    return HtmlDocument(ReportFragment(program));
}

void ShowReport(QTextEdit* display, const script::KProgram& program) {
    if (display) display->setHtml(ReportHtml(program));
}

int FillCommandList(QListWidget* list, const std::vector<script::KProgram>& programs) {
    list->clear();
    const QFontMetrics metrics(list->font());
    int widest = 0;
    for (const script::KProgram& p : programs) {
        const QString line = QString::fromStdString(CommandLine(p));
        list->addItem(line);
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    // Ten pixels beyond the widest line: 300 gives 310. Lines added later or a changed font are
    // not covered.
    return widest + 10;
}

} // namespace command_display
