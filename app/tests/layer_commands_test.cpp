// The Layer menu at the desktop: a dialog's command lands as one undoable program whose values equal the
// same call run by tarvex-script; Cancel and refusals leave nothing; the variable, layer and subset
// deletions ask first and undo as one step.
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>
#include <gtest/gtest.h>

#include "app/tests/workbench_fixture.h"
#include "script/builtins/script_running_functions.h"
#include "app/workbench/frame/application.h"
#include "app/workbench/frame/calculation_control.h"
#include "app/workbench/commands/layer_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "dialogs/layer/calc_time_dlg.h"
#include "dialogs/layer/layer_calc_dlg.h"
#include "dialogs/layer/tests/layer_dialog_fixture.h"
#include "foundation/message_box.h"
#include "platform/profile.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/variable_info.h"
#include "script/core/variable_record.h"
#include "script/ide/edit_command_dlg.h"
#include "script/ide/edit_var_dlg.h"
#include "script/ide/list_ctrls.h"
#include "script/ide/var_dialogs.h"
#include "script/ide/var_list_dialogs.h"
#include "script/ide/variable_tree_ctrl.h"
#include "script/core/program_builder.h"
#include "session/layer.h"
#include "session/matrix_repr.h"
#include "session/selection.h"
#include "session/session.h"
#include "session/session_document.h"
#include "session/subset.h"

using session::KLayerAccess;
using session::KSubsetAccess;
using session::LoadSessionDocument;
using session::Session;

namespace frame {
namespace {

using platform::qt::FindControl;
using testing_support::ScopedBoxAnswers;

// Clicks six pixels from the left edge, at half height, so that the press lands on the button
// itself even when the widget is much wider than its text. A failed ASSERT here leaves this helper
// but not the test that called it.
void ClickRadio(QWidget* dlg, int id) {
    auto* radio = FindControl<QRadioButton>(dlg, id);
    ASSERT_NE(radio, nullptr) << id;
    QTest::mouseClick(radio, Qt::LeftButton, {}, QPoint(6, radio->height() / 2));
}

// A dialog that assigns its layer from "N", without the dialog's own check; when N is made from that layer
// the session must refuse the command as it is added.
class CircularDlg : public KLayerCalcDlg {
public:
    explicit CircularDlg(Session& s) : KLayerCalcDlg(s, 1) {}
    void WriteProgram(script::KProgram& target) override {
        // The target's name is read from targetLayer, so the layer must have been created and
        // stored there before this is called. The quotes let a name with blanks or other special
        // characters stand in the script text.
        target.SetSource("'" + targetLayer->name + "' = 'N' * 2");
    }
    std::string Description() const override { return "circular"; }
};

// Runs the frame's commands against a small session that holds the layers L and M and the subset
// 'Complete set'. Dialogs do not run their own event loop here: LayerCommands hands each one to a
// runner function that the test installs, and that function's return value is taken as the
// dialog's result. Calculations finish later than the command that starts them, so a test waits
// with WaitIdle before it reads values, variables or the undo stack.
class LayerCommandsTest : public testing_support::WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        // An ASSERT that fails in the base class returns only from the base class's SetUp, so
        // without this check the lines below would go on with a frame that may not exist.
        if (HasFatalFailure()) return;
        Session& s = F().GetSession();
        s.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram fill = s.NewProgram();
        fill.SetSource(testing_support::kSessionScript);
        // The fill script is run directly and not sent through a menu command. Tests therefore
        // take the size of the undo stack or the number of programs at their own start and compare
        // against that, not against zero.
        fill.Run(ProgressLink());
        s.SetCurrentLayer(s.FindVariable("L"));
        s.SetCurrentSubset(s.FindVariable("Complete set"));
        F().Graphics().Attach(s.GetTableInfo(true), s.GetTableInfo(false));
        // The graphics side holds a current layer of its own beside the session's, so both are set
        // to L. A test that wants no layer at all has to clear both.
        F().Graphics().SetLayer(s.FindVariable("L"));
        F().SwitchToSessionMenu();
        F().UpdateCommandUI();
    }
    void TearDown() override {
        // The runners are static and outlive the test, and many of them capture the test's locals
        // by reference. They are emptied here so that no later dialog calls into a stack frame
        // that is gone.
        LayerCommands::SetDialogRunner({});
        CalculationControl::SetCalcTimeDialogRunner({});
        // A question raised while the base class closes the frame, such as whether to save the
        // changed session, is answered with No and does not hold up the run.
        ScopedBoxAnswers no({}, message_box::IdNo);
        WorkbenchTest::TearDown();
    }
    CMainFrame& F() { return *app_->Frame(); }
    // Past the initialisation part, in recalculation mode `mode`.
    void Dynamic(int mode) {
        // The initialisation part is ended before the mode is set, and the mode is then read back,
        // so a test does not go on unnoticed in a different mode from the one it asked for.
        S().EndInitialisationPhase();
        S().SetRecalcMode(mode);
        ASSERT_EQ(S().GetRecalcMode(), mode);
    }
    Session& S() { return F().GetSession(); }
    // Creates the variable and gives it a layer as its value. This has to come before any program
    // that names it, because a program is compiled against the variables that exist at that
    // moment.
    script::VariableRecord* NewLayer(const char* name) {
        script::VariableRecord* v = S().CreateVariable(script::GetType<KLayerAccess>(), name);
        S().InstallLayer(*v);
        return v;
    }
    // EXPECT is used because ASSERT cannot stand in a function that returns a value, so a refused
    // program is reported but still returned. The returned object is a handle on the session's
    // program: after an edit through a dialog, its text is the new text.
    script::KProgram AddProgram(const char* text) {
        script::KProgram p = S().NewProgram();
        p.SetSource(text);
        EXPECT_TRUE(S().AddProgram(p)) << text;
        return p;
    }
    bool WaitIdle(int ms = 20000) { return testing_support::WaitForCalculations(F(), ms); }
    // Every dialog the commands open is shown, filled by `fill` and confirmed; a dialog that stays open
    // is cancelled.
    void Answer(std::function<void(QDialog&)> fill) {
        // The function is captured by value because the runner outlives this call and serves each
        // later dialog until another runner is set. The dialog is shown without a modal loop, so
        // `fill` can work on it directly. If OK is refused the dialog is still visible, and
        // reject() then makes the result Rejected instead of leaving a stale one.
        LayerCommands::SetDialogRunner([fill](QDialog& d) {
            d.show();
            fill(d);
            if (auto* ok = FindControl<QPushButton>(&d, 1)) QTest::mouseClick(ok, Qt::LeftButton);
            if (d.isVisible()) d.reject();
            return d.result();
        });
    }
    // A missing variable or one without a value gives an empty vector, so a caller that reads
    // element 0 must know that the layer exists. The cast is unchecked: the name must be that of a
    // layer, not of a subset or another type.
    std::vector<KElement> Pairs(Session& s, const std::string& layer) {
        script::VariableRecord* v = s.FindVariable(layer);
        if (!v || !v->Value()) return {};
        return static_cast<KLayerAccess*>(v->Value())->GetData().Pairs();
    }

};

