// The script source control of the script editor: a fixed-pitch text that colours the script as it is
// typed, indents after braces, indents and comments out blocks, shows call tips and hover tips, keeps its
// own undo history and tells its frame how the line count changed, so that breakpoints follow their lines.
#pragma once

#include <QColor>
#include <QPlainTextEdit>
#include <QPointer>
#include <QString>
#include <QSyntaxHighlighter>
#include <QWidget>
#include <string>
#include <unordered_map>
#include <vector>

#include "session/action_manager.h"

namespace script {
class FunctionTable;
class Scope;
class VariableRecord;
} // namespace script


struct SyntaxStyle {
    QColor colour;
    bool bold = false;
    bool italic = false;
};

struct SyntaxStyleGroup {
    SyntaxStyle style;
    std::vector<std::string> words;
};

// Keywords looked up without regard to case; the first group holding a word decides its style.
class KeywordTable {
public:
    void Set(const std::vector<SyntaxStyleGroup>& groups);
    // Null when the word is no keyword.
    const SyntaxStyle* Find(QStringView word) const;
    bool Empty() const { return map_.empty(); }

private:
    std::vector<SyntaxStyle> styles_;
    std::unordered_map<std::string, std::size_t> map_;
};

// Colours one line at a time; a literal left open at a line's end goes on in the next line.
class SyntaxColouring : public QSyntaxHighlighter {
public:
    SyntaxColouring(QTextDocument* document, const KeywordTable& keywords);
    static SyntaxStyle StringStyle(bool doubleQuotes);
    static SyntaxStyle CommentStyle();
    bool enabled = true;

protected:
    void highlightBlock(const QString& text) override;

private:
    const KeywordTable& keywords_;
};

// The signatures of the function being called, drawn over the text.
class ScreenTip : public QWidget {
public:
    explicit ScreenTip(QWidget* owner);
    void ShowAt(const QPoint& globalPos, const QString& text);
    const QStringList& Lines() const { return lines_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QStringList lines_;
};

class SyntaxEditCtrl : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit SyntaxEditCtrl(QWidget* parent = nullptr);
    ~SyntaxEditCtrl() override;

    // Fixed-pitch font, tab stops every 0.2 inch.
    void SetDefaultFormat();
    void SetKeywordGroups(const std::vector<SyntaxStyleGroup>& groups);
    // Where call tips and hover tips find functions and variables: the debug scope when there is one,
    // else the functions of the fallback table.
    void SetLookup(script::Scope* debugScope, script::FunctionTable* fallback);

    // Replaces the whole text without an undo step; the history is emptied and the text recoloured.
    void SetText(const QString& text);
    QString Text() const { return toPlainText(); }
    QString TextRange(int start, int end) const;
    // Replaces `length` characters at `position` by `text` as the editor's own change: no undo step is
    // made of it, but the line changes are told.
    void ReplaceRange(int position, int length, const QString& text);

    // The identifier around the caret, the selection on one line, or "" for a selection over lines.
    QString GetWordAtCaret() const;
    // Tab / Shift+Tab, Ctrl+R / Ctrl+Shift+R: the prefix added to (removed from) every selected line.
    void PrefixLines(bool add, const QString& prefix);

    void Undo();
    void Redo();
    // Records a change the editor made itself as one undo step.
    void RecordAction(session::ActionPtr action);
    session::ActionManager& UndoManager() { return undo_; }
    bool CanUndo() const { return undo_.CanUndo(); }
    bool CanRedo() const { return undo_.CanRedo(); }

    bool IsModified() const { return modified_; }
    void SetModified(bool modified) { modified_ = modified; }

    void ColourAll();
    SyntaxColouring& Colouring() { return *colouring_; }

    // The functions of a name visible from the lookup scope; the signatures of the call tip.
    std::vector<std::string> SignaturesOf(const QString& name) const;
    // The hover text of a word: signatures with help texts, or a variable's value; empty when none.
    QString HoverText(const QString& word) const;
    // The identifier at a character position.
    QString WordAt(int position) const;
    const ScreenTip* CallTip() const { return tip_; }
    void HideCallTip();

    // The line of a character position, and the top of a line in the control's coordinates.
    int LineOf(int position) const;
    int LineTop(int line) const;
    int LineCount() const { return blockCount(); }

signals:
    // `delta` lines came (positive) or went (negative) before line `line`.
    void LinesChanged(int line, int delta);
    // The person changed the text (not the editor's own steps).
    void TextEdited();
    void EvaluateRequested(const QString& expression);
    void Scrolled();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void changeEvent(QEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnContentsChange(int position, int removed, int added);
    void TypeReturn();
    // Typed or pasted text at the start of a line the editor has just indented; true when handled.
    bool TypeOverAutoIndent(const QString& text, bool pasted);
    void ShowCallTip(bool comma);

    KeywordTable keywords_;
    SyntaxColouring* colouring_;
    ScreenTip* tip_ = nullptr;
    QPointer<QWidget> tipWatched_; // the window whose blocking by a modal window hides the tip
    script::Scope* debugScope_ = nullptr;
    script::FunctionTable* fallback_ = nullptr;
    session::ActionManager undo_;
    // The text as it was before the change being reported: what a change removed is read from it.
    QString shadow_;
    int ownChange_ = 0;
    bool modified_ = false;
    bool settingText_ = false;
    // The indentation the last Enter gave its new line, the block that holds it (-1 once the person has
    // moved on) and the indentation typed there since.
    QString autoIndent_;
    QString typedIndent_;
    int autoIndentBlock_ = -1;
};
