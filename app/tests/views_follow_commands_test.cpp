// A layer a command writes through references, on every road that runs a command at the desktop (Add
// Command, Run Script, the script editor's Run and its debugger, Edit Command, Undo and Redo, an interrupted
// run): when the command ends, the data-matrix window paints the layer's values in their range and its
// histogram pane counts them, also after the Layer Window switched to another layer and back.
#include <QElapsedTimer>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "app/tests/first_use_test_support.h"
#include "app/tests/person_road.h"
#include "app/workbench/frame/calculation_elements.h"
#include "app/workbench/frame/control_bars.h"
#include "app/workbench/frame/session_bars.h"
#include "app/workbench/scripting/script_editor.h"
#include "platform/qt/control_id.h"
#include "script/ide/calc_mode_dlgs.h"
#include "script/ide/easy_edit.h"
#include "script/ide/edit_command_dlg.h"
#include "script/ide/edit_var_dlg.h"
#include "script/ide/variable_tree_ctrl.h"

namespace views_follow_commands_test {

using first_use_support::CellColours;
using first_use_support::ExpectColouredWithItsRange;
using first_use_support::FirstUseTest;
using first_use_support::HistogramRangeText;
using person_road::ChooseMenu;
using platform::qt::FindControl;
namespace fs = std::filesystem;

// The command: the layer "q2" made twice "expressMatrix", through two references and a factor.
std::string CommandText(const char* factor) {
    return std::string(
               "layer *qa = LayerByName(\"q2\"); layer *qb = LayerByName(\"expressMatrix\"); float h = ") +
           factor + "; qa = qb * h";
}

class ViewsFollowCommandsTest : public FirstUseTest {
public:
    // A person's walk through the windows that the menu item opens, each answered through its controls.
    void Walked(testing_support::Walk& walk, const QStringList& menu) {
        walk.Start();
        ASSERT_TRUE(ChooseMenu(*frame_, menu));
        ASSERT_TRUE(QTest::qWaitFor([&walk] { return walk.Done(); }, 30000)) << walk.Waiting();
        Idle();
    }
    static void TypeInto(QPlainTextEdit* edit, const std::string& text) {
        ASSERT_NE(edit, nullptr);
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QString::fromStdString(text));
    }
    static void Press(QWidget* w, int id) {
        QTest::mouseClick(FindControl<QPushButton>(w, id), Qt::LeftButton);
    }

    static std::function<void(QWidget*)> AcceptFile(const fs::path& file) {
        return [file](QWidget* w) {
            testing_support::AcceptFileDialog(w, QString::fromStdString(file.string()));
        };
    }
    // Script > Add Command..., the text typed into the Expression Builder, OK. The builder waits while its
    // command runs and keeps the text of one that did not end: `interrupted` closes it then with Cancel.
    void AddCommandAtTheMenu(const std::string& text, bool interrupted = false) {
        testing_support::Walk walk;
        walk.On(std::to_string(KEasyEdit::kTemplateId), [text, interrupted](QWidget* w) {
            TypeInto(FindControl<QPlainTextEdit>(w, KEasyEdit::kExpressionId), text);
            Press(w, 1);
            if (interrupted && w->isVisible()) Press(w, 2);
        });
        Walked(walk, {"Script", "Add Command..."});
    }
    // Script > Run Script..., the file chosen in the file dialog.
    void RunScriptAtTheMenu(const std::string& text, bool = false) {
        const fs::path file = ScriptFile(text);
        testing_support::Walk walk;
        walk.On("FileDialog", AcceptFile(file));
        Walked(walk, {"Script", "Run Script..."});
    }
    // The script file as a download brings it: a byte-order mark and CRLF line ends.
    fs::path ScriptFile(const std::string& text) {
        const fs::path file = folder_ / "q2 twice.tqs";
        std::string body = "\xEF\xBB\xBF// q2 from expressMatrix\r\n";
        for (char c : text)
            body += c == ';' ? std::string(";\r\n") : std::string(1, c);
        std::ofstream(file, std::ios::binary) << body << "\r\n";
        return file;
    }
    // Script > Edit Script..., then the editor's File > Load Script... with the file.
    void OpenInTheEditor(const fs::path& file) {
        ASSERT_TRUE(ChooseMenu(*frame_, {"Script", "Edit Script..."}));
        ASSERT_NE(frame::ActiveScriptEditor(*frame_), nullptr);
        testing_support::Walk walk;
        walk.On("FileDialog", AcceptFile(file));
        Walked(walk, {"File", "Load Script..."});
    }
    // Edit > Set Calculation Mode, OK: the session recalculates what a command changes.
    void GoDynamic() {
        testing_support::Walk walk;
        walk.On(std::to_string(EndInitFazeDlg::kTemplateId), [](QWidget* w) { Press(w, 1); });
        Walked(walk, {"Edit", "Set Calculation Mode"});
        ASSERT_FALSE(S().IsInitialisationPhase());
    }

