// Message boxes, file dialogs and their filters, the question target and the clipboard.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "foundation/message_box.h"
#include "foundation/question.h"
#include "platform/qt/clipboard.h"
#include "platform/qt/control_id.h"
#include "platform/qt/dialogs.h"
#include "platform/qt/picture.h"
#include "platform/qt/questions.h"
#include "platform/qt/testing/gui_testing.h"

namespace platform::qt {
namespace {

using namespace message_box;

// The text alternates description and patterns, split at each bar, and one field may hold several
// patterns parted by a semicolon, with blanks around them trimmed. Parsing ends at the first empty
// description. In "A|*.a||B|*.b|" the third field is empty, so B is not reached and one filter
// comes back.
TEST(FileFilters, PairsOfDescriptionAndPatterns) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<FileFilter> expected;
    } cases[] = {
        {"two entries with the closing bars",
         "Session Files (*.tvs)|*.tvs|All (*.*)|*.*||",
         {{"Session Files (*.tvs)", {"*.tvs"}}, {"All (*.*)", {"*.*"}}}},
        {"several patterns", "Scripts|*.tqs; *.svs|", {{"Scripts", {"*.tqs", "*.svs"}}}},
        {"no closing bar", "Text|*.txt", {{"Text", {"*.txt"}}}},
        {"a description without patterns is dropped", "Text|*.txt|Lonely", {{"Text", {"*.txt"}}}},
        {"empty", "", {}},
        {"stops at the empty description", "A|*.a||B|*.b|", {{"A", {"*.a"}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto got = ParseFileFilters(c.text);
        // The sizes must agree before the loop below indexes both lists. A fatal failure here
        // leaves the whole test, so later rows do not run.
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].description, c.expected[i].description);
            EXPECT_EQ(got[i].patterns, c.expected[i].patterns);
        }
    }
}

// A description that already ends in its own patterns stays as it is, so the result is not
// "Session Files (*.tvs) (*.tvs)". Otherwise the patterns follow in brackets, separated by blanks
// as Qt name filters expect.
TEST(FileFilters, QtTextNamesThePatternsOnce) {
    EXPECT_EQ(QtFilterText({"Session Files (*.tvs)", {"*.tvs"}}), "Session Files (*.tvs)");
    EXPECT_EQ(QtFilterText({"Scripts", {"*.tqs", "*.svs"}}), "Scripts (*.tqs *.svs)");
    // The patterns shown are the ones that filter, whatever the description claimed.
    EXPECT_EQ(QtFilterText({"Pictures (*.bmp)", {"*.png"}}), "Pictures (*.png)");
}

// Whatever follows the last dot counts as the extension, in either case. Even the bare dot of
// "run." counts as a choice already made, and an empty default adds nothing.
TEST(FileFilters, DefaultExtensionOnlyForNamesWithout) {
    EXPECT_EQ(WithDefaultExtension("/tmp/run", "tvs"), "/tmp/run.tvs");
    EXPECT_EQ(WithDefaultExtension("/tmp/run.TVS", "tvs"), "/tmp/run.TVS");
    EXPECT_EQ(WithDefaultExtension("/tmp/run.", "tvs"), "/tmp/run.");
    EXPECT_EQ(WithDefaultExtension("/tmp/run", ""), "/tmp/run");
}

// The default wins when the filter contains it, compared without regard to case and returned in
// the default's own spelling: *.txt with TXT gives TXT. If the filter lacks it, the first pattern
// decides, so TPL against *.tqs and *.svs gives tqs. Wildcards and patterns such as list_* yield
// no extension and fall back to the default, while an empty default switches the whole thing off.
TEST(FileFilters, TheExtensionAddedFollowsTheChosenFilter) {
    struct Case {
        const char* name;
        FileFilter filter;
        std::string defaultExtension;
        std::string expected;
    } cases[] = {
        {"another type than the default's", {"Webpage (*.HTML)", {"*.HTML"}}, "RTF", "HTML"},
        {"the default's own type", {"Rich Text Format (*.RTF)", {"*.RTF"}}, "RTF", "RTF"},
        {"the default's case is kept", {"Text", {"*.txt"}}, "TXT", "TXT"},
        {"the default among several", {"Scripts", {"*.tqs", "*.svs"}}, "svs", "svs"},
        {"the first of several otherwise", {"Scripts", {"*.tqs", "*.svs"}}, "TPL", "tqs"},
        {"wildcards keep the default", {"All (*.*)", {"*.*"}}, "TQS", "TQS"},
        {"a pattern that is no extension", {"Lists", {"list_*"}}, "TXT", "TXT"},
        {"no default, no extension", {"Webpage (*.HTML)", {"*.HTML"}}, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ExtensionForFilter(c.filter, c.defaultExtension), c.expected);
    }
}

