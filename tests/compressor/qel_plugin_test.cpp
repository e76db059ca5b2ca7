// Qel.so driven through its dispatcher as a host drives it: descriptor,
// parameter texts, programs, pins, and the audio against the reference model.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "reference_model.h"

namespace {

using testing_support::loadPlugin;
using testing_support::StereoBuffer;

// The text for a gain of zero, two characters long. Starting from a std::string makes + append the
// byte; with a bare literal it would be pointer arithmetic.
const std::string kMinusInfinity = std::string("-") + static_cast<char>(0xFA);

TEST(QelPlugin, Descriptor) {
    auto p = loadPlugin("Qel");
    ASSERT_TRUE(p);
    const vst2::AEffect* e = p->effect();
    EXPECT_EQ(e->uniqueID, vst2::fourCC("QelE"));
    EXPECT_EQ(p->numParams(), 6);
    EXPECT_EQ(p->numPrograms(), 2);
    EXPECT_EQ(p->numInputs(), 2);
    EXPECT_EQ(p->numOutputs(), 2);
    // The flags are one bit mask, so each property is tested by its own bit and other bits may be
    // set without failing here.
    EXPECT_TRUE(e->flags & vst2::effFlagsCanReplacing);
    EXPECT_FALSE(e->flags & vst2::effFlagsHasVu);
    EXPECT_FALSE(e->flags & vst2::effFlagsHasClip);
    EXPECT_TRUE(e->flags & vst2::effFlagsHasEditor);
    EXPECT_FALSE(e->flags & vst2::effFlagsCanMono);
    EXPECT_EQ(e->initialDelay, 0);
}

TEST(QelPlugin, FreshInstanceTexts) {
    auto p = loadPlugin("Qel");
    ASSERT_TRUE(p);
    // The displays follow from the values: attack is 145 * 0.3 + 5 = 48.5 ms, release 145 * 0.1 +
    // 5 = 19.5 ms, amount 50 * 0.6 = 30. Output gain is 0.05 * 0.6 / (1 - 0.95 * 0.6) = 0.0698, or
    // -23.1 dB. Input gain 0.5 is a factor of 2 * 0.5 = 1, hence 0 dB.
    const struct {
        const char* name;
        const char* label;
        const char* display;
        float value;
    } expected[] = {
        {"Input gain", "dB", "0.000", 0.5f}, {"Attack", "ms", "48.50", 0.3f},
        {"Release", "ms", "19.50", 0.1f},    {"Amount", "", "30.00", 0.6f},
        {"Output gain", "dB", "-23.1", 0.6f}, {"Saturate", "", "on", 1.0f},
    };
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p->paramName(i), expected[i].name);
        EXPECT_EQ(p->paramLabel(i), expected[i].label);
        EXPECT_EQ(p->paramDisplay(i), expected[i].display);
        EXPECT_EQ(p->getParameter(i), expected[i].value);
    }
    EXPECT_EQ(p->program(), 0);
    EXPECT_EQ(p->programName(), "Init 1");
    p->setProgram(1);
    EXPECT_EQ(p->program(), 1);
    EXPECT_EQ(p->programName(), "Init 2");
}

