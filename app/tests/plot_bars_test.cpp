// The plot window as a child frame: its menu, the command table's effects and update rules, the bars of the
// plot kind with their default arrangement and saved layout, and its key chords.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>

#include "analysis/clustering/dendrogram/dendrogram.h"
#include "analysis/statistics/ui/stat_arg_reader.h"
#include "analysis/statistics/ui/stat_wizard_sheet.h"
#include "analysis/statistics/ui/tests/stat_wizard_fixture.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/windows/plot_bars.h"
#include "app/workbench/windows/plot_docking_bars.h"
#include "app/workbench/windows/plot_frame.h"
#include "app/workbench/files/session_file_commands.h"
#include "app/workbench/frame/toolbar_set.h"
#include "dialogs/entries/testing/profile_dialog_answers.h"
#include "dialogs/entry_list_ctrl.h"
#include "foundation/progress_link.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/program.h"
#include "script/core/ref_table.h"
#include "session/selection.h"
#include "session/session.h"
#include "views/plots/plot_3d.h"
#include "views/plots/plot_commands.h"
#include "views/plots/plot_frame.h"
#include "views/plots/plot_print_preview.h"
#include "views/plots/plot_view.h"
#include "views/print/tests/pdf_pages.h"
#include <filesystem>

namespace frame {
namespace {

using session::KSubsetAccess;

// Runs a script that builds a session of five genes by three arrays, opens a 2-D plot on its
// complete subset and drives that plot through commands, menus, bars and modal dialogs. Each test
// starts from a freshly set up frame and reads results back from the plot, its bars and the undo
// stack. Menu items show a new state only after UpdateCommandUI, so tests call it between running
// a command and reading an item. Handlers for modal dialogs are installed before the command that
// opens the dialog, because that command does not return until the dialog closes.
const char* kSetUp = R"(CreateSession(5, 3, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
CreateLayer("expr");
layer *l = LayerByName("expr");
SetDataVal(l, 1, 1, 1); SetDataVal(l, 1, 2, 2); SetDataVal(l, 1, 3, 3);
SetDataVal(l, 2, 1, 2); SetDataVal(l, 2, 2, 1); SetDataVal(l, 2, 3, 4);
SetDataVal(l, 3, 1, 3); SetDataVal(l, 3, 2, 5); SetDataVal(l, 3, 3, 1);
SetDataVal(l, 4, 1, 4); SetDataVal(l, 4, 2, 3); SetDataVal(l, 4, 3, 2);
SetDataVal(l, 5, 1, 5); SetDataVal(l, 5, 2, 4); SetDataVal(l, 5, 3, 5);
)";

// Leaves each test one open plot with a single profile, layer column 2, whose values for genes 1
// to 5 are 2, 1, 5, 3, 4. Several tests count profiles from that one or check its numbers. plot_
// points at the view inside the opened window and does not own it, so it must not be used once
// that window is closed.
class PlotBarsTest : public testing_support::WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        // A fatal failure in the base SetUp returns only from that function, so without this check
        // the code below would go on with a frame that may not be ready.
        if (HasFatalFailure()) return;
        session::Session& s = frame_->GetSession();
        s.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram program = s.NewProgram();
        program.SetSource(kSetUp);
        program.Run(ProgressLink());
        // The layer "expr" comes into being when the script runs, so the lookup has to follow Run.
        s.SetCurrentLayer(s.FindVariable("expr"));
        frame_->SwitchToSessionMenu();
        frame_->show();
        // If no subset has this name, complete_ keeps its Empty() value and the plot is opened on
        // that; the name must therefore match the one given in the script.
        for (const KSubsetAccess& subset : s.Subsets())
            if (subset.GetName() == "Complete set") complete_ = subset;
        PlotFrame* opened = OpenPlotView(*frame_, complete_, false);
        ASSERT_NE(opened, nullptr);
        plot_ = dynamic_cast<views::PlotFrame*>(&opened->View());
        ASSERT_NE(plot_, nullptr);
        script::KProgram column = s.NewProgram();
        ASSERT_TRUE(column.SetSource("Column(LayerByName(\"expr\"), 2)"));
        column.Run(ProgressLink());
        // The list is local and goes nowhere after the call, so tests measure undo steps against
        // the stack size they read themselves instead of assuming a number.
        session::ActionList actions;
        opened->AddProfile(session::CurveItem(column, 0x00AA0000, false), actions);
        QTest::qWait(20);
        // Some tests read Item(...)->isEnabled() as their very first step and rely on this refresh
        // having been done.
        frame_->UpdateCommandUI();
    }
    KToolBarSet& Set() { return *ToolBarKindRegistry::Instance().Find(kPlotToolBarKind)->set; }
    // The command's item in the plot menu.
    QAction* Item(int id) {
        // Menu items carry their command id as a decimal object name, so 33067 is looked up as
        // "33067". The result is null both when the set has no menu and when the menu lacks the
        // command, which lets tests assert that an item is absent.
        return Set().Menu() ? Find(Set().Menu()->actions(), QString::number(id)) : nullptr;
    }
    // Walks the menu tree depth first and returns the first match. An action is compared before
    // its submenu is entered, and a submenu without a match does not end the search among the
    // following items.
    static QAction* Find(const QList<QAction*>& items, const QString& name) {
        for (QAction* a : items) {
            if (a->objectName() == name) return a;
            if (a->menu())
                if (QAction* found = Find(a->menu()->actions(), name)) return found;
        }
        return nullptr;
    }
    KSubsetAccess complete_ = KSubsetAccess::Empty();
    views::PlotFrame* plot_ = nullptr;
};

