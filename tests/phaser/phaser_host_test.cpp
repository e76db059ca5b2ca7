// VarnPhaser driven as a host drives it: the built library loaded with
// dlopen, every request through the dispatcher.
#include <cmath>
#include <complex>
#include <cstring>
#include <string>
#include <vector>

#include "formatters.h"
#include "plugin_fixture.h"

namespace {

using testing_support::loadPlugin;
using testing_support::StereoBuffer;

// The values are the plug-in's parameter indices as the host sees them, and the name, label and
// display tables below are laid out in the same order. Moving an entry means moving it in those
// tables too; kNumParams, 15, sizes them.
enum Param {
    kAttack,
    kRelease,
    kMinEnv,
    kMaxEnv,
    kMixture,
    kFreq,
    kStereo,
    kMinFreq,
    kMaxFreq,
    kExtend,
    kStages,
    kDist,
    kFeedback,
    kGain,
    kDryWet,
    kNumParams
};

constexpr double kPi = 3.14159265358979323846;
// The test signals and the loaded plug-in share this rate, so a tone's radians per sample mean the
// same on both sides.
constexpr float kRate = 44100.0f;

// `block` is the block size handed to the loader. Later calls may be longer than it, which one
// test below does on purpose.
std::unique_ptr<host::Plugin> loadPhaser(int32_t block = 512) {
    return loadPlugin("VarnPhaser", kRate, block);
}

// Runs `in` through the plug-in in blocks of `block` frames (replacing).
StereoBuffer runSignal(host::Plugin& p, const std::vector<float>& inL,
                       const std::vector<float>& inR, int32_t block) {
    StereoBuffer out(inL.size());
    // processReplacing takes non-const pointers, so the inputs are copied and the caller's vectors
    // stay usable as the reference. `inR` must be at least as long as `inL`, whose length drives
    // the loop.
    std::vector<float> l(inL), r(inR);
    // `block` must be above zero, or the position would not advance.
    for (size_t pos = 0; pos < inL.size(); pos += static_cast<size_t>(block)) {
        // The last call takes what is left: 1000 frames in blocks of 64 make fifteen calls of 64
        // and one of 40.
        const int32_t n = static_cast<int32_t>(std::min<size_t>(block, inL.size() - pos));
        float* in[2] = {l.data() + pos, r.data() + pos};
        float* o[2] = {out.left.data() + pos, out.right.data() + pos};
        p.processReplacing(in, o, n);
    }
    return out;
}

// The phase starts at zero on sample 0 and is worked in double from the index, so rounding does
// not build up along the signal; only the finished sample is narrowed to float.
std::vector<float> sine(size_t frames, double hz, double amplitude) {
    std::vector<float> s(frames);
    for (size_t i = 0; i < frames; ++i)
        s[i] =
            static_cast<float>(amplitude * std::sin(2 * kPi * hz * static_cast<double>(i) / kRate));
    return s;
}

// Complex amplitude of the tone at `omega` (rad/sample) in x[start, start+n),
// Hann-windowed so that the image and other tones barely leak in.
std::complex<double> tone(const std::vector<float>& x, double omega, size_t start, size_t n) {
    std::complex<double> sum = 0;
    double wsum = 0;
    for (size_t i = 0; i < n; ++i) {
        // Dividing by n rather than n - 1 gives the periodic form of the window: 0 at i = 0 and 1
        // at i = n/2.
        const double w =
            0.5 - 0.5 * std::cos(2 * kPi * static_cast<double>(i) / static_cast<double>(n));
        // Time counts from the start of `x`, not of the window, so phases taken from different
        // windows refer to the same origin.
        const double t = static_cast<double>(start + i);
        sum += w * static_cast<double>(x[start + i]) * std::polar(1.0, -omega * t);
        wsum += w;
    }
    // A real sine of amplitude A splits into two halves of A/2 at plus and minus omega, and the
    // sum catches one of them. The factor 2 restores A, and dividing by the summed weights removes
    // the window's own gain.
    return 2.0 * sum / wsum;
}

// Root mean square of x[start, start+n). For a tone the span should hold whole periods, otherwise
// the result depends on where the span cuts the wave.
double rms(const std::vector<float>& x, size_t start, size_t n) {
    double s = 0;
    for (size_t i = start; i < start + n; ++i) s += static_cast<double>(x[i]) * x[i];
    return std::sqrt(s / static_cast<double>(n));
}

// The phase of one first-order all-pass (a + z^-1) / (1 + a z^-1) at omega.
double allpassPhase(double a, double omega) {
    // For |a| < 1 the phase falls from 0 at omega 0 to -pi at omega pi, so one stage never wraps
    // inside that range. Callers multiply this by the stage count; taking the argument of the
    // whole chain's product would wrap once the total passed -pi.
    const std::complex<double> z1 = std::polar(1.0, -omega);
    return std::arg((a + z1) / (1.0 + a * z1));
}

// Settings that make the chain a fixed linear filter: no LFO movement, no
// envelope share, no saturation, no feedback, unity output gain.
void staticChain(host::Plugin& p, float sweep, int stages, float dryWet) {
    p.setParameter(kFreq, 0.0f);
    p.setParameter(kMixture, 0.0f);
    // Equal ends leave the sweep no depth, so neither the LFO's position nor the stereo offset can
    // move the coefficient, and both channels get the same filter.
    p.setParameter(kMinFreq, sweep);
    p.setParameter(kMaxFreq, sweep);
    p.setParameter(kDist, 0.0f);
    p.setParameter(kFeedback, 0.0f);
    // The gain factor is twice the parameter, so 0.5 is unity, or 0 dB.
    p.setParameter(kGain, 0.5f);
    p.setParameter(kDryWet, dryWet);
    // Inverse of the plug-in's mapping floor(20 v + 3.5). Four stages give v = 0.05, then 1 + 3.5
    // = 4.5, which floors to 4. The half keeps a small float error from landing on the wrong
    // count.
    p.setParameter(kStages, static_cast<float>((stages - 3) / 20.0));
}

// --- Identity and parameter texts -----------------------------------------------

TEST(PhaserHost, DescriptorAndIdentity) {
    auto p = loadPhaser();
    ASSERT_TRUE(p);
    vst2::AEffect* e = p->effect();
    EXPECT_EQ(e->uniqueID, vst2::fourCC("AVPE"));  // the editor build's ID
    EXPECT_EQ(p->numParams(), 15);
    EXPECT_EQ(p->numPrograms(), 16);
    EXPECT_EQ(p->numInputs(), 2);
    EXPECT_EQ(p->numOutputs(), 2);
    // Compared as a whole, so an extra flag fails the test just as a missing one does.
    EXPECT_EQ(e->flags, vst2::effFlagsCanMono | vst2::effFlagsCanReplacing | vst2::effFlagsHasEditor);
    EXPECT_EQ(p->effectName(), "VarnPhaser");
    EXPECT_EQ(p->vendorString(), "Tobrin's freeware stuff");
    EXPECT_EQ(p->productString(), "Freeware VST (and compatible) plug");
    EXPECT_EQ(p->productString().size(), 34u);
    // The wrappers above checked the texts; these raw calls check that the dispatcher answers 1
    // for each string request.
    char buf[64];
    EXPECT_EQ(p->dispatch(vst2::effGetEffectName, 0, 0, buf), 1);
    EXPECT_EQ(p->dispatch(vst2::effGetVendorString, 0, 0, buf), 1);
    EXPECT_EQ(p->dispatch(vst2::effGetProductString, 0, 0, buf), 1);
}

TEST(PhaserHost, NamesAndLabels) {
    auto p = loadPhaser();
    ASSERT_TRUE(p);
    const char* names[kNumParams] = {
        "Attack",           "Release",    "Min Envelope",  "Max Envelope",  "Mixture (ENV-LFO)",
        "Frequency",        "Stereo",     "Min Frequency", "Max Frequency", "Extend freq range",
        "Number of Stages", "Distortion", "Feedback",      "Out Gain",      "Mixture (Dry-Wet)"};
    const char* labels[kNumParams] = {"ms", "ms",     "amount", "amount", "amount",
                                      "Hz", "phase",  "amount", "amount", "",
                                      "",   "amount", "amount", "dB",     "% dry"};
    for (int i = 0; i < kNumParams; ++i) {
        EXPECT_EQ(p->paramName(i), names[i]) << i;
        EXPECT_EQ(p->paramLabel(i), labels[i]) << i;
    }
    // One past the last index and a negative index must both give empty text.
    EXPECT_EQ(p->paramName(15), "");
    EXPECT_EQ(p->paramDisplay(-1), "");
}

TEST(PhaserHost, DefaultDisplays) {
    auto p = loadPhaser();
    ASSERT_TRUE(p);
    // Frequency 0.3: (e^1.2 - 1) / (e^4 - 1) x 2 Hz = 0.0865745 Hz.
    // Distortion 0.7: d = 20 (e^2.1 - 1) / (e^3 - 1) = 7.5095290 (0.7f widened).
    // Feedback 0.7: 0.99 x 0.7 narrowed to float is 0.69299996 (digits truncated).
    const char* expected[kNumParams] = {"4.000000", "10.00000", "0.000000", "1.000000", "0.000000",
                                        "0.086574", "0.500000", "0.000000", "0.899999", "off",
                                        "     13",  "7.509529", "0.692999", "0.000000", "      0"};
    // Numbers are cut to the width of the field, not rounded: Max Frequency holds 0.9f, which is
    // slightly below 0.9, and so reads 0.899999.
    for (int i = 0; i < kNumParams; ++i) EXPECT_EQ(p->paramDisplay(i), expected[i]) << i;
}

// Each case sets its parameters in the listed order on a fresh instance and then reads one text.
// The pairs on either side of a limit matter most: Extend turns on at 1.0 but not at 0.999, and
// raises the top frequency from 2 to 10 Hz. Dry-Wet at 0.999 reads 99 because the percentage is
// truncated. Out Gain at 1.0 is a factor of 2, 20 log10(2) = 6.0206 dB, and at 0 it has no finite
// logarithm.
TEST(PhaserHost, TellingDisplays) {
    struct Case {
        std::vector<std::pair<int, float>> set;
        int index;
        const char* text;
    };
    const Case cases[] = {
        {{{kFeedback, 1.0f}}, kFeedback, "0.990000"},
        {{{kFeedback, 0.0f}}, kFeedback, "0.000000"},
        {{{kExtend, 0.999f}}, kExtend, "off"},
        {{{kExtend, 1.0f}}, kExtend, "on"},
        {{{kExtend, 0.999f}, {kFreq, 1.0f}}, kFreq, "2.000000"},
        {{{kExtend, 1.0f}, {kFreq, 1.0f}}, kFreq, "10.00000"},
        {{{kFreq, 0.0f}}, kFreq, "0.000000"},
        {{{kDryWet, 0.999f}}, kDryWet, "     99"},
        {{{kDryWet, 1.0f}}, kDryWet, "    100"},
        {{{kGain, 0.0f}}, kGain, "  -oo   "},
        {{{kGain, 1.0f}}, kGain, "6.020599"},
        {{{kStages, 0.0f}}, kStages, "      3"},
        {{{kStages, 1.0f}}, kStages, "     23"},
        {{{kStages, 0.5f}}, kStages, "     13"},
        {{{kDist, 0.0f}}, kDist, "0.000000"},
        {{{kDist, 1.0f}}, kDist, "20.00000"},
        {{{kAttack, 1.0f}}, kAttack, "400.0000"},
        {{{kRelease, 1.0f}}, kRelease, "1000.000"},
        {{{kStereo, 0.25f}}, kStereo, "0.250000"},
    };
    for (const Case& c : cases) {
        auto p = loadPhaser();
        ASSERT_TRUE(p);
        for (const auto& [index, value] : c.set) p->setParameter(index, value);
        EXPECT_EQ(p->paramDisplay(c.index), c.text) << "index " << c.index;
    }
}

// The drive text is the drive itself: 20 (e^(3 v) - 1) / (e^3 - 1) worked in
// double from the stored float and narrowed once.
TEST(PhaserHost, DistortionTextIsTheDriveNarrowedOnce) {
    for (const float v : {0.0f, 0.2233f, 0.7f, 1.0f}) {
        auto p = loadPhaser();
        ASSERT_TRUE(p);
        p->setParameter(kDist, v);
        // 0.7f is about 0.69999999, and widening keeps that error. Starting from the double 0.7
        // would compute a slightly different drive from the one the stored float gives.
        const double v64 = v;
        const float d = static_cast<float>(20.0 * (std::exp(3.0 * v64) - 1.0) / (std::exp(3.0) - 1.0));
        char expected[16] = {};
        // The same formatter makes the expected text, so a mismatch points at the drive's value
        // and not at how digits are written.
        vst2::float2string(d, expected);
        EXPECT_EQ(p->paramDisplay(kDist), expected) << v;
    }
}

TEST(PhaserHost, StoredValues) {
    auto p = loadPhaser();
    ASSERT_TRUE(p);
    // The default 11/23 gives 13 stages, kept as (13 - 3) / 20.
    EXPECT_FLOAT_EQ(p->getParameter(kStages), 0.5f);
    // Feedback keeps the host's value; only the coefficient is scaled.
    p->setParameter(kFeedback, 0.8f);
    // Exact equality on purpose: a value scaled by 0.99 on the way in and divided out again could
    // come back a bit off.
    EXPECT_EQ(p->getParameter(kFeedback), 0.8f);
    // Here n only spreads the inputs over the range and is not the resulting stage count: n = 3
    // sends 3/23 = 0.130, and 20 x 0.130 + 3.5 = 6.1 gives 6 stages. What must hold is that the
    // value read back and the displayed count agree.
    for (int n = 3; n <= 23; ++n) {
        p->setParameter(kStages, static_cast<float>(n) / 23.0f);
        const float stored = p->getParameter(kStages);
        const int shown = std::stoi(p->paramDisplay(kStages));
        EXPECT_EQ(static_cast<int>(std::floor(20.0 * stored + 3.5)), shown) << n;
    }
    p->setParameter(kStereo, 0.125f);
    EXPECT_EQ(p->getParameter(kStereo), 0.125f);
    // Reads outside 0..14 return 0 instead of touching a neighbour's value.
    EXPECT_EQ(p->getParameter(15), 0.0f);
    EXPECT_EQ(p->getParameter(-1), 0.0f);
}

// The properties record as the interface means it, for every host but those
// known to read integer bounds as the parameter's units; those get only what
// describes the 0..1 value (Extend as a switch). The host is asked for its
// product string at the first properties request.
TEST(PhaserHost, ParameterProperties) {
    struct Row {
        int index, flags, lower, upper, step, largeStep;
    };
    // Attack, Release, Extend and Number of Stages are the four parameters with a record.
    // `reduced` lists the same indices in the same order, because the loop below walks either
    // table by position.
    const Row full[] = {{0, 10, 0, 400, 1, 25},
                        {1, 10, 0, 1000, 1, 50},
                        {9, 11, 0, 1, 1, 1},
                        {10, 11, 3, 23, 1, 3}};
    // Marks a row whose request must be refused; it cannot be mistaken for one of the flag values
    // in these tables.
    const int none = -1;
    // Extend keeps its record here with flags 9 instead of 11: only the bit of value 2 is dropped,
    // and the bounds stay as they were.
    const Row reduced[] = {{0, none, 0, 0, 0, 0},
                           {1, none, 0, 0, 0, 0},
                           {9, 9, 0, 1, 1, 1},
                           {10, none, 0, 0, 0, 0}};
    struct Host {
        const char* product;
        const Row* rows;
    };
    // The name must match exactly, including case and length: "ardour" and "Ardour2" are treated
    // like any other host, as is one that gives an empty name.
    const Host hosts[] = {{"plughost", full}, {"", full},       {"Ardour", reduced},
                          {"ardour", full},   {"Ardour2", full}, {"Carla", full}};
    for (const Host& h : hosts) {
        SCOPED_TRACE(std::string("host '") + h.product + "'");
        auto p = loadPhaser();
        ASSERT_TRUE(p);
        // Must be set before the first properties request, since the answer is kept for the life
        // of the instance. That is also why each host gets its own instance.
        p->hostProduct = h.product;
        for (int k = 0; k < 4; ++k) {
            const Row& r = h.rows[k];
            vst2::VstParameterProperties props, before;
            // A non-zero fill makes a stray write visible; with a zeroed record, a refused request
            // that still stored zeros would pass unnoticed.
            std::memset(&props, 0x5a, sizeof props);
            before = props;
            if (r.flags == none) {
                EXPECT_EQ(p->dispatch(vst2::effGetParameterProperties, r.index, 0, &props), 0);
                EXPECT_EQ(std::memcmp(&props, &before, sizeof props), 0) << r.index;
                continue;
            }
            EXPECT_EQ(p->dispatch(vst2::effGetParameterProperties, r.index, 0, &props), 1);
            EXPECT_EQ(props.flags, r.flags) << r.index;
            EXPECT_EQ(props.minInteger, r.lower) << r.index;
            EXPECT_EQ(props.maxInteger, r.upper) << r.index;
            EXPECT_EQ(props.stepInteger, r.step) << r.index;
            EXPECT_EQ(props.largeStepInteger, r.largeStep) << r.index;
        }
        // Parameters without a record, among them the direct neighbours of 9 and 10, and the
        // indices just outside the range are refused for every host and leave the record
        // untouched.
        for (int index : {-1, 2, 5, 8, 11, 14, 15}) {
            vst2::VstParameterProperties props, before;
            std::memset(&props, 0x5a, sizeof props);
            before = props;
            EXPECT_EQ(p->dispatch(vst2::effGetParameterProperties, index, 0, &props), 0) << index;
            EXPECT_EQ(std::memcmp(&props, &before, sizeof props), 0) << index;
        }
    }
}

// The host's product string is asked once, at the first properties request,
// and kept: what the host answers later changes nothing.
TEST(PhaserHost, HostProductIsAskedOnceAndKept) {
    // The first instance is asked while the host calls itself Ardour, so the stage count is
    // refused, and it must stay refused after the name changes.
    auto p = loadPhaser();
    ASSERT_TRUE(p);
    p->hostProduct = "Ardour";
    vst2::VstParameterProperties props{};
    EXPECT_EQ(p->dispatch(vst2::effGetParameterProperties, 10, 0, &props), 0);
    p->hostProduct = "plughost";
    EXPECT_EQ(p->dispatch(vst2::effGetParameterProperties, 10, 0, &props), 0);

    // The opposite direction: an instance first asked under the fixture's default name gets the
    // full record and keeps it when the name becomes Ardour.
    auto q = loadPhaser();
    ASSERT_TRUE(q);
    EXPECT_EQ(q->dispatch(vst2::effGetParameterProperties, 10, 0, &props), 1);
    q->hostProduct = "Ardour";
    EXPECT_EQ(q->dispatch(vst2::effGetParameterProperties, 10, 0, &props), 1);
    EXPECT_EQ(props.maxInteger, 23);
}

TEST(PhaserHost, PinProperties) {
    auto p = loadPhaser();
    ASSERT_TRUE(p);
    for (int pin = 0; pin < 2; ++pin) {
        vst2::VstPinProperties in{}, out{};
        EXPECT_EQ(p->dispatch(vst2::effGetInputProperties, pin, 0, &in), 1);
        EXPECT_EQ(p->dispatch(vst2::effGetOutputProperties, pin, 0, &out), 1);
        // Pins are numbered from 0 in the request but from 1 in the label, so pin 0 reads
        // "VarnPhaser 1 In".
        EXPECT_EQ(std::string(in.label), "VarnPhaser " + std::to_string(pin + 1) + " In");
        EXPECT_EQ(std::string(out.label), "VarnPhaser " + std::to_string(pin + 1) + " Out");
        EXPECT_EQ(in.flags, 3);
        EXPECT_EQ(out.flags, 3);
    }
    vst2::VstPinProperties pin{};
    EXPECT_EQ(p->dispatch(vst2::effGetInputProperties, 2, 0, &pin), 0);
    EXPECT_EQ(p->dispatch(vst2::effGetOutputProperties, -1, 0, &pin), 0);
}

// --- Programs -------------------------------------------------------------------

TEST(PhaserHost, ProgramNames) {
    // An unnamed program reads "Init" when asked by index, but "Init " plus its one-based number
    // when it is the current one. Once renamed, it shows the given name in both places without a
    // number.
    auto p = loadPhaser();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->programName(), "Init 1");
    for (int i = 0; i < 16; ++i) {
        bool ok = false;
        EXPECT_EQ(p->programNameIndexed(i, &ok), "Init");
        EXPECT_TRUE(ok);
        p->setProgram(i);
        EXPECT_EQ(p->programName(), "Init " + std::to_string(i + 1));
    }
    // Starts true so that the false below must have been written by the call.
    bool ok = true;
    p->programNameIndexed(16, &ok);
    EXPECT_FALSE(ok);
    p->programNameIndexed(-1, &ok);
    EXPECT_FALSE(ok);

