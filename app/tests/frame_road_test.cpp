// The road a person takes through the frame: a session opened shows its data-matrix window and trees once
// its programs are computed in the background, a script runs as a background command, the settings tree
// reaches every view, and the matrix paints with the frame's one set of graphic parameters.
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QLineEdit>
#include <QLabel>
#include <QLayout>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "app/tests/person_road.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/frame/calculation_elements.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/commands/layer_commands.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/windows/matrix_window_host.h"
#include "app/workbench/windows/plot_bars.h"
#include "app/workbench/frame/session_bars.h"
#include "app/workbench/files/session_file_commands.h"
#include "app/workbench/frame/toolbar_dropdowns.h"
#include "app/workbench/frame/toolbar_set.h"
#include "app/workbench/frame/undo_dialog.h"
#include "app/workbench/windows/view_opening.h"
#include "dialogs/matrix_settings_dlg.h"
#include "dialogs/settings_tree_dlg.h"
#include "foundation/message_box.h"
#include "foundation/progress_link.h"
#include "foundation/row_column_words.h"
#include "platform/folders.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/program.h"
#include "script/core/type_registry.h"
#include "script/core/variable_record.h"
#include "session/layer.h"
#include "session/matrix_repr.h"
#include "session/palette.h"
#include "session/session.h"
#include "session/session_document.h"
#include "session/subset.h"
#include "session/subset_type.h"
#include "session/table_info.h"
#include "session/updateable.h"
#include "views/matrix/dendr_frame.h"
#include "views/matrix/dendr_frame_commands.h"
#include "views/matrix/subset_navigator.h"

using session::KPalette;
using session::KSubsetAccess;
using session::Session;

namespace frame {
namespace frame_road_test {

namespace fs = std::filesystem;
using platform::qt::FindControl;
using testing_support::OnNextModal;
using testing_support::ScopedBoxAnswers;

const char* kRoadSession = R"(CreateSession(6, 4, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
CreateLayer("expr");
layer *l = LayerByName("expr");
integer i, j;
for i = 1 to 6 do { for j = 1 to 4 do { SetDataVal(l, i, j, i + 0.25 * j) } };
)";

ColorRef PixelOf(const QImage& img, int x, int y) {
    const QRgb p = img.pixel(x, y);
    return ColorRef(static_cast<std::uint8_t>(qRed(p)), static_cast<std::uint8_t>(qGreen(p)),
                    static_cast<std::uint8_t>(qBlue(p)));
}

class FrameRoadTest : public testing_support::WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        if (HasFatalFailure()) return;
        frame_->resize(1000, 760);
        frame_->show();
        folder_ = platform::ConfigFolder() / "road";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
    }
    void TearDown() override {
        SessionFileCommands::SetDialogAnswer({});
        {
            ScopedBoxAnswers no({}, message_box::IdNo);
            WorkbenchTest::TearDown();
        }
        fs::remove_all(folder_);
    }
    Session& S() { return frame_->GetSession(); }

    // The session made by one program, as a script would leave it: no window is open yet.
    void Build(const std::string& more = "") {
        S().RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram program = S().NewProgram();
        ASSERT_TRUE(program.SetSource(std::string(kRoadSession) + more));
        program.Run(ProgressLink());
        frame_->SwitchToSessionMenu();
    }
    // A variable of the session, as the variable editor makes it.
    template <class T> script::VariableRecord* Declare(const std::string& name) {
        script::VariableRecord* v = S().CreateVariable(script::GetType<T>(), name);
        if (v) S().InstallByType(*v);
        return v;
    }
    void RunNow(const std::string& text) {
        script::KProgram p = S().NewProgram();
        ASSERT_TRUE(p.SetSource(text));
        p.Run(ProgressLink());
    }
    views::KDendrFrame* MatrixOf(const std::string& subset) {
        for (const KSubsetAccess& s : S().Subsets())
            if (!s.IsEmpty() && s.GetVariable() && s.GetName() == subset)
                return dynamic_cast<views::KDendrFrame*>(s.FindAnalysisView(Dendrogram::kTypeId, true));
        return nullptr;
    }
    // A session document of the commands of kRoadSession, without any window layout.
    fs::path WriteWithoutLayout() {
        Build();
        const fs::path file = folder_ / "plain.tvs";
        std::string error;
        EXPECT_TRUE(session::SaveSessionDocument(S(), file, &error)) << error;
        return file;
    }

    fs::path folder_;
};

