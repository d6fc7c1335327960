// The words a new user reads on the desktop: status tips and toolbar buttons carry the user's row and
// column words and no menu shortcut column.
#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QProgressBar>
#include <QRegularExpression>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include "app/tests/first_use_test_support.h"
#include "app/workbench/windows/child_windows.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/calculation_elements.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/windows/plot_bars.h"
#include "views/matrix/row_text_pane.h"
#include "session/curve_list.h"
#include "foundation/row_column_words.h"
#include "views/matrix/subset_navigator.h"

namespace first_use_texts_test {

using first_use_support::FirstUseTest;

// Walks the menus depth first: an action that opens a submenu is listed itself, followed by
// everything below it. Results are appended, so out keeps whatever it already held, and separators
// are collected too.
void CollectActions(const QList<QAction*>& actions, std::vector<QAction*>& out) {
    for (QAction* a : actions) {
        out.push_back(a);
        if (QMenu* sub = a->menu()) CollectActions(sub->actions(), out);
    }
}

// True when the text still holds an internal row or column placeholder. The match is
// case-sensitive and finds the placeholder anywhere in the string.
bool Raw(const QString& text) {
    return text.contains("_GENE") || text.contains("_CHAR");
}

TEST_F(FirstUseTest, StatusTipsAndToolbarButtonsReadTheUsersWordsWithoutShortcuts) {
    Load(Demo("leukemia"));
    ASSERT_NE(MainView(), nullptr);
    std::vector<QAction*> actions;
    CollectActions(frame_->menuBar()->actions(), actions);
    ASSERT_GT(actions.size(), 50u);
    // Built from RowWord rather than a literal, so the expected tip follows whatever word is in
    // force for rows.
    const QString queryTip = QString::fromStdString(RowWord(false)) + " Selection from Query...";
    bool sawGeneTip = false;
    for (QAction* a : actions) {
        EXPECT_FALSE(Raw(a->statusTip())) << a->statusTip().toStdString();
        EXPECT_FALSE(Raw(a->toolTip())) << a->toolTip().toStdString();
        // One exact match among all the actions is enough; the flag stays set once it is found.
        sawGeneTip = sawGeneTip || a->statusTip() == queryTip;
    }
    EXPECT_TRUE(sawGeneTip) << "the tip of the row query names the row word";

    // Every toolbar button: its label and tip name the command without the shortcut.
    int buttons = 0;
    for (QToolBar* bar : frame_->findChildren<QToolBar*>())
        for (QToolButton* b : bar->findChildren<QToolButton*>()) {
            // Buttons without a default action stand for no command, so they are neither counted
            // nor checked.
            if (!b->defaultAction()) continue;
            ++buttons;
            // In a menu text a tab separates the label from its shortcut, so a tab here means the
            // shortcut column was carried over to the button.
            EXPECT_FALSE(b->text().contains('\t')) << b->text().toStdString();
            EXPECT_FALSE(b->toolTip().contains('\t')) << b->toolTip().toStdString();
            EXPECT_FALSE(Raw(b->text()) || Raw(b->toolTip())) << b->text().toStdString();
            if (b->defaultAction()->data().toInt() == 32903) {
                EXPECT_EQ(b->text().toStdString(), "Clear Selection");
            }
        }
    // Without this lower bound the checks above would pass on a frame that has no toolbar buttons
    // at all.
    EXPECT_GT(buttons, 10);
}

// The Subsets pane's buttons ("PCA R", "CA C", ...) show their whole labels at the default size.
TEST_F(FirstUseTest, TheSubsetPaneButtonsShowTheirWholeLabels) {
    Load(Demo("leukemia"));
    ASSERT_NE(MainView(), nullptr);
    frame::SubsetNavControlBar* bar = frame::FindSubsetBar(*frame_);
    ASSERT_NE(bar, nullptr);
    views::SubsetNavigateDlg& pane = bar->Navigator();
    pane.resize(220, 300);
    // Lets the event loop deliver the resize and the layout before widths and positions are read.
    QTest::qWait(10);
    int labelled = 0;
    for (QPushButton* b : pane.findChildren<QPushButton*>()) {
        if (b->text().trimmed().isEmpty()) continue;
        ++labelled;
        // The room a label needs is its text width plus the style's margin on both sides: a
        // 40-pixel text with a 4-pixel margin needs 48.
        const int needed = b->fontMetrics().horizontalAdvance(b->text()) +
                           2 * b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
        EXPECT_LE(needed, b->width()) << b->text().toStdString();
        EXPECT_TRUE(pane.rect().contains(b->geometry())) << b->text().toStdString();
    }
    EXPECT_GT(labelled, 4);
}


// Every status line of the Calculation dialog that gives a share done, with the bar as it stood then.
struct BarAgainstText : QObject {
    // Installed on the application, the filter runs ahead of the delivery of events to its
    // objects, so it can sample the dialog while a calculation is still running. The frame is held
    // by reference and must outlive this object.
    explicit BarAgainstText(frame::CMainFrame& f) : frame(f) { qApp->installEventFilter(this); }
    ~BarAgainstText() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject*, QEvent*) override {
        // The space is optional: "45%" and "45 %" both capture 45.
        static const QRegularExpression share("(\\d+) ?%");
        frame::KCalcDlg* dialog = frame.Calculations().Dialog();
        if (!dialog || !dialog->isVisible()) return false;
        const QString line = dialog->StatusLine();
        // The bar is sampled once per text, at the first event after the text changes. If an event
        // arrives between the update of the text and that of the bar, the pair is recorded with
        // the old bar value.
        if (line == last) return false;
        last = line;
        const QRegularExpressionMatch m = share.match(line);
        if (m.hasMatch()) seen.push_back({m.captured(1).toInt(), dialog->Bar()->value(), line.toStdString()});
        // False in every case: the filter only observes and lets each event go on to its receiver.
        return false;
    }
    struct Seen {
        int text, bar;
        std::string line;
    };
    frame::CMainFrame& frame;
    QString last;
    std::vector<Seen> seen;
};