// Clicks the button of the answer `code` in the next box and checks what the box shows.
void ClickInNextBox(int code, QString* text = nullptr, QMessageBox::Icon* icon = nullptr) {
    // The hook has to outlive this call, because the box opens only after the function has
    // returned. The static keeps it until the next call replaces it.
    static std::unique_ptr<testing_support::OnNextModal> pending;
    // The lambda copies the pointers, not what they point to, so the caller's variables must live
    // until the box has been answered.
    pending = std::make_unique<testing_support::OnNextModal>([=](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        // A fatal assertion inside the lambda returns from the lambda alone, not from the test
        // that opened the box.
        ASSERT_NE(box, nullptr);
        if (text) *text = box->text();
        if (icon) *icon = box->icon();
        // Buttons carry their answer code as control id, which lets the same lookup serve boxes
        // and ordinary dialogs.
        auto* button = FindControl<QAbstractButton>(box, code);
        ASSERT_NE(button, nullptr) << "no button " << code;
        QTest::mouseClick(button, Qt::LeftButton);
    });
}

// Each row opens one box, presses one button and expects the code of that button back. Rows
// without an icon flag expect a box with no icon.
TEST(MessageBoxes, ButtonsAnswerWithTheirCodes) {
    struct Case {
        std::uint32_t style;
        int click;
        QMessageBox::Icon icon;
    } cases[] = {
        {Ok | IconWarning, IdOk, QMessageBox::Warning},
        {YesNo | IconQuestion, IdNo, QMessageBox::Question},
        {YesNoCancel, IdCancel, QMessageBox::NoIcon},
        {AbortRetryIgnore | IconError, IdRetry, QMessageBox::Critical},
        {RetryCancel | IconInformation, IdRetry, QMessageBox::Information},
        {OkCancel, IdOk, QMessageBox::NoIcon},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        QString shown;
        QMessageBox::Icon icon{};
        // The click must be armed first, since ShowBox blocks in the box's own event loop until a
        // button is pressed.
        ClickInNextBox(c.click, &shown, &icon);
        EXPECT_EQ(ShowBox(nullptr, "Continue?\n", c.style), c.click);
        // The message was passed with a line feed at its end, which is trimmed before display.
        EXPECT_EQ(shown, "Continue?");
        EXPECT_EQ(icon, c.icon);
    }
}

// Where the box has a Cancel button, Escape means Cancel. Without one it picks the answer that
// does least: No for Yes/No, Abort for Abort/Retry/Ignore, and OK where that is the sole button.
TEST(MessageBoxes, EscapeGivesCancelOrTheCautiousAnswer) {
    struct Case {
        std::uint32_t style;
        int expected;
    } cases[] = {{YesNoCancel, IdCancel}, {YesNo, IdNo}, {Ok, IdOk}, {AbortRetryIgnore, IdAbort}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // One hook is made per pass and destroyed at its end, so each box gets a fresh key press.
        testing_support::OnNextModal escape([](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); });
        EXPECT_EQ(ShowBox(nullptr, "Leave?", c.style), c.expected);
    }
}

// Return presses the default button. The buttons count from one in the order Yes, No, Cancel, so
// DefButton2 makes it No.
TEST(MessageBoxes, DefaultButtonFollowsTheStyle) {
    testing_support::OnNextModal enter([](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); });
    EXPECT_EQ(ShowBox(nullptr, "Save?", YesNoCancel | DefButton2), IdNo);
}

