// Principal components and discriminant analysis of a pairing's layer.
//
// Principal components: the layer's measurements are transformed (presence or quantity, entry and character
// centring and scaling, in that order, each step seeing the ones before), then the cross-product matrix is
// built in the smaller of the two spaces (characters x characters when the entries outnumber the
// characters, entries x entries otherwise) and decomposed by Householder reduction and the QL iteration.
// Loadings are the unit eigenvectors of the characters' cross products (times the square root of the
// eigenvalue for standardised components), scores the entries' projections on them, with measurement
// arithmetic (absent operands give absent results, errors propagate).
//
// Discriminant analysis (Fisher): the covariance form solves B w = lambda W w for the between- and
// within-group scatter and reports Wilks' lambda and Rao's F approximation per component; the variance
// form scales every character by its pooled within-group deviation and takes the principal components of
// the size-weighted group means. The covariance form's directions are the eigenvectors of the pencil,
// that is L^-T v in the data's own space, not the eigenvectors v of L^-1 B L^-T.
//
// Cross products and projections run on several threads; each output is summed by one thread in a fixed
// order, so the result does not depend on the thread count. The scores of eight components at a time go
// through 256-bit vectors where the processor has them, with the plain loop's operations lane by lane (no
// fused multiply-adds), so they do not depend on the processor either. Infinite or NaN cells and an eigen
// iteration that does not converge fail with an error and leave the part invalid.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <numeric>
#include <type_traits>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "analysis/classification/classifier_threads.h"
#include "analysis/clustering/parallel.h"
#include "analysis/multivariate/pca.h"
#include "analysis/statistics/distribution_functions.h"
#include "analysis/statistics/symmetric_eigen.h"
#include "foundation/arg_string.h"
#include "script/core/error.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/subset_layer.h"

using session::Group;
using session::Groups;
using session::LayerData;
using session::SubsetLayer;

namespace {

constexpr std::uint32_t kInsufficientText = 157;
constexpr std::uint32_t kOverlapText = 158;
constexpr std::uint32_t kCovarianceText = 196;

std::atomic<int> gThreads{0};

// The pool's threads stay between calls and wake in some microseconds: a range of a small analysis (a few
// dozen entries) is worth a thread from some tens of thousands of multiply-adds on.
constexpr std::size_t kWorkPerThread = std::size_t(1) << 15;

// Runs f over [0, count) in ranges on the threads, for items of about `work` multiply-adds each.
template <class F> void Parallel(std::size_t count, std::size_t work, F&& f) {
    const int setting = gThreads.load(std::memory_order_relaxed);
    const auto threads = static_cast<std::size_t>(setting > 0 ? setting : clustering::DefaultThreadCount());
    const std::size_t minimum = std::max<std::size_t>(1, kWorkPerThread / std::max<std::size_t>(work, 1));
    const std::size_t parts = std::min(threads, count / minimum);
    if (parts <= 1) {
        f(std::size_t(0), count);
        return;
    }
    classification::OnThreads(parts, [&](std::size_t p) { f(count * p / parts, count * (p + 1) / parts); });
}

inline bool IsFinite(const KElement& x) {
    return std::isfinite(x.value) && std::isfinite(x.error);
}

// Whether CentreAndScale by these leaves every finite measurement as it is.
inline bool LeavesAsIs(const KElement& mean, const KElement& deviation) {
    return mean.value == 0.0f && !std::signbit(mean.value) && mean.error == 0.0f && deviation.value == 1.0f &&
           deviation.error == 0.0f;
}

// x - mean, then divided by the deviation, with the measurement arithmetic. A step by (0, 0) or by (1, 0)
// leaves a present finite measurement exactly as it is (its error comes back as the root of its square, or
// times 1), so it is passed over: with the default settings three of the four steps are such.
inline KElement CentreAndScale(KElement x, const KElement& mean, const KElement& deviation) {
    const bool finite = IsFinite(x);
    if (!finite || mean.value != 0.0f || std::signbit(mean.value) || mean.error != 0.0f) x = x.Subtract(mean);
    if (!finite || deviation.value != 1.0f || deviation.error != 0.0f) x = x.Divide(deviation);
    return x;
}

// Sum of a[i] * b[i] in double, with four partial sums in a fixed order.
template <class A, class B> double Dot(const A* a, const B* b, std::size_t n) {
    double s0 = 0, s1 = 0, s2 = 0, s3 = 0;
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        s0 += double(a[i]) * b[i];
        s1 += double(a[i + 1]) * b[i + 1];
        s2 += double(a[i + 2]) * b[i + 2];
        s3 += double(a[i + 3]) * b[i + 3];
    }
    for (; i < n; ++i)
        s0 += double(a[i]) * b[i];
    return (s0 + s1) + (s2 + s3);
}

// A measurement accumulation: the value sums, the error grows as the root of the summed squares, and an
// absent operand makes the sum absent for good.
struct Accumulator {
    double value = 0.0;
    double squares = 0.0;
    bool absent = false;
    void Add(const KElement& x) {
        if (absent) return;
        if (!x.IsPresent()) {
            absent = true;
            return;
        }
        value += x.value;
        squares += double(x.error) * x.error;
    }
    KElement Sum() const {
        return absent ? KElement(static_cast<float>(value), -1.0f)
                      : KElement(static_cast<float>(value), static_cast<float>(std::sqrt(squares)));
    }
    // (sum / n, |error / n|), absent when the sum is.
    KElement Mean(int n) const {
        if (absent) return KElement(0.0f, -1.0f);
        const double d = std::max(n, 1);
        return KElement(static_cast<float>(value / d), static_cast<float>(std::fabs(std::sqrt(squares) / d)));
    }
};

