// Time-shift analysis: grid lengths, shifts of delayed and advanced courses, the script functions and the
// stored form.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "analysis/multivariate/time_analysis.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "multivariate_test_support.h"
#include "session/subset_layer.h"
#include "session/table_info.h"

using session::FindSubsetLayer;
using session::KTableInfo;
using session::SubsetLayer;

namespace {

using testing_support::ScriptSession;

TEST(TimeAnalysisGrid, FftLengths) {
    // Four grid points per smallest gap, rounded down to a power of two and never below 16: span 4
    // and gap 1 give 4 * 4 / 1 = 16.
    EXPECT_EQ(TimeAnalysis::FftLength({0, 1, 2, 4}), 16u);
    // Two equal times make the smallest gap 0, which falls back to 16 instead of dividing by it; a
    // single time below does the same.
    EXPECT_EQ(TimeAnalysis::FftLength({0, 1, 1, 4}), 16u);
    EXPECT_EQ(TimeAnalysis::FftLength({5}), 16u);
    // Span 15 and gap 1 give 60, and 32 is the largest power of two not above it.
    EXPECT_EQ(TimeAnalysis::FftLength({0, 1, 15}), 32u);
    std::vector<float> wide;
    for (int i = 0; i <= 1000; ++i)
        wide.push_back(float(i));
    // Span 1000 gives 4000, so 2048 fits and 4096 does not.
    EXPECT_EQ(TimeAnalysis::FftLength(wide), 2048u);
}

TEST(HermiteCurve, ThroughItsPointsAndLinearBeyond) {
    HermiteInterpolator h;
    // Added out of order on purpose: AddPoint has to sort them by x before Fit takes slopes from
    // neighbours.
    h.AddPoint(2, 4);
    h.AddPoint(0, 0);
    h.AddPoint(1, 1);
    h.Fit();
    const double t[] = {-1, 0, 1, 2, 3};
    double out[5];
    h.EvaluateAscending(t, out, 5);
    EXPECT_DOUBLE_EQ(out[1], 0);
    EXPECT_DOUBLE_EQ(out[2], 1);
    EXPECT_DOUBLE_EQ(out[3], 4);
    EXPECT_DOUBLE_EQ(out[0], -2); // the overall slope (4 - 0) / 2 before the first point
    // One unit past the last point: 4 + 1 * 2. The last point itself also goes through this linear
    // branch, at distance 0, and so returns exactly 4.
    EXPECT_DOUBLE_EQ(out[4], 6);
}

// Sixteen arrays an hour apart; gene 1 is the pattern's peak at 5 h, gene 2 the same peak 3 h later, gene
// 3 2 h earlier, gene 4 is flat.
void MakeCourses(ScriptSession& s) {
    std::vector<std::vector<double>> rows(4, std::vector<double>(16));
    for (int c = 0; c < 16; ++c) {
        // A bell curve of height 1 at its centre that drops to about 0.61 one hour away and is
        // practically flat after four.
        const auto peak = [&](double at) { return std::exp(-(c - at) * (c - at) / 2.0); };
        rows[0][c] = peak(5);
        rows[1][c] = peak(8);
        rows[2][c] = peak(3);
        rows[3][c] = 1.0;
    }
    s.MakeLayer(rows);
    // Columns count from 1 in the script and times are in seconds: column 1 is at 0, column 16 at
    // 54000 s, which is 15 h.
    std::string times;
    for (int c = 0; c < 16; ++c)
        times += "ColSetTime(" + std::to_string(c + 1) + ", " + std::to_string(c * 3600) + "); ";
    // A failing ASSERT returns from this helper only; the calling test goes on.
    ASSERT_EQ(s.Run(times + "0"), "0");
}

TEST(TimeAnalysisShifts, DelayedAndAdvancedCourses) {
    ScriptSession s;
    MakeCourses(s);
    ASSERT_EQ(
        s.Run("CalculateTimeShift('Complete set', LayerByName(\"expr\"), Row(LayerByName(\"expr\"), 1)); 0"),
        "0");
    const std::string shifts = s.Run("RowTimeShift('Complete set', LayerByName(\"expr\"))");
    const std::string corr = s.Run("RowTimeCorr('Complete set', LayerByName(\"expr\"))");
    SubsetLayer* pairing = FindSubsetLayer(s.Subset().GetSubset(), s.Layer().GetData().GetVariable());
    // The flag true asks for the part of the rows. The cast to a reference throws if the result is
    // of another type.
    auto& part = dynamic_cast<TimeAnalysis&>(*pairing->GetResult(TimeAnalysis::kTypeId, true));
    ASSERT_TRUE(part.IsValid()) << shifts;
    EXPECT_NEAR(part.GetTimeShift(0).value, 0.0, 0.05);
    // Sixteen hourly times give a grid of 32 points, 15 / 31 or about 0.48 h apart. The tolerance
    // of 0.3 h is below one grid step, so the peak must be found at the right lag and refined.
    EXPECT_NEAR(part.GetTimeShift(1).value, -3.0, 0.3);
    EXPECT_NEAR(part.GetTimeShift(2).value, 2.0, 0.3);
    EXPECT_NEAR(part.GetCorrelation(0).value, 1.0, 1e-4);
    EXPECT_GT(part.GetCorrelation(1).value, 0.9);
    // A flat course is all zeros once centred: no lag beats lag 0, and the correlation is set to 0
    // because there is no variance to divide by.
    EXPECT_FLOAT_EQ(part.GetTimeShift(3).value, 0.0f);
    EXPECT_FLOAT_EQ(part.GetCorrelation(3).value, 0.0f);

    // Stored and read back; a stored position beyond the shifts is damage.
    std::ostringstream os;
    {
        XmlWriter w(os);
        part.WriteXml(w);
        w.CloseAll();
    }
    // Kept aside because the same part is read back over itself.
    const float shift = part.GetTimeShift(1).value;
    {
        std::istringstream is(os.str());
        XmlReader r(is);
        part.ReadXml(r);
        EXPECT_TRUE(r.Ok());
    }
    EXPECT_TRUE(part.IsValid());
    EXPECT_FLOAT_EQ(part.GetTimeShift(1).value, shift);
    // Each shortened text is read into the same part, which is valid before the first cut; a
    // failed read must take that validity away.
    for (std::size_t cut = 10; cut < os.str().size(); cut += 37) {
        std::istringstream is(os.str().substr(0, cut));
        XmlReader r(is);
        part.ReadXml(r);
        EXPECT_FALSE(part.IsValid()) << "cut at " << cut;
    }
}

TEST(TimeAnalysisShifts, UnevenTimesAProfileMatchesItselfAtNoShift) {
    // At 0, 1, 2 and 8 h the mean of the four values is not the mean of the curve through them on the
    // grid. The pattern's resampled curve is centred as the profiles' are, so a course correlates 1 with
    // itself at no shift; against the uncentred curve it would reach about 0.96.
    const std::vector<float> t = {0, 1, 2, 8};
    // These four values add up to 0, so they are centred as values while the curve through them is
    // not. Both profiles are handled alike, the first being the pattern itself.
    const std::vector<float> pattern = {-1.5f, 2.5f, -0.5f, -0.5f};
    std::vector<float> profiles = pattern;
    for (float v : {1.0f, -0.2f, 0.3f, -1.1f})
        profiles.push_back(v);
    // The outputs are sized beforehand because the function writes them by index. The 0 passed for
    // the grid length lets it choose: span 8 and gap 1 give 32 points.
    std::vector<float> shift(2), correlation(2);
    ASSERT_TRUE(TimeAnalysis::ComputeTimeShifts(profiles, 2, pattern, t, shift, correlation, 0, ProgressLink()));
    EXPECT_NEAR(shift[0], 0.0f, 1e-5);
    EXPECT_NEAR(correlation[0], 1.0f, 1e-6);
    EXPECT_LT(correlation[1], 1.0f);
}

// The same courses laid out as columns over sixteen timed rows: the column analysis finds the shifts of
// the row analysis, to the last bit, and leaves the row part alone.
TEST(TimeAnalysisShifts, ColumnCoursesOverTheRowsTimes) {
    ScriptSession byRows;
    MakeCourses(byRows);
    ASSERT_EQ(byRows.Run("CalculateTimeShift('Complete set', LayerByName(\"expr\"), "
                         "Row(LayerByName(\"expr\"), 1)); 0"),
              "0");
    std::vector<std::vector<double>> columns(16, std::vector<double>(4));
    for (int r = 0; r < 16; ++r) {
        const auto peak = [&](double at) { return std::exp(-(r - at) * (r - at) / 2.0); };
        columns[r] = {peak(5), peak(8), peak(3), 1.0};
    }
    ScriptSession s;
    s.MakeLayer(columns);
    // For courses that run down the columns, the times belong to the rows, hence the row table
    // here.
    KTableInfo* rowTable = s.session.GetTableInfo(true);
    rowTable->SetHasTimes(true);
    for (int r = 0; r < 16; ++r)
        rowTable->SetTime(static_cast<std::size_t>(r), r * 3600);
    // Asked before any calculation, the reader must name what is lacking instead of returning an
    // empty vector.
    EXPECT_EQ(s.Run("ColTimeShift('Complete set', LayerByName(\"expr\"))"),
              "error: Information about Time Analysis for expr and Complete set in needed for function "
              "ColTimeShift not yet calculated.");
    ASSERT_EQ(s.Run("CalculateTimeShiftCol('Complete set', LayerByName(\"expr\"), "
                    "Column(LayerByName(\"expr\"), 1)); 0"),
              "0");
    SubsetLayer* pairing = FindSubsetLayer(s.Subset().GetSubset(), s.Layer().GetData().GetVariable());
    auto& part = dynamic_cast<TimeAnalysis&>(*pairing->GetResult(TimeAnalysis::kTypeId, false));
    ASSERT_TRUE(part.IsValid());
    // Passes both when no row part exists and when one exists without a result. FindResult is used
    // for the question, while the line above fetches the column part with GetResult.
    EXPECT_FALSE(pairing->FindResult(TimeAnalysis::kTypeId, true) &&
                 pairing->FindResult(TimeAnalysis::kTypeId, true)->IsValid());
    EXPECT_NEAR(part.GetTimeShift(1).value, -3.0, 0.3);
    EXPECT_NEAR(part.GetTimeShift(2).value, 2.0, 0.3);
    SubsetLayer* rowPairing =
        FindSubsetLayer(byRows.Subset().GetSubset(), byRows.Layer().GetData().GetVariable());
    auto& rowPart = dynamic_cast<TimeAnalysis&>(*rowPairing->GetResult(TimeAnalysis::kTypeId, true));
    // Equality to the last bit is a fair demand: both calculations fill the same profile layout,
    // entry by entry in time order, and then run through the same code.
    for (std::uint32_t e = 0; e < 4; ++e) {
        EXPECT_EQ(part.GetTimeShift(e).value, rowPart.GetTimeShift(e).value) << e;
        EXPECT_EQ(part.GetCorrelation(e).value, rowPart.GetCorrelation(e).value) << e;
    }
    // The script functions read the columns' values.
    EXPECT_EQ(s.Run("Element(ColTimeShift('Complete set', LayerByName(\"expr\")), 2)"),
              byRows.Run("Element(RowTimeShift('Complete set', LayerByName(\"expr\")), 2)"));
    EXPECT_EQ(s.Run("Element(ColTimeCorr('Complete set', LayerByName(\"expr\")), 3)"),
              byRows.Run("Element(RowTimeCorr('Complete set', LayerByName(\"expr\")), 3)"));
}

TEST(TimeAnalysisShifts, WithoutTimesTheCalculationFailsAndLeavesNoResult) {
    ScriptSession s;
    s.MakeLayer({{1, 2, 3}, {3, 2, 1}});
    SubsetLayer* pairing = FindSubsetLayer(s.Subset().GetSubset(), s.Layer().GetData().GetVariable());
    // Built directly, outside the pairing's own results, so that the thrown error can be caught
    // here. The flag false makes it a column part, which needs times on the rows, and none were
    // set.
    TimeAnalysis part(false, pairing);
    part.SetPattern(RefTable(KElement(1.0f, 0.0f)));
    part.SetTimeTable(s.session.GetTableInfo(true));
    try {
        part.Calculate(ProgressLink());
        FAIL() << "no error";
    } catch (const KError& e) {
        EXPECT_STREQ(e.what(), "Time Analysis: the rows of the session carry no times.\n");
    }
    // Calculate clears the part before it passes the error on.
    EXPECT_FALSE(part.IsValid());
}

} // namespace

