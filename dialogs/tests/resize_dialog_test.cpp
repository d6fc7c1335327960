// Resizable dialogs, pages and sheets: anchors, limits, the grip, remembered placement and the sheets'
// apply and wizard buttons.
#include "dialogs/resize_dialog.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QSizeGrip>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <functional>

#include "dialog_test_support.h"
#include "platform/qt/control_id.h"

using platform::qt::FindControl;
using platform::qt::SetControlId;

// The flags are bits: 1 left, 2 right, 4 top, 8 bottom. One far edge alone moves the control, both
// edges of an axis stretch it, and 0 acts like 5. In the 150 x 260 client the right side falls at
// 150 - 60 = 90: flag 2 gives x = 90 - 30 = 60, flags 3 give width 90 - 10 = 80. Vertically the
// bottom is 260 - 140 = 120, giving y = 80 or height 100.
TEST(ResizeControls, AnchorFlagsMoveAndStretchControls) {
    // Recorded at (10, 20) size 30 x 40 in a 100 x 200 client: margins 60 and 140.
    AnchorRecord r;
    r.left = 10, r.top = 20, r.width = 30, r.height = 40, r.rightMargin = 60, r.bottomMargin = 140;
    const struct {
        int flags;
        QRect expected;
    } cases[] = {
        {0, QRect(10, 20, 30, 40)}, {5, QRect(10, 20, 30, 40)},   {10, QRect(60, 80, 30, 40)},
        {3, QRect(10, 20, 80, 40)}, {12, QRect(10, 20, 30, 100)}, {15, QRect(10, 20, 80, 100)},
        {2, QRect(60, 20, 30, 40)}, {8, QRect(10, 80, 30, 40)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        r.flags = c.flags;
        EXPECT_EQ(AnchoredGeometry(r, 150, 260), c.expected);
    }
    // A control that filled the client exactly (all four values 0) counts as never recorded.
    AnchorRecord whole;
    whole.flags = 15, whole.width = 100, whole.height = 200;
    // The answer is a null rectangle, not the 150 x 260 that flags 15 would otherwise produce.
    EXPECT_TRUE(AnchoredGeometry(whole, 150, 260).isNull());
}

TEST(ResizeControls, OpaqueTestLeavesGroupBoxesAndLabelsOut) {
    QWidget owner;
    QGroupBox group(&owner);
    QLabel label("text", &owner);
    QPushButton button(&owner);
    // QLabel derives from QFrame, so the label and this line share a base class and still need
    // different answers.
    QFrame line(&owner);
    line.setFrameShape(QFrame::HLine);
    EXPECT_FALSE(IsOpaqueControl(&group));
    EXPECT_FALSE(IsOpaqueControl(&label));
    EXPECT_TRUE(IsOpaqueControl(&button));
    EXPECT_TRUE(IsOpaqueControl(&line));
}

TEST(MinMaxResize, BorderDragsStopAtTheLimitsAndTheMinimumWins) {
    MinMaxResize m;
    m.minWidth = 100, m.minHeight = 80;
    // Dragging the left edge to leave 50 pixels stops at 100, the right edge staying.
    EXPECT_EQ(m.ClampSizing(sizing_edge::Left, QRect(250, 0, 50, 100)), QRect(200, 0, 100, 100));
    // The top left corner stays when the bottom right one is dragged, so the growth goes right and
    // down.
    EXPECT_EQ(m.ClampSizing(sizing_edge::BottomRight, QRect(0, 0, 10, 10)), QRect(0, 0, 100, 80));
    // The bottom stays at 50 + 20 = 70, so the top becomes 70 - 80 = -10. A negative position is
    // fine here, as no screen is involved.
    EXPECT_EQ(m.ClampSizing(sizing_edge::Top, QRect(0, 50, 300, 20)), QRect(0, -10, 300, 80));
    // Without limits nothing changes; with a maximum below the minimum the minimum wins.
    MinMaxResize free;
    EXPECT_EQ(free.ClampSizing(sizing_edge::Right, QRect(0, 0, 5, 5)), QRect(0, 0, 5, 5));
    // The 300 is first cut to 90 and then raised to 100, so the minimum has to be applied last.
    m.maxWidth = 90;
    EXPECT_EQ(m.ClampSizing(sizing_edge::Right, QRect(0, 0, 300, 100)).width(), 100);
}

TEST(ClampToScreen, KeepsADialogWithinTheScreen) {
    const QRect screen(0, 0, 1024, 768);
    EXPECT_EQ(ClampToScreen(QRect(100, 100, 300, 200), screen), QRect(100, 100, 300, 200));
    // The size is kept and the place moves back: 1024 - 300 = 724 and 768 - 200 = 568.
    EXPECT_EQ(ClampToScreen(QRect(3000, 2000, 300, 200), screen), QRect(724, 568, 300, 200));
    // A rectangle wider than the screen has its width cut to 1024 and starts at 0; the height fits
    // and stays.
    EXPECT_EQ(ClampToScreen(QRect(-50, -20, 2000, 100), screen), QRect(0, 0, 1024, 100));
}

namespace {
// A dialog with a control for three anchor cases: 1 follows the bottom right corner (10), 1034
// stretches both ways (15) and 500 stays put (5). The remember argument switches placement saving.
class AnchoredDialog : public ResizeDialog {
public:
    explicit AnchoredDialog(bool remember, QWidget* parent = nullptr) : ResizeDialog(parent) {
        placementSaving = remember;
        auto* ok = new QPushButton("OK", this);
        SetControlId(ok, 1);
        ok->setGeometry(200, 150, 80, 25);
        auto* list = new QWidget(this);
        SetControlId(list, 1034);
        list->setGeometry(10, 10, 180, 165);
        auto* fixed = new QWidget(this);
        SetControlId(fixed, 500);
        fixed->setGeometry(200, 10, 80, 20);
        GetAnchor(1, 10);
        GetAnchor(1034, 15);
        GetAnchor(500, 5);
        // The margins the tests expect are those of this size: button 1 keeps 300 - 280 = 20 to
        // the right and 200 - 175 = 25 below.
        resize(300, 200);
    }
    // This is the profile section that holds XPos, YPos, XSize and YSize.
    std::string SettingName() const override { return "TestResize"; }

protected:
    void OnInitDialog() override {
        ResizeDialog::OnInitDialog();
        // The minimum is taken before the placement is restored. In the other order a restored 420
        // x 280 would become the minimum, and the dialog could not be made smaller again.
        RecordMinSize(this);
        RestorePlacement();
    }
};
} // namespace

TEST(ResizeDialog, AnchoredControlsFollowTheBordersAndTheGripSitsInTheCorner) {
    // Declared before the dialog, the profile outlives it.
    testing_support::ScopedProfile profile;
    AnchoredDialog d(false);
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // The dialog grows by 100 x 60: button 1 moves by that much and 1034 gains it in size.
    d.resize(400, 260);
    QCoreApplication::processEvents();
    EXPECT_EQ(FindControl<QWidget>(&d, 1)->geometry(), QRect(300, 210, 80, 25));
    EXPECT_EQ(FindControl<QWidget>(&d, 1034)->geometry(), QRect(10, 10, 280, 225));
    EXPECT_EQ(FindControl<QWidget>(&d, 500)->geometry(), QRect(200, 10, 80, 20));
    ASSERT_NE(d.Grip(), nullptr);
    // QRect's bottom right corner is inclusive, so a 400 x 260 dialog ends at (399, 259).
    EXPECT_EQ(d.Grip()->geometry().bottomRight(), QPoint(399, 259));
    EXPECT_TRUE(d.Grip()->isEnabled());
    // The template size is the minimum.
    EXPECT_EQ(d.minimumSize(), QSize(300, 200));
    // A maximised window cannot be sized by dragging, so the grip is disabled until it is normal
    // again.
    d.showMaximized();
    QCoreApplication::processEvents();
    EXPECT_FALSE(d.Grip()->isEnabled());
    d.showNormal();
    QCoreApplication::processEvents();
    EXPECT_TRUE(d.Grip()->isEnabled());
    // With placement saving off nothing is stored.
    d.SavePlacement();
    EXPECT_FALSE(profile.Get().HasValue("TestResize", "XPos"));
}

TEST(ResizeDialog, ReopensAtItsLastPlaceAndSizeHeldToTheScreen) {
    testing_support::ScopedProfile profile;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    {
        AnchoredDialog d(true);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        d.resize(420, 280);
        // The offset keeps the stored XPos away from 0, which would restore nothing, on a screen
        // that starts at 0.
        d.move(screen.left() + 60, screen.top() + 40);
        QCoreApplication::processEvents();
        d.SavePlacement();
    }
    EXPECT_EQ(profile.Get().GetProfileString("TestResize", "XSize"), "420");
    EXPECT_EQ(profile.Get().GetProfileString("TestResize", "YSize"), "280");
    {
        AnchoredDialog d(true);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        EXPECT_EQ(d.size(), QSize(420, 280));
        // The anchors follow the restored size.
        EXPECT_EQ(FindControl<QWidget>(&d, 1)->geometry(), QRect(320, 230, 80, 25));
    }
    // A placement from a larger screen comes back inside this one; XPos 0 restores nothing.
    profile.Get().WriteProfileString("TestResize", "XPos", std::to_string(screen.right() + 5000));
    profile.Get().WriteProfileString("TestResize", "YPos", "10");
    {
        AnchoredDialog d(true);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        // The whole frame must fit, title bar included, not just the client area.
        EXPECT_TRUE(screen.contains(d.frameGeometry())) << d.frameGeometry().x();
    }
    profile.Get().WriteProfileString("TestResize", "XPos", "0");
    {
        AnchoredDialog d(true);
        d.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
        // The stored size is ignored together with the position; the dialog opens as it was built.
        EXPECT_EQ(d.size(), QSize(300, 200));
    }
}

namespace {
// A page that counts its OnApply calls and gives a fixed answer: 0 refuses, 1 accepts.
class CountingPage : public ResizePropPage {
public:
    CountingPage(const QString& caption, int answer) : ResizePropPage(caption), answer_(answer) {
        auto* edit = new QWidget(this);
        SetControlId(edit, 1007);
        edit->setGeometry(10, 10, 100, 20);
        GetAnchor(1007, 3);
        // Children placed by setGeometry give a widget without a layout no size hint, so the
        // minimum says how much room the page needs.
        setMinimumSize(200, 120);
    }
    int OnApply() override {
        ++applied;
        return answer_;
    }
    int applied = 0;

private:
    int answer_;
};
} // namespace

TEST(ResizePropSheet, OkAppliesEveryPageAndAPageAnsweringZeroKeepsTheSheetOpen) {
    ResizePropSheet sheet("Arrange");
    auto* first = new CountingPage("First", 1);
    auto* refusing = new CountingPage("Second", 0);
    sheet.AddPage(first);
    sheet.AddPage(refusing);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    // OK applies the first page, then the second refuses. The sheet stays open and turns to the
    // refusing page, while the first page's apply has already happened.
    QTest::mouseClick(FindControl<QPushButton>(&sheet, 1), Qt::LeftButton);
    EXPECT_TRUE(sheet.isVisible());
    EXPECT_EQ(first->applied, 1);
    EXPECT_EQ(refusing->applied, 1);
    EXPECT_EQ(sheet.ActiveIndex(), 1);
    // Apply applies the active page only.
    QTest::mouseClick(FindControl<QPushButton>(&sheet, ResizePropSheet::kApplyId), Qt::LeftButton);
    EXPECT_EQ(first->applied, 1);
    EXPECT_EQ(refusing->applied, 2);
    // The sheet's buttons follow the corner, the tabs stretch, and the sheet cannot shrink below its start.
    const QSize start = sheet.size();
    const QRect ok = FindControl<QWidget>(&sheet, 1)->geometry();
    const QRect tabs = sheet.Tabs()->geometry();
    sheet.resize(start + QSize(50, 30));
    QCoreApplication::processEvents();
    EXPECT_EQ(FindControl<QWidget>(&sheet, 1)->geometry(), ok.translated(50, 30));
    EXPECT_EQ(sheet.Tabs()->geometry().size(), tabs.size() + QSize(50, 30));
    EXPECT_EQ(sheet.minimumSize(), start);
    // Escape closes the sheet even though the second page would still refuse to apply.
    QTest::keyClick(&sheet, Qt::Key_Escape);
    EXPECT_FALSE(sheet.isVisible());
}

TEST(ResizePropSheet, AWizardKeepsBackNextAndCancelAtTheBottomRight) {
    // The last argument makes the sheet a wizard. With two pages, one click on Next goes from the
    // first page, where Back is disabled, to the last, where Next is.
    ResizePropSheet wizard("Import", nullptr, 0, true);
    wizard.AddPage(new CountingPage("One", 1));
    wizard.AddPage(new CountingPage("Two", 1));
    wizard.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wizard));
    auto* back = FindControl<QPushButton>(&wizard, ResizePropSheet::kBackId);
    auto* next = FindControl<QPushButton>(&wizard, ResizePropSheet::kNextId);
    ASSERT_TRUE(back && next);
    EXPECT_FALSE(back->isEnabled());
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(wizard.ActiveIndex(), 1);
    EXPECT_TRUE(back->isEnabled());
    EXPECT_FALSE(next->isEnabled());
    const QRect cancel = FindControl<QWidget>(&wizard, 2)->geometry();
    const QSize tabs = wizard.Tabs()->size();
    wizard.resize(wizard.size() + QSize(40, 20));
    QCoreApplication::processEvents();
    EXPECT_EQ(FindControl<QWidget>(&wizard, 2)->geometry(), cancel.translated(40, 20));
    // Unlike those of the ordinary sheet, a wizard's tabs keep their size; the buttons alone
    // follow the corner.
    EXPECT_EQ(wizard.Tabs()->size(), tabs);
}