TEST_F(PlotBarsTest, ThePlotWindowIsAChildFrameOfThePlotKindWithThePlotMenu) {
    // The plot opened in SetUp is expected to be the active window of the MDI area; the checks
    // below tie its widget, its bar kind and plot_ together.
    QMdiSubWindow* sub = frame_->MdiClient()->activeSubWindow();
    ASSERT_NE(sub, nullptr);
    auto* child = qobject_cast<KToolBarFrameMessClass*>(sub->widget());
    ASSERT_NE(child, nullptr);
    EXPECT_EQ(child->ToolBarKindId(), kPlotToolBarKind);
    EXPECT_EQ(PlotInSubWindow(sub), plot_);
    EXPECT_EQ(sub->windowTitle(), "Plot Window - Complete set");
    EXPECT_EQ(KToolBarSet::ShownSet(frame_), &Set());
    QStringList popups;
    for (QAction* a : frame_->menuBar()->actions())
        popups << a->text();
    EXPECT_EQ(popups, (QStringList{"File", "&Edit", "&View", "&Subset", "&Layer", "Groups", "Statistics",
                                   "&Analysis", "&Classification", "&Profiles", "Scri&pt", "&Window"}));
    // The View popup is the 2-D one: it ends with the profile appearance and has no 3-D point styles.
    QMenu* view = frame_->menuBar()->actions()[2]->menu();
    // Position 2 is the View popup only as long as the order checked just above holds: File is 0,
    // Edit 1, View 2.
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->actions().back()->text(), "Profile Appearance");
    EXPECT_EQ(Item(33096), nullptr);
    // Closing it brings the session menu back.
    sub->close();
    // The event loop gets time to finish the close before the menu bar is read again. plot_ is not
    // touched from here on.
    QTest::qWait(20);
    popups.clear();
    for (QAction* a : frame_->menuBar()->actions())
        popups << a->text();
    EXPECT_TRUE(popups.contains("Dendrogram")) << popups.join(",").toStdString();
}

TEST_F(PlotBarsTest, PrintPreviewShowsThePageThePlotPrintsAndItsPrintButtonPrintsIt) {
    frame_->UpdateCommandUI();
    QAction* preview = Item(32799);
    ASSERT_NE(preview, nullptr) << "File > Print Preview is in the plot's menu";
    ASSERT_TRUE(preview->isEnabled()) << "a plot prints, so its preview is offered";
    QTemporaryDir dir;
    const QString pdf = dir.filePath("plot.pdf");
    // The flags live outside the handler because an ASSERT inside the lambda leaves only the
    // lambda. Checking them after the trigger also catches a preview or a file dialog that never
    // appeared.
    bool shown = false, asked = false;
    testing_support::OnNextModal look([&](QWidget* w) {
        auto* page = qobject_cast<views::PlotPrintPreview*>(w);
        ASSERT_NE(page, nullptr);
        shown = true;
        const QImage& image = page->Page();
        ASSERT_FALSE(image.isNull());
        // The plot fills the square of the page's shorter side; below it the paper stays blank.
        const int side = std::min(image.width(), image.height());
        // Every second pixel in each direction is sampled, and one with lightness under 200 of 255
        // counts as dark. On a page of 600 by 800, side is 600: dark samples with y from 600 on
        // count as outside, the others as ink. Swapping the two regions would turn a plot
        // stretched over the whole page into a pass.
        int ink = 0, outside = 0;
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2) {
                const bool dark = QColor(image.pixel(x, y)).lightness() < 200;
                if (x < side && y < side)
                    ink += dark ? 1 : 0;
                else
                    outside += dark ? 1 : 0;
            }
        EXPECT_GT(ink, 50) << "the plot is drawn on the page";
        EXPECT_EQ(outside, 0);
        // The file dialog is opened from within the print button's click, so its handler must be
        // in place before the click and stay alive until the click returns.
        testing_support::OnNextModal file([&](QWidget* d) {
            asked = true;
            testing_support::AcceptFileDialog(d, pdf);
        });
        QTest::mouseClick(platform::qt::FindControl<QPushButton>(w, views::PlotPrintPreview::kPrintId),
                          Qt::LeftButton);
    });
    // The trigger runs the preview's modal loop and returns after it ends, so the handler's
    // references to dir, pdf and the flags stay valid throughout.
    preview->trigger();
    EXPECT_TRUE(shown);
    EXPECT_TRUE(asked) << "Print... prints on the PDF printer, which asks for the file";
    EXPECT_EQ(print_test::ReadPdfInfo(pdf).pages, 1);
}

