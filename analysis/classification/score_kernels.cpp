// The vector kernels of the classifiers.
//
// Every kernel forms its sums of float inputs in double and adds in a fixed order whatever the build, so
// that a score is the same number on every road: the lane sums of the support vector machines, and the
// element-by-element sums of the k-nearest neighbours, whose ties are decided on the float distances and
// whose distances have always been added in element order. No kernel fuses a multiplication with the
// addition that follows: the file is built without contraction, so the AVX-512, AVX2 and base versions
// give the same bits; the version is chosen once, from what the processor has.
//
// The neighbours' distances go through the elements in chunks that stay in the first-level cache: the
// chunk of a block's queries and of up to 32 training rows is turned into double once, and the running
// sums of every pair wait in memory between the chunks, which leaves each pair's order of additions as it
// was. Four rows at a time share each element of the queries, so that four chains of additions run side
// by side.
//
// Infinity and NaN pass through the sums as the arithmetic gives them. The machines' masked distance
// multiplies by its mask, as it always has (the training values it meets are finite); the neighbours'
// kernel leaves an element that does not count out, so an infinite value there cannot turn a sum into NaN.
#include "analysis/classification/score_kernels.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// GCC takes the undefined upper halves inside its own conversion intrinsics for uninitialised values.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace classification {

namespace {

// Elements of a chunk, and training rows converted at a time, of the neighbours' kernel.
constexpr std::size_t kChunk = 128;
// Together with kChunk this sets the size of the stack buffers in the vector kernels: 32 rows of
// 128 doubles take 32 KiB, and 128 elements of eight queries take 8 KiB more. Neither constant
// affects a result, because sums are carried across chunks and each row has its own.
constexpr std::size_t kRowGroup = 32;

// The sixteen lane sums added as four vectors of four always have been: lanes k, k + 4, k + 8 and k + 12
// pairwise, then the four results pairwise.
inline double Lanes(const double* s) {
    // Floating-point addition is not associative, so this grouping is part of the result. Lane 0
    // of l is (s[0] + s[4]) + (s[8] + s[12]); any other pairing could change the last bits of a
    // score.
    double l[4];
    for (int k = 0; k < 4; ++k)
        l[k] = (s[k] + s[4 + k]) + (s[8 + k] + s[12 + k]);
    return (l[0] + l[1]) + (l[2] + l[3]);
}

// The elements after the last whole sixteen go to lane 0.
inline double DotTail(double* s, const float* a, const float* b, std::size_t n) {
    // Here n is below sixteen, and s already holds the lane sums of the whole blocks. The product
    // of two floats needs at most 48 significant bits and so is exact in double; only the addition
    // rounds.
    for (std::size_t i = 0; i < n; ++i)
        s[0] += double(a[i]) * b[i];
    return Lanes(s);
}

// Tail of the squared distance, shared by the base, AVX2 and AVX-512 versions so that the leftover
// elements are rounded the same way in each. The float operands are widened before the
// subtraction, not after it.
inline double SquaredTail(double* s, const float* a, const float* b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const double d = double(a[i]) - b[i];
        s[0] += d * d;
    }
    return Lanes(s);
}

// Tail of the masked distance. The square is formed first and then multiplied by the mask, the
// same grouping as in the vector loops. With a mask of 0 an infinite difference still gives NaN,
// since 0 times infinity is NaN.
inline double MaskedTail(double* s, const float* x, const float* mask, const float* t, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        const double d = double(x[i]) - t[i];
        s[0] += mask[i] * (d * d);
    }
    return Lanes(s);
}

// ---- Base versions

double DotBase(const float* a, const float* b, std::size_t n) {
    // Sixteen independent sums stand in for the vector registers of the other versions. With n =
    // 20, elements 0 to 15 go to lanes 0 to 15, and elements 16 to 19 all go to lane 0 through the
    // tail, not to lanes 0 to 3.
    double s[16] = {};
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        for (std::size_t k = 0; k < 16; ++k)
            s[k] += double(a[i + k]) * b[i + k];
    return DotTail(s, a + i, b + i, n - i);
}

// Same lane scheme as DotBase, applied to squared differences. The result is the squared distance;
// no root is taken.
double SquaredBase(const float* a, const float* b, std::size_t n) {
    double s[16] = {};
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        for (std::size_t k = 0; k < 16; ++k) {
            const double d = double(a[i + k]) - b[i + k];
            s[k] += d * d;
        }
    return SquaredTail(s, a + i, b + i, n - i);
}

// The squared distance with each element weighted by its mask. The mask enters as a factor, so a
// value such as 0.5 would halve the element's share, unlike the bit masks of the ordered kernels.
double MaskedBase(const float* x, const float* mask, const float* t, std::size_t n) {
    double s[16] = {};
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16)
        for (std::size_t k = 0; k < 16; ++k) {
            const double d = double(x[i + k]) - t[i + k];
            s[k] += mask[i + k] * (d * d);
        }
    return MaskedTail(s, x + i, mask + i, t + i, n - i);
}

// Distances of eight queries to each of the rows. Query l has its element i at q[kLanes * i + l],
// row r starts at t + r * stride, and their distance goes to out[r * kLanes + l]. With no elements
// the distances are 0; with no rows nothing is written.
void OrderedBase(const float* q, const std::int64_t* counted, std::size_t n, const float* t,
                 std::size_t stride, std::size_t rows, float* out) {
    for (std::size_t r = 0; r < rows; ++r) {
        const float* tr = t + r * stride;
        for (std::size_t l = 0; l < kLanes; ++l) {
            double a = 0.0;
            for (std::size_t i = 0; i < n; ++i) {
                // Any nonzero entry counts here, but the vector versions AND the entry with the
                // bits of the square, so entries must be 0 or have all 64 bits set for the
                // versions to agree. Skipping equals their adding of +0.0, because a sum of
                // squares that starts at +0.0 is not changed by it.
                if (counted && counted[kLanes * i + l] == 0) continue;
                const double d = double(q[kLanes * i + l]) - double(tr[i]);
                a += d * d;
            }
            // The sum is narrowed once, after the last element; rounding to float any earlier
            // would change which distances tie.
            out[r * kLanes + l] = static_cast<float>(a);
        }
    }
}

