// The vectorised pass of one average-linkage merge over the settled clusters.
//
// Eight positions at a time in doubles: the sums S(p, X) = floor(p, X) |p| |X| + remainder are whole
// numbers below 2^53, so forming them, adding them and taking remainders is exact in any order and
// with or without fused multiply-adds; the one rounding is the division that gives the mean, correctly
// rounded as in the one-by-one update. A leaf A's remainders to the small merged clusters lie in its
// row of bytes, so every array is read in order. Positions with an unknown cell (where the other side stands in, a rounded product) or whose neighbour
// disappears are left to the caller. Processors without 512-bit vectors take four positions at a time
// with the same operations.
#include "analysis/clustering/dendrogram/merge_kernels.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace clustering {

namespace {

std::atomic<bool> useVector{true};

constexpr double kNoNeighbour = 3000000.0;
constexpr std::uint16_t kUnknownCell = 60100;

// Every kept value in a block of 32 is read before any is written, and writes never pass the block.
template <class T> void CompactOneByOne(T* row, const std::uint32_t* keep, std::size_t words) {
    std::size_t to = 0;
    for (std::size_t w = 0; w < words; ++w)
        for (std::uint32_t m = keep[w]; m; m &= m - 1)
            row[to++] = row[w * 32 + static_cast<std::size_t>(__builtin_ctz(m))];
}

template <class T>
std::size_t CopyKeptOneByOne(T* to, const T* from, const std::uint32_t* keep, std::size_t count) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; ++i)
        if (keep[i / 32] >> (i % 32) & 1) to[n++] = from[i];
    return n;
}

void Offer(MergeBest& best, double distance, std::int64_t key, std::int32_t position) {
    if (best.position < 0 || distance < best.distance || (distance == best.distance && key < best.key)) {
        best.distance = distance;
        best.key = key;
        best.position = position;
    }
}

} // namespace

void UseUpgmaMergeVector(bool use) {
    useVector.store(use);
}

#if defined(__x86_64__)

#define CLUSTERING_AVX512 __attribute__((target("avx512f,avx512bw,avx512dq,avx512vl")))

// The 512-bit pass where the processor has it, else the 256-bit one.
static bool WideLanes() {
    static const bool available = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                                  __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512vl");
    return available;
}

bool UpgmaMergeVectorAvailable() {
    static const bool available = WideLanes() || __builtin_cpu_supports("avx2");
    return available && useVector.load();
}

namespace {

// Where the remainders of one of A and B to the other positions lie (see Remainders).
struct Side {
    const std::uint32_t* wide;
    const std::uint16_t* own;
    const std::uint8_t* leafOwn;
    std::size_t leafBase;
};

Side SideA(const UpgmaMergeStep& s) {
    return {s.wideA, s.restA, s.leafRestA, s.leafRestBase};
}
Side SideB(const UpgmaMergeStep& s) {
    return {s.wideB, s.restB, s.leafRestB, s.leafRestBase};
}

// Each lane's least (distance, key) so far, by its position. A lane meets its positions in order, and a
// later position has the smaller key exactly when it holds a merged cluster (see mergedFrom): on equal
// distances a merged cluster's lane takes the later position and a leaf's keeps the earlier one, with no
// key read.
struct LaneBest {
    __m512d distance;
    __m256i position;
};

CLUSTERING_AVX512 inline void TakeLanes(LaneBest& best, __mmask8 offered, __m512d d, __mmask8 merged,
                                        __m256i position) {
    __mmask8 take;
    if (merged == 0)
        take = _mm512_mask_cmp_pd_mask(offered, d, best.distance, _CMP_LT_OQ);
    else if (merged == 0xFF)
        take = _mm512_mask_cmp_pd_mask(offered, d, best.distance, _CMP_LE_OQ);
    else
        take = _mm512_mask_cmp_pd_mask(offered & static_cast<__mmask8>(~merged), d, best.distance, _CMP_LT_OQ) |
               _mm512_mask_cmp_pd_mask(offered & merged, d, best.distance, _CMP_LE_OQ);
    best.distance = _mm512_mask_blend_pd(take, best.distance, d);
    best.position = _mm256_mask_blend_epi32(take, best.position, position);
}

CLUSTERING_AVX512 inline void Reduce(const LaneBest& lanes, const std::int64_t* keys, MergeBest& best) {
    alignas(64) double d[8];
    alignas(32) std::int32_t p[8];
    _mm512_store_pd(d, lanes.distance);
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), lanes.position);
    for (int l = 0; l < 8; ++l)
        if (p[l] >= 0) Offer(best, d[l], keys[p[l]], p[l]);
}

