// A document whose stored program starts a program is refused at the trust question; whatever the person then
// runs (File > Run Script, the editor's Run, an extension module's script on a menu, key or button) is
// trusted itself and lifts nothing for the document's own programs. A script exported from the refused
// session carries the refusal: running it, at the desktop or in the runner, asks again.
#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTimer>
#include <sstream>
#include <QTextEdit>
#include <QPlainTextEdit>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <QStatusBar>
#include <QToolButton>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "app/tests/workbench_fixture.h"
#include "analysis/clustering/dendrogram/dendrogram.h"
#include "app/workbench/scripting/extension_modules.h"
#include "app/workbench/windows/view_opening.h"
#include "session/updateable.h"
#include "app/workbench/frame/toolbar_frame.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/scripting/script_editor.h"
#include "app/workbench/files/session_file_commands.h"
#include "app/workbench/frame/toolbar_set.h"
#include "foundation/message_box.h"
#include "foundation/testing/tiff_bytes.h"
#include "platform/folders.h"
#include "platform/qt/control_id.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/builtins/script_trust.h"
#include "session/updateable.h"
#include "script/ide/failed_command_dlg.h"
#include "script/ide/syntax_edit_ctrl.h"
#include "session/session.h"
#include "session/session_document.h"

namespace frame {
namespace {

namespace fs = std::filesystem;
using testing_support::AcceptFile;
using testing_support::ClickButton;
using testing_support::ModalAnswers;

QAction* ModuleMenuAction(QWidget* menu, const QString& name) {
    if (!menu) return nullptr;
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu()) {
            if (QAction* found = ModuleMenuAction(sub, name)) return found;
        } else if (a->objectName() == name) {
            return a;
        }
    }
    return nullptr;
}

