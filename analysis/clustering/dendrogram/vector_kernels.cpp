// Dot-product kernels over rows of small integers held exactly in doubles.
//
// The rows hold integer codes, so every product and partial sum is an exact integer in double
// precision (see kExactDimensionLimit): the result does not depend on the order of the additions,
// which lets the kernels keep several vector accumulators and lets the results match any thread
// count and any instruction set. Each kernel is built for AVX2/FMA and for the baseline, the dot
// products also for AVX-512; the one the processor runs is picked at load time.
#include "analysis/clustering/dendrogram/vector_kernels.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "analysis/clustering/clustering_error.h"
#include "analysis/clustering/dendrogram/similarity_matrix.h"
#include "foundation/sanitizers.h"

// No vector crosses a call boundary: the helpers below are statement expressions.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace clustering {

namespace {

typedef double v4d __attribute__((vector_size(32)));
typedef std::uint16_t v16u __attribute__((vector_size(32)));

} // namespace

// The vector helpers are statement expressions, not functions: clang checks the calling convention of a
// 256-bit vector argument before it inlines, and refuses one in the base version built without AVX.
#define LOAD_VECTOR(type, p)                                                                                 \
    ({                                                                                                       \
        type loaded_;                                                                                        \
        std::memcpy(&loaded_, (p), sizeof loaded_);                                                          \
        loaded_;                                                                                             \
    })
#define SUM_LANES(v)                                                                                         \
    ({                                                                                                       \
        const v4d summed_ = (v);                                                                             \
        (summed_[0] + summed_[1]) + (summed_[2] + summed_[3]);                                               \
    })

// A clone's resolver runs while the program is loaded, before ThreadSanitizer's runtime exists; the
// sanitized build keeps the one default version.
#if defined(TARVEX_THREAD_SANITIZER)
#define CLUSTERING_CLONES
#else
#define CLUSTERING_CLONES __attribute__((target_clones("arch=x86-64-v3", "default")))
#endif

AlignedRows::AlignedRows(std::size_t rows, std::size_t width) {
    stride_ = (width + 7) / 8 * 8;
    if (stride_ == 0) stride_ = 8;
    const std::size_t bytes = rows * stride_ * sizeof(double);
    if (rows != 0 && bytes / rows / sizeof(double) != stride_) ThrowOutOfMemory();
    void* p = std::aligned_alloc(64, bytes == 0 ? 64 : bytes);
    if (!p) ThrowOutOfMemory();
    std::memset(p, 0, bytes);
    data_.reset(static_cast<double*>(p));
}

void AlignedRows::Free::operator()(double* p) const {
    std::free(p);
}

CLUSTERING_CLONES double Dot(const double* a, const double* b, std::size_t stride) {
    v4d s0 = {0, 0, 0, 0}, s1 = s0;
    for (std::size_t k = 0; k < stride; k += 8) {
        s0 += LOAD_VECTOR(v4d, a + k) * LOAD_VECTOR(v4d, b + k);
        s1 += LOAD_VECTOR(v4d, a + k + 4) * LOAD_VECTOR(v4d, b + k + 4);
    }
    return SUM_LANES(s0 + s1);
}

static CLUSTERING_CLONES void Dot2x4Lanes4(const double* a0, const double* a1, const double* const b[4],
                                           std::size_t stride, double out[8]) {
    v4d s[8] = {};
    const double* b0 = b[0];
    const double* b1 = b[1];
    const double* b2 = b[2];
    const double* b3 = b[3];
    for (std::size_t k = 0; k < stride; k += 4) {
        const v4d x0 = LOAD_VECTOR(v4d, a0 + k), x1 = LOAD_VECTOR(v4d, a1 + k);
        const v4d y0 = LOAD_VECTOR(v4d, b0 + k), y1 = LOAD_VECTOR(v4d, b1 + k), y2 = LOAD_VECTOR(v4d, b2 + k),
                  y3 = LOAD_VECTOR(v4d, b3 + k);
        s[0] += x0 * y0;
        s[1] += x0 * y1;
        s[2] += x0 * y2;
        s[3] += x0 * y3;
        s[4] += x1 * y0;
        s[5] += x1 * y1;
        s[6] += x1 * y2;
        s[7] += x1 * y3;
    }
    for (int r = 0; r < 8; ++r)
        out[r] = SUM_LANES(s[r]);
}

// With 512-bit registers: eight accumulators of eight lanes.
static __attribute__((target("arch=x86-64-v4"))) void Dot2x4Lanes8(const double* a0, const double* a1,
                                                                   const double* const b[4],
                                                                   std::size_t stride, double out[8]) {
    typedef double v8d __attribute__((vector_size(64)));
    v8d s[8] = {};
    for (std::size_t k = 0; k < stride; k += 8) {
        const v8d x0 = LOAD_VECTOR(v8d, a0 + k), x1 = LOAD_VECTOR(v8d, a1 + k);
        const v8d y0 = LOAD_VECTOR(v8d, b[0] + k), y1 = LOAD_VECTOR(v8d, b[1] + k);
        const v8d y2 = LOAD_VECTOR(v8d, b[2] + k), y3 = LOAD_VECTOR(v8d, b[3] + k);
        s[0] += x0 * y0;
        s[1] += x0 * y1;
        s[2] += x0 * y2;
        s[3] += x0 * y3;
        s[4] += x1 * y0;
        s[5] += x1 * y1;
        s[6] += x1 * y2;
        s[7] += x1 * y3;
    }
    for (int r = 0; r < 8; ++r) {
        double sum = 0.0;
        for (int l = 0; l < 8; ++l)
            sum += s[r][l];
        out[r] = sum;
    }
}

CLUSTERING_CLONES void Dot1x4(const double* a, const double* const b[4], std::size_t stride, double out[4]) {
    v4d s[4] = {};
    for (std::size_t k = 0; k < stride; k += 4) {
        const v4d x = LOAD_VECTOR(v4d, a + k);
        s[0] += x * LOAD_VECTOR(v4d, b[0] + k);
        s[1] += x * LOAD_VECTOR(v4d, b[1] + k);
        s[2] += x * LOAD_VECTOR(v4d, b[2] + k);
        s[3] += x * LOAD_VECTOR(v4d, b[3] + k);
    }
    for (int r = 0; r < 4; ++r)
        out[r] = SUM_LANES(s[r]);
}

