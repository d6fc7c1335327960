// A command's road at the desktop: started from the menu, shown in the calculation dialog or the status
// bar, interrupted (the session as before), run to its end (one undo step), failing (the failure dialog's
// choices), a second start refused while one runs, and a command added and edited through the Script menu.
#include <QApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <thread>

#include "app/tests/person_road.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/files/session_file_commands.h"
#include "app/workbench/frame/application.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/frame/calculation_elements.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/windows/render_windows.h"
#include "foundation/message_box.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/error.h"
#include "script/core/function.h"
#include "script/core/ref_table.h"
#include "script/core/variable_info.h"
#include "script/core/variable_record.h"
#include "script/ide/easy_edit.h"
#include "script/ide/edit_command_dlg.h"
#include "script/ide/edit_var_dlg.h"
#include "script/ide/failed_command_dlg.h"
#include "script/ide/variable_tree_ctrl.h"
#include "session/calculation_cancelled.h"
#include "session/layer.h"
#include "session/matrix_repr.h"
#include "session/session.h"
#include "session/session_document.h"
#include "views/matrix/info_pane.h"

using platform::qt::FindControl;
using session::AxisBlockLayout;
using session::CalculationCancelled;
using session::KLayerAccess;
using session::LayerData;
using session::MatrixRepr;
using session::Session;

namespace frame {
namespace {

using testing_support::OnNextModal;

std::atomic<int> gDelayMs{0};

// "SlowScale(LAYER l, float f)": multiplies every value, row by row, pausing every 100 rows; gives up
// when the calculation is stopped.
class SlowScaleFunction : public script::KSessionFunction {
public:
    explicit SlowScaleFunction(Session* s) : KSessionFunction(s, "SlowScale", "", 0) {
        SetReturnType<int>();
        AddParameter(script::GetRefType<KLayerAccess>(), "l", true, false);
        AddParameter<float>("f");
        BuildSignature();
    }
    void Compute(script::KObject&, script::ArgumentList& a) override {
        LayerData& l = script::CheckedRef<KLayerAccess>::Get(a[0])->GetData();
        const float f = *script::CheckedRef<float>::Get(a[1]);
        for (std::uint32_t r = 0; r < l.Rows(); ++r) {
            if (r % 100 == 0) {
                if (!static_cast<Session*>(session)->IsRunning()) throw CalculationCancelled();
                if (int ms = gDelayMs.load()) std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            }
            for (std::uint32_t c = 0; c < l.Columns(); ++c)
                l.At(r, c).value *= f;
        }
    }
};

// "FailScale(LAYER l)": writes into the layer, then fails.
class FailScaleFunction : public script::KFunction {
public:
    FailScaleFunction() : KFunction("FailScale", "", 0) {
        SetReturnType<int>();
        AddParameter(script::GetRefType<KLayerAccess>(), "l", true, false);
        BuildSignature();
    }
    void Compute(script::KObject&, script::ArgumentList& a) override {
        LayerData& l = script::CheckedRef<KLayerAccess>::Get(a[0])->GetData();
        l.At(0, 0).value = -1.0f;
        throw KError("The scale is broken.");
    }
};

// "FailPlain()": fails without writing anything.
class FailPlainFunction : public script::KFunction {
public:
    FailPlainFunction() : KFunction("FailPlain", "", 0) {
        SetReturnType<int>();
        BuildSignature();
    }
    void Compute(script::KObject&, script::ArgumentList&) override { throw KError("The scale is broken."); }
};

// "FailAtZero(integer v)": fails when v is 0, and reads v.
class FailAtZeroFunction : public script::KFunction {
public:
    FailAtZeroFunction() : KFunction("FailAtZero", "", 0) {
        SetReturnType<int>();
        AddParameter<int>("v");
        BuildSignature();
    }
    void Compute(script::KObject&, script::ArgumentList& a) override {
        if (*script::CheckedRef<int>::Get(a[0]) == 0) throw KError("The value is 0.");
    }
};

// Return pressed in a dialog as a person presses it: on the control that has the focus.
void PressReturn(QWidget* dialog) {
    QWidget* focus = QApplication::focusWidget();
    QTest::keyClick(focus && focus->window() == dialog ? focus : dialog, Qt::Key_Return);
}

struct State {
    std::vector<float> values;
    std::size_t programs = 0, undo = 0, redo = 0;
    bool operator==(const State&) const = default;
};

class CalculationTest : public testing_support::WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        if (HasFatalFailure()) return;
        Session& s = frame_->GetSession();
        s.RecordCreation("Generated", 20000, 100, "Gene", "Array", true);
        // The creation programs build the tables they recorded.
        std::vector<script::KProgram> all;
        s.GetAllPrograms(all);
        s.InvalidatePrograms(all);
        for (const script::KProgram& p : all)
            p.Info().UpToDate = false;
        script::ProgramStack stack;
        s.MakeProgramStack(stack);
        struct Sync : script::RecalcProgress {
            void StepStarted(std::size_t) override {}
            void StepDone(std::size_t) override {}
            CalculationInterfaceBase* Context() override { return nullptr; }
        } sync;
        s.RunningFlag()->store(true);
        s.Recalc(sync, stack);
        s.RunningFlag()->store(false);
        ASSERT_EQ(s.RowCount(), 20000);
        script::VariableRecord* v = s.CreateVariable(script::GetType<KLayerAccess>(), "l1");
        s.InstallByType(*v);
        LayerData& data = static_cast<KLayerAccess*>(v->Value())->GetData();
        ASSERT_EQ(data.Rows(), 20000u);
        ASSERT_EQ(data.Columns(), 100u);
        for (std::uint32_t r = 0; r < data.Rows(); ++r)
            for (std::uint32_t c = 0; c < data.Columns(); ++c)
                data.At(r, c) = KElement(static_cast<float>(r % 97) + 0.01f * c, 0.5f);
        layer_ = &data;
        // In static mode an undo step keeps the overwritten layer (16 MB here), more than the default limit.
        s.SetLimit(64 * 1048576);
        s.AddFunction(std::make_shared<SlowScaleFunction>(&s), false);
        s.AddFunction(std::make_shared<FailScaleFunction>(), false);
        s.AddFunction(std::make_shared<FailPlainFunction>(), false);
        s.AddFunction(std::make_shared<FailAtZeroFunction>(), false);
        frame_->SwitchToSessionMenu();
        frame_->UpdateCommandUI();
    }
    void TearDown() override {
        gDelayMs = 0;
        WorkbenchTest::TearDown();
    }

    State Now() {
        Session& s = frame_->GetSession();
        State st;
        st.values.reserve(std::size_t{layer_->Rows()} * layer_->Columns());
        for (std::uint32_t r = 0; r < layer_->Rows(); ++r)
            for (std::uint32_t c = 0; c < layer_->Columns(); ++c)
                st.values.push_back(layer_->At(r, c).value);
        st.programs = s.ProgramCount();
        st.undo = s.UndoStack().size();
        st.redo = s.RedoStack().size();
        return st;
    }
    CalculationControl& Calc() { return frame_->Calculations(); }
    bool WaitIdle(int ms = 20000) { return testing_support::WaitForCalculations(*frame_, ms); }
    // A new command started as a command dialog starts its own, and left running: Add Command waits for
    // its command in its dialog (AddCommandTest).
    void StartCommand(const std::string& text) { ASSERT_TRUE(Calc().RunCommand(text)); }

