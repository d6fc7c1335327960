// The script editor as a person uses it: open, type, save and load scripts, set breakpoints, step, run to
// a breakpoint on the worker, evaluate, stop, store a function and call it, find and replace.
#include <QAction>
#include <QLabel>
#include <QPlainTextEdit>
#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QSet>
#include <QTextBlock>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

#include "app/workbench/frame/main_frame.h"
#include "app/workbench/scripting/script_editor.h"
#include "app/tests/workbench_fixture.h"
#include "foundation/arg_string.h"
#include "platform/folders.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/ide/cust_func_dlg.h"
#include "script/ide/debug_watch_dlg.h"
#include "script/ide/failed_command_dlg.h"
#include "script/ide/find_replace_dlg.h"
#include "script/ide/func_tree_ctrl.h"
#include "script/ide/list_ctrls.h"
#include "script/ide/syntax_edit_ctrl.h"
#include "script/ui/interact_script_dlg.h"
#include "dialogs/tree_combo.h"
#include "app/workbench/scripting/extension_modules.h"
#include <QComboBox>
#include <QCheckBox>
#include <QLineEdit>
#include <QTreeWidget>
#include "session/layer.h"
#include "session/session.h"
#include "app/workbench/files/session_file_commands.h"
#include "app/workbench/frame/toolbar_set.h"
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QFileDialog>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/calculation_elements.h"
#include "app/workbench/frame/frame_commands.h"
#include "foundation/message_box.h"

namespace script_editor_test {

using frame::SourceFrame;

class ScriptEditorTest : public testing_support::WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        if (HasFatalFailure()) return;
        folder_ = std::filesystem::temp_directory_path() /
                  ("tarvex-editor-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        frame_->SwitchToSessionMenu();
    }
    void TearDown() override {
        SourceFrame::SetFileAnswer({});
        SourceFrame::SetWatchRunner({});
        WorkbenchTest::TearDown();
        std::filesystem::remove_all(folder_);
    }
    SourceFrame* Open() {
        EXPECT_TRUE(frame_->RunCommand(frame::ID_EDIT_SCRIPT));
        SourceFrame* editor = frame::ActiveScriptEditor(*frame_);
        EXPECT_TRUE(editor);
        return editor;
    }
    static void Type(SourceFrame& editor, const QString& text) {
        for (QChar c : text) {
            if (c == '\n') QTest::keyClick(&editor.Editor(), Qt::Key_Return);
            else QTest::keyClicks(&editor.Editor(), QString(c));
        }
    }
    static void Caret(SourceFrame& editor, int position) {
        QTextCursor c = editor.Editor().textCursor();
        c.setPosition(position);
        editor.Editor().setTextCursor(c);
    }
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }
    bool WaitForContinue(SourceFrame& editor, int ms = 20000) {
        QElapsedTimer t;
        t.start();
        while (editor.IsContinuing() && t.elapsed() < ms)
            QTest::qWait(5);
        return !editor.IsContinuing();
    }
    // The margin's picture: whether the row at the line's middle holds the colour of an icon.
    static bool MarginMarks(SourceFrame& editor, int line, QRgb colour) {
        const QImage image = editor.Margin().grab().toImage();
        const int y = editor.Editor().LineTop(line) + editor.Editor().fontMetrics().height() / 2 +
                      (editor.Editor().viewport()->mapTo(&editor, QPoint()).y() - editor.Margin().mapTo(&editor, QPoint()).y());
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xffffff) == (colour & 0xffffff)) return true;
        return false;
    }
    std::filesystem::path folder_;
};

TEST_F(ScriptEditorTest, OpensTypesSavesAndLoadsScripts) {
    SourceFrame* editor = Open();
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->windowTitle(), "Script Editor");
    EXPECT_EQ(frame_->ActiveToolBarFrame(), editor);
    Type(*editor, "integer k = 1;\nk = k + 1;");
    EXPECT_TRUE(editor->Editor().IsModified());
    const std::filesystem::path file = folder_ / "test.TQS";
    SourceFrame::SetFileAnswer([&](const platform::qt::FileDialogRequest& r) -> std::optional<std::string> {
        EXPECT_TRUE(r.save);
        EXPECT_EQ(r.defaultExtension, "TQS");
        return file.string();
    });
    EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_SAVE_SCRIPT));
    EXPECT_EQ(Read(file), "integer k = 1;\nk = k + 1;");
    EXPECT_FALSE(editor->Editor().IsModified());
    EXPECT_EQ(editor->windowTitle(), "Script Editor [test.TQS]");

    // A script of the linked program loads and is saved back as a script of this one.
    const std::filesystem::path svs = folder_ / "old.SVS";
    std::ofstream(svs, std::ios::binary) << "n = 2;\r\nn = 3;";
    frame_->OpenScriptFile(svs);
    SourceFrame* second = frame::ActiveScriptEditor(*frame_);
    ASSERT_TRUE(second);
    ASSERT_NE(second, editor);
    EXPECT_EQ(second->Editor().Text(), "n = 2;\nn = 3;");
    EXPECT_EQ(second->FileName(), "old.TQS");
    EXPECT_EQ(second->BreakpointFlags().size(), 2u);

    // A file that cannot be read is told and leaves the editor empty, without a file.
    testing_support::ScopedBoxAnswers boxes;
    second->LoadScriptFile(folder_ / "missing.TQS");
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked().front().text, "Error reading file \"" + (folder_ / "missing.TQS").string() + "\".");
    EXPECT_TRUE(second->FilePath().empty());
    EXPECT_TRUE(second->Editor().Text().isEmpty());

    // A save that fails is told and leaves the text modified, and the old file whole.
    Type(*editor, "\n");
    SourceFrame::SetFileAnswer([&](const platform::qt::FileDialogRequest&) -> std::optional<std::string> {
        return (folder_ / "no-such-folder" / "x.TQS").string();
    });
    {
        testing_support::ScopedBoxAnswers failed;
        EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_SAVE_SCRIPT_AS));
        ASSERT_EQ(failed.Count(), 1u);
        EXPECT_NE(failed.Asked().front().text.find("could not be written"), std::string::npos);
    }
    EXPECT_TRUE(editor->Editor().IsModified());
    EXPECT_EQ(editor->FileName(), "test.TQS");
    EXPECT_EQ(Read(file), "integer k = 1;\nk = k + 1;");

    // Closing a changed script asks; Cancel keeps it open, and Exit closes without asking.
    Type(*second, "x");
    testing_support::ScopedBoxAnswers cancel({message_box::IdCancel});
    ASSERT_TRUE(second->SubWindow());
    EXPECT_FALSE(second->SubWindow()->close());
    EXPECT_EQ(cancel.Count(), 1u);
    QPointer<SourceFrame> alive(second);
    EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_EXIT_EDITOR));
    QTest::qWait(20);
    EXPECT_FALSE(alive);
    EXPECT_EQ(cancel.Count(), 1u);
}