TEST(MessageBoxes, TopMostBoxStaysAboveTheOtherWindows) {
    bool onTop = false;
    QString title;
    // Flags and title are read while the box is open, because the widget cannot be inspected once
    // ShowBox has returned.
    testing_support::OnNextModal look([&](QWidget* w) {
        onTop = w->windowFlags() & Qt::WindowStaysOnTopHint;
        title = w->windowTitle();
        QTest::keyClick(w, Qt::Key_Return);
    });
    EXPECT_EQ(ShowBox(nullptr, "Division by zero.", Ok | IconWarning | TopMost), IdOk);
    EXPECT_TRUE(onTop);
    // The call passed no caption, so the title has to be the default one.
    EXPECT_EQ(title.toStdString(), DefaultBoxCaption());
}

TEST(MessageBoxes, InterceptorAnswersFromAnyThreadAndRecords) {
    // The answers are handed out in the order listed, one for each ShowBox call: the first gets
    // IdYes and the second IdNo.
    testing_support::ScopedBoxAnswers answers({IdYes, IdNo});
    int first = 0, second = 0;
    std::thread worker([&] {
        first = ShowBox(nullptr, "one", YesNo);
        second = ShowBox(nullptr, "two", YesNo, "Caption");
    });
    // The main thread blocks here without running an event loop. The worker can finish only
    // because its boxes are answered directly and not passed to the GUI thread.
    worker.join();
    EXPECT_EQ(first, IdYes);
    EXPECT_EQ(second, IdNo);
    const auto asked = answers.Asked();
    ASSERT_EQ(asked.size(), 2u);
    // The record holds the caption after the default was filled in, not the absent argument.
    EXPECT_EQ(asked[0].caption, DefaultBoxCaption());
    EXPECT_EQ(asked[1].caption, "Caption");
    EXPECT_EQ(asked[1].style, static_cast<std::uint32_t>(YesNo));
}

TEST(Questions, WorkerQuestionIsShownOnTheGuiThreadWhileTheWorkerWaits) {
    // Questions are routed to Qt for the lifetime of this object, so it must exist before the
    // worker asks.
    ScopedQtQuestions questions;
    // The value -1 means that no answer has come yet, and the wait loop below tests for it. It is
    // atomic because the worker writes while the GUI thread polls.
    std::atomic<int> answer{-1};
    std::thread::id shownOn;
    // The hook notes the thread on which the dialog really appears, to be compared with the test's
    // own thread at the end.
    testing_support::OnNextModal click([&](QWidget* w) {
        shownOn = std::this_thread::get_id();
        QTest::mouseClick(FindControl<QAbstractButton>(w, IdYes), Qt::LeftButton);
    });
    std::thread worker([&] { answer = ShowMessageBox(ArgMessageBox("Trust %1?", YesNo).Arg("file.tvs")); });
    // The GUI thread keeps its loop running while the worker waits for the answer.
    for (int i = 0; i < 1000 && answer == -1; ++i)
        QTest::qWait(10);
    // Joining comes after the wait loop. Blocking here earlier would stop the event loop that has
    // to show the question, and both threads would wait for each other.
    worker.join();
    EXPECT_EQ(answer, IdYes);
    EXPECT_EQ(shownOn, std::this_thread::get_id());
}