    const session::LayerData& Q2() {
        return static_cast<session::KLayerAccess*>(S().FindVariable("q2")->Value())->GetData();
    }
    const session::LayerData& Expressed() {
        return static_cast<session::KLayerAccess*>(S().FindVariable("expressMatrix")->Value())->GetData();
    }
    // Every cell of q2 is `factor` times that of expressMatrix, or missing for a factor of 0.
    void ExpectQ2Is(float factor) {
        const session::LayerData& q2 = Q2();
        const session::LayerData& e = Expressed();
        ASSERT_EQ(q2.Pairs().size(), e.Pairs().size());
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < e.Pairs().size(); ++i) {
            const KElement& got = q2.Pairs()[i];
            wrong += factor == 0.0f ? got.error >= 0.0f : got.value != e.Pairs()[i].value * factor;
        }
        EXPECT_EQ(wrong, 0u) << "cells of q2 that are not " << factor << " x expressMatrix";
    }
    // The window of the complete set shows q2 as the session holds it: its values in the colours of their
    // range and counted in the histogram pane, or only absent values.
    void ExpectShownAsItIs(const char* when) {
        SCOPED_TRACE(when);
        views::KDendrFrame* w = MainView();
        ASSERT_NE(w, nullptr);
        ASSERT_NE(w->LayerVariable(), nullptr);
        ASSERT_EQ(w->LayerVariable()->name, "q2");
        EXPECT_EQ(w->windowTitle().toStdString(), "Complete set: q2");
        const session::LayerData& q2 = Q2();
        const bool present = std::any_of(q2.Pairs().begin(), q2.Pairs().end(),
                                         [](const KElement& e) { return e.error >= 0.0f; });
        if (present) {
            ExpectColouredWithItsRange(*w, q2);
        } else {
            EXPECT_EQ(HistogramRangeText(*w), "Only absent values.");
            EXPECT_EQ(CellColours(*w->MatrixPane(), w->Source().w, w->Source().h).size(), 1u);
        }
    }
    // The person clicks the layer's line in the Layer Window.
    void PickInTheLayerWindow(const char* layer) {
        frame::LayerBar* bar = frame::FindLayerBar(*frame_);
        ASSERT_NE(bar, nullptr);
        QTreeWidget* tree = bar->Tree();
        QTreeWidgetItem* item = bar->ItemOf(S().FindVariable(layer));
        ASSERT_NE(item, nullptr) << layer;
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        Idle();
    }
};

class CommandRoadsTest;

// How a road runs the command that writes q2 with the factor, how it is taken back, and the factor q2 has
// then (0: every cell missing).
struct CommandRoad {
    const char* name;
    void (CommandRoadsTest::*run)(const char* factor);
    void (CommandRoadsTest::*back)();
    float factorBack;
};

void PrintTo(const CommandRoad& road, std::ostream* os) {
    *os << road.name;
}

