// Lowess normalisation: the block-wise local regression, print-tip groups and the per-layer driver.
#include "script/builtins/lowess.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "script/core/error.h"
#include "script/core/ref_table.h"
#include "session/layer.h"

using session::LayerData;

namespace script {

namespace {

// NaN after every number, so that the sort has a strict weak order.
bool IntensityLess(float a, float b) {
    // Testing a first makes two NaN values equivalent, neither less than the other.
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

// Coefficients that a lower degree does not set stay 0, so At serves degrees 0, 1 and 2 alike.
struct Coefficients {
    double c0 = 0.0, c1 = 0.0, c2 = 0.0;
    double At(double x) const { return c0 + c1 * x + c2 * x * x; }
};

// Sums over one window, the terms carrying the weight w: sxx adds up w x x, sxxy adds up w x x y.
// Sums the degree does not need stay 0.
struct WeightedSums {
    double s0 = 0, sx = 0, sxx = 0, sxxx = 0, sxxxx = 0, sy = 0, sxy = 0, sxxy = 0;
};

// Takes the matrix row by row and expands along the first row: (1 2 3), (0 1 4), (5 6 0) gives -24
// + 40 - 15 = 1.
double Det3(double a, double b, double c, double d, double e, double f, double g, double h, double i) {
    return a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
}

// Solves the two normal equations of a weighted line. Points (1, 2) and (3, 6) with weight 1 give
// s0 = 2, sx = 4, sxx = 10, sy = 8, sxy = 20, so d = 4, c0 = 0 and c1 = 2.
Coefficients SolveLinear(const WeightedSums& s) {
    Coefficients c;
    const double d = s.s0 * s.sxx - s.sx * s.sx;
    // With a single distinct intensity in the window the slope is undetermined, and the division
    // below would be by zero.
    if (d == 0.0) {
        c.c0 = s.sy / s.s0;
        return c;
    }
    c.c0 = (s.sxx * s.sy - s.sx * s.sxy) / d;
    c.c1 = (s.s0 * s.sxy - s.sx * s.sy) / d;
    return c;
}

// Cramer's rule on [S0 Sx Sxx; Sx Sxx Sxxx; Sxx Sxxx Sxxxx] (c0, c1, c2) = (Sy, Sxy, Sxxy).
Coefficients SolveQuadratic(const WeightedSums& s) {
    const double d = Det3(s.s0, s.sx, s.sxx, s.sx, s.sxx, s.sxxx, s.sxx, s.sxxx, s.sxxxx);
    // Fewer than three distinct intensities cannot determine a parabola.
    if (d == 0.0) return SolveLinear(s);
    Coefficients c;
    c.c0 = Det3(s.sy, s.sx, s.sxx, s.sxy, s.sxx, s.sxxx, s.sxxy, s.sxxx, s.sxxxx) / d;
    c.c1 = Det3(s.s0, s.sy, s.sxx, s.sx, s.sxy, s.sxxx, s.sxx, s.sxxy, s.sxxxx) / d;
    c.c2 = Det3(s.s0, s.sx, s.sy, s.sx, s.sxx, s.sxy, s.sxx, s.sxxx, s.sxxy) / d;
    return c;
}

Coefficients Solve(const WeightedSums& s, int degree) {
    switch (degree) {
    case 0: {
        Coefficients c;
        c.c0 = s.sy / s.s0;
        return c;
    }
    case 1:
        return SolveLinear(s);
    case 2:
        return SolveQuadratic(s);
    default:
        // Another degree is not refused: it gives the zero polynomial, so the fitted values are 0.
        return Coefficients{};
    }
}

} // namespace

// Points are handled by their position in xs and rows: [0, n) are fit points, the rest prediction
// points. Both parts are sorted through index vectors, so one pass over the blocks can serve the
// predictions with a cursor that only moves forward.
void LowessFit(RefTable& result, const RefTable& ratio, const RefTable& intensity,
               std::span<const std::uint32_t> predictionRows, float f, float minValue, int degree,
               std::span<const std::uint32_t> fitRows) {
    // Written as a negated range test so that NaN is refused too.
    if (!(f > 0.0f && f < 1.0f)) throw KError(kLowessSmoothingText);

    // Fit points first, then prediction points; ys only for the fit points.
    std::vector<float> xs;
    std::vector<float> ys;
    std::vector<std::uint32_t> rows;
    std::vector<std::uint32_t> lowRows;
    xs.reserve(fitRows.size() + predictionRows.size());
    ys.reserve(fitRows.size());
    rows.reserve(fitRows.size() + predictionRows.size());
    for (std::uint32_t r : fitRows) {
        const KElement x = intensity.At(r);
        const KElement y = ratio.At(r);
        if (!x.IsPresent() || !y.IsPresent()) continue;
        // An intensity equal to minValue counts as low: the row does not shape the curve but is
        // predicted from it.
        if (x.value > minValue) {
            xs.push_back(x.value);
            ys.push_back(y.value);
            rows.push_back(r);
        } else {
            lowRows.push_back(r);
        }
    }
    // Must be taken before the low rows are appended, as it marks where the fit points end.
    const std::size_t n = xs.size();
    for (std::uint32_t r : lowRows) {
        xs.push_back(intensity.At(r).value);
        rows.push_back(r);
    }
    for (std::uint32_t r : predictionRows) {
        const KElement x = intensity.At(r);
        if (!x.IsPresent() || !ratio.At(r).IsPresent()) continue;
        xs.push_back(x.value);
        rows.push_back(r);
    }
    const std::size_t predictions = xs.size() - n;

    std::vector<std::uint32_t> fitOrder(n);
    std::iota(fitOrder.begin(), fitOrder.end(), 0u);
    std::stable_sort(fitOrder.begin(), fitOrder.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return IntensityLess(xs[a], xs[b]); });
    std::vector<std::uint32_t> predictionOrder(predictions);
    // Counting starts at n, so these entries index xs and rows directly.
    std::iota(predictionOrder.begin(), predictionOrder.end(), static_cast<std::uint32_t>(n));
    std::stable_sort(predictionOrder.begin(), predictionOrder.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return IntensityLess(xs[a], xs[b]); });
    // The sorted intensities and ratios of the fit points, so windows are contiguous ranges.
    std::vector<float> sx(n), sy(n);
    for (std::size_t i = 0; i < n; ++i) {
        sx[i] = xs[fitOrder[i]];
        sy[i] = ys[fitOrder[i]];
    }

