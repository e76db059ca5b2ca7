// The three channel utilities, driven through their dispatchers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace {

using testing_support::loadPlugin;
using testing_support::StereoBuffer;

// Compares three effects with tables of expected values, covering identity, parameter texts,
// program storage and output samples. The table-driven tests load a plug-in for each row, so
// settings made for one row are not carried into the next by the test itself. Parameters are set
// in the current program first, and then texts are read or a block is run. Most sample comparisons
// are exact, so even a change in rounding or in the order of float operations can fail them.
struct Descriptor {
    const char* file;
    const char* id;
    int32_t params;
    int32_t flags;
};

const Descriptor kDescriptors[] = {
    {"Trevalle", "Wqs1", 7, vst2::effFlagsHasVu | vst2::effFlagsCanReplacing},
    {"Ostrand", "WqP1", 2, vst2::effFlagsCanMono | vst2::effFlagsHasVu | vst2::effFlagsCanReplacing},
    {"Rectifier", "Wqr1", 2, vst2::effFlagsCanMono | vst2::effFlagsHasVu | vst2::effFlagsCanReplacing},
};

// Packs four characters with the first in the highest byte, so "Wqs1" becomes 0x57717331. Going
// through uint8_t keeps a char with its top bit set from sign-extending over the other bytes, and
// shifting as uint32_t avoids signed overflow. The string must hold at least four characters.
int32_t id(const char* c) {
    return static_cast<int32_t>((uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) |
                                (uint32_t(uint8_t(c[2])) << 8) | uint32_t(uint8_t(c[3])));
}

// Runs one frame of (l, r) and returns the output pair.
std::pair<float, float> frame(const host::Plugin& p, float l, float r) {
    auto out = testing_support::processBlock(p, {l}, {r});
    return {out.left[0], out.right[0]};
}

TEST(Utilities, Descriptors) {
    for (const auto& d : kDescriptors) {
        auto p = loadPlugin(d.file);
        // A failed load ends the whole test, not just this row, because p is dereferenced right
        // after.
        ASSERT_TRUE(p) << d.file;
        const vst2::AEffect* e = p->effect();
        EXPECT_EQ(e->uniqueID, id(d.id)) << d.file;
        EXPECT_EQ(e->numPrograms, 16) << d.file;
        EXPECT_EQ(e->numParams, d.params) << d.file;
        EXPECT_EQ(e->numInputs, 2) << d.file;
        EXPECT_EQ(e->numOutputs, 2) << d.file;
        // The whole word is compared, so an extra flag fails as well as a missing one.
        EXPECT_EQ(e->flags, d.flags) << d.file;
        EXPECT_EQ(e->initialDelay, 0) << d.file;
        for (int32_t i = 0; i < 16; ++i) {
            p->setProgram(i);
            EXPECT_EQ(p->programName(), "Default") << d.file << " program " << i;
        }
    }
}

struct TextCase {
    const char* file;
    int32_t index;
    const char* name;
    const char* label;
    const char* display;  // of the default program
};

// Displays are cut to eight characters, not rounded. A gain of 0.3 is 20*log10(0.3) = -10.45757,
// shown as "-10.4575", and the default Rectifier gain doubles the signal, 6.0205999 dB, shown as
// "6.020599". Leading spaces in names and labels are part of the expected text.
const TextCase kTexts[] = {
    {"Trevalle", 0, " L Gain", "   dB", "-10.4575"},
    {"Trevalle", 1, " R Gain", "   dB", "-10.4575"},
    {"Trevalle", 2, " Left Ch", "  Pan", "64.00000"},
    {"Trevalle", 3, " Right Ch", "  Pan", "-64.0000"},
    {"Trevalle", 4, " L Phase", " ", "REVERSE"},
    {"Trevalle", 5, " R Phase", " ", "REVERSE"},
    {"Trevalle", 6, " Dry Gain", "   dB", "0.000000"},
    {"Ostrand", 0, "  L Phase", " ", "REVERSE"},
    {"Ostrand", 1, "  R Phase", " ", "NORMAL"},
    {"Rectifier", 0, " Gain", "   dB", "6.020599"},
    {"Rectifier", 1, " Rectifier", "  Scale", "1.000000"},
};

TEST(Utilities, NamesLabelsAndDefaultDisplays) {
    for (const auto& c : kTexts) {
        auto p = loadPlugin(c.file);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->paramName(c.index), c.name) << c.file << " " << c.index;
        EXPECT_EQ(p->paramLabel(c.index), c.label) << c.file << " " << c.index;
        EXPECT_EQ(p->paramDisplay(c.index), c.display) << c.file << " " << c.index;
    }
}