class CommandRoadsTest : public ViewsFollowCommandsTest, public testing::WithParamInterface<CommandRoad> {
public:
    void AddCommand(const char* factor) { AddCommandAtTheMenu(CommandText(factor)); }
    void RunScript(const char* factor) { RunScriptAtTheMenu(CommandText(factor)); }
    // The editor's Run > Script on the file it loaded.
    void EditorRun(const char* factor) {
        OpenInTheEditor(ScriptFile(CommandText(factor)));
        ASSERT_TRUE(ChooseMenu(*frame_, {"Run", "Script"}));
        Idle();
    }
    // The editor's Debug > Compile Script, then Continue Script to the end.
    void EditorDebug(const char* factor) {
        OpenInTheEditor(ScriptFile(CommandText(factor)));
        ASSERT_TRUE(ChooseMenu(*frame_, {"Debug", "Compile Script"}));
        // The session is busy while it is debugged.
        ASSERT_TRUE(frame::ActiveScriptEditor(*frame_)->IsDebugging());
        ASSERT_TRUE(ChooseMenu(*frame_, {"Debug", "Continue Script"}));
        SourceFrameAtRest();
    }
    // Edit > Undo of the data window's menu.
    void Undo() {
        ASSERT_NE(MainView(), nullptr);
        ASSERT_TRUE(ChooseMenu(*frame_, {"Edit", "Undo"}));
        Idle();
    }
    // The editor brought to the front by its tab, then its Debug > Restore Session.
    void RestoreSession() {
        if (!frame_->IsTabbedMode()) {
            ASSERT_TRUE(ChooseMenu(*frame_, {"Window", "Tabbed View"}));
        }
        ASSERT_TRUE(person_road::ClickTab(*frame_->Tabs(), "Script Editor"));
        ASSERT_TRUE(ChooseMenu(*frame_, {"Debug", "Restore Session"}));
        Idle();
    }
    void SourceFrameAtRest() {
        frame::SourceFrame* editor = frame::ActiveScriptEditor(*frame_);
        ASSERT_NE(editor, nullptr);
        ASSERT_TRUE(
            QTest::qWaitFor([editor] { return !editor->IsContinuing() && !editor->IsDebugging(); }, 30000));
        Idle();
    }
    // In a session that recalculates: the command added with the factor 1, then Layer > Edit Layer..., q2,
    // its command, Edit >>, the new factor typed into the raw script, OK, Exit.
    void EditCommand(const char* factor) {
        GoDynamic();
        AddCommandAtTheMenu(CommandText("1.0"));
        ExpectQ2Is(1.0f);
        const std::string text = CommandText(factor);
        testing_support::Walk walk;
        walk.On(std::to_string(EditVarDlg::kTemplateId),
                [this](QWidget* w) {
                    auto* tree = FindControl<VariableTreeCtrl>(w, EditVarDlg::kTreeId);
                    QTreeWidgetItem* item = tree->FindVariable(S().FindVariable("q2"));
                    ASSERT_NE(item, nullptr);
                    tree->scrollToItem(item);
                    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {},
                                      tree->visualItemRect(item).center());
                    auto* list = FindControl<QListWidget>(w, EditVarDlg::kCommandsId);
                    ASSERT_EQ(list->count(), 1);
                    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                      list->visualItemRect(list->item(0)).center());
                    Press(w, EditVarDlg::kEditId);
                })
            .On(std::to_string(EditCommandDlg::kTemplateId),
                [text](QWidget* w) {
                    TypeInto(FindControl<QPlainTextEdit>(w, EditCommandDlg::kRawId), text);
                    Press(w, EditCommandDlg::kOkId);
                })
            .On(std::to_string(EditVarDlg::kTemplateId), [](QWidget* w) { Press(w, EditVarDlg::kExitId); });
        Walked(walk, {"Layer", "Edit Layer..."});
    }
};