// Indices of the eigenvalues by decreasing value; equal values keep their positions' order.
std::vector<std::size_t> DecreasingOrder(const std::vector<double>& values) {
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), std::size_t(0));
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return values[a] > values[b]; });
    return order;
}

#if defined(__x86_64__)
// Eight components' scores of one entry at once, four to a vector: the same products and sums, lane by lane,
// as the plain loop makes them (no fused operations), so the scores do not depend on the processor. lv and
// le hold the loadings by character, K to a character; out gets components k0 .. k0 + 7.
template <bool WithLoadings, bool WithValues>
__attribute__((target("avx2"), always_inline)) inline void
AddEight(const float* lv, const float* le, double x, double e, __m256d* s, __m256d* q) {
    const __m256d magnitude = _mm256_castsi256_pd(_mm256_set1_epi64x(0x7FFFFFFFFFFFFFFFll));
    const __m256d xs = _mm256_set1_pd(x), es = _mm256_set1_pd(e);
    for (int h = 0; h < 2; ++h) {
        const __m256d v = _mm256_cvtps_pd(_mm_loadu_ps(lv + 4 * h));
        s[h] = _mm256_add_pd(s[h], _mm256_mul_pd(xs, v));
        if constexpr (WithLoadings || WithValues) {
            __m256d p = _mm256_setzero_pd();
            if constexpr (WithLoadings)
                p = _mm256_and_pd(_mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(le + 4 * h)), xs), magnitude);
            if constexpr (WithValues) p = _mm256_add_pd(p, _mm256_and_pd(_mm256_mul_pd(es, v), magnitude));
            q[h] = _mm256_add_pd(q[h], _mm256_mul_pd(p, p));
        }
    }
}

template <bool WithLoadings, bool WithValues>
__attribute__((target("avx2"))) void EightScores(const float* xv, const float* xe, const float* lv,
                                                 const float* le, std::size_t C, std::size_t K,
                                                 std::size_t k0, KElement* out) {
    __m256d s0[2] = {_mm256_setzero_pd(), _mm256_setzero_pd()}, s1[2] = {s0[0], s0[0]};
    __m256d q0[2] = {s0[0], s0[0]}, q1[2] = {s0[0], s0[0]};
    std::size_t c = 0;
    for (; c + 2 <= C; c += 2) {
        AddEight<WithLoadings, WithValues>(lv + c * K + k0, le + c * K + k0, xv[c], xe[c], s0, q0);
        AddEight<WithLoadings, WithValues>(lv + (c + 1) * K + k0, le + (c + 1) * K + k0, xv[c + 1], xe[c + 1],
                                           s1, q1);
    }
    if (c < C) AddEight<WithLoadings, WithValues>(lv + c * K + k0, le + c * K + k0, xv[c], xe[c], s0, q0);
    alignas(32) double s[8], q[8];
    for (int h = 0; h < 2; ++h) {
        _mm256_store_pd(s + 4 * h, _mm256_add_pd(s0[h], s1[h]));
        _mm256_store_pd(q + 4 * h, _mm256_add_pd(q0[h], q1[h]));
    }
    for (int j = 0; j < 8; ++j)
        out[j] = KElement(static_cast<float>(s[j]), static_cast<float>(std::sqrt(q[j])));
}

bool EightScoresAvailable() {
    static const bool available = __builtin_cpu_supports("avx2");
    return available;
}

// Eight of Dot's sums at once, four to a vector: sum over i of x[i] * t[i * stride + k0 + j] for j < 8, with
// Dot's four partial sums and its order lane by lane.
__attribute__((target("avx2"))) void EightDots(const float* x, const double* t, std::size_t n,
                                               std::size_t stride, std::size_t k0, double* out) {
    __m256d s[4][2];
    for (auto& lane : s)
        lane[0] = lane[1] = _mm256_setzero_pd();
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (std::size_t r = 0; r < 4; ++r) {
            const __m256d xs = _mm256_set1_pd(double(x[i + r]));
            const double* row = t + (i + r) * stride + k0;
            s[r][0] = _mm256_add_pd(s[r][0], _mm256_mul_pd(xs, _mm256_loadu_pd(row)));
            s[r][1] = _mm256_add_pd(s[r][1], _mm256_mul_pd(xs, _mm256_loadu_pd(row + 4)));
        }
    for (; i < n; ++i) {
        const __m256d xs = _mm256_set1_pd(double(x[i]));
        const double* row = t + i * stride + k0;
        s[0][0] = _mm256_add_pd(s[0][0], _mm256_mul_pd(xs, _mm256_loadu_pd(row)));
        s[0][1] = _mm256_add_pd(s[0][1], _mm256_mul_pd(xs, _mm256_loadu_pd(row + 4)));
    }
    for (int h = 0; h < 2; ++h)
        _mm256_storeu_pd(out + 4 * h,
                         _mm256_add_pd(_mm256_add_pd(s[0][h], s[1][h]), _mm256_add_pd(s[2][h], s[3][h])));
}
#endif

} // namespace

void Pca::SetThreadCount(int threads) {
    gThreads.store(threads, std::memory_order_relaxed);
}

void Pca::ThrowInsufficient(const char* what) const {
    const SubsetLayer* owner = Owner();
    throw KError(ArgString(LoadResString(kInsufficientText))
                     .Arg(owner ? owner->SubsetName() : std::string())
                     .Arg(owner ? owner->LayerName() : std::string())
                     .Arg(what)
                     .Text());
}