    LayerData* layer_ = nullptr;
};

TEST_F(CalculationTest, InterruptedCommandLeavesSessionUndoAndResultsAsBefore) {
    const State before = Now();
    gDelayMs = 20;
    StartCommand("SlowScale(l1, 2.0)");
    KCalcDlg* dlg = Calc().Dialog();
    ASSERT_NE(dlg, nullptr);
    EXPECT_TRUE(dlg->isVisible());
    EXPECT_EQ(dlg->windowTitle(), "Calculation");
    QTest::qWait(350);
    EXPECT_TRUE(Calc().IsBusy());
    EXPECT_EQ(dlg->StatusLine(), "Calculating");
    EXPECT_GT(dlg->Bar()->value(), 0) << "the bar moves while the worker runs";
    // The run's group line without text, holding one line per program.
    ASSERT_EQ(dlg->Tree()->topLevelItemCount(), 1);
    EXPECT_EQ(dlg->Tree()->topLevelItem(0)->data(0, Qt::UserRole + 1).toInt(), 3);
    ASSERT_EQ(dlg->Tree()->topLevelItem(0)->childCount(), 1);
    EXPECT_TRUE(dlg->Tree()->topLevelItem(0)->child(0)->text(0).contains("SlowScale"));
    // A second command while one runs is refused; the first keeps its dialog.
    EXPECT_FALSE(Calc().RunCommand("SlowScale(l1, 3.0)"));
    EXPECT_TRUE(frame_->statusBar()->currentMessage().contains("A calculation is running"));
    EXPECT_EQ(Calc().Dialog(), dlg);

    QTest::mouseClick(dlg->InterruptButton(), Qt::LeftButton);
    EXPECT_FALSE(dlg->InterruptButton()->isEnabled());
    EXPECT_EQ(dlg->InterruptButton()->text(), "Calculation interrupted...");
    ASSERT_TRUE(WaitIdle(3000)) << "the stop is seen within a fraction of a second";
    EXPECT_TRUE(Now() == before);
    EXPECT_TRUE(Calc().LastFailure().empty());
}

// The calculation box lists a command of several statements with their ends.
TEST_F(CalculationTest, TheCalculationBoxShowsEachStatementsEnd) {
    gDelayMs = 20;
    StartCommand("float g = 2.0; SlowScale(l1, g)");
    KCalcDlg* dlg = Calc().Dialog();
    ASSERT_NE(dlg, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([dlg] { return dlg->Tree()->topLevelItemCount() == 1; }, 5000));
    ASSERT_EQ(dlg->Tree()->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(dlg->Tree()->topLevelItem(0)->child(0)->text(0).toStdString(), "float g=2.0; SlowScale(l1, g)");
    QTest::mouseClick(dlg->InterruptButton(), Qt::LeftButton);
    ASSERT_TRUE(WaitIdle());
}

TEST_F(CalculationTest, CommandRunToItsEndIsOneUndoStepThatUndoesAndRedoes) {
    const State before = Now();
    StartCommand("SlowScale(l1, 2.0)");
    ASSERT_TRUE(WaitIdle());
    const State after = Now();
    EXPECT_EQ(after.undo, before.undo + 1);
    EXPECT_EQ(after.programs, before.programs + 1);
    EXPECT_FLOAT_EQ(after.values[5 * 100 + 3], 2.0f * before.values[5 * 100 + 3]);

    ASSERT_TRUE(frame_->RunCommand(ID_UNDO));
    ASSERT_TRUE(WaitIdle());
    State undone = Now();
    EXPECT_EQ(undone.values, before.values);
    EXPECT_EQ(undone.programs, before.programs);
    EXPECT_EQ(undone.redo, 1u);

    ASSERT_TRUE(frame_->RunCommand(ID_REDO));
    ASSERT_TRUE(WaitIdle());
    State redone = Now();
    EXPECT_EQ(redone.values, after.values);
    EXPECT_EQ(redone.programs, after.programs);
    EXPECT_EQ(redone.undo, after.undo);
}

TEST_F(CalculationTest, AddCommandWithASyntaxErrorStaysOpenAndAddsNothing) {
    const State before = Now();
    testing_support::ScopedBoxAnswers boxes;
    bool stayedOpen = false;
    std::string kept;
    OnNextModal type([&](QWidget* w) {
        auto* edit = w->findChild<QPlainTextEdit*>("1014");
        edit->setPlainText("SlowScale(l1, ");
        static_cast<QDialog*>(w)->accept();
        stayedOpen = w->isVisible();
        kept = edit->toPlainText().toStdString();
        static_cast<QDialog*>(w)->reject();
    });
    ASSERT_TRUE(frame_->RunCommand(ID_ADD_COMMAND));
    ASSERT_TRUE(type.Seen());
    EXPECT_TRUE(stayedOpen);
    EXPECT_EQ(kept, "SlowScale(l1, ");
    ASSERT_EQ(boxes.Count(), 1u) << "the compiler's message is shown";
    EXPECT_FALSE(boxes.Asked()[0].text.empty());
    ASSERT_TRUE(WaitIdle());
    EXPECT_TRUE(Now() == before);
}

TEST_F(CalculationTest, CommandThatAssignsNothingLeavesOlderUndoEntriesAlone) {
    StartCommand("SlowScale(l1, 2.0)");
    ASSERT_TRUE(WaitIdle());
    const State before = Now();
    ASSERT_TRUE(Calc().RunCommand("1 + 2"));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Calc().LastCompletion(), 1);
    EXPECT_TRUE(Now() == before) << "the older command's undo step stays";
}

