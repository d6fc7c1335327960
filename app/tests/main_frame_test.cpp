// The main frame as a person meets it: start-up, menus and accelerators by id, update rules and status
// panes, MDI and tabbed modes with the tab strip, the layout kept between runs, and the output streams.
#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QToolTip>
#include <QToolBar>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <thread>

#include "app/tests/person_road.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/frame/application.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/scripting/script_editor.h"
#include "app/workbench/frame/mdi_tabs.h"
#include "app/workbench/commands/row_col_terms_ui.h"
#include "app/workbench/frame/startup_registrations.h"
#include "app/workbench/frame/toolbar_set.h"
#include "app/workbench/frame/ui_streams.h"
#include "foundation/physical_memory.h"
#include "foundation/question.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "script/core/function_table.h"
#include "session/matrix_repr.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/registration/builtin_registration.h"
#include "session/session.h"
#include "session/session_document.h"

using session::SaveSessionDocument;
using session::Session;

namespace frame {
namespace {

// Brings the stored settings to a known state, since they outlive a single application object and
// one test's leftovers would steer the next. The recent file list is left alone here; the test
// that checks that list clears it itself.
void ClearSettings() {
    platform::Profile& p = platform::AppProfile();
    // Both sections go before StartWizard is written below: deleting "Settings" afterwards would
    // take the 0 away again and the wizard would come up in tests that don't expect a modal
    // window.
    p.DeleteSection("Windows");
    p.DeleteSection("Settings");
    // The start-up wizard is a modal window: only the test of the first start lets it come.
    p.WriteProfileInt("Settings", "StartWizard", 0);
    // The row and column words come from this section. The session menu test writes "Probes" here,
    // and without this line later menu texts would carry that word too.
    p.DeleteSection("Names");
    std::filesystem::remove(platform::ConfigFolder() / "toolbar.cnf");
}

// One command id can have several actions: menu items, buttons, and shortcut holders marked with
// the "accelerator" property. The first unmarked one is returned, or nullptr, and most callers
// dereference the result directly, so the menu that holds the id has to be installed first.
QAction* MenuAction(CMainFrame& f, int id) {
    for (QAction* a : f.ActionsOf(id))
        if (!a->property("accelerator").toBool()) return a;
    return nullptr;
}

// The text is compared exactly, ampersand included: "&Window" matches, "Window" doesn't. Actions
// without a submenu are passed over, and nullptr means that the menu bar in place now has no such
// menu.
QMenu* TopMenu(QMenuBar* bar, const QString& text) {
    for (QAction* a : bar->actions())
        if (a->menu() && a->text() == text) return a->menu();
    return nullptr;
}

// Makes a bare child window for the MDI tests. It has no parent until it is handed to AddChild,
// and its window title is the text that the tab strip is expected to list.
QWidget* View(const QString& title) {
    auto* w = new QWidget;
    w->setWindowTitle(title);
    return w;
}

// Each test gets cleared settings but no running application. A test therefore writes the profile
// values it needs first and calls Start afterwards, and it may go through Start and Stop several
// times to imitate separate runs of the program.
class FrameTest : public ::testing::Test {
protected:
    void SetUp() override { ClearSettings(); }
    // The returned frame belongs to the application in app_, so the reference ends with Stop. Call
    // Stop before another Start: the new application is built before the assignment destroys an
    // old one, and two would exist at once.
    CMainFrame& Start(const std::string& commandLine = "") {
        app_ = std::make_unique<CTarvexOrboApp>();
        EXPECT_TRUE(app_->InitInstance(commandLine, false));
        return *app_->Frame();
    }
    // ExitInstance has to run while the object still exists, hence before the reset. The null
    // check lets TearDown call this again after a test has already stopped the application itself.
    void Stop() {
        if (app_) app_->ExitInstance();
        app_.reset();
    }
    void TearDown() override { Stop(); }
    std::unique_ptr<CTarvexOrboApp> app_;
};

TEST_F(FrameTest, FirstStartShowsMenu128TitleDefaultsAndAsksForTheWizard) {
    // Removes the 0 that ClearSettings wrote, so that the start-up meets a profile with no wizard
    // setting, as on a first start.
    platform::AppProfile().DeleteValue("Settings", "StartWizard");
    CMainFrame& f = Start();
    EXPECT_EQ(f.windowTitle(), "Tarvex Orbo - [Nameless Session]");
    QStringList tops;
    for (QAction* a : f.menuBar()->actions()) tops << a->text();
    EXPECT_EQ(tops, (QStringList{"&File", "&Script", "&Window"}));
    EXPECT_TRUE(f.isMaximized());
    EXPECT_TRUE(f.IsTabbedMode());
    EXPECT_TRUE(app_->WizardRequested());
    // The start-up wizard opens with its welcome page; cancelling it leaves the frame as it was.
    testing_support::OnNextModal wizard([](QWidget* w) {
        EXPECT_EQ(w->objectName(), "792");
        EXPECT_EQ(w->windowTitle(), "Start Wizard");
        static_cast<QDialog*>(w)->reject();
    });
    // Start has merely requested the wizard; it opens once events are processed here. That is why
    // the modal handler is set up before this wait.
    QTest::qWait(100);
    EXPECT_TRUE(wizard.Seen());
    EXPECT_EQ(f.GetSession().GetLimit(),
              session::ActionManager::LimitForMemory(foundation::PhysicalMemory()));
    // 10485760 is 10 * 1024 * 1024. The line above compares with the computed limit, this one adds
    // a lower bound that holds whatever memory the machine has.
    EXPECT_GE(f.GetSession().GetLimit(), 10485760);
}

// Checks two opposite rules for the wizard's position: it follows the frame's centre while nobody
// has touched it, and it ignores the frame's later size changes once it has been moved.
TEST_F(FrameTest, TheStartWizardComesOverTheFrameOnceTheFrameHasItsSizeAndThenStaysWhereThePersonPutsIt) {
    platform::AppProfile().DeleteValue("Settings", "StartWizard");
    // The frame has to start unmaximized, because the test sets its geometry by hand and needs
    // those sizes to take effect.
    platform::AppProfile().WriteProfileInt("Settings", "Maximized", 0);
    CMainFrame& f = Start();
    f.setGeometry(20, 20, 640, 480);
    // Both values are filled in while the wizard is open and judged after it has closed. The
    // starting offset of (-1,-1) would itself pass the limit of 8 below, so the check that the
    // wizard was seen has to come first.
    QPoint offCentre(-1, -1), moved;
    testing_support::OnNextModal wizard([&](QWidget* w) {
        // The window manager gives the frame its size only after the wizard is up.
        f.setGeometry(0, 0, 1500, 950);
        // Lets the resize reach the wizard before the positions are read; without the wait the
        // offset would be measured against a wizard that had no chance to react.
        QTest::qWait(20);
        offCentre = w->frameGeometry().center() - f.frameGeometry().center();
        // Once the person has moved the wizard, it stays where they put it.
        w->move(30, 40);
        QTest::qWait(20);
        // A second change of the frame's place and size after the move: a wizard that still
        // followed the frame would leave (30,40) here.
        f.setGeometry(10, 10, 1200, 800);
        QTest::qWait(20);
        moved = w->pos();
        static_cast<QDialog*>(w)->reject();
    });
    QTest::qWait(200);
    ASSERT_TRUE(wizard.Seen());
    // The Manhattan length is |x| + |y|, which allows for rounding and window borders: an offset
    // of (5,3) gives 8 and passes, (5,4) gives 9 and fails.
    EXPECT_LE(offCentre.manhattanLength(), 8) << offCentre.x() << "," << offCentre.y();
    EXPECT_EQ(moved, QPoint(30, 40));
}

// ClearSettings has removed any stored screen edges, so the size expected here is the one the
// frame takes when the profile holds none.
TEST_F(FrameTest, PlacementAndWizardSettingsAreHonoured) {
    platform::AppProfile().WriteProfileInt("Settings", "Maximized", 0);
    platform::AppProfile().WriteProfileInt("Settings", "StartWizard", 0);
    CMainFrame& f = Start();
    EXPECT_FALSE(f.isMaximized());
    EXPECT_EQ(f.geometry().size(), QSize(595, 395));
    EXPECT_FALSE(app_->WizardRequested());
}

// The profile stores edges rather than a size: 860 - 60 = 800 wide and 638 - 38 = 600 high, which
// is the size expected at the end. Repeating the start shows up a drift of a few pixels per run,
// which a single round could hide.
TEST_F(FrameTest, TheWindowComesBackWhereAndAsLargeAsItWasLeft) {
    platform::Profile& p = platform::AppProfile();
    p.WriteProfileInt("Settings", "Maximized", 0);
    p.WriteProfileInt("Settings", "ScreenLeft", 60);
    p.WriteProfileInt("Settings", "ScreenTop", 38);
    p.WriteProfileInt("Settings", "ScreenRight", 860);
    p.WriteProfileInt("Settings", "ScreenBottom", 638);
    QRect first;
    // Three starts, each left through File > Exit: the place and size stay as they were.
    for (int start = 0; start < 3; ++start) {
        CMainFrame& f = Start();
        // The geometry is read once the window is really on screen, as the window system may still
        // shift or resize it until then.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f));
        // The first start supplies the reference, so the position is compared from run to run and
        // not with the stored 60 and 38. The stored edges are checked separately after each exit.
        if (start == 0) first = f.geometry();
        EXPECT_EQ(f.geometry(), first) << "start " << start;
        ASSERT_TRUE(person_road::ChooseMenu(f, {"File", "Exit"}));
        // Ends this run before the profile is read and before the next Start. The frame reference
        // of this round is invalid from here on.
        Stop();
        EXPECT_EQ(p.GetProfileInt("Settings", "ScreenLeft", -1), 60) << "start " << start;
        EXPECT_EQ(p.GetProfileInt("Settings", "ScreenTop", -1), 38) << "start " << start;
        EXPECT_EQ(p.GetProfileInt("Settings", "ScreenRight", -1), 860) << "start " << start;
        EXPECT_EQ(p.GetProfileInt("Settings", "ScreenBottom", -1), 638) << "start " << start;
    }
    EXPECT_EQ(first.size(), QSize(800, 600));
}

// The kind depends on the extension alone and the file need not exist. Quotes are taken off the
// path, even a lone closing one, while the path keeps its own upper and lower case. A bare ".tvs"
// has no name before the dot and counts as Other.
TEST(CommandLine, FileKindsByExtensionWithoutCase) {
    struct Case {
        const char* tail;
        CommandLineFile::Kind kind;
        const char* path;
    } cases[] = {
        {"", CommandLineFile::Kind::None, ""},
        {"\"/data/x y.tvs\"", CommandLineFile::Kind::Session, "/data/x y.tvs"},
        {"/data/x.tvs\"", CommandLineFile::Kind::Session, "/data/x.tvs"},
        {"compare.CpR", CommandLineFile::Kind::Session, "compare.CpR"},
        {"x.Tqs", CommandLineFile::Kind::Script, "x.Tqs"},
        {"y.svs", CommandLineFile::Kind::Script, "y.svs"},
        {"notes.txt", CommandLineFile::Kind::Other, "notes.txt"},
        {"README", CommandLineFile::Kind::Other, "README"},
        {".tvs", CommandLineFile::Kind::Other, ".tvs"},
    };
    for (const Case& c : cases) {
        // Names the failing row by its input, since all rows share the same two expectations.
        SCOPED_TRACE(c.tail);
        const CommandLineFile f = ParseCommandLine(c.tail);
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.path, c.path);
    }
}

// Traced through: a, b, c give c,b,a; the second a moves to the front as a,c,b; e gives e,a,c,b; f
// makes five, so b falls off the end and f,e,a,c remains.
TEST_F(FrameTest, RecentFileListKeepsFourNewestFirstWithoutRepeats) {
    // ClearSettings doesn't touch this section, so files opened by earlier tests would otherwise
    // fill places in the list.
    platform::AppProfile().DeleteSection("Recent File List");
    for (const char* f : {"/d/a.tvs", "/d/b.tvs", "/d/c.tvs", "/d/a.tvs", "/d/e.tvs", "/d/f.tvs"}) AddToRecentFileList(f);
    EXPECT_EQ(RecentFileList(), (std::vector<std::string>{"/d/f.tvs", "/d/e.tvs", "/d/a.tvs", "/d/c.tvs"}));
}

// A file of another kind is no error that stops the start: the frame comes up with its start menu,
// and the file's name is told in the first status pane.
TEST_F(FrameTest, OtherFilesOnTheCommandLineOpenNothingAndOfferNoWizard) {
    CMainFrame& f = Start("notes.txt");
    EXPECT_FALSE(app_->WizardRequested());
    EXPECT_FALSE(f.HasSessionMenu());
    EXPECT_TRUE(f.PaneText(0).contains("Unrecognized file type notes.txt."));
}

TEST_F(FrameTest, CommandLineOpensASessionFileAndShowsTheSessionMenu) {
    script::InstallBuiltinFunctions();
    const std::filesystem::path file = platform::ConfigFolder() / "saved session.tvs";
    {
        // The session lives in its own block, so it is gone before the application starts and
        // whatever the frame shows has come from the file.
        Session saved;
        saved.RecordCreation("Saved", 0, 0, "Gene", "Array", false);
        ASSERT_TRUE(SaveSessionDocument(saved, file));
    }
    // Set up before Start because the file is loaded during the start-up, and a complaint about it
    // would come as a box there. The expectation below prints the first box's text if one did
    // appear.
    testing_support::ScopedBoxAnswers boxes;
    // The file name holds a blank, hence the quotes. They belong to the command line alone: the
    // recent file list is expected to hold the bare path.
    CMainFrame& f = Start("\"" + file.string() + "\"");
    EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Asked()[0].text : "");
    EXPECT_TRUE(f.HasSessionMenu());
    EXPECT_EQ(f.windowTitle(), "Tarvex Orbo - [saved session.tvs]");
    EXPECT_FALSE(app_->WizardRequested());
    ASSERT_FALSE(RecentFileList().empty());
    EXPECT_EQ(RecentFileList().front(), file.string());
    std::filesystem::remove(file);
}

