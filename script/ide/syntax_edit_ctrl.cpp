/*
 * Implements a script editor on Qt's plain text widget, with its own colouring, indentation, tips
 * and undo history. Document edits arrive in OnContentsChange, which compares them with shadow_,
 * the text before the edit, trims them to the real difference, tells the line changes and records
 * an undo step. ReplaceRange suppresses that record, so PrefixLines logs its own step through
 * RecordAction. keyPressEvent chooses between block prefixes, Return, typing over given
 * indentation, tips and Qt's default handling. Brace matching and colouring read literals and
 * comments by the same rules and have to change together.
 */
#include "script/ide/syntax_edit_ctrl.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolTip>
#include <algorithm>
#include <cctype>
#include <optional>
#include <sstream>
#include <vector>

#include "script/core/function.h"
#include "script/core/function_table.h"
#include "script/core/scope.h"
#include "script/core/variable_record.h"
#include "script/ide/text_edit_undo.h"

namespace {

// A closing brace on a line indented with spaces takes back this many of them.
constexpr int kSpacesPerTab = 4;

// An indentation of tabs or spaces with its last level taken off.
QString OneLevelLess(QString lead) {
    // A level is one tab or up to four spaces: six spaces become two, three become none, and a tab
    // followed by two spaces loses just the spaces.
    if (lead.endsWith('\t')) {
        lead.chop(1);
        return lead;
    }
    for (int spaces = 0; spaces < kSpacesPerTab && lead.endsWith(' '); ++spaces)
        lead.chop(1);
    return lead;
}

// The leading tabs and spaces of a line.
QString IndentationOf(const QString& line) {
    int width = 0;
    while (width < line.size() && (line[width] == '\t' || line[width] == ' '))
        ++width;
    return line.left(width);
}

// The indentation of the line holding the "{" that the "}" at `column` of `closing` closes, read past
// comments and literals as the colouring reads them; none when that brace has no opener.
std::optional<QString> OpenerIndentation(const QTextBlock& closing, int column) {
    // A stack with one indentation for each "{" still open; at the end its top belongs to the
    // brace being closed. The scan starts at the top of the document, because an open literal or
    // brace may come from any earlier line.
    std::vector<QString> open;
    // Lives outside the line loop, so a literal left open at a line's end still hides braces on
    // the next line.
    QChar quote;
    for (QTextBlock b = closing.document()->firstBlock(); b.isValid(); b = b.next()) {
        const QString text = b.text();
        const bool last = b == closing;
        // The last line is read up to the closing brace but not including it, otherwise that brace
        // would pop the very entry wanted.
        const int n = last ? column : static_cast<int>(text.size());
        for (int p = 0; p < n; ++p) {
            const QChar c = text[p];
            if (!quote.isNull()) {
                // A quote after "~" does not end the literal. At column 0 there is no character
                // before it, so it always ends one.
                if (c == quote && (p == 0 || text[p - 1] != '~')) quote = QChar();
            } else if (c == '/' && p + 1 < text.size() && text[p + 1] == '/') {
                break;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '{') {
                open.push_back(IndentationOf(text));
            } else if (c == '}' && !open.empty()) {
                open.pop_back();
            }
        }
        if (last) break;
    }
    // A quote still open means the brace itself stands inside a literal and closes nothing.
    if (!quote.isNull() || open.empty()) return std::nullopt;
    return open.back();
}

bool IsWordChar(QChar c) {
    const char16_t u = c.unicode();
    // The test for ASCII comes first: it keeps the argument of isalnum in range and ends a word at
    // an accented letter.
    return u == '_' || (u < 128 && std::isalnum(static_cast<unsigned char>(u)));
}

// Storing and looking up both build their keys here, so the two sides fold case alike. Characters
// beyond ASCII all become '?'.
std::string LowerKey(QStringView word) {
    std::string key;
    key.reserve(static_cast<std::size_t>(word.size()));
    for (QChar c : word)
        key.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c.unicode() < 128 ? c.unicode() : '?'))));
    return key;
}