TEST_F(ScriptEditorTest, BreakpointsFollowTheirLines) {
    SourceFrame* editor = Open();
    ASSERT_TRUE(editor);
    editor->SetScript("a = 1;\nb = 2;\nc = 3;");
    editor->ToggleBreakpointLine(1);
    // Enter at the very start of the breakpoint's line: the breakpoint stays on that line, now empty.
    Caret(*editor, 7);
    QTest::keyClick(&editor->Editor(), Qt::Key_Return);
    EXPECT_EQ(editor->BreakpointFlags(), (std::vector<char>{0, 1, 0, 0}));
    // A line inserted above moves it down with its line.
    Caret(*editor, 6);
    QTest::keyClick(&editor->Editor(), Qt::Key_Return);
    EXPECT_EQ(editor->BreakpointFlags(), (std::vector<char>{0, 0, 1, 0, 0}));
    // Deleting the line break at the end of a line takes the next line's flag with it.
    Caret(*editor, 6);
    QTest::keyClick(&editor->Editor(), Qt::Key_Delete);
    EXPECT_EQ(editor->BreakpointFlags(), (std::vector<char>{0, 1, 0, 0}));
    // Undo brings the line back.
    editor->Editor().Undo();
    EXPECT_EQ(editor->BreakpointFlags().size(), 5u);
    // A click in the margin toggles the line under it; the margin shows the breakpoint in red.
    editor->show();
    frame_->show();
    QTest::qWait(10);
    const int y = editor->Editor().LineTop(4) + 3 +
                  (editor->Editor().viewport()->mapTo(editor, QPoint()).y() - editor->Margin().mapTo(editor, QPoint()).y());
    QTest::mouseClick(&editor->Margin(), Qt::LeftButton, {}, QPoint(8, y));
    EXPECT_EQ(editor->BreakpointFlags()[4], 1);
    EXPECT_TRUE(MarginMarks(*editor, 4, qRgb(0xc8, 0x37, 0x2d)));
    EXPECT_FALSE(MarginMarks(*editor, 0, qRgb(0xc8, 0x37, 0x2d)));
    EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_CLEAR_BREAKPOINTS));
    EXPECT_EQ(editor->BreakpointFlags(), (std::vector<char>(5, 0)));
}

TEST_F(ScriptEditorTest, CompilesStepsContinuesToABreakpointEvaluatesAndEnds) {
    SourceFrame* editor = Open();
    ASSERT_TRUE(editor);
    editor->SetScript("integer k = 1;\nk = k + 1;\n\nk = k * 10;\nk = k + 5;");
    editor->Editor().SetModified(false);
    editor->ToggleBreakpointLine(2); // empty: removed at compile time
    editor->ToggleBreakpointLine(3);
    testing_support::ScopedBoxAnswers boxes;
    EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_COMPILE));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked().front().text.rfind(LoadResString(61285), 0), 0u);
    EXPECT_EQ(editor->BreakpointFlags(), (std::vector<char>{0, 0, 0, 1, 0}));
    ASSERT_TRUE(editor->IsDebugging());
    EXPECT_EQ(editor->CurrentLine(), 0);
    EXPECT_EQ(editor->windowTitle(), "Script Editor - Debugging");
    // Lines are numbered as the margin numbers them.
    EXPECT_EQ(frame_->PaneText(1).toStdString(), "Debugging script: line 1");
    // Commands that change the session rest while it is debugged.
    EXPECT_TRUE(frame_->GetSession().IsRunning());
    frame_->UpdateCommandUI();
    for (QAction* a : frame_->ActionsOf(SourceFrame::ID_COMPILE))
        EXPECT_FALSE(a->isEnabled());

    EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_STEP_ONE));
    EXPECT_EQ(editor->CurrentLine(), 1);
    // Continue runs on the worker up to the breakpoint's line, whose statement is next.
    EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_CONTINUE));
    ASSERT_TRUE(WaitForContinue(*editor));
    EXPECT_TRUE(editor->IsDebugging());
    EXPECT_EQ(editor->CurrentLine(), 3);
    EXPECT_EQ(DebugWatchDlg::EvaluateIn(editor->DebugScope(), "k"), "2");
    // Evaluate shows the expression's value in the dialog.
    std::string shown;
    SourceFrame::SetWatchRunner([&](DebugWatchDlg& dialog) {
        dialog.SetExpression("k * 21");
        dialog.Evaluate();
        shown = dialog.ValueText().toStdString();
    });
    EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_EVALUATE));
    EXPECT_EQ(shown, "42");
    // The last Continue runs to the end.
    EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_CONTINUE));
    ASSERT_TRUE(WaitForContinue(*editor));
    EXPECT_FALSE(editor->IsDebugging());
    EXPECT_EQ(editor->CurrentLine(), -1);
    EXPECT_EQ(frame_->PaneText(1).toStdString(), "Script finished");
    EXPECT_FALSE(frame_->GetSession().IsRunning());
    EXPECT_EQ(editor->windowTitle(), "Script Editor");
}

TEST_F(ScriptEditorTest, ALongContinueKeepsTheProgramResponsiveAndStopComesBackToTheLineReached) {
    SourceFrame* editor = Open();
    ASSERT_TRUE(editor);
    editor->SetScript("integer k = 0;\nwhile k >= 0 do\n  k = k + 1;\nk = -5;");
    editor->Editor().SetModified(false);
    testing_support::ScopedBoxAnswers boxes;
    frame_->RunCommand(SourceFrame::ID_COMPILE);
    ASSERT_TRUE(editor->IsDebugging());
    frame_->RunCommand(SourceFrame::ID_CONTINUE);
    // The event loop goes on while the worker counts: the progress pane, which only the event loop writes,
    // shows two different counts before the script ends (a slow machine only makes the wait longer).
    QElapsedTimer t;
    t.start();
    QSet<QString> counts;
    while (t.elapsed() < 60000 && counts.size() < 2 && editor->IsContinuing()) {
        QTest::qWait(10);
        if (frame_->PaneText(1).startsWith("Processed ")) counts.insert(frame_->PaneText(1));
    }
    EXPECT_GE(counts.size(), 2);
    ASSERT_TRUE(editor->IsContinuing());
    frame_->UpdateCommandUI();
    for (int id : {int(SourceFrame::ID_STEP_ONE), int(SourceFrame::ID_EVALUATE), int(SourceFrame::ID_RESTORE_SESSION)})
        for (QAction* a : frame_->ActionsOf(id))
            EXPECT_FALSE(a->isEnabled()) << id;
    // The progress reaches pane 1 every 1000 statements.
    EXPECT_TRUE(frame_->PaneText(1).startsWith("Processed ")) << frame_->PaneText(1).toStdString();
    EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_STOP));
    ASSERT_TRUE(WaitForContinue(*editor));
    EXPECT_TRUE(editor->IsDebugging());
    EXPECT_TRUE(editor->CurrentLine() == 1 || editor->CurrentLine() == 2) << editor->CurrentLine();
    // Typing ends the debug session.
    Caret(*editor, 0);
    QTest::keyClicks(&editor->Editor(), " ");
    EXPECT_FALSE(editor->IsDebugging());
    EXPECT_FALSE(frame_->GetSession().IsRunning());
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ScriptEditorTest, ASyntaxErrorIsToldWithItsOneBasedLineAndARunErrorEndsTheSession) {
    SourceFrame* editor = Open();
    ASSERT_TRUE(editor);
    editor->SetScript("integer k = 1;\nk = = 2;");
    editor->Editor().SetModified(false);
    testing_support::ScopedBoxAnswers boxes;
    frame_->RunCommand(SourceFrame::ID_COMPILE);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked().front().text.rfind("Syntax Error in line 2", 0), 0u) << boxes.Asked().front().text;
    // A quoted name that names no variable is shown with the system's text.
    editor->SetScript("integer k = 1;\n\nk = k + 'nobody';");
    editor->Editor().SetModified(false);
    frame_->RunCommand(SourceFrame::ID_COMPILE);
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Asked().back().text.rfind("Syntax Error in line 3", 0), 0u) << boxes.Asked().back().text;
    EXPECT_NE(boxes.Asked().back().text.find(", at 'nobody':\nUndefined variable."), std::string::npos)
        << boxes.Asked().back().text;
    EXPECT_FALSE(editor->IsDebugging());
    editor->SetScript("integer k = 1;\nk = 2;\nerror \"bad\";\nk = 3;");
    editor->Editor().SetModified(false);
    frame_->RunCommand(SourceFrame::ID_COMPILE);
    frame_->RunCommand(SourceFrame::ID_STEP_ONE);
    ASSERT_TRUE(editor->IsDebugging());
    frame_->RunCommand(SourceFrame::ID_CONTINUE);
    ASSERT_TRUE(WaitForContinue(*editor));
    QTest::qWait(20);
    ASSERT_EQ(boxes.Count(), 3u);
    EXPECT_EQ(boxes.Asked().back().text.rfind("Error occurred in line 3\n", 0), 0u) << boxes.Asked().back().text;
    EXPECT_FALSE(editor->IsDebugging());
    EXPECT_FALSE(frame_->GetSession().IsRunning());
}