TEST_F(FrameRoadTest, ALoadedSessionShowsItsMatrixWindowAndTreesOnceComputed) {
    const fs::path file = WriteWithoutLayout();
    {
        ScopedBoxAnswers no({}, message_box::IdNo);
        ASSERT_TRUE(frame_->LoadSessionFile(file));
    }
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    views::KDendrFrame* window = MatrixOf("Complete set");
    ASSERT_NE(window, nullptr) << "a session without a stored layout opens the complete set's window";
    EXPECT_EQ(ActiveMatrixWindow(*frame_), window);
    EXPECT_EQ(window->windowTitle(), "Complete set: expr");
    // The heat map has its cells: the layer was computed before the window read it.
    EXPECT_NE(window->Source().pairs, nullptr);
    EXPECT_EQ(window->Source().rowEntries.size(), 6u);
    // The trees and the panes follow the session.
    LayerBar* layers = FindLayerBar(*frame_);
    ASSERT_NE(layers, nullptr);
    ASSERT_EQ(layers->Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(layers->Tree()->topLevelItem(0)->text(0), "expr");
    SubsetNavControlBar* subsets = FindSubsetBar(*frame_);
    ASSERT_NE(subsets, nullptr);
    auto* tree = subsets->Navigator().findChild<QTreeWidget*>();
    ASSERT_NE(tree, nullptr);
    EXPECT_GE(tree->topLevelItemCount(), 1);
    EXPECT_EQ(frame_->PaneText(2), "Current subset: Complete set: 6 x 4");
}

TEST_F(FrameRoadTest, NewSessionEmptiesTheTreesAndNamesTheEmptyCompleteSet) {
    const fs::path file = WriteWithoutLayout();
    {
        ScopedBoxAnswers no({}, message_box::IdNo);
        ASSERT_TRUE(frame_->LoadSessionFile(file));
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        ASSERT_TRUE(frame_->RunCommand(ID_NEW_SESSION));
    }
    EXPECT_TRUE(frame_->MdiClient()->subWindowList().isEmpty());
    ASSERT_NE(FindLayerBar(*frame_), nullptr);
    EXPECT_EQ(FindLayerBar(*frame_)->Tree()->topLevelItemCount(), 0);
    EXPECT_EQ(frame_->PaneText(2), "Current subset: Complete set: 0 x 0");
    EXPECT_EQ(frame_->windowTitle(), "Tarvex Orbo - [Nameless Session]");
}

// Recalculate out of date with nothing out of date: the frame follows what changed without a command, here a
// layer a program made behind its back.
TEST_F(FrameRoadTest, RecalculateWithNothingOutOfDateBringsTheFrameInLineWithTheSession) {
    Build();
    frame_->RefreshSessionState();
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    ASSERT_NE(FindLayerBar(*frame_), nullptr);
    ASSERT_EQ(FindLayerBar(*frame_)->Tree()->topLevelItemCount(), 1);
    RunNow("CreateLayer(\"aside\")");
    std::vector<script::KProgram> outOfDate;
    S().CollectOutOfDate(outOfDate);
    ASSERT_TRUE(outOfDate.empty());
    EXPECT_TRUE(frame_->RunCommand(ID_RECALC_OUT_OF_DATE));
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    EXPECT_EQ(FindLayerBar(*frame_)->Tree()->topLevelItemCount(), 2);
}

// New Session makes its tables with the row and column words the program read from "Names".
TEST_F(FrameRoadTest, NewSessionNamesItsTablesWithTheRowAndColumnWords) {
    const RowColumnWords before = GetRowColumnWords();
    SetRowColumnWords({"Probe", "Sample", "Probes", "Samples"});
    const bool done = frame_->RunCommand(ID_NEW_SESSION);
    const std::string rows = S().GetTableInfoConst(true)->EntryWord();
    const std::string columns = S().GetTableInfoConst(false)->EntryWord();
    SetRowColumnWords(before);
    EXPECT_TRUE(done);
    EXPECT_EQ(rows, "Probe");
    EXPECT_EQ(columns, "Sample");
}

// Interrupt during the calculation that follows a load: the session stays as it was read (nothing of the file
// is lost), the frame follows it, the programs the calculation did not reach stay out of date, and the frame
// takes the next command.
TEST_F(FrameRoadTest, InterruptingTheCalculationAfterALoadKeepsTheSessionAsRead) {
    Build();
    frame_->RefreshSessionState();
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    // A command of the session, recorded with it.
    ASSERT_TRUE(frame_->Calculations().RunCommand(
        "integer k, m; float x; for k = 1 to 1 do { for m = 1 to 1 do { x = x + 1 } }; CreateLayer(\"late\");"));
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    ASSERT_NE(S().FindVariable("late"), nullptr);
    const fs::path file = folder_ / "slow.tvs";
    {
        std::string error;
        ASSERT_TRUE(session::SaveSessionDocument(S(), file, &error)) << error;
    }
    // The saved loops are made long enough that only an interrupt ends them in the test's time.
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::string quick = " = 1 to 1 do {", slow = " = 1 to 200000 do {";
    int loops = 0;
    for (std::size_t at = text.find(quick); at != std::string::npos; at = text.find(quick, at + slow.size())) {
        text.replace(at, quick.size(), slow);
        ++loops;
    }
    ASSERT_EQ(loops, 2);
    // And marked as still to be computed, so that the load runs it.
    const std::size_t mark = text.rfind("UpToDate=\"1\"", text.find(slow));
    ASSERT_NE(mark, std::string::npos);
    text.replace(mark, 12, "UpToDate=\"0\"");
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text;

    {
        ScopedBoxAnswers no({}, message_box::IdNo);
        ASSERT_TRUE(frame_->LoadSessionFile(file));
    }
    KCalcDlg* dialog = frame_->Calculations().Dialog();
    ASSERT_NE(dialog, nullptr) << "the load computes in the background";
    QTest::qWait(100);
    ASSERT_TRUE(frame_->Calculations().IsBusy());
    QTest::mouseClick(dialog->InterruptButton(), Qt::LeftButton);
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_, 60000)) << "the interrupt was not heard";

    // The session as the file holds it: both layers and the values read.
    ASSERT_NE(S().FindVariable("expr"), nullptr);
    EXPECT_NE(S().FindVariable("late"), nullptr);
    EXPECT_EQ(S().RowCount(), 6u);
    EXPECT_TRUE(frame_->windowTitle().startsWith("Tarvex Orbo - [slow.tvs]")) << frame_->windowTitle().toStdString();
    std::vector<script::KProgram> outOfDate;
    S().CollectOutOfDate(outOfDate);
    EXPECT_FALSE(outOfDate.empty()) << "the program the interrupt cut off is still to be computed";
    // The frame follows: the trees and the complete set's window.
    ASSERT_NE(FindLayerBar(*frame_), nullptr);
    EXPECT_EQ(FindLayerBar(*frame_)->Tree()->topLevelItemCount(), 2);
    EXPECT_NE(MatrixOf("Complete set"), nullptr);
    EXPECT_EQ(frame_->PaneText(2), "Current subset: Complete set: 6 x 4");
    EXPECT_FALSE(S().CalculationRunningFlag());

    // The next command runs as usual.
    ASSERT_TRUE(frame_->Calculations().RunCommand("CreateLayer(\"after\");"));
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    EXPECT_NE(S().FindVariable("after"), nullptr);
}