// Unpacks n groups of eight measurements, pairs[f] pointing to the eight of feature f, and keeps
// them side by side in out. An absent measurement becomes 0.
void PresentSideBySideBase(const KElement* const* pairs, std::size_t n, float* out, std::uint32_t* present) {
    for (std::size_t f = 0; f < n; ++f)
        for (std::size_t l = 0; l < kLanes; ++l) {
            const KElement& v = pairs[f][l];
            const bool p = v.IsPresent();
            out[f * kLanes + l] = p ? v.value : 0.0f;
            // The counts are added to what present already holds, so the caller sets the starting
            // values and may count over several calls.
            present[l] += p;
        }
}

// As PresentSideBySideBase, but each of the eight lanes gets a contiguous row of its own, stride
// floats apart, so stride must be at least n to keep the rows from overlapping. If counted is
// given, it receives a parallel 1 or 0 for each element.
void PresentTransposedBase(const KElement* const* pairs, std::size_t n, float* out, float* counted,
                           std::size_t stride, std::uint32_t* present) {
    for (std::size_t f = 0; f < n; ++f)
        for (std::size_t l = 0; l < kLanes; ++l) {
            const KElement& v = pairs[f][l];
            const bool p = v.IsPresent();
            out[l * stride + f] = p ? v.value : 0.0f;
            if (counted) counted[l * stride + f] = p ? 1.0f : 0.0f;
            present[l] += p;
        }
}

// Adds factor times x to the sums, element by element. No sum depends on another, so the vector
// versions may take any number at a time and leave the remainder to this loop without changing a
// bit.
void AddScaledBase(double* sums, double factor, const float* x, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        sums[i] += factor * double(x[i]);
}

// Starting states of the four chains, shared by RowHash and HashSideBySideAvx512. Both must use
// the same values, or a row would hash differently depending on the processor.
constexpr std::uint64_t kHashStart[4] = {1469598103934665603ull, 1ull, 2ull, 3ull};
// The multiplier is odd, so multiplying by it modulo 2^64 can be undone. Two chains that have come
// to differ therefore stay different as long as they take in equal elements.
constexpr std::uint64_t kHashPrime = 1099511628211ull;

// Joins the four chains into one hash, modulo 2^64. The weights 29791, 961, 31 and 1 make it
// matter which chain holds which state, and adding n lets the row length take part.
inline std::uint64_t HashEnd(std::uint64_t h0, std::uint64_t h1, std::uint64_t h2, std::uint64_t h3,
                             std::size_t n) {
    return ((h0 * 31 + h1) * 31 + h2) * 31 + h3 + n;
}

// Hashes eight rows stored side by side: row l consists of block[l], block[l + kLanes] and so on,
// which is why RowHash gets kLanes as its stride.
void HashSideBySideBase(const float* block, std::size_t n, std::uint64_t* hashes) {
    // Rows without elements may come without data: no pointer into it is formed.
    for (std::size_t l = 0; l < kLanes; ++l)
        hashes[l] = RowHash(n ? block + l : block, kLanes, n);
}

// Returns a bit mask with bit l set when rows[l] equals lane l of the block; if only rows 0 and 3
// match, the result is 9. A null row leaves its bit clear, while a non-null row with n = 0 counts
// as equal.
unsigned SameSideBySideBase(const float* block, std::size_t n, const float* const* rows) {
    unsigned same = 0;
    for (std::size_t l = 0; l < kLanes; ++l) {
        if (!rows[l]) continue;
        bool equal = true;
        // Bits are compared, not numbers: 0.0 and -0.0 differ, and a NaN equals one with the same
        // bits. This agrees with RowHash, so rows found the same here also have the same hash.
        for (std::size_t c = 0; equal && c < n; ++c)
            equal = std::memcmp(rows[l] + c, block + c * kLanes + l, sizeof(float)) == 0;
        if (equal) same |= 1u << l;
    }
    return same;
}

#if defined(__x86_64__)

// ---- The present values of eight measurements: the values where the error is not negative (nor NaN),
// 0 elsewhere, and the mask of the present ones.

#define TARVEX_PRESENT_AVX2(p, values, mask)                                                                 \
    do {                                                                                                     \
        const __m256 a_ = _mm256_loadu_ps(reinterpret_cast<const float*>(p));                                \
        const __m256 b_ = _mm256_loadu_ps(reinterpret_cast<const float*>(p) + 8);                            \
        const __m256 v_ = _mm256_castpd_ps(_mm256_permute4x64_pd(                                            \
            _mm256_castps_pd(_mm256_shuffle_ps(a_, b_, _MM_SHUFFLE(2, 0, 2, 0))), _MM_SHUFFLE(3, 1, 2, 0))); \
        const __m256 e_ = _mm256_castpd_ps(_mm256_permute4x64_pd(                                            \
            _mm256_castps_pd(_mm256_shuffle_ps(a_, b_, _MM_SHUFFLE(3, 1, 3, 1))), _MM_SHUFFLE(3, 1, 2, 0))); \
        (mask) = _mm256_cmp_ps(e_, _mm256_setzero_ps(), _CMP_GE_OQ);                                         \
        (values) = _mm256_and_ps(v_, (mask));                                                                \
    } while (0)

__attribute__((target("avx2"))) void PresentSideBySideAvx2(const KElement* const* pairs, std::size_t n,
                                                           float* out, std::uint32_t* present) {
    // Starts from the caller's eight counts so that this version accumulates just as the base
    // version does.
    __m256i count = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(present));
    for (std::size_t f = 0; f < n; ++f) {
        __m256 values, mask;
        // The macro reads eight KElements as sixteen floats, so a KElement must be exactly a value
        // followed by its error. The shuffle works within 128-bit halves and yields v0 v1 v4 v5 v2
        // v3 v6 v7; the 64-bit permute then restores the order v0 to v7. An absent value is ANDed
        // to +0.0.
        TARVEX_PRESENT_AVX2(pairs[f], values, mask);
        _mm256_storeu_ps(out + f * kLanes, values);
        // A present lane of the mask has all bits set, which is -1 as an integer, so subtracting
        // the mask adds one to the count.
        count = _mm256_sub_epi32(count, _mm256_castps_si256(mask));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(present), count);
}

