// How the command dialogs show a program: its report form as rich text in a read-only text control, and as
// one plain line in a list.
#pragma once

#include <string>
#include <vector>

#include <QString>

class QListWidget;
class QTextEdit;

namespace script {
class KProgram;
}

namespace command_display {

// The prefix of a line whose program belongs to the initialization phase (the text as users know it).
inline constexpr const char* kInitPrefix = "INITIALIZATION FAZE : ";

// The program's report form as one line of plain text: line breaks become blanks, no blanks at the ends.
std::string ReportLine(const script::KProgram& program);
// The line of a command list: the prefix for a program of the initialization phase, then the report line.
std::string CommandLine(const script::KProgram& program);
// The report form as one HTML document for a text control; the program's own text is escaped, so a "<"
// in a comparison stays text.
QString ReportHtml(const script::KProgram& program);
// The same without the document around it, for a document of several parts; paragraphs are separated by
// "</p><p>".
QString ReportFragment(const script::KProgram& program);
// One HTML document of the given paragraphs.
QString HtmlDocument(const QString& paragraphs);
// Replaces the whole content of the display with the program's report form.
void ShowReport(QTextEdit* display, const script::KProgram& program);

// Fills the list with the programs' command lines, each program kept with its line, and gives the
// horizontal extent the lines need: the widest line in the list's font + 10 pixels.
int FillCommandList(QListWidget* list, const std::vector<script::KProgram>& programs);

} // namespace command_display