// tarvex-orbo s.tqs, started in the folder that holds s.tqs, with no session open: the editor keeps the
// script's whole name and shows its Edit, Run and Debug menus at once, and Run > Script runs the script also
// once the program's current folder is another. Without the editor, menu 128 is back.
TEST_F(FrameTest, AScriptNamedRelativelyOnTheCommandLineOpensWithTheEditorsMenusAndRuns) {
    const std::filesystem::path folder = platform::ConfigFolder() / "scripts here";
    std::filesystem::create_directories(folder);
    std::ofstream(folder / "s.tqs", std::ios::binary) << "\"forty\" + \"two\"";
    const std::filesystem::path started = std::filesystem::current_path();
    // The current folder is changed just for the start and put back at once. The relative name
    // must have been turned into a full path by then, or the later run would look for s.tqs in the
    // wrong folder.
    std::filesystem::current_path(folder);
    CMainFrame& f = Start("s.tqs");
    std::filesystem::current_path(started);
    SourceFrame* editor = ActiveScriptEditor(f);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->FilePath(), (folder / "s.tqs").string());
    EXPECT_FALSE(f.HasSessionMenu());
    // Reads the menu bar afresh at each call, because the menus are exchanged when the editor
    // opens and again when it closes.
    const auto tops = [&f] {
        QStringList texts;
        for (QAction* a : f.menuBar()->actions())
            texts << a->text();
        return texts;
    };
    EXPECT_EQ(tops(), (QStringList{"&File", "&Edit", "&Run", "&Debug", "&Window"}));

    QMenu* run = TopMenu(f.menuBar(), "&Run");
    ASSERT_NE(run, nullptr);
    QAction* script = nullptr;
    // Menu actions carry their command id as a decimal object name, so the item is found without
    // depending on its text.
    for (QAction* a : run->actions())
        if (a->objectName() == QString::number(SourceFrame::ID_RUN)) script = a;
    ASSERT_NE(script, nullptr);
    // Enabled states are refreshed by this call, not at the moment they are read; without it the
    // check below could see a state from before the editor was active.
    f.UpdateCommandUI();
    ASSERT_TRUE(script->isEnabled());
    // A failure would be told in a window of its own: none comes.
    testing_support::ModalAnswers failures({[](QWidget* w) { w->close(); }});
    script->trigger();
    // Triggering the action doesn't mean that the script is done, so the panes are read after the
    // calculations have ended. They show the joined string "fortytwo" after the file's bare name,
    // without its folder.
    ASSERT_TRUE(testing_support::WaitForCalculations(f));
    EXPECT_EQ(failures.Answered(), 0u) << failures.Texts().front();
    EXPECT_EQ(f.PaneText(0), "s.tqs: fortytwo");
    EXPECT_EQ(f.PaneText(1), "Script finished");

    EXPECT_TRUE(f.RunCommand(SourceFrame::ID_EXIT_EDITOR));
    // Closing the editor and bringing back the start menu need the event loop to run before they
    // can be checked.
    QTest::qWait(20);
    EXPECT_EQ(ActiveScriptEditor(f), nullptr);
    EXPECT_EQ(tops(), (QStringList{"&File", "&Script", "&Window"}));
    std::filesystem::remove_all(folder);
}

