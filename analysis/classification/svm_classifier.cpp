// Support vector machine classifiers.
//
// Algorithms:
// - Training is sequential minimal optimisation of the soft-margin dual, one machine per group against the
//   rest: max sum(a) - 1/2 sum a_i a_j y_i y_j K'_ij, 0 <= a <= C, sum a_i y_i = 0, where the optimiser's
//   kernel K' adds D * n(y_i) / N to the diagonal (n(y) the size of the entry's side). Each step solves one
//   pair exactly: the first multiplier is the most violating one, the second the one of the largest
//   decrease of the objective (second-order working-set selection, after Fan, Chen and Lin, 2005); bound
//   multipliers that no pair can move are set aside while the others converge (shrinking, after Joachims,
//   1999), and all are judged again before the end. The gradient is kept for every multiplier, so the
//   end is reached in one sweep of conditions, not in alternating passes.
// - The machine stops when no multiplier violates the optimality conditions by more than a tenth of the
//   tolerance: a machine that met the tolerance only would be anywhere within it, so the outputs of two
//   such machines could differ by twice as much.
// - The multipliers are stored as float; the threshold and the risk are computed from the rounded ones,
//   so that they describe the machine that is kept.
// - Kernels: x.y + 1, (x.y + 1)^p and exp(-|x - y|^2 / sigma_g); the automatic width of a group is twice
//   the median over its members of the smallest squared distance to a non-member.
// - While a machine trains, its kernel rows are computed once: all of them at once, rows in blocks on
//   the threads, when they fit 256 MB, else rows as they are needed, the least recently used giving way.
//   The rows come from the packed lower triangle of x.y + 1 (the linear machine, in double), of x.y + 1
//   raised to p, or of the squared distances (float), kept for up to 2999 training entries, or are
//   computed; a machine read from a file computes every value when needed. The non-linear values pass
//   through float on every road, so all give the same numbers.
// - The linear machine's normal is the sum of a_i y_i x_i of its trained multipliers.
//
// Infinity and NaN: missing values enter training as 0 and are skipped when scoring. An automatic width
// of a group with no non-members overflows to infinity, so every kernel value of that machine is 1.
#include "analysis/classification/svm_classifier.h"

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

#include "analysis/classification/classifier_threads.h"
#include "analysis/classification/kept_rows.h"
#include "analysis/classification/score_kernels.h"
#include "analysis/classification/training_kinds.h"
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

using classification::Dot;
using classification::ForRanges;
using classification::ForTriangleRows;
using classification::MaskedSquaredDistance;
using classification::SquaredDistance;

// Pair values of training rows, kept across trainings: the folds of a leave-one-out and repeated trainings on
// the same arrays find their rows here and compute only the pairs of rows not seen before. A value depends
// only on the contents of its two rows, and both measures are symmetric to the bit, so it is the number a
// fresh computation gives.
enum class SvmPairMeasure { kDot = 0, kDistance = 1 };

std::atomic<bool> gSharePairs{true};
// Rows and values together; past this the store starts over with the training's own rows.
constexpr std::size_t kPairStoreBytes = std::size_t(128) << 20;

using SvmPairStore = classification::KeptPairs<double>;

SvmPairStore& PairStoreOf(SvmPairMeasure m) {
    static SvmPairStore stores[2];
    return stores[static_cast<int>(m)];
}

double PairMeasureOf(SvmPairMeasure m, const float* a, const float* b, std::size_t n) {
    return m == SvmPairMeasure::kDot ? Dot(a, b, n) : SquaredDistance(a, b, n);
}

std::size_t PackedPair(std::size_t i, std::size_t j) {
    return i >= j ? i * (i + 1) / 2 + j : j * (j + 1) / 2 + i;
}

