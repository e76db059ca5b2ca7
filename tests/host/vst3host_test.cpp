// The suite's VST 3 host on its own: its text conversions, memory streams
// and run loop as pure pieces, and the host driving the tests' probe module
// (tests/host/vst3_probe.cpp), which records what it is handed: the load
// sequence and its one-line refusals, the parameter queues of a block,
// values set between blocks, state streams, programs and the component
// handler's records.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "cli_support.h"
#include "vst3host.h"

namespace {

using vst3host::Change;
using vst3host::Edit;
using vst3host::MemoryStream;
using vst3host::Plugin;
using vst3host::RunLoop;

// --- Text -----------------------------------------------------------------------

TEST(Vst3HostText, Utf16AndUtf8RoundTrip) {
    const std::string cases[] = {"", "Gain", "Dry/Wet 50 %", "\xC3\xA9t\xC3\xA9",            // été
                                 "\xE2\x82\xAC 5", "\xF0\x9D\x84\x9E clef"};                    // € 5, 𝄞 clef
    for (const std::string& s : cases) {
        // The buffer is new in each round, so no text can pass on what an earlier one left behind.
        char16_t buf[128];
        EXPECT_TRUE(vst3host::utf16(s, buf, 128)) << s;
        EXPECT_EQ(vst3host::utf8(buf, 128), s);
    }
    // A character beyond the BMP takes two units.
    char16_t buf[8];
    ASSERT_TRUE(vst3host::utf16("\xF0\x9D\x84\x9E", buf, 8));
    // U+1D11E minus 0x10000 is 0xD11E. Its upper ten bits, 0x34, are added to 0xD800 and its lower
    // ten, 0x11E, to 0xDC00, which gives D834 and DD1E.
    EXPECT_EQ(buf[0], 0xD834);
    EXPECT_EQ(buf[1], 0xDD1E);
    EXPECT_EQ(buf[2], 0);
}

TEST(Vst3HostText, CutAndInvalidTextsAreReportedAndTerminated) {
    char16_t buf[4];
    // Four units hold three characters and the terminator. The result is false, yet what fitted
    // can be used.
    EXPECT_FALSE(vst3host::utf16("abcdef", buf, 4));
    EXPECT_EQ(vst3host::utf8(buf, 4), "abc");
    // The literal is split because a hex escape takes every hex digit that follows, and "b" is
    // one.
    EXPECT_FALSE(vst3host::utf16("a\xFF" "b", buf, 4));  // not UTF-8
    EXPECT_EQ(vst3host::utf8(buf, 4), "a");
    // 0xC3 opens a two-byte character whose second byte is not there.
    EXPECT_FALSE(vst3host::utf16("a\xC3", buf, 4));  // cut inside a character
    EXPECT_EQ(vst3host::utf8(buf, 4), "a");
    // No terminator: `maxUnits` ends the text; a lone surrogate becomes U+FFFD.
    const char16_t raw[3] = {u'x', 0xD800, u'y'};
    // 0xD800 needs a low surrogate after it and 'y' is none, so that one unit is replaced and 'y'
    // is kept. EF BF BD is U+FFFD in UTF-8.
    EXPECT_EQ(vst3host::utf8(raw, 3), "x\xEF\xBF\xBDy");
    EXPECT_EQ(vst3host::utf8(raw, 1), "x");
}

TEST(Vst3HostText, ClassIdsPrintAsTheirBytes) {
    const vst3::Uid u = vst3::makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
    // The sixteen bytes print in the order in which makeUid was given them, in upper case and
    // without separators.
    EXPECT_EQ(vst3host::hexId(u.data()), "E831FF31F2D54301928EBBEE25697802");
}

// --- Streams ------------------------------------------------------------------------

TEST(Vst3HostStream, APrefixedStreamStartsAfterItsPrefix) {
    MemoryStream s = MemoryStream::withPrefix(48);
    // -1 cannot be a position, so a tell() that wrote nothing would be noticed.
    int64_t pos = -1;
    ASSERT_EQ(s.tell(&pos), vst3::kResultOk);
    EXPECT_EQ(pos, 48);
    char data[5] = {'a', 'b', 'c', 'd', 'e'};
    int32_t done = 0;
    ASSERT_EQ(s.write(data, 5, &done), vst3::kResultOk);
    EXPECT_EQ(done, 5);
    // written() leaves the prefix out, while bytes() below includes it: 48 + 5 = 53.
    EXPECT_EQ(s.written(), (std::vector<uint8_t>{'a', 'b', 'c', 'd', 'e'}));
    EXPECT_EQ(s.bytes().size(), 53u);
    // Back to 0 is allowed by the stream (a plug-in doing so is what the
    // record shows), and the lowest seek is kept.
    int64_t at = -1;
    EXPECT_EQ(s.seek(0, vst3::kIBSeekSet, &at), vst3::kResultOk);
    EXPECT_EQ(at, 0);
    EXPECT_EQ(s.lowestSeek, 0);
}

TEST(Vst3HostStream, ReadsStopAtTheEndAndBadSeeksAreRefused) {
    MemoryStream s({1, 2, 3});
    uint8_t out[8] = {};
    // The start value of -1 shows that read() fills in the count itself.
    int32_t done = -1;
    ASSERT_EQ(s.read(out, 8, &done), vst3::kResultOk);
    EXPECT_EQ(done, 3);
    EXPECT_EQ(out[2], 3);
    // Reading at the end still succeeds and delivers 0 bytes, so a reader has to go by the count
    // and not by the result.
    ASSERT_EQ(s.read(out, 8, &done), vst3::kResultOk);
    EXPECT_EQ(done, 0);
    // The 7 is a marker: refused seeks must not write to the position they were handed.
    int64_t at = 7;
    EXPECT_EQ(s.seek(-1, vst3::kIBSeekSet, &at), vst3::kResultFalse);
    // The stream has three bytes, so 4 lies past its end.
    EXPECT_EQ(s.seek(4, vst3::kIBSeekSet, &at), vst3::kResultFalse);
    EXPECT_EQ(at, 7);
    // Counted from the end: 3 - 1 = 2.
    EXPECT_EQ(s.seek(-1, vst3::kIBSeekEnd, &at), vst3::kResultOk);
    EXPECT_EQ(at, 2);
    // 9 is not one of the three seek modes, and that is reported differently from a position out
    // of range.
    EXPECT_EQ(s.seek(0, 9, &at), vst3::kInvalidArgument);
    EXPECT_EQ(s.read(out, -1, &done), vst3::kInvalidArgument);
    // Neither the refused seek nor the refused read moved the stream away from 2.
    EXPECT_EQ(s.position(), 2);
}

// --- Run loop -----------------------------------------------------------------------------

struct TimerProbe final : vst3::ITimerHandler {
    vst3::tresult queryInterface(const char*, void** obj) override {
        *obj = nullptr;
        return vst3::kNoInterface;
    }
    // The object lives on the test's stack, so the count is a constant and release never deletes.
    // FdProbe does the same.
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    void onTimer() override {
        ++calls;
        // This changes the loop's list of timers while the loop is going through it, which is the
        // case one test below is about.
        if (loop && unregisterInside) loop->unregisterTimer(this);
    }
    int calls = 0;
    RunLoop* loop = nullptr;
    bool unregisterInside = false;
};

struct FdProbe final : vst3::IEventHandler {
    vst3::tresult queryInterface(const char*, void** obj) override {
        *obj = nullptr;
        return vst3::kNoInterface;
    }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    void onFDIsSet(int fd) override {
        ++calls;
        lastFd = fd;
        char c;
        // Taking the byte out makes the pipe unreadable again; otherwise every later pump would
        // call the handler once more.
        if (drain) (void)::read(fd, &c, 1);
    }
    int calls = 0, lastFd = -1;
    // Turned off for the hang-up, where there is no byte left to take.
    bool drain = true;
};

TEST(Vst3HostRunLoop, RefusesWhatArdourRefuses) {
    RunLoop loop;
    TimerProbe t;
    FdProbe f, g;
    EXPECT_EQ(loop.registerTimer(&t, 0), vst3::kInvalidArgument);
    EXPECT_EQ(loop.registerTimer(nullptr, 10), vst3::kInvalidArgument);
    EXPECT_EQ(loop.registerEventHandler(&f, -1), vst3::kInvalidArgument);
    EXPECT_EQ(loop.registerEventHandler(nullptr, 3), vst3::kInvalidArgument);
    // Descriptor 0 serves as a valid number here. The loop is never pumped in this test, so
    // nothing is read from it.
    EXPECT_EQ(loop.registerEventHandler(&f, 0), vst3::kResultOk);
    EXPECT_EQ(loop.registerEventHandler(&g, 0), vst3::kInvalidArgument);  // the same descriptor again
    // The refused second handler has not replaced or joined the first.
    EXPECT_EQ(loop.handlerCount(), 1u);
    // This timer's registration was refused above for its interval of 0, so there is nothing to
    // remove.
    EXPECT_EQ(loop.unregisterTimer(&t), vst3::kInvalidArgument);
    EXPECT_EQ(loop.unregisterEventHandler(&g), vst3::kInvalidArgument);
    EXPECT_EQ(loop.unregisterEventHandler(&f), vst3::kResultOk);
    EXPECT_EQ(loop.handlerCount(), 0u);
}

TEST(Vst3HostRunLoop, TimersRunOncePerIntervalOnItsClock) {
    RunLoop loop;
    TimerProbe a, b;
    ASSERT_EQ(loop.registerTimer(&a, 20), vst3::kResultOk);
    ASSERT_EQ(loop.registerTimer(&b, 1000), vst3::kResultOk);
    EXPECT_EQ(loop.timerCount(), 2u);
    EXPECT_EQ(loop.timerInterval(0), 20u);
    // Read after both registrations, so t0 + 25 is at least 25 ms after the first timer was set
    // up, however slowly the test runs.
    const int64_t t0 = RunLoop::nowMs();
    // Clocks here are given, not waited for: 25 ms later only the first is due.
    EXPECT_EQ(loop.pumpAt(t0 + 25, 0), 1);
    // 25 ms is past the first timer's 20 and far short of the second's 1000.
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 0);
    // Not again until another interval has passed from when it ran.
    EXPECT_EQ(loop.pumpAt(t0 + 30, 0), 0);
    EXPECT_EQ(loop.pumpAt(t0 + 45, 0), 1);
    // Both are due and each runs once. The first has missed many intervals since 45, but they are
    // not made up for.
    EXPECT_EQ(loop.pumpAt(t0 + 1001, 0), 2);
    EXPECT_EQ(a.calls, 3);
    EXPECT_EQ(b.calls, 1);
    // 1 + 0 + 1 + 2 calls so far, over both timers.
    EXPECT_EQ(loop.timerCalls, 4);
    ASSERT_EQ(loop.unregisterTimer(&a), vst3::kResultOk);
    // With the first timer gone the second runs alone, and once, though almost four seconds have
    // passed since 1001.
    EXPECT_EQ(loop.pumpAt(t0 + 5000, 0), 1);
    EXPECT_EQ(a.calls, 3);
}

