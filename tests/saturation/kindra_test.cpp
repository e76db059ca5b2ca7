// Kindra as a host sees it: the built library loaded with dlopen and driven
// through its dispatcher.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kindra_reference.h"
#include "plugin_fixture.h"

using testing_support::loadPlugin;
using testing_support::processBlock;
using testing_support::StereoBuffer;

namespace {

enum { kType, kPreAmp, kDepth, kMix };

// Type values that select each shape at the middle of its range.
const float kShapeValue[3] = {0.2f, 0.5f, 0.9f};

// A ramp from -a to +a; the right channel runs the other way so that a
// swapped or shared channel shows.
void ramp(size_t frames, float a, std::vector<float>& l, std::vector<float>& r) {
    l.resize(frames);
    r.resize(frames);
    for (size_t i = 0; i < frames; ++i) {
        const float t = frames > 1 ? static_cast<float>(i) / static_cast<float>(frames - 1) : 0.0f;
        l[i] = -a + 2.0f * a * t;
        r[i] = a - 2.3f * a * t;
    }
}

void apply(const host::Plugin& p, float type, float preAmp, float depth, float mix) {
    p.setParameter(kType, type);
    p.setParameter(kPreAmp, preAmp);
    p.setParameter(kDepth, depth);
    p.setParameter(kMix, mix);
}

intptr_t vu(const host::Plugin& p) { return p.dispatch(vst2::effGetVu); }

}  // namespace

TEST(KindraHost, Descriptor) {
    auto p = loadPlugin("Kindra");
    ASSERT_TRUE(p);
    const vst2::AEffect* e = p->effect();
    EXPECT_EQ(e->uniqueID, vst2::fourCC("KNDR"));
    EXPECT_EQ(p->numPrograms(), 16);
    EXPECT_EQ(p->numParams(), 4);
    EXPECT_EQ(p->numInputs(), 2);
    EXPECT_EQ(p->numOutputs(), 2);
    EXPECT_EQ(e->flags, vst2::effFlagsCanReplacing | vst2::effFlagsHasVu);
    // The first-generation base answers none of the extended text requests.
    EXPECT_EQ(p->vendorString(), "");
    EXPECT_EQ(p->productString(), "");
    EXPECT_EQ(p->effectName(), "");
    EXPECT_EQ(p->dispatch(vst2::effGetParameterProperties, 0, 0, nullptr), 0);
    // What second-generation hosts ask to offer automation and file it.
    for (int32_t i = 0; i < 4; ++i) EXPECT_EQ(p->dispatch(vst2::effCanBeAutomated, i), 1) << i;
    for (int32_t i : {-1, 4, 1000}) EXPECT_EQ(p->dispatch(vst2::effCanBeAutomated, i), 0) << i;
    EXPECT_EQ(p->dispatch(vst2::effGetPlugCategory), vst2::kPlugCategEffect);
}

TEST(KindraHost, NamesAndLabels) {
    auto p = loadPlugin("Kindra");
    ASSERT_TRUE(p);
    const struct {
        const char* name;
        const char* label;
    } want[4] = {
        {"Type", "    "},
        {"PreAmp          ", "       "},
        {"Depth           ", "       "},
        {"Mix", "FX<->Clean"},
    };
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p->paramName(i), want[i].name) << i;
        EXPECT_EQ(p->paramLabel(i), want[i].label) << i;
    }
    for (int i : {-1, 4, 1000}) {
        EXPECT_EQ(p->paramName(i), "") << i;
        EXPECT_EQ(p->paramLabel(i), "") << i;
        EXPECT_EQ(p->paramDisplay(i), "") << i;
    }
}

TEST(KindraHost, Displays) {
    auto p = loadPlugin("Kindra");
    ASSERT_TRUE(p);
    const struct {
        int index;
        float value;
        const char* text;
    } cases[] = {
        {kType, 0.0f, "Dist      "},    {kType, 0.3448f, "Dist      "},
        {kType, 0.3449f, "Valve     "}, {kType, 0.6896f, "Valve     "},
        {kType, 0.6897f, "Tape      "}, {kType, 1.0f, "Tape      "},
        {kPreAmp, 0.0f, " 1.000000 "},  {kPreAmp, 0.5f, " 1.500000 "},
        {kPreAmp, 1.0f, " 2.000000 "},  {kDepth, 0.0f, " 0.000000 "},
        {kDepth, 0.25f, " 0.250000 "},  {kDepth, 1.0f, " 1.000000 "},
        {kMix, 0.0f, " 0 %"},           {kMix, 0.5f, " 50 %"},
        {kMix, 0.999f, " 99 %"},        {kMix, 1.0f, " 100 %"},
    };
    for (const auto& c : cases) {
        p->setParameter(c.index, c.value);
        EXPECT_FLOAT_EQ(p->getParameter(c.index), c.value);
        EXPECT_EQ(p->paramDisplay(c.index), c.text) << c.index << " at " << c.value;
    }
}

