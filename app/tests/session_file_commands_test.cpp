// The session's file commands as a person meets them: a session built by commands saved, closed and
// reopened with its windows; the save prompt's answers; failed saves; damaged files; templates.
#include <QAbstractButton>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <functional>
#include <set>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "app/tests/groups_dialog_road.h"
#include "app/tests/held_save_helper.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/frame/application.h"
#include "app/workbench/frame/current_subset.h"
#include "app/workbench/scripting/extension_modules.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/commands/key_field_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/scripting/meta_script.h"
#include "app/workbench/windows/plot_bars.h"
#include "app/workbench/windows/plot_frame.h"
#include "app/workbench/frame/session_bars.h"
#include "app/workbench/files/session_file_commands.h"
#include "app/workbench/commands/subset_commands.h"
#include "app/workbench/frame/toolbar_frame.h"
#include "app/workbench/frame/toolbar_set.h"
#include "dialogs/combo_fillers.h"
#include "dialogs/entries/group_dlg.h"
#include "dialogs/entries/group_helper_dialogs.h"
#include "analysis/classification/knn_classifier.h"
#include "foundation/byte_sink.h"
#include "foundation/progress_link.h"
#include "foundation/tsx_binfile.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "import/definition_files.h"
#include "import/experiment_design.h"
#include "query/index_set_query.h"
#include "query/query_builder_model.h"
#include "query/stored_queries.h"
#include "script/core/program_builder.h"
#include "session/groups.h"
#include "session/selection_type.h"
#include "query/ui/query_builder_dlg.h"
#include "query/ui/query_builder_window.h"
#include "script/builtins/script_running_functions.h"
#include "script/builtins/script_trust.h"
#include "script/ide/failed_command_dlg.h"
#include "script/core/variable_info.h"
#include "script/core/view_kind_registry.h"
#include "script/registration/builtin_registration.h"
#include "session/matrix_repr.h"
#include "session/palette_container.h"
#include "session/session.h"
#include "session/session_document.h"
#include "session/subset.h"
#include "session/tests/session_script_support.h"
#include "views/plots/lfc_dialogs.h"
#include "views/plots/plot_frame.h"

using session::ActionList;
using session::CurveItem;
using session::IsSessionModified;
using session::KResultPart;
using session::KSubsetAccess;
using session::Session;
using session::Updateable;

namespace frame {

// What the other process's save writes.
inline constexpr const char* kHeldSaveText = "the other process's session";

namespace {

using testing_support::ScopedBoxAnswers;
using testing_support::OnNextModal;
namespace fs = std::filesystem;

// A view window of a kind of its own: it registers with its subset and goes when closed.
class TestView : public KToolBarFrameMessClass, public Updateable {
public:
    // Builds the least a view needs to live in the frame: a title that tells rows from columns and
    // an empty central widget. It does not register itself with the subset; whoever creates it
    // calls AddAnalysisView, or the loading code does.
    TestView(const KSubsetAccess& subset, bool rows) : KToolBarFrameMessClass(0), subset_(subset), rows_(rows) {
        setWindowTitle(rows ? "rows view" : "columns view");
        setCentralWidget(new QWidget(this));
    }
    // Unregisters only if the subset still lists this very object. After Close the entry is
    // already gone, and another view may have taken the same kind and direction since, which must
    // not be removed.
    ~TestView() override {
        if (subset_.FindAnalysisView(kKind, rows_) == this) subset_.RemoveAnalysisView(kKind, rows_);
    }
    void AxisNotice(int, bool) override {}
    CurveItem* AddProfile(const CurveItem&, bool) override { return nullptr; }
    void RemoveProfile(const CurveItem&, bool) override {}
    void Activate() override {}
    void ProfilesChanged() override {}
    void ResultChanged(const KResultPart*) override {}
    void MainColumnResultChanged(const KResultPart*) override {}
    // The subset forgets the view first, so that nothing finds it while its window is going. A
    // view inside an MDI window goes with that window; one without is deleted from the event loop,
    // not while its own method is still running.
    void Close() override {
        subset_.RemoveAnalysisView(kKind, rows_);
        if (QMdiSubWindow* sub = SubWindow()) sub->close();
        else deleteLater();
    }
    bool IsValid() const override { return true; }
    static constexpr std::uint32_t kKind = 91;

private:
    KSubsetAccess subset_;
    bool rows_;
};

// The session as the test compares it; programs print their texts with or without the closing ";".
std::string Contents(Session& s) {
    // Drops every ";" and collapses repeated line breaks, so that program texts compare equal
    // whichever way they end. For example "x;", an empty line and "y" come out as "x" and "y" on
    // two adjoining lines.
    std::string text = session_script::Fingerprint(s), out;
    for (char c : text)
        if (c != ';' && !(c == '\n' && !out.empty() && out.back() == '\n')) out += c;
    return out;
}

// Empty accesses and those without a variable are skipped before the name is asked for. Returns
// null when no subset has the name, so callers assert on the result before using it.
const KSubsetAccess* Find(Session& s, const std::string& name) {
    for (const KSubsetAccess& a : s.Subsets())
        if (!a.IsEmpty() && a.GetVariable() && a.GetName() == name) return &a;
    return nullptr;
}

void RegisterTestView() {
    ViewKindRecord record;
    record.name = "Test";
    // Gets the subset's variable and must find the subset that belongs to it before it can build a
    // view. It returns null when the session has no such subset. This factory is how a loaded
    // session gets its test windows back.
    record.windowFactory = [](bool rows, script::VariableRecord* variable, Session* session, MainFrame*) -> Updateable* {
        for (const KSubsetAccess& a : session->Subsets())
            if (!a.IsEmpty() && a.GetVariable() == variable) return new TestView(a, rows);
        return nullptr;
    };
    ViewKindRegistry::Instance().Register(TestView::kKind, record);
}

// Starts a whole application for each test, with a folder of its own for files, and takes both
// down afterwards. File dialogs are answered through the hook of SessionFileCommands and message
// boxes through ScopedBoxAnswers, so commands run to their end without a person. Tests that want
// the real dialogs clear the hook or leave it unset.
class SessionFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        script::InstallBuiltinFunctions();
        RegisterTestView();
        // The section is deleted before MdiOrTab is written, because that value lives in the same
        // section and would go with it. Clearing it keeps window settings of an earlier test from
        // reaching this one.
        platform::AppProfile().DeleteSection("Windows");
        platform::AppProfile().WriteProfileInt("Windows", "MdiOrTab", 0);
        platform::AppProfile().WriteProfileInt("Settings", "StartWizard", 0);
        folder_ = platform::ConfigFolder() / "session files";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        app_ = std::make_unique<CTarvexOrboApp>();
        ASSERT_TRUE(app_->InitInstance("", false));
        app_->Frame()->show();
    }
    // The dialog hook is static and would otherwise answer the dialogs of later tests. The
    // application goes before the folder, so that no session is still open on a file that is being
    // removed.
    void TearDown() override {
        SessionFileCommands::SetDialogAnswer({});
        if (app_) {
            // Whatever a test left unsaved goes without asking.
            ScopedBoxAnswers no({}, message_box::IdNo);
            app_->ExitInstance();
            app_.reset();
        }
        fs::remove_all(folder_);
        // The kind is this fixture's: the tests after it count the program's own kinds.
        ViewKindRegistry::Instance().Unregister(TestView::kKind);
    }
    CMainFrame& F() { return *app_->Frame(); }
    SessionFileCommands& Files() { return F().FileCommands(); }

    // Every file dialog answered in turn from the list; an empty entry cancels.
    void AnswerDialogs(std::vector<std::string> answers) {
        // The hook is a copyable function object that outlives this call, so the list is held by a
        // shared pointer: copies of the hook then consume one common queue instead of each having
        // its own.
        auto queue = std::make_shared<std::vector<std::string>>(std::move(answers));
        auto asked = asked_;
        // Records the title of each dialog before answering, which lets a test prove that no
        // dialog was asked. When the list has run out, further dialogs are cancelled, just as for
        // an empty entry.
        SessionFileCommands::SetDialogAnswer(
            [queue, asked](const platform::qt::FileDialogRequest& r) -> std::optional<std::string> {
                asked->push_back(r.title);
                if (queue->empty()) return std::nullopt;
                std::string next = queue->front();
                queue->erase(queue->begin());
                if (next.empty()) return std::nullopt;
                return next;
            });
    }

    // Compiles the text in the current session and runs it as a command of the frame. The
    // assertions end this helper, not the calling test, so a test goes on after a failed command
    // and reports what follows from it as well.
    void Command(const std::string& text) {
        script::KProgram p = F().GetSession().NewProgram();
        ASSERT_TRUE(p.SetSource(text)) << text;
        ASSERT_TRUE(RunCommandProgram(F(), p)) << text;
    }

    // The item of the File menu with the command id; none when the menu lacks it.
    QAction* FileMenuAction(int id) {
        // Walks the top-level menus, with the mnemonic "&" removed from their titles, and compares
        // object names, which hold the command id as a decimal number. Items in submenus are not
        // searched.
        for (QAction* top : F().menuBar()->actions())
            if (top->menu() && top->text().remove('&') == "File")
                for (QAction* a : top->menu()->actions())
                    if (a->objectName() == QString::number(id)) return a;
        return nullptr;
    }

    // Answers the next modal widget, a message box, with its first button and keeps its text.
    static std::unique_ptr<OnNextModal> AnswerNextBox(std::string& told) {
        // The returned object has to stay alive until the box has appeared, and the caller's
        // string must outlive it, since the handler writes through a reference.
        return std::make_unique<OnNextModal>([&told](QWidget* b) {
            auto* message = qobject_cast<QMessageBox*>(b);
            ASSERT_NE(message, nullptr) << b->metaObject()->className();
            told = message->text().toStdString();
            ASSERT_FALSE(message->buttons().isEmpty());
            QTest::mouseClick(message->buttons().front(), Qt::LeftButton);
        });
    }

    // The file loads whole into a new session of that many rows.
    static void ExpectLoads(const fs::path& file, int rows) {
        // Loads into a session apart from the frame's, so the check does not disturb the window
        // under test. The built-in functions are registered first, because the programs in the
        // file refer to them.
        Session again;
        script::RegisterBuiltinFunctions(again);
        const session::DocumentLoadResult loaded = session::LoadSessionDocument(again, file);
        EXPECT_TRUE(loaded.ok) << loaded.error;
        EXPECT_EQ(again.RowCount(), rows);
    }

    // A new session of 4 genes by 3 arrays with a layer that holds a value no default gives.
    void BuildSession() {
        // NewSession comes first and may raise the save prompt if the current session is changed,
        // so a test that calls this twice settles the first session beforehand.
        Files().NewSession();
        Command("CreateSession(4, 3, \"Gene\", \"Array\")");
        Command("MakeCompleteSet('Complete set', 'Tarvex Session')");
        Command("CreateLayer(\"expr\")");
        // Row 2 and column 3 in script terms are indexes 1 and 2 in the data. Later tests look for
        // this 7.5 again.
        Command("SetDataVal(LayerByName(\"expr\"), 2, 3, 7.5)");
    }

    std::unique_ptr<CTarvexOrboApp> app_;
    fs::path folder_;
    // Shared with the installed hook, which may outlast a single AnswerDialogs call. Tests clear
    // it before the step whose dialogs they want to count.
    std::shared_ptr<std::vector<std::string>> asked_ = std::make_shared<std::vector<std::string>>();
};

