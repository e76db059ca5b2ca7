// The built Lumbra.so driven through its dispatcher, as a host drives it.
#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "plugin_fixture.h"

namespace {

using testing_support::loadPlugin;
using testing_support::processBlock;
using testing_support::StereoBuffer;

// The enumerators are the indices passed to setParameter, 0 for kDelay1 up to 11 for kNegDelay.
// kInitial, the rows in ParameterTexts and the value arrays of the sample-rate settings are laid
// out in this same order, so a change here has to be carried through all of them.
enum Param {
    kDelay1,
    kDepth1,
    kSpeed1,
    kFeedback1,
    kDelay2,
    kDepth2,
    kSpeed2,
    kFeedback2,
    kDryMix,
    kWetMix,
    kSerialMod,
    kNegDelay,
};

// Normalised values that every program starts with, indexed by Param. They are compared with ==,
// so the literals must give the same floats as the plug-in's own. The 0.25 for Delay1 is shown as
// 12.5 ms, a quarter of the 50 ms range.
const float kInitial[12] = {0.25f, 0.75f, 0.2f, 0.15f, 0.15f, 0.55f,
                            0.3f,  0.25f, 0.5f, 0.5f,  1.0f,  0.0f};

// Repeatable noise from a linear congruential generator whose unsigned arithmetic wraps at 32
// bits: the same seed gives the same samples, so two instances can be fed identical input.
std::vector<float> noise(size_t n, unsigned seed) {
    std::vector<float> v(n);
    for (float& x : v) {
        seed = seed * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly. Divided by 2^24 they give 0 up to just under 1,
        // and the shift by 0.5 makes that -0.5 up to just under 0.5.
        x = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
    }
    return v;
}

// A single 1 at index 0, so an echo's index in the output is its delay in samples. n must be at
// least 1, as v[0] is written unconditionally.
std::vector<float> impulse(size_t n) {
    std::vector<float> v(n, 0.0f);
    v[0] = 1.0f;
    return v;
}

float peak(const std::vector<float>& v) {
    float m = 0.0f;
    for (float x : v) m = std::fmax(m, std::fabs(x));
    return m;
}

// Fixed delays: no sweep depth, slowest speed, no feedback; wet only.
void setFixedWet(host::Plugin& p, float delay1, float delay2, float serial) {
    // All twelve parameters are set, so nothing depends on the initial program, whose Depth1 of
    // 0.75 would otherwise sweep the delay.
    p.setParameter(kDelay1, delay1);
    p.setParameter(kDepth1, 0.0f);
    p.setParameter(kSpeed1, 0.0f);
    // Feedback runs from -1 to 1 over the parameter's 0 to 1, so the middle, 0.5, is no feedback;
    // 0 would be full negative feedback.
    p.setParameter(kFeedback1, 0.5f);
    p.setParameter(kDelay2, delay2);
    p.setParameter(kDepth2, 0.0f);
    p.setParameter(kSpeed2, 0.0f);
    p.setParameter(kFeedback2, 0.5f);
    p.setParameter(kDryMix, 0.0f);
    p.setParameter(kWetMix, 1.0f);
    p.setParameter(kSerialMod, serial);
    // Neg.Delay 0 gives the polarity 1 - 2 x 0 = 1, so echoes keep the sign of the input.
    p.setParameter(kNegDelay, 0.0f);
}

// Indices where |v| exceeds 0.5.
std::vector<int> peaksOf(const std::vector<float>& v) {
    // Indices come out in ascending order, so the lists compared with the result must be sorted
    // too. The threshold is strict: a sample of exactly 0.5 is not a peak.
    std::vector<int> idx;
    for (size_t i = 0; i < v.size(); ++i)
        if (std::fabs(v[i]) > 0.5f) idx.push_back(static_cast<int>(i));
    return idx;
}

TEST(LumbraHost, Descriptor) {
    auto p = loadPlugin("Lumbra");
    ASSERT_TRUE(p);
    const vst2::AEffect* e = p->effect();
    EXPECT_EQ(p->numParams(), 12);
    EXPECT_EQ(p->numPrograms(), 16);
    EXPECT_EQ(p->numInputs(), 2);
    EXPECT_EQ(p->numOutputs(), 2);
    // Hosts tell plug-ins apart by this ID when they reload a saved project, so it has to stay the
    // same from build to build.
    EXPECT_EQ(e->uniqueID, vst2::fourCC("LUMC"));
    EXPECT_EQ(e->initialDelay, 0);
    // These flags must all be set; masking with the same set lets further flags through. The next
    // check names the ones that must be clear.
    const int32_t set = vst2::effFlagsHasVu | vst2::effFlagsCanMono | vst2::effFlagsCanReplacing |
                        vst2::effFlagsHasEditor;
    EXPECT_EQ(e->flags & set, set);
    EXPECT_EQ(e->flags & (vst2::effFlagsHasClip | vst2::effFlagsProgramChunks | vst2::effFlagsIsSynth), 0);
    EXPECT_EQ(p->effectName(), "");
    EXPECT_EQ(p->vendorString(), "");
    EXPECT_EQ(p->productString(), "");
    // The VU flag is set, yet the reading is 0 before any audio. InPlaceBuffersGiveTheSameResult
    // expects 0 after a block as well.
    EXPECT_EQ(p->dispatch(vst2::effGetVu), 0);
}

// Texts are compared exactly, including the padding spaces in names and labels. Displays are eight
// characters long with the digits cut off, not rounded: Speed1 at 1 is 0.01, which as a float lies
// just below it and reads 0.009999, and Feedback1 at 0.15 is 2 x 0.15 - 1, read as -0.69999.
TEST(LumbraHost, ParameterTexts) {
    auto p = loadPlugin("Lumbra");
    ASSERT_TRUE(p);
    struct Row {
        const char* name;
        const char* label;
        const char* initial;  // display of the initial value
        const char* atOne;
        const char* atZero;
    };
    const Row rows[12] = {
        {" Delay1  ", "ms ", "12.50000", "50.00000", "0.000000"},
        {" Depth1  ", "ms ", "37.50000", "50.00000", "0.000000"},
        {" Speed1  ", "Hz. ", "0.002000", "0.009999", "0.000000"},
        {"FeedBack1", " amount ", "-0.69999", "1.000000", "-1.00000"},
        {" Delay2  ", "ms ", "7.500000", "50.00000", "0.000000"},
        {" Depth2  ", "ms ", "27.50000", "50.00000", "0.000000"},
        {" Speed2  ", "Hz. ", "0.003000", "0.009999", "0.000000"},
        {"FeedBack2", " amount ", "-0.50000", "1.000000", "-1.00000"},
        {" Dry Mix ", " amount ", "0.500000", "1.000000", "0.000000"},
        {" Wet Mix ", " amount ", "0.500000", "1.000000", "0.000000"},
        {"SerialMod", "        ", "1.000000", "1.000000", "0.000000"},
        {"Neg.Delay", "        ", "0.000000", "1.000000", "0.000000"},
    };
    // The initial value has to be checked before the two writes. Each pass leaves its parameter at
    // 0, which the last check of the test relies on.
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p->paramName(i), rows[i].name);
        EXPECT_EQ(p->paramLabel(i), rows[i].label);
        EXPECT_EQ(p->getParameter(i), kInitial[i]);
        EXPECT_EQ(p->paramDisplay(i), rows[i].initial);
        p->setParameter(i, 1.0f);
        EXPECT_EQ(p->paramDisplay(i), rows[i].atOne);
        p->setParameter(i, 0.0f);
        EXPECT_EQ(p->paramDisplay(i), rows[i].atZero);
    }
    // The midpoint of the feedback range shows as zero. Feedback1 keeps this 0.5, so the final
    // check has one value that differs from the zeros.
    p->setParameter(kFeedback1, 0.5f);
    EXPECT_EQ(p->paramDisplay(kFeedback1), "0.000000");

    // The first index past the end, the one after it, a negative one and one far outside: reads
    // give fixed answers and writes have no effect.
    for (int i : {12, 13, -1, 1000}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p->paramName(i), "");
        EXPECT_EQ(p->paramLabel(i), "        ");
        EXPECT_EQ(p->paramDisplay(i), "");
        EXPECT_EQ(p->getParameter(i), 0.0f);
        p->setParameter(i, 0.7f);  // ignored
    }
    // The 0.7 written to the indexes outside the range must not have landed in a real parameter.
    for (int i = 0; i < 12; ++i) EXPECT_EQ(p->getParameter(i), i == kFeedback1 ? 0.5f : 0.0f);
}