TEST_F(CalculationTest, ClosingTheDialogMovesProgressToTheStatusBarAndBack) {
    gDelayMs = 20;
    StartCommand("SlowScale(l1, 2.0)");
    KCalcDlg* dlg = Calc().Dialog();
    ASSERT_NE(dlg, nullptr);
    QTest::qWait(100);
    dlg->close();
    QTest::qWait(100);
    CalculBar* bar = Calc().StatusBarElement();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(frame_->Pane(1)->text().contains("SlowScale") || frame_->Pane(1)->text() == "Calculating")
        << frame_->Pane(1)->text().toStdString();
    QTest::mouseClick(bar, Qt::LeftButton);
    QTest::qWait(50);
    KCalcDlg* again = Calc().Dialog();
    ASSERT_NE(again, nullptr);
    ASSERT_EQ(again->Tree()->topLevelItemCount(), 1);
    ASSERT_EQ(again->Tree()->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(again->Tree()->topLevelItem(0)->child(0)->data(0, Qt::UserRole + 1).toInt(), 0)
        << "the step shows running";
    gDelayMs = 0;
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(frame_->Pane(1)->text(), "") << "the pane gets its text back";
}

// Each choice of the failure dialog of a new command, and what it leaves.
TEST_F(CalculationTest, FailingCommandRoutesToTheFailureDialog) {
    const State before = Now();
    // Only a command that assigns no variable may simply be removed.
    // In static mode (no recalculation) the command can be neither edited nor removed.
    struct Case {
        const char* command;
        const char* button;
        bool dynamic;
        bool removable;
        const char* second;
    } cases[] = {{"FailScale(l1)", "1", false, false, "Do Nothing"},
                 {"FailPlain()", "2", false, false, "Do Nothing"},
                 {"FailScale(l1)", "1", true, false, "Edit failed command"},
                 {"FailPlain()", "1006", true, true, "Edit failed command"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.button);
        if (c.dynamic && frame_->GetSession().IsInitialisationPhase()) {
            frame_->GetSession().EndInitialisationPhase();
            frame_->GetSession().SetRecalcMode(0);
        }
        std::string second;
        std::string reason, command;
        bool removable = false;
        StartCommand(c.command);
        OnNextModal answer([&](QWidget* w) {
            EXPECT_EQ(w->objectName(), "710");
            reason = w->findChild<QPlainTextEdit*>("1007")->toPlainText().toStdString();
            command = w->findChild<QTextEdit*>("1139")->toPlainText().toStdString();
            removable = w->findChild<QPushButton*>("1006")->isEnabled();
            second = w->findChild<QPushButton*>("2")->text().toStdString();
            w->findChild<QPushButton*>(c.button)->click();
        });
        ASSERT_TRUE(WaitIdle());
        ASSERT_TRUE(answer.Seen());
        EXPECT_EQ(QString::fromStdString(reason).trimmed(), "The scale is broken.");
        EXPECT_NE(command.find(std::string(c.command).substr(0, 8)), std::string::npos);
        EXPECT_EQ(removable, c.removable);
        EXPECT_EQ(second, c.second);
        EXPECT_EQ(QString::fromStdString(Calc().LastFailure()).trimmed(), "The scale is broken.");
        EXPECT_TRUE(Now() == before) << "what the failed command wrote is put back";
    }
}

TEST_F(CalculationTest, FailureEditCancelledTakesTheCommandInUnchanged) {
    frame_->GetSession().EndInitialisationPhase();
    frame_->GetSession().SetRecalcMode(0);
    const State before = Now();
    StartCommand("FailScale(l1)");
    std::unique_ptr<OnNextModal> cancelEdit;
    bool editShown = false;
    OnNextModal answer([&](QWidget* w) {
        w->findChild<QPushButton*>("2")->click();
        cancelEdit = std::make_unique<OnNextModal>([&](QWidget* e) {
            editShown = e->objectName() == "675";
            static_cast<QDialog*>(e)->reject();
        });
    });
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(answer.Seen());
    EXPECT_TRUE(editShown);
    const State after = Now();
    EXPECT_EQ(after.programs, before.programs + 1);
    EXPECT_EQ(after.undo, before.undo + 1);
}

// A stored command (as a session read from a file holds them) that fails in the recalculation after Edit >
// Undo: that run is no step's, so the failure box offers no Undo, and Return, which then opens the failed
// command's editor, undoes no step before the one undone.
TEST_F(CalculationTest, AFailureAfterAnUndoUndoesNoFurtherStep) {
    Session& s = frame_->GetSession();
    s.EndInitialisationPhase();
    s.SetRecalcMode(0);
    script::VariableRecord* x = s.CreateVariable(script::GetType<int>(), "x");
    ASSERT_NE(x, nullptr);
    const State before = Now();
    // x is 0, the layer is scaled, then x is 2: the undo of the last step makes x 0 again.
    for (const char* command : {"x = 0", "SlowScale(l1, 2.0)", "x = 2"}) {
        StartCommand(command);
        ASSERT_TRUE(WaitIdle()) << command;
    }
    script::KProgram stored = s.NewProgram();
    stored.SetSource("FailAtZero(x)");
    ASSERT_TRUE(s.AddProgram(stored));
    stored.Info().UpToDate = true;
    const State scaled = Now();
    ASSERT_EQ(scaled.undo, before.undo + 3);

    bool undoOffered = true, editByDefault = false;
    testing_support::Walk walk;
    walk.On("710",
            [&](QWidget* w) {
                auto* undo = w->findChild<QPushButton*>("1");
                undoOffered = undo->isEnabled() || undo->isDefault();
                editByDefault = w->findChild<QPushButton*>("2")->isDefault();
                PressReturn(w);
            })
        .On("675", [](QWidget* w) { QTest::mouseClick(w->findChild<QPushButton*>("2"), Qt::LeftButton); });
    walk.Start();
    ASSERT_TRUE(person_road::ChooseMenu(*frame_, {"Edit", "Undo"}));
    EXPECT_TRUE(QTest::qWaitFor([&walk] { return walk.Done(); }, 20000)) << "waiting for " << walk.Waiting();
    ASSERT_TRUE(WaitIdle());
    EXPECT_FALSE(undoOffered);
    EXPECT_TRUE(editByDefault);
    EXPECT_EQ(*static_cast<int*>(x->Value()), 0);
    const State after = Now();
    EXPECT_EQ(after.values, scaled.values) << "the scaling before the undone step stays";
    EXPECT_EQ(after.undo, before.undo + 2);
    EXPECT_EQ(after.redo, 1u);
}

// A stored command that fails in a recalculation: "Edit failed command" opens the variable editor on what
// it assigns; the edit is one undo step and the edited command runs.
TEST_F(CalculationTest, AFailingStoredCommandIsEditedInTheVariableEditor) {
    Session& s = frame_->GetSession();
    s.EndInitialisationPhase();
    s.SetRecalcMode(0);
    script::KProgram failing = s.NewProgram();
    failing.SetSource("FailScale(l1)");
    ASSERT_TRUE(s.AddProgram(failing));
    failing.Info().UpToDate = false;
    const std::size_t undo = s.UndoStack().size();
    std::unique_ptr<OnNextModal> editor, command;
    std::string preselected;
    bool listed = false;
    OnNextModal answer([&](QWidget* w) {
        ASSERT_EQ(w->objectName(), "710");
        EXPECT_EQ(w->findChild<QPushButton*>("2")->text(), "Edit failed command");
        EXPECT_FALSE(w->findChild<QPushButton*>("1006")->isEnabled()) << "it assigns l1";
        editor = std::make_unique<OnNextModal>([&](QWidget* e) {
            ASSERT_EQ(e->objectName(), "674");
            auto* dialog = static_cast<EditVarDlg*>(e);
            preselected = dialog->CurrentVariable() ? dialog->CurrentVariable()->name : "";
            auto* list = e->findChild<QListWidget*>("1034");
            listed = list->count() == 1 && list->currentRow() == 0;
            command = std::make_unique<OnNextModal>([](QWidget* c) {
                c->findChild<QPlainTextEdit*>("1014")->setPlainText("SlowScale(l1, 2.0)");
                QTest::mouseClick(c->findChild<QPushButton*>("1"), Qt::LeftButton);
            });
            QTest::mouseClick(e->findChild<QPushButton*>("1006"), Qt::LeftButton);
            QTest::mouseClick(e->findChild<QPushButton*>("1"), Qt::LeftButton);
        });
        w->findChild<QPushButton*>("2")->click();
    });
    Calc().RecalcOutOfDate();
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(answer.Seen());
    ASSERT_TRUE(editor && editor->Seen());
    ASSERT_TRUE(command && command->Seen());
    EXPECT_EQ(preselected, "l1");
    EXPECT_TRUE(listed);
    // The edited command ran once: row 1 (which the failed run left alone) holds twice its value.
    std::ostringstream text;
    failing.Print(text);
    EXPECT_NE(text.str().find("SlowScale"), std::string::npos) << text.str();
    EXPECT_FLOAT_EQ(layer_->At(1, 0).value, 2.0f);
    EXPECT_EQ(s.UndoStack().size(), undo + 1) << "the edit is one undo step";
}

// A stored command that assigns nothing is edited in the command editor; the edit is one undo step that
// Undo takes back.
TEST_F(CalculationTest, AFailingStoredCommandWithoutVariablesIsEditedInTheCommandEditor) {
    Session& s = frame_->GetSession();
    s.EndInitialisationPhase();
    s.SetRecalcMode(0);
    script::KProgram failing = s.NewProgram();
    failing.SetSource("FailPlain()");
    ASSERT_TRUE(s.AddProgram(failing));
    failing.Info().UpToDate = false;
    const std::size_t undo = s.UndoStack().size();
    std::unique_ptr<OnNextModal> command;
    OnNextModal answer([&](QWidget* w) {
        EXPECT_TRUE(w->findChild<QPushButton*>("1006")->isEnabled()) << "it assigns nothing";
        command = std::make_unique<OnNextModal>([](QWidget* c) {
            ASSERT_EQ(c->objectName(), "675");
            c->findChild<QPlainTextEdit*>("1014")->setPlainText("SlowScale(l1, 2.0)");
            QTest::mouseClick(c->findChild<QPushButton*>("1"), Qt::LeftButton);
        });
        w->findChild<QPushButton*>("2")->click();
    });
    Calc().RecalcOutOfDate();
    ASSERT_TRUE(WaitIdle());
    ASSERT_TRUE(answer.Seen());
    ASSERT_TRUE(command && command->Seen());
    EXPECT_FLOAT_EQ(layer_->At(1, 0).value, 2.0f) << "the edited command ran";
    ASSERT_EQ(s.UndoStack().size(), undo + 1);
    // Should the old text run again and fail, it is left as it is.
    std::unique_ptr<OnNextModal> leave;
    OnNextModal again([&](QWidget* w) {
        leave = std::make_unique<OnNextModal>([](QWidget* c) { static_cast<QDialog*>(c)->reject(); });
        w->findChild<QPushButton*>("2")->click();
    });
    ASSERT_TRUE(frame_->RunCommand(ID_UNDO));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(s.UndoStack().size(), undo);
    std::ostringstream text;
    failing.Print(text);
    EXPECT_NE(text.str().find("FailPlain"), std::string::npos) << text.str();
}

TEST_F(CalculationTest, RendersTheDialogAndTheFrameWithARunningCalculation) {
    gDelayMs = 20;
    StartCommand("SlowScale(l1, 2.0)");
    QTest::qWait(300);
    KCalcDlg* dlg = Calc().Dialog();
    ASSERT_NE(dlg, nullptr);
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    EXPECT_TRUE(dlg->grab().save(QString::fromStdString((dir / "calculation_dialog.png").string())));
    // The frame with the progress in its status bar.
    dlg->close();
    QTest::qWait(150);
    ASSERT_NE(Calc().StatusBarElement(), nullptr);
    EXPECT_TRUE(frame_->grab().save(QString::fromStdString((dir / "frame_running.png").string())));
    gDelayMs = 0;
    ASSERT_TRUE(WaitIdle());
}

} // namespace
} // namespace frame

