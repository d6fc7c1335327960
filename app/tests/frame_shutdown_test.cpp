// Closing the frame with child windows open: the windows go while the frame and its session are whole.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <gtest/gtest.h>
#include <vector>

#include "app/tests/workbench_fixture.h"
#include "app/workbench/frame_commands.h"
#include "app/workbench/main_frame.h"
#include "foundation/progress_link.h"
#include "session/session.h"

namespace frame_shutdown_test {

using namespace frame;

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

} // namespace frame_shutdown_test
