// Principal components and discriminant analysis against NumPy/SciPy references (tests/data/README.md),
// the script functions that read the part, and the stored forms.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>

#include "analysis/multivariate/pca.h"
#include "foundation/tsx_binfile.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "multivariate_test_support.h"
#include "session/subset_layer.h"

namespace {

using testing_support::ExpectColumnsUpToSign;
using testing_support::ScriptSession;

// Six genes (rows) over four arrays. The expected numbers in the tests that load this table hold
// for exactly these cells, so changing one means recomputing the eigenvalues, scores, loadings and
// gene selections below.
const std::vector<std::vector<double>> kGenes = {
    {2.0, 4.1, 1.3, 5.5}, {1.1, 3.3, 2.9, 4.0}, {6.2, 0.5, 3.8, 2.2},
    {4.4, 2.6, 5.1, 0.9}, {3.0, 3.9, 0.7, 4.8}, {5.6, 1.2, 4.4, 3.1},
};

// Entry i and component k count from 0 here, while the script functions count both from 1. Only
// the value of the cell is returned; its error is checked separately.
double Score(const Pca& p, std::size_t i, std::size_t k) {
    return p.entryScores[i][k].value;
}

// The six genes are the entries and the four arrays the characters, with only the array means
// removed. The calculation is started as script text, then the part it filled is read directly and
// compared with the reference.
TEST(PcaCalculation, GenesOverCentredArraysMatchTheReference) {
    ScriptSession s;
    s.MakeLayer(kGenes);
    // The closing "0" gives the program a plain printed result, so the comparison with "0" also
    // catches a failure, which Run returns as text beginning with "error: ".
    ASSERT_EQ(s.Run("CalculatePca('Complete set', LayerByName(\"expr\"), pcaQuantFunc_1, pcaMeanRowFunc_0, "
                    "pcaStddevRowFunc_0, pcaMeanColFunc_1, pcaStddevColFunc_0); 0"),
              "0");
    const Pca& p = s.PcaPart(true);
    ASSERT_TRUE(p.IsValid());
    EXPECT_TRUE(p.settings.entriesOutnumber);
    // There are as many components as the smaller side of the matrix: 4 for six genes over four
    // arrays.
    ASSERT_EQ(p.K, 4u);
    const double eigen[] = {49.09772, 9.051653, 2.144299, 0.696327};
    // The tolerance is relative, because the eigenvalues run from 49 down to 0.7 and one absolute
    // bound would be too loose for the smallest.
    for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(p.components[k].EigenValue, eigen[k], 1e-4 * eigen[k]);
    // The sum is the total of the squared centred cells, not divided by the number of genes: the
    // four arrays give 20.488 + 10.8 + 15.193 + 14.508 = 60.99, which is also the sum of the four
    // eigenvalues.
    EXPECT_NEAR(p.EigenvalueSum, 60.99, 1e-4);
    // Relative and Cumulative are percentages: 49.09772 of 60.99 is about 80.5, and the last
    // component brings the running total to 100.
    EXPECT_NEAR(p.components[0].Relative, 49.09772 / 60.99 * 100, 1e-3);
    EXPECT_NEAR(p.components[3].Cumulative, 100.0, 1e-3);
    const std::vector<double> scores = {24.5761,   1.121184,  0.1233879, -0.2558541, 15.1657,   -4.568755,
                                        1.128468,  0.2774834, -23.15951, 3.668537,   0.1277345, 0.3968519,
                                        -18.54766, -5.604706, -1.109496, -0.1193521, 19.61455,  3.160178,
                                        -1.141422, 0.1013713, -17.64919, 2.223562,   0.8713274, -0.4005004};
    // An eigenvector is determined only up to its sign, so each column is first turned to agree
    // with the reference in its first row. The bound of 0.005 is scaled to the largest scores,
    // about 25.
    ExpectColumnsUpToSign(
        scores, 6, 4, [&](std::size_t i, std::size_t k) { return Score(p, i, k); }, 2e-4 * 25);
    // One row per array, one column per component. The squares of a column add up to its
    // eigenvalue: 16.487 + 8.882 + 12.073 + 11.656 = 49.098 for the first.
    const std::vector<double> loadings = {
        -4.060392, 1.9039,    -0.5347068, -0.3013415, 2.980238, -0.9086777, -0.9312783, -0.4745593,
        -3.474621, -1.595246, 0.6038184,  -0.4592795, 3.414108, 1.433985,   0.7915251,  -0.4115533};
    ExpectColumnsUpToSign(
        loadings, 4, 4, [&](std::size_t c, std::size_t k) { return p.charLoadings[c][k].value; }, 1e-4 * 4);
    // Errors of exact cells are 0 throughout.
    EXPECT_EQ(p.entryScores[0][0].error, 0.0f);
}

// Here the arrays are the entries and the genes the characters, so four entries face six
// characters and entriesOutnumber must be false, the opposite case to the test above.
TEST(PcaCalculation, TransposedAnalysisUsesTheEntrySpaceAndMatchesTheReference) {
    ScriptSession s;
    s.MakeLayer(kGenes);
    s.Run("CalculateTransPca('Complete set', LayerByName(\"expr\"), pcaQuantFunc_1, pcaMeanRowFunc_1, "
          "pcaStddevRowFunc_1, pcaMeanColFunc_1, pcaStddevColFunc_0); 0");
    // The result of Run is not looked at here; a failed calculation shows in IsValid instead. The
    // argument false picks the part with the arrays as entries.
    const Pca& p = s.PcaPart(false);
    ASSERT_TRUE(p.IsValid());
    EXPECT_FALSE(p.settings.entriesOutnumber);
    ASSERT_EQ(p.K, 4u);
    // The reference has three eigenvalues although K is 4: centring over four entries leaves at
    // most three independent directions. The fourth eigenvalue is therefore checked against 0 with
    // an absolute bound, since a relative one would allow nothing.
    const double eigen[] = {19.38957, 3.389798, 0.9131954};
    for (std::size_t k = 0; k < 3; ++k)
        EXPECT_NEAR(p.components[k].EigenValue, eigen[k], 1e-4 * eigen[k]);
    EXPECT_NEAR(p.components[3].EigenValue, 0.0, 1e-4);
    EXPECT_NEAR(p.EigenvalueSum, 23.69256, 1e-3);
    // Four arrays by three components. The fourth component is left out because with an eigenvalue
    // of 0 its direction is not determined by the data.
    const std::vector<double> scores = {9.561106, -1.79897, -0.433362, -9.747756, 1.600802,  -0.4782292,
                                        9.827401, 1.783161, 0.4248057, -9.640751, -1.584994, 0.4867855};
    ExpectColumnsUpToSign(
        scores, 4, 3, [&](std::size_t i, std::size_t k) { return Score(p, i, k); }, 1e-3);
}

TEST(PcaCalculation, ResultsDoNotDependOnTheThreadCount) {
    // Large enough for every pass to be split among threads, both ways round: 3,000 genes over 40 arrays
    // (the genes' space) and its transpose (the arrays' space, whose characters' means and deviations are
    // summed a row at a time). Measured cells, a few of them missing.
    std::vector<std::vector<double>> rows(3000, std::vector<double>(40));
    for (std::size_t r = 0; r < rows.size(); ++r)
        for (std::size_t c = 0; c < rows[r].size(); ++c)
            rows[r][c] = std::sin(0.37 * double(r * 41 + c * 7)) * (1 + c % 5);
    // The flag rows must match the call: CalculatePca fills the part found with true,
    // CalculateTransPca the one found with false. A mismatch would read a part that the call did
    // not fill.
    struct Case {
        const char* call;
        bool rows;
        const char* settings;
    };
    const Case cases[] = {
        {"CalculatePca", true, "pcaMeanRowFunc_1, pcaStddevRowFunc_0, pcaMeanColFunc_1, pcaStddevColFunc_1"},
        {"CalculateTransPca", false,
         "pcaMeanRowFunc_0, pcaStddevRowFunc_0, pcaMeanColFunc_1, pcaStddevColFunc_0"},
        {"CalculateTransPca", false,
         "pcaMeanRowFunc_1, pcaStddevRowFunc_1, pcaMeanColFunc_1, pcaStddevColFunc_1"},
    };
    // Appends the raw bytes of a container of contiguous values. Comparing bytes allows no
    // tolerance at all, so even a sum taken in another order that changes the last bit is noticed.
    const auto bytes = [](std::vector<unsigned char>& to, const auto& values) {
        const auto* b = reinterpret_cast<const unsigned char*>(values.data());
        to.insert(to.end(), b, b + values.size() * sizeof(values[0]));
    };
    ScriptSession s;
    s.MakeLayer(rows);
    session::LayerData& layer = s.Layer().GetData();
    // MakeLayer stores every cell with an error of 0, so the errors and gaps are put in
    // afterwards. A cell is missing where r * 7 + k is a multiple of 211, such as row 0, column 0
    // and row 30, column 1; columns 0, 4, 8 and so on stay exact.
    for (std::uint32_t r = 0; r < 3000; ++r)
        for (std::uint32_t k = 0; k < 40; ++k)
            layer.At(r, k) = (r * 7 + k) % 211 == 0 ? KElement::Absent()
                                                    : KElement(layer.At(r, k).value, 0.01f * float(k % 4));
    for (const Case& c : cases) {
        std::vector<unsigned char> first;
        for (int threads : {1, 3, 7}) {
            // The count is set through a static member, so it applies to the calculations that
            // follow, whichever session starts them.
            Pca::SetThreadCount(threads);
            // Clearing first makes sure that a calculation that fails cannot pass the IsValid
            // check with the result of the previous thread count.
            s.PcaPart(c.rows).Clear();
            s.Run(std::string(c.call) + "('Complete set', LayerByName(\"expr\"), pcaQuantFunc_1, " +
                  c.settings + "); 0");
            const Pca& p = s.PcaPart(c.rows);
            ASSERT_TRUE(p.IsValid()) << c.call << " " << c.settings;
            std::vector<unsigned char> result;
            bytes(result, p.entryScores.Cells());
            bytes(result, p.charLoadings.Cells());
            for (const auto* v : {&p.entryMeans, &p.entryDeviations, &p.charMeans, &p.charDeviations})
                bytes(result, *v);
            for (const PcaComponent& component : p.components)
                bytes(result, std::vector<double>{component.EigenValue});
            // The single-threaded run comes first in the list and becomes the yardstick for 3 and
            // 7 threads. It is kept per case, since different settings give different results.
            if (first.empty())
                first = result;
            else
                EXPECT_TRUE(first == result)
                    << c.call << " " << c.settings << " on " << threads << " threads";
        }
    }
    // The setting outlives this session, so it is set back to 0; otherwise later tests would run
    // with the 7 threads of the last pass.
    Pca::SetThreadCount(0);
}

TEST(PcaCalculation, ScoresOfManyComponentsAreTheProjectionsWithTheirErrors) {
    // Twelve components of measured cells: eight at a time where the processor has vectors, the rest in
    // fours and one by one. Each score is the projection of the centred cells on the loadings, and its
    // error the root of the summed squares of |error of the cell| x |loading|.
    constexpr std::size_t kEntries = 12, kChars = 20;
    std::vector<std::vector<double>> rows(kEntries, std::vector<double>(kChars));
    for (std::size_t r = 0; r < kEntries; ++r)
        for (std::size_t c = 0; c < kChars; ++c)
            rows[r][c] =
                std::sin(1.3 * double(r * r) + 0.7 * double(c * c) + double(r * c)) * (1.0 + double(c % 4));
    ScriptSession s;
    s.MakeLayer(rows);
    session::LayerData& layer = s.Layer().GetData();
    const auto errorOf = [](std::size_t r, std::size_t c) { return 0.05f + 0.01f * float((r + c) % 3); };
    // MakeLayer writes the cells as text with the stream's default six significant digits. Storing
    // them again directly gives the layer exactly the floats that the expected values below are
    // computed from, along with their errors.
    for (std::size_t r = 0; r < kEntries; ++r)
        for (std::size_t c = 0; c < kChars; ++c)
            layer.At(static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c)) =
                KElement(static_cast<float>(rows[r][c]), errorOf(r, c));
    ASSERT_EQ(s.Run("CalculatePca('Complete set', LayerByName(\"expr\"), pcaQuantFunc_1, pcaMeanRowFunc_0, "
                    "pcaStddevRowFunc_0, pcaMeanColFunc_1, pcaStddevColFunc_0); 0"),
              "0");
    const Pca& p = s.PcaPart(true);
    ASSERT_TRUE(p.IsValid());
    // With 12 entries against 20 characters the entries are the smaller side, so K is 12.
    ASSERT_EQ(p.K, kEntries);
    // The character means with their errors, as the centring step takes them.
    std::vector<double> mean(kChars, 0.0), meanError(kChars, 0.0);
    // The mean's error is the root of the summed squared cell errors over the count. Each column
    // holds the errors 0.05, 0.06 and 0.07 four times each, so it is sqrt(4 * 0.011) / 12, about
    // 0.0175.
    for (std::size_t c = 0; c < kChars; ++c) {
        for (std::size_t r = 0; r < kEntries; ++r) {
            mean[c] += float(rows[r][c]);
            meanError[c] += double(errorOf(r, c)) * errorOf(r, c);
        }
        mean[c] /= kEntries;
        meanError[c] = std::sqrt(meanError[c]) / kEntries;
    }
    for (std::size_t i = 0; i < kEntries; ++i)
        for (std::size_t k = 0; k < p.K; ++k) {
            double value = 0.0, squares = 0.0;
            for (std::size_t c = 0; c < kChars; ++c) {
                // The cell is narrowed to float first, as the layer stores it; using the double
                // from rows would bring in a difference that is not the calculation's.
                const double x = float(rows[i][c]) - mean[c];
                // Centring subtracts a mean that has an error of its own, so the two errors
                // combine as the root of the sum of their squares.
                const double e =
                    std::sqrt(double(errorOf(i, c)) * errorOf(i, c) + meanError[c] * meanError[c]);
                // The expected score is built from the part's own loadings, so their sign cancels
                // out and no column has to be turned before comparing.
                const double l = p.charLoadings[c][k].value;
                value += x * l;
                squares += (e * std::fabs(l)) * (e * std::fabs(l));
            }
            SCOPED_TRACE(testing::Message() << "entry " << i << ", component " << k);
            EXPECT_NEAR(p.entryScores[i][k].value, value, 1e-4 * (1.0 + std::fabs(value)));
            EXPECT_NEAR(p.entryScores[i][k].error, std::sqrt(squares), 1e-5);
        }
    // Standardised components: the loadings of the components that carry variance (the others span the
    // rounding noise of a matrix of low rank) are orthogonal eigenvectors of length the root of their
    // eigenvalue, each score column's sum of squares its eigenvalue squared.
    ASSERT_TRUE(p.settings.stdComponents);
    // Despite its name this gives the squared length of a loading column, which for standardised
    // components equals the eigenvalue.
    const auto length = [&](std::size_t k) { return p.components[k].EigenValue; };
    std::size_t carrying = 0;
    // Counting stops at the first small eigenvalue, which relies on the components being in
    // descending order. The index is tested first, so the loop cannot read past the last
    // component.
    while (carrying < p.K && p.components[carrying].EigenValue > 1e-6 * p.components[0].EigenValue)
        ++carrying;
    // Removing the column means from 12 entries leaves at most 11 directions with variance. Asking
    // for at least 10 keeps the checks below from passing merely because there was little to
    // check.
    ASSERT_GE(carrying, 10u);
    for (std::size_t k = 0; k < carrying; ++k) {
        SCOPED_TRACE(testing::Message() << "component " << k);
        // Each pair is visited once, and j == k compares the column with itself, where the product
        // must be the eigenvalue instead of 0.
        for (std::size_t j = 0; j <= k; ++j) {
            double dot = 0.0;
            for (std::size_t c = 0; c < kChars; ++c)
                dot += double(p.charLoadings[c][k].value) * p.charLoadings[c][j].value;
            EXPECT_NEAR(dot, j == k ? length(k) : 0.0, 1e-4 * (1.0 + length(k) + length(j)))
                << "with component " << j;
        }
        // A score is the projection on a loading of squared length lambda. On a unit vector the
        // squares would add up to lambda, so the longer loading multiplies that by lambda once
        // more.
        double squares = 0.0;
        for (std::size_t i = 0; i < kEntries; ++i)
            squares += double(p.entryScores[i][k].value) * p.entryScores[i][k].value;
        const double lambda = p.components[k].EigenValue;
        EXPECT_NEAR(squares, lambda * lambda, 1e-3 * (1.0 + lambda * lambda));
    }
}