TEST(QelPlugin, DisplaysAtTellingValues) {
    // Mostly the ends of each range. Input gain bends below 0.5: 0.25 gives t = 0.5 and 0.025 /
    // 0.525 = 0.0476, or -26.4 dB, while 1.0 gives a factor of 2, whose 6.0206 dB is cut, not
    // rounded, to 6.020. The switch needs a value strictly above 0.5, so 0.5 itself still reads
    // off.
    const struct {
        int index;
        float value;
        std::string display;
    } cases[] = {
        {0, 0.0f, kMinusInfinity}, {0, 1.0f, "6.020"},  {0, 0.25f, "-26.4"},
        {1, 0.0f, "5.000"},        {1, 1.0f, "150.0"},  {2, 0.0f, "5.000"},
        {2, 1.0f, "150.0"},        {3, 0.0f, "0.000"},  {3, 1.0f, "50.00"},
        {4, 0.0f, kMinusInfinity}, {4, 1.0f, "0.000"},  {5, 0.0f, "off"},
        {5, 0.5f, "off"},          {5, 0.51f, "on"},    {5, 1.0f, "on"},
    };
    auto p = loadPlugin("Qel");
    ASSERT_TRUE(p);
    for (const auto& c : cases) {
        p->setParameter(c.index, c.value);
        EXPECT_EQ(p->paramDisplay(c.index), c.display) << c.index << " at " << c.value;
        // The value comes back exactly as set, even for the switch: 0.51 shows as on but is not
        // snapped to 1.
        EXPECT_EQ(p->getParameter(c.index), c.value);
        EXPECT_LE(p->paramDisplay(c.index).size(), 5u);
    }
}

TEST(QelPlugin, IndexesOutsideTheTableAreIgnored) {
    auto p = loadPlugin("Qel");
    ASSERT_TRUE(p);
    // 6 is the first index past the table, and -1 fails a check that tests only the upper bound.
    for (int index : {6, 7, 100, -1}) {
        p->setParameter(index, 0.9f);
        EXPECT_EQ(p->getParameter(index), 0.0f);
        EXPECT_EQ(p->paramName(index), "");
        EXPECT_EQ(p->paramLabel(index), "");
        EXPECT_EQ(p->paramDisplay(index), "");
    }
    // 0.9 is none of the defaults, so a stray write that landed in a real parameter would show
    // here.
    const float defaults[] = {0.5f, 0.3f, 0.1f, 0.6f, 0.6f, 1.0f};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p->getParameter(i), defaults[i]);
}

TEST(QelPlugin, ParametersLiveInTheCurrentProgram) {
    auto p = loadPlugin("Qel");
    ASSERT_TRUE(p);
    p->setParameter(1, 0.0f);
    p->setParameter(4, 1.0f);
    p->setProgram(1);  // untouched program: the initial values again
    EXPECT_EQ(p->getParameter(1), 0.3f);
    // The texts must follow the program switch as well as the raw values, in both directions.
    EXPECT_EQ(p->paramDisplay(1), "48.50");
    EXPECT_EQ(p->paramDisplay(4), "-23.1");
    p->setProgram(0);
    EXPECT_EQ(p->getParameter(1), 0.0f);
    EXPECT_EQ(p->paramDisplay(1), "5.000");
    EXPECT_EQ(p->paramDisplay(4), "0.000");
    // A program index equal to the count leaves the current program alone.
    p->setProgram(2);
    EXPECT_EQ(p->program(), 0);
    EXPECT_EQ(p->getParameter(1), 0.0f);
}

TEST(QelPlugin, ProgramNames) {
    auto p = loadPlugin("Qel");
    ASSERT_TRUE(p);
    // Sets the current program's name and reads it back. The cast only satisfies the dispatcher's
    // untyped pointer: the names are string literals, which must never be written to.
    auto rename = [&](const char* name) {
        p->dispatch(vst2::effSetProgramName, 0, 0, const_cast<char*>(name));
        return p->programName();
    };
    p->setProgram(1);
    // Only the exact text Init gets the program's number appended, 2 for program index 1; a
    // longer, shorter or differently cased name is shown as given. The last name is cut to its
    // first 23 characters.
    const struct {
        const char* name;
        const char* shown;
    } cases[] = {
        {"Squash", "Squash"},
        {"Init", "Init 2"},  // an untouched name again
        {"Init ", "Init "},
        {"Init2", "Init2"},
        {"Initial", "Initial"},
        {"init", "init"},
        {"xInit", "xInit"},
        {"", ""},
        {"A name of more than twenty-three", "A name of more than twe"},
    };
    for (const auto& c : cases) EXPECT_EQ(rename(c.name), c.shown) << c.name;
    // Names belong to their program.
    rename("Bus glue");
    p->setProgram(0);
    EXPECT_EQ(p->programName(), "Init 1");
    p->setProgram(1);
    EXPECT_EQ(p->programName(), "Bus glue");
}