TEST_F(LayerCommandsTest, ANormalisationIntoANewLayerIsOneUndoStepWithTheValuesOfTheScriptRunner) {
    const std::size_t undo = S().UndoStack().size();
    Answer([](QDialog& d) {
        ClickRadio(&d, 1056);
        auto* offset = FindControl<QComboBox>(&d, 1031);
        offset->setCurrentIndex(1);
        // Qt sends activated() when a user picks an entry, not when code sets the index, so the
        // signal is sent by hand for the dialog to react as it would to a person. With the radio
        // button above, this leads to the RowMedian and RowDev arguments in the call expected
        // below.
        emit offset->activated(1);
    });
    ASSERT_TRUE(F().RunCommand(ID_NORMALIZE_ROWS));
    ASSERT_TRUE(WaitIdle());
    script::VariableRecord* made = S().FindVariable("Layer_1");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->comment, "Normalize Genes of L");
    EXPECT_EQ(S().CurrentLayerVariable(), made) << "a new layer becomes current";
    ASSERT_EQ(S().UndoStack().size(), undo + 1);
    const script::VariableInfo* info = S().GetVarInfo(made);
    ASSERT_NE(info, nullptr);
    ASSERT_EQ(info->writers.size(), 1u);
    const std::string call = testing_support::Text(info->writers.front());
    // The target comes first and the source second. The current layer and the current subset of
    // the fixture, L and 'Complete set', are what the dialog writes into the call.
    EXPECT_EQ(
        call,
        "NormalizeRow('Layer_1', 'L', RowMedian('L', 'Complete set', 50), RowDev('L', 'Complete set'))");
    // The values are copied now because the undo at the end removes the layer they come from.
    const std::vector<KElement> desktop = Pairs(S(), "Layer_1");

    // The same call through tarvex-script on the same data.
    QTemporaryDir folder;
    const std::string script = folder.filePath("same.tqs").toStdString();
    const std::string saved = folder.filePath("same.tvs").toStdString();
    // The call is compiled once the layers it names exist: a script of its own, run from the first.
    const std::string second = folder.filePath("call.tqs").toStdString();
    // Both streams are temporaries, so each file is closed and flushed at the end of its
    // statement, before the runner process starts to read it.
    std::ofstream(second) << call << ";\n";
    std::ofstream(script) << testing_support::kSessionScript << "CreateLayer(\"Layer_1\");\nrunscript(\""
                          << second << "\", \"\");\n";
    QProcess runner;
    runner.start(TARVEX_SCRIPT_RUNNER,
                 {QString::fromStdString(script), "--save", QString::fromStdString(saved)});
    ASSERT_TRUE(runner.waitForFinished(60000));
    ASSERT_EQ(runner.exitCode(), 0) << runner.readAllStandardError().toStdString();
    // The runner keeps its script as a runscript command, which the desktop's sessions know.
    Session reference;
    script::RegisterRunScriptFunction(reference.UserScope(), &reference);
    ASSERT_TRUE(LoadSessionDocument(reference, saved).ok);
    const std::vector<KElement> expected = Pairs(reference, "Layer_1");
    // The fixed number keeps the comparison from passing on two empty results. With the four
    // arrays that the complete set has, 24 pairs are six genes by four arrays.
    ASSERT_EQ(desktop.size(), 24u);
    ASSERT_EQ(expected.size(), desktop.size());
    for (std::size_t i = 0; i < desktop.size(); ++i) {
        SCOPED_TRACE(i);
        // The comparison is exact, without a tolerance: the desktop and the runner must give the
        // same floats to the last bit. A NaN would fail even if both sides had it, since NaN is
        // not equal to itself.
        EXPECT_EQ(desktop[i].value, expected[i].value);
        EXPECT_EQ(desktop[i].error, expected[i].error);
    }
    // One undo step takes the layer and its command away.
    F().RunCommand(ID_UNDO);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(S().FindVariable("Layer_1"), nullptr);
}

