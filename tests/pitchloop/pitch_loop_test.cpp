// The loop core and the parameter mappings on plain arrays, and the effect
// class's own records.
#include "pitch_loop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "skelvo.h"

using namespace pitchloop;

// These mappings take control values in 0..1. The first group covers pitch: Tune selects whole
// semitones from -24 to 0, and Fine lowers the result by up to one more semitone.
TEST(PitchLoopMapping, ValuesAtTheEnds) {
    EXPECT_EQ(pitchRatio(1.0f, 1.0f), 1.0f);  // exactly the recording speed
    EXPECT_EQ(pitchRatio(0.5f, 1.0f), 0.5f);  // one octave down
    // Both controls at 0 add up to 24 + 1 = 25 semitones down, a ratio of about 0.236. This is the
    // slowest playback speed.
    EXPECT_NEAR(pitchRatio(0.0f, 0.0f), std::pow(2.0, -25.0 / 12), 1e-5);
    EXPECT_NEAR(pitchRatio(1.0f, 0.0f), std::pow(2.0, -1.0 / 12), 1e-6);
    // The step is the whole part of 24 x v, less 24: 0.5 gives 12 - 24 = -12. Only exactly 1.0
    // reaches 0.
    EXPECT_EQ(coarseSemitones(0.0f), -24);
    EXPECT_EQ(coarseSemitones(0.5f), -12);
    EXPECT_EQ(coarseSemitones(1.0f), 0);
    // 5/24 as a float is just below 5/24: 24 x v in double stays below 5, so
    // the step below sounds and shows, the same for the ear and the display.
    EXPECT_EQ(coarseSemitones(5 / 24.0f), -20);
    // 10 to the power -0.60206 is a quarter, or two octaves down, so 20 of the 24 steps give about
    // 0.315.
    EXPECT_FLOAT_EQ(pitchRatio(5 / 24.0f, 1.0f), std::pow(10.0f, 0.60206f * -20 / 24));

    // The level is 10^(1.5 x v - 1.5), which spans 30 dB: 0.6 gives 10^-0.6, or -12 dB, and 0
    // gives -30 dB.
    EXPECT_NEAR(thresholdLevel(0.6f), 0.2512f, 0.0001f);
    EXPECT_NEAR(thresholdLevel(0.0f), 0.0316f, 0.0001f);
    EXPECT_EQ(thresholdLevel(1.0f), 1.0f);

    // The factor multiplies the gain once per sample, so tiny differences add up: over 22050
    // samples 0.99921876 falls by about 150 dB, while 1.0000937 grows only about 7.9 times. The
    // two halves of the control have different slopes.
    EXPECT_EQ(decayFactor(0.5f), 1.0f);
    EXPECT_FLOAT_EQ(decayFactor(0.0f), 0.99921876f);
    EXPECT_FLOAT_EQ(decayFactor(1.0f), 1.0000937f);
    EXPECT_LT(decayFactor(0.3f), 1.0f);
    EXPECT_GT(decayFactor(0.7f), 1.0f);

    // The hold is 441 + 11025 x v samples, cut to a whole number: 0.45 gives 5402.25, so 5402.
    EXPECT_EQ(holdLength(0.45f), 5402);
    EXPECT_EQ(holdLength(0.0f), 441);
    EXPECT_EQ(holdLength(1.0f), 11466);

    // Full wet is 0.5, not 1, because LOW plays the sum of two channels. HIGH makes up for it by
    // doubling the wet level.
    EXPECT_EQ(wetLevel(1.0f), 0.5f);
    EXPECT_EQ(dryLevel(1.0f), 0.0f);
    EXPECT_EQ(wetLevel(0.0f), 0.0f);
    EXPECT_EQ(dryLevel(0.0f), 1.0f);

    EXPECT_FALSE(isHighQuality(0.5f));
    EXPECT_TRUE(isHighQuality(std::nextafter(0.5f, 1.0f)));
}

TEST(PitchLoopMapping, RatioFallsWithEveryStep) {
    float last = 2.0f;
    // Starts at step 23, which is -1 semitone, and goes down to step 0, which is -24 semitones and
    // a ratio of 0.25.
    for (int c = 23; c >= 0; --c) {
        // The middle of each step of the coarse control.
        const float r = pitchRatio((c + 0.5f) / 24.0f, 1.0f);
        EXPECT_LT(r, last) << c;
        EXPECT_GE(r, 0.236f) << c;
        EXPECT_LE(r, 1.0f) << c;
        last = r;
    }
}

