// A command typed at the desktop that makes a study's subsets: every new subset gets its data-matrix window
// and its tab, the newest in front, and the frame's work for the windows does not grow with their number.
// The session saved and opened again opens as it was made, windows not built yet and all, and every tab of
// the strip can be reached.
#include <QAccessible>
#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmapCache>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QWindowStateChangeEvent>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "app/tests/person_road.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/files/file_progress_dlg.h"
#include "app/workbench/files/session_file_commands.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/frame/mdi_tabs.h"
#include "foundation/message_box.h"
#include "foundation/xml_writer.h"
#include "import/formats.h"
#include "import/ui/import_wizard_pages.h"
#include "import/ui/import_wizard_sheet.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/variable_record.h"
#include "script/ide/easy_edit.h"
#include "session/session.h"
#include "session/session_document.h"
#include "session/subset.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/dendr_frame_commands.h"
#include "views/matrix/row_text_pane.h"

namespace subset_windows_test {

namespace fs = std::filesystem;
using platform::qt::FindControl;

// A chip as the archives serve its table: a byte-order mark, description lines, a begin marker, the quoted
// titles, one row per probe set, an end marker; CRLF line ends.
std::string ChipText(int genes, int arrays) {
    std::string t = "\xEF\xBB\xBF";
    const auto line = [&t](const std::string& s) { t += s + "\r\n"; };
    line("^DATASET = GDS5151");
    line("!dataset_title = \"Subsets of a study\"");
    line("!dataset_table_begin");
    std::string titles = "\"ID_REF\"";
    for (int j = 0; j < arrays; ++j)
        titles += "\t\"GSM" + std::to_string(7001 + j) + "\"";
    line(titles);
    for (int i = 0; i < genes; ++i) {
        std::string row = std::to_string(2000 + i) + "_at";
        for (int j = 0; j < arrays; ++j)
            row += "\t" + std::to_string(100 + (i * 7 + j * 3) % 50) + ".5";
        line(row);
    }
    line("!dataset_table_end");
    return t;
}

// Counts what costs the frame a visit of every window: changes of an MDI child's state between maximized,
// minimized and normal (each moves the maximized child's buttons through the menu bar). A child merely
// losing or taking the focus is no such change: a progress box that comes up on a busy machine does that.
class WindowStateChanges : public QObject {
public:
    WindowStateChanges() { qApp->installEventFilter(this); }
    ~WindowStateChanges() override { qApp->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::WindowStateChange || !qobject_cast<QMdiSubWindow*>(watched)) return false;
        constexpr Qt::WindowStates kShape = Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen;
        const Qt::WindowStates before = static_cast<QWindowStateChangeEvent*>(event)->oldState();
        if ((before & kShape) != (static_cast<QWidget*>(watched)->windowState() & kShape)) ++count;
        return false;
    }
};

// Whether Qt's accessibility layer keeps a record of a widget: asked first whenever Qt is about to make one,
// it notes that none was kept.
class AccessibilityRecords {
public:
    AccessibilityRecords() { QAccessible::installFactory(&Asked); }
    ~AccessibilityRecords() { QAccessible::removeFactory(&Asked); }
    // Asking makes the record from then on.
    static bool Kept(QObject* object) {
        asked_ = false;
        QAccessible::queryAccessibleInterface(object);
        return !asked_;
    }

private:
    static QAccessibleInterface* Asked(const QString&, QObject*) {
        asked_ = true;
        return nullptr;
    }
    static inline bool asked_ = false;
};