TEST_F(LayerCommandsTest, IntoTheCurrentLayerTheCommandRewritesItAndKeepsTheNumber) {
    const std::vector<KElement> before = Pairs(S(), "L");
    Answer([](QDialog& d) { ClickRadio(&d, 1062); });
    ASSERT_TRUE(F().RunCommand(ID_RANK));
    ASSERT_TRUE(WaitIdle());
    // A number is taken for the proposed name before the dialog opens, even when the result then
    // goes into the current layer. Were it not returned, the next new layer would skip Layer_1.
    EXPECT_EQ(F().Layers().LayerCounter(), 0) << "the unused proposal is given back";
    const std::vector<KElement> ranked = Pairs(S(), "L");
    EXPECT_NE(ranked[0].value, before[0].value);
    std::vector<script::KProgram> all;
    // The command just run is the last in the list of programs, which is why the text is checked
    // on back().
    S().GetAllPrograms(all);
    ASSERT_FALSE(all.empty());
    EXPECT_EQ(testing_support::Text(all.back()), "TransformToRank('L', 'L')");
    F().RunCommand(ID_UNDO);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(Pairs(S(), "L")[0].value, before[0].value) << "undo brings the old values back";
}

TEST_F(LayerCommandsTest, TheProposalSkipsTakenNamesAndCancelGivesItBack) {
    for (const char* name : {"Layer_1", "Layer_2"}) {
        script::VariableRecord* v = S().CreateVariable(script::GetType<KLayerAccess>(), name);
        S().InstallLayer(*v);
    }
    std::string proposed;
    const std::size_t programs = S().ProgramCount();
    LayerCommands::SetDialogRunner([&](QDialog& d) {
        // The name is read inside the runner, which shows that the proposal is in place before the
        // dialog appears. The cast holds because both commands in this test open dialogs derived
        // from KLayerCalcDlg.
        proposed = static_cast<KLayerCalcDlg&>(d).targetName;
        return int(QDialog::Rejected);
    });
    F().RunCommand(ID_CLIP_VALUES);
    EXPECT_EQ(proposed, "Layer_3");
    // The counter goes past the taken numbers 1 and 2 and proposes 3. Cancel takes back just that
    // last number, so the counter stands at 2 and not at 0, and the next command proposes Layer_3
    // again.
    EXPECT_EQ(F().Layers().LayerCounter(), 2);
    F().RunCommand(ID_CLIP_ERRORS);
    EXPECT_EQ(proposed, "Layer_3");
    EXPECT_EQ(S().ProgramCount(), programs);
    EXPECT_EQ(S().FindVariable("Layer_3"), nullptr);
}