TEST_F(PlotBarsTest, CommandsByIdChangeThePlot) {
    // Each condition is read from the plot both before and after its command. A setting that is
    // already on fails the first check instead of passing unnoticed. All cases act on the same
    // plot, so the effects add up, and the checks after the loop see the combined state.
    const struct {
        int id;
        std::function<bool()> holds;
    } cases[] = {
        {488, [&] { return plot_->Settings().xGrid; }},
        {490, [&] { return plot_->Settings().yGrid; }},
        {468, [&] { return plot_->Settings().errorBars; }},
        {461, [&] { return plot_->Settings().xLabel == plot_->XLabel(1); }},
        {486, [&] { return plot_->Settings().yLabel == plot_->ProfileLabel(1); }},
        {33058, [&] { return plot_->Kind() == views::PlotFrame::kBar; }},
        {33067, [&] { return plot_->ZoomCursor(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_FALSE(c.holds());
        EXPECT_TRUE(frame_->RunCommand(c.id));
        EXPECT_TRUE(c.holds());
        // Running the command changes the plot; the check mark on the item is brought in line by
        // this refresh.
        frame_->UpdateCommandUI();
        QAction* item = Item(c.id);
        ASSERT_NE(item, nullptr);
        EXPECT_TRUE(item->isChecked()) << "the item shows the new state";
    }
    // The radio partners lose their marks.
    EXPECT_TRUE(Item(491)->isChecked());
    EXPECT_FALSE(Item(492)->isChecked());
    EXPECT_FALSE(Item(460)->isChecked());
    EXPECT_FALSE(Item(33059)->isChecked());
    // The zoom button of the "Toolbar" bar is the same command and shows it checked.
    auto* bar = qobject_cast<QToolBar*>(Set().Entries()[1].bar.data());
    ASSERT_NE(bar, nullptr);
    // Stays false when the bar has no button for the command, so a missing button fails the same
    // way as an unchecked one.
    bool zoomChecked = false;
    for (QAction* a : bar->actions())
        if (a->objectName() == "33067") zoomChecked = a->isChecked();
    EXPECT_TRUE(zoomChecked);
    QStringList first;
    for (QAction* a : bar->actions())
        if (!a->isSeparator() && first.size() < 2) first << a->objectName();
    EXPECT_EQ(first, (QStringList{"113", "108"})) << "copy and print lead the bar";
}

TEST_F(PlotBarsTest, UpdateRulesEnableTheRightItems) {
    // Without the zoom cursor "Reset Zoom" waits; the double click still resets.
    EXPECT_FALSE(Item(744)->isEnabled());
    frame_->RunCommand(33067);
    frame_->UpdateCommandUI();
    EXPECT_TRUE(Item(744)->isEnabled());
    // The entries have no times: no time plot, and a refused command leaves the kind.
    EXPECT_FALSE(Item(33060)->isEnabled());
    // The return value is true although the item is greyed and the kind stays kLine, so it cannot
    // be used to tell whether a command had an effect.
    EXPECT_TRUE(frame_->RunCommand(33060));
    EXPECT_EQ(plot_->Kind(), views::PlotFrame::kLine);
    // Without a current profile the profile commands wait.
    for (int id : {557, 733, 734})
        EXPECT_FALSE(Item(id)->isEnabled()) << id;
    // The current profile is a pointer to an element of the plot's own profile list, so it has to
    // name an item of that list and not a copy. The three commands go from greyed to enabled on
    // this assignment and the refresh alone.
    plot_->Settings().currentProfile = &plot_->Profiles().Items().front();
    frame_->UpdateCommandUI();
    for (int id : {557, 733, 734})
        EXPECT_TRUE(Item(id)->isEnabled()) << id;
    // A 2-D plot offers no 3-D command.
    for (int id : {33100, 33101, 33102, 33094, 33106, 33107, 483, 569, 33096})
        EXPECT_FALSE(views::PlotCommandUpdate(*plot_, id, false).enabled) << id;
    // While the session is busy only the Welch test of the statistics stays enabled.
    for (int id : {756, 757, 758, 759, 760, 761, 762, 763, 765, 205, 206, 482, 846, 33071, 33072})
        EXPECT_FALSE(views::PlotCommandUpdate(*plot_, id, true).enabled) << id;
    // The last argument is the busy flag. Command 756 is refused with true in the loop above and
    // accepted with false below, which shows that the flag alone makes the difference for it.
    EXPECT_TRUE(views::PlotCommandUpdate(*plot_, 33477, true).enabled);
    EXPECT_TRUE(views::PlotCommandUpdate(*plot_, 756, false).enabled);
}

TEST_F(PlotBarsTest, TheProfilesMenuOffersThePlotsOwnNewProfileAndProfileSetAndThePopupItsRules) {
    // The plot's own items stand where the data-matrix window's would, and they are offered.
    EXPECT_EQ(Item(739), nullptr);
    EXPECT_EQ(Item(455), nullptr);
    QAction* add = Item(436);
    QAction* edit = Item(482);
    ASSERT_NE(add, nullptr);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(add->text(), "Add New Profile...");
    EXPECT_TRUE(add->isEnabled());
    EXPECT_TRUE(edit->isEnabled());
    // Add New Profile: the vector sheet, whose program becomes one more profile in one undo step.
    session::Session& s = frame_->GetSession();
    // Counted after the fixture's own work, so the checks below see one step for the added profile
    // and a second one for the deletion.
    const std::size_t steps = s.UndoStack().size();
    {
        // The answer is the program text for the new profile. The block ends the helper's life
        // before the next modal handler is installed, so the two do not compete for the profile
        // editor.
        testing_support::ProfileDialogAnswers dialogs({"Column(LayerByName(\"expr\"), 3)"});
        add->trigger();
        EXPECT_EQ(dialogs.Seen(), 1);
    }
    ASSERT_EQ(plot_->Profiles().Size(), 2u);
    // Column 3 of the layer holds 3, 4, 1, 2, 5, so gene 1 at index 0 reads 3. The new profile is
    // appended, hence back().
    EXPECT_FLOAT_EQ(plot_->Profiles().Items().back().GetValue().At(0).value, 3.0f);
    EXPECT_EQ(s.UndoStack().size(), steps + 1);
    // Edit Profile Set: the profile editor over the plot's profiles; deleting one there is one more step.
    std::string title;
    {
        testing_support::OnNextModal editor([&](QWidget* w) {
            title = w->windowTitle().toStdString();
            auto* list = w->findChild<QListWidget*>();
            // A row has to be current before the delete button is clicked. Row 0 goes, which takes
            // the set from two profiles to one.
            if (list && list->count() > 0) list->setCurrentRow(0);
            if (auto* remove = platform::qt::FindControl<QAbstractButton>(w, EditCurveDlg::kDeleteId))
                remove->click();
            if (auto* ok = platform::qt::FindControl<QAbstractButton>(w, 1)) ok->click();
        });
        edit->trigger();
        EXPECT_TRUE(editor.Seen());
    }
    EXPECT_EQ(title, "Edit Profiles");
    EXPECT_EQ(plot_->Profiles().Size(), 1u);
    EXPECT_EQ(s.UndoStack().size(), steps + 2);

    // The plot's popup menu follows the same rules: Reset Zoom waits for the zoom cursor.
    const auto popupState = [&](const QString& text) {
        // -1 means that no popup or no item of that text was seen, 0 greyed, 1 enabled. A popup
        // that failed to open is thus never mistaken for a greyed item.
        int state = -1;
        // The timer is started before the event is sent because the menu is expected to run its
        // own loop inside sendEvent. The callback reads the item there and closes the menu, which
        // lets sendEvent return with state filled in.
        QTimer::singleShot(50, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                for (QAction* a : menu->actions())
                    if (a->text() == text) state = a->isEnabled() ? 1 : 0;
                menu->close();
            }
        });
        QWidget* view = &plot_->View();
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(20, 20), view->mapToGlobal(QPoint(20, 20)));
        QApplication::sendEvent(view, &event);
        return state;
    };
    EXPECT_EQ(popupState("Reset Zoom"), 0);
    frame_->RunCommand(33067);
    EXPECT_EQ(popupState("Reset Zoom"), 1);
}