TEST_F(SessionFilesTest, SavedSessionReopensEqualWithItsWindowsInTheirPlaces) {
    BuildSession();
    Session& s = F().GetSession();
    const KSubsetAccess* complete = Find(s, "Complete set");
    ASSERT_NE(complete, nullptr);
    // The view is registered with its subset before it is opened, as the save finds windows by
    // their subset. Direction true stands for rows and false for columns, so both views can share
    // one kind.
    auto* rows = new TestView(*complete, true);
    complete->AddAnalysisView(TestView::kKind, true, rows);
    rows->Open(F())->setGeometry(10, 20, 300, 200);
    auto* columns = new TestView(*complete, false);
    complete->AddAnalysisView(TestView::kKind, false, columns);
    columns->Open(F())->setGeometry(40, 50, 320, 220);
    // The columns view was opened last and would be in front by itself. Activating the other one
    // makes the final check on the active window mean something.
    F().MdiClient()->setActiveSubWindow(rows->SubWindow());
    const std::string before = Contents(s);
    ASSERT_TRUE(IsSessionModified(s));

    const fs::path file = folder_ / "scripted.tvs";
    AnswerDialogs({file.string()});
    {
        // No answers are given, because no box is expected. The count shows whether one came, and
        // the failure text quotes it.
        ScopedBoxAnswers boxes;
        ASSERT_TRUE(F().RunCommand(ID_SAVE));
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Asked()[0].text : "");
    }
    EXPECT_FALSE(IsSessionModified(s));
    // A save gives the title without the extension, a load gives it with the extension; the check
    // after the reload expects "scripted.tvs". The frame's window title is the same in both cases.
    EXPECT_EQ(Files().Title(), "scripted");
    // The frame names the file as a Load of it does.
    EXPECT_EQ(F().windowTitle(), "Tarvex Orbo - [scripted.tvs]");

    // Closed: a new session asks nothing, since nothing changed since the save.
    {
        ScopedBoxAnswers boxes;
        F().RunCommand(ID_NEW_SESSION);
        EXPECT_EQ(boxes.Count(), 0u);
    }
    EXPECT_TRUE(F().MdiClient()->subWindowList().isEmpty());
    // Zero rows show that the session is a fresh one and not the saved one with its windows
    // closed.
    EXPECT_EQ(F().GetSession().RowCount(), 0);

    AnswerDialogs({file.string()});
    {
        ScopedBoxAnswers boxes;
        ASSERT_TRUE(F().RunCommand(ID_LOAD_SESSION));
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Asked()[0].text : "");
    }
    // Programs may still run in the background after the load, so the contents are compared only
    // once the calculations have ended.
    EXPECT_TRUE(testing_support::WaitForCalculations(F()));
    EXPECT_EQ(Contents(F().GetSession()), before);
    EXPECT_FALSE(IsSessionModified(F().GetSession()));
    EXPECT_EQ(Files().Title(), "scripted.tvs");
    // The subset is looked up again because the earlier pointers belonged to the session that was
    // closed.
    const KSubsetAccess* again = Find(F().GetSession(), "Complete set");
    ASSERT_NE(again, nullptr);
    auto* rowsAgain = dynamic_cast<TestView*>(again->FindAnalysisView(TestView::kKind, true));
    auto* columnsAgain = dynamic_cast<TestView*>(again->FindAnalysisView(TestView::kKind, false));
    ASSERT_NE(rowsAgain, nullptr);
    ASSERT_NE(columnsAgain, nullptr);
    EXPECT_EQ(rowsAgain->SubWindow()->geometry(), QRect(10, 20, 300, 200));
    EXPECT_EQ(columnsAgain->SubWindow()->geometry(), QRect(40, 50, 320, 220));
    EXPECT_EQ(F().MdiClient()->activeSubWindow(), rowsAgain->SubWindow());

    // Save now writes the same path without a dialog.
    asked_->clear();
    // The session knows its path from the load, so the save must not ask for one. The list of
    // asked titles was emptied just before and has to stay empty.
    ASSERT_TRUE(Files().SaveSession());
    EXPECT_TRUE(asked_->empty());
}

// A plot window is written with the window layout and comes back with its kind, profiles and place.
TEST_F(SessionFilesTest, TheFoldChangeViewerExportsIntoTheSubsetsPlotWindowOfTheRows) {
    EXPECT_TRUE(quon::QueryLeafEditors().foldChange) << "the builder's fold-change leaf has its editor";
    EXPECT_TRUE(quon::QueryLeafEditors().foldChangeViewer) << "and the query dialog's page its viewer";
    BuildSession();
    Session& s = F().GetSession();
    const KSubsetAccess* complete = Find(s, "Complete set");
    ASSERT_NE(complete, nullptr);
    // Collects the plot windows among all MDI windows. It is evaluated anew at each use, so it
    // sees windows opened in between.
    const auto plots = [&] {
        std::vector<views::PlotFrame*> out;
        for (QMdiSubWindow* w : F().MdiClient()->subWindowList())
            if (auto* p = frame::PlotInSubWindow(w)) out.push_back(p);
        return out;
    };
    const std::size_t before = plots().size();
    const std::size_t steps = s.UndoStack().size();
    {
        // The viewer is used without being shown. It has two profiles for the layer, and the click
        // on its export button must bring both into one plot window as one undo step.
        views::LfcViewDlg viewer(*complete, "expr", true, s, &F());
        viewer.placementSaving = false;
        ASSERT_EQ(viewer.Profiles().Size(), 2u);
        viewer.findChild<QAbstractButton*>(platform::qt::ControlName(views::LfcViewDlg::kExportId))->click();
    }
    ASSERT_EQ(plots().size(), before + 1);
    views::PlotFrame* plot = plots().back();
    EXPECT_FALSE(plot->IsRows()) << "row fold changes run over the rows";
    EXPECT_EQ(plot->Kind(), views::PlotFrame::kScatter);
    EXPECT_EQ(plot->Profiles().Size(), 2u);
    EXPECT_EQ(s.UndoStack().size(), steps + 1);

    // A second export finds the same window.
    views::LfcViewDlg again(*complete, "expr", true, s, &F());
    again.placementSaving = false;
    again.OnExport();
    EXPECT_EQ(plots().size(), before + 1);
    // Two profiles from the first export and two from the second. The window count stays the same,
    // so the second export found the window of the first.
    EXPECT_EQ(plot->Profiles().Size(), 4u) << "the second viewer's own programs join the first ones";
    // One undo for each export. They take the profiles back, while the plot window itself stays
    // open and can still be asked.
    s.Undo();
    s.Undo();
    EXPECT_TRUE(plot->Profiles().Empty());
}

TEST_F(SessionFilesTest, APlotWindowComesBackWithItsStateAndPlace) {
    BuildSession();
    Session& s = F().GetSession();
    const KSubsetAccess* complete = Find(s, "Complete set");
    ASSERT_NE(complete, nullptr);
    frame::PlotFrame* opened = OpenPlotView(F(), *complete, false);
    ASSERT_NE(opened, nullptr);
    auto* plot = dynamic_cast<views::PlotFrame*>(&opened->View());
    ASSERT_NE(plot, nullptr);
    script::KProgram program = s.NewProgram();
    // The third column of the layer holds the 7.5 that BuildSession put in row 2, which lets the
    // reloaded profile be recognised by its value.
    ASSERT_TRUE(program.SetSource("Column(LayerByName(\"expr\"), 3)"));
    program.Run(ProgressLink());
    ActionList actions;
    // AddProfile only collects its actions; recording them in the session is what makes the change
    // part of the undo history.
    opened->AddProfile(CurveItem(program, 0x00AA0000, false), actions);
    s.RecordAction(std::make_shared<session::ImplicitAction>(std::move(actions)));
    // These two commands change the plot's kind and settings, so that the checks after the reload
    // look at stored state: the bar kind and the y grid.
    plot->OnPlotKind(33058);
    plot->OnCommand(490);
    QMdiSubWindow* sub = nullptr;
    // The plot is nested in a frame inside its MDI window, so the window is found by asking each
    // one for its plot. The geometry is set on that outer window, since it is the one whose place
    // is saved.
    for (QMdiSubWindow* w : F().MdiClient()->subWindowList())
        if (frame::PlotInSubWindow(w) == plot) sub = w;
    ASSERT_NE(sub, nullptr);
    sub->setGeometry(30, 40, 400, 300);

    const fs::path file = folder_ / "plotted.tvs";
    AnswerDialogs({file.string()});
    {
        ScopedBoxAnswers boxes;
        ASSERT_TRUE(F().RunCommand(ID_SAVE));
    }
    {
        ScopedBoxAnswers boxes;
        F().RunCommand(ID_NEW_SESSION);
    }
    EXPECT_TRUE(F().MdiClient()->subWindowList().isEmpty());
    AnswerDialogs({file.string()});
    {
        ScopedBoxAnswers boxes;
        ASSERT_TRUE(F().RunCommand(ID_LOAD_SESSION));
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Asked()[0].text : "");
    }
    // Lets queued events run before the windows are inspected.
    QTest::qWait(10);
    views::PlotFrame* back = nullptr;
    QMdiSubWindow* backSub = nullptr;
    for (QMdiSubWindow* w : F().MdiClient()->subWindowList())
        if (auto* p = frame::PlotInSubWindow(w)) {
            back = p;
            backSub = w;
        }
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(back->IsRows());
    EXPECT_EQ(back->Kind(), views::PlotFrame::kBar);
    EXPECT_TRUE(back->Settings().yGrid);
    ASSERT_EQ(back->Profiles().Size(), 1u);
    // Index 1 is the second row, so the profile's program ran again on the restored layer and read
    // the 7.5 there.
    EXPECT_FLOAT_EQ(back->Profiles().Items().front().GetValue().At(1).value, 7.5f);
    EXPECT_EQ(backSub->geometry(), QRect(30, 40, 400, 300));
    const KSubsetAccess* again = Find(F().GetSession(), "Complete set");
    ASSERT_NE(again, nullptr);
    const auto& views = again->GetViews();
    // The window must also be registered with the reloaded subset. One that is merely open would
    // not be told when the subset changes.
    EXPECT_NE(std::find(views.begin(), views.end(), static_cast<Updateable*>(back)), views.end());
}

// A command the person types after a file was opened is trusted itself; it does not make the file's own
// programs trusted.
TEST_F(SessionFilesTest, ACommandAfterAnOpenedFileLeavesTheFilesProgramsUntrusted) {
    BuildSession();
    Session& session = F().GetSession();
    // Marks the session as coming from a file. The typed command after it must leave that mark,
    // with its file name, as it was.
    script::MarkDocumentOpened(session, "x.tvs");
    Command("1");
    ASSERT_NE(script::TrustOf(session), nullptr);
    EXPECT_FALSE(script::TrustOf(session)->IsTrusted());
    EXPECT_EQ(script::TrustOf(session)->File(), "x.tvs");
}