TEST(Vst3HostRunLoop, ATimerMayUnregisterItselfWhileRunning) {
    RunLoop loop;
    TimerProbe a, b;
    a.loop = &loop;
    a.unregisterInside = true;
    ASSERT_EQ(loop.registerTimer(&a, 5), vst3::kResultOk);
    ASSERT_EQ(loop.registerTimer(&b, 5), vst3::kResultOk);
    // Both calls have to happen: removing the first timer during the pass must not make the loop
    // step over the second.
    EXPECT_EQ(loop.pumpAt(RunLoop::nowMs() + 10, 0), 2);
    EXPECT_EQ(loop.timerCount(), 1u);
    // The second timer is the only one left, and well past its 5 ms.
    EXPECT_EQ(loop.pumpAt(RunLoop::nowMs() + 100, 0), 1);
    EXPECT_EQ(a.calls, 1);
    EXPECT_EQ(b.calls, 2);
}

TEST(Vst3HostRunLoop, HandlersRunOnlyWhenTheirDescriptorIsReadable) {
    int fds[2];
    // fds[0] is the end to read from and fds[1] the end to write to.
    ASSERT_EQ(pipe(fds), 0);
    RunLoop loop;
    FdProbe f;
    ASSERT_EQ(loop.registerEventHandler(&f, fds[0]), vst3::kResultOk);
    EXPECT_EQ(loop.handlerFd(0), fds[0]);
    // A timeout of 0 looks once without waiting, and an empty pipe is not readable.
    EXPECT_EQ(loop.pump(0), 0);
    EXPECT_EQ(f.calls, 0);
    ASSERT_EQ(::write(fds[1], "x", 1), 1);
    // The 1000 ms are an upper limit for a slow machine.
    EXPECT_EQ(loop.pump(1000), 1);  // returns as soon as it is readable
    EXPECT_EQ(f.calls, 1);
    EXPECT_EQ(f.lastFd, fds[0]);
    EXPECT_EQ(loop.pump(0), 0);  // drained
    // A hang-up counts too (Ardour calls the handler on it).
    ::close(fds[1]);
    // With the writing end closed the descriptor reports a hang-up and holds no data, so the
    // handler has to be called without reading.
    f.drain = false;
    EXPECT_EQ(loop.pump(0), 1);
    ::close(fds[0]);
}