TEST(LumbraHost, ProgramBank) {
    auto p = loadPlugin("Lumbra");
    ASSERT_TRUE(p);
    // All sixteen programs start out with the same name and the same twelve values.
    for (int prog = 0; prog < 16; ++prog) {
        p->setProgram(prog);
        EXPECT_EQ(p->program(), prog);
        EXPECT_EQ(p->programName(), "Lumbra Ensemble");
        for (int i = 0; i < 12; ++i) EXPECT_EQ(p->getParameter(i), kInitial[i]) << prog << " " << i;
    }

    // Parameter changes are stored in the current program only.
    p->setProgram(5);
    // Both values go into program 5, the current one. Program 6 must still show the initial 0.25
    // and 0, and going back to 5 must bring 0.9 and 1 back.
    p->setParameter(kDelay1, 0.9f);
    p->setParameter(kNegDelay, 1.0f);
    p->setProgram(6);
    EXPECT_EQ(p->getParameter(kDelay1), 0.25f);
    EXPECT_EQ(p->getParameter(kNegDelay), 0.0f);
    p->setProgram(5);
    EXPECT_EQ(p->getParameter(kDelay1), 0.9f);
    EXPECT_EQ(p->getParameter(kNegDelay), 1.0f);

    // Names: longer ones are cut to 23 characters, in their own record only.
    p->setProgram(3);
    std::string longName = "A program name much longer than the record holds";
    // The name goes to the current program, here 3, so setProgram has to come first. The
    // dispatcher takes a non-const pointer, hence the address of the string's own characters and,
    // below, a char array instead of a literal.
    p->dispatch(vst2::effSetProgramName, 0, 0, &longName[0]);
    EXPECT_EQ(p->programName(), longName.substr(0, 23));
    char shortName[] = "Wide";
    p->setProgram(4);
    p->dispatch(vst2::effSetProgramName, 0, 0, shortName);
    EXPECT_EQ(p->programName(), "Wide");
    // Programs 2 and 3 are read after the writes to 3 and 4, so a name that ran over into a
    // neighbouring record would show.
    p->setProgram(2);
    EXPECT_EQ(p->programName(), "Lumbra Ensemble");
    p->setProgram(3);
    EXPECT_EQ(p->programName(), longName.substr(0, 23));

    // The frame refuses a program number beyond the bank.
    p->setProgram(16);
    // The bank's numbers are 0 to 15. Program 3 was selected last, so that is where a refused
    // change leaves the plug-in.
    EXPECT_EQ(p->program(), 3);
}