QTextCharFormat FormatOf(const SyntaxStyle& style) {
    QTextCharFormat f;
    f.setForeground(style.colour);
    f.setFontWeight(style.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(style.italic);
    return f;
}

std::string PrintedVariable(const script::VariableRecord& variable) {
    // A variable without a value or type prints as empty text, which the hover code treats as no
    // tip.
    if (!variable.content.value || !variable.Type()) return {};
    std::ostringstream os;
    variable.Type()->PrintValue(os, variable.content.value);
    return os.str();
}

} // namespace

// ------------------------------------------------------------------------------------------ KeywordTable

void KeywordTable::Set(const std::vector<SyntaxStyleGroup>& groups) {
    styles_.clear();
    map_.clear();
    for (const SyntaxStyleGroup& g : groups) {
        styles_.push_back(g.style);
        // The map holds indexes, as pointers into styles_ would dangle when the vector grows.
        // emplace leaves an existing entry alone, which is how the earlier group wins.
        for (const std::string& w : g.words)
            map_.emplace(LowerKey(QString::fromStdString(w)), styles_.size() - 1);
    }
}

// The pointer refers into styles_ and is valid until the next Set.
const SyntaxStyle* KeywordTable::Find(QStringView word) const {
    auto it = map_.find(LowerKey(word));
    return it == map_.end() ? nullptr : &styles_[it->second];
}

// --------------------------------------------------------------------------------------- SyntaxColouring

SyntaxColouring::SyntaxColouring(QTextDocument* document, const KeywordTable& keywords)
    : QSyntaxHighlighter(document), keywords_(keywords) {}

SyntaxStyle SyntaxColouring::StringStyle(bool doubleQuotes) {
    return doubleQuotes ? SyntaxStyle{QColor(0, 150, 0)} : SyntaxStyle{QColor(100, 0, 100)};
}

SyntaxStyle SyntaxColouring::CommentStyle() {
    return SyntaxStyle{QColor(150, 0, 0)};
}

void SyntaxColouring::highlightBlock(const QString& text) {
    // Block states: 1 inside a literal in double quotes, 2 in single quotes.
    setCurrentBlockState(0);
    if (!enabled) return;
    const int n = static_cast<int>(text.size());
    int p = 0;
    // Colours a literal and returns the position after it. `from` is the first character to
    // search; `opened` means the literal began on an earlier line, so colouring starts at column
    // 0. In x = "ab"; the call gets from = 5, finds the closing quote at 7, colours four
    // characters from 4 and returns 8.
    const auto literal = [&](int from, QChar quote, bool opened) {
        int q = from;
        while (q < n && !(text[q] == quote && (q == 0 || text[q - 1] != '~')))
            ++q;
        const int start = opened ? 0 : from - 1;
        if (q < n) {
            setFormat(start, q + 1 - start, FormatOf(StringStyle(quote == '"')));
            return q + 1;
        }
        setFormat(start, n - start, FormatOf(StringStyle(quote == '"')));
        // The state tells the next line which quote it is waiting for. Qt colours the following
        // block again when a block's state changes, so opening or closing a literal spreads
        // downwards by itself.
        setCurrentBlockState(quote == '"' ? 1 : 2);
        return n;
    };
    // The first block has the previous state -1 and matches neither case.
    if (previousBlockState() == 1) p = literal(0, '"', true);
    else if (previousBlockState() == 2) p = literal(0, '\'', true);
    while (p < n) {
        const QChar c = text[p];
        if (c == '/' && p + 1 < n && text[p + 1] == '/') {
            setFormat(p, n - p, FormatOf(CommentStyle()));
            // The state is still 0 here, so a comment ends with its line.
            return;
        }
        if (c == '"' || c == '\'') {
            p = literal(p + 1, c, false);
            continue;
        }
        if (IsWordChar(c)) {
            int e = p;
            // The whole run is taken before the lookup, so a keyword that is part of a longer name
            // stays uncoloured.
            while (e < n && IsWordChar(text[e]))
                ++e;
            if (const SyntaxStyle* style = keywords_.Find(QStringView(text).mid(p, e - p)))
                setFormat(p, e - p, FormatOf(*style));
            p = e;
            continue;
        }
        ++p;
    }
}