// Rows become columns: r[k] holds element k of each of the eight rows.
#define TARVEX_TRANSPOSE8(r)                                                                                 \
    do {                                                                                                     \
        const __m256 t0_ = _mm256_unpacklo_ps(r[0], r[1]), t1_ = _mm256_unpackhi_ps(r[0], r[1]);             \
        const __m256 t2_ = _mm256_unpacklo_ps(r[2], r[3]), t3_ = _mm256_unpackhi_ps(r[2], r[3]);             \
        const __m256 t4_ = _mm256_unpacklo_ps(r[4], r[5]), t5_ = _mm256_unpackhi_ps(r[4], r[5]);             \
        const __m256 t6_ = _mm256_unpacklo_ps(r[6], r[7]), t7_ = _mm256_unpackhi_ps(r[6], r[7]);             \
        const __m256 s0_ = _mm256_shuffle_ps(t0_, t2_, _MM_SHUFFLE(1, 0, 1, 0));                             \
        const __m256 s1_ = _mm256_shuffle_ps(t0_, t2_, _MM_SHUFFLE(3, 2, 3, 2));                             \
        const __m256 s2_ = _mm256_shuffle_ps(t1_, t3_, _MM_SHUFFLE(1, 0, 1, 0));                             \
        const __m256 s3_ = _mm256_shuffle_ps(t1_, t3_, _MM_SHUFFLE(3, 2, 3, 2));                             \
        const __m256 s4_ = _mm256_shuffle_ps(t4_, t6_, _MM_SHUFFLE(1, 0, 1, 0));                             \
        const __m256 s5_ = _mm256_shuffle_ps(t4_, t6_, _MM_SHUFFLE(3, 2, 3, 2));                             \
        const __m256 s6_ = _mm256_shuffle_ps(t5_, t7_, _MM_SHUFFLE(1, 0, 1, 0));                             \
        const __m256 s7_ = _mm256_shuffle_ps(t5_, t7_, _MM_SHUFFLE(3, 2, 3, 2));                             \
        r[0] = _mm256_permute2f128_ps(s0_, s4_, 0x20);                                                       \
        r[1] = _mm256_permute2f128_ps(s1_, s5_, 0x20);                                                       \
        r[2] = _mm256_permute2f128_ps(s2_, s6_, 0x20);                                                       \
        r[3] = _mm256_permute2f128_ps(s3_, s7_, 0x20);                                                       \
        r[4] = _mm256_permute2f128_ps(s0_, s4_, 0x31);                                                       \
        r[5] = _mm256_permute2f128_ps(s1_, s5_, 0x31);                                                       \
        r[6] = _mm256_permute2f128_ps(s2_, s6_, 0x31);                                                       \
        r[7] = _mm256_permute2f128_ps(s3_, s7_, 0x31);                                                       \
    } while (0)

// Takes eight features at a time, turns each 8 by 8 square so that lanes become rows, and leaves
// the last features, fewer than eight, to the base version.
__attribute__((target("avx2"))) void PresentTransposedAvx2(const KElement* const* pairs, std::size_t n,
                                                           float* out, float* counted, std::size_t stride,
                                                           std::uint32_t* present) {
    __m256i count = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(present));
    const __m256 one = _mm256_set1_ps(1.0f);
    std::size_t f = 0;
    for (; f + 8 <= n; f += 8) {
        __m256 values[8], masks[8];
        for (std::size_t k = 0; k < 8; ++k) {
            TARVEX_PRESENT_AVX2(pairs[f + k], values[k], masks[k]);
            // The masks are counted before they are transposed, while each vector position still
            // stands for one lane, the same layout as present.
            count = _mm256_sub_epi32(count, _mm256_castps_si256(masks[k]));
        }
        // Before this, values[k] holds feature f + k of all eight lanes; after it, values[l] holds
        // features f to f + 7 of lane l, ready to be stored in one piece.
        TARVEX_TRANSPOSE8(values);
        for (std::size_t l = 0; l < kLanes; ++l)
            _mm256_storeu_ps(out + l * stride + f, values[l]);
        // The second transposition is spent only when the caller wants the mask. ANDing an
        // all-ones lane with the bits of 1.0f gives 1.0f, and a zero lane gives 0.0f, the numbers
        // the base version writes.
        if (counted) {
            TARVEX_TRANSPOSE8(masks);
            for (std::size_t l = 0; l < kLanes; ++l)
                _mm256_storeu_ps(counted + l * stride + f, _mm256_and_ps(masks[l], one));
        }
    }
    // The counts must be back in memory before the base version runs, because it increments
    // present in place; storing them afterwards would lose the tail's share.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(present), count);
    // The tail's pointers move on by f within each row, and the stride stays the same. A null
    // counted has to stay null, since the base version tests it to decide whether to write a mask.
    PresentTransposedBase(pairs + f, n - f, out + f, counted ? counted + f : nullptr, stride, present);
}