TEST_F(FrameRoadTest, RunScriptIsABackgroundCommandThatCanBeInterruptedOrUndone) {
    Build();
    frame_->RefreshSessionState();
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    const fs::path script = folder_ / "scale.tqs";
    ASSERT_NE(Declare<float>("scaled"), nullptr);
    std::ofstream(script) << "scaled = 2.5;\n";
    SessionFileCommands::SetDialogAnswer(
        [&](const platform::qt::FileDialogRequest&) -> std::optional<std::string> { return script.string(); });
    const std::size_t steps = S().UndoStack().size();
    const std::size_t programs = S().ProgramCount();
    ASSERT_TRUE(frame_->RunCommand(ID_RUN_SCRIPT));
    // The command runs behind the Calculation dialog; the window stays with the person.
    EXPECT_NE(frame_->Calculations().Dialog(), nullptr);
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    // Recorded as a command of the session, one undo step.
    EXPECT_EQ(S().ProgramCount(), programs + 1);
    EXPECT_EQ(S().UndoStack().size(), steps + 1);
    frame_->UpdateCommandUI();
    frame_->RunCommand(ID_UNDO);
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    EXPECT_EQ(S().ProgramCount(), programs);
    EXPECT_EQ(S().UndoStack().size(), steps);

    // A script that takes its time: Interrupt leaves the session as it was.
    std::ofstream(script) << "integer k; float x; for k = 1 to 100000000 do { x = x + 1 };\nCreateLayer(\"late\");\n";
    ASSERT_TRUE(frame_->RunCommand(ID_RUN_SCRIPT));
    KCalcDlg* dialog = frame_->Calculations().Dialog();
    ASSERT_NE(dialog, nullptr);
    QTest::qWait(50);
    QTest::mouseClick(dialog->InterruptButton(), Qt::LeftButton);
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_, 60000));
    EXPECT_EQ(S().FindVariable("late"), nullptr);
    EXPECT_EQ(S().UndoStack().size(), steps);
}