TEST(Utilities, OtherIndexesWriteNothingAndChangeNothing) {
    for (const auto& d : kDescriptors) {
        auto p = loadPlugin(d.file);
        ASSERT_TRUE(p);
        // The first index past the end, the one after it, a negative one and a far one.
        for (int32_t bad : {d.params, d.params + 1, -1, 1000}) {
            char buf[64];
            // With every byte set to 'q', even an empty string written by the plug-in would show,
            // since its terminator would replace the first byte.
            std::memset(buf, 'q', sizeof buf);
            buf[63] = 0;
            p->dispatch(vst2::effGetParamName, bad, 0, buf);
            EXPECT_EQ(buf[0], 'q') << d.file << " name " << bad;
            p->dispatch(vst2::effGetParamDisplay, bad, 0, buf);
            EXPECT_EQ(buf[0], 'q') << d.file << " display " << bad;
            p->setParameter(bad, 0.5f);
            // An index without a parameter reads as 0 even straight after 0.5 was written to it.
            EXPECT_EQ(p->getParameter(bad), 0.0f);
        }
    }
}

struct DisplayCase {
    const char* file;
    int32_t index;
    float value;
    const char* display;
};

// Pan shows value * 128 - 64, so 0 gives -64 and 0.5 gives 0. A gain of 0 has no finite logarithm
// and gets its own text. The pairs 0.5 and 0.49 pin the switch threshold, and 0.9f, stored as
// slightly less than 0.9, shows the cut to "0.899999".
const DisplayCase kDisplays[] = {
    {"Trevalle", 6, 0.0f, "  -oo   "},   {"Trevalle", 0, 1.0f, "0.000000"},
    {"Trevalle", 2, 0.0f, "-64.0000"},   {"Trevalle", 2, 0.5f, "0.000000"},
    {"Trevalle", 4, 0.5f, "REVERSE"},    {"Trevalle", 4, 0.49f, "NORMAL"},
    {"Ostrand", 0, 0.5f, "REVERSE"},     {"Ostrand", 1, 0.49f, "NORMAL"},
    {"Rectifier", 0, 0.5f, "0.000000"},  {"Rectifier", 0, 0.0f, "  -oo   "},
    {"Rectifier", 0, 1.0f, "6.020599"},  {"Rectifier", 1, 1.0f, "1.000000"},
    {"Rectifier", 1, 0.9f, "0.899999"},  {"Rectifier", 1, 0.0f, "0.000000"},
};

TEST(Utilities, Displays) {
    for (const auto& c : kDisplays) {
        auto p = loadPlugin(c.file);
        ASSERT_TRUE(p);
        p->setParameter(c.index, c.value);
        EXPECT_EQ(p->paramDisplay(c.index), c.display) << c.file << " " << c.index << " = " << c.value;
    }
}

// Settings are applied in order on top of the default program; an empty list tests the defaults
// themselves.
struct SignalCase {
    const char* file;
    std::vector<std::pair<int32_t, float>> settings;
    float inL, inR, outL, outR;
};

TEST(Utilities, SignalPath) {
    // In the first row the left mix is ((1 - 1) * 1 + (1 - 0) * 0) * 0.3 = 0, and the dry signal
    // brings it to 1. The right mix is (1 * 1 + 0 * 0) * 0.3 = 0.3, inverted to -0.3, with no dry
    // signal to add. The last row expects -1.2, so output is not clipped to the range -1 to 1.
    const SignalCase cases[] = {
        // Default programs.
        {"Trevalle", {}, 1.0f, 0.0f, 1.0f, -0.3f},
        {"Trevalle", {}, 0.0f, 1.0f, -0.3f, 1.0f},
        {"Ostrand", {}, 0.5f, 0.5f, -0.5f, 0.5f},
        {"Rectifier", {}, -0.25f, -0.25f, 0.5f, 0.5f},
        {"Rectifier", {}, 0.25f, 0.25f, 0.5f, 0.5f},
        // Trevalle: pL 0, pR 1, phases off, unit gains, no dry: a straight wire.
        {"Trevalle", {{2, 0.0f}, {3, 1.0f}, {4, 0.0f}, {5, 0.0f}, {0, 1.0f}, {1, 1.0f}, {6, 0.0f}},
         0.7f, -0.2f, 0.7f, -0.2f},
        // A phase value of exactly 0.5 inverts.
        {"Trevalle", {{2, 0.0f}, {3, 1.0f}, {4, 0.5f}, {5, 0.49f}, {0, 1.0f}, {1, 1.0f}, {6, 0.0f}},
         0.7f, -0.2f, -0.7f, -0.2f},
        {"Ostrand", {{0, 0.5f}, {1, 0.5f}}, 0.3f, -0.4f, -0.3f, 0.4f},
        {"Ostrand", {{0, 0.49f}, {1, 0.0f}}, 0.3f, -0.4f, 0.3f, -0.4f},
        // Rectifier 0.5: half-wave; 0: unchanged; gain 0.5 is unity.
        {"Rectifier", {{1, 0.5f}, {0, 0.5f}}, -0.6f, 0.6f, 0.0f, 0.6f},
        {"Rectifier", {{1, 0.5f}, {0, 1.0f}}, -0.6f, 0.3f, 0.0f, 0.6f},
        {"Rectifier", {{1, 0.0f}, {0, 0.5f}}, -0.6f, 0.3f, -0.6f, 0.3f},
        {"Rectifier", {{1, 0.0f}, {0, 1.0f}}, -0.6f, 0.3f, -1.2f, 0.6f},
    };
    for (const auto& c : cases) {
        auto p = loadPlugin(c.file);
        ASSERT_TRUE(p);
        for (auto [i, v] : c.settings) p->setParameter(i, v);
        auto [l, r] = frame(*p, c.inL, c.inR);
        EXPECT_FLOAT_EQ(l, c.outL) << c.file << " in " << c.inL;
        EXPECT_FLOAT_EQ(r, c.outR) << c.file << " in " << c.inR;
        // EXPECT_FLOAT_EQ tolerates a few units in the last place; this demands the exact
        // magnitude. The sign has already been compared above.
        EXPECT_EQ(std::fabs(l), std::fabs(c.outL)) << "exact: " << c.file;
    }
}

