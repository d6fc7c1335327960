// The small data set whose test values and p-values were computed independently (data/README.md, "Script
// functions"): three rows of ten columns in a layer L (with errors), a partner layer Q for the paired tests,
// the same data transposed (LT, QT), and their groupings and subsets.
#pragma once

#include <vector>

#include "statistics_script_support.h"

namespace testing_support {

inline const std::vector<std::vector<float>> kRows = {
    {5.1f, 4.8f, 6.0f, 5.7f, 5.3f, 6.2f, 5.9f, 6.8f, 6.1f, 7.0f},
    {2.3f, 1.1f, 4.8f, 3.3f, 2.9f, 3.9f, 0.4f, 2.2f, 2.6f, 3.1f},
    {10.0f, 12.0f, 11.0f, 13.0f, 9.0f, 10.5f, 11.5f, 9.5f, 12.5f, 14.0f},
};
inline const std::vector<std::vector<float>> kPartners = {
    {5.6f, 4.6f, 6.3f, 6.5f, 5.2f, 5.8f, 6.6f, 6.1f, 6.9f, 6.4f},
    {2.0f, 1.9f, 4.1f, 3.8f, 2.5f, 3.0f, 1.2f, 2.9f, 2.1f, 3.6f},
    {11.3f, 11.65f, 12.2f, 12.15f, 9.7f, 10.1f, 12.55f, 9.05f, 13.3f, 13.45f},
};
// The error of every value in column c.
inline float ColumnError(std::uint32_t c) {
    return 0.1f + 0.05f * static_cast<float>(c);
}

// L: rows x columns, samples are columns (groupings G, G3 of columns; subset S); LT: the transpose, samples
// are rows (groupings GT, GT3 of rows; subset ST). Vectors v0..v2 and w0..w2 are the rows of L and Q.
inline void BuildOracleData(StatisticsCalculator& calc) {
    calc.Layer("L", 3, 10,
               [](std::uint32_t r, std::uint32_t c) { return KElement(kRows[r][c], ColumnError(c)); });
    calc.Layer("Q", 3, 10, [](std::uint32_t r, std::uint32_t c) { return KElement(kPartners[r][c], 0.0f); });
    calc.Layer("LT", 10, 3,
               [](std::uint32_t r, std::uint32_t c) { return KElement(kRows[c][r], ColumnError(r)); });
    calc.Layer("QT", 10, 3, [](std::uint32_t r, std::uint32_t c) { return KElement(kPartners[c][r], 0.0f); });
    const std::vector<std::uint32_t> ten{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, three{0, 1, 2};
    calc.SubsetVariable("S", three, ten);
    calc.SubsetVariable("ST", ten, three);
    calc.Grouping("G", false, 10, {{"A", {0, 1, 2, 3, 4}}, {"B", {5, 6, 7, 8, 9}}});
    calc.Grouping("G3", false, 10, {{"A", {0, 1, 2, 3}}, {"B", {4, 5, 6}}, {"C", {7, 8, 9}}});
    calc.Grouping("GT", true, 10, {{"A", {0, 1, 2, 3, 4}}, {"B", {5, 6, 7, 8, 9}}});
    calc.Grouping("GT3", true, 10, {{"A", {0, 1, 2, 3}}, {"B", {4, 5, 6}}, {"C", {7, 8, 9}}});
    for (std::uint32_t r = 0; r < 3; ++r) {
        RefTable& v = calc.Values("v" + std::to_string(r), kRows[r]);
        for (std::uint32_t c = 0; c < 10; ++c)
            v.Element(c).error = ColumnError(c);
        calc.Values("w" + std::to_string(r), kPartners[r]);
    }
}

// Reference values per row of L (against Q for the paired tests).
struct RowOracle {
    double pooledT, pooledP, welchP;
    double rankSumZ, rankSumP;
    double bws, bwsP;
    double anovaF, anovaP, kruskalH, kruskalP;
    double pairedT, pairedP;
    double signedRankT, signedRankExactP, signedRankZ, signedRankZP;
    double pearsonR, pearsonP, spearmanRho, spearmanP;
    double ksD, ksP;
    double errorT, errorVectorP, errorLayerP;
    double weightedErrorT, weightedErrorVectorP, weightedErrorLayerP;
};

inline const RowOracle kOracle[3] = {
    {-3.3924695367124715,  0.009465309420624544,
     0.009465583689498019, -2.40227165218863,
     0.016293603621028527, 3.742,
     0.011662982543526601, 5.234811320754712,
     0.0407240353906688,   5.5,
     0.06392786120670757,  -0.5976339046837534,
     0.5648164835569938,   21.0,
     0.556640625,          -0.6625413488689132,
     0.5076243443095237,   0.6570127461709149,
     0.01950671202704751,  0.49090909090909085,
     0.07482783671041839,  0.12891637110254983,
     0.9931133447340712,   -2.717344338780119,
     0.026356803128359998, 0.027621805083210167,
     -3.5027948214004625,  0.008046060076419384,
     0.009546868679895602},
    {0.5225520536761178,
     0.6154441243627695,
     0.6154653736074407,
     -0.5222329678670935,
     0.6015081344405899,
     0.274,
     0.9563168213352068,
     0.09558643236616263,
     0.9100056521339812,
     0.2,
     0.9048374180359615,
     -0.23584789047452903,
     0.8188302077746449,
     24.0,
     0.76953125,
     -0.3567530340063379,
     0.7212766990291557,
     0.8603839319633819,
     0.0006998553541895008,
     0.8909090909090909,
     0.00027107211241693326,
     0.15928391662011548,
     0.9428699803419811,
     0.5048807210244278,
     0.6272538418799158,
     0.6272543508776349,
     -0.010458871370291244,
     0.9919112952624959,
     0.9919226910571596},
    {-0.5694947974514991,   0.5846522205119927,
     0.584801929016436,     -0.5222329678670935,
     0.6015081344405899,    0.274,
     0.9563168213352068,    0.8312499999999999,
     0.47434221077720007,   1.654545454545456,
     0.43724013479401824,   -0.9280591544147546,
     0.3775946541659446,    17.0,
     0.322265625,           -1.0702591020190138,
     0.2845026979112075,    0.8572685235142806,
     0.0007614371888272462, 0.8424242424242423,
     0.0011100156129584204, 0.09144466427790804,
     0.9999875872745819,    -0.5569659916891868,
     0.592786368293212,     0.5930104138163839,
     -0.6287515087423657,   0.5470401691632618,
     0.5481375075298425},
};

// Values are stored as floats: agreement to a few parts in a million of the value's scale.
inline void ExpectClose(double actual, double expected, const char* what) {
    EXPECT_NEAR(actual, expected, 2e-5 * std::max(1.0, std::fabs(expected))) << what;
}

} // namespace testing_support
