// The four-lane type's helpers, lane by lane against the scalar step each
// one names, over the values where the steps differ most easily: NaN of both
// signs and other payloads, infinities, zeros of both signs, denormals,
// extremes. The same file is built twice: with the SSE2 forms the kernels
// use on x86-64, and with DSP_VEC4_GENERIC, the portable forms that define
// them; both must agree with the scalar steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "dsp/put.h"
#include "dsp/vec4.h"

#if defined(DSP_VEC4_GENERIC)
static_assert(DSP_VEC4_SSE2 == 0, "the generic build must not take the SSE2 forms");
#define VEC4_TEST(name) TEST(Vec4Generic, name)
#else
#define VEC4_TEST(name) TEST(Vec4, name)
#endif

namespace {

using dsp::Int4;
using dsp::Vec2d;
using dsp::Vec4;

uint32_t bits(float f) {
    uint32_t b;
    std::memcpy(&b, &f, sizeof b);
    return b;
}
uint64_t bits(double d) {
    uint64_t b;
    std::memcpy(&b, &d, sizeof b);
    return b;
}
float fromBits(uint32_t b) {
    float f;
    std::memcpy(&f, &b, sizeof f);
    return f;
}

const float kInf = std::numeric_limits<float>::infinity();

// The values every pairwise check runs over.
std::vector<float> specials() {
    return {0.0f,
            -0.0f,
            1.0f,
            -1.0f,
            0.5f,
            -2.75f,
            3.0e38f,
            -3.4028235e38f,
            1.0e-40f,  // denormal
            -1.0e-45f,
            1.17549435e-38f,
            kInf,
            -kInf,
            fromBits(0x7fc00000u),  // quiet NaN
            fromBits(0xffc00000u),  // the default NaN x86 makes
            fromBits(0x7fa12345u),  // signalling NaN with a payload
            fromBits(0xffe54321u),
            510.99f,
            4000.0f,
            1e6f};
}

// Every ordered pair of specials, four pairs to a vector.
template <typename Check>
void forPairs(Check check) {
    const std::vector<float> v = specials();
    std::vector<float> a, b;
    for (float x : v)
        for (float y : v) {
            a.push_back(x);
            b.push_back(y);
        }
    while (a.size() % 4) {
        a.push_back(0.0f);
        b.push_back(0.0f);
    }
    for (size_t i = 0; i < a.size(); i += 4) check(dsp::load(&a[i]), dsp::load(&b[i]));
}

VEC4_TEST(MinAndMaxReturnTheSecondOperandUnlessTheFirstComparesBeyond) {
    forPairs([](Vec4 a, Vec4 b) {
        const Vec4 lo = dsp::minOf(a, b), hi = dsp::maxOf(a, b);
        for (int k = 0; k < 4; ++k) {
            const float wantLo = a[k] < b[k] ? a[k] : b[k];
            const float wantHi = a[k] > b[k] ? a[k] : b[k];
            ASSERT_EQ(bits(lo[k]), bits(wantLo)) << a[k] << " " << b[k];
            ASSERT_EQ(bits(hi[k]), bits(wantHi)) << a[k] << " " << b[k];
        }
    });
}

VEC4_TEST(AbsClearsTheSignBitOnly) {
    forPairs([](Vec4 a, Vec4) {
        const Vec4 m = dsp::abs(a);
        for (int k = 0; k < 4; ++k) ASSERT_EQ(bits(m[k]), bits(a[k]) & 0x7fffffffu) << a[k];
    });
}

VEC4_TEST(ConversionsRoundAsTheScalarCasts) {
    const float values[] = {0.0f,   -0.0f,  0.99f, -0.99f,     2.5f,       -2.5f,
                            510.99f, 3999.9f, 1e9f,  -2.147e9f, 16777217.0f, 1e-40f};
    for (size_t i = 0; i + 4 <= sizeof values / sizeof *values; i += 4) {
        const Vec4 v = dsp::load(values + i);
        const Int4 t = dsp::truncate(v);
        const Vec4 back = dsp::toFloat(t);
        for (int k = 0; k < 4; ++k) {
            ASSERT_EQ(t[k], static_cast<int32_t>(v[k])) << v[k];
            ASSERT_EQ(bits(back[k]), bits(static_cast<float>(t[k]))) << t[k];
        }
    }
    // Integers above 2^24 round to nearest, ties to even.
    const Vec4 big = dsp::toFloat(Int4{16777217, 16777219, -16777217, 2147483647});
    EXPECT_EQ(big[0], 16777216.0f);
    EXPECT_EQ(big[1], 16777220.0f);
    EXPECT_EQ(big[2], -16777216.0f);
    EXPECT_EQ(big[3], 2147483648.0f);
}

VEC4_TEST(WideningIsExactAndNarrowingRoundsOnce) {
    forPairs([](Vec4 a, Vec4) {
        const Vec2d lo = dsp::lowHalf(a), hi = dsp::highHalf(a);
        const double wide[4] = {lo[0], lo[1], hi[0], hi[1]};
        const Vec4 n = dsp::narrow(lo, hi);
        for (int k = 0; k < 4; ++k) {
            const uint32_t x = bits(a[k]);
            if (std::isnan(a[k])) {
                // Sign and payload kept there and back. Whether a signalling
                // NaN comes back quieted is left open: compilers may fold
                // the round trip away, as they assume no signalling NaNs.
                const uint64_t quiet = 0x0008000000000000u;
                const uint64_t sign = static_cast<uint64_t>(x >> 31) << 63;
                const uint64_t payload = static_cast<uint64_t>(x & 0x7fffffu) << 29;
                ASSERT_EQ(bits(wide[k]) | quiet, sign | 0x7ff0000000000000u | payload | quiet)
                    << std::hex << x;
                ASSERT_EQ(bits(n[k]) | 0x400000u, x | 0x400000u) << std::hex << x;
            } else {
                // Exact: the double is the float's value, and narrows back to it.
                ASSERT_EQ(bits(wide[k]), bits(static_cast<double>(a[k]))) << a[k];
                ASSERT_EQ(bits(n[k]), x) << a[k];
            }
        }
    });
    // Doubles between floats: to nearest, ties to even, overflow to infinity.
    const double between = 1.0 + std::ldexp(1.0, -24);       // a tie: stays 1
    const double above = 1.0 + 3 * std::ldexp(1.0, -24);     // a tie: to even, up
    const double nearUp = 1.0 + std::ldexp(1.0, -24) + 1e-12; // just past the tie
    const Vec4 n = dsp::narrow(Vec2d{between, above}, Vec2d{nearUp, 1e300});
    EXPECT_EQ(n[0], 1.0f);
    EXPECT_EQ(bits(n[1]), bits(static_cast<float>(above)));
    EXPECT_EQ(n[2], std::nextafter(1.0f, 2.0f));
    EXPECT_EQ(n[3], kInf);
    // The two-lane form leaves lanes 2 and 3 at +0.
    const Vec4 two = dsp::narrow(Vec2d{-0.25, 3.0});
    EXPECT_EQ(two[0], -0.25f);
    EXPECT_EQ(two[1], 3.0f);
    EXPECT_EQ(bits(two[2]), 0u);
    EXPECT_EQ(bits(two[3]), 0u);
}

VEC4_TEST(LowWordsAreTheLowHalvesOfTheBitPatterns) {
    const double d[4] = {103079215104.0 + 3.25, -1.0, 5e-324, 103079215104.0 - 17.5};
    const Int4 w = dsp::lowWords(Vec2d{d[0], d[1]}, Vec2d{d[2], d[3]});
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(static_cast<uint32_t>(w[k]), static_cast<uint32_t>(bits(d[k]))) << k;
    // The 16.16 word of a position: 3.25 and -17.5 in fixed point.
    EXPECT_EQ(w[0] >> 16, 3);
    EXPECT_EQ(w[3] >> 16, -18);
}

VEC4_TEST(GathersReadTheNamedEntries) {
    float table[16];
    for (int i = 0; i < 16; ++i) table[i] = 10.0f * static_cast<float>(i) - 0.5f;
    const Int4 at = {14, 0, 7, 7};
    const Vec4 g = dsp::gather(table, at);
    Vec4 lo, hi;
    dsp::gatherPairs(table, at, lo, hi);
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(g[k], table[at[k]]);
        EXPECT_EQ(lo[k], table[at[k]]);
        EXPECT_EQ(hi[k], table[at[k] + 1]);
    }
}