// Run > Script runs the script's file as a command of the session; the text and its file stay in the editor,
// run after run, and the script's value is shown in the status bar.
TEST_F(ScriptEditorTest, RunScriptRunsTheSavedFileAndKeepsTheText) {
    using testing_support::ModalAnswers;
    SourceFrame* editor = Open();
    ASSERT_TRUE(editor);
    frame_->show();
    Type(*editor, "CreateLayer(\"made\");\ninteger k = 6;\nk * 7");
    const QString typed = editor->Editor().Text();
    // Never saved: the question, Yes, and the Save As dialog give it its file before it runs.
    const std::filesystem::path file = folder_ / "made.TQS";
    {
        ModalAnswers answers({testing_support::ClickButton(message_box::IdYes), testing_support::AcceptFile(file.string())});
        EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_RUN));
        ASSERT_TRUE(answers.WaitUntilDone());
        EXPECT_EQ(answers.Texts()[0], "The file has been modified. Do you want to save?");
    }
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    EXPECT_NE(frame_->GetSession().FindVariable("made"), nullptr);
    EXPECT_EQ(Read(file), typed.toStdString());
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(editor->Editor().Text(), typed);
        EXPECT_EQ(editor->FilePath(), file.string());
        EXPECT_EQ(editor->windowTitle(), "Script Editor [made.TQS]");
        EXPECT_EQ(frame_->PaneText(0), "made.TQS: 42");
        frame_->SetPaneText(0, "");
        EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_RUN));
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    }
    // A string is shown as its text, on one line.
    editor->SetScript("string s = \"first~tsecond~lthird\";\ns");
    editor->Editor().SetModified(true);
    {
        ModalAnswers answers({testing_support::ClickButton(message_box::IdYes)});
        EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_RUN));
        ASSERT_TRUE(answers.WaitUntilDone());
    }
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    EXPECT_EQ(frame_->PaneText(0), "made.TQS: first second third");
    // Changes not saved at the question stay in the editor, still unsaved; the saved file runs.
    Caret(*editor, editor->Editor().Text().size());
    Type(*editor, " ");
    {
        ModalAnswers answers({testing_support::ClickButton(message_box::IdNo)});
        EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_RUN));
        ASSERT_TRUE(answers.WaitUntilDone());
    }
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    EXPECT_TRUE(editor->Editor().IsModified());
    EXPECT_TRUE(editor->Editor().Text().endsWith(' '));
    EXPECT_EQ(Read(file), "string s = \"first~tsecond~lthird\";\ns");
}

// Ctrl+S in the editor saves the script, not the session.
// A script opened through a link is saved into the file the link names; the link stays a link.
TEST_F(ScriptEditorTest, AScriptOpenedThroughALinkIsSavedIntoTheFileItNames) {
    std::filesystem::create_directory(folder_ / "scripts");
    const std::filesystem::path real = folder_ / "scripts" / "spread.TQS", link = folder_ / "spread.TQS";
    std::ofstream(real, std::ios::binary) << "integer a = 1;";
    std::filesystem::create_symlink("scripts/spread.TQS", link);
    frame_->OpenScriptFile(link);
    SourceFrame* editor = frame::ActiveScriptEditor(*frame_);
    ASSERT_TRUE(editor);
    Caret(*editor, 14);
    Type(*editor, "\na = 2;");
    EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_SAVE_SCRIPT));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(Read(real), "integer a = 1;\na = 2;");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_ / "scripts"), {}), 1);
}

TEST_F(ScriptEditorTest, CtrlSSavesTheScript) {
    using testing_support::ModalAnswers;
    SourceFrame* editor = Open();
    ASSERT_TRUE(editor);
    frame_->show();
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_));
    editor->Editor().setFocus();
    Type(*editor, "integer a = 1;");
    const std::filesystem::path file = folder_ / "keyed.TQS";
    ModalAnswers answers({testing_support::AcceptFile(file.string())});
    QTest::keyClick(&editor->Editor(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(answers.WaitUntilDone());
    EXPECT_EQ(answers.Texts()[0], "Save Script As");
    EXPECT_EQ(Read(file), "integer a = 1;");
    EXPECT_FALSE(editor->Editor().IsModified());
    // Once it has a file, the key writes it again without asking (the window manager gives the frame
    // back its activation once the dialog has gone).
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_));
    Type(*editor, "\na = 2;");
    QTest::keyClick(&editor->Editor(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(Read(file), "integer a = 1;\na = 2;");
}

// A script too large to edit (a line of 2 MB; 5 MB of short lines) is refused with the sizes the editor
// takes, through File > Open in the editor and from the command line, and leaves the editor as it was; a
// script within them opens.
TEST_F(ScriptEditorTest, AScriptTooLargeToEditIsRefusedWithTheSizesItTakes) {
    using testing_support::ModalAnswers;
    SourceFrame* editor = Open();
    ASSERT_TRUE(editor);
    frame_->show();
    const std::filesystem::path longLine = folder_ / "long.tqs";
    std::ofstream(longLine, std::ios::binary) << "string s = \"" << std::string(2u << 20, 'x') << "\";\ns";
    const std::filesystem::path manyLines = folder_ / "many.tqs";
    {
        std::ofstream out(manyLines, std::ios::binary);
        for (int i = 0; out.tellp() <= (5 << 20); ++i)
            out << "integer v" << i << " = " << i << ";\r\n";
    }
    const std::filesystem::path fits = folder_ / "fits.tqs";
    std::ofstream(fits, std::ios::binary) << "string s = \"" << std::string(19000, 'y') << "\";\ns";
    editor->SetScript("integer kept = 1;");
    const struct {
        std::filesystem::path file;
        std::string told;
    } cases[] = {
        {longLine, "has a line of 2097166 characters, and the editor opens scripts whose lines have up to 20000 characters"},
        {manyLines, "and the editor opens scripts of up to 4 MB"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.string());
        {
            ModalAnswers answers({testing_support::AcceptFile(c.file.string()), testing_support::ClickButton(message_box::IdOk)});
            EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_LOAD_SCRIPT));
            ASSERT_TRUE(answers.WaitUntilDone());
            EXPECT_NE(answers.Texts()[1].find(c.told), std::string::npos) << answers.Texts()[1];
            EXPECT_NE(answers.Texts()[1].find("File > Run Script runs it"), std::string::npos);
        }
        EXPECT_EQ(editor->Editor().Text(), "integer kept = 1;");
        EXPECT_TRUE(editor->FilePath().empty());
        // The command line's road opens a new editor, which stays empty.
        {
            ModalAnswers answers({testing_support::ClickButton(message_box::IdOk)});
            frame_->OpenScriptFile(c.file);
            ASSERT_TRUE(answers.WaitUntilDone());
            EXPECT_NE(answers.Texts()[0].find(c.told), std::string::npos) << answers.Texts()[0];
        }
        SourceFrame* opened = frame::ActiveScriptEditor(*frame_);
        ASSERT_TRUE(opened);
        EXPECT_TRUE(opened->Editor().Text().isEmpty());
        EXPECT_TRUE(opened->FilePath().empty());
        frame_->MdiClient()->setActiveSubWindow(editor->SubWindow());
    }
    editor->Editor().SetModified(false);
    {
        ModalAnswers answers({testing_support::AcceptFile(fits.string())});
        EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_LOAD_SCRIPT));
        ASSERT_TRUE(answers.WaitUntilDone());
    }
    EXPECT_EQ(editor->Editor().Text().size(), 19000 + 16);
    EXPECT_EQ(editor->FilePath(), fits.string());
}