void Dot2x4(const double* a0, const double* a1, const double* const b[4], std::size_t stride, double out[8]) {
    // Chosen once: the 512-bit kernel where the processor has it, else the 256-bit or baseline one.
    static void (*const kernel)(const double*, const double*, const double* const*, std::size_t, double*) =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512dq") ? Dot2x4Lanes8 : Dot2x4Lanes4;
    kernel(a0, a1, b, stride, out);
}

ShortRows::ShortRows(std::size_t rows, std::size_t width) {
    stride_ = (width + 63) / 64 * 64;
    if (stride_ == 0) stride_ = 64;
    const std::size_t bytes = rows * stride_ * sizeof(std::int16_t);
    if (rows != 0 && bytes / rows / sizeof(std::int16_t) != stride_) ThrowOutOfMemory();
    void* p = std::aligned_alloc(64, bytes == 0 ? 64 : bytes);
    if (!p) ThrowOutOfMemory();
    std::memset(p, 0, bytes);
    data_.reset(static_cast<std::int16_t*>(p));
}

void ShortRows::Free::operator()(std::int16_t* p) const {
    std::free(p);
}

#if defined(__x86_64__)

// Each 32-bit lane of a multiply-add pair holds two products; two pairs added make four, at most
// 4 * 20000^2 < 2^31, and are then widened into the 64-bit sums.
// The two 32-bit halves of every 64-bit lane, sign-extended and added.
static inline __attribute__((target("avx512f,avx512bw"), always_inline)) __m512i Widen32(__m512i p) {
    typedef long long v8q __attribute__((vector_size(64)));
    const v8q q = reinterpret_cast<v8q>(p);
    return reinterpret_cast<__m512i>((q >> 32) + ((q << 32) >> 32));
}

// Lanes 2i and 2i + 1 of x added, beside the same of y.
static inline __attribute__((target("avx512f"), always_inline)) __m512i AddPairs(__m512i x, __m512i y) {
    return _mm512_add_epi64(_mm512_maskz_unpacklo_epi64(0xFF, x, y), _mm512_maskz_unpackhi_epi64(0xFF, x, y));
}

// The 128-bit quarters 0 + 1 and 2 + 3 of x, then the same of y.
static inline __attribute__((target("avx512f"), always_inline)) __m512i AddHalves(__m512i x, __m512i y) {
    return _mm512_add_epi64(_mm512_maskz_shuffle_i64x2(0xFF, x, y, 0x88),
                            _mm512_maskz_shuffle_i64x2(0xFF, x, y, 0xDD));
}

static inline __attribute__((target("avx2"), always_inline)) __m256i Widen16(__m256i p) {
    return _mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_castsi256_si128(p)),
                            _mm256_cvtepi32_epi64(_mm256_extracti128_si256(p, 1)));
}

static inline __attribute__((target("avx2"), always_inline)) __m256i Load16(const std::int16_t* p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

// sum + the products of x, xh with the 64 codes at y: two multiply-add pairs make four products in
// each 32-bit lane, which 32 bits hold, widened into the 64-bit sums.
static inline __attribute__((target("avx512f,avx512bw"), always_inline)) __m512i
AddFour(__m512i sum, __m512i x, __m512i xh, const std::int16_t* y) {
    const __m512i p = _mm512_add_epi32(_mm512_madd_epi16(x, _mm512_load_si512(y)),
                                       _mm512_madd_epi16(xh, _mm512_load_si512(y + 32)));
    return _mm512_add_epi64(sum, Widen32(p));
}

// The eight exact dot products of ShortDot2x4 as 64-bit lanes. Written out accumulator by
// accumulator, so that all eight stay in registers: in an array they went through memory at every
// step, which took more than half of the kernel's time.
static inline __attribute__((target("avx512f,avx512bw"), always_inline)) __m512i
ShortSums2x4(const std::int16_t* a0, const std::int16_t* a1, const std::int16_t* const b[4],
             std::size_t stride) {
    const std::int16_t *b0 = b[0], *b1 = b[1], *b2 = b[2], *b3 = b[3];
    __m512i s0 = _mm512_setzero_si512(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0, s7 = s0;
    for (std::size_t k = 0; k < stride; k += 64) {
        const __m512i x0 = _mm512_load_si512(a0 + k), x0h = _mm512_load_si512(a0 + k + 32);
        const __m512i x1 = _mm512_load_si512(a1 + k), x1h = _mm512_load_si512(a1 + k + 32);
        s0 = AddFour(s0, x0, x0h, b0 + k);
        s1 = AddFour(s1, x0, x0h, b1 + k);
        s2 = AddFour(s2, x0, x0h, b2 + k);
        s3 = AddFour(s3, x0, x0h, b3 + k);
        s4 = AddFour(s4, x1, x1h, b0 + k);
        s5 = AddFour(s5, x1, x1h, b1 + k);
        s6 = AddFour(s6, x1, x1h, b2 + k);
        s7 = AddFour(s7, x1, x1h, b3 + k);
    }
    // The eight lane sums at once: neighbouring lanes of two sums, then 128-bit halves of four, then
    // of eight, leaving the sum of s[r] in lane r (whole numbers, so the order of additions is free).
    return AddHalves(AddHalves(AddPairs(s0, s1), AddPairs(s2, s3)),
                     AddHalves(AddPairs(s4, s5), AddPairs(s6, s7)));
}

static __attribute__((target("avx512f,avx512bw"))) void
ShortDot2x4Lanes32(const std::int16_t* a0, const std::int16_t* a1, const std::int16_t* const b[4],
                   std::size_t stride, double out[8]) {
    alignas(64) std::int64_t lanes[8];
    _mm512_store_si512(lanes, ShortSums2x4(a0, a1, b, stride));
    for (int r = 0; r < 8; ++r)
        out[r] = static_cast<double>(lanes[r]);
}

static inline __attribute__((target("avx2"), always_inline)) __m256i
AddFour16(__m256i sum, __m256i x, __m256i xh, const std::int16_t* y) {
    const __m256i p = _mm256_add_epi32(_mm256_madd_epi16(x, Load16(y)), _mm256_madd_epi16(xh, Load16(y + 16)));
    return _mm256_add_epi64(sum, Widen16(p));
}

// As the 512-bit kernel, with its accumulators in registers for the same reason.
static __attribute__((target("avx2"))) void ShortDot2x4Lanes16(const std::int16_t* a0, const std::int16_t* a1,
                                                               const std::int16_t* const b[4],
                                                               std::size_t stride, double out[8]) {
    const std::int16_t *b0 = b[0], *b1 = b[1], *b2 = b[2], *b3 = b[3];
    __m256i s0 = _mm256_setzero_si256(), s1 = s0, s2 = s0, s3 = s0, s4 = s0, s5 = s0, s6 = s0, s7 = s0;
    for (std::size_t k = 0; k < stride; k += 32) {
        const __m256i x0 = Load16(a0 + k), x0h = Load16(a0 + k + 16);
        const __m256i x1 = Load16(a1 + k), x1h = Load16(a1 + k + 16);
        s0 = AddFour16(s0, x0, x0h, b0 + k);
        s1 = AddFour16(s1, x0, x0h, b1 + k);
        s2 = AddFour16(s2, x0, x0h, b2 + k);
        s3 = AddFour16(s3, x0, x0h, b3 + k);
        s4 = AddFour16(s4, x1, x1h, b0 + k);
        s5 = AddFour16(s5, x1, x1h, b1 + k);
        s6 = AddFour16(s6, x1, x1h, b2 + k);
        s7 = AddFour16(s7, x1, x1h, b3 + k);
    }
    const __m256i s[8] = {s0, s1, s2, s3, s4, s5, s6, s7};
    for (int r = 0; r < 8; ++r) {
        alignas(32) std::int64_t lanes[4];
        _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), s[r]);
        out[r] = static_cast<double>((lanes[0] + lanes[1]) + (lanes[2] + lanes[3]));
    }
}