TEST_F(LayerCommandsTest, AnEmptySessionIsRefusedBeforeAnyDialog) {
    bool shown = false;
    LayerCommands::SetDialogRunner([&](QDialog&) {
        shown = true;
        return int(QDialog::Rejected);
    });
    // Both the session's layer and the one held by the graphics are cleared, so that the command
    // finds no layer from either side.
    S().SetCurrentLayer(nullptr);
    F().Graphics().SetLayer(nullptr);
    ScopedBoxAnswers boxes;
    CircularDlg dlg(S());
    // Called directly and not through a menu command, so the refusal seen here is the one made by
    // RunLayerCommand itself.
    F().Layers().RunLayerCommand(dlg);
    EXPECT_FALSE(shown);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Asked()[0].text, "This action cannot be performed in an empty session.");
}

TEST_F(LayerCommandsTest, ARefusedProgramLeavesNoLayerNoUndoStepAndGivesTheNameBack) {
    Dynamic(0);
    const std::size_t undo = S().UndoStack().size();
    const std::size_t programs = S().ProgramCount();
    ScopedBoxAnswers boxes;
    CircularDlg dlg(S());
    // Does by hand what a confirmed dialog would do: it creates the target layer, then N with a
    // program that reads the target, and last the program that writes the target from N. Layer_1
    // needs N and N needs Layer_1, so the second program closes a circle. The order matters, as
    // each text names layers that must already exist.
    LayerCommands::SetDialogRunner([&](QDialog&) {
        dlg.useCurrent = 0;
        dlg.targetLayer = S().CreateVariable(script::GetType<KLayerAccess>(), dlg.targetName);
        S().InstallLayer(*dlg.targetLayer);
        script::VariableRecord* n = S().CreateVariable(script::GetType<KLayerAccess>(), "N");
        S().InstallLayer(*n);
        script::KProgram fromNew = S().NewProgram();
        // The name is written out and relies on the proposal being Layer_1, which holds because no
        // such layer exists in a fresh session.
        fromNew.SetSource("N = 'Layer_1' * 2");
        EXPECT_TRUE(S().AddProgram(fromNew));
        dlg.program = S().NewProgram();
        dlg.WriteProgram(dlg.program);
        return int(QDialog::Accepted);
    });
    F().Layers().RunLayerCommand(dlg);
    EXPECT_TRUE(WaitIdle());
    EXPECT_EQ(S().FindVariable("Layer_1"), nullptr);
    EXPECT_EQ(S().UndoStack().size(), undo);
    // N was made from the refused layer and goes with it.
    EXPECT_EQ(S().FindVariable("N"), nullptr);
    // The program that made N was added by the runner after the count was taken, so an equal count
    // means that this program was removed along with the refused one.
    EXPECT_EQ(S().ProgramCount(), programs);
    EXPECT_EQ(F().Layers().LayerCounter(), 0);
    EXPECT_GE(boxes.Count(), 1u);
}

TEST_F(LayerCommandsTest, DiscardWritesItsCommandAsOneStep) {
    const std::size_t undo = S().UndoStack().size();
    Answer([](QDialog& d) {
        auto* list = FindControl<QComboBox>(&d, 1069);
        EXPECT_EQ(list->currentText(), "L") << "the current layer is preselected";
        // findText gives -1 for a name that is not in the list, which would clear the choice; the
        // command text checked below would then not name M.
        list->setCurrentIndex(list->findText("M"));
    });
    ASSERT_TRUE(F().RunCommand(ID_DISCARD_LAYER));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(S().UndoStack().size(), undo + 1);
    std::vector<script::KProgram> all;
    S().GetAllPrograms(all);
    EXPECT_EQ(testing_support::Text(all.back()), "DiscardLayer('M')");
    // Discarding marks the data of the layer and leaves the variable in the session, so M can
    // still be looked up here.
    EXPECT_TRUE(static_cast<KLayerAccess*>(S().FindVariable("M")->Value())->GetData().IsDiscarded());
}