namespace {

// Neutral settings: constant gain, no dry signal and the shortest hold, so outputs hold nothing
// but the replayed recording. At ratio 1 each sample is heard as it is recorded.
LoopSettings settings(bool high, float ratio = 1.0f) {
    LoopSettings s;
    s.decay = 1.0f;
    s.ratio = ratio;
    s.wet = 0.5f;
    s.dry = 0.0f;
    s.hold = 441;
    s.high = high;
    return s;
}

struct Block {
    explicit Block(size_t n, float v = 0.0f) : a(n, v), b(n, v), o1(n, 0.0f), o2(n, 0.0f) {}
    std::vector<float> a, b, o1, o2;
    int32_t size() const { return static_cast<int32_t>(a.size()); }
};

// The threshold stays a template type so that process() receives the object itself. Converting it
// to float here would read it just once per block.
template <typename Threshold>
void runBlock(PitchLoop& loop, Block& blk, const LoopSettings& s, const Threshold& thr) {
    loop.process<false>(blk.a.data(), blk.b.data(), blk.o1.data(), blk.o2.data(), blk.size(), s,
                        thr);
}

}  // namespace

TEST(PitchLoop, StartsIdleAndCleared) {
    PitchLoop loop;
    ASSERT_TRUE(loop.ok());
    // One past kLoopLength means that no loop has run yet; a loop that has finished rests at
    // kLoopLength instead.
    EXPECT_EQ(loop.position(), kLoopLength + 1);
    EXPECT_EQ(loop.gain(), 0.0f);
    EXPECT_EQ(loop.crossfadeStart1(), 0.0f);
    EXPECT_EQ(loop.crossfadeStart2(), 0.0f);
    for (int i = 0; i <= kLoopLength; ++i) {
        ASSERT_EQ(loop.buffer1()[i], 0.0f);
        ASSERT_EQ(loop.buffer2()[i], 0.0f);
    }
}

TEST(PitchLoop, RecordsBothChannelsInHighAndTheSumInLow) {
    for (bool high : {true, false}) {
        PitchLoop loop;
        Block blk(300);
        for (int n = 0; n < blk.size(); ++n) {
            // Apart from the impulse at sample 0, the input never rises above zero, so nothing can
            // trigger a second time and the recording index equals the sample index.
            blk.a[n] = -0.001f * n;
            blk.b[n] = -0.002f * n;
        }
        blk.a[0] = 1.0f;
        runBlock(loop, blk, settings(high), 0.25f);
        EXPECT_EQ(loop.position(), 300);
        for (int n = 0; n < blk.size(); ++n) {
            if (high) {
                ASSERT_EQ(loop.buffer1()[n], blk.a[n]) << n;
                ASSERT_EQ(loop.buffer2()[n], blk.b[n]) << n;
            } else {
                ASSERT_EQ(loop.buffer1()[n], blk.a[n] + blk.b[n]) << n;
                ASSERT_EQ(loop.buffer2()[n], 0.0f) << n;  // untouched in LOW
            }
        }
    }
}

TEST(PitchLoop, CrossfadeStartsFromTheLastValueOfThisCall) {
    for (bool high : {true, false}) {
        PitchLoop loop;
        LoopSettings s = settings(high);
        // A loop replaying -0.1 (channel 1) and -0.3 (channel 2).
        Block first(1100);
        for (int n = 0; n < first.size(); ++n) first.a[n] = -0.1f, first.b[n] = -0.3f;
        first.a[0] = first.b[0] = 1.0f;
        // Retrigger inside the call: the fade starts from the value just read.
        first.a[600] = first.b[600] = 1.0f;
        // The second impulse comes 600 samples after the first, beyond the hold of 441, so it
        // retriggers and leaves the position at 1100 - 600 = 500.
        runBlock(loop, first, s, 0.25f);
        if (high) {
            EXPECT_EQ(loop.crossfadeStart1(), -0.1f);
            EXPECT_EQ(loop.crossfadeStart2(), -0.3f);
        } else {
            EXPECT_EQ(loop.crossfadeStart1(), -0.4f);  // the recorded sum
        }
        for (int m = 1; m < 80; ++m) {
            const double k = 0.0125 * m;
            // Old and new loop carry the same value, so a correct fade is flat. Fading from 0
            // would show as a dip, -0.05 instead of -0.1 at m = 40 in HIGH.
            const double want1 = high ? (1 - k) * -0.1 + k * -0.1 : -0.2;
            EXPECT_NEAR(first.o1[600 + m], want1, 1e-6) << m;
        }
        // A trigger at the first sample of a call fades in from 0: the read
        // values start afresh in every call.
        Block second(200, -0.1f);
        second.a[0] = second.b[0] = 1.0f;
        for (int n = 1; n < second.size(); ++n) second.b[n] = -0.3f;
        runBlock(loop, second, s, 0.25f);  // position 500 > hold
        EXPECT_EQ(loop.crossfadeStart1(), 0.0f);
        if (high) {
            EXPECT_EQ(loop.crossfadeStart2(), 0.0f);
        }
        for (int m = 1; m < 80; ++m) {
            const double k = 0.0125 * m;
            const double want1 = high ? k * -0.1 : k * -0.2;
            const double want2 = high ? k * -0.3 : k * -0.2;
            ASSERT_NEAR(second.o1[m], want1, 1e-6) << m;
            ASSERT_NEAR(second.o2[m], want2, 1e-6) << m;
        }
        // The fade weight is 0 at the trigger sample, so the impulse recorded there is not heard.
        EXPECT_EQ(second.o1[0], 0.0f);
    }
}