TEST(KindraHost, StartsOnProgramZero) {
    auto p = loadPlugin("Kindra");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->program(), 0);
    EXPECT_FLOAT_EQ(p->getParameter(kType), 0.9f);
    EXPECT_FLOAT_EQ(p->getParameter(kPreAmp), 1.0f);
    EXPECT_FLOAT_EQ(p->getParameter(kDepth), 0.25f);
    EXPECT_FLOAT_EQ(p->getParameter(kMix), 0.0f);
    EXPECT_EQ(p->paramDisplay(kType), "Tape      ");
    EXPECT_EQ(p->getParameter(4), 0.0f);
    EXPECT_EQ(p->getParameter(-1), 0.0f);
    for (int i = 0; i < 16; ++i) {
        p->setProgram(i);
        EXPECT_EQ(p->program(), i);
        EXPECT_EQ(p->programName(), "KINDRAinSPACE.02") << i;
        EXPECT_FLOAT_EQ(p->getParameter(kDepth), 0.25f) << i;
    }
}

TEST(KindraHost, ProgramsKeepTheirOwnValuesAndNames) {
    auto p = loadPlugin("Kindra");
    ASSERT_TRUE(p);
    p->setProgram(3);
    apply(*p, 0.1f, 0.3f, 0.7f, 0.6f);
    char name[] = "Crunch";
    p->dispatch(vst2::effSetProgramName, 0, 0, name);
    p->setProgram(5);
    EXPECT_FLOAT_EQ(p->getParameter(kType), 0.9f);
    EXPECT_FLOAT_EQ(p->getParameter(kDepth), 0.25f);
    EXPECT_EQ(p->programName(), "KINDRAinSPACE.02");
    p->setProgram(3);
    EXPECT_FLOAT_EQ(p->getParameter(kType), 0.1f);
    EXPECT_FLOAT_EQ(p->getParameter(kPreAmp), 0.3f);
    EXPECT_FLOAT_EQ(p->getParameter(kDepth), 0.7f);
    EXPECT_FLOAT_EQ(p->getParameter(kMix), 0.6f);
    EXPECT_EQ(p->paramDisplay(kType), "Dist      ");
    EXPECT_EQ(p->programName(), "Crunch");

    // A name longer than the record is cut to 23 characters.
    char longName[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    p->dispatch(vst2::effSetProgramName, 0, 0, longName);
    EXPECT_EQ(p->programName(), std::string(longName, 23));

    // An index equal to the number of programs is ignored.
    p->setProgram(16);
    EXPECT_EQ(p->program(), 3);
    EXPECT_FLOAT_EQ(p->getParameter(kType), 0.1f);
    // Parameters outside the four change nothing.
    p->setParameter(4, 0.5f);
    for (int i = 0; i < 4; ++i) EXPECT_NE(p->getParameter(i), 0.5f) << i;
}

// The Type thresholds select the curve the audio goes through, not only the
// displayed name.
TEST(KindraHost, TypeThresholdsSelectTheCurve) {
    auto p = loadPlugin("Kindra");
    ASSERT_TRUE(p);
    const struct {
        float type;
        int shape;
    } cases[] = {{0.0f, 0},    {0.3448f, 0}, {0.3449f, 1}, {0.5f, 1},
                 {0.6896f, 1}, {0.6897f, 2}, {0.9f, 2},    {1.0f, 2}};
    std::vector<float> l, r;
    ramp(256, 1.1f, l, r);
    for (const auto& c : cases) {
        apply(*p, c.type, 0.0f, 1.0f, 0.0f);
        const StereoBuffer out = processBlock(*p, l, r);
        for (int shape = 0; shape < 3; ++shape) {
            const kindra_reference::Settings s{shape, 0.0f, 1.0f, 0.0f};
            int mismatches = 0;
            for (size_t i = 0; i < l.size(); ++i)
                if (out.left[i] != kindra_reference::output(l[i], s)) ++mismatches;
            if (shape == c.shape)
                EXPECT_EQ(mismatches, 0) << "type " << c.type;
            else
                EXPECT_GT(mismatches, 100) << "type " << c.type << " also matches shape " << shape;
        }
    }
}

// Both channels against the model over a range of settings, with inputs that
// reach beyond the clamp of the curve position and the output clip.
TEST(KindraHost, OutputFollowsTheModel) {
    auto p = loadPlugin("Kindra");
    ASSERT_TRUE(p);
    const struct {
        int shape;
        float preAmp, depth, mix;
    } cases[] = {
        {0, 0.0f, 1.0f, 0.0f},  {1, 0.0f, 1.0f, 0.0f},   {2, 0.0f, 1.0f, 0.0f},
        {0, 1.0f, 0.5f, 0.0f},  {1, 0.37f, 0.25f, 0.3f}, {2, 1.0f, 0.25f, 0.0f},
        {2, 0.5f, 0.8f, 0.5f},  {0, 0.2f, 0.01f, 0.9f},  {1, 1.0f, 0.999f, 0.0f},
    };
    std::vector<float> l, r;
    ramp(1001, 3.0f, l, r);
    for (const auto& c : cases) {
        apply(*p, kShapeValue[c.shape], c.preAmp, c.depth, c.mix);
        const kindra_reference::Settings s{c.shape, c.preAmp, c.depth, c.mix};
        const StereoBuffer out = processBlock(*p, l, r);
        for (size_t i = 0; i < l.size(); ++i) {
            ASSERT_EQ(out.left[i], kindra_reference::output(l[i], s))
                << "shape " << c.shape << " left input " << l[i];
            ASSERT_EQ(out.right[i], kindra_reference::output(r[i], s))
                << "shape " << c.shape << " right input " << r[i];
        }
    }
}

namespace {
float clipped(float x) { return std::fmin(1.0f, std::fmax(-1.0f, x)); }
float halved(float x) { return 0.5f * x; }
float halvedFloored(float x) { return std::fmax(-1.0f, 0.5f * x); }
}  // namespace

// Settings at which the output is a plain function of the input, whatever
// the shape: each case on a fresh instance.
TEST(KindraHost, SettingsWithAPlainResult) {
    const struct {
        const char* what;
        float preAmp, depth, mix, span;
        float (*left)(float);
        float (*right)(float);
    } cases[] = {
        {"mix 1 passes the input clipped", 1.0f, 1.0f, 1.0f, 2.5f, clipped, clipped},
        {"depth 0 without pre-amp halves the input", 0.0f, 0.0f, 0.0f, 2.0f, halved, halvedFloored},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = loadPlugin("Kindra");
        ASSERT_TRUE(p);
        std::vector<float> l, r;
        ramp(301, c.span, l, r);
        for (int shape = 0; shape < 3; ++shape) {
            apply(*p, kShapeValue[shape], c.preAmp, c.depth, c.mix);
            const StereoBuffer out = processBlock(*p, l, r);
            for (size_t i = 0; i < l.size(); ++i) {
                ASSERT_EQ(out.left[i], c.left(l[i])) << "shape " << shape << " left input " << l[i];
                ASSERT_EQ(out.right[i], c.right(r[i])) << "shape " << shape << " right input " << r[i];
            }
        }
    }
}

// At full depth small signals are lifted by 0.5 / n: 1.5 for Dist and Valve,
// 1.0 for Tape.
TEST(KindraHost, SmallSignalGainAtFullDepth) {
    auto p = loadPlugin("Kindra");
    ASSERT_TRUE(p);
    const float gain[3] = {1.5f, 1.5f, 1.0f};
    const float s = 1e-5f;
    for (int shape = 0; shape < 3; ++shape) {
        apply(*p, kShapeValue[shape], 0.0f, 1.0f, 0.0f);
        const StereoBuffer out = processBlock(*p, {s, -s}, {0.0f, 0.0f});
        EXPECT_NEAR(out.left[0] / s, gain[shape], 1e-3) << shape;
        EXPECT_NEAR(out.left[1] / -s, gain[shape], 1e-3) << shape;
        EXPECT_EQ(out.right[0], 0.0f);
    }
}

TEST(KindraHost, LargeInputOnTapeClipsToFullScale) {
    auto p = loadPlugin("Kindra");
    ASSERT_TRUE(p);
    for (float preAmp : {0.0f, 1.0f}) {
        apply(*p, 1.0f, preAmp, 1.0f, 0.0f);
        const StereoBuffer out = processBlock(*p, {10.0f, 10.0f}, {-10.0f, 1.0f});
        EXPECT_EQ(out.left[0], 1.0f);
        EXPECT_EQ(out.left[1], 1.0f);
        EXPECT_EQ(out.right[0], -1.0f);
        // Just before the clip the value itself is well above 1.
        EXPECT_GT(kindra_reference::fuzz(10.0f * (1.0f + preAmp), 1.0f, 2), 4.9f);
    }
}

TEST(KindraHost, ProcessAddsWhereProcessReplacingWrites) {
    auto p = loadPlugin("Kindra");
    ASSERT_TRUE(p);
    apply(*p, 0.5f, 0.4f, 0.6f, 0.2f);
    std::vector<float> l, r;
    ramp(200, 1.5f, l, r);
    const StereoBuffer replaced = processBlock(*p, l, r);
    StereoBuffer in(l, r), out(l.size(), 0.25f);
    p->process(in.data(), out.data(), static_cast<int32_t>(l.size()));
    for (size_t i = 0; i < l.size(); ++i) {
        ASSERT_EQ(out.left[i], 0.25f + replaced.left[i]);
        ASSERT_EQ(out.right[i], 0.25f + replaced.right[i]);
    }
}

TEST(KindraHost, InPlaceProcessing) {
    auto p = loadPlugin("Kindra");
    ASSERT_TRUE(p);
    apply(*p, 0.2f, 0.5f, 0.7f, 0.1f);
    std::vector<float> l, r;
    ramp(128, 1.2f, l, r);
    const StereoBuffer expected = processBlock(*p, l, r);
    StereoBuffer buf(l, r);
    p->processReplacing(buf.data(), buf.data(), static_cast<int32_t>(l.size()));
    EXPECT_EQ(buf.left, expected.left);
    EXPECT_EQ(buf.right, expected.right);
}

// The VU request returns the positive output peak x 32767 (truncated) and
// clears it.
TEST(KindraHost, VuReportsThePositivePeak) {
    auto p = loadPlugin("Kindra");
    ASSERT_TRUE(p);
    apply(*p, 0.9f, 0.0f, 0.0f, 1.0f);  // Mix 1: the output is the input
    EXPECT_EQ(vu(*p), 0);

    // A peak on the right channel counts as well as one on the left.
    processBlock(*p, {0.1f, -0.9f, 0.3f}, {0.2f, 0.45f, -1.0f});
    const intptr_t first = static_cast<intptr_t>(0.45f * 32767.0f);
    EXPECT_EQ(vu(*p), first);
    EXPECT_EQ(vu(*p), 0);  // cleared by the read

    // Only negative samples: the peak stays where it was (0 here).
    processBlock(*p, {-0.5f, -0.9f}, {-0.1f, -2.0f});
    EXPECT_EQ(vu(*p), 0);

    // The peak carries over blocks until read; a later negative or smaller
    // block does not lower it, and switching off leaves it.
    processBlock(*p, {0.6f}, {0.0f});
    processBlock(*p, {0.3f}, {-0.8f});
    p->suspend();
    p->resume();
    EXPECT_EQ(vu(*p), static_cast<intptr_t>(0.6f * 32767.0f));

    // The clipped maximum reads as full scale.
    processBlock(*p, {5.0f}, {0.0f});
    EXPECT_EQ(vu(*p), 32767);
}

TEST(KindraHost, NonFiniteInputDoesNotReachOutsideTheCurve) {
    auto p = loadPlugin("Kindra");
    ASSERT_TRUE(p);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int shape = 0; shape < 3; ++shape) {
        apply(*p, kShapeValue[shape], 1.0f, 1.0f, 0.0f);
        const StereoBuffer out = processBlock(*p, {nan, inf, -inf, 0.5f}, {0.25f, nan, 0.0f, -inf});
        // Samples after a non-finite one are untouched by it.
        const kindra_reference::Settings s{shape, 1.0f, 1.0f, 0.0f};
        EXPECT_EQ(out.left[3], kindra_reference::output(0.5f, s));
        EXPECT_EQ(out.right[0], kindra_reference::output(0.25f, s));
        EXPECT_EQ(out.right[2], 0.0f);
        // The peak stays a plain number.
        const intptr_t level = vu(*p);
        EXPECT_GE(level, 0);
        EXPECT_LE(level, 32767);
    }
}
