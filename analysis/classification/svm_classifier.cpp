// Support vector machine classifiers.
//
// Algorithms:
// - Training is Platt's sequential minimal optimisation of the soft-margin dual, one machine per group
//   against the rest: max sum(a) - 1/2 sum a_i a_j y_i y_j K'_ij, 0 <= a <= C, sum a_i y_i = 0, where the
//   optimiser's kernel K' adds D * n(y_i) / N to the diagonal (n(y) the size of the entry's side). Outer
//   loop alternates full sweeps and sweeps over the non-bound multipliers; the second multiplier is the
//   non-bound one with the largest |E_e - E_k|, then non-bound ones from a random start, then all.
// - Kernels: x.y + 1, (x.y + 1)^p and exp(-|x - y|^2 / sigma_g); the automatic width of a group is twice
//   the median over its members of the smallest squared distance to a non-member.
// - The non-linear machines keep the packed lower triangle of x.y + 1 raised to p, or of the squared
//   distances, for up to 2999 training entries; above that they keep whole rows of it while training,
//   the least recently used giving way, and a machine read from a file computes every value when needed.
//   Every road passes the values through float, so all give the same numbers.
// - A bound multiplier's error carries its own share of the diagonal correction, as the cached errors of
//   the free ones do; without it the bound entries would be checked against another problem and the
//   optimisation could stop short of the optimum, depending on the random sweeps.
//
// Infinity and NaN: missing values enter training as 0 and are skipped when scoring. An automatic width
// of a group with no non-members overflows to infinity, so every kernel value of that machine is 1.
#include "analysis/classification/svm_classifier.h"

// The vector helpers are internal and inlined; no vector crosses a call boundary.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <unordered_map>

#include "analysis/classification/training_kinds.h"
#include "foundation/crt_random.h"
#include "foundation/sanitizers.h"
#include "foundation/xml_reader.h"
#include "foundation/xml_writer.h"
#include "script/core/ref_table.h"
#include "session/groups.h"
#include "session/layer.h"
#include "session/subset.h"

using session::Groups;
using session::LayerData;
using session::Subset;

namespace {

std::atomic<int> gThreadCount{0};

// Sixteen lanes of partial sums in four vectors, so that the additions need not wait for each other: lane k
// adds the elements i = k (mod 16) and the tail goes to lane 0. Every build (the baseline, or AVX2, which
// has no fused multiply-add here) adds in the same order and gives the same bits.
typedef float v4f __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));

} // namespace

// Statement expressions, not functions: clang checks the calling convention of a 256-bit vector argument
// before it inlines, and refuses one in the base version built without AVX.
#define WIDEN(p)                                                                                             \
    ({                                                                                                       \
        v4f narrow_;                                                                                         \
        std::memcpy(&narrow_, (p), sizeof narrow_);                                                          \
        __builtin_convertvector(narrow_, v4d);                                                               \
    })
#define LANES(a, b, c, d)                                                                                    \
    ({                                                                                                       \
        const v4d lanes_ = ((a) + (b)) + ((c) + (d));                                                        \
        (lanes_[0] + lanes_[1]) + (lanes_[2] + lanes_[3]);                                                   \
    })

namespace {

#if defined(TARVEX_THREAD_SANITIZER)
// A clone's resolver would run before ThreadSanitizer's runtime exists: one version in that build.
#define SVM_CLONES
#else
#define SVM_CLONES __attribute__((target_clones("avx2", "default")))
#endif

SVM_CLONES double Dot(const float* a, const float* b, std::size_t n) {
    v4d s0 = {0, 0, 0, 0}, s1 = s0, s2 = s0, s3 = s0;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        s0 += WIDEN(a + i) * WIDEN(b + i);
        s1 += WIDEN(a + i + 4) * WIDEN(b + i + 4);
        s2 += WIDEN(a + i + 8) * WIDEN(b + i + 8);
        s3 += WIDEN(a + i + 12) * WIDEN(b + i + 12);
    }
    for (; i < n; ++i)
        s0[0] += double(a[i]) * b[i];
    return LANES(s0, s1, s2, s3);
}

SVM_CLONES double SquaredDistance(const float* a, const float* b, std::size_t n) {
    v4d s0 = {0, 0, 0, 0}, s1 = s0, s2 = s0, s3 = s0;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const v4d d0 = WIDEN(a + i) - WIDEN(b + i), d1 = WIDEN(a + i + 4) - WIDEN(b + i + 4);
        const v4d d2 = WIDEN(a + i + 8) - WIDEN(b + i + 8), d3 = WIDEN(a + i + 12) - WIDEN(b + i + 12);
        s0 += d0 * d0;
        s1 += d1 * d1;
        s2 += d2 * d2;
        s3 += d3 * d3;
    }
    for (; i < n; ++i) {
        const double d = double(a[i]) - b[i];
        s0[0] += d * d;
    }
    return LANES(s0, s1, s2, s3);
}

// The masked form for a new entry: the mask is 1 for counted features, 0 for the others (whose x is 0).
SVM_CLONES double MaskedSquaredDistance(const float* x, const float* mask, const float* t, std::size_t n) {
    v4d s0 = {0, 0, 0, 0}, s1 = s0, s2 = s0, s3 = s0;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        const v4d d0 = WIDEN(x + i) - WIDEN(t + i), d1 = WIDEN(x + i + 4) - WIDEN(t + i + 4);
        const v4d d2 = WIDEN(x + i + 8) - WIDEN(t + i + 8), d3 = WIDEN(x + i + 12) - WIDEN(t + i + 12);
        s0 += WIDEN(mask + i) * (d0 * d0);
        s1 += WIDEN(mask + i + 4) * (d1 * d1);
        s2 += WIDEN(mask + i + 8) * (d2 * d2);
        s3 += WIDEN(mask + i + 12) * (d3 * d3);
    }
    for (; i < n; ++i) {
        const double d = double(x[i]) - t[i];
        s0[0] += mask[i] * (d * d);
    }
    return LANES(s0, s1, s2, s3);
}