bool ShortDotAvailable() {
    return __builtin_cpu_supports("avx2");
}

void ShortDot2x4(const std::int16_t* a0, const std::int16_t* a1, const std::int16_t* const b[4],
                 std::size_t stride, double out[8]) {
    static void (*const kernel)(const std::int16_t*, const std::int16_t*, const std::int16_t* const*,
                                std::size_t, double*) =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") ? ShortDot2x4Lanes32
                                                                                : ShortDot2x4Lanes16;
    kernel(a0, a1, b, stride, out);
}

#else

bool ShortDotAvailable() {
    return false;
}

void ShortDot2x4(const std::int16_t* a0, const std::int16_t* a1, const std::int16_t* const b[4],
                 std::size_t stride, double out[8]) {
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c) {
            const std::int16_t* a = r ? a1 : a0;
            std::int64_t sum = 0;
            for (std::size_t k = 0; k < stride; ++k)
                sum += std::int64_t(a[k]) * b[c][k];
            out[4 * r + c] = static_cast<double>(sum);
        }
}

#endif

namespace {

void CorrelationCellsOneByOne(const double dots[8], const double scaleI[2], const double scaleJ[4],
                              const std::int32_t countI[2], const std::int32_t countJ[4], bool squared,
                              std::uint16_t cells[8]) {
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 4; ++c)
            cells[4 * r + c] =
                EncodeCorrelation(scaleI[r], scaleJ[c], dots[4 * r + c], countI[r], countJ[c], squared);
}

} // namespace

#if defined(__x86_64__)

// Eight lanes at once with the operations of Encode in the same order (products, then the quotient;
// the clamp, then (1 - s) * 16000 truncated), so every lane rounds as the scalar code does.
static inline __attribute__((target("avx512f,avx512bw,avx512vl"), always_inline)) void
EncodeCorrelationLanes(__m512d dots, const double scaleI[2], const double scaleJ[4],
                       const std::int32_t countI[2], const std::int32_t countJ[4], bool squared,
                       std::uint16_t cells[8]) {
    const __m512d fi = _mm512_maskz_insertf64x4(0xFF, _mm512_castpd256_pd512(_mm256_set1_pd(scaleI[0])),
                                                _mm256_set1_pd(scaleI[1]), 1);
    const __m256d fj4 = _mm256_loadu_pd(scaleJ);
    const __m512d fj = _mm512_maskz_insertf64x4(0xFF, _mm512_castpd256_pd512(fj4), fj4, 1);
    const __m256i ci = _mm256_set_m128i(_mm_set1_epi32(countI[1]), _mm_set1_epi32(countI[0]));
    const __m128i cj4 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(countJ));
    const __m256i cj = _mm256_set_m128i(cj4, cj4);
    const __m256i m = _mm256_min_epi32(ci, cj);
    const __mmask8 counted = _mm256_cmpgt_epi32_mask(m, _mm256_setzero_si256());
    const __m512d product = _mm512_mul_pd(_mm512_mul_pd(fi, fj), dots);
    __m512d s = _mm512_maskz_div_pd(counted, product, _mm512_maskz_cvtepi32_pd(0xFF, m));
    if (squared) s = _mm512_mul_pd(s, s);
    const __mmask8 nan = _mm512_cmp_pd_mask(s, s, _CMP_UNORD_Q);
    const __m512d one = _mm512_set1_pd(1.0);
    s = _mm512_maskz_max_pd(0xFF, _mm512_maskz_min_pd(0xFF, s, one), _mm512_set1_pd(-1.0));
    const __m256i cell =
        _mm512_maskz_cvttpd_epu32(0xFF, _mm512_mul_pd(_mm512_sub_pd(one, s), _mm512_set1_pd(16000.0)));
    const __m256i coded = _mm256_mask_blend_epi32(nan, cell, _mm256_set1_epi32(SimilarityMatrix::kUnknown));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(cells), _mm256_cvtepi32_epi16(coded));
}

static __attribute__((target("avx512f,avx512bw,avx512vl"))) void
CorrelationCellsLanes8(const double dots[8], const double scaleI[2], const double scaleJ[4],
                       const std::int32_t countI[2], const std::int32_t countJ[4], bool squared,
                       std::uint16_t cells[8]) {
    EncodeCorrelationLanes(_mm512_loadu_pd(dots), scaleI, scaleJ, countI, countJ, squared, cells);
}

// The dot products stay in registers on their way to the cells.
static __attribute__((target("avx512f,avx512bw,avx512vl,avx512dq"))) void
ShortCorrelationLanes(const std::int16_t* a0, const std::int16_t* a1, const std::int16_t* const b[4],
                      std::size_t stride, const double scaleI[2], const double scaleJ[4],
                      const std::int32_t countI[2], const std::int32_t countJ[4], bool squared,
                      std::uint16_t cells[8]) {
    const __m512d dots = _mm512_maskz_cvtepi64_pd(0xFF, ShortSums2x4(a0, a1, b, stride));
    EncodeCorrelationLanes(dots, scaleI, scaleJ, countI, countJ, squared, cells);
}