// The string passed to Prompt serves both ways: it brings in the suggested text and takes back the
// typed one. Cancelling returns false and leaves it untouched.
TEST(Questions, PromptGivesTheTypedTextOrCancels) {
    ScopedQtQuestions questions;
    testing_support::OnNextModal type([](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(dialog, nullptr);
        dialog->setTextValue("Layer_2");
        dialog->accept();
    });
    std::string value = "Layer_1";
    EXPECT_TRUE(Questions().Prompt("Duplicate name", "New name:", value));
    EXPECT_EQ(value, "Layer_2");

    // The first hook is still in scope but has already served its dialog, so this one handles the
    // second prompt.
    testing_support::OnNextModal cancel([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    value = "kept";
    EXPECT_FALSE(Questions().Prompt("Title", "Text", value));
    EXPECT_EQ(value, "kept");
}

TEST(Questions, FilePromptFromAWorkerJoinsSeveralNamesWithTabs) {
    ScopedQtQuestions questions;
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    // Each stream is a temporary that closes at the end of its statement, so the files are on disk
    // before the dialog looks for them.
    std::ofstream(folder + "a.txt") << "x";
    std::ofstream(folder + "b.txt") << "x";
    testing_support::OnNextModal pick([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), "Choose");
        // Both sides are made canonical because the temporary folder may be reached through a
        // symbolic link, which would make equal folders compare as different.
        EXPECT_EQ(QDir(d->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
        // Names in quotes, separated by a blank, are the way a Qt file dialog accepts several
        // files in its name field.
        testing_support::AcceptFileDialog(d, "\"a.txt\" \"b.txt\"");
    });
    // A name ending in a slash gives only the folder to open in. On success the same string is
    // overwritten with the chosen paths.
    std::string name = folder;
    bool ok = false;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        ok = Questions().PromptFileName("Choose", name, true);
        // The flag is set last, after the result and the name are written, so the GUI thread stops
        // polling only once the prompt is over.
        done = true;
    });
    for (int i = 0; i < 1000 && !done; ++i)
        QTest::qWait(10);
    worker.join();
    ASSERT_TRUE(ok);
    // Two chosen files come back as one string, a tab between the paths. Without a tab the
    // substrings below would make no sense, hence the fatal check.
    const auto tab = name.find('\t');
    ASSERT_NE(tab, std::string::npos) << name;
    EXPECT_EQ(std::filesystem::path(name.substr(0, tab)).filename(), "a.txt");
    EXPECT_EQ(std::filesystem::path(name.substr(tab + 1)).filename(), "b.txt");
}

TEST(Questions, ReportShowsTitleTextAndLinkUntilClosed) {
    ScopedQtQuestions questions;
    QString title, text, link;
    testing_support::OnNextModal look([&](QWidget* w) {
        title = w->windowTitle();
        text = ControlText(w->findChild<QWidget*>("ReportText"));
        link = ControlText(w->findChild<QWidget*>("ReportLink"));
        // Rejecting closes the report and lets ShowReport return. It still returns true, as the
        // result tells that the report was shown and not how it was closed.
        static_cast<QDialog*>(w)->reject();
    });
    EXPECT_TRUE(Questions().ShowReport("Report", "12 genes <selected>", "https://example.org/a?b&c"));
    EXPECT_EQ(title, "Report");
    // The angle brackets survive as plain characters, so the text is not taken for markup.
    EXPECT_EQ(text, "12 genes <selected>");
    // The link is held as rich text, where the ampersand of the address has to be written as an
    // entity.
    EXPECT_TRUE(link.contains("https://example.org/a?b&amp;c"));
}