// The rows against the block eight elements at a time: the rows' eight elements transposed to the block's
// layout, their bits compared, the differences of each row gathered in its lane.
__attribute__((target("avx2"))) unsigned SameSideBySideAvx2(const float* block, std::size_t n,
                                                            const float* const* rows) {
    // A row without a candidate reads the block's first row in its place; its lane is not reported.
    const float* r[kLanes];
    unsigned compared = 0;
    for (std::size_t l = 0; l < kLanes; ++l) {
        compared |= rows[l] ? 1u << l : 0u;
        r[l] = rows[l] ? rows[l] : block;
    }
    if (!compared) return 0;
    std::size_t c = 0;
    // Collects every differing bit by OR: a lane is still zero at the end only if all its elements
    // so far were equal bit for bit. There is no early exit here, unlike in the base version, but
    // the result is the same.
    __m256i diff = _mm256_setzero_si256();
    for (; c + 8 <= n; c += 8) {
        __m256 t[8];
        for (std::size_t l = 0; l < kLanes; ++l)
            t[l] = _mm256_loadu_ps(r[l] + c);
        TARVEX_TRANSPOSE8(t);
        // After the transposition t[k] holds element c + k of all eight rows, which is exactly the
        // layout of the block's line c + k.
        for (std::size_t k = 0; k < 8; ++k)
            diff = _mm256_or_si256(diff, _mm256_xor_si256(_mm256_castps_si256(t[k]),
                                                          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(
                                                              block + (c + k) * kLanes))));
    }
    alignas(32) std::uint32_t lanes[kLanes];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), diff);
    unsigned same = 0;
    for (std::size_t l = 0; l < kLanes; ++l) {
        // Lanes with no row, or with a difference already found, are settled; only the rest need
        // their tail looked at.
        if (!(compared >> l & 1u) || lanes[l] != 0) continue;
        bool equal = true;
        // Elements beyond the last whole eight. With n = 20, c is 16 here and elements 16 to 19
        // are compared one at a time, again by their bits.
        for (std::size_t i = c; equal && i < n; ++i)
            equal = std::memcmp(r[l] + i, block + i * kLanes + l, sizeof(float)) == 0;
        if (equal) same |= 1u << l;
    }
    return same;
}

#undef TARVEX_TRANSPOSE8
#undef TARVEX_PRESENT_AVX2

// RowHash of eight rows side by side, each 64-bit lane one row's chain.
__attribute__((target("avx512f,avx512dq"))) void HashSideBySideAvx512(const float* block, std::size_t n,
                                                                      std::uint64_t* hashes) {
    // h[k] is chain k of all eight rows at once, where RowHash keeps h0 to h3 for a single row.
    __m512i h[4];
    for (std::size_t k = 0; k < 4; ++k)
        h[k] = _mm512_set1_epi64(static_cast<long long>(kHashStart[k]));
    const __m512i prime = _mm512_set1_epi64(static_cast<long long>(kHashPrime));
// The 32 bits of each float are zero-extended to 64, as RowHash does; a sign extension would give
// negative floats another hash.
#define TARVEX_BITS(c)                                                                                       \
    _mm512_cvtepu32_epi64(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(block + (c)*kLanes)))
    std::size_t c = 0;
    for (; c + 4 <= n; c += 4)
        for (std::size_t k = 0; k < 4; ++k)
            h[k] = _mm512_mullo_epi64(_mm512_xor_si512(h[k], TARVEX_BITS(c + k)), prime);
    // Elements left after the last whole four all go to chain 0, as in RowHash. Spreading them
    // over the chains would break the equality of the two.
    for (; c < n; ++c)
        h[0] = _mm512_mullo_epi64(_mm512_xor_si512(h[0], TARVEX_BITS(c)), prime);
#undef TARVEX_BITS
    alignas(64) std::uint64_t lanes[4][kLanes];
    for (std::size_t k = 0; k < 4; ++k)
        _mm512_store_si512(lanes[k], h[k]);
    // The chains are joined in scalar code through the same HashEnd, so the final step cannot
    // drift apart between the versions.
    for (std::size_t l = 0; l < kLanes; ++l)
        hashes[l] = HashEnd(lanes[0][l], lanes[1][l], lanes[2][l], lanes[3][l], n);
}

// ---- AVX2: the sixteen lanes in four vectors, the eight queries in two.

__attribute__((target("avx2"))) void AddScaledAvx2(double* sums, double factor, const float* x,
                                                   std::size_t n) {
    // Four sums at a time, with the product and the addition as separate operations, so every
    // element is rounded as in AddScaledBase, which finishes the last three or fewer.
    const __m256d f = _mm256_set1_pd(factor);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4)
        _mm256_storeu_pd(sums + i, _mm256_add_pd(_mm256_loadu_pd(sums + i),
                                                 _mm256_mul_pd(f, _mm256_cvtps_pd(_mm_loadu_ps(x + i)))));
    AddScaledBase(sums + i, factor, x + i, n - i);
}

__attribute__((target("avx2"))) double DotAvx2(const float* a, const float* b, std::size_t n) {
    // s0 holds lanes 0 to 3, s1 lanes 4 to 7, s2 lanes 8 to 11 and s3 lanes 12 to 15, the same
    // assignment of elements to lanes as in DotBase.
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        s0 = _mm256_add_pd(
            s0, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(a + i)), _mm256_cvtps_pd(_mm_loadu_ps(b + i))));
        s1 = _mm256_add_pd(s1, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(a + i + 4)),
                                             _mm256_cvtps_pd(_mm_loadu_ps(b + i + 4))));
        s2 = _mm256_add_pd(s2, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(a + i + 8)),
                                             _mm256_cvtps_pd(_mm_loadu_ps(b + i + 8))));
        s3 = _mm256_add_pd(s3, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(a + i + 12)),
                                             _mm256_cvtps_pd(_mm_loadu_ps(b + i + 12))));
    }
    // The vectors are laid out in lane order so that DotTail adds the remainder to lane 0 and
    // Lanes pairs the sums as in the base version. The aligned stores need the 32-byte alignment.
    alignas(32) double s[16];
    _mm256_store_pd(s, s0);
    _mm256_store_pd(s + 4, s1);
    _mm256_store_pd(s + 8, s2);
    _mm256_store_pd(s + 12, s3);
    return DotTail(s, a + i, b + i, n - i);
}

// Squares the four differences that start at element i. The difference is kept in a local so it is
// computed once; the argument i is expanded twice and must have no side effects.
#define TARVEX_SQUARED_AVX2(x, t, i)                                                                         \
    ({                                                                                                       \
        const __m256d d_ = _mm256_sub_pd(_mm256_cvtps_pd(_mm_loadu_ps((x) + (i))),                           \
                                         _mm256_cvtps_pd(_mm_loadu_ps((t) + (i))));                          \
        _mm256_mul_pd(d_, d_);                                                                               \
    })

