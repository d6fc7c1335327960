// The time plot and the editable pattern plots on the small plot session: the unit of the time axis,
// the stable time order, the hit tests at their 10-pixel limits, and the pattern handles.
#include <gtest/gtest.h>

#include <QApplication>

#include "platform/qt/dc.h"
#include "session/table_info.h"
#include "views/plots/pattern_plots.h"
#include "views/plots/tests/plot_test_support.h"
#include "views/plots/time_plot.h"

using platform::qt::ImageDC;
using platform::qt::Rect;
using session::CurveItem;

namespace views {
namespace {

// Checks the time plot and the pattern plots by drawing them into an image and asking the renderer
// where its points lie. A time test sets the times in the session's column table, selects the time
// renderer, adds profiles and then draws. Positions and hit tests rest on the unit and the scale
// mappings of that draw, so queries about pixels come after it. The pattern tests build their own
// plot from script sources, and the handle choice is also tested alone on plain pixel numbers.
ColorRef PixelAt(const QImage& img, int x, int y) {
    const QRgb p = img.pixel(x, y);
    return ColorRef(qRed(p), qGreen(p), qBlue(p));
}

// Looks for one exact match; a pixel in which the colour is blended with another does not count.
bool HasColour(const QImage& img, ColorRef c) {
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            if (PixelAt(img, x, y) == c) return true;
    return false;
}

class TimePlots : public testing_support::PlotTest {
protected:
    // Writes the times from entry 0 upwards; entries past the end of the list keep what they had.
    // The tests call it before they add profiles, as the range and the time order are worked out
    // from these times.
    void SetTimes(std::initializer_list<std::int32_t> seconds) {
        session::KTableInfo* columns = session->GetTableInfo(false);
        columns->SetHasTimes(true);
        std::size_t i = 0;
        for (std::int32_t s : seconds)
            columns->SetTime(i++, s);
    }
    // The cast relies on the command just sent having made the time plot current. The reference
    // comes from the frame, so it must not be used after frame.reset().
    TimePlot& Time() {
        Frame().OnPlotKind(PlotFrame::kFirstKindCommand + PlotFrame::kTime);
        return *static_cast<TimePlot*>(Frame().CurrentRenderer());
    }
    QImage Draw(int w = 600, int h = 400) {
        ImageDC dc(w, h);
        Frame().CurrentRenderer()->Paint(dc, Rect{0, 0, w, h});
        return dc.Image().copy();
    }
};

TEST(TimeUnitTest, TheVisibleSpanChoosesTheUnit) {
    // The limits themselves belong to the smaller unit: 172800 seconds, two days, still show in
    // hours, and 120 seconds still show in seconds.
    const struct {
        float span;
        float unit;
        const char* name;
    } cases[] = {{3 * 86400.0f, 86400, "days"},
                 {172800, 3600, "hours"},
                 {0.3f * 86400, 3600, "hours"},
                 {7200, 60, "minutes"},
                 {121, 60, "minutes"},
                 {120, 1, "seconds"},
                 {0, 1, "seconds"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.span);
        std::string name;
        EXPECT_EQ(TimeUnitForSpan(c.span, &name), c.unit);
        EXPECT_EQ(name, c.name);
    }
}

TEST_F(TimePlots, ThreeDaysShowInDaysAndZoomedInHours) {
    SetTimes({0, 86400, 2 * 86400, 3 * 86400});
    TimePlot& plot = Time();
    AddRow(1, ColorRef(200, 0, 0));
    Draw();
    EXPECT_EQ(plot.UnitName(), "days");
    EXPECT_EQ(plot.TimeUnit(), 86400.0f);
    // The axis counts days: entry 3 lies three days right of entry 0.
    const float dayPixels = static_cast<float>(plot.PositionOfEntry(3) - plot.PositionOfEntry(0)) / 3;
    // A third of the way from entry 0 to entry 3 must change the axis value by 1, where an axis in
    // seconds would give 86400. The tolerance allows for positions rounded to whole pixels.
    EXPECT_NEAR(
        Frame().Settings().xScale->FromPixel(static_cast<float>(plot.PositionOfEntry(0)) + dayPixels) -
            Frame().Settings().xScale->FromPixel(static_cast<float>(plot.PositionOfEntry(0))),
        1.0f, 0.02f);
    // A tenth of the padded span, about 28600 seconds, is visible now, which lies between the
    // limits for hours and days. The unit changes only with the next draw.
    Frame().Settings().xZoom = 0.1f;
    Draw();
    EXPECT_EQ(plot.UnitName(), "hours");
}

TEST_F(TimePlots, EqualTimesSpanOneHundredSecondsAndKeepTheirSubsetOrder) {
    SetTimes({50, 10, 50, 10});
    TimePlot& plot = Time();
    AddRow(1, ColorRef(200, 0, 0));
    // Entries 1 and 3 share time 10, entries 0 and 2 share time 50, and each pair keeps its order.
    EXPECT_EQ(plot.TimeOrder(), (std::vector<std::uint32_t>{1, 3, 0, 2}));

    frame.reset();
    SetTimes({7, 7, 7, 7});
    Time();
    AddRow(1, ColorRef(200, 0, 0));
    const PlotSettings& s = Frame().Settings();
    // 7 .. 107 before the 5 % padding (the upper one measured from the padded minimum).
    EXPECT_NEAR(s.xMin, 7 - 5.0f, 1e-4);
    // The lower end is 7 - 0.05 * 100 = 2, so the upper padding is 5 % of 107 - 2 = 105, or 5.25.
    EXPECT_NEAR(s.xMax, 107 + 0.05f * 105, 1e-3);
}

TEST_F(TimePlots, DrawsEachProfileThroughItsPointsInTimeOrder) {
    // The times are out of entry order on purpose: sorted by time the entries run 0, 2, 3, 1.
    SetTimes({0, 3000, 1000, 2000});
    TimePlot& plot = Time();
    const ColorRef red(200, 0, 0);
    AddRow(4, red); // 1 1 1 1: a flat line
    const QImage img = Draw();
    const auto& y = *Frame().Settings().yScale;
    const int row = static_cast<int>(y.ToPixel(1));
    // The symbol at each point and the line between the first two in time.
    for (std::uint32_t e : {0u, 2u, 3u, 1u})
        EXPECT_EQ(PixelAt(img, plot.PositionOfEntry(e), row), red) << e;
    // Entries 0 and 2 are neighbours in time, at 0 and 1000 seconds. Halfway between them there is
    // no symbol, so the colour must come from the line.
    EXPECT_EQ(PixelAt(img, (plot.PositionOfEntry(0) + plot.PositionOfEntry(2)) / 2, row), red);
}

TEST_F(TimePlots, HitTestsEndTenPixelsFromAPoint) {
    SetTimes({0, 1000, 2000, 3000});
    TimePlot& plot = Time();
    CurveItem* flat = AddRow(4, ColorRef(200, 0, 0));   // 1 1 1 1
    CurveItem* rising = AddRow(1, ColorRef(0, 0, 200)); // 1 2 3 4
    Draw();
    const auto& y = *Frame().Settings().yScale;
    const int x3 = plot.PositionOfEntry(3);
    const int y3 = static_cast<int>(y.ToPixel(4));
    EXPECT_EQ(plot.ProfileAt(x3 + 9, y3), rising);
    EXPECT_EQ(plot.ProfileAt(x3 + 10, y3), nullptr);
    // At the same x the flat profile lies at 1 and the rising one at 4, so the y coordinate alone
    // decides.
    EXPECT_EQ(plot.ProfileAt(x3, static_cast<int>(y.ToPixel(1))), flat);

    std::vector<std::uint32_t> at;
    // 4 + 5 = 9 pixels still hit; one more in x makes 10 and misses.
    plot.EntriesInRect(Rect{x3 + 4, y3 + 5, x3 + 4, y3 + 5}, at);
    EXPECT_EQ(at, std::vector<std::uint32_t>{3});
    at.clear();
    plot.EntriesInRect(Rect{x3 + 5, y3 + 5, x3 + 5, y3 + 5}, at);
    EXPECT_TRUE(at.empty()) << "a Manhattan distance of 10";

    // A band around the rising profile's last point alone: it counts unless that profile is current.
    const Rect band{x3 - 3, y3 - 3, x3 + 4, y3 + 4};
    at.clear();
    plot.EntriesInRect(band, at);
    EXPECT_EQ(at, std::vector<std::uint32_t>{3});
    Frame().Settings().currentProfile = rising;
    at.clear();
    plot.EntriesInRect(band, at);
    EXPECT_TRUE(at.empty());
    // Points of both profiles in one band come once each, ascending.
    at.clear();
    plot.EntriesInRect(Rect{0, 0, 600, 400}, at);
    EXPECT_EQ(at, (std::vector<std::uint32_t>{0, 1, 2, 3}));
}

// ---------------------------------------------------------------- the pattern plots

TEST(PatternHandleTest, TheNearestHandleWithinTenPixels) {
    // The caps lie at value - up and value + down, as pixels grow downwards. With 100, 20 and 30
    // they are at 80 and 130, so y = 84 is 4 from the upper cap and 16 from the point. Without
    // tolerance all three handles coincide, and the point wins.
    const struct {
        const char* name;
        int y, value, up, down;
        PatternHandle expected;
    } cases[] = {
        {"on a point without tolerance", 100, 100, 0, 0, PatternHandle::Point},
        {"5 above the upper cap", 75, 100, 20, 30, PatternHandle::Upper},
        {"5 below the lower cap", 135, 100, 20, 30, PatternHandle::Lower},
        {"near the point", 104, 100, 20, 30, PatternHandle::Point},
        {"nearer the upper cap than the point", 84, 100, 20, 30, PatternHandle::Upper},
        {"far away", 200, 100, 20, 30, PatternHandle::None},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ChooseHandle(c.y, c.value, c.up, c.down), c.expected);
    }
}

class PatternPlots : public TimePlots {
protected:
    // A pattern of one item per source; its first (upper) item colour is dark blue.
    std::unique_ptr<PatternPlot> Make(const std::vector<std::string>& sources) {
        // The sources become items in the order given; with two of them the first supplies the
        // upper tolerance and the second the lower one.
        auto plot = std::make_unique<PatternPlot>(*session->CompleteSet(), *session, true);
        for (const std::string& s : sources) {
            script::KProgram p = session->NewProgram();
            p.SetSource(s);
            // The program runs before it is handed to the pattern, so its result exists when the
            // item is added.
            p.Run(ProgressLink());
            plot->Pattern().AddVariable(p, static_cast<std::int32_t>(kBlue.Value()), false);
        }
        // The range depends on the items, so it is worked out after the last one. A test that
        // changes the renderer afterwards has to call this again.
        plot->UpdateRange();
        return plot;
    }
    // This overload hides the inherited Draw(int, int), so a plain Draw call in these tests needs
    // a pattern plot.
    static QImage Draw(PatternPlot& plot, int w = 600, int h = 400) {
        ImageDC dc(w, h);
        plot.Renderer()->Paint(dc, Rect{0, 0, w, h});
        return dc.Image().copy();
    }
    static constexpr ColorRef kBlue{0, 0, 150};
    // Values 1 2 3 4; up by 1 and down by 0.5 at every point.
    const std::string upper = "MakeVector(1, 1, 2, 1, 3, 1, 4, 1)";
    const std::string lower = "MakeVector(1, 0.5, 2, 0.5, 3, 0.5, 4, 0.5)";
};

TEST_F(PatternPlots, OneOrThreeProfilesShowOnlyTheHint) {
    // Both renderers have to keep the rule: 0 is the line edit plot and 1 the time edit plot.
    for (int renderer : {0, 1}) {
        SCOPED_TRACE(renderer);
        auto one = Make({upper});
        one->SetRenderer(renderer);
        one->UpdateRange();
        EXPECT_FALSE(HasColour(Draw(*one), kBlue));
        EXPECT_EQ(one->Editor().HandleAt(300, 200), PatternHandle::None);
        auto three = Make({upper, lower, upper});
        three->SetRenderer(renderer);
        three->UpdateRange();
        EXPECT_FALSE(HasColour(Draw(*three), kBlue));
        auto two = Make({upper, lower});
        two->SetRenderer(renderer);
        two->UpdateRange();
        // The counter-check: with exactly two items the colour does appear, so its absence above
        // means that no pattern was drawn.
        EXPECT_TRUE(HasColour(Draw(*two), kBlue));
    }
}

TEST_F(PatternPlots, LineEditHandlesSitAtTheCaps) {
    auto plot = Make({upper, lower});
    Draw(*plot);
    auto& renderer = *plot->Renderer();
    const auto& y = *plot->Settings().yScale;
    const int x = renderer.PositionOfEntry(2);
    const int v = static_cast<int>(y.ToPixel(3));
    // At entry 2 the value is 3; the upper cap lies at 3 + 1 = 4 and the lower one at 3 - 0.5 =
    // 2.5.
    const int cap = static_cast<int>(y.ToPixel(4));
    const int low = static_cast<int>(y.ToPixel(2.5f));
    // Starts with a value no entry has, so the 2 expected below can only come from HandleAt.
    std::int64_t entry = -1;
    EXPECT_EQ(plot->Editor().HandleAt(x, v, &entry), PatternHandle::Point);
    EXPECT_EQ(entry, 2);
    EXPECT_EQ(plot->Editor().HandleAt(x, cap - 5), PatternHandle::Upper);
    EXPECT_EQ(plot->Editor().HandleAt(x, low + 5), PatternHandle::Lower);
    // Near the lower cap the second item of the pattern is reported, the one that holds the lower
    // tolerance.
    EXPECT_EQ(renderer.ProfileAt(x, low + 5), &*std::next(plot->Pattern().Items().begin()));
    // The diamond is drawn in the pattern colour, the tolerance line reaches the caps.
    const QImage img = Draw(*plot);
    EXPECT_EQ(PixelAt(img, x + 1, v + 1), kBlue);
    // Halfway between point and cap only the tolerance line can give the colour.
    EXPECT_EQ(PixelAt(img, x, (v + cap) / 2), kBlue);
    EXPECT_EQ(PixelAt(img, x, (v + low) / 2), kBlue);
}

TEST_F(PatternPlots, TimeEditDrawsThePatternEvenWithoutRoomForAxes) {
    SetTimes({0, 1000, 2000, 3000});
    auto plot = Make({upper, lower});
    plot->SetRenderer(1);
    // Without captions nothing but axes and frame could reduce the plot area below.
    plot->Settings().caption = false;
    plot->UpdateRange();
    const QImage small = Draw(*plot, 50, 50);
    EXPECT_EQ(plot->Settings().plotArea, (Rect{0, 0, 50, 50})) << "no axes and no frame";
    EXPECT_TRUE(HasColour(small, kBlue));
    // Drawn again at full size, because the hit tests below answer for the last draw, which was 50
    // pixels wide.
    Draw(*plot);
    auto& renderer = *plot->Renderer();
    const auto& y = *plot->Settings().yScale;
    const int x = renderer.PositionOfEntry(1);
    EXPECT_EQ(plot->Editor().HandleAt(x + 9, static_cast<int>(y.ToPixel(2))), PatternHandle::Point);
    // Entry 1 has the value 2 and the upper tolerance 1, so its cap lies at 3.
    EXPECT_EQ(plot->Editor().HandleAt(x, static_cast<int>(y.ToPixel(3)) - 5), PatternHandle::Upper);
    std::vector<std::uint32_t> at;
    renderer.EntriesInRect(Rect{x + 2, 0, x + 2, 0}, at);
    EXPECT_EQ(at, std::vector<std::uint32_t>{1}) << "a point asks only for the nearest time";
}

} // namespace
} // namespace views
