// The orders real hosts drive a CLAP plug-in in, each a case that must
// render as the VST 2 build does with the same settings. Qtractor 0.9.31
// above all: a scan with a host record that offers nothing, then the
// session's instance activated at (48000, 1024, 2048) before its state is
// loaded (while active, parameters only through the state, never re-sent),
// an empty flush and start_processing in the first audio cycle, its
// controls as events at time 0 with note 0 and port 0, on_main_thread never
// called, and closing by deactivate without stop_processing. Besides it:
// start/stop repeated while active, reset, and a deactivate and activate
// again in the middle of a song.
#include <gtest/gtest.h>

#include <functional>

#include "clap_support.h"

namespace {

using claptest::Stereo;

constexpr double kRate = 48000.0;
constexpr uint32_t kPeriod = 1024, kMaxFrames = 2048;

class ClapHostOrders : public ::testing::TestWithParam<std::string> {};

// The test sound cut to whole periods: Qtractor's blocks are all one period.
Stereo periods(double seconds) {
    Stereo s = vst3test::material(static_cast<int>(kRate), seconds);
    s.l.resize(s.frames() / kPeriod * kPeriod);
    s.r.resize(s.l.size());
    return s;
}

Stereo part(const Stereo& s, size_t from, size_t to) {
    Stereo out;
    out.l.assign(s.l.begin() + static_cast<long>(from), s.l.begin() + static_cast<long>(to));
    out.r.assign(s.r.begin() + static_cast<long>(from), s.r.begin() + static_cast<long>(to));
    return out;
}
void append(Stereo& to, const Stereo& s) {
    to.l.insert(to.l.end(), s.l.begin(), s.l.end());
    to.r.insert(to.r.end(), s.r.begin(), s.r.end());
}

// A state of the plug-in with every parameter moved, saved by an instance
// of the default host, and the setting that made it.
struct Saved {
    std::vector<uint8_t> bytes;
    std::vector<claphost::Change> setting;
    std::vector<claphost::Parameter> infos;
};
Saved savedSession(const std::string& name) {
    Saved s;
    auto c = claptest::clap(name, kRate, kMaxFrames, false);
    EXPECT_TRUE(c);
    if (!c) return s;
    s.setting = claptest::movedSetting(*c);
    s.infos = c->parameters();
    EXPECT_TRUE(c->flush(s.setting.data(), s.setting.size()));
    EXPECT_TRUE(c->saveState(s.bytes));
    return s;
}

// Qtractor's scanner: a host record with no extension at all; the
// descriptor, the ports, parameters, gui and state asked, then destroy.
TEST_P(ClapHostOrders, QtractorsScanThenItsSession) {
    const std::string name = GetParam();
    claphost::Plugin::Options scan = claphost::Plugin::Options::qtractor();
    scan.hostName = "qtractor_plugin_scan";
    scan.offerLog = scan.offerThreadCheck = scan.offerParams = scan.offerState = scan.offerGui =
        scan.offerTimerSupport = scan.offerPosixFdSupport = scan.offerAudioPorts = scan.offerNotePorts =
            scan.offerLatency = false;
    {
        auto s = claptest::clap(name, kRate, kMaxFrames, false, scan);
        ASSERT_TRUE(s);
        const auto in = s->audioPorts(true), out = s->audioPorts(false);
        ASSERT_EQ(in.size(), 1u);
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(in[0].channels, 2u);
        EXPECT_TRUE(in[0].flags & clap::CLAP_AUDIO_PORT_IS_MAIN);
        EXPECT_EQ(s->notePortCount(true) + s->notePortCount(false), 0u);
        EXPECT_FALSE(s->parameters().empty());
        EXPECT_NE(s->extension(clap::CLAP_EXT_STATE), nullptr);
        s->hasEditor();
        EXPECT_EQ(s->misplacedCalls(), 0) << s->firstMisplacedCall();
    }
    const Saved session = savedSession(name);
    ASSERT_FALSE(session.bytes.empty());
    const Stereo in = periods(0.75);

    auto q = claptest::clap(name, kRate, kMaxFrames, false, claphost::Plugin::Options::qtractor());
    ASSERT_TRUE(q);
    EXPECT_EQ(q->latency(), 0);
    std::srand(vst3test::kSeed);
    ASSERT_TRUE(q->activate(kRate, kPeriod, kMaxFrames));
    ASSERT_TRUE(q->loadState(session.bytes));  // while active, on the main thread
    ASSERT_TRUE(q->flush());                    // the first cycle: an empty flush
    ASSERT_TRUE(q->startProcessing());
    const Stereo a = claptest::renderClap(*q, in, kPeriod);

    auto v2 = vst3test::vst2(name, static_cast<float>(kRate), static_cast<int32_t>(kMaxFrames));
    ASSERT_TRUE(v2);
    claptest::setVst2(*v2, session.setting, session.infos);
    const Stereo b = claptest::renderVst2(*v2, in, static_cast<int32_t>(kPeriod), {}, session.infos);
    EXPECT_TRUE(vst3test::sameSound(a, b));
    for (const claphost::Parameter& info : q->parameters())
        EXPECT_EQ(q->value(info.id), claptest::vst2Plain(*v2, info)) << info.id;
    // Qtractor closes without stop_processing.
    q->deactivate();
    EXPECT_EQ(q->mainThreadCallbacks(), 0);
    EXPECT_EQ(q->misplacedCalls(), 0) << q->firstMisplacedCall();
}

// Qtractor's controls: a value at time 0 of the next cycle, with the
// cookie, note 0, port 0, channel and key -1; between cycles the VST 2
// twin gets setParameter. Texts follow on the main thread, although
// on_main_thread is never called.
TEST_P(ClapHostOrders, QtractorsControlsBetweenCycles) {
    const std::string name = GetParam();
    const Stereo in = periods(0.75);
    auto q = claptest::clap(name, kRate, kMaxFrames, false, claphost::Plugin::Options::qtractor());
    ASSERT_TRUE(q);
    std::srand(vst3test::kSeed);
    ASSERT_TRUE(q->activate(kRate, kPeriod, kMaxFrames));
    ASSERT_TRUE(q->flush());
    ASSERT_TRUE(q->startProcessing());
    auto v2 = vst3test::vst2(name, static_cast<float>(kRate), static_cast<int32_t>(kMaxFrames));
    ASSERT_TRUE(v2);
    const std::vector<claphost::Change> setting = claptest::movedSetting(*q);
    Stereo a, b;
    size_t k = 0;
    for (size_t at = 0; at + kPeriod <= in.frames(); at += kPeriod, ++k) {
        if (k < setting.size()) {
            // Values pass through float on Qtractor's side.
            const double v = static_cast<double>(static_cast<float>(setting[k].value));
            ASSERT_TRUE(q->setValue(setting[k].id, v));
            claptest::setVst2(*v2, {{setting[k].id, 0, v}}, q->parameters());
        }
        const Stereo piece = part(in, at, at + kPeriod);
        append(a, claptest::renderClap(*q, piece, kPeriod));
        append(b, claptest::renderVst2(*v2, piece, static_cast<int32_t>(kPeriod), {}, q->parameters()));
    }
    EXPECT_TRUE(vst3test::sameSound(a, b));
    for (const claphost::Parameter& info : q->parameters()) {
        EXPECT_EQ(q->value(info.id), claptest::vst2Plain(*v2, info)) << info.id;
        EXPECT_EQ(q->text(info.id, q->value(info.id)), vst3test::displayText(*v2, static_cast<int32_t>(info.id)))
            << info.id;
    }
    EXPECT_EQ(q->mainThreadCallbacks(), 0);
    q->deactivate();
}

// Orders of the audio calls, each rendered beside the VST 2 twin given the
// calls that mean the same to it.
struct Order {
    const char* what;
    // Between the two halves of the song: what the CLAP host does, and
    // what the VST 2 twin gets for it.
    std::function<bool(claphost::Plugin&)> clap;
    std::function<void(host::Plugin&)> vst2;
};

const Order kOrders[] = {
    {"stop and start processing while active",
     [](claphost::Plugin& p) {
         p.stopProcessing();
         return p.startProcessing();
     },
     [](host::Plugin&) {}},
    {"an empty flush between stop and start",
     [](claphost::Plugin& p) {
         p.stopProcessing();
         const bool ok = p.flush();
         return p.startProcessing() && ok;
     },
     [](host::Plugin&) {}},
    {"deactivate without stop_processing, then activate again",
     [](claphost::Plugin& p) {
         p.deactivate();
         std::srand(vst3test::kSeed);
         return p.activate(kRate, kPeriod, kMaxFrames) && p.startProcessing();
     },
     [](host::Plugin& v) {
         v.suspend();
         std::srand(vst3test::kSeed);
         v.start(static_cast<float>(kRate), static_cast<int32_t>(kMaxFrames));
     }},
    {"stop, deactivate, activate and start",
     [](claphost::Plugin& p) {
         p.stopProcessing();
         p.deactivate();
         std::srand(vst3test::kSeed);
         return p.activate(kRate, kPeriod, kMaxFrames) && p.startProcessing();
     },
     [](host::Plugin& v) {
         v.suspend();
         std::srand(vst3test::kSeed);
         v.start(static_cast<float>(kRate), static_cast<int32_t>(kMaxFrames));
     }},
};

TEST_P(ClapHostOrders, AudioCallOrdersRenderAsTheVst2Build) {
    const std::string name = GetParam();
    const Stereo in = periods(0.75);
    const size_t half = in.frames() / kPeriod / 2 * kPeriod;
    for (const Order& o : kOrders) {
        SCOPED_TRACE(name + ": " + o.what);
        auto c = claptest::clap(name, kRate, kMaxFrames, false, claphost::Plugin::Options::qtractor());
        ASSERT_TRUE(c);
        std::srand(vst3test::kSeed);
        ASSERT_TRUE(c->activate(kRate, kPeriod, kMaxFrames));
        ASSERT_TRUE(c->startProcessing());
        auto v2 = vst3test::vst2(name, static_cast<float>(kRate), static_cast<int32_t>(kMaxFrames));
        ASSERT_TRUE(v2);
        const std::vector<claphost::Change> setting = claptest::movedSetting(*c);
        for (const auto& ch : setting) c->setValue(ch.id, ch.value);
        claptest::setVst2(*v2, setting, c->parameters());
        Stereo a = claptest::renderClap(*c, part(in, 0, half), kPeriod);
        Stereo b = claptest::renderVst2(*v2, part(in, 0, half), static_cast<int32_t>(kPeriod), {}, c->parameters());
        ASSERT_TRUE(o.clap(*c)) << c->lastError();
        o.vst2(*v2);
        append(a, claptest::renderClap(*c, part(in, half, in.frames()), kPeriod));
        append(b, claptest::renderVst2(*v2, part(in, half, in.frames()), static_cast<int32_t>(kPeriod), {},
                                       c->parameters()));
        EXPECT_TRUE(vst3test::sameSound(a, b));
        // The values survived.
        for (const claphost::Parameter& info : c->parameters())
            EXPECT_EQ(c->value(info.id), claptest::vst2Plain(*v2, info)) << info.id;
        EXPECT_EQ(c->misplacedCalls(), 0) << c->firstMisplacedCall();
        c->deactivate();
    }
}

// reset on the audio thread keeps every value; the sound afterwards is
// the sound of an instance that went on without it, or of one whose
// buffers were cleared (the plug-in may do either): both keep the values.
TEST_P(ClapHostOrders, ResetKeepsTheValues) {
    const std::string name = GetParam();
    const Stereo in = periods(0.25);
    auto c = claptest::clap(name, kRate, kPeriod);
    ASSERT_TRUE(c);
    const std::vector<claphost::Change> setting = claptest::movedSetting(*c);
    for (const auto& ch : setting) c->setValue(ch.id, ch.value);
    claptest::renderClap(*c, in, kPeriod);
    std::vector<double> before;
    for (const auto& info : c->parameters()) before.push_back(c->value(info.id));
    c->reset();
    const Stereo after = claptest::renderClap(*c, in, kPeriod);
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(c->value(c->parameters()[i].id), before[i]);
    for (size_t i = 0; i < after.frames(); ++i) ASSERT_TRUE(std::isfinite(after.l[i]) && std::isfinite(after.r[i]));
}

INSTANTIATE_TEST_SUITE_P(EveryPlugIn, ClapHostOrders, ::testing::ValuesIn(claptest::names()), claptest::nameOf);

}  // namespace
