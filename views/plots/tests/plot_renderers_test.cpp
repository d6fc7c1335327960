// The renderers on a small session: the automatic range, the box statistics, and the geometry and hit
// tests of the bar, line and box plots read back from what they drew.
#include <gtest/gtest.h>

#include <QApplication>
#include <limits>

#include "platform/qt/dc.h"
#include "views/plots/char_plot.h"
#include "views/plots/line_plot.h"
#include "views/plots/plot_view.h"
#include "views/matrix/tests/matrix_test_support.h"
#include "views/plots/tests/plot_test_support.h"

using platform::qt::ImageDC;
using platform::qt::Rect;
using session::CurveItem;

namespace views {
namespace {

constexpr float kLargest = std::numeric_limits<float>::max();

using testing_support::PixelAt;

// Painting lays out the plot, so the tests call Draw before they read the plot rectangle or turn
// values into pixels, and call it again after a change of zoom. Pixel checks and hit tests then
// use the same layout.
class Renderers : public testing_support::PlotTest {
protected:
    // Draws the frame's current renderer into an image of the given size.
    QImage Draw(int w = 600, int h = 400) {
        ImageDC dc(w, h);
        Frame().CurrentRenderer()->Paint(dc, Rect{0, 0, w, h});
        // The copy is deep, so the pixels outlive the device context, which is destroyed on
        // return.
        return dc.Image().copy();
    }
};

TEST_F(Renderers, AutoRangeWidensSingleValuesAndLeavesUpToDatePlotsAlone) {
    // A single value is widened by half its size on each side: 4 gives 2 to 6. For -4 the ends
    // must not swap, so it gives -6 to -2. Zero has no size to halve and gets 0.5 on each side,
    // and so does a profile without a present value.
    const struct {
        const char* name;
        const char* source;
        float low, high; // before padding
    } cases[] = {
        {"one value 4", "MakeVector(4, 0)", 2, 6},
        {"one value -4 keeps its order", "MakeVector(-4, 0)", -6, -2},
        {"one value 0", "MakeVector(0, 0)", -0.5f, 0.5f},
        {"no present value", "MakeVector(3, -1)", -0.5f, 0.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The next call of Frame() builds a new plot. Without the reset, the range would be the
        // union with the profiles of earlier cases.
        frame.reset();
        Frame().OnPlotKind(33058);
        Add(c.source, ColorRef(200, 0, 0));
        const PlotSettings& s = Frame().Settings();
        // Linear padding: 5 % of the span at each end, the upper one measured from the padded minimum.
        const float low = c.low - 0.05f * (c.high - c.low);
        EXPECT_NEAR(s.yMin, low, 1e-5);
        EXPECT_NEAR(s.yMax, c.high + 0.05f * (c.high - low), 1e-5);
        EXPECT_LT(s.yMin, s.yMax);
    }
    // Two profiles: the range is their union, not the last one's.
    frame.reset();
    AddRow(3, ColorRef(200, 0, 0)); // -2 0 2 4
    AddRow(5, ColorRef(0, 0, 200)); // 0.5 1 2 10
    EXPECT_NEAR(Frame().Settings().yMin, -2 - 0.05f * 12, 1e-5);
    EXPECT_NEAR(Frame().Settings().yMax, 10 + 0.05f * 12.6f, 1e-5);
    Frame().Settings().yMin = 100;
    Frame().Settings().yMax = 200;
    // These limits lie far from the -2.6 and 10.63 that the data give, so any recomputation would
    // show.
    float xMin = 0, xMax = 0, yMin = 100, yMax = 200;
    Frame().CurrentRenderer()->AutoRange(xMin, xMax, yMin, yMax);
    EXPECT_EQ(yMin, 100.0f) << "every profile is up to date: nothing is recomputed";
    EXPECT_EQ(yMax, 200.0f);
}

TEST(BoxStatisticsTest, QuartilesWhiskersAndFencesFollowTheHalves) {
    // With an odd count the median belongs to both halves: 1 to 5 splits into 1, 2, 3 and 3, 4, 5,
    // with quartiles 2 and 4. The fences lie 0.75 of the quartile distance outside, here 2 - 1.5 =
    // 0.5 and 4 + 1.5 = 5.5. In 1, 2, 3, 4, 100 no value lies above the quartile 4 and within the
    // fence, so the upper whisker is missing, marked by the largest float; a missing lower one has
    // the negative of it. Input need not be sorted.
    const struct {
        std::vector<float> values;
        float median, lq, uq, lowFence, highFence, lowWhisker, highWhisker;
    } cases[] = {
        {{5, 4, 3, 2, 1}, 3, 2, 4, 0.5f, 5.5f, 1, 5},
        {{1, 2, 3, 4, 5, 6}, 3.5f, 2, 5, -0.25f, 7.25f, 1, 6},
        {{1, 2, 3, 4, 100}, 3, 2, 4, 0.5f, 5.5f, 1, kLargest},
        {{1, 3}, 2, 1, 3, -0.5f, 4.5f, -kLargest, kLargest},
        {{7}, 7, 7, 7, 7, 7, 7, 7},
        {{}, 0, 0, 0, 0, 0, 0, 0},
    };
    // Each case is taken by value, so the call works on a copy and the table stays as written.
    for (auto c : cases) {
        SCOPED_TRACE(c.values.size());
        const BoxStatistics b = ComputeBoxStatistics(c.values);
        EXPECT_FLOAT_EQ(b.median, c.median);
        EXPECT_FLOAT_EQ(b.lowerQuartile, c.lq);
        EXPECT_FLOAT_EQ(b.upperQuartile, c.uq);
        EXPECT_FLOAT_EQ(b.lowerFence, c.lowFence);
        EXPECT_FLOAT_EQ(b.upperFence, c.highFence);
        EXPECT_EQ(b.lowerWhisker, c.lowWhisker);
        EXPECT_EQ(b.upperWhisker, c.highWhisker);
    }
}

TEST_F(Renderers, BarsFillTheirShareOfTheSlotInTheProfileColour) {
    const ColorRef red(200, 0, 0), blue(0, 0, 200);
    Frame().OnPlotKind(33058);
    AddRow(1, red);  // 1 2 3 4
    AddRow(2, blue); // 4 3 2 1
    const QImage img = Draw();
    const PlotSettings& s = Frame().Settings();
    const Rect a = s.plotArea;
    ASSERT_GT(a.Width(), 100);
    // Each of the four arrays gets one slot, and a fractional step keeps rounding errors from
    // adding up across the slots.
    const float step = static_cast<float>(a.Width() + 1) / 4;
    const int base = static_cast<int>(s.yScale->ToPixel(0));
    // Array 4: red is 4 high, blue 1; bars start 5 % into the slot and share the rest.
    const float slot = static_cast<float>(a.left) + 3 * step;
    // The two bars share 90 % of the slot, 45 % each. Their centres are at 0.05 + 0.225 = 0.275 of
    // the slot for red and 0.5 + 0.225 = 0.725 for blue.
    const int redX = static_cast<int>(slot + step * 0.05f + step * 0.45f * 0.5f);
    const int blueX = static_cast<int>(slot + step * 0.5f + step * 0.45f * 0.5f);
    // The range starts above 0, so the bars come up from below the frame.
    EXPECT_GT(base, a.bottom);
    const int high = static_cast<int>(s.yScale->ToPixel(3.5f));
    // The values 1 to 4 give a range that starts at 1 - 0.05 * 3 = 0.85. So 0.95 is inside the
    // frame and below the smallest value, where both bars must be filled.
    const int low = static_cast<int>(s.yScale->ToPixel(0.95f));
    EXPECT_EQ(PixelAt(img, redX, high), red);
    EXPECT_EQ(PixelAt(img, redX, low), red);
    EXPECT_EQ(PixelAt(img, blueX, low), blue);
    EXPECT_NE(PixelAt(img, blueX, high), blue) << "the blue bar ends at 1";
    EXPECT_NE(PixelAt(img, blueX, static_cast<int>(s.yScale->ToPixel(1.2f))), blue);
    EXPECT_NE(PixelAt(img, static_cast<int>(slot + 1), low), red) << "the slot's margin stays free";

    // Hit tests from the same geometry: the left half of a slot is the first profile.
    auto* bars = Frame().CurrentRenderer();
    // The y passed is 0, above both bars, and a profile is still found: for bars only the x
    // position counts.
    EXPECT_EQ(bars->ProfileAt(redX, 0), &Frame().Profiles().Items().front());
    EXPECT_EQ(bars->ProfileAt(blueX, 0), &Frame().Profiles().Items().back());
}

TEST_F(Renderers, EntryHitTestsCountSlotsAndStopAtTheEnds) {
    Frame().OnPlotKind(33058);
    AddRow(1, ColorRef(200, 0, 0));
    Draw();
    PlotTypeBase* r = Frame().CurrentRenderer();
    const Rect a = Frame().Settings().plotArea;
    const float step = static_cast<float>(a.Width() + 1) / 4;
    std::vector<std::uint32_t> at;
    // A rectangle without width acts as a click. At 2.5 slots it falls in the middle of the third
    // slot, which is entry 2 counted from 0.
    r->EntriesInRect(
        Rect{a.left + static_cast<int>(2.5f * step), 50, a.left + static_cast<int>(2.5f * step), 50}, at);
    EXPECT_EQ(at, std::vector<std::uint32_t>{2});
    // The list is emptied before each call, so the expected entries are those of that call alone.
    at.clear();
    r->EntriesInRect(Rect{a.left - 200, 50, a.left - 200, 50}, at);
    EXPECT_EQ(at, std::vector<std::uint32_t>{0}) << "a point left of the plot is bounded to the first entry";
    at.clear();
    r->EntriesInRect(Rect{a.left - 50, 10, a.left + static_cast<int>(1.5f * step), 60}, at);
    EXPECT_EQ(at, (std::vector<std::uint32_t>{0, 1}));
    at.clear();
    r->EntriesInRect(Rect{a.left + 5, 10, a.right + 300, 60}, at);
    EXPECT_EQ(at, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    // An entry's position is the centre of its slot, 1.5 steps from the left edge for entry 1. An
    // entry outside the table gives the smallest int, which a caller has to check before using it
    // as a coordinate.
    EXPECT_EQ(r->PositionOfEntry(1), static_cast<int>(static_cast<float>(a.left) + step * 1.5f));
    EXPECT_EQ(r->PositionOfEntry(99), std::numeric_limits<int>::min());
    // Zoomed to the second half: entry 2 is the first visible slot.
    Frame().SetZoom(0.5f, 0, 0.5f, 1);
    // The zoom changes the plot rectangle too, so it is read again after this drawing. An x offset
    // of 0.5 skips two of the four slots.
    Draw();
    const Rect z = Frame().Settings().plotArea;
    at.clear();
    r->EntriesInRect(Rect{z.left + 2, 50, z.left + 2, 50}, at);
    EXPECT_EQ(at, std::vector<std::uint32_t>{2});
}

TEST_F(Renderers, TheLinePlotFindsTheNearestProfileWithinTenPixels) {
    AddRow(1, ColorRef(200, 0, 0)); // 1 2 3 4
    AddRow(2, ColorRef(0, 0, 200)); // 4 3 2 1
    Draw();
    PlotTypeBase* r = Frame().CurrentRenderer();
    const PlotSettings& s = Frame().Settings();
    const int x = r->PositionOfEntry(0);
    const int y1 = static_cast<int>(s.yScale->ToPixel(1));
    const int y4 = static_cast<int>(s.yScale->ToPixel(4));
    EXPECT_EQ(r->ProfileAt(x, y1 + 3), &Frame().Profiles().Items().front());
    EXPECT_EQ(r->ProfileAt(x, y4 - 3), &Frame().Profiles().Items().back());
    // The limit itself is excluded: 3 pixels away is a hit, 10 pixels away is not. The point
    // halfway between the two profiles is out of reach of both.
    EXPECT_EQ(r->ProfileAt(x, y1 + 10), nullptr);
    EXPECT_EQ(r->ProfileAt(x, (y1 + y4) / 2), nullptr);
}

TEST_F(Renderers, BoxesStartAboveTwoProfilesForTheBoxPlotAndAbove200ForTheLinePlot) {
    Frame().OnPlotKind(33062);
    AddRow(1, ColorRef(200, 0, 0));
    AddRow(2, ColorRef(0, 200, 0));
    // Two profiles are still drawn singly; the third brings the boxes. The line plot shown next
    // uses a much higher limit and draws the same three as lines.
    EXPECT_FALSE(Frame().CurrentRenderer()->ShowsBoxes());
    AddRow(3, ColorRef(0, 0, 200));
    EXPECT_TRUE(Frame().CurrentRenderer()->ShowsBoxes());
    Frame().OnPlotKind(33059);
    EXPECT_FALSE(Frame().CurrentRenderer()->ShowsBoxes());
    // The box plot's renderer is a LinePlot as well, and it keeps its boxes, one for each array,
    // after another kind has been chosen.
    auto* line = static_cast<LinePlot*>(Frame().Renderer(PlotFrame::kBox));
    ASSERT_EQ(line->Boxes().size(), 4u);
    // Array 1 holds 1, 4, -2.
    EXPECT_FLOAT_EQ(line->Boxes()[0].median, 1);
}

// Every value beyond a fence is marked, also where the box has no whisker on that side.
TEST_F(Renderers, AnOutlierBeyondAMissingWhiskerIsStillMarked) {
    // Only the outlier's profile has the second colour, so a pixel of that colour can come from
    // nothing but its mark.
    const ColorRef grey(90, 90, 90), mark(250, 0, 180);
    Frame().OnPlotKind(33062);
    for (const char* v : {"1", "2", "3", "4"})
        Add(std::string("MakeVector(") + v + ", 0)", grey);
    Add("MakeVector(100, 0)", mark);
    const QImage img = Draw();
    const auto* box = static_cast<LinePlot*>(Frame().CurrentRenderer());
    ASSERT_FALSE(box->Boxes().empty());
    // The quartiles are 2 and 4 and the upper fence is 5.5, so 100 lies beyond it. A marking loop
    // that started from the whisker would miss the value, since the missing whisker is larger than
    // any data.
    EXPECT_EQ(box->Boxes()[0].upperWhisker, kLargest) << "1, 2, 3, 4, 100 has no upper whisker";
    const int x = Frame().CurrentRenderer()->PositionOfEntry(0);
    const int y = static_cast<int>(Frame().Settings().yScale->ToPixel(100));
    EXPECT_EQ(PixelAt(img, x, y), mark);
    EXPECT_NE(PixelAt(img, x, static_cast<int>(Frame().Settings().yScale->ToPixel(1))), mark);
}

TEST_F(Renderers, ErrorBarsWidenTheRangeAndAreDrawnFromTheErrors) {
    AddRow(1, ColorRef(200, 0, 0)); // errors 0.5
    const float plain = Frame().Settings().yMax;
    // 468 turns the error bars on. The range has to grow with them, or the upper end of the bar at
    // 4 + 0.5 would be cut off.
    Frame().OnCommand(468);
    EXPECT_GT(Frame().Settings().yMax, plain);
    const QImage img = Draw();
    const PlotSettings& s = Frame().Settings();
    const int x = Frame().CurrentRenderer()->PositionOfEntry(3);
    // A one-pixel line lies on the pixel column left of its coordinate.
    const auto redAt = [&](int y) {
        return PixelAt(img, x - 1, y) == ColorRef(200, 0, 0) || PixelAt(img, x, y) == ColorRef(200, 0, 0);
    };
    // 4.45 and 3.55 lie just inside the ends of the bar around 4, and 4.6 just beyond it, so the
    // three points fix the bar's length and not only its presence.
    EXPECT_TRUE(redAt(static_cast<int>(s.yScale->ToPixel(4.45f)))) << "the bar reaches up to 4 + 0.5";
    EXPECT_TRUE(redAt(static_cast<int>(s.yScale->ToPixel(3.55f)))) << "and down to 4 - 0.5";
    EXPECT_FALSE(redAt(static_cast<int>(s.yScale->ToPixel(4.6f))));
}

} // namespace
} // namespace views

namespace views {
namespace {

TEST_F(Renderers, AZoomedPlotLeavesRoomForBothScrollBars) {
    AddRow(1, ColorRef(200, 0, 0));
    Draw();
    const platform::qt::Rect whole = Frame().Settings().plotArea;
    Frame().SetZoom(0, 0, 0.5f, 0.5f);
    Draw();
    const platform::qt::Rect zoomed = Frame().Settings().plotArea;
    // The room is taken at the top for the horizontal bar and at the right for the vertical one;
    // the left edge does not move. Hit tests that kept the old rectangle would be off by these
    // amounts.
    EXPECT_EQ(zoomed.top - whole.top, HorizontalScrollBarHeight());
    EXPECT_EQ(whole.right - zoomed.right, VerticalScrollBarWidth());
    EXPECT_EQ(zoomed.left, whole.left);
    Frame().SetZoom(0, 0, 1, 1);
    Draw();
    EXPECT_EQ(Frame().Settings().plotArea, whole) << "at zoom 1 the rectangle is unchanged";
}

TEST_F(Renderers, SymbolsGrowWithAPrintRectangleLargerThanTheDevice) {
    AddRow(1, ColorRef(200, 0, 0));
    ImageDC dc(200, 200);
    PlotTypeBase* r = Frame().CurrentRenderer();
    const int small = r->SymbolSize(dc, Rect{0, 0, 200, 200});
    const int large = r->SymbolSize(dc, Rect{0, 0, 4000, 4000});
    EXPECT_GT(small, 0);
    // The device stays the same and the rectangle grows from 200 to 4000, a factor of 20. The
    // tolerance covers the rounding of the small size to whole pixels.
    EXPECT_NEAR(static_cast<double>(large) / small, 20.0, 2.0)
        << "3.5 mm of the rectangle, not of the device";
}

TEST_F(Renderers, ALogAxisDrawsItsDecadesAndRefusesNothingPositive) {
    testing_support::RecordedQuestions boxes;
    Frame().OnCommand(494);
    AddRow(5, ColorRef(200, 0, 0)); // 0.5 1 2 10
    EXPECT_TRUE(boxes.asked.empty());
    // On the log scale the padding multiplies instead of adding: 0.5 * 0.9 = 0.45 and 10 * 1.1 =
    // 11. The lower limit thus stays above 0, which a logarithm needs.
    EXPECT_NEAR(Frame().Settings().yMin, 0.45f, 1e-5) << "log padding: 0.9 of the minimum";
    EXPECT_NEAR(Frame().Settings().yMax, 11.0f, 1e-5);
    const QImage img = Draw();
    const PlotSettings& s = Frame().Settings();
    // The values sit at their decades: 1 and 10 one decade apart, 2 at log10(2) of it.
    const float y1 = s.yScale->ToPixel(1), y10 = s.yScale->ToPixel(10), y2 = s.yScale->ToPixel(2);
    // Pixels count downwards, so y1 is the largest of the three and both differences are positive.
    // The expected ratio is about 0.301.
    EXPECT_NEAR((y1 - y2) / (y1 - y10), std::log10(2.0f), 1e-4);
    // The axis band carries the major tick of 1 in the window-text colour.
    const ColorRef text = platform::qt::GetSysColor(platform::qt::gdi::COLOR_WINDOWTEXT);
    bool tick = false;
    // The search covers a few columns left of the frame, in the row of the value 1, so the exact
    // length of the tick does not matter.
    for (int x = s.plotArea.left - 12; x < s.plotArea.left - 1; ++x)
        tick = tick || PixelAt(img, x, static_cast<int>(y1)) == text;
    EXPECT_TRUE(tick);
}

} // namespace
} // namespace views

namespace views {
namespace {

// Slots of 7 pixels: no shading and no labels, but the current entry keeps its highlight and its label
// in the small font, and selected entries keep their mark.
TEST_F(Renderers, NarrowSlotsShowOnlyTheCurrentEntrysLabel) {
    frame = std::make_unique<PlotFrame>(*session->CompleteSet(), *session, false);
    frame->OnPlotKind(33058);
    Add("Column(LayerByName(\"expr\"), 2)", ColorRef(0, 0, 200));
    frame->SetCurrentEntry(3);
    // The narrow image forces the slots down to the width in question. The two limits on the step
    // stop the test if a changed margin moves it out of that range, where the checks below would
    // mean nothing.
    const QImage img = Draw(63, 300);
    const Rect a = frame->Settings().plotArea;
    const float step = static_cast<float>(a.Width() + 1) / 6;
    ASSERT_GE(step, 6.0f);
    ASSERT_LT(step, 9.0f);
    const ColorRef shade = ScaleColor(platform::qt::GetSysColor(platform::qt::gdi::COLOR_WINDOW), 0.95);
    const ColorRef high = platform::qt::GetSysColor(platform::qt::gdi::COLOR_HIGHLIGHT);
    const ColorRef highText = platform::qt::GetSysColor(platform::qt::gdi::COLOR_HIGHLIGHTTEXT);
    const ColorRef text = platform::qt::GetSysColor(platform::qt::gdi::COLOR_WINDOWTEXT);
    bool shaded = false, highlighted = false, currentLabel = false, otherLabel = false;
    const int current = static_cast<int>(static_cast<float>(a.left) + 3 * step);
    for (int y = 0; y < img.height(); ++y)
        for (int x = a.left; x < img.width(); ++x) {
            const ColorRef c = PixelAt(img, x, y);
            shaded = shaded || c == shade;
            // Four pixels are allowed on each side because the label may be wider than its slot.
            const bool inCurrent = x >= current - 4 && x < current + static_cast<int>(step) + 4;
            if (c == high && inCurrent) highlighted = true;
            if (y > a.bottom + 2 && inCurrent && c == highText) currentLabel = true;
            // Other labels are sought only to the left of the current slot, beyond its allowance,
            // so the current entry's own text is not counted as another's.
            if (y > a.bottom + 2 && x < current - 5 && c == text) otherLabel = true;
        }
    EXPECT_FALSE(shaded);
    EXPECT_TRUE(highlighted);
    EXPECT_TRUE(currentLabel) << "the current entry's label is written in the small font";
    EXPECT_FALSE(otherLabel) << "no other entry gets a label";
}

} // namespace
} // namespace views

namespace views {
namespace {

TEST(SimplifiedDrawing, AppliesAboveFiftyProfilesOrFiveHundredEntriesUnlessTheOutputIsLarge) {
    // The limits themselves still count as small: 50 profiles with 500 entries are drawn in full,
    // and 51 or 501 are simplified. One side above 2000 is enough to make the output large, while
    // 2000 by 2000 is not.
    const struct {
        std::size_t profiles, entries;
        int width, height;
        bool simplified;
    } cases[] = {
        {50, 500, 800, 600, false}, {51, 10, 800, 600, true},   {10, 501, 800, 600, true},
        {51, 10, 2001, 600, false}, {51, 10, 800, 2001, false}, {51, 10, 2000, 2000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.profiles) + " profiles, " + std::to_string(c.entries) + " entries, " +
                     std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(IsSimplified(c.profiles, c.entries, Rect{0, 0, c.width, c.height}), c.simplified);
    }
}

TEST_F(Renderers, ManyEntriesLeaveTheSummaryWithoutStatistics) {
    session = std::make_unique<session::Session>();
    session->RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
    script::KProgram setup = session->NewProgram();
    setup.SetSource(
        "CreateSession(3, 300, \"Gene\", \"Array\"); MakeCompleteSet('Complete set', 'Tarvex Session');");
    setup.Run(ProgressLink());
    // A frame refers to the session it was built on, so none may be carried over; the next call of
    // Frame() builds one on the new session.
    frame.reset();
    // Refreshing is held back while the profiles are added, so the plot is not rebuilt 201 times.
    // One explicit Refresh follows once it is allowed again.
    Frame().SetRefreshSuppressed(true);
    for (int i = 0; i < 201; ++i)
        Add("MakeVector(" + std::to_string(i) + ", 0)", ColorRef(0, 0, 200));
    Frame().SetRefreshSuppressed(false);
    Frame().Refresh();
    auto* line = static_cast<LinePlot*>(Frame().CurrentRenderer());
    EXPECT_TRUE(line->ShowsBoxes());
    // ShowsBoxes can be true while Boxes is empty, so code must not index the statistics on the
    // strength of ShowsBoxes alone.
    EXPECT_TRUE(line->Boxes().empty()) << "300 entries: no box statistics";
    // The profile is copied first, because a reference into the list would name the very item that
    // the removal takes out.
    const CurveItem last = Frame().Profiles().Items().back();
    Frame().RemoveProfile(last, true);
    EXPECT_FALSE(line->ShowsBoxes()) << "200 profiles are drawn as lines";
}

} // namespace
} // namespace views