TEST_P(CommandRoadsTest, TheLayerTheCommandWroteIsShownAsItIsWhenItEnds) {
    Load(Demo("leukemia"));
    frame::SessionFileCommands::SetDialogAnswer({});
    ASSERT_NE(MainView(), nullptr);
    AddCommandAtTheMenu("CreateLayer(\"q2\")");
    ExpectShownAsItIs("made");
    ExpectQ2Is(0.0f);

    (this->*GetParam().run)("2.0");
    ASSERT_FALSE(HasFatalFailure());
    ExpectQ2Is(2.0f);
    ExpectShownAsItIs("the command ended");
    PickInTheLayerWindow("expressMatrix");
    ASSERT_EQ(MainView()->LayerVariable()->name, "expressMatrix");
    PickInTheLayerWindow("q2");
    ExpectShownAsItIs("the Layer Window went to another layer and back");

    (this->*GetParam().back)();
    ASSERT_FALSE(HasFatalFailure());
    ExpectQ2Is(GetParam().factorBack);
    ExpectShownAsItIs("taken back");
    if (GetParam().back != &CommandRoadsTest::Undo) return;
    ASSERT_TRUE(ChooseMenu(*frame_, {"Edit", "Redo"}));
    Idle();
    ExpectQ2Is(2.0f);
    ExpectShownAsItIs("redone");
}

INSTANTIATE_TEST_SUITE_P(
    Roads, CommandRoadsTest,
    testing::Values(
        CommandRoad{"AddCommand", &CommandRoadsTest::AddCommand, &CommandRoadsTest::Undo, 0.0f},
        CommandRoad{"RunScript", &CommandRoadsTest::RunScript, &CommandRoadsTest::Undo, 0.0f},
        CommandRoad{"EditorRun", &CommandRoadsTest::EditorRun, &CommandRoadsTest::Undo, 0.0f},
        CommandRoad{"EditorDebug", &CommandRoadsTest::EditorDebug, &CommandRoadsTest::RestoreSession, 0.0f},
        CommandRoad{"EditCommand", &CommandRoadsTest::EditCommand, &CommandRoadsTest::Undo, 1.0f}),
    [](const testing::TestParamInfo<CommandRoad>& i) { return std::string(i.param.name); });

// A command that writes q2 through references and then runs on until the person interrupts it, typed or run
// from a file: the calculation dialog's Interrupt leaves q2 and its window as they were, as the status bar
// says, and no undo step.
struct InterruptedRoad {
    const char* name;
    void (ViewsFollowCommandsTest::*start)(const std::string& text, bool interrupted);
};

void PrintTo(const InterruptedRoad& road, std::ostream* os) {
    *os << road.name;
}

class InterruptedCommandTest : public ViewsFollowCommandsTest,
                               public testing::WithParamInterface<InterruptedRoad> {};

TEST_P(InterruptedCommandTest, LeavesTheLayerAndItsWindowAsTheyWere) {
    Load(Demo("leukemia"));
    frame::SessionFileCommands::SetDialogAnswer({});
    ASSERT_NE(MainView(), nullptr);
    AddCommandAtTheMenu("CreateLayer(\"q2\")");
    const std::size_t steps = S().UndoStack().size();
    // The calculation dialog's Interrupt, 300 ms into the run: the loop runs once q2 is written. The road
    // waits while it runs (the Expression Builder over its command), so the click comes from a timer.
    bool interrupted = false;
    QElapsedTimer busy;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        frame::KCalcDlg* dialog = frame_->Calculations().Dialog();
        if (interrupted || !dialog || !frame_->Calculations().IsBusy()) return;
        if (!busy.isValid()) busy.start();
        if (busy.elapsed() < 300) return;
        interrupted = true;
        QTest::mouseClick(dialog->InterruptButton(), Qt::LeftButton);
    });
    watch.start(10);
    (this->*GetParam().start)(CommandText("2.0") + "; integer k = 0; while k >= 0 do k = k + 1", true);
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_TRUE(interrupted);
    ASSERT_FALSE(frame_->Calculations().IsBusy());
    EXPECT_TRUE(frame_->statusBar()->currentMessage().contains("the session is as it was before"));
    EXPECT_EQ(S().UndoStack().size(), steps);
    ExpectQ2Is(0.0f);
    ExpectShownAsItIs("interrupted");
}

