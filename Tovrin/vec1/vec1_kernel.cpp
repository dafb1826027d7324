// Vector kernels. The SIMD units and the portable path run the same
// four-lane single-precision schedule with fused multiply-adds, so they agree
// bit for bit (stored buckets and codes are recomputed on other machines).

#include "Tovrin/vec1/detail/vec1_int.h"

#include <cmath>
#include <cstring>
#include <ctime>

#if defined(__x86_64__)
#include <immintrin.h>
#include <x86intrin.h>
#define VEC1_HAVE_SSE_FMA 1
#elif defined(__aarch64__)
#include <arm_neon.h>
#define VEC1_HAVE_NEON 1
#endif

namespace tovrin::detail {

namespace {

// Portable: four emulated lanes.
double l2Portable(const float* a, const float* b, int n) {
    float acc[4] = {0, 0, 0, 0};
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        for (int j = 0; j < 4; j++) {
            float d = a[i + j] - b[i + j];
            acc[j] = std::fma(d, d, acc[j]);
        }
    }
    // The pairing (0+1)+(2+3) is part of the schedule. Float addition is not associative, so
    // another order could change the last bits and break agreement with the SIMD units.
    float lanes = (acc[0] + acc[1]) + (acc[2] + acc[3]);
    double sum = lanes;
    // The last n % 4 elements are added in double, but each difference is first rounded to float.
    // For n = 6, one block of four runs and elements 4 and 5 land here.
    for (; i < n; i++) {
        float d = a[i] - b[i];
        sum = std::fma(static_cast<double>(d), static_cast<double>(d), sum);
    }
    return sum;
}

// One pass gathers the dot product and both squared lengths, so cosine distance reads each vector
// once.
Vec1Sums3 cosPortable(const float* a, const float* b, int n) {
    float dot[4] = {0, 0, 0, 0}, na[4] = {0, 0, 0, 0}, nb[4] = {0, 0, 0, 0};
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        for (int j = 0; j < 4; j++) {
            dot[j] = std::fma(a[i + j], b[i + j], dot[j]);
            na[j] = std::fma(a[i + j], a[i + j], na[j]);
            nb[j] = std::fma(b[i + j], b[i + j], nb[j]);
        }
    }
    Vec1Sums3 s{(dot[0] + dot[1]) + (dot[2] + dot[3]), (na[0] + na[1]) + (na[2] + na[3]),
                (nb[0] + nb[1]) + (nb[2] + nb[3])};
    for (; i < n; i++) {
        s.dot = std::fma(a[i], b[i], s.dot);
        s.normA = std::fma(a[i], a[i], s.normA);
        s.normB = std::fma(b[i], b[i], s.normB);
    }
    return s;
}

// Returns the squared length, not the length. Unlike the distance kernel, its tail stays in single
// precision, and every unit must keep it so.
float norm2Portable(const float* x, int n) {
    float acc[4] = {0, 0, 0, 0};
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        for (int j = 0; j < 4; j++) acc[j] = std::fma(x[i + j], x[i + j], acc[j]);
    }
    float s = (acc[0] + acc[1]) + (acc[2] + acc[3]);
    for (; i < n; i++) s = std::fma(x[i], x[i], s);
    return s;
}

// Squared distances from x to 256 centroids, in 64 groups of four. Within a group the centroids
// are interleaved by element, so one row of four floats feeds four lanes. With nDim = 2, centroid
// 5 is lane 1 of group 1, and its second element is float 8 + 4 + 1 = 13 of the table.
void pqPortable(const float* blk, const float* x, int nDim, float* out) {
    for (int g = 0; g < 64; g++, blk += 4 * nDim) {
        float acc[4] = {0, 0, 0, 0};
        for (int j = 0; j < nDim; j++) {
            for (int l = 0; l < 4; l++) {
                float d = x[j] - blk[4 * j + l];
                acc[l] = std::fma(d, d, acc[l]);
            }
        }
        for (int l = 0; l < 4; l++) out[4 * g + l] = acc[l];
    }
}