// The remainders of S(p, X) for the lanes of `live`: X's own 32-bit or 16-bit row, else a leaf's row of
// bytes.
template <bool Wide>
CLUSTERING_AVX512 inline __m512d Remainders(const Side& x, std::size_t p, __mmask8 live) {
    if constexpr (Wide) {
        return _mm512_maskz_cvtepu32_pd(0xFF, _mm256_maskz_loadu_epi32(live, x.wide + p));
    } else {
        if (x.own)
            return _mm512_maskz_cvtepu32_pd(0xFF,
                                            _mm256_cvtepu16_epi32(_mm_maskz_loadu_epi16(live, x.own + p)));
        // Eight positions lie all before the leaf's first remainder (leaves) or all after it.
        if (p < x.leafBase) return _mm512_setzero_pd();
        return _mm512_maskz_cvtepu32_pd(
            0xFF, _mm256_cvtepu8_epi32(_mm_maskz_loadu_epi8(live, x.leafOwn + (p - x.leafBase))));
    }
}

template <bool WideA, bool WideB, bool WideC>
CLUSTERING_AVX512 std::size_t MergePass(const UpgmaMergeStep& s, std::size_t begin, std::size_t end,
                                        MergeBest& merged, MergeBest& next, std::int32_t* special) {
    std::size_t count = 0;
    const __m512d sizeA = _mm512_set1_pd(s.sizeA), sizeB = _mm512_set1_pd(s.sizeB);
    const __m512d sizeAB = _mm512_set1_pd(s.sizeA + s.sizeB);
    const __m512d unknown = _mm512_set1_pd(kUnknownCell), bound = _mm512_set1_pd(kNoNeighbour);
    const __m128i unknownCell = _mm_set1_epi16(static_cast<short>(kUnknownCell));
    const __m256i slotA = _mm256_set1_epi32(s.slotA), slotB = _mm256_set1_epi32(s.slotB);
    const __m256i slotC = _mm256_set1_epi32(s.slotC);
    const __m256i narrow = _mm256_set1_epi32(kNarrowRemainderSize);
    const __m256i laneStep = _mm256_set_epi32(7, 6, 5, 4, 3, 2, 1, 0);
    const auto mergedFrom = static_cast<std::size_t>(s.mergedFrom);
    LaneBest bestMerged{bound, _mm256_set1_epi32(-1)};
    LaneBest bestNext = bestMerged;
    const Side sideA = SideA(s), sideB = SideB(s);
    for (std::size_t p = begin; p < end; p += 8) {
        const __mmask8 inRange = end - p >= 8 ? 0xFF : static_cast<__mmask8>((1u << (end - p)) - 1);
        const __m128i seen = _mm_maskz_loadu_epi8(inRange, s.visible + p);
        const __mmask8 live =
            _mm_mask_cmpneq_epi16_mask(inRange, _mm_cvtepu8_epi16(seen), _mm_setzero_si128());
        if (!live) continue;
        const __m128i cellA16 = _mm_maskz_loadu_epi16(live, s.cellsA + p);
        const __m128i cellB16 = _mm_maskz_loadu_epi16(live, s.cellsB + p);
        const __m256i neighbours = _mm256_maskz_loadu_epi32(live, s.nn + p);
        const __m256i sizes = _mm256_maskz_loadu_epi32(live, s.sizes + p);
        const __mmask8 odd = static_cast<__mmask8>(_mm_mask_cmpeq_epi16_mask(live, cellA16, unknownCell) |
                                                   _mm_mask_cmpeq_epi16_mask(live, cellB16, unknownCell) |
                                                   _mm256_mask_cmpeq_epi32_mask(live, neighbours, slotA) |
                                                   _mm256_mask_cmpeq_epi32_mask(live, neighbours, slotB) |
                                                   _mm256_mask_cmpgt_epi32_mask(live, sizes, narrow));
        for (unsigned m = odd; m; m &= m - 1)
            special[count++] = static_cast<std::int32_t>(p + static_cast<std::size_t>(__builtin_ctz(m)));
        const __mmask8 ok = live & static_cast<__mmask8>(~odd);
        if (!ok) continue;
        const __m512d c = _mm512_maskz_cvtepi32_pd(ok, sizes);
        const __m512d cellA = _mm512_maskz_cvtepi32_pd(0xFF, _mm256_cvtepu16_epi32(cellA16));
        const __m512d cellB = _mm512_maskz_cvtepi32_pd(0xFF, _mm256_cvtepu16_epi32(cellB16));
        const __m512d sumA =
            _mm512_add_pd(_mm512_mul_pd(cellA, _mm512_mul_pd(c, sizeA)), Remainders<WideA>(sideA, p, ok));
        const __m512d sumB =
            _mm512_add_pd(_mm512_mul_pd(cellB, _mm512_mul_pd(c, sizeB)), Remainders<WideB>(sideB, p, ok));
        const __m512d total = _mm512_add_pd(sumA, sumB);
        const __m512d pairs = _mm512_mul_pd(c, sizeAB);
        // Dead lanes divide by zero; they are masked out of every store and offer.
        const __m512d mean =
            _mm512_maskz_div_pd(ok, total, _mm512_mask_blend_pd(ok, _mm512_set1_pd(1.0), pairs));
        // Means lie below 32001 and at least 1 / pairs away from the next whole number unless they
        // are one, so truncation gives the floor and the remainder fits its row.
        const __m256i floor32 = _mm512_maskz_cvttpd_epu32(0xFF, mean);
        const __m512d rest =
            _mm512_sub_pd(total, _mm512_mul_pd(_mm512_maskz_cvtepu32_pd(0xFF, floor32), pairs));
        _mm256_mask_cvtepi32_storeu_epi16(s.cellsB + p, ok, floor32);
        if constexpr (WideC)
            _mm256_mask_storeu_epi32(s.wideC + p, ok, _mm512_maskz_cvttpd_epu32(0xFF, rest));
        else
            _mm256_mask_cvtepi32_storeu_epi16(s.restC + p, ok, _mm512_maskz_cvttpd_epu32(0xFF, rest));
        const __m512d nearest = _mm512_maskz_loadu_pd(ok, s.nd + p);
        const __mmask8 closer = _mm512_mask_cmp_pd_mask(ok, mean, nearest, _CMP_LT_OQ);
        _mm512_mask_storeu_pd(s.nd + p, closer, mean);
        _mm256_mask_storeu_epi32(s.nn + p, closer, slotC);
        const __m512d updated = _mm512_mask_blend_pd(closer, nearest, mean);
        const __m256i positions = _mm256_add_epi32(_mm256_set1_epi32(static_cast<std::int32_t>(p)), laneStep);
        // The lanes at merged clusters.
        const __mmask8 laneMerged =
            p + 8 <= mergedFrom ? 0
            : p >= mergedFrom   ? 0xFF
                                : static_cast<__mmask8>(0xFF << (mergedFrom - p));
        TakeLanes(bestMerged, ok, mean, laneMerged, positions);
        const __mmask8 candidate = _mm512_mask_cmp_pd_mask(ok, updated, unknown, _CMP_NEQ_OQ) &
                                   _mm512_mask_cmp_pd_mask(ok, updated, bound, _CMP_LT_OQ);
        TakeLanes(bestNext, candidate, updated, laneMerged, positions);
    }
    Reduce(bestMerged, s.keys, merged);
    Reduce(bestNext, s.keys, next);
    return count;
}