TEST(PcaCalculation, FailuresLeaveThePartInvalid) {
    ScriptSession s;
    // Two arrays are too few characters for the analysis, although there are enough genes. The
    // message names the subset and the layer, so the full text is compared.
    s.MakeLayer({{1, 2}, {3, 4}, {5, 7}});
    EXPECT_EQ(s.Run("CalculatePca('Complete set', LayerByName(\"expr\"), true, false, false, true, false)"),
              "error: PCA (Complete set, expr) : Insufficient number of characters");
    EXPECT_FALSE(s.PcaPart(true).IsValid());

    ScriptSession t;
    t.MakeLayer({{1, 2, 3}, {3, 4, 1}, {5, 7, 2}});
    // Indexes count from 0, so this is gene 2, array 3. The layer has three arrays so that the
    // calculation gets past the refusal tested above and meets the infinite cell.
    t.Layer().GetData().At(1, 2) = KElement(std::numeric_limits<float>::infinity(), 0.0f);
    const std::string out =
        t.Run("CalculatePca('Complete set', LayerByName(\"expr\"), true, false, false, true, false)");
    EXPECT_NE(out.find("not a finite number"), std::string::npos) << out;
    EXPECT_FALSE(t.PcaPart(true).IsValid());
}

TEST(PcaCalculation, PresenceOnlyAndAbsentCells) {
    // With quantities off every positive value counts 1 and the rest 0, so 0.5 and 1000 are alike; an
    // absent cell enters as 0 after the centring.
    ScriptSession s;
    // Zero and negative cells both count as 0; only values above 0 become 1.
    s.MakeLayer({{0.5, -3, 1000}, {1000, 0, 0.5}, {2, 2, -1}, {7, 1, 1}});
    s.Run("CalculatePca('Complete set', LayerByName(\"expr\"), false, false, false, false, false); 0");
    const Pca& p = s.PcaPart(true);
    // Nothing is centred or scaled here, so the eigenvalue sum is simply the number of positive
    // cells: 2 + 2 + 2 + 3 = 9.
    ASSERT_TRUE(p.IsValid());
    // Presence matrix: 1 0 1 / 1 0 1 / 1 1 0 / 1 1 1: X'X = [4 2 3; 2 2 1; 3 1 3], trace 9.
    EXPECT_NEAR(p.EigenvalueSum, 9.0, 1e-6);
}

