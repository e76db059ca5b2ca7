// The suite's CLAP host (host/lib/claphost) on its own, against a probe
// plug-in of the tests' own (clap_probe.cpp): a one-line error for each way
// a file can refuse, the module initialised once for all its instances,
// the events of a block sorted by time and carrying what the options say,
// streams that move few bytes per call, the host's records of what the
// plug-in asked, and the run loop's timers and descriptors.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "claphost.h"

namespace {

std::string probe(const std::string& name) { return std::string(SUITE_CLAP_PROBE_DIR) + "/" + name + ".clap"; }

std::unique_ptr<claphost::Plugin> loadProbe(const claphost::Plugin::Options& o = {}) {
    std::string error;
    auto p = claphost::Plugin::load(probe("Probe"), error, o);
    EXPECT_TRUE(p) << error;
    return p;
}

TEST(ClapHostLoading, EachRefusalIsOneLineNamingTheFile) {
    const struct {
        std::string path;
        const char* says;
    } cases[] = {
        {probe("NoSuchFile"), "no such file"},
        {std::string(SUITE_CLAP_PROBE_DIR), "not a file"},
        {SUITE_NO_ENTRY_LIBRARY, "not a CLAP plug-in (no clap_entry)"},
        {std::string(SUITE_SOURCE_DIR) + "/README.md", "cannot load"},
        {probe("ProbeOldVersion"), "CLAP version 0.19.0 of its entry is not supported"},
        {probe("ProbeEntryRefuses"), "the entry's init refused"},
        {probe("ProbeNoFactory"), "no plug-in factory"},
        {probe("ProbeNoDescriptor"), "the factory describes no plug-in"},
        {probe("ProbeCreateRefuses"), "the factory refused to create org.example.test.probe"},
        {probe("ProbeInitRefuses"), "refused to initialise"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        std::string error;
        EXPECT_FALSE(claphost::Plugin::load(c.path, error));
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
    }
    // An ID the file does not have.
    claphost::Plugin::Options o;
    o.pluginId = "org.example.test.none";
    std::string error;
    EXPECT_FALSE(claphost::Plugin::load(probe("Probe"), error, o));
    EXPECT_NE(error.find("no plug-in with the ID org.example.test.none"), std::string::npos) << error;
}

TEST(ClapHostLoading, DescriptorPortsAndScan) {
    auto p = loadProbe();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->descriptor().id, "org.example.test.probe");
    EXPECT_EQ(p->descriptor().name, "Probe");
    EXPECT_EQ(p->descriptor().version, "0.1.0");
    EXPECT_EQ(p->descriptor().features, (std::vector<std::string>{"audio-effect", "stereo"}));
    EXPECT_EQ(p->pluginCount(), 1u);
    const auto in = p->audioPorts(true), out = p->audioPorts(false);
    ASSERT_EQ(in.size(), 1u);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(in[0].name, "In");
    EXPECT_EQ(out[0].portType, "stereo");
    EXPECT_EQ(out[0].channels, 2u);
    EXPECT_FALSE(p->hasNotePorts());
    EXPECT_EQ(p->latency(), -1);

    clap::clap_version v{};
    std::vector<claphost::Descriptor> all;
    std::string error;
    ASSERT_TRUE(claphost::Plugin::scan(probe("Probe"), v, all, error)) << error;
    EXPECT_EQ(v.major, 1u);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, "Probe");
    EXPECT_FALSE(claphost::Plugin::scan(probe("ProbeNoDescriptor"), v, all, error));
}