// Sixteen outputs of the linear machine at once, entry per lane: lane k sums x_(f, k) w_f over f in order,
// the same additions as one entry's loop, so the sums are the same bits; only the entries run side by side.
SVM_CLONES void SixteenWeightedSums(const float* columns, std::size_t stride, const float* weights,
                                    std::size_t weightStride, std::size_t n, double* out) {
    v4d s0 = {0, 0, 0, 0}, s1 = s0, s2 = s0, s3 = s0;
    for (std::size_t f = 0; f < n; ++f) {
        const double w = weights[f * weightStride];
        const v4d wv = {w, w, w, w};
        const float* x = columns + f * stride;
        s0 += WIDEN(x) * wv;
        s1 += WIDEN(x + 4) * wv;
        s2 += WIDEN(x + 8) * wv;
        s3 += WIDEN(x + 12) * wv;
    }
    for (int k = 0; k < 4; ++k) {
        out[k] = s0[k];
        out[4 + k] = s1[k];
        out[8 + k] = s2[k];
        out[12 + k] = s3[k];
    }
}

int Threads() {
    const int t = gThreadCount.load();
    if (t > 0) return t;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

// Calls f(i) for every row i < n of a triangle of rows of the given length, cut into parts of about equal
// area.
template <class F> void ForTriangleRows(std::size_t n, std::size_t rowLength, F&& f) {
    // About a million multiply-adds per thread pay for starting it.
    const double work = 0.5 * double(n) * double(n) * double(std::max<std::size_t>(rowLength, 1));
    const std::size_t parts =
        std::min<std::size_t>(static_cast<std::size_t>(Threads()), static_cast<std::size_t>(work / 1e6) + 1);
    if (parts <= 1) {
        for (std::size_t i = 0; i < n; ++i)
            f(i);
        return;
    }
    auto bound = [&](std::size_t p) {
        return p >= parts ? n : static_cast<std::size_t>(double(n) * std::sqrt(double(p) / double(parts)));
    };
    std::vector<std::thread> pool;
    for (std::size_t p = 1; p < parts; ++p)
        pool.emplace_back([&, p] {
            for (std::size_t i = bound(p), e = bound(p + 1); i < e; ++i)
                f(i);
        });
    for (std::size_t i = 0, e = bound(1); i < e; ++i)
        f(i);
    for (auto& t : pool)
        t.join();
}

// Calls f(begin, end) on consecutive ranges covering [0, n) on several threads when the n items of the
// given cost (multiply-adds each) are worth it; the items must be independent.
template <class F> void ForRanges(std::size_t n, std::size_t itemCost, F&& f) {
    const double work = double(n) * double(std::max<std::size_t>(itemCost, 1));
    const std::size_t parts =
        std::min<std::size_t>({static_cast<std::size_t>(Threads()), static_cast<std::size_t>(work / 1e6) + 1,
                               std::max<std::size_t>(n, 1)});
    if (parts <= 1) {
        f(std::size_t(0), n);
        return;
    }
    std::vector<std::thread> pool;
    for (std::size_t p = 1; p < parts; ++p)
        pool.emplace_back([&f, p, parts, n] { f(n * p / parts, n * (p + 1) / parts); });
    f(std::size_t(0), n / parts);
    for (auto& t : pool)
        t.join();
}

// Pair values of training rows, kept across trainings: the folds of a leave-one-out and repeated trainings on
// the same arrays find their rows here and compute only the pairs of rows not seen before. A value depends
// only on the contents of its two rows, and both measures are symmetric to the bit, so it is the number a
// fresh computation gives.
enum class SvmPairMeasure { kDot = 0, kDistance = 1 };

std::atomic<bool> gSharePairs{true};
// Rows and values together; past this the store starts over with the training's own rows.
constexpr std::size_t kPairStoreBytes = std::size_t(128) << 20;

struct SvmPairStore {
    std::mutex mutex;
    std::size_t columns = 0, count = 0;
    std::vector<float> rows;
    std::vector<double> values;
    std::unordered_multimap<std::uint64_t, std::uint32_t> slotsByHash;

    void Reset(std::size_t f) {
        columns = f;
        count = 0;
        std::vector<float>().swap(rows);
        std::vector<double>().swap(values);
        slotsByHash.clear();
    }
    std::size_t BytesFor(std::size_t k) const {
        return k * columns * sizeof(float) + k * (k + 1) / 2 * sizeof(double);
    }
};

SvmPairStore& PairStoreOf(SvmPairMeasure m) {
    static SvmPairStore stores[2];
    return stores[static_cast<int>(m)];
}

double PairMeasureOf(SvmPairMeasure m, const float* a, const float* b, std::size_t n) {
    return m == SvmPairMeasure::kDot ? Dot(a, b, n) : SquaredDistance(a, b, n);
}

// Four interleaved multiplicative hashes of the bits, so that the multiplications need not wait for each
// other; equal rows are told apart from colliding ones by comparing their bytes.
std::uint64_t HashOfRow(const float* row, std::size_t n) {
    std::uint64_t h[4] = {1469598103934665603ull, 1ull, 2ull, 3ull};
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k) {
            std::uint32_t bits;
            std::memcpy(&bits, row + i + k, sizeof bits);
            h[k] = (h[k] ^ bits) * 1099511628211ull;
        }
    for (; i < n; ++i) {
        std::uint32_t bits;
        std::memcpy(&bits, row + i, sizeof bits);
        h[0] = (h[0] ^ bits) * 1099511628211ull;
    }
    return ((h[0] * 31 + h[1]) * 31 + h[2]) * 31 + h[3] + n;
}