class SubsetWindowsTest : public testing_support::WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        if (HasFatalFailure()) return;
        folder_ = fs::path(scratch_.path().toStdString());
        // A frame of its own size, which its layout could widen.
        frame_->showNormal();
        frame_->resize(1000, 700);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(frame_));
        width_ = frame_->width();
        const fs::path chip = folder_ / "GDS5151_full.soft.txt";
        std::ofstream(chip, std::ios::binary) << ChipText(30, 6);
        ImportChip(chip);
        ASSERT_EQ(S().RowCount(), 30);
        ASSERT_NE(S().CurrentLayerVariable(), nullptr);
        layer_ = QString::fromStdString(S().CurrentLayerVariable()->name);
    }
    session::Session& S() { return frame_->GetSession(); }
    frame::CMDITabs& Tabs() { return *frame_->Tabs(); }

    // File > Import Wizard: one text file of many arrays, the chip, the program's format of a table of
    // titles and probe ids, Finish.
    void ImportChip(const fs::path& file) {
        testing_support::OnNextModal wizard(
            [&file](QWidget* w) {
                auto* sheet = static_cast<ImportWizardSheet*>(w);
                sheet->TypePage()->Choose(import::kMergedFile);
                sheet->Next();
                auto* name = FindControl<QLineEdit>(sheet->MergedPage(), ImportWizMerged::kFileId);
                name->setFocus();
                QTest::keyClicks(name, QString::fromStdString(file.string()));
                QListWidget* formats = sheet->MergedPage()->List();
                for (int i = 0; i < formats->count(); ++i)
                    if (formats->item(i)->text() == "Tab-separated table: titles, probe ids")
                        formats->setCurrentRow(i);
                sheet->Next();
                sheet->Finish();
            },
            30000);
        ASSERT_TRUE(frame_->RunCommand(frame::ID_IMPORT_WIZARD));
        ASSERT_TRUE(wizard.Seen());
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_, 30000, 50));
    }
    // Script > Add Command..., the command typed into the Expression Builder, OK; then the wait for the
    // command and the frame's follow-up.
    void Type(const std::string& command) {
        testing_support::ScopedBoxAnswers boxes;
        testing_support::OnNextModal type(
            [&command](QWidget* builder) {
                QTest::keyClicks(FindControl<QPlainTextEdit>(builder, KEasyEdit::kExpressionId),
                                 QString::fromStdString(command));
                QTest::mouseClick(FindControl<QPushButton>(builder, 1), Qt::LeftButton);
            },
            30000);
        ASSERT_TRUE(person_road::ChooseMenu(*frame_, {"Script", "Add Command..."}));
        ASSERT_TRUE(QTest::qWaitFor([&type] { return type.Seen(); }, 30000));
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_, 30000, 50));
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Asked()[0].text : std::string());
    }
    void MakeSubsets(const std::string& prefix, int n) {
        Type("integer i; for i = 1 to " + std::to_string(n) + " do CreateVar(\"" + prefix +
             "\" + str(i), \"SUBSET\"); 0");
    }
    // Subsets of three genes by two arrays: their windows stay once the session is computed again.
    void MakeFilledSubsets(const std::string& prefix, int from, int to) {
        Type("integer i; for i = " + std::to_string(from) + " to " + std::to_string(to) +
             " do { CreateVar(\"" + prefix + "\" + str(i), \"SUBSET\"); MakeSubset(SubsetByName(\"" + prefix +
             "\" + str(i)), 'Complete set', SetQuery(1, 2, 3), SetQuery(1, 2)); } 0");
    }
    // File > New Session; the changed session is not saved.
    void NewSession() {
        testing_support::ScopedBoxAnswers boxes({message_box::IdNo});
        ASSERT_TRUE(person_road::ChooseMenu(*frame_, {"File", "New Session"}));
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_, 30000, 50));
    }
    // Window > MDI View with the window in front restored: every window can be seen, and is built.
    void ShowSideBySide(int windows) {
        ASSERT_TRUE(frame_->RunCommand(frame::ID_MDI_VIEW));
        ASSERT_NE(Front(), nullptr);
        Front()->showNormal();
        ASSERT_TRUE(QTest::qWaitFor([&] { return BuiltWindows() == windows; }, 10000)) << BuiltWindows();
    }
    static std::string Bytes(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    // What follows the session's own element: the graphic parameters and the windows.
    static std::string WindowPart(const fs::path& file) {
        const std::string text = Bytes(file);
        const std::size_t from = text.find("<GraphicParameters");
        return from == std::string::npos ? "no graphic parameters in " + file.string() : text.substr(from);
    }
    // Where two texts part, with what each holds there; empty when they are the same.
    static std::string Difference(const std::string& x, const std::string& y) {
        if (x == y) return {};
        std::size_t at = 0;
        while (at < x.size() && at < y.size() && x[at] == y[at])
            ++at;
        const std::size_t from = at > 200 ? at - 200 : 0;
        return "at byte " + std::to_string(at) + ":\n" + x.substr(from, 400) + "\n----\n" +
               y.substr(from, 400);
    }
    // Ctrl+Tab (Ctrl+Shift+Tab backwards) at the window in front, the Ctrl key pressed and let go around it.
    void CtrlTab(bool forward) {
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != frame_) target = Front() ? Front()->widget() : frame_;
        QTest::keyPress(target, Qt::Key_Control, Qt::ControlModifier);
        if (forward)
            QTest::keyClick(target, Qt::Key_Tab, Qt::ControlModifier);
        else
            QTest::keyClick(target, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyRelease(target, Qt::Key_Control);
        QApplication::processEvents();
    }
    views::KDendrFrame* FrontMatrix() const { return frame::MatrixInSubWindow(Front()); }
    QMdiSubWindow* Front() const { return frame_->MdiClient()->activeSubWindow(); }
    // The layouts answer the requests that a change of their widgets' sizes posted, up the frame.
    static void LayOut() {
        for (int i = 0; i < 8; ++i) {
            QApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
            QApplication::processEvents();
        }
    }
    // The subset the data-matrix window in front shows, or "" when none is in front.
    std::string FrontSubset() const {
        const views::KDendrFrame* window = frame::MatrixInSubWindow(Front());
        return window ? window->ShownSubset().GetName() : std::string();
    }
    int BuiltWindows() const {
        int n = 0;
        for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
            n += frame::MatrixInSubWindow(w) ? 1 : 0;
        return n;
    }
    // The full titles of the tabs, in their order.
    std::string TabTitles() { return Tabs().Titles().join(" | ").toStdString(); }
    // The complete set's and the subsets' windows on the layer, in the order they were made.
    static std::string Expected(const std::string& prefix, int n, const QString& layer) {
        QStringList titles{"Complete set: " + layer};
        for (int i = 1; i <= n; ++i)
            titles << QString::fromStdString(prefix) + QString::number(i) + ": " + layer;
        return titles.join(" | ").toStdString();
    }
    // The MdiWindows element of a saved session with the placement of each window left out.
    static std::string WindowsOf(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::size_t from = text.find("<MdiWindows"), to = text.find("</MdiWindows>");
        if (from == std::string::npos || to == std::string::npos) return "no MdiWindows in " + file.string();
        return QString::fromStdString(text.substr(from, to - from))
            .remove(QRegularExpression("<Window [^>]*/>"))
            .toStdString();
    }
    // File > Save Session As..., the name typed into the file dialog.
    void SaveAs(const fs::path& file) {
        testing_support::ScopedBoxAnswers boxes;
        testing_support::OnNextModal accept(
            [&file](QWidget* dialog) {
                testing_support::AcceptFileDialog(dialog, QString::fromStdString(file.string()));
            },
            30000);
        ASSERT_TRUE(frame_->RunCommand(frame::ID_SAVE_AS));
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_, 30000, 50));
        ASSERT_TRUE(fs::exists(file));
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Asked()[0].text : std::string());
    }

    // File > Load Session..., the name typed into the file dialog; `answers` answer the boxes on the way
    // (the question whether to save the session first).
    void Load(const fs::path& file, std::vector<int> answers = {}) {
        const std::size_t expected = answers.size();
        testing_support::ScopedBoxAnswers boxes(std::move(answers));
        testing_support::OnNextModal accept(
            [&file](QWidget* dialog) {
                testing_support::AcceptFileDialog(dialog, QString::fromStdString(file.string()));
            },
            30000);
        ASSERT_TRUE(frame_->RunCommand(frame::ID_LOAD_SESSION));
        ASSERT_TRUE(accept.Seen());
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_, 30000, 50));
        EXPECT_EQ(boxes.Count(), expected) << (boxes.Count() ? boxes.Asked().back().text : std::string());
    }

    QTemporaryDir scratch_;
    fs::path folder_;
    int width_ = 0;
    QString layer_;
};