// The same pass four positions at a time with 256-bit vectors, for processors without the 512-bit ones:
// lane masks are vectors, the 16-bit cells are read and written four at a time (a lane not updated
// writes back the cell it read), and the gathered remainders are read lane by lane.
#define CLUSTERING_AVX2 __attribute__((target("avx2")))

struct LaneMasks {
    __m256i wide[16];  // 64-bit lanes
    __m128i narrow[16]; // 32-bit lanes
    __m128i cells[16]; // 16-bit lanes, in the low half
    LaneMasks() {
        for (int m = 0; m < 16; ++m) {
            alignas(32) std::int64_t w[4];
            alignas(16) std::int32_t n[4];
            alignas(16) std::int16_t c[8] = {};
            for (int l = 0; l < 4; ++l) {
                w[l] = m >> l & 1 ? -1 : 0;
                n[l] = m >> l & 1 ? -1 : 0;
                c[l] = static_cast<std::int16_t>(m >> l & 1 ? -1 : 0);
            }
            std::memcpy(&wide[m], w, sizeof w);
            std::memcpy(&narrow[m], n, sizeof n);
            std::memcpy(&cells[m], c, sizeof c);
        }
    }
};

const LaneMasks& Masks() {
    static const LaneMasks masks;
    return masks;
}