// The measure of every pair j <= i of the rows of data as a packed lower triangle; with slots and generation,
// where the rows are in the store and its generation (0 when they were measured without it).
void PairTriangle(SvmPairMeasure m, const Matrix2D<float>& data, std::vector<double>& out,
                  std::vector<std::int64_t>* slotsOut = nullptr, std::uint64_t* generation = nullptr) {
    const std::size_t N = data.Rows(), F = data.Columns();
    out.assign(N * (N + 1) / 2, 0.0);
    if (slotsOut) slotsOut->clear();
    if (generation) *generation = 0;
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
    std::vector<std::int64_t> slots;
    const std::int64_t kept = store.Keep(
        N, F, [&](std::size_t i) { return data[i]; }, kPairStoreBytes, slots);
    if (kept < 0) return direct();
    const auto first = static_cast<std::size_t>(kept);
    const std::size_t count = store.rows.Count();
    ForRanges(count - first, count * F, [&](std::size_t begin, std::size_t end) {
        for (std::size_t s = first + begin; s < first + end; ++s) {
            double* values = store.values.data() + s * (s + 1) / 2;
            const float* a = store.rows.Row(s);
            for (std::size_t t = 0; t <= s; ++t)
                values[t] = PairMeasureOf(m, a, store.rows.Row(t), F);
        }
    });
    for (std::size_t i = 0, k = 0; i < N; ++i)
        for (std::size_t j = 0; j <= i; ++j, ++k)
            out[k] = store.At(std::size_t(slots[i]), std::size_t(slots[j]));
    if (slotsOut && generation) {
        *slotsOut = std::move(slots);
        *generation = store.generation;
    }
}

bool Finite(const std::vector<float>& v) {
    return std::all_of(v.begin(), v.end(), [](float x) { return std::isfinite(x); });
}

template <class T> bool FiniteMatrix(const Matrix2D<T>& m) {
    return std::all_of(m.Data(), m.Data() + m.Count(), [](T x) { return std::isfinite(double(x)); });
}

} // namespace

void SupportVectorMachine::SetThreadCount(int threads) {
    classification::SetThreadCount(threads);
}

int SupportVectorMachine::ThreadCount() {
    return classification::ThreadCount();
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
// Kernel rows

// Rows K(i, .) of one machine's kernel over all training entries, without the diagonal correction. When
// every row fits the budget, all are computed at once, blocks of rows on the threads, the lower triangle
// and its mirror; otherwise a row is computed when it is first asked for (its values on the threads) and
// kept, the least recently used giving way. Either way a row holds the numbers Kernel gives.
class SvmKernelRows {
public:
    SvmKernelRows(const SupportVectorMachine& machine, std::size_t group, std::size_t budget)
        : machine_(machine), n_(machine.trainingData.Rows()), group_(group) {
        const std::size_t rows = n_ ? budget / (n_ * sizeof(double)) : 0;
        diagonal_.resize(n_);
        if (rows >= n_) {
            all_ = true;
            store_.resize(n_ * n_);
            const std::size_t cost = machine.KernelCost();
            ForTriangleRows(n_, cost,
                            [&](std::size_t i) { machine.KernelValues(i, group, 0, i + 1, Start(i)); });
            // The upper triangle is the lower one mirrored, tile by tile so that both stay in the cache.
            constexpr std::size_t kTile = 64;
            ForRanges((n_ + kTile - 1) / kTile, n_ * kTile, [&](std::size_t begin, std::size_t end) {
                for (std::size_t i0 = begin * kTile; i0 < std::min(n_, end * kTile); i0 += kTile)
                    for (std::size_t j0 = i0; j0 < n_; j0 += kTile)
                        for (std::size_t i = i0; i < std::min(n_, i0 + kTile); ++i)
                            for (std::size_t j = std::max(j0, i + 1); j < std::min(n_, j0 + kTile); ++j)
                                store_[i * n_ + j] = store_[j * n_ + i];
            });
            for (std::size_t i = 0; i < n_; ++i)
                diagonal_[i] = store_[i * n_ + i];
            return;
        }
        // Two rows at least: a step needs the rows of both its entries.
        const std::size_t slots = std::min(n_, std::max<std::size_t>(2, rows));
        store_.assign(slots * n_, 0.0);
        rowOfSlot_.assign(slots, -1);
        lastUse_.assign(slots, 0);
        slotOfRow_.assign(n_, -1);
        for (std::size_t i = 0; i < n_; ++i)
            machine.KernelValues(i, group, i, i + 1, &diagonal_[i]);
    }

    std::size_t Group() const { return group_; }
    double Diagonal(std::size_t i) const { return diagonal_[i]; }

    // Row i; the pointer holds while the next row asked for is another (at least two are kept).
    const double* Row(std::size_t i) {
        if (all_) return store_.data() + i * n_;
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
            double* out = Start(chosen);
            ForRanges(n_, machine_.KernelCost(), [&](std::size_t begin, std::size_t end) {
                machine_.KernelValues(i, group_, begin, end, out + begin);
            });
        }
        lastUse_[static_cast<std::size_t>(slot)] = ++clock_;
        return Start(static_cast<std::size_t>(slot));
    }

private:
    double* Start(std::size_t slot) { return store_.data() + slot * n_; }

    const SupportVectorMachine& machine_;
    std::size_t n_, group_;
    bool all_ = false;
    std::vector<double> store_, diagonal_;
    std::vector<std::int32_t> slotOfRow_;
    std::vector<std::int64_t> rowOfSlot_;
    std::vector<std::uint64_t> lastUse_;
    std::uint64_t clock_ = 0;
};