std::size_t PackedPair(std::size_t i, std::size_t j) {
    return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i;
}

// The measure of every pair j <= i of the rows of data as a packed lower triangle.
void PairTriangle(SvmPairMeasure m, const Matrix2D<float>& data, std::vector<double>& out) {
    const std::size_t N = data.Rows(), F = data.Columns();
    out.assign(N * (N + 1) / 2, 0.0);
    auto direct = [&] {
        ForTriangleRows(N, F, [&](std::size_t i) {
            double* row = out.data() + i * (i + 1) / 2;
            for (std::size_t j = 0; j <= i; ++j)
                row[j] = PairMeasureOf(m, data[i], data[j], F);
        });
    };
    if (!gSharePairs.load() || N == 0) return direct();
    SvmPairStore& store = PairStoreOf(m);
    std::lock_guard<std::mutex> lock(store.mutex);
    if (store.columns != F) store.Reset(F);
    std::vector<std::uint64_t> hashes(N);
    std::vector<std::int64_t> slots(N, -1);
    std::size_t missing = 0;
    auto find = [&] {
        missing = 0;
        for (std::size_t i = 0; i < N; ++i) {
            slots[i] = -1;
            auto [b, e] = store.slotsByHash.equal_range(hashes[i]);
            for (auto it = b; it != e; ++it)
                if (std::memcmp(store.rows.data() + std::size_t(it->second) * F, data[i],
                                F * sizeof(float)) == 0) {
                    slots[i] = it->second;
                    break;
                }
            if (slots[i] < 0) ++missing;
        }
    };
    for (std::size_t i = 0; i < N; ++i)
        hashes[i] = HashOfRow(data[i], F);
    find();
    if (store.BytesFor(store.count + missing) > kPairStoreBytes) {
        store.Reset(F);
        if (store.BytesFor(N) > kPairStoreBytes) return direct();
        find();
    }
    const std::size_t first = store.count;
    store.rows.resize((first + missing) * F);
    for (std::size_t i = 0; i < N; ++i)
        if (slots[i] < 0) {
            const std::size_t s = store.count++;
            std::memcpy(store.rows.data() + s * F, data[i], F * sizeof(float));
            store.slotsByHash.emplace(hashes[i], static_cast<std::uint32_t>(s));
            slots[i] = static_cast<std::int64_t>(s);
        }
    store.values.resize(store.count * (store.count + 1) / 2);
    ForRanges(store.count - first, store.count * F, [&](std::size_t begin, std::size_t end) {
        for (std::size_t s = first + begin; s < first + end; ++s) {
            double* row = store.values.data() + s * (s + 1) / 2;
            const float* a = store.rows.data() + s * F;
            for (std::size_t t = 0; t <= s; ++t)
                row[t] = PairMeasureOf(m, a, store.rows.data() + t * F, F);
        }
    });
    for (std::size_t i = 0, k = 0; i < N; ++i)
        for (std::size_t j = 0; j <= i; ++j, ++k)
            out[k] = store.values[PackedPair(std::size_t(slots[i]), std::size_t(slots[j]))];
}

constexpr std::size_t kKeptColumnBytes = std::size_t(64) << 20;

std::vector<float>& LinearColumnsKept() {
    thread_local std::vector<float> kept;
    return kept;
}

bool Finite(const std::vector<float>& v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

template <class T> bool FiniteMatrix(const Matrix2D<T>& m) {
    return std::all_of(m.Data(), m.Data() + m.Count(), [](T x) { return std::isfinite(double(x)); });
}

} // namespace

void SupportVectorMachine::SetThreadCount(int threads) {
    gThreadCount.store(std::max(threads, 0));
}

int SupportVectorMachine::ThreadCount() {
    return Threads();
}

void SupportVectorMachine::SetKernelSharing(bool share) {
    gSharePairs.store(share);
}

void SupportVectorMachine::ForgetSharedKernels() {
    for (SvmPairMeasure m : {SvmPairMeasure::kDot, SvmPairMeasure::kDistance}) {
        SvmPairStore& store = PairStoreOf(m);
        std::lock_guard<std::mutex> lock(store.mutex);
        store.Reset(0);
    }
}

// ---------------------------------------------------------------------------------------------------------
// Training

void SupportVectorMachine::TrainModel(const Groups& source, const LayerData& layer, const Subset& subset,
                                      const ProgressLink& progress) {
    const std::vector<std::uint32_t>& entries = row ? subset.Rows().Entries() : subset.Columns().Entries();
    const std::size_t N = entries.size(), G = groups.size();
    targets.Resize(N, G);
    std::fill(targets.Data(), targets.Data() + targets.Count(), -1);
    classSizes.assign(G, 0);
    for (std::size_t j = 0; j < N; ++j)
        for (std::size_t g = 0; g < G; ++g)
            if (entries[j] < source.EntryCount() && source.IsMember(entries[j], groups[g].get())) {
                targets[j][g] = 1;
                ++classSizes[g];
            }
    // Without the reduction the machine works on the present values, missing ones as 0.
    if (!HasDimensionalReduction()) FillTrainingData(layer, subset);
    assert(trainingData.Rows() == N);
    trainingCount = static_cast<std::int32_t>(trainingData.Rows());
    multipliers.Resize(N, G);
    std::fill(multipliers.Data(), multipliers.Data() + multipliers.Count(), 0.0f);
    thresholds.assign(G, 0.0f);
    objective = 0.0f;
    Prepare(progress);
    for (std::size_t g = 0; g < G && progress.KeepGoing(); ++g) {
        PrepareGroup(g);
        TrainGroup(g, progress);
        double hinge = 0.0;
        for (std::size_t k = 0; k < N; ++k)
            hinge += std::max(0.0, 1.0 - targets[k][g] * Output(k, g));
        groupRisk[g] = N ? static_cast<float>(hinge / double(N)) : 0.0f;
        progress.SetStatusText("Group " + std::to_string(g) + " of " + std::to_string(G) + " done.");
    }
    PrepareGroup(G);
    AfterTraining();
}