// ------------------------------------------------------------------------------------------- ScreenTip

ScreenTip::ScreenTip(QWidget* owner) : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint) {
    setObjectName("CallTip");
    setAttribute(Qt::WA_ShowWithoutActivating);
}

void ScreenTip::ShowAt(const QPoint& globalPos, const QString& text) {
    lines_ = text.split('\n');
    QFont font("Arial");
    font.setPixelSize(11);
    setFont(font);
    const QFontMetrics fm(font);
    int width = 0;
    for (const QString& line : lines_)
        width = std::max(width, fm.horizontalAdvance(line));
    // Eight pixels of text margin and two for the shadow; each line is 16 high. Three lines with a
    // widest one of 200 pixels give 210 by 50.
    const QSize size(width + 8 + 2, 16 * static_cast<int>(lines_.size()) + 2);
    QPoint at = globalPos;
    if (const QScreen* screen = QGuiApplication::screenAt(globalPos)) {
        const QRect area = screen->geometry();
        // Moves the tip left when it would pass the right edge. On a screen whose right edge is
        // 1919, a tip 210 wide asked for at 1800 goes to 1709. A point on no screen is used as
        // given.
        if (at.x() + size.width() > area.right() - 2) at.setX(area.right() - size.width());
    }
    setGeometry(QRect(at, size));
    show();
    update();
}

void ScreenTip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The outline reaches one pixel beyond this rectangle, which leaves exactly the two-pixel
    // strips at the right and bottom for the shadow.
    const QRect box(0, 0, width() - 3, height() - 3);
    p.fillRect(rect(), Qt::transparent);
    p.fillRect(QRect(2, height() - 2, width() - 2, 2), QColor(70, 70, 70));
    p.fillRect(QRect(width() - 2, 2, 2, height() - 2), QColor(70, 70, 70));
    p.fillRect(box, QColor(200, 200, 200));
    p.setPen(Qt::black);
    p.drawRect(box);
    for (int i = 0; i < lines_.size(); ++i)
        p.drawText(QRect(5, 16 * i, width() - 5, 16), Qt::AlignVCenter | Qt::AlignLeft, lines_[i]);
}

// ------------------------------------------------------------------------------------- SyntaxEditCtrl

SyntaxEditCtrl::SyntaxEditCtrl(QWidget* parent) : QPlainTextEdit(parent) {
    setObjectName("15");
    // History is kept in undo_ alone; Qt's own stack would record the same edits a second time.
    document()->setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    // The document becomes the highlighter's parent and deletes it. It reads keywords_ by
    // reference, so a new set of groups only needs a recolouring.
    colouring_ = new SyntaxColouring(document(), keywords_);
    connect(document(), &QTextDocument::contentsChange, this, &SyntaxEditCtrl::OnContentsChange);
    undo_.SetLimit(0x7fffffff);
}

SyntaxEditCtrl::~SyntaxEditCtrl() = default;

void SyntaxEditCtrl::SetDefaultFormat() {
    QFont font("Courier New");
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setPointSize(10);
    // QFontInfo describes the font actually matched, so this notices when the wanted family is
    // absent and a proportional one took its place.
    if (!QFontInfo(font).fixedPitch()) {
        const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setFamily(fixed.family());
    }
    setFont(font);
    // 288 twips: a fifth of an inch.
    setTabStopDistance(logicalDpiX() * 0.2);
}

void SyntaxEditCtrl::SetKeywordGroups(const std::vector<SyntaxStyleGroup>& groups) {
    keywords_.Set(groups);
    ColourAll();
}

