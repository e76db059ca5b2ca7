// ovk-Skelvo.so driven through its dispatcher, as a host does.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace {

using testing_support::loadPlugin;

enum { kTune, kFine, kDecay, kThresh, kHold, kMix, kQuality };

constexpr int kLoop = 22050;

struct Stereo {
    explicit Stereo(size_t n, float fill = 0.0f) : l(n, fill), r(n, fill) {}
    std::vector<float> l, r;
    size_t size() const { return l.size(); }
};

// Runs `in` through the plug-in in blocks of `block` frames. With
// `accumulate` the outputs start at `preset` and process() adds to them.
Stereo run(const host::Plugin& p, const Stereo& in, size_t block = 512, bool accumulate = false,
           float preset = 0.0f) {
    Stereo src = in, out(in.size(), accumulate ? preset : 12345.0f);
    for (size_t at = 0; at < in.size(); at += block) {
        const int32_t n = static_cast<int32_t>(std::min(block, in.size() - at));
        float* ins[2] = {src.l.data() + at, src.r.data() + at};
        float* outs[2] = {out.l.data() + at, out.r.data() + at};
        if (accumulate)
            p.process(ins, outs, n);
        else
            p.processReplacing(ins, outs, n);
    }
    return out;
}

std::unique_ptr<host::Plugin> loadWith(std::initializer_list<std::pair<int, float>> params) {
    auto p = loadPlugin("ovk-Skelvo");
    if (p)
        for (const auto& kv : params) p->setParameter(kv.first, kv.second);
    return p;
}

// The trigger level at the initial Thresh value 0.6, as the plug-in stores it.
float initialThreshold() { return static_cast<float>(std::pow(10.0, 1.5 * 0.6f - 1.5)); }

}  // namespace

TEST(Skelvo, Descriptor) {
    auto p = loadPlugin("ovk-Skelvo");
    ASSERT_TRUE(p);
    const vst2::AEffect* e = p->effect();
    EXPECT_EQ(e->numPrograms, 1);
    EXPECT_EQ(e->numParams, 7);
    EXPECT_EQ(e->numInputs, 2);
    EXPECT_EQ(e->numOutputs, 2);
    EXPECT_EQ(e->uniqueID, vst2::fourCC("ovkY"));
    EXPECT_EQ(e->flags, vst2::effFlagsCanMono | vst2::effFlagsCanReplacing);
    EXPECT_EQ(e->initialDelay, 0);
    EXPECT_EQ(p->vendorString(), "tesselby digital audio");
    EXPECT_EQ(p->productString(), "Skelvo! (Loop pitch changer)");
    char buf[256] = {};
    EXPECT_EQ(p->dispatch(vst2::effGetVendorString, 0, 0, buf), 1);
    EXPECT_EQ(p->dispatch(vst2::effGetProductString, 0, 0, buf), 1);
    EXPECT_EQ(p->dispatch(vst2::effGetEffectName, 0, 0, buf), 0);  // no effect name
    EXPECT_EQ(p->dispatch(vst2::effGetVu), 0);
    EXPECT_EQ(p->programName(), "SkElVo!");
}

TEST(Skelvo, ProgramNameIsBounded) {
    auto p = loadPlugin("ovk-Skelvo");
    ASSERT_TRUE(p);
    std::string shortName = "Loop one";
    p->dispatch(vst2::effSetProgramName, 0, 0, &shortName[0]);
    EXPECT_EQ(p->programName(), "Loop one");
    std::string longName(200, 'x');
    p->dispatch(vst2::effSetProgramName, 0, 0, &longName[0]);
    EXPECT_EQ(p->programName(), std::string(23, 'x'));  // the host's 24-byte record
    // The only program stays selected; other indexes are refused.
    p->setProgram(1);
    EXPECT_EQ(p->program(), 0);
}