namespace {

// The dual of one machine, minimised two multipliers at a time:
//   min 1/2 sum_ij a_i a_j y_i y_j K'_ij - sum_i a_i   over 0 <= a_i <= C, sum_i y_i a_i = 0,
// with K' = K + diag(c). It keeps v_i = -y_i G_i (G the gradient; v starts at y). A step moves a_i by y_i t
// and a_j by -y_j t, which keeps the equality and changes every v_k by -(y_i K'_ki da_i + y_j K'_kj da_j).
// "Up" entries can take a larger y a, "low" ones a smaller; the multipliers are optimal when no up
// entry's v exceeds a low entry's, and the machine is taken as trained once the largest excess m - M is
// below the gap. Each step takes the up entry of the largest v and, among the low entries below it, the
// one whose pair promises the largest decrease of the objective, (v_i - v_t)^2 / (K'_ii + K'_tt - 2 K_it):
// the second-order choice, which needs only row i. Entries at a bound that no pair can move (an up-only
// one below M, a low-only one above m) are set aside every so often and their v left to go stale; before
// the end every v is computed again from the multipliers and all entries are taken back, so the end is
// judged on all of them.
class PairOptimiser {
public:
    PairOptimiser(SvmKernelRows& rows, std::vector<double> y, std::vector<double> correction, double C)
        : rows_(rows), n_(y.size()), y_(std::move(y)), c_(std::move(correction)), C_(C), a_(n_, 0.0), v_(y_) {
        diagonal_.resize(n_);
        for (std::size_t k = 0; k < n_; ++k)
            diagonal_[k] = rows.Diagonal(k) + c_[k];
        All();
    }

    // False when the progress link stopped it.
    bool Solve(double gap, const ProgressLink& progress) {
        const std::size_t period = std::min<std::size_t>(std::max<std::size_t>(n_, 1), 1000);
        const std::size_t limit = std::max<std::size_t>(10'000'000, 100 * n_);
        std::size_t countdown = period;
        bool retaken = false;
        for (std::size_t step = 0; step < limit; ++step) {
            if (--countdown == 0) {
                countdown = period;
                if (!progress.KeepGoing()) return false;
                SetAside(gap, retaken);
            }
            std::size_t i = 0, j = 0;
            if (!Select(gap, i, j)) {
                if (active_.size() == n_) return true;
                // Judged on all entries, with their v brought up to date.
                Refresh(true);
                All();
                countdown = period;
                continue;
            }
            if (!Move(i, j)) return true;
        }
        return true;
    }

    // The multipliers rounded as they are stored, and v computed again from them.
    void Round() {
        for (double& a : a_)
            a = double(static_cast<float>(a));
        Refresh(false);
    }

    // The threshold b of the outputs sum_j a_j y_j K_jk - b: for free entries the optimum has v = -b, so
    // their mean; without any, the middle of what the bound ones allow; 0 when one side has no entry.
    double Threshold() const {
        double sum = 0.0;
        std::size_t free = 0;
        double m = -kInfinity, M = kInfinity;
        for (std::size_t k = 0; k < n_; ++k) {
            if (a_[k] > 0.0 && a_[k] < C_) {
                sum += v_[k];
                ++free;
            }
            if (Up(k)) m = std::max(m, v_[k]);
            if (Low(k)) M = std::min(M, v_[k]);
        }
        if (free) return -sum / double(free);
        if (std::isinf(m) || std::isinf(M)) return 0.0;
        return -(m + M) / 2;
    }

    // The output of entry k without the correction, before the threshold: sum_j a_j y_j K_jk.
    double Sum(std::size_t k) const { return y_[k] - v_[k] - a_[k] * y_[k] * c_[k]; }
    double Alpha(std::size_t k) const { return a_[k]; }

private:
    static constexpr double kInfinity = std::numeric_limits<double>::infinity();
    // The curvature taken when a pair has none (equal entries without a correction).
    static constexpr double kFlat = 1e-12;

    bool Up(std::size_t k) const { return y_[k] > 0 ? a_[k] < C_ : a_[k] > 0.0; }
    bool Low(std::size_t k) const { return y_[k] > 0 ? a_[k] > 0.0 : a_[k] < C_; }