struct QuadBest {
    __m256d distance;
    __m256i key;
    __m256i position;
};

CLUSTERING_AVX2 inline void TakeQuad(QuadBest& best, __m256i offered, __m256d d, __m256i key, __m256i position) {
    const __m256d below = _mm256_cmp_pd(d, best.distance, _CMP_LT_OQ);
    const __m256d tie = _mm256_and_pd(_mm256_cmp_pd(d, best.distance, _CMP_EQ_OQ),
                                      _mm256_castsi256_pd(_mm256_cmpgt_epi64(best.key, key)));
    const __m256d take = _mm256_and_pd(_mm256_castsi256_pd(offered), _mm256_or_pd(below, tie));
    best.distance = _mm256_blendv_pd(best.distance, d, take);
    best.key = _mm256_castpd_si256(
        _mm256_blendv_pd(_mm256_castsi256_pd(best.key), _mm256_castsi256_pd(key), take));
    best.position = _mm256_castpd_si256(
        _mm256_blendv_pd(_mm256_castsi256_pd(best.position), _mm256_castsi256_pd(position), take));
}

CLUSTERING_AVX2 inline void ReduceQuad(const QuadBest& lanes, MergeBest& best) {
    alignas(32) double d[4];
    alignas(32) std::int64_t k[4], p[4];
    _mm256_store_pd(d, lanes.distance);
    _mm256_store_si256(reinterpret_cast<__m256i*>(k), lanes.key);
    _mm256_store_si256(reinterpret_cast<__m256i*>(p), lanes.position);
    for (int l = 0; l < 4; ++l)
        if (p[l] >= 0) Offer(best, d[l], k[l], static_cast<std::int32_t>(p[l]));
}

CLUSTERING_AVX2 inline __m256d UnsignedToDouble(__m128i x) {
    const __m128i flipped = _mm_xor_si128(x, _mm_set1_epi32(INT32_MIN));
    return _mm256_add_pd(_mm256_cvtepi32_pd(flipped), _mm256_set1_pd(2147483648.0));
}

CLUSTERING_AVX2 inline __m128i DoubleToUnsigned(__m256d x) {
    const __m128i shifted = _mm256_cvttpd_epi32(_mm256_sub_pd(x, _mm256_set1_pd(2147483648.0)));
    return _mm_xor_si128(shifted, _mm_set1_epi32(INT32_MIN));
}

CLUSTERING_AVX2 inline __m128i LoadCells(const std::uint16_t* p) {
    return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p));
}

// Writes the four 16-bit cells of `values` (32-bit lanes below 65536) at the lanes of `ok`.
CLUSTERING_AVX2 inline void StoreCells(const LaneMasks& masks, std::uint16_t* p, __m128i values, int ok) {
    const __m128i packed = _mm_packus_epi32(values, values);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_blendv_epi8(LoadCells(p), packed, masks.cells[ok]));
}

template <bool Wide>
CLUSTERING_AVX2 inline __m256d QuadRemainders(const Side& x, std::size_t p) {
    if constexpr (Wide) {
        return UnsignedToDouble(_mm_loadu_si128(reinterpret_cast<const __m128i*>(x.wide + p)));
    } else {
        if (x.own) return _mm256_cvtepi32_pd(_mm_cvtepu16_epi32(LoadCells(x.own + p)));
        if (p < x.leafBase) return _mm256_setzero_pd();
        std::int32_t four;
        std::memcpy(&four, x.leafOwn + (p - x.leafBase), sizeof four);
        return _mm256_cvtepi32_pd(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(four)));
    }
}