TEST(LumbraMix, DryOneWetZeroPassesTheInput) {
    for (float serial : {0.0f, 1.0f}) {
        SCOPED_TRACE(serial);
        auto p = loadPlugin("Lumbra");
        ASSERT_TRUE(p);
        p->setParameter(kDryMix, 1.0f);
        p->setParameter(kWetMix, 0.0f);
        p->setParameter(kSerialMod, serial);
        const auto inL = noise(4096, 1), inR = noise(4096, 2);
        const StereoBuffer out = processBlock(*p, inL, inR);
        // Exact comparison is possible because a dry gain of 1 and a wet part of 0 leave every
        // float as it was.
        EXPECT_EQ(out.left, inL);
        EXPECT_EQ(out.right, inR);
    }
}

// Neg.Delay 0.5 gives the polarity 1 - 2 x 0.5 = 0, which cancels the wet signal even at full Wet
// Mix. Dry Mix is left at its initial 0.5, hence the factor in the comparisons.
TEST(LumbraMix, NegDelayHalfRemovesTheWetSignal) {
    for (float serial : {0.0f, 1.0f}) {
        SCOPED_TRACE(serial);
        auto p = loadPlugin("Lumbra");
        ASSERT_TRUE(p);
        p->setParameter(kSerialMod, serial);
        p->setParameter(kWetMix, 1.0f);
        p->setParameter(kNegDelay, 0.5f);
        const auto inL = noise(8192, 3), inR = noise(8192, 4);
        const StereoBuffer out = processBlock(*p, inL, inR);
        for (size_t i = 0; i < inL.size(); ++i) {
            ASSERT_EQ(out.left[i], inL[i] * 0.5f) << i;
            ASSERT_EQ(out.right[i], inR[i] * 0.5f) << i;
        }
    }
}

