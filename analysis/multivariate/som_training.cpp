// Training of a self-organizing map: the batch map.
//
// Every entry is centred and scaled to unit root mean square over its present values (absent values are
// 0 and add nothing to a dot product). The reference vectors start from the program's own 15-bit random
// stream seeded with 0, so a training repeats exactly, and are kept centred and of unit length. In each
// epoch every entry goes to the cell of the largest dot product (ties to the cell tried last, all negative
// to cell (0, 0)); then every reference vector moves halfway towards the mean of the entries assigned within
// the radius, weighted by sqrt(r^2 - d^2). The radius starts at twice the grid width and shrinks by 1 %
// per epoch until it reaches 1.
//
// The assignment, the bulk of the work, runs on several threads, one entry per task; the sums are then
// formed in entry order, so the map does not depend on the thread count.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

#include "analysis/clustering/parallel.h"
#include "analysis/multivariate/self_org_map.h"
#include "foundation/crt_random.h"
#include "script/core/error.h"
#include "session/layer.h"
#include "session/subset_layer.h"

using session::LayerData;

namespace {

// Trains a map in a temporary object and publishes it when complete. Train standardises the layer
// values, alternates between assigning entries and moving reference vectors while the radius
// shrinks, and then derives the cell members, the separation grid and the statistics. It polls the
// progress link between stages; a stop makes it return false, and Calculate then clears the map.
// The thread setting is shared by the maps of the process and is read once in a training.
std::atomic<int> gThreads{0};

// Sum of a[k] * b[k] in double, with eight partial sums in a fixed order.
double Similarity(const float* a, const float* b, std::size_t n) {
    double s[8] = {};
    std::size_t k = 0;
    // With n = 19 the blocks cover 0 to 15, and the remaining three products are added to s[0].
    for (; k + 8 <= n; k += 8)
        for (std::size_t j = 0; j < 8; ++j)
            s[j] += double(a[k + j]) * b[k + j];
    for (; k < n; ++k)
        s[0] += double(a[k]) * b[k];
    // Floating-point sums depend on their order, so a different grouping could change the last
    // bits and with them the winner of a near tie.
    return ((s[0] + s[1]) + (s[2] + s[3])) + ((s[4] + s[5]) + (s[6] + s[7]));
}

// Centres first and then scales by the length of the centred vector: (1, 2, 3) becomes (-1, 0, 1)
// and then about (-0.707, 0, 0.707).
void NormalizeReferenceVectors(Matrix3D<float>& ref) {
    const std::size_t C = ref.Z();
    for (std::size_t x = 0; x < ref.X(); ++x)
        for (std::size_t y = 0; y < ref.Y(); ++y) {
            float* v = ref.At(x, y);
            double mean = 0.0;
            for (std::size_t k = 0; k < C; ++k)
                mean += v[k];
            mean /= double(C ? C : 1);
            double squares = 0.0;
            for (std::size_t k = 0; k < C; ++k) {
                v[k] = static_cast<float>(v[k] - mean);
                squares += double(v[k]) * v[k];
            }
            // A vector without spread (always so for one character) stays at zero rather than NaN.
            const double scale = squares > 0.0 ? 1.0 / std::sqrt(squares) : 0.0;
            for (std::size_t k = 0; k < C; ++k)
                v[k] = static_cast<float>(v[k] * scale);
        }
}

} // namespace

// Takes effect with the next training that loads the value; one already past that point keeps its
// count.
void SelfOrgMap::SetThreadCount(int threads) {
    gThreads.store(threads, std::memory_order_relaxed);
}