// One init for every instance of a file, one deinit after the last.
TEST(ClapHostLoading, TheModuleIsInitialisedOnceForAllItsInstances) {
    void* held = dlopen(probe("Probe").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(held) << dlerror();
    auto inits = reinterpret_cast<int (*)()>(dlsym(held, "probe_inits"));
    auto deinits = reinterpret_cast<int (*)()>(dlsym(held, "probe_deinits"));
    ASSERT_TRUE(inits && deinits);
    const int i0 = inits(), d0 = deinits();
    {
        auto a = loadProbe();
        auto b = loadProbe();
        ASSERT_TRUE(a && b);
        EXPECT_EQ(inits(), i0 + 1);
        a.reset();
        EXPECT_EQ(deinits(), d0);
    }
    EXPECT_EQ(deinits(), d0 + 1);
    auto again = loadProbe();
    ASSERT_TRUE(again);
    EXPECT_EQ(inits(), i0 + 2);
    again.reset();
    dlclose(held);
}

TEST(ClapHostParams, InfosValuesAndTexts) {
    auto p = loadProbe();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->parameters().size(), 2u);
    const claphost::Parameter& gain = p->parameters()[0];
    EXPECT_EQ(gain.id, 7u);
    EXPECT_EQ(gain.name, "Gain");
    EXPECT_EQ(gain.module, "Probe/Main");
    EXPECT_EQ(gain.max, 2.0);
    EXPECT_EQ(gain.defaultValue, 1.0);
    EXPECT_EQ(p->parameters()[1].flags & clap::CLAP_PARAM_IS_STEPPED, clap::CLAP_PARAM_IS_STEPPED);
    EXPECT_EQ(p->indexOf(9), 1);
    EXPECT_EQ(p->indexOf(8), -1);
    EXPECT_EQ(p->value(7), 1.0);
    EXPECT_TRUE(std::isnan(p->value(8)));
    bool ok = false, terminated = false;
    EXPECT_EQ(p->text(7, 0.5, &ok, 256, &terminated), "0.500 x");
    EXPECT_TRUE(ok && terminated);
    // A small buffer: the plug-in keeps to it.
    EXPECT_EQ(p->text(7, 0.5, &ok, 4, &terminated), "0.5");
    EXPECT_TRUE(terminated);
    EXPECT_EQ(p->text(8, 0.5, &ok), "");
    EXPECT_FALSE(ok);
    double v = -1;
    EXPECT_TRUE(p->valueOf(9, "mode 2", v));
    EXPECT_EQ(v, 2.0);
    v = -1;
    EXPECT_FALSE(p->valueOf(9, "nonsense", v));
    EXPECT_EQ(v, -1.0);
    EXPECT_FALSE(p->setValue(8, 0.5));
}

// The block's events: setValue()'s first at time 0, then the changes
// sorted by offset (the order kept at one offset), each with the fields
// the options give; the gain heard from its event's sample on.
TEST(ClapHostProcess, EventsAreSortedAndHeardAtTheirSamples) {
    for (bool qtractor : {false, true}) {
        SCOPED_TRACE(qtractor ? "Qtractor's events" : "the default events");
        auto p = loadProbe(qtractor ? claphost::Plugin::Options::qtractor() : claphost::Plugin::Options());
        ASSERT_TRUE(p);
        ASSERT_TRUE(p->start(48000, 64));
        ASSERT_TRUE(p->setValue(9, 3.0));
        const claphost::Change changes[] = {{7, 40, 0.25}, {7, 10, 2.0}, {9, 10, 1.0}, {7, 10, 0.5}};
        std::vector<float> l(64, 1.0f), r(64, -1.0f), ol(64), orr(64);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        ASSERT_TRUE(p->process(in, out, 64, changes, 4));
        const auto& e = p->outputEvents();
        ASSERT_EQ(e.size(), 5u);
        const uint32_t ids[] = {9, 7, 9, 7, 7}, times[] = {0, 10, 10, 10, 40};
        const double values[] = {3.0, 2.0, 1.0, 0.5, 0.25};
        for (size_t i = 0; i < 5; ++i) {
            EXPECT_EQ(e[i].kind, claphost::OutputEvent::Value) << i;
            EXPECT_EQ(e[i].id, ids[i]) << i;
            EXPECT_EQ(e[i].time, times[i]) << i;
            EXPECT_EQ(e[i].value, values[i]) << i;
        }
        EXPECT_EQ(ol[9], 1.0f);
        EXPECT_EQ(ol[10], 0.5f);
        EXPECT_EQ(orr[39], -0.5f);
        EXPECT_EQ(ol[40], 0.25f);
        EXPECT_EQ(p->value(7), 0.25);
        EXPECT_EQ(p->steadyTime(), 64);
        // Values taken once: the next block has no events.
        p->clearOutputEvents();
        ASSERT_TRUE(p->process(in, out, 64));
        EXPECT_TRUE(p->outputEvents().empty());
        // Blocks out of range are refused, and so is a flush while processing.
        EXPECT_FALSE(p->process(in, out, 65));
        EXPECT_FALSE(p->flush());
        p->stopProcessing();
        EXPECT_FALSE(p->process(in, out, 64));
        // Active, not processing: flush takes the events.
        const claphost::Change late = {7, 0, 1.5};
        ASSERT_TRUE(p->flush(&late, 1));
        EXPECT_EQ(p->value(7), 1.5);
        p->deactivate();
        ASSERT_TRUE(p->flush(&late, 1));
    }
}