// Every new subset gets its data-matrix window, the newest comes to the front maximized, and each shows
// when its tab is clicked; the next command closes the windows of the subsets left empty.
TEST_F(SubsetWindowsTest, EveryNewSubsetGetsItsWindowAndTheNewestComesToTheFront) {
    MakeSubsets("s", 40);
    EXPECT_EQ(TabTitles(), Expected("s", 40, layer_));
    for (const session::KSubsetAccess& subset : S().Subsets()) {
        SCOPED_TRACE(subset.GetName());
        EXPECT_NE(subset.FindAnalysisView(Dendrogram::kTypeId, true), nullptr) << "no window";
    }
    ASSERT_NE(Front(), nullptr);
    EXPECT_EQ(FrontSubset(), "s40");
    EXPECT_TRUE(Front()->isMaximized());
    EXPECT_EQ(Tabs().currentIndex(), 40);
    EXPECT_EQ(frame_->PaneText(2), "Current subset: s40: 0 x 0");
    // The strip cuts off the tabs beyond its end: forty windows do not widen the frame.
    LayOut();
    EXPECT_EQ(frame_->width(), width_);

    // A click on a tab brings its subset's window to the front, in the tab's place.
    ASSERT_TRUE(person_road::ClickTab(Tabs(), "s7:"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return FrontSubset() == "s7"; }, 5000)) << FrontSubset();
    EXPECT_TRUE(Front()->isMaximized());
    EXPECT_EQ(Tabs().currentIndex(), 7);
    EXPECT_EQ(TabTitles(), Expected("s", 40, layer_));
    EXPECT_EQ(frame_->PaneText(2), "Current subset: s7: 0 x 0");

    // Its close box closes it; the window whose tab takes its place comes to the front.
    person_road::ClickCloseBox(Tabs());
    ASSERT_TRUE(QTest::qWaitFor([this] { return Tabs().count() == 40 && FrontSubset() == "s8"; }, 5000))
        << Tabs().count() << " tabs, " << FrontSubset() << " in front";
    EXPECT_FALSE(Tabs().Titles().contains("s7: " + layer_));
    EXPECT_TRUE(Front()->isMaximized());

    // A subset without rows or columns has nothing to show: at the next command its window goes.
    Type("0");
    EXPECT_EQ(TabTitles(), ("Complete set: " + layer_).toStdString());
    EXPECT_EQ(FrontSubset(), "Complete set");
}

// The frame's work for a command's new windows is the same for eighty as for twenty: as many activations,
// window state changes, data-matrix windows built, fittings of the tab strip and fields measured.
TEST_F(SubsetWindowsTest, ManyNewSubsetsCostTheFrameNoMoreThanAFew) {
    struct Work {
        int activations, stateChanges, built, fittings;
        long measured;
    };
    const auto made = [this](const std::string& prefix, int n) {
        QSignalSpy activations(frame_->MdiClient(), &QMdiArea::subWindowActivated);
        WindowStateChanges states;
        const int built = BuiltWindows(), fittings = Tabs().Layouts();
        const long measured = views::KRowTextTabWnd::FieldsMeasured();
        MakeSubsets(prefix, n);
        EXPECT_EQ(Tabs().count(), n + 1);
        EXPECT_EQ(FrontSubset(), prefix + std::to_string(n));
        const Work work{static_cast<int>(activations.count()), states.count, BuiltWindows() - built,
                        Tabs().Layouts() - fittings, views::KRowTextTabWnd::FieldsMeasured() - measured};
        Type("0"); // the windows of the empty subsets go
        return work;
    };
    const Work few = made("a", 20), many = made("b", 80);
    EXPECT_EQ(few.activations, many.activations);
    EXPECT_EQ(few.stateChanges, many.stateChanges);
    EXPECT_EQ(few.built, many.built);
    EXPECT_EQ(few.measured, many.measured);
    EXPECT_LE(many.activations, 3);
    EXPECT_EQ(many.built, 1) << "the window in front";
    // The strip fits its texts once its tabs are in, and again as the frame lays it out anew; it did so at
    // every window opened.
    EXPECT_LE(few.fittings, 3);
    EXPECT_LE(many.fittings, 3);
}

// A few new windows are built at once, as they always were.
TEST_F(SubsetWindowsTest, AFewNewSubsetsHaveTheirWindowsBuiltAtOnce) {
    MakeSubsets("s", 3);
    EXPECT_EQ(TabTitles(), Expected("s", 3, layer_));
    EXPECT_EQ(BuiltWindows(), 4);
    EXPECT_EQ(FrontSubset(), "s3");
}