// Neg.Delay 1 gives the polarity 1 - 2 x 1 = -1. Changing the sign does not alter rounding, so the
// outputs must be exact mirror images. Dry Mix has to be 0, since the dry part is not inverted.
TEST(LumbraMix, NegDelayOneInvertsTheWetSignal) {
    for (float serial : {0.0f, 1.0f}) {
        SCOPED_TRACE(serial);
        auto normal = loadPlugin("Lumbra");
        auto inverted = loadPlugin("Lumbra");
        ASSERT_TRUE(normal && inverted);
        for (auto* p : {normal.get(), inverted.get()}) {
            p->setParameter(kSerialMod, serial);
            p->setParameter(kDryMix, 0.0f);
            p->setParameter(kWetMix, 0.8f);
        }
        // Set before Wet Mix on one, after it on the other: the order must not matter.
        inverted->setParameter(kNegDelay, 1.0f);
        // Wet Mix was already set in the loop, so Neg.Delay now comes after one write of it and
        // before another. A wet level worked out here from Wet Mix alone would lose the inversion.
        inverted->setParameter(kWetMix, 0.8f);
        const auto inL = noise(8192, 5), inR = noise(8192, 6);
        const StereoBuffer a = processBlock(*normal, inL, inR);
        const StereoBuffer b = processBlock(*inverted, inL, inR);
        // Two silent outputs would pass the mirror check, as 0 equals -0, so the signal must first
        // be shown to be there.
        EXPECT_GT(peak(a.left), 0.05f);
        for (size_t i = 0; i < inL.size(); ++i) {
            ASSERT_EQ(b.left[i], -a.left[i]) << i;
            ASSERT_EQ(b.right[i], -a.right[i]) << i;
        }
    }
}

TEST(LumbraMode, AnyNonZeroSerialModIsSerial) {
    const auto inL = noise(8192, 7), inR = noise(8192, 8);
    // Each run loads a fresh instance, so no delay-line contents carry over from one value to the
    // next. The check is an EXPECT because ASSERT macros return without a value and this lambda
    // has to return a buffer.
    auto runWith = [&](float serial) {
        auto p = loadPlugin("Lumbra");
        EXPECT_TRUE(p);
        p->setParameter(kSerialMod, serial);
        return processBlock(*p, inL, inR);
    };
    const StereoBuffer on = runWith(1.0f), partly = runWith(0.3f), tiny = runWith(1e-6f),
                       off = runWith(0.0f);
    EXPECT_EQ(partly.left, on.left);
    EXPECT_EQ(partly.right, on.right);
    EXPECT_EQ(tiny.left, on.left);
    EXPECT_NE(off.left, on.left);
}

// An impulse through fixed delays shows the routing: side by side, the three
// pairs answer at their own delays; in series, once at the sum.
TEST(LumbraMode, SerialAddsThePairDelaysParallelSumsThem) {
    // Delay 0.2 of 2205 samples: pair 1 441, pair 2 (x 0.70710677) 311, pair 3
    // (x 0.57735026) 254 on the left; 441, 283 (x 0.6435011) and 350
    // (x 0.7937005) on the right.
    struct Case {
        float serial;
        std::vector<int> left, right;
    };
    const Case cases[] = {
        {0.0f, {254, 311, 441}, {283, 350, 441}},
        {1.0f, {441 + 311 + 254}, {441 + 283 + 350}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.serial);
        auto p = loadPlugin("Lumbra");
        ASSERT_TRUE(p);
        setFixedWet(*p, 0.2f, 0.2f, c.serial);
        const StereoBuffer out = processBlock(*p, impulse(2048), impulse(2048));
        // Each delay is cut to whole samples: 441 x 0.70710677 = 311.8 gives 311 and 441 x
        // 0.57735026 = 254.6 gives 254. In series the cut delays add up, to 1006 on the left and
        // 1074 on the right, both well inside the 2048 samples processed.
        EXPECT_EQ(peaksOf(out.left), c.left);
        EXPECT_EQ(peaksOf(out.right), c.right);
        // Every echo arrives at nearly full height, in parallel too: the three pairs are added,
        // not averaged.
        for (int i : c.left) EXPECT_NEAR(out.left[i], 1.0f, 1e-3f);
    }
}