void ShortCorrelationCells2x4(const std::int16_t* a0, const std::int16_t* a1, const std::int16_t* const b[4],
                              std::size_t stride, const double scaleI[2], const double scaleJ[4],
                              const std::int32_t countI[2], const std::int32_t countJ[4], bool squared,
                              std::uint16_t cells[8]) {
    static const bool fused = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                              __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("avx512dq");
    if (fused) {
        ShortCorrelationLanes(a0, a1, b, stride, scaleI, scaleJ, countI, countJ, squared, cells);
        return;
    }
    double dots[8];
    ShortDot2x4(a0, a1, b, stride, dots);
    CorrelationCells2x4(dots, scaleI, scaleJ, countI, countJ, squared, cells);
}

void CorrelationCells2x4(const double dots[8], const double scaleI[2], const double scaleJ[4],
                         const std::int32_t countI[2], const std::int32_t countJ[4], bool squared,
                         std::uint16_t cells[8]) {
    static void (*const kernel)(const double*, const double*, const double*, const std::int32_t*,
                                const std::int32_t*, bool, std::uint16_t*) =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                __builtin_cpu_supports("avx512vl")
            ? CorrelationCellsLanes8
            : CorrelationCellsOneByOne;
    kernel(dots, scaleI, scaleJ, countI, countJ, squared, cells);
}

#else

void CorrelationCells2x4(const double dots[8], const double scaleI[2], const double scaleJ[4],
                         const std::int32_t countI[2], const std::int32_t countJ[4], bool squared,
                         std::uint16_t cells[8]) {
    CorrelationCellsOneByOne(dots, scaleI, scaleJ, countI, countJ, squared, cells);
}

void ShortCorrelationCells2x4(const std::int16_t* a0, const std::int16_t* a1, const std::int16_t* const b[4],
                              std::size_t stride, const double scaleI[2], const double scaleJ[4],
                              const std::int32_t countI[2], const std::int32_t countJ[4], bool squared,
                              std::uint16_t cells[8]) {
    double dots[8];
    ShortDot2x4(a0, a1, b, stride, dots);
    CorrelationCells2x4(dots, scaleI, scaleJ, countI, countJ, squared, cells);
}

#endif

void CodePanel::Free::operator()(std::int32_t* p) const {
    std::free(p);
}

void CodePanel::Pack(const std::int16_t* const* rows, int count, std::size_t width, const double* scales,
                     const std::int32_t* counts) {
    // Whole quadruples of codes: a step of the kernel adds two pairs.
    pairs_ = (width + 3) / 4 * 2;
    count_ = count;
    const std::size_t cells = pairs_ * kEntries;
    if (cells > capacity_) {
        void* p = std::aligned_alloc(64, (cells * sizeof(std::int32_t) + 63) / 64 * 64);
        if (!p) ThrowOutOfMemory();
        data_.reset(static_cast<std::int32_t*>(p));
        capacity_ = cells;
    }
    for (int g = 0; g < kEntries / kGroup; ++g) {
        std::int32_t* to = data_.get() + static_cast<std::size_t>(g) * pairs_ * kGroup;
        for (int lane = 0; lane < kGroup; ++lane) {
            const int e = g * kGroup + lane;
            for (std::size_t t = 0; t < pairs_; ++t) {
                std::int32_t pair = 0;
                if (e < count) std::memcpy(&pair, rows[e] + 2 * t, sizeof pair);
                to[t * kGroup + static_cast<std::size_t>(lane)] = pair;
            }
        }
    }
    for (int e = 0; e < kEntries; ++e) {
        scales_[e] = e < count ? scales[e] : 0.0;
        counts_[e] = e < count ? counts[e] : 0;
        inverses_[e] = counts_[e] >= 1 ? 1.0 / counts_[e] : 0.0;
    }
    for (int g = 0; g < kEntries / kGroup; ++g) {
        const int first = g * kGroup, end = std::min(count, (g + 1) * kGroup);
        uniformCounts_[g] = first < end ? counts_[first] : 0;
        for (int e = first; e < end; ++e)
            if (counts_[e] != uniformCounts_[g]) uniformCounts_[g] = 0;
        groupSquares_[g][0] = groupSquares_[g][1] = 0.0;
        for (int e = first; e < end; ++e) {
            double squares[2];
            ShortBlockSquares(rows[e], width, squares);
            groupSquares_[g][0] = std::max(groupSquares_[g][0], squares[0]);
            groupSquares_[g][1] = std::max(groupSquares_[g][1], squares[1]);
        }
    }
}

void ShortBlockSquares(const std::int16_t* row, std::size_t width, double squares[2]) {
    static_assert(kSquaresBlocks[0] == 2 * kSquaresBlocks[1]);
    std::int64_t wide = 0, narrow = 0;
    for (std::size_t b = 0; b < width; b += kSquaresBlocks[0]) {
        std::int64_t halves[2] = {0, 0};
        for (std::size_t k = b; k < std::min(width, b + kSquaresBlocks[0]); ++k)
            halves[(k - b) / kSquaresBlocks[1]] += std::int64_t(row[k]) * row[k];
        wide = std::max(wide, halves[0] + halves[1]);
        narrow = std::max({narrow, halves[0], halves[1]});
    }
    squares[0] = static_cast<double>(wide);
    squares[1] = static_cast<double>(narrow);
}

#if defined(__x86_64__)

#define CLUSTERING_AVX2 __attribute__((target("avx2,fma")))

// One row's figures for the cells of its lanes: its scale factor, present count and the count's reciprocal,
// broadcast and as they are.
struct RowFigures {
    __m256d scale;
    __m256d inverse;
    // scale * inverse, for lanes whose count is the row's.
    __m256d factor;
    __m128i count;
    double scaleValue;
    std::int32_t countValue;
};

