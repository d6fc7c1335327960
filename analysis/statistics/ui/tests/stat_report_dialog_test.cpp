// The report window as a person sees it: styles of the runs, the tab stops, links with and without a
// template, the copy button and the remembered placement.
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>
#include <gtest/gtest.h>

#include "analysis/statistics/ui/stat_report_dialog.h"
#include "dialogs/tests/dialog_test_support.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"

namespace {

using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;
using testing_support::ScopedProfile;

// Both members are copies, so a run stays usable without going back to the document's iterators.
struct StyledRun {
    QString text;
    QTextCharFormat format;
};

// Walks the blocks in order and, within each, the fragments. A fragment is a stretch of text with
// a single character format, so each style change gives a new run. A line end also splits a run,
// since no fragment crosses a block, and an empty block adds nothing.
std::vector<StyledRun> Runs(const Tstatreportdialog& d) {
    std::vector<StyledRun> runs;
    for (QTextBlock b = d.TextControl()->document()->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            runs.push_back({it.fragment().text(), it.fragment().charFormat()});
    return runs;
}

// Returns the first run that contains the text, or null. The pointer points into `runs`, so the
// vector must outlive it and stay unchanged. The search text has to be distinctive, because an
// earlier run containing it would win.
const StyledRun* RunWith(const std::vector<StyledRun>& runs, const QString& text) {
    for (const StyledRun& r : runs)
        if (r.text.contains(text)) return &r;
    return nullptr;
}

// A twip is 1/1440 inch, so the result depends on the control's logical resolution: at 96 dpi, 600
// twips give 600 * 96 / 1440 = 40 pixels.
double TwipsToPixels(const Tstatreportdialog& d, int twips) {
    return twips * d.TextControl()->logicalDpiX() / 1440.0;
}

TEST(StatReportDialog, StylesSwitchAtTheirCodesAndNoCodeIsShown) {
    Tstatreportdialog d(nullptr, "note ~5Title~1\r\nalpha\tbeta ~2 12.5 ~4 sig ~3 name ~9 still italic");
    EXPECT_EQ(d.windowTitle(), "Statistics Information");
    const QString shown = d.TextControl()->toPlainText();
    EXPECT_FALSE(shown.contains('~'));
    EXPECT_FALSE(shown.contains('\r'));
    // Only the two characters of a code vanish. The spaces on both sides of it stay, which is why
    // "beta ~2 12.5" shows two spaces between the words. The "\r\n" becomes a single line break.
    EXPECT_EQ(shown, "note Title\nalpha\tbeta  12.5  sig  name  still italic");
    const std::vector<StyledRun> runs = Runs(d);
    const StyledRun* note = RunWith(runs, "note");
    ASSERT_NE(note, nullptr);
    // Text before the first code has a style of its own, small and gray, distinct from the black
    // 9.5 point text that "~1" switches to.
    EXPECT_EQ(note->format.foreground().color(), QColor(128, 128, 128));
    EXPECT_DOUBLE_EQ(note->format.fontPointSize(), 8.0);
    const StyledRun* title = RunWith(runs, "Title");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->format.fontUnderline());
    EXPECT_DOUBLE_EQ(title->format.fontPointSize(), 11.5);
    EXPECT_EQ(title->format.foreground().color(), QColor(50, 50, 50));
    // The title is underlined as a link might be, so the test makes sure that the underline comes
    // from the style alone.
    EXPECT_FALSE(title->format.isAnchor());
    const StyledRun* alpha = RunWith(runs, "alpha");
    ASSERT_NE(alpha, nullptr);
    EXPECT_EQ(alpha->format.foreground().color(), QColor(0, 0, 0));
    EXPECT_DOUBLE_EQ(alpha->format.fontPointSize(), 9.5);
    EXPECT_FALSE(alpha->format.fontItalic());
    EXPECT_EQ(RunWith(runs, "12.5")->format.foreground().color(), QColor(0, 0, 192));
    EXPECT_EQ(RunWith(runs, "sig")->format.foreground().color(), QColor(192, 0, 0));
    // "~9" is no style: the italic label style goes on.
    EXPECT_TRUE(RunWith(runs, "name")->format.fontItalic());
    // The lookup holds whether the text before and after "~9" forms one run or two, because it
    // searches by content.
    EXPECT_TRUE(RunWith(runs, "still italic")->format.fontItalic());
    for (const StyledRun& r : runs)
        EXPECT_LT(r.format.fontWeight(), QFont::DemiBold) << r.text.toStdString();
}

TEST(StatReportDialog, OneSetOfTabStopsFollowsTheWidestFieldOfEachColumn) {
    // The first field is one wide; the second line's counts from its line feed: 4 characters + 1.
    Tstatreportdialog d(nullptr, "a\tb\nabcd\tc\n");
    for (QTextBlock b = d.TextControl()->document()->begin(); b.isValid(); b = b.next()) {
        // The stops are read from each block, so the short first line must carry the same ones as
        // the longer second line that determined them.
        const QList<QTextOption::Tab> tabs = b.blockFormat().tabPositions();
        ASSERT_EQ(tabs.size(), 32);
        // Expected stops lie 1200 twips apart after the first: at 96 dpi they are 40, 120 and 200
        // pixels. The tolerance absorbs rounding in the conversion.
        EXPECT_NEAR(tabs[0].position, TwipsToPixels(d, 600), 1e-6);
        EXPECT_NEAR(tabs[1].position, TwipsToPixels(d, 1800), 1e-6);
        EXPECT_NEAR(tabs[2].position, TwipsToPixels(d, 3000), 1e-6);
    }
}

TEST(StatReportDialog, LinksOpenTheTemplateWithTheLinkTextOnlyForWebAddresses) {
    std::vector<std::string> opened;
    // The opener is static and so shared by all report dialogs. It captures `opened` by reference,
    // which is why the end of the test replaces it with an empty one before the vector goes away.
    Tstatreportdialog::SetLinkOpener([&](const std::string& a) { opened.push_back(a); });
    Tstatreportdialog d(nullptr, "~3Category~1\r\n~6GO:0001 a&b~1\tafter\r\n");
    // The link's text runs from "~6" to the next code, without either. Its position in this list
    // is the number that OnLinkClicked takes and that ends the anchor "#report-link-0".
    ASSERT_EQ(d.Links(), (std::vector<std::string>{"GO:0001 a&b"}));
    const std::vector<StyledRun> runs = Runs(d);
    EXPECT_TRUE(RunWith(runs, "GO:0001")->format.isAnchor());
    // Text after the link is no link.
    EXPECT_FALSE(RunWith(runs, "after")->format.isAnchor());

    {
        ScopedBoxAnswers boxes;
        d.OnLinkClicked(0); // no template: nothing
        EXPECT_EQ(boxes.Count(), 0u);
        d.linkTemplate = "\"https://example.org/find\"";
        d.OnLinkClicked(0);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text, "Link contains no ###!");
        // What is no web address is not handed to the desktop.
        d.linkTemplate = "/bin/sh -c ###";
        // This template does contain ###, so it gets past the previous check and is refused for
        // its form. The box count is cumulative: 2 means one more box.
        d.OnLinkClicked(0);
        EXPECT_EQ(boxes.Count(), 2u);
    }
    EXPECT_TRUE(opened.empty());
    d.linkTemplate = "\"https://example.org/find?q=###&x=1\"";
    // As a click on the link does it.
    QMetaObject::invokeMethod(d.TextControl(), "anchorClicked", Q_ARG(QUrl, QUrl("#report-link-0")));
    ASSERT_EQ(opened.size(), 1u);
    // The link text is percent-encoded before it replaces ###: ":" becomes %3A, the space %20 and
    // "&" %26. Left bare, that "&" would end the value of q. The template's own "&x=1" stays as it
    // is, and the surrounding quotes are dropped.
    EXPECT_EQ(opened[0], "https://example.org/find?q=GO%3A0001%20a%26b&x=1");
    Tstatreportdialog::SetLinkOpener({});
}

