// The command editor: what it shows, and that only a text that compiles and that the session accepts
// reaches the command.
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "foundation/message_box.h"
#include "platform/qt/control_id.h"
#include "platform/qt/questions.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/ide/easy_edit.h"
#include "script/ide/edit_command_dlg.h"
#include "script/ide/tests/command_dialog_fixture.h"

using platform::qt::FindControl;

namespace testing_support {
namespace {

class EditCommandDlgTest : public CommandSessionTest {
protected:
    // Dynamic calculation: a circle is refused rather than only switching recalculation off.
    void Dynamic() {
        S().EndInitialisationPhase();
        S().SetRecalcMode(0);
    }
    static void Type(EditCommandDlg& dialog, const char* text) {
        FindControl<QPlainTextEdit>(&dialog, EditCommandDlg::kRawId)->setPlainText(text);
    }
    static void Ok(EditCommandDlg& dialog) {
        QTest::mouseClick(FindControl<QPushButton>(&dialog, EditCommandDlg::kOkId), Qt::LeftButton);
    }
};

TEST_F(EditCommandDlgTest, ShowsTheReportFormAndTheRawTextWithoutItsEnd) {
    // A block of two statements prints with ";" and a line break after each.
    script::KProgram p = Add("N = L * 2; N = N + 1;");
    std::ostringstream printed;
    p.Print(printed);
    ASSERT_EQ(printed.str().substr(printed.str().size() - 2), ";\n") << printed.str();
    EditCommandDlg dialog(p, S());
    EXPECT_EQ(dialog.windowTitle(), "Edit Command");
    const std::string raw = dialog.RawText();
    EXPECT_EQ(raw, printed.str().substr(0, printed.str().size() - 2));
    EXPECT_TRUE(FindControl<QTextEdit>(&dialog, EditCommandDlg::kDisplayId)->isReadOnly());
    EXPECT_TRUE(FindControl<QTextEdit>(&dialog, EditCommandDlg::kDisplayId)->toPlainText().contains("L * 2"));
}

TEST_F(EditCommandDlgTest, AnAcceptedTextReplacesTheCommandsSource) {
    EditCommandDlg dialog(second_, S());
    dialog.show();
    Type(dialog, "N = M * 3");
    Ok(dialog);
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Text(second_), "'N' = ('M' * 3)");
    // The session knows what the new text reads.
    std::vector<script::KProgram> readers;
    S().CollectReaders(readers, *S().FindVariable("M"));
    EXPECT_NE(std::find(readers.begin(), readers.end(), second_), readers.end());
}

TEST_F(EditCommandDlgTest, ATextThatDoesNotCompileKeepsTheDialogOpenAndTheCommandUntouched) {
    ScopedBoxAnswers boxes;
    EditCommandDlg dialog(first_, S());
    dialog.show();
    Type(dialog, "N = L *");
    Ok(dialog);
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(boxes.Count(), 1u);
    const BoxRequest box = boxes.Asked().front();
    EXPECT_EQ(box.style & message_box::IconWarning, message_box::IconWarning);
    EXPECT_EQ(box.style & message_box::TopMost, message_box::TopMost);
    EXPECT_FALSE(box.text.empty());
    EXPECT_EQ(Text(first_), "'N' = ('L' * 2)");
    EXPECT_EQ(dialog.RawText(), "N = L *") << "the text stays for correction";
}

TEST_F(EditCommandDlgTest, AProgramTheSessionRejectsKeepsTheDialogOpen) {
    Dynamic();
    script::VariableRecord* q = S().CreateVariable(script::GetType<session::KLayerAccess>(), "Q");
    S().InstallLayer(*q);
    Add("Q = L + 1");
    platform::qt::ScopedQtQuestions questions;
    ScopedBoxAnswers boxes;
    // L would be computed from Q, which is computed from L.
    EditCommandDlg dialog(second_, S());
    dialog.show();
    Type(dialog, "L = Q * 1");
    Ok(dialog);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(Text(second_), "'N' = ('N' + 'M')");
    EXPECT_EQ(boxes.Count(), 1u) << "the session tells why";
}

// The new text stands in place of the old one: a command turned around, computing what it read from what it
// wrote, makes no circle, since what the old text wrote has no writer left.
TEST_F(EditCommandDlgTest, ACommandTurnedAroundIsNoCircle) {
    Dynamic();
    for (const char* name : {"Q", "R"}) {
        script::VariableRecord* v = S().CreateVariable(script::GetType<session::KLayerAccess>(), name);
        S().InstallLayer(*v);
    }
    script::KProgram p = Add("Q = R + 1");
    platform::qt::ScopedQtQuestions questions;
    ScopedBoxAnswers boxes;
    EditCommandDlg dialog(p, S());
    dialog.show();
    Type(dialog, "R = Q * 2");
    Ok(dialog);
    EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Asked().front().text : "");
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(Text(p), "'R' = ('Q' * 2)");
    std::vector<script::KProgram> writers;
    S().CollectWriters(writers, *S().FindVariable("Q"));
    EXPECT_TRUE(writers.empty());
}

// The builder starts from the raw text; its OK replaces the raw text, its Cancel leaves it.
TEST_F(EditCommandDlgTest, TheExpressionBuilderEditsTheRawText) {
    EditCommandDlg dialog(first_, S());
    dialog.show();
    Type(dialog, "N = L * 4");
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok);
        std::string preset;
        OnNextModal builder([&](QWidget* w) {
            ASSERT_EQ(w->objectName(), "319");
            auto* edit = static_cast<KEasyEdit*>(w)->ExpressionEdit();
            preset = edit->toPlainText().toStdString();
            edit->setPlainText("N = M * 5");
            QTest::mouseClick(FindControl<QPushButton>(w, ok ? 1 : 2), Qt::LeftButton);
        });
        QTest::mouseClick(FindControl<QPushButton>(&dialog, EditCommandDlg::kBuilderId), Qt::LeftButton);
        ASSERT_TRUE(builder.Seen());
        EXPECT_EQ(preset, "N = L * 4");
        EXPECT_EQ(dialog.RawText(), ok ? "N = M * 5" : "N = L * 4");
    }
    EXPECT_EQ(Text(first_), "'N' = ('L' * 2)") << "only OK of this dialog changes the command";
}

TEST_F(EditCommandDlgTest, CancelChangesNothing) {
    EditCommandDlg dialog(first_, S());
    dialog.show();
    Type(dialog, "N = M");
    QTest::mouseClick(FindControl<QPushButton>(&dialog, EditCommandDlg::kCancelId), Qt::LeftButton);
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(Text(first_), "'N' = ('L' * 2)");
}

} // namespace
} // namespace testing_support
