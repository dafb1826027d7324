// Kernels: every unit agrees bit for bit with the portable path, and the
// transforms and encoders follow their arithmetic exactly.

#include "Tovrin/vec1/detail/vec1_int.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

using namespace tovrin::detail;

namespace {

// Checks the arithmetic below the SQL layer: distance kernels, codebook distances, the
// Walsh-Hadamard transform, bit encoding, varints and the growing buffer. The vectorised units get
// the same random input as the portable one and must return identical bits, as a tolerance would
// let results differ between machines. The portable path is in turn held to a calculation done by
// hand with fma, so the tests together pin down the result. Bits are compared as memory, which
// makes 0.0 and -0.0 differ and lets a NaN equal its exact copy.
template <typename T>
bool sameBits(T a, T b) {
    return std::memcmp(&a, &b, sizeof(T)) == 0;
}

// Draws from the caller's generator, which moves on with each call: two calls in a row give
// different vectors, while the fixed seeds make a run repeatable.
std::vector<float> randomVector(std::mt19937& rng, int n, float scale) {
    std::uniform_real_distribution<float> d(-scale, scale);
    std::vector<float> v(static_cast<size_t>(n));
    for (auto& x : v) x = d(rng);
    return v;
}

TEST(Vec1Kernel, SimdUnitsMatchPortableBitForBit) {
    const Vec1Kernels* portable = vec1KernelsFor(Vec1KernelUnit::portable);
    ASSERT_NE(portable, nullptr);
    std::vector<const Vec1Kernels*> units;
    for (auto u : {Vec1KernelUnit::sseFma, Vec1KernelUnit::neon}) {
        // A null result means the unit is not available here, and it is left out rather than
        // failed.
        if (const Vec1Kernels* k = vec1KernelsFor(u)) units.push_back(k);
    }
    // The unit chosen at run time joins the list, so there is something to compare even where
    // neither named unit exists.
    units.push_back(&vec1Kernels());
    std::mt19937 rng(1234);
    int compared = 0;
    for (const Vec1Kernels* unit : units) {
        // The bases are multiples of 4, so the tail is what remains after the groups of four: 384
        // + 3 = 387 makes 96 groups and 3 single dims. Base 0 with tail 0 covers the empty vector.
        for (int base : {0, 4, 16, 384, 768}) {
            for (int tail = 0; tail <= 3; tail++) {
                const int n = base + tail;
                for (float scale : {1e-3f, 1.0f, 1e4f}) {
                    for (int rep = 0; rep < 20; rep++) {
                        auto a = randomVector(rng, n, scale);
                        auto b = randomVector(rng, n, scale);
                        ASSERT_TRUE(sameBits(unit->l2(a.data(), b.data(), n), portable->l2(a.data(), b.data(), n)))
                            << unit->name << " n=" << n;
                        Vec1Sums3 s1 = unit->cosSums(a.data(), b.data(), n);
                        Vec1Sums3 s2 = portable->cosSums(a.data(), b.data(), n);
                        ASSERT_TRUE(sameBits(s1.dot, s2.dot) && sameBits(s1.normA, s2.normA) && sameBits(s1.normB, s2.normB))
                            << unit->name << " n=" << n;
                        ASSERT_TRUE(sameBits(unit->norm2(a.data(), n), portable->norm2(a.data(), n))) << unit->name;
                        compared++;
                    }
                }
            }
        }
    }
    EXPECT_GT(compared, 0);
}

TEST(Vec1Kernel, CodebookDistancesMatchPortableBitForBit) {
    // Codes written on one machine are recomputed by another's integrity check.
    const Vec1Kernels* portable = vec1KernelsFor(Vec1KernelUnit::portable);
    std::mt19937 rng(99);
    for (auto u : {Vec1KernelUnit::sseFma, Vec1KernelUnit::neon, Vec1KernelUnit::portable}) {
        const Vec1Kernels* unit = vec1KernelsFor(u);
        if (!unit) continue;
        for (int nDim : {1, 2, 5, 16}) {
            auto book = randomVector(rng, 256 * nDim, 3.0f);
            auto x = randomVector(rng, nDim, 3.0f);
            std::vector<float> a(256), b(256);
            unit->pqDistances(book.data(), x.data(), nDim, a.data());
            portable->pqDistances(book.data(), x.data(), nDim, b.data());
            for (int c = 0; c < 256; c++) ASSERT_TRUE(sameBits(a[size_t(c)], b[size_t(c)])) << unit->name << " " << c;
            // Lane l of group g is centroid 4g + l, dimension by dimension.
            for (int c : {0, 3, 4, 255}) {
                float acc = 0;
                for (int j = 0; j < nDim; j++) {
                    // With nDim = 2 and c = 255, group 63 starts at 63 * 4 * 2 = 504, and lane 3
                    // gives indexes 507 and 511, the last of the 512 floats.
                    const float dd = x[size_t(j)] - book[size_t((c / 4) * 4 * nDim + 4 * j + c % 4)];
                    // fma rounds once where a multiply followed by an add rounds twice, so a plain
                    // sum could miss the last bit.
                    acc = std::fma(dd, dd, acc);
                }
                EXPECT_TRUE(sameBits(acc, b[size_t(c)])) << c;
            }
        }
    }
    // The 253 floats not listed are set to zero by the initialiser.
    const float d[256] = {3, 1, 1};
    EXPECT_EQ(vec1PqArgMin(d), 3);  // zeros from 3 on; the first of them wins
}

TEST(Vec1Kernel, PortableFollowsTheLaneSchedule) {
    // Lanes accumulate dims i, i+4, ...; the tail is added in double.
    std::vector<float> a = {1e8f, 1, 0, 0, -1e8f, 1, 0, 0, 3};
    std::vector<float> zero(a.size(), 0.0f);
    const Vec1Kernels* p = vec1KernelsFor(Vec1KernelUnit::portable);
    // Lane 0 comes to about 2e16, where neighbouring floats are 2^31 apart, so the 2 from lane 1
    // is lost when the lanes are joined in float.
    float lane0 = std::fma(-1e8f, -1e8f, std::fma(1e8f, 1e8f, 0.0f));
    float lane1 = std::fma(1.0f, 1.0f, std::fma(1.0f, 1.0f, 0.0f));
    // In double, values near 2e16 are 4 apart, so adding 9 still moves the sum, by 8. Added in
    // float it would vanish, and the bit comparison would show it.
    double expect = static_cast<double>((lane0 + lane1) + (0.0f + 0.0f)) + 9.0;
    EXPECT_TRUE(sameBits(p->l2(a.data(), zero.data(), 9), expect));
}

// l2 is the squared distance, without a root: (0, 0) to (3, 4) gives 25. cos is one minus the
// cosine, from 0 for equal directions to 2 for opposite ones; a zero vector, which has no
// direction, gives 1.
struct DistanceCase {
    std::vector<float> a, b;
    double l2, cos;
};

TEST(Vec1Kernel, DistanceEdgeCases) {
    const DistanceCase cases[] = {
        {{0, 0}, {3, 4}, 25.0, 1.0},
        {{1, 0}, {0, 1}, 2.0, 1.0},
        {{1, 0}, {2, 0}, 1.0, 0.0},
        {{1, 0}, {-1, 0}, 4.0, 2.0},
        {{1, 2, 3}, {1, 2, 5}, 4.0, 1.0 - 20.0 / std::sqrt(14.0f * 30.0f)},
    };
    for (const auto& c : cases) {
        const int n = static_cast<int>(c.a.size());
        EXPECT_FLOAT_EQ(vec1L2Dist(c.a.data(), c.b.data(), n), static_cast<float>(c.l2));
        EXPECT_NEAR(vec1CosDist(c.a.data(), c.b.data(), n), c.cos, 1e-7);
    }
    std::vector<float> v = {0.3f, -0.7f, 2.0f, 5.0f, 1.0f};
    EXPECT_NEAR(vec1CosDist(v.data(), v.data(), 5), 0.0, 1e-7);
}

TEST(Vec1Kernel, WalshHadamardWindows) {
    std::vector<float> one = {5};
    vec1ApplyWHT(one.data(), 1);
    EXPECT_EQ(one, std::vector<float>{5});

    // A single 1 spreads to eight ones, which shows that the transform applies no scaling factor.
    std::vector<float> eight = {1, 0, 0, 0, 0, 0, 0, 0};
    vec1ApplyWHT(eight.data(), 8);
    EXPECT_EQ(eight, std::vector<float>(8, 1.0f));

    // Six elements: 0-3 first, then the overlapping window 2-5.
    std::vector<float> six = {1, 2, 3, 4, 5, 6};
    vec1ApplyWHT(six.data(), 6);
    std::vector<float> first = {1, 2, 3, 4};
    vec1WHT(first.data(), 4);  // 10, -2, -4, 0
    // The second window starts from elements 2 and 3 as the first one left them, -4 and 0,
    // followed by 5 and 6. It gives 7, -5, -15, -3, so the order of the windows matters.
    std::vector<float> second = {first[2], first[3], 5, 6};
    vec1WHT(second.data(), 4);
    EXPECT_EQ(six, (std::vector<float>{first[0], first[1], second[0], second[1], second[2], second[3]}));
}

TEST(Vec1Kernel, BestMatchTiesGoToTheFirst) {
    // Three centroids of two floats each. The origin is at squared distance 1 from the first two,
    // so index 0 wins and 1 is added to the 0.5 already in acc. A caller that needs no sum passes
    // null.
    const float centroids[] = {1, 0, -1, 0, 0, 5};
    const float x[] = {0, 0};
    double acc = 0.5;
    EXPECT_EQ(vec1PqBestMatch(centroids, 3, x, 2, &acc), 0);
    EXPECT_DOUBLE_EQ(acc, 1.5);
    const float y[] = {0, 4};
    EXPECT_EQ(vec1PqBestMatch(centroids, 3, y, 2, nullptr), 2);
}

TEST(Vec1Kernel, BitEncodingOfPairs) {
    Vec1Model m;
    // Sixteen elements make eight pairs at one bit each, hence one code byte; out has four more in
    // front for the norm.
    m.hdr.nElem = 16;
    m.hdr.codesize = 1;
    m.nCodeElem = 16;
    // Pairs (1,-1) sum to exactly 0: clear; (1,0) set; (-2,1) clear.
    float x[16] = {1, -1, 1, 0, -2, 1, 0.5f, 0, 0, 0, 0, 0, 0, 0, 3, 3};
    unsigned char out[5];
    vec1EncodeVectorBit(&m, x, out);
    float norm;
    std::memcpy(&norm, out, 4);
    EXPECT_FLOAT_EQ(norm, std::sqrt(1 + 1 + 1 + 4 + 1 + 0.25f + 9 + 9));
    // Pair i sets bit i, counted from the lowest, when its sum is above zero: here pairs 1, 3 and
    // 7.
    EXPECT_EQ(out[4], 0x02 | 0x08 | 0x80);
}

TEST(Vec1Kernel, VarintsAndBuffers) {
    struct Case {
        unsigned long long v;
        std::vector<unsigned char> bytes;
    };
    // Seven bits go into a byte, highest group first, with the top bit set on each byte but the
    // last: 300 = 2 * 128 + 44 becomes 0x82, 0x2C.
    const Case cases[] = {{0, {0x00}}, {127, {0x7F}}, {128, {0x81, 0x00}}, {300, {0x82, 0x2C}}, {16383, {0xFF, 0x7F}},
                          {16384, {0x81, 0x80, 0x00}}};
    for (const auto& c : cases) {
        unsigned char buf[10];
        int n = vec1PutVarint(buf, c.v);
        EXPECT_EQ(std::vector<unsigned char>(buf, buf + n), c.bytes) << c.v;
        u64 back = 0;
        EXPECT_EQ(vec1GetVarint(buf, buf + n, &back), n);
        EXPECT_EQ(back, c.v);
        // Without its last byte the number has no byte with a clear top bit, and the reader
        // returns 0 instead of a length. For one-byte values the range is empty.
        EXPECT_EQ(vec1GetVarint(buf, buf + n - 1, &back), n == 1 ? 0 : 0) << "truncated";
    }
    unsigned char max[10];
    EXPECT_EQ(vec1PutVarint(max, ~0ULL), 10);

    Vec1Buffer b;
    ASSERT_EQ(vec1BufferGrow(&b, 10), SQLITE_OK);
    EXPECT_EQ(b.nAlloc, 110);
    // n is set by hand to pose as 100 bytes in use. The 440 bytes after the next call hold those
    // and the 300 asked for.
    b.n = 100;
    ASSERT_EQ(vec1BufferGrow(&b, 300), SQLITE_OK);
    EXPECT_EQ(b.nAlloc, 440);
    vec1BufferFree(&b);
}

}  // namespace