    // The integer division comes first: n = 1099 gives 5, while n = 150 gives 0 and is raised to
    // 1.
    const float step = std::clamp(static_cast<float>(n / 200), 1.0f, 50.0f);
    const auto k = static_cast<std::size_t>(static_cast<double>(f) * static_cast<double>(n));
    // The added 1 makes room for a partial last block. For n = 1003 the step is 5 and there are
    // 201 blocks, the last covering [1000, 1003). For n = 1000 the last one is empty and ends the
    // loop, as the first does for n = 0.
    const auto anchors = static_cast<std::size_t>(static_cast<float>(n) / step + 1.0f);
    std::size_t cursor = 0;
    for (std::size_t a = 0; a < anchors; ++a) {
        const auto s = static_cast<std::size_t>(static_cast<float>(a) * step);
        const std::size_t e = std::min(n, static_cast<std::size_t>(static_cast<float>(a + 1) * step));
        if (s >= e) break;

        double blockSum = 0.0;
        for (std::size_t i = s; i < e; ++i)
            blockSum += sx[i];
        const auto mean = static_cast<float>(blockSum / static_cast<double>(e - s));
        const std::size_t mid = (s + e) / 2;

        // The window [left, right) grows by five positions at a time on the side whose candidate end lies
        // closer to the block mean; ties go to the lower side.
        std::size_t left = mid, right = mid;
        if (k > 0) {
            // The width may pass k: k = 12 can grow 0, 5, 10, 15. Since f is below 1, k is at most
            // n - 1, a width the limits left = 0 and right = n - 1 still allow, so the loop ends.
            while (right - left < k) {
                const std::size_t lo = left >= 5 ? left - 5 : 0;
                const std::size_t hi = std::min(right + 5, n - 1);
                if (right == n - 1)
                    left = lo;
                else if (left == 0)
                    right = hi;
                else if (sx[hi] - mean < mean - sx[lo])
                    right = hi;
                else
                    left = lo;
            }
        } else {
            // The window needs one point at least, as the line for h reads sx[right - 1].
            right = mid + 1;
        }
        // The small addend keeps the divisor of u above zero when the window's intensities all
        // equal the mean.
        const float h = std::max(sx[right - 1] - mean, mean - sx[left]) + 0.001f;

        WeightedSums sums;
        for (std::size_t i = left; i < right; ++i) {
            const double x = sx[i];
            const double y = sy[i];
            // For a mean of 8 and a window from 6 to 9, h is 2.001; x = 9 then gives u of about
            // 0.5 and w of about 0.67.
            const double u = std::fabs(static_cast<double>(mean) - x) / h;
            const double t = 1.0 - u * u * u;
            const double w = t * t * t;
            sums.s0 += w;
            sums.sy += w * y;
            if (degree >= 1) {
                sums.sx += w * x;
                sums.sxx += w * x * x;
                sums.sxy += w * x * y;
            }
            if (degree >= 2) {
                sums.sxxx += w * x * x * x;
                sums.sxxxx += w * x * x * x * x;
                sums.sxxy += w * x * x * y;
            }
        }
        const Coefficients c = Solve(sums, degree);

        for (std::size_t i = s; i < e; ++i) {
            const std::uint32_t p = fitOrder[i];
            result.Set(rows[p], static_cast<float>(c.At(intensity.At(rows[p]).value)), 0.0f);
        }
        // The comparison is strict and the cursor carries over between blocks. With blocks ending
        // at 5 and 9 and predictions 2, 5, 7, 9 and 11, the first block takes 2, the second 5 and
        // 7, and the rows of 9 and 11 are not written. Predictions below the first fit point are
        // extrapolated from the first block.
        const float last = sx[e - 1];
        while (cursor < predictions && xs[predictionOrder[cursor]] < last) {
            const std::uint32_t p = predictionOrder[cursor];
            result.Set(rows[p], static_cast<float>(c.At(xs[p])), 0.0f);
            ++cursor;
        }
    }
}