// The lane layout of DotAvx2 with squared differences as the terms; each square is rounded before
// it is added, as in SquaredBase.
__attribute__((target("avx2"))) double SquaredAvx2(const float* a, const float* b, std::size_t n) {
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        s0 = _mm256_add_pd(s0, TARVEX_SQUARED_AVX2(a, b, i));
        s1 = _mm256_add_pd(s1, TARVEX_SQUARED_AVX2(a, b, i + 4));
        s2 = _mm256_add_pd(s2, TARVEX_SQUARED_AVX2(a, b, i + 8));
        s3 = _mm256_add_pd(s3, TARVEX_SQUARED_AVX2(a, b, i + 12));
    }
    alignas(32) double s[16];
    _mm256_store_pd(s, s0);
    _mm256_store_pd(s + 4, s1);
    _mm256_store_pd(s + 8, s2);
    _mm256_store_pd(s + 12, s3);
    return SquaredTail(s, a + i, b + i, n - i);
}

// The mask is widened to double and multiplied by the finished square, matching the grouping in
// MaskedBase, so the roundings fall in the same places.
__attribute__((target("avx2"))) double MaskedAvx2(const float* x, const float* mask, const float* t,
                                                  std::size_t n) {
    __m256d s0 = _mm256_setzero_pd(), s1 = s0, s2 = s0, s3 = s0;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        s0 = _mm256_add_pd(
            s0, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(mask + i)), TARVEX_SQUARED_AVX2(x, t, i)));
        s1 = _mm256_add_pd(
            s1, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(mask + i + 4)), TARVEX_SQUARED_AVX2(x, t, i + 4)));
        s2 = _mm256_add_pd(
            s2, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(mask + i + 8)), TARVEX_SQUARED_AVX2(x, t, i + 8)));
        s3 = _mm256_add_pd(s3, _mm256_mul_pd(_mm256_cvtps_pd(_mm_loadu_ps(mask + i + 12)),
                                             TARVEX_SQUARED_AVX2(x, t, i + 12)));
    }
    alignas(32) double s[16];
    _mm256_store_pd(s, s0);
    _mm256_store_pd(s + 4, s1);
    _mm256_store_pd(s + 8, s2);
    _mm256_store_pd(s + 12, s3);
    return MaskedTail(s, x + i, mask + i, t + i, n - i);
}

// R rows of the chunk (converted, kChunk apart in td) against the chunk's queries x, the running sums of
// the rows in acc (two vectors a row).
template <bool kCounted, int R>
__attribute__((target("avx2"), always_inline)) inline void
OrderedRowsAvx2(const double* x, const std::int64_t* m, std::size_t len, const double* td, __m256d* acc) {
    // The running sums are copied into locals for the length of the chunk: lo holds queries 0 to 3
    // and hi queries 4 to 7 of each row.
    __m256d lo[R], hi[R];
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
        lo[r] = acc[2 * r];
        hi[r] = acc[2 * r + 1];
    }
    for (std::size_t i = 0; i < len; ++i) {
        // The aligned loads rely on x being the 32-byte aligned buffer of OrderedAvx2, not the
        // caller's own array.
        const __m256d x0 = _mm256_load_pd(x + kLanes * i), x1 = _mm256_load_pd(x + kLanes * i + 4);
        __m256d m0 = _mm256_setzero_pd(), m1 = m0;
        if constexpr (kCounted) {
            m0 = _mm256_castsi256_pd(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + kLanes * i)));
            m1 =
                _mm256_castsi256_pd(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(m + kLanes * i + 4)));
        }
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) {
            // One training element is spread over the four lanes and subtracted from all eight
            // queries. Rows do not mix: each adds only to its own lo and hi, in element order.
            const __m256d tr = _mm256_broadcast_sd(td + r * kChunk + i);
            const __m256d d0 = _mm256_sub_pd(x0, tr), d1 = _mm256_sub_pd(x1, tr);
            __m256d p0 = _mm256_mul_pd(d0, d0), p1 = _mm256_mul_pd(d1, d1);
            if constexpr (kCounted) {
                // The AND clears the whole square where the element does not count, even if it is
                // infinite or NaN, leaving +0.0 to be added. A multiplication by 0 would have kept
                // the NaN.
                p0 = _mm256_and_pd(p0, m0);
                p1 = _mm256_and_pd(p1, m1);
            }
            lo[r] = _mm256_add_pd(lo[r], p0);
            hi[r] = _mm256_add_pd(hi[r], p1);
        }
    }
#pragma GCC unroll 4
    // The sums go back to acc so that the next chunk of the same rows continues where this one
    // stopped.
    for (int r = 0; r < R; ++r) {
        acc[2 * r] = lo[r];
        acc[2 * r + 1] = hi[r];
    }
}