void SupportVectorMachine::TrainGroup(std::size_t g, const ProgressLink& progress) {
    const std::size_t N = static_cast<std::size_t>(trainingCount);
    const float C = penalty;
    errorCache.assign(N, 0.0f);
    bool examineAll = true;
    int numChanged = 0;
    while ((numChanged > 0 && progress.KeepGoing()) || examineAll) {
        numChanged = 0;
        objective = 0.0f;
        if (examineAll) {
            for (std::size_t k = 0; k < N && progress.KeepGoing(); ++k)
                numChanged += ExamineExample(k, g);
            // Twice the dual objective, without the diagonal correction.
            double sum = 0.0, quadratic = 0.0;
            for (std::size_t i = 0; i < N; ++i) {
                const double ai = multipliers[i][g];
                if (ai == 0.0) continue;
                sum += 2.0 * ai;
                for (std::size_t k = 0; k < N; ++k) {
                    const double ak = multipliers[k][g];
                    if (ak != 0.0) quadratic += targets[i][g] * targets[k][g] * ai * ak * Kernel(k, i, g);
                }
            }
            objective = static_cast<float>(sum - quadratic);
            examineAll = false;
        } else {
            for (std::size_t k = 0; k < N && progress.KeepGoing(); ++k) {
                const float a = multipliers[k][g];
                if (a != 0.0f && a != C) numChanged += ExamineExample(k, g);
            }
            if (numChanged == 0) examineAll = true;
        }
    }
}

double SupportVectorMachine::ErrorOf(std::size_t e, std::size_t g) const {
    const float a = multipliers[e][g];
    if (a > 0.0f && a < penalty) return errorCache[e];
    // The optimiser's kernel carries the diagonal correction, so a multiplier at the bound C sees its own
    // share of it as well; without it the bound entries are checked against another problem than the
    // free ones and the optimisation can stop short of the optimum.
    return Output(e, g) + double(a) * targets[e][g] * CorrectedDiagonal(e, g) - targets[e][g];
}

double SupportVectorMachine::CorrectedDiagonal(std::size_t i, std::size_t g) const {
    const double N = trainingCount;
    const double side = targets[i][g] > 0 ? classSizes[g] : N - classSizes[g];
    return double(diagonalCorrection) * side / N;
}

int SupportVectorMachine::ExamineExample(std::size_t e, std::size_t g) {
    const std::size_t N = static_cast<std::size_t>(trainingCount);
    const float C = penalty;
    const float ae = multipliers[e][g];
    const double ye = targets[e][g];
    const double Ee = ErrorOf(e, g);
    const double r = Ee * ye;
    if (!((r < -tolerance && ae < C) || (r > tolerance && ae > 0.0f))) return 0;
    auto free = [&](std::size_t k) { return multipliers[k][g] > 0.0f && multipliers[k][g] < C; };
    double best = 0.0;
    std::size_t chosen = N;
    for (std::size_t k = 0; k < N; ++k)
        if (free(k)) {
            const double d = std::fabs(Ee - errorCache[k]);
            if (d > best) {
                best = d;
                chosen = k;
            }
        }
    if (chosen < N && TakeStep(e, chosen, g)) return 1;
    auto start = [N] { return static_cast<std::size_t>(double(CrtRand()) * double(N) * (1.0 / 32767.0)); };
    for (std::size_t s = start(), i = 0; i < N; ++i) {
        const std::size_t k = (s + i) % N;
        if (free(k) && TakeStep(e, k, g)) return 1;
    }
    for (std::size_t s = start(), i = 0; i < N; ++i)
        if (TakeStep(e, (s + i) % N, g)) return 1;
    return 0;
}

int SupportVectorMachine::TakeStep(std::size_t p, std::size_t q, std::size_t g) {
    if (p == q) return 0;
    const std::size_t N = static_cast<std::size_t>(trainingCount);
    const double C = penalty;
    const double ap = multipliers[p][g], aq = multipliers[q][g];
    const int yp = targets[p][g], yq = targets[q][g];
    const double Ep = ErrorOf(p, g), Eq = ErrorOf(q, g);
    const double s = yp * yq;
    double L, H;
    if (yp == yq) {
        const double S = ap + aq;
        if (S > C) {
            L = S - C;
            H = C;
        } else {
            L = 0;
            H = S;
        }
    } else {
        const double d = ap - aq;
        if (d > 0) {
            L = 0;
            H = C - d;
        } else {
            L = -d;
            H = C;
        }
    }
    if (L == H) return 0;
    const double corrP = CorrectedDiagonal(p, g), corrQ = CorrectedDiagonal(q, g);
    const double Kpp = Kernel(p, p, g) + corrP, Kqq = Kernel(q, q, g) + corrQ, Kpq = Kernel(p, q, g);
    const double eta = 2.0 * Kpq - Kpp - Kqq;
    double nq;
    if (eta < 0) {
        nq = aq + yq * (Eq - Ep) / eta;
        if (nq < L)
            nq = L;
        else if (nq > H)
            nq = H;
    } else {
        const double c1 = yq * (Ep - Eq) - eta * aq;
        const double Lobj = (eta / 2 * L + c1) * L, Hobj = (eta / 2 * H + c1) * H;
        nq = Lobj > Hobj + epsilon ? L : (Lobj < Hobj - epsilon ? H : aq);
    }
    if (std::fabs(nq - aq) < epsilon * (nq + aq + epsilon)) return 0;
    double np = ap - s * (nq - aq);
    if (np < 0) {
        nq += s * np;
        np = 0;
    } else if (np > C) {
        nq += s * (np - C);
        np = C;
    }
    // Stored as float: the thresholds and errors follow the values kept, not the double ones.
    const float fp = static_cast<float>(np), fq = static_cast<float>(nq);
    const double tp = yp * (double(fp) - ap), tq = yq * (double(fq) - aq);
    const double b = thresholds[g];
    const double bp = Ep + tp * Kpp + tq * Kpq + b, bq = Eq + tp * Kpq + tq * Kqq + b;
    double nb;
    if (fp > 0 && fp < C)
        nb = bp;
    else if (fq > 0 && fq < C)
        nb = bq;
    else
        nb = (bp + bq) / 2;
    thresholds[g] = static_cast<float>(nb);
    const double db = double(thresholds[g]) - b;
    AfterStep(p, static_cast<float>(ap), fp, q, static_cast<float>(aq), fq, g);
    for (std::size_t k = 0; k < N; ++k) {
        const float ak = multipliers[k][g];
        if (!(ak > 0.0f && ak < C)) continue;
        double dk =
            tp * (Kernel(p, k, g) + (k == p ? corrP : 0.0)) + tq * (Kernel(q, k, g) + (k == q ? corrQ : 0.0));
        errorCache[k] = static_cast<float>(errorCache[k] + dk - db);
    }
    errorCache[p] = 0.0f;
    errorCache[q] = 0.0f;
    multipliers[p][g] = fp;
    multipliers[q][g] = fq;
    return 1;
}