template <bool WideA, bool WideB, bool WideC>
CLUSTERING_AVX2 std::size_t MergePassQuads(const UpgmaMergeStep& s, std::size_t begin, std::size_t end,
                                           MergeBest& merged, MergeBest& next, std::int32_t* special) {
    const LaneMasks& masks = Masks();
    std::size_t count = 0;
    const __m256d sizeA = _mm256_set1_pd(s.sizeA), sizeB = _mm256_set1_pd(s.sizeB);
    const __m256d sizeAB = _mm256_set1_pd(s.sizeA + s.sizeB);
    const __m256d unknown = _mm256_set1_pd(kUnknownCell), bound = _mm256_set1_pd(kNoNeighbour);
    const __m128i unknownCell = _mm_set1_epi32(kUnknownCell);
    const __m128i slotA = _mm_set1_epi32(s.slotA), slotB = _mm_set1_epi32(s.slotB);
    const __m128i narrow = _mm_set1_epi32(kNarrowRemainderSize);
    const __m256i laneStep = _mm256_set_epi64x(3, 2, 1, 0);
    QuadBest bestMerged{bound, _mm256_set1_epi64x(INT64_MAX), _mm256_set1_epi64x(-1)};
    QuadBest bestNext = bestMerged;
    const Side sideA = SideA(s), sideB = SideB(s);
    for (std::size_t p = begin; p < end; p += 4) {
        const int inRange = end - p >= 4 ? 0xF : (1 << (end - p)) - 1;
        std::uint32_t seen;
        std::memcpy(&seen, s.visible + p, sizeof seen);
        const int live = inRange & ~_mm_movemask_ps(_mm_castsi128_ps(
                                       _mm_cmpeq_epi32(_mm_cvtepu8_epi32(_mm_cvtsi32_si128(static_cast<int>(seen))),
                                                       _mm_setzero_si128())));
        if (!live) continue;
        const __m128i cellA32 = _mm_cvtepu16_epi32(LoadCells(s.cellsA + p));
        const __m128i cellB32 = _mm_cvtepu16_epi32(LoadCells(s.cellsB + p));
        const __m128i neighbours = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.nn + p));
        const __m128i sizes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.sizes + p));
        const __m128i oddLanes =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(cellA32, unknownCell), _mm_cmpeq_epi32(cellB32, unknownCell)),
                         _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi32(neighbours, slotA),
                                                   _mm_cmpeq_epi32(neighbours, slotB)),
                                      _mm_cmpgt_epi32(sizes, narrow)));
        const int odd = live & _mm_movemask_ps(_mm_castsi128_ps(oddLanes));
        for (int m = odd; m; m &= m - 1)
            special[count++] = static_cast<std::int32_t>(p + static_cast<std::size_t>(__builtin_ctz(m)));
        const int ok = live & ~odd;
        if (!ok) continue;
        const __m256d okWide = _mm256_castsi256_pd(masks.wide[ok]);
        const __m256d c = _mm256_cvtepi32_pd(sizes);
        const __m256d cellA = _mm256_cvtepi32_pd(cellA32), cellB = _mm256_cvtepi32_pd(cellB32);
        const __m256d sumA =
            _mm256_add_pd(_mm256_mul_pd(cellA, _mm256_mul_pd(c, sizeA)), QuadRemainders<WideA>(sideA, p));
        const __m256d sumB =
            _mm256_add_pd(_mm256_mul_pd(cellB, _mm256_mul_pd(c, sizeB)), QuadRemainders<WideB>(sideB, p));
        const __m256d total = _mm256_add_pd(sumA, sumB);
        const __m256d pairs = _mm256_mul_pd(c, sizeAB);
        // Lanes not updated divide by one; they are left out of every store and offer.
        const __m256d mean = _mm256_div_pd(total, _mm256_blendv_pd(_mm256_set1_pd(1.0), pairs, okWide));
        // Means lie below 32001 and at least 1 / pairs away from the next whole number unless they are
        // one, so truncation gives the floor and the remainder fits its row.
        const __m128i floor32 = _mm256_cvttpd_epi32(mean);
        const __m256d rest = _mm256_sub_pd(total, _mm256_mul_pd(_mm256_cvtepi32_pd(floor32), pairs));
        StoreCells(masks, s.cellsB + p, floor32, ok);
        if constexpr (WideC)
            _mm_maskstore_epi32(reinterpret_cast<int*>(s.wideC + p), masks.narrow[ok], DoubleToUnsigned(rest));
        else
            StoreCells(masks, s.restC + p, _mm256_cvttpd_epi32(rest), ok);
        const __m256d nearest = _mm256_loadu_pd(s.nd + p);
        const __m256d closer = _mm256_and_pd(okWide, _mm256_cmp_pd(mean, nearest, _CMP_LT_OQ));
        const int closerBits = _mm256_movemask_pd(closer);
        const __m256d updated = _mm256_blendv_pd(nearest, mean, closer);
        // Masked stores are slow on some processors: four lanes of the range, which no other thread
        // touches, are written whole, the others with what was just read.
        if (inRange == 0xF) {
            _mm256_storeu_pd(s.nd + p, updated);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(s.nn + p),
                             _mm_blendv_epi8(neighbours, _mm_set1_epi32(s.slotC), masks.narrow[closerBits]));
        } else {
            _mm256_maskstore_pd(s.nd + p, _mm256_castpd_si256(closer), mean);
            _mm_maskstore_epi32(s.nn + p, masks.narrow[closerBits], _mm_set1_epi32(s.slotC));
        }
        const __m256i keys = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(s.keys + p));
        const __m256i positions = _mm256_add_epi64(_mm256_set1_epi64x(static_cast<std::int64_t>(p)), laneStep);
        TakeQuad(bestMerged, masks.wide[ok], mean, keys, positions);
        const __m256d candidate =
            _mm256_and_pd(okWide, _mm256_and_pd(_mm256_cmp_pd(updated, unknown, _CMP_NEQ_OQ),
                                                _mm256_cmp_pd(updated, bound, _CMP_LT_OQ)));
        TakeQuad(bestNext, _mm256_castpd_si256(candidate), updated, keys, positions);
    }
    ReduceQuad(bestMerged, merged);
    ReduceQuad(bestNext, next);
    return count;
}