    void All() {
        active_.resize(n_);
        for (std::size_t k = 0; k < n_; ++k)
            active_[k] = static_cast<std::uint32_t>(k);
    }

    // The working pair; false when no pair violates the optimum by the gap.
    bool Select(double gap, std::size_t& i, std::size_t& j) {
        double m = -kInfinity;
        bool found = false;
        for (std::uint32_t t : active_)
            if (Up(t) && v_[t] > m) {
                m = v_[t];
                i = t;
                found = true;
            }
        if (!found) return false;
        const double* Ki = rows_.Row(i);
        const double Kii = diagonal_[i];
        double M = kInfinity, best = kInfinity;
        found = false;
        for (std::uint32_t t : active_) {
            if (!Low(t)) continue;
            const double vt = v_[t];
            M = std::min(M, vt);
            const double d = m - vt;
            if (!(d > 0.0)) continue;
            double curvature = Kii + diagonal_[t] - 2.0 * Ki[t];
            if (!(curvature > 0.0)) curvature = kFlat;
            const double decrease = -d * d / curvature;
            if (decrease < best) {
                best = decrease;
                j = t;
                found = true;
            }
        }
        return found && m - M >= gap;
    }

    // Moves the pair as far as its optimum or the first bound; false when it cannot move at all.
    bool Move(std::size_t i, std::size_t j) {
        const double* Ki = rows_.Row(i);
        const double* Kj = rows_.Row(j);
        double curvature = diagonal_[i] + diagonal_[j] - 2.0 * Ki[j];
        if (!(curvature > 0.0)) curvature = kFlat;
        const double roomI = y_[i] > 0 ? C_ - a_[i] : a_[i];
        const double roomJ = y_[j] > 0 ? a_[j] : C_ - a_[j];
        double t = (v_[i] - v_[j]) / curvature;
        double ai = 0.0, aj = 0.0;
        if (t >= roomI || t >= roomJ) {
            t = std::min(roomI, roomJ);
            ai = t == roomI ? (y_[i] > 0 ? C_ : 0.0) : a_[i] + y_[i] * t;
            aj = t == roomJ ? (y_[j] > 0 ? 0.0 : C_) : a_[j] - y_[j] * t;
        } else {
            ai = a_[i] + y_[i] * t;
            aj = a_[j] - y_[j] * t;
        }
        const double pi = y_[i] * (ai - a_[i]), pj = y_[j] * (aj - a_[j]);
        if (pi == 0.0 && pj == 0.0) return false;
        a_[i] = ai;
        a_[j] = aj;
        for (std::uint32_t k : active_)
            v_[k] -= pi * Ki[k] + pj * Kj[k];
        v_[i] -= pi * c_[i];
        v_[j] -= pj * c_[j];
        return true;
    }

    // Sets aside the bound entries that no pair can move; the first time the excess comes within ten
    // gaps, every entry is taken back once first, so that what was set aside early is judged again.
    void SetAside(double gap, bool& retaken) {
        double m = -kInfinity, M = kInfinity;
        for (std::uint32_t t : active_) {
            if (Up(t)) m = std::max(m, v_[t]);
            if (Low(t)) M = std::min(M, v_[t]);
        }
        if (!retaken && m - M <= 10.0 * gap) {
            retaken = true;
            if (active_.size() < n_) {
                Refresh(true);
                All();
            }
        }
        std::erase_if(active_, [&](std::uint32_t t) {
            const bool up = Up(t), low = Low(t);
            return (up && !low && v_[t] < M) || (low && !up && v_[t] > m);
        });
    }

    // v computed from the multipliers: of the entries set aside only, or of all.
    void Refresh(bool asideOnly) {
        std::vector<std::uint32_t> targets;
        if (asideOnly) {
            std::vector<char> active(n_, 0);
            for (std::uint32_t t : active_)
                active[t] = 1;
            for (std::size_t k = 0; k < n_; ++k)
                if (!active[k]) targets.push_back(static_cast<std::uint32_t>(k));
        } else {
            targets.resize(n_);
            for (std::size_t k = 0; k < n_; ++k)
                targets[k] = static_cast<std::uint32_t>(k);
        }
        for (std::uint32_t k : targets)
            v_[k] = y_[k] - a_[k] * y_[k] * c_[k];
        for (std::size_t t = 0; t < n_; ++t) {
            if (a_[t] == 0.0) continue;
            const double* Kt = rows_.Row(t);
            const double p = a_[t] * y_[t];
            for (std::uint32_t k : targets)
                v_[k] -= p * Kt[k];
        }
    }