TEST(PitchLoop, RunsToTheEndAndStaysIdle) {
    for (bool high : {true, false}) {
        PitchLoop loop;
        Block blk(kLoopLength + 1000, -0.1f);
        blk.a[0] = blk.b[0] = 1.0f;
        runBlock(loop, blk, settings(high, 1.0f), 0.25f);
        // The position stops here and does not count on through the 1000 samples left in the
        // block.
        EXPECT_EQ(loop.position(), kLoopLength);
        EXPECT_EQ(loop.gain(), 0.0f);
        // The spare sample past the recording is never written.
        EXPECT_EQ(loop.buffer1()[kLoopLength], 0.0f);
        EXPECT_EQ(loop.buffer2()[kLoopLength], 0.0f);
        EXPECT_NE(blk.o1[kLastPosition], 0.0f);
        for (int n = kLoopLength; n < blk.size(); ++n) ASSERT_EQ(blk.o1[n], 0.0f) << n;
    }
}

TEST(PitchLoop, ClearBuffersKeepsTheLoopRunning) {
    PitchLoop loop;
    Block blk(500, -0.1f);
    blk.a[0] = blk.b[0] = 1.0f;
    runBlock(loop, blk, settings(true), 0.25f);
    loop.clearBuffers();
    EXPECT_EQ(loop.position(), 500);
    EXPECT_EQ(loop.gain(), 1.0f);
    for (int i = 0; i <= kLoopLength; ++i) ASSERT_EQ(loop.buffer1()[i], 0.0f);
}

namespace {

// A threshold that another thread lowers part-way through a block.
struct ChangingThreshold {
    // Mutable because process() gets the threshold as a const reference, yet each conversion has
    // to be counted.
    mutable int reads = 0;
    int lowerAfter;
    operator float() const { return reads++ < lowerAfter ? 10.0f : 0.1f; }
};

}  // namespace

TEST(PitchLoop, ThresholdIsReadAtEverySample) {
    PitchLoop loop;
    Block blk(400, 0.1f);  // sum 0.2: only above the lowered threshold
    ChangingThreshold thr{0, 150};
    runBlock(loop, blk, settings(false), thr);
    // One read per sample, also while the hold bars a new trigger. A second read within a sample
    // would make the level drop too early.
    EXPECT_EQ(thr.reads, blk.size());
    EXPECT_EQ(loop.position(), 400 - 150);  // triggered at sample 150
}

TEST(PitchLoop, AccumulateAddsTheSameSignal) {
    for (bool high : {true, false}) {
        // Processing advances a loop's state, so each mode needs its own instance, fed with
        // identical input.
        PitchLoop rep, add;
        Block a(3000), b(3000);
        for (int n = 0; n < a.size(); ++n) {
            a.a[n] = b.a[n] = static_cast<float>(0.4 * std::sin(0.07 * n));
            a.b[n] = b.b[n] = static_cast<float>(0.3 * std::sin(0.05 * n));
            b.o1[n] = b.o2[n] = -0.5f;
        }
        LoopSettings s = settings(high, 0.7f);
        s.dry = 0.6f;
        rep.process<false>(a.a.data(), a.b.data(), a.o1.data(), a.o2.data(), a.size(), s, 0.25f);
        add.process<true>(b.a.data(), b.b.data(), b.o1.data(), b.o2.data(), b.size(), s, 0.25f);
        for (int n = 0; n < a.size(); ++n) {
            ASSERT_NEAR(b.o1[n], a.o1[n] - 0.5f, 1e-6) << n;
            ASSERT_NEAR(b.o2[n], a.o2[n] - 0.5f, 1e-6) << n;
        }
    }
}

TEST(SkelvoEffect, ProgramNameHoldsThirtyOneCharacters) {
    Plug plug(nullptr);
    ASSERT_FALSE(plug.constructionFailed());
    char name[256];
    plug.getProgramName(name);
    EXPECT_STREQ(name, "SkElVo!");
    std::string longName(100, 'y');
    plug.setProgramName(&longName[0]);
    std::memset(name, 0, sizeof name);
    plug.getProgramName(name);
    // Asked of the class directly, since the host's own program name record is shorter and would
    // hide this limit.
    EXPECT_EQ(std::string(name), std::string(31, 'y'));
}

TEST(SkelvoEffect, OutOfRangeIndexesLeaveTextsUntouched) {
    Plug plug(nullptr);
    // Valid indexes are 0 to 6, so 7 is the first one past the end.
    for (int index : {7, -1, 1 << 30}) {
        char text[16] = "keep";
        plug.getParameterName(index, text);
        EXPECT_STREQ(text, "keep");
        plug.getParameterLabel(index, text);
        EXPECT_STREQ(text, "keep");
        plug.getParameterDisplay(index, text);
        EXPECT_STREQ(text, "keep");
    }
}