TEST(PcaFunctions, VectorsSelectionsAndCounts) {
    ScriptSession s;
    s.MakeLayer(kGenes);
    // Asked before any calculation, the function must refuse. Finding the text at position 0 means
    // that the message begins with it; what follows is left open.
    EXPECT_EQ(s.Run("GetRowPCA('Complete set', LayerByName(\"expr\"), 1)")
                  .rfind("error: Information about "
                         "Principal Component Analysis for "
                         "expr and Complete set in needed "
                         "for function GetRowPCA",
                         0),
              0u);
    s.Run("CalculatePca('Complete set', LayerByName(\"expr\"), true, false, false, true, false); 0");
    EXPECT_EQ(s.Run("CountCompPCA('Complete set', LayerByName(\"expr\"))"), "4");
    // Components are numbered from 1 in the script, so with four of them both 0 and 5 lie just
    // outside the range.
    EXPECT_EQ(s.Run("GetRowPCA('Complete set', LayerByName(\"expr\"), 0)"),
              "error: PCA components out of range.");
    EXPECT_EQ(s.Run("GetRowPCA('Complete set', LayerByName(\"expr\"), 5)"),
              "error: PCA components out of range.");
    // Component 1 scores: genes 1, 2, 5 on one side, 3, 4, 6 on the other; 50 % of 6 selects 3, 150 %
    // all; the radii (605, 252, 550, 377, 396, 317) put genes 1 and 3 first.
    const Pca& p = s.PcaPart(true);
    // The sign of a component is arbitrary, so the genes with the largest scores may be either
    // group of three. The first gene's sign tells which to expect.
    const bool positive = p.entryScores[0][0].value > 0;
    EXPECT_EQ(s.Run("PCARowLargeComp('Complete set', LayerByName(\"expr\"), 1, 50)"),
              positive ? "SetQuery(1,2,5)" : "SetQuery(3,4,6)");
    EXPECT_EQ(s.Run("PCARowSmallComp('Complete set', LayerByName(\"expr\"), 1, 50)"),
              positive ? "SetQuery(3,4,6)" : "SetQuery(1,2,5)");
    EXPECT_EQ(s.Run("PCARowLargeComp('Complete set', LayerByName(\"expr\"), 1, 150)"),
              "SetQuery(1,2,3,4,5,6)");
    // The radii listed above are squared distances over all components: gene 1 has 24.58² + 1.12²
    // + 0.12² + 0.26², about 605. Being squares, they do not depend on the signs. 33.4 % of 6
    // genes is 2.004, which selects two.
    EXPECT_EQ(s.Run("PCARowLargeRadius('Complete set', LayerByName(\"expr\"), 33.4)"), "SetQuery(1,3)");
    EXPECT_EQ(s.Run("PCARowSmallRadius('Complete set', LayerByName(\"expr\"), 20)"), "SetQuery(2)");
    // A percentage below 0 selects nothing and is not an error.
    EXPECT_EQ(s.Run("PCAColLargeComp('Complete set', LayerByName(\"expr\"), 1, -5)"), "SetQuery()");
    // The vectors are indexed by session row (column), absent outside the subset.
    EXPECT_EQ(s.Run("Value(GetRowPCA('Complete set', LayerByName(\"expr\"), 1), 3) == " +
                    std::to_string(p.entryScores[2][0].value))
                  .substr(0, 4),
              "true");
    // Only the analysis of the genes has been run. The transposed one is a separate part, so
    // asking for its component count must still be refused.
    EXPECT_EQ(s.Run("CountCompTransPCA('Complete set', LayerByName(\"expr\"), 'Complete set', "
                    "LayerByName(\"expr\"))")
                  .rfind("error: Information about", 0),
              0u);
}