RowGroups PrintTipGroups(const std::vector<std::string>& texts) {
    const std::size_t n = texts.size();
    std::vector<std::uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    // std::string compares its bytes as unsigned characters, a shorter prefix first.
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return texts[a] < texts[b]; });
    // Integer division: 250 texts ask for 2 entries per group, and fewer than 100 texts set no
    // minimum.
    const std::size_t minimum = n / 100;
    RowGroups groups;
    for (std::size_t i = 0; i < n;) {
        std::size_t j = i + 1;
        while (j < n && texts[order[j]] == texts[order[i]])
            ++j;
        if (j - i < minimum) throw KError(kPrintTipTooSmallText);
        groups.emplace_back(order.begin() + static_cast<std::ptrdiff_t>(i),
                            order.begin() + static_cast<std::ptrdiff_t>(j));
        i = j;
    }
    return groups;
}

void LowessLayer(LayerData& destination, const LayerData& ratio, const LayerData& intensity,
                 std::span<const std::uint32_t> subsetRows, float f, float minValue, int degree,
                 const RowGroups& groups) {
    // Called for the error a discarded layer raises, before a fit is computed; the returned values
    // are not used.
    destination.GetValues();
    // Layers of one session share their shape; other layers are processed where all three reach.
    const std::uint32_t rowLimit = std::min({destination.Rows(), ratio.Rows(), intensity.Rows()});
    const std::uint32_t columns = std::min({destination.Columns(), ratio.Columns(), intensity.Columns()});

    std::vector<std::uint32_t> subset(subsetRows.begin(), subsetRows.end());
    // The set operations below need sorted ranges, and the caller's rows come in no promised
    // order.
    std::sort(subset.begin(), subset.end());
    RefTable work;
    RefTable ratioColumn;
    RefTable intensityColumn;
    for (const auto& group : groups) {
        std::vector<std::uint32_t> g;
        g.reserve(group.size());
        for (std::uint32_t r : group)
            if (r < rowLimit) g.push_back(r);
        std::sort(g.begin(), g.end());
        std::vector<std::uint32_t> fit;
        std::vector<std::uint32_t> predict;
        // Splits the group in two: g = {1, 2, 5} with subset {2, 3, 5} gives fit = {2, 5} and
        // predict = {1}.
        std::set_intersection(g.begin(), g.end(), subset.begin(), subset.end(), std::back_inserter(fit));
        std::set_difference(g.begin(), g.end(), subset.begin(), subset.end(), std::back_inserter(predict));
        for (std::uint32_t c = 0; c < columns; ++c) {
            ratio.GetColumn(ratioColumn, c);
            intensity.GetColumn(intensityColumn, c);
            // Sized to the rows, so that the work vector never becomes the one-element vector that would
            // stand for every row.
            work.MakeAbsent();
            work.Resize(std::max<std::size_t>(work.Count(), rowLimit));
            LowessFit(work, ratioColumn, intensityColumn, predict, f, minValue, degree, fit);
            // Walks the whole group, not just the fitted rows, so that a row without a fit is set
            // to absent instead of keeping its old pair.
            for (std::uint32_t r : g) {
                const KElement fitted = work.At(r);
                const KElement x = ratio.At(r, c);
                KElement& out = destination.At(r, c);
                // LowessFit writes an error of 0, so the ratio's error passes through: 1.5 with
                // error 0.2 and a fit of 0.5 become 1.0 with error 0.2.
                if (x.IsPresent() && fitted.IsPresent())
                    out = KElement(
                        static_cast<float>(static_cast<double>(x.value) - fitted.value),
                        static_cast<float>(std::sqrt(static_cast<double>(fitted.error) * fitted.error +
                                                     static_cast<double>(x.error) * x.error)));
                else
                    out = KElement::Absent();
            }
        }
    }
}

} // namespace script