// The Trevalle mix computed as the effect does, for random settings.
TEST(Trevalle, MatchesTheMixFormulaForAnySettings) {
    // One instance serves all trials, which works because each trial sets all seven parameters
    // again.
    auto p = loadPlugin("Trevalle");
    ASSERT_TRUE(p);
    unsigned seed = 7;
    auto rnd = [&seed] {
        // Unsigned arithmetic wraps by definition, and the fixed start value repeats the same
        // sequence on each run, so a failing trial can be reproduced.
        seed = seed * 1103515245u + 12345u;
        // Sixteen bits divided by 65535 give values from 0 to 1 with both ends possible.
        return static_cast<float>((seed >> 8) & 0xffff) / 65535.0f;
    };
    for (int trial = 0; trial < 50; ++trial) {
        float v[7];
        for (int i = 0; i < 7; ++i) p->setParameter(i, v[i] = rnd());
        const float L = rnd() * 2 - 1, R = rnd() * 2 - 1;
        // The order of operations matters, because the results are compared without tolerance.
        // Each pan value moves its input from left (0) to right (1): with v[2] = 0.25 and L = 0.8,
        // 0.6 goes left and 0.2 right before the gains.
        float mL = ((1.0f - v[2]) * L + (1.0f - v[3]) * R) * v[0];
        if (v[4] >= 0.5f) mL = -mL;
        float mR = (v[2] * L + v[3] * R) * v[1];
        if (v[5] >= 0.5f) mR = -mR;
        auto [l, r] = frame(*p, L, R);
        // The dry signal is added after the phase switch, so inversion affects only the mix.
        EXPECT_EQ(l, mL + L * v[6]);
        EXPECT_EQ(r, mR + R * v[6]);
    }
}

TEST(Utilities, ProcessAddsAndProcessReplacingOverwrites) {
    for (const auto& d : kDescriptors) {
        auto p = loadPlugin(d.file);
        ASSERT_TRUE(p);
        StereoBuffer in(3), out(3, 0.25f);
        in.left = {0.5f, -0.5f, 0.1f};
        in.right = {-0.3f, 0.3f, 0.2f};
        // Assigning to the vectors may move their storage, so the channel pointers are set again
        // before use.
        in.ptrs[0] = in.left.data();
        in.ptrs[1] = in.right.data();
        p->processReplacing(in.data(), out.data(), 3);
        // Copied because the same output buffer is refilled for the second call.
        const std::vector<float> replaced = out.left, replacedR = out.right;
        std::fill(out.left.begin(), out.left.end(), 0.25f);
        std::fill(out.right.begin(), out.right.end(), 0.25f);
        // The same input must give the same samples again, now added to the 0.25 already there:
        // Ostrand turns 0.5 into -0.5, leaving -0.25.
        p->process(in.data(), out.data(), 3);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(out.left[i], 0.25f + replaced[i]) << d.file;
            EXPECT_EQ(out.right[i], 0.25f + replacedR[i]) << d.file;
        }
        // The VU level after process is the sum stored in the buffer.
        EXPECT_EQ(p->dispatch(vst2::effGetVu), static_cast<intptr_t>(out.left[2] * 32767.0f)) << d.file;
    }
}