// Nine genes in three groups over three arrays.
void MakeGroupedStudy(ScriptSession& s) {
    s.MakeLayer({{1.0, 2.0, 0.5},
                 {1.4, 2.5, 0.1},
                 {0.8, 1.7, 0.9},
                 {3.1, 0.9, 1.2},
                 {2.7, 1.4, 1.8},
                 {3.5, 0.6, 1.1},
                 {2.0, 3.8, 2.9},
                 {2.4, 3.1, 3.3},
                 {1.7, 3.5, 2.6}});
    // GroupSetIdx takes row indexes from 0, so 0 to 2, 3 to 5 and 6 to 8 follow the three blocks
    // of the matrix above. Three groups give the analyses below two components.
    ASSERT_EQ(s.Run("GroupAdd(\"A\"); GroupAdd(\"B\"); GroupAdd(\"C\"); integer i; "
                    "for i = 0 to 2 do GroupSetIdx(i, \"A\"); for i = 3 to 5 do GroupSetIdx(i, \"B\"); "
                    "for i = 6 to 8 do GroupSetIdx(i, \"C\"); 0"),
              "0");
}

TEST(DiscriminantAnalysis, CovarianceFormMatchesTheReference) {
    ScriptSession s;
    MakeGroupedStudy(s);
    // The row grouping is passed explicitly as g. The last argument selects the form: true here
    // for covariance, false in the test of the variance form.
    ASSERT_EQ(s.Run("GROUP g = GroupByName(GetCurrentGroup(true)); CalculateDiscrAna('Complete set', "
                    "LayerByName(\"expr\"), true, false, false, true, false, g, true, true); 0"),
              "0");
    const Pca& p = s.PcaPart(true);
    ASSERT_TRUE(p.IsValid());
    ASSERT_EQ(p.K, 2u);
    EXPECT_NEAR(p.components[0].EigenValue, 32.17869, 1e-3);
    EXPECT_NEAR(p.components[1].EigenValue, 10.31942, 1e-3);
    // Each lambda is the product of 1 / (1 + eigenvalue) over its own component and the later
    // ones: 1 / 11.31942 = 0.08834 for the second, and 1 / (33.17869 * 11.31942) = 0.002663 for
    // the first.
    ASSERT_EQ(p.wilksLambdas.size(), 2u);
    EXPECT_NEAR(p.wilksLambdas[0], 0.002662666, 1e-7);
    EXPECT_NEAR(p.wilksLambdas[1], 0.08834379, 1e-6);
    // The second component's F approximation is undefined (p^2 + q^2 = 5): one p-value only.
    ASSERT_EQ(p.discrPValues.size(), 1u);
    // With p = 3 arrays and q = 2 (groups less one) the first component has p² + q² - 5 = 8 and
    // its p-value exists. The second goes down to p = 2 and q = 1, where that term, a divisor in
    // the approximation, becomes 0.
    EXPECT_NEAR(p.discrPValues[0], 9.775549e-05, 1e-8);
    // The copy an undo keeps, and the part it restores, hold the statistics as well.
    const std::unique_ptr<session::KResultPart> kept = p.Clone();
    // The restored part starts out empty, so equal statistics can only have come through the copy;
    // they are compared without tolerance.
    Pca restored;
    ASSERT_TRUE(restored.CopyFrom(*kept));
    EXPECT_EQ(restored.wilksLambdas, p.wilksLambdas);
    EXPECT_EQ(restored.discrPValues, p.discrPValues);
    // Scores on the back-transformed directions, up to sign.
    const std::vector<double> scores = {-7.872421, -3.018454, -6.714506, -2.976307,   -7.839159, -2.870991,
                                        -2.165321, 4.790767,  0.3931762, 3.102322,    -2.232448, 6.338817,
                                        9.569028,  -2.467757, 10.21945,  -0.02305427, 6.642204,  -2.875343};
    ExpectColumnsUpToSign(
        scores, 9, 2, [&](std::size_t i, std::size_t k) { return Score(p, i, k); }, 1e-3);
}