TEST(LumbraState, ProgramChangeClearsTheLinesParameterChangeDoesNot) {
    struct Case {
        const char* what;
        void (*change)(host::Plugin&);
        bool silent;
    };
    // Programs 0 and 1 hold the same values, so silence after the change comes from cleared lines
    // and not from different settings. Selecting the current program again clears them as well.
    // The last case is the control, which shows that a tail is there when nothing intervenes.
    const Case cases[] = {
        {"other program", [](host::Plugin& p) { p.setProgram(1); }, true},
        {"same program", [](host::Plugin& p) { p.setProgram(0); }, true},
        {"switch off and on", [](host::Plugin& p) { p.suspend(); p.resume(); }, true},
        {"one parameter", [](host::Plugin& p) { p.setParameter(kDryMix, 0.3f); }, false},
        {"nothing", [](host::Plugin&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = loadPlugin("Lumbra");
        ASSERT_TRUE(p);
        processBlock(*p, noise(4096, 9), noise(4096, 10));
        c.change(*p);
        const std::vector<float> zeros(4096, 0.0f);
        // With silent input the dry part is 0 whatever Dry Mix is, so the output holds only what
        // the delay lines kept from the noise.
        const StereoBuffer tail = processBlock(*p, zeros, zeros);
        if (c.silent) {
            EXPECT_LT(peak(tail.left), 1e-20f);
            EXPECT_LT(peak(tail.right), 1e-20f);
        } else {
            EXPECT_GT(peak(tail.left), 1e-3f);
            EXPECT_GT(peak(tail.right), 1e-3f);
        }
    }
}

TEST(LumbraProcess, ProcessAddsProcessReplacingOverwrites) {
    const auto in1L = noise(1024, 11), in1R = noise(1024, 12);
    const auto in2L = noise(1024, 13), in2R = noise(1024, 14);

    // Every instance has its own delay lines, so each must get the two blocks in the same order:
    // r2 contains echoes of the first block.
    auto reference = loadPlugin("Lumbra");
    auto adding = loadPlugin("Lumbra");
    auto replacing = loadPlugin("Lumbra");
    ASSERT_TRUE(reference && adding && replacing);
    const StereoBuffer r1 = processBlock(*reference, in1L, in1R);
    const StereoBuffer r2 = processBlock(*reference, in2L, in2R);

    StereoBuffer in1(1024), in2(1024);
    in1.left = in1L;
    in1.right = in1R;
    in2.left = in2L;
    in2.right = in2R;
    // Assigning to the vectors may replace their storage, so the channel pointers are set again
    // before the buffers are used.
    in1.ptrs[0] = in1.left.data();
    in1.ptrs[1] = in1.right.data();
    in2.ptrs[0] = in2.left.data();
    in2.ptrs[1] = in2.right.data();

    // Both outputs start at 0.25, not 0: process must keep that value in its sum, and
    // processReplacing must leave no trace of it.
    StereoBuffer sum(1024, 0.25f), over(1024, 0.25f);
    adding->process(in1.data(), sum.data(), 1024);
    adding->process(in2.data(), sum.data(), 1024);
    replacing->processReplacing(in1.data(), over.data(), 1024);
    replacing->processReplacing(in2.data(), over.data(), 1024);
    for (size_t i = 0; i < 1024; ++i) {
        // The brackets follow the order in which the two calls add. Float addition is not
        // associative, so another grouping could differ in the last bit and fail the exact
        // comparison.
        ASSERT_EQ(sum.left[i], (0.25f + r1.left[i]) + r2.left[i]) << i;
        ASSERT_EQ(sum.right[i], (0.25f + r1.right[i]) + r2.right[i]) << i;
        ASSERT_EQ(over.left[i], r2.left[i]) << i;
        ASSERT_EQ(over.right[i], r2.right[i]) << i;
    }
}

TEST(LumbraProcess, InPlaceBuffersGiveTheSameResult) {
    auto a = loadPlugin("Lumbra");
    auto b = loadPlugin("Lumbra");
    ASSERT_TRUE(a && b);
    const auto inL = noise(2048, 15), inR = noise(2048, 16);
    const StereoBuffer expected = processBlock(*a, inL, inR);
    StereoBuffer io(2048);
    io.left = inL;
    io.right = inR;
    io.ptrs[0] = io.left.data();
    io.ptrs[1] = io.right.data();
    // Input and output share the same memory here. Writing an output sample before the input at
    // that position has been read would change the result.
    b->processReplacing(io.data(), io.data(), 2048);
    EXPECT_EQ(io.left, expected.left);
    EXPECT_EQ(io.right, expected.right);
    EXPECT_EQ(b->dispatch(vst2::effGetVu), 0);
}

// Sample-rate changes with the settings at their extremes: every read stays
// inside the new buffers (checked by the sanitizer build) and the output
// stays finite.
TEST(LumbraSampleRate, ChangesAtExtremeSettingsStayFinite) {
    struct Setting {
        const char* what;
        float values[12];
    };
    const Setting settings[] = {
        {"all zero", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"all one", {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"longest, full feedback, parallel", {1, 1, 0, 1, 1, 1, 0, 0, 1, 1, 0, 1}},
        {"line 2 at delay -1, serial", {1, 0, 1, 0, 0, 0, 1, 1, 0.5f, 1, 1, 0}},
    };
    // The rates go down, far up and down again. After 192 kHz a position in a delay line can lie
    // far beyond the end of the smaller buffers, so it must not be carried over unchanged.
    const float rates[] = {44100.0f, 8000.0f, 192000.0f, 44100.0f, 8000.0f};
    for (const Setting& s : settings) {
        SCOPED_TRACE(s.what);
        auto p = loadPlugin("Lumbra");
        ASSERT_TRUE(p);
        for (int i = 0; i < 12; ++i) p->setParameter(i, s.values[i]);
        unsigned seed = 17;
        for (float rate : rates) {
            SCOPED_TRACE(rate);
            // The rate is changed while the effect is switched off, the usual order for a VST
            // host; UnusableRatesAreRefused sends its rates without this.
            p->suspend();
            p->dispatch(vst2::effSetSampleRate, 0, 0, nullptr, rate);
            p->resume();
            // Long enough to run through the largest buffer (19200 samples at 192 kHz).
            for (int block = 0; block < 50; ++block) {
                // 50 blocks of 512 are 25600 samples, more than the 19200 of the largest buffer,
                // so positions wrap at least once at every rate.
                const StereoBuffer out = processBlock(*p, noise(512, seed), noise(512, seed + 1));
                // The right channel used seed + 1, so a step of 2 gives both channels new noise in
                // the next block.
                seed += 2;
                for (size_t i = 0; i < 512; ++i)
                    ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]))
                        << "block " << block << " sample " << i;
            }
            // A new rate recomputes the delays but must leave the parameter values untouched.
            for (int i = 0; i < 12; ++i) EXPECT_EQ(p->getParameter(i), s.values[i]);
        }
    }
}