void Pca::CheckDiscriminantGroups(const Groups* groups) const {
    if (!groups || groups->GetCount() == 0) ThrowInsufficient("groups");
    if (groups->overlap) {
        const SubsetLayer* owner = Owner();
        throw KError(ArgString(LoadResString(kOverlapText))
                         .Arg(owner ? owner->SubsetName() : std::string())
                         .Arg(owner ? owner->LayerName() : std::string())
                         .Text());
    }
}

KElement Pca::Cell(std::size_t i, std::size_t c) const {
    const LayerData& layer = *Owner()->Layer();
    return Rows() ? layer.At(entryIndices[i], charIndices[c]) : layer.At(charIndices[c], entryIndices[i]);
}

KElement Pca::TransformedValue(std::size_t i, std::size_t c) const {
    const KElement cell = Cell(i, c);
    if (!cell.IsPresent()) return KElement(0.0f, 0.0f);
    const KElement x = settings.quantities ? cell : KElement(cell.value > 0.0f ? 1.0f : 0.0f, 0.0f);
    return CentreAndScale(CentreAndScale(x, entryMeans[i], entryDeviations[i]), charMeans[c],
                          charDeviations[c]);
}

void Pca::Calculate(const ProgressLink& progress) {
    RunCalculation(
        progress, true,
        [&] {
            // Computed apart, so that the result in place stays whole for the windows until the new one is
            // complete.
            Pca computed(Rows(), Owner());
            {
                auto lock = ReadLock();
                computed.settings = settings;
                computed.SetGroups(groups_, groupVariable_);
                computed.groupName_ = groupName_;
            }
            bool complete = false;
            try {
                complete = computed.ComputeApart(progress);
            } catch (...) {
                Reset();
                throw;
            }
            if (complete)
                Publish(std::move(computed));
            else
                Reset();
            return complete;
        },
        WhenBusy::Wait);
}

bool Pca::ComputeApart(const ProgressLink& progress) {
    const SubsetLayer* owner = Owner();
    const LayerData* layer = owner ? owner->Layer() : nullptr;
    if (!layer || layer->IsDiscarded()) script::ThrowUndefinedReference();
    const auto entries = GetEntryIndices();
    const auto chars = GetOtherIndices();
    if (chars.size() < 3) ThrowInsufficient("characters");
    if (entries.empty()) ThrowInsufficient("entries");
    if (settings.discriminant) CheckDiscriminantGroups(GetGroups());
    progress_ = progress;
    if (progress_.IsAttached()) progress_.SetStatusText("Calculating Principal Components Analysis.");
    entryIndices.assign(entries.begin(), entries.end());
    charIndices.assign(chars.begin(), chars.end());
    const std::uint32_t entryAxis = Rows() ? layer->Rows() : layer->Columns();
    const std::uint32_t charAxis = Rows() ? layer->Columns() : layer->Rows();
    for (std::uint32_t e : entryIndices)
        if (e >= entryAxis) script::ThrowUndefinedReference();
    for (std::uint32_t c : charIndices)
        if (c >= charAxis) script::ThrowUndefinedReference();
    N = static_cast<std::uint32_t>(entryIndices.size());
    C = static_cast<std::uint32_t>(charIndices.size());
    settings.entriesOutnumber = N > C;
    K = std::min({N, C, kMaxComponents});
    Compute();
    for (std::size_t k = 0; k < K; ++k) {
        components[k].Relative = components[k].EigenValue / EigenvalueSum * 100.0;
        components[k].Cumulative = components[k].Relative + (k ? components[k - 1].Cumulative : 0.0);
    }
    if (!progress_.KeepGoing()) return false;
    valid_ = true;
    ComputeRanges();
    return progress_.KeepGoing();
}

void Pca::Compute() {
    if (settings.discriminant)
        DiscriminantAnalysis();
    else if (N > C)
        SolveCharacterSpace();
    else
        SolveEntrySpace();
}