INSTANTIATE_TEST_SUITE_P(
    Roads, InterruptedCommandTest,
    testing::Values(InterruptedRoad{"AddCommand", &ViewsFollowCommandsTest::AddCommandAtTheMenu},
                    InterruptedRoad{"RunScript", &ViewsFollowCommandsTest::RunScriptAtTheMenu}),
    [](const testing::TestParamInfo<InterruptedRoad>& i) { return std::string(i.param.name); });

// Commands that write q2 through the layer a name finds, written in the call or computed as it runs, or
// through a reference, in static calculation and in a session that recalculates: each Edit > Undo gives back
// the values q2 had before the newest one, as a fresh run of the commands left would, and the window shows
// them.
class UndoByNameTest : public ViewsFollowCommandsTest, public testing::WithParamInterface<bool> {};

TEST_P(UndoByNameTest, AnUndoGivesBackWhatACommandWroteIntoALayerItFoundByName) {
    Load(Demo("leukemia"));
    frame::SessionFileCommands::SetDialogAnswer({});
    AddCommandAtTheMenu("CreateLayer(\"q2\")");
    if (GetParam()) GoDynamic();
    struct Written {
        const char* command;
        std::size_t cell;
        float value;
    };
    const std::uint32_t columns = Q2().Columns();
    const Written commands[] = {
        {"SetDataVal(LayerByName(\"q2\"), 1, 1, 5.0)", 0, 5.0f},
        {"string n = \"q\" + \"2\"; SetDataVal(LayerByName(n), 2, 1, 6.0)", columns, 6.0f},
        {"layer *a = LayerByName(\"q2\"); layer *b = LayerByName(\"expressMatrix\"); a = b", 1, 0.0f},
    };
    std::vector<std::vector<KElement>> before;
    for (const Written& w : commands) {
        SCOPED_TRACE(w.command);
        before.emplace_back(Q2().Pairs().begin(), Q2().Pairs().end());
        AddCommandAtTheMenu(w.command);
        const float expected = w.value != 0.0f ? w.value : Expressed().Pairs()[w.cell].value;
        ASSERT_EQ(Q2().Pairs()[w.cell].value, expected);
        ASSERT_GE(Q2().Pairs()[w.cell].error, 0.0f);
    }
    const std::vector<KElement> written(Q2().Pairs().begin(), Q2().Pairs().end());
    const auto differing = [this](const std::vector<KElement>& expected) {
        std::size_t wrong = 0;
        for (std::size_t c = 0; c < expected.size(); ++c)
            wrong += !(Q2().Pairs()[c].error == expected[c].error &&
                       (expected[c].error < 0.0f || Q2().Pairs()[c].value == expected[c].value));
        return wrong;
    };
    for (std::size_t i = std::size(commands); i-- > 0;) {
        SCOPED_TRACE(commands[i].command);
        ASSERT_TRUE(ChooseMenu(*frame_, {"Edit", "Undo"}));
        Idle();
        EXPECT_EQ(differing(before[i]), 0u) << "cells of q2 not as before the command";
    }
    ExpectShownAsItIs("every command undone");
    ExpectQ2Is(0.0f);
    for (std::size_t i = 0; i < std::size(commands); ++i) {
        ASSERT_TRUE(ChooseMenu(*frame_, {"Edit", "Redo"}));
        Idle();
    }
    EXPECT_EQ(differing(written), 0u) << "cells of q2 not as after the commands, once redone";
    ExpectShownAsItIs("every command redone");
}

INSTANTIATE_TEST_SUITE_P(Modes, UndoByNameTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& i) {
                             return std::string(i.param ? "Recalculating" : "Static");
                         });

} // namespace views_follow_commands_test
