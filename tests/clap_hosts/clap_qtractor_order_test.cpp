// The CLAP plug-ins driven in the orders Qtractor 0.9.31 calls them in,
// through the suite's CLAP host with Qtractor's host record and answers
// (thread-check "inside the audio callback or not", request_callback and
// request_flush never answered): the state loaded while active with no
// parameter event after it, an empty flush before start_processing,
// deactivate without stop_processing and activate again, on_main_thread
// never called. Every case is checked against the VST 2 build given the
// same values, to the bit, so an order that loses a value, keeps stale
// audio or leaves the instance half stopped shows as a different sound.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "claphost.h"
#include "plugin_fixture.h"
#include "../vst3/state_records.h"

namespace {

using Options = claphost::Plugin::Options;

const char* const kNames[] = {"Qel",    "VarnPhaser", "Vitrane",  "Lumbra",   "ovk-Skelvo",
                              "Kindra", "Trevalle",   "Ostrand", "Rectifier"};

// The file at `path`, loaded once more and never unloaded, so that the
// leak check at the end of the process can still walk what the library's
// threads left (and name its frames). Returns `path`.
std::string keptLoaded(const std::string& path) {
    dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    return path;
}

std::string clapPath(const std::string& name) {
    return keptLoaded(std::string(SUITE_CLAP_DIR) + "/" + name + ".clap");
}

std::string nameOf(const ::testing::TestParamInfo<const char*>& info) {
    std::string n = info.param;
    std::replace(n.begin(), n.end(), '-', '_');
    return n;
}

// Qtractor at a 1024-frame JACK period: activate(48000, 1024, 2048), and
// every cycle 1024 frames.
constexpr double kRate = 48000.0;
constexpr uint32_t kMin = 1024, kMax = 2048, kPeriod = 1024;
constexpr int kBlocks = 6;

// Runs `f` on a thread of its own, as Qtractor's JACK thread.
template <typename F>
void onAudioThread(F f) {
    std::thread t(f);
    t.join();
}

// A test signal: two detuned saws and a burst of noise, different on each
// side, `frames` long from sample `start`.
void signal(std::vector<float>& l, std::vector<float>& r, size_t start) {
    uint32_t seed = static_cast<uint32_t>(start) * 2654435761u + 1u;
    for (size_t i = 0; i < l.size(); ++i) {
        const size_t n = start + i;
        seed = seed * 1664525u + 1013904223u;
        const float noise = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * ((n / 3000) % 2 ? 0.8f : 0.0f);
        l[i] = 0.6f * (static_cast<float>(n % 109) / 54.5f - 1.0f) + noise;
        r[i] = 0.5f * (static_cast<float>(n % 151) / 75.5f - 1.0f) - noise;
    }
}

// One parameter moved away from its default, as a plain value (a step for
// stepped parameters) and as the VST 2 build's 0..1 value.
struct Moved {
    uint32_t id;
    double plain;
    float vst2;
};

std::vector<Moved> movedSetting(const claphost::Plugin& p) {
    std::vector<Moved> out;
    for (const claphost::Parameter& info : p.parameters()) {
        if (!(info.flags & clap::CLAP_PARAM_IS_AUTOMATABLE) || (info.flags & clap::CLAP_PARAM_IS_READONLY)) continue;
        double plain;
        if (info.flags & clap::CLAP_PARAM_IS_STEPPED) {
            const double steps = info.max - info.min;
            plain = info.min + std::fmod(std::round(info.defaultValue - info.min) + std::ceil(steps / 3.0), steps + 1);
        } else {
            plain = info.defaultValue < 0.5 * (info.min + info.max) ? info.min + 0.75 * (info.max - info.min)
                                                                      : info.min + 0.25 * (info.max - info.min);
        }
        out.push_back({info.id, plain, static_cast<float>((plain - info.min) / (info.max - info.min))});
    }
    return out;
}

struct Sound {
    std::vector<float> left, right;
};

// The phaser fills its dither table from the C library's rand() when its
// block size is set (activate, in CLAP): both builds start from this seed.
constexpr unsigned kSeed = 12345;

// What the VST 2 build is given, as a VST 2 host would do what Qtractor
// does: values before it starts, a suspend and resume (deactivate and
// activate) before period `restartAt`, a state loaded before period
// `stateAt`, as a host loads a bank (every program's values, then the
// current program) or Vitrane's chunk.
struct Vst2Plan {
    explicit Vst2Plan(std::vector<Moved> values = {}) : before(std::move(values)) {}
    std::vector<Moved> before;
    int restartAt = -1;
    int stateAt = -1;
    std::vector<uint8_t> state;
};

void loadRecord(host::Plugin& p, const std::vector<uint8_t>& b) {
    if (staterecords::le32(b, 12) == staterecords::kKindPrograms) {
        staterecords::loadBank(p, b);
    } else {
        std::vector<uint8_t> chunk(b.begin() + 20, b.end());
        EXPECT_EQ(p.dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(chunk.size()), chunk.data()), 1);
    }
}

