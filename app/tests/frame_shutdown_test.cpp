// Closing the frame with child windows open: the windows go while the frame and its session are whole,
// whatever kind they are, and closing any one of them leaves the others working.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <filesystem>
#include <gtest/gtest.h>
#include <vector>

#include "app/tests/window_kinds_fixture.h"
#include "app/tests/workbench_fixture.h"
#include "app/workbench/frame/frame_commands.h"
#include "app/workbench/frame/main_frame.h"
#include "foundation/progress_link.h"
#include "session/session.h"

namespace frame_shutdown_test {

namespace fs = std::filesystem;
using namespace frame;
namespace fs = std::filesystem;

class FrameShutdownTest : public testing_support::WorkbenchTest {};

TEST_F(FrameShutdownTest, ChildWindowsGoBeforeTheFrameLetsGoOfItsSession) {
    frame_->SwitchToSessionMenu();
    session::Session& session = frame_->GetSession();
    session.RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    script::KProgram program = session.NewProgram();
    ASSERT_TRUE(program.SetSource(
        "CreateSession(10, 4, \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session');"
        " CreateLayer(\"expr\");"));
    program.Run(ProgressLink());
    frame_->RefreshSessionState();
    EXPECT_TRUE(frame_->RunCommand(ID_VIEWS_FIRST));
    EXPECT_TRUE(frame_->RunCommand(ID_NEW_ROW_PLOT_VIEW));
    const QList<QMdiSubWindow*> children = frame_->MdiClient()->subWindowList();
    ASSERT_GE(children.size(), 2);

    // A window that outlived the frame's own part would find no frame here (and, in the checked build, a
    // handler of the half-destroyed frame would run on its activation).
    std::vector<bool> frameWhole;
    for (QMdiSubWindow* child : children)
        QObject::connect(child, &QObject::destroyed, [&frameWhole] { frameWhole.push_back(GetMainFrame() != nullptr); });
    app_->ExitInstance();
    app_.reset();
    frame_ = nullptr;
    EXPECT_EQ(frameWhole, std::vector<bool>(static_cast<std::size_t>(children.size()), true));
}

class ExitTest : public window_kinds::WindowKindsTest {};

TEST_F(ExitTest, ExitAfterAPcaWindowEndsWithoutACrash) {
    OpenMatrix();
    OpenPca();
    ASSERT_TRUE(ActiveTitle().startsWith("PCA")) << ActiveTitle().toStdString();
    // The data-matrix window in front: going, it hands the activation to the PCA window.
    ASSERT_TRUE(person_road::ClickTab(Tabs(), "Complete set"));
    Exit();
}

TEST_F(ExitTest, ExitWithAWindowOfEveryKindOpenEndsWithoutACrash) {
    OpenMatrix();
    Open3DPlot();
    OpenPlot();
    OpenPca();
    OpenSom();
    OpenPartition();
    OpenTimeAnalysis();
    OpenEditor();
    ASSERT_TRUE(person_road::ClickTab(Tabs(), "Complete set"));
    OpenPreview();
    EXPECT_EQ(Children(), 9);
    Exit();
}

TEST_F(ExitTest, ASessionSavedWithAPcaTabExitsWithoutACrashOnceReopened) {
    OpenMatrix();
    OpenPca();
    ASSERT_TRUE(person_road::ClickTab(Tabs(), "Complete set"));
    const fs::path file = folder_ / "pca.tvs";
    frame::SessionFileCommands::SetDialogAnswer(
        [file](const platform::qt::FileDialogRequest&) -> std::optional<std::string> { return file.string(); });
    ASSERT_TRUE(Choose({"File", "Save Session As..."}));
    ASSERT_TRUE(fs::exists(file));
    {
        // The session has just been saved: loading it again replaces it without a question.
        ASSERT_TRUE(Choose({"File", "Load Session..."}));
        Idle();
    }
    ASSERT_TRUE(QTest::qWaitFor([this] { return ActiveTitle().startsWith("Complete set"); }, 5000))
        << ActiveTitle().toStdString();
    ASSERT_TRUE(person_road::ClickTab(Tabs(), "PCA"));
    ASSERT_TRUE(person_road::ClickTab(Tabs(), "Complete set"));
    Exit();
}

TEST_F(ExitTest, ClosingEachWindowThroughTheStripLeavesTheOthersWorking) {
    OpenMatrix();
    OpenPlot();
    OpenPca();
    OpenSom();
    OpenPartition();
    OpenEditor();
    // The close box closes the active tab; another becomes active and shows itself, until none is left.
    for (int open = Children(); open > 0; --open) {
        const QString closing = ActiveTitle();
        person_road::ClickCloseBox(Tabs());
        QTest::qWait(20);
        ASSERT_EQ(Children(), open - 1) << closing.toStdString();
        if (open > 1) EXPECT_NE(Active(), nullptr);
    }
    Exit();
}

} // namespace frame_shutdown_test