// Vector form of OrderedBase. With rows = 70 the groups have 32, 32 and 6 rows; with n = 300 the
// chunks have 128, 128 and 44 elements. The template argument settles once whether masks are read,
// keeping that test out of the inner loop.
template <bool kCounted>
__attribute__((target("avx2"))) void OrderedAvx2(const float* q, const std::int64_t* counted, std::size_t n,
                                                 const float* t, std::size_t stride, std::size_t rows,
                                                 float* out) {
    alignas(32) double x[kChunk * kLanes];
    alignas(32) double td[kRowGroup * kChunk];
    __m256d acc[2 * kRowGroup];
    for (std::size_t g = 0; g < rows; g += kRowGroup) {
        const std::size_t R = std::min(kRowGroup, rows - g);
        // Sums are cleared once for each group of rows and not for each chunk; clearing them
        // inside the chunk loop would keep only the last chunk's share.
        for (std::size_t r = 0; r < 2 * R; ++r)
            acc[r] = _mm256_setzero_pd();
        for (std::size_t c = 0; c < n; c += kChunk) {
            const std::size_t len = std::min(kChunk, n - c);
            // The queries of the chunk are widened again for every group of rows, since x holds a
            // single chunk at a time.
            for (std::size_t i = 0; i < len; ++i) {
                const float* qi = q + kLanes * (c + i);
                _mm256_store_pd(x + kLanes * i, _mm256_cvtps_pd(_mm_loadu_ps(qi)));
                _mm256_store_pd(x + kLanes * i + 4, _mm256_cvtps_pd(_mm_loadu_ps(qi + 4)));
            }
            for (std::size_t r = 0; r < R; ++r) {
                const float* tr = t + (g + r) * stride + c;
                double* to = td + r * kChunk;
                std::size_t i = 0;
                // Whole fours are converted as vectors and the rest singly, so no load reaches
                // past the n elements of a training row, which may be the last one in memory.
                for (; i + 4 <= len; i += 4)
                    _mm256_storeu_pd(to + i, _mm256_cvtps_pd(_mm_loadu_ps(tr + i)));
                for (; i < len; ++i)
                    to[i] = tr[i];
            }
            // The masks are read in place, moved on to the current chunk; without masks the
            // pointer is not used and counted may be null.
            const std::int64_t* m = kCounted ? counted + kLanes * c : nullptr;
            std::size_t r = 0;
            for (; r + 4 <= R; r += 4)
                OrderedRowsAvx2<kCounted, 4>(x, m, len, td + r * kChunk, acc + 2 * r);
            // At most three rows are left. The row count is a template argument, so each remainder
            // needs its own instantiation: a group of 6 rows is one call for four and one for two.
            switch (R - r) {
            case 3:
                OrderedRowsAvx2<kCounted, 3>(x, m, len, td + r * kChunk, acc + 2 * r);
                break;
            case 2:
                OrderedRowsAvx2<kCounted, 2>(x, m, len, td + r * kChunk, acc + 2 * r);
                break;
            case 1:
                OrderedRowsAvx2<kCounted, 1>(x, m, len, td + r * kChunk, acc + 2 * r);
                break;
            default:
                break;
            }
        }
        // Only after the last chunk are the sums rounded to float and written, eight for each row,
        // in the layout of OrderedBase.
        for (std::size_t r = 0; r < R; ++r) {
            float* o = out + (g + r) * kLanes;
            _mm_storeu_ps(o, _mm256_cvtpd_ps(acc[2 * r]));
            _mm_storeu_ps(o + 4, _mm256_cvtpd_ps(acc[2 * r + 1]));
        }
    }
}

#undef TARVEX_SQUARED_AVX2

// ---- AVX-512: the sixteen lanes in two vectors, the eight queries in one.

// Each product rounded, then its sum: the plain loop's two roundings, never a fused one.
__attribute__((target("avx512f"))) void AddScaledAvx512(double* sums, double factor, const float* x,
                                                        std::size_t n) {
    // Same steps as AddScaledAvx2 with eight sums at a time; at most seven elements remain for the
    // base loop.
    const __m512d f = _mm512_set1_pd(factor);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8)
        _mm512_storeu_pd(sums + i, _mm512_add_pd(_mm512_loadu_pd(sums + i),
                                                 _mm512_mul_pd(f, _mm512_cvtps_pd(_mm256_loadu_ps(x + i)))));
    AddScaledBase(sums + i, factor, x + i, n - i);
}

__attribute__((target("avx512f"))) double DotAvx512(const float* a, const float* b, std::size_t n) {
    // s0 holds lanes 0 to 7 and s1 lanes 8 to 15. Stored one after the other, they give DotTail
    // the same sixteen sums as the AVX2 and base versions.
    __m512d s0 = _mm512_setzero_pd(), s1 = s0;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        s0 = _mm512_add_pd(s0, _mm512_mul_pd(_mm512_cvtps_pd(_mm256_loadu_ps(a + i)),
                                             _mm512_cvtps_pd(_mm256_loadu_ps(b + i))));
        s1 = _mm512_add_pd(s1, _mm512_mul_pd(_mm512_cvtps_pd(_mm256_loadu_ps(a + i + 8)),
                                             _mm512_cvtps_pd(_mm256_loadu_ps(b + i + 8))));
    }
    alignas(64) double s[16];
    _mm512_store_pd(s, s0);
    _mm512_store_pd(s + 8, s1);
    return DotTail(s, a + i, b + i, n - i);
}

// The eight-element counterpart of TARVEX_SQUARED_AVX2, with the same demand that i has no side
// effects.
#define TARVEX_SQUARED_AVX512(x, t, i)                                                                       \
    ({                                                                                                       \
        const __m512d d_ = _mm512_sub_pd(_mm512_cvtps_pd(_mm256_loadu_ps((x) + (i))),                        \
                                         _mm512_cvtps_pd(_mm256_loadu_ps((t) + (i))));                       \
        _mm512_mul_pd(d_, d_);                                                                               \
    })

// Differs from SquaredAvx2 only in width: two vectors of eight carry the sixteen lanes, and the
// shared tail closes the sum.
__attribute__((target("avx512f"))) double SquaredAvx512(const float* a, const float* b, std::size_t n) {
    __m512d s0 = _mm512_setzero_pd(), s1 = s0;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        s0 = _mm512_add_pd(s0, TARVEX_SQUARED_AVX512(a, b, i));
        s1 = _mm512_add_pd(s1, TARVEX_SQUARED_AVX512(a, b, i + 8));
    }
    alignas(64) double s[16];
    _mm512_store_pd(s, s0);
    _mm512_store_pd(s + 8, s1);
    return SquaredTail(s, a + i, b + i, n - i);
}

// As MaskedAvx2, each square is complete before the mask multiplies it; the intrinsics keep
// product and addition apart.
__attribute__((target("avx512f"))) double MaskedAvx512(const float* x, const float* mask, const float* t,
                                                       std::size_t n) {
    __m512d s0 = _mm512_setzero_pd(), s1 = s0;
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        s0 = _mm512_add_pd(
            s0, _mm512_mul_pd(_mm512_cvtps_pd(_mm256_loadu_ps(mask + i)), TARVEX_SQUARED_AVX512(x, t, i)));
        s1 = _mm512_add_pd(s1, _mm512_mul_pd(_mm512_cvtps_pd(_mm256_loadu_ps(mask + i + 8)),
                                             TARVEX_SQUARED_AVX512(x, t, i + 8)));
    }
    alignas(64) double s[16];
    _mm512_store_pd(s, s0);
    _mm512_store_pd(s + 8, s1);
    return MaskedTail(s, x + i, mask + i, t + i, n - i);
}

