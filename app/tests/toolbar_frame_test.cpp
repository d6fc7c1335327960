// Child frames: their placement as XML, their key chords reaching the main frame, the toolbar set of the
// active child's kind, and the registrations the frame is built from.
#include <QAction>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QTest>
#include <QToolBar>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "app/workbench/frame/application.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/startup_registrations.h"
#include "app/workbench/frame/toolbar_frame.h"
#include "app/workbench/frame/toolbar_set.h"
#include "analysis/classification/classifier.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "script/core/view_kind_registry.h"

namespace frame {
namespace {

// Every test in this fixture runs against its own started application with the main frame shown.
// Stored settings and the saved toolbar layout are cleared before the start, so a test compares
// against defaults and not against what an earlier test left behind.
class ChildFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::AppProfile().DeleteSection("Windows");
        // Must come before the StartWizard value is written, because deleting the section
        // afterwards would take that value away again and the modal wizard would block the run.
        platform::AppProfile().DeleteSection("Settings");
        // The start-up wizard is a modal window this test does not answer.
        platform::AppProfile().WriteProfileInt("Settings", "StartWizard", 0);
        // A missing file is no error here: remove just returns false, so the first run on a clean
        // folder passes too.
        std::filesystem::remove(platform::ConfigFolder() / "toolbar.cnf");
        app_ = std::make_unique<CTarvexOrboApp>();
        // A failed assertion here skips the test body, but TearDown still runs.
        ASSERT_TRUE(app_->InitInstance("", false));
        app_->Frame()->show();
    }
    void TearDown() override {
        app_->ExitInstance();
        app_.reset();
    }
    CMainFrame& Frame() { return *app_->Frame(); }
    std::unique_ptr<CTarvexOrboApp> app_;
};

TEST_F(ChildFrameTest, PlacementDefaultsAndRoundTrip) {
    // Leaves tabbed mode, which the frame starts in, so that the child is a free window whose
    // geometry can be set and stored.
    Frame().RunCommand(ID_MDI_VIEW);
    auto* child = new KToolBarFrame<QLabel>(1);
    child->setWindowTitle("PCA View");
    EXPECT_FALSE(child->HasStoredState());
    QMdiSubWindow* sub = child->Open(Frame());
    EXPECT_EQ(sub->size(), QSize(650, 550));
    sub->setGeometry(20, 30, 400, 300);
    std::ostringstream out;
    {
        // The block ends the writer's life before the text is taken from the stream.
        XmlWriter w(out);
        child->WriteWindowState(w);
    }
    const std::string xml = out.str();
    EXPECT_NE(xml.find("Focus=\"1\""), std::string::npos) << xml;
    EXPECT_NE(xml.find("Left=\"20\""), std::string::npos);
    // The edges are stored, not the size: top 30 plus height 300 gives bottom 330.
    EXPECT_NE(xml.find("Bottom=\"330\""), std::string::npos);
    EXPECT_EQ(xml.find("LeftMini"), std::string::npos);

    KToolBarFrame<QLabel> copy(1);
    std::istringstream in(xml);
    XmlReader reader(in);
    // The return value is the stored focus flag, not a sign of success; it is true because
    // Focus="1" was written above.
    EXPECT_TRUE(copy.ReadWindowState(reader)); // the stored focus
    EXPECT_TRUE(copy.HasStoredState());
    // Built from two corner points, since QRect(x, y, w, h) would put the right and bottom edges
    // one pixel less far out. The right edge is 20 + 400 = 420.
    EXPECT_EQ(copy.NormalRect(), QRect(QPoint(20, 30), QPoint(420, 330)));
    EXPECT_FALSE(copy.StoredMinimized());

    // The element is cut off before its closing bracket. The result of the read is ignored; what
    // counts is that the rectangle holds the default 650 by 550 at the origin.
    std::istringstream broken("<Window Focus=\"1\"");
    XmlReader bad(broken);
    KToolBarFrame<QLabel> other(1);
    other.ReadWindowState(bad);
    EXPECT_EQ(other.NormalRect(), QRect(QPoint(0, 0), QPoint(650, 550))); // left, top, right, bottom
}

TEST_F(ChildFrameTest, KeyChordsOfTheKindBecomeFrameCommands) {
    auto* child = new KToolBarFrame<QLabel>(4);
    child->setFocusPolicy(Qt::StrongFocus);
    child->Open(Frame());
    ASSERT_TRUE(Frame().IsTabbedMode());
    // The first flag after the key is Shift. The chord is added after the child was opened and
    // still takes effect, so the set is consulted when the key arrives.
    child->Set()->AddKey(ID_MDI_VIEW, Qt::Key_M, true, false, false);
    QTest::keyClick(child, Qt::Key_M); // no shift: another chord, nothing happens
    EXPECT_TRUE(Frame().IsTabbedMode());
    QTest::keyClick(child, Qt::Key_M, Qt::ShiftModifier);
    EXPECT_FALSE(Frame().IsTabbedMode());
}