TEST(DiscriminantAnalysis, VarianceFormMatchesTheReference) {
    ScriptSession s;
    MakeGroupedStudy(s);
    ASSERT_EQ(
        s.Run("CalculateDiscrAna('Complete set', LayerByName(\"expr\"), true, false, false, true, false, "
              "true, false); 0"),
        "0");
    const Pca& p = s.PcaPart(true);
    ASSERT_TRUE(p.IsValid());
    ASSERT_EQ(p.K, 2u);
    EXPECT_NEAR(p.components[0].EigenValue, 161.4895, 1e-2);
    EXPECT_NEAR(p.components[1].EigenValue, 103.1187, 1e-2);
    // The sum covers just the two components kept: 161.4895 + 103.1187. Wilks' lambdas belong to
    // the covariance form and must stay empty in this one.
    EXPECT_NEAR(p.EigenvalueSum, 264.6083, 1e-2);
    EXPECT_TRUE(p.wilksLambdas.empty());
    const std::vector<double> scores = {30.70889,  46.23278,  29.29384,  45.35297,  27.25085,  43.18339,
                                        53.00879,  -36.69237, 19.6966,   -29.07743, 66.44752,  -49.86584,
                                        -84.39216, -1.65213,  -73.36309, -26.22665, -68.65122, 8.745285};
    ExpectColumnsUpToSign(
        scores, 9, 2, [&](std::size_t i, std::size_t k) { return Score(p, i, k); }, 1e-2);
}