// A window not built yet follows the session as a built one does: its title names the current layer, the
// session file keeps it as a built one would, and it is built where it can be seen.
TEST_F(SubsetWindowsTest, AWindowNotBuiltYetFollowsTheSessionAndIsBuiltWhereItCanBeSeen) {
    // Subsets of three rows and two columns: an empty one's window would go at the next command.
    Type("integer i; for i = 1 to 40 do { CreateVar(\"s\" + str(i), \"SUBSET\"); "
         "MakeSubset(SubsetByName(\"s\" + str(i)), 'Complete set', SetQuery(1, 2, 3), SetQuery(1, 2)); } 0");
    ASSERT_EQ(TabTitles(), Expected("s", 40, layer_));
    ASSERT_LT(BuiltWindows(), 41);
    // A new layer becomes the current one: every window shows it.
    Type("CreateLayer(\"norm\")");
    EXPECT_EQ(TabTitles(), Expected("s", 40, "norm"));
    // One subset gets a tree of its genes on that layer, which its window shows.
    Type("NormalizeRow(LayerByName(\"norm\"), LayerByName(\"" + layer_.toStdString() +
         "\"), RowMean(LayerByName(\"" + layer_.toStdString() +
         "\"), 'Complete set'), RowDev(LayerByName(\"" + layer_.toStdString() +
         "\"), 'Complete set')); CalculateDendro('s5', LayerByName(\"norm\"), 0, "
         "clustMetricFunc_0)");

    const fs::path unbuilt = folder_ / "unbuilt.tvs", built = folder_ / "built.tvs";
    SaveAs(unbuilt);
    // In MDI view the window in front is restored: the others can be seen behind it and are built.
    ASSERT_TRUE(frame_->RunCommand(frame::ID_MDI_VIEW));
    ASSERT_NE(Front(), nullptr);
    Front()->showNormal();
    ASSERT_TRUE(QTest::qWaitFor([this] { return BuiltWindows() == 41; }, 10000)) << BuiltWindows();
    EXPECT_EQ(FrontSubset(), "s40");
    EXPECT_EQ(TabTitles(), Expected("s", 40, "norm"));
    // Maximized again, the session is saved as the first time.
    Front()->showMaximized();
    SaveAs(built);
    EXPECT_EQ(WindowsOf(unbuilt), WindowsOf(built));
}

// With the last built window closed, the first window not built yet comes to the front.
TEST_F(SubsetWindowsTest, ClosingTheLastBuiltWindowBringsTheNextOne) {
    MakeSubsets("s", 40);
    ASSERT_EQ(BuiltWindows(), 2) << "the complete set's and the newest";
    for (const std::string front : {"s40", "Complete set"}) {
        ASSERT_EQ(FrontSubset(), front);
        const int tabs = Tabs().count();
        person_road::ClickCloseBox(Tabs());
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return FrontSubset() != front && Tabs().count() == tabs - 1; }, 5000))
            << front;
    }
    EXPECT_EQ(Tabs().Titles().value(0).toStdString(), ("s1: " + layer_).toStdString());
    EXPECT_EQ(FrontSubset(), "s1");
    EXPECT_TRUE(Front()->isMaximized());
}

// A session loaded, or a new one, in place of one whose windows are not all built yet: the windows of the
// old session go with it, tabs and all, and the new one's come.
TEST_F(SubsetWindowsTest, ASessionLoadedOverWindowsNotBuiltYetBringsItsOwnWindows) {
    Type("integer i; for i = 1 to 40 do { CreateVar(\"s\" + str(i), \"SUBSET\"); "
         "MakeSubset(SubsetByName(\"s\" + str(i)), 'Complete set', SetQuery(1, 2, 3), SetQuery(1, 2)); } 0");
    ASSERT_LT(BuiltWindows(), 41);
    const fs::path file = folder_ / "study.tvs";
    SaveAs(file);
    Load(file);
    EXPECT_EQ(Tabs().count(), 41) << TabTitles();
    EXPECT_EQ(S().Subsets().size(), 41u);

    Type("integer i; for i = 41 to 80 do { CreateVar(\"s\" + str(i), \"SUBSET\"); "
         "MakeSubset(SubsetByName(\"s\" + str(i)), 'Complete set', SetQuery(1, 2, 3), SetQuery(1, 2)); } 0");
    ASSERT_LT(BuiltWindows(), 81);
    {
        testing_support::ScopedBoxAnswers boxes({message_box::IdNo});
        ASSERT_TRUE(person_road::ChooseMenu(*frame_, {"File", "New Session"}));
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_, 30000, 50));
    }
    EXPECT_EQ(Tabs().count(), 0) << TabTitles();
}

// A session of many subsets opens as it was made: the windows behind the one in front open unbuilt, each
// with its tab and title, the one in front is built and maximized, and the load shows its progress as the
// windows open.
TEST_F(SubsetWindowsTest, ASessionOfManySubsetsOpensItsWindowsUnbuiltAndShowsItsProgressAsTheyOpen) {
    // Enough windows that their part of the file spans more than one block of the reading.
    constexpr int kSubsets = 200;
    MakeFilledSubsets("s", 1, kSubsets);
    const fs::path file = folder_ / "study.tvs";
    SaveAs(file);
    NewSession();
    ASSERT_EQ(Tabs().count(), 0);

    // A slow disk: each block read takes an eighth of a second, so the progress window comes.
    struct PlainDisk {
        ~PlainDisk() { frame::SessionFileCommands::SetReadPace({}); }
    } plainDiskAfterwards;
    frame::SessionFileCommands::SetReadPace(
        [] { std::this_thread::sleep_for(std::chrono::milliseconds(120)); });
    // The bar and the tabs each time the event loop runs while the progress window shows.
    std::vector<std::pair<int, int>> seen;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = qobject_cast<frame::FileProgressDlg*>(w); window && window->isVisible())
                seen.emplace_back(window->Bar()->value(), Tabs().count());
    });
    watch.start(5);
    Load(file);
    watch.stop();

    EXPECT_EQ(TabTitles(), Expected("s", kSubsets, layer_));
    EXPECT_EQ(BuiltWindows(), 1) << "the window in front";
    EXPECT_EQ(FrontSubset(), "s" + std::to_string(kSubsets));
    ASSERT_NE(Front(), nullptr);
    EXPECT_TRUE(Front()->isMaximized());
    EXPECT_EQ(Tabs().currentIndex(), kSubsets);
    for (const session::KSubsetAccess& subset : S().Subsets()) {
        SCOPED_TRACE(subset.GetName());
        EXPECT_NE(subset.FindAnalysisView(Dendrogram::kTypeId, true), nullptr) << "no window";
    }
    EXPECT_FALSE(session::IsSessionModified(S()));

    ASSERT_FALSE(seen.empty()) << "no progress window";
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_LE(seen[i - 1].first, seen[i].first) << i;
    EXPECT_LT(seen.front().first, seen.back().first) << "the bar did not move";
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](const std::pair<int, int>& s) {
        return s.second > 0 && s.second < kSubsets + 1;
    })) << "the progress window was not drawn while the windows opened";

    // A window not built yet is built when its tab is clicked.
    ASSERT_TRUE(person_road::ClickTab(Tabs(), "s7:"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return FrontSubset() == "s7"; }, 5000)) << FrontSubset();
    EXPECT_EQ(BuiltWindows(), 2);
}

