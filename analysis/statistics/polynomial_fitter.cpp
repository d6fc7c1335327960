// Least-squares polynomial fit, plain and robust.
#include "analysis/statistics/polynomial_fitter.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace statistics {
namespace {

// Eliminates every off-diagonal element column by column, then divides by the diagonal; a destroys, b too.
void GaussJordanSolve(std::vector<float>& a, std::vector<float>& b, std::vector<float>& x) {
    const std::size_t n = b.size();
    for (std::size_t i = 0; i < n; ++i) {
        const float pivot = a[i * n + i];
        // Negating the pivot turns the row update into an addition: with pivot 2 and a[j][i] = 6,
        // f is -3 and 6 + (-3) * 2 = 0. A zero pivot is replaced by 1 so that nothing divides by
        // zero.
        const float divisor = pivot == 0.0f ? 1.0f : -pivot;
        for (std::size_t j = 0; j < n; ++j) {
            if (j == i || a[j * n + i] == 0.0f) continue;
            // Taken before the k loop, which overwrites a[j * n + i].
            const float f = a[j * n + i] / divisor;
            for (std::size_t k = 0; k < n; ++k)
                a[j * n + k] += f * a[i * n + k];
            b[j] += f * b[i];
        }
    }
    x.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        x[i] = a[i * n + i] == 0.0f ? 0.0f : b[i] / a[i * n + i];
}

} // namespace

void PolynomialFitter::AddPoint(float x, float y, float weight) {
    xs_.push_back(x);
    ys_.push_back(y);
    weights_.push_back(weight);
}

void PolynomialFitter::Fit(int degree) {
    if (degree < 0) throw std::invalid_argument("polynomial degree below 0");
    degree_ = degree;
    const std::size_t n = static_cast<std::size_t>(degree) + 1;
    // The sums accumulate over the points, so they must start at zero on each fit; the other
    // buffers are overwritten and only need their size.
    normal_.assign(n * n, 0.0f);
    work_.resize(n * n);
    rhs_.assign(n, 0.0f);
    workRhs_.resize(n);
    solution_.resize(n);
    // The highest power used is j + k = 2 * degree, so degree 2 needs five entries, x^0 to x^4.
    powers_.resize(2 * n - 1);
    for (std::size_t p = 0; p < xs_.size(); ++p) {
        const float x = xs_[p], y = ys_[p], w = weights_[p];
        powers_[0] = 1.0f;
        for (std::size_t k = 1; k < powers_.size(); ++k)
            powers_[k] = x * powers_[k - 1];
        for (std::size_t j = 0; j < n; ++j) {
            rhs_[j] += w * powers_[j] * y;
            for (std::size_t k = 0; k < n; ++k)
                normal_[j * n + k] += powers_[j + k] * w;
        }
    }
    Solve();
}

void PolynomialFitter::Solve() {
    // Elimination destroys its inputs, so it works on copies and the accumulated sums survive.
    work_ = normal_;
    workRhs_ = rhs_;
    GaussJordanSolve(work_, workRhs_, solution_);
    coefficients_ = solution_;
}

void PolynomialFitter::RobustFit(int degree) {
    // Discards the weights given to AddPoint.
    std::fill(weights_.begin(), weights_.end(), 1.0f);
    for (int round = 0; round < 6; ++round) {
        Fit(degree);
        double weightedSquares = 0.0, weightSum = 0.0;
        for (std::size_t p = 0; p < xs_.size(); ++p) {
            const double r = ys_[p] - Evaluate(xs_[p]);
            weightedSquares += weights_[p] * r * r;
            weightSum += weights_[p];
        }
        const double s = std::sqrt(weightedSquares / weightSum);
        // An exact fit (or no points) has nothing to reweight: further rounds would repeat this fit.
        if (!(s > 0.0) || !std::isfinite(s)) return;
        for (std::size_t p = 0; p < xs_.size(); ++p) {
            const double q = std::fabs(ys_[p] - Evaluate(xs_[p])) / s;
            // A residual equal to s gives weight 0.5, one of 3s gives 0.1. After the sixth round
            // the weights come from the last fit's residuals and are not the ones that fit used.
            weights_[p] = static_cast<float>(1.0 / (1.0 + q * q));
        }
    }
}

float PolynomialFitter::Evaluate(float x) const {
    long double sum = 0.0L;
    // Testing before the decrement lets the unsigned index stop at 0 and skips an empty list. For
    // c = {1, 2, 3} and x = 2 the sum runs 3, 8, 17.
    for (std::size_t k = coefficients_.size(); k-- > 0;)
        sum = sum * x + coefficients_[k];
    return static_cast<float>(sum);
}

} // namespace statistics