TEST(Utilities, VuIsTheLastLeftSampleAndIsClearedByReading) {
    for (const auto& d : kDescriptors) {
        auto p = loadPlugin(d.file);
        ASSERT_TRUE(p);
        auto out = testing_support::processBlock(*p, {0.1f, 0.2f, -0.4f}, {0.0f, 0.0f, 0.0f});
        const float last = out.left[2];
        // The cast truncates toward zero: an output of -0.4 scales to about -13106.8 and reads as
        // -13106.
        EXPECT_EQ(p->dispatch(vst2::effGetVu), static_cast<intptr_t>(last * 32767.0f)) << d.file;
        // The first read reset the level, so a second one without new audio gives 0.
        EXPECT_EQ(p->dispatch(vst2::effGetVu), 0) << d.file;
        // A block of zero frames leaves the level alone.
        testing_support::processBlock(*p, {0.5f}, {0.5f});
        // Room for one frame keeps the pointers valid although zero frames are requested.
        StereoBuffer empty(1);
        p->processReplacing(empty.data(), empty.data(), 0);
        EXPECT_NE(p->dispatch(vst2::effGetVu), 0) << d.file;
    }
    // Ostrand inverts the left channel by default: the level may be negative.
    auto o = loadPlugin("Ostrand");
    testing_support::processBlock(*o, {0.5f}, {0.0f});
    EXPECT_EQ(o->dispatch(vst2::effGetVu), static_cast<intptr_t>(-0.5f * 32767.0f));
}

TEST(Utilities, ChangesAreStoredInTheCurrentProgram) {
    for (const auto& d : kDescriptors) {
        auto p = loadPlugin(d.file);
        ASSERT_TRUE(p);
        p->setProgram(3);
        std::vector<float> before;
        for (int32_t i = 0; i < d.params; ++i) before.push_back(p->getParameter(i));
        // Index 1 exists in all three effects, the smallest of which have two parameters.
        p->setParameter(1, 0.123f);
        p->setProgram(4);
        // Comparing with program 3's old value works only while both programs start out alike.
        EXPECT_EQ(p->getParameter(1), before[1]) << d.file << ": program 4 untouched";
        p->setProgram(3);
        for (int32_t i = 0; i < d.params; ++i)
            EXPECT_EQ(p->getParameter(i), i == 1 ? 0.123f : before[i]) << d.file << " " << i;
    }
}

TEST(Utilities, ProgramNames) {
    for (const auto& d : kDescriptors) {
        auto p = loadPlugin(d.file);
        ASSERT_TRUE(p);
        p->setProgram(2);
        // This exact name gets the program's number, counted from 1, so index 2 yields "Init 3".
        char name[] = "Init";
        p->dispatch(vst2::effSetProgramName, 0, 0, name);
        EXPECT_EQ(p->programName(), "Init 3") << d.file;
        std::string longName = "A program name much longer than twenty-three";
        p->dispatch(vst2::effSetProgramName, 0, 0, longName.data());
        // Only the first 23 characters are kept, here "A program name much lon".
        EXPECT_EQ(p->programName(), longName.substr(0, 23)) << d.file;
        // The next record is untouched, and so are the values.
        p->setProgram(3);
        EXPECT_EQ(p->programName(), "Default") << d.file;
    }
}

TEST(Utilities, SwitchPropertiesOnlyForTheSwitches) {
    const struct {
        const char* file;
        std::vector<int32_t> switches;
        int32_t params;
    } cases[] = {{"Trevalle", {4, 5}, 7}, {"Ostrand", {0, 1}, 2}, {"Rectifier", {}, 2}};
    for (const auto& c : cases) {
        auto p = loadPlugin(c.file);
        ASSERT_TRUE(p);
        // Runs from one below the first index to one past the last, so both out-of-range
        // neighbours are asked too.
        for (int32_t i = -1; i <= c.params; ++i) {
            vst2::VstParameterProperties props;
            // A known fill makes any write to a refused request visible in the comparison below.
            std::memset(&props, 0x5a, sizeof props);
            const bool isSwitch = std::find(c.switches.begin(), c.switches.end(), i) != c.switches.end();
            EXPECT_EQ(p->dispatch(vst2::effGetParameterProperties, i, 0, &props), isSwitch ? 1 : 0)
                << c.file << " " << i;
            if (isSwitch) {
                EXPECT_EQ(props.flags, 9);
                EXPECT_EQ(props.stepInteger, 1);
            } else {
                vst2::VstParameterProperties untouched;
                std::memset(&untouched, 0x5a, sizeof untouched);
                // Comparing raw bytes includes padding, which is sound because both structs were
                // filled whole by memset.
                EXPECT_EQ(std::memcmp(&props, &untouched, sizeof props), 0) << c.file << " " << i;
            }
        }
    }
}

TEST(Utilities, ProgramRequestAtTheCountChangesNothing) {
    auto p = loadPlugin("Trevalle");
    ASSERT_TRUE(p);
    p->setProgram(5);
    // Valid programs are 0 to 15. Expecting 5 afterwards rules out both clamping to 15 and
    // wrapping to 0.
    p->setProgram(16);
    EXPECT_EQ(p->program(), 5);
}

}  // namespace