TEST_F(PlotBarsTest, TheStatisticsMenuRunsItsTestsOnThePlotAndNoneWhileBusy) {
    {
        // One profile is too few for a paired test: the test itself says so, so the command reached it.
        testing_support::ScopedBoxAnswers boxes;
        EXPECT_TRUE(frame_->RunCommand(757));
        // Fatal, because the next line reads element 0 of the recorded boxes.
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text, "There must be at least two profiles for the T-test for paired samples.");
    }
    frame_->UpdateCommandUI();
    EXPECT_TRUE(Item(33477)->isEnabled());
    // Only the flag is set, no calculation is started, so the busy state is fully under the test's
    // control and lasts until the flag is cleared at the end.
    frame_->GetSession().CalculationRunningFlag() = true;
    frame_->UpdateCommandUI();
    // 33477 is expected greyed here, while PlotCommandUpdate called directly with busy set reports
    // it enabled. The menu's state is therefore not that rule's answer alone, and the two
    // expectations have to be considered separately.
    for (int id : {756, 757, 33477, 765}) EXPECT_FALSE(Item(id)->isEnabled()) << id;
    testing_support::ScopedBoxAnswers none;
    frame_->RunCommand(757);
    EXPECT_EQ(none.Count(), 0u) << "no test runs while a calculation does";
    frame_->GetSession().CalculationRunningFlag() = false;
}

