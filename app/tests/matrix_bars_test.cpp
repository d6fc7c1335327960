// The data-matrix windows' toolbar set: the 17 bars, the buttons in their order, the subset navigator's
// docking bar, and the default arrangements for the normal view and for print preview.
#include <QAction>
#include <QDockWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <filesystem>
#include <gtest/gtest.h>
#include <sstream>

#include "app/workbench/frame/application.h"
#include "app/workbench/frame/main_frame.h"
#include "app/workbench/frame/matrix_bars.h"
#include "app/workbench/frame/toolbar_set.h"
#include "foundation/xml_writer.h"
#include "platform/folders.h"
#include "platform/profile.h"
#include "views/matrix/subset_navigator.h"

namespace frame {
namespace {

class MatrixBarsTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::AppProfile().DeleteSection("Windows");
        platform::AppProfile().DeleteSection("Settings");
        // The start-up wizard is a modal window this test does not answer.
        platform::AppProfile().WriteProfileInt("Settings", "StartWizard", 0);
        std::filesystem::remove(platform::ConfigFolder() / "toolbar.cnf");
        app_ = std::make_unique<CTarvexOrboApp>();
        ASSERT_TRUE(app_->InitInstance("", false));
        app_->Frame()->show();
        set_ = KToolBarSet::ShownSet(app_->Frame());
        ASSERT_NE(set_, nullptr);
    }
    void TearDown() override {
        app_->ExitInstance();
        app_.reset();
    }
    std::vector<int> Visible() const {
        QTest::qWait(5);
        std::vector<int> out;
        for (int i = 0; i < static_cast<int>(set_->Entries().size()); ++i)
            if (set_->IsBarVisible(i)) out.push_back(i);
        return out;
    }
    std::unique_ptr<CTarvexOrboApp> app_;
    KToolBarSet* set_ = nullptr;
};

TEST_F(MatrixBarsTest, SeventeenBarsWithTheirButtonsInOrder) {
    ASSERT_EQ(set_->Entries().size(), 17u);
    EXPECT_EQ(CreateDataMatrixBar(*app_->Frame(), 17), nullptr);
    EXPECT_EQ(CreateDataMatrixBar(*app_->Frame(), -1), nullptr);
    // The File Bar's buttons follow the bar's order, with the separators between their groups.
    auto* file = qobject_cast<QToolBar*>(set_->Entries()[1].bar.data());
    ASSERT_NE(file, nullptr);
    std::vector<int> ids;
    for (QAction* a : file->actions())
        if (auto* b = qobject_cast<QToolButton*>(file->widgetForAction(a)))
            ids.push_back(b->objectName().toInt());
    const std::vector<int> order{32991, 57603, 32799, 370, 32931, 32930};
    ASSERT_FALSE(ids.empty());
    std::size_t at = 0;
    for (int id : ids) {
        while (at < order.size() && order[at] != id)
            ++at;
        EXPECT_LT(at, order.size()) << id << " out of order or not a File Bar command";
    }
    // Undo and redo open their lists of steps.
    for (QAction* a : file->actions())
        if (auto* b = qobject_cast<QToolButton*>(file->widgetForAction(a)); b && b->objectName() == "32931") {
            EXPECT_EQ(b->popupMode(), QToolButton::MenuButtonPopup);
        }
    // The subset navigator's bar: title, id and the data-matrix kind.
    auto* nav = dynamic_cast<SubsetNavControlBar*>(set_->Entries()[9].bar.data());
    ASSERT_NE(nav, nullptr);
    EXPECT_EQ(nav->windowTitle(), "Subsets");
    EXPECT_EQ(nav->objectName(), "825");
    EXPECT_EQ(nav->Navigator().Kind(), 0);
    EXPECT_EQ(DataMatrixSubsetBar(), nav);
}

TEST_F(MatrixBarsTest, NormalAndPreviewArrangements) {
    // Normal: the seven button bars that have buttons, and the three docking windows.
    std::vector<int> expected;
    for (int i : {1, 2, 3, 5, 6, 7, 8})
        if (auto* bar = qobject_cast<QToolBar*>(set_->Entries()[static_cast<std::size_t>(i)].bar.data());
            bar && !bar->actions().isEmpty())
            expected.push_back(i);
    for (int i : {9, 10, 11})
        expected.push_back(i);
    EXPECT_EQ(Visible(), expected);
    ResetDataMatrixBarsForPreview(*set_);
    EXPECT_EQ(Visible(), (std::vector<int>{4, 14, 15, 16})) << "the print bar and the three print bars";
    ResetDataMatrixBars(*set_);
    EXPECT_EQ(Visible(), expected);
    // The layer window asks for the client height less 550, also when that is below zero.
    auto* layers = qobject_cast<XmlStreamControlBar*>(set_->Entries()[10].bar.data());
    ASSERT_NE(layers, nullptr);
    std::ostringstream os;
    {
        XmlWriter w(os);
        XmlWriteNode n(w, "Bar");
        layers->WriteSizes(w);
    }
    const int client = app_->Frame()->rect().height();
    EXPECT_NE(os.str().find("Vy=\"" + std::to_string(client - 550) + "\""), std::string::npos) << os.str();
}

} // namespace
} // namespace frame