void Pca::PrepareData() {
    entryScores.Resize(N, K);
    charLoadings.Resize(C, K);
    components.assign(K, PcaComponent{});
    entryMeans.assign(N, KElement(0.0f, 0.0f));
    entryDeviations.assign(N, KElement(1.0f, 0.0f));
    charMeans.assign(C, KElement(0.0f, 0.0f));
    charDeviations.assign(C, KElement(1.0f, 0.0f));

    // The cells, read once into the working matrix by entry; it receives their transformed values last.
    working_.Resize(N, C);
    const LayerData& layer = *Owner()->Layer();
    Parallel(N, C, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i) {
            KElement* to = working_[i];
            if (Rows()) {
                const KElement* row = &layer.At(entryIndices[i], 0);
                for (std::size_t c = 0; c < C; ++c)
                    to[c] = row[charIndices[c]];
            } else {
                for (std::size_t c = 0; c < C; ++c)
                    to[c] = layer.At(charIndices[c], entryIndices[i]);
            }
        }
    });
    // By entry and by character, whether both steps of its transformation leave a finite measurement as it
    // is (most do): those are passed over. Refreshed whenever the means or deviations change.
    std::vector<char> entryAsIs(N), charAsIs(C);
    const auto refreshSteps = [&] {
        for (std::size_t i = 0; i < N; ++i)
            entryAsIs[i] = LeavesAsIs(entryMeans[i], entryDeviations[i]);
        for (std::size_t c = 0; c < C; ++c)
            charAsIs[c] = LeavesAsIs(charMeans[c], charDeviations[c]);
    };
    refreshSteps();
    const bool quantities = settings.quantities;
    // The transformed value of a cell as read.
    const auto transformed = [&](std::size_t i, std::size_t c) {
        const KElement cell = working_[i][c];
        if (!cell.IsPresent()) return KElement(0.0f, 0.0f);
        KElement x = quantities ? cell : KElement(cell.value > 0.0f ? 1.0f : 0.0f, 0.0f);
        if (!entryAsIs[i] || !IsFinite(x)) x = CentreAndScale(x, entryMeans[i], entryDeviations[i]);
        if (!charAsIs[c] || !IsFinite(x)) x = CentreAndScale(x, charMeans[c], charDeviations[c]);
        return x;
    };

    // Outside input: a cell that is present must be a finite number.
    std::atomic<std::size_t> bad{static_cast<std::size_t>(-1)};
    Parallel(N, C, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i)
            for (std::size_t c = 0; c < C; ++c) {
                const KElement x = working_[i][c];
                if (x.IsPresent() && (!std::isfinite(x.value) || !std::isfinite(x.error))) {
                    std::size_t want = i * C + c, seen = bad.load();
                    while (want < seen && !bad.compare_exchange_weak(seen, want)) {
                    }
                }
            }
    });
    if (bad.load() != static_cast<std::size_t>(-1)) {
        const std::size_t i = bad.load() / C, c = bad.load() % C;
        const std::uint32_t row = Rows() ? entryIndices[i] : charIndices[c];
        const std::uint32_t column = Rows() ? charIndices[c] : entryIndices[i];
        const SubsetLayer* owner = Owner();
        throw KError("PCA (" + owner->SubsetName() + ", " + owner->LayerName() + ") : the value at row " +
                     std::to_string(row + 1) + ", column " + std::to_string(column + 1) +
                     " is not a finite number.");
    }

    const auto meanOver = [&](bool perEntry, bool squares, std::vector<KElement>& out, bool root) {
        refreshSteps();
        const std::size_t outer = perEntry ? N : C, inner = perEntry ? C : N;
        const auto mean = [&](const Accumulator& acc, int n) {
            KElement m = acc.Mean(n);
            if (root) {
                m = m.Power(0.5f);
                if (!(m.value > 0.0f) || !m.IsPresent()) m = KElement(1.0f, 0.0f);
            }
            return m;
        };
        Parallel(outer, inner, [&](std::size_t b, std::size_t e) {
            if (perEntry) {
                for (std::size_t i = b; i < e; ++i) {
                    Accumulator acc;
                    int n = 0;
                    for (std::size_t c = 0; c < C; ++c) {
                        if (!working_[i][c].IsPresent()) continue;
                        const KElement t = transformed(i, c);
                        acc.Add(squares ? t.Multiply(t) : t);
                        ++n;
                    }
                    out[i] = mean(acc, n);
                }
                return;
            }
            // A character's cells lie a row apart: the rows are read in order, each adding to every
            // character of the range, entry after entry as a character's own sum would.
            std::vector<Accumulator> acc(e - b);
            std::vector<int> n(e - b, 0);
            for (std::size_t i = 0; i < N; ++i)
                for (std::size_t c = b; c < e; ++c) {
                    if (!working_[i][c].IsPresent()) continue;
                    const KElement t = transformed(i, c);
                    acc[c - b].Add(squares ? t.Multiply(t) : t);
                    ++n[c - b];
                }
            for (std::size_t c = b; c < e; ++c)
                out[c] = mean(acc[c - b], n[c - b]);
        });
    };
    std::vector<KElement> scratch;
    if (settings.entryMean) {
        scratch.assign(N, KElement());
        meanOver(true, false, scratch, false);
        entryMeans = scratch;
    }
    if (settings.entryStdDev && progress_.KeepGoing()) {
        scratch.assign(N, KElement());
        meanOver(true, true, scratch, true);
        entryDeviations = scratch;
    }
    if (settings.charMean && progress_.KeepGoing()) {
        scratch.assign(C, KElement());
        meanOver(false, false, scratch, false);
        charMeans = scratch;
    }
    if (settings.charStdDev && progress_.KeepGoing()) {
        scratch.assign(C, KElement());
        meanOver(false, true, scratch, true);
        charDeviations = scratch;
    }
    refreshSteps();
    Parallel(N, C, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i)
            for (std::size_t c = 0; c < C; ++c)
                working_[i][c] = transformed(i, c);
    });
}