#undef TARVEX_SQUARED_AVX512

// As OrderedRowsAvx2, but one vector holds all eight queries, so each row needs a single running
// sum in acc. The load from x requires 64-byte alignment.
template <bool kCounted, int R>
__attribute__((target("avx512f"), always_inline)) inline void
OrderedRowsAvx512(const double* x, const std::int64_t* m, std::size_t len, const double* td, __m512d* acc) {
    __m512d a[R];
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r)
        a[r] = acc[r];
    for (std::size_t i = 0; i < len; ++i) {
        const __m512d xi = _mm512_load_pd(x + kLanes * i);
        __m512i mi = _mm512_setzero_si512();
        if constexpr (kCounted) mi = _mm512_loadu_si512(m + kLanes * i);
#pragma GCC unroll 4
        for (int r = 0; r < R; ++r) {
            const __m512d d = _mm512_sub_pd(xi, _mm512_set1_pd(td[r * kChunk + i]));
            __m512d p = _mm512_mul_pd(d, d);
            // The AND is done on integers because the floating-point form for 512-bit vectors
            // belongs to AVX512DQ, while this function is compiled for AVX512F alone.
            if constexpr (kCounted) p = _mm512_castsi512_pd(_mm512_and_si512(_mm512_castpd_si512(p), mi));
            a[r] = _mm512_add_pd(a[r], p);
        }
    }
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r)
        acc[r] = a[r];
}

// The grouping and chunking of OrderedAvx2 with wider vectors. The order in which each pair's
// terms are added is the same, so the distances agree bit for bit.
template <bool kCounted>
__attribute__((target("avx512f"))) void OrderedAvx512(const float* q, const std::int64_t* counted,
                                                      std::size_t n, const float* t, std::size_t stride,
                                                      std::size_t rows, float* out) {
    alignas(64) double x[kChunk * kLanes];
    alignas(64) double td[kRowGroup * kChunk];
    // One vector for each row, so row r is at acc + r here, where OrderedAvx2 uses acc + 2 * r.
    __m512d acc[kRowGroup];
    for (std::size_t g = 0; g < rows; g += kRowGroup) {
        const std::size_t R = std::min(kRowGroup, rows - g);
        for (std::size_t r = 0; r < R; ++r)
            acc[r] = _mm512_setzero_pd();
        for (std::size_t c = 0; c < n; c += kChunk) {
            const std::size_t len = std::min(kChunk, n - c);
            for (std::size_t i = 0; i < len; ++i)
                _mm512_store_pd(x + kLanes * i, _mm512_cvtps_pd(_mm256_loadu_ps(q + kLanes * (c + i))));
            for (std::size_t r = 0; r < R; ++r) {
                const float* tr = t + (g + r) * stride + c;
                double* to = td + r * kChunk;
                std::size_t i = 0;
                for (; i + 8 <= len; i += 8)
                    _mm512_storeu_pd(to + i, _mm512_cvtps_pd(_mm256_loadu_ps(tr + i)));
                for (; i < len; ++i)
                    to[i] = tr[i];
            }
            const std::int64_t* m = kCounted ? counted + kLanes * c : nullptr;
            std::size_t r = 0;
            for (; r + 4 <= R; r += 4)
                OrderedRowsAvx512<kCounted, 4>(x, m, len, td + r * kChunk, acc + r);
            switch (R - r) {
            case 3:
                OrderedRowsAvx512<kCounted, 3>(x, m, len, td + r * kChunk, acc + r);
                break;
            case 2:
                OrderedRowsAvx512<kCounted, 2>(x, m, len, td + r * kChunk, acc + r);
                break;
            case 1:
                OrderedRowsAvx512<kCounted, 1>(x, m, len, td + r * kChunk, acc + r);
                break;
            default:
                break;
            }
        }
        // Each vector of eight double sums narrows to the eight floats of one row of out.
        for (std::size_t r = 0; r < R; ++r)
            _mm256_storeu_ps(out + (g + r) * kLanes, _mm512_cvtpd_ps(acc[r]));
    }
}

#endif

using OrderedKernel = void (*)(const float*, const std::int64_t*, std::size_t, const float*, std::size_t,
                               std::size_t, float*);

// One complete set of kernels for a processor level. The tables are filled by position, and dot
// and squared share a type, so swapping those two entries would compile without complaint.
struct Kernels {
    double (*dot)(const float*, const float*, std::size_t);
    double (*squared)(const float*, const float*, std::size_t);
    double (*masked)(const float*, const float*, const float*, std::size_t);
    // ordered is called when there are no masks and orderedCounted when there are. The base table
    // names OrderedBase for both, since it tests the pointer itself.
    OrderedKernel ordered, orderedCounted;
    void (*presentSideBySide)(const KElement* const*, std::size_t, float*, std::uint32_t*);
    void (*presentTransposed)(const KElement* const*, std::size_t, float*, float*, std::size_t,
                              std::uint32_t*);
    unsigned (*sameSideBySide)(const float*, std::size_t, const float* const*);
    void (*addScaled)(double*, double, const float*, std::size_t);
};

const Kernels kBaseKernels{DotBase,
                           SquaredBase,
                           MaskedBase,
                           OrderedBase,
                           OrderedBase,
                           PresentSideBySideBase,
                           PresentTransposedBase,
                           SameSideBySideBase,
                           AddScaledBase};
#if defined(__x86_64__)
// The kernels that move and compare data only: the AVX2 versions serve the AVX-512 level as well.
const Kernels kAvx2Kernels{DotAvx2,
                           SquaredAvx2,
                           MaskedAvx2,
                           OrderedAvx2<false>,
                           OrderedAvx2<true>,
                           PresentSideBySideAvx2,
                           PresentTransposedAvx2,
                           SameSideBySideAvx2,
                           AddScaledAvx2};