namespace {
// The frame of the modal dialog that `open` runs, taken while it runs and then closed with Escape.
QRect FrameOfModalRun(const std::function<void()>& open) {
    QRect seen;
    // The timer must be set before open(), which blocks in the dialog's own event loop; that loop
    // fires it. Without the Escape the modal run would not return. If no modal window is found,
    // the rectangle stays null and the caller's check fails.
    QTimer::singleShot(0, [&seen] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        seen = modal->frameGeometry();
        QTest::keyClick(modal, Qt::Key_Escape);
    });
    open();
    return seen;
}
} // namespace

TEST(ResizeDialog, OpensCentredOverItsOwnerWindow) {
    testing_support::ScopedProfile profile;
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget owner;
    owner.setGeometry(screen.left() + 300, screen.top() + 200, 700, 500);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    // A control deep inside the owner opens it, as a script editor's pane does.
    auto* inner = new QWidget(&owner);
    // The pane sits near the owner's top left corner. Its centre is at about (70, 70) against the
    // owner's (350, 250), so a dialog centred on the pane would miss the tolerance of 40 by far.
    inner->setGeometry(20, 20, 100, 100);
    inner->show();
    // The centre is taken once the owner is exposed, since its frame counts too.
    const QPoint centre = owner.frameGeometry().center();
    const auto expectOver = [&](const QRect& frame, const char* what) {
        // A failed assertion leaves just this lambda, so the sheet is still tried after a failing
        // dialog.
        ASSERT_FALSE(frame.isNull()) << what;
        EXPECT_TRUE(owner.frameGeometry().contains(frame.center())) << what;
        // A window manager's title bar may shift it by its height.
        EXPECT_LE(std::abs(frame.center().x() - centre.x()), 40) << what;
        EXPECT_LE(std::abs(frame.center().y() - centre.y()), 40) << what;
    };
    expectOver(FrameOfModalRun([&] {
                   // Placement saving is off, so no remembered position can replace the centring.
                   AnchoredDialog d(false, inner);
                   d.exec();
               }),
               "dialog");
    expectOver(FrameOfModalRun([&] {
                   ResizePropSheet sheet("Arrange", inner);
                   sheet.AddPage(new CountingPage("First", 1));
                   sheet.exec();
               }),
               "sheet");
}