// Gives the top edge of the bar in the frame's coordinates, so docks can be compared whatever
// their parent. A bar that is hidden or is no dock widget gives -1. An index outside the entries
// throws from at().
int DockTop(KToolBarSet& set, int i) {
    auto* dock = qobject_cast<QDockWidget*>(set.Entries().at(static_cast<std::size_t>(i)).bar.data());
    return dock && dock->isVisible() ? dock->mapTo(set.Frame(), QPoint(0, 0)).y() : -1;
}

TEST_F(PlotBarsTest, ResetToDefaultShowsTheBarsInTheirPlaces) {
    // Both changes are the opposite of the default, bar 8 hidden and bar 1 shown, so the reset
    // must work in both directions to pass.
    Set().ShowBar(8);
    Set().HideBar(1);
    ASSERT_TRUE(frame_->RunCommand(643));
    QTest::qWait(20);
    const struct {
        int bar;
        bool visible;
    } expected[] = {{1, true},  {13, true}, {2, true},   {6, false},  {7, false},
                    {8, false}, {9, false}, {10, false}, {11, false}, {0, false}};
    for (const auto& e : expected)
        EXPECT_EQ(Set().IsBarVisible(e.bar), e.visible) << e.bar;
    EXPECT_EQ(Set().Entries()[1].bar->windowTitle(), "Toolbar");
    // Profiles, Subsets, Entries and Values follow each other down the left column.
    const int profiles = DockTop(Set(), 5), subsets = DockTop(Set(), 12), entries = DockTop(Set(), 4),
              values = DockTop(Set(), 3);
    // Only the first bar needs a test against -1. With it at 0 or more, the strictly rising chain
    // below also fails for any later bar that is hidden.
    EXPECT_GE(profiles, 0);
    EXPECT_LT(profiles, subsets);
    EXPECT_LT(subsets, entries);
    EXPECT_LT(entries, values);
    EXPECT_EQ(frame_->dockWidgetArea(qobject_cast<QDockWidget*>(Set().Entries()[3].bar.data())),
              Qt::LeftDockWidgetArea);
    EXPECT_EQ(Set().Entries()[3].bar->windowTitle(), "Values");
    EXPECT_EQ(Set().Entries()[4].bar->windowTitle(), "Entries (x-Axis)");
    EXPECT_EQ(Set().Entries()[5].bar->windowTitle(), "Profiles");
}

TEST_F(PlotBarsTest, ABarsStateSurvivesSavingAndLoadingTheLayout) {
    // Bar 8 shown and bar 2 hidden both differ from the default layout, so neither can come out
    // right by chance after the reset below.
    Set().ShowBar(8);
    Set().HideBar(2);
    std::ostringstream out;
    {
        // The writer goes out of scope before the text is read, so anything it still writes at its
        // end is included.
        XmlWriter writer(out);
        Set().WriteState(writer);
    }
    frame_->RunCommand(643);
    // Confirms that the reset really undid the change; otherwise a ReadState that does nothing
    // would pass the check on bar 8.
    ASSERT_FALSE(Set().IsBarVisible(8));
    std::istringstream in(out.str());
    XmlReader reader(in);
    Set().ReadState(reader, CreatePlotBar);
    KToolBarSet::Activate(frame_, true, &Set());
    QTest::qWait(20);
    EXPECT_TRUE(Set().IsBarVisible(8)) << out.str();
    EXPECT_FALSE(Set().IsBarVisible(2));
    // Bar 1 was never changed and serves as the control: loading must not disturb it.
    EXPECT_TRUE(Set().IsBarVisible(1));
}