// The AVX2 entries can stand here because processors with AVX-512F also have AVX2. HashSideBySide
// recognises the AVX-512 level by this table's address.
const Kernels kAvx512Kernels{
    DotAvx512,           SquaredAvx512,         MaskedAvx512,          OrderedAvx512<false>,
    OrderedAvx512<true>, PresentSideBySideAvx2, PresentTransposedAvx2, SameSideBySideAvx2,
    AddScaledAvx512};
#endif

// Maps a level to its table without checking that the processor can run it; the callers see to
// that. On platforms other than x86-64 every level gives the base table.
const Kernels& KernelsOf(KernelLevel level) {
#if defined(__x86_64__)
    if (level == KernelLevel::kAvx512) return kAvx512Kernels;
    if (level == KernelLevel::kAvx2) return kAvx2Kernels;
#endif
    (void)level;
    return kBaseKernels;
}

// The table in use, null until a kernel is first called or a level is set.
std::atomic<const Kernels*> gKernels{nullptr};

// Picks the best table on first use. Threads that get here together may each do the lookup, but
// they arrive at the same pointer. Relaxed ordering is enough because the tables are constant and
// nothing else has to be published with the pointer.
const Kernels& Current() {
    const Kernels* k = gKernels.load(std::memory_order_relaxed);
    if (!k) {
        k = &KernelsOf(BestKernelLevel());
        gKernels.store(k, std::memory_order_relaxed);
    }
    return *k;
}

} // namespace

KernelLevel BestKernelLevel() {
#if defined(__x86_64__)
    // The processor is asked once, at the first call, and the widest supported level wins.
    static const KernelLevel best = __builtin_cpu_supports("avx512f") ? KernelLevel::kAvx512
                                    : __builtin_cpu_supports("avx2")  ? KernelLevel::kAvx2
                                                                      : KernelLevel::kBase;
    return best;
#else
    return KernelLevel::kBase;
#endif
}

// Sets the level for later kernel calls in the whole process. The comparison relies on the
// enumerators growing from base through AVX2 to AVX-512. On a processor with only AVX2, kAvx512
// returns false and leaves the current choice as it was, while kBase is accepted.
bool UseKernelLevel(KernelLevel level) {
    if (static_cast<int>(level) > static_cast<int>(BestKernelLevel())) return false;
    gKernels.store(&KernelsOf(level), std::memory_order_relaxed);
    return true;
}

// With n = 0 the sixteen sums stay zero and the result is 0.
double Dot(const float* a, const float* b, std::size_t n) {
    return Current().dot(a, b, n);
}

double SquaredDistance(const float* a, const float* b, std::size_t n) {
    return Current().squared(a, b, n);
}

double MaskedSquaredDistance(const float* x, const float* mask, const float* t, std::size_t n) {
    return Current().masked(x, mask, t, n);
}

void OrderedSquaredDistances(const float* q, const std::int64_t* counted, std::size_t n, const float* t,
                             std::size_t stride, std::size_t rows, float* out) {
    // The null test on counted picks the kernel once for the whole block of rows, so the masked
    // vector version can read counted without testing it.
    const Kernels& k = Current();
    (counted ? k.orderedCounted : k.ordered)(q, counted, n, t, stride, rows, out);
}

// Hash of n floats that lie stride apart, so it serves both a contiguous row (stride 1) and a lane
// of a side-by-side block (stride kLanes). With n = 6, elements 0 to 3 feed h0 to h3, and elements
// 4 and 5 both feed h0.
std::uint64_t RowHash(const float* row, std::size_t stride, std::size_t n) {
    // The chains in locals, so that they stay in registers.
    std::uint64_t h0 = kHashStart[0], h1 = kHashStart[1], h2 = kHashStart[2], h3 = kHashStart[3];
    // Takes the bit pattern of the float, copied with memcpy because reading it through an integer
    // pointer would break the aliasing rules. 0.0 and -0.0 thus hash differently.
    auto bits = [&](std::size_t i) {
        std::uint32_t b;
        std::memcpy(&b, row + i * stride, sizeof b);
        return std::uint64_t{b};
    };
    std::size_t i = 0;
    // The four chains do not depend on one another, so their multiplications can overlap in the
    // processor instead of waiting for each other.
    for (; i + 4 <= n; i += 4) {
        h0 = (h0 ^ bits(i)) * kHashPrime;
        h1 = (h1 ^ bits(i + 1)) * kHashPrime;
        h2 = (h2 ^ bits(i + 2)) * kHashPrime;
        h3 = (h3 ^ bits(i + 3)) * kHashPrime;
    }
    for (; i < n; ++i)
        h0 = (h0 ^ bits(i)) * kHashPrime;
    return HashEnd(h0, h1, h2, h3, n);
}

void HashSideBySide(const float* block, std::size_t n, std::uint64_t* hashes) {
#if defined(__x86_64__)
    // Eight lanes of 64-bit multiplications at once need AVX-512's doubleword and quadword part.
    static const bool quadwords = __builtin_cpu_supports("avx512dq");
    // The table is compared as well as the processor, so a lower level set through UseKernelLevel
    // also applies to the hash. Either path gives the same hashes, which lets hashes from
    // different levels be compared.
    if (quadwords && &Current() == &kAvx512Kernels) return HashSideBySideAvx512(block, n, hashes);
#endif
    HashSideBySideBase(block, n, hashes);
}

void AddScaled(double* sums, double factor, const float* x, std::size_t n) {
    Current().addScaled(sums, factor, x, n);
}

// A matching hash does not prove that two rows are equal; this comparison of all the bits does.
// Lanes without a candidate are passed as null.
unsigned SameSideBySide(const float* block, std::size_t n, const float* const* rows) {
    return Current().sameSideBySide(block, n, rows);
}

// present must hold valid starting counts for eight lanes, since every version adds to it.
void PresentSideBySide(const KElement* const* pairs, std::size_t n, float* out, std::uint32_t* present) {
    Current().presentSideBySide(pairs, n, out, present);
}

// counted may be null when the caller needs only the values; out and counted share the same
// stride.
void PresentTransposed(const KElement* const* pairs, std::size_t n, float* out, float* counted,
                       std::size_t stride, std::uint32_t* present) {
    Current().presentTransposed(pairs, n, out, counted, stride, present);
}

} // namespace classification