TEST_F(FirstUseTest, TheCalculationDialogsBarStandsWhereItsTextSays) {
    // A fixed formula gives repeatable values from 0 to 9.99; row 1, column 0 gives 7919 % 1000 =
    // 919, hence 9.19.
    Generate(1500, 60, [](std::uint32_t r, std::uint32_t c) {
        return static_cast<float>((r * 7919u + c * 104729u) % 1000) * 0.01f;
    });
    // Must exist before the command is issued, because the status lines are gathered while it
    // runs.
    BarAgainstText watch(*frame_);
    AddCommand("CalculateDendro('Complete set', LayerByName(\"L\"), clustAlgoFunc_0, clustMetricFunc_0);");
    ASSERT_FALSE(watch.seen.empty()) << "the clustering tells how far it is";
    for (const auto& s : watch.seen) EXPECT_EQ(s.bar, s.text) << s.line;
}


TEST_F(FirstUseTest, LongProbeNamesShowWholeInTheNameListAtTheFirstSize) {
    const std::vector<std::string> names = {"AFFX-HUMISGF3A/M97935_MA_at", "AFFX-HUMGAPDH/M33197_5_at",
                                            "AFFX-BioB-5_at"};
    Generate(30, 24, [](std::uint32_t r, std::uint32_t c) { return static_cast<float>((r * 7 + c) % 9); });
    session::KTableInfo* rows = S().GetTableInfo(true);
    // AddField returns one more than the index that SetValue and SetKeyField take.
    const int field = rows->AddField("Probe") - 1;
    // The first three rows get the long names; the others get short ones, such as "1003_at" for
    // row 3.
    for (std::size_t i = 0; i < 30; ++i)
        rows->SetValue(field, i, i < names.size() ? names[i] : std::to_string(1000 + i) + "_at");
    rows->SetKeyField(field);
    // The names are there when the window opens, as after an import.
    for (views::KDendrFrame* open : MatrixWindows()) frame::SubWindowOf(open)->close();
    QTest::qWait(20);
    ASSERT_TRUE(MatrixWindows().empty());
    views::KDendrFrame* w = MainView();
    ASSERT_NE(w, nullptr);
    QTest::qWait(20);
    views::KRowTextTabWnd* pane = w->RowTextPane();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(pane->CurrentView(), nullptr);
    ASSERT_GT(pane->ContentWidth(), 185) << "names wider than the usual name column";
    // The window's size is the one remembered last: the column takes what the names need, up to half.
    const int room = w->width() / 2;
    // With a window 1000 wide, room is 500, and content of 300 fits (340 <= 500), so the view must
    // be at least 300 wide. With a window 600 wide, room is 300 and the same content does not fit,
    // so the pane must reach at least 276.
    if (pane->ContentWidth() + 40 <= room)
        EXPECT_GE(pane->CurrentView()->width(), pane->ContentWidth()) << "the longest name shows whole";
    else
        EXPECT_GE(pane->width(), room - 24) << "the column takes half the window";
    // Holds in both cases, with one pixel of tolerance.
    EXPECT_LE(pane->width(), room + 1) << "the matrix keeps half the window";
}

} // namespace first_use_texts_test