// --- Loading ---------------------------------------------------------------------------------

std::string probeBundle() { return std::string(SUITE_VST3_PROBE_DIR) + "/Probe.vst3"; }
// The faulty probes are bare libraries outside any bundle.
std::string probeFault(const std::string& name) { return std::string(SUITE_VST3_PROBE_DIR) + "/" + name + ".so"; }

// A copy of the struct in vst3_probe.cpp. The pointer from probe_record is simply cast to it, so
// both must keep the same fields in the same order.
struct ProbeRecord {
    struct Point {
        uint32_t id;
        int32_t offset;
        double value;
    };
    int moduleEntries, moduleExits;
    int initializes, terminates, setActive[2], setProcessing[2];
    int processCalls, lastSamples, lastInputs, lastOutputs, lastMode;
    bool lastHadContext;
    double lastRate;
    int32_t maxBlock;
    int pointCount;
    Point points[256];
    int queueCount;
    uint64_t arrangementsIn, arrangementsOut;
    int64_t getStatePosition, setStatePosition;
    int setStates;
    double controllerValue[3];
    int setParamCalls;
    char hostName[64];
};

// The probe's own record, through a handle of the test's on the same library.
class ProbeLibrary {
public:
    // Opening a library that is already loaded gives the same copy with one more reference, so
    // this handle sees the very statics the host's probe writes to. It also keeps them in memory
    // after the host has unloaded its plug-in.
    explicit ProbeLibrary(const std::string& lib) : handle_(dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL)) {}
    ~ProbeLibrary() {
        if (handle_) dlclose(handle_);
    }
    ProbeRecord* record() const {
        // Null stands for a library that did not open as well as for one without the function, so
        // a test checks the record before it uses anything else here.
        auto f = reinterpret_cast<ProbeRecord* (*)()>(handle_ ? dlsym(handle_, "probe_record") : nullptr);
        return f ? f() : nullptr;
    }
    int edit(int kind, uint32_t id, double value) const {
        auto f = reinterpret_cast<int (*)(int, uint32_t, double)>(dlsym(handle_, "probe_edit"));
        // -1000 is apart from the probe's own codes, so a missing function is not taken for a
        // refusal by the probe.
        return f ? f(kind, id, value) : -1000;
    }