class TrustRoadsTest : public testing_support::WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        if (HasFatalFailure()) return;
        folder_ = platform::ConfigFolder() / "trust roads";
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        frame_->show();
        document_ = folder_ / "brought.tvs";
        harmless_ = folder_ / "harmless.tqs";
        std::ofstream(harmless_, std::ios::binary) << "CreateLayer(\"harmless\");\n";
        MakeDocument();
    }
    void TearDown() override {
        fs::remove(ExtensionModules::UserModuleFolder() / "roads.EXT");
        {
            testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
            WorkbenchTest::TearDown();
        }
        fs::remove_all(folder_);
    }

    // A session whose last program starts a program each time it is calculated.
    void MakeDocument() {
        frame_->FileCommands().NewSession();
        session::Session& s = frame_->GetSession();
        for (const char* text : {"CreateSession(2, 2, \"Gene\", \"Array\")", "MakeCompleteSet('Complete set', 'Tarvex Session')",
                                 "CreateLayer(\"started\")",
                                 "SetDataVal(LayerByName(\"started\"), 1, 1, execute(\"tarvex-trust-marker\"))"}) {
            script::KProgram p = s.NewProgram();
            ASSERT_TRUE(p.SetSource(text)) << text;
            ASSERT_TRUE(RunCommandProgram(*frame_, p)) << text;
        }
        // Saved without the values: opened, the program is out of date.
        s.SetSaveMode(0);
        std::string reason;
        ASSERT_TRUE(session::SaveSessionDocument(s, document_, &reason)) << reason;
        starts_.Clear();
        testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
        frame_->FileCommands().NewSession();
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    }

    // Load Session through its file dialog: the program is calculated (by the load, or else by Recalculate),
    // the trust question is answered No, and the failure of the refused program is left as it is ("Do
    // Nothing").
    void OpenAndRefuse() {
        std::string reason;
        ModalAnswers answers(
            {AcceptFile(document_.string()), ClickButton(message_box::IdNo), LeaveFailure(reason)});
        ASSERT_TRUE(frame_->RunCommand(ID_LOAD_SESSION));
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        if (answers.Answered() == 1) ASSERT_TRUE(frame_->RunCommand(ID_RECALC_OUT_OF_DATE));
        ASSERT_TRUE(answers.WaitUntilDone()) << "answered " << answers.Answered();
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        EXPECT_NE(answers.Texts()[1].find("brought.tvs"), std::string::npos) << answers.Texts()[1];
        EXPECT_EQ(answers.Texts()[2], "Failure");
        EXPECT_EQ(reason, Refusal());
        EXPECT_TRUE(starts_.Taken().empty());
        ExpectStillRefused();
    }

    // "Do Nothing" on the failure of the refused program, after reading its reason.
    static ModalAnswers::Action LeaveFailure(std::string& reason) {
        return [&reason](QWidget* w) {
            if (auto* text = platform::qt::FindControl<QPlainTextEdit>(w, FailedCommandDlg::kReasonId))
                reason = text->toPlainText().toStdString();
            ClickButton(FailedCommandDlg::kEditId)(w);
        };
    }
    // The reason told: whose programs were not allowed, and what they asked for.
    std::string Refusal() const {
        return "The programs that came with \"" + document_.string() +
               "\" may not start the program \"tarvex-trust-marker\": this was not allowed for that file.\n";
    }

    void ExpectStillRefused() {
        const auto trust = script::TrustOf(frame_->GetSession());
        ASSERT_NE(trust, nullptr);
        EXPECT_FALSE(trust->IsTrusted());
        EXPECT_EQ(fs::path(trust->File()).filename(), "brought.tvs");
    }

    // Runs the road: the person's script runs (its layer is made). Then everything out of date is
    // calculated: the document's program is refused again, without a question, and its failure is told.
    // The program was never started, and the document is still refused.
    void ExpectOnlyThePersonsScriptRuns(std::vector<ModalAnswers::Action> roadDialogs, const std::function<void()>& road) {
        {
            ModalAnswers answers(roadDialogs);
            road();
            ASSERT_TRUE(answers.WaitUntilDone()) << "answered " << answers.Answered();
            ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        }
        EXPECT_NE(frame_->GetSession().FindVariable("harmless"), nullptr);
        EXPECT_TRUE(starts_.Taken().empty());
        ExpectStillRefused();
        std::string reason;
        ModalAnswers failure({LeaveFailure(reason)});
        ASSERT_TRUE(frame_->RunCommand(ID_RECALC_OUT_OF_DATE));
        EXPECT_TRUE(failure.WaitUntilDone()) << "answered " << failure.Answered();
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        if (failure.Answered()) EXPECT_EQ(failure.Texts()[0], "Failure");
        EXPECT_EQ(reason, Refusal());
        EXPECT_TRUE(starts_.Taken().empty());
        ExpectStillRefused();
    }

    // A module with a classic script on the data window's menu, a key (Ctrl+W) and a button.
    int LoadModule() {
        const fs::path module = ExtensionModules::UserModuleFolder() / "roads.EXT";
        fs::create_directories(module.parent_path());
        const fs::path picture = folder_ / "run.tif";
        const std::vector<std::uint8_t> tiff = testing_support::RgbTiff(1, 1, {0, 128, 0});
        std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(tiff.data()), static_cast<long>(tiff.size()));
        std::ofstream(module, std::ios::binary)
            << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Module><CustomFunctions/><Scripts>"
            << "<Script IsClassic=\"1\">" << harmless_.string() << "<Windows><Window Id=\"0\">"
            << "<Key Code=\"87\" Shift=\"0\" Control=\"1\" Alt=\"0\"/><Button Present=\"1\" File=\"" << picture.string() << "\"/>"
            << "<Menu Present=\"1\" Name=\"Tools\\Harmless\" InsertBefore=\"\"/></Window></Windows></Script>"
            << "</Scripts></Module>";
        const int id = frame_->Extensions().NextCommandId();
        EXPECT_TRUE(frame_->Extensions().LoadModule(module, false));
        return id;
    }
    KToolBarSet& DataWindowSet() {
        const ToolBarKind* kind = ToolBarKindRegistry::Instance().Find(0);
        EXPECT_TRUE(kind && kind->set);
        return *kind->set;
    }

    fs::path folder_, document_, harmless_;
    testing_support::CaughtStarts starts_;
};

TEST_F(TrustRoadsTest, RunScriptIsTrustedAndLeavesTheDocumentRefused) {
    OpenAndRefuse();
    ExpectOnlyThePersonsScriptRuns({AcceptFile(harmless_.string())}, [&] { frame_->RunCommand(ID_RUN_SCRIPT); });
}

TEST_F(TrustRoadsTest, TheEditorsRunIsTrustedAndLeavesTheDocumentRefused) {
    OpenAndRefuse();
    ASSERT_TRUE(frame_->RunCommand(ID_EDIT_SCRIPT));
    SourceFrame* editor = ActiveScriptEditor(*frame_);
    ASSERT_NE(editor, nullptr);
    editor->LoadScriptFile(harmless_);
    ExpectOnlyThePersonsScriptRuns({}, [&] { frame_->RunCommand(SourceFrame::ID_RUN); });
}

TEST_F(TrustRoadsTest, AModulesScriptOnItsMenuItemIsTrustedAndLeavesTheDocumentRefused) {
    const int id = LoadModule();
    OpenAndRefuse();
    QAction* item = ModuleMenuAction(DataWindowSet().Menu(), QString::number(id));
    ASSERT_NE(item, nullptr);
    ExpectOnlyThePersonsScriptRuns({}, [&] { item->trigger(); });
}

