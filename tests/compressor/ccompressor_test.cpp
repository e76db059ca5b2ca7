// CCompressor on plain arrays: parameter mapping, the gain table, the table
// look-up and output stage, the block loop against the reference model, and
// the decay of silence to exact zeros.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <vector>

#include "ccompressor.h"
#include "reference_model.h"

namespace {

// The table has 4000 entries. Entries 1 to N - 2 hold the curve, entry i being the gain at input
// level i / (N - 2), while entries 0 and N - 1 repeat their neighbours.
constexpr int N = CCompressor::kTableSize;

// Goes through the public setters only, so a comparison with the model covers the parameter
// mapping too. The model's output and input settings are the compressor's postamp and preamp.
void applySettings(CCompressor& c, const qelref::Settings& s) {
    c.setAttack(s.attack);
    c.setRelease(s.release);
    c.setAmount(s.amount);
    c.setPostamp(s.output);
    c.setPreamp(s.input);
    c.setSaturate(s.saturate);
}

// One row pairs a setter with the getter that shows its effect, both as member pointers, so a
// single loop can check every mapping.
struct SetterCase {
    const char* what;
    void (CCompressor::*set)(float);
    float v;
    float (CCompressor::*get)() const;
    float expected;
};

TEST(CCompressorSetters, MapZeroToOneOntoPhysicalValues) {
    const SetterCase cases[] = {
        {"attack 0 is 5 ms", &CCompressor::setAttack, 0.0f, &CCompressor::attackTime, 5.0f},
        {"attack 1 is 150 ms", &CCompressor::setAttack, 1.0f, &CCompressor::attackTime, 150.0f},
        {"release 0 is 5 ms", &CCompressor::setRelease, 0.0f, &CCompressor::releaseTime, 5.0f},
        {"release 1 is 150 ms", &CCompressor::setRelease, 1.0f, &CCompressor::releaseTime, 150.0f},
        {"preamp 0 is silence", &CCompressor::setPreamp, 0.0f, &CCompressor::inputGain, 0.0f},
        {"preamp 0.5 is exactly 1", &CCompressor::setPreamp, 0.5f, &CCompressor::inputGain, 1.0f},
        {"preamp 1 is 2", &CCompressor::setPreamp, 1.0f, &CCompressor::inputGain, 2.0f},
        {"postamp 0 is silence", &CCompressor::setPostamp, 0.0f, &CCompressor::outputGain, 0.0f},
        // Exactly 1 only with 0.05 taken as 1 + (-0.95f).
        {"postamp 1 is exactly 1", &CCompressor::setPostamp, 1.0f, &CCompressor::outputGain, 1.0f},
        {"amount is kept raw", &CCompressor::setAmount, 0.6f, &CCompressor::amount, 0.6f},
    };
    for (const auto& c : cases) {
        // A fresh instance for each row keeps one setter's effect from hiding a fault in another.
        CCompressor comp(44100.0f);
        (comp.*c.set)(c.v);
        // Compared exactly, not within a tolerance: a gain of 1 that is off by one rounding step
        // would no longer pass samples through unchanged.
        EXPECT_EQ((comp.*c.get)(), c.expected) << c.what;
    }
}

TEST(CCompressorSetters, InputGainIsContinuousAtHalfAndRisesBelowIt) {
    CCompressor comp(44100.0f);
    // The largest float below 0.5 must land just under 1, so there is no jump where the mapping
    // reaches its exact value of 1 at 0.5.
    comp.setPreamp(std::nextafter(0.5f, 0.0f));
    EXPECT_NEAR(comp.inputGain(), 1.0f, 1e-5f);
    EXPECT_LT(comp.inputGain(), 1.0f);
    // Starts below any gain, so the first step, where the gain is 0, also counts as a rise.
    float previous = -1.0f;
    for (int i = 0; i <= 50; ++i) {
        comp.setPreamp(static_cast<float>(i) / 100.0f);
        EXPECT_GT(comp.inputGain(), previous) << "v = " << i / 100.0;
        previous = comp.inputGain();
    }
}

TEST(CCompressorSetters, SaturateSwitchesAboveHalf) {
    CCompressor comp(44100.0f);
    // The threshold itself belongs to the off side: 0.5 stays off and only values above it switch
    // on.
    const struct {
        float v;
        bool on;
    } cases[] = {{0.0f, false}, {0.5f, false}, {0.51f, true}, {1.0f, true}};
    for (const auto& c : cases) {
        comp.setSaturate(c.v);
        EXPECT_EQ(comp.saturate(), c.on) << c.v;
    }
}

// The coefficient makes the envelope fall to 1/e in the given time.
TEST(CCompressorSetters, CoefficientsFollowTimeAndSampleRate) {
    CCompressor comp(44100.0f);
    comp.setAttack(0.3f);
    comp.setRelease(1.0f);
    // rate * ms / 1000 is the time in samples, and the coefficient is applied once per sample.
    // Attack 0.3 gives 5 + 0.3 * 145 = 48.5 ms, which is 2138.85 samples at 44100 Hz, so the
    // coefficient is exp(-1 / 2138.85), about 0.99953.
    auto expected = [](double rate, double ms) { return std::exp(-1000.0 / (rate * ms)); };
    EXPECT_NEAR(comp.attackCoefficient(), expected(44100, 48.5), 1e-6);
    EXPECT_NEAR(comp.releaseCoefficient(), expected(44100, 150), 1e-6);

    // A rate change must recompute both coefficients from the stored times without another setter
    // call. At 96000 Hz the same 48.5 ms spans 4656 samples, so the coefficient moves closer to 1.
    comp.setSamplerate(96000.0f);
    EXPECT_FLOAT_EQ(comp.attackTime(), 48.5f);  // the times stay
    EXPECT_EQ(comp.releaseTime(), 150.0f);
    EXPECT_NEAR(comp.attackCoefficient(), expected(96000, 48.5), 1e-6);
    EXPECT_NEAR(comp.releaseCoefficient(), expected(96000, 150), 1e-6);
}

TEST(CCompressorTable, AmountZeroFullOutputReachesHalfAtFullLevel) {
    CCompressor comp(44100.0f);
    comp.setAmount(0.0f);
    comp.setPostamp(1.0f);
    const float* g = comp.gainTable();
    EXPECT_EQ(comp.tableSize(), N);
    EXPECT_EQ(g[N - 2], 0.5f);
    EXPECT_EQ(g[N - 1], g[N - 2]);
    EXPECT_EQ(g[0], g[1]);
    // Near silence the curve rises with slope 10 (times 0.5 * output).
    EXPECT_NEAR(g[1], 5.0f, 0.02f);
}

TEST(CCompressorTable, ShapeForEveryAmountAndOutput) {
    const float amounts[] = {0.0f, 0.1f, 0.6f, 1.0f};
    const float outputs[] = {0.05f, 0.6f, 1.0f};
    for (float amount : amounts) {
        for (float output : outputs) {
            SCOPED_TRACE(testing::Message() << "amount " << amount << " output " << output);
            CCompressor comp(44100.0f);
            comp.setAmount(amount);
            comp.setPostamp(output);
            const float* g = comp.gainTable();
            const float* s = comp.slopeTable();
            EXPECT_EQ(g[0], g[1]);
            EXPECT_EQ(g[N - 1], g[N - 2]);
            EXPECT_EQ(s[N - 1], 0.0f);
            // Each slope is the exact difference to the next entry, which lets the look-up
            // interpolate without reading a second gain. The last slope is 0 because there is no
            // entry after it.
            for (int i = 0; i < N - 1; ++i) ASSERT_EQ(s[i], g[i + 1] - g[i]) << i;
            // Full level comes out at half the output gain whatever the amount.
            EXPECT_NEAR(g[N - 2], 0.5f * comp.outputGain(), 1e-5f * comp.outputGain());
            // The output level rises with the input level while the gain
            // factor falls: a compressor curve.
            for (int i = 1; i < N - 2; ++i) {
                const float x0 = static_cast<float>(i) / (N - 2);
                const float x1 = static_cast<float>(i + 1) / (N - 2);
                // The factor 1 + 1e-6 allows for float rounding between neighbours that are almost
                // equal; a real dip in the curve is larger and still fails.
                ASSERT_LE(g[i] * x0, g[i + 1] * x1 * (1 + 1e-6f)) << i;
                ASSERT_LE(g[i + 1], g[i] * (1 + 1e-6f)) << i;
            }
        }
    }
}

TEST(CCompressorTable, LargerAmountFlattensTheCurve) {
    CCompressor low(44100.0f), high(44100.0f);
    low.setAmount(0.0f);
    high.setAmount(1.0f);
    // Full level gives the same output for every amount, so a larger amount shows as more gain on
    // the quieter levels. These entries all lie below full level.
    for (int i : {10, 100, 1000, 3000})
        EXPECT_GT(high.gainTable()[i], low.gainTable()[i]) << i;
}

TEST(CCompressorLookup, LevelMapsOntoTablePositions) {
    CCompressor comp(44100.0f);
    comp.setAmount(0.3f);
    comp.setPostamp(0.8f);
    const float* g = comp.gainTable();
    const float* s = comp.slopeTable();
    // Level 1 reads position 3999: the last entry, no interpolation.
    EXPECT_EQ(CCompressor::lookupGain(g, s, 1.0f), g[N - 1]);
    // The look-up scales by N - 1 but the curve by N - 2, so level 1 lands on the copy in the last
    // entry and still gets the full-level gain.
    EXPECT_EQ(CCompressor::lookupGain(g, s, 1.0f), g[N - 2]);
    EXPECT_EQ(CCompressor::lookupGain(g, s, 0.0f), g[0]);
    // A position between two entries lies between them.
    const float mid = CCompressor::lookupGain(g, s, 100.5f / (N - 1));
    // Position 100.5 is halfway between entries 100 and 101, and the gain falls as the level
    // rises, so the bounds are in this order.
    EXPECT_LT(mid, g[100]);
    EXPECT_GT(mid, g[101]);
    // Levels beyond the table, including those whose position no longer
    // fits the fixed-point word (from 32768 / 3999 = 8.19 on), read the last
    // entry and never outside the table.
    const float beyond[] = {1.0001f, 1.5f, 2.0f, 8.2f, 9.0f, 16.5f, 17.0f, 1000.0f, 1e6f, 3e38f,
                            std::numeric_limits<float>::infinity(),
                            std::numeric_limits<float>::quiet_NaN()};
    // Without a limit, a level such as 16.5 would give position 65983.5, which wraps in a 32-bit
    // word with 16 fraction bits to 447.5, a believable but wrong entry. Infinity and NaN must end
    // at the last entry as well.
    for (float level : beyond) EXPECT_EQ(CCompressor::lookupGain(g, s, level), g[N - 1]) << level;
}

TEST(CCompressorLookup, FixedPointIndexAgreesWithRoundingEverywhere) {
    qelref::Settings settings;
    settings.amount = 0.45f;
    settings.output = 0.7f;
    qelref::Model model(44100.0f, settings);
    CCompressor comp(44100.0f);
    applySettings(comp, settings);
    // Runs to position 4100, a little past the last entry, so the limit at the end of the table is
    // compared with the model too.
    for (int k = 0; k <= 4100 * 16; ++k) {
        // Positions on and around every sixteenth of an entry, where the
        // rounding to 1/65536 decides the index.
        const float level = (static_cast<float>(k) / 16.0f) / (N - 1);
        // The float on either side of each position catches a look-up that truncates where the
        // model rounds. At k = 0 the lower neighbour is 0 itself, so no level is negative.
        for (float l : {std::nextafter(level, 0.0f), level, std::nextafter(level, 2.0f)})
            ASSERT_EQ(CCompressor::lookupGain(comp.gainTable(), comp.slopeTable(), l), model.gainAt(l))
                << l;
    }
}

TEST(CCompressorOutputStage, SaturateAndClip) {
    const struct {
        float x;
        bool saturate;
        float expected;
    } cases[] = {
        {0.5f, true, 0.75f},  {-0.5f, true, -0.75f}, {2.0f, true, 1.0f},   {-2.0f, true, -1.0f},
        {1.0f, true, 1.0f},   {-1.0f, true, -1.0f},  {0.0f, true, 0.0f},   {0.25f, true, 0.4375f},
        {1.7f, false, 1.0f},  {-1.7f, false, -1.0f}, {0.3f, false, 0.3f},  {-1.0f, false, -1.0f},
        {1.0f, false, 1.0f},  {0.0f, false, 0.0f},
    };
    // The saturating rows follow 2x - x * x for positive x, mirrored for negative: 0.25 gives 0.5
    // - 0.0625 = 0.4375. Input must be limited to 1 before the curve, since 2.0 would otherwise
    // fold back to 0 instead of giving 1.
    for (const auto& c : cases)
        EXPECT_EQ(CCompressor::outputStage(c.x, c.saturate), c.expected)
            << c.x << (c.saturate ? " saturating" : " clipping");
}

// The block loop, bit for bit against the reference model, over settings
// that cover both output stages, loud and quiet inputs and block sizes down
// to 1 and 0, with parameter changes and several rebuilds between blocks.
TEST(CCompressorBlock, MatchesReferenceModel) {
    struct Case {
        const char* what;
        qelref::Settings s;
        float peak;
        float rate;
    };
    const Case cases[] = {
        {"defaults", {}, 1.0f, 44100.0f},
        {"clipping, hot input", {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f}, 4.0f, 44100.0f},
        {"saturating, hot input", {1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f}, 3.0f, 48000.0f},
        {"far beyond the table", {1.0f, 0.0f, 0.2f, 0.5f, 0.9f, 1.0f}, 20.0f, 44100.0f},
        {"quiet, slow", {0.2f, 1.0f, 1.0f, 0.9f, 0.3f, 1.0f}, 0.2f, 96000.0f},
    };
    // Blocks of 0 frames must leave envelope and level untouched, and the odd sizes show that the
    // result does not depend on where a block starts.
    const int blocks[] = {64, 1, 0, 511, 7, 1024, 0, 300};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<float> inL, inR;
        qelref::makeSignal(inL, inR, 40000, c.peak);
        CCompressor comp(44100.0f);
        // The instance is built at 44100 Hz and switched afterwards, whereas the model gets the
        // case's rate directly, so a value left over from the old rate would show as a difference.
        comp.setSamplerate(c.rate);
        applySettings(comp, c.s);
        comp.Suspend();
        qelref::Model model(c.rate, c.s);
        std::vector<float> outL(1024), outR(1024), refL(1024), refR(1024);
        size_t pos = 0;
        int b = 0;
        // Leaves room for the largest block, 1024 frames, so the input pointers never run past the
        // signal whichever size comes next.
        while (pos + 1024 < inL.size()) {
            const int n = blocks[b++ % 8];
            // b has already been incremented, so this is every fifth block. The new amount is (b %
            // 11) / 10, always within 0 to 1: b = 5 gives 0.5 and b = 15 gives 0.4.
            if (b % 5 == 0) {
                // Three rebuilds in a row, then the last one must be heard.
                qelref::Settings s = c.s;
                s.amount = static_cast<float>(b % 11) / 10.0f;
                comp.setAmount(0.123f);
                comp.setAmount(0.777f);
                comp.setAmount(s.amount);
                // The model is given only the final amount, so a block that still used the table
                // for 0.123 or 0.777 would differ from it.
                model.apply(s);
            }
            float* in[2] = {inL.data() + pos, inR.data() + pos};
            float* out[2] = {outL.data(), outR.data()};
            comp.processReplacing(in, out, n);
            model.run(in[0], in[1], refL.data(), refR.data(), n, false);
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(outL[i], refL[i]) << "frame " << pos + i;
                ASSERT_EQ(outR[i], refR[i]) << "frame " << pos + i;
            }
            // The state is compared as well as the sound, since clipping can hide a difference in
            // it until a later block.
            ASSERT_EQ(comp.envelope(), model.env);
            ASSERT_EQ(comp.level(), model.lev);
            pos += static_cast<size_t>(n);
        }
    }
}