// A session saved with windows built and not built, opened and saved again, gives the same document, its
// graphic parameters and windows with it, byte for byte; a window built after the load shows what the file
// held for it, and is written as before.
TEST_F(SubsetWindowsTest, SaveLoadSaveKeepsEveryWindowByteForByteAndABuiltOneShowsWhatTheFileHeld) {
    MakeFilledSubsets("s", 1, 40);
    // The window of s5 gets a tree of its genes and the profiles on its right side.
    Type("CalculateDendro('s5', LayerByName(\"" + layer_.toStdString() + "\"), 0, clustMetricFunc_0)");
    ASSERT_TRUE(person_road::ClickTab(Tabs(), "s5:"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return FrontSubset() == "s5"; }, 5000)) << FrontSubset();
    ASSERT_TRUE(frame_->RunCommand(views::ID_PROFILES_RIGHT));
    const views::KDendrFrame::KeptChoices chosen = FrontMatrix()->Choices();
    ASSERT_TRUE(chosen.profilesRight);
    ASSERT_TRUE(chosen.rowTreeShown);
    ASSERT_TRUE(person_road::ClickTab(Tabs(), "s40:"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return FrontSubset() == "s40"; }, 5000)) << FrontSubset();
    ASSERT_LT(BuiltWindows(), 41);

    const fs::path first = folder_ / "first.tvs", second = folder_ / "second.tvs",
                   third = folder_ / "third.tvs";
    SaveAs(first);
    NewSession();
    Load(first);
    ASSERT_EQ(BuiltWindows(), 1) << "the window in front";
    SaveAs(second);
    EXPECT_EQ(Difference(Bytes(first), Bytes(second)), "");

    ASSERT_TRUE(person_road::ClickTab(Tabs(), "s5:"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return FrontSubset() == "s5"; }, 5000)) << FrontSubset();
    EXPECT_EQ(FrontMatrix()->Choices(), chosen);
    EXPECT_FALSE(session::IsSessionModified(S())) << "building a window is no change of the session";
    ASSERT_TRUE(person_road::ClickTab(Tabs(), "s40:"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return FrontSubset() == "s40"; }, 5000)) << FrontSubset();
    SaveAs(third);
    EXPECT_EQ(Difference(Bytes(first), Bytes(third)), "");
}

// A window not built yet keeps the tree its file showed through a rename of the tree's layer, as a built
// window does: the next save names the layer by its new name.
TEST_F(SubsetWindowsTest, AWindowNotBuiltYetFollowsARenameOfItsTreesLayer) {
    MakeFilledSubsets("s", 1, 40);
    Type("CalculateDendro('s5', LayerByName(\"" + layer_.toStdString() + "\"), 0, clustMetricFunc_0)");
    const fs::path before = folder_ / "before.tvs", after = folder_ / "after.tvs";
    SaveAs(before);
    ASSERT_NE(WindowsOf(before).find("<Row Shown=\"1\" Layer=\"" + layer_.toStdString() + "\"/>"),
              std::string::npos);
    NewSession();
    Load(before);
    ASSERT_EQ(BuiltWindows(), 1);
    script::VariableRecord* layer = S().FindVariable(layer_.toStdString());
    ASSERT_NE(layer, nullptr);
    ASSERT_TRUE(frame::OnLayerTreeEndLabelEdit(*frame_, *layer, "norm"));
    SaveAs(after);
    const std::string windows = WindowsOf(after);
    EXPECT_NE(windows.find("<Row Shown=\"1\" Layer=\"norm\"/>"), std::string::npos) << windows;
    EXPECT_EQ(windows.find(layer_.toStdString()), std::string::npos) << windows;
    EXPECT_EQ(BuiltWindows(), 1);
}

// A session file another program wrote in UTF-8 keeps the names its windows hold: a window not built yet
// writes them back in this program's ISO-8859-1, as it reads them, and the file saves as it was.
TEST_F(SubsetWindowsTest, AWindowNotBuiltYetOfAFileInUtf8KeepsTheNamesItHolds) {
    MakeFilledSubsets("s", 1, 40);
    // A name a keyboard of the test cannot type: the command as Add Command hands it on.
    ASSERT_TRUE(frame_->Calculations().RunCommand("CreateLayer(\"n\xC3\xB6rm\"); CalculateDendro('s5', "
                                                  "LayerByName(\"n\xC3\xB6rm\"), 0, clustMetricFunc_0)"));
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_, 30000, 50));
    const fs::path latin = folder_ / "latin.tvs", utf8 = folder_ / "utf8.tvs", again = folder_ / "again.tvs";
    SaveAs(latin);
    const std::string stored = Bytes(latin);
    ASSERT_NE(WindowPart(latin).find("Layer=\"n\xF6rm\""), std::string::npos);
    // The same document as another program writes it: declared UTF-8, its characters in UTF-8.
    std::string text = stored;
    ReplaceAll(text, "encoding=\"ISO-8859-1\"", "encoding=\"UTF-8\"");
    std::string converted;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            converted += c;
        } else {
            converted += static_cast<char>(0xC0 | (byte >> 6));
            converted += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    std::ofstream(utf8, std::ios::binary) << converted;
    NewSession();
    Load(utf8);
    ASSERT_LT(BuiltWindows(), 41);
    SaveAs(again);
    // The whole document as it was, the histograms of the layer of no values yet included.
    EXPECT_EQ(Difference(stored, Bytes(again)), "");
}