void SyntaxEditCtrl::SetLookup(script::Scope* debugScope, script::FunctionTable* fallback) {
    // Both pointers are kept without ownership and used at each later lookup, so they must stay
    // alive until replaced. Either may be null.
    debugScope_ = debugScope;
    fallback_ = fallback;
}

void SyntaxEditCtrl::ColourAll() {
    colouring_->rehighlight();
}

void SyntaxEditCtrl::SetText(const QString& text) {
    // With the flag up, OnContentsChange returns at once: no undo step and no line signals.
    // shadow_ therefore has to be set by hand afterwards, or the next edit would be compared with
    // the old text.
    settingText_ = true;
    setPlainText(text);
    settingText_ = false;
    shadow_ = text;
    undo_.Clear();
    modified_ = false;
}

QString SyntaxEditCtrl::TextRange(int start, int end) const {
    QTextCursor c(document());
    // characterCount includes the final paragraph mark, so the last valid cursor position is one
    // less. Positions outside the text are pulled to its ends.
    const int last = document()->characterCount() - 1;
    c.setPosition(std::clamp(start, 0, last));
    c.setPosition(std::clamp(end, 0, last), QTextCursor::KeepAnchor);
    QString s = c.selectedText();
    // Qt separates blocks in a selection with U+2029; callers compare and count '\n'.
    s.replace(QChar::ParagraphSeparator, '\n');
    return s;
}

void SyntaxEditCtrl::ReplaceRange(int position, int length, const QString& text) {
    // insertText reports its change before it returns, so the mark must be up around it. It is a
    // counter, so nested calls do not clear it early. The caret ends after the new text.
    ++ownChange_;
    QTextCursor c(document());
    c.setPosition(position);
    c.setPosition(position + length, QTextCursor::KeepAnchor);
    c.insertText(text);
    setTextCursor(c);
    --ownChange_;
}

void SyntaxEditCtrl::OnContentsChange(int position, int removed, int added) {
    if (settingText_) return;
    // The document no longer holds what was removed; only shadow_ does.
    QString gone = shadow_.mid(position, removed);
    QString came = TextRange(position, position + added);
    // The document may report more than what changed (a whole block, a format): keep the difference.
    int head = 0;
    while (head < gone.size() && head < came.size() && gone[head] == came[head])
        ++head;
    int tail = 0;
    // The tail may not reach into the head already matched. For "aa" becoming "aaa" the head is 2
    // and the tail 0, so the change is one "a" inserted two places in.
    while (tail < gone.size() - head && tail < came.size() - head &&
           gone[gone.size() - 1 - tail] == came[came.size() - 1 - tail])
        ++tail;
    // Notices about formats alone end here, so colouring makes no undo step and does not mark the
    // text as modified.
    if (head == gone.size() && head == came.size()) return;
    // The full reported span is replaced, before trimming, and ahead of the signals, so that
    // shadow_ equals the document when listeners run.
    shadow_.replace(position, gone.size(), came);
    gone = gone.mid(head, gone.size() - head - tail);
    came = came.mid(head, came.size() - head - tail);
    const int at = position + head;
    modified_ = true;
    const int line = LineOf(at);
    const int lost = static_cast<int>(gone.count('\n'));
    const int won = static_cast<int>(came.count('\n'));
    if (lost) emit LinesChanged(line + 1, -lost);
    if (won) emit LinesChanged(line + 1, won);
    if (!ownChange_) {
        undo_.Record(std::make_shared<text_edit::TextReplace>(this, came, gone, at));
        emit TextEdited();
    }
}

int SyntaxEditCtrl::LineOf(int position) const {
    return document()->findBlock(position).blockNumber();
}

int SyntaxEditCtrl::LineTop(int line) const {
    const QTextBlock block = document()->findBlockByNumber(line);
    if (!block.isValid()) return -1;
    // contentOffset turns the block's place into viewport coordinates, so the result is valid only
    // until the next scroll.
    return static_cast<int>(blockBoundingGeometry(block).translated(contentOffset()).top());
}