// Scores S(i, k) = sum over the characters of X(i, c) * L(c, k), with measurement arithmetic.
void Pca::ScoresFromLoadings() {
#if defined(__x86_64__)
    // Components from `tail` on go one by one or in fours, by component; the others eight at a time in
    // vectors, by character.
    const bool wide = EightScoresAvailable() && K >= 8;
#else
    const bool wide = false;
#endif
    const std::size_t tail = wide ? K / 8 * 8 : 0;
    std::vector<float> lv((K - tail) * C), le((K - tail) * C), lvc, lec;
    if (wide) {
        lvc.resize(tail * C);
        lec.resize(tail * C);
    }
    std::vector<char> componentAbsent(K, 0);
    bool loadingErrors = false;
    for (std::size_t c = 0; c < C; ++c)
        for (std::size_t k = 0; k < K; ++k) {
            const KElement l = charLoadings[c][k];
            if (k < tail) {
                lvc[c * tail + k] = l.value;
                lec[c * tail + k] = l.error;
            } else {
                lv[(k - tail) * C + c] = l.value;
                le[(k - tail) * C + c] = l.error;
            }
            if (!l.IsPresent()) componentAbsent[k] = 1;
            loadingErrors = loadingErrors || l.error != 0.0f;
        }
    // The error of a product is |e_l x| + |e_x l|: a term whose error is 0 adds exactly 0 for a finite
    // factor, and the loadings' errors are 0 unless the loadings were made from measured values. J
    // components at a time share the reads of the row; each sum keeps its own order.
    const auto scores = [&](const float* xv, const float* xe, std::size_t k0, KElement* out, auto width,
                            auto errorsOfLoadings, auto errorsOfValues) {
        constexpr std::size_t J = decltype(width)::value;
        constexpr bool withLoadings = decltype(errorsOfLoadings)::value;
        constexpr bool withValues = decltype(errorsOfValues)::value;
        const float* v[J];
        const float* ev[J];
        for (std::size_t j = 0; j < J; ++j) {
            v[j] = &lv[(k0 + j - tail) * C];
            ev[j] = &le[(k0 + j - tail) * C];
        }
        const auto term = [&](std::size_t j, std::size_t c) {
            double p = 0.0;
            if constexpr (withLoadings) p = std::fabs(double(ev[j][c]) * xv[c]);
            if constexpr (withValues) p += std::fabs(double(xe[c]) * v[j][c]);
            return p * p;
        };
        double s0[J] = {}, s1[J] = {}, q0[J] = {}, q1[J] = {};
        std::size_t c = 0;
        for (; c + 2 <= C; c += 2)
            for (std::size_t j = 0; j < J; ++j) {
                s0[j] += double(xv[c]) * v[j][c];
                s1[j] += double(xv[c + 1]) * v[j][c + 1];
                if constexpr (withLoadings || withValues) {
                    q0[j] += term(j, c);
                    q1[j] += term(j, c + 1);
                }
            }
        for (; c < C; ++c)
            for (std::size_t j = 0; j < J; ++j) {
                s0[j] += double(xv[c]) * v[j][c];
                if constexpr (withLoadings || withValues) q0[j] += term(j, c);
            }
        for (std::size_t j = 0; j < J; ++j)
            out[j] =
                KElement(static_cast<float>(s0[j] + s1[j]), static_cast<float>(std::sqrt(q0[j] + q1[j])));
    };
    using Yes = std::true_type;
    using No = std::false_type;
    const auto block = [&](const float* xv, const float* xe, std::size_t k0, KElement* out, auto width,
                           bool finite, bool rowErrors) {
        if (!finite || (loadingErrors && rowErrors))
            scores(xv, xe, k0, out, width, Yes{}, Yes{});
        else if (loadingErrors)
            scores(xv, xe, k0, out, width, Yes{}, No{});
        else if (rowErrors)
            scores(xv, xe, k0, out, width, No{}, Yes{});
        else
            scores(xv, xe, k0, out, width, No{}, No{});
    };
    constexpr std::size_t kBlock = 4;
    Parallel(N, std::size_t(K) * C, [&](std::size_t b, std::size_t e) {
        std::vector<float> xv(C), xe(C);
        KElement out[kBlock];
        for (std::size_t i = b; i < e && progress_.KeepGoing(); ++i) {
            bool rowAbsent = false, rowErrors = false, finite = true;
            for (std::size_t c = 0; c < C; ++c) {
                xv[c] = working_[i][c].value;
                xe[c] = working_[i][c].error;
                rowAbsent = rowAbsent || !working_[i][c].IsPresent();
                rowErrors = rowErrors || xe[c] != 0.0f;
                finite = finite && std::isfinite(xv[c]) && std::isfinite(xe[c]);
            }
            std::size_t k = 0;
#if defined(__x86_64__)
            for (; k < tail && !rowAbsent; k += 8) {
                KElement eight[8];
                if (!finite || (loadingErrors && rowErrors))
                    EightScores<true, true>(xv.data(), xe.data(), lvc.data(), lec.data(), C, tail, k, eight);
                else if (loadingErrors)
                    EightScores<true, false>(xv.data(), xe.data(), lvc.data(), lec.data(), C, tail, k, eight);
                else if (rowErrors)
                    EightScores<false, true>(xv.data(), xe.data(), lvc.data(), lec.data(), C, tail, k, eight);
                else
                    EightScores<false, false>(xv.data(), xe.data(), lvc.data(), lec.data(), C, tail, k,
                                              eight);
                for (std::size_t j = 0; j < 8; ++j)
                    entryScores[i][k + j] = componentAbsent[k + j] ? KElement::Absent() : eight[j];
            }
#endif
            for (; k + kBlock <= K && !rowAbsent; k += kBlock) {
                block(xv.data(), xe.data(), k, out, std::integral_constant<std::size_t, kBlock>{}, finite,
                      rowErrors);
                for (std::size_t j = 0; j < kBlock; ++j)
                    entryScores[i][k + j] = componentAbsent[k + j] ? KElement::Absent() : out[j];
            }
            for (; k < K; ++k) {
                if (rowAbsent || componentAbsent[k]) {
                    entryScores[i][k] = KElement::Absent();
                    continue;
                }
                block(xv.data(), xe.data(), k, out, std::integral_constant<std::size_t, 1>{}, finite,
                      rowErrors);
                entryScores[i][k] = out[0];
            }
        }
    });
}