private:
    void* handle_;
};

TEST(Vst3HostLoad, RefusalsAreOneLineReasons) {
    const std::string tmp = cli::tempDir("vst3host");
    // One directory lacks the .vst3 ending and the other has the ending but nothing inside, so
    // they fail at different checks.
    ASSERT_EQ(::mkdir((tmp + "/Plain").c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((tmp + "/Empty.vst3").c_str(), 0755), 0);
    // The cases go roughly in loading order: the path, the bundle, the module's functions, then
    // the factory and the instance. Each text is a fragment of the expected message, so the
    // wording around it may change.
    const struct {
        std::string path;
        std::string says;
    } cases[] = {
        {tmp + "/missing.vst3", "no such file"},
        {tmp + "/Plain", "not a VST 3 bundle"},
        {tmp + "/Empty.vst3", "without a library for"},
        {SUITE_NO_ENTRY_LIBRARY, "no GetPluginFactory"},
        {probeFault("ProbeEntryRefuses"), "ModuleEntry refused"},
        {probeFault("ProbeNoAudioClass"), "no \"Audio Module Class\""},
        {probeFault("ProbeCreateRefuses"), "refused to create the component"},
        {probeFault("ProbeInitializeRefuses"), "refused to initialize"},
        {probeFault("ProbeNoModuleExit"), "no ModuleEntry or ModuleExit"},
        {probeFault("ProbeNoFactory"), "gave no factory"},
        {probeFault("ProbeNoProcessor"), "no IAudioProcessor"},
    };
    for (const auto& c : cases) {
        // A new string for each case, so that an earlier reason cannot satisfy a later check.
        std::string error;
        auto p = Plugin::load(c.path, error);
        EXPECT_FALSE(p) << c.path;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.path << ": " << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    }
    std::system(("rm -rf '" + tmp + "'").c_str());
}

TEST(Vst3HostLoad, ARefusingModuleIsLeftAsFound) {
    // ModuleExit is called once per ModuleEntry that succeeded, also when
    // the instance then refused.
    ProbeLibrary lib(probeFault("ProbeInitializeRefuses"));
    ProbeRecord* r = lib.record();
    ASSERT_TRUE(r);
    // The test's own dlopen does not call ModuleEntry or ModuleExit; these are ordinary functions
    // that a host calls. The differences below therefore come from the load alone.
    const int entries = r->moduleEntries, exits = r->moduleExits;
    std::string error;
    EXPECT_FALSE(Plugin::load(probeFault("ProbeInitializeRefuses"), error));
    EXPECT_EQ(r->moduleEntries, entries + 1);
    // The instance refused after the module had been entered, so the host has to leave it again.
    // The record can still be read because `lib` holds the library open.
    EXPECT_EQ(r->moduleExits, exits + 1);
}

TEST(Vst3HostLoad, ABundleAndTheLibraryInsideItLoadAlike) {
    std::string error;
    const std::string lib = Plugin::libraryOf(probeBundle(), error);
    ASSERT_FALSE(lib.empty()) << error;
    EXPECT_NE(lib.find("/Probe.vst3/Contents/"), std::string::npos);
    // "/Probe.so" is nine characters long.
    EXPECT_EQ(lib.substr(lib.size() - 9), "/Probe.so");
    // The bundle, the bundle with a trailing slash and the library inside all have to end at the
    // same library path.
    for (const std::string& path : {probeBundle(), probeBundle() + "/", lib}) {
        auto p = Plugin::load(path, error);
        ASSERT_TRUE(p) << path << ": " << error;
        EXPECT_EQ(p->library(), lib);
        const vst3host::Identity& id = p->identity();
        EXPECT_EQ(id.vendor, "Probe Works");
        EXPECT_EQ(id.url, "https://probe.example");
        EXPECT_EQ(id.email, "probe@probe.example");
        EXPECT_EQ(id.name, "Probe");
        EXPECT_EQ(id.category, "Audio Module Class");
        EXPECT_EQ(id.subCategories, "Fx|Tools");
        EXPECT_EQ(id.version, "0.1.2");
        EXPECT_EQ(id.sdkVersion, "VST 3.7.14");
        // These are the four words given to makeUid for the probe's class id, one after the other.
        EXPECT_EQ(id.classId, "50726F626554657374436F6D706F6E74");
        // The probe answers getControllerClassId with kNotImplemented, so there is no second id to
        // report.
        EXPECT_EQ(id.controllerClassId, "");  // one object
        EXPECT_EQ(id.classCount, 1);
        const auto ins = p->buses(vst3::kAudio, vst3::kInput);
        ASSERT_EQ(ins.size(), 1u);
        EXPECT_EQ(ins[0].name, "Probe in");
        EXPECT_EQ(ins[0].channels, 2);
        // The probe counts no event buses, and the host returns an empty list for that.
        EXPECT_TRUE(p->buses(vst3::kEvent, vst3::kInput).empty());
    }
}

TEST(Vst3HostLoad, LoadAndUnloadFollowArdoursOrder) {
    std::string error;
    const std::string so = Plugin::libraryOf(probeBundle(), error);
    // Opened before the host loads the plug-in and closed after it has unloaded it, so the
    // counters can still be read when the block below has ended.
    ProbeLibrary probe(so);
    ProbeRecord* r = probe.record();
    ASSERT_TRUE(r);
    // A copy of the counts at this moment, while `r` goes on showing the live ones.
    const ProbeRecord before = *r;
    {
        Plugin::Options o;
        o.hostName = "Probe Host";
        auto p = Plugin::load(probeBundle(), error, o);
        ASSERT_TRUE(p) << error;
        EXPECT_EQ(r->moduleEntries, before.moduleEntries + 1);
        // One object: initialized as component and again as controller.
        EXPECT_EQ(r->initializes, before.initializes + 2);
        EXPECT_STREQ(r->hostName, "Probe Host");
        // The component's state went to the controller.
        EXPECT_EQ(r->controllerValue[0], 1.0);
        ASSERT_TRUE(p->start(48000.0, 256));
        EXPECT_EQ(r->lastRate, 48000.0);
        EXPECT_EQ(r->maxBlock, 256);
        EXPECT_EQ(r->arrangementsIn, vst3::kSpeakerStereo);
        EXPECT_EQ(r->arrangementsOut, vst3::kSpeakerStereo);
        // Index 1 counts switching on, index 0 switching off.
        EXPECT_EQ(r->setActive[1], before.setActive[1] + 1);
        EXPECT_EQ(r->setProcessing[1], before.setProcessing[1] + 1);
        // Starting again stops first.
        ASSERT_TRUE(p->start(44100.0, 512));
        // The second start switches off once before it switches on again.
        EXPECT_EQ(r->setActive[0], before.setActive[0] + 1);
        EXPECT_EQ(r->setProcessing[0], before.setProcessing[0] + 1);
    }
    // One stop came from the second start and one from the plug-in's destruction at the end of the
    // block.
    EXPECT_EQ(r->setActive[0], before.setActive[0] + 2);
    EXPECT_EQ(r->setProcessing[0], before.setProcessing[0] + 2);
    // One terminate for each of the two initialize calls, although both reach the same object.
    EXPECT_EQ(r->terminates, before.terminates + 2);
    EXPECT_EQ(r->moduleExits, before.moduleExits + 1);
}

// --- Processing ----------------------------------------------------------------------------------

class Vst3HostProbe : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        plugin = Plugin::load(probeBundle(), error);
        // A failed assertion here also keeps the test's body from running with a null plug-in.
        ASSERT_TRUE(plugin) << error;
        // The path comes from the loaded plug-in, so the test opens the same library and not
        // another copy.
        library.reset(new ProbeLibrary(plugin->library()));
        record = library->record();
        ASSERT_TRUE(record);
        // 64 frames is the largest block allowed from here on, and the default length in block().
        ASSERT_TRUE(plugin->start(44100.0, 64));
    }
    void TearDown() override {
        // The plug-in goes first, so its shutdown still runs with the library held open. `record`
        // points into that library and is of no use after the next line.
        plugin.reset();
        library.reset();
    }
    std::vector<ProbeRecord::Point> points() const {
        // Copied out, because the next process call overwrites the record's array.
        return std::vector<ProbeRecord::Point>(record->points, record->points + record->pointCount);
    }
    bool block(const Change* changes, size_t count, int32_t frames = 64) {
        // The channels lie one after the other: with 64 frames the first is at 0 to 63 and the
        // second at 64 to 127. The output starts at 0, so a block that was not processed cannot
        // pass for one that was.
        in.assign(2 * static_cast<size_t>(frames), 0.5f);
        out.assign(2 * static_cast<size_t>(frames), 0.0f);
        float* ins[2] = {in.data(), in.data() + frames};
        float* outs[2] = {out.data(), out.data() + frames};
        return plugin->process(ins, outs, frames, changes, count);
    }
    std::unique_ptr<Plugin> plugin;
    std::unique_ptr<ProbeLibrary> library;
    ProbeRecord* record = nullptr;
    std::vector<float> in, out;
};