#if VEC1_HAVE_SSE_FMA
// The target attribute allows these instructions here even when the rest of the build does not use
// them, so the function may run only after the CPU check in pickKernels or vec1KernelsFor.
__attribute__((target("sse4.1,fma"))) void pqSse(const float* blk, const float* x, int nDim, float* out) {
    for (int g = 0; g < 64; g++, blk += 4 * nDim) {
        __m128 acc = _mm_setzero_ps();
        for (int j = 0; j < nDim; j++) {
            __m128 d = _mm_sub_ps(_mm_set1_ps(x[j]), _mm_loadu_ps(blk + 4 * j));
            acc = _mm_fmadd_ps(d, d, acc);
        }
        _mm_storeu_ps(out + 4 * g, acc);
    }
}

// Stores the lanes and adds them in the portable order instead of using a horizontal add.
__attribute__((target("sse4.1,fma"))) float laneSum(__m128 v) {
    alignas(16) float l[4];
    _mm_store_ps(l, v);
    return (l[0] + l[1]) + (l[2] + l[3]);
}

__attribute__((target("sse4.1,fma"))) double l2Sse(const float* a, const float* b, int n) {
    __m128 acc = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        // Unaligned loads, so the vectors need no 16-byte alignment.
        __m128 d = _mm_sub_ps(_mm_loadu_ps(a + i), _mm_loadu_ps(b + i));
        acc = _mm_fmadd_ps(d, d, acc);
    }
    double sum = laneSum(acc);
    for (; i < n; i++) {
        float d = a[i] - b[i];
        sum = std::fma(static_cast<double>(d), static_cast<double>(d), sum);
    }
    return sum;
}

__attribute__((target("sse4.1,fma"))) Vec1Sums3 cosSse(const float* a, const float* b, int n) {
    __m128 dot = _mm_setzero_ps(), na = _mm_setzero_ps(), nb = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 va = _mm_loadu_ps(a + i), vb = _mm_loadu_ps(b + i);
        dot = _mm_fmadd_ps(va, vb, dot);
        na = _mm_fmadd_ps(va, va, na);
        nb = _mm_fmadd_ps(vb, vb, nb);
    }
    Vec1Sums3 s{laneSum(dot), laneSum(na), laneSum(nb)};
    for (; i < n; i++) {
        s.dot = std::fma(a[i], b[i], s.dot);
        s.normA = std::fma(a[i], a[i], s.normA);
        s.normB = std::fma(b[i], b[i], s.normB);
    }
    return s;
}

__attribute__((target("sse4.1,fma"))) float norm2Sse(const float* x, int n) {
    __m128 acc = _mm_setzero_ps();
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        __m128 v = _mm_loadu_ps(x + i);
        acc = _mm_fmadd_ps(v, v, acc);
    }
    float s = laneSum(acc);
    for (; i < n; i++) s = std::fma(x[i], x[i], s);
    return s;
}

// Positional initialisers: the order must follow the members of Vec1Kernels.
const Vec1Kernels kSseKernels{Vec1KernelUnit::sseFma, "SSE4.1+FMA", l2Sse, cosSse, norm2Sse, pqSse};
#endif

#if VEC1_HAVE_NEON
float laneSumNeon(float32x4_t v) {
    return (vgetq_lane_f32(v, 0) + vgetq_lane_f32(v, 1)) + (vgetq_lane_f32(v, 2) + vgetq_lane_f32(v, 3));
}

double l2Neon(const float* a, const float* b, int n) {
    float32x4_t acc = vdupq_n_f32(0);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        float32x4_t d = vsubq_f32(vld1q_f32(a + i), vld1q_f32(b + i));
        // The accumulator comes first here, while the SSE intrinsic takes it last.
        acc = vfmaq_f32(acc, d, d);
    }
    double sum = laneSumNeon(acc);
    for (; i < n; i++) {
        float d = a[i] - b[i];
        sum = std::fma(static_cast<double>(d), static_cast<double>(d), sum);
    }
    return sum;
}