TEST(CCompressorBlock, ProcessAddsAndProcessReplacingOverwrites) {
    std::vector<float> inL, inR;
    qelref::makeSignal(inL, inR, 4096, 1.5f);
    // Two instances, because processing moves the envelope and level: a second pass on one
    // instance would start from a different state and give other samples.
    CCompressor adding(44100.0f), replacing(44100.0f);
    // The fill values differ between left and right, so swapped channels are noticed, and 12345
    // would show in the result if replacing added to the buffer.
    std::vector<float> addL(4096, 0.25f), addR(4096, -0.5f), repL(4096, 12345.0f),
        repR(4096, 12345.0f);
    float* in[2] = {inL.data(), inR.data()};
    float* add[2] = {addL.data(), addR.data()};
    float* rep[2] = {repL.data(), repR.data()};
    adding.process(in, add, 4096);
    replacing.processReplacing(in, rep, 4096);
    bool nonZero = false;
    for (int i = 0; i < 4096; ++i) {
        // Exact equality holds because adding to the buffer is the same single float addition as
        // on this side.
        ASSERT_EQ(addL[i], 0.25f + repL[i]) << i;
        ASSERT_EQ(addR[i], -0.5f + repR[i]) << i;
        nonZero = nonZero || repL[i] != 0.0f;
    }
    // Guards against a pass in which both instances produced nothing but silence.
    EXPECT_TRUE(nonZero);
}