double SupportVectorMachine::Output(std::size_t i, std::size_t g) const {
    const std::size_t N = static_cast<std::size_t>(trainingCount);
    double s = 0.0;
    for (std::size_t j = 0; j < N; ++j) {
        const float a = multipliers[j][g];
        if (a > 0.0f) s += double(a) * targets[j][g] * Kernel(j, i, g);
    }
    return s - thresholds[g];
}

// ---------------------------------------------------------------------------------------------------------
// Scoring

void SupportVectorMachine::EntryVector(const RefTable& values, std::vector<float>& x,
                                       std::vector<float>& mask) const {
    const std::size_t F = trainingData.Columns();
    x.assign(F, 0.0f);
    mask.assign(F, 0.0f);
    if (HasDimensionalReduction()) {
        RefTable reduced;
        ReduceDimensions(values, reduced);
        const std::vector<KElement>& r = reduced.Elements();
        // A component beyond the projection counts as 0.
        for (std::size_t k = 0; k < F; ++k) {
            x[k] = k < r.size() ? r[k].value : 0.0f;
            mask[k] = 1.0f;
        }
        return;
    }
    for (std::size_t j = 0; j < F && j < keyMap.size(); ++j) {
        if (keyMap[j] < 0) continue;
        const KElement e = values.At(keyMap[j]);
        if (!e.IsPresent()) continue;
        x[j] = e.value;
        mask[j] = 1.0f;
    }
}

float SupportVectorMachine::KernelExpansion(const RefTable& values, std::size_t g) const {
    if (g >= thresholds.size()) return 0.0f;
    std::vector<float> x, mask;
    EntryVector(values, x, mask);
    const std::size_t N = multipliers.Rows();
    double s = 0.0;
    for (std::size_t j = 0; j < N; ++j) {
        const float a = multipliers[j][g];
        if (a > 0.0f) s += double(a) * targets[j][g] * KernelWithEntry(x, mask, j, g);
    }
    return static_cast<float>(s - thresholds[g]);
}

// ---------------------------------------------------------------------------------------------------------
// Files

void SupportVectorMachine::WriteMachine(XmlWriter& writer) const {
    Classifier::Write(writer);
    {
        XmlWriteNode node(writer, "SupportVectors");
        node.WriteAttribute("Penalty", penalty);
        node.WriteAttribute("Tollerance", tolerance);
        trainingData.Write(writer);
    }
    {
        XmlWriteNode node(writer, "LagrangeMultipliers");
        multipliers.Write(writer);
    }
    {
        XmlWriteNode node(writer, "Treshold");
        node.WriteVector(thresholds);
    }
    XmlWriteNode node(writer, "Target");
    targets.Write(writer);
}

bool SupportVectorMachine::ReadMachine(XmlReader& reader) {
    if (!Classifier::Read(reader)) return false;
    {
        XmlReadNode node(reader, "SupportVectors");
        node.ReadAttribute("Penalty", penalty);
        node.ReadAttribute("Tollerance", tolerance);
        trainingData.Read(reader);
    }
    {
        XmlReadNode node(reader, "LagrangeMultipliers");
        multipliers.Read(reader);
    }
    {
        XmlReadNode node(reader, "Treshold");
        node.ReadVector(thresholds);
    }
    {
        XmlReadNode node(reader, "Target");
        targets.Read(reader);
    }
    trainingCount = static_cast<std::int32_t>(trainingData.Rows());
    return reader.Ok();
}

bool SupportVectorMachine::MachineFits() const {
    const std::size_t N = trainingData.Rows(), G = GetGroupCount();
    const std::size_t F = HasDimensionalReduction() ? static_cast<std::size_t>(dimensions) : keys.size();
    if (trainingData.Columns() != F || multipliers.Rows() != N || multipliers.Columns() != G ||
        targets.Rows() != N || targets.Columns() != G || thresholds.size() != G)
        return false;
    if (!FiniteMatrix(trainingData) || !FiniteMatrix(multipliers) || !Finite(thresholds)) return false;
    return std::all_of(targets.Data(), targets.Data() + targets.Count(),
                       [](std::int32_t y) { return y == 1 || y == -1; });
}

// ---------------------------------------------------------------------------------------------------------
// The linear machine

void LineairSvm::Describe(std::ostream& os) const {
    os << "Linear Support Vector Machine";
}