// New Session and Load Session over windows built and not built take them all down at once: the frame
// follows no window on the way, however many there are.
TEST_F(SubsetWindowsTest, ANewOrLoadedSessionTakesTheOldWindowsDownAtOnce) {
    const fs::path file = folder_ / "small.tvs";
    MakeFilledSubsets("f", 1, 2);
    SaveAs(file);
    struct Work {
        int activations, stateChanges;
    };
    const auto over = [&](int n, bool load) {
        NewSession();
        ImportChip(folder_ / "GDS5151_full.soft.txt");
        MakeFilledSubsets("s", 1, n);
        ShowSideBySide(n + 1);
        EXPECT_TRUE(frame_->RunCommand(frame::ID_TABBED_VIEW));
        // The window in front is the first to go: each going would bring the next to the front.
        EXPECT_TRUE(person_road::ClickTab(Tabs(), "Complete set"));
        LayOut();
        QSignalSpy activations(frame_->MdiClient(), &QMdiArea::subWindowActivated);
        WindowStateChanges states;
        if (load)
            Load(file, {message_box::IdNo});
        else
            NewSession();
        EXPECT_EQ(Tabs().count(), load ? 3 : 0) << TabTitles();
        return Work{static_cast<int>(activations.count()), states.count};
    };
    for (const bool load : {false, true}) {
        SCOPED_TRACE(load ? "Load Session" : "New Session");
        const Work few = over(5, load), many = over(30, load);
        EXPECT_EQ(few.activations, many.activations);
        EXPECT_EQ(few.stateChanges, many.stateChanges);
        EXPECT_LE(many.activations, 3);
    }
}

// Tabs that do not fit scroll: the strip's buttons reach its last tab and its first, and every tab shows
// the beginning of its title in the font that draws it.
TEST_F(SubsetWindowsTest, TheStripReachesEveryTabAndEachShowsTheBeginningOfItsTitle) {
    MakeSubsets("s", 80);
    frame::CMDITabs& tabs = Tabs();
    ASSERT_TRUE(tabs.isVisible());
    ASSERT_EQ(tabs.count(), 81);
    EXPECT_TRUE(tabs.ScrollButton(true)->isVisible());
    EXPECT_TRUE(tabs.ScrollButton(false)->isVisible());
    const QFontMetrics drawn(tabs.font());
    int named = 0;
    for (int i = 0; i < tabs.count(); ++i) {
        const QString title = tabs.Titles().value(i);
        SCOPED_TRACE(title.toStdString());
        const QString text = tabs.tabText(i);
        const QString shown = text.endsWith("...") ? text.chopped(3) : text;
        EXPECT_TRUE(title.startsWith(shown)) << text.toStdString();
        EXPECT_GE(shown.size(), std::min<qsizetype>(6, title.size())) << text.toStdString();
        EXPECT_LE(drawn.horizontalAdvance(text), tabs.TextRect(i).width());
        // The window's subset, whose name tells the tabs apart.
        named += shown.size() >= title.indexOf(": ") ? 1 : 0;
    }
    EXPECT_GE(named, tabs.count() * 9 / 10);
    // The newest is in front, at the end: the strip shows it, and its left button takes it to the start.
    EXPECT_EQ(tabs.tabAt(tabs.tabRect(80).center()), 80);
    for (int k = 0; tabs.ScrollButton(false)->isEnabled() && k < 81; ++k)
        QTest::mouseClick(tabs.ScrollButton(false), Qt::LeftButton);
    EXPECT_EQ(tabs.FirstShown(), 0);
    EXPECT_EQ(tabs.tabAt(tabs.tabRect(0).center()), 0);
    // The strip stays where it was scrolled while the window in front stays.
    frame_->OnUpdateFrameTitle();
    EXPECT_EQ(tabs.FirstShown(), 0);
    // A click on the buttons or the close box hits no tab.
    for (const QPoint at : {tabs.ScrollButton(false)->geometry().center(),
                            tabs.ScrollButton(true)->geometry().center(), tabs.CloseBoxRect().center()})
        EXPECT_EQ(tabs.tabAt(at), -1) << at.x();
    ASSERT_TRUE(person_road::ClickTab(Tabs(), "s1:"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return FrontSubset() == "s1"; }, 5000)) << FrontSubset();
    // The right button takes the strip to its last tab, which a click brings to the front.
    for (int k = 0; tabs.ScrollButton(true)->isEnabled() && k < 81; ++k)
        QTest::mouseClick(tabs.ScrollButton(true), Qt::LeftButton);
    ASSERT_EQ(tabs.tabAt(tabs.tabRect(80).center()), 80);
    EXPECT_LE(tabs.tabRect(80).right(), tabs.ScrollButton(false)->x());
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(80).center());
    ASSERT_TRUE(QTest::qWaitFor([this] { return FrontSubset() == "s80"; }, 5000)) << FrontSubset();
    // The frame keeps its width.
    LayOut();
    EXPECT_EQ(frame_->width(), width_);
}