TEST_F(ChildFrameTest, TheActiveChildsKindShowsItsSetAndTheMainBarsComeBack) {
    // Kept from before any child exists, so that the end of the test can check that this same set
    // object returns, not merely an equal one.
    KToolBarSet* main = KToolBarSet::ShownSet(&Frame());
    ASSERT_NE(main, nullptr);
    ASSERT_TRUE(main->IsBarVisible(1));
    auto* pca = new KToolBarFrame<QLabel>(1);
    QMdiSubWindow* sub = pca->Open(Frame());
    Frame().MdiClient()->setActiveSubWindow(sub);
    // Runs the event loop so that pending activation and show events are handled before the
    // checks.
    QTest::qWait(10);
    EXPECT_EQ(KToolBarSet::ShownSet(&Frame()), pca->Set());
    EXPECT_FALSE(main->Entries()[1].bar->isVisible());
    // This was the only child, so closing it leaves no active kind and the main set takes over.
    // The pca pointer is not used after this.
    sub->close();
    QTest::qWait(20);
    EXPECT_EQ(KToolBarSet::ShownSet(&Frame()), main);
    EXPECT_TRUE(main->IsBarVisible(1));
}

TEST_F(ChildFrameTest, RebarMenuHidesTheClickedBandAndListsEveryBand) {
    KToolBarSet* set = KToolBarSet::ShownSet(&Frame());
    ASSERT_NE(set, nullptr);
    // The cast yields null if entry 3 is not a toolbar, which the assertion below catches before
    // the pointer is used.
    auto* calc = qobject_cast<QToolBar*>(set->Entries()[3].bar.data());
    ASSERT_NE(calc, nullptr);
    QTest::qWait(10);
    // The point lies two pixels inside the bar, in frame coordinates, and decides which band the
    // Hide item acts on. The caller owns the returned menu, hence the unique_ptr.
    std::unique_ptr<QMenu> menu(Frame().RebarMenu(calc->mapTo(&Frame(), QPoint(2, 2))));
    ASSERT_NE(menu, nullptr);
    QStringList items;
    for (QAction* a : menu->actions()) items << (a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(items, (QStringList{"Hide", "-", "File Bar", "View Bar", "Subset Edit Bar", "Layer Edit Bar",
                                  "Calculation Bar", "Group bar", "Profile Bar", "Row Dendrogram Bar",
                                  "Column Dendrogram Bar", "Custom Toolbar", "Print Bar"}));
    EXPECT_FALSE(menu->actions().back()->isChecked()); // the print bar is hidden outside print preview
    menu->actions()[0]->trigger();
    EXPECT_FALSE(set->IsBarVisible(3));
    EXPECT_TRUE(set->IsBarVisible(1)); // the other bands stay as they were
}

TEST(Splash, ClicksCountOnlyOnceTheFrameIsReady) {
    // QPointer turns null when the widget is deleted, so the test can go on asking about the
    // splash after a click that may have destroyed it.
    QPointer<IntroWnd> splash = new IntroWnd;
    splash->show();
    EXPECT_EQ(splash->size(), QSize(550, 394));
    QTest::mouseClick(splash, Qt::LeftButton);
    QTest::qWait(10);
    ASSERT_TRUE(splash);
    EXPECT_TRUE(splash->isVisible());
    splash->SetFrameReady();
    QTest::mouseClick(splash, Qt::LeftButton);
    QTest::qWait(10);
    // Either outcome counts as dismissed: the window deleted, or merely hidden.
    EXPECT_TRUE(!splash || !splash->isVisible());
}

TEST(Registrations, KindCountsAndNames) {
    // Called directly because this test uses no fixture and so starts no application.
    RegisterStartupKinds();
    EXPECT_EQ(ViewKindRegistry::Instance().Count(), 5);
    EXPECT_EQ(ToolBarKindRegistry::Instance().Count(), 6);
    const char* names[] = {"Main", "PCA", "SOM", "Partitioning", "Time Analysis"};
    for (int id = 0; id < 5; ++id) {
        SCOPED_TRACE(id);
        auto kind = ViewKindRegistry::Instance().Find(id);
        ASSERT_TRUE(kind);
        EXPECT_EQ(kind->name, names[id]);
        // Among the five views only id 0 is not transposed.
        EXPECT_EQ(kind->transposed, id != 0);
    }
    const int menus[] = {129, 133, 429, 585, 459, 346};
    // Indexed by kind id. There is one more toolbar kind than view kinds: id 5 has toolbars and a
    // menu but is not among the views checked above.
    for (int id = 0; id < 6; ++id) EXPECT_EQ(ToolBarKindRegistry::Instance().Find(id)->menuId, menus[id]);
    EXPECT_EQ(ToolBarNames(0).size(), 17u);
    EXPECT_EQ(ToolBarNames(5), (std::vector<std::string>{"Custom", "Toolbar", "Variables Window", "Function Window"}));
    // The classifier kinds the engine has so far: the map classifier (3).
    EXPECT_TRUE(ClassifierKindRegistry::Instance().FactoryOf(3));
}

} // namespace
} // namespace frame