// A call tip goes as soon as a dialog takes the keys, and is not left over it.
TEST_F(ScriptEditorTest, ACallTipGoesWhenADialogComesUp) {
    using testing_support::ModalAnswers;
    SourceFrame* editor = Open();
    ASSERT_TRUE(editor);
    frame_->show();
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_));
    editor->Editor().setFocus();
    Type(*editor, "string s = substring(");
    ASSERT_TRUE(editor->Editor().CallTip());
    ASSERT_TRUE(editor->Editor().CallTip()->isVisible());
    bool tipOverDialog = true;
    ModalAnswers answers({[&](QWidget* w) {
        tipOverDialog = editor->Editor().CallTip()->isVisible();
        qobject_cast<QDialog*>(w)->reject();
    }});
    EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_SAVE_SCRIPT_AS));
    ASSERT_TRUE(answers.WaitUntilDone());
    EXPECT_EQ(answers.Texts()[0], "Save Script As");
    EXPECT_FALSE(tipOverDialog);
}

TEST_F(ScriptEditorTest, AFunctionStoredAsFunctionIsCalledFromAnotherScript) {
    SourceFrame* editor = Open();
    ASSERT_TRUE(editor);
    editor->SetScript("function float Thrice(float x) {\n  return 3 * x\n}");
    testing_support::OnNextModal ok([](QWidget* w) {
        if (auto* dialog = qobject_cast<CustFuncDlg3*>(w)) {
            dialog->findChild<QLineEdit*>(QString::number(CustFuncDlg3::kHelpId))->setText("Three times x.");
            static_cast<QDialog*>(dialog)->accept();
        }
    });
    EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_AS_FUNCTION));
    EXPECT_TRUE(ok.Seen());
    EXPECT_TRUE(editor->Editor().Text().isEmpty());
    // A second script compiles a call of it and steps to its value.
    SourceFrame* other = Open();
    ASSERT_TRUE(other);
    other->SetScript("float y = Thrice(2.5);\ny = y + 1;");
    other->Editor().SetModified(false);
    frame_->RunCommand(SourceFrame::ID_COMPILE);
    ASSERT_TRUE(other->IsDebugging());
    frame_->RunCommand(SourceFrame::ID_STEP_ONE);
    EXPECT_EQ(DebugWatchDlg::EvaluateIn(other->DebugScope(), "y"), "7.5");
    EXPECT_TRUE(other->Editor().HoverText("Thrice").contains("Three times x."));
    frame_->RunCommand(SourceFrame::ID_STOP);
    std::filesystem::remove(session::Session::CustomFunctionsPath());
}

TEST_F(ScriptEditorTest, AsAnExtensionWritesAModuleOfTheScriptThatIsAttachedAtOnce) {
    SourceFrame* editor = Open();
    ASSERT_TRUE(editor);
    const std::filesystem::path file = folder_ / "ext.TQS";
    const std::string text = "CreateInt(\"fromModule\");";
    std::ofstream(file, std::ios::binary) << text;
    editor->LoadScriptFile(file);
    const std::filesystem::path modules = frame::ExtensionModules::UserModuleFolder();
    struct Case {
        std::vector<int> answers; // classic?, then portable?
        const char* module;
        std::string script;       // what the module runs
    };
    const Case cases[] = {
        {{message_box::IdYes, message_box::IdYes}, "portable", "ext.TQS"},
        {{message_box::IdYes, message_box::IdNo}, "linked", file.string()},
        {{message_box::IdNo}, "carried", text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        testing_support::ScopedBoxAnswers boxes(c.answers);
        const std::string name = c.module;
        testing_support::OnNextModal fill([&name](QWidget* w) {
            auto* dialog = qobject_cast<script::InteractScriptDlg*>(w);
            ASSERT_NE(dialog, nullptr);
            QTreeWidget* tree = dialog->MenuTree()->Tree();
            ASSERT_GT(tree->topLevelItemCount(), 0);
            tree->setCurrentItem(tree->topLevelItem(0));
            dialog->SetNewMenuItemAsker([&name](script::NewMenuItemDlg& ask) {
                ask.text = name;
                ask.insertAs = 0;
                return true;
            });
            dialog->CreateNew();
            dialog->findChild<QLineEdit*>("1008")->setText(QString::fromStdString(name));
            static_cast<QDialog*>(dialog)->accept();
        });
        const int id = frame_->Extensions().NextCommandId();
        EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_AS_EXTENSION));
        ASSERT_TRUE(fill.Seen());
        EXPECT_EQ(boxes.Count(), c.answers.size());
        ASSERT_EQ(frame_->Extensions().Scripts().count(id), 1u);
        EXPECT_EQ(frame_->Extensions().Scripts().at(id).script, c.script);
        EXPECT_TRUE(std::filesystem::exists(modules / (name + ".mod")));
        if (name == "portable") {
            // The bare name runs the copy.
            EXPECT_TRUE(frame_->RunCommand(id));
            ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
            EXPECT_NE(frame_->GetSession().FindVariable("fromModule"), nullptr);
        }
    }
    EXPECT_EQ(Read(modules / "ext.TQS"), text) << "the portable copy";
    for (const char* name : {"portable.mod", "linked.mod", "carried.mod", "ext.TQS"})
        std::filesystem::remove(modules / name);
}

// The menu item of a window kind, found as a person finds it.
QAction* KindMenuItem(int kindId, int id) {
    const frame::ToolBarKind* kind = frame::ToolBarKindRegistry::Instance().Find(kindId);
    if (!kind || !kind->set || !kind->set->Menu()) return nullptr;
    std::vector<QMenu*> open;
    for (QAction* a : kind->set->Menu()->actions())
        if (a->menu()) open.push_back(a->menu());
    while (!open.empty()) {
        QMenu* menu = open.back();
        open.pop_back();
        for (QAction* a : menu->actions()) {
            if (a->menu()) open.push_back(a->menu());
            else if (a->objectName() == QString::number(id)) return a;
        }
    }
    return nullptr;
}