QString SyntaxEditCtrl::WordAt(int position) const {
    const QTextBlock block = document()->findBlock(position);
    const QString text = block.text();
    const int col = position - block.position();
    // Grows both ways from the position, so a caret right behind a word still finds it: position 3
    // in foo(1) gives foo. Between two other characters the result is empty.
    int s = col, e = col;
    while (s > 0 && IsWordChar(text[s - 1]))
        --s;
    while (e < text.size() && IsWordChar(text[e]))
        ++e;
    return text.mid(s, e - s);
}

QString SyntaxEditCtrl::GetWordAtCaret() const {
    const QTextCursor c = textCursor();
    if (c.hasSelection()) {
        if (LineOf(c.selectionStart()) != LineOf(c.selectionEnd())) return {};
        // A selection is returned as it stands, not widened to a word, so Ctrl+E can pass on a
        // whole expression.
        return TextRange(c.selectionStart(), c.selectionEnd());
    }
    return WordAt(c.position());
}

void SyntaxEditCtrl::PrefixLines(bool add, const QString& prefix) {
    QTextCursor c = textCursor();
    // Each ReplaceRange moves the caret and may scroll the view; the value is put back at the end.
    const int firstVisible = verticalScrollBar()->value();
    if (!c.hasSelection()) {
        const int at = c.position();
        ReplaceRange(at, 0, prefix);
        RecordAction(std::make_shared<text_edit::TextReplace>(this, prefix, QString(), at));
        return;
    }
    const int s = c.selectionStart(), e = c.selectionEnd();
    const int first = LineOf(s), last = LineOf(std::max(s, e - 1));
    session::ActionList steps;
    int shift = 0;
    for (int line = first; line <= last; ++line) {
        // Looked up afresh for each line, because the changes above have already moved it. The
        // recorded positions therefore hold only in this order of steps.
        const int start = document()->findBlockByNumber(line).position();
        if (add) {
            ReplaceRange(start, 0, prefix);
            steps.push_back(std::make_shared<text_edit::TextReplace>(this, prefix, QString(), start));
            shift += static_cast<int>(prefix.size());
        } else if (document()->findBlockByNumber(line).text().startsWith(prefix)) {
            ReplaceRange(start, static_cast<int>(prefix.size()), QString());
            steps.push_back(std::make_shared<text_edit::TextReplace>(this, QString(), prefix, start));
            shift -= static_cast<int>(prefix.size());
        }
    }
    // All lines together make one undo step; when no line carried the prefix, nothing is recorded.
    if (!steps.empty()) RecordAction(std::make_shared<session::ImplicitAction>(std::move(steps)));
    QTextCursor sel(document());
    sel.setPosition(s);
    // The end follows the characters added or taken: two lines given "//" move an end of 20 to 24.
    // It is kept from falling before the start.
    sel.setPosition(std::max(s, e + shift), QTextCursor::KeepAnchor);
    setTextCursor(sel);
    verticalScrollBar()->setValue(firstVisible);
}

void SyntaxEditCtrl::RecordAction(session::ActionPtr action) {
    undo_.Record(std::move(action));
    // OnContentsChange stays silent for the editor's own changes, so the signal is sent here.
    emit TextEdited();
}

void SyntaxEditCtrl::Undo() {
    HideCallTip();
    if (!undo_.CanUndo()) return;
    undo_.Undo();
    emit TextEdited();
}

void SyntaxEditCtrl::Redo() {
    if (!undo_.CanRedo()) return;
    undo_.Redo();
    emit TextEdited();
}

std::vector<std::string> SyntaxEditCtrl::SignaturesOf(const QString& name) const {
    std::vector<std::string> out;
    if (name.isEmpty()) return out;
    script::FunctionList list;
    const std::string n = name.toStdString();
    if (debugScope_) debugScope_->Functions().CollectOverloads(n, list);
    // The fallback is asked only when the debug scope knows no function of that name; the two
    // lists are never mixed.
    if (list.empty() && fallback_) fallback_->CollectOverloads(n, list);
    for (const auto& f : list)
        if (f) out.push_back(f->GetSignature());
    return out;
}