// Walks the ways out of the save prompt. A new session may replace the old one only after "no", or
// after "yes" with a save that went through; cancelling the prompt or the Save As that follows it
// keeps the session with its 4 rows.
TEST_F(SessionFilesTest, SavePromptAnswersWithACancelledSaveAs) {
    struct Case {
        const char* name;
        int answer;
        std::vector<std::string> dialogs; // the Save As answers
        bool discarded;
        bool saved;
    } cases[] = {
        {"cancel keeps the session", message_box::IdCancel, {}, false, false},
        {"no discards it", message_box::IdNo, {}, true, false},
        {"yes with a cancelled Save As keeps it", message_box::IdYes, {""}, false, false},
        {"yes with a file saves it first", message_box::IdYes, {"prompted.tvs"}, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BuildSession();
        ASSERT_EQ(F().GetSession().RowCount(), 4);
        std::vector<std::string> dialogs;
        // File names become paths in the test's folder, while an empty string stays empty, since
        // that is what cancels the dialog.
        for (const std::string& d : c.dialogs) dialogs.push_back(d.empty() ? d : (folder_ / d).string());
        AnswerDialogs(dialogs);
        // The answer applies to the first box, the prompt itself. The count is checked with "at
        // least" because further boxes may follow it.
        ScopedBoxAnswers boxes({c.answer});
        F().RunCommand(ID_NEW_SESSION);
        ASSERT_GE(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text, "The session has been changed. Do you want to save?");
        EXPECT_EQ(boxes.Asked()[0].caption, "Tarvex Orbo");
        // A fresh session has no rows, so a row count of zero means the old session was discarded.
        EXPECT_EQ(F().GetSession().RowCount() == 0, c.discarded);
        if (!c.dialogs.empty()) {
            EXPECT_EQ(fs::exists(folder_ / "prompted.tvs"), c.saved);
        }
        // The next case starts from a session that asks nothing.
        ScopedBoxAnswers no({}, message_box::IdNo);
        Files().NewSession();
        fs::remove(folder_ / "prompted.tvs");
    }
}

// Closing the frame asks the same question as a new session does. Cancel must make close() return
// false and leave the window visible.
TEST_F(SessionFilesTest, ClosingWithCancelKeepsTheFrameOpen) {
    BuildSession();
    ScopedBoxAnswers boxes({message_box::IdCancel});
    EXPECT_FALSE(F().close());
    EXPECT_TRUE(F().isVisible());
}

// Tries three obstacles in turn: a parent that is a file, a folder standing at the target, and a
// folder without write permission. After each failed save there must be one box, the session must
// still count as changed, and what was on the disk must still be there.
TEST_F(SessionFilesTest, AFailedSaveIsToldAndKeepsTheOldFileAndTheChangedState) {
    BuildSession();
    // A folder that cannot be made (its parent is a file) stops the write, even for root.
    std::ofstream(folder_ / "plain file") << "x";
    AnswerDialogs({(folder_ / "plain file" / "session.tvs").string()});
    {
        ScopedBoxAnswers boxes;
        F().RunCommand(ID_SAVE_AS);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_NE(boxes.Asked()[0].text.find("could not be saved"), std::string::npos) << boxes.Asked()[0].text;
    }
    EXPECT_TRUE(IsSessionModified(F().GetSession()));
    // The old file stays whole when the new one cannot take its place.
    const fs::path file = folder_ / "kept.tvs";
    AnswerDialogs({file.string()});
    ASSERT_TRUE(Files().SaveSessionAs());
    const auto size = fs::file_size(file);
    Command("SetDataVal(LayerByName(\"expr\"), 1, 1, 2.0)");
    // A folder standing where the file goes cannot be replaced: the save fails and it stays.
    const fs::path blocked = folder_ / "blocked.tvs";
    // The inner folder keeps the blocking one from being empty, so it can be neither replaced by a
    // rename nor removed as an empty folder.
    fs::create_directories(blocked / "inside");
    AnswerDialogs({blocked.string()});
    {
        ScopedBoxAnswers boxes;
        EXPECT_FALSE(Files().SaveSessionAs());
        EXPECT_EQ(boxes.Count(), 1u);
    }
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    EXPECT_TRUE(IsSessionModified(F().GetSession()));
    AnswerDialogs({file.string()});
    // A good save between the failures gives the session a path and clears its changed state. The
    // command after it makes the session changed again, so that the next failed save has something
    // to keep.
    ASSERT_TRUE(Files().SaveSessionAs());
    Command("SetDataVal(LayerByName(\"expr\"), 1, 1, 3.0)");
    const auto savedSize = fs::file_size(file);
    (void)size;
    // Probes whether removing the write permission has any effect for this user. Root can write
    // all the same, and then the last part is left out.
    fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
    const bool denied = !std::ofstream(folder_ / "probe");
    fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace);
    if (denied) {
        fs::permissions(folder_, fs::perms::owner_read | fs::perms::owner_exec, fs::perm_options::replace);
        ScopedBoxAnswers boxes;
        EXPECT_FALSE(Files().SaveSession());
        // The permission comes back before the checks, so that a failing one does not leave a
        // folder that TearDown cannot empty.
        fs::permissions(folder_, fs::perms::owner_all, fs::perm_options::replace);
        EXPECT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(fs::file_size(file), savedSize);
        EXPECT_TRUE(IsSessionModified(F().GetSession()));
    }
}

// File > Save As under a file-size limit (ulimit -f): the write error is told as for a full disk, the
// temporary file goes, and the workbench goes on with the session unsaved.
TEST_F(SessionFilesTest, ASaveBeyondTheFileSizeLimitIsToldAndTheWorkbenchGoesOn) {
    Files().NewSession();
    // A layer of 20,000 values, far beyond the limit below.
    Command("CreateSession(400, 50, \"Gene\", \"Array\")");
    Command("MakeCompleteSet('Complete set', 'Tarvex Session')");
    Command("CreateLayer(\"expr\")");
    const fs::path file = folder_ / "limited.tvs";
    QAction* saveAs = FileMenuAction(ID_SAVE_AS);
    ASSERT_NE(saveAs, nullptr);
    ASSERT_TRUE(saveAs->isEnabled());

    std::string told;
    std::unique_ptr<OnNextModal> box;
    // Two modal windows follow each other: the file dialog, then the warning. The handler for the
    // warning is armed inside the first one, before the dialog is accepted, because the save
    // starts as soon as the dialog returns.
    OnNextModal dialog([&](QWidget* w) {
        box = AnswerNextBox(told);
        testing_support::AcceptFileDialog(w, QString::fromStdString(file.string()));
    });
    rlimit unlimited{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
    rlimit limited = unlimited;
    // 64 KiB is 65,536 bytes, too little for the text of 20,000 values. Only the soft limit is
    // lowered, so the process may raise it again. Going over the limit also raises SIGXFSZ, which
    // ends a process that does not ignore it; the EFBIG text can be told only where the signal is
    // ignored.
    limited.rlim_cur = 64 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    saveAs->trigger();
    // Restored before any check, since the limit holds for the whole process and would hit files
    // that later tests write.
    setrlimit(RLIMIT_FSIZE, &unlimited);

    ASSERT_TRUE(dialog.Seen());
    ASSERT_TRUE(box && box->Seen());
    EXPECT_NE(told.find("could not be saved"), std::string::npos) << told;
    EXPECT_NE(told.find(std::strerror(EFBIG)), std::string::npos) << told;
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(folder_))
        left.push_back(e.path().filename().string());
    // The folder must be empty: neither a partial target nor a temporary file may remain.
    EXPECT_EQ(left, std::vector<std::string>{}) << "the temporary file stays";
    EXPECT_TRUE(IsSessionModified(F().GetSession()));

    // The failed Save As left the session without a file; without the limit the same command saves it.
    ScopedBoxAnswers none;
    AnswerDialogs({file.string()});
    // The same session is saved again to the same path, which shows that the failure left nothing
    // behind that blocks a later save.
    ASSERT_TRUE(Files().SaveSessionAs());
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_FALSE(IsSessionModified(F().GetSession()));
    ExpectLoads(file, 400);
}

// File > Save Session As at a link to a pipe, answered in the file dialog and its replace question: the
// save is refused with a text that names the link and the pipe, the pipe stays a pipe, nothing appears
// beside it, and the session stays unsaved. A link to a regular file is saved through and stays a link.
TEST_F(SessionFilesTest, SaveAsAtALinkToAPipeIsRefusedAndLeavesThePipe) {
    BuildSession();
    const fs::path pipe = folder_ / "pipe";
    // Opening a pipe for writing waits for a reader, so a save that simply opened the link would
    // hang here. The refusal has to come before the pipe is opened.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    const fs::path link = folder_ / "results.tvs";
    // The link text is relative and is resolved against the link's own folder. The message checked
    // below names the full path of the pipe instead.
    fs::create_symlink("pipe", link);
    QAction* saveAs = FileMenuAction(ID_SAVE_AS);
    ASSERT_NE(saveAs, nullptr);
    ASSERT_TRUE(saveAs->isEnabled());
    // The file dialog, then its question whether to replace what exists, then the program's warning.
    const auto isBox = [](QWidget* w) { return qobject_cast<QMessageBox*>(w) != nullptr; };
    std::string replace, told;
    testing_support::Walk walk;
    // Three windows come in a fixed order. The two message boxes satisfy the same test, so it is
    // their place in the walk that tells the question from the warning.
    walk.Then(
            "the file dialog", [](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; },
            [&](QWidget* w) { testing_support::AcceptFileDialog(w, QString::fromStdString(link.string())); })
        .Then("the question whether to replace it", isBox,
              [&](QWidget* w) {
                  auto* box = static_cast<QMessageBox*>(w);
                  replace = box->text().toStdString();
                  QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
              })
        .Then("the warning", isBox, [&](QWidget* w) {
            auto* box = static_cast<QMessageBox*>(w);
            told = box->text().toStdString();
            QTest::mouseClick(box->buttons().front(), Qt::LeftButton);
        });
    // Started before the command, because trigger does not return until all three windows have
    // been answered.
    walk.Start();
    saveAs->trigger();
    ASSERT_TRUE(walk.Done()) << "waiting for " << walk.Waiting();
    EXPECT_NE(replace.find("results.tvs"), std::string::npos) << replace;
    EXPECT_EQ(told, "The session could not be saved to " + link.string() + ": Unable to save \"" +
                        link.string() + "\": it is a link to \"" + pipe.string() +
                        "\", which is not a regular file.");
    // The pipe is checked by its type, not by mere existence: a save that renamed a finished file
    // over it would leave a regular file under the same name.
    EXPECT_EQ(fs::status(pipe).type(), fs::file_type::fifo);
    EXPECT_TRUE(fs::is_symlink(link));
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder_))
        names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"pipe", "results.tvs"}));
    EXPECT_TRUE(IsSessionModified(F().GetSession()));

    // A regular file takes the pipe's name while the link is left alone. The same Save As must now
    // write through the link, so the session is loaded from the target and not from the link.
    fs::remove(pipe);
    std::ofstream(folder_ / "pipe") << "old";
    ScopedBoxAnswers none;
    AnswerDialogs({link.string()});
    ASSERT_TRUE(Files().SaveSessionAs());
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_TRUE(fs::is_symlink(link));
    ExpectLoads(folder_ / "pipe", 4);
}

TEST_F(SessionFilesTest, DamageAfterTheSessionIsToldAndTheSessionStaysChanged) {
    BuildSession();
    const fs::path file = folder_ / "damaged layout.tvs";
    AnswerDialogs({file.string()});
    ASSERT_TRUE(Files().SaveSessionAs());
    // Cut the file inside its window layout: the session's own sections are whole.
    std::string text;
    {
        std::ifstream in(file, std::ios::binary);
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const auto at = text.find("<MdiWindows");
    ASSERT_NE(at, std::string::npos);
    // Keeps everything before the window layout and ends the file in the middle of an attribute,
    // so that the layout cannot be parsed while the session's own part stays complete.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << text.substr(0, at) << "<MdiWindows Maximized=\"0\"><Subset Name=";
    ScopedBoxAnswers boxes({}, message_box::IdNo);
    // The load counts as successful although part of the file could not be read. One box tells of
    // it, and the session counts as changed, since it no longer equals its file.
    ASSERT_TRUE(Files().LoadSessionFile(file));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(F().GetSession().RowCount(), 4);
    EXPECT_TRUE(IsSessionModified(F().GetSession()));
    // Put away without saving, the file's damage goes with it: the new session has nothing to save.
    Files().NewSession();
    // The second box is the prompt raised because of that changed state. It is answered with "no",
    // and the new session must start unchanged.
    ASSERT_EQ(boxes.Count(), 2u) << "the save prompt";
    EXPECT_EQ(F().GetSession().RowCount(), 0);
    EXPECT_FALSE(IsSessionModified(F().GetSession()));
}

// The two names take different roads: one is read as a session, the other as a comparison file.
// Both must end in one box and an empty, unchanged session, although a session with data was open
// before the first.
TEST_F(SessionFilesTest, AFileThatIsNoSessionIsToldAndLeavesAnEmptySession) {
    BuildSession();
    for (const char* name : {"notes.tvs", "compare.cpr"}) {
        SCOPED_TRACE(name);
        std::ofstream(folder_ / name) << "not a session";
        ScopedBoxAnswers boxes({}, message_box::IdNo);
        EXPECT_FALSE(Files().LoadSessionFile(folder_ / name));
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(F().GetSession().RowCount(), 0);
        EXPECT_FALSE(IsSessionModified(F().GetSession()));
    }
}

TEST_F(SessionFilesTest, TemplateRoundTripAddsTheProgramsToAnotherSession) {
    BuildSession();
    // Still building the session: no template yet, and no dialog.
    asked_->clear();
    {
        ScopedBoxAnswers boxes;
        F().RunCommand(ID_EXPORT_TEMPLATE);
        ASSERT_EQ(boxes.Count(), 1u);
        // The system's text, then the way on.
        EXPECT_EQ(boxes.Asked()[0].text.rfind("You cannot store a template in initialization faze.\n", 0), 0u);
        EXPECT_NE(boxes.Asked()[0].text.find("Edit > Set Calculation Mode"), std::string::npos);
        EXPECT_TRUE(asked_->empty());
    }
    // Leaving the initialisation phase is what allows a template to be stored.
    F().GetSession().EndInitialisationPhase();
    F().GetSession().SetRecalcMode(0);
    {
        ActionList actions;
        session_script::Declare(F().GetSession(), script::GetType<int>(), "count", actions);
    }
    // The expression gives 42. That the same value turns up in the second session shows that the
    // program was carried over and ran there.
    Command("count = 41 + 1");
    const fs::path file = folder_ / "doubling.tpl";
    AnswerDialogs({file.string()});
    {
        ScopedBoxAnswers boxes;
        F().RunCommand(ID_EXPORT_TEMPLATE);
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Asked()[0].text : "");
    }
    ASSERT_TRUE(fs::exists(file));

    // Another session, of other sizes.
    {
        ScopedBoxAnswers no({}, message_box::IdNo);
        Files().NewSession();
    }
    // Different sizes from the session the template came from, so that the check on 6 rows proves
    // the template kept the target's own table.
    Command("CreateSession(6, 2, \"Gene\", \"Array\")");
    Command("MakeCompleteSet('Complete set', 'Tarvex Session')");
    AnswerDialogs({file.string()});
    {
        ScopedBoxAnswers boxes({}, message_box::IdYes);
        F().RunCommand(ID_APPLY_TEMPLATE);
        // The template's programs are computed in the background.
        EXPECT_TRUE(testing_support::WaitForCalculations(F()));
        // Any box during the apply is a failure, reported with its text.
        for (const auto& b : boxes.Asked()) ADD_FAILURE() << b.text;
    }
    Session& s = F().GetSession();
    // Applying the template has also taken the new session out of its initialisation phase, which
    // it was still in when the command was given.
    EXPECT_FALSE(s.IsInitialisationPhase());
    EXPECT_NE(session_script::Fingerprint(s).find("count:42"), std::string::npos) << session_script::Fingerprint(s);
    EXPECT_EQ(s.RowCount(), 6);
    EXPECT_FALSE(Files().Resetting());
}