TEST_F(ScriptEditorTest, AsMetaScriptRefusesWhatCannotBeOneAndStoresOneThatRunsFromItsCommand) {
    session::Session& s = frame_->GetSession();
    for (const char* text : {"CreateSession(3, 2, \"Gene\", \"Array\")", "CreateInt(\"kept\")"}) {
        script::KProgram p = s.NewProgram();
        ASSERT_TRUE(p.SetSource(text));
        ASSERT_TRUE(frame::RunCommandProgram(*frame_, p)) << text;
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    }
    SourceFrame* editor = Open();
    ASSERT_TRUE(editor);
    QAction* item = KindMenuItem(frame::kScriptEditorKind, SourceFrame::ID_AS_META_SCRIPT);
    ASSERT_NE(item, nullptr);
    frame_->UpdateCommandUI();
    EXPECT_TRUE(item->isEnabled()) << item->statusTip().toStdString();

    const struct {
        const char* script;
        const char* refusal;
    } refused[] = {
        {"1 + 2", "A meta-script must return a string."},
        {"string t = \"SetDataVal(@LAYER'Never', 1, 1, 1.0)\"; kept = 5; t",
         "A meta-script cannot affect a global variable."},
    };
    const int first = frame_->Extensions().NextCommandId();
    for (const auto& c : refused) {
        SCOPED_TRACE(c.script);
        editor->SetScript(c.script);
        testing_support::ScopedBoxAnswers boxes;
        bool asked = false;
        testing_support::OnNextModal never([&asked](QWidget* w) {
            asked = true;
            if (auto* d = qobject_cast<QDialog*>(w)) d->reject();
        }, 300);
        item->trigger();
        QTest::qWait(350);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text.rfind(c.refusal, 0), 0u) << boxes.Asked()[0].text;
        EXPECT_FALSE(asked) << "a refused script reaches no module dialog";
    }
    EXPECT_EQ(frame_->Extensions().NextCommandId(), first);
    EXPECT_EQ(s.FindVariable("Never"), nullptr);

    // A script that builds the command text: stored as a module script that is not classic.
    const std::string meta = "string t = \"SetDataVal(@LAYER'Made', 1, 1, 2.5)\"; t";
    editor->SetScript(QString::fromStdString(meta));
    testing_support::OnNextModal fill([](QWidget* w) {
        auto* dialog = qobject_cast<script::InteractScriptDlg*>(w);
        ASSERT_NE(dialog, nullptr);
        QTreeWidget* tree = dialog->MenuTree()->Tree();
        ASSERT_GT(tree->topLevelItemCount(), 0);
        tree->setCurrentItem(tree->topLevelItem(0));
        dialog->SetNewMenuItemAsker([](script::NewMenuItemDlg& ask) {
            ask.text = "Make Layer";
            ask.insertAs = 0;
            return true;
        });
        dialog->CreateNew();
        dialog->findChild<QLineEdit*>("1008")->setText("metamade");
        static_cast<QDialog*>(dialog)->accept();
    });
    {
        testing_support::ScopedBoxAnswers boxes;
        item->trigger();
        ASSERT_TRUE(fill.Seen());
        for (const auto& b : boxes.Asked()) ADD_FAILURE() << b.text;
    }
    ASSERT_EQ(frame_->Extensions().Scripts().count(first), 1u);
    const frame::UserScript& stored = frame_->Extensions().Scripts().at(first);
    EXPECT_FALSE(stored.isClassic);
    EXPECT_EQ(stored.script, meta);
    const std::filesystem::path module = frame::ExtensionModules::UserModuleFolder() / "metamade.mod";
    EXPECT_NE(Read(module).find("IsClassic=\"0\""), std::string::npos);
    EXPECT_EQ(editor->Editor().Text().toStdString(), meta) << "the editor keeps its text";

    // Its menu item of the data-matrix window makes the declared layer and the command that fills it, as
    // one undo step.
    QAction* made = KindMenuItem(0, first);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->text(), "Make Layer");
    const std::size_t steps = s.UndoStack().size();
    {
        testing_support::ScopedBoxAnswers boxes;
        made->trigger();
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        for (const auto& b : boxes.Asked()) ADD_FAILURE() << b.text;
    }
    script::VariableRecord* layerVariable = s.FindVariable("Made");
    ASSERT_NE(layerVariable, nullptr);
    ASSERT_NE(layerVariable->Value(), nullptr);
    const auto& layer = static_cast<session::KLayerAccess*>(layerVariable->Value())->GetData();
    EXPECT_FLOAT_EQ(layer.At(0, 0).value, 2.5f);
    EXPECT_EQ(s.UndoStack().size(), steps + 1);
    s.Undo();
    script::VariableRecord* gone = s.FindVariable("Made");
    EXPECT_TRUE(gone == nullptr || !gone->content.value);
    std::filesystem::remove(module);
}

TEST_F(ScriptEditorTest, FindNextAndReplaceAllAsOneUndoStep) {
    SourceFrame* editor = Open();
    ASSERT_TRUE(editor);
    editor->SetScript("a = 1;\nab = a;\nA = 2;");
    frame_->UpdateCommandUI();
    for (QAction* a : frame_->ActionsOf(SourceFrame::ID_FIND_NEXT))
        EXPECT_FALSE(a->isEnabled());
    EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_REPLACE));
    FindReplaceDlg* dialog = editor->FindDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->IsReplace());
    dialog->findChild<QLineEdit*>(QString::number(FindReplaceDlg::kFindWhatId))->setText("a");
    dialog->findChild<QLineEdit*>(QString::number(FindReplaceDlg::kReplaceWithId))->setText("aa");
    dialog->findChild<QCheckBox*>(QString::number(FindReplaceDlg::kMatchCaseId))->setChecked(true);
    // A replacement that holds the text ends: each search goes on after the replacement.
    QTest::mouseClick(dialog->findChild<QPushButton*>(QString::number(FindReplaceDlg::kReplaceAllId)), Qt::LeftButton);
    EXPECT_EQ(editor->Editor().Text(), "aa = 1;\naab = aa;\nA = 2;");
    frame_->RunCommand(SourceFrame::ID_EDIT_UNDO);
    EXPECT_EQ(editor->Editor().Text(), "a = 1;\nab = a;\nA = 2;");
    frame_->RunCommand(SourceFrame::ID_EDIT_REDO);
    EXPECT_EQ(editor->Editor().Text(), "aa = 1;\naab = aa;\nA = 2;");
    // Find opened while the replace dialog is open takes its place; it searches from the caret.
    testing_support::ScopedBoxAnswers boxes;
    Caret(*editor, 0);
    EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_FIND));
    QTest::qWait(10);
    ASSERT_TRUE(editor->FindDialog());
    EXPECT_FALSE(editor->FindDialog()->IsReplace());
    editor->FindDialog()->findChild<QLineEdit*>(QString::number(FindReplaceDlg::kFindWhatId))->setText("aab");
    QTest::mouseClick(editor->FindDialog()->findChild<QPushButton*>(QString::number(FindReplaceDlg::kFindNextId)),
                      Qt::LeftButton);
    EXPECT_EQ(editor->Editor().textCursor().selectedText(), "aab");
    EXPECT_EQ(boxes.Count(), 0u);
    // Not found again: told, and the next search starts at the top.
    EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_FIND_NEXT));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked().front().text, "Search string not found.");
    EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_FIND_NEXT));
    EXPECT_EQ(editor->Editor().textCursor().selectedText(), "aab");
}

// The Find and Replace dialogs' labels are read as words, and their marked letters lead to their fields.
TEST_F(ScriptEditorTest, TheFindAndReplaceLabelsLeadToTheirFieldsByTheirKeys) {
    SourceFrame* editor = Open();
    ASSERT_TRUE(editor);
    frame_->show();
    editor->SetScript("a = 1;");
    EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_REPLACE));
    FindReplaceDlg* dialog = editor->FindDialog();
    ASSERT_TRUE(dialog);
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
    auto* find = dialog->findChild<QLineEdit*>(QString::number(FindReplaceDlg::kFindWhatId));
    auto* with = dialog->findChild<QLineEdit*>(QString::number(FindReplaceDlg::kReplaceWithId));
    ASSERT_TRUE(find && with);
    with->setFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), find);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), with);
    // A label drawn with its mark as a character is wider than the word it shows.
    for (QLabel* label : dialog->findChildren<QLabel*>()) {
        SCOPED_TRACE(label->text().toStdString());
        QString shown = label->text();
        shown.remove('&');
        EXPECT_LE(label->sizeHint().width(), QLabel(shown).sizeHint().width());
    }
}