TEST(Skelvo, ParameterNamesAndLabels) {
    struct Row {
        int index;
        const char* name;
        const char* label;
    };
    const Row rows[] = {
        {kTune, "   Tune ", "   semi "},    {kFine, "   Fine ", "   cent "},
        {kDecay, "   Decay", "     %  "},   {kThresh, "  Thresh", "    dB  "},
        {kHold, "   Hold ", "    ms  "},    {kMix, "    Mix ", "     %  "},
        {kQuality, " Quality", "        "},
    };
    auto p = loadPlugin("ovk-Skelvo");
    ASSERT_TRUE(p);
    for (const Row& r : rows) {
        EXPECT_EQ(p->paramName(r.index), r.name) << r.index;
        EXPECT_EQ(p->paramLabel(r.index), r.label) << r.index;
    }
    for (int bad : {7, 8, -1, 1000}) {
        EXPECT_EQ(p->paramName(bad), "") << bad;
        EXPECT_EQ(p->paramLabel(bad), "") << bad;
        EXPECT_EQ(p->paramDisplay(bad), "") << bad;
    }
}

TEST(Skelvo, InitialValuesAndStorage) {
    auto p = loadPlugin("ovk-Skelvo");
    ASSERT_TRUE(p);
    const float initial[7] = {1.0f, 1.0f, 0.5f, 0.6f, 0.45f, 1.0f, 0.4f};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(p->getParameter(i), initial[i]) << i;
    EXPECT_EQ(p->getParameter(7), 0.0f);
    EXPECT_EQ(p->getParameter(-1), 0.0f);
    p->setParameter(kMix, 0.25f);
    EXPECT_EQ(p->getParameter(kMix), 0.25f);
    p->setParameter(7, 0.9f);  // ignored
    for (int i = 0; i < 7; ++i)
        if (i != kMix) {
            EXPECT_EQ(p->getParameter(i), initial[i]) << i;
        }
}

TEST(Skelvo, Displays) {
    struct Row {
        int index;
        float value;
        float rate;
        const char* text;
    };
    const Row rows[] = {
        {kTune, 1.0f, 44100, "      0"},
        {kTune, 0.5f, 44100, "    -12"},
        {kTune, 0.0f, 44100, "    -24"},
        {kTune, 0.99f, 44100, "     -1"},
        {kFine, 1.0f, 44100, "      0"},
        {kFine, 0.0f, 44100, "    -99"},
        {kFine, 0.5f, 44100, "    -50"},
        {kDecay, 0.5f, 44100, "      0"},
        {kDecay, 1.0f, 44100, "     50"},
        {kDecay, 0.0f, 44100, "    -50"},
        // 0.3f is just above 0.3: -19.99999 truncates toward zero.
        {kDecay, 0.3f, 44100, "    -19"},
        // 30 x 0.6f is just above 18 in double: -11.99999 truncates to -11.
        {kThresh, 0.6f, 44100, "    -11"},
        {kThresh, 0.0f, 44100, "    -30"},
        {kThresh, 1.0f, 44100, "      0"},
        {kHold, 0.45f, 44100, "    122"},
        {kHold, 0.0f, 44100, "     10"},
        {kHold, 1.0f, 44100, "    260"},
        {kHold, 0.45f, 48000, "    112"},
        {kHold, 0.45f, 22050, "    244"},
        {kMix, 1.0f, 44100, "    100"},
        {kMix, 0.0f, 44100, "      0"},
        {kMix, 0.5f, 44100, "     50"},
        {kQuality, 0.4f, 44100, "   LOW  "},
        {kQuality, 0.5f, 44100, "   LOW  "},
        {kQuality, 0.51f, 44100, "   HIGH "},
        {kQuality, 1.0f, 44100, "   HIGH "},
        {kQuality, 0.0f, 44100, "   LOW  "},
    };
    for (const Row& r : rows) {
        auto p = loadPlugin("ovk-Skelvo", r.rate);
        ASSERT_TRUE(p);
        p->setParameter(r.index, r.value);
        EXPECT_EQ(p->paramDisplay(r.index), r.text) << r.index << " at " << r.value;
    }
}

TEST(Skelvo, SilenceGivesSilence) {
    for (bool accumulate : {false, true}) {
        auto p = loadPlugin("ovk-Skelvo");
        ASSERT_TRUE(p);
        const Stereo out = run(*p, Stereo(3 * kLoop), 512, accumulate, 0.0f);
        for (size_t i = 0; i < out.size(); ++i) {
            ASSERT_EQ(out.l[i], 0.0f) << i;
            ASSERT_EQ(out.r[i], 0.0f) << i;
        }
    }
}

