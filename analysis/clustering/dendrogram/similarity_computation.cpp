// Filling the similarity matrix of a dendrogram from its coded data table, on all cores.
//
// Formulas (a, b the codes of two entries, sums over the dimensions):
// - Pearson, cosine: s = f_a * f_b * sum(a * b) / min(count_a, count_b), 0 when a count is 0;
//   squared Pearson squares s. Missing values are coded 0 and add nothing.
// - Euclidean: over the dimensions where both codes are >= 0, c of them, S = sum (a - b)^2;
//   s = 1 - (S div c) * 2.5e-9, 0 when c = 0.
// - Binary (Jaccard, Dice, simple matching) over the dimensions where both are present.
// Every s is clamped to [-1, 1] and stored as trunc((1 - s) * 16000).
//
// The triangle is cut into square tiles of kTile x kTile pairs that fit in cache; threads take tiles
// from a shared counter, and each pair's cell is computed from the pair alone, so the cells do not
// depend on the number of threads. The correlations of 16-bit codes run as a blocked matrix product:
// a tile's first entries are packed once into a panel for their whole row of tiles, and each other
// entry's pairs of codes, broadcast, meet the panel's 32 entries at once, with exact sums from two
// 32-bit ones (see vector_kernels.h). The other sums use exact integer arithmetic in doubles and fall
// back to 64-bit integers beyond that range. Only the calling thread talks to the progress link.
#include "analysis/clustering/dendrogram/similarity_computation.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "analysis/clustering/clustering_error.h"
#include "analysis/clustering/dendrogram/clustering_codes.h"
#include "analysis/clustering/dendrogram/vector_kernels.h"
#include "analysis/clustering/parallel.h"
#include "foundation/string_stream.h"