// A run-time error of Run > Script marks its line in the margin while the failure is told, names the
// function it sat in and the line that called it, and the status bar says the script failed; the Variables
// window shows no values of an earlier debug session.
TEST_F(ScriptEditorTest, ARunTimeErrorMarksItsLineAndNamesTheFunctionAndTheCall) {
    using testing_support::ModalAnswers;
    SourceFrame* editor = Open();
    ASSERT_TRUE(editor);
    frame_->show();
    const std::filesystem::path file = folder_ / "spread.tqs";
    std::ofstream(file, std::ios::binary) << "integer n = 0;\n"
                                             "function integer spread(integer k) {\n"
                                             "\tinteger j = k + 1;\n"
                                             "\tif j > 2 then {\n"
                                             "\t\terror \"too far\";\n"
                                             "\t}\n"
                                             "\treturn j;\n"
                                             "}\n"
                                             "n = spread(1);\n"
                                             "n = spread(n);\n"
                                             "n";
    editor->LoadScriptFile(file);
    // A debug session first, whose values the Variables window shows.
    frame_->RunCommand(SourceFrame::ID_COMPILE);
    ASSERT_TRUE(editor->IsDebugging());
    frame_->RunCommand(SourceFrame::ID_STEP_ONE);
    frame_->RunCommand(SourceFrame::ID_STOP);
    ASSERT_FALSE(editor->IsDebugging());
    VarListCtrl* variables = frame_->findChild<VarListCtrl*>();
    ASSERT_NE(variables, nullptr);
    ASSERT_FALSE(variables->findItems("n", Qt::MatchExactly).isEmpty());

    std::string reason;
    int markedWhileTold = -1;
    {
        ModalAnswers answers({[&](QWidget* failed) {
            reason = failed->findChild<QPlainTextEdit*>(QString::number(FailedCommandDlg::kReasonId))->toPlainText().toStdString();
            markedWhileTold = editor->RunErrorLine();
            testing_support::ClickButton(FailedCommandDlg::kUndoId)(failed);
        }});
        EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_RUN));
        EXPECT_TRUE(variables->findItems("n", Qt::MatchExactly).isEmpty());
        ASSERT_TRUE(answers.WaitUntilDone());
    }
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    EXPECT_EQ(reason.rfind("Error in line 5 of spread.tqs, in function spread called from line 10, at error \"too far\";", 0),
              0u)
        << reason;
    EXPECT_EQ(markedWhileTold, 4);
    EXPECT_EQ(editor->RunErrorLine(), 4);
    // The error mark: red with a white cross.
    EXPECT_TRUE(MarginMarks(*editor, 4, qRgb(0xc8, 0x37, 0x2d)) && MarginMarks(*editor, 4, qRgb(255, 255, 255)))
        << "no error mark on line 5";
    EXPECT_EQ(editor->Editor().textCursor().block().blockNumber(), 4);
    EXPECT_EQ(frame_->PaneText(1), "Script failed in line 5 of spread.tqs");
    // The mark goes with the first edit of the text; a run that ends well says so.
    Caret(*editor, 0);
    Type(*editor, " ");
    EXPECT_EQ(editor->RunErrorLine(), -1);
    std::ofstream(file, std::ios::binary | std::ios::trunc) << "integer n = 2;\nn";
    editor->LoadScriptFile(file);
    EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_RUN));
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    EXPECT_EQ(frame_->PaneText(1), "Script finished");
    EXPECT_EQ(editor->RunErrorLine(), -1);
}

// A syntax error of Run > Script marks its line as a run-time error does, while the failure is told.
TEST_F(ScriptEditorTest, ASyntaxErrorMarksItsLineAsARunTimeErrorDoes) {
    using testing_support::ModalAnswers;
    SourceFrame* editor = Open();
    ASSERT_TRUE(editor);
    frame_->show();
    const std::filesystem::path file = folder_ / "broken.tqs";
    std::ofstream(file, std::ios::binary) << "integer n = 1;\r\n"
                                             "n = n + 1;\r\n"
                                             "n = n * (2 + ;\r\n"
                                             "n";
    editor->LoadScriptFile(file);
    std::string reason;
    int markedWhileTold = -1;
    {
        ModalAnswers answers({[&](QWidget* failed) {
            auto* text = failed->findChild<QPlainTextEdit*>(QString::number(FailedCommandDlg::kReasonId));
            ASSERT_NE(text, nullptr);
            reason = text->toPlainText().toStdString();
            markedWhileTold = editor->RunErrorLine();
            testing_support::ClickButton(FailedCommandDlg::kUndoId)(failed);
        }});
        EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_RUN));
        ASSERT_TRUE(answers.WaitUntilDone());
    }
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    EXPECT_EQ(reason.rfind("Syntax Error in line 3 of broken.tqs", 0), 0u) << reason;
    EXPECT_EQ(markedWhileTold, 2);
    EXPECT_EQ(editor->RunErrorLine(), 2);
    EXPECT_TRUE(MarginMarks(*editor, 2, qRgb(0xc8, 0x37, 0x2d)) &&
                MarginMarks(*editor, 2, qRgb(255, 255, 255)))
        << "no error mark on line 3";
    EXPECT_EQ(editor->Editor().textCursor().block().blockNumber(), 2);
    EXPECT_EQ(frame_->PaneText(1), "Script failed in line 3 of broken.tqs");
}

// Return on the failure box of a script with a syntax error undoes the script's command alone: the command
// before it, and its value, stay.
TEST_F(ScriptEditorTest, ReturnAfterASyntaxErrorUndoesNoEarlierStep) {
    session::Session& s = frame_->GetSession();
    s.RecordCreation("Small", 4, 3, "Gene", "Array", true);
    script::VariableRecord* x = s.CreateVariable(script::GetType<int>(), "x");
    ASSERT_TRUE(frame_->Calculations().RunCommand("x = 5"));
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    const std::size_t undo = s.UndoStack().size();
    SourceFrame* editor = Open();
    ASSERT_TRUE(editor);
    frame_->show();
    const std::filesystem::path file = folder_ / "broken.tqs";
    std::ofstream(file, std::ios::binary) << "x = 6;\r\nx = x * (2 + ;\r\n";
    editor->LoadScriptFile(file);
    {
        testing_support::ModalAnswers answers({[](QWidget* failed) {
            QWidget* focus = QApplication::focusWidget();
            QTest::keyClick(focus && focus->window() == failed ? focus : failed, Qt::Key_Return);
        }});
        EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_RUN));
        ASSERT_TRUE(answers.WaitUntilDone());
    }
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    EXPECT_EQ(*static_cast<int*>(x->Value()), 5);
    EXPECT_EQ(s.UndoStack().size(), undo);
    EXPECT_TRUE(s.CanUndo());
}

// A script name that leads to a device or a pipe is refused with a text before anything is read, on the
// command line's road and by Load Script, which keeps the text the editor has.
TEST_F(ScriptEditorTest, AFileThatIsNoRegularFileIsRefusedBeforeItIsRead) {
    using testing_support::ModalAnswers;
    const std::filesystem::path zero = folder_ / "zero.tqs", fifo = folder_ / "fifo.tqs";
    std::filesystem::create_symlink("/dev/zero", zero);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    frame_->show();
    for (const std::filesystem::path& path : {zero, fifo}) {
        SCOPED_TRACE(path.string());
        const std::string refusal = "The script \"" + path.string() + "\" is no regular file: the editor opens files only.";
        {
            testing_support::ScopedBoxAnswers boxes;
            frame_->OpenScriptFile(path);
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_EQ(boxes.Asked().front().text, refusal);
        }
        SourceFrame* editor = frame::ActiveScriptEditor(*frame_);
        ASSERT_TRUE(editor);
        EXPECT_TRUE(editor->FilePath().empty());
        EXPECT_TRUE(editor->Editor().Text().isEmpty());
        editor->SetScript("keep = 1;");
        ModalAnswers answers({testing_support::AcceptFile(path.string()), testing_support::ClickButton(message_box::IdOk)});
        EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_LOAD_SCRIPT));
        ASSERT_TRUE(answers.WaitUntilDone());
        EXPECT_EQ(answers.Texts()[1], refusal);
        EXPECT_EQ(editor->Editor().Text(), "keep = 1;");
    }
}