TEST_F(LayerCommandsTest, DeletingALayerWithDependentsAsksFirstAndUndoesAsOneStep) {
    script::VariableRecord* n = S().CreateVariable(script::GetType<KLayerAccess>(), "N");
    S().InstallLayer(*n);
    script::KProgram p = S().NewProgram();
    p.SetSource("N = L * 2");
    ASSERT_TRUE(S().AddProgram(p));
    p.Run(ProgressLink());
    const std::size_t undo = S().UndoStack().size();
    // The warning names the layer and lists what goes with it; No deletes nothing.
    int asked = 0;
    // Rejected has to come first: it must leave L and N in place for the second round, which
    // deletes them.
    for (const int answer : {QDialog::Rejected, QDialog::Accepted}) {
        LayerCommands::SetDialogRunner([&](QDialog& d) {
            ++asked;
            // The object name tells which dialog has come up; the cast that follows relies on its
            // being the warning about dependent variables.
            EXPECT_EQ(d.objectName(), "328");
            auto& warning = static_cast<DeleteVariables&>(d);
            EXPECT_TRUE(warning.Text().contains("'L'")) << warning.Text().toStdString();
            EXPECT_EQ(warning.List()->topLevelItemCount(), 2);
            return answer;
        });
        F().RunCommand(ID_DELETE_LAYER);
        ASSERT_TRUE(WaitIdle());
        if (answer == QDialog::Rejected) {
            EXPECT_NE(S().FindVariable("L"), nullptr);
            EXPECT_EQ(S().UndoStack().size(), undo);
        }
    }
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(S().FindVariable("L"), nullptr);
    EXPECT_EQ(S().FindVariable("N"), nullptr);
    // L, N and the program that joins them go in a single step, so one undo below brings both
    // layers back.
    EXPECT_EQ(S().UndoStack().size(), undo + 1);
    EXPECT_EQ(S().CurrentLayerVariable(), S().FindVariable("M")) << "the newest layer left becomes current";
    F().RunCommand(ID_UNDO);
    ASSERT_TRUE(WaitIdle());
    EXPECT_NE(S().FindVariable("L"), nullptr);
    EXPECT_NE(S().FindVariable("N"), nullptr);
}

TEST_F(LayerCommandsTest, TheCompleteSetCannotBeDeletedAndANamelessSubsetIsNoneSelected) {
    ScopedBoxAnswers boxes;
    F().RunCommand(ID_DELETE_SUBSET);
    // The first command met the complete set chosen by the fixture. Now the subset is cleared in
    // the session and in the graphics, so the second command finds none and gives the other
    // message.
    S().SetCurrentSubset(nullptr);
    F().Graphics().SetSubset(nullptr);
    F().RunCommand(ID_DELETE_SUBSET);
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Asked()[0].text, "You cannot remove the complete set.");
    EXPECT_EQ(boxes.Asked()[1].text, "There's no subset selected!");
    EXPECT_NE(S().FindVariable("Complete set"), nullptr);
}

TEST_F(LayerCommandsTest, EditingVariablesNeedsARecalculationMode) {
    // Mode 2 is one in which both edit commands must refuse before a dialog is made. The tests
    // that do edit use mode 0.
    S().SetRecalcMode(2);
    ScopedBoxAnswers boxes;
    bool shown = false;
    LayerCommands::SetDialogRunner([&](QDialog&) {
        shown = true;
        return int(QDialog::Rejected);
    });
    F().RunCommand(ID_EDIT_VARIABLE);
    F().RunCommand(ID_EDIT_LAYER);
    EXPECT_FALSE(shown);
    ASSERT_EQ(boxes.Count(), 2u);
    // The two commands have messages of their own that differ slightly, \"allowed\" and \"mode\"
    // here against \"possible\" and \"Mode\" below, and both are compared letter by letter.
    EXPECT_EQ(boxes.Asked()[0].text,
              "Edit of variables is only allowed in Recalculation mode.\nSee File>Settings to change.");
    EXPECT_EQ(boxes.Asked()[1].text,
              "Edit of variables is only possible in Recalculation Mode.\nSee File>Settings to change.");
}

// Edit >> in the variable editor, with the command editor answered: the text typed, then OK, and Cancel
// when the editor stays open (a text that does not compile).
void EditThrough(QDialog& d, const char* text) {
    // Must be set up before the click on Edit, because that click does not return until the
    // command editor has closed. For the same reason an editor that stays open is rejected at the
    // end, or the test would hang.
    testing_support::OnNextModal edit([text](QWidget* w) {
        ASSERT_EQ(w->objectName(), "675");
        FindControl<QPlainTextEdit>(w, EditCommandDlg::kRawId)->setPlainText(text);
        QTest::mouseClick(FindControl<QPushButton>(w, EditCommandDlg::kOkId), Qt::LeftButton);
        if (w->isVisible()) static_cast<QDialog*>(w)->reject();
    });
    QTest::mouseClick(FindControl<QPushButton>(&d, EditVarDlg::kEditId), Qt::LeftButton);
    EXPECT_TRUE(edit.Seen());
}