TEST_F(PlotBarsTest, KeysOfThePlotKindBecomeItsCommands) {
    // Translating a key does not ask whether the command is available. Page Up gives 33100 here,
    // although the update rule refuses that id for a 2-D plot; the refusal comes later, when the
    // command is carried out.
    EXPECT_EQ(Set().TranslateKey(Qt::Key_PageUp, false, false, false), 33100);
    EXPECT_EQ(Set().TranslateKey(Qt::Key_End, false, false, false), 33107);
    EXPECT_EQ(Set().TranslateKey(Qt::Key_M, false, true, false), 505);
    // A key of a 3-D command does nothing to a 2-D plot.
    const int kind = plot_->Kind();
    QTest::keyClick(plot_, Qt::Key_PageUp);
    EXPECT_EQ(plot_->Kind(), kind);
}

TEST_F(PlotBarsTest, TheStatisticsWizardAddsItsStatisticAsAProfileOnceComputed) {
    session::Session& s = frame_->GetSession();
    const std::size_t profiles = plot_->Profiles().Size();
    const std::size_t steps = s.UndoStack().size();
    testing_support::ScopedBoxAnswers boxes;
    // The whole wizard is worked through inside this handler while RunCommand is still waiting.
    // Choosing the statistic must come before the last next(), since the layer box belongs to the
    // page that follows.
    testing_support::OnNextModal drive([](QWidget* w) {
        auto* wizard = qobject_cast<StatWizardSheet*>(w);
        if (!wizard) return;
        // Column profiles run along the genes: a statistic of each gene, and no other choice.
        EXPECT_TRUE(platform::qt::FindControl<QRadioButton>(wizard->PopulationPage(), StatWiz1::kRowsId)->isChecked());
        EXPECT_FALSE(platform::qt::FindControl<QRadioButton>(wizard->PopulationPage(), StatWiz1::kColumnsId)->isEnabled());
        wizard->next();
        EXPECT_TRUE(testing_support::ChooseStatistic(*wizard, "Mean"));
        wizard->next();
        // The layer, whatever an earlier run left in the settings.
        auto* layer = platform::qt::FindControl<QComboBox>(wizard->currentPage(), StatArgReader::kLayerId);
        layer->setCurrentIndex(layer->findText("expr"));
        QTest::mouseClick(testing_support::WizardButton(*wizard, StatWizardSheet::kFinishId), Qt::LeftButton);
        // If Finish did not close the wizard, rejecting it ends the modal loop, so the test fails
        // at the checks below instead of hanging.
        if (wizard->isVisible()) wizard->reject();
    });
    ASSERT_TRUE(frame_->RunCommand(846));
    ASSERT_TRUE(drive.Seen());
    // The profile is added when the calculation is done, not when the wizard closes, so counting
    // profiles before this wait would be too early.
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    ASSERT_EQ(plot_->Profiles().Size(), profiles + 1);
    // A reference into the plot's list: the undo below removes this very profile, so it must not
    // be used after that.
    const session::CurveItem& added = plot_->Profiles().Items().back();
    std::ostringstream text;
    added.GetProgram().Print(text);
    EXPECT_EQ(text.str(), "RowMean('expr', 'Complete set');\n");
    // Gene 1 has 1, 2, 3 with mean 2, and gene 3, at index 2, has 3, 5, 1 with mean 3.
    EXPECT_FLOAT_EQ(added.GetValue().At(0).value, 2.0f);
    EXPECT_FLOAT_EQ(added.GetValue().At(2).value, 3.0f);
    EXPECT_EQ(s.UndoStack().size(), steps + 1) << "one undo step";
    EXPECT_EQ(boxes.Count(), 0u);
    s.Undo();
    EXPECT_EQ(plot_->Profiles().Size(), profiles);
}