// Files as editors save scripts open as their text: without a UTF-8 mark, UTF-16 by its mark, ISO-8859-1
// when the file is no UTF-8, and such a file is saved back as UTF-8 with the same text. A file that holds
// a NUL character is refused with its line and the editor keeps what it has; saving the script at a link
// to a pipe is refused with the names of both and leaves the pipe.
TEST_F(ScriptEditorTest, ScriptFilesOpenAsTheirTextAndSavesLeaveWhatIsNoFile) {
    const std::filesystem::path marked = folder_ / "marked.tqs", wide = folder_ / "wide.tqs",
                                nul = folder_ / "nul.tqs", latin = folder_ / "latin.tqs";
    std::ofstream(latin, std::ios::binary) << "string s = \"5 \xB5g caf\xE9\";\r\ns";
    frame_->OpenScriptFile(latin);
    SourceFrame* older = frame::ActiveScriptEditor(*frame_);
    ASSERT_TRUE(older);
    EXPECT_EQ(older->Editor().Text(), QString::fromUtf8("string s = \"5 \xC2\xB5g caf\xC3\xA9\";\ns"));
    EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_SAVE_SCRIPT));
    EXPECT_EQ(Read(latin), "string s = \"5 \xC2\xB5g caf\xC3\xA9\";\ns");
    older->LoadScriptFile(latin);
    EXPECT_EQ(older->Editor().Text(), QString::fromUtf8("string s = \"5 \xC2\xB5g caf\xC3\xA9\";\ns"));
    std::ofstream(marked, std::ios::binary) << "\xEF\xBB\xBFinteger k = 1;\r\nk";
    {
        std::ofstream out(wide, std::ios::binary);
        // With the mark, in the byte order of the PC: U+00E9 is the unit E9 00.
        out << "\xFF\xFE";
        for (const char c : std::string("integer \xE9t = 1;\r\n\xE9t"))
            out << c << '\0';
    }
    std::ofstream(nul, std::ios::binary) << "integer k = 1;\r\nk = 2;" << '\0' << "k = 3;\r\n";
    frame_->OpenScriptFile(marked);
    SourceFrame* editor = frame::ActiveScriptEditor(*frame_);
    ASSERT_TRUE(editor);
    EXPECT_EQ(editor->Editor().Text(), "integer k = 1;\nk");
    editor->LoadScriptFile(wide);
    EXPECT_EQ(editor->FileName(), "wide.tqs");
    {
        testing_support::ScopedBoxAnswers boxes;
        editor->LoadScriptFile(nul);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(
            boxes.Asked().front().text,
            "Syntax Error in line 2 of nul.tqs, at a NUL character:\nIllegal token found. A script is text, "
            "which holds no NUL character (byte 0); a file of UTF-16 text begins with its byte-order "
            "mark.\n");
    }
    EXPECT_EQ(editor->FileName(), "wide.tqs");

    const std::filesystem::path pipe = folder_ / "pipe", link = folder_ / "saved.tqs";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    std::filesystem::create_symlink("pipe", link);
    SourceFrame::SetFileAnswer(
        [&](const platform::qt::FileDialogRequest&) -> std::optional<std::string> { return link.string(); });
    {
        testing_support::ScopedBoxAnswers boxes;
        EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_SAVE_SCRIPT_AS));
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked().front().text, "The script could not be written to \"" + link.string() +
                                                  "\".\nUnable to save \"" + link.string() +
                                                  "\": it is a link to \"" + pipe.string() +
                                                  "\", which is not a regular file.");
    }
    EXPECT_EQ(std::filesystem::status(pipe).type(), std::filesystem::file_type::fifo);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(editor->FileName(), "wide.tqs");
    EXPECT_EQ(editor->Editor().Text().toStdString(), "integer \xC3\xA9t = 1;\n\xC3\xA9t");
}

TEST_F(ScriptEditorTest, RestoreSessionPutsBackWhatTheDebuggedScriptChanged) {
    session::Session& s = frame_->GetSession();
    script::VariableRecord* kept = s.CreateVariable(script::GetType<int>(), "kept");
    ASSERT_TRUE(kept);
    *static_cast<int*>(kept->content.value) = 1;
    SourceFrame* editor = Open();
    ASSERT_TRUE(editor);
    editor->SetScript("kept = 5;\nkept = 6;");
    frame_->RunCommand(SourceFrame::ID_COMPILE);
    frame_->RunCommand(SourceFrame::ID_STEP_ONE);
    ASSERT_TRUE(editor->IsDebugging());
    EXPECT_EQ(*static_cast<int*>(kept->content.value), 5);
    EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_RESTORE_SESSION));
    EXPECT_EQ(*static_cast<int*>(kept->content.value), 1);
    frame_->RunCommand(SourceFrame::ID_STOP);
}

TEST_F(ScriptEditorTest, TheBarsFollowTheActiveEditor) {
    frame_->show();
    SourceFrame* first = Open();
    SourceFrame* second = Open();
    ASSERT_TRUE(first && second);
    first->SetScript("integer inFirst = 1;");
    second->SetScript("integer inSecond = 2;\n");
    frame_->MdiClient()->setActiveSubWindow(second->SubWindow());
    QTest::qWait(20);
    testing_support::ScopedBoxAnswers boxes;
    frame_->RunCommand(SourceFrame::ID_COMPILE);
    VarListCtrl* list = frame::ScriptVariableList();
    ASSERT_TRUE(list);
    EXPECT_EQ(list->Scope(), second->DebugScope());
    frame_->RunCommand(SourceFrame::ID_STOP);
    // Activating the first shows its scope, and the function tree inserts into it.
    frame_->MdiClient()->setActiveSubWindow(first->SubWindow());
    QTest::qWait(20);
    EXPECT_EQ(list->Scope(), first->DebugScope());
    FuncTreeCtrl* tree = frame::ScriptFunctionTree();
    ASSERT_TRUE(tree);
    QList<QTreeWidgetItem*> found = tree->findItems("substring", Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(found.isEmpty());
    for (QTreeWidgetItem* p = found.front()->parent(); p; p = p->parent())
        p->setExpanded(true);
    tree->scrollToItem(found.front());
    QTest::qWait(10);
    Caret(*first, 0);
    const QRect r = tree->visualItemRect(found.front());
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 30, r.center().y()));
    EXPECT_EQ(first->Editor().Text(), "substringinteger inFirst = 1;");
    EXPECT_EQ(second->Editor().Text(), "integer inSecond = 2;\n");
    // The insertion is one undo step.
    first->Editor().Undo();
    EXPECT_EQ(first->Editor().Text(), "integer inFirst = 1;");
    // 784 writes the function tree's listing into the data folder, never the working folder, which may be
    // the program's own.
    const std::filesystem::path before = std::filesystem::current_path();
    std::filesystem::current_path(folder_);
    std::filesystem::remove(platform::StartupFolder() / "function.rtf");
    EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_FUNCTION_LISTING));
    std::filesystem::current_path(before);
    EXPECT_FALSE(std::filesystem::exists(folder_ / "function.rtf"));
    const std::string rtf = Read(platform::StartupFolder() / "function.rtf");
    EXPECT_EQ(rtf.rfind("{\\rtf1", 0), 0u);
    EXPECT_NE(rtf.find("substring("), std::string::npos);
}

} // namespace script_editor_test

namespace script_editor_test {
TEST_F(ScriptEditorTest, RunIsOfferedOnTheEditorsOwnTabOnceItHoldsAScript) {
    SourceFrame* editor = Open();
    ASSERT_TRUE(editor);
    Type(*editor, "integer k = 1;");
    frame_->UpdateCommandUI();
    const std::vector<QAction*> run = frame_->ActionsOf(SourceFrame::ID_RUN);
    ASSERT_FALSE(run.empty());
    for (QAction* a : run) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
}
} // namespace script_editor_test