std::size_t UpgmaMergePassQuads(const UpgmaMergeStep& s, std::size_t begin, std::size_t end, MergeBest& merged,
                                MergeBest& next, std::int32_t* special) {
    if (!s.wideC) return MergePassQuads<false, false, false>(s, begin, end, merged, next, special);
    if (s.wideA && s.wideB) return MergePassQuads<true, true, true>(s, begin, end, merged, next, special);
    if (s.wideA) return MergePassQuads<true, false, true>(s, begin, end, merged, next, special);
    if (s.wideB) return MergePassQuads<false, true, true>(s, begin, end, merged, next, special);
    return MergePassQuads<false, false, true>(s, begin, end, merged, next, special);
}

#undef CLUSTERING_AVX2

} // namespace

std::size_t UpgmaMergePass(const UpgmaMergeStep& s, std::size_t begin, std::size_t end, MergeBest& merged,
                           MergeBest& next, std::int32_t* special) {
    if (!WideLanes()) return UpgmaMergePassQuads(s, begin, end, merged, next, special);
    // A large A or B makes a large C.
    if (!s.wideC) return MergePass<false, false, false>(s, begin, end, merged, next, special);
    if (s.wideA && s.wideB) return MergePass<true, true, true>(s, begin, end, merged, next, special);
    if (s.wideA) return MergePass<true, false, true>(s, begin, end, merged, next, special);
    if (s.wideB) return MergePass<false, true, true>(s, begin, end, merged, next, special);
    return MergePass<false, false, true>(s, begin, end, merged, next, special);
}