bool operator==(const ProbeRecord::Point& a, const ProbeRecord::Point& b) {
    // Exact comparison of the doubles is meant: the host has to hand the values on without any
    // arithmetic.
    return a.id == b.id && a.offset == b.offset && a.value == b.value;
}
// googletest prints points with this when a comparison fails, instead of their raw bytes.
std::ostream& operator<<(std::ostream& os, const ProbeRecord::Point& p) {
    return os << "{" << p.id << " @" << p.offset << " " << p.value << "}";
}

TEST_F(Vst3HostProbe, ChangesArriveAsSortedQueuesPerParameter) {
    // Given out of order and interleaved: one queue per parameter, points
    // by offset, those at one offset in the given order.
    const Change changes[] = {{7, 40, 0.25}, {9, 3, 1.0}, {7, 10, 0.5}, {7, 40, 0.75}, {9, 0, 0.0}, {7, 0, 0.125}};
    ASSERT_TRUE(block(changes, 6));
    EXPECT_EQ(record->queueCount, 2);
    // Parameter 7 was given as 40, 10, 40 and 0. Sorted, 0.25 has to stay ahead of 0.75 at offset
    // 40, because the later one is the value that remains.
    const std::vector<ProbeRecord::Point> want = {{7, 0, 0.125}, {7, 10, 0.5}, {7, 40, 0.25}, {7, 40, 0.75},
                                                  {9, 0, 0.0},   {9, 3, 1.0}};
    EXPECT_EQ(points(), want);
    EXPECT_EQ(record->lastSamples, 64);
    EXPECT_EQ(record->lastInputs, 1);
    EXPECT_EQ(record->lastOutputs, 1);
    EXPECT_TRUE(record->lastHadContext);
    // The probe scales by the gain's last value.
    EXPECT_EQ(out[0], 0.5f * 0.75f);
    // Each queue's last point came back as the plug-in's output change.
    ASSERT_EQ(plugin->outputChangeCount(), 2u);
    EXPECT_EQ(plugin->outputChanges()[0].id, 7u);
    EXPECT_EQ(plugin->outputChanges()[0].value, 0.75);
    EXPECT_EQ(plugin->outputChanges()[1].id, 9u);
    EXPECT_EQ(plugin->outputChanges()[1].value, 1.0);
    // The next block without changes has no queues.
    ASSERT_TRUE(block(nullptr, 0));
    EXPECT_EQ(record->queueCount, 0);
    // The output changes belong to the latest block, so the earlier two are gone.
    EXPECT_EQ(plugin->outputChangeCount(), 0u);
}