namespace script_editor_test {

// The name a menu item shows, without its key and mnemonic marks.
QString ItemName(const QString& text) {
    QString name = text.section('\t', 0, 0);
    name.remove('&');
    return name;
}

// The status bar tells what a command of the editor's menus and toolbar does: the editor's commands have no
// prompt of their own in the string table, so each shows its name, never a message of another part.
TEST_F(ScriptEditorTest, EveryCommandOfTheEditorsMenusAndBarShowsItsOwnStatusText) {
    const std::filesystem::path file = folder_ / "shown.tqs";
    std::ofstream(file, std::ios::binary) << "integer k = 1;\n";
    frame_->OpenScriptFile(file);
    SourceFrame* editor = frame::ActiveScriptEditor(*frame_);
    ASSERT_TRUE(editor);
    frame_->show();
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_));
    frame_->UpdateCommandUI();
    int items = 0;
    for (const char* title : {"&File", "&Edit", "&Run", "&Debug"}) {
        QMenu* menu = nullptr;
        for (QAction* top : frame_->menuBar()->actions())
            if (top->menu() && top->text() == title) menu = top->menu();
        ASSERT_NE(menu, nullptr) << title;
        for (QAction* a : menu->actions()) {
            if (a->isSeparator() || a->menu()) continue;
            SCOPED_TRACE(a->text().toStdString());
            ++items;
            EXPECT_FALSE(a->statusTip().contains('%')) << a->statusTip().toStdString();
            EXPECT_EQ(a->statusTip(), ItemName(a->text()));
        }
    }
    EXPECT_EQ(items, 4 + 10 + 4 + 8);
    // The buttons of the editor's toolbar, and what the bar shows while the pointer rests on Run > Script's.
    QToolButton* run = nullptr;
    for (QToolButton* b : frame_->findChildren<QToolButton*>(QString::number(SourceFrame::ID_RUN)))
        if (b->isVisible()) run = b;
    ASSERT_NE(run, nullptr);
    auto* bar = qobject_cast<QToolBar*>(run->parentWidget());
    ASSERT_NE(bar, nullptr);
    int buttons = 0;
    for (QToolButton* b : bar->findChildren<QToolButton*>()) {
        if (!b->defaultAction()) continue;
        SCOPED_TRACE(b->toolTip().toStdString());
        ++buttons;
        EXPECT_FALSE(b->statusTip().contains('%')) << b->statusTip().toStdString();
        EXPECT_EQ(b->statusTip(), b->toolTip());
    }
    EXPECT_EQ(buttons, 11);
    // The pointer arrives on the button (an earlier test's clicks may still hold the window system's own
    // tracking of the pointer, so the arrival is sent to the button itself).
    frame_->statusBar()->clearMessage();
    const QPointF centre = QRectF(run->rect()).center();
    QEnterEvent enter(centre, run->mapTo(frame_, centre), run->mapToGlobal(centre));
    QApplication::sendEvent(run, &enter);
    EXPECT_EQ(frame_->statusBar()->currentMessage().toStdString(), "Script");
}

// Waits in the event loop until the walk's windows have all been answered (at most 20 s).
bool Walked(const testing_support::Walk& walk) {
    QElapsedTimer t;
    t.start();
    while (!walk.Done() && t.elapsed() < 20000)
        QTest::qWait(10);
    return walk.Done();
}

// A failed run's "Script failed in line ..." stays through the mending of the script, and a good run ends
// it: one started from File > Run Script, and the editor's own run of the mended script. The person sends
// each run's progress to the status bar, which gives its pane back when the run ends.
TEST_F(ScriptEditorTest, AGoodRunEndsWhatAnEarlierFailureToldInTheStatusBar) {
    frame_->show();
    const std::filesystem::path file = folder_ / "spread.tqs", other = folder_ / "other.tqs";
    std::ofstream(file, std::ios::binary) << "integer n = 1;\nn = n / 0;\nn";
    std::ofstream(other, std::ios::binary) << "sleep(1000);\nstring said = \"fine\";\nsaid";
    frame_->OpenScriptFile(file);
    SourceFrame* editor = frame::ActiveScriptEditor(*frame_);
    ASSERT_TRUE(editor);
    const auto fail = [&] {
        testing_support::Walk walk;
        walk.On("710", testing_support::ClickButton(FailedCommandDlg::kUndoId));
        walk.Start();
        EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_RUN));
        ASSERT_TRUE(Walked(walk)) << walk.Waiting();
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        EXPECT_EQ(frame_->PaneText(1), "Script failed in line 2 of spread.tqs");
    };
    const auto toTheStatusBar = [&] {
        frame::KCalcDlg* progress = frame_->Calculations().Dialog();
        ASSERT_NE(progress, nullptr);
        QTest::keyClick(progress, Qt::Key_Escape);
        EXPECT_NE(frame_->findChild<frame::CalculBar*>(), nullptr);
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        // The bar goes in the event loop.
        QTest::qWait(50);
    };
    fail();
    {
        testing_support::Walk walk;
        walk.Then(
            "the script to run", [](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
            testing_support::AcceptFile(other.string()));
        walk.Start();
        EXPECT_TRUE(frame_->RunCommand(frame::ID_RUN_SCRIPT));
        ASSERT_TRUE(Walked(walk)) << walk.Waiting();
    }
    toTheStatusBar();
    EXPECT_EQ(frame_->PaneText(0), "other.tqs: fine");
    EXPECT_EQ(frame_->PaneText(1), "");

    // Mended in the editor, saved at the question and run.
    fail();
    frame_->MdiClient()->setActiveSubWindow(editor->SubWindow());
    QTextCursor c = editor->Editor().textCursor();
    c.movePosition(QTextCursor::Start);
    c.movePosition(QTextCursor::Down);
    c.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
    editor->Editor().setTextCursor(c);
    Type(*editor, "sleep(1000);");
    {
        testing_support::Walk walk;
        walk.Then(
            "the question to save", [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; },
            [](QWidget* box) { testing_support::ClickBoxButton(box, message_box::IdYes); });
        walk.Start();
        EXPECT_TRUE(frame_->RunCommand(SourceFrame::ID_RUN));
        ASSERT_TRUE(Walked(walk)) << walk.Waiting();
    }
    toTheStatusBar();
    EXPECT_EQ(Read(file), "integer n = 1;\nsleep(1000);\nn");
    EXPECT_EQ(frame_->PaneText(1), "Script finished");
}

// Edit > Redo reads "Redo Ctrl+R": Ctrl+R redoes, as the accelerator's Ctrl+Y does. In the script editor
// Ctrl+R stays the text's own key, which comments the line out.
TEST_F(ScriptEditorTest, CtrlRAndCtrlYBothRedoAndCtrlRCommentsInTheEditor) {
    session::Session& s = frame_->GetSession();
    frame_->show();
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_));
    ASSERT_TRUE(frame_->Calculations().RunCommand("CreateInt(\"made\")"));
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    const std::size_t steps = s.UndoStack().size();
    for (Qt::Key key : {Qt::Key_R, Qt::Key_Y}) {
        SCOPED_TRACE(key == Qt::Key_R ? "Ctrl+R" : "Ctrl+Y");
        ASSERT_TRUE(frame_->RunCommand(frame::ID_UNDO));
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        ASSERT_TRUE(s.CanRedo());
        frame_->UpdateCommandUI();
        // The progress window of the undo had the activation: the frame takes it back, as the window manager
        // gives it.
        frame_->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame_));
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : frame_, key,
                        Qt::ControlModifier);
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        EXPECT_FALSE(s.CanRedo());
        EXPECT_EQ(s.UndoStack().size(), steps);
    }
    ASSERT_TRUE(frame_->RunCommand(frame::ID_UNDO));
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    SourceFrame* editor = Open();
    ASSERT_TRUE(editor);
    frame_->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame_));
    editor->Editor().setFocus();
    Type(*editor, "made = 1;");
    QTest::keyClick(&editor->Editor(), Qt::Key_Home, Qt::ShiftModifier);
    QTest::keyClick(&editor->Editor(), Qt::Key_R, Qt::ControlModifier);
    EXPECT_EQ(editor->Editor().Text(), "//made = 1;");
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    EXPECT_TRUE(s.CanRedo()) << "the session's step is still there to redo";
}

} // namespace script_editor_test