    p->setProgram(3);
    char name[] = "Slow Swirl";
    p->dispatch(vst2::effSetProgramName, 0, 0, name);
    EXPECT_EQ(p->programName(), "Slow Swirl");
    EXPECT_EQ(p->programNameIndexed(3), "Slow Swirl");
    // The programs on both sides of the renamed one must still show their default names.
    p->setProgram(2);
    EXPECT_EQ(p->programName(), "Init 3");
    p->setProgram(4);
    EXPECT_EQ(p->programName(), "Init 5");

    // A longer name keeps its first 23 characters.
    char longName[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123";
    p->dispatch(vst2::effSetProgramName, 0, 0, longName);
    EXPECT_EQ(p->programName(), "ABCDEFGHIJKLMNOPQRSTUVW");

    // An index equal to the number of programs leaves the current one.
    p->setProgram(16);
    EXPECT_EQ(p->program(), 4);
}

TEST(PhaserHost, CopyProgram) {
    auto p = loadPhaser();
    ASSERT_TRUE(p);
    // These edits go to program 0, the current one, which is the source of the copy.
    p->setParameter(kStereo, 0.3f);
    p->setParameter(kFeedback, 0.25f);
    p->setParameter(kStages, 0.2f);  // 7 stages
    char name[] = "Copied";
    p->dispatch(vst2::effSetProgramName, 0, 0, name);

    // A target outside 0..15 is refused, and the loop after it checks that no program took the
    // name.
    EXPECT_EQ(p->dispatch(vst2::effCopyProgram, 16), 0);
    EXPECT_EQ(p->dispatch(vst2::effCopyProgram, -1), 0);
    for (int i = 1; i < 16; ++i) EXPECT_EQ(p->programNameIndexed(i), "Init") << i;

    // The argument is the target; the current program is the source and stays current, so program
    // 9 has to be selected before its values can be read.
    EXPECT_EQ(p->dispatch(vst2::effCopyProgram, 9), 1);
    EXPECT_EQ(p->programNameIndexed(9), "Copied");
    EXPECT_EQ(p->program(), 0);
    p->setProgram(9);
    EXPECT_EQ(p->programName(), "Copied");
    EXPECT_EQ(p->getParameter(kStereo), 0.3f);
    EXPECT_EQ(p->getParameter(kFeedback), 0.25f);
    EXPECT_EQ(p->paramDisplay(kStages), "      7");
    // The other programs still hold the defaults.
    p->setProgram(8);
    EXPECT_EQ(p->getParameter(kStereo), 0.5f);
    EXPECT_EQ(p->paramDisplay(kStages), "     13");
}

TEST(PhaserHost, RecallRestoresEveryValue) {
    auto p = loadPhaser();
    ASSERT_TRUE(p);
    p->setProgram(2);
    // Distinct values for all fifteen (Extend 1.0 so that "on" is kept too).
    const float values[kNumParams] = {0.11f, 0.22f, 0.33f, 0.44f, 0.55f, 0.66f, 0.77f, 0.12f,
                                      0.88f, 1.0f,  0.7f,  0.21f, 0.4f,  0.9f,  0.35f};
    // Some values are converted when set, so what is read back afterwards, not `values`, is the
    // reference for the recalls. Stages 0.7 gives 20 x 0.7 + 3.5 = 17.5, hence 17.
    for (int i = 0; i < kNumParams; ++i) p->setParameter(i, values[i]);
    std::vector<float> stored(kNumParams);
    std::vector<std::string> shown(kNumParams);
    for (int i = 0; i < kNumParams; ++i) {
        stored[i] = p->getParameter(i);
        shown[i] = p->paramDisplay(i);
    }
    EXPECT_EQ(shown[kStages], "     17");
    EXPECT_EQ(stored[kFeedback], 0.4f);

    // Several rounds with exact comparison, because a recall that ran stored values through the
    // setters' conversions again could drift a little each time.
    for (int round = 0; round < 4; ++round) {
        p->setProgram(7);
        // Program 7 still holds the defaults, which proves that the values really left before
        // program 2 brings them back.
        EXPECT_EQ(p->paramDisplay(kStages), "     13");
        p->setProgram(2);
        for (int i = 0; i < kNumParams; ++i) {
            EXPECT_EQ(p->getParameter(i), stored[i]) << "round " << round << " index " << i;
            EXPECT_EQ(p->paramDisplay(i), shown[i]) << "round " << round << " index " << i;
        }
    }
}

// --- Signal -----------------------------------------------------------------------

TEST(PhaserHost, AllPassChainKeepsLevelAtEveryStageCount) {
    const size_t frames = 44100;
    const auto in = sine(frames, 441.0, 0.5);  // 100 samples per period
    // An all-pass stage changes phase but not level, so the output must keep the input's level at
    // each count from 3 to 23. The right channel's sweep is 0.45 + 0.45 x 0.050 = 0.473, so two
    // different coefficients are covered per run.
    for (int n = 3; n <= 23; ++n) {
        auto p = loadPhaser();
        ASSERT_TRUE(p);
        // Default sweep range, held still: w = 0.45 left, 0.45 + 0.45 sin(6.183 x 0.5) right.
        p->setParameter(kFreq, 0.0f);
        p->setParameter(kMixture, 0.0f);
        p->setParameter(kDist, 0.0f);
        p->setParameter(kFeedback, 0.0f);
        p->setParameter(kGain, 0.5f);
        p->setParameter(kDryWet, 0.0f);
        p->setParameter(kStages, static_cast<float>((n - 3) / 20.0));
        ASSERT_EQ(std::stoi(p->paramDisplay(kStages)), n);
        const StereoBuffer out = runSignal(*p, in, in, 512);
        // Whole periods after the chain has settled.
        const double ref = rms(in, 22000, 22000);
        EXPECT_NEAR(rms(out.left, 22000, 22000) / ref, 1.0, 0.001) << n << " stages";
        EXPECT_NEAR(rms(out.right, 22000, 22000) / ref, 1.0, 0.001) << n << " stages";
    }
}

TEST(PhaserHost, HalfDryMixNotchesWhereThePhaseReaches180Degrees) {
    const int stages = 4;
    const float sweep = 0.6f;
    // The stage coefficient is the sweep value negated. It is widened from the float so that the
    // model uses the same 0.6 the plug-in is given.
    const double a = -static_cast<double>(sweep);
    // Find the frequency where four stages turn the phase by -pi (one stage by
    // -pi/4), by bisection on the one-stage phase, which falls from 0 to -pi.
    double lo = 1e-4, hi = kPi - 1e-4;
    // A hundred halvings go well past the precision of a double, so `lo` and `hi` end up
    // practically equal.
    for (int i = 0; i < 100; ++i) {
        const double mid = 0.5 * (lo + hi);
        if (allpassPhase(a, mid) > -kPi / stages)
            lo = mid;
        else
            hi = mid;
    }
    // About 0.2064 rad per sample, or 1448 Hz. With a = -0.6 the half-angle relation is
    // tan(phase/2) = -4 tan(omega/2), and a phase of -pi/4 needs tan(omega/2) = 0.1036.
    const double notch = 0.5 * (lo + hi);

    const size_t frames = 65536;
    for (double omega : {notch, 0.5 * notch, 1.5 * notch, 2.0 * notch, 0.3, 1.0, 2.0}) {
        auto p = loadPhaser();
        ASSERT_TRUE(p);
        staticChain(*p, sweep, stages, 0.5f);
        std::vector<float> in(frames);
        for (size_t i = 0; i < frames; ++i)
            in[i] = static_cast<float>(0.5 * std::sin(omega * static_cast<double>(i)));
        const StereoBuffer out = runSignal(*p, in, in, 512);
        // Both tones are measured over the same window, after 16384 samples of settling, so the
        // input's amplitude and the window cancel in the ratio.
        const double gain =
            std::abs(tone(out.left, omega, 16384, 49152)) / std::abs(tone(in, omega, 16384, 49152));
        // Half the dry signal plus half the chain: |1 + e^(j n phase)| / 2.
        const double expected = std::abs(std::cos(stages * allpassPhase(a, omega) / 2));
        EXPECT_NEAR(gain, expected, 0.002) << "omega " << omega;
        // The exact comparison of doubles works because the list holds a copy of `notch`. Here
        // four stages give cos(-pi/2) = 0, and the mix must all but vanish.
        if (omega == notch) {
            EXPECT_LT(gain, 0.002);
        }
        EXPECT_EQ(out.left, out.right) << "no sweep depth: both channels alike";
    }
}

TEST(PhaserHost, FrequencyZeroHoldsTheSweepStill) {
    const size_t frames = 88200;
    const double omega = 2 * kPi * 1500.0 / kRate;
    std::vector<float> in(frames);
    for (size_t i = 0; i < frames; ++i)
        in[i] = static_cast<float>(0.4 * std::sin(omega * static_cast<double>(i)));
    // The moving case is the control: it shows that this measurement would notice a sweep that did
    // not stand still.
    for (float frequency : {0.0f, 0.6f}) {
        auto p = loadPhaser();
        ASSERT_TRUE(p);
        p->setParameter(kDist, 0.0f);
        p->setParameter(kFeedback, 0.0f);
        p->setParameter(kDryWet, 0.5f);
        p->setParameter(kStereo, 0.25f);
        p->setParameter(kStages, 0.0f);  // 3 stages
        p->setParameter(kFreq, frequency);
        const StereoBuffer out = runSignal(*p, in, in, 512);
        // The tone's gain in successive quarter-second windows.
        std::vector<double> left, right;
        // Starts after the first quarter second to let the filter settle, which leaves seven
        // windows. Each holds 375 whole periods of the 1500 Hz tone.
        for (size_t start = 11025; start + 11025 <= frames; start += 11025) {
            left.push_back(std::abs(tone(out.left, omega, start, 11025)));
            right.push_back(std::abs(tone(out.right, omega, start, 11025)));
        }
        double spreadL = 0, spreadR = 0;
        for (size_t i = 1; i < left.size(); ++i) {
            spreadL = std::max(spreadL, std::abs(left[i] - left[0]));
            spreadR = std::max(spreadR, std::abs(right[i] - right[0]));
        }
        if (frequency == 0.0f) {
            EXPECT_LT(spreadL, 1e-4);
            EXPECT_LT(spreadR, 1e-4);
            // Left LFO at sin(0): w = center 0.45; right at sin(6.183 x 0.25).
            const double wl = 0.45;
            // Here the sine is 0.9997, so the right channel stands almost at the top of its range,
            // 0.8999, while the left stays at the centre.
            const double wr = 0.45 + 0.45 * std::sin(6.183 * 0.25);
            const double inAmp = std::abs(tone(in, omega, 11025, 11025));
            EXPECT_NEAR(left[0] / inAmp, std::abs(std::cos(3 * allpassPhase(-wl, omega) / 2)),
                        0.002);
            EXPECT_NEAR(right[0] / inAmp, std::abs(std::cos(3 * allpassPhase(-wr, omega) / 2)),
                        0.002);
        } else {
            EXPECT_GT(spreadL, 0.01) << "a moving LFO changes the gain";
        }
    }
}

TEST(PhaserHost, StereoZeroMakesBothChannelsAlike) {
    const size_t frames = 20000;
    const auto in = sine(frames, 700.0, 0.6);
    for (float stereo : {0.0f, 0.5f}) {
        auto p = loadPhaser();
        ASSERT_TRUE(p);
        p->setParameter(kFreq, 0.8f);
        p->setParameter(kStereo, stereo);
        const StereoBuffer out = runSignal(*p, in, in, 256);
        // With the LFO running, its phase offset is what sets the channels apart. Exact equality
        // at zero also means that the noise added to left and right must be the same.
        if (stereo == 0.0f)
            EXPECT_EQ(out.left, out.right);
        else
            EXPECT_NE(out.left, out.right);
    }
}

TEST(PhaserHost, DryWetOneOutputsTheSaturatedSignal) {
    const size_t frames = 4096;
    const auto inL = sine(frames, 300.0, 0.9);
    const auto inR = sine(frames, 1234.0, 0.3);
    struct Case {
        float distortion, gain;
    };
    // The cases cover both branches of D below. Distortion 0.2233 gives d = 0.9998, just under the
    // switch at 1, while 0 gives d = 0 and D = 1, and 1.0 gives d = 20 and D = 21 x 0.2 = 4.2.
    for (const Case c :
         {Case{0.0f, 0.5f}, Case{0.7f, 0.8f}, Case{1.0f, 0.3f}, Case{0.2233f, 0.5f}}) {
        auto p = loadPhaser();
        ASSERT_TRUE(p);
        p->setParameter(kDryWet, 1.0f);
        p->setParameter(kDist, c.distortion);
        p->setParameter(kGain, c.gain);
        p->setParameter(kFeedback, 0.5f);
        const StereoBuffer out = runSignal(*p, inL, inR, 512);
        // y = x D / (1 + d x^2), then the output gain with its feedback share.
        const double d = 20 * (std::exp(3.0 * c.distortion) - 1) / (std::exp(3.0) - 1);
        const double D = d <= 1 ? 1 + d : (1 + d) * (1 - 0.8 * (d - 1) / 19);
        const double fb = 0.99 * 0.5;
        // Feedback lowers the output even when the chain is not heard: at 0.5 the coefficient is
        // 0.495 and the factor sqrt(1 - 0.245) = 0.869.
        const double g = std::sqrt(1 - fb * fb) * 2 * c.gain;
        for (size_t i = 0; i < frames; i += 7) {
            const double xl = inL[i], xr = inR[i];
            EXPECT_NEAR(out.left[i], xl * D / (1 + d * xl * xl) * g, 2e-5) << i;
            EXPECT_NEAR(out.right[i], xr * D / (1 + d * xr * xr) * g, 2e-5) << i;
        }
        if (c.distortion == 0.0f) {
            // Distortion 0 passes the signal unchanged (but for the noise floor).
            for (size_t i = 0; i < frames; ++i) ASSERT_NEAR(out.left[i], inL[i] * g, 3e-6) << i;
        }
    }
}

TEST(PhaserHost, SilenceCarriesTheNoiseFloor) {
    auto p = loadPhaser();
    ASSERT_TRUE(p);
    const std::vector<float> zero(44100, 0.0f);
    const StereoBuffer out = runSignal(*p, zero, zero, 512);
    size_t nonZero = 0;
    for (size_t i = 0; i < zero.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i]));
        ASSERT_LT(std::abs(out.left[i]), 1e-4f);
        ASSERT_LT(std::abs(out.right[i]), 1e-4f);
        // Counts samples where both channels are non-zero. The limit below allows a tenth of them
        // to be exactly zero, since a noise value may be zero by chance.
        if (out.left[i] != 0.0f && out.right[i] != 0.0f) ++nonZero;
    }
    EXPECT_GT(nonZero, zero.size() * 9 / 10);
}