namespace {

__attribute__((target("avx512f,avx512bw,avx512vbmi2"))) void
CompactCellsLanes(std::uint16_t* row, const std::uint32_t* keep, std::size_t words) {
    std::size_t to = 0;
    for (std::size_t w = 0; w < words; ++w) {
        const __mmask32 m = keep[w];
        // A whole vector store: the lanes past the kept ones land on positions already read.
        const __m512i v = _mm512_maskz_compress_epi16(m, _mm512_loadu_si512(row + w * 32));
        _mm512_storeu_si512(row + to, v);
        to += static_cast<std::size_t>(__builtin_popcount(m));
    }
}

__attribute__((target("avx512f"))) void CompactRemaindersLanes(std::uint32_t* row, const std::uint32_t* keep,
                                                               std::size_t words) {
    std::size_t to = 0;
    for (std::size_t w = 0; w < words; ++w)
        for (int half = 0; half < 2; ++half) {
            const auto m = static_cast<__mmask16>(keep[w] >> (16 * half));
            const __m512i v = _mm512_maskz_compress_epi32(m, _mm512_loadu_si512(row + w * 32 + 16 * half));
            _mm512_storeu_si512(row + to, v);
            to += static_cast<std::size_t>(__builtin_popcount(m));
        }
}

__attribute__((target("avx512f,avx512bw,avx512vbmi2"))) std::size_t
CopyKeptLanes(std::uint16_t* to, const std::uint16_t* from, const std::uint32_t* keep, std::size_t count) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; i += 32) {
        const std::size_t left = count - i;
        const __mmask32 in = left >= 32 ? ~__mmask32(0) : static_cast<__mmask32>((1u << left) - 1);
        const __mmask32 m = keep[i / 32] & in;
        const __m512i v = _mm512_maskz_compress_epi16(m, _mm512_maskz_loadu_epi16(in, from + i));
        const int k = __builtin_popcount(m);
        _mm512_mask_storeu_epi16(to + n, k == 32 ? ~__mmask32(0) : static_cast<__mmask32>((1u << k) - 1), v);
        n += static_cast<std::size_t>(k);
    }
    return n;
}

// Without a compress instruction: eight cells (or bytes) at a time through a byte shuffle chosen by
// their eight bits of the mask, which moves the kept ones to the front. W is the bytes of one element.
template <int W> struct ShuffleTable {
    alignas(16) std::uint8_t control[256][16];
    ShuffleTable() {
        for (int m = 0; m < 256; ++m) {
            int k = 0;
            for (int lane = 0; lane < 8; ++lane)
                if (m >> lane & 1) {
                    for (int b = 0; b < W; ++b)
                        control[m][W * k + b] = static_cast<std::uint8_t>(W * lane + b);
                    ++k;
                }
            for (int b = W * k; b < 16; ++b)
                control[m][b] = 0x80;
        }
    }
};

template <int W> const ShuffleTable<W>& Shuffles() {
    static const ShuffleTable<W> table;
    return table;
}

__attribute__((target("avx2"))) void CompactCellsEights(std::uint16_t* row, const std::uint32_t* keep,
                                                       std::size_t words) {
    const ShuffleTable<2>& table = Shuffles<2>();
    std::size_t to = 0;
    for (std::size_t w = 0; w < words; ++w)
        for (int part = 0; part < 4; ++part) {
            const unsigned m = keep[w] >> (8 * part) & 0xFF;
            // Eight lanes stored at `to`, at most the start of these eight: the lanes past the kept ones
            // land on cells already read.
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + w * 32 + 8 * part));
            const __m128i c = _mm_load_si128(reinterpret_cast<const __m128i*>(table.control[m]));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(row + to), _mm_shuffle_epi8(v, c));
            to += static_cast<std::size_t>(__builtin_popcount(m));
        }
}