// A view that counts the repaints the settings ask of it.
class CountingView : public session::Updateable {
public:
    void AxisNotice(int, bool) override {}
    session::CurveItem* AddProfile(const session::CurveItem&, bool) override { return nullptr; }
    void RemoveProfile(const session::CurveItem&, bool) override {}
    void Activate() override {}
    void ProfilesChanged() override { ++changed; }
    void ResultChanged(const session::KResultPart*) override {}
    void MainColumnResultChanged(const session::KResultPart*) override {}
    void Close() override {}
    bool IsValid() const override { return true; }
    int changed = 0;
};

TEST_F(FrameRoadTest, SettingsOpensTheSettingsTreeAndEveryViewRepaintsAfterIt) {
    Build();
    frame_->RefreshSessionState();
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    CountingView view;
    S().CompleteSet()->AddView(&view);
    QString title;
    OnNextModal close([&](QWidget* w) {
        title = w->objectName();
        qobject_cast<QDialog*>(w)->reject();
    });
    ASSERT_TRUE(frame_->RunCommand(ID_SETTINGS));
    EXPECT_TRUE(close.Seen());
    EXPECT_EQ(title, "520");
    EXPECT_EQ(view.changed, 1) << "whatever the dialog ended with";
    S().CompleteSet()->RemoveView(&view);
    // Not while a calculation runs.
    S().CalculationRunningFlag() = true;
    EXPECT_FALSE(frame_->RunCommand(ID_SETTINGS));
    S().CalculationRunningFlag() = false;
}

