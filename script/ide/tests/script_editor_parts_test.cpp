// The parts of the script editor below its window: the statement stepper, the colouring, the edit control's
// undo steps, indenting and line-change reports, the Evaluate dialog and the function listing.
#include <QApplication>
#include <QClipboard>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <sstream>

#include "foundation/progress_link.h"
#include "platform/qt/dialogs.h"
#include "script/core/error.h"
#include "script/ide/debug_stepper.h"
#include "script/ide/debug_watch_dlg.h"
#include "script/ide/function_listing.h"
#include "script/ide/syntax_edit_ctrl.h"
#include "script/ide/tests/ide_fixture.h"
#include "script/ide/text_edit_undo.h"
#include "script/ide/tree_items.h"

namespace script_editor_parts_test {

using testing_support::MakeIdeSession;

class StepperTest : public ::testing::Test {
protected:
    void SetUp() override {
        session = MakeIdeSession();
        session->CreateVariable(script::GetType<int>(), "i");
        stepper.SetProgram(session->NewProgram());
    }
    int Value(const char* name) { return *static_cast<int*>(session->FindVariable(name)->content.value); }

    std::unique_ptr<session::Session> session;
    DebugStepper stepper;
};

TEST_F(StepperTest, StepsLineByLineAndStopsAtBreakpoints) {
    stepper.Load("n = 1;\n\nn = n + 1;\nfor i = 1 to 3 do\n  n = n + i;\nn = n * 10;");
    EXPECT_FALSE(stepper.HasStatementOn(1)); // an empty line holds no statement
    EXPECT_FALSE(stepper.ToggleBreakpoint(1));
    EXPECT_EQ(stepper.Start(), 0);
    EXPECT_EQ(stepper.Step(), 2);
    EXPECT_EQ(Value("n"), 1);
    EXPECT_TRUE(stepper.ToggleBreakpoint(5));
    // Continue stops with the breakpoint's statement next, not yet run.
    EXPECT_EQ(stepper.Continue(ProgressLink()), 5);
    EXPECT_EQ(Value("n"), 2 + 1 + 2 + 3);
    EXPECT_TRUE(stepper.ToggleBreakpoint(5));
    EXPECT_EQ(stepper.Continue(ProgressLink()), -1);
    EXPECT_EQ(Value("n"), 80);
    EXPECT_EQ(stepper.CurrentLine(), -1);
    // Started again, the program runs from its first statement.
    EXPECT_EQ(stepper.Start(), 0);
    EXPECT_EQ(stepper.Step(), 2);
    EXPECT_EQ(Value("n"), 1);
}

TEST_F(StepperTest, SyntaxErrorsAndRunErrorsReachTheCaller) {
    EXPECT_THROW(stepper.Load("n = 1;\nn = = 2;"), ::SyntaxError);
    stepper.Load("n = 1;\nerror \"broken\";\nn = 3;");
    EXPECT_EQ(stepper.Start(), 0);
    EXPECT_EQ(stepper.Step(), 1);
    EXPECT_ANY_THROW(stepper.Step());
    EXPECT_EQ(stepper.CurrentLine(), -1);
    EXPECT_EQ(Value("n"), 1);
    // A program without statements has nowhere to stand.
    stepper.Load("");
    EXPECT_EQ(stepper.Start(), -1);
}

TEST(KeywordTableTest, FirstGroupWinsAndCaseIsIgnoredButLengthIsNot) {
    KeywordTable table;
    table.Set({{SyntaxStyle{Qt::black, true}, {"stop", "if"}}, {SyntaxStyle{Qt::blue}, {"if", "Mean"}}});
    ASSERT_TRUE(table.Find(u"STOP"));
    EXPECT_TRUE(table.Find(u"Stop")->bold);
    EXPECT_FALSE(table.Find(u"stopper"));
    EXPECT_TRUE(table.Find(u"If")->bold);
    EXPECT_EQ(table.Find(u"mean")->colour, QColor(Qt::blue));
}

// The colour of the character at a position, as the colouring set it.
QColor ColourAt(SyntaxEditCtrl& edit, int position) {
    const QTextBlock block = edit.document()->findBlock(position);
    const int col = position - block.position();
    for (const QTextLayout::FormatRange& r : block.layout()->formats())
        if (col >= r.start && col < r.start + r.length) return r.format.foreground().color();
    return QColor();
}

class EditTest : public ::testing::Test {
protected:
    void SetUp() override {
        edit.SetDefaultFormat();
        edit.SetKeywordGroups({{SyntaxStyle{Qt::black, true}, {"if", "then", "stop"}},
                               {SyntaxStyle{QColor(0, 50, 250)}, {"Mean"}}});
        edit.resize(400, 300);
    }
    void Type(const QString& keys) {
        for (QChar c : keys) {
            if (c == '\n') QTest::keyClick(&edit, Qt::Key_Return);
            else QTest::keyClicks(&edit, QString(c));
        }
    }
    void Caret(int position) {
        QTextCursor c = edit.textCursor();
        c.setPosition(position);
        edit.setTextCursor(c);
    }
    void Select(int from, int to) {
        QTextCursor c = edit.textCursor();
        c.setPosition(from);
        c.setPosition(to, QTextCursor::KeepAnchor);
        edit.setTextCursor(c);
    }
    SyntaxEditCtrl edit;
};

TEST_F(EditTest, ColoursKeywordsStringsAndComments) {
    const QString text = "if Mean then \"a ~\" // b\" x;\n// 'c' \"d\nSTOP stopper 'q'";
    edit.SetText(text);
    const QColor keyword(Qt::black), function(0, 50, 250), dq(0, 150, 0), sq(100, 0, 100), comment(150, 0, 0);
    EXPECT_EQ(ColourAt(edit, 0), keyword);
    EXPECT_EQ(ColourAt(edit, 3), function);
    // "~" escapes the quote, so "//" lies inside the literal, which ends at the next quote.
    const int literal = static_cast<int>(text.indexOf('"'));
    EXPECT_EQ(ColourAt(edit, literal + 5), dq);
    EXPECT_EQ(ColourAt(edit, static_cast<int>(text.indexOf("b\""))), dq);
    EXPECT_EQ(ColourAt(edit, static_cast<int>(text.indexOf(" x"))), QColor()); // after the literal
    // Quotes inside a comment start no literal.
    const int second = static_cast<int>(text.indexOf("// 'c'"));
    EXPECT_EQ(ColourAt(edit, second + 4), comment);
    EXPECT_EQ(ColourAt(edit, static_cast<int>(text.indexOf("STOP"))), keyword);
    EXPECT_EQ(ColourAt(edit, static_cast<int>(text.indexOf("stopper"))), QColor());
    EXPECT_EQ(ColourAt(edit, static_cast<int>(text.indexOf("'q'")) + 1), sq);
    // An edit recolours its line: the word typed into a keyword takes the keyword's colour.
    Caret(static_cast<int>(text.indexOf("stopper")) + 4);
    for (int i = 0; i < 3; ++i)
        QTest::keyClick(&edit, Qt::Key_Delete);
    EXPECT_EQ(ColourAt(edit, static_cast<int>(edit.Text().indexOf("stop "))), keyword);
}

TEST_F(EditTest, EveryTypedCharacterIsOneUndoStepAndANewEditEmptiesRedo) {
    edit.SetText("x;");
    Caret(0);
    Type("abc");
    EXPECT_EQ(edit.Text(), "abcx;");
    EXPECT_TRUE(edit.IsModified());
    edit.Undo();
    EXPECT_EQ(edit.Text(), "abx;");
    edit.Undo();
    edit.Undo();
    EXPECT_EQ(edit.Text(), "x;");
    EXPECT_FALSE(edit.CanUndo());
    edit.Redo();
    EXPECT_EQ(edit.Text(), "ax;");
    ASSERT_TRUE(edit.CanRedo());
    Type("z");
    EXPECT_FALSE(edit.CanRedo());
    // A replaced selection comes back whole.
    Select(0, 3);
    Type("Q");
    EXPECT_EQ(edit.Text(), "Q;");
    edit.Undo();
    EXPECT_EQ(edit.Text(), "azx;");
}

TEST_F(EditTest, AutoIndentFollowsBraces) {
    struct Case {
        const char* line;
        const char* expectedNext;
    } cases[] = {
        {"\tif a then {", "\t\t"},
        {"\t}", ""},
        {"{", ""},   // a brace in the first column raises nothing
        // After a closing brace the next line stands where the closed block's opener does.
        {"\tif a then {\n\t}", "\t"},
        {"\tif a then {\n\t\tx = \"}\"; // }\n\t}", "\t"}, // braces in literals and comments close nothing
        {"\t\tx = 1;", "\t\t"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        edit.SetText(c.line);
        Caret(static_cast<int>(QString(c.line).size()));
        QTest::keyClick(&edit, Qt::Key_Return);
        EXPECT_EQ(edit.document()->lastBlock().text(), c.expectedNext);
        // The break and its tabs are one step.
        edit.Undo();
        EXPECT_EQ(edit.Text(), c.line);
    }
}

TEST_F(EditTest, IndentationTypedOrPastedOnAFreshLineIsThePersonsOwn) {
    struct Case {
        const char* name;
        const char* start;  // the text before the last Enter
        const char* typed;  // typed after Enter, key by key ("\n" is Enter)
        const char* pasted; // then pasted with Ctrl+V
        const char* expected;
    } cases[] = {
        {"a block typed without indentation", "float r = 0;",
         "if 1 == 1 then {\nif 2 == 2 then {\nr = 1;\n}\nr = r + 40;\n}\nr + 2", "",
         "float r = 0;\nif 1 == 1 then {\n\tif 2 == 2 then {\n\t\tr = 1;\n\t}\n\tr = r + 40;\n}\nr + 2"},
        {"a Tab adds a level to the editor's", "if a then {", "\tx = 1;\n\ty;", "",
         "if a then {\n\t\tx = 1;\n\t\t\ty;"},
        {"a block typed with spaces", "if a then {", "    x = 1;\n    y = 2;\n}", "",
         "if a then {\n    x = 1;\n    y = 2;\n}"},
        {"a line indented by spaces is followed as it is", "    x = 1;", "y = 2;", "", "    x = 1;\n    y = 2;"},
        {"spaces where the editor gave a tab", "\tx = 1;", "  y;", "", "\tx = 1;\n  y;"},
        {"deeper on purpose", "\tx = 1;", "\ty;", "", "\tx = 1;\n\t\ty;"},
        {"the editor's indentation alone", "\tif a then {", "y;\n}", "", "\tif a then {\n\t\ty;\n\t}"},
        {"a pasted block", "\tx = 1;", "", "\ty = 2;\r\n\tz = 3;", "\tx = 1;\n\ty = 2;\n\tz = 3;"},
        {"a pasted block under a brace", "if a then {", "", "\tif b then {\n\t\ty;\n\t}",
         "if a then {\n\tif b then {\n\t\ty;\n\t}"},
        {"a pasted block less deep than the editor's", "\tif a then {", "", "\tz;\n\tw;",
         "\tif a then {\n\tz;\n\tw;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        edit.SetText(c.start);
        Caret(static_cast<int>(edit.Text().size()));
        QTest::keyClick(&edit, Qt::Key_Return);
        Type(c.typed);
        if (*c.pasted) {
            QApplication::clipboard()->setText(c.pasted);
            QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
        }
        EXPECT_EQ(edit.Text().toStdString(), std::string(c.expected));
    }
    // The Tab on a freshly indented line is an undo step of its own, after the line break and its tabs.
    edit.SetText("\tx;");
    Caret(3);
    QTest::keyClick(&edit, Qt::Key_Return);
    Type("\ty;");
    edit.Undo();
    edit.Undo();
    EXPECT_EQ(edit.Text().toStdString(), "\tx;\n\t\t");
    edit.Undo();
    EXPECT_EQ(edit.Text().toStdString(), "\tx;\n\t");
    edit.Undo();
    EXPECT_EQ(edit.Text().toStdString(), "\tx;");
}

TEST_F(EditTest, TabAndCommentPrefixesAreOneStepPerBlock) {
    edit.SetText("a;\nb;\nc;\nd;");
    Select(0, 8); // a, b and c
    QTest::keyClick(&edit, Qt::Key_Tab);
    EXPECT_EQ(edit.Text(), "\ta;\n\tb;\n\tc;\nd;");
    edit.Undo();
    EXPECT_EQ(edit.Text(), "a;\nb;\nc;\nd;");
    Select(3, 6);
    QTest::keyClick(&edit, Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(edit.Text(), "a;\n//b;\nc;\nd;");
    Select(0, static_cast<int>(edit.Text().size()));
    QTest::keyClick(&edit, Qt::Key_R, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(edit.Text(), "a;\nb;\nc;\nd;");
    // Without a selection Shift+Tab inserts a tab, as Tab does.
    Caret(0);
    QTest::keyClick(&edit, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(edit.Text(), "\ta;\nb;\nc;\nd;");
}

TEST_F(EditTest, LineChangesAreToldWhereTheLinesCameAndWent) {
    edit.SetText("a;\nb;\nc;");
    QSignalSpy spy(&edit, &SyntaxEditCtrl::LinesChanged);
    Caret(3); // start of "b;"
    QTest::keyClick(&edit, Qt::Key_Return);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 2); // the new lines come after the caret's line
    EXPECT_EQ(spy.at(0).at(1).toInt(), 1);
    spy.clear();
    Caret(2); // end of "a;": Delete joins the next line
    QTest::keyClick(&edit, Qt::Key_Delete);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 1);
    EXPECT_EQ(spy.at(0).at(1).toInt(), -1);
    spy.clear();
    edit.Undo();
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(1).toInt(), 1);
}

TEST_F(EditTest, WordAtCaretAndTips) {
    auto session = MakeIdeSession();
    script::KProgram program = session->NewProgram();
    edit.SetLookup(&program.LocalScope(), &session->UserScope());
    edit.SetText("Bx = substring(s, 1, 2);\n  a b");
    Caret(1);
    EXPECT_EQ(edit.GetWordAtCaret(), "Bx");
    Select(5, 14);
    EXPECT_EQ(edit.GetWordAtCaret(), "substring");
    Select(20, 28);
    EXPECT_EQ(edit.GetWordAtCaret(), "");
    EXPECT_TRUE(edit.HoverText("Bx").startsWith("2.5"));
    EXPECT_TRUE(edit.HoverText("substring").contains("substring("));
    EXPECT_TRUE(edit.HoverText("nothing_here").isEmpty());
    // "(" after a function name shows its signatures; "," without "(" before it shows none.
    edit.show();
    Caret(14);
    QTest::keyClicks(&edit, "(");
    ASSERT_TRUE(edit.CallTip());
    EXPECT_TRUE(edit.CallTip()->isVisible());
    EXPECT_TRUE(edit.CallTip()->Lines().front().startsWith("string substring("));
    QTest::keyClicks(&edit, ")");
    EXPECT_FALSE(edit.CallTip()->isVisible());
    Caret(static_cast<int>(edit.Text().size()));
    QTest::keyClicks(&edit, ",");
    EXPECT_FALSE(edit.CallTip()->isVisible());
}

TEST(UndoActionsTest, ReplaceAllUndoesAsOneAndItsInverseIsAgainAReplaceAll) {
    SyntaxEditCtrl edit;
    edit.SetText("aa");
    session::ActionList steps;
    edit.ReplaceRange(0, 1, "xa");
    steps.push_back(std::make_shared<text_edit::TextReplace>(&edit, "xa", "a", 0));
    edit.ReplaceRange(2, 1, "xa");
    steps.push_back(std::make_shared<text_edit::TextReplace>(&edit, "xa", "a", 2));
    edit.RecordAction(std::make_shared<text_edit::ReplaceAll>(std::move(steps)));
    EXPECT_EQ(edit.Text(), "xaxa");
    EXPECT_EQ(edit.UndoManager().UndoStack().back()->Label(), "Replace all");
    edit.Undo();
    EXPECT_EQ(edit.Text(), "aa");
    ASSERT_TRUE(edit.CanRedo());
    EXPECT_TRUE(std::dynamic_pointer_cast<text_edit::ReplaceAll>(edit.UndoManager().RedoStack().back()));
    edit.Redo();
    EXPECT_EQ(edit.Text(), "xaxa");
    // A move goes back to where the text came from.
    edit.SetText("abcdef");
    edit.ReplaceRange(0, 2, "");
    edit.ReplaceRange(2, 0, "ab");
    edit.RecordAction(std::make_shared<text_edit::Move>(&edit, 0, 2, 2));
    EXPECT_EQ(edit.Text(), "cdabef");
    edit.Undo();
    EXPECT_EQ(edit.Text(), "abcdef");
}

TEST(DebugWatchTest, EvaluatesInTheScopeAndAnErrorEmptiesTheValue) {
    auto session = MakeIdeSession();
    script::KProgram program = session->NewProgram();
    EXPECT_EQ(DebugWatchDlg::EvaluateIn(&program.LocalScope(), "n * 2"), "6");
    DebugWatchDlg dialog(&program.LocalScope(), "s", nullptr);
    dialog.show();
    EXPECT_EQ(dialog.ValueText(), "\"abc\"");
    std::vector<std::string> told;
    auto previous = platform::qt::SetBoxInterceptor([&](const platform::qt::BoxRequest& r) -> std::optional<int> {
        told.push_back(r.text);
        return 1;
    });
    dialog.SetExpression("no_such_name + 1");
    dialog.Evaluate();
    platform::qt::SetBoxInterceptor(previous);
    EXPECT_EQ(dialog.ValueText(), "");
    ASSERT_EQ(told.size(), 1u);
}

TEST(FunctionListingTest, HeadingsRepeatTheCategoriesAndTextsAreEscaped) {
    testing_support::ShownFunction top("Top", 0, {});
    // The help text is "Help of " and the name: braces and a backslash in it must not break the document.
    testing_support::ShownFunction read("Read{x}\\", 0, {});
    QTreeWidget tree;
    auto* topItem = new QTreeWidgetItem(&tree, {"Top"});
    tree_items::MakeLeaf(topItem, static_cast<script::KFunction*>(&top));
    auto* files = new QTreeWidgetItem(&tree, {"Files"});
    tree_items::MakeNode(files, 1);
    auto* text = new QTreeWidgetItem(files, {"Text"});
    tree_items::MakeNode(text, 2);
    auto* leaf = new QTreeWidgetItem(text, {"ReadText"});
    tree_items::MakeLeaf(leaf, static_cast<script::KFunction*>(&read));
    auto* empty = new QTreeWidgetItem(&tree, {"Empty"});
    tree_items::MakeNode(empty, 3);
    std::ostringstream os;
    WriteFunctionListing(tree, os);
    const std::string rtf = os.str();
    ASSERT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    // A top-level function: no heading, no indent.
    EXPECT_NE(rtf.find("\\fs16\\b " + top.GetSignature() + "\\b0 \\par "), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("\\b \\cf1 Files-Text-\n\\b0 \\cf0 \\par "), std::string::npos) << rtf;
    std::string escaped;
    for (char c : read.GetSignature()) {
        if (c == '{' || c == '}' || c == '\\') escaped.push_back('\\');
        escaped.push_back(c);
    }
    // Two levels deep: ten blanks of indent.
    EXPECT_NE(rtf.find("\\par           \\b " + escaped + "\\b0 "), std::string::npos) << rtf;
    EXPECT_NE(rtf.find("Help of Read\\{x\\}\\\\"), std::string::npos) << rtf;
    EXPECT_EQ(rtf.find("Empty"), std::string::npos);
    EXPECT_EQ(rtf.back(), '}');
}

} // namespace script_editor_parts_test