namespace frame {
namespace {

// The undo list's "n steps at once": index 1 undoes the two newest commands, then redoes them.
TEST_F(CalculationTest, UndoAndRedoSeveralStepsAtOnce) {
    const State start = Now();
    StartCommand("SlowScale(l1, 2.0)");
    ASSERT_TRUE(WaitIdle());
    StartCommand("SlowScale(l1, 3.0)");
    ASSERT_TRUE(WaitIdle());
    const State end = Now();
    ASSERT_EQ(end.undo, start.undo + 2);
    Calc().UndoSteps(1);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Now().values, start.values);
    EXPECT_EQ(Now().redo, 2u);
    Calc().UndoSteps(-1); // nothing more to undo by a negative index
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Now().redo, 2u);
    Calc().RedoSteps(1);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Now().values, end.values);
    EXPECT_EQ(Now().undo, end.undo);
}

} // namespace
} // namespace frame

namespace frame {
namespace {

TEST_F(CalculationTest, CalculationModeCommandsSwitchPhases) {
    Session& s = frame_->GetSession();
    ASSERT_TRUE(s.IsInitialisationPhase());
    {
        // In the static phase dialog 755 comes at once.
        std::string shown;
        OnNextModal ok([&](QWidget* w) {
            shown = w->objectName().toStdString();
            static_cast<QDialog*>(w)->accept();
        });
        ASSERT_TRUE(frame_->RunCommand(ID_SET_CALC_MODE));
        EXPECT_EQ(shown, "755");
        EXPECT_FALSE(s.IsInitialisationPhase());
    }
    {
        // Dynamic: dialog 812, "Go back to Static Calculations."
        std::string shown;
        OnNextModal back([&](QWidget* w) {
            shown = w->objectName().toStdString();
            w->findChild<QRadioButton*>("1060")->setChecked(true);
            static_cast<QDialog*>(w)->accept();
        });
        ASSERT_TRUE(frame_->RunCommand(ID_SET_CALC_MODE));
        EXPECT_EQ(shown, "812");
        EXPECT_TRUE(s.IsInitialisationPhase());
    }
    s.EndInitialisationPhase();
    {
        testing_support::ScopedBoxAnswers answers({message_box::IdNo});
        ASSERT_TRUE(frame_->RunCommand(ID_STATIC_MODE));
        EXPECT_FALSE(s.IsInitialisationPhase()) << "No changes nothing";
    }
    {
        testing_support::ScopedBoxAnswers answers({message_box::IdYes});
        ASSERT_TRUE(frame_->RunCommand(ID_STATIC_MODE));
        ASSERT_EQ(answers.Count(), 1u);
        EXPECT_EQ(answers.Asked()[0].text, "Are you sure you want switch back to static calculations?");
        EXPECT_TRUE(s.IsInitialisationPhase());
    }
}

} // namespace
} // namespace frame