VEC4_TEST(PartialGroupsTouchOnlyTheirSamples) {
    for (int n = 0; n <= 4; ++n) {
        float buffer[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        const Vec4 v = dsp::loadFirst(buffer + 2, n);
        for (int k = 0; k < 4; ++k) EXPECT_EQ(v[k], k < n ? buffer[2 + k] : 0.0f) << n;
        dsp::storeFirst(buffer + 2, Vec4{-1, -2, -3, -4}, n);
        for (int i = 0; i < 8; ++i) {
            const bool written = i >= 2 && i < 2 + n;
            EXPECT_EQ(buffer[i], written ? -static_cast<float>(i - 1) : static_cast<float>(i + 1))
                << n << " " << i;
        }
        float out[8] = {10, 10, 10, 10, 10, 10, 10, 10};
        dsp::put<true>(out, 1, Vec4{1, 2, 3, 4}, n);
        dsp::put<false>(out, 5, Vec4{0.5f, 0.5f, 0.5f, 0.5f}, n < 3 ? n : 3);  // up to out[7]
        const int replaced = n < 3 ? n : 3;
        for (int i = 0; i < 8; ++i) {
            float want = 10.0f;
            if (i >= 1 && i < 1 + n) want += static_cast<float>(i);  // added 1, 2, 3, 4
            if (i >= 5 && i < 5 + replaced) want = 0.5f;
            EXPECT_EQ(out[i], want) << n << " " << i;
        }
    }
}

VEC4_TEST(EveryFrameIsVisitedOnceInGroups) {
    for (int32_t count : {0, 1, 3, 4, 5, 8, 63, 64, 65}) {
        std::vector<int> seen(static_cast<size_t>(count), 0);
        int groups = 0;
        dsp::forEachGroup(count, [&](int32_t i, int n) {
            EXPECT_EQ(i % 4, 0);
            EXPECT_EQ(n, count - i < 4 ? count - i : 4);
            for (int k = 0; k < n; ++k) ++seen[static_cast<size_t>(i + k)];
            ++groups;
        });
        EXPECT_EQ(groups, (count + 3) / 4) << count;
        for (int s : seen) EXPECT_EQ(s, 1) << count;
    }
}

VEC4_TEST(MaxLaneFindsTheLargest) {
    EXPECT_EQ(dsp::maxLane(Vec4{0.25f, -3.0f, 0.75f, 0.5f}), 0.75f);
    EXPECT_EQ(dsp::maxLane(Vec4{-1.0f, -2.0f, -0.5f, 7.0f}), 7.0f);
    EXPECT_EQ(dsp::maxLane(Vec4{9.0f, 0.0f, 0.0f, 0.0f}), 9.0f);
    EXPECT_EQ(dsp::maxLane(Vec4{0.0f, 2.0f, 0.0f, 0.0f}), 2.0f);
}

VEC4_TEST(AddFirstSumsAsPlus) {
    forPairs([](Vec4 a, Vec4 b) {
        const Vec4 s = dsp::addFirst(a, b);
        for (int k = 0; k < 4; ++k) {
            const float want = a[k] + b[k];
            if (std::isnan(want)) {
                ASSERT_TRUE(std::isnan(s[k]));
                ASSERT_TRUE(std::isnan(dsp::addFirst(a[k], b[k])));
            } else {
                ASSERT_EQ(bits(s[k]), bits(want)) << a[k] << " " << b[k];
                ASSERT_EQ(bits(dsp::addFirst(a[k], b[k])), bits(want));
            }
        }
    });
}

#if DSP_VEC4_SSE2
// Where both operands are NaN, x86 returns the first operand's NaN: the
// operand addFirst keeps, whatever order the register allocator would pick.
TEST(Vec4, AddFirstKeepsTheFirstOperandsNaN) {
    const float p = fromBits(0x7fc12345u), q = fromBits(0xffd00001u);
    const Vec4 s = dsp::addFirst(Vec4{p, q, p, q}, Vec4{q, p, q, p});
    EXPECT_EQ(bits(s[0]), bits(p));
    EXPECT_EQ(bits(s[1]), bits(q));
    EXPECT_EQ(bits(dsp::addFirst(p, q)), bits(p));
    EXPECT_EQ(bits(dsp::addFirst(q, p)), bits(q));
    // The adding store keeps the sample's NaN over the buffer's.
    float out[4] = {q, q, 1.0f, q};
    dsp::put<true>(out, 0, Vec4{p, 2.0f, p, -0.0f});
    EXPECT_EQ(bits(out[0]), bits(p));
    EXPECT_EQ(bits(out[1]), bits(q));
    EXPECT_EQ(bits(out[2]), bits(p));
    EXPECT_EQ(bits(out[3]), bits(q));
}
#endif

}  // namespace