// A template whose steps work on a layer the session lacks: the person is told which, and the session is
// as it was (its calculation mode, its programs and what the status bar said).
TEST_F(SessionFilesTest, AFailedTemplateApplyTellsTheMissingLayerAndChangesNothing) {
    BuildSession();
    F().GetSession().EndInitialisationPhase();
    F().GetSession().SetRecalcMode(0);
    {
        // As a layer dialog declares its new layer before the command that fills it.
        ActionList actions;
        // Declares the layer as a variable before any command fills it. The template has no step
        // that creates it and must list it as something the session has to bring along.
        session_script::Declare(F().GetSession(), script::GetType<session::KLayerAccess>(), "Layer_2", actions);
    }
    Command("SetDataVal('Layer_2', 1, 1, 2.5)");
    const fs::path file = folder_ / "zt.tpl";
    AnswerDialogs({file.string()});
    F().RunCommand(ID_EXPORT_TEMPLATE);
    // The layer is the data that the template's steps start from: a session must have it.
    std::ifstream in(file, std::ios::binary);
    const std::string text(std::istreambuf_iterator<char>(in), {});
    // The Root mark shows the layer written as data the steps start from. The target session below
    // has no such layer, which makes the apply fail.
    ASSERT_NE(text.find("<Layer Name=\"Layer_2\" Root=\"1\"/>"), std::string::npos) << text;

    {
        ScopedBoxAnswers no({}, message_box::IdNo);
        Files().NewSession();
    }
    Command("CreateSession(3, 2, \"Gene\", \"Array\")");
    Session& s = F().GetSession();
    ASSERT_TRUE(s.IsInitialisationPhase());
    // The state is noted before the failed apply, and the status pane is given a known text, so
    // that the comparison afterwards finds any part that was not put back.
    const std::size_t programs = s.ProgramCount();
    const int mode = s.GetRecalcMode();
    F().SetPaneText(0, "Ready");
    AnswerDialogs({file.string()});
    {
        ScopedBoxAnswers boxes;
        F().RunCommand(ID_APPLY_TEMPLATE);
        ASSERT_EQ(boxes.Count(), 1u);
        const std::string told = boxes.Asked()[0].text;
        EXPECT_NE(told.find("Unknown variable 'Layer_2' encountered during loading."), std::string::npos) << told;
        EXPECT_NE(told.find("the layer 'Layer_2', which this session lacks"), std::string::npos) << told;
    }
    EXPECT_TRUE(s.IsInitialisationPhase());
    EXPECT_EQ(s.GetRecalcMode(), mode);
    EXPECT_EQ(s.ProgramCount(), programs);
    EXPECT_EQ(F().PaneText(0).toStdString(), "Ready");
    // A lookup that fails must not leave the missing layer behind as a newly made variable.
    EXPECT_EQ(s.FindVariable("Layer_2"), nullptr);
}

// The file dialogs open where the person was last: in the folder of the session saved or opened, then in
// that of the last file chosen, not in the program's working folder.
TEST_F(SessionFilesTest, TheFileDialogsOpenWhereThePersonWasLast) {
    BuildSession();
    F().GetSession().EndInitialisationPhase();
    const fs::path sessions = folder_ / "sessions";
    const fs::path templates = folder_ / "templates";
    fs::create_directories(sessions);
    fs::create_directories(templates);
    AnswerDialogs({(sessions / "lab.tvs").string()});
    ASSERT_TRUE(F().RunCommand(ID_SAVE));
    ASSERT_TRUE(fs::exists(sessions / "lab.tvs"));
    // From here on the real dialogs open, since the folder they start in is the thing under test.
    SessionFileCommands::SetDialogAnswer({});
    // Each real dialog in turn: the folder it opens in, then the answer (a name chosen, or cancel).
    const auto opensIn = [this](int command, const fs::path& answer) {
        std::string folder;
        OnNextModal dialog([&](QWidget* w) {
            auto* files = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(files, nullptr);
            // Canonical on both sides of the comparison, so that links in the path of the test
            // folder do not matter.
            folder = QDir(files->directory().absolutePath()).canonicalPath().toStdString();
            if (answer.empty()) static_cast<QDialog*>(files)->reject();
            else testing_support::AcceptFileDialog(files, QString::fromStdString(answer.string()));
        });
        ScopedBoxAnswers boxes({}, message_box::IdNo);
        F().RunCommand(command);
        EXPECT_TRUE(dialog.Seen()) << command;
        EXPECT_TRUE(testing_support::WaitForCalculations(F()));
        return folder;
    };
    EXPECT_EQ(opensIn(ID_LOAD_SESSION, sessions / "lab.tvs"), fs::canonical(sessions).string());
    F().GetSession().EndInitialisationPhase();
    // The template dialog still opens in the folder of the session just loaded. Choosing a name in
    // the other folder moves the remembered place, so the next two dialogs open there; cancelling
    // the first of them does not change it.
    EXPECT_EQ(opensIn(ID_EXPORT_TEMPLATE, templates / "lab.tpl"), fs::canonical(sessions).string());
    ASSERT_TRUE(fs::exists(templates / "lab.tpl"));
    EXPECT_EQ(opensIn(ID_APPLY_TEMPLATE, {}), fs::canonical(templates).string());
    EXPECT_EQ(opensIn(ID_EXPORT_SCRIPT, {}), fs::canonical(templates).string());
}

} // namespace
} // namespace frame

namespace frame {
namespace {

// Joins the parts as they are, without escaping, so a text with markup characters has to be valid
// XML already. The description element is left out when it is empty.
std::string Script(const std::string& text, const std::string& windows, const std::string& description = "") {
    std::string s = "<Script IsClassic=\"1\">" + text + "<Windows>" + windows + "</Windows>";
    if (!description.empty()) s += "<Description>" + description + "</Description>";
    return s + "</Script>";
}

// Describes how a script is attached to one window kind: a key that is pressed with Control, a
// button and a menu item. An empty button or menu is written as not present, and tests that want
// no key pass 0 as its code.
std::string WindowOf(int kind, unsigned key, const std::string& button, const std::string& menu) {
    std::string s = "<Window Id=\"" + std::to_string(kind) + "\"><Key Code=\"" + std::to_string(key) +
                    "\" Shift=\"0\" Control=\"1\" Alt=\"0\"/>";
    s += button.empty() ? "<Button Present=\"0\"/>" : "<Button Present=\"1\" File=\"" + button + "\"/>";
    s += menu.empty() ? "<Menu Present=\"0\"/>"
                      : "<Menu Present=\"1\" Name=\"" + menu + "\" InsertBefore=\"\"/>";
    return s + "</Window>";
}

std::string Window0(unsigned key, const std::string& button, const std::string& menu) {
    return WindowOf(0, key, button, menu);
}

void WriteModule(const fs::path& file, const std::vector<std::string>& scripts) {
    std::ofstream out(file, std::ios::binary);
    out << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Module><CustomFunctions/><Scripts>";
    for (const std::string& s : scripts) out << s;
    out << "</Scripts></Module>";
}

// Searches depth first and compares only items that do not open a submenu. Returns null for a null
// menu, so it can be called on a set that has no menu yet.
QAction* ActionNamed(QWidget* menu, const QString& name) {
    if (!menu) return nullptr;
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu()) {
            if (QAction* found = ActionNamed(sub, name)) return found;
        } else if (a->objectName() == name) {
            return a;
        }
    }
    return nullptr;
}

KToolBarSet& DataMatrixSet() {
    const ToolBarKind* kind = ToolBarKindRegistry::Instance().Find(0);
    EXPECT_TRUE(kind && kind->set);
    return *kind->set;
}

TEST_F(SessionFilesTest, ModuleScriptsGetKeysButtonsAndMenuItemsAndRunAsCommands) {
    const fs::path script = folder_ / "make.tqs";
    std::ofstream(script) << "CreateSession(2, 5, \"Gene\", \"Array\");\n";
    const fs::path picture = folder_ / "button.tif";
    // Plain text under a picture's name makes the button fail. The module must still load, with
    // one box, and the key and menu item of the same window must still work.
    std::ofstream(picture) << "picture";
    ExtensionModules& ext = F().Extensions();
    const int first = ext.NextCommandId();
    WriteModule(folder_ / "tools.MOD",
                {Script(script.string(), Window0('K', picture.string(), "Tools\\Make a session"), "two\nlines"),
                 Script("nothing", "")});
    // The picture is no TIFF: its box is answered, and the rest of the window is attached.
    ScopedBoxAnswers boxes;
    ASSERT_TRUE(ext.LoadModule(folder_ / "tools.MOD", true));
    EXPECT_EQ(boxes.Count(), 1u);
    // Consecutive ids, also for a script that attaches nothing; descriptions with CR LF.
    ASSERT_EQ(ext.NextCommandId(), first + 2);
    EXPECT_EQ(ext.Scripts().at(first).description, "two\r\nlines");
    EXPECT_TRUE(ext.Scripts().count(first + 1));
    // The arguments are in the order of the module's attributes: no Shift, Control, no Alt.
    EXPECT_EQ(DataMatrixSet().TranslateKey('K', false, true, false), first);
    EXPECT_GT(first, 0);
    // Zero is what TranslateKey returns for a key without a binding, so it cannot serve as an id.
    // The upper bound keeps script ids clear of the toolbar toggles.
    EXPECT_LT(first + 1, static_cast<int>(ID_TOOLBAR_TOGGLE_FIRST));
    QAction* item = ActionNamed(DataMatrixSet().Menu(), QString::number(first));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Make a session");

    Files().NewSession();
    // Triggering the menu item runs the script file; 2 rows and 5 columns are the sizes it asks
    // for.
    item->trigger();
    EXPECT_TRUE(testing_support::WaitForCalculations(F()));
    EXPECT_EQ(F().GetSession().RowCount(), 2);
    EXPECT_EQ(F().GetSession().ColumnCount(), 5);
}

KToolBarSet& SetOf(int kind) {
    const ToolBarKind* k = ToolBarKindRegistry::Instance().Find(kind);
    EXPECT_TRUE(k && k->set);
    return *k->set;
}