// An impulse at sample 10 followed by a steady negative signal, which can
// never trigger by itself: the loop replays that signal only if the impulse
// started one. Initial parameters: LOW, ratio 1, Mix 1 (no dry signal).
TEST(Skelvo, TriggerOnPlainSumAboveThreshold) {
    const float thr = initialThreshold();
    ASSERT_NEAR(thr, 0.2512f, 0.0001f);
    struct Row {
        float a, b;
        bool triggers;
    };
    const Row rows[] = {
        {0.13f, 0.13f, true},                     // sum 0.26
        {0.3f, 0.0f, true},                       // one channel is enough
        {-10.0f, -10.0f, false},                  // negative, however large
        {1.0f, -0.9f, false},                     // plain sum 0.1, not a magnitude
        {thr, 0.0f, false},                       // strictly above
        {std::nextafter(thr, 1.0f), 0.0f, true},  // the next float up
    };
    for (const Row& r : rows) {
        auto p = loadPlugin("ovk-Skelvo");
        ASSERT_TRUE(p);
        Stereo in(1000, -0.05f);
        in.l[10] = r.a;
        in.r[10] = r.b;
        const Stereo out = run(*p, in);
        if (r.triggers) {
            // LOW: half the sum of both channels on each output.
            EXPECT_FLOAT_EQ(out.l[500], -0.05f) << r.a << " " << r.b;
            EXPECT_FLOAT_EQ(out.r[500], -0.05f) << r.a << " " << r.b;
        } else {
            for (size_t i = 0; i < out.size(); ++i) {
                ASSERT_EQ(out.l[i], 0.0f) << r.a << " " << r.b << " at " << i;
                ASSERT_EQ(out.r[i], 0.0f) << r.a << " " << r.b << " at " << i;
            }
        }
    }
}

namespace {

// A falling ramp that starts at the trigger sample t0: sample t0 + m holds
// -m x kStep on channel 1 and twice that on channel 2. The impulse at t0 is
// the trigger itself. Reading the output back through the ramp gives the
// position in the recording that was played.
constexpr double kStep = 1e-5;

Stereo rampAfterImpulse(size_t frames, size_t t0) {
    Stereo in(frames);
    for (size_t n = t0 + 1; n < frames; ++n) {
        in.l[n] = static_cast<float>(-(double)(n - t0) * kStep);
        in.r[n] = 2 * in.l[n];
    }
    in.l[t0] = in.r[t0] = 1.0f;
    return in;
}

// The recording position heard at the output, from channel 1 in HIGH quality
// (unit wet gain at Mix 1) or from the mono sum in LOW quality (half of three
// ramp steps per position).
double heardPosition(const Stereo& out, size_t n, bool high) {
    return high ? -out.l[n] / kStep : -out.l[n] / (1.5 * kStep);
}

}  // namespace

TEST(Skelvo, PlaybackReadsAtThePitchRatio) {
    struct Row {
        float tune, fine;
        double ratio;
    };
    const Row rows[] = {
        {1.0f, 1.0f, 1.0},                        // recorded speed
        {0.5f, 1.0f, 0.5},                        // one octave down
        {0.0f, 0.0f, std::pow(2.0, -25.0 / 12)},  // the lowest, 25 semitones down
        {1.0f, 0.5f, std::pow(2.0, -0.5 / 12)},   // half a semitone down
    };
    const size_t t0 = 300;
    for (const Row& r : rows) {
        for (bool high : {true, false}) {
            auto p = loadWith({{kTune, r.tune}, {kFine, r.fine}, {kQuality, high ? 1.0f : 0.0f}});
            ASSERT_TRUE(p);
            const Stereo out = run(*p, rampAfterImpulse(t0 + kLoop, t0));
            for (int m = 80; m < kLoop; m += 97) {
                const double expected = r.ratio * m;
                // HIGH interpolates between neighbours; LOW takes the lower one.
                const double want = high ? expected : std::floor(expected);
                ASSERT_NEAR(heardPosition(out, t0 + m, high), want, high ? 0.02 : 1.0)
                    << "tune " << r.tune << " fine " << r.fine << " high " << high << " m " << m;
                if (high) {
                    // Channel 2 is played from its own recording.
                    ASSERT_NEAR(-out.r[t0 + m] / (2 * kStep), expected, 0.02) << m;
                } else {
                    ASSERT_EQ(out.l[t0 + m], out.r[t0 + m]) << m;
                }
            }
        }
    }
}

