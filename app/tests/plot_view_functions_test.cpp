// Scripts driving real plot windows: a command on the calculation thread opens a plot, adds profiles and
// changes its kind, scales and ranges, and the window shows it; numbers outside a list or table are
// refused; a closed window is no error.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>

#include "app/tests/workbench_fixture.h"
#include "app/workbench/windows/plot_bars.h"
#include "app/workbench/windows/plot_view_functions.h"
#include "foundation/progress_link.h"
#include "platform/qt/testing/gui_testing.h"
#include "script/core/error.h"
#include "script/core/function.h"
#include "script/core/program.h"
#include "script/core/variable_record.h"
#include "session/curve_list.h"
#include "session/session.h"
#include "session/tests/session_script_support.h"
#include "views/plots/plot_frame.h"

namespace frame {
namespace {

using testing_support::ScopedBoxAnswers;

// Row r of "expr" over the four arrays: r1 = 1 2 3 4, r2 = 4 3 2 1, r3 = 0.5 1 2 10.
const char* kSession = R"(CreateSession(6, 4, "Gene", "Array");
MakeCompleteSet('Complete set', 'Tarvex Session');
CreateLayer("expr");
layer *l = LayerByName("expr");
SetRow(l, 1, MakeVector(1, 0, 2, 0, 3, 0, 4, 0)); SetRow(l, 2, MakeVector(4, 0, 3, 0, 2, 0, 1, 0));
SetRow(l, 3, MakeVector(0.5, 0, 1, 0, 2, 0, 10, 0));
)";

// Atomic because the script engine may store it on another thread than the one that reads it. It
// stays null until the probe has run, so comparing it with the current thread also fails when the
// probe was never called.
std::atomic<QThread*> gProbeThread{nullptr};

// "ThreadProbe()": notes the thread that runs it.
class ThreadProbe : public script::KFunction {
public:
    ThreadProbe() : KFunction("ThreadProbe", "", 0) {
        SetReturnType<int>();
        BuildSignature();
    }
    // Leaves the result object untouched: the test's script calls it as a statement of its own,
    // ahead of the row expression, so only the noted thread matters.
    void Compute(script::KObject&, script::ArgumentList&) override { gProbeThread = QThread::currentThread(); }
};

// Scripts run in two ways here. Command sends them through the frame to the calculation thread and
// expects no message box, while Error runs them on the test's own thread and turns an exception
// into text. Both work on the session variables declared in SetUp, and Value reads the results
// back from those.
class PlotViewFunctionsTest : public testing_support::WorkbenchTest {
protected:
    void SetUp() override {
        WorkbenchTest::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so without this check the
        // lines below would go on with a frame that may not be ready.
        if (HasFatalFailure()) return;
        frame_->SwitchToSessionMenu();
        S().RecordCreation("Tarvex Session", 0, 0, "Gene", "Array", false);
        script::KProgram program = S().NewProgram();
        ASSERT_TRUE(program.SetSource(kSession));
        program.Run(ProgressLink());
        session::ActionList declared;
        // The test scripts assign to these names without declaring them, so they must exist before
        // the first script runs. The type given here is also the one Value has to be asked for.
        session_script::Declare(S(), script::GetType<script::PlotView>(), "p", declared);
        for (const char* name : {"n", "n2", "n3", "k", "cur", "xax"})
            session_script::Declare(S(), script::GetType<int>(), name, declared);
        for (const char* name : {"x0", "x1", "y0", "y1"})
            session_script::Declare(S(), script::GetType<float>(), name, declared);
        session_script::Declare(S(), script::GetType<bool>(), "open", declared);
        for (const char* name : {"code", "descr"})
            session_script::Declare(S(), script::GetType<std::string>(), name, declared);
        S().AddFunction(std::make_shared<ThreadProbe>(), false);
    }
    session::Session& S() { return frame_->GetSession(); }
    // A command as the frame runs it: on the calculation thread, waited for.
    void Command(const std::string& source) {
        ScopedBoxAnswers boxes;
        ASSERT_TRUE(frame_->Calculations().RunCommand(source)) << source;
        // The window's changes are made on this thread while the script runs on the other one, so
        // the wait has to let this thread handle them. Results may be read only after it.
        ASSERT_TRUE(testing_support::WaitForCalculations(*frame_));
        // The message after the check is built only when the check fails, that is with at least
        // one box recorded, so element 0 exists whenever it is read.
        ASSERT_EQ(boxes.Count(), 0u) << boxes.Asked()[0].text;
    }
    // Run here; the error text or empty.
    std::string Error(const std::string& source) {
        script::KProgram program = S().NewProgram();
        try {
            // Setting the source and running it share the try block, so an exception from either
            // step comes back as text. An empty result means that neither threw.
            program.SetSource(source);
            program.Run(ProgressLink());
        } catch (const std::exception& e) {
            return e.what();
        }
        return {};
    }
    template <class T>
    T Value(const char* name) {
        // An unchecked cast: the name must have been declared in SetUp and T must match its
        // declared type, int for "n" or float for "x0". The value is returned as a copy, so a
        // later script does not change it.
        return *static_cast<T*>(S().FindVariable(name)->Value());
    }
    std::vector<views::PlotFrame*> Plots() const {
        std::vector<views::PlotFrame*> out;
        // Subwindows that hold no plot give null and are skipped, so the size of the result is the
        // number of open plot windows.
        for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
            if (auto* p = PlotInSubWindow(w)) out.push_back(p);
        return out;
    }
    // A plot of row profiles opened by a script, with rows 1 to 3 as its profiles.
    views::PlotFrame& OpenWithThreeProfiles() {
        // EXPECT is used because an ASSERT cannot stand in a function that returns a value. The
        // three calls overwrite n, which ends as 3, the number of the last profile added.
        EXPECT_EQ(Error("p = CreatePlotView('Complete set', true);"
                        "n = AddProfile(p, \"Row(expr, 1)\");"
                        "n = AddProfile(p, \"Row(expr, 2)\");"
                        "n = AddProfile(p, \"Row(expr, 3)\");"),
                  "");
        EXPECT_EQ(Plots().size(), 1u);
        // at() throws when no plot was opened, where an index would read past the end of an empty
        // list, since the check above does not stop the function.
        return *Plots().at(0);
    }
};

TEST_F(PlotViewFunctionsTest, ACommandOnTheCalculationThreadDrivesThePlotWindow) {
    Command("p = CreatePlotView('Complete set', true);"
            "open = PlotIsOpen(p); k = CountPlots('Complete set');"
            "n = AddProfile(p, \"Row(expr, 1)\");"
            "n2 = AddProfile(p, \"ThreadProbe(); Row(expr, 3)\", 100, 0, 0);"
            "n3 = AddProfile(p, \"Row(expr, 2)\", 101, 0, 0);"
            "SetPlotType(p, 6); SetYScale(p, 2); ShowXGrid(p, true); ShowError(p, true);"
            "SetCurrentProfile(p, 2); SetXAx(p, 3); cur = GetCurrentProfile(p); xax = GetXAx(p);"
            "GetXRange(p, x0, x1); SetXRange(p, x0 + (x1 - x0) / 4, x0 + (x1 - x0) / 2);");
    EXPECT_TRUE(Value<bool>("open"));
    EXPECT_EQ(Value<int>("k"), 1);
    EXPECT_EQ(Value<int>("n"), 1);
    EXPECT_EQ(Value<int>("n2"), 2);
    EXPECT_EQ(Value<int>("n3"), 3);
    EXPECT_EQ(Value<int>("cur"), 2);
    EXPECT_EQ(Value<int>("xax"), 3);
    // The window's changes, the new profile's first run among them, were made on the GUI thread.
    EXPECT_EQ(gProbeThread.load(), QThread::currentThread());

    ASSERT_EQ(Plots().size(), 1u);
    views::PlotFrame& plot = *Plots()[0];
    EXPECT_TRUE(plot.IsRows());
    ASSERT_EQ(plot.Profiles().Size(), 3u);
    const auto& items = plot.Profiles().Items();
    // The script gives colour channels as percentages: 100 becomes 255. For the next profile 101
    // becomes 257, of which the low 8 bits leave 1.
    EXPECT_EQ(std::next(items.begin())->Colour(), static_cast<std::int32_t>(ColorRef(255, 0, 0).Value()));
    EXPECT_EQ(std::next(items.begin(), 2)->Colour(), static_cast<std::int32_t>(ColorRef(1, 0, 0).Value()))
        << "each channel keeps its low 8 bits";
    EXPECT_NE(items.front().Colour(), 0) << "an automatic colour";
    EXPECT_EQ(plot.Kind(), views::PlotFrame::kBox);
    // Scripts count scales from 1 and the plot's table from 0, so SetYScale(p, 2) selects entry 1.
    EXPECT_EQ(plot.Settings().yScale, plot.YScale(1));
    EXPECT_TRUE(plot.Settings().xGrid);
    EXPECT_FALSE(plot.Settings().yGrid);
    EXPECT_TRUE(plot.Settings().errorBars);
    // The settings point at the list's own elements, so addresses are compared, and script number
    // 2 is the element one step after the first.
    EXPECT_EQ(plot.Settings().currentProfile, &*std::next(items.begin()));
    EXPECT_EQ(plot.Settings().xAxisProfile, &*std::next(items.begin(), 2));
    // The script asked for the stretch from a quarter to a half of the full range. It starts 0.25
    // of the way in and is 0.5 - 0.25 = 0.25 wide, which gives the offset and the zoom.
    EXPECT_FLOAT_EQ(plot.Settings().xOffset, 0.25f);
    EXPECT_FLOAT_EQ(plot.Settings().xZoom, 0.25f);
    EXPECT_FLOAT_EQ(plot.Settings().yZoom, 1.0f);
    // The script read x0 and x1 before it zoomed, yet they still equal the limits now: zooming
    // changes offset and zoom and leaves the full range as it was.
    EXPECT_FLOAT_EQ(Value<float>("x0"), plot.Settings().xMin);
    EXPECT_FLOAT_EQ(Value<float>("x1"), plot.Settings().xMax);

    // Setting, not toggling; the whole view back.
    Command("ShowXGrid(p, false); ShowXGrid(p, false); ResetRange(p); SetXScale(p, 1); SetPlotType(p, 1);");
    // The grid was on before, so two toggles would have left it on. Only setting it to false twice
    // ends with it off.
    EXPECT_FALSE(plot.Settings().xGrid);
    EXPECT_FLOAT_EQ(plot.Settings().xZoom, 1.0f);
    EXPECT_FLOAT_EQ(plot.Settings().xOffset, 0.0f);
    EXPECT_EQ(plot.Settings().xScale, plot.XScale(0));
    EXPECT_EQ(plot.Kind(), views::PlotFrame::kScatter);
}

TEST_F(PlotViewFunctionsTest, SetYRangeShowsTheAskedValues) {
    views::PlotFrame& plot = OpenWithThreeProfiles();
    ASSERT_EQ(Error("GetYRange(p, y0, y1); SetYRange(p, y0 + (y1 - y0) / 2, y0 + 3 * (y1 - y0) / 4);"), "");
    const views::PlotSettings& s = plot.Settings();
    EXPECT_FLOAT_EQ(Value<float>("y0"), s.yMin);
    EXPECT_FLOAT_EQ(Value<float>("y1"), s.yMax);
    // The band from a half to three quarters is a quarter of the full height. Its distance from
    // the top is 1 - 0.75 = 0.25, while counting from the bottom would give 0.5, so the offset
    // check below tells the two directions apart.
    EXPECT_FLOAT_EQ(s.yZoom, 0.25f);
    EXPECT_FLOAT_EQ(s.xZoom, 1.0f);
    // The offset counts from the top: the half to three quarters band lies a quarter below the top.
    EXPECT_FLOAT_EQ(s.yOffset, 0.25f);
}

TEST_F(PlotViewFunctionsTest, ProfilesAreNumberedAndOtherNumbersAreRefused) {
    views::PlotFrame& plot = OpenWithThreeProfiles();
    EXPECT_EQ(Value<int>("n"), 3);
    // nr 0 without a current profile is the first one.
    ASSERT_EQ(Error("VECTOR v = GetProfile(p, 0); n = GetCurrentProfile(p) + 10 * GetXAx(p) + 100 * GetYAx(p);"
                    "n2 = CountProfiles(p);"),
              "");
    // Three answers are packed into one number: the current profile in the units, the x-axis
    // profile in the tens and the y-axis profile in the hundreds. Zero means that none is set, and
    // that looking up profile 0 did not make the first one current.
    EXPECT_EQ(Value<int>("n"), 0);
    EXPECT_EQ(Value<int>("n2"), 3);
    // With three profiles 4 is the first number past the end. The text differs by where the number
    // is refused: the profile lookup reports PLOTVIEW, the other checks report the name of the
    // called function.
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"GetProfile(p, 4);", "PLOTVIEW out of range.\n"},
        {"GetProfile(p, -1);", "PLOTVIEW out of range.\n"},
        {"SetXAx(p, 4);", "PLOTVIEW out of range.\n"},
        {"RemoveProfile(p, 7);", "PLOTVIEW out of range.\n"},
        {"SetPlotType(p, 0);", "SetPlotType out of range.\n"},
        {"SetPlotType(p, 9);", "SetPlotType out of range.\n"},
        {"SetXScale(p, 3);", "SetXScale out of range.\n"},
        {"SetYScale(p, 0);", "SetYScale out of range.\n"},
        {"SetProfileAppearance(p, 4);", "SetProfileAppearance out of range.\n"},
        {"GetPlot('Complete set', 2);", "GetPlot out of range.\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Error(c.source), c.error) << c.source;
    EXPECT_EQ(plot.Profiles().Size(), 3u);
    EXPECT_EQ(plot.Kind(), views::PlotFrame::kLine) << "nothing changed by a refused call";

    // q names the same window as p, so removing a profile through q lowers the count read through
    // p from 3 to 2.
    ASSERT_EQ(Error("SetProfileAppearance(p, 2); PLOTVIEW q = GetPlot('Complete set', 1); open = PlotIsRow(q);"
                    "RemoveProfile(q, 1); n = CountProfiles(p);"),
              "");
    EXPECT_EQ(plot.Settings().yLabel, plot.ProfileLabel(1));
    EXPECT_TRUE(Value<bool>("open"));
    EXPECT_EQ(Value<int>("n"), 2);

    // The code comes back without its end; the description is the report form of the same program.
    ASSERT_EQ(Error("SetProfileCode(p, 1, \"Row(expr, 3)\");"), "");
    std::ostringstream report;
    plot.Profiles().Items().front().GetProgram().PrintReport(report);
    ASSERT_EQ(Error("code = GetProfileCode(p, 1); descr = GetProfileDescr(p, 1);"), "");
    const std::string code = Value<std::string>("code");
    EXPECT_EQ(Value<std::string>("descr"), report.str());
    EXPECT_NE(code.find("Row"), std::string::npos) << code;
    // back() on an empty string is undefined, so the test has to stop here if no code came back.
    ASSERT_FALSE(code.empty());
    EXPECT_NE(code.back(), ';');
    EXPECT_NE(code.back(), '\n');
    EXPECT_EQ(plot.Profiles().Items().front().GetValue().Count(), 4u);
    // Row 1 was removed above, so the first profile held row 2, whose fourth value is 1. Reading
    // 10 shows that the new code has been run and not merely stored.
    EXPECT_FLOAT_EQ(plot.Profiles().Items().front().GetValue().At(3).value, 10.0f) << "row 3 after the change";

    // Without profiles every number is out of range.
    ASSERT_EQ(Error("RemoveProfile(p, 1); RemoveProfile(p, 1);"), "");
    // Number 0 falls back to the first profile, and here there is none left. Both removals above
    // use 1 because the remaining profiles move down after each.
    EXPECT_EQ(Error("GetProfile(p, 0);"), "PLOTVIEW out of range.\n");
}

TEST_F(PlotViewFunctionsTest, AClosedWindowIsNoError) {
    views::PlotFrame& plot = OpenWithThreeProfiles();
    ASSERT_EQ(Error("open = PlotIsOpen(p);"), "");
    EXPECT_TRUE(Value<bool>("open"));
    // The list is a copy, so closing a window inside the loop does not disturb it. The plot
    // reference serves only for this comparison and must not be used once the window is gone.
    for (QMdiSubWindow* w : frame_->MdiClient()->subWindowList())
        if (PlotInSubWindow(w) == &plot) w->close();
    // Qt can put off deleting a closed window until events are handled, so the event loop gets a
    // moment before the plots are counted.
    QTest::qWait(20);
    EXPECT_TRUE(Plots().empty());
    ASSERT_EQ(Error("open = PlotIsOpen(p); n = AddProfile(p, \"Row(expr, 1)\");"
                    "k = CountPlots('Complete set'); n2 = CountProfiles(p); SetPlotType(p, 3);"),
              "");
    EXPECT_FALSE(Value<bool>("open"));
    // n was 3 after the profiles were added, so the 0 was written by this call: adding to a closed
    // plot answers 0 and raises no error.
    EXPECT_EQ(Value<int>("n"), 0);
    EXPECT_EQ(Value<int>("k"), 0);
    EXPECT_EQ(Value<int>("n2"), 0) << "left as the calculator made it";
    // A fresh value, and no active plot window: an empty value.
    ASSERT_EQ(Error("PLOTVIEW q = GetCurrentPlotView(); open = PlotIsOpen(q);"), "");
    EXPECT_FALSE(Value<bool>("open"));
}

} // namespace
} // namespace frame