// Ctrl+Tab and Ctrl+Shift+Tab visit every window in the strip's order, round its ends, building each
// window not built yet as it comes.
TEST_F(SubsetWindowsTest, CtrlTabVisitsEveryWindowInTheStripsOrderAndBuildsThoseNotBuiltYet) {
    MakeSubsets("s", 30);
    ASSERT_EQ(Tabs().count(), 31);
    ASSERT_LT(BuiltWindows(), 31);
    const auto subsetOf = [](int tab) {
        return tab == 0 ? std::string("Complete set") : "s" + std::to_string(tab);
    };
    ASSERT_EQ(FrontSubset(), subsetOf(30));
    for (int k = 1; k <= 31; ++k) {
        CtrlTab(true);
        const int tab = (30 + k) % 31;
        SCOPED_TRACE(tab);
        ASSERT_TRUE(QTest::qWaitFor([&] { return FrontSubset() == subsetOf(tab); }, 5000)) << FrontSubset();
        EXPECT_EQ(Tabs().currentIndex(), tab);
        EXPECT_TRUE(Front()->isMaximized());
    }
    EXPECT_EQ(BuiltWindows(), 31);
    for (const int tab : {29, 28, 27}) {
        CtrlTab(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return FrontSubset() == subsetOf(tab); }, 5000)) << FrontSubset();
        EXPECT_EQ(Tabs().currentIndex(), tab);
    }
    EXPECT_EQ(TabTitles(), Expected("s", 30, layer_));
}


// With many tabs every tab shows its subset's name up to sixteen characters, however short the other names
// are, and the strip scrolls; the tooltip tells the whole title.
TEST_F(SubsetWindowsTest, EveryTabShowsItsSubsetsNameUpToSixteenCharactersAmongManyTabs) {
    Type("integer i; for i = 9000 to 9079 do CreateVar(\"m\" + str(i), \"SUBSET\"); "
         "CreateVar(\"m9097_renamed\", \"SUBSET\"); CreateVar(\"m9097_other\", \"SUBSET\"); "
         "CreateVar(\"a name of more than sixteen characters\", \"SUBSET\"); 0");
    frame::CMDITabs& tabs = Tabs();
    ASSERT_EQ(tabs.count(), 84);
    ASSERT_TRUE(tabs.ScrollButton(true)->isVisible()) << "the strip scrolls";
    const QFontMetrics drawn(tabs.font());
    QStringList texts;
    for (int i = 0; i < tabs.count(); ++i) {
        const QString title = tabs.Titles().value(i);
        SCOPED_TRACE(title.toStdString());
        const QString name = title.left(title.indexOf(": "));
        const QString text = tabs.tabText(i);
        texts << text;
        EXPECT_TRUE(text.startsWith(name.left(16))) << text.toStdString();
        EXPECT_LE(drawn.horizontalAdvance(text), tabs.TextRect(i).width()) << text.toStdString();
    }
    const auto tabOf = [&tabs](const QString& name) {
        for (int i = 0; i < tabs.count(); ++i)
            if (tabs.Titles().value(i).startsWith(name + ": ")) return i;
        return -1;
    };
    const int renamed = tabOf("m9097_renamed"), other = tabOf("m9097_other");
    ASSERT_GE(renamed, 0);
    ASSERT_GE(other, 0);
    EXPECT_NE(texts[renamed], texts[other]);
    // The whole title in the tooltip of a tab brought into the strip.
    ASSERT_TRUE(person_road::ClickTab(tabs, "a name of more than"));
    const int longOne = tabOf("a name of more than sixteen characters");
    ASSERT_GE(longOne, 0);
    const QRect at = tabs.tabRect(longOne);
    ASSERT_FALSE(at.isEmpty());
    QHelpEvent help(QEvent::ToolTip, at.center(), tabs.mapToGlobal(at.center()));
    QApplication::sendEvent(&tabs, &help);
    EXPECT_EQ(QToolTip::text(), "a name of more than sixteen characters: " + layer_);
    QToolTip::hideText();
}

// Ctrl+Tab pressed faster than the windows come to the front: every press counts, each bringing the next
// window, built yet or not.
TEST_F(SubsetWindowsTest, EveryCtrlTabCountsHoweverFastThePressesCome) {
    MakeSubsets("s", 30);
    ASSERT_LT(BuiltWindows(), 31);
    ASSERT_TRUE(person_road::ClickTab(Tabs(), "s4:"));
    ASSERT_TRUE(QTest::qWaitFor([this] { return FrontSubset() == "s4"; }, 5000)) << FrontSubset();
    // Forward over windows not built yet, back over the windows now built, and forward over them again.
    for (const bool forward : {true, false, true}) {
        SCOPED_TRACE(forward ? "Ctrl+Tab" : "Ctrl+Shift+Tab");
        QWidget* target = QApplication::focusWidget();
        if (!target || target->window() != frame_) target = Front()->widget();
        // Ten presses queued at once, as the keyboard's come while the program is busy.
        const Qt::KeyboardModifiers m = forward ? Qt::ControlModifier : Qt::ControlModifier | Qt::ShiftModifier;
        const Qt::Key key = forward ? Qt::Key_Tab : Qt::Key_Backtab;
        for (int k = 0; k < 10; ++k) {
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, m));
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, key, m));
        }
        const std::string expected = forward ? "s14" : "s4";
        QTest::qWait(200);
        ASSERT_TRUE(QTest::qWaitFor([&] { return FrontSubset() == expected; }, 5000)) << FrontSubset();
        QTest::qWait(100);
        EXPECT_EQ(FrontSubset(), expected);
        EXPECT_EQ(Tabs().currentIndex(), forward ? 14 : 4);
        EXPECT_TRUE(Front()->isMaximized());
    }
}