TEST_F(Vst3HostProbe, ValuesSetBetweenBlocksComeFirstAtOffsetZero) {
    ASSERT_EQ(plugin->setNormalized(7, 0.3), vst3::kResultOk);
    ASSERT_EQ(plugin->setNormalized(7, 0.4), vst3::kResultOk);  // the latest wins, as a control's value
    // The controller is told at once; the processor gets the value with the next block.
    EXPECT_EQ(record->controllerValue[0], 0.4);
    EXPECT_EQ(plugin->getNormalized(7), 0.4);
    const Change later[] = {{7, 20, 0.9}};
    ASSERT_TRUE(block(later, 1));
    // The 0.3 never reaches the processor. The waiting 0.4 precedes the block's own change, so the
    // later 0.9 still has the last word.
    const std::vector<ProbeRecord::Point> want = {{7, 0, 0.4}, {7, 20, 0.9}};
    EXPECT_EQ(points(), want);
    ASSERT_TRUE(block(nullptr, 0));
    // The waiting value was used up by the block before and is not sent twice.
    EXPECT_EQ(record->pointCount, 0);
}

TEST_F(Vst3HostProbe, AFlushCarriesChangesWithoutAudio) {
    const Change c[] = {{9, 0, 1.0}};
    ASSERT_TRUE(plugin->flush(c, 1));
    // With no samples and no buses the probe skips its audio loop but still reads the queues.
    EXPECT_EQ(record->lastSamples, 0);
    EXPECT_EQ(record->lastInputs, 0);
    EXPECT_EQ(record->lastOutputs, 0);
    EXPECT_EQ(points(), (std::vector<ProbeRecord::Point>{{9, 0, 1.0}}));
}