// Four cells from four exact dot products as doubles, by the operations of Encode but in an order of
// their own: the quotient by the common count is a product with its reciprocal (the larger of the two
// reciprocals: rounding keeps the order), or with the row's scale and reciprocal at once where the lanes
// share the row's count, and (1 - s) * 16000 is one fused step. The similarity (squared or not) is
// within 20 units in the last place of the formula's, so the figure (1 - s) * 16000 is within 4e-11 of
// the formula's and truncates alike unless it lies within 2^-30 of a whole number; such lanes, and those
// whose similarity is not a number, are set in `redo` and must be encoded one at a time (a similarity of 0,
// which both ways give exactly, excepted). With kUniform, every lane's count is the row's.
template <bool kUniform, bool kSquared>
static inline CLUSTERING_AVX2 __attribute__((always_inline)) __m128i
EncodeFour(__m256d dots, const RowFigures& row, const double* scales, const double* inverses,
           const std::int32_t* counts, __m256d& redo) {
    __m256d s;
    if constexpr (kUniform) {
        s = _mm256_mul_pd(_mm256_mul_pd(_mm256_loadu_pd(scales), row.factor), dots);
    } else {
        const __m128i m = _mm_min_epi32(row.count, _mm_loadu_si128(reinterpret_cast<const __m128i*>(counts)));
        const __m256d counted =
            _mm256_castsi256_pd(_mm256_cvtepi32_epi64(_mm_cmpgt_epi32(m, _mm_setzero_si128())));
        const __m256d reciprocal = _mm256_max_pd(row.inverse, _mm256_loadu_pd(inverses));
        s = _mm256_mul_pd(_mm256_mul_pd(_mm256_loadu_pd(scales), row.scale), dots);
        s = _mm256_and_pd(_mm256_mul_pd(s, reciprocal), counted);
    }
    const __m256d zero = _mm256_cmp_pd(s, _mm256_setzero_pd(), _CMP_EQ_OQ);
    if constexpr (kSquared) s = _mm256_mul_pd(s, s);
    const __m256d k16000 = _mm256_set1_pd(16000.0);
    // The clamp of s to [-1, 1], on t; a not-a-number stays one (the second operand is what min and max
    // pass on).
    const __m256d t = _mm256_max_pd(
        _mm256_setzero_pd(), _mm256_min_pd(_mm256_set1_pd(32000.0), _mm256_fnmadd_pd(s, k16000, k16000)));
    const __m256d off =
        _mm256_andnot_pd(_mm256_set1_pd(-0.0),
                         _mm256_sub_pd(t, _mm256_round_pd(t, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC)));
    // Below 2^-30 or not a number.
    redo =
        _mm256_or_pd(redo, _mm256_andnot_pd(zero, _mm256_cmp_pd(off, _mm256_set1_pd(0x1p-30), _CMP_NGE_UQ)));
    return _mm256_cvttpd_epi32(t);
}

// The exact dot product of lane l from the sums of its vector: `wrapped` holds the dot products modulo
// 2^32, `high` the sum of floor(p / 65536) over the 32-bit terms p that make them up. The true sum exceeds
// 65536 high by the terms' low halves, less than 2^31 in all, which the 32-bit difference gives.
static double LaneDot(const __m256i& wrapped, const __m256i& high, int l) {
    std::int32_t w[8], h[8];
    std::memcpy(w, &wrapped, sizeof w);
    std::memcpy(h, &high, sizeof h);
    const auto low = static_cast<std::int32_t>(static_cast<std::uint32_t>(w[l]) -
                                               (static_cast<std::uint32_t>(h[l]) << 16));
    return h[l] * 65536.0 + low;
}

// The 32 cells of one row with a group, from its sums (GroupBlockSums' order): as LaneDot, eight lanes at
// once. Lanes that EncodeFour cannot encode at once send the 32 cells the one-at-a-time way.
template <bool kUniform, bool kSquared>
static inline CLUSTERING_AVX2 __attribute__((always_inline)) void
EncodeGroup(const __m256i sums[8], const RowFigures& row, const double* scales, const double* inverses,
            const std::int32_t* counts, std::uint16_t* cells) {
    __m256d redo = _mm256_setzero_pd();
    for (int q = 0; q < 4; ++q) {
        const __m256i wrapped = sums[2 * q], high = sums[2 * q + 1];
        const __m256i low = _mm256_sub_epi32(wrapped, _mm256_slli_epi32(high, 16));
        const __m256d k16 = _mm256_set1_pd(65536.0);
        // Whole numbers below 2^53: the fused step is exact.
        const __m256d dots0 = _mm256_fmadd_pd(_mm256_cvtepi32_pd(_mm256_castsi256_si128(high)), k16,
                                              _mm256_cvtepi32_pd(_mm256_castsi256_si128(low)));
        const __m256d dots1 = _mm256_fmadd_pd(_mm256_cvtepi32_pd(_mm256_extracti128_si256(high, 1)), k16,
                                              _mm256_cvtepi32_pd(_mm256_extracti128_si256(low, 1)));
        const int e = 8 * q;
        const __m128i c0 =
            EncodeFour<kUniform, kSquared>(dots0, row, scales + e, inverses + e, counts + e, redo);
        const __m128i c1 = EncodeFour<kUniform, kSquared>(dots1, row, scales + e + 4, inverses + e + 4,
                                                          counts + e + 4, redo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(cells + e), _mm_packus_epi32(c0, c1));
    }
    if (_mm256_movemask_pd(redo) == 0) return;
    for (int l = 0; l < CodePanel::kGroup; ++l)
        cells[l] = EncodeCorrelation(scales[l], row.scaleValue,
                                        LaneDot(sums[2 * (l / 8)], sums[2 * (l / 8) + 1], l % 8), counts[l],
                                        row.countValue, kSquared);
}

static inline CLUSTERING_AVX2 __attribute__((always_inline)) __m256i Broadcast32(const std::int16_t* codes) {
    std::int32_t pair;
    std::memcpy(&pair, codes, sizeof pair);
    return _mm256_set1_epi32(pair);
}

// The term of two pairs of dimensions (a with the lanes at v, b with those four vectors on) into the sum
// that wraps and its high half into the other.
static inline CLUSTERING_AVX2 __attribute__((always_inline)) void AddTerm(__m256i& wrapped, __m256i& high, __m256i a,
                                                                          __m256i b, const __m256i* v) {
    const __m256i p =
        _mm256_add_epi32(_mm256_madd_epi16(a, _mm256_load_si256(v)), _mm256_madd_epi16(b, _mm256_load_si256(v + 4)));
    wrapped = _mm256_add_epi32(wrapped, p);
    high = _mm256_add_epi32(high, _mm256_srai_epi32(p, 16));
}