QString SyntaxEditCtrl::HoverText(const QString& word) const {
    if (word.isEmpty()) return {};
    script::FunctionList list;
    const std::string n = word.toStdString();
    if (debugScope_) debugScope_->Functions().CollectOverloads(n, list);
    if (list.empty() && fallback_) fallback_->CollectOverloads(n, list);
    QStringList parts;
    for (const auto& f : list)
        if (f) parts << QString::fromStdString(f->GetSignature() + "\n" + f->GetHelp());
    // A function hides a variable of the same name. Variables are found through the debug scope
    // alone.
    if (!parts.isEmpty()) return parts.join("\n\n");
    if (debugScope_)
        if (const script::VariableRecord* v = debugScope_->FindVariable(n)) {
            // Printing a value may throw, and an exception must not leave an event handler, so a
            // failure shows as no tip.
            try {
                return QString::fromStdString(PrintedVariable(*v));
            } catch (const std::exception&) {
                return {};
            }
        }
    return {};
}

void SyntaxEditCtrl::HideCallTip() {
    if (tip_) tip_->hide();
}

void SyntaxEditCtrl::ShowCallTip(bool comma) {
    const QTextCursor c = textCursor();
    const QString line = c.block().text();
    int end = c.positionInBlock();
    if (comma) {
        // After a comma the name stands before the nearest "(" to the left on this line. In Max(a
        // that bracket is at 3, so the word read back from there is Max. Without a bracket the
        // name is empty and no tip appears.
        const int open = end > 0 ? static_cast<int>(line.lastIndexOf('(', end - 1)) : -1;
        end = open < 0 ? 0 : open;
    }
    int start = end;
    while (start > 0 && IsWordChar(line[start - 1]))
        --start;
    const std::vector<std::string> signatures = SignaturesOf(line.mid(start, end - start));
    if (signatures.empty()) return;
    QStringList lines;
    for (const std::string& s : signatures)
        lines << QString::fromStdString(s);
    // Built on first use and owned by the editor as its child.
    if (!tip_) tip_ = new ScreenTip(this);
    // A modal window that comes up blocks the editor's window: the tip goes with it (the window may keep
    // its activation on some platforms, so focus and activation alone do not tell).
    if (QWidget* top = window(); top && top != tipWatched_) {
        // The editor can be moved to another top-level window; the filter moves with it.
        // tipWatched_ turns null by itself when the old window is deleted.
        if (tipWatched_) tipWatched_->removeEventFilter(this);
        tipWatched_ = top;
        top->installEventFilter(this);
    }
    const QRect caret = cursorRect();
    tip_->ShowAt(viewport()->mapToGlobal(caret.topLeft() + QPoint(0, 20)), lines.join('\n'));
}

void SyntaxEditCtrl::TypeReturn() {
    QTextCursor c = textCursor();
    const QString line = c.block().text();
    const int col = c.positionInBlock() - (c.hasSelection() ? c.position() - c.selectionStart() : 0);
    const QString before = line.left(std::max(0, col));
    // The new line starts where the previous one does, tabs or spaces, one tab deeper after "{".
    int width = 0;
    while (width < before.size() && (before[width] == '\t' || before[width] == ' '))
        ++width;
    QString lead = before.left(width);
    // Blanks after the last character are passed over, so a line ending in "{" and spaces still
    // opens a level.
    int last = static_cast<int>(before.size()) - 1;
    while (last >= 0 && before[last].isSpace())
        --last;
    if (last > 0 && before[last] == '{') {
        lead += '\t';
    } else if (last > 0 && before[last] == '}') {
        // The next line stands where the closed block's opener does: a brace closed on its own line has
        // been taken back a level already, and must not take the next line back again.
        const std::optional<QString> opener = OpenerIndentation(c.block(), last);
        // Without a matching opener the line's own indentation less one level is the best guess.
        lead = opener ? *opener : OneLevelLess(lead);
    }
    // Indentation already at the start of the rest of the line counts towards the new line's.
    const QString after = c.hasSelection() ? QString() : line.mid(c.positionInBlock());
    int shared = 0;
    // With two tabs wanted and one tab already before the rest of the line, only one is inserted,
    // and the new line ends up with two.
    while (shared < lead.size() && shared < after.size() && lead[shared] == after[shared])
        ++shared;
    const QString inserted = lead.mid(shared);
    // Line break and indentation go in as one insertion, so a single undo removes both.
    c.insertText("\n" + inserted);
    setTextCursor(c);
    autoIndent_ = inserted;
    typedIndent_.clear();
    // Typing over the indentation is offered only on a line holding nothing else; -1 switches it
    // off.
    autoIndentBlock_ = (!inserted.isEmpty() && after.isEmpty()) ? c.blockNumber() : -1;
}