TEST(FileDialogs, OpenAndSaveWithFilterIndexAndDefaultExtension) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    std::ofstream(folder + "a.tvs") << "x";
    std::ofstream(folder + "b.tqs") << "x";

    FileDialogRequest open;
    open.title = "Load Session";
    open.initialName = folder;
    open.filter = "Session Files (*.tvs)|*.tvs|Scripts|*.tqs|";
    // Filter indexes count from one, so 2 selects Scripts.
    open.filterIndex = 2;
    QStringList offered;
    QString selectedFilter;
    testing_support::OnNextModal pick([&](QWidget* w) {
        auto* d = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(d, nullptr);
        // The offered filters and the selected one are copied while the dialog is open and
        // compared after it has closed.
        offered = d->nameFilters();
        selectedFilter = d->selectedNameFilter();
        testing_support::AcceptFileDialog(d, QString::fromStdString(folder + "b.tqs"));
    });
    const auto got = RunFileDialog(nullptr, open);
    ASSERT_TRUE(got);
    // Scripts had no patterns in its description and gets them appended, while the session entry
    // already shows its own.
    EXPECT_EQ(offered, (QStringList{"Session Files (*.tvs)", "Scripts (*.tqs)"}));
    EXPECT_EQ(selectedFilter, "Scripts (*.tqs)");
    ASSERT_EQ(got->files.size(), 1u);
    EXPECT_EQ(std::filesystem::path(got->files[0]).filename(), "b.tqs");
    EXPECT_EQ(got->filterIndex, 2);

    FileDialogRequest save;
    save.save = true;
    // The last part of the path fills the name field and the rest gives the folder, so the dialog
    // can be accepted without typing.
    save.initialName = folder + "new";
    save.filter = "Session Files (*.tvs)|*.tvs||";
    save.defaultExtension = "tvs";
    testing_support::OnNextModal accept([](QWidget* w) { static_cast<QDialog*>(w)->accept(); });
    const auto saved = RunFileDialog(nullptr, save);
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->files.size(), 1u);
    // The name "new" has no extension and becomes "new.tvs".
    EXPECT_EQ(std::filesystem::path(saved->files[0]).filename(), "new.tvs");

    // A cancelled dialog gives an empty result, unlike an accepted one with its list of files.
    testing_support::OnNextModal cancel([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    EXPECT_FALSE(RunFileDialog(nullptr, open));
}

// A dialog that names no folder opens where the person was last: the folder of the last file chosen or
// remembered, the home folder once that is gone.
// A name typed without extension gets that of the type the person chose in the dialog, not the default,
// and the question whether to replace a file is about that name: a report.RTF beside it is left alone.
TEST(FileDialogs, ANameTypedWithoutExtensionTakesThatOfTheChosenType) {
    QTemporaryDir dir;
    const std::string folder = dir.path().toStdString() + "/";
    // This file is the trap: adding the default RTF to "report" would hit it and raise the
    // question about replacing.
    std::ofstream(folder + "report.RTF") << "old";
    FileDialogRequest save;
    save.save = true;
    save.initialName = folder;
    save.filter = "Rich Text Format (*.RTF)|*.RTF|Webpage (*.HTML)|*.HTML||";
    save.defaultExtension = "RTF";
    bool asked = false;
    testing_support::OnNextModal type([&](QWidget* w) {
        auto* types = w->findChild<QComboBox*>("fileTypeCombo");
        auto* name = w->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(types && name);
        // The combo box gets the focus before the key is sent. One step down moves from the first
        // type, RTF, to the second, HTML.
        types->setFocus();
        QTest::keyClick(types, Qt::Key_Down);
        name->setFocus();
        QTest::keyClicks(name, "report");
        // A question the dialog asks comes in a loop of its own: it is noted and declined.
        QTimer::singleShot(0, [&asked] {
            // A question box would be the active modal widget, on top of the file dialog. If none
            // was opened the cast gives null and nothing is noted.
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                asked = true;
                box->reject();
            }
        });
        // The timer has to be set before this key press, because a question would keep the call
        // from returning until it was answered.
        QTest::keyClick(name, Qt::Key_Return);
        // If Return did not close the dialog, it is rejected here so that RunFileDialog returns
        // and the test fails instead of hanging.
        if (w->isVisible()) static_cast<QDialog*>(w)->reject();
    });
    const auto saved = RunFileDialog(nullptr, save);
    EXPECT_FALSE(asked) << "asked about report.RTF";
    ASSERT_TRUE(saved);
    ASSERT_EQ(saved->files.size(), 1u);
    EXPECT_EQ(std::filesystem::path(saved->files[0]).filename(), "report.HTML");
    EXPECT_EQ(saved->filterIndex, 2);
}

TEST(FileDialogs, WithoutAFolderTheyOpenInTheLastOneUsed) {
    QTemporaryDir first, second;
    const std::string chosen = first.path().toStdString() + "/a.tvs";
    std::ofstream(chosen) << "x";
    // Opens one dialog and returns the folder and the name it started with. An empty answer
    // cancels it, any other text is accepted as the chosen file.
    const auto opensIn = [](const FileDialogRequest& request, const QString& answer) {
        QString folder, name;
        testing_support::OnNextModal look([&](QWidget* w) {
            auto* d = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(d, nullptr);
            // The folder is read before the dialog is answered, so it is the starting folder and
            // not the one an answer leads to.
            folder = QDir(d->directory().absolutePath()).canonicalPath();
            name = d->findChild<QLineEdit*>("fileNameEdit")->text();
            if (answer.isEmpty()) static_cast<QDialog*>(d)->reject();
            else testing_support::AcceptFileDialog(d, answer);
        });
        RunFileDialog(nullptr, request);
        return std::pair{folder, name};
    };
    FileDialogRequest open;
    open.initialName = first.path().toStdString() + "/";
    ASSERT_TRUE(std::filesystem::exists(chosen));
    // Only the side effect counts here: accepting a file makes its folder the last one used, which
    // the checks below build on.
    opensIn(open, QString::fromStdString(chosen));
    FileDialogRequest bare;
    bare.save = true;
    bare.initialName = "lab.tpl";
    // A bare file name has no folder part, so the last folder is used and the name still appears
    // in the field. Cancelling leaves the remembered folder as it was, as the next check shows.
    EXPECT_EQ(opensIn(bare, {}), (std::pair{QDir(first.path()).canonicalPath(), QString("lab.tpl")}));
    EXPECT_EQ(opensIn(FileDialogRequest{}, {}).first, QDir(first.path()).canonicalPath());
    // The path names a file that is never created. Its folder alone is remembered.
    RememberFolderOf(second.path().toStdString() + "/session.tvs");
    EXPECT_EQ(opensIn(FileDialogRequest{}, {}).first, QDir(second.path()).canonicalPath());
    // With the remembered folder deleted, the next dialog falls back to the home folder and not to
    // the one used before it.
    second.remove();
    EXPECT_EQ(opensIn(FileDialogRequest{}, {}).first, QDir::home().canonicalPath());
}