TEST(QelPlugin, OutputPins) {
    auto p = loadPlugin("Qel");
    ASSERT_TRUE(p);
    const char* labels[] = {"Qel Left", "Qel Right"};
    for (int pin = 0; pin < 2; ++pin) {
        vst2::VstPinProperties props;
        std::memset(&props, 0, sizeof props);
        EXPECT_EQ(p->dispatch(vst2::effGetOutputProperties, pin, 0, &props), 1);
        EXPECT_STREQ(props.label, labels[pin]);
        EXPECT_EQ(props.flags, vst2::kVstPinIsActive | vst2::kVstPinIsStereo);
    }
    // Zeroed afresh, so that the empty label at the end shows that none of the three refused
    // queries wrote a name into it. Input pins are refused even at index 0.
    vst2::VstPinProperties props;
    std::memset(&props, 0, sizeof props);
    EXPECT_EQ(p->dispatch(vst2::effGetOutputProperties, 2, 0, &props), 0);
    EXPECT_EQ(p->dispatch(vst2::effGetOutputProperties, -1, 0, &props), 0);
    EXPECT_EQ(p->dispatch(vst2::effGetInputProperties, 0, 0, &props), 0);
    EXPECT_EQ(props.label[0], '\0');
}

// Sets the parameters through the host interface in parameter order.
void setAll(const host::Plugin& p, const qelref::Settings& s) {
    // The position in this array is the parameter index, so the order must stay that of the
    // plug-in's table.
    const float v[] = {s.input, s.attack, s.release, s.amount, s.output, s.saturate};
    for (int i = 0; i < 6; ++i) p.setParameter(i, v[i]);
}