// After a move down from 192 kHz the delays are those of the new rate.
TEST(LumbraSampleRate, DelaysAreRecomputedForTheNewRate) {
    auto p = loadPlugin("Lumbra", 192000.0f);
    ASSERT_TRUE(p);
    setFixedWet(*p, 1.0f, 1.0f, 0.0f);
    // Puts noise into the lines at the old rate. The exact peak lists below leave no room for
    // remains of it.
    processBlock(*p, noise(512, 18), noise(512, 19));
    p->suspend();
    p->dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 8000.0f);
    p->resume();
    // 50 ms at 8 kHz is 400 samples; pairs 2 and 3 get 282 and 230 on the
    // left, 257 and 317 on the right.
    const StereoBuffer out = processBlock(*p, impulse(1024), impulse(1024));
    // The delays are cut to whole samples as before: 400 x 0.70710677 = 282.8 gives 282, and 400 x
    // 0.7937005 = 317.5 gives 317.
    EXPECT_EQ(peaksOf(out.left), (std::vector<int>{230, 282, 400}));
    EXPECT_EQ(peaksOf(out.right), (std::vector<int>{257, 317, 400}));
}

// Rates no delay line can work at are refused; the previous rate stays.
TEST(LumbraSampleRate, UnusableRatesAreRefused) {
    auto reference = loadPlugin("Lumbra");
    auto p = loadPlugin("Lumbra");
    ASSERT_TRUE(reference && p);
    for (auto* q : {reference.get(), p.get()}) setFixedWet(*q, 0.2f, 0.2f, 0.0f);
    // Two rates too low and three too high; the last is close to the largest float, far beyond
    // what an integer sample count can hold.
    for (float rate : {50.0f, 999.0f, 2e6f, 1e9f, 3e38f}) {
        p->dispatch(vst2::effSetSampleRate, 0, 0, nullptr, rate);
    }
    const StereoBuffer a = processBlock(*reference, impulse(2048), impulse(2048));
    const StereoBuffer b = processBlock(*p, impulse(2048), impulse(2048));
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    // The reference shows that nothing changed; the written-out delays also show that both
    // instances still run at 44.1 kHz.
    EXPECT_EQ(peaksOf(b.left), (std::vector<int>{254, 311, 441}));
}