TEST(PhaserHost, ProcessAddsAndProcessReplacingOverwrites) {
    // With the LFO held still, switching off and on brings the instance back
    // to the same state, so the second run must repeat the first exactly.
    auto p = loadPhaser();
    ASSERT_TRUE(p);
    p->setParameter(kFreq, 0.0f);
    const size_t frames = 512;
    auto inL = sine(frames, 500.0, 0.5), inR = sine(frames, 900.0, 0.5);
    float* in[2] = {inL.data(), inR.data()};

    // The fill values tell the two calls apart. If processReplacing added to the buffer, the 7
    // would remain in it and the sums below would not match.
    StereoBuffer replaced(frames, 7.0f);
    p->processReplacing(in, replaced.data(), static_cast<int32_t>(frames));
    p->suspend();
    p->resume();
    StereoBuffer added(frames, 0.25f);
    p->process(in, added.data(), static_cast<int32_t>(frames));
    for (size_t i = 0; i < frames; ++i) {
        // The addition is done in float just as in the comparison, so the results can be compared
        // exactly.
        ASSERT_EQ(added.left[i], 0.25f + replaced.left[i]) << i;
        ASSERT_EQ(added.right[i], 0.25f + replaced.right[i]) << i;
    }
}

TEST(PhaserHost, CallsLongerThanTheBlockSizeRunInPieces) {
    auto p = loadPhaser(64);
    ASSERT_TRUE(p);
    p->setParameter(kFreq, 0.0f);
    const size_t frames = 1000;
    const auto in = sine(frames, 800.0, 0.7);
    // One call of 1000 frames on an instance set up for 64.
    const StereoBuffer whole = runSignal(*p, in, in, static_cast<int32_t>(frames));
    p->suspend();
    p->resume();
    const StereoBuffer pieces = runSignal(*p, in, in, 64);
    // Exact equality includes the noise floor, so the way the frames are divided into calls must
    // not shift any state of the plug-in.
    EXPECT_EQ(whole.left, pieces.left);
    EXPECT_EQ(whole.right, pieces.right);
}