Vec1Sums3 cosNeon(const float* a, const float* b, int n) {
    float32x4_t dot = vdupq_n_f32(0), na = vdupq_n_f32(0), nb = vdupq_n_f32(0);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        float32x4_t va = vld1q_f32(a + i), vb = vld1q_f32(b + i);
        dot = vfmaq_f32(dot, va, vb);
        na = vfmaq_f32(na, va, va);
        nb = vfmaq_f32(nb, vb, vb);
    }
    Vec1Sums3 s{laneSumNeon(dot), laneSumNeon(na), laneSumNeon(nb)};
    for (; i < n; i++) {
        s.dot = std::fma(a[i], b[i], s.dot);
        s.normA = std::fma(a[i], a[i], s.normA);
        s.normB = std::fma(b[i], b[i], s.normB);
    }
    return s;
}

float norm2Neon(const float* x, int n) {
    float32x4_t acc = vdupq_n_f32(0);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        float32x4_t v = vld1q_f32(x + i);
        acc = vfmaq_f32(acc, v, v);
    }
    float s = laneSumNeon(acc);
    for (; i < n; i++) s = std::fma(x[i], x[i], s);
    return s;
}

void pqNeon(const float* blk, const float* x, int nDim, float* out) {
    for (int g = 0; g < 64; g++, blk += 4 * nDim) {
        float32x4_t acc = vdupq_n_f32(0);
        for (int j = 0; j < nDim; j++) {
            float32x4_t d = vsubq_f32(vdupq_n_f32(x[j]), vld1q_f32(blk + 4 * j));
            acc = vfmaq_f32(acc, d, d);
        }
        vst1q_f32(out + 4 * g, acc);
    }
}

const Vec1Kernels kNeonKernels{Vec1KernelUnit::neon, "NEON", l2Neon, cosNeon, norm2Neon, pqNeon};
#endif

const Vec1Kernels kPortableKernels{Vec1KernelUnit::portable, "portable", l2Portable, cosPortable, norm2Portable,
                                   pqPortable};

// Both CPU features are tested because the SSE kernels are compiled for both; one alone is not
// enough.
const Vec1Kernels& pickKernels() {
#if VEC1_HAVE_SSE_FMA
    __builtin_cpu_init();
    if (__builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("fma")) return kSseKernels;
#endif
#if VEC1_HAVE_NEON
    return kNeonKernels;
#endif
    return kPortableKernels;
}

}  // namespace

const Vec1Kernels& vec1Kernels() {
    // The choice is made once, on first use. Initialisation of a local static is thread-safe, so
    // workers may call this at the same time.
    static const Vec1Kernels& chosen = pickKernels();
    return chosen;
}

// Gives one named unit, whatever vec1Kernels chose. The result is null when the unit is not built
// for this platform or the CPU lacks it, so callers must test it.
const Vec1Kernels* vec1KernelsFor(Vec1KernelUnit unit) {
    switch (unit) {
    case Vec1KernelUnit::portable:
        return &kPortableKernels;
    case Vec1KernelUnit::sseFma:
#if VEC1_HAVE_SSE_FMA
        __builtin_cpu_init();
        if (__builtin_cpu_supports("sse4.1") && __builtin_cpu_supports("fma")) return &kSseKernels;
#endif
        return nullptr;
    case Vec1KernelUnit::neon:
#if VEC1_HAVE_NEON
        return &kNeonKernels;
#endif
        return nullptr;
    }
    return nullptr;
}

float vec1L2Dist(const float* a, const float* b, int n) { return static_cast<float>(vec1Kernels().l2(a, b, n)); }