// The content breaks off inside a tag, so the reader fails partway through. Exactly one box is
// expected, and the failed load must leave neither a session menu nor a changed title behind. The
// upper-case extension is still taken as a session.
TEST_F(FrameTest, DamagedSessionFileIsReportedAndTheFrameStaysAsItWas) {
    const std::filesystem::path file = platform::ConfigFolder() / "damaged.TVS";
    std::ofstream(file, std::ios::binary) << "<Tarvex><Session Version=\"1.6.1\"><Var";
    testing_support::ScopedBoxAnswers boxes;
    CMainFrame& f = Start(file.string());
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_FALSE(f.HasSessionMenu());
    EXPECT_EQ(f.windowTitle(), "Tarvex Orbo - [Nameless Session]");
    std::filesystem::remove(file);
}

TEST_F(FrameTest, SessionMenuCarriesTheRowAndColumnWords) {
    // Just the plural row word is replaced, so "Normalize Probes..." changes while the entries
    // built with the singular keep "Gene". The value is written before Start so that the menus are
    // built with it.
    platform::AppProfile().WriteProfileString("Names", "Rows", "Probes");
    CMainFrame& f = Start();
    f.SwitchToSessionMenu();
    EXPECT_TRUE(f.HasSessionMenu());
    EXPECT_EQ(MenuAction(f, 739)->text(), "Add New Gene Profile...");
    EXPECT_EQ(MenuAction(f, 32915)->text(), "Normalize Probes...");
    EXPECT_EQ(MenuAction(f, 727)->text(), "Clear Gene Selection\tF5");
    EXPECT_EQ(MenuAction(f, 805)->text(), "Array Selection from &Query...\tShift+Ctrl+Q");
    // A submenu two levels down.
    EXPECT_EQ(MenuAction(f, 57603)->text(), "&Save  Session...");
    QMenu* window = TopMenu(f.menuBar(), "&Window");
    ASSERT_NE(window, nullptr);
    // Flattens the Views submenu to one string per entry, the text and the command id joined by
    // "=", with "-" for a separator. One comparison then covers the order, the wording and the
    // ids.
    QStringList views;
    for (QAction* a : window->actions())
        if (a->menu() && a->text() == "Views")
            for (QAction* v : a->menu()->actions()) views << (v->isSeparator() ? "-" : v->text() + "=" + v->objectName());
    EXPECT_EQ(views, (QStringList{"Main View=33363", "PCA View=33364", "SOM View=33365", "Partitioning View=33366",
                                  "Time Analysis View=33367", "-", "Transposed PCA View=33370",
                                  "Transposed SOM View=33371", "Transposed Partitioning View=33372",
                                  "Transposed Time Analysis View=33373"}));
}

