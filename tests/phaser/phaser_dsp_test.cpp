// The phaser's mappings and kernel on plain values, and the effect class
// built directly where its inner state shows more than its output.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "avarnphaser.h"
#include "phaser_core.h"

namespace {

using namespace phaser;

// Runs the phaser's parts from the inside out. Pure mapping functions turn 0..1 parameter values
// into coefficients, the block kernel is compared with a plain per-sample version driven by those
// coefficients, and the effect class is then read through channelState. Results are largely
// compared exactly, so a change in the order or precision of the arithmetic can fail a test
// without being audible. In the effect tests a parameter change is followed by settle(), a
// zero-frame block, before the channel state is read, because the state shows the change after a
// process call.
constexpr double kPi = 3.14159265358979323846;

// --- Mappings -----------------------------------------------------------------

TEST(PhaserMapping, StageCountRoundTrips) {
    // 11/23 is about 0.478; times 20 plus 3 gives 12.57, and the expected 13 is the nearest count.
    // Cutting off the fraction would give 12.
    EXPECT_EQ(stageCountFor(11.0f / 23.0f), 13);
    EXPECT_EQ(stageCountFor(0.0f), 3);
    EXPECT_EQ(stageCountFor(1.0f), 23);
    // Takes n to its value (n - 3) / 20 and back, for instance 13 to 0.5 to 13. A neighbouring
    // count lies 1/20 away; the two guards keep that step within 0..1, since one beyond 23 would
    // be 1.05.
    for (int n = kMinStages; n <= kMaxStages; ++n) {
        EXPECT_EQ(stageCountFor(static_cast<float>((n - 3) / 20.0)), n);
        if (n < kMaxStages) {
            EXPECT_EQ(stageCountFor(static_cast<float>((n - 2) / 20.0)), n + 1);
        }
        if (n > kMinStages) {
            EXPECT_EQ(stageCountFor(static_cast<float>((n - 4) / 20.0)), n - 1);
        }
    }
    // Values outside 0..1 give -1 instead of being clamped to 3 or 23. NaN fails ordinary range
    // comparisons and 1e30 does not fit an int, so both have to be caught before a conversion to
    // int.
    EXPECT_EQ(stageCountFor(-0.2f), -1);
    EXPECT_EQ(stageCountFor(1.1f), -1);
    EXPECT_EQ(stageCountFor(std::nanf("")), -1);
    EXPECT_EQ(stageCountFor(1e30f), -1);
}

TEST(PhaserMapping, Saturator) {
    // The norm scales the input in the kernel's x * norm / (1 + amount * x * x). With amount 1 and
    // norm 2, a full-scale x = 1 comes out as 1 * 2 / (1 + 1) = 1.
    struct Case {
        float distortion;
        double amount, norm, tolerance;
    };
    const Case cases[] = {
        {0.0f, 0.0, 1.0, 0.0},      // passes the signal unchanged
        {0.2233f, 1.0, 2.0, 1e-3},  // d reaches 1 near 0.2233
        {0.7f, 7.51, 6.177, 5e-3},
        {1.0f, 20.0, 4.2, 1e-5},
    };
    for (const Case& c : cases) {
        const Saturator s = saturator(c.distortion);
        // The extra 1e-6 leaves room for narrowing to float, which the case with tolerance 0 would
        // otherwise not have.
        EXPECT_NEAR(s.amount, c.amount, c.tolerance + 1e-6) << c.distortion;
        EXPECT_NEAR(s.norm, c.norm, c.tolerance * 2 + 1e-6) << c.distortion;
    }
    // Exact here, not just near: amount 0 and norm 1 turn the saturator into x * 1 / (1 + 0),
    // which returns the sample bit for bit.
    EXPECT_EQ(saturator(0.0f).amount, 0.0f);
    EXPECT_EQ(saturator(0.0f).norm, 1.0f);
}

// Values the mappings narrow once are worked wholly in double from the
// widened floats: no product is rounded to float on the way.
TEST(PhaserMapping, NarrowedOnceFromDouble) {
    const double e3 = std::exp(3.0), e4 = std::exp(4.0);
    for (const float v : {0.0f, 0.1f, 0.2233f, 0.3f, 0.7f, 0.77f, 0.9f, 1.0f}) {
        // Widening the float keeps its rounding error: 0.1f as a double is not 0.1. The expected
        // values must start from that same number to match exactly.
        const double w = v;
        EXPECT_EQ(saturator(v).amount, static_cast<float>(20.0 * (std::exp(3.0 * w) - 1.0) / (e3 - 1.0)))
            << v;
        EXPECT_EQ(lfoRateHz(v, false), static_cast<float>((std::exp(4.0 * w) - 1.0) / (e4 - 1.0) * 2))
            << v;
        EXPECT_EQ(lfoRateHz(v, true), static_cast<float>((std::exp(4.0 * w) - 1.0) / (e4 - 1.0) * 10))
            << v;
        for (const float fs : {44100.0f, 48000.0f, 96000.0f}) {
            // Below 0.0001 the smoothings use a fixed time instead of this formula, which would
            // divide by zero at v = 0.
            if (v < 0.0001f) continue;
            const double rate = fs;
            EXPECT_EQ(attackSmoothing(v, fs).coef, static_cast<float>(std::exp(-1.0 / (rate * w * 0.4))))
                << v << " at " << fs;
            EXPECT_EQ(releaseSmoothing(v, fs).coef, static_cast<float>(std::exp(-1.0 / (rate * w))))
                << v << " at " << fs;
        }
    }
}

TEST(PhaserMapping, LfoRateAndOscillator) {
    EXPECT_EQ(lfoRateHz(0.0f, false), 0.0f);
    EXPECT_FLOAT_EQ(lfoRateHz(1.0f, false), 2.0f);
    EXPECT_FLOAT_EQ(lfoRateHz(1.0f, true), 10.0f);
    // By hand: (e^1.2 - 1) / (e^4 - 1) = 2.3201 / 53.598 = 0.0433, doubled for the 2 Hz range.
    EXPECT_NEAR(lfoRateHz(0.3f, false), 0.0866, 1e-4);

    // The recursion yields sin(0), sin(w), sin(2w), ... on the left and
    // sin(phi), sin(phi + w), ... on the right, w = 6.183 rate / fs.
    const float rate = 7.0f, fs = 1000.0f, stereo = 0.3f;
    // The recursion is sin(kw) = 2cos(w) sin((k-1)w) - sin((k-2)w). For its first output to be
    // sin(0), the start values have to lie one and two steps earlier, at sin(-w) and sin(-2w), and
    // on the right the same steps before phi.
    const OscillatorStart o = oscillatorStart(rate, fs, stereo);
    const double w = 6.183 * rate / fs, phi = 6.183 * stereo;
    double l1 = o.leftOsc1, l2 = o.leftOsc2, r1 = o.rightOsc1, r2 = o.rightOsc2;
    // Here w is about 0.0433, so 2000 steps cover nearly 14 cycles. Rounding errors add up in the
    // recursion, and the 1e-9 bound limits that drift over the whole run.
    for (int k = 0; k < 2000; ++k) {
        const double l = o.coef * l1 - l2;
        const double r = o.coef * r1 - r2;
        l2 = l1;
        l1 = l;
        r2 = r1;
        r1 = r;
        ASSERT_NEAR(l, std::sin(k * w), 1e-9) << k;
        ASSERT_NEAR(r, std::sin(phi + k * w), 1e-9) << k;
    }
    // Rate 0: both stay at their start values.
    const OscillatorStart still = oscillatorStart(0.0f, fs, 0.25f);
    // With w = 0 the coefficient is 2cos(0) = 2, and 2s - s = s holds the start value. The right
    // channel therefore rests at the sine of its stereo offset, not at zero.
    EXPECT_EQ(still.coef, 2.0);
    EXPECT_EQ(still.leftOsc1, 0.0);
    EXPECT_DOUBLE_EQ(still.rightOsc1, std::sin(6.183 * 0.25));
    EXPECT_DOUBLE_EQ(still.rightOsc2, std::sin(6.183 * 0.25));
}

TEST(PhaserMapping, EnvelopeTimesAndShares) {
    const float fs = 48000.0f;
    // Attack: tau = 0.4 s x value; below 0.0001 it stays at 0.1 ms without 0.4.
    EXPECT_NEAR(attackSmoothing(0.5f, fs).coef, std::exp(-1.0 / (fs * 0.5 * 0.4)), 1e-7);
    // The floor at 48 kHz is 48000 * 0.0001 = 4.8 samples, a coefficient of about 0.812. Applying
    // the 0.4 factor here as well would shorten it to 1.92 samples.
    EXPECT_NEAR(attackSmoothing(0.0f, fs).coef, std::exp(-1.0 / (fs * 0.0001)), 1e-7);
    EXPECT_NEAR(attackSmoothing(0.00009f, fs).coef, std::exp(-1.0 / (fs * 0.0001)), 1e-7);
    EXPECT_NEAR(releaseSmoothing(0.5f, fs).coef, std::exp(-1.0 / (fs * 0.5)), 1e-7);
    EXPECT_NEAR(releaseSmoothing(0.0f, fs).coef, std::exp(-1.0 / (fs * 0.0001)), 1e-7);
    const Smoothing s = attackSmoothing(0.3f, fs);
    // The two weights add up to 1, so for a steady input the envelope settles at the input's own
    // level.
    EXPECT_EQ(s.complement, 1.0f - s.coef);

    // The kernel computes offset + scale * env and caps it at 1. This rising map reaches the cap
    // at env 0.4; the inverted one below stays capped until env 1/3 and falls to 0 at env 1.
    const EnvelopeMap e = envelopeMap(0.0f, 1.0f);  // e = 2.5 env
    EXPECT_EQ(e.offset, 0.0f);
    EXPECT_EQ(e.scale, 2.5f);
    const EnvelopeMap inverted = envelopeMap(1.0f, 0.0f);
    EXPECT_EQ(inverted.offset, 1.5f);
    EXPECT_EQ(inverted.scale, -1.5f);

    // The centre is the middle of 0.2 and 0.8 and the depth half their distance, so a sine from -1
    // to 1 sweeps exactly between the two limits.
    const LfoMap full = lfoMap(0.0f, 0.2f, 0.8f);
    EXPECT_FLOAT_EQ(full.center, 0.5f);
    EXPECT_FLOAT_EQ(full.depth, 0.3f);
    const LfoMap none = lfoMap(1.0f, 0.2f, 0.8f);  // the envelope only
    EXPECT_EQ(none.center, 0.0f);
    EXPECT_EQ(none.depth, 0.0f);

    // The first argument is the feedback amount, the second the output setting, where 0.5 is
    // unity. Gain falls as sqrt(1 - feedback^2): at 0.99 it is about 0.141. An output setting of 0
    // mutes.
    EXPECT_EQ(outputGain(0.0f, 0.5f), 1.0f);
    EXPECT_NEAR(outputGain(0.99f, 0.5f), std::sqrt(1 - 0.99 * 0.99), 1e-6);
    EXPECT_EQ(outputGain(0.5f, 0.0f), 0.0f);
}

TEST(PhaserMapping, NoiseComesFromTheCLibraryGenerator) {
    std::vector<float> table(4096);
    // Seeding twice with the same value replays one rand() sequence, so the table must take one
    // number per entry, in order. Another rand() call between the seeding and the loop's end would
    // shift the comparison.
    std::srand(77);
    InitNoise(table.data(), static_cast<int>(table.size()));
    std::srand(77);
    bool someNonZero = false;
    for (float v : table) {
        const float expected =
            static_cast<float>(static_cast<double>(std::rand()) / (1048576.0 * 2147483647.0));
        ASSERT_EQ(v, expected);
        ASSERT_GE(v, 0.0f);
        ASSERT_LE(v, std::ldexp(1.0f, -20));
        // A table of zeros would pass both range checks; this shows that the generator's values
        // really arrive.
        someNonZero = someNonZero || v != 0.0f;
    }
    EXPECT_TRUE(someNonZero);
}

// --- Kernel -------------------------------------------------------------------

// The per-sample steps written plainly, one channel at a time, left before
// right, straight on the channel records.
void referenceBlock(const Coefficients& c, Channel* ch, const float* const* in, float** out,
                    const float* noise, int frames) {
    for (int i = 0; i < frames; ++i) {
        for (int k = 0; k < 2; ++k) {
            Channel& s = ch[k];
            // Both channels add the same noise sample, so the noise is identical left and right.
            const float x = in[k][i] + noise[i];
            const float p = x * x;
            // The oscillator moves on before it is used, so a sample hears the new value. It stays
            // in double and is narrowed to float where it enters the sweep.
            const double osc = c.oscCoef * s.osc1 - s.osc2;
            s.osc2 = s.osc1;
            s.osc1 = osc;
            // The envelope follows the squared input: the attack weights while it rises, the
            // release weights when it falls or stays equal.
            if (s.env < p)
                s.env = s.env * c.attackCoef + c.attackComp * p;
            else
                s.env = s.env * c.releaseCoef + c.releaseComp * p;
            float e = c.envOffset + c.envScale * s.env;
            // Capped at the top alone; a negative e passes on into the sum and is caught by the
            // clamp of w.
            if (e > 1.0f) e = 1.0f;
            float w = c.envMix * e + c.lfoCenter + c.lfoDepth * static_cast<float>(osc);
            // The negated w is the all-pass coefficient. Beyond magnitude 1 the stages' recursion
            // would grow without bound.
            w = std::fmax(-1.0f, std::fmin(1.0f, w));
            const float y = x * c.distNorm / (1.0f + c.distAmount * p);
            // The feedback is the chain's output from the previous sample, read from lastOut and
            // not from the last stage, so it survives a change of the stage count.
            const float u = y + c.feedbackCoef * s.lastOut;
            const float a = -w;
            float v = u;
            // First-order all-passes in series: o = a * (v - previous out) + previous in. Both old
            // values must be read before they are overwritten, and a stage's output is the next
            // one's input.
            for (int j = 0; j < c.nStages; ++j) {
                const float o = a * (v - s.stageOut[j]) + s.stageIn[j];
                s.stageIn[j] = v;
                s.stageOut[j] = o;
                v = o;
            }
            s.lastOut = s.stageOut[c.nStages - 1];
            const float q = s.stageOut[c.nStages - 1];
            // dryWet runs from wet to dry: 0 gives the chain's output q, 1 gives y. The dry part
            // is the saturated signal, not the raw input.
            const float r = q + c.dryWet * (y - q);
            out[k][i] = r * c.outGain;
        }
    }
}

// Builds one consistent set from the real mappings, so the kernel meets plausible values. envMix
// is set before lfoMap reads it, and outputGain gets the same 0.6 as the feedback, which makes the
// gain sqrt(1 - 0.36) = 0.8.
Coefficients someCoefficients(int stages) {
    Coefficients c;
    const Smoothing a = attackSmoothing(0.02f, 44100.0f), r = releaseSmoothing(0.05f, 44100.0f);
    c.attackCoef = a.coef;
    c.attackComp = a.complement;
    c.releaseCoef = r.coef;
    c.releaseComp = r.complement;
    const OscillatorStart o = oscillatorStart(lfoRateHz(0.6f, false), 44100.0f, 0.3f);
    c.oscCoef = o.coef;
    c.envMix = 0.4f;
    const EnvelopeMap e = envelopeMap(0.1f, 0.9f);
    c.envOffset = e.offset;
    c.envScale = e.scale;
    const LfoMap l = lfoMap(c.envMix, 0.05f, 0.85f);
    c.lfoCenter = l.center;
    c.lfoDepth = l.depth;
    const Saturator s = saturator(0.5f);
    c.distAmount = s.amount;
    c.distNorm = s.norm;
    c.feedbackCoef = 0.6f;
    c.dryWet = 0.3f;
    c.outGain = outputGain(0.6f, 0.5f);
    c.nStages = stages;
    return c;
}

TEST(PhaserKernel, MatchesThePlainPerSampleSteps) {
    const int frames = 3000;
    std::vector<float> inL(frames), inR(frames), noise(frames);
    unsigned seed = 1;
    for (int i = 0; i < frames; ++i) {
        // A fixed-seed generator on unsigned arithmetic, whose wrap-around is defined, so the
        // input repeats from run to run. The shifts keep the added parts small: below 0.084 on the
        // left input and about 1e-6 in the noise.
        seed = seed * 1664525u + 1013904223u;
        inL[i] =
            static_cast<float>(0.8 * std::sin(i * 0.05)) + static_cast<float>(seed >> 9) * 1e-8f;
        inR[i] = static_cast<float>(0.5 * std::sin(i * 0.11 + 1.0));
        noise[i] = static_cast<float>(seed >> 12) * 1e-12f;
    }
    for (int stages : {3, 13, 23}) {
        const Coefficients c = someCoefficients(stages);
        // Rate, sample rate and stereo must equal those in someCoefficients: the start values fit
        // the sine recursion for that coefficient alone.
        const OscillatorStart o = oscillatorStart(lfoRateHz(0.6f, false), 44100.0f, 0.3f);
        Channel fast[2], ref[2];
        for (Channel* set : {fast, ref}) {
            set[0].clear();
            set[1].clear();
            set[0].osc1 = o.leftOsc1;
            set[0].osc2 = o.leftOsc2;
            set[1].osc1 = o.rightOsc1;
            set[1].osc2 = o.rightOsc2;
        }
        std::vector<float> fl(frames), fr(frames), rl(frames), rr(frames);
        // In uneven pieces, to carry the state across calls.
        for (int pos = 0, piece = 1; pos < frames; pos += piece, piece = piece * 3 % 511 + 1) {
            const int n = std::min(piece, frames - pos);
            processBlock<false>(c, fast[0], fast[1], inL.data() + pos, inR.data() + pos,
                                fl.data() + pos, fr.data() + pos, noise.data() + pos, n);
        }
        const float* in[2] = {inL.data(), inR.data()};
        float* out[2] = {rl.data(), rr.data()};
        referenceBlock(c, ref, in, out, noise.data(), frames);
        // Exact equality: a faster kernel must keep the order of the float operations, not merely
        // come close.
        ASSERT_EQ(fl, rl) << stages << " stages";
        ASSERT_EQ(fr, rr) << stages << " stages";
        for (int k = 0; k < 2; ++k) {
            // Comparing bytes also covers the stages beyond the count in use, which must remain as
            // clear() left them.
            EXPECT_EQ(std::memcmp(fast[k].stageOut, ref[k].stageOut, sizeof ref[k].stageOut), 0);
            EXPECT_EQ(fast[k].env, ref[k].env);
            EXPECT_EQ(fast[k].osc1, ref[k].osc1);
        }
    }
}

TEST(PhaserKernel, ProcessAddsToTheOutput) {
    const Coefficients c = someCoefficients(7);
    const int frames = 200;
    std::vector<float> inL(frames, 0.25f), inR(frames, -0.5f), noise(frames, 0.0f);
    Channel a[2], b[2];
    for (Channel* set : {a, b})
        for (int k = 0; k < 2; ++k) {
            set[k].clear();
            set[k].osc1 = 0.1;
            set[k].osc2 = 0.05;
        }
    // The 9.0 fill must vanish under processBlock<false>. If that call added instead, l1 would
    // carry the 9 and the sums below would fail.
    std::vector<float> l1(frames, 9.0f), r1(frames, 9.0f), l2(frames, 1.5f), r2(frames, -2.0f);
    processBlock<false>(c, a[0], a[1], inL.data(), inR.data(), l1.data(), r1.data(), noise.data(),
                        frames);
    processBlock<true>(c, b[0], b[1], inL.data(), inR.data(), l2.data(), r2.data(), noise.data(),
                       frames);
    for (int i = 0; i < frames; ++i) {
        // Exact, because adding to the output is the same single float addition as here.
        ASSERT_EQ(l2[i], 1.5f + l1[i]);
        ASSERT_EQ(r2[i], -2.0f + r1[i]);
    }
}

// --- The effect class, built directly -----------------------------------------

// Records the order of setParameter calls and the editor notifications.
class Recorder : public AVarnPhaser {
public:
    Recorder() : AVarnPhaser(nullptr) {}
    // Records the index and then forwards, so the effect behaves as usual. Calls made while the
    // base class is being constructed do not get here, as virtual calls reach a derived class
    // after its base is complete.
    void setParameter(int32_t index, float value) override {
        calls.push_back(index);
        AVarnPhaser::setParameter(index, value);
    }
    std::vector<int> calls;
    int notified = 0;

protected:
    void postUpdateEditor() override { ++notified; }
};

// Has the effect take over pending changes without processing a sample: with zero frames the
// oscillators and filters stay put, and what differs afterwards comes from the change itself.
void settle(AVarnPhaser& fx) {
    float l = 0, r = 0;
    float* io[2] = {&l, &r};
    fx.processReplacing(io, io, 0);
}

// Despite its name, feeds two fixed sines, different left and right, in blocks of 256 with a
// shorter last one. The output is dropped; what counts is the state left behind. A new call starts
// the sines again at i = 0.
void runNoise(AVarnPhaser& fx, int frames) {
    std::vector<float> l(static_cast<size_t>(frames)), r(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i) {
        l[i] = static_cast<float>(0.7 * std::sin(i * 0.031));
        r[i] = static_cast<float>(0.6 * std::sin(i * 0.017 + 0.5));
    }
    std::vector<float> ol(l.size()), orr(r.size());
    for (int pos = 0; pos < frames; pos += 256) {
        const int n = std::min(256, frames - pos);
        float* in[2] = {l.data() + pos, r.data() + pos};
        float* out[2] = {ol.data() + pos, orr.data() + pos};
        fx.processReplacing(in, out, n);
    }
}

TEST(PhaserEffect, ProgramsApplyInRecordOrder) {
    Recorder fx;
    fx.calls.clear();
    fx.setProgram(5);
    // These are parameter indices in the order of the record's fields: distortion (11) and
    // feedback (12) follow maxEnv (3), and the stage count (10) comes last.
    const std::vector<int> order = {0, 1, 2, 3, 11, 12, 5, 6, 7, 8, 4, 13, 14, 9, 10};
    EXPECT_EQ(fx.calls, order);
    EXPECT_EQ(fx.getProgram(), 5);

    // The record's fields lie in that order too.
    AVarnPhaserProgram prog;
    const void* fields[] = {&prog.attack,     &prog.release,  &prog.minEnv,    &prog.maxEnv,
                            &prog.distortion, &prog.feedback, &prog.frequency, &prog.stereo,
                            &prog.minFreq,    &prog.maxFreq,  &prog.envLfoMix, &prog.outGain,
                            &prog.dryWet,     &prog.extend,   &prog.stages};
    // The fields are consecutive floats without gaps: envLfoMix, at position 10, lies 40 bytes in,
    // and the name follows at 60.
    for (size_t i = 0; i < 15; ++i)
        EXPECT_EQ(reinterpret_cast<const char*>(fields[i]) - reinterpret_cast<const char*>(&prog),
                  static_cast<std::ptrdiff_t>(i * sizeof(float)));
    EXPECT_EQ(offsetof(AVarnPhaserProgram, name), 15 * sizeof(float));
    EXPECT_EQ(sizeof prog.name, 24u);
}

TEST(PhaserEffect, IndexBeyondTheTableOnlyNotifiesTheEditor) {
    Recorder fx;
    fx.setParameter(6, 0.5f);
    EXPECT_EQ(fx.notified, 0);  // no editor attached: nobody to tell
    new vst2::AEffEditor(&fx);  // attaches itself; the effect owns it
    std::vector<float> before(15);
    for (int i = 0; i < 15; ++i) before[i] = fx.getParameter(i);
    const int notified = fx.notified;
    // One index past the last and one below the first: both notify the editor, and the stored
    // values stay as they were.
    fx.setParameter(15, 0.3f);
    fx.setParameter(-1, 0.3f);
    EXPECT_EQ(fx.notified, notified + 2);
    for (int i = 0; i < 15; ++i) EXPECT_EQ(fx.getParameter(i), before[i]) << i;
    fx.setParameter(6, 0.3f);
    EXPECT_EQ(fx.notified, notified + 3);

    // The marker text shows that a refused index leaves the caller's buffer alone instead of
    // writing an empty string.
    char text[16];
    std::strcpy(text, "untouched");
    fx.getParameterName(15, text);
    fx.getParameterLabel(15, text);
    fx.getParameterDisplay(-1, text);
    EXPECT_STREQ(text, "untouched");
    vst2::VstPinProperties pin;
    std::strcpy(pin.label, "untouched");
    EXPECT_FALSE(fx.getInputProperties(2, &pin));
    EXPECT_STREQ(pin.label, "untouched");
    EXPECT_FALSE(fx.getProgramNameIndexed(0, 16, text));
    EXPECT_STREQ(text, "untouched");
}

TEST(PhaserEffect, RaisingTheStageCountClearsOnlyTheNewStages) {
    AVarnPhaser fx(nullptr);
    // Running with 23 stages first leaves a signal in the upper ones. Dropping to 13 does not
    // clear them, as the check below confirms; without those leftovers, clearing could not be told
    // from memory that was zero already.
    fx.setParameter(AVarnPhaser::kStages, 1.0f);  // 23 stages: fill them all
    runNoise(fx, 2048);
    fx.setParameter(AVarnPhaser::kStages, 0.5f);  // 13
    runNoise(fx, 1024);
    const Channel before = fx.channelState(0);
    for (int k = 0; k < 23; ++k) ASSERT_NE(before.stageOut[k], 0.0f) << k;

    struct Step {
        int stages;
        std::vector<int> cleared;
    };
    // 13 -> 20 clears 13..19; down to 5 clears nothing; up to 7 clears 5 and 6.
    const Step steps[] = {{20, {13, 14, 15, 16, 17, 18, 19}}, {5, {}}, {7, {5, 6}}};
    for (const Step& s : steps) {
        // Copies, taken before the change. The l and r below are references to the live state, so
        // holding references here too would compare the state with itself.
        const Channel l0 = fx.channelState(0), r0 = fx.channelState(1);
        fx.setParameter(AVarnPhaser::kStages, static_cast<float>((s.stages - 3) / 20.0));
        EXPECT_EQ(fx.getStageCount(), s.stages);
        settle(fx);
        const Channel& l = fx.channelState(0);
        const Channel& r = fx.channelState(1);
        for (int k = 0; k < 23; ++k) {
            const bool cleared =
                std::find(s.cleared.begin(), s.cleared.end(), k) != s.cleared.end();
            if (cleared) {
                EXPECT_EQ(l.stageOut[k], 0.0f) << s.stages << ": " << k;
                EXPECT_EQ(l.stageIn[k], 0.0f) << s.stages << ": " << k;
                EXPECT_EQ(r.stageOut[k], 0.0f) << s.stages << ": " << k;
                EXPECT_EQ(r.stageIn[k], 0.0f) << s.stages << ": " << k;
            } else {
                EXPECT_EQ(l.stageOut[k], l0.stageOut[k]) << s.stages << ": " << k;
                EXPECT_EQ(r.stageIn[k], r0.stageIn[k]) << s.stages << ": " << k;
            }
        }
        // Refills the stages now in use, so that the next step again has non-zero values to clear
        // or keep.
        runNoise(fx, 300);
    }
}

TEST(PhaserEffect, FeedbackAfterAStageChangeComesFromTheOldLastStage) {
    AVarnPhaser fx(nullptr);
    fx.setParameter(AVarnPhaser::kFeedback, 1.0f);
    runNoise(fx, 1000);
    const Channel before = fx.channelState(0);
    // The effect starts with 13 stages, so index 12 is the last.
    EXPECT_EQ(before.lastOut, before.stageOut[12]);
    ASSERT_NE(before.lastOut, 0.0f);
    fx.setParameter(AVarnPhaser::kStages, static_cast<float>((20 - 3) / 20.0));
    settle(fx);
    // Stage 19 is the new last stage and has just been cleared. Feedback taken from there would
    // drop to zero for one sample; lastOut still carries the old chain's output across the change.
    EXPECT_EQ(fx.channelState(0).lastOut, before.stageOut[12]);
    EXPECT_EQ(fx.channelState(0).stageOut[19], 0.0f);
}

TEST(PhaserEffect, StageStepsStopAtTheEnds) {
    Recorder fx;
    EXPECT_EQ(fx.getStageCount(), 13);
    fx.calls.clear();
    fx.SetStageUp();
    EXPECT_EQ(fx.getStageCount(), 14);
    EXPECT_EQ(fx.calls, std::vector<int>{10});  // through the virtual setParameter
    fx.SetStageDown();
    fx.SetStageDown();
    EXPECT_EQ(fx.getStageCount(), 12);

    fx.setParameter(AVarnPhaser::kStages, 1.0f);
    fx.calls.clear();
    // At the limit the step makes no setParameter call at all, rather than setting the same value
    // again.
    fx.SetStageUp();
    EXPECT_EQ(fx.getStageCount(), 23);
    EXPECT_TRUE(fx.calls.empty());
    fx.setParameter(AVarnPhaser::kStages, 0.0f);
    fx.calls.clear();
    fx.SetStageDown();
    EXPECT_EQ(fx.getStageCount(), 3);
    EXPECT_TRUE(fx.calls.empty());
}

TEST(PhaserEffect, NewSampleRateRestartsLfosAndClearsEnvelopesOnly) {
    AVarnPhaser fx(nullptr);
    runNoise(fx, 3000);
    const Channel l0 = fx.channelState(0);
    ASSERT_NE(l0.env, 0.0f);
    fx.setSampleRate(48000.0f);
    settle(fx);
    const Channel& l = fx.channelState(0);
    const Channel& r = fx.channelState(1);
    EXPECT_EQ(l.env, 0.0f);
    EXPECT_EQ(r.env, 0.0f);
    // The expected start is worked out from the new rate and a stereo value of 0.5, the effect's
    // initial setting. The filter memory and the feedback sample below carry on unchanged.
    const OscillatorStart o = oscillatorStart(fx.getLfoRate(), 48000.0f, 0.5f);
    EXPECT_EQ(l.osc1, o.leftOsc1);
    EXPECT_EQ(l.osc2, o.leftOsc2);
    EXPECT_EQ(r.osc1, o.rightOsc1);
    EXPECT_EQ(r.osc2, o.rightOsc2);
    EXPECT_EQ(std::memcmp(l.stageOut, l0.stageOut, sizeof l0.stageOut), 0);
    EXPECT_EQ(std::memcmp(l.stageIn, l0.stageIn, sizeof l0.stageIn), 0);
    EXPECT_EQ(l.lastOut, l0.lastOut);
}

TEST(PhaserEffect, WhichParametersTouchTheRunningState) {
    struct Case {
        int index;
        bool clearsEnvelope, restartsLfo;
    };
    const Case cases[] = {
        {AVarnPhaser::kAttack, true, false},  {AVarnPhaser::kRelease, true, false},
        {AVarnPhaser::kFreq, false, true},    {AVarnPhaser::kStereo, false, true},
        {AVarnPhaser::kExtend, false, true},  {AVarnPhaser::kMinEnv, false, false},
        {AVarnPhaser::kDist, false, false},   {AVarnPhaser::kFeedback, false, false},
        {AVarnPhaser::kDryWet, false, false}, {AVarnPhaser::kMaxFreq, false, false},
    };
    for (const Case& c : cases) {
        // A fresh effect for each case, so that a clear or restart from an earlier parameter
        // cannot be mistaken for this one's.
        AVarnPhaser fx(nullptr);
        runNoise(fx, 2000);
        const Channel before = fx.channelState(0);
        fx.setParameter(c.index, 0.42f);
        settle(fx);
        const Channel& after = fx.channelState(0);
        EXPECT_EQ(after.env == 0.0f, c.clearsEnvelope) << c.index;
        // The zero-frame block does not advance the oscillator, so a changed osc1 can come from a
        // restart alone.
        EXPECT_EQ(after.osc1 != before.osc1, c.restartsLfo) << c.index;
        EXPECT_EQ(std::memcmp(after.stageOut, before.stageOut, sizeof before.stageOut), 0)
            << c.index;
    }
}

TEST(PhaserEffect, SuspendClearsTheSignalStateButLetsTheLfoRun) {
    AVarnPhaser fx(nullptr);
    runNoise(fx, 2000);
    const Channel before = fx.channelState(1);
    fx.suspend();
    settle(fx);
    const Channel& after = fx.channelState(1);
    for (int k = 0; k < 23; ++k) {
        EXPECT_EQ(after.stageOut[k], 0.0f);
        EXPECT_EQ(after.stageIn[k], 0.0f);
    }
    EXPECT_EQ(after.env, 0.0f);
    EXPECT_EQ(after.lastOut, 0.0f);
    // The oscillator keeps its exact phase across suspend, so the sweep resumes where it stood
    // while filters, envelope and feedback start from silence.
    EXPECT_EQ(after.osc1, before.osc1);
    EXPECT_EQ(after.osc2, before.osc2);
}

TEST(PhaserEffect, NoiseTableFollowsTheBlockSize) {
    AVarnPhaser fx(nullptr);
    EXPECT_EQ(fx.noiseLength(), 1024);
    fx.setBlockSize(96);
    EXPECT_EQ(fx.noiseLength(), 96);
    for (int i = 0; i < 96; ++i) {
        EXPECT_GE(fx.noiseTable()[i], 0.0f);
        EXPECT_LE(fx.noiseTable()[i], std::ldexp(1.0f, -20));
    }
    fx.setBlockSize(1 << 30);  // capped, served in pieces
    // The table stops at 2^20 entries while the block size is still reported as requested, so the
    // two must not be taken as equal for large blocks.
    EXPECT_EQ(fx.noiseLength(), 1 << 20);
    EXPECT_EQ(fx.getBlockSize(), 1 << 30);
}

}  // namespace
