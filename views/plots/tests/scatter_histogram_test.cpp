// The scatter, MA and histogram renderers on the small plot session: axis-profile choice, the point
// mapping and hit tests read back from a draw, and histogram bins against counts worked out by hand.
#include <gtest/gtest.h>

#include <QImage>
#include <limits>

#include "platform/qt/dc.h"
#include "views/matrix/tests/matrix_test_support.h"
#include "views/plots/histogram_plot.h"
#include "views/plots/plot_scales.h"
#include "views/plots/scatter_plot.h"
#include "views/plots/tests/plot_test_support.h"

using platform::qt::ImageDC;
using platform::qt::Rect;
using session::CurveItem;

namespace views {
namespace {

// Draws scatter, MA and histogram plots into an off-screen image and compares pixels, hit tests,
// ranges and bin counts with values worked out by hand. The fixture's tests choose a plot kind by
// command, add profiles to the frame, and then query the frame's current renderer. Px and Py go
// through the scales held in the frame's settings, so a test draws first and converts values to
// pixels afterwards. The name-fitting and bin-function tests call free functions and need no
// drawing.
constexpr float kLargest = std::numeric_limits<float>::max();
constexpr int kScatterCommand = PlotFrame::kFirstKindCommand + PlotFrame::kScatter;
constexpr int kMaCommand = PlotFrame::kFirstKindCommand + PlotFrame::kMa;
constexpr int kHistoCommand = PlotFrame::kFirstKindCommand + PlotFrame::kHisto;

using testing_support::PixelAt;

class ScatterHistogram : public testing_support::PlotTest {
protected:
    // The image is copied because the ImageDC that owns the painting lives only until the return.
    QImage Draw(int w = 600, int h = 400) {
        ImageDC dc(w, h);
        Frame().CurrentRenderer()->Paint(dc, Rect{0, 0, w, h});
        return dc.Image().copy();
    }
    // Px and Py answer for the present mapping. After a Draw of another size the old pixel numbers
    // no longer hold and have to be taken again.
    int Px(float v) { return ToPixelInt(Frame().Settings().xScale->ToPixel(v)); }
    int Py(float v) { return ToPixelInt(Frame().Settings().yScale->ToPixel(v)); }
    // The index has to lie below the number of profiles, since the iterator is dereferenced
    // without a check against the end.
    CurveItem* Nth(int i) {
        auto it = Frame().Profiles().Items().begin();
        std::advance(it, i);
        return &*it;
    }
};

TEST_F(ScatterHistogram, TheScatterTakesTheFirstProfileAsXAxisUnlessOneIsCurrent) {
    Frame().OnPlotKind(kScatterCommand);
    AddRow(1, ColorRef(200, 0, 0)); // 1 2 3 4
    EXPECT_EQ(Frame().Settings().xAxisProfile, nullptr) << "one profile leaves the x axis unchosen";
    AddRow(2, ColorRef(0, 0, 200)); // 4 3 2 1
    AddRow(3, ColorRef(0, 150, 0)); // -2 0 2 4
    const PlotSettings& s = Frame().Settings();
    EXPECT_EQ(s.xAxisProfile, Nth(0));
    // x from row 1 (1..4), y from rows 2 and 3 (-2..4), each padded by 5 %.
    EXPECT_NEAR(s.xMin, 1 - 0.15f, 1e-5);
    // The y values span 4 - (-2) = 6, and 5 % of that is 0.3; the x values span 3, which gives
    // 0.15.
    EXPECT_NEAR(s.yMin, -2 - 0.3f, 1e-5);

    // Starts again with a new frame, so that the x axis chosen above has no influence on the
    // second half.
    frame.reset();
    Frame().OnPlotKind(kScatterCommand);
    // Without the suppression the second AddRow would already settle on the first profile, as
    // above, before a current profile could be set.
    Frame().SetRefreshSuppressed(true);
    AddRow(1, ColorRef(200, 0, 0));
    AddRow(2, ColorRef(0, 0, 200));
    AddRow(3, ColorRef(0, 150, 0));
    Frame().Settings().currentProfile = Nth(1);
    Frame().SetRefreshSuppressed(false);
    Frame().Refresh();
    EXPECT_EQ(Frame().Settings().xAxisProfile, Nth(1)) << "the current profile becomes the x axis";
}

TEST_F(ScatterHistogram, ScatterPointsAndHitTestsFollowTheDrawnMapping) {
    Frame().OnPlotKind(kScatterCommand);
    AddRow(1, ColorRef(200, 0, 0));
    AddRow(2, ColorRef(0, 0, 200));
    AddRow(3, ColorRef(0, 150, 0));
    const QImage img = Draw();
    auto* plot = Frame().CurrentRenderer();
    // Row 2 at array 1 is (1, 4); rows 2 and 3 meet at array 3 in (3, 2).
    const int x = Px(1), y = Py(4);
    EXPECT_EQ(PixelAt(img, x, y), ColorRef(0, 0, 200));
    std::vector<std::uint32_t> at;
    // A rectangle with equal corners stands for a single point. It lies 4 + 4 = 8 pixels from the
    // drawn one, inside the limit of 10, and array 1 is reported as entry 0.
    plot->EntriesInRect(Rect{x + 4, y - 4, x + 4, y - 4}, at);
    EXPECT_EQ(at, std::vector<std::uint32_t>{0});
    // 4 + 5 = 9 is the largest Manhattan distance that still hits.
    EXPECT_EQ(plot->ProfileAt(x + 4, y + 5), Nth(1));
    EXPECT_EQ(plot->ProfileAt(x + 5, y + 5), nullptr) << "a Manhattan distance of 10 is too far";
    // Both profiles have their point at this same place, 3 + 3 = 6 pixels away, so only the rule
    // for ties decides.
    EXPECT_EQ(plot->ProfileAt(Px(3) + 3, Py(2) - 3), Nth(2)) << "the later profile in list order wins";
    EXPECT_EQ(PixelAt(img, Px(3), Py(2)), ColorRef(0, 150, 0)) << "drawn last, on top";

    at.clear();
    // The band reaches from 2.5 to 3.5 on the x axis over the full height, so only the points at x
    // = 3 lie in it.
    plot->EntriesInRect(Rect{Px(2.5f), 0, Px(3.5f), 400}, at);
    EXPECT_EQ(at, std::vector<std::uint32_t>{2}) << "two profiles' points, one entry";
    at.clear();
    plot->EntriesInRect(Rect{0, 0, 600, 400}, at);
    EXPECT_EQ(at, (std::vector<std::uint32_t>{0, 1, 2, 3})) << "sorted without duplicates";
    // An entry's position is its value in the x-axis profile: row 1 has 4 at entry 3.
    EXPECT_EQ(plot->PositionOfEntry(3), Px(4));
}

TEST_F(ScatterHistogram, TheMaPlotPutsEachEntryAtTheMeanAndTheDifference) {
    // The errors combine as the root of the squares: sqrt(0.09 + 0.16) = 0.5. The average halves
    // that sum, which gives 0.25.
    const KElement m = MaDifference(KElement(3, 0.3f), KElement(1, 0.4f));
    const KElement a = MaAverage(KElement(3, 0.3f), KElement(1, 0.4f));
    EXPECT_FLOAT_EQ(m.value, 2);
    EXPECT_FLOAT_EQ(m.error, 0.5f);
    EXPECT_FLOAT_EQ(a.value, 2);
    EXPECT_FLOAT_EQ(a.error, 0.25f);
    // One absent operand is enough to make the result absent.
    EXPECT_FALSE(MaAverage(KElement(3, 0), KElement::Absent()).IsPresent());

    Frame().OnPlotKind(kMaCommand);
    AddRow(1, ColorRef(200, 0, 0)); // X: 1 2 3 4
    AddRow(3, ColorRef(0, 150, 0)); // Y: -2 0 2 4, so M = 3 2 1 0 and A = -0.5 1 2.5 4
    PlotSettings& s = Frame().Settings();
    EXPECT_EQ(s.xAxisProfile, Nth(0));
    EXPECT_EQ(s.yAxisProfile, Nth(1)) << "of two profiles the other one is the y axis";
    // The ranges start inverted, so that the first value replaces both ends.
    float xMin = kLargest, xMax = -kLargest, yMin = kLargest, yMax = -kLargest;
    Frame().CurrentRenderer()->GetRange(xMin, xMax, yMin, yMax);
    EXPECT_EQ(xMin, -0.5f);
    EXPECT_EQ(xMax, 4.0f);
    EXPECT_EQ(yMin, 0.0f);
    EXPECT_EQ(yMax, 3.0f) << "errors do not widen the MA range";

    const QImage img = Draw();
    auto* plot = Frame().CurrentRenderer();
    // Entry 1 has A = (2 + 0) / 2 = 1 and M = 2 - 0 = 2, and its point takes the colour of the
    // y-axis profile.
    EXPECT_EQ(PixelAt(img, Px(1), Py(2)), ColorRef(0, 150, 0));
    std::vector<std::uint32_t> at;
    plot->EntriesInRect(Rect{Px(1) + 2, Py(2) + 2, Px(1) + 2, Py(2) + 2}, at);
    EXPECT_EQ(at, std::vector<std::uint32_t>{1});
    at.clear();
    plot->EntriesInRect(Rect{0, 0, 600, 400}, at);
    EXPECT_EQ(at, (std::vector<std::uint32_t>{0, 1, 2, 3}));
    // Even exactly on a point no profile is reported, as each MA point is made from two of them.
    EXPECT_EQ(plot->ProfileAt(Px(1), Py(2)), nullptr);
    EXPECT_EQ(plot->PositionOfEntry(2), Px(2.5f));

    // A third profile keeps the chosen y axis; without one the range collapses.
    AddRow(2, ColorRef(0, 0, 200));
    EXPECT_EQ(s.yAxisProfile, Nth(1));
    s.yAxisProfile = nullptr;
    // The start value 7 shows that GetRange writes zeros itself and does not just leave its
    // arguments alone.
    xMin = xMax = yMin = yMax = 7;
    plot->GetRange(xMin, xMax, yMin, yMax);
    // With three profiles there is no single other one, so the y axis stays unchosen and the hit
    // test below finds nothing.
    EXPECT_EQ(s.yAxisProfile, nullptr);
    EXPECT_EQ(xMin, 0.0f);
    EXPECT_EQ(yMax, 0.0f);
    at.clear();
    plot->EntriesInRect(Rect{0, 0, 600, 400}, at);
    EXPECT_TRUE(at.empty());
}

TEST_F(ScatterHistogram, ManyProfilesDrawSquaresOnScreenAndCirclesWithErrorBarsWhenLarge) {
    const ColorRef blue(0, 0, 200);
    // Makes one red x-axis profile and the given number of blue ones. The blue ones share their
    // values, so all their points and error bars fall on the same pixels.
    const auto build = [&](int plotted, bool bars) {
        frame.reset();
        Frame().OnPlotKind(kScatterCommand);
        // The range is worked out once for the complete list, after errorBars has been set.
        Frame().SetRefreshSuppressed(true);
        Add("MakeVector(1, 0.5, 2, 0.5, 3, 0.5, 4, 0.5)", ColorRef(200, 0, 0));
        for (int i = 0; i < plotted; ++i)
            Add("MakeVector(4, 0.5, 3, 0.5, 2, 0.5, 1, 0.5)", blue);
        Frame().Settings().errorBars = bars;
        Frame().SetRefreshSuppressed(false);
        Frame().Refresh();
    };
    // Works out the single symbol radius apart from the renderer: 0.2 mm in pixels of an equally
    // large image, cut to a whole number and at least 1.
    const auto K = [](int w, int h) {
        ImageDC dc(w, h);
        return std::max(1, static_cast<int>(0.2f * PlotTypeBase::PixelsPerMillimetre(dc, Rect{0, 0, w, h})));
    };

    build(60, true);
    QImage img = Draw();
    int r = K(600, 400);
    const int x = Px(1), y = Py(4);
    EXPECT_EQ(PixelAt(img, x - r, y - r), blue) << "a filled square of side 2 r";
    const int up = ToPixelInt(ErrorPixels(*Frame().Settings().yScale, 4, 0.5f, true));
    // The tip of the bar has to lie well clear of the symbol, or the pixel tested next would say
    // nothing about error bars.
    ASSERT_GT(up, 2 * r + 3);
    EXPECT_NE(PixelAt(img, x, y - up + 1), blue) << "dense points have no error bars";

    // The larger image changes resolution and mapping, so radius, position and bar length are all
    // taken anew.
    img = Draw(2400, 1600);
    r = K(2400, 1600);
    const int bx = Px(1), by = Py(4);
    const int bigUp = ToPixelInt(ErrorPixels(*Frame().Settings().yScale, 4, 0.5f, true));
    // One pixel inside the tip of the bar, far enough from the circle that only the bar can colour
    // it.
    EXPECT_EQ(PixelAt(img, bx, by - bigUp + 1), blue) << "large output draws the error bar";
    EXPECT_EQ(PixelAt(img, bx, by), blue);
    EXPECT_NE(PixelAt(img, bx - r, by - r), blue) << "a circle leaves its square's corner free";

    // Fewer than 10 profiles and 250 entries double the symbol radius.
    build(4, false);
    img = Draw();
    r = 2 * K(600, 400);
    // The pixels at r - 1 and r + 1 enclose the edge of the doubled symbol from both sides.
    EXPECT_EQ(PixelAt(img, Px(1) + r - 1, Py(4)), blue);
    EXPECT_NE(PixelAt(img, Px(1) + r + 1, Py(4)), blue);
    build(11, false);
    img = Draw();
    // Here r still holds the doubled radius, so a symbol of single radius must leave this pixel
    // free.
    EXPECT_NE(PixelAt(img, Px(1) + r, Py(4)), blue) << "twelve profiles keep the single radius";
}

TEST_F(ScatterHistogram, AScatterOfOneProfileDrawsNeitherAxesNorFrame) {
    Frame().OnPlotKind(kScatterCommand);
    AddRow(1, ColorRef(200, 0, 0));
    // Cleared beforehand, so that any plot area set by the draw would show up.
    Frame().Settings().plotArea = Rect{};
    Draw();
    EXPECT_EQ(Frame().Settings().plotArea, Rect{}) << "only the message is written";
}

TEST_F(ScatterHistogram, LongProfileListsAreShortenedOrCutWithAnEllipsis) {
    // Every character counts as 6 pixels, which lets the expected sizes be worked out without a
    // real font.
    const auto width = [](const std::string& n) { return static_cast<int>(n.size()) * 6; };
    const auto shorten = [](std::string& n, int w) {
        if (static_cast<int>(n.size()) * 6 > w) n = n.substr(0, static_cast<std::size_t>(w / 6));
    };
    FittedNames f = FitProfileNames({"Row(a,1)", "Row(a,2)"}, 8, 600, 30, width, shorten);
    EXPECT_EQ(f.names.size(), 2u);
    EXPECT_EQ(f.names[0], "Row(a,1)");
    // 18 * 2 / 3 = 12 and 600 / 12 = 50, which is more than the symbol size of 30.
    EXPECT_EQ(f.fontHeight, 30) << "600 / (18 * 2 / 3) is bounded to the symbol size";
    EXPECT_FALSE(f.ellipsis);

    std::vector<std::string> many(20, std::string(20, 'n'));
    f = FitProfileNames(many, 5, 300, 30, width, shorten);
    EXPECT_EQ(f.fontHeight, 20) << "bounded below by two thirds of the symbol size";
    // 300 / (120 + 2) = 2 names of 150 pixels each, then "...".
    EXPECT_EQ(f.names.size(), 2u);
    EXPECT_TRUE(f.ellipsis);
    // A name of 120 pixels fits its share of 150 and stays whole.
    EXPECT_EQ(f.names[0].size(), 20u);

    // Four names share 300 pixels, 75 each, and 75 / 6 leaves 12 of the 60 characters.
    f = FitProfileNames(std::vector<std::string>(4, std::string(60, 'n')), 5, 300, 30, width, shorten);
    EXPECT_EQ(f.names.size(), 4u) << "up to ten names are all shown";
    EXPECT_EQ(f.names[0].size(), 12u) << "each cut to 75 pixels";
    EXPECT_FALSE(f.ellipsis);
}

TEST(HistogramBinsTest, BinCountAndFlooredBinsWithACap) {
    // The expected count is the whole part of the square root, at most 50: 2499 entries give 49,
    // 2500 give 50, and 100000 still give 50.
    const struct {
        std::size_t entries;
        int bins;
    } counts[] = {{0, 0}, {1, 1}, {3, 1}, {4, 2}, {100, 10}, {2499, 49}, {2500, 50}, {100000, 50}};
    for (const auto& c : counts)
        EXPECT_EQ(HistogramBinCount(c.entries), c.bins) << c.entries << " entries";
    // The bin is the whole part of (value - lowest) / width. The highest value would fall one past
    // the end, 10 / 5 = 2, and is put into the last bin; a width of 0 leads to bin 0.
    const struct {
        float value, lowest, width;
        int bins, bin;
    } bins[] = {
        {0, 0, 5, 2, 0},    {2.5f, 0, 5, 2, 0}, {4.99f, 0, 5, 2, 0}, {5, 0, 5, 2, 1},
        {7.5f, 0, 5, 2, 1}, {10, 0, 5, 2, 1},   {3, 3, 0, 1, 0},     {-2, -2, 3, 2, 0},
    };
    for (const auto& c : bins)
        EXPECT_EQ(HistogramBin(c.value, c.lowest, c.width, c.bins), c.bin) << c.value;
}

TEST_F(ScatterHistogram, HistogramCountsMatchHandCounts) {
    // The sources list value and error in pairs, and a negative error marks an absent value. Four
    // equal values share one bin of width 0, and without any present value one empty bin remains.
    const struct {
        const char* name;
        const char* source;
        std::vector<int> counts;
        float width;
    } cases[] = {
        {"0 2.5 7.5 10", "MakeVector(0, 0, 2.5, 0, 7.5, 0, 10, 0)", {2, 2}, 5},
        // Bins of 3 from -2: 0 lies in the first bin (rounding would have moved it to the second).
        {"-2 0 2 4", "MakeVector(-2, 0, 0, 0, 2, 0, 4, 0)", {2, 2}, 3},
        {"equal values", "MakeVector(3, 0, 3, 0, 3, 0, 3, 0)", {4}, 0},
        {"a single value", "MakeVector(5, 0, 1, -1, 1, -1, 1, -1)", {1}, 0},
        {"no present value", "MakeVector(5, -1, 1, -1, 1, -1, 1, -1)", {0}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        frame.reset();
        Frame().OnPlotKind(kHistoCommand);
        Add(c.source, ColorRef(200, 0, 0));
        auto* histo = dynamic_cast<HistoPlot*>(Frame().CurrentRenderer());
        // Stops here if the command did not select a histogram, since the pointer is used right
        // below.
        ASSERT_NE(histo, nullptr);
        ASSERT_EQ(histo->Counts().size(), 1u);
        EXPECT_EQ(histo->Counts()[0], c.counts);
        EXPECT_FLOAT_EQ(histo->BinWidth(), c.width);
        int largest = 0;
        for (int n : c.counts)
            largest = std::max(largest, n);
        // The y range starts at 9, above every count, so a range that was only widened would keep
        // 9 and fail.
        float xMin = kLargest, xMax = -kLargest, yMin = 9, yMax = 9;
        histo->GetRange(xMin, xMax, yMin, yMax);
        EXPECT_EQ(yMin, 0.0f);
        EXPECT_EQ(yMax, static_cast<float>(largest));
        // Bins of width 0 and a histogram without values also have to get through a draw.
        const QImage img = Draw();
        EXPECT_FALSE(img.isNull());
    }
}

TEST_F(ScatterHistogram, EveryProfilesBarIsDrawnInItsColourBesideTheOthers) {
    const ColorRef red(200, 0, 0), blue(0, 0, 200);
    Frame().OnPlotKind(kHistoCommand);
    Add("MakeVector(-2, 0, 0, 0, 2, 0, 4, 0)", red);    // bins of 3 from -2: 2 and 2
    Add("MakeVector(0, -1, -2, 0, -1, 0, 4, 0)", blue); // absent at the first entry: 2 and 1
    auto* histo = dynamic_cast<HistoPlot*>(Frame().CurrentRenderer());
    ASSERT_NE(histo, nullptr);
    // The blue values present are -2, -1 and 4. The first two lie less than one bin width of 3
    // above -2, and 4 goes into the last bin.
    EXPECT_EQ(histo->Counts()[1], (std::vector<int>{2, 1}));
    const QImage img = Draw();
    const int x0 = Px(-2);
    // From -2 to 4 there are two bins, so half the distance in pixels is one bin.
    const float w = static_cast<float>(Px(4) - x0) / 2;
    const int base = Py(0);
    // Takes x in bins and y in counts. With two profiles each bin has two halves: 0.25 is the
    // middle of the red one and 0.75 the middle of the blue one.
    const auto at = [&](float binsIn, float count) {
        return PixelAt(img, x0 + static_cast<int>(binsIn * w), Py(count));
    };
    EXPECT_EQ(at(0.25f, 1.5f), red);
    EXPECT_EQ(at(0.75f, 1.5f), blue) << "drawn though the profile has no value at the bin's entry";
    EXPECT_EQ(at(1.25f, 1.5f), red);
    EXPECT_EQ(at(1.75f, 0.5f), blue);
    EXPECT_NE(at(1.75f, 1.5f), blue) << "the second bin's blue bar is one high";
    // Two pixels below the zero line, under the blue bar.
    EXPECT_NE(PixelAt(img, x0 + static_cast<int>(0.75f * w), base + 2), blue) << "bars stand on the baseline";
}

TEST_F(ScatterHistogram, BinsNarrowerThanOnePixelPerProfileShowTheMessageInsteadOfBars) {
    const ColorRef green(0, 160, 0);
    Frame().OnPlotKind(kHistoCommand);
    Frame().SetRefreshSuppressed(true);
    for (int i = 0; i < 60; ++i)
        Add("MakeVector(-2, 0, 0, 0, 2, 0, 4, 0)", green);
    Frame().SetRefreshSuppressed(false);
    Frame().Refresh();
    // Counts only exact matches of the colour, so the text of the message adds nothing to the sum.
    const auto greens = [&](const QImage& img) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += PixelAt(img, x, y) == green ? 1 : 0;
        return n;
    };
    EXPECT_GT(greens(Draw(600, 400)), 1000) << "two bins of 60 sub-bars fit 600 pixels";
    // At one pixel each the 2 * 60 = 120 sub-bars have to fit into the plot area, not into the
    // whole image width.
    EXPECT_EQ(greens(Draw(140, 400)), 0) << "two bins of 60 sub-bars do not fit 140 pixels";
}

} // namespace
} // namespace views