// The fields of the host's events, as the probe sees them (it echoes each
// event whole): the cookie from the parameter's info, note, port, channel
// and key as the options say.
TEST(ClapHostProcess, EventFieldsFollowTheOptions) {
    for (bool qtractor : {false, true}) {
        SCOPED_TRACE(qtractor ? "Qtractor's events" : "the default events");
        auto p = loadProbe(qtractor ? claphost::Plugin::Options::qtractor() : claphost::Plugin::Options());
        ASSERT_TRUE(p);
        const claphost::Change c = {9, 0, 2.0};
        ASSERT_TRUE(p->flush(&c, 1));
        ASSERT_EQ(p->outputEvents().size(), 1u);
        const claphost::OutputEvent& e = p->outputEvents()[0];
        EXPECT_EQ(e.cookie, reinterpret_cast<void*>(0x101));  // the probe's cookie of parameter 9
        EXPECT_EQ(e.noteId, qtractor ? 0 : -1);
        EXPECT_EQ(e.port, qtractor ? 0 : -1);
        EXPECT_EQ(e.channel, -1);
        EXPECT_EQ(e.key, -1);
        EXPECT_EQ(e.flags, 0u);
    }
    auto p = loadProbe();
    ASSERT_TRUE(p);
    // Raw events come back whole: a gesture pair around a value.
    clap::clap_event_param_gesture begin{{sizeof(clap::clap_event_param_gesture), 0, 0,
                                          clap::CLAP_EVENT_PARAM_GESTURE_BEGIN, 0},
                                         7};
    clap::clap_event_param_gesture end = begin;
    end.header.type = clap::CLAP_EVENT_PARAM_GESTURE_END;
    clap::clap_event_param_value value{};
    value.header = {sizeof value, 0, 0, clap::CLAP_EVENT_PARAM_VALUE, clap::CLAP_EVENT_IS_LIVE};
    value.param_id = 7;
    value.value = 0.75;
    const clap::clap_event_header* events[] = {&begin.header, &value.header, &end.header};
    ASSERT_TRUE(p->flushEvents(events, 3));
    const auto& e = p->outputEvents();
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].kind, claphost::OutputEvent::GestureBegin);
    EXPECT_EQ(e[1].kind, claphost::OutputEvent::Value);
    EXPECT_EQ(e[1].flags, static_cast<uint32_t>(clap::CLAP_EVENT_IS_LIVE));
    EXPECT_EQ(e[2].kind, claphost::OutputEvent::GestureEnd);
    EXPECT_EQ(e[2].id, 7u);
    EXPECT_EQ(p->value(7), 0.75);
    // An event longer than the host keeps is dropped and counted.
    std::vector<uint8_t> big(claphost::Plugin::kMaxEventBytes + 8, 0);
    auto* header = reinterpret_cast<clap::clap_event_header*>(big.data());
    header->size = static_cast<uint32_t>(big.size());
    header->type = clap::CLAP_EVENT_PARAM_VALUE;
    const clap::clap_event_header* tooBig[] = {header};
    ASSERT_TRUE(p->flushEvents(tooBig, 1));
    EXPECT_EQ(p->droppedEvents.load(), 1);
}

TEST(ClapHostState, StreamsOfFewBytesPerCall) {
    auto p = loadProbe();
    ASSERT_TRUE(p);
    ASSERT_TRUE(p->flush(std::vector<claphost::Change>{{7, 0, 0.5}, {9, 0, 2.0}}.data(), 2));
    std::vector<uint8_t> whole, bytewise;
    ASSERT_TRUE(p->saveState(whole));
    EXPECT_EQ(p->lastStreamCalls(), 7);  // the probe writes 3 bytes at a time
    ASSERT_TRUE(p->saveState(bytewise, {1, -1}));
    EXPECT_EQ(p->lastStreamCalls(), 20);
    EXPECT_EQ(whole, bytewise);
    ASSERT_EQ(whole.size(), 20u);

    auto q = loadProbe();
    ASSERT_TRUE(q);
    ASSERT_TRUE(q->loadState(whole, {2, -1}));
    EXPECT_EQ(q->lastStreamCalls(), 10);
    EXPECT_EQ(q->lastStreamRead(), 20u);
    EXPECT_EQ(q->value(7), 0.5);
    EXPECT_EQ(q->paramRescans(), std::vector<uint32_t>{clap::CLAP_PARAM_RESCAN_VALUES});
    // A stream failing part way, and one too short, are refused.
    auto r = loadProbe();
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->loadState(whole, {0, 12}));
    EXPECT_FALSE(r->loadState(std::vector<uint8_t>(whole.begin(), whole.end() - 1)));
    EXPECT_EQ(r->value(7), 1.0);
    EXPECT_TRUE(r->paramRescans().empty());
}