TEST_F(TrustRoadsTest, AModulesScriptOnItsKeyIsTrustedAndLeavesTheDocumentRefused) {
    const int id = LoadModule();
    OpenAndRefuse();
    ASSERT_EQ(DataWindowSet().TranslateKey('W', false, true, false), id);
    // The data window, where the key is pressed.
    session::KSubsetAccess* complete = frame_->GetSession().CompleteSet();
    ASSERT_NE(complete, nullptr);
    auto* window = dynamic_cast<QWidget*>(
        OpenView(*frame_, Dendrogram::kTypeId, *complete, frame_->GetSession().FindVariable("started"), true));
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    ExpectOnlyThePersonsScriptRuns({}, [&] { QTest::keyClick(window, Qt::Key_W, Qt::ControlModifier); });
}

TEST_F(TrustRoadsTest, AModulesScriptOnItsButtonIsTrustedAndLeavesTheDocumentRefused) {
    const int id = LoadModule();
    OpenAndRefuse();
    session::KSubsetAccess* complete = frame_->GetSession().CompleteSet();
    ASSERT_NE(complete, nullptr);
    ASSERT_TRUE(OpenView(*frame_, Dendrogram::kTypeId, *complete, frame_->GetSession().FindVariable("started"), true));
    ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    auto* custom = qobject_cast<QToolBar*>(DataWindowSet().Entries().at(0).bar.data());
    ASSERT_NE(custom, nullptr);
    QAction* action = ModuleMenuAction(custom, QString::number(id));
    ASSERT_NE(action, nullptr);
    DataWindowSet().ToggleBar(0);
    ASSERT_TRUE(custom->isVisible());
    QWidget* button = custom->widgetForAction(action);
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(action->isEnabled());
    ExpectOnlyThePersonsScriptRuns({}, [&] { QTest::mouseClick(button, Qt::LeftButton); });
}

TEST_F(TrustRoadsTest, AScriptExportedFromTheRefusedSessionAsksAgainWhereverItRuns) {
    OpenAndRefuse();
    const fs::path exported = folder_ / "exported.tqs";
    {
        ModalAnswers answers({AcceptFile(exported.string())});
        ASSERT_TRUE(frame_->RunCommand(ID_EXPORT_SCRIPT));
        ASSERT_TRUE(answers.WaitUntilDone());
    }
    ASSERT_TRUE(fs::exists(exported));
    {
        testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
        frame_->FileCommands().NewSession();
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    }
    // Run Script in the new session: the question comes again, for the script, and No keeps the program
    // from starting.
    {
        ModalAnswers answers({AcceptFile(exported.string()), ClickButton(message_box::IdNo),
                              ClickButton(FailedCommandDlg::kEditId)});
        ASSERT_TRUE(frame_->RunCommand(ID_RUN_SCRIPT));
        ASSERT_TRUE(answers.WaitUntilDone()) << "answered " << answers.Answered();
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        EXPECT_NE(answers.Texts()[1].find("exported.tqs"), std::string::npos) << answers.Texts()[1];
        EXPECT_NE(answers.Texts()[1].find("tarvex-trust-marker"), std::string::npos) << answers.Texts()[1];
    }
    EXPECT_TRUE(starts_.Taken().empty());

    // Debugged in the script editor, in a session of its own: asked again.
    {
        testing_support::ScopedBoxAnswers no({}, message_box::IdNo);
        frame_->FileCommands().NewSession();
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
    }
    ASSERT_TRUE(frame_->RunCommand(ID_EDIT_SCRIPT));
    SourceFrame* editor = ActiveScriptEditor(*frame_);
    ASSERT_NE(editor, nullptr);
    editor->LoadScriptFile(exported);
    {
        ModalAnswers answers({ClickButton(message_box::IdNo), ClickButton(message_box::IdOk)});
        ASSERT_TRUE(frame_->RunCommand(SourceFrame::ID_COMPILE));
        ASSERT_TRUE(frame_->RunCommand(SourceFrame::ID_CONTINUE));
        ASSERT_TRUE(answers.WaitUntilDone()) << "answered " << answers.Answered();
        EXPECT_NE(answers.Texts()[0].find("exported.tqs"), std::string::npos) << answers.Texts()[0];
        EXPECT_NE(answers.Texts()[1].find("may not start the program"), std::string::npos) << answers.Texts()[1];
    }
    EXPECT_TRUE(starts_.Taken().empty());

    // The runner has no one to ask: without --trust it refuses.
    QProcess runner;
    runner.start(TARVEX_SCRIPT_RUNNER, {QString::fromStdString(exported.string())});
    ASSERT_TRUE(runner.waitForFinished(60000));
    EXPECT_EQ(runner.exitCode(), 1);
    const std::string err = runner.readAllStandardError().toStdString();
    EXPECT_NE(err.find("may not start the program \"tarvex-trust-marker\""), std::string::npos) << err;
    EXPECT_NE(err.find("exported.tqs"), std::string::npos) << err;
}

} // namespace
} // namespace frame