// File > Settings... opens beside its tree the page of the first topic, with room for the page's controls
// in the font that draws them; Exit closes it.
TEST_F(FrameRoadTest, SettingsOpensWithItsFirstPageShownBesideTheTree) {
    Build();
    frame_->RefreshSessionState();
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    struct Seen {
        bool dialog = false, tree = false, page = false, current = false, apart = false, inside = false;
        QSize room, wanted;
    } seen;
    testing_support::Walk walk;
    walk.On("520", [&seen](QWidget* w) {
        auto* d = qobject_cast<SettingsTreeDlg*>(w);
        seen.dialog = d != nullptr;
        if (!d) return;
        QTest::qWait(20);
        SettingsDialog* page = d->CurrentPage();
        seen.tree = d->Tree()->isVisible() && d->Tree()->width() > 50;
        seen.page = page && page->isVisible();
        if (page) {
            seen.current = d->Tree()->currentItem() && d->Tree()->currentItem()->isSelected() &&
                           d->windowTitle() == page->PageTitle();
            seen.apart = !page->geometry().intersects(d->Tree()->geometry());
            seen.inside = d->rect().contains(page->geometry());
            seen.room = page->size();
            seen.wanted = page->sizeHint().expandedTo(page->minimumSize());
        }
        QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
    });
    walk.Start();
    ASSERT_TRUE(person_road::ChooseMenu(*frame_, {"File", "Settings..."}));
    EXPECT_TRUE(QTest::qWaitFor([&walk] { return walk.Done(); }, 20000)) << walk.Waiting();
    ASSERT_TRUE(seen.dialog);
    EXPECT_TRUE(seen.tree);
    EXPECT_TRUE(seen.page) << "the pages show without a click";
    EXPECT_TRUE(seen.current) << "the page shown is the topic selected";
    EXPECT_TRUE(seen.apart);
    EXPECT_TRUE(seen.inside);
    EXPECT_GE(seen.room.width(), seen.wanted.width());
    EXPECT_GE(seen.room.height(), seen.wanted.height());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// File > Settings... keeps its size while a person clicks through the tree: every page, the popups' among
// them, fits beside the tree as opened, and a heading without a page leaves the room beside the tree empty.
TEST_F(FrameRoadTest, SettingsKeepsItsSizeWhileAPersonClicksThroughTheTree) {
    Build();
    frame_->RefreshSessionState();
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    struct Step {
        QString node;
        bool page = false;
        QSize size;
        bool fits = false;
    };
    std::vector<Step> steps;
    QSize opened;
    testing_support::Walk walk;
    walk.On("520", [&](QWidget* w) {
        auto* d = qobject_cast<SettingsTreeDlg*>(w);
        ASSERT_NE(d, nullptr);
        QTest::qWait(20);
        opened = d->size();
        QTreeWidget* tree = d->Tree();
        auto click = [&](QTreeWidgetItem* item) {
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
            QTest::qWait(10);
            SettingsDialog* page = d->CurrentPage();
            steps.push_back({item->text(0), page != nullptr, d->size(),
                             !page || (d->rect().contains(page->geometry()) &&
                                       page->width() >= page->minimumSizeHint().width() &&
                                       page->height() >= page->minimumSizeHint().height())});
        };
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            // A closed heading opens with a double click on it.
            if ((*it)->parent() && !(*it)->parent()->isExpanded()) {
                QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {},
                                   tree->visualItemRect((*it)->parent()).center());
                QTest::qWait(10);
            }
            click(*it);
        }
        click(d->NodeItem(6));
        QTest::mouseClick(FindControl<QPushButton>(d, 1), Qt::LeftButton);
    });
    walk.Start();
    ASSERT_TRUE(person_road::ChooseMenu(*frame_, {"File", "Settings..."}));
    EXPECT_TRUE(QTest::qWaitFor([&walk] { return walk.Done(); }, 20000)) << walk.Waiting();
    ASSERT_EQ(steps.size(), 10u);
    int pages = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.node.toStdString());
        EXPECT_EQ(step.size, opened) << step.size.width() << " x " << step.size.height() << " opened "
                                     << opened.width() << " x " << opened.height();
        EXPECT_TRUE(step.fits);
        pages += step.page ? 1 : 0;
    }
    EXPECT_EQ(pages, 7) << "every topic but the two headings has its page";
    EXPECT_FALSE(steps.back().page);
}

TEST_F(FrameRoadTest, TheMatrixPaintsWithTheFramesPaletteNumbersAndZoom) {
    Build();
    frame_->RefreshSessionState();
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    views::KDendrFrame* window = MatrixOf("Complete set");
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(window->SharesRepr());
    EXPECT_EQ(&window->Repr(), &frame_->Graphics());
    // The rainbow palette of the frame colours the cells: the first cell holds the minimum, 1.25.
    frame_->Graphics().valuePalette = KPalette::kRainbow - 1;
    frame_->Graphics().showNumbers = 0;
    window->ProfilesChanged();
    QWidget* matrix = window->findChild<QWidget*>(QString::number(views::KDendrFrame::kValuesViewId));
    ASSERT_NE(matrix, nullptr);
    QApplication::processEvents();
    QImage picture = matrix->grab().toImage();
    const ColorRef rainbow = frame_->Graphics().GetPalette(KPalette::kRainbow - 1)->ColourAt(0.0f);
    EXPECT_EQ(PixelOf(picture, 8, 8), rainbow);
    // Zoom out on the columns: every window lays its cells out again, half as wide.
    const int before = window->Source().w;
    ASSERT_TRUE(frame_->RunCommand(ID_ZOOM_OUT_X));
    EXPECT_EQ(window->Source().w, before / 2);
    ASSERT_TRUE(frame_->RunCommand(ID_ZOOM_IN_X));
    EXPECT_EQ(window->Source().w, before);
    // Numbers show once the cells are wide enough: 32 pixels here, written in the window text colour.
    frame_->Graphics().ColBlock().maximumWidth = 64;
    ASSERT_TRUE(frame_->RunCommand(ID_ZOOM_IN_X));
    ASSERT_EQ(window->Source().w, 32);
    frame_->Graphics().showNumbers = 1;
    window->ProfilesChanged();
    QApplication::processEvents();
    picture = matrix->grab().toImage();
    int dark = 0;
    for (int x = 0; x < 32; ++x)
        for (int y = 0; y < 16; ++y)
            if (qGray(picture.pixel(x, y)) < 60) ++dark;
    EXPECT_GT(dark, 3) << "the cell's number is written";
}