TEST(Skelvo, LowReadsTheLowerSample) {
    // At half speed, odd positions fall between two samples: HIGH hears the
    // midpoint, LOW the lower sample.
    const size_t t0 = 0;
    for (bool high : {true, false}) {
        auto p = loadWith({{kTune, 0.5f}, {kQuality, high ? 1.0f : 0.0f}});
        ASSERT_TRUE(p);
        const Stereo out = run(*p, rampAfterImpulse(2000, t0));
        EXPECT_NEAR(heardPosition(out, 1001, high), high ? 500.5 : 500.0, 0.01);
        EXPECT_NEAR(heardPosition(out, 1000, high), 500.0, 0.01);
    }
}

TEST(Skelvo, RetriggerOnlyAfterHold) {
    struct Row {
        float hold;
        int gap;  // samples from the first trigger to the second impulse
        bool retriggers;
    };
    const Row rows[] = {
        {0.45f, 5402, false}, {0.45f, 5403, true},  {0.45f, 300, false}, {0.0f, 441, false},
        {0.0f, 442, true},    {1.0f, 11466, false}, {1.0f, 11467, true},
    };
    const size_t t0 = 100;
    for (const Row& r : rows) {
        auto p = loadWith({{kTune, 0.5f}, {kHold, r.hold}, {kQuality, 1.0f}});
        ASSERT_TRUE(p);
        Stereo in = rampAfterImpulse(t0 + kLoop, t0);
        const size_t t1 = t0 + r.gap;
        in.l[t1] = in.r[t1] = 1.0f;
        const Stereo out = run(*p, in, 256);
        // 200 samples after the second impulse: a new loop plays position
        // 100 of a recording that began at t1; the old loop position
        // (gap + 200) / 2 of the first.
        const size_t n = t1 + 200;
        const double want = r.retriggers ? r.gap + 100 : 0.5 * (r.gap + 200);
        EXPECT_NEAR(heardPosition(out, n, true), want, 0.02) << r.hold << " gap " << r.gap;
    }
}

TEST(Skelvo, WetStopsAfterTheBuffer) {
    for (bool high : {true, false}) {
        for (float mix : {1.0f, 0.5f}) {
            auto p = loadWith({{kQuality, high ? 1.0f : 0.0f}, {kMix, mix}});
            ASSERT_TRUE(p);
            const size_t t0 = 1000;
            Stereo in(t0 + 2 * kLoop, -0.1f);
            in.l[t0] = in.r[t0] = 1.0f;
            const Stereo out = run(*p, in);
            const float dry = static_cast<float>(std::sqrt(1.0 - mix));
            const float wet = static_cast<float>(0.5 * std::sqrt(mix));
            // Decay 0.5: constant gain, the steady input replayed unchanged.
            for (int m = 80; m < kLoop; ++m) {
                ASSERT_FLOAT_EQ(out.l[t0 + m], dry * -0.1f + 2 * wet * -0.1f) << m;
                ASSERT_FLOAT_EQ(out.r[t0 + m], dry * -0.1f + 2 * wet * -0.1f) << m;
            }
            // From 22050 samples after the trigger on, only the dry signal.
            for (size_t n = t0 + kLoop; n < in.size(); ++n) {
                ASSERT_EQ(out.l[n], dry * -0.1f) << high << " " << mix << " at " << n - t0;
                ASSERT_EQ(out.r[n], dry * -0.1f) << high << " " << mix << " at " << n - t0;
            }
        }
    }
}