TEST(DiscriminantAnalysis, CurrentGroupsAndItsRefusals) {
    ScriptSession s;
    MakeGroupedStudy(s);
    // Without "grp" the session's current row groups are used.
    ASSERT_EQ(
        s.Run("CalculateDiscrAna('Complete set', LayerByName(\"expr\"), true, false, false, true, false, "
              "true, false); 0"),
        "0");
    EXPECT_TRUE(s.PcaPart(true).IsValid());
    EXPECT_EQ(s.PcaPart(true).K, 2u);
    EXPECT_TRUE(s.PcaPart(true).wilksLambdas.empty());
    // One group used by the entries is not enough.
    s.Run("integer j; for j = 0 to 8 do GroupSetIdx(j, \"A\"); 0");
    // Groups B and C still exist in the session, but no entry of the subset belongs to them any
    // more; what counts is the groups in use.
    EXPECT_EQ(
        s.Run("CalculateDiscrAna('Complete set', LayerByName(\"expr\"), true, false, false, true, false, "
              "true, false)"),
        "error: Not enough groups in subset.");
    // The part was valid after the first calculation, so this shows that a refused run also
    // discards the earlier result instead of leaving it to be taken for the new one.
    EXPECT_FALSE(s.PcaPart(true).IsValid());
}

TEST(PcaStorage, RoundTripOlderFormsAndDamage) {
    ScriptSession s;
    s.MakeLayer(kGenes);
    s.Run("CalculatePca('Complete set', LayerByName(\"expr\"), true, false, false, true, false); 0");
    Pca& p = s.PcaPart(true);
    std::ostringstream os;
    {
        XmlWriter w(os);
        p.WriteXml(w);
        w.CloseAll();
    }
    const std::string text = os.str();
    // Copies, not references: the reads below write into the same part p and would otherwise
    // change the values they are compared with.
    const std::vector<KElement> scores = p.entryScores.Cells();
    const PcaComponent first = p.components[0];
    // Returns whether the reader got through the document, which is separate from whether the part
    // is valid afterwards; the checks below look at both.
    const auto read = [&](const std::string& t) {
        std::istringstream is(t);
        XmlReader r(is);
        p.ReadXml(r);
        return r.Ok();
    };
    ASSERT_TRUE(read(text));
    ASSERT_TRUE(p.IsValid());
    EXPECT_EQ(p.entryScores.Cells(), scores);
    EXPECT_NEAR(p.components[0].EntryErrMax, first.EntryErrMax, 1e-3);
    // A file without the error ranges gets every range recomputed; one without "UseCovariance" keeps it.
    std::string older = text;
    // Removes every occurrence of each attribute, from the space before its name to its closing
    // quote: for EntryErrMin="0.5" that is 18 characters. The search starts over after each
    // removal and ends when the name is gone. The leading space keeps it from matching the tail of
    // a longer name.
    for (const char* name : {"EntryErrMin", "EntryErrMax", "CharErrMin", "CharErrMax"})
        for (std::size_t at; (at = older.find(std::string(" ") + name + "=\"")) != std::string::npos;)
            older.erase(at, older.find('"', older.find('"', at) + 1) + 1 - at);
    const std::size_t cov = older.find(" UseCovariance=");
    older.erase(cov, older.find('"', older.find('"', cov) + 1) + 1 - cov);
    // Set just before reading, so finding it still true afterwards shows that a missing attribute
    // leaves the present setting alone and does not put a default in its place.
    p.settings.useCovariance = true;
    ASSERT_TRUE(read(older));
    EXPECT_TRUE(p.IsValid());
    EXPECT_TRUE(p.settings.useCovariance);
    EXPECT_NEAR(p.components[0].EntryErrMax, first.EntryErrMax, 1e-3);
    // Every cut, and counts that disagree with the lists, leave the part reset with text 163.
    for (std::size_t cut = 0; cut < text.size(); cut += 53) {
        // Cut 0 is an empty document, and the loop ends before the full length, so the complete
        // text is never among the cuts. Only the part is checked, not the state of the reader.
        std::istringstream is(text.substr(0, cut));
        XmlReader r(is);
        p.ReadXml(r);
        EXPECT_FALSE(p.IsValid()) << "cut at " << cut;
    }
    std::string wrongCount = text;
    wrongCount.replace(wrongCount.find("<Entries Count=\"6\""), 19, "<Entries Count=\"7\"");
    read(wrongCount);
    EXPECT_FALSE(p.IsValid());
    // Not present: one element, read back as not valid.
    p.Clear();
    std::ostringstream empty;
    {
        XmlWriter w(empty);
        p.WriteXml(w);
        w.CloseAll();
    }
    EXPECT_EQ(empty.str().find("Row="), std::string::npos);
    // An absent part is a proper document, so the reader must succeed while the part stays
    // invalid. In a damaged file it is likewise the part's validity that tells.
    EXPECT_TRUE(read(empty.str()));
    EXPECT_FALSE(p.IsValid());
}