double vec1CosDist(const float* a, const float* b, int n) {
    Vec1Sums3 s = vec1Kernels().cosSums(a, b, n);
    // A zero vector has no direction. Answering 1, the distance of perpendicular vectors, also
    // avoids a division by zero.
    if (s.normA == 0.0f || s.normB == 0.0f) return 1.0;
    // The product is rounded to float before the double square root. For (3,4) against itself the
    // sums are all 25, the product is 625, its root 25 and the distance 0.
    float prod = s.normA * s.normB;
    return 1.0 - static_cast<double>(s.dot) / std::sqrt(static_cast<double>(prod));
}

float vec1VectorNorm2(const float* x, int n) { return vec1Kernels().norm2(x, n); }

void vec1NormalizeVector(float* x, int n) {
    float s = vec1VectorNorm2(x, n);
    // A zero vector is left as it is. Otherwise (3,4) has s = 25 and f = 0.2, giving (0.6, 0.8).
    if (s == 0.0f) return;
    float f = 1.0f / std::sqrt(s);
    for (int i = 0; i < n; i++) x[i] *= f;
}

// Multiplies the row-major n by n matrix R by x. It borrows the dot product of the cosine kernel,
// so the result is the same on every unit. y must not overlap x, which is read again for each row.
void vec1RotateVector(int n, const float* R, const float* x, float* y) {
    for (int i = 0; i < n; i++) {
        Vec1Sums3 s = vec1Kernels().cosSums(R + static_cast<i64>(i) * n, x, n);
        y[i] = s.dot;
    }
}

// Clearing the lowest set bit leaves zero only for a power of two: 8 & 7 is 0, but 6 & 5 is 4.
bool vec1IsPow2(int n) { return n >= 1 && (n & (n - 1)) == 0; }

// In-place Walsh-Hadamard transform without scaling; other lengths are left unchanged. (1,2,3,4)
// becomes (3,-1,7,-1) after h = 1 and (10,-2,-4,0) after h = 2. Applying it twice multiplies the
// input by n.
void vec1WHT(float* x, int n) {
    if (!vec1IsPow2(n) || n == 1) return;
    for (int h = 1; h < n; h *= 2) {
        for (int s = 0; s < n; s += 2 * h) {
            for (int i = s; i < s + h; i++) {
                float a = x[i], b = x[i + h];
                x[i] = a + b;
                x[i + h] = a - b;
            }
        }
    }
}

void vec1ApplyWHT(float* x, int n) {
    if (n < 1) return;
    if (vec1IsPow2(n)) {
        vec1WHT(x, n);
        return;
    }
    int p = 1;
    while (p * 2 < n) p *= 2;
    // p is now the largest power of two below n, so two windows of p cover the whole vector. For n
    // = 6 they are elements 0-3 and 2-5. The second works on results of the first where they
    // overlap, so the order matters.
    vec1WHT(x, p);
    vec1WHT(x + (n - p), p);
}

// Exhaustive search in double over plain, not interleaved, centroids. On a tie the lowest index
// wins. The winning squared distance is added to the accumulator, if given, so a caller can total
// the error over many calls.
int vec1PqBestMatch(const float* centroids, int count, const float* x, int nDim, double* accumulator) {
    int best = 0;
    double bestDist = 0;
    for (int c = 0; c < count; c++) {
        const float* cv = centroids + static_cast<i64>(c) * nDim;
        double d = 0;
        for (int j = 0; j < nDim; j++) {
            double diff = static_cast<double>(x[j]) - static_cast<double>(cv[j]);
            d += diff * diff;
        }
        if (c == 0 || d < bestDist) {
            best = c;
            bestDist = d;
        }
    }
    if (accumulator) *accumulator += bestDist;
    return best;
}

// Expects exactly 256 distances, as pqDistances writes them. The strict comparison keeps the
// lowest index on a tie.
int vec1PqArgMin(const float* d) {
    int best = 0;
    for (int c = 1; c < 256; c++) {
        if (d[c] < d[best]) best = c;
    }
    return best;
}