TEST_F(LayerCommandsTest, EditLayerRewritesTheLayersCommandAsOneStep) {
    ScopedBoxAnswers boxes;
    Dynamic(0);
    script::VariableRecord* n = NewLayer("N");
    script::KProgram p = AddProgram("N = L * 2");
    S().SetCurrentLayer(n);
    const std::size_t undo = S().UndoStack().size();
    // A text that does not compile keeps the editor open and changes nothing.
    Answer([](QDialog& d) { EditThrough(d, "N = L *"); });
    ASSERT_TRUE(F().RunCommand(ID_EDIT_LAYER));
    ASSERT_EQ(boxes.Count(), 1u);
    // The text comes back in normal form, with names in quotes and the product in brackets, so it
    // differs from the typed \"N = L * 2\" although the command is the same.
    EXPECT_EQ(testing_support::Text(p), "'N' = ('L' * 2)");
    EXPECT_EQ(S().UndoStack().size(), undo);
    Answer([](QDialog& d) {
        auto& editor = static_cast<EditVarDlg&>(d);
        EXPECT_EQ(editor.CurrentVariable() ? editor.CurrentVariable()->name : "", "N") << "the current layer";
        std::vector<std::string> listed;
        for (script::VariableRecord* v : editor.Tree()->Variables())
            listed.push_back(v->name);
        EXPECT_EQ(listed, (std::vector<std::string>{"L", "M", "N"})) << "the session's layers";
        EditThrough(d, "N = L * 3");
    });
    ASSERT_TRUE(F().RunCommand(ID_EDIT_LAYER));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(testing_support::Text(p), "'N' = ('L' * 3)");
    EXPECT_EQ(S().UndoStack().size(), undo + 1);
    // The first value of L is -2, so N = L * 3 gives -6; the old command, L * 2, would have left
    // -4.
    EXPECT_FLOAT_EQ(Pairs(S(), "N")[0].value, -6.0f);
    EXPECT_EQ(boxes.Count(), 1u) << "only the refused text was told";
}

TEST_F(LayerCommandsTest, EditVariableIsOneUndoStepThatUndoTakesBack) {
    ScopedBoxAnswers boxes;
    Dynamic(0);
    script::VariableRecord* n = NewLayer("N");
    script::KProgram p = AddProgram("N = L * 2");
    AddProgram("N = N + M");
    // N now has two commands that run in order: L * 2, then M added to the result. They are
    // calculated once so that `before` holds a real value to compare with after the undo.
    F().Calculations().RecalcOutOfDate();
    ASSERT_TRUE(WaitIdle());
    const float before = Pairs(S(), "N")[0].value;
    const std::size_t undo = S().UndoStack().size();
    std::vector<std::string> edited;
    Answer([&](QDialog& d) {
        auto& editor = static_cast<EditVarDlg&>(d);
        EXPECT_EQ(editor.CurrentVariable(), nullptr) << "nothing preselected";
        // Choosing the variable in the tree fills the list of its commands, so this must come
        // before the list is counted.
        editor.Tree()->setCurrentItem(editor.Tree()->FindVariable(S().FindVariable("N")));
        auto* list = FindControl<QListWidget>(&d, EditVarDlg::kCommandsId);
        ASSERT_EQ(list->count(), 2);
        // The first command is edited and the second deleted: both are one step.
        list->setCurrentRow(0);
        EditThrough(d, "N = L * 10");
        // The edited command keeps its place in the list, so row 1 is still the second command,
        // the one that adds M.
        list->setCurrentRow(1);
        QTest::mouseClick(FindControl<QPushButton>(&d, EditVarDlg::kDeleteId), Qt::LeftButton);
        // The list is read while the dialog is open, since Answer presses OK as soon as this
        // function returns. Here the names appear without the quotes that the program's own text
        // has.
        for (int i = 0; i < list->count(); ++i)
            edited.push_back(list->item(i)->text().toStdString());
    });
    ASSERT_TRUE(F().RunCommand(ID_EDIT_VARIABLE));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(edited, (std::vector<std::string>{"N = (L * 10)"}));
    EXPECT_EQ(S().UndoStack().size(), undo + 1);
    EXPECT_FLOAT_EQ(Pairs(S(), "N")[0].value, Pairs(S(), "L")[0].value * 10);
    EXPECT_EQ(boxes.Count(), 0u);
    ASSERT_TRUE(F().RunCommand(ID_UNDO));
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(S().UndoStack().size(), undo);
    EXPECT_EQ(testing_support::Text(p), "'N' = ('L' * 2)");
    // Undo has to put back both parts of the one step: the old text of the first command and the
    // deleted second one. The pointer n may still be used because the edit changed the commands of
    // N and not the variable itself.
    EXPECT_EQ(S().GetVarInfo(n)->writers.size(), 2u) << "the deleted command is back";
    EXPECT_FLOAT_EQ(Pairs(S(), "N")[0].value, before);
}