// The address sanitizer build runs this too: at ratio 1 the interpolation's
// neighbour of the last position lies one past the recording.
TEST(Skelvo, HighWithRatioOneRunsToTheEndOfTheBuffer) {
    Stereo in(3 * kLoop);
    for (size_t n = 0; n < in.size(); ++n) {
        in.l[n] = static_cast<float>(-0.2 * std::sin(0.01 * n)) - 0.25f;
        in.r[n] = -0.3f;
    }
    for (size_t t : {size_t(0), size_t(kLoop + 500)}) in.l[t] = in.r[t] = 1.0f;
    for (size_t block : {size_t(1), size_t(64), size_t(kLoop)}) {
        auto p = loadWith({{kQuality, 1.0f}, {kTune, 1.0f}, {kFine, 1.0f}});
        ASSERT_TRUE(p);
        const Stereo out = run(*p, in, block);
        for (size_t n = 100; n < size_t(kLoop); ++n) {
            // Ratio 1 replays the sample just recorded.
            ASSERT_FLOAT_EQ(out.l[n], in.l[n]) << n;
            ASSERT_FLOAT_EQ(out.r[n], in.r[n]) << n;
        }
        for (size_t n = 0; n < out.size(); ++n) ASSERT_TRUE(std::isfinite(out.l[n])) << n;
    }
}

TEST(Skelvo, DecayShapesTheLoop) {
    struct Row {
        float decay;
        double lowDb, highDb;  // gain range reached at the end of the buffer
    };
    const Row rows[] = {
        {0.5f, -0.0001, 0.0001},                             // constant
        {1.0f, 20 * std::log10(7.8), 20 * std::log10(8.0)},  // about 7.9 times
        {0.0f, -151.0, -148.0},                              // about -150 dB
    };
    for (const Row& r : rows) {
        auto p = loadWith({{kDecay, r.decay}, {kQuality, 1.0f}});
        ASSERT_TRUE(p);
        Stereo in(kLoop + 10, -0.1f);
        in.l[0] = in.r[0] = 1.0f;
        const Stereo out = run(*p, in);
        const double db = 20 * std::log10(out.l[kLoop - 1] / -0.1);
        EXPECT_GE(db, r.lowDb) << r.decay;
        EXPECT_LE(db, r.highDb) << r.decay;
        // Monotone over the loop.
        for (int m = 81; m < kLoop; ++m) {
            if (r.decay > 0.5f) {
                ASSERT_LT(out.l[m], out.l[m - 1]) << m;
            }  // more negative
            if (r.decay < 0.5f) {
                ASSERT_GT(out.l[m], out.l[m - 1]) << m;
            }
        }
    }
}

TEST(Skelvo, MixZeroPassesTheInput) {
    Stereo in(3 * kLoop);
    unsigned seed = 7;
    for (size_t n = 0; n < in.size(); ++n) {
        seed = seed * 1664525u + 1013904223u;
        in.l[n] = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        in.r[n] = static_cast<float>(std::sin(0.003 * n));
    }
    for (float quality : {0.0f, 1.0f}) {
        auto p = loadWith({{kMix, 0.0f}, {kQuality, quality}, {kThresh, 0.0f}, {kHold, 0.0f}});
        ASSERT_TRUE(p);
        const Stereo out = run(*p, in, 333);
        for (size_t n = 0; n < in.size(); ++n) {
            ASSERT_EQ(out.l[n], in.l[n]) << n;
            ASSERT_EQ(out.r[n], in.r[n]) << n;
        }
    }
}

TEST(Skelvo, QualitySwitchIsStrictlyAboveHalf) {
    struct Row {
        float quality;
        bool high;
    };
    const Row rows[] = {{0.4f, false},
                        {0.5f, false},
                        {std::nextafter(0.5f, 1.0f), true},
                        {1.0f, true},
                        {0.0f, false}};
    for (const Row& r : rows) {
        auto p = loadWith({{kQuality, r.quality}});
        ASSERT_TRUE(p);
        Stereo in(500);
        for (size_t n = 0; n < in.size(); ++n) {
            in.l[n] = -0.1f;
            in.r[n] = -0.3f;
        }
        in.l[0] = in.r[0] = 1.0f;
        const Stereo out = run(*p, in);
        if (r.high) {
            EXPECT_FLOAT_EQ(out.l[300], -0.1f) << r.quality;
            EXPECT_FLOAT_EQ(out.r[300], -0.3f) << r.quality;
        } else {
            EXPECT_FLOAT_EQ(out.l[300], -0.2f) << r.quality;  // mono: half the sum
            EXPECT_FLOAT_EQ(out.r[300], -0.2f) << r.quality;
        }
    }
}