// The other window kinds bring their menus with their windows, after the modules were loaded.
TEST_F(SessionFilesTest, MenuItemsForKindsWithoutAMenuYetAreKeptUntilTheirMenuComes) {
    const fs::path script = folder_ / "make.tqs";
    std::ofstream(script) << "CreateSession(3, 2, \"Gene\", \"Array\");\n";
    ExtensionModules& ext = F().Extensions();
    const int first = ext.NextCommandId();
    // A kind whose window has not come yet: the script editor's set, as it is before its menu is made.
    KToolBarSet& later = SetOf(5);
    // Gives the set its own menu back however the test ends. It is declared before the local menu
    // bar and so runs after that one is destroyed, which keeps the shared set from being left with
    // a menu that no longer exists.
    struct MenuBack {
        KToolBarSet& set;
        QMenuBar* own;
        ~MenuBack() { set.SetMenu(own); }
    } back{later, later.Menu()};
    later.SetMenu(nullptr);
    // Items may already be waiting from the program's own start, so the counts are compared with
    // these and not with zero.
    const std::size_t keptBefore = later.PendingMenuItems(), plotsBefore = SetOf(4).PendingMenuItems();
    WriteModule(folder_ / "kinds.MOD",
                {Script(script.string(), WindowOf(5, 'M', "", "Tools\\Make") + WindowOf(4, 0, "", "Tools\\Make")),
                 // Its kept item goes with the script when a later window of the script fails.
                 Script("b.tqs", WindowOf(5, 0, "", "Tools\\Gone") + Window0(0, "", "File"))});
    // The second script fails, so the load reports failure, but the first script was complete and
    // stays. Hence one id is used up, not two, and one item waits, not two.
    EXPECT_FALSE(ext.LoadModule(folder_ / "kinds.MOD", true));
    ASSERT_EQ(ext.NextCommandId(), first + 1);
    EXPECT_EQ(later.PendingMenuItems(), keptBefore + 1);
    // The plot windows' menu exists with the frame: the item is in it at once, under its path.
    EXPECT_EQ(SetOf(4).PendingMenuItems(), plotsBefore);
    ASSERT_NE(SetOf(4).Menu(), nullptr);
    QAction* plotItem = ActionNamed(SetOf(4).Menu(), QString::number(first));
    ASSERT_NE(plotItem, nullptr);
    EXPECT_EQ(plotItem->text(), "Make");
    // A key needs no menu, so it works at once, while the menu item of the same script is still
    // waiting.
    EXPECT_EQ(later.TranslateKey('M', false, true, false), first);

    // The kind's window gives the set its menu: the item is in it, marked, and runs the script.
    QMenuBar menu;
    menu.addMenu("&Window")->addMenu("Views");
    // Giving the set a menu is the moment at which waiting items are inserted; afterwards none is
    // left waiting. The failed script's item must not appear, although it had been kept for a
    // while.
    later.Create(&F(), &menu);
    EXPECT_EQ(later.PendingMenuItems(), 0u);
    QAction* item = ActionNamed(&menu, QString::number(first));
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->text(), "Make");
    EXPECT_FALSE(item->icon().isNull());
    EXPECT_EQ(ActionNamed(&menu, QString::number(first + 1)), nullptr);
    // A second window of the kind shares the menu: nothing is inserted twice.
    later.Create(&F(), &menu);
    // Counts the entries below "Tools" after the second Create. One entry means that the shared
    // menu was not filled twice.
    int count = 0;
    for (QAction* a : menu.actions())
        if (QMenu* sub = a->menu(); sub && a->text() == "Tools") count = static_cast<int>(sub->actions().size());
    EXPECT_EQ(count, 1);
    Files().NewSession();
    item->trigger();
    EXPECT_TRUE(testing_support::WaitForCalculations(F()));
    EXPECT_EQ(F().GetSession().RowCount(), 3);

    // Once the menu has the item, a second item of the same path is refused as on the data matrix's menu.
    WriteModule(folder_ / "same.EXT", {Script("d.tqs", WindowOf(5, 0, "", "Tools\\Make"))});
    EXPECT_FALSE(ext.LoadModule(folder_ / "same.EXT", false));
    later.Create(&F(), nullptr);
}

// Each script is attached as a whole or not at all. Key B belongs to a script whose menu path is
// taken, so the key must be free again, while key A of the script before it stays. The freed id
// goes to the next module's script, which must come without the old key.
TEST_F(SessionFilesTest, AModuleThatFailsPartWayTakesBackTheBindingsOfItsScript) {
    ExtensionModules& ext = F().Extensions();
    const int first = ext.NextCommandId();
    // The second script's menu path is the first one's: the module ends there.
    WriteModule(folder_ / "a.EXT", {Script("one.tqs", Window0('A', "", "Tools\\Same")),
                                    Script("two.tqs", Window0('B', "", "Tools\\Same"))});
    EXPECT_FALSE(ext.LoadModule(folder_ / "a.EXT", false));
    EXPECT_EQ(ext.NextCommandId(), first + 1);
    EXPECT_EQ(DataMatrixSet().TranslateKey('A', false, true, false), first);
    EXPECT_EQ(DataMatrixSet().TranslateKey('B', false, true, false), 0);
    // The next script takes the free id without inheriting anything.
    WriteModule(folder_ / "b.EXT", {Script("three.tqs", Window0(0, "", ""))});
    ASSERT_TRUE(ext.LoadModule(folder_ / "b.EXT", false));
    EXPECT_EQ(ext.Scripts().at(first + 1).script, "three.tqs");
    EXPECT_EQ(DataMatrixSet().TranslateKey('B', false, true, false), 0);
}

TEST_F(SessionFilesTest, ScriptsBeyondTheirRangeAreRefusedNotGivenToolbarToggleIds) {
    ExtensionModules& ext = F().Extensions();
    // The range holds last - first + 1 scripts, so this makes exactly one too many. All that fit
    // stay loaded, and the surplus one is refused instead of running on into the toolbar ids.
    std::vector<std::string> many(kUserScriptLast - kUserScriptFirst + 2, Script("s.tqs", ""));
    WriteModule(folder_ / "many.EXT", many);
    EXPECT_FALSE(ext.LoadModule(folder_ / "many.EXT", false));
    EXPECT_TRUE(F().PaneText(0).contains("at most 100 scripts")) << F().PaneText(0).toStdString();
    EXPECT_EQ(ext.Scripts().size(), static_cast<std::size_t>(kUserScriptLast - kUserScriptFirst + 1));
    EXPECT_EQ(ext.Scripts().rbegin()->first, kUserScriptLast);
    EXPECT_LT(kUserScriptLast, static_cast<int>(ID_TOOLBAR_TOGGLE_FIRST));
}

TEST_F(SessionFilesTest, TheStartupScriptRunsInTheBackgroundAndEndsBeforeTheSession) {
    Files().NewSession();
    // Saved in ISO-8859-1, it reads as any script file does.
    std::ofstream(folder_ / "StartScript.TQS")
        << "CreateSession(3, 4, \"Gene\", \"Array\");\r\nRowAddField(\"Ma\xDF \xB5m\");\r\n";
    ExtensionModules& ext = F().Extensions();
    // The script runs on its own thread. Joining it before the checks is needed, because the
    // session belongs to the running script until then.
    ASSERT_TRUE(ext.StartStartupScript(folder_));
    ext.JoinStartupScript();
    EXPECT_FALSE(ext.StartupScriptRunning());
    EXPECT_FALSE(F().GetSession().IsRunning());
    EXPECT_EQ(F().GetSession().RowCount(), 3);
    // The bytes DF and B5 of the file are the two-byte sequences C3 9F and C2 B5 in UTF-8. Result
    // 0 is the index of the first field, so the name was converted on reading and found.
    EXPECT_EQ(F().GetSession().GetTableInfoConst(true)->FindField("Ma\xC3\x9F \xC2\xB5m"), 0);
    // A failing one tells nobody and leaves the session free.
    std::ofstream(folder_ / "StartScript.TQS", std::ios::trunc) << "NoSuchFunction(1);\n";
    ScopedBoxAnswers boxes;
    ext.StartStartupScript(folder_);
    ext.JoinStartupScript();
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_FALSE(F().GetSession().IsRunning());
    EXPECT_FALSE(ext.StartStartupScript(folder_ / "missing"));
}

TEST(ExtraFunctions, ReplacedOnlyWhenWrittenBeforeSeptember2004) {
    // The cases of 2005 have months before September, so comparing the month without the year
    // would give the wrong answer for them.
    EXPECT_TRUE(ExtraFunctionsOutdated(2004, 8));
    EXPECT_FALSE(ExtraFunctionsOutdated(2004, 10));
    EXPECT_FALSE(ExtraFunctionsOutdated(2005, 3));
    EXPECT_FALSE(ExtraFunctionsOutdated(2005, 8));
}

} // namespace
} // namespace frame