// Every loading column k becomes L / |L| * scale[k]; a column of norm 0 becomes absent. The columns' sums
// of squares in one pass over the rows, each in row order.
void Pca::NormaliseLoadings(const std::vector<double>& scale) {
    std::vector<double> squares(K, 0.0);
    for (std::size_t c = 0; c < C; ++c) {
        const KElement* row = charLoadings[c];
        for (std::size_t k = 0; k < K; ++k)
            squares[k] += double(row[k].value) * row[k].value;
    }
    std::vector<double> norm(K);
    for (std::size_t k = 0; k < K; ++k)
        norm[k] = std::sqrt(squares[k]);
    for (std::size_t c = 0; c < C; ++c) {
        KElement* row = charLoadings[c];
        for (std::size_t k = 0; k < K; ++k) {
            KElement& l = row[k];
            if (!(norm[k] > 0.0) || !l.IsPresent()) {
                l = KElement::Absent();
                continue;
            }
            l = KElement(static_cast<float>(l.value / norm[k] * scale[k]),
                         static_cast<float>(std::fabs(l.error / norm[k] * scale[k])));
        }
    }
}

namespace {

// The eigen decomposition of the symmetric m x m matrix a (row-major, double); values and column vectors.
void Decompose(std::vector<double>& a, std::size_t m, std::vector<double>& values, const std::string& where) {
    std::vector<double> e(m);
    values.assign(m, 0.0);
    statistics::HouseholderTridiagonal<double>(a, m, values, e);
    if (!statistics::TridiagonalQL<double>(values, e, a, m))
        throw KError(where + " : the eigen decomposition did not converge.");
}

} // namespace

void Pca::SolveCharacterSpace() {
    PrepareData();
    if (!progress_.KeepGoing()) return;
    // X transposed: character rows of entry values, so every cross product is a contiguous dot product.
    std::vector<float> xt(std::size_t(C) * N);
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t c = 0; c < C; ++c)
            xt[c * N + i] = working_[i][c].value;
    std::vector<double> a(std::size_t(C) * C);
    const std::size_t pairs = std::size_t(C) * (C + 1) / 2;
    Parallel(pairs, N, [&](std::size_t b, std::size_t e) {
        // Pair p = r (r + 1) / 2 + s with s <= r.
        std::size_t r = static_cast<std::size_t>((std::sqrt(8.0 * double(b) + 1.0) - 1.0) / 2.0);
        while (r * (r + 1) / 2 > b)
            --r;
        while ((r + 1) * (r + 2) / 2 <= b)
            ++r;
        std::size_t s = b - r * (r + 1) / 2;
        for (std::size_t p = b; p < e; ++p) {
            const double v = Dot(&xt[r * N], &xt[s * N], N);
            a[r * C + s] = v;
            a[s * C + r] = v;
            if (++s > r) {
                ++r;
                s = 0;
                if (!progress_.KeepGoing()) return;
            }
        }
    });
    if (!progress_.KeepGoing()) return;
    double trace = 0.0;
    for (std::size_t c = 0; c < C; ++c)
        trace += a[c * C + c];
    EigenvalueSum = trace > 0.0 ? trace : 1.0;
    std::vector<double> values;
    Decompose(a, C, values, "PCA (" + Owner()->SubsetName() + ", " + Owner()->LayerName() + ")");
    if (!progress_.KeepGoing()) return;
    const std::vector<std::size_t> order = DecreasingOrder(values);
    for (std::size_t k = 0; k < K; ++k) {
        const double lambda = values[order[k]];
        components[k].EigenValue = lambda;
        const double s = settings.stdComponents && lambda > 0.0 ? std::sqrt(lambda) : 1.0;
        for (std::size_t c = 0; c < C; ++c)
            charLoadings[c][k] = KElement(static_cast<float>(a[c * C + order[k]] * s), 0.0f);
    }
    ScoresFromLoadings();
}

void Pca::SolveEntrySpace() {
    PrepareData();
    if (!progress_.KeepGoing()) return;
    std::vector<float> x(std::size_t(N) * C);
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t c = 0; c < C; ++c)
            x[i * C + c] = working_[i][c].value;
    std::vector<double> g(std::size_t(N) * N);
    Parallel(N, std::size_t(N) * C / 2, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e && progress_.KeepGoing(); ++i)
            for (std::size_t j = 0; j <= i; ++j)
                g[i * N + j] = Dot(&x[i * C], &x[j * C], C);
    });
    if (!progress_.KeepGoing()) return;
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t j = 0; j < i; ++j)
            g[j * N + i] = g[i * N + j];
    double trace = 0.0;
    for (std::size_t i = 0; i < N; ++i)
        trace += g[i * N + i];
    EigenvalueSum = trace > 0.0 ? trace : 1.0;
    std::vector<double> values;
    Decompose(g, N, values, "PCA (" + Owner()->SubsetName() + ", " + Owner()->LayerName() + ")");
    if (!progress_.KeepGoing()) return;
    const std::vector<std::size_t> order = DecreasingOrder(values);
    // Component rows of entry scores, then loadings L(c, k) = sum over the entries of X(i, c) S(i, k).
    std::vector<double> st(std::size_t(K) * N);
    std::vector<double> scale(K);
    for (std::size_t k = 0; k < K; ++k) {
        const double lambda = values[order[k]];
        components[k].EigenValue = lambda;
        scale[k] = settings.stdComponents && lambda > 0.0 ? std::sqrt(lambda) : 1.0;
        for (std::size_t i = 0; i < N; ++i)
            st[k * N + i] = static_cast<float>(g[i * N + order[k]] * scale[k]);
    }
    std::vector<float> xt(std::size_t(C) * N);
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t c = 0; c < C; ++c)
            xt[c * N + i] = x[i * C + c];
    // Its room serves the scores' copies of the loadings.
    std::vector<float>().swap(x);
#if defined(__x86_64__)
    // The scores by entry for eight components at a time in vectors.
    const std::size_t tail = EightScoresAvailable() && K >= 8 ? K / 8 * 8 : 0;
    std::vector<double> byEntry(tail * N);
    for (std::size_t i = 0; i < N; ++i)
        for (std::size_t k = 0; k < tail; ++k)
            byEntry[i * tail + k] = st[k * N + i];