Sound vst2Sound(const std::string& name, const Vst2Plan& plan, int blocks) {
    Sound s;
    std::string error;
    auto p = host::Plugin::load(keptLoaded(testing_support::pluginPath(name)), error);
    EXPECT_TRUE(p) << error;
    if (!p) return s;
    p->open();
    for (const Moved& m : plan.before) p->setParameter(static_cast<int32_t>(m.id), m.vst2);
    std::srand(kSeed);
    p->start(static_cast<float>(kRate), static_cast<int32_t>(kMax));
    for (int b = 0; b < blocks; ++b) {
        if (b == plan.restartAt) {
            p->suspend();
            std::srand(kSeed);
            p->start(static_cast<float>(kRate), static_cast<int32_t>(kMax));
        }
        if (b == plan.stateAt) loadRecord(*p, plan.state);
        std::vector<float> l(kPeriod), r(kPeriod);
        signal(l, r, static_cast<size_t>(b) * kPeriod);
        testing_support::StereoBuffer out = testing_support::processBlock(*p, l, r);
        s.left.insert(s.left.end(), out.left.begin(), out.left.end());
        s.right.insert(s.right.end(), out.right.begin(), out.right.end());
    }
    return s;
}

// Qtractor's activate, from the same seed as the VST 2 build.
bool activate(claphost::Plugin& p) {
    std::srand(kSeed);
    return p.activate(kRate, kMin, kMax);
}