TEST(Skelvo, CrossfadeFromThePreviousLoop) {
    // A loop replaying -0.1, retriggered inside a block; the new recording
    // is -0.3. The first 80 samples fade linearly from the held -0.1.
    for (bool high : {true, false}) {
        auto p = loadWith({{kQuality, high ? 1.0f : 0.0f}, {kHold, 0.0f}});
        ASSERT_TRUE(p);
        Stereo in(2000, -0.1f);
        in.l[0] = in.r[0] = 1.0f;
        const size_t t1 = 1000;
        in.l[t1] = in.r[t1] = 1.0f;
        for (size_t n = t1 + 1; n < in.size(); ++n) in.l[n] = in.r[n] = -0.3f;
        const Stereo out = run(*p, in, 2000);
        for (int m = 0; m < 80; ++m) {
            const double k = 0.0125 * m;
            ASSERT_NEAR(out.l[t1 + m], (1 - k) * -0.1 + k * (m == 0 ? 1.0 : -0.3), 1e-6) << m;
        }
        EXPECT_FLOAT_EQ(out.l[t1 + 80], -0.3f);
    }
}

TEST(Skelvo, SuspendClearsTheRecordingButTheLoopRuns) {
    auto p = loadWith({{kTune, 0.5f}, {kQuality, 1.0f}});
    ASSERT_TRUE(p);
    Stereo first(1000, -0.1f);
    first.l[0] = first.r[0] = 1.0f;
    run(*p, first);
    p->suspend();
    p->resume();
    const Stereo out = run(*p, Stereo(3000, -0.1f));
    // Positions 1000 .. 1998 read 500 .. 999: cleared. From position 2000
    // on the reads reach what was recorded after the switch.
    for (size_t n = 0; n < 999; ++n) ASSERT_EQ(out.l[n], 0.0f) << n;
    for (size_t n = 1000; n < 3000; ++n) ASSERT_FLOAT_EQ(out.l[n], -0.1f) << n;
}

TEST(Skelvo, ParameterChangeDoesNotRestartTheLoop) {
    auto p = loadWith({{kQuality, 1.0f}});
    ASSERT_TRUE(p);
    Stereo in = rampAfterImpulse(4000, 0);
    Stereo a(2000), b(2000);
    for (size_t n = 0; n < 2000; ++n) {
        a.l[n] = in.l[n], a.r[n] = in.r[n];
        b.l[n] = in.l[n + 2000], b.r[n] = in.r[n + 2000];
    }
    run(*p, a);
    p->setParameter(kTune, 0.5f);
    const Stereo out = run(*p, b);
    // Position 3000 of the same loop, now at half speed.
    EXPECT_NEAR(heardPosition(out, 1000, true), 1500.0, 0.02);
}

TEST(Skelvo, ProcessAddsAndReplacingOverwrites) {
    Stereo in(3 * kLoop);
    for (size_t n = 0; n < in.size(); ++n) {
        in.l[n] = static_cast<float>(0.3 * std::sin(0.05 * n));
        in.r[n] = static_cast<float>(0.2 * std::cos(0.031 * n));
    }
    for (float quality : {0.0f, 1.0f}) {
        auto rep = loadWith({{kQuality, quality}, {kMix, 0.7f}});
        auto add = loadWith({{kQuality, quality}, {kMix, 0.7f}});
        ASSERT_TRUE(rep && add);
        const Stereo r = run(*rep, in, 256, false);
        const Stereo a = run(*add, in, 256, true, 0.25f);
        bool wet = false;
        for (size_t n = 0; n < in.size(); ++n) {
            ASSERT_NEAR(a.l[n], 0.25f + r.l[n], 1e-6) << n;
            ASSERT_NEAR(a.r[n], 0.25f + r.r[n], 1e-6) << n;
            if (std::fabs(r.l[n] - std::sqrt(0.3f) * in.l[n]) > 1e-3) wet = true;
        }
        EXPECT_TRUE(wet) << "the signal should have triggered loops";
    }
}