namespace frame {
namespace {

TEST_F(CalculationTest, ZoomStepsAndFlipIndicator) {
    MatrixRepr& g = frame_->Graphics();
    AxisBlockLayout& rows = g.GetBlock(true);
    ASSERT_EQ(rows.block, 16);
    ASSERT_EQ(rows.maximumWidth, 16);
    frame_->RunCommand(ID_ZOOM_IN_Y);
    EXPECT_EQ(rows.block, 16) << "already at its maximum width";
    std::vector<std::pair<int, int>> seen;
    for (int i = 0; i < 7; ++i) {
        frame_->RunCommand(ID_ZOOM_OUT_Y);
        seen.emplace_back(rows.block, rows.skip);
    }
    EXPECT_EQ(seen,
              (std::vector<std::pair<int, int>>{{8, 1}, {4, 1}, {2, 1}, {1, 1}, {1, 2}, {1, 4}, {1, 8}}));
    // The second layout starts at 16 under a maximum of 70: zooming in stops at 70, never overflows.
    AxisBlockLayout& columns = g.GetBlock(false);
    for (int i = 0; i < 40; ++i)
        frame_->RunCommand(ID_ZOOM_IN_X);
    EXPECT_EQ(columns.block, 70);

    QLabel* icon = frame_->findChild<QLabel*>("289");
    ASSERT_NE(icon, nullptr);
    EXPECT_FALSE(icon->isVisible());
    frame_->RunCommand(ID_FLIP_MATRIX);
    EXPECT_TRUE(g.horizontal);
    EXPECT_FALSE(g.vertical);
    EXPECT_TRUE(icon->isVisibleTo(frame_));
    EXPECT_FALSE(frame_->PaneText(4).isEmpty());
    // Flipped, the vertical axis uses the second layout.
    EXPECT_EQ(&g.GetBlock(true), &columns);
    frame_->RunCommand(ID_FLIP_MATRIX);
    EXPECT_FALSE(icon->isVisibleTo(frame_));
    EXPECT_TRUE(frame_->PaneText(4).isEmpty());
}

// Script > Add Command... on a small session, walked as a person mends a command in the Expression Builder,
// every box answered through its buttons.
class AddCommandTest : public testing_support::WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        if (HasFatalFailure()) return;
        Session& s = frame_->GetSession();
        s.RecordCreation("Small", 4, 3, "Gene", "Array", true);
        // The creation programs build the tables they recorded.
        script::ProgramStack stack;
        s.MakeProgramStack(stack);
        struct Sync : script::RecalcProgress {
            void StepStarted(std::size_t) override {}
            void StepDone(std::size_t) override {}
            CalculationInterfaceBase* Context() override { return nullptr; }
        } sync;
        s.RunningFlag()->store(true);
        s.Recalc(sync, stack);
        s.RunningFlag()->store(false);
        x_ = s.CreateVariable(script::GetType<int>(), "x");
        y_ = s.CreateVariable(script::GetType<int>(), "y");
        ASSERT_TRUE(x_ && y_);
        frame_->SwitchToSessionMenu();
        frame_->UpdateCommandUI();
    }
    // One step of the walk: the text typed into the builder in front (which must still hold `before`), then
    // OK.
    static std::function<void(QWidget*)> Type(std::string before, std::string text,
                                              std::vector<std::string>& seen) {
        return [before, text, &seen](QWidget* w) {
            auto* edit = FindControl<QPlainTextEdit>(w, KEasyEdit::kExpressionId);
            seen.push_back(edit->toPlainText().toStdString());
            EXPECT_EQ(seen.back(), before) << "the dialog keeps the text it refused";
            edit->setFocus();
            QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClicks(edit, QString::fromStdString(text));
            QTest::mouseClick(FindControl<QPushButton>(w, 1), Qt::LeftButton);
        };
    }
    // A step on the next message box: its text kept, answered with OK.
    static std::function<void(QWidget*)> Told(std::vector<std::string>& told) {
        return [&told](QWidget* box) {
            if (auto* message = qobject_cast<QMessageBox*>(box))
                told.push_back(message->text().toStdString());
            testing_support::ClickBoxButton(box, message_box::IdOk);
        };
    }
    bool Walked(testing_support::Walk& walk, const QStringList& menu = {"Script", "Add Command..."}) {
        walk.Start();
        if (!person_road::ChooseMenu(*frame_, menu)) return false;
        const bool done = QTest::qWaitFor([&walk] { return walk.Done(); }, 20000);
        EXPECT_TRUE(done) << "waiting for " << walk.Waiting();
        return done && testing_support::WaitForCalculations(*frame_);
    }
    int Value(script::VariableRecord* v) { return *static_cast<int*>(v->Value()); }
    // A new session of 4 genes by 3 arrays made by commands, then `more`, each run to its end as a command
    // of the session.
    void MakeSession(std::initializer_list<const char*> more) {
        frame_->FileCommands().NewSession();
        std::vector<const char*> commands = {"CreateSession(4, 3, \"Gene\", \"Array\")",
                                             "MakeCompleteSet('Complete set', 'Tarvex Session')"};
        commands.insert(commands.end(), more);
        for (const char* text : commands) {
            script::KProgram p = frame_->GetSession().NewProgram();
            ASSERT_TRUE(p.SetSource(text)) << text;
            ASSERT_TRUE(RunCommandProgram(*frame_, p)) << text;
            ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        }
    }

    script::VariableRecord* x_ = nullptr;
    script::VariableRecord* y_ = nullptr;
};

// A text that does not compile leaves nothing behind: the declaration of a refused try is no declaration of
// the next, and the mended text is the command that runs and is added, as one undo step.
TEST_F(AddCommandTest, ARefusedTryLeavesNoTraceAndTheMendedTextIsAdded) {
    Session& s = frame_->GetSession();
    const std::size_t programs = s.ProgramCount();
    const std::size_t undo = s.UndoStack().size();
    const std::string first = "integer k; k = 7 % 2; x = k";
    const std::string undeclared = "k = 7; x = k";
    const std::string mended = "integer k; k = 7; x = k";
    std::vector<std::string> seen, told;
    testing_support::Walk walk;
    walk.On("319", Type("", first, seen))
        .On("MessageBox", Told(told))
        .On("319", Type(first, undeclared, seen))
        .On("MessageBox", Told(told))
        .On("319", Type(undeclared, mended, seen));
    ASSERT_TRUE(Walked(walk));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_EQ(told[0], "Illegal token found.");
    EXPECT_EQ(told[1], "Undeclared identifier\"k\".");
    EXPECT_EQ(Value(x_), 7);
    ASSERT_EQ(s.ProgramCount(), programs + 1);
    EXPECT_EQ(s.UndoStack().size(), undo + 1);
    std::vector<script::KProgram> all;
    s.GetAllPrograms(all);
    std::ostringstream text;
    all.back().Print(text);
    EXPECT_EQ(text.str(), "integer k;\n'k' = 7;\n'x' = 'k';\n");
}

// A command the session refuses (a circular reference while it recalculates) is told and stays in the
// dialog to mend; nothing of it runs. The mended command is taken.
TEST_F(AddCommandTest, ACommandTheSessionRefusesStaysInTheDialog) {
    Session& s = frame_->GetSession();
    s.EndInitialisationPhase();
    s.SetRecalcMode(0);
    script::KProgram follows = s.NewProgram();
    follows.SetSource("y = x + 1");
    ASSERT_TRUE(s.AddProgram(follows));
    *static_cast<int*>(x_->Value()) = 1;
    const std::size_t programs = s.ProgramCount();
    const std::string circular = "x = y * 10";
    std::vector<std::string> seen, told;
    testing_support::Walk walk;
    walk.On("319", Type("", circular, seen))
        .On("MessageBox", Told(told))
        .On("319", Type(circular, "x = 5", seen));
    ASSERT_TRUE(Walked(walk));
    ASSERT_EQ(told.size(), 1u);
    EXPECT_NE(told[0].find("Circular references"), std::string::npos) << told[0];
    EXPECT_NE(told[0].find("'x'"), std::string::npos) << told[0];
    EXPECT_EQ(Value(x_), 5);
    EXPECT_EQ(Value(y_), 6);
    EXPECT_EQ(s.ProgramCount(), programs + 1);
}

// How the failure box is answered after a run of a new command failed, in either mode.
struct FailedRun {
    const char* name;
    bool dynamic;
    bool byReturn; // else the second button: "Do Nothing", or "Edit failed command"
};

class AddCommandFailureTest : public AddCommandTest, public testing::WithParamInterface<FailedRun> {};