// Processes periods `from` .. `to` - 1 of the signal on the audio thread,
// with separate input and output memory as Qtractor gives them.
::testing::AssertionResult clapBlocks(claphost::Plugin& p, Sound& s, int from, int to) {
    bool ok = true;
    onAudioThread([&] {
        std::vector<float> l(kPeriod), r(kPeriod), ol(kPeriod), orr(kPeriod);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        for (int b = from; b < to && ok; ++b) {
            signal(l, r, static_cast<size_t>(b) * kPeriod);
            ok = p.process(in, out, kPeriod);
            s.left.insert(s.left.end(), ol.begin(), ol.end());
            s.right.insert(s.right.end(), orr.begin(), orr.end());
        }
    });
    if (!ok) return ::testing::AssertionFailure() << "process failed: " << p.lastError();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameSound(const Sound& expected, const Sound& actual) {
    if (expected.left.size() != actual.left.size() || expected.right.size() != actual.right.size())
        return ::testing::AssertionFailure() << "lengths differ";
    for (size_t i = 0; i < expected.left.size(); ++i)
        if (std::memcmp(&expected.left[i], &actual.left[i], 4) != 0 ||
            std::memcmp(&expected.right[i], &actual.right[i], 4) != 0)
            return ::testing::AssertionFailure() << "first difference at frame " << i << ": " << expected.left[i]
                                                 << " / " << expected.right[i] << " expected, " << actual.left[i]
                                                 << " / " << actual.right[i];
    return ::testing::AssertionSuccess();
}

class ClapQtractorOrder : public ::testing::TestWithParam<const char*> {
protected:
    std::unique_ptr<claphost::Plugin> load(const Options& options) {
        std::string error;
        auto p = claphost::Plugin::load(clapPath(GetParam()), error, options);
        EXPECT_TRUE(p) << error;
        return p;
    }

    // A state saved from an instance of the suite's ordinary host whose
    // parameters were moved by a flush before it was ever activated.
    std::vector<uint8_t> movedState(std::vector<Moved>& moved) {
        std::vector<uint8_t> bytes;
        auto a = load(Options());
        if (!a) return bytes;
        moved = movedSetting(*a);
        std::vector<claphost::Change> changes;
        for (const Moved& m : moved) changes.push_back({m.id, 0, m.plain});
        EXPECT_TRUE(a->flush(changes.data(), changes.size()));
        for (const Moved& m : moved) EXPECT_EQ(a->value(m.id), m.plain) << "parameter " << m.id;
        EXPECT_TRUE(a->saveState(bytes));
        EXPECT_FALSE(bytes.empty()) << "Qtractor takes an empty state for a failed save";
        return bytes;
    }
};

// Qtractor's session load: activate(48000, 1024, 2048), state.load while
// active on the main thread, then on the audio thread an empty flush,
// start_processing and one process per period, with no parameter event
// ever: the values come back through the state alone, get_value answers
// them before the first process, and the sound is the VST 2 build's with
// those values.
TEST_P(ClapQtractorOrder, AStateLoadedWhileActiveSoundsAsTheVst2Build) {
    std::vector<Moved> moved;
    const std::vector<uint8_t> state = movedState(moved);
    ASSERT_FALSE(state.empty());
    ASSERT_FALSE(moved.empty());

    auto b = load(Options::qtractor());
    ASSERT_TRUE(b);
    ASSERT_TRUE(activate(*b));
    ASSERT_TRUE(b->loadState(state));
    for (const Moved& m : moved) EXPECT_EQ(b->value(m.id), m.plain) << "parameter " << m.id << " after the load";
    bool flushed = false, started = false;
    onAudioThread([&] {
        flushed = b->flush();
        started = b->startProcessing();
    });
    ASSERT_TRUE(flushed);
    ASSERT_TRUE(started);
    Sound clap;
    ASSERT_TRUE(clapBlocks(*b, clap, 0, kBlocks));
    for (const Moved& m : moved) EXPECT_EQ(b->value(m.id), m.plain) << "parameter " << m.id << " after processing";
    Vst2Plan plan(moved);
    EXPECT_TRUE(sameSound(vst2Sound(GetParam(), plan, kBlocks), clap));
    EXPECT_EQ(b->mainThreadCallbacks(), 0);
    EXPECT_EQ(b->misplacedCalls(), 0) << b->firstMisplacedCall();
    // Qtractor's closing: deactivate without stop_processing, then destroy.
    b->deactivate();
    b.reset();
}

// The same state loaded between two periods while processing (a preset
// chosen in Qtractor's plug-in window): the periods after it sound as the
// VST 2 build with the values from the moment of the load, and get_value
// answers them at once.
TEST_P(ClapQtractorOrder, AStateLoadedWhileProcessingTakesEffectAtTheNextPeriod) {
    std::vector<Moved> moved;
    const std::vector<uint8_t> state = movedState(moved);
    ASSERT_FALSE(state.empty());
    auto b = load(Options::qtractor());
    ASSERT_TRUE(b);
    ASSERT_TRUE(activate(*b));
    std::vector<uint8_t> defaults;
    ASSERT_TRUE(b->saveState(defaults));
    bool started = false;
    onAudioThread([&] { started = b->flush() && b->startProcessing(); });
    ASSERT_TRUE(started);
    Sound clap;
    ASSERT_TRUE(clapBlocks(*b, clap, 0, 2));
    ASSERT_TRUE(b->loadState(state));
    for (const Moved& m : moved) EXPECT_EQ(b->value(m.id), m.plain) << "parameter " << m.id;
    ASSERT_TRUE(clapBlocks(*b, clap, 2, kBlocks));

    // The VST 2 build: defaults for two periods, then the state as a bank.
    Vst2Plan plan;
    plan.stateAt = 2;
    plan.state = state;
    const Sound vst2 = vst2Sound(GetParam(), plan, kBlocks);
    EXPECT_TRUE(sameSound(vst2, clap));
    b->deactivate();
}

// Qtractor deactivates without stop_processing (and request_restart does
// the same). Activated again, the instance starts processing as a fresh
// one would: start_processing is accepted, the values are kept, and the
// sound is the VST 2 build's after a suspend and resume.
TEST_P(ClapQtractorOrder, DeactivatedWithoutStopProcessingItStartsAgain) {
    std::vector<Moved> moved;
    const std::vector<uint8_t> state = movedState(moved);
    ASSERT_FALSE(state.empty());
    auto b = load(Options::qtractor());
    ASSERT_TRUE(b);
    ASSERT_TRUE(activate(*b));
    ASSERT_TRUE(b->loadState(state));
    bool started = false;
    onAudioThread([&] { started = b->flush() && b->startProcessing(); });
    ASSERT_TRUE(started);
    Sound clap;
    ASSERT_TRUE(clapBlocks(*b, clap, 0, 3));
    b->deactivate();  // no stop_processing
    for (const Moved& m : moved) EXPECT_EQ(b->value(m.id), m.plain) << "parameter " << m.id << " when deactivated";
    ASSERT_TRUE(activate(*b));
    onAudioThread([&] { started = b->flush() && b->startProcessing(); });
    ASSERT_TRUE(started) << "start_processing refused after a deactivate without stop_processing";
    ASSERT_TRUE(clapBlocks(*b, clap, 3, kBlocks));
    Vst2Plan plan(moved);
    plan.restartAt = 3;
    EXPECT_TRUE(sameSound(vst2Sound(GetParam(), plan, kBlocks), clap));
    b->deactivate();
    // And destroyed right after a deactivate without stop_processing.
    b.reset();
}

// A flush before start_processing carries values: Qtractor flushes once,
// empty, before its first start_processing; a flush with values there (as
// a host's control moved before playback) reaches the processing effect,
// and the first period already sounds with them.
TEST_P(ClapQtractorOrder, AFlushBeforeStartProcessingCarriesValues) {
    auto b = load(Options::qtractor());
    ASSERT_TRUE(b);
    const std::vector<Moved> moved = movedSetting(*b);
    ASSERT_TRUE(activate(*b));
    std::vector<claphost::Change> changes;
    // Through float, as Qtractor's controls hold them.
    for (const Moved& m : moved) changes.push_back({m.id, 0, static_cast<double>(static_cast<float>(m.plain))});
    bool ok = false;
    onAudioThread([&] { ok = b->flush(changes.data(), changes.size()) && b->startProcessing(); });
    ASSERT_TRUE(ok);
    for (const Moved& m : moved) EXPECT_EQ(b->value(m.id), m.plain) << "parameter " << m.id;
    Sound clap;
    ASSERT_TRUE(clapBlocks(*b, clap, 0, kBlocks));
    Vst2Plan plan(moved);
    EXPECT_TRUE(sameSound(vst2Sound(GetParam(), plan, kBlocks), clap));
    b->deactivate();
}

// Qtractor never calls on_main_thread: nothing the plug-in does may wait
// for it. A state load, values from a flush and a save all complete
// without it, and the save holds the values.
TEST_P(ClapQtractorOrder, NothingWaitsForOnMainThread) {
    std::vector<Moved> moved;
    const std::vector<uint8_t> state = movedState(moved);
    ASSERT_FALSE(state.empty());
    auto b = load(Options::qtractor());
    ASSERT_TRUE(b);
    ASSERT_TRUE(activate(*b));
    ASSERT_TRUE(b->loadState(state));
    bool started = false;
    onAudioThread([&] { started = b->flush() && b->startProcessing(); });
    ASSERT_TRUE(started);
    Sound ignored;
    ASSERT_TRUE(clapBlocks(*b, ignored, 0, 2));
    for (int i = 0; i < 5; ++i) b->pump(5);
    std::vector<uint8_t> again;
    ASSERT_TRUE(b->saveState(again));
    EXPECT_EQ(again, state) << "the state saved back differs from the one loaded";
    EXPECT_EQ(b->mainThreadCallbacks(), 0);
    b->deactivate();
}

INSTANTIATE_TEST_SUITE_P(EveryPlugIn, ClapQtractorOrder, ::testing::ValuesIn(kNames), nameOf);

}  // namespace