TEST_F(Vst3HostProbe, BlocksTheHostCannotCarryAreRefusedOrCounted) {
    // SetUp started the plug-in with a maximum of 64 frames.
    EXPECT_FALSE(block(nullptr, 0, 65));  // over the maximum set up
    // Missing buffers for 8 frames are refused as well.
    EXPECT_FALSE(plugin->process(nullptr, nullptr, 8));
    std::vector<Change> many;
    // The offsets repeat within 0 to 63 to stay inside the block, and all points go to one
    // parameter, so its queue gets ten more than it can hold.
    for (int i = 0; i < Plugin::kMaxPointsPerQueue + 10; ++i) many.push_back({7, i % 64, 0.5});
    ASSERT_TRUE(block(many.data(), many.size()));
    // The block itself still succeeds; what did not fit shows in this counter alone.
    EXPECT_EQ(plugin->droppedChanges.load(), 10);
    plugin->stop();
    // After stop() neither audio nor a flush is accepted.
    EXPECT_FALSE(block(nullptr, 0));
    EXPECT_FALSE(plugin->flush());
}

TEST_F(Vst3HostProbe, ParametersAreReadWithUtf8Titles) {
    const auto& params = plugin->parameters();
    ASSERT_EQ(params.size(), 3u);
    EXPECT_EQ(params[0].id, 7u);
    EXPECT_EQ(params[0].title, "Gain \xC3\xA9t\xC3\xA9");
    EXPECT_EQ(params[0].shortTitle, "Gain");
    EXPECT_EQ(params[0].units, "dB");
    EXPECT_EQ(params[0].defaultValue, 1.0);
    EXPECT_EQ(params[1].stepCount, 1);
    // The host finds this parameter by its flag; its position in the list does not matter.
    EXPECT_EQ(plugin->programParameter(), 0x50726F67u);
    EXPECT_EQ(plugin->indexOf(9), 1);
    EXPECT_EQ(plugin->indexOf(12345), -1);
    EXPECT_EQ(plugin->text(7, 0.25), "0.25");
    EXPECT_EQ(plugin->text(9, 1.0), "on");
    // Starting from kResultOk shows that text() sets the result for an id that the probe refuses.
    vst3::tresult r = vst3::kResultOk;
    EXPECT_EQ(plugin->text(55, 0.5, &r), "");
    EXPECT_NE(r, vst3::kResultOk);
    // A marker value: the first call has to replace it, and the refused one further down has to
    // leave it alone.
    double v = 0.125;
    EXPECT_TRUE(plugin->valueOf(7, "0.5", v));
    EXPECT_EQ(v, 0.5);
    v = 0.125;
    EXPECT_FALSE(plugin->valueOf(7, "loud", v));
    EXPECT_EQ(v, 0.125);
}

TEST_F(Vst3HostProbe, ProgramsAreTheListOfTheProgramParametersUnit) {
    EXPECT_EQ(plugin->programNames(), (std::vector<std::string>{"First", "Second", "Third"}));
    EXPECT_EQ(plugin->programCount(), 3);
    ASSERT_TRUE(plugin->selectProgram(1));
    // Program 1 of three lies at 1 / (3 - 1) = 0.5.
    EXPECT_EQ(record->controllerValue[2], 0.5);
    ASSERT_TRUE(block(nullptr, 0));
    // Selecting a program is a parameter change like any other, so the processor hears of it at
    // offset 0 of the next block.
    EXPECT_EQ(points(), (std::vector<ProbeRecord::Point>{{0x50726F67u, 0, 0.5}}));
    // The valid programs are 0 to 2; both neighbours of that range are refused.
    EXPECT_FALSE(plugin->selectProgram(3));
    EXPECT_FALSE(plugin->selectProgram(-1));
}