// A text that compiles but fails when it runs: the failure box shows it with its statements' ends, undoes it
// and nothing before it, and the Expression Builder still holds the text to mend; the mended text is the
// command added.
TEST_P(AddCommandFailureTest, TheTextWaitsInTheDialogAndNoEarlierStepIsUndone) {
    Session& s = frame_->GetSession();
    if (GetParam().dynamic) {
        s.EndInitialisationPhase();
        s.SetRecalcMode(0);
    }
    std::vector<std::string> seen;
    {
        testing_support::Walk walk;
        walk.On("319", Type("", "x = 5", seen));
        ASSERT_TRUE(Walked(walk));
    }
    ASSERT_EQ(Value(x_), 5);
    const std::size_t programs = s.ProgramCount();
    const std::size_t undo = s.UndoStack().size();
    const std::string failing = "integer k3 = 1; layer *q = LayerByName(\"nothere\"); k3";
    std::string shown, reason, second;
    bool undoByDefault = false;
    testing_support::Walk walk;
    walk.On("319", Type("", failing, seen))
        .On("710",
            [&](QWidget* w) {
                shown = FindControl<QTextEdit>(w, FailedCommandDlg::kDisplayId)
                            ->toPlainText()
                            .trimmed()
                            .toStdString();
                reason =
                    FindControl<QPlainTextEdit>(w, FailedCommandDlg::kReasonId)->toPlainText().toStdString();
                auto* undoButton = FindControl<QPushButton>(w, FailedCommandDlg::kUndoId);
                undoByDefault = undoButton->isEnabled() && undoButton->isDefault();
                auto* secondButton = FindControl<QPushButton>(w, FailedCommandDlg::kEditId);
                second = secondButton->text().toStdString();
                if (GetParam().byReturn)
                    PressReturn(w);
                else
                    QTest::mouseClick(secondButton, Qt::LeftButton);
            })
        .On("319", Type(failing, "integer k3 = 1; y = k3", seen));
    ASSERT_TRUE(Walked(walk));
    EXPECT_EQ(shown, "integer k3=1; LAYER *q=LayerByName(\"nothere\"); k3");
    EXPECT_NE(reason.find("nothere"), std::string::npos) << reason;
    EXPECT_TRUE(undoByDefault) << "the failed command undoes itself";
    EXPECT_EQ(second, GetParam().dynamic ? "Edit failed command" : "Do Nothing");
    EXPECT_EQ(Value(x_), 5) << "the command before it stays";
    EXPECT_EQ(Value(y_), 1);
    EXPECT_EQ(s.ProgramCount(), programs + 1);
    EXPECT_EQ(s.UndoStack().size(), undo + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, AddCommandFailureTest,
    testing::Values(FailedRun{"StaticReturn", false, true}, FailedRun{"DoNothing", false, false},
                    FailedRun{"DynamicReturn", true, true}, FailedRun{"EditFailedCommand", true, false}),
    [](const testing::TestParamInfo<FailedRun>& i) { return std::string(i.param.name); });

std::string FileBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The element "Program" of the saved command that declares k, as the file holds it.
std::string CommandElement(const std::string& document) {
    const std::size_t text = document.find("integer k;");
    const std::size_t begin = document.rfind("<Program ", text);
    const std::size_t end = document.find("</Program>", text);
    if (text == std::string::npos || begin == std::string::npos || end == std::string::npos) return {};
    return document.substr(begin, end - begin);
}

// Script > Edit Variable... on a command that declares a variable of its own, added through Add Command to a
// session of 4 genes by 3 arrays made by commands: the person clicks the variable in the editor's tree and
// its command in the list, Edit >>, types the raw text and OK, then Exit; every box is answered through its
// buttons.
class EditCommandTest : public AddCommandTest {
protected:
    void SetUp() override {
        testing_support::WorkbenchTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(MakeSession({}));
        Session& s = frame_->GetSession();
        x_ = s.CreateVariable(script::GetType<int>(), "x");
        y_ = s.CreateVariable(script::GetType<int>(), "y");
        ASSERT_TRUE(x_ && y_);
        // Commands are edited past the initialisation part, while the session recalculates.
        s.EndInitialisationPhase();
        s.SetRecalcMode(0);
        frame_->SwitchToSessionMenu();
        frame_->UpdateCommandUI();
        std::vector<std::string> seen;
        testing_support::Walk walk;
        walk.On("319", Type("", "integer k; k = 7; x = k", seen));
        ASSERT_TRUE(Walked(walk));
        ASSERT_EQ(Value(x_), 7);
        std::vector<script::KProgram> all;
        s.GetAllPrograms(all);
        command_ = all.back();
        ASSERT_EQ(Text(command_), kAdded);
    }
    // The variable editor in front: the variable's line of the tree clicked, then the command's line, then
    // Edit >>.
    static std::function<void(QWidget*)> EditCommandOf(script::VariableRecord* v) {
        return [v](QWidget* w) {
            auto* tree = FindControl<VariableTreeCtrl>(w, EditVarDlg::kTreeId);
            QTreeWidgetItem* item = tree->FindVariable(v);
            ASSERT_NE(item, nullptr) << v->name;
            tree->scrollToItem(item);
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
            auto* list = FindControl<QListWidget>(w, EditVarDlg::kCommandsId);
            ASSERT_EQ(list->count(), 1);
            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                              list->visualItemRect(list->item(0)).center());
            QTest::mouseClick(FindControl<QPushButton>(w, EditVarDlg::kEditId), Qt::LeftButton);
        };
    }
    void TearDown() override {
        // What a test leaves unsaved goes without asking.
        testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
        AddCommandTest::TearDown();
    }
    static void Click(QWidget* w, int id) {
        QTest::mouseClick(FindControl<QPushButton>(w, id), Qt::LeftButton);
    }
    static std::string Text(const script::KProgram& p) {
        std::ostringstream text;
        p.Print(text);
        return text.str();
    }
    bool Edited(testing_support::Walk& walk) { return Walked(walk, {"Script", "Edit Variable..."}); }
    bool Chosen(const QStringList& menu) {
        return person_road::ChooseMenu(*frame_, menu) && testing_support::WaitForCalculations(*frame_);
    }
    // The raw text the editor shows of the added command: its last ";" and line end left out.
    static constexpr const char* kShown = "integer k;\n'k' = 7;\n'x' = 'k'";
    static constexpr const char* kAdded = "integer k;\n'k' = 7;\n'x' = 'k';\n";
    static constexpr const char* kEdited = "integer k;\n'k' = 8;\n'x' = 'k';\n";
    script::KProgram command_;
};

// The edited text is the command: its declaration is no declaration of the old text, the new value is
// calculated, and the edit is one undo step that Undo takes back, old text and value, and Redo brings again.
TEST_F(EditCommandTest, ACommandThatDeclaresAVariableIsEditedUndoneAndRedone) {
    Session& s = frame_->GetSession();
    const std::size_t undo = s.UndoStack().size();
    std::vector<std::string> seen;
    testing_support::Walk walk;
    walk.On("674", EditCommandOf(x_))
        .On("675", Type(kShown, "integer k; k = 8; x = k", seen))
        .On("674", [](QWidget* w) { Click(w, EditVarDlg::kExitId); });
    ASSERT_TRUE(Edited(walk));
    EXPECT_EQ(Text(command_), kEdited);
    EXPECT_EQ(Value(x_), 8);
    ASSERT_EQ(s.UndoStack().size(), undo + 1);

    ASSERT_TRUE(Chosen({"Edit", "Undo"}));
    EXPECT_EQ(Text(command_), kAdded);
    EXPECT_EQ(Value(x_), 7);
    EXPECT_EQ(s.UndoStack().size(), undo);
    ASSERT_TRUE(Chosen({"Edit", "Redo"}));
    EXPECT_EQ(Text(command_), kEdited);
    EXPECT_EQ(Value(x_), 8);
    EXPECT_EQ(s.UndoStack().size(), undo + 1);
}