// The term of one step, two pairs of dimensions (a with the lanes at v, b with those four vectors on).
static inline CLUSTERING_AVX2 __attribute__((always_inline)) __m256i StepTerm(__m256i a, __m256i b,
                                                                              const __m256i* v) {
    return _mm256_add_epi32(_mm256_madd_epi16(a, _mm256_load_si256(v)),
                            _mm256_madd_epi16(b, _mm256_load_si256(v + 4)));
}

// One row against the 32 entries of a group: per step two pairs of dimensions, whose two products per lane
// and pair make a 32-bit term p of at most 4 * 20000^2 < 2^31; every p goes into a sum that wraps and its
// floor(p / 65536) into a second one. With K > 1 the terms of K steps (4 K dimensions from a multiple of
// 4 K) are added into one before its high half is taken, for a row and a group whose block sums fit: by
// Cauchy-Schwarz, a block's dot product is at most the square root of the product of the two rows' sums
// of squares over the block, so where the row's largest block sum of squares times the group's is below
// 2^62, every block's dot product lies within 2^31 and its 32-bit sum, wrapping or not on the way, is
// exact. The blocks then stand for their steps' terms in both sums; the steps after the last whole block
// go one by one. A function of its own, so that the constants of the cells' encoding take none of the
// registers the sums need.
template <int K>
static CLUSTERING_AVX2 __attribute__((noinline)) void
GroupBlockSums(const __m256i* group, const std::int16_t* x, std::size_t pairs, __m256i sums[8]) {
    __m256i w0 = _mm256_setzero_si256(), w1 = w0, w2 = w0, w3 = w0;
    __m256i h0 = w0, h1 = w0, h2 = w0, h3 = w0;
    std::size_t t = 0;
    for (; t + 2 * K <= pairs; t += 2 * K) {
        __m256i s0, s1, s2, s3;
        {
            const __m256i* v = group + 4 * t;
            const __m256i a = Broadcast32(x + 2 * t), b = Broadcast32(x + 2 * t + 2);
            s0 = StepTerm(a, b, v);
            s1 = StepTerm(a, b, v + 1);
            s2 = StepTerm(a, b, v + 2);
            s3 = StepTerm(a, b, v + 3);
        }
#pragma GCC unroll 8
        for (int u = 1; u < K; ++u) {
            // Each step's terms go into the block sums before the next step's products are formed:
            // computed ahead, they would take more registers than there are.
            asm("" : "+x"(s0), "+x"(s1), "+x"(s2), "+x"(s3));
            const std::size_t q = t + 2 * static_cast<std::size_t>(u);
            const __m256i* v = group + 4 * q;
            const __m256i a = Broadcast32(x + 2 * q), b = Broadcast32(x + 2 * q + 2);
            s0 = _mm256_add_epi32(s0, StepTerm(a, b, v));
            s1 = _mm256_add_epi32(s1, StepTerm(a, b, v + 1));
            s2 = _mm256_add_epi32(s2, StepTerm(a, b, v + 2));
            s3 = _mm256_add_epi32(s3, StepTerm(a, b, v + 3));
        }
        w0 = _mm256_add_epi32(w0, s0);
        h0 = _mm256_add_epi32(h0, _mm256_srai_epi32(s0, 16));
        w1 = _mm256_add_epi32(w1, s1);
        h1 = _mm256_add_epi32(h1, _mm256_srai_epi32(s1, 16));
        w2 = _mm256_add_epi32(w2, s2);
        h2 = _mm256_add_epi32(h2, _mm256_srai_epi32(s2, 16));
        w3 = _mm256_add_epi32(w3, s3);
        h3 = _mm256_add_epi32(h3, _mm256_srai_epi32(s3, 16));
    }
    for (; t < pairs; t += 2) {
        const __m256i* v = group + 4 * t;
        const __m256i a = Broadcast32(x + 2 * t), b = Broadcast32(x + 2 * t + 2);
        AddTerm(w0, h0, a, b, v);
        AddTerm(w1, h1, a, b, v + 1);
        AddTerm(w2, h2, a, b, v + 2);
        AddTerm(w3, h3, a, b, v + 3);
    }
    sums[0] = w0;
    sums[1] = h0;
    sums[2] = w1;
    sums[3] = h1;
    sums[4] = w2;
    sums[5] = h2;
    sums[6] = w3;
    sums[7] = h3;
}

// A row's sums with a group through the longest blocks their sums of squares allow (none without them).
// Both figures are whole numbers below 2^53, so the rounded product is below 2^62 only when the exact one is.
static inline CLUSTERING_AVX2 __attribute__((always_inline)) void
RowGroupSums(const __m256i* group, const double* groupSquares, const std::int16_t* x,
             const double* rowSquares, std::size_t pairs, __m256i sums[8]) {
    constexpr double kBlockBound = 0x1p62;
    static_assert(kSquaresBlocks[0] == 16 && kSquaresBlocks[1] == 8);
    if (rowSquares && rowSquares[0] * groupSquares[0] < kBlockBound)
        GroupBlockSums<4>(group, x, pairs, sums);
    else if (rowSquares && rowSquares[1] * groupSquares[1] < kBlockBound)
        GroupBlockSums<2>(group, x, pairs, sums);
    else
        GroupBlockSums<1>(group, x, pairs, sums);
}

