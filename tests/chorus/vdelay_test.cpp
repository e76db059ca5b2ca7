// The delay pair on plain numbers: limits, sweep shapes and restarts,
// interpolation, feedback routing, the anti-denormal offset and buffer
// bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "vdelay.h"

namespace {

// A 0..1 setting that truncates to `samples` against a limit of `limit`.
float settingFor(int samples, float limit) { return (static_cast<float>(samples) + 0.5f) / limit; }

struct Out {
    std::vector<float> y1, y2;
};

// Steps the pair once per input sample.
Out run(VDelay& d, const std::vector<float>& x1, const std::vector<float>& x2) {
    Out o;
    o.y1.resize(x1.size());
    o.y2.resize(x1.size());
    for (size_t n = 0; n < x1.size(); ++n) d.step(x1[n], x2[n], o.y1[n], o.y2[n]);
    return o;
}

std::vector<float> impulse(size_t length, float height = 1.0f) {
    std::vector<float> v(length, 0.0f);
    v[0] = height;
    return v;
}

// Fixed delays: no depth, slowest speed (the fraction stays within 1e-4 of 1
// for the first 400 000 samples), no feedback.
void setFixed(VDelay& d, float min1, float min2) {
    d.setMinDelay1(min1);
    d.setDepth1(0.0f);
    d.setSpeed1(0.0f);
    d.setFeedback1(0.0f);
    d.setMinDelay2(min2);
    d.setDepth2(0.0f);
    d.setSpeed2(0.0f);
    d.setFeedback2(0.0f);
}

TEST(VDelayLimits, FollowTheSampleRate) {
    struct Case {
        float rate;
        float minDelay, depth, speed;
        int total, fastestPeriod;
    };
    const Case cases[] = {
        {44100.0f, 2205.0f, 2205.0f, 441.0f, 4410, 440},
        {48000.0f, 2400.0f, 2400.0f, 480.0f, 4800, 479},
        {8000.0f, 400.0f, 400.0f, 80.0f, 800, 79},
        {1000.0f, 50.0f, 50.0f, 10.0f, 100, 9},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        VDelay d(c.rate);
        EXPECT_TRUE(d.buffersOk());
        EXPECT_EQ(d.maxMinDelay(), c.minDelay);
        EXPECT_EQ(d.maxDepth(), c.depth);
        EXPECT_EQ(d.maxSpeed(), c.speed);
        EXPECT_EQ(d.maxTotalDelay(), c.total);
        d.setSpeed1(1.0f);
        d.setSpeed2(1.0f);
        EXPECT_EQ(d.period1(), c.fastestPeriod);
        EXPECT_EQ(d.period2(), c.fastestPeriod);
    }
}

TEST(VDelayLimits, ReallocKeepsSettingsAndResetsWritePositions) {
    VDelay d(44100.0f);
    d.setMinDelay1(0.5f);  // 1102 samples
    d.setDepth2(0.25f);    // 551 samples
    d.setSpeed1(1.0f);
    d.setFeedback2(0.3f);
    std::vector<float> noise(777);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = std::sin(static_cast<float>(i));
    run(d, noise, noise);
    EXPECT_EQ(d.writePos1(), 777);

    d.reallocDelay(48000.0f);
    EXPECT_EQ(d.maxTotalDelay(), 4800);
    EXPECT_EQ(d.writePos1(), 0);
    EXPECT_EQ(d.writePos2(), 0);
    EXPECT_EQ(d.minDelay1(), 1102);
    EXPECT_EQ(d.depth2(), 551);
    EXPECT_EQ(d.period1(), 440);  // kept from 44100 Hz until set again
    EXPECT_EQ(d.feedback2(), 0.3f);
    d.setSpeed1(1.0f);
    EXPECT_EQ(d.period1(), 479);

    // The new buffers are silent, and the write position wraps at 4800.
    setFixed(d, 1.0f, 1.0f);
    const Out o = run(d, std::vector<float>(4800, 0.0f), std::vector<float>(4800, 0.0f));
    for (size_t n = 0; n < o.y1.size(); ++n) ASSERT_LT(std::fabs(o.y1[n]), 1e-20f) << n;
    EXPECT_EQ(d.writePos1(), 0);
}

TEST(VDelaySweep, SpeedZeroHoldsTheMinimumForAWholePeriod) {
    VDelay d(44100.0f);
    d.setMinDelay1(0.1f);  // 220 samples
    d.setDepth1(0.5f);     // 1102
    d.setSpeed1(0.0f);
    d.setMinDelay2(0.2f);  // 441
    d.setDepth2(0.5f);
    d.setSpeed2(0.0f);
    const int period = d.period1();
    EXPECT_GE(period, 4409990);  // 441 / 0.0001, about 100 seconds
    EXPECT_LE(period, 4410000);
    EXPECT_EQ(d.period2(), period);
    float y1, y2;
    for (int n = 0; n < period - 1; ++n) {
        d.step(0.0f, 0.0f, y1, y2);
        if (d.delay1() != 220 || d.delay2() != 441) FAIL() << "moved after " << n + 1;
    }
    d.step(0.0f, 0.0f, y1, y2);
    EXPECT_EQ(d.delay1(), 221);          // line 1 starts upward
    EXPECT_EQ(d.delay2(), 441 + 1102 - 1);  // line 2 jumps below the top, then goes down
}

// The delay in effect at each period, for depth D after a common restart.
TEST(VDelaySweep, TriangleShapesAndRestartDirections) {
    struct Case {
        int depth;
        std::vector<int> offsets1;  // line 1, one entry per period
        std::vector<int> offsets2;  // line 2
    };
    const Case cases[] = {
        {0, {0, 1, 0, 1, 0, 1}, {0, -1, 0, -1, 0, -1}},
        {1, {0, 1, 0, 1, 0, 1}, {0, 0, 1, 0, 1, 0}},
        {3, {0, 1, 2, 3, 2, 1, 0, 1, 2}, {0, 2, 1, 0, 1, 2, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.depth);
        VDelay d(44100.0f);
        const int min = 300;
        d.setSpeed1(1.0f);  // 440 samples per step
        d.setSpeed2(1.0f);
        d.setMinDelay1(settingFor(min, d.maxMinDelay()));
        d.setMinDelay2(settingFor(min, d.maxMinDelay()));
        d.setDepth1(settingFor(c.depth, d.maxDepth()));
        d.setDepth2(settingFor(c.depth, d.maxDepth()));
        ASSERT_EQ(d.depth1(), c.depth);
        EXPECT_EQ(d.direction1(), 1);
        EXPECT_EQ(d.direction2(), -1);
        EXPECT_EQ(d.offset2(), c.depth);
        const int period = d.period1();
        float y1, y2;
        for (size_t k = 0; k < c.offsets1.size(); ++k) {
            for (int n = 0; n < period; ++n) {
                ASSERT_EQ(d.delay1(), min + c.offsets1[k]) << "period " << k << " sample " << n;
                ASSERT_EQ(d.delay2(), min + c.offsets2[k]) << "period " << k << " sample " << n;
                d.step(0.0f, 0.0f, y1, y2);
            }
        }
    }
}

TEST(VDelaySweep, SettersRestartOnlyTheirOwnLine) {
    VDelay d(44100.0f);
    d.setSpeed1(1.0f);
    d.setSpeed2(1.0f);
    d.setDepth1(0.01f);  // 22 samples
    d.setDepth2(0.01f);
    float y1, y2;
    for (int n = 0; n < 440 * 5 + 17; ++n) d.step(0.0f, 0.0f, y1, y2);
    const int offset2 = d.offset2(), counter2 = d.counter2();
    EXPECT_EQ(d.offset1(), 5);

    d.setMinDelay1(0.1f);
    EXPECT_EQ(d.delay1(), 220);
    EXPECT_EQ(d.offset1(), 0);
    EXPECT_EQ(d.counter1(), d.period1());
    EXPECT_EQ(d.offset2(), offset2);
    EXPECT_EQ(d.counter2(), counter2);

    d.setDepth2(0.02f);  // 44 samples: the restart puts the offset at the new depth
    EXPECT_EQ(d.offset2(), 44);
    EXPECT_EQ(d.delay2(), d.minDelay2());
    EXPECT_EQ(d.direction2(), -1);
    EXPECT_EQ(d.delay1(), 220);

    for (int n = 0; n < 100; ++n) d.step(0.0f, 0.0f, y1, y2);
    d.reset1();
    d.reset2();
    EXPECT_EQ(d.counter1(), d.period1());
    EXPECT_EQ(d.counter2(), d.period2());
    EXPECT_EQ(d.delay2(), d.minDelay2());
    EXPECT_EQ(d.offset2(), 44);
}

// With a ramp as input, the output is the ramp read at the fractional
// position delay + direction x (1 - fraction): exact samples right after a
// step, gliding linearly to the next whole delay.
TEST(VDelayInterpolation, DepthOneGlidesBetweenNeighbours) {
    VDelay d(44100.0f);
    const int min = 200;
    d.setMinDelay1(settingFor(min, d.maxMinDelay()));
    d.setDepth1(settingFor(1, d.maxDepth()));
    d.setSpeed1(1.0f);
    d.setMinDelay2(settingFor(min, d.maxMinDelay()));
    d.setDepth2(settingFor(1, d.maxDepth()));
    d.setSpeed2(1.0f);
    d.setFeedback1(0.0f);
    d.setFeedback2(0.0f);
    const int period = d.period1();
    ASSERT_EQ(period, 440);
    float y1, y2;
    for (int n = 0; n < 6 * period; ++n) {
        const int delay = d.delay1(), dir = d.direction1(), counter = d.counter1();
        ASSERT_EQ(delay, min + (n / period) % 2) << n;
        const int delay2 = d.delay2(), dir2 = d.direction2(), counter2 = d.counter2();
        d.step(static_cast<float>(n), static_cast<float>(n), y1, y2);
        if (n <= min + 1) continue;  // the ramp has not reached the read position yet
        const double f = static_cast<double>(counter) / period;
        const double expected = (n - delay - dir) + f * dir;
        ASSERT_NEAR(y1, expected, 2e-3) << n;
        const double f2 = static_cast<double>(counter2) / period;
        ASSERT_NEAR(y2, (n - delay2 - dir2) + f2 * dir2, 2e-3) << n;
        if (counter == period) {
            ASSERT_NEAR(y1, n - delay, 1e-3) << n;
        }
    }
}

TEST(VDelayInterpolation, ReadAtTheFullLengthReturnsTheOldestSample) {
    // 1000 Hz: buffers of 100 samples, minimum and depth up to 50 each, 9
    // samples per step at speed 1, so line 1 reaches 100 after 450 samples.
    VDelay d(1000.0f);
    const int M = d.maxTotalDelay();
    ASSERT_EQ(M, 100);
    d.setMinDelay1(1.0f);
    d.setDepth1(1.0f);
    d.setSpeed1(1.0f);
    d.setFeedback1(0.0f);
    d.setFeedback2(0.0f);
    float y1, y2;
    int checked = 0;
    for (int n = 0; n < 2000; ++n) {
        const bool atFull = d.delay1() == M && d.counter1() == d.period1();
        d.step(static_cast<float>(n + 1), 0.0f, y1, y2);
        ASSERT_LE(d.delay1(), M);
        if (atFull) {
            // Slot n mod M is the one this step overwrites; it held x[n - M].
            ASSERT_NEAR(y1, static_cast<float>(n - M + 1), 1e-3f) << n;
            ++checked;
        }
    }
    EXPECT_GE(checked, 2);
}

TEST(VDelayFeedback, ZeroFeedbackIsAPureDelay) {
    VDelay d(44100.0f);
    setFixed(d, 0.1f, 0.2f);  // 220 and 441 samples
    ASSERT_EQ(d.delay1(), 220);
    ASSERT_EQ(d.delay2(), 441);
    const Out both = run(d, impulse(2000), impulse(2000, -0.5f));
    for (size_t n = 0; n < 2000; ++n) {
        ASSERT_NEAR(both.y1[n], n == 220 ? 1.0f : 0.0f, 1e-4f) << n;
        ASSERT_NEAR(both.y2[n], n == 441 ? -0.5f : 0.0f, 1e-4f) << n;
    }

    // Nothing of line 1 leaks into line 2.
    VDelay e(44100.0f);
    setFixed(e, 0.1f, 0.2f);
    const Out one = run(e, impulse(2000), std::vector<float>(2000, 0.0f));
    for (size_t n = 0; n < 2000; ++n) ASSERT_LT(std::fabs(one.y2[n]), 1e-20f) << n;
}

// An impulse into line 1 only: line 1 delays it by 220, line 2 by 441 more.
TEST(VDelayFeedback, CrossFeedbackPassesThroughTheOtherLine) {
    struct Case {
        float fb1, fb2;
        std::vector<std::pair<int, float>> peaks1, peaks2;  // index, height
    };
    const Case cases[] = {
        {0.0f, 0.5f, {{220, 1.0f}}, {{661, 0.5f}}},
        {0.5f, 0.0f, {{220, 1.0f}}, {}},
        {0.5f, -0.8f, {{220, 1.0f}, {881, -0.4f}, {1542, 0.16f}}, {{661, -0.8f}, {1322, 0.32f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.fb1 << " " << c.fb2);
        VDelay d(44100.0f);
        setFixed(d, 0.1f, 0.2f);
        d.setFeedback1(c.fb1);
        d.setFeedback2(c.fb2);
        const Out o = run(d, impulse(1800), std::vector<float>(1800, 0.0f));
        auto check = [](const std::vector<float>& y, const std::vector<std::pair<int, float>>& peaks) {
            for (int n = 0; n < static_cast<int>(y.size()); ++n) {
                float expected = 0.0f;
                for (const auto& p : peaks)
                    if (p.first == n) expected = p.second;
                ASSERT_NEAR(y[n], expected, 1e-3f) << n;
            }
        };
        check(o.y1, c.peaks1);
        check(o.y2, c.peaks2);
    }
}

TEST(VDelayDenormal, OffsetAlternatesAndOpposesBetweenLines) {
    VDelay d(44100.0f);
    setFixed(d, settingFor(10, d.maxMinDelay()), settingFor(10, d.maxMinDelay()));
    ASSERT_EQ(d.delay1(), 10);
    const Out o = run(d, std::vector<float>(200, 0.0f), std::vector<float>(200, 0.0f));
    for (size_t n = 12; n < 200; ++n) {
        ASSERT_NEAR(std::fabs(o.y1[n]), 1e-24f, 1e-27f) << n;
        ASSERT_EQ(std::signbit(o.y1[n]), !std::signbit(o.y1[n - 1])) << n;
        ASSERT_EQ(std::signbit(o.y2[n]), !std::signbit(o.y1[n])) << n;
    }
}

TEST(VDelayClear, SilencesBothBuffersButKeepsTheSweep) {
    VDelay d(44100.0f);
    d.setMinDelay1(0.05f);
    d.setDepth1(0.1f);
    d.setSpeed1(0.5f);
    d.setFeedback1(0.9f);
    d.setMinDelay2(0.07f);
    d.setDepth2(0.1f);
    d.setSpeed2(0.7f);
    d.setFeedback2(-0.9f);
    std::vector<float> noise(5000);
    unsigned seed = 1;
    for (float& x : noise) {
        seed = seed * 1664525u + 1013904223u;
        x = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    const Out loud = run(d, noise, noise);
    EXPECT_GT(std::fabs(loud.y1.back()) + std::fabs(loud.y2.back()), 1e-3f);

    const int wp = d.writePos1(), delay = d.delay1(), counter = d.counter2();
    d.clearDelay();
    EXPECT_EQ(d.writePos1(), wp);
    EXPECT_EQ(d.delay1(), delay);
    EXPECT_EQ(d.counter2(), counter);
    const Out quiet = run(d, std::vector<float>(20000, 0.0f), std::vector<float>(20000, 0.0f));
    for (size_t n = 0; n < quiet.y1.size(); ++n) {
        ASSERT_LT(std::fabs(quiet.y1[n]), 1e-20f) << n;
        ASSERT_LT(std::fabs(quiet.y2[n]), 1e-20f) << n;
    }
}

// Line 2 with depth 0 and minimum 0 steps to a delay of -1; line 1 at its
// largest settings reaches the full length. Neither reads outside the
// buffers (the sanitizer build checks every access).
TEST(VDelayBounds, ExtremeDelaysStayInsideTheBuffers) {
    VDelay d(1000.0f);
    d.setMinDelay1(1.0f);
    d.setDepth1(1.0f);
    d.setSpeed1(1.0f);
    d.setFeedback1(1.0f);
    d.setMinDelay2(0.0f);
    d.setDepth2(0.0f);
    d.setSpeed2(1.0f);
    d.setFeedback2(-1.0f);
    bool sawMinusOne = false, sawFull = false;
    float y1, y2;
    for (int n = 0; n < 5000; ++n) {
        d.step(std::sin(0.1f * static_cast<float>(n)), 0.25f, y1, y2);
        ASSERT_TRUE(std::isfinite(y1) && std::isfinite(y2)) << n;
        sawMinusOne = sawMinusOne || d.delay2() == -1;
        sawFull = sawFull || d.delay1() == d.maxTotalDelay();
    }
    EXPECT_TRUE(sawMinusOne);
    EXPECT_TRUE(sawFull);
}

}  // namespace