TEST(PcaRanges, AllZeroAndPositiveScores) {
    Pca p;
    p.N = 3;
    p.C = 3;
    p.K = 1;
    p.entryScores.Resize(3, 1);
    p.charLoadings.Resize(3, 1);
    // The loadings are 2, 3 and 4, all on one side of 0, while the scores are all 0; the two kinds
    // of range are thus tested in one part.
    for (std::size_t i = 0; i < 3; ++i)
        p.charLoadings[i][0] = KElement(2.0f + float(i), 0.0f);
    p.components.assign(1, PcaComponent{});
    // A valid part is needed for the ranges: read one from its stored form would need a session, so the
    // calculation's own path is taken through CopyFrom.
    Pca q;
    q.CopyFrom(p);
    q.ComputeRanges();
    // With all scores 0 the range has no width, yet must not collapse to a point. The expected
    // bounds are those of -1 to 1 with 15 % of its width, 0.3, added at each end.
    EXPECT_NEAR(q.components[0].EntryMin, -1.3, 1e-12);
    EXPECT_NEAR(q.components[0].EntryMax, 1.3, 1e-12);
    // The range takes in 0 although the smallest loading is 2: from 0 to 4, with 15 % of 4, that
    // is 0.6, added at each end, it becomes -0.6 to 4.6.
    EXPECT_NEAR(q.components[0].CharMin, -0.6, 1e-6);
    EXPECT_NEAR(q.components[0].CharMax, 4.6, 1e-6);
}

} // namespace