// After a loud block, silence: at the end of every block envelope and level
// are zero or normal numbers, and they reach exact zero (where the level
// smoother alone would stall on a denormal for good).
TEST(CCompressorBlock, SilenceDecaysToExactZeros) {
    // Whatever clears tiny values has to work for every block length, including one frame at a
    // time.
    for (int n : {1, 64, 4096}) {
        SCOPED_TRACE(testing::Message() << "block " << n);
        CCompressor comp(44100.0f);
        // Release 0 is the shortest, 5 ms, which keeps the decay well within the frame limit
        // below.
        comp.setRelease(0.0f);
        std::vector<float> l(4096, 0.9f), r(4096, -0.9f), oL(4096), oR(4096);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {oL.data(), oR.data()};
        comp.processReplacing(in, out, 4096);
        // The level must have risen first, or the decay loop would end at once and prove nothing.
        ASSERT_GT(comp.level(), 0.1f);
        // The input pointers still refer to these vectors, so overwriting them in place turns the
        // following blocks silent.
        std::fill(l.begin(), l.end(), 0.0f);
        std::fill(r.begin(), r.end(), 0.0f);
        long frames = 0;
        // The limit, about 45 seconds of audio at 44100 Hz, makes a stalled decay fail the checks
        // after the loop instead of hanging the test.
        while ((comp.envelope() != 0.0f || comp.level() != 0.0f) && frames < 2000000) {
            comp.processReplacing(in, out, n);
            frames += n;
            for (float x : {comp.envelope(), comp.level()})
                ASSERT_TRUE(x == 0.0f || std::fpclassify(x) == FP_NORMAL) << x;
            // The output must be zero from the first silent frame, even while envelope and level
            // are still falling, because the gain multiplies an input of 0.
            for (int i = 0; i < n; ++i) ASSERT_EQ(oL[i], 0.0f);
        }
        EXPECT_EQ(comp.envelope(), 0.0f);
        EXPECT_EQ(comp.level(), 0.0f);
        EXPECT_LT(frames, 2000000);
    }
}

TEST(CCompressorBlock, SuspendClearsEnvelopeAndLevelOnly) {
    CCompressor comp(44100.0f);
    comp.setAttack(0.7f);
    std::vector<float> l(512, 0.7f), r(512, 0.7f), oL(512), oR(512);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {oL.data(), oR.data()};
    comp.processReplacing(in, out, 512);
    // Confirms there is something to clear; otherwise the zeros after Suspend would hold without
    // it.
    ASSERT_GT(comp.envelope(), 0.0f);
    comp.Suspend();
    EXPECT_EQ(comp.envelope(), 0.0f);
    EXPECT_EQ(comp.level(), 0.0f);
    // The attack setting must survive: 5 + 0.7 * 145 = 106.5 ms.
    EXPECT_FLOAT_EQ(comp.attackTime(), 106.5f);
}

}  // namespace
