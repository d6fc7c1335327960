// The view stacks: choosing, cycling and removing views, tabs that shorten their labels and hide in low
// panes, and the drop-down button that chooses the view beside the scroll bar.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QFontMetrics>
#include <QImage>
#include <QMenu>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>

#include "views/matrix/menu_button.h"
#include "views/matrix/view_stack.h"

namespace {

using namespace views;

// The size is fixed in pixels, not points, so the tests that count on a 12 pixel font hold at any
// screen resolution.
QFont TestFont() {
    QFont f("DejaVu Sans");
    f.setPixelSize(12);
    return f;
}

// Both positions start at -1, so a view that was never told its position can't be mistaken for one
// scrolled to 0. It derives from both classes because the stack holds plain widgets and finds the
// scroll interface by a dynamic_cast.
struct Recorder : QWidget, KScrolledView {
    int y = -1, x = -1;
    void SetScrollY(int pos) override { y = pos; }
    void SetScrollX(int pos) override { x = pos; }
};

// FitTextToWidth edits its argument in place, so each case starts from a fresh string. Expected
// widths are measured with the same metrics and not written as numbers, since they depend on the
// installed font.
TEST(FitTextToWidth, ShortensWithEllipsisOrDots) {
    const QFontMetrics m(TestFont());
    const std::string word = "Expression";
    const auto w = [&](const std::string& s) { return m.horizontalAdvance(QString::fromStdString(s)); };
    const int dots = w("...");

    std::string fits = word;
    EXPECT_EQ(FitTextToWidth(fits, w(word), m), w(word));
    EXPECT_EQ(fits, word);

    // Two letters narrower than the width less "...", three letters not: "Ex...".
    const int width = w("Exp") + dots;
    // The room before the dots is exactly the width of "Exp", and a prefix must be strictly
    // narrower than that room. "Exp" therefore fails and "Ex" is kept, provided "Ex" really is
    // narrower, which this line makes sure of.
    ASSERT_LT(w("Ex"), width - dots);
    std::string cut = word;
    EXPECT_EQ(FitTextToWidth(cut, width, m), width);
    EXPECT_EQ(cut, "Ex...");

    // One pixel too few for "..." leaves a lone dot and a returned width of 0, although the dot
    // itself has a width.
    std::string tiny = word;
    EXPECT_EQ(FitTextToWidth(tiny, dots - 1, m), 0);
    EXPECT_EQ(tiny, ".");

    // Room for "..." but not for a letter before it: the first letter with dots that fit after it.
    std::string narrow = "WWWW";
    // The first term leaves at least one pixel beside "...", so the lone-dot case is passed; the
    // second leaves at least one pixel after the "W".
    const int nw = std::max(dots + 1, w("W") + 1);
    // In a font where "W" fits before the dots, the ordinary shortening applies and there is
    // nothing to check here.
    if (w("W") >= nw - dots) {
        EXPECT_EQ(FitTextToWidth(narrow, nw, m), nw);
        EXPECT_EQ(narrow.front(), 'W');
        EXPECT_LE(w(narrow), nw + w("."));
    }
}

// The stack becomes the Qt parent of the views and deletes them; `views` only holds plain
// pointers, which dangle once a view has been removed with destroy set.
struct StackFixture : testing::Test {
    KMultipleViewWnd stack;
    std::vector<Recorder*> views;
    void Fill(int n) {
        for (int i = 0; i < n; ++i) {
            views.push_back(new Recorder);
            // A failed assertion leaves Fill only, not the test that called it.
            ASSERT_TRUE(stack.AddView(views.back()));
        }
    }
};

TEST_F(StackFixture, AddingShowsNothingAndShowViewChecksTheIndex) {
    EXPECT_FALSE(stack.AddView(nullptr));
    EXPECT_FALSE(stack.ShowView(0));
    Fill(3);
    stack.resize(200, 100);
    // isVisible is true only when the parents are shown too, so the stack must be shown before the
    // visibility of its views can be checked.
    stack.show();
    EXPECT_EQ(stack.GetCurrentIndex(), -1);
    EXPECT_EQ(stack.CurrentView(), nullptr);
    // With three views, 3 is the first index out of range; the refusal must leave the current
    // index as it was.
    EXPECT_FALSE(stack.ShowView(3));
    EXPECT_EQ(stack.GetCurrentIndex(), -1);
    EXPECT_EQ(stack.GetView(3), nullptr);

    ASSERT_TRUE(stack.ShowView(2));
    EXPECT_TRUE(views[2]->isVisible());
    ASSERT_TRUE(stack.ShowView(1));
    EXPECT_FALSE(views[2]->isVisible());
    EXPECT_TRUE(views[1]->isVisible());
    // Cycling past the last view comes back to the first.
    stack.ShowNextView();
    // From view 1 the first step reaches 2; the second would reach 3, which equals the count, and
    // so wraps to 0.
    stack.ShowNextView();
    EXPECT_EQ(stack.GetCurrentIndex(), 0);
    // View 0 was hidden during the resize, yet it has the full area, because hidden views are
    // placed as well.
    EXPECT_EQ(views[0]->geometry(), stack.rect());
}

TEST_F(StackFixture, ScrollPositionReachesEveryView) {
    Fill(3);
    stack.ShowView(1);
    // Only view 1 is current, but the hidden views must hear the position too, so that a later
    // switch shows them already scrolled.
    stack.SetScrollY(40);
    stack.SetScrollX(7);
    for (Recorder* v : views) {
        EXPECT_EQ(v->y, 40);
        EXPECT_EQ(v->x, 7);
    }
}

TEST_F(StackFixture, RemovingLeavesViewZeroCurrent) {
    EXPECT_FALSE(stack.RemoveView(0, true));
    Fill(1);
    EXPECT_FALSE(stack.RemoveView(1, true));
    EXPECT_TRUE(stack.RemoveView(0, true));
    EXPECT_EQ(stack.ViewCount(), 0);
    EXPECT_EQ(stack.GetCurrentIndex(), -1);

    // The old pointer belongs to a deleted view, and Fill appends; without clearing, views[i]
    // would no longer match index i of the stack.
    views.clear();
    Fill(3);
    stack.resize(100, 100);
    stack.show();
    stack.ShowView(2);
    // View 2 is current and view 1 is removed, yet view 0 ends up current: removal goes to view 0
    // first, whichever view was showing.
    ASSERT_TRUE(stack.RemoveView(1, true));
    EXPECT_EQ(stack.GetCurrentIndex(), 0);
    EXPECT_EQ(stack.CurrentView(), views[0]);
    EXPECT_TRUE(views[0]->isVisible());
    // Removing the visible view 0 still leaves a visible view 0.
    ASSERT_TRUE(stack.RemoveView(0, true));
    // The stack held views[0] and views[2] at this point, so after the removal views[2] has moved
    // to index 0.
    EXPECT_EQ(stack.CurrentView(), views[2]);
    EXPECT_TRUE(views[2]->isVisible());
}

TEST(TabWindow, FixedWidthTabsShareTheWidth) {
    KTabWnd tabs(true);
    tabs.setFont(TestFont());
    for (const char* label : {"Information about the genes", "Information about the arrays", "Profiles"})
        ASSERT_TRUE(tabs.AddTab(new QWidget, label));
    EXPECT_FALSE(tabs.AddTab(nullptr, "none"));
    tabs.ShowView(0);
    tabs.resize(300, 200);
    tabs.show();
    QApplication::processEvents();
    const QFontMetrics m(tabs.TabCtrl()->font());
    // Three tabs share 300 pixels, 100 each. The text gets 100 - 25 = 75 of them, and a tab is at
    // most 100 - 1 = 99 wide.
    for (int i = 0; i < 3; ++i) {
        EXPECT_LE(m.horizontalAdvance(tabs.TabText(i)), 75) << i;
        EXPECT_LE(tabs.TabWidth(i), 99) << i;
    }
    EXPECT_TRUE(tabs.TabText(0).endsWith("..."));
    // A label that already fits its share stays whole.
    EXPECT_EQ(tabs.TabText(2), "Profiles");
}

TEST(TabWindow, TabsChooseTheViewAndHideInALowPane) {
    KTabWnd tabs;
    QWidget* a = new QWidget;
    QWidget* b = new QWidget;
    tabs.AddTab(a, "Genes");
    tabs.AddTab(b, "Arrays");
    tabs.ShowView(0);
    tabs.resize(300, 200);
    tabs.show();
    // The tab bar is found by its object name, which the window sets to the control number written
    // as text.
    QTabBar* bar = tabs.findChild<QTabBar*>(QString::number(KTabWnd::kTabCtrlId));
    ASSERT_NE(bar, nullptr);
    // The click runs the whole path: the bar changes its current tab, its signal reaches the
    // window, and the window shows the view.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(tabs.GetCurrentIndex(), 1);
    EXPECT_TRUE(b->isVisible());
    EXPECT_FALSE(a->isVisible());
    EXPECT_GE(b->geometry().top(), bar->height());

    // At 74, one pixel under kMinTabHeight, the bar goes and the current view takes its room; at
    // 75 both are back.
    tabs.resize(300, 74);
    EXPECT_FALSE(tabs.TabsVisible());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(b->geometry(), QRect(0, 0, 300, 74));
    tabs.resize(300, 75);
    EXPECT_TRUE(tabs.TabsVisible());
    EXPECT_TRUE(bar->isVisible());
}

TEST(TabWindow, TabFontShrinksOnlyInAPaneUnderFifteenLines) {
    KTabWnd tabs;
    tabs.setFont(TestFont());
    tabs.AddTab(new QWidget, "Genes");
    tabs.ShowView(0);
    tabs.show();
    // 180 / 15 = 12 equals the window font's pixel size, so this is the lowest pane that keeps the
    // full font.
    tabs.resize(300, 15 * 12);
    EXPECT_EQ(QFontInfo(tabs.TabCtrl()->font()).pixelSize(), 12);
    // 150 / 15 = 10 is less than 12, so the tab font becomes 10 pixels.
    tabs.resize(300, 150);
    EXPECT_EQ(QFontInfo(tabs.TabCtrl()->font()).pixelSize(), 10);
    // The font grows back because each resize starts from the window font, not from the shrunken
    // tab font.
    tabs.resize(300, 400);
    EXPECT_EQ(QFontInfo(tabs.TabCtrl()->font()).pixelSize(), 12);
}

TEST(MenuButton, CommandsFollowTheItemPositions) {
    KHorMenuBtnWnd pane;
    std::vector<QWidget*> views;
    for (const char* title : {"Expression Values", "Error Flags", "Range View"}) {
        views.push_back(new QWidget);
        ASSERT_TRUE(pane.AddView(views.back(), title));
    }
    KMenuButton* button = pane.Button();
    ASSERT_TRUE(pane.ShowView(0));
    ASSERT_TRUE(pane.RemoveView(0, true));
    ASSERT_EQ(button->ItemCount(), 2);
    // The commands are numbered by position again after the removal, so 32802 now stands for the
    // view that was added third.
    EXPECT_EQ(button->ItemCommand(0), 32801);
    EXPECT_EQ(button->ItemCommand(1), 32802);
    button->OnMenuCommand(32802);
    EXPECT_EQ(pane.CurrentView(), views[2]);
    EXPECT_EQ(button->text(), "Range View");
    // The menu's own actions carry the same commands.
    button->Menu()->actions().at(0)->trigger();
    EXPECT_EQ(pane.CurrentView(), views[1]);
    EXPECT_TRUE(button->Menu()->actions().at(0)->isChecked());
    EXPECT_FALSE(button->Menu()->actions().at(1)->isChecked());

    // With two items left, 2 is out of range and the selection must stay at 0.
    button->SelectItem(2);
    EXPECT_EQ(button->CurrentItem(), 0);
    pane.RemoveAllViews();
    EXPECT_EQ(button->ItemCount(), 0);
    EXPECT_TRUE(button->text().isEmpty());
    EXPECT_TRUE(button->isHidden());
}

TEST(MenuButton, StripLayoutOfBothOrientations) {
    struct Case {
        bool upright, needed;
        MenuStripLayout want;
    };
    // When the strip bar isn't needed, the button fills the strip: 300 wide, or 200 high when
    // upright. When it is needed, the button keeps its 100 pixels and the bar gets the rest, 300 -
    // 100 = 200 or 200 - 100 = 100. The other bar stops where the strip begins, at 200 - 20 = 180
    // or 300 - 20 = 280.
    const QRect client(0, 0, 300, 200);
    // strip 20, other bar 16, the button wants 100 pixels.
    const Case cases[] = {
        {false, false, {QRect(284, 0, 16, 180), QRect(), QRect(0, 180, 300, 20)}},
        {false, true, {QRect(284, 0, 16, 180), QRect(0, 180, 200, 20), QRect(200, 180, 100, 20)}},
        {true, false, {QRect(0, 184, 280, 16), QRect(), QRect(280, 0, 20, 200)}},
        {true, true, {QRect(0, 184, 280, 16), QRect(280, 100, 20, 100), QRect(280, 0, 20, 100)}},
    };
    for (const Case& c : cases) {
        const MenuStripLayout l = LayoutMenuStrip(c.upright, client, 20, 16, true, c.needed, 100);
        // The two flags are added to the failure message to tell which case failed.
        EXPECT_EQ(l.otherBar, c.want.otherBar) << c.upright << c.needed;
        EXPECT_EQ(l.stripBar, c.want.stripBar) << c.upright << c.needed;
        EXPECT_EQ(l.button, c.want.button) << c.upright << c.needed;
    }
    // A long title takes at most two thirds of the strip.
    EXPECT_EQ(LayoutMenuStrip(false, client, 20, 16, false, true, 500).button.width(), 200);
}

TEST(MenuButton, BarAppearsWhenTheContentGrowsAndNarrowingScrollsBack) {
    KHorMenuBtnWnd pane;
    auto* view = new Recorder;
    pane.AddView(view, "Expression Values");
    pane.ShowView(0);
    pane.resize(300, 200);
    pane.show();
    QScrollBar* bar = pane.findChild<QScrollBar*>(QString::number(KMenuBtnWnd::kHorzBarId));
    ASSERT_NE(bar, nullptr);
    // Content of 250 fits in the 300 pixel pane, so the button has the strip to itself.
    pane.SetContentSize(250, 100);
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(pane.Button()->width(), 300);

    pane.SetContentSize(1000, 100);
    EXPECT_TRUE(bar->isVisible());
    // 200 is two thirds of the 300 pixel strip, the most a button may take beside the bar.
    EXPECT_LE(pane.Button()->width(), 200);
    // QRect::right() is the last column inside the rectangle, so one is added to get the edge
    // where the button must begin.
    EXPECT_EQ(bar->geometry().right() + 1, pane.Button()->geometry().left());

    bar->setValue(700);
    EXPECT_EQ(view->x, 700);
    // At 600 wide the furthest position is 1000 - 600 = 400, so 700 has to come back to 400, and
    // the view must be told.
    pane.resize(600, 200);
    EXPECT_EQ(pane.ScrollX(), 400);
    EXPECT_EQ(view->x, 400);
}

// Whether the button paints its arrow: dark pixels near the right end, in the arrow's rows.
bool HasArrow(KMenuButton& button) {
    QImage image(button.size(), QImage::Format_ARGB32);
    // Rendering into an image lets the pixels be read without showing the button on a screen.
    button.render(&image);
    const QColor text = button.palette().color(QPalette::WindowText);
    const int x = button.width() - 10, y = button.height() / 2 - 2;
    for (int dy = 0; dy <= 3; ++dy)
        if (image.pixelColor(x, y + dy) == text) return true;
    return false;
}

TEST(MenuButton, ArrowOnlyOnButtonsWiderThanSixteen) {
    KHorMenuBtnWnd pane;
    KMenuButton& button = *pane.Button();
    // 16 and 17 lie on either side of the limit; the height stays the same, so the width alone
    // decides.
    button.resize(16, 24);
    EXPECT_FALSE(HasArrow(button));
    button.resize(17, 24);
    EXPECT_TRUE(HasArrow(button));
}

} // namespace