namespace frame {
namespace {

// Reads in binary, so line ends stay as written. A file that cannot be opened gives an empty
// string, which the comparisons then report.
std::string ReadAll(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The variables of the session with their contents, without the programs that made them.
std::string Variables(Session& s) {
    // Cuts at the first "current ", where the part about programs begins. If that mark is absent,
    // find gives npos and the whole text is kept.
    const std::string all = Contents(s);
    return all.substr(0, all.find("current "));
}

// File > Save while another process is saving the same file: the person is told, nothing of either save
// is lost, and the session stays changed until a later Save writes it.
TEST_F(SessionFilesTest, ASaveWhileAnotherProcessSavesTheSameFileIsToldAndTheSessionStaysChanged) {
    BuildSession();
    const fs::path file = folder_ / "shared.tvs";
    AnswerDialogs({file.string()});
    ASSERT_TRUE(Files().SaveSessionAs());
    Command("SetDataVal(LayerByName(\"expr\"), 1, 1, 3.0)");
    QProcess other;
    // Starts this same test executable with an option that leads it to RunTestHeldSave. That
    // process opens a save of the file and holds it until told to commit.
    other.start(QCoreApplication::applicationFilePath(), {kTestHeldSaveOption, QString::fromStdString(file.string())});
    ASSERT_TRUE(other.waitForStarted());
    ASSERT_TRUE(other.waitForReadyRead(30000));
    // Waiting for this line is what makes the order certain: the other save is open before the one
    // under test begins.
    ASSERT_EQ(other.readLine().trimmed().toStdString(), "saving");

    QAction* save = FileMenuAction(ID_SAVE);
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(save->isEnabled());
    std::string told;
    const std::unique_ptr<OnNextModal> box = AnswerNextBox(told);
    save->trigger();
    ASSERT_TRUE(box->Seen());
    EXPECT_NE(told.find("could not be saved"), std::string::npos) << told;
    EXPECT_NE(told.find("Another save of \"" + file.string() + "\" is under way."), std::string::npos) << told;
    EXPECT_TRUE(IsSessionModified(F().GetSession()));

    // The other save commits only after the refused one. The file must then hold the other text in
    // full, which shows that the refused save wrote nothing to it.
    other.write("commit\n");
    ASSERT_TRUE(other.waitForFinished(30000));
    EXPECT_EQ(other.exitCode(), 0);
    EXPECT_EQ(ReadAll(file), kHeldSaveText);

    ScopedBoxAnswers none;
    // With the other save finished the same command goes through. Its changes were still marked as
    // unsaved and are written now.
    ASSERT_TRUE(Files().SaveSession());
    EXPECT_EQ(none.Count(), 0u);
    EXPECT_FALSE(IsSessionModified(F().GetSession()));
    ExpectLoads(file, 4);
}

// A session opened through a link (s.tvs -> real/data.tvs) and saved: the file the link names holds the
// change, the link stays a link, and nothing else lands in either folder.
TEST_F(SessionFilesTest, ASaveThroughALinkWritesTheFileTheLinkNames) {
    BuildSession();
    fs::create_directory(folder_ / "real");
    const fs::path real = folder_ / "real" / "data.tvs", link = folder_ / "s.tvs";
    AnswerDialogs({real.string()});
    ASSERT_TRUE(Files().SaveSessionAs());
    // A relative target, which is compared word for word after the save. Replacing the link with a
    // file, or rewriting it with a full path, would both be noticed.
    fs::create_symlink("real/data.tvs", link);
    AnswerDialogs({link.string()});
    {
        ScopedBoxAnswers boxes;
        ASSERT_TRUE(F().RunCommand(ID_LOAD_SESSION));
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Asked()[0].text : "");
    }
    ASSERT_TRUE(testing_support::WaitForCalculations(F()));
    Command("SetDataVal(LayerByName(\"expr\"), 1, 1, 3.25)");
    {
        ScopedBoxAnswers boxes;
        ASSERT_TRUE(F().RunCommand(ID_SAVE));
        EXPECT_EQ(boxes.Count(), 0u) << (boxes.Count() ? boxes.Asked()[0].text : "");
    }
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(fs::read_symlink(link), fs::path("real/data.tvs"));
    EXPECT_NE(ReadAll(real).find("3.25)"), std::string::npos) << "the file the link names holds the change";
    // The link and the folder "real" make two entries, and the data file alone makes one in the
    // other. A temporary file left in either place would raise a count.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_), {}), 2);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_ / "real"), {}), 1);
    ExpectLoads(link, 4);
}

// Every kind of file the program writes, written over an older one beside the person's own copies of it
// (and files that only look like the program's temporary files): the copies stay as they were, and what a
// save of the same file left when it was killed in its last moments (a whole copy under the temporary
// file's name) goes.
TEST_F(SessionFilesTest, EveryKindOfFileSavedBesideThePersonsCopiesLeavesThemAlone) {
    BuildSession();
    struct Case {
        const char* kind;
        fs::path target;
        std::function<bool()> save;
    };
    const fs::path config = platform::ConfigFolder();
    // Each case pairs a target with the call that writes it. Two go through the frame's dialogs,
    // the others call the writing function directly. The toolbar file is the one case outside the
    // test folder, so it is written next to the program's real settings.
    const Case cases[] = {
        {"session", folder_ / "session.tvs",
         [&] {
             AnswerDialogs({(folder_ / "session.tvs").string()});
             return Files().SaveSessionAs();
         }},
        {"report", folder_ / "report.html",
         [&] {
             AnswerDialogs({(folder_ / "report.html").string()});
             F().RunCommand(ID_EXPORT_REPORT);
             return true;
         }},
        {"toolbar file", config / "toolbar.cnf",
         [&] {
             F().SaveToolbarConfig();
             return true;
         }},
        {"stored query", folder_ / "Mine.QRY",
         [&] {
             StoredQueries(folder_).Save("Mine", nullptr);
             return true;
         }},
        {"definitions", folder_ / import::kCustomFormatsFile,
         [&] {
             return import::WriteDefinitionFile(
                 folder_, import::kCustomFormatsFile, [](XmlWriter& w) { XmlWriteNode node(w, "Formats"); },
                 nullptr);
         }},
        {"design", folder_ / "design.XPS",
         [&] {
             return import::WriteExperimentFile(folder_ / "design.XPS", import::ExperimentDesign(), nullptr);
         }},
        {"classifier", folder_ / "genes.CLS",
         [&] { return SaveClassifier(KnnClassifier(true), folder_ / "genes.CLS"); }},
        {"palettes", folder_ / "palettes.qxd", [&] { return session::PaletteContainer().SaveFile(folder_); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        const fs::path folder = c.target.parent_path();
        const std::string name = c.target.filename().string();
        // The last two resemble temporary names without having their exact form: one has a
        // random-looking ending, the other has the full pattern with ".bak" after it. A cleanup
        // that matched too loosely would delete them.
        const std::vector<std::string> copies = {name + ".backup", name + ".2024Q4", name + ".bak", name + ".k1LL3d",
                                                 "." + name + ".Ab12Cd.tarvex-saving.bak"};
        std::ofstream(c.target, std::ios::binary) << "the older file";
        for (const std::string& copy : copies)
            std::ofstream(folder / copy, std::ios::binary) << "the person's copy";
        // The listing is taken before the leftover is created. Equality at the end therefore
        // demands that the leftover is gone, that the copies are all there and that nothing new
        // has appeared.
        std::set<std::string> before;
        for (const fs::directory_entry& e : fs::directory_iterator(folder))
            before.insert(e.path().filename().string());
        const fs::path leftover = folder / ("." + name + ".Ab12Cd.tarvex-saving");
        std::ofstream(leftover, std::ios::binary) << "a killed save's whole copy";

        ScopedBoxAnswers boxes;
        EXPECT_TRUE(c.save());
        EXPECT_EQ(boxes.Count(), 0u);
        // Without this check a writer that did nothing would pass the rest of the case.
        EXPECT_NE(ReadAll(c.target), "the older file") << "not written";
        for (const std::string& copy : copies)
            EXPECT_EQ(ReadAll(folder / copy), "the person's copy") << copy;
        std::set<std::string> after;
        for (const fs::directory_entry& e : fs::directory_iterator(folder))
            after.insert(e.path().filename().string());
        EXPECT_EQ(after, before);
        // Several cases share one folder, so the copies are removed to give the next case a clean
        // start.
        for (const std::string& copy : copies)
            fs::remove(folder / copy);
    }
}

TEST_F(SessionFilesTest, ReportsAreWrittenForRtfAndHtmlInAnyCase) {
    BuildSession();
    struct Case {
        const char* name;
        const char* begins; // empty: nothing is written
    } cases[] = {{"a.RTF", "{\\rtf"}, {"b.rtf", "{\\rtf"}, {"c.Html", "<"}, {"d.html", "<"}, {"e.txt", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AnswerDialogs({(folder_ / c.name).string()});
        ScopedBoxAnswers boxes;
        F().RunCommand(ID_EXPORT_REPORT);
        // An extension that is neither RTF nor HTML produces one box and no file, whereas the
        // known ones give a file and no box.
        if (*c.begins == 0) {
            EXPECT_FALSE(fs::exists(folder_ / c.name));
            EXPECT_EQ(boxes.Count(), 1u);
            continue;
        }
        EXPECT_EQ(boxes.Count(), 0u);
        const std::string text = ReadAll(folder_ / c.name);
        EXPECT_EQ(text.rfind(c.begins, 0), 0u) << text.substr(0, 40);
        EXPECT_NE(text.find("SetDataVal"), std::string::npos);
    }
}

TEST_F(SessionFilesTest, GroupingsMadeInTheGroupsDialogAreRebuiltByTheExportedScriptInTheRunnerAndAtTheDesktop) {
    BuildSession();
    Session& s = F().GetSession();
    // Arrays 1 and 3 selected, as a person selects them in a view.
    s.GetSelection(false)->Toggle(0);
    s.GetSelection(false)->Toggle(2);
    // Edit Array Groups...: Create New Grouping... "Tissue", then Add new... "Liver" with the selection.
    ASSERT_TRUE(testing_support::MakeGroupingOfTheSelection(F(), false, "Tissue", "Liver"));
    ASSERT_TRUE(testing_support::WaitForCalculations(F()));
    ASSERT_NE(s.FindVariable("Tissue"), nullptr);
    const std::string expected = Variables(s);
    ASSERT_NE(expected.find("Liver"), std::string::npos) << expected;

    const fs::path script = folder_ / "groupings.tqs";
    AnswerDialogs({script.string()});
    F().RunCommand(ID_EXPORT_SCRIPT);
    // The runner builds the same session from it.
    const fs::path runner = fs::path(QCoreApplication::applicationDirPath().toStdString()) / "tarvex-script";
    const fs::path saved = folder_ / "groupings.tvs";
    const std::string command = "\"" + runner.string() + "\" \"" + script.string() + "\" --save \"" + saved.string() +
                                "\" > \"" + (folder_ / "runner.out").string() + "\" 2>&1";
    // Both paths are compared with the state noted before the export. Variables leaves out the
    // programs, since a session built by a script file holds other programs than one built by
    // hand.
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(folder_ / "runner.out") << ReadAll(script);
    {
        ScopedBoxAnswers boxes({}, message_box::IdNo);
        ASSERT_TRUE(Files().LoadSessionFile(saved));
    }
    EXPECT_EQ(Variables(F().GetSession()), expected);
    // And so does the desktop's Run Script in a new session.
    {
        ScopedBoxAnswers boxes({}, message_box::IdNo);
        Files().NewSession();
    }
    AnswerDialogs({script.string()});
    {
        ScopedBoxAnswers boxes;
        ASSERT_TRUE(F().RunCommand(ID_RUN_SCRIPT));
        ASSERT_TRUE(testing_support::WaitForCalculations(F()));
        for (const auto& b : boxes.Asked()) ADD_FAILURE() << b.text;
    }
    const std::string atDesktop = Variables(F().GetSession());
    for (const char* member : {"Tissue", "Liver"})
        EXPECT_NE(atDesktop.find(member), std::string::npos) << atDesktop;
    // Compares from the grouping onwards only, as the parts in front of it are not claimed to be
    // equal here. The loop above makes sure that both names occur before the text is cut at one of
    // them.
    EXPECT_EQ(atDesktop.substr(atDesktop.find("Tissue")), expected.substr(expected.find("Tissue")));
}

TEST_F(SessionFilesTest, TheExportedScriptRebuildsAnEqualSessionThroughTheRunner) {
    BuildSession();
    // Groups with members, of the arrays and of the genes.
    Command("ColGroupAdd(\"A\")");
    Command("ColGroupAddTo(\"A\", SetQuery(1, 3))");
    Command("ColGroupAdd(\"B\", SetQuery(2))");
    {
        // As the Groups dialog adds a group of the selected genes.
        script::KProgram p = F().GetSession().NewProgram();
        // The function takes three arguments, and three pushes follow in the order of the call:
        // the grouping variable, the name and the query. Finish reports whether they make a
        // complete program.
        script::ProgramBuilder builder(p);
        builder.PushFunctionTaking("GroupAdd", 3, script::GetType<Groups>());
        builder.PushVariable("Gene_group");
        builder.PushString("Up");
        // The index set counts from zero: the first and third genes.
        const KIndexSetQuery selected(std::vector<std::int32_t>{0, 2});
        builder.PushNode(script::Expression::Make<script::QueryExpression>(&selected));
        ASSERT_TRUE(builder.Finish());
        ASSERT_TRUE(RunCommandProgram(F(), p));
    }
    const fs::path script = folder_ / "rebuild.tqs";
    AnswerDialogs({script.string()});
    F().RunCommand(ID_EXPORT_SCRIPT);
    const std::string text = ReadAll(script);
    // The session has to exist before its data is set, so the export must keep the order in which
    // the commands depend on each other.
    EXPECT_LT(text.find("CreateSession"), text.find("SetDataVal"));
    // The runner saves what the script built; the frame opens it.
    const fs::path runner = fs::path(QCoreApplication::applicationDirPath().toStdString()) / "tarvex-script";
    ASSERT_TRUE(fs::exists(runner)) << runner;
    const fs::path saved = folder_ / "rebuilt.tvs";
    const std::string command = "\"" + runner.string() + "\" \"" + script.string() + "\" --save \"" + saved.string() +
                                "\" > \"" + (folder_ / "runner.out").string() + "\" 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(folder_ / "runner.out");
    // Read before the file is loaded, because loading replaces the frame's session.
    const std::string expected = Variables(F().GetSession());
    ScopedBoxAnswers boxes({}, message_box::IdNo);
    ASSERT_TRUE(Files().LoadSessionFile(saved));
    EXPECT_EQ(Variables(F().GetSession()), expected);
}

// A session saved by the runner carries the text of the script it ran and the script's arguments: read
// back and saved without its contents, so that every program runs again when it is opened, it replays that
// run although the file has gone or holds another script now.
TEST_F(SessionFilesTest, ARunnerSavedSessionReplaysItsScriptWithoutTheFile) {
    const fs::path runner = fs::path(QCoreApplication::applicationDirPath().toStdString()) / "tarvex-script";
    // The two rounds tell apart a session that fails without its script file from one that quietly
    // reads whatever the file holds now.
    for (const bool removed : {true, false}) {
        SCOPED_TRACE(removed ? "the script removed" : "the script changed");
        const fs::path script = folder_ / "plate.tqs";
        const fs::path saved = folder_ / "plate.tvs";
        // The script names its layer by the variable "commandline", which the runner fills with
        // the argument "plate7". The layer's name therefore proves that the argument was stored as
        // well as the text.
        std::ofstream(script, std::ios::binary)
            << "CreateSession(2, 2, \"Gene\", \"Array\");\n"
               "MakeCompleteSet('Complete set', 'Tarvex Session');\n"
               "CreateLayer(commandline);\n"
               "SetDataVal(LayerByName(commandline), 2, 1, 1.5);\n";
        const std::string command = "\"" + runner.string() + "\" \"" + script.string() + "\" plate7 --save \"" +
                                    saved.string() + "\" > \"" + (folder_ / "runner.out").string() + "\" 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(folder_ / "runner.out");
        if (removed) fs::remove(script);
        else std::ofstream(script, std::ios::binary) << "CreateLayer(\"other\");\n";

        const fs::path compact = folder_ / "compact.tvs";
        {
            Session s;
            script::RegisterRunScriptFunction(s.UserScope(), &s);
            ASSERT_TRUE(session::LoadSessionDocument(s, saved).ok);
            // Saves without contents, so the second session has no stored values to show and must
            // get the layer by running the programs.
            s.SetSaveMode(0);
            std::string reason;
            ASSERT_TRUE(session::SaveSessionDocument(s, compact, &reason)) << reason;
        }
        Session replayed;
        script::RegisterRunScriptFunction(replayed.UserScope(), &replayed);
        ASSERT_TRUE(session::LoadSessionDocument(replayed, compact).ok);
        session_script::Recalculate(replayed);
        // The changed file would create a layer "other". Its absence shows that the stored text
        // ran and not the file.
        EXPECT_EQ(replayed.FindVariable("other"), nullptr);
        script::VariableRecord* layer = replayed.FindVariable("plate7");
        ASSERT_NE(layer, nullptr) << session_script::Fingerprint(replayed);
        // Script row 2 and column 1 are indexes 1 and 0.
        EXPECT_EQ(static_cast<session::KLayerAccess*>(layer->Value())->GetData().At(1, 0).value, 1.5f);
    }
}

// A session that ran a script file records the variables of its script for the program that ran it; opened
// a second time into the frame, it knows only what the second opening recorded: the session saves.
TEST_F(SessionFilesTest, ASessionThatRanAScriptOpensTwiceAndSaves) {
    const fs::path runner = fs::path(QCoreApplication::applicationDirPath().toStdString()) / "tarvex-script";
    const fs::path script = folder_ / "plate.tqs";
    const fs::path saved = folder_ / "plate.tvs";
    std::ofstream(script, std::ios::binary) << "CreateSession(2, 2, \"Gene\", \"Array\");\n"
                                               "MakeCompleteSet('Complete set', 'Tarvex Session');\n"
                                               "CreateLayer(\"plate\");\n";
    const std::string command = "\"" + runner.string() + "\" \"" + script.string() + "\" --save \"" + saved.string() +
                                "\" > \"" + (folder_ / "runner.out").string() + "\" 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadAll(folder_ / "runner.out");
    // The second opening replaces a session that came from the same file. Records kept from the
    // first opening would point at variables that no longer exist.
    for (int opening = 0; opening < 2; ++opening) {
        ScopedBoxAnswers boxes({}, message_box::IdNo);
        ASSERT_TRUE(Files().LoadSessionFile(saved));
        ASSERT_TRUE(testing_support::WaitForCalculations(F()));
    }

    std::vector<script::VariableRecord*> present;
    F().GetSession().ListVariables(nullptr, present);
    std::vector<script::KProgram> programs;
    F().GetSession().GetAllPrograms(programs);
    for (const script::KProgram& program : programs) {
        script::VariableList named;
        // Both calls add to the same list, giving the variables a program reads and those it
        // writes. Each must be among the variables the session has now; saving relies on it, as
        // the last check shows.
        program.GetUsedVariables(named);
        program.GetAssignedVariables(named);
        for (const script::VariableEntry& e : named)
            EXPECT_NE(std::find(present.begin(), present.end(), e.variable), present.end());
    }
    std::string reason;
    EXPECT_TRUE(session::SaveSessionDocument(F().GetSession(), folder_ / "again.tvs", &reason)) << reason;
}

} // namespace
} // namespace frame

namespace frame {
namespace {

// Each case gives a text, the text with its declarations taken out, and what was declared. A
// declaration @TYPE'name' leaves 'name' behind. An "@" inside a string, also after the escaped
// quote ~", in a comment or within a quoted name declares nothing, and a lone carriage return ends
// a line comment.
TEST(MetaScriptDeclarations, DeclarationsOutsideLiteralsAndCommentsOnly) {
    struct Case {
        const char* text;
        const char* out;
        const char* declared; // "TYPE name;" each
    } cases[] = {
        {"x = 1;", "x = 1;", ""},
        {"SetDataVal(@LAYER'Norm', 1, 1, 2.0);", "SetDataVal('Norm', 1, 1, 2.0);", "LAYER Norm;"},
        {"@LAYER'a'; @SUBSET'b c'", "'a'; 'b c'", "LAYER a;SUBSET b c;"},
        {"s = \"mail@example\"; @LAYER'n'", "s = \"mail@example\"; 'n'", "LAYER n;"},
        {"s = \"say ~\"@~\" \"; t", "s = \"say ~\"@~\" \"; t", ""},
        {"// see @home\nx /* @here */", "// see @home\nx /* @here */", ""},
        {"// a note\rSetDataVal(@LAYER'n', 1, 1, 2.0);", "// a note\rSetDataVal('n', 1, 1, 2.0);",
         "LAYER n;"},
        {"@LAYER'a@b'", "'a@b'", "LAYER a@b;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<MetaDeclaration> d;
        EXPECT_EQ(ExtractDeclarations(c.text, d), c.out);
        std::string declared;
        for (const MetaDeclaration& m : d) declared += m.type + " " + m.name + ";";
        EXPECT_EQ(declared, c.declared);
    }
    // A type without a name, a name that is not closed and an empty name all have to throw.
    // Reaching the line after the call is itself the failure.
    for (const char* bad : {"@LAYER", "@LAYER'open", "@LAYER''"}) {
        SCOPED_TRACE(bad);
        std::vector<MetaDeclaration> d;
        try {
            ExtractDeclarations(bad, d);
            ADD_FAILURE() << "no error";
        } catch (const KError& e) {
            EXPECT_EQ(std::string(e.what()).rfind("Error in new variable declaration.", 0), 0u) << e.what();
        }
    }
}

TEST_F(SessionFilesTest, AMetaScriptAddsItsCommandAndVariablesAsOneUndoStep) {
    BuildSession();
    Session& s = F().GetSession();
    // A script with IsClassic 0 is run for its result, the text of the command to add. The second
    // one declares a valid layer before an unknown type, and the third returns a number instead of
    // a string.
    WriteModule(folder_ / "meta.EXT",
                {"<Script IsClassic=\"0\">string t = \"SetDataVal(@LAYER'Norm', 1, 1, 2.5)\"; t<Windows/></Script>",
                 "<Script IsClassic=\"0\">string t = \"SetDataVal(@LAYER'One', 1, 1, 1.0); @NOSUCHTYPE'Two'\"; t<Windows/></Script>",
                 "<Script IsClassic=\"0\">3<Windows/></Script>"});
    ExtensionModules& ext = F().Extensions();
    const int first = ext.NextCommandId();
    ASSERT_TRUE(ext.LoadModule(folder_ / "meta.EXT", false));
    {
        ScopedBoxAnswers boxes;
        F().RunCommand(first);
        testing_support::WaitForCalculations(F());
        for (const auto& b : boxes.Asked()) ADD_FAILURE() << b.text;
    }
    ASSERT_NE(s.FindVariable("Norm"), nullptr);
    EXPECT_NE(Contents(s).find("Norm:4x3 2.5/0"), std::string::npos) << Contents(s);
    // One undo must remove the command and the variable it declared, since they were added
    // together.
    s.Undo();
    EXPECT_EQ(s.FindVariable("Norm"), nullptr);
    EXPECT_EQ(Contents(s).find("'Norm'"), std::string::npos);

    // An unknown type after a good declaration: told, and the good one taken back.
    for (auto [id, text] : {std::pair{first + 1, "Unknown type in new variable declaration."},
                            std::pair{first + 2, "A meta-script must return a string."}}) {
        ScopedBoxAnswers boxes;
        F().RunCommand(id);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text.rfind(text, 0), 0u) << boxes.Asked()[0].text;
    }
    // The layer "One" was declared before the unknown type was met, so it has to be taken back
    // when the script fails.
    EXPECT_EQ(s.FindVariable("One"), nullptr);
}

// The meta-script's command is calculated as every command is: in the background, with the commands that
// read what it changes, and the frame follows, its layer tree showing the layer the command declared.
TEST_F(SessionFilesTest, AMetaScriptsCommandRecalculatesWhatDependsOnItAndTheFrameFollows) {
    BuildSession();
    Session& s = F().GetSession();
    s.EndInitialisationPhase();
    s.SetRecalcMode(0);
    Command("CreateLayer(\"twice\")");
    // The source value is 7.5, so this cell is 15 at first. After the meta-script sets the source
    // to 4.0 it must read 8, which happens only if this command runs again.
    Command("SetDataVal(twice, 1, 1, GetDataVal(expr, 2, 3) * 2)");
    testing_support::WaitForCalculations(F());
    ASSERT_NE(Contents(s).find("twice:4x3 15/0"), std::string::npos) << Contents(s);
    WriteModule(folder_ / "follow.EXT", {"<Script IsClassic=\"0\">string t = \"SetDataVal(expr, 2, 3, 4.0); "
                                         "SetDataVal(@LAYER'Made', 1, 1, 1.0)\"; t"
                                         "<Windows/></Script>"});
    ExtensionModules& ext = F().Extensions();
    const int id = ext.NextCommandId();
    ASSERT_TRUE(ext.LoadModule(folder_ / "follow.EXT", false));
    {
        ScopedBoxAnswers boxes;
        F().RunCommand(id);
        testing_support::WaitForCalculations(F());
        for (const auto& b : boxes.Asked())
            ADD_FAILURE() << b.text;
    }
    EXPECT_NE(Contents(s).find("twice:4x3 8/0"), std::string::npos)
        << "the reader of expr ran again: " << Contents(s);
    LayerBar* layers = FindLayerBar(F());
    ASSERT_NE(layers, nullptr);
    // The tree is read through its items, which shows what the person sees and not merely what the
    // session holds.
    QStringList names;
    for (int i = 0; i < layers->Tree()->topLevelItemCount(); ++i)
        names << layers->Tree()->topLevelItem(i)->text(0);
    EXPECT_TRUE(names.contains("Made")) << names.join(",").toStdString();
}

} // namespace
} // namespace frame

namespace frame {
namespace {

TEST_F(SessionFilesTest, EditSubsetRewritesTheSubsetFromTheBuilderSheet) {
    BuildSession();
    Session& s = F().GetSession();
    {
        ActionList actions;
        session_script::Declare(s, script::GetType<KSubsetAccess>(), "s1", actions);
    }
    Command("MakeSubset(s1, 'Complete set', SetQuery(1, 2), SetQuery(1))");
    {
        // The command works on the frame's current subset. With the complete set chosen it must
        // refuse with one box and open no sheet.
        F().Graphics().SetSubset(s.CompleteSet()->GetVariable());
        ScopedBoxAnswers boxes;
        F().RunCommand(ID_EDIT_SUBSET);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text, "You cannot edit the complete set.");
    }
    F().Graphics().SetSubset(s.FindVariable("s1"));
    std::string title, rows;
    OnNextModal edit([&](QWidget* w) {
        auto* sheet = qobject_cast<QueryBuilderDlg*>(w);
        ASSERT_NE(sheet, nullptr);
        title = sheet->windowTitle().toStdString();
        // The query is printed before the model is cleared, so the test sees what the sheet was
        // opened with: the row query of the existing definition.
        QueryBuilderModel& model = sheet->RowPage()->Builder()->Model();
        if (auto q = model.Result()) {
            std::ostringstream os;
            q->Print(os);
            rows = os.str();
        }
        // Clearing the row side while the columns stay untouched leads to TrivialQuery for the
        // rows and keeps SetQuery(1) for the columns.
        model.Clear();
        QTest::mouseClick(platform::qt::FindControl<QAbstractButton>(w, 1), Qt::LeftButton);
    });
    {
        ScopedBoxAnswers boxes;
        F().RunCommand(ID_EDIT_SUBSET);
        ASSERT_TRUE(edit.Seen());
        for (const auto& b : boxes.Asked()) ADD_FAILURE() << b.text;
    }
    EXPECT_EQ(title, "Edit Subset: s1");
    EXPECT_EQ(rows, "SetQuery(1,2)");
    // The row side left empty selects every row.
    EXPECT_NE(Contents(s).find("s1:rows 0 1 2 3 columns 0"), std::string::npos) << Contents(s);
    script::VariableInfo* info = s.GetVarInfo(s.FindVariable("s1"));
    // One writer means that the edit replaced the old program. Two would mean that the new
    // definition was merely added behind it.
    ASSERT_TRUE(info && info->writers.size() == 1u);
    std::ostringstream text;
    info->writers.back().Print(text);
    EXPECT_EQ(text.str().rfind("MakeSubset('s1', 'Complete set', TrivialQuery, SetQuery(1))", 0), 0u) << text.str();
    s.Undo();
    EXPECT_NE(Contents(s).find("s1:rows 0 1 columns 0"), std::string::npos) << Contents(s);
}

TEST_F(SessionFilesTest, AFailedSubsetEditKeepsTheOldDefinition) {
    BuildSession();
    Session& s = F().GetSession();
    {
        ActionList actions;
        session_script::Declare(s, script::GetType<KSubsetAccess>(), "s1", actions);
    }
    Command("MakeSubset(s1, 'Complete set', SetQuery(1, 2), SetQuery(1))");
    script::VariableRecord* v = s.FindVariable("s1");
    ASSERT_NE(v, nullptr);
    // Counts the programs that write the subset's variable. The variable's information is fetched
    // at each call, because the replacement changes it.
    const auto writers = [&] {
        script::VariableInfo* info = s.GetVarInfo(v);
        return info ? info->writers.size() : 0u;
    };
    ASSERT_EQ(writers(), 1u);
    const std::string before = Contents(s);
    script::KProgram broken = s.NewProgram(); // never compiled
    {
        ScopedBoxAnswers boxes;
        // A program without source cannot run. The replacement must be refused with one box, and
        // the old program has to stay in force with its contents unchanged.
        EXPECT_FALSE(ReplaceSubsetProgram(F(), *v, broken));
        EXPECT_EQ(boxes.Count(), 1u);
    }
    EXPECT_EQ(writers(), 1u);
    EXPECT_EQ(Contents(s), before);

    script::KProgram wider = s.NewProgram();
    ASSERT_TRUE(wider.SetSource("MakeSubset(s1, 'Complete set', SetQuery(1, 2, 3), SetQuery(1, 2))"));
    {
        ScopedBoxAnswers boxes;
        EXPECT_TRUE(ReplaceSubsetProgram(F(), *v, wider));
        for (const auto& b : boxes.Asked()) ADD_FAILURE() << b.text;
    }
    EXPECT_NE(Contents(s).find("s1:rows 0 1 2 columns 0 1"), std::string::npos) << Contents(s);
    // The replacement is one step: undo brings back the former rows 0 and 1 and column 0, not an
    // undefined subset.
    s.Undo();
    EXPECT_NE(Contents(s).find("s1:rows 0 1 columns 0"), std::string::npos) << Contents(s);
    EXPECT_EQ(EditSubsetRefusal(F(), "Complete set"), "You cannot edit the complete set.");
    EXPECT_EQ(EditSubsetRefusal(F(), "s1"), "");
}

} // namespace
} // namespace frame

namespace frame {
namespace {

TEST_F(SessionFilesTest, AnErrorAtRunTimeIsToldAtTheLineOfTheStatementThatRaisedIt) {
    Files().NewSession();
    const fs::path script = folder_ / "loop.tqs";
    // The second GroupAdd stands in the seventh line and is reached in the loop's second pass,
    // when i is 2. It repeats a name that exists by then, so the error has to name that line and
    // not the line of the loop.
    std::ofstream(script) << "CreateSession(5, 2, \"Gene\", \"Array\");\ninteger i = 0;\nwhile (i < 3) do {\n"
                             "    i = i + 1;\n    if (i == 2) then {\n        GroupAdd('Gene_group', \"Up\");\n"
                             "        GroupAdd('Gene_group', \"Up\");\n    }\n}\n";
    AnswerDialogs({script.string()});
    std::string reason;
    testing_support::ModalAnswers failure({[&reason](QWidget* w) {
        if (auto* text = platform::qt::FindControl<QPlainTextEdit>(w, FailedCommandDlg::kReasonId))
            reason = text->toPlainText().toStdString();
        // The reason is read before the click, since the click closes the dialog. Choosing undo
        // takes the failed command back, so the session can come to rest.
        testing_support::ClickButton(FailedCommandDlg::kUndoId)(w);
    }});
    ASSERT_TRUE(F().RunCommand(ID_RUN_SCRIPT));
    ASSERT_TRUE(failure.WaitUntilDone());
    ASSERT_TRUE(testing_support::WaitForCalculations(F()));
    // The system's own text, after the line and the statement in the form of a compile error.
    EXPECT_EQ(reason.rfind("Error in line 7 of loop.tqs, at GroupAdd('Gene_group', \"Up\");:\n"
                           "A variable with name \"Up\" already exists.", 0), 0u) << reason;
}

TEST_F(SessionFilesTest, RunScriptAddsAnUndoableCommandAndKeepsTheCurrentFolder) {
    Files().NewSession();
    const fs::path script = folder_ / "build.tqs";
    std::ofstream(script) << "CreateSession(5, 2, \"Gene\", \"Array\");\n";
    // The script is given by a full path in another folder. Running it must not move the process
    // there, as relative paths elsewhere depend on the current folder.
    const fs::path before = fs::current_path();
    AnswerDialogs({script.string()});
    {
        ScopedBoxAnswers boxes;
        ASSERT_TRUE(F().RunCommand(ID_RUN_SCRIPT));
        // A background command.
        EXPECT_TRUE(testing_support::WaitForCalculations(F()));
        for (const auto& b : boxes.Asked()) ADD_FAILURE() << b.text;
    }
    EXPECT_EQ(fs::current_path(), before);
    Session& s = F().GetSession();
    EXPECT_EQ(s.RowCount(), 5);
    // The run is kept as a call of runscript with the file and an empty argument text, which is
    // what makes it undoable like any other command.
    EXPECT_NE(Contents(s).find("runscript(\"" + script.string() + "\", \"\")"), std::string::npos) << Contents(s);
    EXPECT_TRUE(s.CanUndo());
    // Cancelled: nothing is added.
    const std::string now = Contents(s);
    AnswerDialogs({""});
    F().RunCommand(ID_RUN_SCRIPT);
    EXPECT_EQ(Contents(s), now);
}

} // namespace
} // namespace frame

namespace frame {
namespace {

// Two genes over two arrays, with a palette: the least a comparison file holds.
void WriteSmallComparison(const fs::path& file) {
    TSXbinfile f;
    ASSERT_EQ(f.OpenWrite(file), 1);
    // The mark is 18 characters long and is written without a closing zero.
    f.BlockWrite("SV-COMPARISON-v1.0", 18);
    f.BeginTag("ENT");
    f.WriteInt(2);
    f.WriteInt(1);
    f.WriteString("Name");
    // The leading 2 of this section and of the next agrees with the two records that follow it; a
    // change in the number of names has to go with a change of that value.
    for (const char* name : {"g1", "g2"}) {
        f.WriteString(name);
        f.WriteInt(0);
        f.WriteDouble(0.0);
        f.WriteDouble(1.0);
    }
    f.EndTag();
    f.BeginTag("CHR");
    f.WriteInt(2);
    f.WriteInt(1);
    f.WriteString("Array");
    for (const char* name : {"a1", "a2"}) {
        f.WriteString(name);
        f.WriteInt(-1);
        f.WriteDouble(0.0);
        f.WriteDouble(10.0);
    }
    f.EndTag();
    f.BeginTag("PAL");
    f.WriteInt(3);
    f.WriteDouble(0);
    f.WriteDouble(0);
    for (int i = 0; i < 10; ++i) f.WriteInt(0);
    f.EndTag();
    f.BeginTag("DTA");
    // One value for each gene and array, 2 by 2.
    for (int v : {100000, 200000, 300000, 400000}) f.WriteInt(v);
    f.EndTag();
    f.Close();
}

TEST_F(SessionFilesTest, AComparisonFileOpensAndIsFirstSavedAsASessionBesideIt) {
    const fs::path file = folder_ / "study.cpr";
    WriteSmallComparison(file);
    {
        ScopedBoxAnswers boxes;
        ASSERT_TRUE(Files().LoadSessionFile(file)) << (boxes.Count() ? boxes.Asked()[0].text : "");
        EXPECT_EQ(boxes.Count(), 0u);
    }
    EXPECT_EQ(F().GetSession().RowCount(), 2);
    EXPECT_TRUE(Files().ComparisonFlag());
    // The path already points to a session beside the comparison file, while the window title
    // still names the file that was opened. A save therefore cannot overwrite the comparison file.
    EXPECT_EQ(Files().Path(), folder_ / "study.TVS");
    EXPECT_EQ(F().windowTitle(), "Tarvex Orbo - [study.cpr]");
    // The imported data shows at once: the complete set's data-matrix window is open and in front.
    ASSERT_TRUE(testing_support::WaitForCalculations(F()));
    QTest::qWait(5);
    ASSERT_NE(F().GetSession().CompleteSet(), nullptr);
    Updateable* matrix = F().GetSession().CompleteSet()->FindAnalysisView(session::kMainViewKind, true);
    ASSERT_NE(matrix, nullptr);
    ASSERT_NE(F().MdiClient()->activeSubWindow(), nullptr);
    // The active window may hold the matrix directly or wrap it in another widget, and both count.
    EXPECT_TRUE(F().MdiClient()->activeSubWindow()->widget() == dynamic_cast<QWidget*>(matrix) ||
                F().MdiClient()->activeSubWindow()->widget()->isAncestorOf(dynamic_cast<QWidget*>(matrix)));
    {
        ScopedBoxAnswers boxes;
        // The first save tells that another kind of file will be written. The later one has an
        // ordinary session file and must be silent.
        ASSERT_TRUE(Files().SaveSession());
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text,
                  "The comparison file you loaded will be saved\n as a Tarvex Orbo Session (*.TVS) file.");
    }
    EXPECT_TRUE(fs::exists(folder_ / "study.TVS"));
    EXPECT_TRUE(fs::exists(file));
    ScopedBoxAnswers again;
    ASSERT_TRUE(Files().SaveSession());
    EXPECT_EQ(again.Count(), 0u);
}

} // namespace
} // namespace frame

namespace frame {
namespace {

TEST_F(SessionFilesTest, SetKeyFieldWritesOneUndoStepForTheKeysThatChange) {
    ScopedBoxAnswers boxes;
    BuildSession();
    Command("RowAddField(\"Probe\")");
    Command("RowAddField(\"Symbol\")");
    Command("ColAddField(\"Patient\")");
    // Keys must be unique.
    for (int r = 1; r <= 4; ++r) Command("RowSetField(" + std::to_string(r) + ", 2, \"s" + std::to_string(r) + "\")");
    for (int c = 1; c <= 3; ++c) Command("ColSetField(" + std::to_string(c) + ", 1, \"p" + std::to_string(c) + "\")");
    Session& s = F().GetSession();
    const std::string start = Contents(s);
    // Unchanged: nothing written.
    EXPECT_EQ(SetKeyFields(F(), -1, -1), 0);
    EXPECT_EQ(Contents(s), start);
    // The second field is written as 2.
    ASSERT_EQ(SetKeyFields(F(), 1, -1), 1);
    EXPECT_NE(Contents(s).find("RowSetKeyField(2)"), std::string::npos) << Contents(s);
    EXPECT_EQ(s.GetTableInfo(true)->GetKeyFieldIndex(), 1);
    // Both at once: one step that undo takes back whole.
    const std::string one = Contents(s);
    // The rows go back to no key, written as RowSetKeyField(0), and the columns get field 0,
    // written as ColSetKeyField(1): both are the index plus one. Two programs are written, yet one
    // undo must remove them both.
    ASSERT_EQ(SetKeyFields(F(), -1, 0), 2);
    EXPECT_NE(Contents(s).find("RowSetKeyField(0)"), std::string::npos);
    EXPECT_NE(Contents(s).find("ColSetKeyField(1)"), std::string::npos);
    s.Undo();
    EXPECT_EQ(Contents(s), one);
    for (const auto& b : boxes.Asked()) ADD_FAILURE() << b.text;
}

} // namespace
} // namespace frame

// The other process of the concurrent save test. It writes the text, announces that the save is
// open and then waits for one line on its input. Exit codes: 2 for missing arguments, 3 if the
// file cannot be opened or written, 0 after a commit, 1 when no commit was ordered or it failed.
int RunTestHeldSave(int argc, char** argv) {
    // program, option, path
    if (argc < 3) return 2;
    FileByteSink sink(argv[2]);
    if (!sink.IsOpen() || !sink.Write(frame::kHeldSaveText, std::strlen(frame::kHeldSaveText))) return 3;
    // endl also flushes. Output to a pipe is buffered, so without the flush the parent would wait
    // for this line while this process waits for the parent's order.
    std::cout << "saving" << std::endl;
    std::string order;
    // If the parent ends first, the input closes and the line stays empty; the process then leaves
    // without committing.
    std::getline(std::cin, order);
    std::string error;
    return order == "commit" && sink.Commit(&error) ? 0 : 1;
}