// The placeholders in underscores are replaced by the current words: _CHAR_ becomes Array and
// _CHARS_ becomes Arrays. The same call name serves a menu with all its submenus and a widget with
// its title and labels.
TEST(RowColTerms, MenusAtAnyDepthAndWindowTrees) {
    // ApplyRowColTerms takes no words as an argument but uses the ones set here, so the defaults
    // are put in place first; another test may have left different ones.
    SetRowColumnWords(RowColumnWords{});
    QMenu top("_GENES_");
    top.addAction("Plain text");
    QMenu* sub = top.addMenu("Sub _CHAR_");
    QMenu* deeper = sub->addMenu("Deeper");
    deeper->addAction("Add New _GENE_ Profile...")->setObjectName("739");
    ApplyRowColTerms(top);
    EXPECT_EQ(top.actions()[0]->text(), "Plain text");
    EXPECT_EQ(sub->title(), "Sub Array");
    EXPECT_EQ(deeper->actions()[0]->text(), "Add New Gene Profile...");
    // The object name carries the command id and has to survive the replacement, since actions are
    // looked up by it.
    EXPECT_EQ(deeper->actions()[0]->objectName(), "739");

    QWidget dialog;
    dialog.setWindowTitle("Edit _GENE_ Groups");
    auto* label = new QLabel("Number of _CHARS_:", &dialog);
    ApplyRowColTerms(dialog);
    EXPECT_EQ(dialog.windowTitle(), "Edit Gene Groups");
    EXPECT_EQ(label->text(), "Number of Arrays:");
}

// Checks that each table entry has a matching shortcut action in the frame. Keys are compared as
// parsed sequences, so the order in which modifiers are spelled makes no difference.
TEST_F(FrameTest, AcceleratorTableMapsKeysToCommands) {
    CMainFrame& f = Start();
    for (const Accelerator& acc : Accelerators()) {
        SCOPED_TRACE(acc.keys);
        // An id may have more than one key, so all its actions are searched and one match is
        // enough.
        bool found = false;
        for (QAction* a : f.ActionsOf(acc.id))
            if (a->property("accelerator").toBool() && a->shortcut() == QKeySequence(QString(acc.keys))) found = true;
        EXPECT_TRUE(found);
    }
    // The table's 22 keys, and Ctrl+R that the Edit menu names for Redo.
    EXPECT_EQ(Accelerators().size(), 23u);
}