TEST(Clipboard, TextFromAnyThreadAndPicturesInBothForms) {
    ScopedQtClipboard installed;
    ASSERT_NE(Clipboard(), nullptr);
    bool set = false;
    std::thread worker([&] { set = Clipboard()->SetText("gene\tvalue"); });
    // The wait runs the event loop, since the Qt clipboard may be used only on the GUI thread and
    // the worker's text has to be carried over to it.
    while (!set)
        QTest::qWait(5);
    worker.join();
    EXPECT_EQ(Clipboard()->Text(), std::optional<std::string>("gene\tvalue"));

    PictureRecorder picture({20, 10});
    picture.Dc().FillSolidRect({0, 0, 10, 10}, ColorRef(255, 0, 0));
    // Recording is ended before the picture goes to the clipboard, so that what is offered there
    // is complete.
    picture.Finish();
    ASSERT_TRUE(SetClipboardPicture(picture));
    // The clipboard keeps ownership of this object, so it must not be deleted here.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // One picture is offered as a drawing and as an image at the same time, so a receiver can take
    // the form it understands.
    EXPECT_TRUE(data->data("image/svg+xml").contains("<svg"));
    EXPECT_TRUE(data->hasImage());
    // A PNG stream starts with the byte 0x89 and the letters PNG. The hex escape ends at the P,
    // which is no hex digit.
    EXPECT_TRUE(data->data("image/png").startsWith("\x89PNG"));
}

TEST(ControlIds, TextOfAControlFoundByItsId) {
    QWidget dialog;
    // The dialog is the parent and deletes the field, so it needs no delete of its own.
    auto* edit = new QLineEdit(&dialog);
    SetControlId(edit, 1034);
    EXPECT_EQ(FindControl<QLineEdit>(&dialog, 1034), edit);
    EXPECT_EQ(ControlId(edit), 1034);
    // An id that no child carries gives null, not some other control.
    EXPECT_EQ(FindControl(&dialog, 1035), nullptr);
    EXPECT_TRUE(SetControlText(edit, "value"));
    EXPECT_EQ(ControlText(edit), "value");
}

} // namespace
} // namespace platform::qt

#include <QScrollBar>

#include "platform/qt/system.h"

namespace platform::qt {
namespace {

TEST(System, MeasuresComeFromTheStyleAndTheWaitCursorNests) {
    QScrollBar bar(Qt::Vertical);
    // The expected width is asked from a real scroll bar, so the check holds under whatever style
    // is active.
    EXPECT_EQ(GetSystemMetrics(gdi::SM_CXVSCROLL), bar.sizeHint().width());
    EXPECT_GT(GetSystemMetrics(gdi::SM_CXSMICON), 0);
    // An unknown index gives 0 instead of failing.
    EXPECT_EQ(GetSystemMetrics(9999), 0);
    // No override may be left from elsewhere, or the checks after the scopes would prove nothing.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    {
        WaitCursor outer;
        {
            // Qt keeps override cursors on a stack, so each WaitCursor must take back exactly the
            // one it set. Ending the inner scope leaves the outer cursor in force.
            WaitCursor inner;
            ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
            EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        EXPECT_NE(QGuiApplication::overrideCursor(), nullptr);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

} // namespace
} // namespace platform::qt