TEST(StatReportDialog, CopyTakesThePlainTextAndOkRemembersThePlacement) {
    ScopedProfile profile;
    {
        Tstatreportdialog d(nullptr, "~5Head~1\r\nx\ty\r\n");
        d.title = "Branch report";
        // The action must be registered before exec(), which blocks until the dialog closes. Its
        // title check also shows that a `title` assigned after construction still reaches the
        // window.
        OnNextModal act([](QWidget* w) {
            auto* dlg = qobject_cast<Tstatreportdialog*>(w);
            ASSERT_NE(dlg, nullptr);
            EXPECT_EQ(dlg->windowTitle(), "Branch report");
            platform::qt::FindControl<QPushButton>(dlg, Tstatreportdialog::kCopyId)->click();
            dlg->resize(500, 420);
            dlg->move(40, 60);
            platform::qt::FindControl<QPushButton>(dlg, Tstatreportdialog::kOkId)->click();
        });
        EXPECT_EQ(d.exec(), QDialog::Accepted);
        EXPECT_TRUE(act.Seen());
    }
    EXPECT_EQ(QApplication::clipboard()->text(), "Head\nx\ty\n");
    EXPECT_EQ(profile.Get().GetProfileString("ReportDialog", "XSize"), "500");
    EXPECT_EQ(profile.Get().GetProfileString("ReportDialog", "YSize"), "420");

    // The text control follows the window; the buttons keep to the lower right corner.
    Tstatreportdialog again(nullptr, "x");
    OnNextModal check([](QWidget* w) {
        auto* dlg = static_cast<Tstatreportdialog*>(w);
        EXPECT_EQ(dlg->size(), QSize(500, 420));
        QWidget* ok = platform::qt::FindControl<QWidget>(dlg, Tstatreportdialog::kOkId);
        // The distances are taken before the resize and compared after it. QRect::right() is one
        // less than the true edge, but that offset is the same in both measurements and cancels
        // out.
        const int right = dlg->width() - ok->geometry().right();
        const int bottom = dlg->height() - ok->geometry().bottom();
        const QSize text = dlg->TextControl()->size();
        dlg->resize(640, 480);
        EXPECT_EQ(dlg->width() - ok->geometry().right(), right);
        EXPECT_EQ(dlg->height() - ok->geometry().bottom(), bottom);
        // The window grows from 500 x 420 to 640 x 480, so the text control must gain exactly 140
        // and 60.
        EXPECT_EQ(dlg->TextControl()->size(), text + QSize(140, 60));
        // The window is 640 wide at this point, so a stored "500" afterwards shows that rejecting
        // wrote nothing.
        dlg->reject();
    });
    again.exec();
    EXPECT_TRUE(check.Seen());
    // Closed without OK: the placement stays as stored.
    EXPECT_EQ(profile.Get().GetProfileString("ReportDialog", "XSize"), "500");
}

} // namespace