void SelfOrgMap::Calculate(const ProgressLink& progress) {
    std::uint32_t x = 0, y = 0;
    {
        // Both dimensions are copied under one lock, so a size set meanwhile cannot mix with the
        // old one.
        auto lock = ReadLock();
        x = nextX_;
        y = nextY_;
    }
    if (x < 1 || y < 1) throw KError("The dimensions of a self-organizing map must be at least 1.");
    RunCalculation(progress, true, [&] {
        // Trained apart, so that the map in place stays whole for the window until the new one is complete.
        SelfOrgMap trained(Rows(), Owner());
        // Train reads XDim and YDim from the object, so the size has to be set before it is
        // called.
        trained.SetMapSize(x, y);
        trained.progress_ = progress;
        bool complete = false;
        try {
            complete = trained.Train();
        } catch (...) {
            // The map in place is cleared as well, so after an error the earlier result is gone;
            // the exception then goes on to the caller.
            Clear();
            throw;
        }
        // A stopped training does not fall back on the earlier map either: it is cleared, and
        // false is returned.
        if (complete)
            Publish(std::move(trained));
        else
            Clear();
        return complete;
    }, WhenBusy::Wait);
}

// Returns false if progress asks to stop, and throws if the layer is gone or an index lies outside
// it. Needs dimensions of at least 1, since 2 * X - 1 would wrap around at 0.
bool SelfOrgMap::Train() {
    if (progress_.IsAttached()) progress_.SetStatusText("Calculating SOM.");
    if (!progress_.KeepGoing()) return false;
    Clear();
    if (!progress_.KeepGoing()) return false;
    const LayerData* layer = Owner() ? Owner()->Layer() : nullptr;
    if (!layer || layer->IsDiscarded()) script::ThrowUndefinedReference();
    const std::uint32_t entryAxis = Rows() ? layer->Rows() : layer->Columns();
    const std::uint32_t charAxis = Rows() ? layer->Columns() : layer->Rows();
    // The stored indices are compared with the layer's present size before the first value is read
    // through them.
    for (std::int32_t e : entries)
        if (e < 0 || static_cast<std::uint32_t>(e) >= entryAxis) script::ThrowUndefinedReference();
    for (std::int32_t c : characters)
        if (c < 0 || static_cast<std::uint32_t>(c) >= charAxis) script::ThrowUndefinedReference();
    const std::size_t N = entries.size(), C = characters.size();
    const std::size_t X = XDim, Y = YDim, cells = X * Y;

    // Standardised data, 0 where absent.
    std::vector<float> data(N * C, 0.0f);
    for (std::size_t n = 0; n < N; ++n) {
        float* row = &data[n * C];
        // An absent value and a real 0 look the same in row, so presence is kept apart to leave
        // absent places untouched by the centring.
        std::vector<char> present(C, 0);
        double sum = 0.0;
        int count = 0;
        for (std::size_t k = 0; k < C; ++k) {
            const KElement v = Value(n, k);
            // A single NaN or infinity would spoil the sum and so the whole entry; it is treated
            // as absent.
            if (!v.IsPresent() || !std::isfinite(v.value)) continue;
            row[k] = v.value;
            present[k] = 1;
            sum += v.value;
            ++count;
        }
        // The values 1, absent, 3 have mean 2, become -1, 0, 1 and have a root mean square of 1,
        // because both divisions use the count of present values, here 2.
        const double mean = count ? sum / count : 0.0;
        double squares = 0.0;
        for (std::size_t k = 0; k < C; ++k)
            if (present[k]) {
                row[k] = static_cast<float>(row[k] - mean);
                squares += double(row[k]) * row[k];
            }
        const double s = count ? std::sqrt(squares / count) : 0.0;
        // An entry with equal values has no spread; dividing by 1 leaves it at zero.
        const double divisor = s > 0.0 ? s : 1.0;
        for (std::size_t k = 0; k < C; ++k)
            if (present[k]) row[k] = static_cast<float>(row[k] / divisor);
    }
    if (!progress_.KeepGoing()) return false;

    CrtRandom random(0);
    // Maps the 15-bit numbers 0 to 32767 onto -0.5 to 0.5.
    constexpr float kUnit = 1.0f / 32767.0f;
    reference.Resize(X, Y, C);
    for (float& v : reference.Data())
        v = static_cast<float>(random.Next()) * kUnit - 0.5f;
    // Needed before the first assignment, since a longer vector would win dot products by its
    // length alone.
    NormalizeReferenceVectors(reference);
    if (!progress_.KeepGoing()) return false;

    std::vector<float> sums(cells * C);
    std::vector<std::int32_t> hits(cells);
    std::vector<std::uint32_t> best(N);
    std::vector<float> weighted(C);
    const int threads = gThreads.load(std::memory_order_relaxed);
    // Reads the current reference vectors and writes best[n] for its own entries, so the ranges
    // share no output and need no lock.
    const auto assign = [&] {
        clustering::ParallelRanges(threads, N, 32, [&](std::size_t b, std::size_t e) {
            for (std::size_t n = b; n < e; ++n) {
                float top = 0.0f;
                std::uint32_t cell = 0;
                for (std::uint32_t c = 0; c < cells; ++c) {
                    const double s = Similarity(&reference.Data()[std::size_t(c) * C], &data[n * C], C);
                    // Starting at 0 with >= leaves an entry with only negative products in cell 0.
                    // An entry of zeros scores 0 everywhere and therefore ends in the last cell.
                    if (s >= top) {
                        // The best value is kept as a float while s is a double, so the next
                        // comparison is against the rounded value. Changing the type could move
                        // entries in near ties.
                        top = static_cast<float>(s);
                        cell = c;
                    }
                }
                best[n] = cell;
            }
        });
    };
    // X is at least 1, so the radius starts at 2 or more and logR0 below is a positive divisor.
    const float r0 = 2.0f * static_cast<float>(X);
    float r = r0;
    int lastPercentage = -1;
    const double logR0 = std::log(double(r0));
    // With X = 5 the radius starts at 10 and takes about 230 epochs to reach 1.
    while (r > 1.0f) {
        if (!progress_.KeepGoing()) return false;
        const float r2 = r * r;
        // The radius shrinks by a constant factor, so its logarithm falls evenly with the epochs:
        // from 10, a radius of 3.16 is 50 %.
        const int percentage =
            static_cast<int>(std::nearbyint((logR0 - std::log(double(r))) * 100.0 / logR0));
        if (percentage > lastPercentage) {
            progress_.SetStatusText("Calculating SOM: " + std::to_string(percentage) + "% completed.");
            lastPercentage = percentage;
        }
        std::fill(sums.begin(), sums.end(), 0.0f);
        std::fill(hits.begin(), hits.end(), 0);
        assign();
        for (std::size_t n = 0; n < N; ++n) {
            ++hits[best[n]];
            float* s = &sums[std::size_t(best[n]) * C];
            const float* d = &data[n * C];
            for (std::size_t k = 0; k < C; ++k)
                s[k] += d[k];
        }
        if (!progress_.KeepGoing()) return false;
        // Gives a box that surely contains the circle; the exact test follows below. For r = 2.4
        // the box reaches 3 cells out, where d2 = 9 exceeds 5.76 and is dropped.
        const auto R = static_cast<long>(std::trunc(double(r) + 0.5));
        for (std::size_t x = 0; x < X; ++x)
            for (std::size_t y = 0; y < Y; ++y) {
                const long u0 = std::max(0L, long(x) - R - 1), u1 = std::min(long(X) - 1, long(x) + R + 1);
                const long v0 = std::max(0L, long(y) - R - 1), v1 = std::min(long(Y) - 1, long(y) + R + 1);
                float W = 0.0f;
                std::fill(weighted.begin(), weighted.end(), 0.0f);
                for (long u = u0; u <= u1; ++u)
                    for (long v = v0; v <= v1; ++v) {
                        const std::size_t cell = std::size_t(u) * Y + std::size_t(v);
                        if (hits[cell] <= 0) continue;
                        const float d2 =
                            static_cast<float>((long(x) - u) * (long(x) - u) + (long(y) - v) * (long(y) - v));
                        if (d2 > r2) continue;
                        // For r = 2 the weight is 2 in the cell itself, about 1.73 at distance 1
                        // and 0 at distance 2.
                        const float w = std::sqrt(r2 - d2);
                        // Weights count once per entry and not per cell, so weighted / W is a mean
                        // over entries.
                        W += static_cast<float>(hits[cell]) * w;
                        const float* s = &sums[cell * C];
                        for (std::size_t k = 0; k < C; ++k)
                            weighted[k] += w * s[k];
                    }
                // A cell with no weighted entries in reach keeps its vector and avoids a division
                // by zero. Changing vectors in place is fine here, as the sums come from the data
                // and not from neighbouring vectors.
                if (W > 0.0f) {
                    float* ref = reference.At(x, y);
                    const float inverse = 1.0f / W;
                    for (std::size_t k = 0; k < C; ++k)
                        ref[k] = (weighted[k] * inverse + ref[k]) * 0.5f;
                }
            }
        if (!progress_.KeepGoing()) return false;
        NormalizeReferenceVectors(reference);
        r = r * 0.99f;
    }
    if (!progress_.KeepGoing()) return false;
    // The vectors moved after the last assignment in the loop, so the entries are assigned once
    // more to match the final ones.
    assign();
    members.assign(cells, {});
    // Walking the entries in order leaves the members of a cell in ascending order.
    for (std::size_t n = 0; n < N; ++n)
        members[best[n]].push_back(static_cast<std::int32_t>(n));
    if (!progress_.KeepGoing()) return false;

    const std::size_t GX = 2 * X - 1, GY = 2 * Y - 1;
    separation.Resize(GX, GY);
    std::fill(separation.Data(), separation.Data() + separation.Count(), 0.0f);
    const auto sim = [&](std::size_t a, std::size_t b, std::size_t c, std::size_t d) {
        return static_cast<float>(Similarity(reference.At(a, b), reference.At(c, d), C));
    };
    // Cell (i, j) sits at (2i, 2j) in the grid, and the odd positions hold the similarity of the
    // two cells beside them.
    for (std::size_t i = 0; i + 1 < X; ++i)
        for (std::size_t j = 0; j < Y; ++j)
            separation[2 * i + 1][2 * j] = sim(i, j, i + 1, j);
    for (std::size_t i = 0; i < X; ++i)
        for (std::size_t j = 0; j + 1 < Y; ++j)
            separation[2 * i][2 * j + 1] = sim(i, j, i, j + 1);
    // The diagonal positions average the four links around them, so the two loops above must have
    // run.
    for (std::size_t i = 0; i + 1 < X; ++i)
        for (std::size_t j = 0; j + 1 < Y; ++j)
            separation[2 * i + 1][2 * j + 1] =
                (separation[2 * i + 2][2 * j + 1] + separation[2 * i][2 * j + 1] +
                 separation[2 * i + 1][2 * j + 2] + separation[2 * i + 1][2 * j]) *
                0.25f;
    maxCellCount = 0;
    for (std::size_t i = 0; i < X; ++i)
        for (std::size_t j = 0; j < Y; ++j) {
            maxCellCount =
                std::max<std::uint32_t>(maxCellCount, static_cast<std::uint32_t>(members[i * Y + j].size()));
            // A cell shows the similarity to its closest neighbour, but not less than 0; the
            // single cell of a 1 x 1 map stays at 0.
            float g = 0.0f;
            if (i > 0) g = std::max(g, sim(i, j, i - 1, j));
            if (j > 0) g = std::max(g, sim(i, j, i, j - 1));
            if (i + 1 < X) g = std::max(g, sim(i, j, i + 1, j));
            if (j + 1 < Y) g = std::max(g, sim(i, j, i, j + 1));
            separation[2 * i][2 * j] = g;
        }
    if (!progress_.KeepGoing()) return false;
    // Taken once the links, diagonals and cells are filled, as the range covers the whole grid.
    const auto [gmin, gmax] = std::minmax_element(separation.Data(), separation.Data() + separation.Count());
    gridMin = *gmin;
    gridMax = *gmax;
    // Without characters there are no vector components, and the range is set to 0 instead of
    // dereferencing an end iterator.
    if (!reference.Data().empty()) {
        const auto [rmin, rmax] = std::minmax_element(reference.Data().begin(), reference.Data().end());
        referenceMin = *rmin;
        referenceMax = *rmax;
    } else {
        referenceMin = referenceMax = 0.0f;
    }
    entryCount = static_cast<std::uint32_t>(N);
    characterCount = static_cast<std::uint32_t>(C);
    ComputeCellStatistics();
    // Set at the very end, so a training stopped earlier does not count as present.
    present_ = true;
    return true;
}