TEST_F(LayerCommandsTest, TheCommentDialogStoresTheComment) {
    Answer([this](QDialog& d) {
        auto& dialog = static_cast<EditVarCommentDlg&>(d);
        // The variable is selected first, because the comment typed next belongs to the one that
        // is selected.
        dialog.Tree()->setCurrentItem(dialog.Tree()->FindVariable(S().FindVariable("M")));
        FindControl<QPlainTextEdit>(&d, EditVarCommentDlg::kCommentId)->setPlainText("intensities");
    });
    const std::size_t undo = S().UndoStack().size();
    F().RunCommand(ID_EDIT_VARIABLE_COMMENT);
    EXPECT_EQ(S().FindVariable("M")->comment, "intensities");
    EXPECT_EQ(S().UndoStack().size(), undo) << "comments have no undo step";
}

TEST_F(LayerCommandsTest, DeleteVariableRemovesTheChosenOne) {
    const std::size_t undo = S().UndoStack().size();
    ScopedBoxAnswers yes({message_box::IdYes});
    Answer([this](QDialog& d) {
        auto& dialog = static_cast<ChooseDeleteVarDlg&>(d);
        dialog.Tree()->setCurrentItem(dialog.Tree()->FindVariable(S().FindVariable("M")));
    });
    F().RunCommand(ID_DELETE_VARIABLE);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(S().FindVariable("M"), nullptr);
    EXPECT_EQ(S().UndoStack().size(), undo + 1);
    ASSERT_FALSE(yes.Asked().empty());
    // Only the first box is compared, so further questions after it would not fail the test.
    EXPECT_EQ(yes.Asked().front().text, "Are you sure you want to delete the variable M?");
}

// The lock command: Toggle in the lock dialog locks, and unlocks again, through the frame.
TEST_F(LayerCommandsTest, TheLockCommandTogglesTheChosenVariable) {
    // The second round depends on the first: the same button locks M and then, finding it locked,
    // unlocks it.
    for (const bool locked : {true, false}) {
        SCOPED_TRACE(locked);
        int overlay = -1;
        Answer([&](QDialog& d) {
            auto& dialog = static_cast<LockDialog&>(d);
            const QList<QTreeWidgetItem*> m = dialog.List()->findItems("M", Qt::MatchExactly, 0);
            ASSERT_EQ(m.size(), 1);
            m.front()->setSelected(true);
            QTest::mouseClick(FindControl<QPushButton>(&d, LockDialog::kToggleId), Qt::LeftButton);
            // The row's mark is read before the dialog closes, so the list must show the new state
            // at once and not just the next time it is opened.
            overlay = dialog.RowOverlay(dialog.List()->indexOfTopLevelItem(m.front()));
        });
        ASSERT_TRUE(F().RunCommand(ID_LOCK_VARIABLES));
        EXPECT_EQ(S().GetVarInfo(S().FindVariable("M"))->locked, locked);
        EXPECT_EQ(overlay, locked ? LockDialog::kLockOverlay : LockDialog::kNoOverlay);
    }
}