// Two host threads set Wet Mix and Neg.Delay at the same moment (a preset
// load on one, automation on the other). Whatever the interleaving, the next
// block carries the wet level of the two newest values: Wet Mix times the
// polarity 1 - 2 x Neg.Delay, never a level left over from an older value
// of either. Run under ThreadSanitizer as well.
TEST(ChorusConcurrency, WetLevelFollowsTheNewestOfTwoSimultaneousChanges) {
    constexpr float kInput = 0.25f;
    auto p = loadPlugin("Lumbra");
    ASSERT_TRUE(p);
    // Fixed delays without feedback, in parallel, no dry signal: with a
    // constant input every line reads the input exactly, so each output
    // sample is the wet gain times three times the input.
    setFixedWet(*p, 0.1f, 0.1f, 0.0f);
    // The numbers are exact in binary, so blocks can be compared with ==. Odd trials give 0.8125 x
    // -0.375 x 0.75 = -0.228515625 and even ones 0.375 x 0.75 x 0.75 = 0.2109375. Mixing an old
    // value with a new one gives 0.45703125 or -0.10546875, so a stale level cannot pass for a
    // right one.
    const auto level = [&](float wet, float neg) {
        return wet * (1.0f - 2.0f * neg) * ((kInput + kInput) + kInput);
    };
    const std::vector<float> in(64, kInput);
    // 200 x 64 = 12800 samples, far more than the longest delay of about 220. Before the lines are
    // full the output would still be rising to its constant level.
    for (int b = 0; b < 200; ++b) processBlock(*p, in, in);  // fill every line
    ASSERT_EQ(testing_support::constantValue(processBlock(*p, in, in)), level(1.0f, 0.0f));

    // Every trial changes both values; the two setter threads start together.
    const float kWets[2] = {0.375f, 0.8125f};
    const float kNegs[2] = {0.125f, 0.6875f};
    constexpr int kTrials = 20000;
    // round starts a trial and done counts the setters that have finished it. Trials count from 1,
    // so the setters' initial seen of 0 makes them wait for the first.
    std::atomic<int> round{0}, done{0};
    std::atomic<bool> stop{false};
    auto setter = [&](int index, const float* values) {
        for (int seen = 0;;) {
            int r;
            // Spinning instead of sleeping lets both setters wake at nearly the same moment. The
            // acquire pairs with the release store of round, so a setter that sees the new trial
            // also sees done already reset.
            while ((r = round.load(std::memory_order_acquire)) == seen)
                if (stop.load(std::memory_order_relaxed)) return;
            seen = r;
            // Consecutive trials differ in r % 2, so every trial really changes both parameters.
            p->setParameter(index, values[r % 2]);
            done.fetch_add(1, std::memory_order_acq_rel);
        }
    };
    std::thread wetThread(setter, kWetMix, kWets);
    std::thread negThread(setter, kNegDelay, kNegs);
    int stale = 0, firstStale = -1;
    for (int r = 1; r <= kTrials; ++r) {
        // done has to be cleared before round is published. The other way round, a fast setter's
        // count could be wiped out and the loop below would wait for ever.
        done.store(0, std::memory_order_relaxed);
        round.store(r, std::memory_order_release);
        // Waits until both setParameter calls have returned, so the block that follows has to use
        // both new values.
        while (done.load(std::memory_order_acquire) < 2) {
        }
        const float v = testing_support::constantValue(processBlock(*p, in, in));
        // Mismatches are counted, not asserted: leaving the test here with the threads still
        // joinable would end the process through std::terminate. The increment runs only on a
        // mismatch, and firstStale is set at the first one.
        if (v != level(kWets[r % 2], kNegs[r % 2]) && stale++ == 0) firstStale = r;
    }
    // After the last trial both setters are back in their waiting loop, where they look at stop.
    // They must be joined before the plug-in and the atomics they refer to are destroyed.
    stop = true;
    wetThread.join();
    negThread.join();
    EXPECT_EQ(stale, 0) << "of " << kTrials << " trials, first at trial " << firstStale;
}

}  // namespace