TEST_F(PlotBarsTest, TheDockingBarsShowTheActivePlotsProfilesValuesAndEntries) {
    auto* profiles = frame_->findChild<CurveControlBar*>();
    auto* values = frame_->findChild<ValueControlBar*>();
    auto* entries = frame_->findChild<EntryControlBar*>();
    ASSERT_TRUE(profiles && values && entries);
    plot_->Refresh();
    // Profiles: the plot's one profile; a click makes it the current one, a second click lets it go.
    ASSERT_EQ(profiles->List()->count(), 1);
    QListWidget* list = profiles->List();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, list->visualItemRect(list->item(0)).center());
    // Compared by address: the bar has to hand the plot its own list element, not an equal copy.
    EXPECT_EQ(plot_->Settings().currentProfile, &plot_->Profiles().Items().front());
    // The x marker follows the plot's x-axis profile.
    plot_->SetXAxisProfile(&plot_->Profiles().Items().front());
    EXPECT_EQ(profiles->List()->xMarker, &plot_->Profiles().Items().front());
    // Entries: the plot's x entries, the five genes; picking one makes it the plot's current entry.
    ASSERT_EQ(entries->List()->Model()->rowCount(), 5);
    // Rows count from 0, so row 2 is gene 3. The same index is expected in the plot's current
    // entry and in the value list's valueIndex.
    entries->List()->setCurrentIndex(entries->List()->Model()->index(2, 0));
    EXPECT_EQ(plot_->Settings().currentEntry, 2);
    // Values: every profile's value at that entry (array 2 of gene 3 is 5).
    EXPECT_EQ(values->List()->valueIndex, 2);
    ASSERT_EQ(values->List()->count(), 1);
    EXPECT_EQ(CurveValueText(plot_->Profiles().Items().front(), 2), "5.00");
    // The menu of a right click: the profile's commands; none beside the items.
    std::unique_ptr<QMenu> menu(profiles->BuildMenu(list->visualItemRect(list->item(0)).center()));
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* a : menu->actions()) items << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items, (QStringList{"Delete Profile", "Change Color...", "Edit Profile...", "-", "Store Profile...",
                                  "Set as x-axis", "Set as y-axis"}));
    // Two pixels above the bottom of the viewport lies below the single item, so the click
    // position hits no profile.
    EXPECT_EQ(profiles->BuildMenu(QPoint(5, list->viewport()->height() - 2)), nullptr);
    // Delete Profile through the menu: one undo step that brings it back.
    profiles->BuildMenu(list->visualItemRect(list->item(0)).center())->deleteLater();
    profiles->OnMenuCommand(10013);
    EXPECT_EQ(plot_->Profiles().Size(), 0u);
    EXPECT_EQ(profiles->List()->count(), 0);
    frame_->GetSession().Undo();
    EXPECT_EQ(plot_->Profiles().Size(), 1u);
}

TEST_F(PlotBarsTest, TheProfileBarsButtonsMakeProfilesOfTheSelectionAndStoreThem) {
    session::Session& s = frame_->GetSession();
    auto* bar = qobject_cast<QToolBar*>(Set().Entries().at(2).bar.data());
    ASSERT_NE(bar, nullptr);
    // Looks among the bar's own actions by the decimal id, without entering submenus, and gives
    // null when there is no such button.
    const auto button = [bar](int id) -> QAction* {
        for (QAction* a : bar->actions())
            if (a->objectName() == QString::number(id)) return a;
        return nullptr;
    };
    for (int id : {774, 206, 205, 846, 33072, 33071}) {
        ASSERT_NE(button(id), nullptr) << id;
        EXPECT_FALSE(button(id)->icon().isNull()) << id;
    }
    const std::size_t steps = s.UndoStack().size();
    {
        // Nothing selected: said, nothing added.
        testing_support::ScopedBoxAnswers boxes;
        button(205)->trigger();
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text, "Nothing selected.");
    }
    // Arrays 1 and 3 selected: two profiles over the plot's genes, one undo step.
    s.GetSelection(false)->Toggle(0);
    s.GetSelection(false)->Toggle(2);
    button(205)->trigger();
    ASSERT_EQ(plot_->Profiles().Size(), 3u);
    EXPECT_EQ(s.UndoStack().size(), steps + 1);
    // Their average is one more.
    button(206)->trigger();
    ASSERT_EQ(plot_->Profiles().Size(), 4u);
    EXPECT_FLOAT_EQ(plot_->Profiles().Items().back().GetValue().At(0).value, 2.0f) << "gene 1: (1 + 3) / 2";
    // The undos run backwards: the first takes the average away, 4 to 3, the second both array
    // profiles together, 3 to 1.
    s.Undo();
    s.Undo();
    EXPECT_EQ(plot_->Profiles().Size(), 1u);
    {
        // Storing asks for a current profile first.
        testing_support::ScopedBoxAnswers boxes;
        button(33072)->trigger();
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text, "Please, select a profile.");
    }
    // Storing acts on the current profile, which the box just above asked for, so one is made
    // current before the same button is pressed again.
    plot_->ToggleCurrentProfile(&plot_->Profiles().Items().front());
    testing_support::ProfileDialogAnswers dialogs({"Kept"});
    button(33072)->trigger();
    ASSERT_NE(s.FindVariable("Kept"), nullptr);
    EXPECT_TRUE(plot_->Profiles().Items().front().IsStored());
    // Show Stored Profiles offers the pool of the plot's profiles and adds the chosen one.
    dialogs.answers = {"first:0"};
    button(33071)->trigger();
    EXPECT_EQ(dialogs.answers.size(), 0u);
    EXPECT_EQ(plot_->Profiles().Size(), 2u);
}