    SvmKernelRows& rows_;
    std::size_t n_;
    std::vector<double> y_, c_;
    double C_;
    std::vector<double> a_, v_, diagonal_;
    std::vector<std::uint32_t> active_;
};

} // namespace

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
    std::unique_ptr<SvmKernelRows> rows;
    for (std::size_t g = 0; g < G && progress.KeepGoing(); ++g) {
        // The linear and polynomial kernels are the same for every machine: their rows serve them all.
        if (!rows || (KernelOfGroup() && rows->Group() != g))
            rows = std::make_unique<SvmKernelRows>(*this, g, rowCacheBytes);
        TrainGroup(g, *rows, progress);
        AfterGroup(g);
        progress.SetStatusText("Group " + std::to_string(g) + " of " + std::to_string(G) + " done.");
    }
    rows.reset();
    AfterTraining();
}

void SupportVectorMachine::TrainGroup(std::size_t g, SvmKernelRows& rows, const ProgressLink& progress) {
    const std::size_t N = static_cast<std::size_t>(trainingCount);
    std::vector<double> y(N), correction(N);
    for (std::size_t k = 0; k < N; ++k) {
        y[k] = targets[k][g];
        correction[k] = CorrectedDiagonal(k, g);
    }
    PairOptimiser optimiser(rows, std::move(y), std::move(correction), double(penalty));
    // A tenth of the tolerance (see the notes at the top).
    optimiser.Solve(double(tolerance) / 10, progress);
    optimiser.Round();
    const double b = optimiser.Threshold();
    double hinge = 0.0, sum = 0.0, quadratic = 0.0;
    for (std::size_t k = 0; k < N; ++k) {
        const double yk = targets[k][g], ak = optimiser.Alpha(k), s = optimiser.Sum(k);
        multipliers[k][g] = static_cast<float>(ak);
        hinge += std::max(0.0, 1.0 - yk * (s - b));
        sum += 2.0 * ak;
        quadratic += ak * yk * s;
    }
    thresholds[g] = static_cast<float>(b);
    // Twice the dual objective, without the diagonal correction.
    objective = static_cast<float>(sum - quadratic);
    groupRisk[g] = N ? static_cast<float>(hinge / double(N)) : 0.0f;
}

double SupportVectorMachine::CorrectedDiagonal(std::size_t i, std::size_t g) const {
    const double N = trainingCount;
    const double side = targets[i][g] > 0 ? classSizes[g] : N - classSizes[g];
    return double(diagonalCorrection) * side / N;
}