double LineairSvm::Kernel(std::size_t i, std::size_t j, std::size_t) const {
    if (!kernelTable_.empty()) return kernelTable_[PackedPair(i, j)];
    return Dot(trainingData[i], trainingData[j], trainingData.Columns()) + 1.0;
}

double LineairSvm::KernelWithEntry(const std::vector<float>& x, const std::vector<float>&, std::size_t r,
                                   std::size_t) const {
    return Dot(x.data(), trainingData[r], trainingData.Columns()) + 1.0;
}

double LineairSvm::Output(std::size_t i, std::size_t g) const {
    if (!columns_.empty() && g < normal.Columns()) {
        // Sums of sixteen entries at a time, kept until the normal changes.
        if (g != sumsGroup_) {
            sumsGroup_ = g;
            ++sumsStamp_;
        }
        const std::size_t b = i / 16;
        if (blockStamp_[b] != sumsStamp_) {
            SixteenWeightedSums(columns_.data() + b * 16, columnStride_, normal.Data() + g, normal.Columns(),
                                normal.Rows(), sums_.data() + b * 16);
            blockStamp_[b] = sumsStamp_;
        }
        return sums_[i] - thresholds[g];
    }
    double s = 0.0;
    for (std::size_t f = 0; f < normal.Rows(); ++f)
        s += double(trainingData[i][f]) * normal[f][g];
    return s - thresholds[g];
}

void LineairSvm::Prepare(const ProgressLink&) {
    normal.Resize(trainingData.Columns(), groups.size());
    std::fill(normal.Data(), normal.Data() + normal.Count(), 0.0f);
    std::vector<double>().swap(kernelTable_);
    // The training values feature by feature, entries padded to whole blocks of sixteen.
    const std::size_t N = trainingData.Rows(), F = trainingData.Columns();
    columnStride_ = (N + 15) / 16 * 16;
    columns_.swap(LinearColumnsKept());
    columns_.assign(F * columnStride_, 0.0f);
    // Sixteen rows at a time, so that each write fills a whole run of the block.
    for (std::size_t i0 = 0; i0 < N; i0 += 16) {
        const std::size_t i1 = std::min(N, i0 + 16);
        for (std::size_t f = 0; f < F; ++f)
            for (std::size_t i = i0; i < i1; ++i)
                columns_[f * columnStride_ + i] = trainingData[i][f];
    }
    sums_.assign(columnStride_, 0.0);
    blockStamp_.assign(columnStride_ / 16, 0);
    sumsStamp_ = 1;
    sumsGroup_ = static_cast<std::size_t>(-1);
    if (trainingData.Rows() == 0 || trainingData.Rows() > maxCachedEntries) return;
    // Kept in double: the machine has always used the exact dot product plus one.
    PairTriangle(SvmPairMeasure::kDot, trainingData, kernelTable_);
    for (double& v : kernelTable_)
        v += 1.0;
}

void LineairSvm::AfterTraining() {
    std::vector<double>().swap(kernelTable_);
    // Fresh memory costs a page fault per page at first touch; a leave-one-out trains one machine after
    // another of the same size, so a moderate block is kept for the next training on this thread.
    if (columns_.capacity() * sizeof(float) <= kKeptColumnBytes) columns_.swap(LinearColumnsKept());
    std::vector<float>().swap(columns_);
    std::vector<double>().swap(sums_);
    std::vector<std::uint64_t>().swap(blockStamp_);
}

void LineairSvm::AfterStep(std::size_t p, float pOld, float pNew, std::size_t q, float qOld, float qNew,
                           std::size_t g) {
    ++sumsStamp_;
    const double tp = targets[p][g] * (double(pNew) - pOld), tq = targets[q][g] * (double(qNew) - qOld);
    for (std::size_t f = 0; f < normal.Rows(); ++f)
        normal[f][g] = static_cast<float>(normal[f][g] + tq * trainingData[q][f] + tp * trainingData[p][f]);
}

float LineairSvm::Score(const RefTable& values, std::size_t g) const {
    if (g >= thresholds.size()) return 0.0f;
    std::vector<float> x, mask;
    EntryVector(values, x, mask);
    double s = 0.0;
    for (std::size_t f = 0; f < normal.Rows(); ++f)
        s += double(x[f]) * normal[f][g];
    return static_cast<float>(s - thresholds[g]);
}

void LineairSvm::Write(XmlWriter& writer) const {
    XmlWriteNode node(writer, "LinearVectorMachine");
    WriteMachine(writer);
    XmlWriteNode n(writer, "Normal");
    normal.Write(writer);
}

bool LineairSvm::Read(XmlReader& reader) {
    XmlReadNode node(reader, "LinearVectorMachine");
    ready = false;
    if (!ReadMachine(reader)) return false;
    {
        XmlReadNode n(reader, "Normal");
        normal.Read(reader);
    }
    if (reader.Ok() && (!MachineFits() || normal.Rows() != trainingData.Columns() ||
                        normal.Columns() != GetGroupCount() || !FiniteMatrix(normal)))
        reader.Error("The stored support vector machine does not match its keys and groups.");
    ready = reader.Ok() && reader.StreamOk();
    return ready;
}

// ---------------------------------------------------------------------------------------------------------
// The non-linear machines