TEST_F(LayerCommandsTest, ASlowRecalculationShowsTheTimeListAndBlocksWhatIsUnticked) {
    Dynamic(1);
    S().SetTimeThreshold(10);
    script::VariableRecord* n = S().CreateVariable(script::GetType<KLayerAccess>(), "N");
    S().InstallLayer(*n);
    script::KProgram p = S().NewProgram();
    p.SetSource("N = L * 2");
    ASSERT_TRUE(S().AddProgram(p));
    // The program is marked as out of date by hand and its running time is set below, so the test
    // needs no calculation that is really slow.
    p.Info().UpToDate = false;
    int shown = 0;
    CalculationControl::SetCalcTimeDialogRunner([&](CalcTimeDlg& d) {
        ++shown;
        // The list has one row, for the single program passed in, and this takes away its tick.
        d.ToggleRow(0);
        d.show();
        QTest::mouseClick(FindControl<QPushButton>(&d, 1), Qt::LeftButton);
        return int(QDialog::Accepted);
    });
    // The time is in milliseconds and is compared in whole seconds with the threshold of 10: 10999
    // counts as 10, which is not above it, while 11000 counts as 11 and brings up the dialog.
    p.Info().ExecutionTime = 10999;
    EXPECT_TRUE(F().Calculations().ConfirmRecalculation({p}));
    EXPECT_EQ(shown, 0) << "10 s is not above the threshold";
    p.Info().ExecutionTime = 11000;
    EXPECT_TRUE(F().Calculations().ConfirmRecalculation({p}));
    EXPECT_EQ(shown, 1);
    // Confirming the dialog lets the recalculation go ahead, but the program without a tick is
    // blocked from it.
    EXPECT_TRUE(p.Info().Blocked);
}

} // namespace
} // namespace frame

namespace frame {
namespace {

TEST_F(LayerCommandsTest, ColorValueTableNeedsALayerAndSetsItsRange) {
    int shown = 0;
    LayerCommands::SetDialogRunner([&](QDialog& d) {
        ++shown;
        d.show();
        FindControl<QCheckBox>(&d, 1074)->setChecked(false);
        FindControl<QLineEdit>(&d, 1007)->setText("-2");
        FindControl<QLineEdit>(&d, 1061)->setText("3");
        QTest::mouseClick(FindControl<QPushButton>(&d, 1), Qt::LeftButton);
        return d.result();
    });
    // Only the graphics' layer is cleared and the session's current layer is still L, so the test
    // shows that this command goes by the layer held by the graphics.
    F().Graphics().SetLayer(nullptr);
    F().RunCommand(ID_COLOR_VALUE_TABLE);
    EXPECT_EQ(shown, 0);
    F().Graphics().SetLayer(S().FindVariable("L"));
    F().RunCommand(ID_COLOR_VALUE_TABLE);
    EXPECT_EQ(shown, 1);
    const auto* layer = static_cast<KLayerAccess*>(S().FindVariable("L")->Value());
    // The limits typed in the dialog end up on the layer itself as a fixed range from -2 to 3.
    EXPECT_TRUE(layer->HasFixedRange());
    EXPECT_FLOAT_EQ(layer->GetRangeMin(), -2.0f);
    EXPECT_FLOAT_EQ(layer->GetRangeMax(), 3.0f);
}

} // namespace
} // namespace frame

namespace frame {
namespace {

TEST_F(LayerCommandsTest, TheSelectionBecomesASubsetInOneStepAndNothingSelectedIsSaid) {
    {
        ScopedBoxAnswers boxes;
        F().RunCommand(ID_SELECTION_TO_SUBSET);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Asked()[0].text, "There is nothing selected.");
    }
    // Toggle counts from zero, while the query in the script counts from one: rows 0 and 2 become
    // SetQuery(1, 3).
    S().GetSelection(true)->Toggle(0);
    S().GetSelection(true)->Toggle(2);
    const std::size_t undo = S().UndoStack().size();
    std::string proposed;
    Answer([&](QDialog& d) {
        proposed = FindControl<QLineEdit>(&d, 1007)->text().toStdString();
        FindControl<QPlainTextEdit>(&d, 1065)->setPlainText("two genes");
    });
    F().RunCommand(ID_SELECTION_TO_SUBSET);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(proposed, "Subset_1");
    script::VariableRecord* made = S().FindVariable("Subset_1");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->comment, "two genes");
    const auto* subset = static_cast<KSubsetAccess*>(made->Value());
    EXPECT_EQ(subset->GetSubset().Rows().Size(), 2u);
    // No array was selected, and that is taken as all four arrays, not as none; in the command it
    // appears as TrivialQuery.
    EXPECT_EQ(subset->GetSubset().Columns().Size(), 4u);
    // The new variable, its comment and its command make up one step, so the single undo below
    // removes the subset completely.
    EXPECT_EQ(S().UndoStack().size(), undo + 1);
    const std::string text = testing_support::Text(S().GetVarInfo(made)->writers.back());
    // Genes 1 and 3 as the query of their numbers; every array.
    EXPECT_EQ(text, "MakeSubset('Subset_1', 'Complete set', SetQuery(1, 3), TrivialQuery)");
    F().RunCommand(ID_UNDO);
    ASSERT_TRUE(WaitIdle());
    EXPECT_EQ(S().FindVariable("Subset_1"), nullptr);
}

} // namespace
} // namespace frame