void SupportVectorMachine::KernelValues(std::size_t i, std::size_t g, std::size_t begin, std::size_t end,
                                        double* out) const {
    for (std::size_t j = begin; j < end; ++j)
        out[j - begin] = Kernel(i, j, g);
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
    keptSlots_.clear();
    keptGeneration_ = 0;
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

void SupportVectorMachine::CopyStoredMachine(SupportVectorMachine& to) const {
    CopyStoredBase(to);
    to.penalty = StoredAttribute(penalty);
    to.tolerance = StoredAttribute(tolerance);
    CopyMatrix(to.trainingData, trainingData);
    CopyMatrix(to.multipliers, multipliers);
    to.thresholds = thresholds;
    CopyMatrix(to.targets, targets);
    to.trainingCount = static_cast<std::int32_t>(trainingData.Rows());
    to.keptSlots_ = keptSlots_;
    to.keptGeneration_ = keptGeneration_;
}

void SupportVectorMachine::TakeStoredMachine(SupportVectorMachine& to) {
    TakeStoredBase(to);
    to.penalty = StoredAttribute(penalty);
    to.tolerance = StoredAttribute(tolerance);
    to.trainingCount = static_cast<std::int32_t>(trainingData.Rows());
    to.trainingData = std::move(trainingData);
    to.multipliers = std::move(multipliers);
    to.thresholds = std::move(thresholds);
    to.targets = std::move(targets);
    to.keptSlots_ = std::move(keptSlots_);
    to.keptGeneration_ = keptGeneration_;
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

void LineairSvm::KernelValues(std::size_t i, std::size_t, std::size_t begin, std::size_t end,
                              double* out) const {
    if (!kernelTable_.empty()) {
        for (std::size_t j = begin; j < end; ++j)
            out[j - begin] = kernelTable_[PackedPair(i, j)];
        return;
    }
    for (std::size_t j = begin; j < end; ++j)
        out[j - begin] = Dot(trainingData[i], trainingData[j], trainingData.Columns()) + 1.0;
}

double LineairSvm::KernelWithEntry(const std::vector<float>& x, const std::vector<float>&, std::size_t r,
                                   std::size_t) const {
    return Dot(x.data(), trainingData[r], trainingData.Columns()) + 1.0;
}

const float* LineairSvm::NormalOf(std::size_t g, std::vector<float>& scratch) const {
    scratch.resize(normal.Rows());
    for (std::size_t f = 0; f < normal.Rows(); ++f)
        scratch[f] = normal[f][g];
    return scratch.data();
}

double LineairSvm::Output(std::size_t i, std::size_t g) const {
    std::vector<float> w;
    return Dot(trainingData[i], NormalOf(g, w), normal.Rows()) - thresholds[g];
}

void LineairSvm::Prepare(const ProgressLink&) {
    normal.Resize(trainingData.Columns(), groups.size());
    std::fill(normal.Data(), normal.Data() + normal.Count(), 0.0f);
    std::vector<double>().swap(kernelTable_);
    if (trainingData.Rows() == 0 || trainingData.Rows() > maxCachedEntries) return;
    // Kept in double: the machine has always used the exact dot product plus one.
    PairTriangle(SvmPairMeasure::kDot, trainingData, kernelTable_);
    for (double& v : kernelTable_)
        v += 1.0;
}

void LineairSvm::AfterGroup(std::size_t g) {
    const std::size_t N = trainingData.Rows(), F = trainingData.Columns();
    std::vector<double> p(N);
    for (std::size_t i = 0; i < N; ++i)
        p[i] = double(multipliers[i][g]) * targets[i][g];
    // Runs of features on the threads, each feature's terms added in training order as always, through the
    // vector unit; a term reads and writes the feature's sum.
    ForRanges(F, 2 * N, [&](std::size_t begin, std::size_t end) {
        std::vector<double> w(end - begin, 0.0);
        for (std::size_t i = 0; i < N; ++i)
            if (p[i] != 0.0) classification::AddScaled(w.data(), p[i], trainingData[i] + begin, end - begin);
        for (std::size_t f = begin; f < end; ++f)
            normal[f][g] = static_cast<float>(w[f - begin]);
    });
}

void LineairSvm::AfterTraining() {
    std::vector<double>().swap(kernelTable_);
}

float LineairSvm::Score(const RefTable& values, std::size_t g) const {
    if (g >= thresholds.size()) return 0.0f;
    std::vector<float> x, mask, w;
    EntryVector(values, x, mask);
    return static_cast<float>(Dot(x.data(), NormalOf(g, w), normal.Rows()) - thresholds[g]);
}

void LineairSvm::ScoreInputs(const EntryInputs& in, std::size_t first, std::size_t count,
                             float* scores) const {
    const std::size_t G = GetGroupCount(), F = std::min(normal.Rows(), in.width);
    std::vector<std::vector<float>> w(std::min(G, thresholds.size()));
    for (std::size_t g = 0; g < w.size(); ++g)
        NormalOf(g, w[g]);
    for (std::size_t e = 0; e < count; ++e)
        for (std::size_t g = 0; g < G; ++g)
            scores[e * G + g] =
                g < w.size() ? static_cast<float>(Dot(in.Values(first + e), w[g].data(), F) - thresholds[g])
                             : 0.0f;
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

std::unique_ptr<Classifier> LineairSvm::StoredCopy() const {
    auto copy = std::make_unique<LineairSvm>(row);
    CopyStoredMachine(*copy);
    CopyMatrix(copy->normal, normal);
    return copy;
}

std::unique_ptr<Classifier> LineairSvm::TakeStored() {
    auto taken = std::make_unique<LineairSvm>(row);
    TakeStoredMachine(*taken);
    taken->normal = std::move(normal);
    return taken;
}

// ---------------------------------------------------------------------------------------------------------
// The non-linear machines

void NonLineairSvm::BuildKernelCache(const ProgressLink&) {
    const std::size_t N = trainingData.Rows();
    ReleaseKernelCache();
    keptSlots_.clear();
    keptGeneration_ = 0;
    if (N == 0 || N > maxCachedEntries) return;
    rowStart_.resize(N);
    for (std::size_t i = 0; i < N; ++i)
        rowStart_[i] = i * (i + 1) / 2;
    kernelCache_.assign(N * (N + 1) / 2, 0.0f);
    std::vector<double> pairs;
    PairTriangle(PairsOfDistances() ? SvmPairMeasure::kDistance : SvmPairMeasure::kDot, trainingData, pairs,
                 &keptSlots_, &keptGeneration_);
    ForRanges(pairs.size(), 1, [&](std::size_t begin, std::size_t end) {
        for (std::size_t k = begin; k < end; ++k)
            kernelCache_[k] = static_cast<float>(RawFromPair(pairs[k]));
    });
    cacheRows_ = N;
}

std::vector<std::uint32_t> NonLineairSvm::Supports() const {
    const std::size_t N = multipliers.Rows(), machines = std::min(GetGroupCount(), thresholds.size());
    std::vector<std::uint32_t> support;
    for (std::size_t j = 0; j < N; ++j)
        for (std::size_t g = 0; g < machines; ++g)
            if (multipliers[j][g] > 0.0f) {
                support.push_back(static_cast<std::uint32_t>(j));
                break;
            }
    return support;
}

std::vector<double> NonLineairSvm::KeptEntryPairs(const EntryInputs& in,
                                                  const std::vector<std::uint32_t>& support,
                                                  std::vector<char>& found) const {
    found.assign(in.count, 0);
    const std::size_t N = trainingData.Rows(), F = trainingData.Columns(), S = support.size();
    if (!gSharePairs.load() || S == 0 || in.count == 0 || in.width != F || HasDimensionalReduction())
        return {};
    SvmPairStore& store = PairStoreOf(PairsOfDistances() ? SvmPairMeasure::kDistance : SvmPairMeasure::kDot);
    std::lock_guard<std::mutex> lock(store.mutex);
    if (store.rows.Columns() != F || store.rows.Count() == 0) return {};
    // The support vectors' slots as the training found them, while the store is the same.
    std::vector<std::int64_t> rows(S, -1);
    if (keptGeneration_ == store.generation && keptSlots_.size() == N) {
        for (std::size_t s = 0; s < S; ++s)
            rows[s] = keptSlots_[support[s]];
    } else {
        std::vector<std::uint64_t> hashes(S);
        store.rows.Find(
            S, [&](std::size_t s) { return trainingData[support[s]]; }, 1, rows.data(), hashes.data());
    }
    if (std::count(rows.begin(), rows.end(), std::int64_t{-1}) > 0) return {};
    // An entry of which a value does not count is measured over the others: never a kept row's measure.
    std::vector<std::size_t> full;
    for (std::size_t e = 0; e < in.count; ++e)
        if (in.full[e]) full.push_back(e);
    std::vector<std::int64_t> slots(full.size(), -1);
    std::vector<std::uint64_t> hashes(full.size());
    store.rows.Find(
        full.size(), [&](std::size_t i) { return in.Values(full[i]); }, 1, slots.data(), hashes.data());
    std::vector<double> kept(in.count * S);
    for (std::size_t i = 0; i < full.size(); ++i) {
        if (slots[i] < 0) continue;
        found[full[i]] = 1;
        double* out = kept.data() + full[i] * S;
        for (std::size_t s = 0; s < S; ++s)
            out[s] = EntryPairOfMeasure(store.At(std::size_t(slots[i]), std::size_t(rows[s])));
    }
    return kept;
}

void NonLineairSvm::ScoreWith(const EntryInputs& in, std::size_t first, std::size_t count,
                              const std::vector<std::uint32_t>& support, const std::vector<double>& kept,
                              const std::vector<char>& found, float* scores) const {
    const std::size_t G = GetGroupCount(), machines = std::min(G, thresholds.size()), S = support.size();
    std::vector<double> pair(count * S);
    auto known = [&](std::size_t e) { return !found.empty() && found[first + e]; };
    // A support vector's row serves every entry of the block while it is in the cache; an entry that is a
    // kept row has its pair values already.
    for (std::size_t e = 0; e < count; ++e)
        if (known(e))
            std::copy(kept.data() + (first + e) * S, kept.data() + (first + e + 1) * S, pair.data() + e * S);
    for (std::size_t s = 0; s < S; ++s)
        for (std::size_t e = 0; e < count; ++e)
            if (!known(e))
                pair[e * S + s] =
                    EntryPair(in.Values(first + e), in.Counted(first + e), in.full[first + e], support[s]);
    for (std::size_t e = 0; e < count; ++e)
        for (std::size_t g = 0; g < G; ++g) {
            if (g >= machines) {
                scores[e * G + g] = 0.0f;
                continue;
            }
            // KernelExpansion's sum, in training order.
            const double* p = pair.data() + e * S;
            double sum = 0.0;
            for (std::size_t s = 0; s < S; ++s) {
                const std::size_t j = support[s];
                const float a = multipliers[j][g];
                if (a > 0.0f) sum += double(a) * targets[j][g] * KernelFromEntryPair(p[s], g);
            }
            scores[e * G + g] = static_cast<float>(sum - thresholds[g]);
        }
}

void NonLineairSvm::ScoreInputs(const EntryInputs& in, std::size_t first, std::size_t count,
                                float* scores) const {
    ScoreWith(in, first, count, Supports(), {}, {}, scores);
}

void NonLineairSvm::ScoreGathered(
    const EntryInputs& in, const std::function<bool()>& stop,
    const std::function<void(std::size_t, std::size_t, const float*)>& done) const {
    const std::vector<std::uint32_t> support = Supports();
    std::vector<char> found;
    const std::vector<double> kept = KeptEntryPairs(in, support, found);
    ScoreBlocksOnThreads(in, stop, done, [&](std::size_t first, std::size_t count, float* scores) {
        ScoreWith(in, first, count, support, kept, found, scores);
    });
}

void NonLineairSvm::ReleaseKernelCache() {
    std::vector<float>().swap(kernelCache_);
    std::vector<std::size_t>().swap(rowStart_);
    cacheRows_ = 0;
}

double NonLineairSvm::RawValue(std::size_t i, std::size_t j) const {
    if (HasKernelCache()) return Cached(i, j);
    return double(static_cast<float>(RawKernel(i, j)));
}

void NonLineairSvm::KernelValues(std::size_t i, std::size_t g, std::size_t begin, std::size_t end,
                                 double* out) const {
    for (std::size_t j = begin; j < end; ++j)
        out[j - begin] = FromRaw(RawValue(i, j), g);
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

double PolynomialSvm::EntryPair(const float* x, const float*, bool, std::size_t r) const {
    return EntryPairOfMeasure(Dot(x, trainingData[r], trainingData.Columns()));
}

double PolynomialSvm::KernelFromEntryPair(double dot, std::size_t) const {
    return std::pow(dot + 1.0, double(power));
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

std::unique_ptr<Classifier> PolynomialSvm::StoredCopy() const {
    auto copy = std::make_unique<PolynomialSvm>(row);
    CopyStoredMachine(*copy);
    copy->power = power;
    return copy;
}

std::unique_ptr<Classifier> PolynomialSvm::TakeStored() {
    auto taken = std::make_unique<PolynomialSvm>(row);
    TakeStoredMachine(*taken);
    taken->power = power;
    return taken;
}

void RbfSvm::Describe(std::ostream& os) const {
    os << "Support Vector Machine: Radial Base Function kernel.";
}

double RbfSvm::RawKernel(std::size_t i, std::size_t j) const {
    return SquaredDistance(trainingData[i], trainingData[j], trainingData.Columns());
}

double RbfSvm::FromRaw(double raw, std::size_t g) const {
    return std::exp(-raw / double(sigmas[g]));
}

double RbfSvm::KernelWithEntry(const std::vector<float>& x, const std::vector<float>& mask, std::size_t r,
                               std::size_t g) const {
    const float d2 =
        static_cast<float>(MaskedSquaredDistance(x.data(), mask.data(), trainingData[r], x.size()));
    return std::exp(-double(d2) / double(sigmas[g]));
}

double RbfSvm::EntryPair(const float* x, const float* mask, bool full, std::size_t r) const {
    // With every input counted the mask is all ones, and the plain distance is the masked one to the bit.
    const std::size_t F = trainingData.Columns();
    return EntryPairOfMeasure(full ? SquaredDistance(x, trainingData[r], F)
                                   : MaskedSquaredDistance(x, mask, trainingData[r], F));
}

double RbfSvm::KernelFromEntryPair(double d2, std::size_t g) const {
    return std::exp(-d2 / double(sigmas[g]));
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

std::unique_ptr<Classifier> RbfSvm::StoredCopy() const {
    auto copy = std::make_unique<RbfSvm>(row);
    CopyStoredMachine(*copy);
    copy->sigmas = sigmas;
    return copy;
}

std::unique_ptr<Classifier> RbfSvm::TakeStored() {
    auto taken = std::make_unique<RbfSvm>(row);
    TakeStoredMachine(*taken);
    taken->sigmas = std::move(sigmas);
    return taken;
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