// Makes room for n more bytes after buf->n, without changing buf->n. With 100 bytes used of 110
// and 200 wanted, the size doubles from 110 to 440. On failure the old block and its contents stay
// valid.
int vec1BufferGrow(Vec1Buffer* buf, i64 n) {
    if (n < 0) return SQLITE_NOMEM;
    if (buf->n + n <= buf->nAlloc) return SQLITE_OK;
    i64 nNew = buf->nAlloc ? buf->nAlloc : n + 100;
    while (nNew < buf->n + n) {
        if (nNew > (static_cast<i64>(1) << 40)) return SQLITE_NOMEM;
        nNew *= 2;
    }
    auto* p = static_cast<u8*>(sqlite3_realloc64(buf->p, static_cast<u64>(nNew)));
    if (!p) return SQLITE_NOMEM;
    buf->p = p;
    buf->nAlloc = nNew;
    return SQLITE_OK;
}

// data must not point into the buffer itself, since growing may move it.
int vec1BufferAppend(Vec1Buffer* buf, const void* data, i64 n) {
    int rc = vec1BufferGrow(buf, n);
    if (rc == SQLITE_OK && n > 0) {
        std::memcpy(buf->p + buf->n, data, static_cast<size_t>(n));
        buf->n += n;
    }
    return rc;
}

void vec1BufferFree(Vec1Buffer* buf) {
    sqlite3_free(buf->p);
    *buf = Vec1Buffer{};
}

// Big-endian whatever the host's byte order, and with no alignment needed.
u32 vec1GetU32(const u8* p) {
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) | p[3];
}

u64 vec1GetU64(const u8* p) { return (static_cast<u64>(vec1GetU32(p)) << 32) | vec1GetU32(p + 4); }

void vec1PutU32(u8* p, u32 v) {
    p[0] = static_cast<u8>(v >> 24);
    p[1] = static_cast<u8>(v >> 16);
    p[2] = static_cast<u8>(v >> 8);
    p[3] = static_cast<u8>(v);
}

void vec1PutU64(u8* p, u64 v) {
    vec1PutU32(p, static_cast<u32>(v >> 32));
    vec1PutU32(p + 4, static_cast<u32>(v));
}

// Seven bits fit in a byte: 127 takes one, 128 takes two, and the largest 64-bit value takes ten.
int vec1VarintLen(u64 v) {
    int n = 1;
    while (v >= 128) {
        v >>= 7;
        n++;
    }
    return n;
}

int vec1PutVarint(u8* p, u64 v) {
    int n = vec1VarintLen(v);
    // Filled from the back, because the low seven bits come off first. Each byte but the last
    // carries the 0x80 continuation bit: 300 is 2 * 128 + 44 and becomes 0x82 0x2C. The caller
    // must provide up to ten bytes.
    for (int i = n - 1; i >= 0; i--) {
        p[i] = static_cast<u8>((v & 0x7F) | (i == n - 1 ? 0 : 0x80));
        v >>= 7;
    }
    return n;
}

// Returns the bytes used, or 0 with *v untouched when the input ends, or ten bytes pass, before a
// byte without the continuation bit.
int vec1GetVarint(const u8* p, const u8* end, u64* v) {
    u64 r = 0;
    for (int i = 0; i < 10 && p + i < end; i++) {
        r = (r << 7) | (p[i] & 0x7F);
        if (!(p[i] & 0x80)) {
            *v = r;
            return i + 1;
        }
    }
    return 0;
}

// The unit depends on the platform (time-stamp counter, virtual counter or nanoseconds), so values
// are only good for comparing with others from the same machine.
i64 vec1Ticks() {
#if defined(__x86_64__)
    return static_cast<i64>(__rdtsc());
#elif defined(__aarch64__)
    u64 v;
    asm volatile("mrs %0, cntvct_el0" : "=r"(v));
    return static_cast<i64>(v);
#else
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_RAW, &ts);
    return static_cast<i64>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
#endif
}

}  // namespace tovrin::detail
