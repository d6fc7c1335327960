// The vector kernels of the classifiers.
//
// Every kernel forms its sums of float inputs in double and adds in a fixed order whatever the build, so
// that a score is the same number on every road: the lane sums of the support vector machines, and the
// element-by-element sums of the k-nearest neighbours, whose ties are decided on the float distances and
// whose distances have always been added in element order. No kernel fuses a multiplication with the
// addition that follows: the file is built without contraction, so the AVX-512, AVX2 and base versions
// give the same bits.
// Infinity and NaN pass through the sums as the arithmetic gives them. The machines' masked distance
// multiplies by its mask, as it always has (the training values it meets are finite); the neighbours'
// kernel leaves an element that does not count out, so an infinite value there cannot turn a sum into NaN.
#include "analysis/classification/score_kernels.h"

// The vector helpers are internal and inlined; no vector crosses a call boundary.
#pragma GCC diagnostic ignored "-Wpsabi"

#include <cstring>

#include "foundation/sanitizers.h"

namespace classification {

namespace {

typedef float v4f __attribute__((vector_size(16)));
typedef double v4d __attribute__((vector_size(32)));
typedef float v8f __attribute__((vector_size(32)));
typedef double v8d __attribute__((vector_size(64)));
typedef std::int64_t v8l __attribute__((vector_size(64)));

} // namespace

// Statement expressions, not functions: clang checks the calling convention of a 256-bit vector argument
// before it inlines, and refuses one in the base version built without AVX.
#define WIDEN(p)                                                                                             \
    ({                                                                                                       \
        v4f narrow_;                                                                                         \
        std::memcpy(&narrow_, (p), sizeof narrow_);                                                          \
        __builtin_convertvector(narrow_, v4d);                                                               \
    })
#define WIDEN8(p)                                                                                            \
    ({                                                                                                       \
        v8f narrow_;                                                                                         \
        std::memcpy(&narrow_, (p), sizeof narrow_);                                                          \
        __builtin_convertvector(narrow_, v8d);                                                               \
    })
#define LANES(a, b, c, d)                                                                                    \
    ({                                                                                                       \
        const v4d lanes_ = ((a) + (b)) + ((c) + (d));                                                        \
        (lanes_[0] + lanes_[1]) + (lanes_[2] + lanes_[3]);                                                   \
    })

#if defined(TARVEX_THREAD_SANITIZER)
// A clone's resolver would run before ThreadSanitizer's runtime exists: one version in that build.
#define SCORE_CLONES
#else
#define SCORE_CLONES __attribute__((target_clones("avx512f", "avx2", "default")))
#endif

SCORE_CLONES double Dot(const float* a, const float* b, std::size_t n) {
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

SCORE_CLONES double SquaredDistance(const float* a, const float* b, std::size_t n) {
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

SCORE_CLONES double MaskedSquaredDistance(const float* x, const float* mask, const float* t, std::size_t n) {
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

namespace {

// Four rows at a time, so that the four chains of additions need not wait for each other and each
// element of the queries is read once for all four.
template <bool kCounted>
__attribute__((always_inline)) inline void OrderedFourRows(const float* q, const std::int64_t* counted,
                                                           std::size_t n, const float* t0, const float* t1,
                                                           const float* t2, const float* t3, float* out) {
    v8d a0 = {0, 0, 0, 0, 0, 0, 0, 0}, a1 = a0, a2 = a0, a3 = a0;
    for (std::size_t i = 0; i < n; ++i) {
        const v8d x = WIDEN8(q + kLanes * i);
        const v8d d0 = x - double(t0[i]), d1 = x - double(t1[i]), d2 = x - double(t2[i]),
                  d3 = x - double(t3[i]);
        v8d p0 = d0 * d0, p1 = d1 * d1, p2 = d2 * d2, p3 = d3 * d3;
        if constexpr (kCounted) {
            v8l m;
            std::memcpy(&m, counted + kLanes * i, sizeof m);
            p0 = (v8d)((v8l)p0 & m);
            p1 = (v8d)((v8l)p1 & m);
            p2 = (v8d)((v8l)p2 & m);
            p3 = (v8d)((v8l)p3 & m);
        }
        a0 += p0;
        a1 += p1;
        a2 += p2;
        a3 += p3;
    }
    for (std::size_t l = 0; l < kLanes; ++l) {
        out[l] = static_cast<float>(a0[l]);
        out[kLanes + l] = static_cast<float>(a1[l]);
        out[2 * kLanes + l] = static_cast<float>(a2[l]);
        out[3 * kLanes + l] = static_cast<float>(a3[l]);
    }
}

template <bool kCounted>
__attribute__((always_inline)) inline void OrderedRows(const float* q, const std::int64_t* counted,
                                                       std::size_t n, const float* t, std::size_t stride,
                                                       std::size_t rows, float* out) {
    std::size_t r = 0;
    for (; r + 4 <= rows; r += 4)
        OrderedFourRows<kCounted>(q, counted, n, t + r * stride, t + (r + 1) * stride, t + (r + 2) * stride,
                                  t + (r + 3) * stride, out + r * kLanes);
    if (r == rows) return;
    // The last rows with the first of them standing in for the missing ones; their sums are dropped.
    float rest[4 * kLanes];
    const float* last[4];
    for (std::size_t k = 0; k < 4; ++k)
        last[k] = t + (r + k < rows ? r + k : r) * stride;
    OrderedFourRows<kCounted>(q, counted, n, last[0], last[1], last[2], last[3], rest);
    std::memcpy(out + r * kLanes, rest, (rows - r) * kLanes * sizeof(float));
}

} // namespace

SCORE_CLONES void OrderedSquaredDistances(const float* q, const std::int64_t* counted, std::size_t n,
                                          const float* t, std::size_t stride, std::size_t rows, float* out) {
    if (counted)
        OrderedRows<true>(q, counted, n, t, stride, rows, out);
    else
        OrderedRows<false>(q, counted, n, t, stride, rows, out);
}

} // namespace classification

#undef WIDEN
#undef WIDEN8
#undef LANES