TEST_F(Vst3HostProbe, StateIsWrittenAfterTheHostsPrefixAndRestoredFromItsStart) {
    const Change c[] = {{7, 0, 0.625}};
    ASSERT_TRUE(block(c, 1));
    const vst3host::State s = plugin->saveState();
    ASSERT_TRUE(s.ok);
    // The component writes 4 + 24 = 28 bytes after the 48 of the prefix, so the controller's
    // getState begins at 76.
    EXPECT_EQ(record->getStatePosition, 48 + static_cast<int64_t>(s.component.size()));  // the controller's, last
    ASSERT_EQ(s.component.size(), 4u + 3 * sizeof(double));
    EXPECT_EQ(std::string(s.component.begin(), s.component.begin() + 4), "PROB");
    double gain;
    // The double starts at offset 4, which need not suit its alignment, so its bytes are copied
    // instead of read through a cast pointer.
    std::memcpy(&gain, s.component.data() + 4, sizeof gain);
    EXPECT_EQ(gain, 0.625);

    std::string error;
    auto fresh = Plugin::load(probeBundle(), error);
    ASSERT_TRUE(fresh) << error;
    // Both instances share one record, so the count is taken just before the restore.
    const int setStates = record->setStates;
    ASSERT_TRUE(fresh->restoreState(s));
    EXPECT_EQ(record->setStatePosition, 0);
    EXPECT_EQ(record->setStates, setStates + 2);  // component and (one object) controller
    // Loading `fresh` had put its own gain of 1.0 into this slot, so 0.625 shows that the restore
    // reached the controller.
    EXPECT_EQ(record->controllerValue[0], 0.625);
    vst3host::State bad = s;
    // The probe compares the first four bytes with "PROB" and refuses the state when one differs.
    bad.component[0] = 'X';
    EXPECT_FALSE(fresh->restoreState(bad));
    // An empty state is refused too, here through the call for the component alone.
    EXPECT_EQ(fresh->setComponentState({}), vst3::kResultFalse);
}

TEST_F(Vst3HostProbe, TheComponentHandlerRecordsEditsRestartsAndDirt) {
    // The kinds are those of probe_edit: 0 begins a gesture, 1 performs it, 2 ends it, 3 asks for
    // a restart and 4 marks the state as dirty.
    EXPECT_EQ(library->edit(0, 7, 0), vst3::kResultOk);
    EXPECT_EQ(library->edit(1, 7, 0.25), vst3::kResultOk);
    EXPECT_EQ(library->edit(2, 7, 0), vst3::kResultOk);
    EXPECT_EQ(library->edit(3, vst3::kParamValuesChanged, 0), vst3::kResultOk);
    EXPECT_EQ(library->edit(4, 0, 0), vst3::kResultOk);
    const std::vector<Edit> e = plugin->edits();
    // Five calls were made, but restarts and dirty marks are kept apart from the edits, which
    // leaves three.
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].kind, Edit::Begin);
    EXPECT_EQ(e[1].kind, Edit::Perform);
    EXPECT_EQ(e[1].id, 7u);
    EXPECT_EQ(e[1].value, 0.25);
    EXPECT_EQ(e[2].kind, Edit::End);
    EXPECT_EQ(plugin->restartFlags(), (std::vector<int32_t>{vst3::kParamValuesChanged}));
    EXPECT_EQ(plugin->dirtyCalls(), 1);
    plugin->clearEdits();
    EXPECT_TRUE(plugin->edits().empty());
}

// Another plug-in's editor (no IEditorAccess): its size is the one its view
// gives before it is attached.
TEST(Vst3HostView, AnotherPlugInsEditorIsSizedByItsView) {
    std::string error;
    auto plugin = Plugin::load(probeFault("ProbeWithView"), error);
    ASSERT_TRUE(plugin) << error;
    EXPECT_TRUE(plugin->hasEditor());
    EXPECT_FALSE(plugin->hasEditorAccess());
    // Both start at 0, so 300 and 200 can come from the view's rectangle alone.
    int32_t w = 0, h = 0;
    ASSERT_TRUE(plugin->editorSize(w, h));
    EXPECT_EQ(w, 300);
    EXPECT_EQ(h, 200);
}

TEST_F(Vst3HostProbe, APlugInWithoutEditorHasNone) {
    EXPECT_FALSE(plugin->hasEditor());
    EXPECT_FALSE(plugin->hasEditorAccess());
    int32_t w = 0, h = 0;
    EXPECT_FALSE(plugin->editorSize(w, h));
    // The 1 stands in for a window id; with no editor the call has to fail before any window
    // matters.
    EXPECT_FALSE(plugin->openView(1));
    EXPECT_NE(plugin->lastError().find("no editor"), std::string::npos);
    EXPECT_FALSE(plugin->viewOpen());
}

}  // namespace