namespace clustering {

namespace {

constexpr std::int32_t kTile = 64;

// Below this many multiply-adds, starting threads costs more than it saves.
constexpr double kThreadedWork = 4.0e6;

std::uint16_t EncodeEuclidean(std::int64_t sum, std::int64_t count) {
    const double s = count < 1 ? 0.0 : 1.0 - static_cast<double>(sum / count) * 2.5e-9;
    return SimilarityMatrix::Encode(s);
}

double BinarySimilarity(std::int32_t coefficient, std::int64_t both, std::int64_t onesI, std::int64_t onesJ,
                        std::int64_t shared) {
    double s = 0.0;
    if (coefficient == kJaccard) {
        const std::int64_t t = onesI + onesJ - both;
        s = t < 1 ? 0.0 : static_cast<double>(both) / static_cast<double>(t);
    } else if (coefficient == kDice) {
        const std::int64_t t = onesI + onesJ;
        s = t == 0 ? 0.0 : 2.0 * static_cast<double>(both) / static_cast<double>(t);
    } else if (coefficient == kSimpleMatching) {
        const std::int64_t zeros = shared - onesI - onesJ + both;
        s = shared == 0 ? 0.0 : static_cast<double>(both + zeros) / static_cast<double>(shared);
    }
    return s;
}

// A tile's cells, by row i - i0 and column j - j0, and the same turned, as the rows of the tile's
// entries take them.
struct TileCells {
    alignas(64) std::uint16_t byRow[kTile][kTile];
    alignas(64) std::uint16_t byColumn[kTile][kTile];
    void Set(std::int32_t r, std::int32_t c, std::uint16_t cell) {
        byRow[r][c] = cell;
        byColumn[c][r] = cell;
    }
    // The thread's panel of the entries from `panelStart` on: a block of rows serves the many tiles
    // of its row of tiles.
    CodePanel panel;
    std::int32_t panelStart = -1;
};
static_assert(kTile == CodePanel::kEntries);

// Per-coefficient work data and tile routine; the coefficient is a template argument, so the pair
// loops carry no branch on it.
template <std::int32_t C> class TileKernel {
public:
    static constexpr bool kCorrelation = C == kPearson || C == kCosine || C == kSquaredPearson;
    static constexpr bool kBinary = C == kJaccard || C == kDice || C == kSimpleMatching;

    TileKernel(const TempDataMatrix& table, EntryRows* rows, bool matrixToo, int threads)
        : table_(table), entryRows_(rows), matrixToo_(matrixToo) {
        const std::int32_t n = table.EntryCount();
        const std::size_t m = static_cast<std::size_t>(table.DimensionCount());
        exact_ = m <= kExactDimensionLimit;
        if (!exact_) return;
        if constexpr (kCorrelation) {
            // 16-bit rows where the processor and the codes allow: the same exact sums from a quarter
            // of the memory.
            // On all threads: a whole chip's rows take a while, and no stop is looked for meanwhile.
            std::atomic<bool> fits{ShortDotAvailable()};
            ParallelRanges(threads, static_cast<std::size_t>(n), 4096, [&](std::size_t b, std::size_t e) {
                for (std::size_t i = b; i < e && fits.load(std::memory_order_relaxed); ++i) {
                    const std::int32_t* src = table.Row(static_cast<std::int32_t>(i));
                    for (std::size_t k = 0; k < m; ++k)
                        if (src[k] > kShortCodeLimit || src[k] < -kShortCodeLimit) {
                            fits.store(false, std::memory_order_relaxed);
                            break;
                        }
                }
            });
            short_ = fits.load();
            if (short_) {
                shortRows_ = ShortRows(static_cast<std::size_t>(n), m);
                panel_ = PanelCorrelationsAvailable() && m <= kPanelDimensionLimit;
                if (panel_) rowSquares_.resize(2 * static_cast<std::size_t>(n));
                ParallelRanges(threads, static_cast<std::size_t>(n), 4096, [&](std::size_t b, std::size_t e) {
                    for (std::size_t i = b; i < e; ++i) {
                        const std::int32_t* src = table.Row(static_cast<std::int32_t>(i));
                        std::int16_t* dst = shortRows_.Row(i);
                        for (std::size_t k = 0; k < m; ++k)
                            dst[k] = static_cast<std::int16_t>(src[k]);
                        if (panel_) ShortBlockSquares(dst, m, rowSquares_.data() + 2 * i);
                    }
                });
                if (panel_) {
                    scales_.resize(static_cast<std::size_t>(n));
                    counts_.resize(static_cast<std::size_t>(n));
                    for (std::int32_t i = 0; i < n; ++i) {
                        scales_[static_cast<std::size_t>(i)] = table.Scale(i);
                        counts_[static_cast<std::size_t>(i)] = table.Count(i);
                    }
                }
                return;
            }
            rows_ = AlignedRows(static_cast<std::size_t>(n), m);
            for (std::int32_t i = 0; i < n; ++i) {
                const std::int32_t* src = table.Row(i);
                double* dst = rows_.Row(static_cast<std::size_t>(i));
                for (std::size_t k = 0; k < m; ++k)
                    dst[k] = src[k];
            }
        } else if constexpr (C == kEuclidean) {
            rows_ = AlignedRows(static_cast<std::size_t>(n), m);
            masks_ = AlignedRows(static_cast<std::size_t>(n), m);
            for (std::int32_t i = 0; i < n; ++i) {
                const std::int32_t* src = table.Row(i);
                double* dst = rows_.Row(static_cast<std::size_t>(i));
                double* mask = masks_.Row(static_cast<std::size_t>(i));
                for (std::size_t k = 0; k < m; ++k) {
                    const bool present = src[k] >= 0;
                    dst[k] = present ? src[k] : 0.0;
                    mask[k] = present ? 1.0 : 0.0;
                }
            }
        } else if constexpr (kBinary) {
            words_ = (m + 63) / 64;
            try {
                present_.assign(static_cast<std::size_t>(n) * words_, 0);
                ones_.assign(static_cast<std::size_t>(n) * words_, 0);
            } catch (const std::bad_alloc&) {
                ThrowOutOfMemory();
            }
            for (std::int32_t i = 0; i < n; ++i) {
                const std::int32_t* src = table.Row(i);
                std::uint64_t* p = present_.data() + static_cast<std::size_t>(i) * words_;
                std::uint64_t* o = ones_.data() + static_cast<std::size_t>(i) * words_;
                for (std::size_t k = 0; k < m; ++k) {
                    const std::uint64_t bit = std::uint64_t(1) << (k % 64);
                    if (src[k] >= 0) p[k / 64] |= bit;
                    if (src[k] == 1) o[k / 64] |= bit;
                }
            }
        }
    }

    // Pairs (i, j) with i in [i0, i1), j in [j0, j1) and j < i; `scratch` is the calling thread's.
    void Tile(std::int32_t i0, std::int32_t i1, std::int32_t j0, std::int32_t j1, SimilarityMatrix& out,
              TileCells& scratch) const {
        if (!exact_) {
            for (std::int32_t i = i0; i < i1; ++i)
                for (std::int32_t j = j0; j < std::min(j1, i); ++j)
                    Put(out, i, j, SimilarityMatrix::Encode(PairSimilarity(table_, C, i, j)));
            return;
        }
        if constexpr (kCorrelation)
            CorrelationTile(i0, i1, j0, j1, out, scratch);
        else if constexpr (C == kEuclidean)
            EuclideanTile(i0, i1, j0, j1, out);
        else if constexpr (kBinary)
            BinaryTile(i0, i1, j0, j1, out);
        else
            for (std::int32_t i = i0; i < i1; ++i)
                for (std::int32_t j = j0; j < std::min(j1, i); ++j)
                    Put(out, i, j, 16000);
    }

private:
    void Put(SimilarityMatrix& out, std::int32_t i, std::int32_t j, std::uint16_t cell) const {
        if (matrixToo_) out.Row(i + 1)[j + 1] = cell;
        if (entryRows_) entryRows_->SetPair(i, j, cell);
    }

    std::uint16_t CorrelationCell(std::int32_t i, std::int32_t j, double dot) const {
        return EncodeCorrelation(table_.Scale(i), table_.Scale(j), dot, table_.Count(i), table_.Count(j),
                                 C == kSquaredPearson);
    }

    void StoreCorrelation(std::int32_t i, std::int32_t j, double dot, SimilarityMatrix& out) const {
        Put(out, i, j, CorrelationCell(i, j, dot));
    }

    // The cells of rows i, i + 1 with rows j..j + 3 (all below the diagonal), computed and encoded
    // together, into the tile of (i0, j0).
    void ShortCorrelations2x4(std::int32_t i, std::int32_t j, std::int32_t i0, std::int32_t j0,
                              const std::int16_t* a0, const std::int16_t* a1, const std::int16_t* const b[4],
                              TileCells& tile) const {
        const double scaleI[2] = {table_.Scale(i), table_.Scale(i + 1)};
        const double scaleJ[4] = {table_.Scale(j), table_.Scale(j + 1), table_.Scale(j + 2),
                                  table_.Scale(j + 3)};
        const std::int32_t countI[2] = {table_.Count(i), table_.Count(i + 1)};
        const std::int32_t countJ[4] = {table_.Count(j), table_.Count(j + 1), table_.Count(j + 2),
                                        table_.Count(j + 3)};
        std::uint16_t cells[8];
        ShortCorrelationCells2x4(a0, a1, b, shortRows_.Stride(), scaleI, scaleJ, countI, countJ,
                                 C == kSquaredPearson, cells);
        const std::int32_t r = i - i0, c = j - j0;
        std::memcpy(&tile.byRow[r][c], cells, 4 * sizeof(std::uint16_t));
        std::memcpy(&tile.byRow[r + 1][c], cells + 4, 4 * sizeof(std::uint16_t));
        for (int k = 0; k < 4; ++k) {
            const std::uint16_t pair[2] = {cells[k], cells[4 + k]};
            std::memcpy(&tile.byColumn[c + k][r], pair, sizeof pair);
        }
    }

    // The cells go through a tile in cache: the matrix takes each row's run at once, and an entry's
    // row its runs of whole cache lines, written without fetching them first (each pair's cells in
    // place went to four rows, one cache line each, read from memory before being written).
    void ShortCorrelationTile(std::int32_t i0, std::int32_t i1, std::int32_t j0, std::int32_t j1,
                              SimilarityMatrix& out, TileCells& tile) const {
        const std::size_t stride = shortRows_.Stride();
        const auto row = [&](std::int32_t r) { return shortRows_.Row(static_cast<std::size_t>(r)); };
        for (std::int32_t i = i0; i < i1; i += 2) {
            // Rows i and i + 1 against four rows at a time; past the ends a row stands in and its
            // products are not stored.
            const bool two = i + 1 < i1;
            const std::int16_t* a0 = row(i);
            const std::int16_t* a1 = two ? row(i + 1) : a0;
            const std::int32_t end0 = std::min(j1, i), end1 = two ? std::min(j1, i + 1) : end0;
            for (std::int32_t j = j0; j < end1; j += 4) {
                const std::int16_t* b[4];
                for (int c = 0; c < 4; ++c)
                    b[c] = row(j + c < end1 ? j + c : j);
                if (two && j + 4 <= end0) {
                    ShortCorrelations2x4(i, j, i0, j0, a0, a1, b, tile);
                    continue;
                }
                double dots[8];
                ShortDot2x4(a0, a1, b, stride, dots);
                for (int c = 0; c < 4; ++c) {
                    if (j + c < end0) tile.Set(i - i0, j + c - j0, CorrelationCell(i, j + c, dots[c]));
                    if (two && j + c < end1)
                        tile.Set(i + 1 - i0, j + c - j0, CorrelationCell(i + 1, j + c, dots[4 + c]));
                }
            }
        }
        StoreTile(i0, i1, j0, j1, out, tile);
    }

    // The blocked product: the tile's rows i, packed once for their row of tiles, against its rows j,
    // into the tile's columns; the rows take them turned.
    void PanelCorrelationTile(std::int32_t i0, std::int32_t i1, std::int32_t j0, std::int32_t j1,
                              SimilarityMatrix& out, TileCells& tile) const {
        const auto row = [&](std::int32_t r) { return shortRows_.Row(static_cast<std::size_t>(r)); };
        const std::int16_t* rows[kTile];
        if (tile.panelStart != i0) {
            for (std::int32_t i = i0; i < i1; ++i)
                rows[i - i0] = row(i);
            // The table's own width: the rows' padding to whole vectors would only add zeros.
            tile.panel.Pack(rows, i1 - i0, static_cast<std::size_t>(table_.DimensionCount()),
                            scales_.data() + i0, counts_.data() + i0);
            tile.panelStart = i0;
        }
        // Past the diagonal of a diagonal tile no cell is wanted.
        const std::int32_t jEnd = std::min(j1, i1 - 1);
        for (std::int32_t j = j0; j < jEnd; ++j)
            rows[j - j0] = row(j);
        PanelCorrelationCells(tile.panel, rows, jEnd - j0, scales_.data() + j0, counts_.data() + j0,
                              rowSquares_.data() + 2 * static_cast<std::size_t>(j0), C == kSquaredPearson,
                              &tile.byColumn[0][0]);
        if (i0 != j0 && i1 - i0 == kTile && j1 - j0 == kTile)
            TurnCells64(&tile.byColumn[0][0], &tile.byRow[0][0]);
        else
            for (std::int32_t i = i0; i < i1; ++i) {
                std::uint16_t* to = tile.byRow[i - i0];
                const std::int32_t count = std::min(j1, i) - j0;
                for (std::int32_t c = 0; c < count; ++c)
                    to[c] = tile.byColumn[c][i - i0];
            }
        StoreTile(i0, i1, j0, j1, out, tile);
    }

    // The tile's cells from the buffer into the matrix and the entries' rows.
    void StoreTile(std::int32_t i0, std::int32_t i1, std::int32_t j0, std::int32_t j1, SimilarityMatrix& out,
                   const TileCells& tile) const {
        const bool diagonal = i0 == j0;
        for (std::int32_t i = i0; i < i1 && matrixToo_; ++i) {
            const std::int32_t count = std::min(j1, i) - j0;
            // A whole row of the tile at a size known here is copied in place rather than by a call.
            if (count == kTile)
                std::memcpy(out.Row(i + 1) + j0 + 1, tile.byRow[i - i0], kTile * sizeof(std::uint16_t));
            else if (count > 0)
                std::memcpy(out.Row(i + 1) + j0 + 1, tile.byRow[i - i0],
                            static_cast<std::size_t>(count) * sizeof(std::uint16_t));
        }
        if (!entryRows_) return;
        const auto put = [](std::uint16_t* to, const std::uint16_t* from, std::int32_t count) {
            // A tile's column j0 starts a cache line of every entry row; whole tiles fill two.
            if (count == kTile) {
                WriteLine(to, from);
                WriteLine(to + 32, from + 32);
            } else if (count > 0) {
                std::memcpy(to, from, static_cast<std::size_t>(count) * sizeof(std::uint16_t));
            }
        };
        for (std::int32_t i = i0; i < i1; ++i)
            put(entryRows_->Row(i) + j0, tile.byRow[i - i0], std::min(j1, i) - j0);
        for (std::int32_t j = j0; j < j1; ++j) {
            // Below the diagonal of a diagonal tile, row j takes the cells of the rows after it.
            const std::int32_t from = diagonal ? j + 1 : i0;
            put(entryRows_->Row(j) + from, tile.byColumn[j - j0] + (from - i0), i1 - from);
        }
    }

    void CorrelationTile(std::int32_t i0, std::int32_t i1, std::int32_t j0, std::int32_t j1,
                         SimilarityMatrix& out, TileCells& scratch) const {
        if (panel_) {
            PanelCorrelationTile(i0, i1, j0, j1, out, scratch);
            return;
        }
        if (short_) {
            ShortCorrelationTile(i0, i1, j0, j1, out, scratch);
            return;
        }
        const std::size_t stride = rows_.Stride();
        for (std::int32_t i = i0; i < i1; i += 2) {
            const double* a0 = rows_.Row(static_cast<std::size_t>(i));
            if (i + 1 >= i1) {
                for (std::int32_t j = j0; j < std::min(j1, i); ++j)
                    StoreCorrelation(i, j, Dot(a0, rows_.Row(static_cast<std::size_t>(j)), stride), out);
                break;
            }
            const double* a1 = rows_.Row(static_cast<std::size_t>(i) + 1);
            const std::int32_t jEnd = std::min(j1, i);
            std::int32_t j = j0;
            for (; j + 4 <= jEnd; j += 4) {
                const double* b[4] = {
                    rows_.Row(static_cast<std::size_t>(j)), rows_.Row(static_cast<std::size_t>(j) + 1),
                    rows_.Row(static_cast<std::size_t>(j) + 2), rows_.Row(static_cast<std::size_t>(j) + 3)};
                double dots[8];
                Dot2x4(a0, a1, b, stride, dots);
                for (int c = 0; c < 4; ++c) {
                    StoreCorrelation(i, j + c, dots[c], out);
                    StoreCorrelation(i + 1, j + c, dots[4 + c], out);
                }
            }
            for (; j < jEnd; ++j) {
                const double* b = rows_.Row(static_cast<std::size_t>(j));
                StoreCorrelation(i, j, Dot(a0, b, stride), out);
                StoreCorrelation(i + 1, j, Dot(a1, b, stride), out);
            }
            if (i >= j0 && i < j1) StoreCorrelation(i + 1, i, Dot(a1, a0, stride), out);
        }
    }

    void EuclideanTile(std::int32_t i0, std::int32_t i1, std::int32_t j0, std::int32_t j1,
                       SimilarityMatrix& out) const {
        const std::size_t stride = rows_.Stride();
        for (std::int32_t i = i0; i < i1; ++i) {
            const double* a = rows_.Row(static_cast<std::size_t>(i));
            const double* pa = masks_.Row(static_cast<std::size_t>(i));
            const std::int32_t jEnd = std::min(j1, i);
            std::int32_t j = j0;
            for (; j < jEnd; j += 4) {
                const double* b[4];
                const double* pb[4];
                for (int c = 0; c < 4; ++c) {
                    // Past the end of the block the row itself stands in; its result is not stored.
                    const std::size_t r = static_cast<std::size_t>(j + c < jEnd ? j + c : j);
                    b[c] = rows_.Row(r);
                    pb[c] = masks_.Row(r);
                }
                double sums[4], counts[4];
                MaskedSquaredDistance1x4(a, pa, b, pb, stride, sums, counts);
                for (int c = 0; c < 4 && j + c < jEnd; ++c)
                    Put(out, i, j + c,
                        EncodeEuclidean(static_cast<std::int64_t>(sums[c]),
                                        static_cast<std::int64_t>(counts[c])));
            }
        }
    }

    void BinaryTile(std::int32_t i0, std::int32_t i1, std::int32_t j0, std::int32_t j1,
                    SimilarityMatrix& out) const {
        for (std::int32_t i = i0; i < i1; ++i) {
            const std::uint64_t* pi = present_.data() + static_cast<std::size_t>(i) * words_;
            const std::uint64_t* oi = ones_.data() + static_cast<std::size_t>(i) * words_;
            for (std::int32_t j = j0; j < std::min(j1, i); ++j) {
                const std::uint64_t* pj = present_.data() + static_cast<std::size_t>(j) * words_;
                const std::uint64_t* oj = ones_.data() + static_cast<std::size_t>(j) * words_;
                std::int64_t both = 0, onesI = 0, onesJ = 0, shared = 0;
                for (std::size_t w = 0; w < words_; ++w) {
                    both += std::popcount(oi[w] & oj[w]);
                    onesI += std::popcount(oi[w] & pj[w]);
                    onesJ += std::popcount(oj[w] & pi[w]);
                    shared += std::popcount(pi[w] & pj[w]);
                }
                Put(out, i, j, SimilarityMatrix::Encode(BinarySimilarity(C, both, onesI, onesJ, shared)));
            }
        }
    }

    const TempDataMatrix& table_;
    EntryRows* entryRows_;
    // Whether the cells go into the matrix as well as the rows.
    bool matrixToo_;
    bool exact_ = true;
    bool short_ = false;
    bool panel_ = false;
    std::vector<double> scales_;
    std::vector<std::int32_t> counts_;
    // ShortBlockSquares of each 16-bit row, two figures a row.
    std::vector<double> rowSquares_;
    AlignedRows rows_;
    ShortRows shortRows_;
    AlignedRows masks_;
    std::size_t words_ = 0;
    std::vector<std::uint64_t> present_;
    std::vector<std::uint64_t> ones_;
};

std::int64_t PairsOf(std::int32_t bi, std::int32_t bj, std::int32_t n) {
    const std::int64_t i0 = std::int64_t(bi) * kTile, i1 = std::min<std::int64_t>(i0 + kTile, n);
    const std::int64_t j0 = std::int64_t(bj) * kTile, j1 = std::min<std::int64_t>(j0 + kTile, n);
    if (bi != bj) return (i1 - i0) * (j1 - j0);
    const std::int64_t k = i1 - i0;
    return k * (k - 1) / 2;
}

// A thread takes a whole row of tiles at a time, the longest rows first so that the last ones to
// finish are short: the row's panel is packed once, and the row's cells, one stretch of the triangle,
// are written by that thread alone (no cache line of the matrix is shared with another thread's tiles,
// and the pages of a fresh block are faulted in on all threads at once rather than one at a time).
template <std::int32_t C>
bool RunTiles(const TempDataMatrix& table, SimilarityMatrix& matrix, const ProgressLink& link, int threads,
              EntryRows* rows) {
    const bool matrixToo = matrix.HasCells();
    const TileKernel<C> kernel(table, rows, matrixToo, threads);
    const std::int32_t n = table.EntryCount();
    const std::int32_t blocks = (n + kTile - 1) / kTile;

    const std::int64_t total = std::int64_t(n) * (n - 1) / 2;
    std::atomic<std::int32_t> next{0};
    std::atomic<std::int64_t> done{0};
    std::atomic<bool> stop{false};
    auto work = [&](bool reporting) {
        std::int64_t lastPercent = -1;
        const auto scratch = std::make_unique<TileCells>();
        for (;;) {
            const std::int32_t taken = next.fetch_add(1, std::memory_order_relaxed);
            if (taken >= blocks) break;
            const std::int32_t bi = blocks - 1 - taken;
            const std::int32_t i0 = bi * kTile, i1 = std::min(n, i0 + kTile);
            // Position 0 of each row holds no pair; it is stored with the cells, so it gets its value here.
            for (std::int32_t i = i0; i < i1 && matrixToo; ++i)
                matrix.Row(i + 1)[0] = SimilarityMatrix::kUnknown;
            for (std::int32_t bj = 0; bj <= bi && !stop.load(std::memory_order_relaxed); ++bj) {
                kernel.Tile(i0, i1, bj * kTile, std::min(n, (bj + 1) * kTile), matrix, *scratch);
                const std::int64_t pairs =
                    done.fetch_add(PairsOf(bi, bj, n), std::memory_order_relaxed) + PairsOf(bi, bj, n);
                if (!reporting) continue;
                const std::int64_t percent = total > 0 ? pairs * 100 / total : 100;
                if (percent > lastPercent) {
                    lastPercent = percent;
                    stringstr text;
                    text << "Calculating similarity values: " << percent << "% completed.";
                    link.SetStatusText(text.Text());
                }
                if (!link.KeepGoing()) stop.store(true, std::memory_order_relaxed);
            }
            if (stop.load(std::memory_order_relaxed)) break;
        }
        FinishLines();
    };

    const double effort = static_cast<double>(total) * std::max(1, table.DimensionCount());
    const int helpers = effort < kThreadedWork ? 0 : std::max(1, threads) - 1;
    std::vector<std::thread> pool;
    pool.reserve(static_cast<std::size_t>(helpers));
    for (int h = 0; h < helpers; ++h)
        pool.emplace_back(work, false);
    work(true);
    for (auto& t : pool)
        t.join();
    return !stop.load() && link.KeepGoing();
}

} // namespace

bool ComputeSimilarities(const TempDataMatrix& table, std::int32_t coefficient, SimilarityMatrix& matrix,
                         const ProgressLink& link, int threads, EntryRows* rows, bool rowsOnly) {
    CheckCoefficientCode(coefficient);
    link.SetStatusText("Calculating similarity values.");
    if (rows && rows->Size() != table.EntryCount()) rows = nullptr;
    // The tiles write every cell, so a recalculation of the same size keeps the block as it is.
    if (rowsOnly && rows)
        matrix.Clear();
    else
        matrix.AllocateForOverwrite(table.EntryCount());
    bool complete = link.KeepGoing();
    if (threads <= 0) threads = DefaultThreadCount();
    if (complete) {
        switch (coefficient) {
        case kPearson:
            complete = RunTiles<kPearson>(table, matrix, link, threads, rows);
            break;
        case kCosine:
            complete = RunTiles<kCosine>(table, matrix, link, threads, rows);
            break;
        case kEuclidean:
            complete = RunTiles<kEuclidean>(table, matrix, link, threads, rows);
            break;
        case kSquaredPearson:
            complete = RunTiles<kSquaredPearson>(table, matrix, link, threads, rows);
            break;
        case kJaccard:
            complete = RunTiles<kJaccard>(table, matrix, link, threads, rows);
            break;
        case kDice:
            complete = RunTiles<kDice>(table, matrix, link, threads, rows);
            break;
        case kSimpleMatching:
            complete = RunTiles<kSimpleMatching>(table, matrix, link, threads, rows);
            break;
        default:
            complete = RunTiles<kCustom>(table, matrix, link, threads, rows);
            break;
        }
    }
    // A run stopped part way leaves cells of no calculation behind: none are kept.
    if (!complete) matrix.Clear();
    return complete;
}

double PairSimilarity(const TempDataMatrix& table, std::int32_t coefficient, std::int32_t i, std::int32_t j) {
    const std::int32_t* a = table.Row(i);
    const std::int32_t* b = table.Row(j);
    const std::int32_t m = table.DimensionCount();
    switch (coefficient) {
    case kPearson:
    case kCosine:
    case kSquaredPearson: {
        std::int64_t dot = 0;
        for (std::int32_t k = 0; k < m; ++k)
            dot += std::int64_t(a[k]) * b[k];
        const std::int32_t c = std::min(table.Count(i), table.Count(j));
        double s = c < 1 ? 0.0 : table.Scale(i) * table.Scale(j) * static_cast<double>(dot) / c;
        return coefficient == kSquaredPearson ? s * s : s;
    }
    case kEuclidean: {
        std::int64_t sum = 0, count = 0;
        for (std::int32_t k = 0; k < m; ++k)
            if (a[k] >= 0 && b[k] >= 0) {
                const std::int64_t d = std::int64_t(a[k]) - b[k];
                sum += d * d;
                ++count;
            }
        return count < 1 ? 0.0 : 1.0 - static_cast<double>(sum / count) * 2.5e-9;
    }
    case kJaccard:
    case kDice:
    case kSimpleMatching: {
        std::int64_t both = 0, onesI = 0, onesJ = 0, shared = 0;
        for (std::int32_t k = 0; k < m; ++k) {
            if (a[k] < 0 || b[k] < 0) continue;
            ++shared;
            both += a[k] == 1 && b[k] == 1;
            onesI += a[k] == 1;
            onesJ += b[k] == 1;
        }
        return BinarySimilarity(coefficient, both, onesI, onesJ, shared);
    }
    default:
        return 0.0;
    }
}

} // namespace clustering