// Modes 0 and 1 share one text and 2 has its own. While something runs the pane is empty, even
// though recalcMode is still 2 at that point.
TEST(UpdateRules, ModePaneText) {
    FrameState s;
    for (int mode : {0, 1}) {
        s.recalcMode = mode;
        EXPECT_EQ(ModePaneText(s), "DYNAMIC");
    }
    s.recalcMode = 2;
    EXPECT_EQ(ModePaneText(s), "STATIC");
    s.running = true;
    EXPECT_EQ(ModePaneText(s), "");
}

// Runs the rules on plain FrameState values, with no frame or session needed. Each row lists the
// expected state for the five situations, in the order of the fields below.
TEST(UpdateRules, RunningDataAndPhase) {
    FrameState idle, busy, data, busyData, staticPhase;
    busy.running = true;
    data.hasData = true;
    // Running together with data separates the two conditions: Save Session is enabled with data
    // alone but not with data during a run, so the running state wins.
    busyData.running = busyData.hasData = true;
    staticPhase.staticPhase = true;
    struct Case {
        int id;
        bool idle, busy, data, busyData, staticPhase;
    } cases[] = {
        {32991, true, false, true, false, true},   // Load Session: unless running
        {369, true, false, true, false, true},     // Settings
        {32779, true, true, true, true, true},     // New Session: no rule
        {33482, true, true, true, true, true},     // Run Script
        {57603, false, false, true, false, false}, // Save Session: with data
        {32971, false, false, true, false, false},
        {32954, false, false, true, false, false}, // Row query
        {32955, false, false, false, false, true}, // Add rows: static phase only
        {32956, false, false, false, false, true},
        {32931, false, false, false, false, false}, // Undo: nothing to undo
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(EvaluateUpdateRule(c.id, idle).enabled, c.idle);
        EXPECT_EQ(EvaluateUpdateRule(c.id, busy).enabled, c.busy);
        EXPECT_EQ(EvaluateUpdateRule(c.id, data).enabled, c.data);
        EXPECT_EQ(EvaluateUpdateRule(c.id, busyData).enabled, c.busyData);
        EXPECT_EQ(EvaluateUpdateRule(c.id, staticPhase).enabled, c.staticPhase);
    }
    FrameState undo;
    // Undo needs both conditions: something to undo and nothing running. Changing one field at a
    // time shows that neither is enough alone.
    undo.canUndo = true;
    EXPECT_TRUE(EvaluateUpdateRule(32931, undo).enabled);
    undo.running = true;
    EXPECT_FALSE(EvaluateUpdateRule(32931, undo).enabled);
    FrameState recalc;
    recalc.recalcMode = 1;
    EXPECT_TRUE(EvaluateUpdateRule(32924, recalc).enabled);
    recalc.recalcMode = 0;
    EXPECT_FALSE(EvaluateUpdateRule(32924, recalc).enabled);
    // A command without a rule reports ruled as false, which is different from a rule that says
    // disabled.
    EXPECT_FALSE(EvaluateUpdateRule(33051, idle).ruled);
    // A rule can set a check mark as well as the enabled state; this one follows the static phase.
    EXPECT_TRUE(EvaluateUpdateRule(785, staticPhase).checked);
}

TEST_F(FrameTest, StatusPanesFollowTheSession) {
    CMainFrame& f = Start();
    f.UpdateCommandUI();
    EXPECT_EQ(f.PaneText(3).toStdString(), Session::RecalcModeText(f.GetSession().GetRecalcMode()));
    EXPECT_EQ(f.PaneText(4), "");
    // Sets the session's atomic running flag directly, so the busy state can be tested without
    // starting a calculation. It must be put back below, or the commands would stay blocked for
    // the rest of the test.
    f.GetSession().RunningFlag()->store(true);
    // Panes and menu items are brought up to date by this call; changing the session or the
    // graphics state alone isn't relied on to do it. Hence the repeated calls after each change.
    f.UpdateCommandUI();
    EXPECT_EQ(f.PaneText(3), "");
    EXPECT_FALSE(MenuAction(f, 32991)->isEnabled());
    EXPECT_TRUE(MenuAction(f, 32779)->isEnabled());
    EXPECT_FALSE(f.RunCommand(32991)); // the accelerator path asks the same rule
    f.GetSession().RunningFlag()->store(false);
    f.UpdateCommandUI();
    EXPECT_FALSE(f.PaneText(3).isEmpty());
    EXPECT_TRUE(MenuAction(f, 32991)->isEnabled());
    EXPECT_FALSE(MenuAction(f, 57603)->isEnabled()); // no rows or columns
    f.Graphics().horizontal = true;
    f.Graphics().vertical = false;
    f.UpdateCommandUI();
    // The text appears for horizontal without vertical, and its three trailing blanks are part of
    // the expected value. The reverse combination below leaves the pane empty.
    EXPECT_EQ(f.PaneText(4), "FLIPPED   ");
    f.Graphics().horizontal = false;
    f.Graphics().vertical = true;
    f.UpdateCommandUI();
    EXPECT_EQ(f.PaneText(4), "");
}

