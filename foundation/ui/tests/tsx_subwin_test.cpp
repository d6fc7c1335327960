// The sub-window's operations from real events, and the whole-cell scrolling rules.
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

#include "foundation/ui/tsx_subwin.h"

namespace {

namespace pq = platform::qt;

// Turns the sub-window's callbacks into strings kept in one list, so a test can compare their
// order and arguments together.
class Recorder : public TSXsubwin {
public:
    std::vector<std::string> calls;

protected:
    void Init() override { calls.push_back("init"); }
    void SizeChanged(int, int w, int h) override {
        calls.push_back("size " + std::to_string(w) + "x" + std::to_string(h));
    }
    void Draw(pq::DC& dc) override {
        // A red square in the corner gives the grab test a known colour to look for.
        dc.FillSolidRect({0, 0, 10, 10}, ColorRef(255, 0, 0));
        calls.push_back("draw");
    }
    void MouseDown(int code, int x, int y) override { Log("down", code, x, y); }
    void MouseUp(int code, int x, int y) override { Log("up", code, x, y); }
    void MouseMove(int code, int x, int y) override { Log("move", code, x, y); }

private:
    // Entries read "what code x,y", for example "down 1 3,4"; the expected lists below depend on
    // this exact form.
    void Log(const char* what, int code, int x, int y) {
        calls.push_back(std::string(what) + " " + std::to_string(code) + " " + std::to_string(x) + "," +
                        std::to_string(y));
    }
};

TEST(TSXsubwin, InitComesFirstThenSizesAndDrawing) {
    Recorder w;
    w.MoveAndShow(0, 0, 40, 30);
    ASSERT_FALSE(w.calls.empty());
    EXPECT_EQ(w.calls.front(), "init");
    EXPECT_EQ(std::count(w.calls.begin(), w.calls.end(), "init"), 1);
    EXPECT_NE(std::find(w.calls.begin(), w.calls.end(), "size 40x30"), w.calls.end());
    // Grabbing renders the widget, so Draw has run by the time the pixel is read; (5, 5) lies
    // inside the 10 x 10 square.
    const QImage shot = w.grab().toImage();
    EXPECT_EQ(shot.pixel(5, 5) & 0xFFFFFF, 0xFF0000u);
    EXPECT_EQ(w.GetClientSize(), (pq::Size{40, 30}));
}

// Checks the code given for each button and modifier: ctrl turns the left button's 1 into 5 and
// shift into 6, while shift turns the right button's 11 into 13.
TEST(TSXsubwin, MouseCodesFollowButtonsAndKeys) {
    struct Case {
        const char* name;
        std::function<void(QWidget*)> act;
        std::vector<std::string> expected;
    } cases[] = {
        {"left",
         [](QWidget* w) {
             QTest::mousePress(w, Qt::LeftButton, {}, {3, 4});
         },
         {"down 1 3,4"}},
        {"left with ctrl",
         [](QWidget* w) {
             QTest::mousePress(w, Qt::LeftButton, Qt::ControlModifier, {3, 4});
         },
         {"down 5 3,4"}},
        {"left with shift",
         [](QWidget* w) {
             QTest::mousePress(w, Qt::LeftButton, Qt::ShiftModifier, {3, 4});
         },
         {"down 6 3,4"}},
        {"left with both",
         [](QWidget* w) {
             // With both keys held one press makes two calls, the ctrl code before the shift code.
             QTest::mousePress(w, Qt::LeftButton, Qt::ControlModifier | Qt::ShiftModifier, {3, 4});
         },
         {"down 5 3,4", "down 6 3,4"}},
        {"left up",
         [](QWidget* w) {
             QTest::mouseRelease(w, Qt::LeftButton, {}, {5, 6});
         },
         {"up 1 5,6"}},
        {"double click",
         [](QWidget* w) {
             QTest::mouseDClick(w, Qt::LeftButton, {}, {2, 2});
         },
         {"down 2 2,2"}},
        {"right",
         [](QWidget* w) {
             QTest::mousePress(w, Qt::RightButton, {}, {1, 1});
         },
         {"down 11 1,1"}},
        {"right with shift",
         [](QWidget* w) {
             QTest::mousePress(w, Qt::RightButton, Qt::ShiftModifier, {1, 1});
         },
         {"down 13 1,1"}},
        {"right up",
         [](QWidget* w) {
             QTest::mouseRelease(w, Qt::RightButton, {}, {1, 1});
         },
         {"up 11 1,1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own window, so a button left pressed by one case cannot affect the
        // next.
        Recorder w;
        w.MoveAndShow(0, 0, 40, 30);
        // Showing the window has already recorded the init and size calls; only what the action
        // causes is compared.
        w.calls.clear();
        c.act(&w);
        std::vector<std::string> got;
        // Moves may accompany the simulated clicks and are left out. Searching backwards from
        // position 0 matches only at the start of the string.
        for (const auto& call : w.calls)
            if (call.rfind("move", 0) != 0) got.push_back(call);
        if (std::string(c.name) == "double click") {
            // Press, release and the double click: only the double click is code 2.
            EXPECT_NE(std::find(got.begin(), got.end(), "down 2 2,2"), got.end());
        } else {
            // The whole list is compared, so an extra call or a changed order fails as well.
            EXPECT_EQ(got, c.expected);
        }
    }
}

TEST(TSXsubwin, MovesWithoutAButtonGiveTwoWithShift) {
    Recorder w;
    w.MoveAndShow(0, 0, 40, 30);
    w.calls.clear();
    // Built by hand so that the event carries no button at all; sendEvent delivers it before
    // returning, so the call is recorded at once.
    QMouseEvent plain(QEvent::MouseMove, QPointF(7, 8), QPointF(7, 8), Qt::NoButton, Qt::NoButton,
                      Qt::NoModifier);
    QApplication::sendEvent(&w, &plain);
    QMouseEvent shifted(QEvent::MouseMove, QPointF(9, 9), QPointF(9, 9), Qt::NoButton, Qt::NoButton,
                        Qt::ShiftModifier);
    QApplication::sendEvent(&w, &shifted);
    EXPECT_EQ(w.calls, (std::vector<std::string>{"move 1 7,8", "move 2 9,9"}));
}

// Exposes the scroll operations and records what the window scrolled.
class Scroller : public TSXdscrollwin {
public:
    using TSXdscrollwin::HScroll;
    using TSXdscrollwin::VScroll;
    // Each pair holds the new position first, then the old one.
    std::vector<std::pair<int, int>> vscrolled, hscrolled;

    // Sizes the window so that its client area is w x h while both bars show.
    void SetClient(int w, int h) {
        // The bars' own sizes are added on top. When a bar is hidden, the client area grows beyond
        // w x h by that bar's thickness.
        resize(w + VerticalScrollBar()->sizeHint().width(), h + HorizontalScrollBar()->sizeHint().height());
    }
    // Content of `rows` rows in a client of w x h, shown with fitted bars; many columns keep the
    // horizontal bar, so the client height stays as set.
    void Ready(int rows, int w, int h, int columns = 100) {
        // The counts and the size are set before UpdateScrollBars, because pages and ranges are
        // worked out from them; changing a count later needs another call.
        columnCount = columns;
        rowCount = rows;
        SetClient(w, h);
        show();
        UpdateScrollBars();
    }

protected:
    void VScrolled(int n, int o) override { vscrolled.emplace_back(n, o); }
    void HScrolled(int n, int o) override { hscrolled.emplace_back(n, o); }
};

TEST(TSXdscrollwin, StartsWithBothBarsShownAndTheFirstRange) {
    Scroller w;
    // Polishes the window without showing it, so the values below are those it starts with, before
    // any fitting to content.
    w.ensurePolished();
    EXPECT_EQ(w.VerticalBar().maximum, 5);
    EXPECT_EQ(w.VerticalBar().page, 3);
    EXPECT_TRUE(w.VerticalBar().disableNoScroll);
    EXPECT_FALSE(w.VerticalScrollBar()->isHidden());
    EXPECT_FALSE(w.HorizontalScrollBar()->isHidden());
}

TEST(TSXdscrollwin, VerticalPageAndRangeFollowTheClientHeight) {
    Scroller w;
    w.Ready(3, 200, 100);
    // The figures below hold only for a client height of exactly 100, so the test stops here if it
    // differs.
    ASSERT_EQ(w.GetClientSize().cy, 100);
    // 100 / 16 = 6, less 1 is 5, at most the row count + 1.
    EXPECT_EQ(w.VerticalBar().page, 4);
    // Rows 0 .. 3 are four positions, the same as the page of 4, which leaves nothing to scroll.
    EXPECT_EQ(w.VerticalBar().maximum, 3);
    // The page covers the whole range: the bar goes.
    EXPECT_TRUE(w.VerticalScrollBar()->isHidden());
    // Without the vertical bar the client is wider by its width.
    EXPECT_GT(w.GetClientSize().cx, 200);
    // Read after the vertical bar has gone, so the page must come from the widened client, not
    // from the 200 asked for.
    EXPECT_EQ(w.HorizontalBar().page, w.GetClientSize().cx / 16 - 1);
    EXPECT_FALSE(w.HorizontalScrollBar()->isHidden());
}

TEST(TSXdscrollwin, RangeGrowsWithThePositionOnceScrolled) {
    Scroller w;
    w.Ready(20, 200, 100);
    EXPECT_EQ(w.VerticalBar().page, 5);
    // 16 is the last position 20 rows allow with a page of 5: 20 - 5 + 1.
    w.VScroll(sb::SB_THUMBTRACK, 16, nullptr);
    EXPECT_EQ(w.rowPosition, 16);
    // Three rows would fit without scrolling, yet the window already stands at 16; refitting must
    // not make it jump.
    w.rowCount = 3;
    w.UpdateScrollBars();
    // The position stays, and the range reaches it plus a page.
    EXPECT_EQ(w.VerticalBar().maximum, 16 + w.VerticalBar().page - 1);
    EXPECT_EQ(w.rowPosition, 16);
}

TEST(TSXdscrollwin, ScrollCodesMoveByLinesPagesAndThumb) {
    Scroller w;
    w.Ready(10, 200, 80); // 80 / 16 - 1 = 4 rows a page
    ASSERT_EQ(w.VerticalBar().page, 4);
    struct Step {
        int code, position, expected;
    } steps[] = {
        {sb::SB_PAGEDOWN, 0, 4},
        {sb::SB_LINEDOWN, 0, 5},
        {sb::SB_LINEUP, 0, 4},
        {sb::SB_PAGEUP, 0, 0},
        {sb::SB_THUMBTRACK, -5, 0},
        {sb::SB_THUMBTRACK, 6, 6},
        // Past the last page: kept at range end - page + 1.
        {sb::SB_THUMBTRACK, 50, 7},
        {sb::SB_THUMBTRACK, -2000, 7},
        {sb::SB_ENDSCROLL, 0, 7},
    };
    // The steps share one window, so each starts where the last one ended: 0, 4, 5, 4, 0 and so
    // on. With a range end of 10 and a page of 4 the limit is 10 - 4 + 1 = 7. A thumb position of
    // -5 goes to 0, but -2000 leaves the position at 7.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.code);
        w.VScroll(s.code, s.position, nullptr);
        EXPECT_EQ(w.rowPosition, s.expected);
        // The visible bar has to agree with the stored position after every step, also when the
        // requested one was cut back.
        EXPECT_EQ(w.VerticalScrollBar()->value(), s.expected);
    }
    ASSERT_FALSE(w.vscrolled.empty());
    // The first step was a page down from 0 to 4.
    EXPECT_EQ(w.vscrolled.front(), (std::pair<int, int>{4, 0}));
}

TEST(TSXdscrollwin, ClickOnTheBarScrollsThroughTheSameRules) {
    Scroller w;
    w.Ready(10, 200, 80);
    // Triggers the action as a click in the bar's trough would, so the path from the Qt bar to
    // VScroll is tested too; the page is 4 again.
    w.VerticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(w.rowPosition, 4);
    EXPECT_EQ(w.VerticalScrollBar()->value(), 4);
    w.HorizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(w.columnPosition, 1);
    // The horizontal bar moves one column for a single step and reports it through HScrolled.
    EXPECT_EQ(w.hscrolled.back(), (std::pair<int, int>{1, 0}));
}

TEST(TSXdscrollwin, ScrollIntoViewBringsTheContentPointInside) {
    Scroller w;
    w.Ready(100, 160, 160);
    // The default 100 columns leave room to scroll. At column 24 the left edge is 24 * 16 = 384,
    // which puts 500 at 116 of the 160 visible pixels.
    w.ScrollIntoViewX(500);
    // (500 - 160 + 45) / 16 = 24
    EXPECT_EQ(w.columnPosition, 24);
    // 400 is 16 pixels from the left edge at 384, outside the 10 pixel margin, so nothing moves.
    w.ScrollIntoViewX(400);
    EXPECT_EQ(w.columnPosition, 24) << "already inside";
    w.ScrollIntoViewX(300);
    // 300 - 10 < 24 * 16: back to (300 - 45) / 16 = 15
    EXPECT_EQ(w.columnPosition, 15);
    // 100 is already visible in a client 160 high.
    w.ScrollIntoViewY(100);
    EXPECT_EQ(w.rowPosition, 0);
}

} // namespace