// The leftmost column of the cell's written number: the number is right-aligned, so more decimals reach
// further left. The cell's width when nothing is written in it.
int NumberStart(const QImage& picture, int w, int h) {
    for (int x = 0; x < std::min(w, picture.width()); ++x)
        for (int y = 0; y < std::min(h, picture.height()); ++y)
            if (qGray(picture.pixel(x, y)) < 60) return x;
    return w;
}

TEST_F(FrameRoadTest, ThePrecisionOfTheSettingsIsTheNumberOfDecimalsTheCellsShow) {
    Build();
    frame_->RefreshSessionState();
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    views::KDendrFrame* window = MatrixOf("Complete set");
    ASSERT_NE(window, nullptr);
    // Room for the widened cells, whatever size earlier windows left remembered.
    if (auto* sub = qobject_cast<QMdiSubWindow*>(window->parentWidget())) sub->showMaximized();
    QApplication::processEvents();
    frame_->Graphics().ColBlock().maximumWidth = 128;
    for (int i = 0; i < 4 && window->Source().w < 64; ++i)
        ASSERT_TRUE(frame_->RunCommand(ID_ZOOM_IN_X));
    ASSERT_GE(window->Source().w, 64);
    QWidget* matrix = window->findChild<QWidget*>(QString::number(views::KDendrFrame::kValuesViewId));
    ASSERT_NE(matrix, nullptr);
    ASSERT_GE(matrix->width(), window->Source().w);
    // Numbers on with the given decimals, through the Expression values page of File > Settings...
    const auto shownWith = [&](int decimals) {
        OnNextModal settings([&](QWidget* w) {
            auto* tree = qobject_cast<SettingsTreeDlg*>(w);
            ASSERT_NE(tree, nullptr);
            tree->Tree()->setCurrentItem(tree->NodeItem(7));
            QWidget* page = tree->CurrentPage();
            ASSERT_NE(page, nullptr);
            FindControl<QCheckBox>(page, MatrixSettingsDlg::kVisibleId)->setChecked(true);
            auto* edit = FindControl<QLineEdit>(page, MatrixSettingsDlg::kPrecisionId);
            ASSERT_NE(edit, nullptr);
            edit->selectAll();
            QTest::keyClicks(edit, QString::number(decimals));
            QTest::mouseClick(FindControl<QPushButton>(w, 1), Qt::LeftButton);
        });
        EXPECT_TRUE(frame_->RunCommand(ID_SETTINGS));
        EXPECT_TRUE(settings.Seen());
        EXPECT_EQ(frame_->Graphics().precision, decimals);
        QApplication::processEvents();
        return NumberStart(matrix->grab().toImage(), window->Source().w, window->Source().h);
    };
    // The first cell holds 1.25: "1", then "1.250", then "1.25000".
    const int none = shownWith(0);
    const int three = shownWith(3);
    const int five = shownWith(5);
    EXPECT_LT(none, window->Source().w) << "the number is written";
    EXPECT_LT(three, none - 8) << "three decimals are wider than none";
    EXPECT_LT(five, three - 6) << "five decimals are wider than three";
    EXPECT_EQ(shownWith(0), none) << "and back";
}