template <bool kSquared>
static CLUSTERING_AVX2 void PanelCorrelationCellsLanes(const CodePanel& panel,
                                                       const std::int16_t* const* rows, int count,
                                                       const double* scales, const std::int32_t* counts,
                                                       const double* rowSquares, std::uint16_t* cells) {
    const std::size_t pairs = panel.Pairs();
    for (int g = 0; g * CodePanel::kGroup < panel.Count(); ++g) {
        const auto* group = reinterpret_cast<const __m256i*>(panel.Group(g));
        const double* laneScales = panel.Scales() + g * CodePanel::kGroup;
        const double* laneInverses = panel.Inverses() + g * CodePanel::kGroup;
        const std::int32_t* laneCounts = panel.Counts() + g * CodePanel::kGroup;
        const std::int32_t uniform = panel.UniformCount(g);
        for (int r = 0; r < count; ++r) {
            __m256i sums[8];
            RowGroupSums(group, panel.GroupSquares(g), rows[r], rowSquares ? rowSquares + 2 * r : nullptr,
                         pairs, sums);
            const double inverse = counts[r] >= 1 ? 1.0 / counts[r] : 0.0;
            const RowFigures row{_mm256_set1_pd(scales[r]),
                                 _mm256_set1_pd(inverse),
                                 _mm256_set1_pd(scales[r] * inverse),
                                 _mm_set1_epi32(counts[r]),
                                 scales[r],
                                 counts[r]};
            std::uint16_t* out = cells + static_cast<std::size_t>(r) * CodePanel::kEntries + g * CodePanel::kGroup;
            if (uniform >= 1 && counts[r] == uniform)
                EncodeGroup<true, kSquared>(sums, row, laneScales, laneInverses, laneCounts, out);
            else
                EncodeGroup<false, kSquared>(sums, row, laneScales, laneInverses, laneCounts, out);
        }
    }
}

bool PanelCorrelationsAvailable() {
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

void PanelCorrelationCells(const CodePanel& panel, const std::int16_t* const* rows, int count,
                           const double* scales, const std::int32_t* counts, const double* rowSquares,
                           bool squared, std::uint16_t* cells) {
    if (squared)
        PanelCorrelationCellsLanes<true>(panel, rows, count, scales, counts, rowSquares, cells);
    else
        PanelCorrelationCellsLanes<false>(panel, rows, count, scales, counts, rowSquares, cells);
}

#undef CLUSTERING_AVX2

#else

bool PanelCorrelationsAvailable() {
    return false;
}

void PanelCorrelationCells(const CodePanel&, const std::int16_t* const*, int, const double*,
                           const std::int32_t*, const double*, bool, std::uint16_t*) {}

#endif

// Without the rows' figures every row takes the step-by-step sums.
void PanelCorrelationCells(const CodePanel& panel, const std::int16_t* const* rows, int count, const double* scales,
                           const std::int32_t* counts, bool squared, std::uint16_t* cells) {
    PanelCorrelationCells(panel, rows, count, scales, counts, nullptr, squared, cells);
}

#if defined(__x86_64__)

// Eight by eight cells at a time: pairs of rows interleaved by cells, then by pairs, then by fours.
void TurnCells64(const std::uint16_t* from, std::uint16_t* to) {
    for (int r0 = 0; r0 < 64; r0 += 8)
        for (int c0 = 0; c0 < 64; c0 += 8) {
            __m128i r[8], t[8], u[8];
            for (int k = 0; k < 8; ++k)
                r[k] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 64 * (r0 + k) + c0));
            for (int k = 0; k < 8; k += 2) {
                t[k] = _mm_unpacklo_epi16(r[k], r[k + 1]);
                t[k + 1] = _mm_unpackhi_epi16(r[k], r[k + 1]);
            }
            for (int k = 0; k < 8; k += 4)
                for (int h = 0; h < 2; ++h) {
                    u[k + 2 * h] = _mm_unpacklo_epi32(t[k + h], t[k + h + 2]);
                    u[k + 2 * h + 1] = _mm_unpackhi_epi32(t[k + h], t[k + h + 2]);
                }
            for (int k = 0; k < 4; ++k) {
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 64 * (c0 + 2 * k) + r0),
                                 _mm_unpacklo_epi64(u[k], u[k + 4]));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(to + 64 * (c0 + 2 * k + 1) + r0),
                                 _mm_unpackhi_epi64(u[k], u[k + 4]));
            }
        }
}

#else

void TurnCells64(const std::uint16_t* from, std::uint16_t* to) {
    for (int r = 0; r < 64; ++r)
        for (int c = 0; c < 64; ++c)
            to[64 * c + r] = from[64 * r + c];
}

#endif

CLUSTERING_CLONES void MaskedSquaredDistance1x4(const double* a, const double* pa, const double* const b[4],
                                                const double* const pb[4], std::size_t stride, double sums[4],
                                                double counts[4]) {
    v4d s[4] = {}, c[4] = {};
    for (std::size_t k = 0; k < stride; k += 4) {
        const v4d x = LOAD_VECTOR(v4d, a + k), px = LOAD_VECTOR(v4d, pa + k);
        for (int r = 0; r < 4; ++r) {
            const v4d w = px * LOAD_VECTOR(v4d, pb[r] + k);
            const v4d d = x - LOAD_VECTOR(v4d, b[r] + k);
            s[r] += w * d * d;
            c[r] += w;
        }
    }
    for (int r = 0; r < 4; ++r) {
        sums[r] = SUM_LANES(s[r]);
        counts[r] = SUM_LANES(c[r]);
    }
}

CLUSTERING_CLONES std::uint16_t MaskedRowMinimum(const std::uint16_t* row, const std::uint16_t* mask,
                                                 std::size_t stride) {
    v16u m0, m1;
    for (int l = 0; l < 16; ++l)
        m0[l] = m1[l] = 0xFFFF;
    for (std::size_t k = 0; k < stride; k += 32) {
        const v16u a = LOAD_VECTOR(v16u, row + k) | LOAD_VECTOR(v16u, mask + k);
        const v16u b = LOAD_VECTOR(v16u, row + k + 16) | LOAD_VECTOR(v16u, mask + k + 16);
        m0 = a < m0 ? a : m0;
        m1 = b < m1 ? b : m1;
    }
    m0 = m1 < m0 ? m1 : m0;
    std::uint16_t best = 0xFFFF;
    for (int l = 0; l < 16; ++l)
        best = m0[l] < best ? m0[l] : best;
    return best;
}

CLUSTERING_CLONES std::size_t MaskedRowSmallest(const std::uint16_t* row, const std::uint16_t* mask,
                                                std::size_t stride, std::int32_t base, std::size_t capacity,
                                                std::int32_t* at, std::uint16_t* cell, std::size_t count,
                                                std::uint16_t& bar) {
    v16u limit;
    for (int l = 0; l < 16; ++l)
        limit[l] = bar;
    for (std::size_t k = 0; k < stride; k += 32) {
        const v16u a = LOAD_VECTOR(v16u, row + k) | LOAD_VECTOR(v16u, mask + k);
        const v16u b = LOAD_VECTOR(v16u, row + k + 16) | LOAD_VECTOR(v16u, mask + k + 16);
        const auto below = (a < limit) | (b < limit);
        std::uint64_t lanes[4];
        std::memcpy(lanes, &below, sizeof lanes);
        // Once the list is full, few cells undercut its bar.
        if ((lanes[0] | lanes[1] | lanes[2] | lanes[3]) == 0) continue;
        for (std::size_t l = 0; l < 32; ++l)
            count = OfferSmallest(static_cast<std::uint16_t>(row[k + l] | mask[k + l]),
                                  base + static_cast<std::int32_t>(k + l), capacity, at, cell, count, bar);
        for (int l = 0; l < 16; ++l)
            limit[l] = bar;
    }
    return count;
}