bool SyntaxEditCtrl::TypeOverAutoIndent(const QString& text, bool pasted) {
    if (autoIndentBlock_ < 0) return false;
    QTextCursor c = textCursor();
    // What the line must hold now if nothing else touched it: the given indentation while the
    // typed part is a beginning of it, else the typed part. Any difference, or a moved caret, ends
    // the tracking.
    const QString current = autoIndent_.startsWith(typedIndent_) ? autoIndent_ : typedIndent_;
    if (c.hasSelection() || c.blockNumber() != autoIndentBlock_ || c.block().text() != current ||
        c.positionInBlock() != current.size()) {
        autoIndentBlock_ = -1;
        return false;
    }
    int width = 0;
    while (width < text.size() && (text[width] == '\t' || text[width] == ' '))
        ++width;
    const QString rest = text.mid(width);
    // Ordinary text ends the tracking and goes to the normal handling, which puts it behind the
    // given indentation.
    if (width == 0 && !rest.startsWith('}')) {
        autoIndentBlock_ = -1;
        return false;
    }
    // What the person types at the start of a freshly indented line is their own indentation: it runs
    // over the indentation the editor gave, and takes its place where the two differ. A closing brace and
    // a pasted block keep the indentation they came with, as their following lines do; a closing brace
    // typed on the editor's indentation alone closes its level.
    typedIndent_ += text.left(width);
    // With two tabs given, a typed tab is a beginning of them and the line stays as it is. With
    // one tab given, a typed space differs and replaces it, and further spaces add to that.
    QString wanted = autoIndent_.startsWith(typedIndent_) ? autoIndent_ : typedIndent_;
    if (rest.startsWith('}') || (pasted && rest.contains('\n')))
        wanted = typedIndent_.isEmpty() ? OneLevelLess(autoIndent_) : typedIndent_;
    if (!rest.isEmpty()) autoIndentBlock_ = -1;
    // Returning true swallows the key: the blank typed is already part of the given indentation.
    if (wanted == current && rest.isEmpty()) return true;
    c.setPosition(c.block().position());
    c.setPosition(c.block().position() + static_cast<int>(current.size()), QTextCursor::KeepAnchor);
    c.insertText(wanted + rest);
    setTextCursor(c);
    return true;
}

void SyntaxEditCtrl::insertFromMimeData(const QMimeData* source) {
    if (source && source->hasText()) {
        QString text = source->text();
        // The indentation code looks for '\n' only. When it declines, Qt receives the untouched
        // source.
        text.replace("\r\n", "\n");
        if (TypeOverAutoIndent(text, true)) return;
    }
    QPlainTextEdit::insertFromMimeData(source);
}