TEST_F(PlotBarsTest, CtrlMInAPlotWindowBringsTheSubsetsMatrixWindow) {
    frame_->UpdateCommandUI();
    bool enabled = false;
    // Several actions may carry this command, and one enabled action among them is enough.
    for (QAction* a : frame_->ActionsOf(33087)) enabled = enabled || a->isEnabled();
    EXPECT_TRUE(enabled);
    ASSERT_TRUE(frame_->RunCommand(33087));
    EXPECT_NE(complete_.FindAnalysisView(Dendrogram::kTypeId, true), nullptr);
}

// A plot shown in 3-D comes back with the session in 3-D, seen from where it was left, with its
// background, symbols and profiles.
TEST_F(PlotBarsTest, TheThreeDPlotComesBackWithTheSession) {
    session::Session& s = frame_->GetSession();
    // Columns 1 and 3 join the fixture's column 2, which makes the three profiles asserted below
    // before the switch to 3-D.
    for (int column : {1, 3}) {
        script::KProgram p = s.NewProgram();
        ASSERT_TRUE(p.SetSource("Column(LayerByName(\"expr\"), " + std::to_string(column) + ")"));
        p.Run(ProgressLink());
        session::ActionList actions;
        plot_->AddProfile(session::CurveItem(p, 0x0000AA00, false), actions);
    }
    const std::size_t profiles = plot_->Profiles().Size();
    ASSERT_GE(profiles, 3u);
    frame_->UpdateCommandUI();
    ASSERT_TRUE(frame_->RunCommand(views::PlotFrame::k3DCommand));
    views::Plot3DWnd* view = plot_->ThreeDWindow();
    ASSERT_NE(view, nullptr);
    // Both angles can be held exactly in binary, so a correct round trip through the file can be
    // compared with EXPECT_DOUBLE_EQ.
    view->SetAngles(77.5, 21.25);
    for (int id : {576, 33098}) ASSERT_TRUE(frame_->RunCommand(id)) << id;
    // Dark background and mode 3 are confirmed before saving, so the matching checks after loading
    // really test what was restored.
    ASSERT_TRUE(view->Dark());
    ASSERT_EQ(view->Scene().Mode(), 3);

    const std::filesystem::path file = std::filesystem::temp_directory_path() / "plot_bars_3d_test.tvs";
    // The answer is set on the class, not on an object, and serves both the save and the load with
    // the same path. It is cleared after loading so that it does not reach later tests.
    SessionFileCommands::SetDialogAnswer(
        [file](const platform::qt::FileDialogRequest&) -> std::optional<std::string> { return file.string(); });
    {
        testing_support::ScopedBoxAnswers boxes;
        ASSERT_TRUE(frame_->RunCommand(ID_SAVE));
        // Starting a new session closes the plot, as the loop below verifies, so plot_ and view
        // must not be used any more; the restored plot is looked up from the window list.
        frame_->RunCommand(ID_NEW_SESSION);
    }
    QTest::qWait(10);
    for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList()) EXPECT_EQ(PlotInSubWindow(w), nullptr);
    {
        testing_support::ScopedBoxAnswers boxes;
        ASSERT_TRUE(frame_->RunCommand(ID_LOAD_SESSION));
    }
    SessionFileCommands::SetDialogAnswer({});
    // Loading may leave calculations running; they are waited for before the windows are searched
    // and the profiles counted.
    testing_support::WaitForCalculations(*frame_);
    std::filesystem::remove(file);
    views::PlotFrame* back = nullptr;
    for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
        if (views::PlotFrame* p = PlotInSubWindow(w)) back = p;
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->Kind(), views::PlotFrame::k3D);
    EXPECT_EQ(back->Profiles().Size(), profiles);
    views::Plot3DWnd* again = back->ThreeDWindow();
    ASSERT_NE(again, nullptr);
    EXPECT_DOUBLE_EQ(again->Azimuth(), 77.5);
    EXPECT_DOUBLE_EQ(again->Elevation(), 21.25);
    EXPECT_TRUE(again->Dark());
    EXPECT_EQ(again->Scene().Mode(), 3);
}

} // namespace
} // namespace frame