CLUSTERING_CLONES std::size_t MaskedRowFind(const std::uint16_t* row, const std::uint16_t* mask,
                                            std::size_t stride, std::uint16_t value, std::size_t from) {
    std::size_t k = from;
    for (; k < stride && k % 16 != 0; ++k)
        if ((row[k] | mask[k]) == value) return k;
    v16u target;
    for (int l = 0; l < 16; ++l)
        target[l] = value;
    for (; k < stride; k += 16) {
        const v16u hit = (LOAD_VECTOR(v16u, row + k) | LOAD_VECTOR(v16u, mask + k)) == target;
        std::uint64_t lanes[4];
        std::memcpy(lanes, &hit, sizeof lanes);
        if ((lanes[0] | lanes[1] | lanes[2] | lanes[3]) == 0) continue;
        for (std::size_t l = 0; l < 16; ++l)
            if ((row[k + l] | mask[k + l]) == value) return k + l;
    }
    return stride;
}

CLUSTERING_CLONES std::size_t FirstAtMost(const double* values, std::size_t from, std::size_t end,
                                          double bar) {
    std::size_t k = from;
    v4d limit;
    for (int l = 0; l < 4; ++l)
        limit[l] = bar;
    // Sixteen values a time, which are rarely a hit.
    for (; k + 16 <= end; k += 16) {
        const auto hit =
            (LOAD_VECTOR(v4d, values + k) <= limit) | (LOAD_VECTOR(v4d, values + k + 4) <= limit) |
            (LOAD_VECTOR(v4d, values + k + 8) <= limit) | (LOAD_VECTOR(v4d, values + k + 12) <= limit);
        std::uint64_t lanes[4];
        std::memcpy(lanes, &hit, sizeof lanes);
        if ((lanes[0] | lanes[1] | lanes[2] | lanes[3]) != 0) break;
    }
    for (; k < end; ++k)
        if (values[k] <= bar) return k;
    return end;
}

// A column's best falls rarely once some rows are in (a record low of its cells), so the vector pass
// only finds the lanes where it does and sets them one by one.
CLUSTERING_CLONES std::uint16_t TriangleRowNearest(const std::uint16_t* row, std::size_t count, std::int32_t a,
                                                   std::uint16_t* best, std::int32_t* who, std::size_t& first) {
    constexpr std::uint16_t kUnknownCell = SimilarityMatrix::kUnknown;
    const auto known = [](std::uint16_t c) { return c >= kUnknownCell ? std::uint16_t(0xFFFF) : c; };
    v16u least, unknown, none;
    for (int l = 0; l < 16; ++l) {
        least[l] = none[l] = 0xFFFF;
        unknown[l] = kUnknownCell;
    }
    std::size_t b = 0;
    for (; b + 16 <= count; b += 16) {
        v16u c = LOAD_VECTOR(v16u, row + b);
        c = c >= unknown ? none : c;
        least = c < least ? c : least;
        const v16u was = LOAD_VECTOR(v16u, best + b);
        const v16u lower = c < was;
        std::uint64_t lanes[4];
        std::memcpy(lanes, &lower, sizeof lanes);
        if ((lanes[0] | lanes[1] | lanes[2] | lanes[3]) == 0) continue;
        for (std::size_t l = 0; l < 16; ++l)
            if (c[l] < was[l]) {
                best[b + l] = c[l];
                who[b + l] = a;
            }
    }
    std::uint16_t smallest = 0xFFFF;
    for (int l = 0; l < 16; ++l)
        smallest = least[l] < smallest ? least[l] : smallest;
    for (; b < count; ++b) {
        const std::uint16_t c = known(row[b]);
        smallest = c < smallest ? c : smallest;
        if (c < best[b]) {
            best[b] = c;
            who[b] = a;
        }
    }
    first = count;
    if (smallest == 0xFFFF) return smallest;
    v16u target;
    for (int l = 0; l < 16; ++l)
        target[l] = smallest;
    std::size_t k = 0;
    for (; k + 16 <= count; k += 16) {
        const v16u hit = LOAD_VECTOR(v16u, row + k) == target;
        std::uint64_t lanes[4];
        std::memcpy(lanes, &hit, sizeof lanes);
        if ((lanes[0] | lanes[1] | lanes[2] | lanes[3]) != 0) break;
    }
    while (row[k] != smallest)
        ++k;
    first = k;
    return smallest;
}

CLUSTERING_CLONES std::uint16_t RowIntoColumnLeast(const std::uint16_t* row, std::size_t count,
                                                   std::uint16_t* least) {
    constexpr std::uint16_t kUnknownCell = SimilarityMatrix::kUnknown;
    v16u smallest, unknown, none;
    for (int l = 0; l < 16; ++l) {
        smallest[l] = none[l] = 0xFFFF;
        unknown[l] = kUnknownCell;
    }
    std::size_t b = 0;
    for (; b + 16 <= count; b += 16) {
        v16u c = LOAD_VECTOR(v16u, row + b);
        c = c >= unknown ? none : c;
        smallest = c < smallest ? c : smallest;
        v16u was = LOAD_VECTOR(v16u, least + b);
        was = c < was ? c : was;
        std::memcpy(least + b, &was, sizeof was);
    }
    std::uint16_t result = 0xFFFF;
    for (int l = 0; l < 16; ++l)
        result = smallest[l] < result ? smallest[l] : result;
    for (; b < count; ++b) {
        const std::uint16_t c = row[b] >= kUnknownCell ? std::uint16_t(0xFFFF) : row[b];
        result = c < result ? c : result;
        least[b] = c < least[b] ? c : least[b];
    }
    return result;
}

} // namespace clustering

#undef LOAD_VECTOR
#undef SUM_LANES