void NonLineairSvm::BuildKernelCache(const ProgressLink&) {
    const std::size_t N = trainingData.Rows();
    ReleaseKernelCache();
    if (N == 0) return;
    if (N > maxCachedEntries) {
        // Two rows at least: a step needs the rows of both its entries.
        const std::size_t rows = std::min(N, std::max<std::size_t>(2, rowCacheBytes / (N * sizeof(float))));
        rowStore_.assign(rows * N, 0.0f);
        rowOfSlot_.assign(rows, -1);
        lastUse_.assign(rows, 0);
        slotOfRow_.assign(N, -1);
        return;
    }
    rowStart_.resize(N);
    for (std::size_t i = 0; i < N; ++i)
        rowStart_[i] = i * (i + 1) / 2;
    kernelCache_.assign(N * (N + 1) / 2, 0.0f);
    std::vector<double> pairs;
    PairTriangle(PairsOfDistances() ? SvmPairMeasure::kDistance : SvmPairMeasure::kDot, trainingData, pairs);
    ForRanges(pairs.size(), 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k)
            kernelCache_[k] = static_cast<float>(RawFromPair(pairs[k]));
    });
    cacheRows_ = N;
}

void NonLineairSvm::ReleaseKernelCache() {
    std::vector<float>().swap(kernelCache_);
    std::vector<std::size_t>().swap(rowStart_);
    cacheRows_ = 0;
    AfterTraining();
}

void NonLineairSvm::AfterTraining() {
    std::vector<float>().swap(rowStore_);
    std::vector<std::int32_t>().swap(slotOfRow_);
    std::vector<std::int64_t>().swap(rowOfSlot_);
    std::vector<std::uint64_t>().swap(lastUse_);
}

const float* NonLineairSvm::Row(std::size_t i) const {
    const std::size_t N = slotOfRow_.size();
    std::int32_t slot = slotOfRow_[i];
    if (slot < 0) {
        // A free slot, else the one used longest ago.
        std::size_t chosen = 0;
        for (std::size_t s = 0; s < rowOfSlot_.size(); ++s) {
            if (rowOfSlot_[s] < 0) {
                chosen = s;
                break;
            }
            if (lastUse_[s] < lastUse_[chosen]) chosen = s;
        }
        if (rowOfSlot_[chosen] >= 0) slotOfRow_[static_cast<std::size_t>(rowOfSlot_[chosen])] = -1;
        slot = static_cast<std::int32_t>(chosen);
        rowOfSlot_[chosen] = static_cast<std::int64_t>(i);
        slotOfRow_[i] = slot;
        float* out = rowStore_.data() + chosen * N;
        ForRanges(N, trainingData.Columns(), [&](std::size_t begin, std::size_t end) {
            for (std::size_t j = begin; j < end; ++j)
                out[j] = static_cast<float>(RawKernel(i, j));
        });
    }
    lastUse_[static_cast<std::size_t>(slot)] = ++clock_;
    return rowStore_.data() + static_cast<std::size_t>(slot) * N;
}

double NonLineairSvm::RawValue(std::size_t i, std::size_t j) const {
    if (HasKernelCache()) return Cached(i, j);
    if (slotOfRow_.empty()) return double(static_cast<float>(RawKernel(i, j)));
    // Either row holds the pair: the values are symmetric to the bit.
    const std::int32_t si = slotOfRow_[i], sj = slotOfRow_[j];
    const std::size_t N = slotOfRow_.size();
    if (si >= 0) {
        lastUse_[static_cast<std::size_t>(si)] = ++clock_;
        return rowStore_[static_cast<std::size_t>(si) * N + j];
    }
    if (sj >= 0) {
        lastUse_[static_cast<std::size_t>(sj)] = ++clock_;
        return rowStore_[static_cast<std::size_t>(sj) * N + i];
    }
    return Row(i)[j];
}

double NonLineairSvm::Output(std::size_t i, std::size_t g) const {
    if (slotOfRow_.empty()) return SupportVectorMachine::Output(i, g);
    const std::size_t N = static_cast<std::size_t>(trainingCount);
    const float* raw = Row(i);
    double s = 0.0;
    for (std::size_t j = 0; j < N; ++j) {
        const float a = multipliers[j][g];
        if (a > 0.0f) s += double(a) * targets[j][g] * FromRaw(raw[j], g);
    }
    return s - thresholds[g];
}

void PolynomialSvm::Describe(std::ostream& os) const {
    os << "Support Vector Machine: polynomial kernel with power " << power;
}

double PolynomialSvm::RawKernel(std::size_t i, std::size_t j) const {
    return RawFromPair(Dot(trainingData[i], trainingData[j], trainingData.Columns()));
}

double PolynomialSvm::RawFromPair(double dot) const {
    return std::pow(dot + 1.0, double(power));
}

double PolynomialSvm::KernelWithEntry(const std::vector<float>& x, const std::vector<float>&, std::size_t r,
                                      std::size_t) const {
    return std::pow(Dot(x.data(), trainingData[r], trainingData.Columns()) + 1.0, double(power));
}

void PolynomialSvm::Prepare(const ProgressLink& progress) {
    BuildKernelCache(progress);
}

void PolynomialSvm::Write(XmlWriter& writer) const {
    XmlWriteNode node(writer, "PolynomialVectorMachine");
    WriteMachine(writer);
    XmlWriteNode p(writer, "Polynomial");
    p.WriteAttribute("Power", power);
}

bool PolynomialSvm::Read(XmlReader& reader) {
    XmlReadNode node(reader, "PolynomialVectorMachine");
    ready = false;
    if (!ReadMachine(reader)) return false;
    {
        XmlReadNode p(reader, "Polynomial");
        p.ReadAttribute("Power", power);
    }
    if (reader.Ok() && (!MachineFits() || power < 1))
        reader.Error("The stored support vector machine does not match its keys and groups.");
    ready = reader.Ok() && reader.StreamOk();
    return ready;
}

void RbfSvm::Describe(std::ostream& os) const {
    os << "Support Vector Machine: Radial Base Function kernel.";
}

double RbfSvm::RawKernel(std::size_t i, std::size_t j) const {
    return SquaredDistance(trainingData[i], trainingData[j], trainingData.Columns());
}