TEST_F(FrameTest, WorkerMessagesAreHandledOnTheGuiThreadWithTheirPayload) {
    CMainFrame& f = Start();
    std::vector<std::string> seen;
    std::thread::id handledOn;
    // The handler runs on the GUI thread, so it can write to the test's variables without a lock.
    // A message without text is recorded as an empty string.
    f.SetMessageHandler(0x2722, [&](platform::Message& m) {
        handledOn = std::this_thread::get_id();
        seen.push_back(m.Text() ? *m.Text() : "");
    });
    // The message target is fetched on the GUI thread when the lambda is made, so the worker uses
    // nothing but the target and doesn't touch the frame.
    std::thread worker([target = f.Messages()] {
        target->Post(platform::MakeTextMessage(0x2722, nullptr, "first"));
        target->Post(platform::MakeMessage(0x7777)); // nobody handles it: dropped
        target->Post(platform::MakeTextMessage(0x2722, nullptr, "second"));
    });
    // Joining first means that all three messages are posted while the GUI thread is blocked. The
    // wait afterwards handles them, which is what makes the order and the thread id worth
    // checking.
    worker.join();
    QTest::qWait(20);
    EXPECT_EQ(seen, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(handledOn, std::this_thread::get_id());
    // The start-up's wizard request travels the same way.
    testing_support::OnNextModal wizard([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
    f.Messages()->Post(platform::MakeMessage(CMainFrame::kMsgImportWizard));
    QTest::qWait(100);
    EXPECT_TRUE(wizard.Seen());
}

TEST_F(FrameTest, WindowToolbarsMenuListsAndTogglesTheMainBars) {
    CMainFrame& f = Start();
    f.show();
    f.SwitchToSessionMenu();
    QMenu* window = TopMenu(f.menuBar(), "&Window");
    ASSERT_NE(window, nullptr);
    QMenu* toolbars = nullptr;
    for (QAction* a : window->actions())
        if (a->menu() && a->text() == "Toolbars") toolbars = a->menu();
    ASSERT_NE(toolbars, nullptr);
    QStringList items;
    for (QAction* a : toolbars->actions()) items << (a->isSeparator() ? "-" : a->text());
    // The bands in their order, then the docking windows.
    EXPECT_EQ(items, (QStringList{"Reset to Default", "-", "File Bar", "View Bar", "Subset Edit Bar",
                                  "Layer Edit Bar", "Calculation Bar", "Group bar", "Profile Bar",
                                  "Row Dendrogram Bar", "Column Dendrogram Bar", "Custom Toolbar", "Print Bar", "-",
                                  "Subset Window", "Layer Window", "Information Window", "Page Bar",
                                  "Horizontal Object Bar", "Vertical Object Bar"}));
    KToolBarSet* set = KToolBarSet::ShownSet(&f);
    ASSERT_TRUE(set->IsBarVisible(1));
    // The toggle commands are numbered from the first id by bar number, so adding 1 addresses bar
    // 1, the File Bar.
    EXPECT_TRUE(f.RunCommand(ID_TOOLBAR_TOGGLE_FIRST + 1));
    EXPECT_FALSE(set->IsBarVisible(1));
    f.UpdateCommandUI();
    // Index 2 is the File Bar, after "Reset to Default" and the separator; index 11 below is the
    // Custom Toolbar. Both change if an entry is inserted earlier in the menu.
    EXPECT_FALSE(toolbars->actions()[2]->isChecked());
    EXPECT_FALSE(toolbars->actions()[11]->isEnabled()); // the custom toolbar has no buttons yet
    EXPECT_TRUE(f.RunCommand(ID_TOOLBARS_RESET));
    // Resetting must bring back the bar that was hidden just above, so the reset is tested from a
    // changed state.
    EXPECT_TRUE(set->IsBarVisible(1));
    // The menu item itself toggles the bar.
    // The print bar is hidden outside print preview; its menu item shows it.
    EXPECT_FALSE(set->IsBarVisible(4));
    for (QAction* a : toolbars->actions())
        if (a->text() == "Print Bar") a->trigger();
    EXPECT_TRUE(set->IsBarVisible(4));
}

// The status text and the tip are separate strings. New Session has no prompt and falls back to
// its menu text for both.
TEST_F(FrameTest, TheStatusBarShowsTheCommandsPromptsAndTheButtonsTheirTips) {
    CMainFrame& f = Start();
    f.SwitchToSessionMenu();
    struct Case {
        int id;
        const char* status;
        const char* tip;
    } const cases[] = {
        {32991, "Load a session from disk.", "Load Session"},
        {33482, "Run a script from a file.", "Run Script"},
        {474, "Edit the stored profiles", "Edit Stored Profile"},
        {391, "Perform a array cluster analysis and show dendrogram.", "Cluster analysis"},
        // Without a prompt of its own a command shows its menu text.
        {32779, "New Session", "New Session"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // The menu item and any button of a command are separate actions, and each one with a text
        // has to carry the same prompt and tip.
        const std::vector<QAction*> actions = f.ActionsOf(c.id);
        ASSERT_FALSE(actions.empty());
        for (QAction* a : actions) {
            if (a->text().isEmpty()) continue; // a key of the frame, seen nowhere
            EXPECT_EQ(a->statusTip().toStdString(), c.status);
            EXPECT_EQ(a->toolTip().toStdString(), c.tip);
        }
    }
}

TEST_F(FrameTest, FrameFunctionsAreRegistered) {
    CMainFrame& f = Start();
    for (const char* name : {"CountPalette", "GetPaletteColour", "GetPaletteAbsent", "GetValuePalette",
                             "GetErrorPalette", "db_runscript", "GetCurrentDir", "GetStartupDir", "runscript"}) {
        SCOPED_TRACE(name);
        // The list is made anew for each name; overloads left from the previous name would hide a
        // missing function.
        script::FunctionList list;
        f.GetSession().UserScope().CollectOverloads(name, list);
        EXPECT_FALSE(list.empty());
    }
}

// The strip shows under three conditions together: tabbed mode, at least two children, and a
// maximized active child. The test breaks each of them in turn and watches the strip go.
TEST_F(FrameTest, TabbedModeShowsTheStripWhileTheActiveChildIsMaximized) {
    CMainFrame& f = Start();
    f.show();
    ASSERT_TRUE(f.IsTabbedMode());
    CMDITabs* tabs = f.Tabs();
    f.AddChild(View("first"));
    // The strip is brought up to date from the event loop, so each change of the children is
    // followed by a short wait before it is checked.
    QTest::qWait(10);
    EXPECT_EQ(tabs->count(), 1);
    EXPECT_FALSE(tabs->isVisible()); // hidden below two children
    QMdiSubWindow* second = f.AddChild(View("second"));
    QTest::qWait(10);
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_TRUE(tabs->isVisible());
    EXPECT_EQ(tabs->Titles(), (QStringList{"first", "second"}));
    // Two children remain and the mode is still tabbed, so the hidden strip can be put down to the
    // child no longer being maximized.
    second->showNormal();
    QTest::qWait(10);
    EXPECT_FALSE(tabs->isVisible());
    second->showMaximized();
    QTest::qWait(10);
    EXPECT_TRUE(tabs->isVisible());

    f.RunCommand(ID_MDI_VIEW);
    EXPECT_FALSE(f.IsTabbedMode());
    EXPECT_FALSE(tabs->isVisible());
    f.UpdateCommandUI();
    EXPECT_TRUE(MenuAction(f, ID_MDI_VIEW)->isChecked());
    EXPECT_FALSE(MenuAction(f, ID_TABBED_VIEW)->isChecked());
    for (QMdiSubWindow* c : f.MdiClient()->subWindowList())
        EXPECT_TRUE(c->windowFlags() & Qt::WindowMaximizeButtonHint);
    // Leaves a child that is active and not maximized. Switching back to tabbed mode must then
    // maximize it itself, since otherwise the strip would have no reason to show.
    f.MdiClient()->subWindowList().front()->showNormal();
    f.MdiClient()->setActiveSubWindow(f.MdiClient()->subWindowList().front());
    f.RunCommand(ID_TABBED_VIEW);
    QTest::qWait(10);
    EXPECT_TRUE(f.MdiClient()->activeSubWindow()->isMaximized());
    EXPECT_TRUE(tabs->isVisible());
}

TEST_F(FrameTest, TabStripClosesActivatesAndKeepsFullTitles) {
    CMainFrame& f = Start();
    f.show();
    // A fixed width keeps the tabs narrow enough that the long title has to be shortened.
    f.resize(900, 600);
    const QString longTitle = "A window title far too long to fit into its tab of the strip, by any measure";
    f.AddChild(View("one"));
    f.AddChild(View(longTitle));
    QMdiSubWindow* third = f.AddChild(View("three"));
    QTest::qWait(20);
    CMDITabs* tabs = f.Tabs();
    ASSERT_EQ(tabs->count(), 3);
    // The tab's own text is the cut one; the full title is kept apart and is what Titles and the
    // tooltip give.
    EXPECT_TRUE(tabs->tabText(1).endsWith("...")) << tabs->tabText(1).toStdString();
    EXPECT_EQ(tabs->Titles()[1], longTitle);
    // The tooltip tells the whole title.
    QHelpEvent help(QEvent::ToolTip, tabs->tabRect(1).center(), tabs->mapToGlobal(tabs->tabRect(1).center()));
    // The help event is sent directly and handled before the call returns, so the tooltip can be
    // read at once without hovering and waiting.
    QApplication::sendEvent(tabs, &help);
    EXPECT_EQ(QToolTip::text(), longTitle);
    QToolTip::hideText();
    // A click on a tab activates its child.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    EXPECT_EQ(f.MdiClient()->activeSubWindow()->windowTitle(), "one");
    // The close box closes the active child; its tab goes at the next refresh.
    f.MdiClient()->setActiveSubWindow(third);
    QTest::qWait(10);
    // The close box is hit by position, 14 pixels from the right edge and 8 down. It acts on the
    // active child, which is why the third one was activated first; the click before had made
    // "one" active.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, QPoint(tabs->width() - 14, 8));
    QTest::qWait(20);
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_FALSE(tabs->Titles().contains("three"));
    // The close box is drawn red at the right end.
    const QImage picture = tabs->grab().toImage();
    EXPECT_EQ(picture.pixelColor(tabs->width() - 20, 6), QColor(255, 40, 40));
}

TEST(TabStrip, WidthRuleAndShortening) {
    // With 300 for three tabs, 75 gives 86, which is 11 more, while 200 is held at 98, just under
    // a third. With 40 for three tabs a third would be about 13, yet 26 comes out, so there is a
    // lower bound too.
    EXPECT_EQ(TabWidth(300, 3, 75), 86);
    EXPECT_EQ(TabWidth(300, 3, 200), 98);
    EXPECT_EQ(TabWidth(40, 3, 0), 26);
    const QFont font;
    const QFontMetrics fm(font);
    EXPECT_EQ(FitTextToWidth(fm, "short", 500), "short");
    const QString cut = FitTextToWidth(fm, "a rather long window title", 60);
    EXPECT_TRUE(cut.endsWith("..."));
    EXPECT_LE(fm.horizontalAdvance(cut), 60);
    // Two pixels have no room for even the three dots, so a single dot is returned rather than an
    // empty string.
    EXPECT_EQ(FitTextToWidth(fm, "a rather long window title", 2), ".");
}

TEST_F(FrameTest, LayoutIsSavedOnExitAndRestoredAtStart) {
    {
        // The first run lives in its own block because its frame reference ends with Stop. The
        // second Start below sees what this run left, as ClearSettings runs once per test and not
        // once per start.
        CMainFrame& f = Start();
        f.RunCommand(ID_MDI_VIEW);
        KToolBarSet* set = KToolBarSet::ShownSet(&f);
        ASSERT_NE(set, nullptr);
        f.show();
        set->HideBar(1); // "File Bar"
        f.close();
        Stop();
    }
    platform::Profile& p = platform::AppProfile();
    // The default of -1 differs from each expected value, so a setting that was not written at all
    // fails here as well.
    EXPECT_EQ(p.GetProfileInt("Windows", "MdiOrTab", -1), 0);
    EXPECT_EQ(p.GetProfileInt("Windows", "XPane1", -1), 185);
    EXPECT_EQ(p.GetProfileInt("Windows", "YSubPane", -1), 39);
    EXPECT_EQ(p.GetProfileInt("Windows", "XMdiMaximized", -1), 0);
    const std::filesystem::path cnf = platform::ConfigFolder() / "toolbar.cnf";
    ASSERT_TRUE(std::filesystem::exists(cnf));
    std::ifstream in(cnf);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("<Toolbars"), std::string::npos);
    // The file must hold the ids 0 to 5, each searched with its quotes so that "1" can't match
    // part of a longer number.
    for (int id = 0; id < 6; ++id) EXPECT_NE(text.find("Id=\"" + std::to_string(id) + "\""), std::string::npos);

    CMainFrame& f = Start();
    f.show();
    EXPECT_FALSE(f.IsTabbedMode());
    KToolBarSet* set = KToolBarSet::ShownSet(&f);
    ASSERT_NE(set, nullptr);
    EXPECT_FALSE(set->IsBarVisible(1));
    // Bar 1 stayed hidden, as it was left; bar 3 is the counter-check that the restored layout
    // hasn't hidden everything.
    EXPECT_TRUE(set->IsBarVisible(3));
}

TEST_F(FrameTest, ToolbarFileWithUnknownOrDamagedContentLeavesTheRestUsable) {
    const std::filesystem::path cnf = platform::ConfigFolder() / "toolbar.cnf";
    // Four kinds of bad content: an unknown view id ahead of a valid view, a file that breaks off
    // inside an attribute, bytes that are no XML, and a bar number too large for a signed 32-bit
    // integer.
    for (const char* content :
         {"<Toolbars><View Id=\"99\"><Toolbars Defined=\"1\"></Toolbars></View>"
          "<View Id=\"0\"><Toolbars Defined=\"1\"><Toolbar Name=\"Calculation Bar\" Rebar=\"1\" Number=\"3\" "
          "Visible=\"1\" Floating=\"0\" Index=\"0\" Break=\"0\"></Toolbar></Toolbars></View></Toolbars>",
          "<Toolbars><View Id=\"0\"><Toolbars Defined=\"1\"><Toolbar Name=\"x\" Number=",
          "\x01\x02 not xml at all",
          "<Toolbars><View Id=\"0\"><Toolbars Defined=\"1\"><Toolbar Name=\"x\" Rebar=\"1\" Number=\"4000000000\" "
          "Visible=\"1\" Floating=\"0\" Index=\"0\" Break=\"0\"></Toolbar></Toolbars></View></Toolbars>"}) {
        SCOPED_TRACE(content);
        {
            // The inner block closes the file, so the content is completely written before Start
            // reads it.
            std::ofstream out(cnf, std::ios::binary);
            out << content;
        }
        CMainFrame& f = Start();
        f.show();
        KToolBarSet* set = KToolBarSet::ShownSet(&f);
        ASSERT_NE(set, nullptr);
        EXPECT_TRUE(set->IsBarVisible(3)); // the calculation bar, restored or by default
        // Each content gets a complete run of its own, ended before the next one overwrites the
        // file.
        Stop();
    }
}

// Takes the place of the question box: it records each text and style and replies at once, so the
// question stream can be tested without a window. Prompts for text are refused.
class AnsweringQuestions : public QuestionTarget {
public:
    int Ask(const std::string& text, std::uint32_t style) override {
        asked.push_back(text);
        styles.push_back(style);
        return answer;
    }
    bool Prompt(const std::string&, const std::string&, std::string&) override { return false; }
    int answer = 7;
    std::vector<std::string> asked;
    std::vector<std::uint32_t> styles;
};

TEST_F(FrameTest, StatusBarAndQuestionStreams) {
    CMainFrame& f = Start();
    {
        // The stream is local to its block and the pane is read after it has gone, so the text has
        // to remain in the pane without the stream. The ending line break is not part of what the
        // pane shows.
        KStatusBarStream pane2(2);
        pane2 << "Importing..." << std::endl;
    }
    EXPECT_EQ(f.PaneText(2), "Importing...");
    // 150 characters, to show that the pane gives back a long text uncut.
    const std::string longText(150, 'x');
    {
        KStatusBarStream pane0(0);
        pane0 << longText << std::endl;
    }
    EXPECT_EQ(f.PaneText(0).toStdString(), longText);

    AnsweringQuestions answers;
    // The previous target is kept and put back at the end. The replacement is a local object, so
    // leaving it installed would keep a pointer to it after the test.
    QuestionTarget* old = SetQuestionTarget(&answers);
    KQuestionStream question;
    EXPECT_EQ(question.get(), std::char_traits<char>::eof());
    // Reading before a question was asked hit the end and set the stream's error bits. Without
    // clearing them the next output would be skipped and no question asked.
    question.clear();
    // The line break ends the question and sends it, and it remains in the text that the target
    // receives. One question yields one answer, so a second read meets the end again.
    question << "Replace the layer?" << std::endl;
    EXPECT_EQ(question.get(), 7); // IDNO, once
    EXPECT_EQ(question.get(), std::char_traits<char>::eof());
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_EQ(answers.asked[0], "Replace the layer?\n");
    EXPECT_EQ(answers.styles[0], 0x24u);
    SetQuestionTarget(old);
}

} // namespace
} // namespace frame