namespace {

// A progress sink that has been asked to stop.
class Stopped : public CalculationInterfaceBase {
public:
    void SetRunning(bool) override {}
    // The flag is false from the start and SetRunning ignores its argument, so a calculation that
    // asks whether to go on is told to stop. The flag stays owned by the sink, which must outlive
    // the links that point to it.
    const std::atomic<bool>* RunningFlag() const override { return &flag_; }
    int ShowMessage(const ArgMessageBox&) override { return 0; }
    void StatusText(std::string) override {}
    void ShowProgress(bool) override {}
    void SetExternalProcess(std::unique_ptr<ExternalProcessRecord>) override {}

private:
    std::atomic<bool> flag_{false};
};

TEST(Cancelling, LeavesEveryPartWithoutAResult) {
    ScriptSession s;
    MakeCourses(s);
    Stopped sink;
    const ProgressLink stopped(&sink);
    SubsetLayer* pairing = FindSubsetLayer(s.Subset().GetSubset(), s.Layer().GetData().GetVariable());
    TimeAnalysis time(true, pairing);
    time.SetPattern(RefTable(KElement(1.0f, 0.0f)));
    // Pattern and times are both supplied so that no lacking input ends the calculation; the stop
    // request alone has to do it.
    time.SetTimeTable(s.session.GetTableInfo(false));
    // Unlike missing times, a stop does not throw: Calculate returns normally and only IsValid
    // tells that nothing was produced.
    time.Calculate(stopped);
    EXPECT_FALSE(time.IsValid());
    Pca pca(true, pairing);
    pca.Calculate(stopped);
    EXPECT_FALSE(pca.IsValid());
    SelfOrgMap map(true, pairing);
    map.SetDimensions(2, 2);
    map.Calculate(stopped);
    EXPECT_FALSE(map.IsValid());
}

} // namespace