// View > Color Value Table... sets the current layer's colour range, which the heat map colours by at once;
// its Other settings... leads to the palette page, whose palette reaches the heat map too.
TEST_F(FrameRoadTest, TheColorValueTableRangeAndItsPaletteReachTheHeatMap) {
    Build();
    frame_->RefreshSessionState();
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    views::KDendrFrame* window = MatrixOf("Complete set");
    ASSERT_NE(window, nullptr);
    frame_->Graphics().SetLayer(S().FindVariable("expr"));
    frame_->Graphics().valuePalette = KPalette::kRainbow - 1;
    frame_->Graphics().showNumbers = 0;
    window->ProfilesChanged();
    QWidget* matrix = window->findChild<QWidget*>(QString::number(views::KDendrFrame::kValuesViewId));
    ASSERT_NE(matrix, nullptr);
    QApplication::processEvents();
    // The first cell holds the minimum, 1.25, at the palette's start.
    EXPECT_EQ(PixelOf(matrix->grab().toImage(), 8, 8),
              frame_->Graphics().GetPalette(KPalette::kRainbow - 1)->ColourAt(0.0f));

    std::optional<OnNextModal> palettePage;
    OnNextModal table([&](QWidget* w) {
        EXPECT_EQ(FindControl<QLabel>(w, ColorTable::kLayerTextId)->text(), "expr");
        auto* automatic = FindControl<QCheckBox>(w, ColorTable::kAutoId);
        EXPECT_TRUE(automatic->isChecked());
        auto* low = FindControl<QLineEdit>(w, ColorTable::kMinId);
        auto* high = FindControl<QLineEdit>(w, ColorTable::kMaxId);
        EXPECT_FALSE(low->isEnabled());
        QTest::mouseClick(automatic, Qt::LeftButton, {}, QPoint(6, automatic->height() / 2));
        ASSERT_TRUE(low->isEnabled());
        low->selectAll();
        QTest::keyClicks(low, "0");
        high->selectAll();
        QTest::keyClicks(high, "10");
        palettePage.emplace([&](QWidget* s) {
            auto* tree = qobject_cast<SettingsTreeDlg*>(s);
            ASSERT_NE(tree, nullptr);
            ASSERT_NE(tree->CurrentPage(), nullptr) << "opened on Expression values";
            auto* list = FindControl<QListWidget>(tree->CurrentPage(), MatrixSettingsDlg::kListId);
            ASSERT_NE(list, nullptr);
            QListWidgetItem* gray = list->item(KPalette::kGrayScale - 1);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(gray).center());
            QTest::mouseClick(FindControl<QPushButton>(s, 1), Qt::LeftButton);
        });
        QTest::mouseClick(FindControl<QPushButton>(w, ColorTable::kOtherId), Qt::LeftButton);
    });
    ASSERT_TRUE(frame_->RunCommand(ID_COLOR_VALUE_TABLE));
    EXPECT_TRUE(table.Seen());
    ASSERT_TRUE(palettePage && palettePage->Seen());
    const auto* layer = static_cast<session::KLayerAccess*>(S().FindVariable("expr")->Value());
    EXPECT_TRUE(layer->HasFixedRange());
    EXPECT_FLOAT_EQ(layer->GetRangeMax(), 10.0f);
    EXPECT_EQ(frame_->Graphics().valuePalette, KPalette::kGrayScale - 1);
    QApplication::processEvents();
    // 1.25 in 0 to 10 is an eighth of the way along the grey scale.
    EXPECT_EQ(PixelOf(matrix->grab().toImage(), 8, 8),
              frame_->Graphics().GetPalette(KPalette::kGrayScale - 1)->ColourAt(0.125f));
}

TEST_F(FrameRoadTest, TheDendrogramBarsButtonsMoveTheBranchCursor) {
    Build("CalculateDendro('Complete set', l, clustAlgoFunc_0, clustMetricFunc_0);\n");
    frame_->RefreshSessionState();
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    views::KDendrFrame* window = MatrixOf("Complete set");
    ASSERT_NE(window, nullptr);
    KToolBarSet* set = KToolBarSet::ShownSet(frame_);
    ASSERT_NE(set, nullptr);
    auto* bar = qobject_cast<QToolBar*>(set->Entries().at(12).bar.data());
    ASSERT_NE(bar, nullptr);
    QStringList buttons;
    for (QAction* a : bar->actions()) buttons << a->objectName();
    // Cluster Analysis, Branch to Subset, Go Left, Go Right, Go Up, Swap, Abridge: none left out.
    EXPECT_EQ(buttons, (QStringList{"390", "33020", "33015", "33016", "33017", "388", "405"}));
    for (QAction* a : bar->actions()) EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
    // The cluster analysis is offered on a session with data.
    frame_->UpdateCommandUI();
    EXPECT_TRUE(bar->actions().at(0)->isEnabled());
    // Go Left from the root moves to its left child.
    window->RowStrip()->SetCursor(window->RowDendrogram(), window->RowDendrogram()->Root(), 0);
    DendroNode* left = window->RowDendrogram()->Root()->first.get();
    ASSERT_NE(left, nullptr);
    frame_->UpdateCommandUI();
    QAction* goLeft = bar->actions().at(2);
    ASSERT_TRUE(goLeft->isEnabled());
    goLeft->trigger();
    EXPECT_EQ(window->RowStrip()->cursor, left);
    frame_->UpdateCommandUI();
    ASSERT_TRUE(bar->actions().at(4)->isEnabled());
    bar->actions().at(4)->trigger();
    EXPECT_EQ(window->RowStrip()->cursor, window->RowDendrogram()->Root());
}