#else
    const std::size_t tail = 0;
#endif
    Parallel(C, std::size_t(K) * N, [&](std::size_t b, std::size_t e) {
        for (std::size_t c = b; c < e; ++c) {
            std::size_t k = 0;
#if defined(__x86_64__)
            for (; k < tail; k += 8) {
                double eight[8];
                EightDots(&xt[c * N], byEntry.data(), N, tail, k, eight);
                for (std::size_t j = 0; j < 8; ++j)
                    charLoadings[c][k + j] = KElement(static_cast<float>(eight[j]), 0.0f);
            }
#endif
            for (; k < K; ++k)
                charLoadings[c][k] = KElement(static_cast<float>(Dot(&xt[c * N], &st[k * N], N)), 0.0f);
        }
    });
    if (!progress_.KeepGoing()) return;
    NormaliseLoadings(scale);
    ScoresFromLoadings();
}

void Pca::DiscriminantAnalysis() {
    const Groups* groups = GetGroups();
    PrepareData();
    // Grouped entries and the first group of each; entries beyond the grouping's table are ungrouped.
    std::vector<std::size_t> grouped;
    std::vector<int> groupOf;
    std::vector<int> used(groups->GetCount(), 0);
    for (std::size_t i = 0; i < N; ++i) {
        const std::uint32_t entry = entryIndices[i];
        if (entry >= groups->EntryCount()) continue;
        const std::vector<Group*>& list = groups->GroupsOf(entry);
        if (list.empty()) continue;
        const int g = list.front()->index;
        if (g < 0 || static_cast<std::size_t>(g) >= used.size()) continue;
        grouped.push_back(i);
        groupOf.push_back(g);
        used[static_cast<std::size_t>(g)] = 1;
    }
    if (!progress_.KeepGoing()) return;
    std::vector<int> renumber(used.size(), -1);
    int P = 0;
    for (std::size_t g = 0; g < used.size(); ++g)
        if (used[g]) renumber[g] = P++;
    if (P < 2) throw KError("Not enough groups in subset.");
    for (int& g : groupOf)
        g = renumber[static_cast<std::size_t>(g)];
    const std::size_t ng = grouped.size();
    // One component fewer than groups, as far as the characters and the stored maximum allow.
    K = std::min({static_cast<std::uint32_t>(P - 1), C, kMaxComponents});
    entryScores.Resize(N, K);
    charLoadings.Resize(C, K);
    components.assign(K, PcaComponent{});

    if (settings.charMean) {
        std::fill(charMeans.begin(), charMeans.end(), KElement(0.0f, 0.0f));
        std::vector<KElement> means(C);
        for (std::size_t c = 0; c < C; ++c) {
            Accumulator acc;
            for (std::size_t e : grouped)
                acc.Add(TransformedValue(e, c));
            means[c] = acc.Mean(static_cast<int>(ng));
        }
        charMeans = means;
        if (!progress_.KeepGoing()) return;
    }
    std::fill(charDeviations.begin(), charDeviations.end(), KElement(1.0f, 0.0f));
    std::vector<int> counts(static_cast<std::size_t>(P), 0);
    std::vector<Accumulator> sums(static_cast<std::size_t>(P) * C);
    for (std::size_t n = 0; n < ng; ++n) {
        const std::size_t g = static_cast<std::size_t>(groupOf[n]);
        ++counts[g];
        for (std::size_t c = 0; c < C; ++c)
            sums[g * C + c].Add(TransformedValue(grouped[n], c));
    }
    std::vector<KElement> mean(static_cast<std::size_t>(P) * C);
    for (std::size_t g = 0; g < static_cast<std::size_t>(P); ++g)
        for (std::size_t c = 0; c < C; ++c) {
            const Accumulator& a = sums[g * C + c];
            mean[g * C + c] = a.absent ? KElement::Absent()
                                       : KElement(static_cast<float>(a.value / counts[g]),
                                                  static_cast<float>(std::sqrt(a.squares) / counts[g]));
        }
    if (!progress_.KeepGoing()) return;

    std::vector<double> scale(K, 1.0);
    if (settings.useCovariance) {
        if (ng < C) throw KError(LoadResString(kCovarianceText) + "\n");
        // d(e, c) = transformed value minus the group mean; an absent difference adds 0.
        std::vector<double> d(ng * C);
        std::vector<char> present(ng * C);
        for (std::size_t n = 0; n < ng; ++n)
            for (std::size_t c = 0; c < C; ++c) {
                const KElement x = TransformedValue(grouped[n], c)
                                       .Subtract(mean[static_cast<std::size_t>(groupOf[n]) * C + c]);
                d[n * C + c] = x.IsPresent() ? x.value : 0.0;
                present[n * C + c] = x.IsPresent();
            }
        std::vector<double> w(std::size_t(C) * C), b(std::size_t(C) * C);
        Parallel(C, C * (ng + static_cast<std::size_t>(P)) / 2, [&](std::size_t lo, std::size_t hi) {
            for (std::size_t a = lo; a < hi; ++a)
                for (std::size_t c = 0; c <= a; ++c) {
                    double s = 0.0;
                    for (std::size_t n = 0; n < ng; ++n)
                        s += d[n * C + a] * d[n * C + c];
                    w[a * C + c] = w[c * C + a] = s;
                    double t = 0.0;
                    for (std::size_t g = 0; g < static_cast<std::size_t>(P); ++g) {
                        const KElement& ma = mean[g * C + a];
                        const KElement& mc = mean[g * C + c];
                        if (ma.IsPresent() && mc.IsPresent()) t += double(ma.value) * mc.value * counts[g];
                    }
                    b[a * C + c] = b[c * C + a] = t;
                }
        });
        if (!progress_.KeepGoing()) return;
        std::vector<double> values, vectors;
        try {
            statistics::GeneralizedSymmetricEigen(C, b, w, values, vectors);
        } catch (const std::runtime_error& e) {
            throw KError(e.what());
        }
        double sum = 0.0;
        for (std::size_t k = 0; k < K; ++k) {
            components[k].EigenValue = values[k];
            sum += values[k];
            scale[k] = settings.stdComponents && values[k] > 0.0 ? std::sqrt(values[k]) : 1.0;
            for (std::size_t c = 0; c < C; ++c)
                charLoadings[c][k] = KElement(static_cast<float>(vectors[k * C + c]), 0.0f);
        }
        EigenvalueSum = sum;
        for (std::size_t k = 0; k < K; ++k) {
            double lambda = 1.0;
            for (std::size_t j = k; j < K; ++j)
                lambda *= 1.0 / (1.0 + values[j]);
            const double p = double(C) - double(k), q = double(P) - 1.0 - double(k);
            const double s2 = (p * p * q * q - 4.0) / (p * p + q * q - 5.0);
            if (s2 > 0.0) {
                const double s = std::sqrt(s2);
                const float df1 = static_cast<float>(p * q);
                const float df2 =
                    static_cast<float>((double(ng) - 1.0 - (double(C) + P) / 2.0) * s - df1 / 2.0 + 1.0);
                const double y = std::pow(lambda, 1.0 / s);
                const float f = static_cast<float>((1.0 - y) / y * df2 / df1);
                if (f >= 0.0f && df1 > 0.0f && df2 > 0.0f)
                    discrPValues.push_back(static_cast<float>(statistics::FDistributionPValue(f, df1, df2)));
            }
            wilksLambdas.push_back(static_cast<float>(lambda));
        }
    } else {
        std::vector<Accumulator> pooled(C);
        for (std::size_t n = 0; n < ng; ++n)
            for (std::size_t c = 0; c < C; ++c) {
                const KElement x = TransformedValue(grouped[n], c)
                                       .Subtract(mean[static_cast<std::size_t>(groupOf[n]) * C + c]);
                pooled[c].Add(x.Multiply(x));
            }
        std::vector<KElement> h(C, KElement(1.0f, 0.0f));
        if (settings.useVariance)
            for (std::size_t c = 0; c < C; ++c) {
                const KElement s = pooled[c].Sum();
                const KElement m = s.IsPresent()
                                       ? KElement(static_cast<float>(double(s.value) / ng),
                                                  static_cast<float>(std::fabs(double(s.error) / ng)))
                                       : KElement::Absent();
                h[c] = m.Power(0.5f);
            }
        if (!progress_.KeepGoing()) return;
        Accumulator total;
        for (const KElement& x : h)
            total.Add(x);
        KElement avg = total.Mean(static_cast<int>(C));
        if (!(avg.value > 0.0f)) avg = KElement(1.0f, 0.0f);
        const KElement floor = avg.Divide(KElement(1000.0f, 0.0f));
        for (KElement& x : h)
            if (x.value <= avg.value * 0.001f) x = floor;
        charDeviations = h;
        std::vector<KElement> m(static_cast<std::size_t>(P) * C);
        for (std::size_t g = 0; g < static_cast<std::size_t>(P); ++g)
            for (std::size_t c = 0; c < C; ++c)
                m[g * C + c] = mean[g * C + c]
                                   .Multiply(KElement(static_cast<float>(std::sqrt(double(counts[g]))), 0.0f))
                                   .Divide(h[c]);
        const std::size_t p = static_cast<std::size_t>(P);
        std::vector<double> q(p * p);
        for (std::size_t a = 0; a < p; ++a)
            for (std::size_t b = 0; b < p; ++b) {
                double s = 0.0;
                for (std::size_t c = 0; c < C; ++c)
                    s += double(m[a * C + c].value) * m[b * C + c].value;
                q[a * p + b] = s;
            }
        double trace = 0.0;
        for (std::size_t a = 0; a < p; ++a)
            trace += q[a * p + a];
        EigenvalueSum = trace > 0.0 ? trace : 1.0;
        std::vector<double> values;
        Decompose(q, p, values, "PCA (" + Owner()->SubsetName() + ", " + Owner()->LayerName() + ")");
        const std::vector<std::size_t> order = DecreasingOrder(values);
        for (std::size_t k = 0; k < K; ++k) {
            const double lambda = values[order[k]];
            components[k].EigenValue = lambda;
            scale[k] = settings.stdComponents && lambda > 0.0 ? std::sqrt(lambda) : 1.0;
            for (std::size_t c = 0; c < C; ++c) {
                double s = 0.0;
                for (std::size_t g = 0; g < p; ++g)
                    s += double(m[g * C + c].value) * q[g * p + order[k]];
                charLoadings[c][k] = KElement(static_cast<float>(s), 0.0f);
            }
        }
    }
    if (!progress_.KeepGoing()) return;
    NormaliseLoadings(scale);
    // The scores of every entry, grouped or not, on the data as now centred and scaled.
    Parallel(N, C, [&](std::size_t b, std::size_t e) {
        for (std::size_t i = b; i < e; ++i)
            for (std::size_t c = 0; c < C; ++c)
                working_[i][c] = TransformedValue(i, c);
    });
    ScoresFromLoadings();
}