// The plug-in's audio, bit for bit against the reference model, through
// both process entry points, across sample rates and parameter changes.
TEST(QelPlugin, AudioMatchesReferenceModel) {
    // The settings are in parameter order, and empty braces mean the defaults. Only the quiet case
    // has an input below 0.5, where the model's gain formula takes its other branch.
    const struct {
        const char* what;
        qelref::Settings s;
        float peak;
        float rate;
    } cases[] = {
        {"defaults", {}, 1.0f, 44100.0f},
        {"hard clip, hot", {1.0f, 0.0f, 0.3f, 0.2f, 1.0f, 0.0f}, 5.0f, 44100.0f},
        {"saturation, full amount", {0.8f, 0.1f, 0.9f, 1.0f, 1.0f, 1.0f}, 2.0f, 96000.0f},
        {"quiet", {0.1f, 1.0f, 0.0f, 0.5f, 0.4f, 1.0f}, 0.5f, 22050.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = loadPlugin("Qel", c.rate, 256);
        ASSERT_TRUE(p);
        setAll(*p, c.s);
        qelref::Model model(c.rate, c.s);
        std::vector<float> inL, inR;
        qelref::makeSignal(inL, inR, 30000, c.peak, 7);
        // Five sizes against two alternating entry points: over ten blocks each size, the empty
        // one included, goes through both. One cycle is 690 frames.
        const int sizes[] = {256, 1, 100, 0, 333};
        size_t pos = 0;
        // Stops while the largest block, 333 frames, still fits, so the copies below never run
        // past the signal.
        for (int b = 0; pos + 333 < inL.size(); ++b) {
            const int n = sizes[b % 5];
            // Block 40 starts at frame 8 * 690 = 5520. The model's apply keeps its envelope and
            // level, so the plug-in has to carry its own across the change too.
            if (b == 40) {  // a change in the middle of the run
                qelref::Settings s = c.s;
                s.output = 0.9f;
                s.attack = 0.0f;
                p->setParameter(4, s.output);
                p->setParameter(1, s.attack);
                model.apply(s);
            }
            const bool adding = b % 2 == 1;
            // Adding must keep the 0.125 already in the buffer. Replacing must wipe out the 99,
            // which no output stage limited to -1..1 could produce, so an unwritten frame stands
            // out.
            StereoBuffer in(static_cast<size_t>(n)), out(static_cast<size_t>(n), adding ? 0.125f : 99.0f);
            std::vector<float> refL(static_cast<size_t>(n), 0.125f), refR(static_cast<size_t>(n), 0.125f);
            std::copy(inL.begin() + pos, inL.begin() + pos + n, in.left.begin());
            std::copy(inR.begin() + pos, inR.begin() + pos + n, in.right.begin());
            if (adding)
                p->process(in.data(), out.data(), n);
            else
                p->processReplacing(in.data(), out.data(), n);
            // The model must run in the same blocks as the plug-in, since it flushes denormal
            // state to zero at the end of each run.
            model.run(in.left.data(), in.right.data(), refL.data(), refR.data(), n, adding);
            for (int i = 0; i < n; ++i) {
                // Stops at the first differing frame, because state carries forward and later
                // differences would only follow from it.
                ASSERT_EQ(out.left[i], refL[i]) << "frame " << pos + i;
                ASSERT_EQ(out.right[i], refR[i]) << "frame " << pos + i;
            }
            pos += static_cast<size_t>(n);
        }
    }
}

// Switching off clears the envelope and level: afterwards the plug-in
// sounds like a fresh instance.
TEST(QelPlugin, SuspendStartsOver) {
    auto used = loadPlugin("Qel");
    auto fresh = loadPlugin("Qel");
    ASSERT_TRUE(used && fresh);
    std::vector<float> inL, inR;
    qelref::makeSignal(inL, inR, 2048, 1.0f, 3);
    // A long loud stretch drives the envelope and level up, so that the used instance has
    // something to forget.
    const std::vector<float> loud(4096, 0.95f);
    testing_support::processBlock(*used, loud, loud);
    const auto before = testing_support::processBlock(*used, inL, inR);
    used->suspend();
    used->resume();
    const auto after = testing_support::processBlock(*used, inL, inR);
    const auto reference = testing_support::processBlock(*fresh, inL, inR);
    EXPECT_EQ(after.left, reference.left);
    EXPECT_EQ(after.right, reference.right);
    // Guards the test itself: without the suspend, the leftover state must be audible in the same
    // signal, or the equalities above would prove nothing.
    EXPECT_NE(before.left, reference.left);
}

// The host may hand over a new sample rate at any time; the times in ms
// stay and only the coefficients change.
TEST(QelPlugin, SampleRateChangeKeepsTimes) {
    auto p = loadPlugin("Qel", 44100.0f);
    ASSERT_TRUE(p);
    // The rate travels in the float argument. No audio has run yet, so the plug-in and the model
    // below both start from a zero envelope.
    p->dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 96000.0f);
    EXPECT_EQ(p->paramDisplay(1), "48.50");
    EXPECT_EQ(p->paramDisplay(2), "19.50");
    // Built at 96000 from the start. The default attack of 48.5 ms spans about 2139 frames at
    // 44100 but 4656 at 96000, so coefficients left at the old rate would break the exact match.
    qelref::Model model(96000.0f, qelref::Settings{});
    std::vector<float> inL, inR;
    qelref::makeSignal(inL, inR, 4096, 1.0f, 5);
    const auto out = testing_support::processBlock(*p, inL, inR);
    std::vector<float> refL(4096), refR(4096);
    model.run(inL.data(), inR.data(), refL.data(), refR.data(), 4096, false);
    EXPECT_EQ(out.left, refL);
    EXPECT_EQ(out.right, refR);
}

}  // namespace