TEST(ClapHostRecords, RequestsThreadChecksAndMisplacedCalls) {
    for (bool answer : {true, false}) {
        claphost::Plugin::Options o;
        o.callOnMainThread = answer;
        auto p = loadProbe(o);
        ASSERT_TRUE(p);
        EXPECT_TRUE(p->isMainThread());
        EXPECT_FALSE(p->isAudioThread());
        ASSERT_TRUE(p->activate(44100, 1, 256));  // the probe asks for a callback
        EXPECT_EQ(p->callbackRequests(), 1);
        p->pumpAt(claphost::RunLoop::nowMs(), 0);
        EXPECT_EQ(p->mainThreadCallbacks(), answer ? 1 : 0);
        EXPECT_EQ(p->misplacedCalls(), 0);
    }
    // Another thread is no main thread for the loader's check, but is for
    // Qtractor's (any thread outside the audio call).
    for (auto check : {claphost::Plugin::ThreadCheck::Loader, claphost::Plugin::ThreadCheck::NotInAudioCall}) {
        claphost::Plugin::Options o;
        o.threadCheck = check;
        auto p = loadProbe(o);
        ASSERT_TRUE(p);
        bool main = false;
        std::thread([&] { main = p->isMainThread(); }).join();
        EXPECT_EQ(main, check == claphost::Plugin::ThreadCheck::NotInAudioCall);
        // The probe's state load calls params.rescan: on another thread,
        // that is a misplaced call for the loader's check.
        std::vector<uint8_t> s;
        ASSERT_TRUE(p->saveState(s));
        std::thread([&] { p->loadState(s); }).join();
        EXPECT_EQ(p->misplacedCalls(), check == claphost::Plugin::ThreadCheck::Loader ? 1 : 0);
        if (p->misplacedCalls()) {
            EXPECT_STREQ(p->firstMisplacedCall(), "params.rescan off the main thread");
        }
    }
}

// The editor's timer and pipe on the host's run loop: registered at
// create, the pipe read when it is readable, both gone after destroy.
TEST(ClapHostEditor, TimersAndDescriptorsOnTheRunLoop) {
    auto p = loadProbe();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->hasEditor());
    EXPECT_FALSE(p->hasEditorAccess());
    EXPECT_EQ(p->vendorSpecific(0, 0, nullptr, 0.0f), 0);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(p->editorSize(w, h));  // a create and destroy of its own
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    EXPECT_EQ(p->timerCount(), 0u);
    EXPECT_EQ(p->fdCount(), 0u);
    ASSERT_TRUE(p->openEditor(0x1234));
    ASSERT_EQ(p->timerCount(), 1u);
    ASSERT_EQ(p->fdCount(), 1u);
    EXPECT_EQ(p->runLoop().timers()[0].periodMs, 25u);
    const int64_t t0 = p->runLoop().timers()[0].last;
    EXPECT_EQ(p->pumpAt(t0 + 10, 0), 1);  // the pipe (show wrote a byte), no timer yet
    EXPECT_EQ(p->runLoop().fdCalls, 1);
    EXPECT_EQ(p->pumpAt(t0 + 10, 0), 0);  // drained
    EXPECT_EQ(p->pumpAt(t0 + 25, 0), 1);
    EXPECT_EQ(p->pumpAt(t0 + 40, 0), 0);
    EXPECT_EQ(p->pumpAt(t0 + 50, 0), 1);
    EXPECT_EQ(p->runLoop().timerCalls, 2);
    p->closeEditor();
    EXPECT_EQ(p->timerCount(), 0u);
    EXPECT_EQ(p->fdCount(), 0u);
    EXPECT_EQ(p->runLoop().refused, 0);
    // Refusals of the run loop itself.
    claphost::RunLoop& loop = p->runLoop();
    uint32_t id = 0;
    EXPECT_FALSE(loop.registerTimer(0, &id));
    EXPECT_FALSE(loop.unregisterTimer(99));
    EXPECT_FALSE(loop.registerFd(-1, clap::CLAP_POSIX_FD_READ));
    EXPECT_FALSE(loop.registerFd(0, 0));
    EXPECT_FALSE(loop.modifyFd(5, clap::CLAP_POSIX_FD_READ));
    EXPECT_FALSE(loop.unregisterFd(5));
    EXPECT_EQ(loop.refused, 6);
}

}  // namespace