TEST_F(FrameRoadTest, TheUndoListClosesOnAClickOutsideIt) {
    Build();
    frame_->RefreshSessionState();
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    ASSERT_NE(Declare<float>("second"), nullptr);
    ASSERT_TRUE(frame_->Calculations().RunCommand("second = 2"));
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    ASSERT_TRUE(S().CanUndo());
    const std::size_t steps = S().UndoStack().size();
    bool popup = false;
    QTimer outside;
    QObject::connect(&outside, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* list = qobject_cast<UndoDialog*>(w); list && list->isVisible()) {
                popup = list->windowFlags().testFlag(Qt::Popup);
                // A click on the frame, far from the list.
                const QPoint away = frame_->mapFromGlobal(list->mapToGlobal(QPoint(list->width() + 200, 10)));
                QTest::mouseClick(frame_->windowHandle(), Qt::LeftButton, Qt::NoModifier, away);
                outside.stop();
            }
    });
    outside.start(10);
    OnToolbarDropDown(*frame_, ID_UNDO, QPoint(20, 20));
    EXPECT_TRUE(popup);
    QTest::qWait(20);
    EXPECT_EQ(S().UndoStack().size(), steps) << "no step was undone";
    for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_FALSE(qobject_cast<UndoDialog*>(w) && w->isVisible());
}

TEST_F(FrameRoadTest, AMatrixWindowWhoseSubsetLosesItsLastRowCloses) {
    Build();
    ASSERT_NE(Declare<KSubsetAccess>("Small"), nullptr);
    RunNow("MakeSubset('Small', 'Complete set', SetQuery(1, 2), SetQuery(1, 2));");
    frame_->RefreshSessionState();
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    views::KDendrFrame* window = MatrixOf("Small");
    if (!window) {
        KSubsetAccess small = S().Subsets().back();
        OpenView(*frame_, Dendrogram::kTypeId, small, S().FindVariable("expr"), true);
        window = MatrixOf("Small");
    }
    ASSERT_NE(window, nullptr);
    QPointer<views::KDendrFrame> watched(window);
    EXPECT_TRUE(window->IsValid());
    // A command empties the subset's rows; the recalculation that follows closes its window.
    for (const KSubsetAccess& s : S().Subsets())
        if (!s.IsEmpty() && s.GetVariable() && s.GetName() == "Small") s.GetSubsetUnchecked().Rows().Clear();
    EXPECT_FALSE(window->IsValid());
    frame_->RefreshSessionState();
    QTest::qWait(20);
    EXPECT_TRUE(watched.isNull());
    EXPECT_NE(MatrixOf("Complete set"), nullptr) << "the other subset keeps its window";
}

TEST_F(FrameRoadTest, EveryButtonOfTheMatrixAndPlotBarsHasAPicture) {
    Build();
    frame_->RefreshSessionState();
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    ASSERT_NE(OpenPlotView(*frame_, *S().CompleteSet(), true), nullptr);
    int buttons = 0;
    for (int kind : {0, 4}) {
        const ToolBarKind* k = ToolBarKindRegistry::Instance().Find(kind);
        ASSERT_TRUE(k && k->set);
        for (const KToolBarSet::Entry& e : k->set->Entries())
            if (auto* bar = qobject_cast<QToolBar*>(e.bar.data()))
                for (QAction* a : bar->actions()) {
                    if (a->isSeparator()) continue;
                    ++buttons;
                    EXPECT_FALSE(a->icon().isNull()) << e.name << " " << a->objectName().toStdString();
                    // A picture where the toolbar shows it, not the command's words.
                    if (auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(a))) {
                        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonIconOnly) << a->objectName().toStdString();
                    }
                }
    }
    EXPECT_GT(buttons, 60);
}

} // namespace frame_road_test
} // namespace frame
