// Symmetric eigen decomposition: Householder tridiagonalisation, implicit-shift QL, generalised problem.
#include "analysis/statistics/symmetric_eigen.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numeric>
#include <stdexcept>

#include "analysis/statistics/statistics_strings.h"
#include "foundation/arg_string.h"

namespace statistics {
namespace {

// Finds eigenvalues by reducing a symmetric matrix to tridiagonal form and then rotating the
// off-diagonal elements away. HouseholderTridiagonal has to run before TridiagonalQL, which takes
// over its d, e and Q and turns Q into the eigenvectors in the same storage. SymmetricEigen runs
// the pair on a working copy. GeneralizedSymmetricEigen first converts the pencil into an ordinary
// symmetric problem, then runs the pair, sorts, and maps the vectors back. No state outlives a
// call.
constexpr int kMaxIterations = 30;

// A row-major view that owns nothing; even a const Square hands out writable elements, and the
// storage must outlive it.
template <class T> struct Square {
    std::span<T> m;
    std::size_t n;
    T& operator()(std::size_t r, std::size_t c) const { return m[r * n + c]; }
};

} // namespace

template <class T>
void HouseholderTridiagonal(std::span<T> storage, std::size_t n, std::span<T> d, std::span<T> e) {
    assert(storage.size() >= n * n && d.size() >= n && e.size() >= n);
    const Square<T> a{storage, n};
    // Reduce rows from the last one up; row i's part left of the diagonal is annihilated by one reflection.
    for (std::size_t i = n; i-- > 1;) {
        const std::size_t l = i - 1; // last column left of the diagonal
        double h = 0.0;
        double scale = 0.0;
        if (l > 0) {
            for (std::size_t k = 0; k <= l; ++k)
                scale += std::fabs(static_cast<double>(a(i, k)));
        }
        // With one element left of the diagonal, or only zeros, no reflection is needed. h stays
        // 0, which the accumulation below reads as "no reflection for this row", and the division
        // by a zero scale is avoided.
        if (l == 0 || scale == 0.0) {
            e[i] = a(i, l);
        } else {
            for (std::size_t k = 0; k <= l; ++k) {
                // Dividing by the sum of magnitudes keeps the squares in h from overflowing or
                // vanishing. A row part (3, 4) has scale 7 and h = 25/49; g becomes -5/7 and e[i]
                // = -5, the length of the part with its sign turned.
                a(i, k) = static_cast<T>(a(i, k) / scale);
                h += static_cast<double>(a(i, k)) * a(i, k);
            }
            double f = a(i, l);
            // g takes the sign opposite to f, so f - g adds two magnitudes and loses no digits.
            // After h -= f * g, h is half the squared length of the reflection vector u now stored
            // in row i.
            double g = f >= 0.0 ? -std::sqrt(h) : std::sqrt(h);
            e[i] = static_cast<T>(scale * g);
            h -= f * g;
            a(i, l) = static_cast<T>(f - g);
            f = 0.0;
            for (std::size_t j = 0; j <= l; ++j) {
                // Column i above the diagonal is not read by the reduction, so it stores u / h for
                // the accumulation of Q.
                a(j, i) = static_cast<T>(a(i, j) / h);
                g = 0.0;
                // Only the lower triangle is current. Row j is read up to the diagonal and column
                // j below it, which together make the full product of the symmetric row j with u.
                for (std::size_t k = 0; k <= j; ++k)
                    g += static_cast<double>(a(j, k)) * a(i, k);
                for (std::size_t k = j + 1; k <= l; ++k)
                    g += static_cast<double>(a(k, j)) * a(i, k);
                e[j] = static_cast<T>(g / h);
                f += static_cast<double>(e[j]) * a(i, j);
            }
            const double hh = f / (h + h);
            for (std::size_t j = 0; j <= l; ++j) {
                f = a(i, j);
                g = e[j] - hh * f;
                e[j] = static_cast<T>(g);
                // Subtracts u qᵀ + q uᵀ from the lower triangle, with q replacing the product in
                // e. The loop stops at k = j because e[k] is already updated to q only up to
                // there.
                for (std::size_t k = 0; k <= j; ++k)
                    a(j, k) = static_cast<T>(a(j, k) - (f * e[k] + g * a(i, k)));
            }
        }
        // d[i] holds h for now, not the diagonal; the accumulation needs it as a flag and replaces
        // it afterwards.
        d[i] = static_cast<T>(h);
    }
    if (n == 0) return;
    d[0] = 0;
    e[0] = 0;
    // Accumulate the reflections into Q, row by row from the top.
    for (std::size_t i = 0; i < n; ++i) {
        // Applies reflection i to the leading i × i block of Q built so far, using u from row i
        // and u / h from column i.
        if (d[i] != 0 && i > 0) {
            for (std::size_t j = 0; j < i; ++j) {
                double g = 0.0;
                for (std::size_t k = 0; k < i; ++k)
                    g += static_cast<double>(a(i, k)) * a(k, j);
                for (std::size_t k = 0; k < i; ++k)
                    a(k, j) = static_cast<T>(a(k, j) - g * a(k, i));
            }
        }
        // The flag is used up, so d[i] can take the real diagonal element. Row and column i then
        // become those of the identity, which the next, larger block relies on.
        d[i] = a(i, i);
        a(i, i) = 1;
        for (std::size_t j = 0; j < i; ++j)
            a(j, i) = a(i, j) = 0;
    }
}

template <class T> bool TridiagonalQL(std::span<T> d, std::span<T> e, std::span<T> zStorage, std::size_t n) {
    assert(d.size() >= n && e.size() >= n && zStorage.size() >= n * n);
    if (n == 0) return true;
    const Square<T> z{zStorage, n};
    // Moves the sub-diagonal down one index, so that e[i] couples i and i + 1 and lines up with
    // d[i] in the search below.
    for (std::size_t i = 1; i < n; ++i)
        e[i - 1] = e[i];
    e[n - 1] = 0;
    for (std::size_t l = 0; l < n; ++l) {
        int iterations = 0;
        for (;;) {
            // m: first index where the sub-diagonal is negligible against its diagonal neighbours.
            std::size_t m = l;
            for (; m + 1 < n; ++m) {
                const double dd =
                    std::fabs(static_cast<double>(d[m])) + std::fabs(static_cast<double>(d[m + 1]));
                // Negligible means that adding it does not change dd in double precision, also
                // when T is float: with dd = 1, an e[m] of 1e-17 passes.
                if (std::fabs(static_cast<double>(e[m])) + dd == dd) break;
            }
            if (m == l) break;
            // Counts the sweeps for this one eigenvalue: 30 are allowed, and needing a 31st
            // returns false.
            if (iterations++ == kMaxIterations) return false;
            // The shift is the eigenvalue, nearer to d[l], of the 2 × 2 block at l. For d[l] = 1,
            // d[l+1] = 3, e[l] = 1: g = 1, r = 1.414 and the shift is 1 - 0.414 = 0.586. Giving r
            // the sign of g keeps the denominator away from zero. Afterwards g is d[m] minus the
            // shift.
            double g = (static_cast<double>(d[l + 1]) - d[l]) / (2.0 * e[l]);
            double r = std::sqrt(g * g + 1.0);
            g = d[m] - static_cast<double>(d[l]) + e[l] / (g + (g >= 0.0 ? r : -r));
            double s = 1.0, c = 1.0, p = 0.0;
            bool deflated = false;
            for (std::size_t i = m; i-- > l;) {
                const double f = s * e[i];
                const double b = c * e[i];
                r = std::sqrt(f * f + g * g);
                e[i + 1] = static_cast<T>(r);
                if (r == 0.0) {
                    // Underflow: the matrix split here; restart the search for m.
                    d[i + 1] = static_cast<T>(d[i + 1] - p);
                    e[m] = 0;
                    deflated = true;
                    break;
                }
                s = f / r;
                c = g / r;
                g = d[i + 1] - p;
                r = (d[i] - g) * s + 2.0 * c * b;
                p = s * r;
                d[i + 1] = static_cast<T>(g + p);
                g = c * r - b;
                // The same rotation goes onto columns i and i + 1 of z, which keeps them matched
                // to d. zf saves the old value that the first assignment overwrites.
                for (std::size_t k = 0; k < n; ++k) {
                    const double zf = z(k, i + 1);
                    z(k, i + 1) = static_cast<T>(s * z(k, i) + c * zf);
                    z(k, i) = static_cast<T>(c * z(k, i) - s * zf);
                }
            }
            // After a split, p and g belong to an unfinished sweep, so the closing updates below
            // must be skipped.
            if (deflated) continue;
            d[l] = static_cast<T>(d[l] - p);
            e[l] = static_cast<T>(g);
            // The first rotation of the sweep wrote its r into e[m]; clearing it restores the
            // split at m.
            e[m] = 0;
        }
    }
    return true;
}

template <class T>
bool SymmetricEigen(std::span<const T> matrix, std::size_t n, std::span<T> values, std::span<T> vectors) {
    assert(matrix.size() >= n * n && values.size() >= n && vectors.size() >= n * n);
    std::vector<T> work(n * n);
    for (std::size_t r = 0; r < n; ++r)
        for (std::size_t c = 0; c <= r; ++c) {
            const T v = matrix[r * n + c];
            // Only the lower triangle is checked, as only it is used. Both outputs are written
            // after the last possible failure.
            if (!std::isfinite(static_cast<double>(v))) return false;
            work[r * n + c] = work[c * n + r] = v;
        }
    std::vector<T> d(n), e(n);
    HouseholderTridiagonal<T>(work, n, d, e);
    if (!TridiagonalQL<T>(d, e, work, n)) return false;
    std::copy(d.begin(), d.end(), values.begin());
    std::copy(work.begin(), work.end(), vectors.begin());
    return true;
}

// B is read from its upper triangle and diagonal, A from both triangles, so A must be stored in
// full. Both outputs are assigned only after the last check that throws.
void GeneralizedSymmetricEigen(std::size_t n, std::span<const double> a, std::span<const double> b,
                               std::vector<double>& values, std::vector<double>& vectors) {
    assert(a.size() >= n * n && b.size() >= n * n);
    // Cholesky factor B = L Lᵀ, L in the lower triangle of l, its diagonal in p.
    std::vector<double> l(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n * n));
    std::vector<double> p(n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i; j < n; ++j) {
            double sum = l[i * n + j];
            for (std::size_t k = 0; k < i; ++k)
                sum -= l[i * n + k] * l[j * n + k];
            if (i == j) {
                // Also false for NaN, so a matrix with a NaN is refused here.
                if (!(sum > 0.0)) throw std::runtime_error(LoadResString(kStrInvalidCovariance));
                p[i] = std::sqrt(sum);
            } else {
                // L goes below the diagonal while the sums start from B above it, so neither
                // overwrites the other. For B = (4 2; 2 5): p[0] = 2, the element below is 1, and
                // p[1] = √(5 - 1) = 2.
                l[j * n + i] = sum / p[i];
            }
        }
    // Lower triangle of l becomes L⁻¹.
    for (std::size_t i = 0; i < n; ++i) {
        l[i * n + i] = 1.0 / p[i];
        // Inverts column i in place: columns right of i still hold L, and rows above j in column i
        // already hold the inverse. In the example above, the element below the diagonal becomes
        // -(1 · 0.5) / 2 = -0.25.
        for (std::size_t j = i + 1; j < n; ++j) {
            double sum = 0.0;
            for (std::size_t k = i; k < j; ++k)
                sum -= l[j * n + k] * l[k * n + i];
            l[j * n + i] = sum / p[j];
        }
    }
    const auto inv = [&](std::size_t r, std::size_t c) { return l[r * n + c]; }; // L⁻¹, for c <= r
    // C = L⁻¹ A L⁻ᵀ, symmetric with the eigenvalues of the pencil.
    std::vector<double> t(n * n), c(n * n);
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t m = 0; m < n; ++m) {
            double sum = 0.0;
            // The sum must stop at m: above its diagonal l still holds elements of B, not the
            // zeros of L⁻¹.
            for (std::size_t u = 0; u <= m; ++u)
                sum += a[i * n + u] * inv(m, u);
            t[i * n + m] = sum;
        }
    for (std::size_t m = 0; m < n; ++m)
        for (std::size_t col = 0; col < n; ++col) {
            double sum = 0.0;
            for (std::size_t u = 0; u <= m; ++u)
                sum += inv(m, u) * t[u * n + col];
            c[m * n + col] = sum;
        }
    // NaN or overflow coming from A ends here, before the iteration, with the non-convergence
    // text.
    for (const double v : c)
        if (!std::isfinite(v)) throw std::runtime_error(LoadResString(kStrEigenNoConvergence));
    std::vector<double> d(n), e(n);
    HouseholderTridiagonal<double>(c, n, d, e);
    if (!TridiagonalQL<double>(d, e, c, n)) throw std::runtime_error(LoadResString(kStrEigenNoConvergence));
    // Decreasing order; a stable sort keeps equal values in the order the QL step left them.
    std::vector<std::size_t> order(n);
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Sorts indices, not values, so each vector's column can still be found: d = {2, 5, 5} gives
    // the order {1, 2, 0}.
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return d[x] > d[y]; });
    values.resize(n);
    vectors.assign(n * n, 0.0);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t col = order[k];
        values[k] = d[col];
        // Back to the original coordinates: w = L⁻ᵀ v, so A w = λ B w.
        for (std::size_t i = 0; i < n; ++i) {
            double sum = 0.0;
            // L⁻ᵀ is upper triangular, so the sum starts at i. Vectors are columns in c but rows
            // in the result.
            for (std::size_t j = i; j < n; ++j)
                sum += inv(j, i) * c[j * n + col];
            vectors[k * n + i] = sum;
        }
    }
}

// The template bodies are in this source file, so another element type needs its own instantiation
// here to link.
template void HouseholderTridiagonal<float>(std::span<float>, std::size_t, std::span<float>,
                                            std::span<float>);
template void HouseholderTridiagonal<double>(std::span<double>, std::size_t, std::span<double>,
                                             std::span<double>);
template bool TridiagonalQL<float>(std::span<float>, std::span<float>, std::span<float>, std::size_t);
template bool TridiagonalQL<double>(std::span<double>, std::span<double>, std::span<double>, std::size_t);
template bool SymmetricEigen<float>(std::span<const float>, std::size_t, std::span<float>, std::span<float>);
template bool SymmetricEigen<double>(std::span<const double>, std::size_t, std::span<double>,
                                     std::span<double>);

} // namespace statistics