// Eight cells (or bytes) at a time through the shuffle of `control` chosen by their eight bits of the mask.
template <class T>
__attribute__((target("avx2"))) std::size_t CopyKeptEightsOf(T* to, const T* from, const std::uint32_t* keep,
                                                            std::size_t count, const std::uint8_t (*control)[16]) {
    static_assert(sizeof(T) == 1 || sizeof(T) == 2);
    // Whole stores only while they end within the cells to copy, which the callers' neighbours follow.
    std::size_t total = 0;
    for (std::size_t i = 0; i < count; i += 32) {
        const std::size_t left = count - i;
        total += static_cast<std::size_t>(
            __builtin_popcount(left >= 32 ? keep[i / 32] : keep[i / 32] & ((1u << left) - 1)));
    }
    std::size_t n = 0, i = 0;
    for (; i + 8 <= count; i += 8) {
        const unsigned m = keep[i / 32] >> (i % 32) & 0xFF;
        const auto* at = reinterpret_cast<const __m128i*>(from + i);
        const __m128i v = sizeof(T) == 2 ? _mm_loadu_si128(at) : _mm_loadl_epi64(at);
        const __m128i moved = _mm_shuffle_epi8(v, _mm_load_si128(reinterpret_cast<const __m128i*>(control[m])));
        const auto k = static_cast<std::size_t>(__builtin_popcount(m));
        if (n + 8 <= total) {
            if constexpr (sizeof(T) == 2)
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + n), moved);
            else
                _mm_storel_epi64(reinterpret_cast<__m128i*>(to + n), moved);
        } else {
            alignas(16) T cells[16 / sizeof(T)];
            _mm_store_si128(reinterpret_cast<__m128i*>(cells), moved);
            std::memcpy(to + n, cells, k * sizeof(T));
        }
        n += k;
    }
    for (; i < count; ++i)
        if (keep[i / 32] >> (i % 32) & 1) to[n++] = from[i];
    return n;
}

std::size_t CopyKeptEights(std::uint16_t* to, const std::uint16_t* from, const std::uint32_t* keep,
                           std::size_t count) {
    return CopyKeptEightsOf(to, from, keep, count, Shuffles<2>().control);
}

std::size_t CopyKeptByteEights(std::uint8_t* to, const std::uint8_t* from, const std::uint32_t* keep,
                               std::size_t count) {
    return CopyKeptEightsOf(to, from, keep, count, Shuffles<1>().control);
}

} // namespace

std::size_t CopyKeptBytes(std::uint8_t* to, const std::uint8_t* from, const std::uint32_t* keep,
                          std::size_t count) {
    static const bool eights = __builtin_cpu_supports("avx2");
    return eights ? CopyKeptByteEights(to, from, keep, count) : CopyKeptOneByOne(to, from, keep, count);
}

std::size_t CopyKeptCells(std::uint16_t* to, const std::uint16_t* from, const std::uint32_t* keep,
                          std::size_t count) {
    static const bool lanes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                              __builtin_cpu_supports("avx512vbmi2");
    static const bool eights = __builtin_cpu_supports("avx2");
    if (lanes) return CopyKeptLanes(to, from, keep, count);
    return eights ? CopyKeptEights(to, from, keep, count) : CopyKeptOneByOne(to, from, keep, count);
}

void CompactCells(std::uint16_t* row, const std::uint32_t* keep, std::size_t words) {
    static const bool lanes = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                              __builtin_cpu_supports("avx512vbmi2");
    static const bool eights = __builtin_cpu_supports("avx2");
    if (lanes)
        CompactCellsLanes(row, keep, words);
    else if (eights)
        CompactCellsEights(row, keep, words);
    else
        CompactOneByOne(row, keep, words);
}

void CompactRemainders(std::uint32_t* row, const std::uint32_t* keep, std::size_t words) {
    static const bool lanes = __builtin_cpu_supports("avx512f");
    if (lanes)
        CompactRemaindersLanes(row, keep, words);
    else
        CompactOneByOne(row, keep, words);
}

#else

void CompactCells(std::uint16_t* row, const std::uint32_t* keep, std::size_t words) {
    CompactOneByOne(row, keep, words);
}

std::size_t CopyKeptCells(std::uint16_t* to, const std::uint16_t* from, const std::uint32_t* keep,
                          std::size_t count) {
    return CopyKeptOneByOne(to, from, keep, count);
}

std::size_t CopyKeptBytes(std::uint8_t* to, const std::uint8_t* from, const std::uint32_t* keep,
                          std::size_t count) {
    return CopyKeptOneByOne(to, from, keep, count);
}

void CompactRemainders(std::uint32_t* row, const std::uint32_t* keep, std::size_t words) {
    CompactOneByOne(row, keep, words);
}

bool UpgmaMergeVectorAvailable() {
    return false;
}

std::size_t UpgmaMergePass(const UpgmaMergeStep&, std::size_t, std::size_t, MergeBest&, MergeBest&,
                           std::int32_t*) {
    return 0;
}

#endif

} // namespace clustering