// Closed windows let go of everything: after File > New Session, and after a Load of a small session, no
// window of the old session, built or not, is left, nor any of its subsets, nor anything only they used: no
// title of theirs is held, Qt's accessibility layer kept no record of the widgets of the windows built at
// once while no assistive technology listened, and the pictures Qt's pixmap cache kept have gone.
TEST_F(SubsetWindowsTest, ClosedWindowsAndTheirSubsetsAreGoneAfterNewOrALoad) {
    constexpr int kWindows = 500;
    const fs::path small = folder_ / "small.tvs";
    MakeFilledSubsets("f", 1, 2);
    SaveAs(small);
    const AccessibilityRecords records;
    for (const bool load : {false, true}) {
        SCOPED_TRACE(load ? "Load of a small session" : "New Session");
        NewSession();
        ImportChip(folder_ / "GDS5151_full.soft.txt");
        MakeFilledSubsets("s", 1, kWindows);
        // The windows built at once, side by side; the one built before is shown again on the way.
        const QList<QMdiSubWindow*> before = frame_->MdiClient()->subWindowList();
        ShowSideBySide(kWindows + 1);
        ASSERT_TRUE(frame_->RunCommand(frame::ID_TABBED_VIEW));
        std::vector<QPointer<QObject>> windows;
        int widgets = 0, recorded = 0;
        for (QMdiSubWindow* sub : frame_->MdiClient()->subWindowList()) {
            windows.emplace_back(sub);
            windows.emplace_back(sub->widget());
            windows.emplace_back(frame::MatrixInSubWindow(sub));
            if (before.contains(sub)) continue;
            QList<QWidget*> inside = sub->findChildren<QWidget*>();
            inside.append(sub);
            for (QWidget* w : inside) {
                ++widgets;
                recorded += AccessibilityRecords::Kept(w) ? 1 : 0;
            }
        }
        EXPECT_EQ(recorded, 0) << "records kept of the " << widgets << " widgets";
        std::vector<std::weak_ptr<session::SubsetAccessImpl>> subsets;
        for (const session::KSubsetAccess& subset : S().Subsets())
            if (!subset.IsEmpty()) subsets.emplace_back(subset.Shared());
        ASSERT_EQ(subsets.size(), static_cast<std::size_t>(kWindows + 1));
        const QStringList titles = Tabs().Titles();
        ASSERT_EQ(titles.size(), kWindows + 1);
        // A picture kept for the windows, as Qt keeps their icons drawn in each state.
        const QString picture = "a picture of the closed windows";
        QPixmap drawn(16, 16);
        drawn.fill(Qt::red);
        ASSERT_TRUE(QPixmapCache::insert(picture, drawn));

        if (load)
            Load(small, {message_box::IdNo});
        else
            NewSession();
        for (int i = 0; i < 3; ++i) {
            QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QApplication::processEvents();
        }
        const auto left = std::count_if(windows.begin(), windows.end(),
                                        [](const QPointer<QObject>& w) { return !w.isNull(); });
        EXPECT_EQ(left, 0) << "of " << windows.size() << " window objects";
        const auto kept =
            std::count_if(subsets.begin(), subsets.end(),
                          [](const std::weak_ptr<session::SubsetAccessImpl>& s) { return !s.expired(); });
        EXPECT_EQ(kept, 0) << "of " << subsets.size() << " subsets";
        const auto held =
            std::count_if(titles.begin(), titles.end(), [](const QString& t) { return !t.isDetached(); });
        EXPECT_EQ(held, 0) << "of " << titles.size() << " titles";
        QPixmap found;
        EXPECT_FALSE(QPixmapCache::find(picture, &found));
    }
}

// In MDI view with the window in front restored, a session file without a window layout (as the script
// runner saves one) opens as it does behind a maximized window: its windows open unbuilt, each with its
// tab, the newest is built in front, not maximized, and the others are built as they come to the front.
TEST_F(SubsetWindowsTest, AFileWithoutALayoutOpensItsWindowsUnbuiltBesideAWindowNotMaximized) {
    MakeFilledSubsets("s", 1, 40);
    const fs::path file = folder_ / "plain.tvs";
    std::string error;
    ASSERT_TRUE(session::SaveSessionDocument(S(), file, &error)) << error;
    ASSERT_EQ(Bytes(file).find("<MdiWindows"), std::string::npos);
    ASSERT_TRUE(person_road::ChooseMenu(*frame_, {"Window", "MDI View"}));
    Front()->showNormal();
    ASSERT_TRUE(QTest::qWaitFor([&] { return BuiltWindows() == 41; }, 10000)) << BuiltWindows();

    Load(file);
    EXPECT_FALSE(frame_->IsTabbedMode());
    EXPECT_EQ(TabTitles(), Expected("s", 40, layer_));
    EXPECT_EQ(BuiltWindows(), 1) << "the window in front";
    EXPECT_EQ(FrontSubset(), "s40");
    ASSERT_NE(Front(), nullptr);
    EXPECT_FALSE(Front()->isMaximized());
    for (const session::KSubsetAccess& subset : S().Subsets()) {
        SCOPED_TRACE(subset.GetName());
        EXPECT_NE(subset.FindAnalysisView(Dendrogram::kTypeId, true), nullptr) << "no window";
    }
    EXPECT_FALSE(session::IsSessionModified(S()));

    // The next window in the strip's order comes with Ctrl+Tab, built and placed as the one before.
    CtrlTab(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return FrontSubset() == "Complete set"; }, 5000)) << FrontSubset();
    EXPECT_FALSE(Front()->isMaximized());
    EXPECT_EQ(BuiltWindows(), 2);
    CtrlTab(true);
    ASSERT_TRUE(QTest::qWaitFor([this] { return FrontSubset() == "s1"; }, 5000)) << FrontSubset();
    EXPECT_EQ(BuiltWindows(), 3);
}

} // namespace subset_windows_test