bool SyntaxEditCtrl::event(QEvent* event) {
    // Ctrl+R and Ctrl+Shift+R comment and uncomment the lines here: the key goes no further, also where a
    // window around the editor gives it to a command of its own (the frame's Redo).
    if (event->type() == QEvent::ShortcutOverride) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers m = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_R &&
            (m == Qt::ControlModifier || m == (Qt::ControlModifier | Qt::ShiftModifier))) {
            // Accepting the override makes Qt deliver the key as an ordinary press, which
            // keyPressEvent then turns into the prefix change.
            event->accept();
            return true;
        }
    }
    return QPlainTextEdit::event(event);
}

void SyntaxEditCtrl::keyPressEvent(QKeyEvent* event) {
    const bool ctrl = event->modifiers() & Qt::ControlModifier;
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    switch (event->key()) {
    case Qt::Key_Tab:
        // Tab always adds a level, also on a line the editor has just indented.
        if (!ctrl) {
            PrefixLines(!shift, "\t");
            return;
        }
        break;
    // Qt commonly reports Shift+Tab as this key of its own.
    case Qt::Key_Backtab:
        PrefixLines(false, "\t");
        return;
    case Qt::Key_R:
        if (ctrl) {
            PrefixLines(!shift, "//");
            return;
        }
        break;
    case Qt::Key_E:
        if (ctrl) {
            emit EvaluateRequested(GetWordAtCaret());
            return;
        }
        break;
    case Qt::Key_Z:
        // Kept from the base class in every case, as the history lives in undo_.
        if (ctrl) {
            if (!shift) Undo();
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (!ctrl) {
            TypeReturn();
            return;
        }
        break;
    case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_End: case Qt::Key_Home:
    case Qt::Key_Left: case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down:
    case Qt::Key_Escape:
        // These keys only hide the tip here; the base class still moves the caret.
        HideCallTip();
        break;
    default: break;
    }
    const QString typed = event->text();
    if (!ctrl && !typed.isEmpty() && typed[0].isPrint() && TypeOverAutoIndent(typed, false)) return;
    if (typed == "(" || typed == ",") {
        // Called before the character is inserted, because it reads the name from the text left of
        // the caret.
        ShowCallTip(typed == ",");
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    if (typed == ")") HideCallTip();
    QPlainTextEdit::keyPressEvent(event);
}

void SyntaxEditCtrl::mousePressEvent(QMouseEvent* event) {
    HideCallTip();
    QPlainTextEdit::mousePressEvent(event);
}

void SyntaxEditCtrl::changeEvent(QEvent* event) {
    // The tip floats over the screen: it goes when the person leaves the program's window.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) HideCallTip();
    QPlainTextEdit::changeEvent(event);
}

bool SyntaxEditCtrl::eventFilter(QObject* watched, QEvent* event) {
    // The event is only watched and passed on, so the window still handles it.
    if (watched == tipWatched_ && event->type() == QEvent::WindowBlocked) HideCallTip();
    return QPlainTextEdit::eventFilter(watched, event);
}

void SyntaxEditCtrl::focusOutEvent(QFocusEvent* event) {
    // A dialog, another window or a bar took the keys: the tip would float over it.
    HideCallTip();
    QPlainTextEdit::focusOutEvent(event);
}

void SyntaxEditCtrl::wheelEvent(QWheelEvent* event) {
    // The text keeps its place under the wheel: scrolling is by the bar and the keys.
    event->accept();
}

void SyntaxEditCtrl::scrollContentsBy(int dx, int dy) {
    // Scrolled first, then told, so that a listener asking for LineTop gets the new place.
    QPlainTextEdit::scrollContentsBy(dx, dy);
    emit Scrolled();
}

bool SyntaxEditCtrl::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        // The event's position is in viewport coordinates, as cursorForPosition expects. The tip
        // stays up to 15 seconds, and a place without hover text clears the previous one.
        const QTextCursor c = cursorForPosition(help->pos());
        const QString text = HoverText(WordAt(c.position()));
        if (text.isEmpty()) QToolTip::hideText();
        else QToolTip::showText(help->globalPos(), text, viewport(), QRect(), 15000);
        return true;
    }
    return QPlainTextEdit::viewportEvent(event);
}