TEST(PhaserHost, OutputStaysBoundedWithInvertedEnvelopeRange) {
    // Min Envelope above Max Envelope with an input far above full scale: the
    // sweep would leave -1..1 and the chain would grow without bound.
    auto p = loadPhaser();
    ASSERT_TRUE(p);
    p->setParameter(kMinEnv, 1.0f);
    p->setParameter(kMaxEnv, 0.0f);
    // Hands the sweep entirely to the envelope, so the inverted range takes full effect.
    p->setParameter(kMixture, 1.0f);
    p->setParameter(kDist, 0.0f);
    p->setParameter(kFeedback, 0.0f);
    const auto in = sine(44100, 200.0, 4.0);
    const StereoBuffer out = runSignal(*p, in, in, 512);
    for (size_t i = 0; i < in.size(); ++i) {
        ASSERT_TRUE(std::isfinite(out.left[i])) << i;
        // A loose limit against an input peak of 4: the test looks for runaway growth, not for a
        // particular level.
        ASSERT_LT(std::abs(out.left[i]), 1000.0f) << i;
    }
}

TEST(PhaserHost, SeveralInstancesDifferOnlyInTheNoiseFloor) {
    // The noise tables come from the process-wide random generator, so two
    // instances get different tables; the difference stays at the floor.
    auto a = loadPhaser();
    // Loaded while the first instance is still alive, so the two must also keep their states
    // apart.
    auto b = loadPhaser();
    ASSERT_TRUE(a && b);
    const auto in = sine(8192, 600.0, 0.5);
    const StereoBuffer oa = runSignal(*a, in, in, 512);
    const StereoBuffer ob = runSignal(*b, in, in, 512);
    double maxDiff = 0;
    for (size_t i = 0; i < in.size(); ++i)
        maxDiff = std::max(maxDiff, static_cast<double>(std::abs(oa.left[i] - ob.left[i])));
    // Both limits are needed: a difference of zero would mean shared noise tables, and a large one
    // would mean that the instances disagree in more than noise.
    EXPECT_GT(maxDiff, 0.0);
    EXPECT_LT(maxDiff, 1e-4);
}

}  // namespace