// Tries the editor refuses (a text that does not compile, a circle the session finds) are told while the
// text stays for mending, and leave nothing behind: the mended text is taken as it was checked.
TEST_F(EditCommandTest, RefusedTriesLeaveNoTraceAndTheMendedTextIsTaken) {
    Session& s = frame_->GetSession();
    script::KProgram follows = s.NewProgram();
    follows.SetSource("y = x + 1");
    ASSERT_TRUE(s.AddProgram(follows));
    const std::size_t undo = s.UndoStack().size();
    const std::string broken = "integer k; k = 9 +; x = k";
    const std::string circular = "integer k; k = y; x = k";
    std::vector<std::string> seen, told;
    testing_support::Walk walk;
    walk.On("674", EditCommandOf(x_))
        .On("675", Type(kShown, broken, seen))
        .On("MessageBox", Told(told))
        .On("675", Type(broken, circular, seen))
        .On("MessageBox", Told(told))
        .On("675", Type(circular, "integer k; k = 9; x = k", seen))
        .On("674", [](QWidget* w) { Click(w, EditVarDlg::kExitId); });
    ASSERT_TRUE(Edited(walk));
    ASSERT_EQ(told.size(), 2u);
    EXPECT_FALSE(told[0].empty());
    EXPECT_NE(told[1].find("Circular references"), std::string::npos) << told[1];
    EXPECT_EQ(Text(command_), "integer k;\n'k' = 9;\n'x' = 'k';\n");
    EXPECT_EQ(Value(x_), 9);
    EXPECT_EQ(Value(y_), 10);
    EXPECT_EQ(s.UndoStack().size(), undo + 1);
}

// Cancel after a refused try leaves the session as it was: what a save writes is the same, byte for byte,
// and nothing counts as changed.
TEST_F(EditCommandTest, CancelAfterARefusedTryLeavesTheSessionAsItWas) {
    Session& s = frame_->GetSession();
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path before = folder.filePath("before.tvs").toStdString();
    const std::filesystem::path after = folder.filePath("after.tvs").toStdString();
    ASSERT_TRUE(session::SaveSessionDocument(s, before));
    const std::size_t undo = s.UndoStack().size();
    const std::string broken = "integer k; k = 9 +; x = k";
    std::vector<std::string> seen, told;
    testing_support::Walk walk;
    walk.On("674", EditCommandOf(x_))
        .On("675", Type(kShown, broken, seen))
        .On("MessageBox", Told(told))
        .On("675",
            [&broken](QWidget* w) {
                EXPECT_EQ(FindControl<QPlainTextEdit>(w, EditCommandDlg::kRawId)->toPlainText().toStdString(),
                          broken);
                Click(w, EditCommandDlg::kCancelId);
            })
        .On("674", [](QWidget* w) { Click(w, EditVarDlg::kExitId); });
    ASSERT_TRUE(Edited(walk));
    EXPECT_EQ(told.size(), 1u);
    EXPECT_EQ(Text(command_), kAdded);
    EXPECT_EQ(Value(x_), 7);
    EXPECT_EQ(s.UndoStack().size(), undo);
    EXPECT_FALSE(session::IsSessionModified(s));
    ASSERT_TRUE(session::SaveSessionDocument(s, after));
    EXPECT_EQ(FileBytes(after), FileBytes(before));
}