void RbfSvm::PrepareGroup(std::size_t g) {
    std::vector<double>().swap(groupKernel_);
    if (!HasKernelCache() || g >= sigmas.size()) return;
    // The exponentials of the group's width, once per pair instead of once per use.
    const std::size_t N = trainingData.Rows();
    groupKernel_.resize(N * (N + 1) / 2);
    const double width = sigmas[g];
    for (std::size_t i = 0, k = 0; i < N; ++i)
        for (std::size_t j = 0; j <= i; ++j, ++k)
            groupKernel_[k] = std::exp(-Cached(i, j) / width);
    groupKernelOf_ = g;
}

double RbfSvm::FromRaw(double raw, std::size_t g) const {
    return std::exp(-raw / double(sigmas[g]));
}

double RbfSvm::Kernel(std::size_t i, std::size_t j, std::size_t g) const {
    if (g == groupKernelOf_ && !groupKernel_.empty())
        return i >= j ? groupKernel_[i * (i + 1) / 2 + j] : groupKernel_[j * (j + 1) / 2 + i];
    return FromRaw(RawValue(i, j), g);
}

double RbfSvm::KernelWithEntry(const std::vector<float>& x, const std::vector<float>& mask, std::size_t r,
                               std::size_t g) const {
    const float d2 =
        static_cast<float>(MaskedSquaredDistance(x.data(), mask.data(), trainingData[r], x.size()));
    return std::exp(-double(d2) / double(sigmas[g]));
}

void RbfSvm::Prepare(const ProgressLink& progress) {
    if (!(penalty > 2.0f)) penalty = 2.0f;
    BuildKernelCache(progress);
    const std::size_t N = trainingData.Rows(), G = groups.size();
    sigmas.assign(G, autoSigma ? 1.0f : sigma);
    if (!autoSigma) return;
    std::vector<std::size_t> members, others;
    std::vector<float> minima;
    for (std::size_t g = 0; g < G && progress.KeepGoing(); ++g) {
        members.clear();
        others.clear();
        for (std::size_t i = 0; i < N; ++i)
            (targets[i][g] == 1 ? members : others).push_back(i);
        // Each member's smallest squared distance to a non-member, in entry order; a member left out by a
        // stop stays NaN and is dropped.
        minima.assign(members.size(), std::numeric_limits<float>::quiet_NaN());
        ForRanges(members.size(), others.size() * (HasKernelCache() ? 1 : trainingData.Columns()),
                  [&](std::size_t begin, std::size_t end) {
                      for (std::size_t m = begin; m < end && progress.KeepGoing(); ++m) {
                          float least = FLT_MAX;
                          for (std::size_t j : others) {
                              const float d2 = HasKernelCache()
                                                   ? static_cast<float>(Cached(members[m], j))
                                                   : static_cast<float>(RawKernel(members[m], j));
                              least = std::min(least, d2);
                          }
                          minima[m] = least;
                      }
                  });
        std::erase_if(minima, [](float v) { return std::isnan(v); });
        if (minima.empty()) continue;
        const auto middle = minima.begin() + static_cast<std::ptrdiff_t>(minima.size() / 2);
        std::nth_element(minima.begin(), middle, minima.end());
        // Twice FLT_MAX (a group without non-members) overflows to an infinite width on purpose.
        sigmas[g] = 2.0f * *middle;
    }
}

void RbfSvm::Write(XmlWriter& writer) const {
    XmlWriteNode node(writer, "RadialBase");
    WriteMachine(writer);
    XmlWriteNode s(writer, "RadialBase");
    s.WriteVector(sigmas);
}

bool RbfSvm::Read(XmlReader& reader) {
    XmlReadNode node(reader, "RadialBase");
    ready = false;
    if (!ReadMachine(reader)) return false;
    {
        XmlReadNode s(reader, "RadialBase");
        s.ReadVector(sigmas);
    }
    // An infinite width is what training gives a group without non-members; zero or NaN is damage.
    const bool widths = std::all_of(sigmas.begin(), sigmas.end(), [](float s) { return s > 0.0f; });
    if (reader.Ok() && (!MachineFits() || sigmas.size() != GetGroupCount() || !widths))
        reader.Error("The stored support vector machine does not match its keys and groups.");
    ready = reader.Ok() && reader.StreamOk();
    return ready;
}

std::unique_ptr<Classifier> MakeSvm(unsigned kind, bool row, const SvmTrainingSettings& settings) {
    std::unique_ptr<SupportVectorMachine> machine;
    if (kind == LineairSvm::kKindId) {
        machine = std::make_unique<LineairSvm>(row);
    } else if (kind == PolynomialSvm::kKindId) {
        auto p = std::make_unique<PolynomialSvm>(row);
        p->power = std::max(settings.power, 1);
        machine = std::move(p);
    } else if (kind == RbfSvm::kKindId) {
        auto r = std::make_unique<RbfSvm>(row);
        r->sigma = settings.sigma;
        r->autoSigma = settings.autoSigma;
        machine = std::move(r);
    } else {
        return nullptr;
    }
    machine->penalty = settings.penalty;
    machine->tolerance = settings.tolerance;
    machine->diagonalCorrection = settings.diagonalCorrection;
    return machine;
}

void RegisterSvmClassifierKinds() {
    static std::once_flag once;
    std::call_once(once, [] {
        ClassifierKindRegistry::Register(LineairSvm::kKindId,
                                         [](bool row) { return std::make_unique<LineairSvm>(row); });
        ClassifierKindRegistry::Register(PolynomialSvm::kKindId,
                                         [](bool row) { return std::make_unique<PolynomialSvm>(row); });
        ClassifierKindRegistry::Register(RbfSvm::kKindId,
                                         [](bool row) { return std::make_unique<RbfSvm>(row); });
        InstallSvmMaker(&MakeSvm);
    });
}

#undef WIDEN
#undef LANES