// The edited command is saved: File > Save Session As..., File > New Session and File > Load Session...
// through their dialogs bring it back with its text and value, a save of what opened writes what the first
// save did, byte for byte, and the opened command is edited again as it was the first time.
TEST_F(EditCommandTest, AnEditedCommandIsSavedOpensAsEditedAndIsEditedAgain) {
    std::vector<std::string> seen;
    {
        testing_support::Walk walk;
        walk.On("674", EditCommandOf(x_))
            .On("675", Type(kShown, "integer k; k = 8; x = k", seen))
            .On("674", [](QWidget* w) { Click(w, EditVarDlg::kExitId); });
        ASSERT_TRUE(Edited(walk));
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString file = folder.filePath("edited.tvs");
    const auto isFileDialog = [](QWidget* w) { return qobject_cast<QFileDialog*>(w) != nullptr; };
    const auto answer = [&file](QWidget* w) { testing_support::AcceptFileDialog(w, file); };
    {
        testing_support::Walk walk;
        walk.Then("the file dialog", isFileDialog, answer);
        ASSERT_TRUE(Walked(walk, {"File", "Save Session As..."}));
    }
    ASSERT_TRUE(Chosen({"File", "New Session"}));
    ASSERT_EQ(frame_->GetSession().FindVariable("x"), nullptr);
    {
        testing_support::Walk walk;
        walk.Then("the file dialog", isFileDialog, answer);
        ASSERT_TRUE(Walked(walk, {"File", "Load Session..."}));
    }
    Session& s = frame_->GetSession();
    script::VariableRecord* x = s.FindVariable("x");
    ASSERT_NE(x, nullptr);
    const script::VariableInfo* info = s.GetVarInfo(x);
    ASSERT_TRUE(info && info->writers.size() == 1u);
    EXPECT_EQ(Text(info->writers.front()), kEdited);
    EXPECT_EQ(Value(x), 8);
    const QString resaved = folder.filePath("resaved.tvs");
    {
        testing_support::Walk walk;
        walk.Then("the file dialog", isFileDialog,
                  [&resaved](QWidget* w) { testing_support::AcceptFileDialog(w, resaved); });
        ASSERT_TRUE(Walked(walk, {"File", "Save Session As..."}));
    }
    const std::string first = FileBytes(file.toStdString());
    EXPECT_NE(CommandElement(first).find("&apos;k&apos; = 8;"), std::string::npos) << first;
    EXPECT_EQ(FileBytes(resaved.toStdString()), first);

    EXPECT_FALSE(s.IsInitialisationPhase());
    EXPECT_EQ(s.GetRecalcMode(), 0);
    testing_support::Walk walk;
    walk.On("674", EditCommandOf(x))
        .On("675", Type("integer k;\n'k' = 8;\n'x' = 'k'", "integer k; k = 9; x = k", seen))
        .On("674", [](QWidget* w) { Click(w, EditVarDlg::kExitId); });
    ASSERT_TRUE(Edited(walk));
    EXPECT_EQ(Text(s.GetVarInfo(x)->writers.front()), "integer k;\n'k' = 9;\n'x' = 'k';\n");
    EXPECT_EQ(Value(x), 9);
}

// Layer > Edit Layer... in dynamic calculation, on a layer that commands write through a pointer they find
// by the layer's name; the commands typed through Script > Add Command... as a person types them, over a
// layer "e" of 4 genes by 3 arrays.
class EditLayerTest : public AddCommandTest {
protected:
    void SetUp() override {
        testing_support::WorkbenchTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_NO_FATAL_FAILURE(
            MakeSession({"CreateLayer(\"e\")", "layer *l = LayerByName(\"e\"); SetDataVal(l, 1, 1, 1.5)"}));
        Session& s = frame_->GetSession();
        frame_->SwitchToSessionMenu();
        frame_->UpdateCommandUI();
        std::vector<std::string> seen;
        for (const std::string& text : {std::string("CreateLayer(\"dbl\")"), Scaling("2.0")}) {
            testing_support::Walk walk;
            walk.On("319", Type("", text, seen));
            ASSERT_TRUE(Walked(walk));
        }
        {
            // Edit > Set Calculation Mode: what was done so far is the initialization part.
            testing_support::Walk walk;
            walk.On("755", [](QWidget* w) { Click(w, 1); });
            ASSERT_TRUE(Walked(walk, {"Edit", "Set Calculation Mode"}));
        }
        ASSERT_FALSE(s.IsInitialisationPhase());
        testing_support::Walk walk;
        walk.On("319", Type("", Scaling("3.0"), seen));
        ASSERT_TRUE(Walked(walk));
        ASSERT_FLOAT_EQ(Scaled(), 4.5f);
    }
    void TearDown() override {
        testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
        AddCommandTest::TearDown();
    }
    static std::string Scaling(const std::string& factor) {
        return "float f = " + factor +
               "; layer *d = LayerByName(\"dbl\"); layer *e = LayerByName(\"e\"); d = e * f";
    }
    // The command as a command list shows it, and as the Information window's Script tab shows it.
    static QString Listed(const std::string& factor) {
        return QString::fromStdString(
            "float f=" + factor +
            "; LAYER *d=LayerByName(\"dbl\"); LAYER *e=LayerByName(\"e\"); d = (e * f)");
    }
    static std::string Informed(const std::string& factor) {
        return "float f=" + factor +
               ";\nLAYER *d=LayerByName(\"dbl\");\nLAYER *e=LayerByName(\"e\");\n'd' = ('e' * 'f');\n";
    }
    static void Click(QWidget* w, int id) {
        QTest::mouseClick(FindControl<QPushButton>(w, id), Qt::LeftButton);
    }
    float Scaled() {
        script::VariableRecord* v = frame_->GetSession().FindVariable("dbl");
        return v ? static_cast<KLayerAccess*>(v->Value())->GetData().At(0, 0).value : 0.0f;
    }
    std::string PaneText() {
        auto* pane = frame_->findChild<views::KInfoPane*>("infopane");
        return pane ? pane->RichEdit()->toPlainText().toStdString() : std::string();
    }
    // A click on the layer's line in the layer bar, which shows it in the Information window.
    void ClickLayer(const QString& name) {
        auto* tree = frame_->findChild<QTreeWidget*>("61219");
        ASSERT_NE(tree, nullptr);
        const QList<QTreeWidgetItem*> found = tree->findItems(name, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1) << name.toStdString();
        tree->scrollToItem(found.front());
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found.front()).center());
    }
    // In the editor in front: the line of "dbl" clicked in the tree; gives the command lines.
    QStringList CommandsOfDbl(QWidget* w) {
        auto* tree = FindControl<VariableTreeCtrl>(w, EditVarDlg::kTreeId);
        QTreeWidgetItem* item = tree->FindVariable(frame_->GetSession().FindVariable("dbl"));
        QStringList lines;
        if (!item) return lines;
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
        auto* list = FindControl<QListWidget>(w, EditVarDlg::kCommandsId);
        for (int i = 0; i < list->count(); ++i)
            lines << list->item(i)->text();
        return lines;
    }
    // The lines Layer > Edit Layer... lists for "dbl", closed with Exit.
    QStringList ListedNow() {
        QStringList lines;
        testing_support::Walk walk;
        walk.On("674", [this, &lines](QWidget* w) {
            lines = CommandsOfDbl(w);
            Click(w, EditVarDlg::kExitId);
        });
        EXPECT_TRUE(Walked(walk, {"Layer", "Edit Layer..."}));
        return lines;
    }
    bool Chosen(const QStringList& menu) {
        return person_road::ChooseMenu(*frame_, menu) && testing_support::WaitForCalculations(*frame_);
    }
};

// The edited command is listed, selected and shown as it now reads while the editor is open, in the
// Information window too; it is calculated once the editor closes; Undo and Redo bring each text back
// wherever it is shown.
TEST_F(EditLayerTest, AnEditedCommandIsListedShownAndCalculatedAsItNowReads) {
    Session& s = frame_->GetSession();
    ClickLayer("dbl");
    ASSERT_NE(PaneText().find(Informed("3.0")), std::string::npos) << PaneText();
    const std::size_t undo = s.UndoStack().size();
    const QString init = "INITIALIZATION FAZE : ";
    QStringList before, after;
    int selected = -1;
    std::string shown, informedWhileOpen;
    std::vector<std::string> seen;
    testing_support::Walk walk;
    walk.On("674",
            [&](QWidget* w) {
                before = CommandsOfDbl(w);
                auto* list = FindControl<QListWidget>(w, EditVarDlg::kCommandsId);
                ASSERT_EQ(list->count(), 2);
                QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                  list->visualItemRect(list->item(1)).center());
                Click(w, EditVarDlg::kEditId);
            })
        .On("675", Type("float f=3.0;\nLAYER *d=LayerByName(\"dbl\");\nLAYER *e=LayerByName(\"e\");\n'd' = "
                        "('e' * 'f')",
                        Scaling("4.0"), seen))
        .On("674", [&](QWidget* w) {
            auto* list = FindControl<QListWidget>(w, EditVarDlg::kCommandsId);
            for (int i = 0; i < list->count(); ++i)
                after << list->item(i)->text();
            if (list->currentItem() && list->currentItem()->isSelected()) selected = list->currentRow();
            shown = FindControl<QTextEdit>(w, EditVarDlg::kDisplayId)->toPlainText().trimmed().toStdString();
            informedWhileOpen = PaneText();
            Click(w, EditVarDlg::kExitId);
        });
    ASSERT_TRUE(Walked(walk, {"Layer", "Edit Layer..."}));
    EXPECT_EQ(before, (QStringList{init + Listed("2.0"), Listed("3.0")}));
    EXPECT_EQ(after, (QStringList{init + Listed("2.0"), Listed("4.0")}));
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(shown, Listed("4.0").toStdString());
    EXPECT_NE(informedWhileOpen.find(Informed("4.0")), std::string::npos) << informedWhileOpen;
    EXPECT_FLOAT_EQ(Scaled(), 6.0f) << "the edited command is calculated";
    EXPECT_EQ(s.UndoStack().size(), undo + 1);
    ClickLayer("e");
    ClickLayer("dbl");
    EXPECT_NE(PaneText().find(Informed("2.0") + "\n" + Informed("4.0")), std::string::npos) << PaneText();

    struct Step {
        const char* menu;
        const char* factor;
        float value;
    } steps[] = {{"Undo", "3.0", 4.5f}, {"Redo", "4.0", 6.0f}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.menu);
        ASSERT_TRUE(Chosen({"Edit", step.menu}));
        EXPECT_FLOAT_EQ(Scaled(), step.value);
        EXPECT_NE(PaneText().find(Informed(step.factor)), std::string::npos) << PaneText();
        EXPECT_EQ(ListedNow(), (QStringList{init + Listed("2.0"), Listed(step.factor)}));
    }
}

} // namespace
} // namespace frame
