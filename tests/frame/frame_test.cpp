// The frame's contract with hosts, checked on a probe plug-in that records
// what reaches it.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <string>

#include "plugin_fixture.h"
#include "probe_protocol.h"
#include "vsthost.h"

namespace {

const std::string kProbe = std::string(SUITE_BINARY_DIR) + "/test-vst/FrameProbe.so";

using Entry = vst2::AEffect* (*)(vst2::HostCallback);

// Loads and opens a new probe instance. A failed load is recorded here but still returns null, so
// callers must check the pointer before using it. Many tests compare the probe's counters with
// absolute numbers and therefore start from an instance of their own.
std::unique_ptr<host::Plugin> probe() {
    std::string error;
    auto p = host::Plugin::load(kProbe, error);
    EXPECT_TRUE(p) << error;
    if (p) p->open();
    return p;
}

// Reads the probe's own records through the ordinary dispatcher: the query number travels as the
// index of a vendor-specific request, and the answer is the return value.
intptr_t query(const host::Plugin& p, probe::Query q) { return p.dispatch(vst2::effVendorSpecific, q); }

TEST(Entry, AllThreeNamesAreTheSameFunction) {
    void* h = dlopen(kProbe.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(h) << dlerror();
    void* a = dlsym(h, "VSTPluginMain");
    void* b = dlsym(h, "main");
    void* c = dlsym(h, "main_plugin");
    // Without this check, three missing symbols would all be null and compare equal.
    EXPECT_TRUE(a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, c);
    dlclose(h);
}

// Answers 0 to every request, the version request included.
intptr_t zeroVersionHost(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst2::audioMasterVersion ? 0 : 0;
}

// The live count is read through an instance that already exists. Opening the same path again
// yields the library already loaded, so that count would also show an effect built by the refused
// entry calls.
TEST(Entry, HostAnsweringVersionZeroGetsNothingAndNothingIsBuilt) {
    auto p = probe();
    ASSERT_TRUE(p);
    const intptr_t before = query(*p, probe::kLive);
    void* h = dlopen(kProbe.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(h);
    auto entry = reinterpret_cast<Entry>(dlsym(h, "main_plugin"));
    EXPECT_EQ(entry(&zeroVersionHost), nullptr);
    EXPECT_EQ(entry(nullptr), nullptr);
    EXPECT_EQ(query(*p, probe::kLive), before);
    dlclose(h);
}

// The process id in the copy's name keeps parallel test runs from overwriting each other's
// library.
TEST(Entry, AfterOneFailedEditorEveryLaterInstanceIsRefused) {
    // A private copy of the library, so that its out-of-memory flag is its own.
    const std::string copy = std::string(SUITE_BINARY_DIR) + "/test-vst/FrameProbe-oome-" +
                             std::to_string(::getpid()) + ".so";
    {
        // The streams live in their own block so that the copy is flushed and closed before dlopen
        // reads it.
        std::ifstream src(kProbe, std::ios::binary);
        std::ofstream dst(copy, std::ios::binary);
        dst << src.rdbuf();
    }
    // Hold the library loaded for the whole test, as a host does.
    void* keep = dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
    // If the last handle were released between the two loads below, the library could be unloaded
    // and its flag would start afresh.
    ASSERT_TRUE(keep) << dlerror();
    std::string error;
    ::setenv("PROBE_FAIL_EDITOR", "1", 1);
    EXPECT_FALSE(host::Plugin::load(copy, error));
    ::unsetenv("PROBE_FAIL_EDITOR");
    // The environment variable is gone by now, so only the remembered flag can make this load
    // fail.
    EXPECT_FALSE(host::Plugin::load(copy, error)) << "the flag is never cleared";
    // Another library is untouched by this one's flag.
    EXPECT_TRUE(host::Plugin::load(kProbe, error)) << error;
    dlclose(keep);
    ::unlink(copy.c_str());
}

TEST(Descriptor, LayoutAndDefaults) {
    auto p = probe();
    ASSERT_TRUE(p);
    const vst2::AEffect* e = p->effect();
    EXPECT_EQ(e->magic, 0x56737450);
    // The id packs four characters into one integer, the first in the highest byte.
    EXPECT_EQ(e->uniqueID, ('P' << 24) | ('r' << 16) | ('b' << 8) | 'E');
    EXPECT_EQ(e->numPrograms, probe::kPrograms);
    EXPECT_EQ(e->numParams, probe::kParams);
    EXPECT_TRUE(e->flags & vst2::effFlagsHasEditor) << "a registered editor sets the flag";
    EXPECT_TRUE(e->flags & vst2::effFlagsCanReplacing);
    EXPECT_EQ(query(*p, probe::kSampleRate), 44100);
    EXPECT_EQ(query(*p, probe::kBlockSize), 1024);
    EXPECT_EQ(p->program(), 0);
}

TEST(Dispatcher, ProgramRequestsOnlyBelowTheCount) {
    auto p = probe();
    ASSERT_TRUE(p);
    // The range check must be made on the full pointer-sized value. Cut to 32 bits, (1 << 32) + 1
    // would become 1 and the minimum would become 0, both of which look like usable programs.
    // kPrograms itself is the first index past the end.
    const intptr_t cases[] = {probe::kPrograms, -1, 1000, std::numeric_limits<intptr_t>::max(),
                              (intptr_t(1) << 32) + 1, std::numeric_limits<intptr_t>::min()};
    for (intptr_t v : cases) {
        p->dispatch(vst2::effSetProgram, 0, v);
        EXPECT_EQ(query(*p, probe::kSetProgramCalls), 0) << "index " << v;
    }
    // A valid index gets through exactly once, which also shows that the zero counts above were
    // not due to a dead counter.
    p->dispatch(vst2::effSetProgram, 0, 2);
    EXPECT_EQ(query(*p, probe::kSetProgramCalls), 1);
    EXPECT_EQ(query(*p, probe::kLastProgram), 2);
    EXPECT_EQ(p->program(), 2);
}

// Finite values outside 0 to 1 are pulled to the nearer end, so 1.5 is stored as 1 and -3 as 0.
TEST(Dispatcher, HostValuesAreClampedAndNonFiniteOnesIgnored) {
    auto p = probe();
    ASSERT_TRUE(p);
    const struct {
        float sent;
        float stored;
    } cases[] = {{0.25f, 0.25f}, {1.5f, 1.0f}, {-3.0f, 0.0f}, {1.0f, 1.0f}, {0.0f, 0.0f}};
    for (const auto& c : cases) {
        p->setParameter(0, c.sent);
        EXPECT_EQ(p->getParameter(0), c.stored) << "sent " << c.sent;
    }
    p->setParameter(0, 0.5f);
    // The count is taken after 0.5 is stored. Infinities must not be clamped to an end like other
    // large values: neither the call count nor the stored 0.5 may change.
    const intptr_t calls = query(*p, probe::kSetParameterCalls);
    for (float bad : {std::nanf(""), INFINITY, -INFINITY}) p->setParameter(0, bad);
    EXPECT_EQ(query(*p, probe::kSetParameterCalls), calls);
    EXPECT_EQ(p->getParameter(0), 0.5f);
}

TEST(Dispatcher, SampleRateAndBlockSizeSanity) {
    auto p = probe();
    ASSERT_TRUE(p);
    // The rate travels in the float argument, while the block size further down travels in the
    // integer value.
    for (float bad : {0.0f, -44100.0f, std::nanf(""), INFINITY})
        p->dispatch(vst2::effSetSampleRate, 0, 0, nullptr, bad);
    EXPECT_EQ(query(*p, probe::kSampleRateCalls), 0);
    p->dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 96000.0f);
    EXPECT_EQ(query(*p, probe::kSampleRate), 96000);

    // 1 << 40 is positive but does not fit in 32 bits, where it would be cut to 0, so it has to be
    // rejected before any narrowing.
    for (intptr_t bad : {intptr_t(0), intptr_t(-512), intptr_t(1) << 40})
        p->dispatch(vst2::effSetBlockSize, 0, bad);
    EXPECT_EQ(query(*p, probe::kBlockSizeCalls), 0);
    p->dispatch(vst2::effSetBlockSize, 0, 256);
    EXPECT_EQ(query(*p, probe::kBlockSize), 256);
}

// Repeated switches are passed on without comparing them to the current state, so two suspends in
// a row count as two. The single resume counted also shows that opening the plug-in does not
// resume it.
TEST(Dispatcher, MainsSwitchCallsSuspendAndResume) {
    auto p = probe();
    ASSERT_TRUE(p);
    p->resume();
    p->suspend();
    p->suspend();
    EXPECT_EQ(query(*p, probe::kResumes), 1);
    EXPECT_EQ(query(*p, probe::kSuspends), 2);
}

TEST(Dispatcher, FixedAnswers) {
    auto p = probe();
    ASSERT_TRUE(p);
    // 0.5 * 32767 is 16383.5, and the cast drops the fraction, giving 16383.
    EXPECT_EQ(p->dispatch(vst2::effGetVu), static_cast<intptr_t>(0.5f * 32767.0f));
    char text[] = "receiveVstEvents";
    EXPECT_EQ(p->dispatch(vst2::effCanDo, 0, 0, text), 0);
    EXPECT_EQ(p->dispatch(vst2::effCanDo, 0, 0, nullptr), 0);
    EXPECT_EQ(p->dispatch(vst2::effGetPlugCategory), vst2::kPlugCategEffect);
    EXPECT_EQ(p->dispatch(vst2::effGetVstVersion), 2);
    EXPECT_EQ(p->dispatch(vst2::effIdentify), ('N' << 24) | ('v' << 16) | ('E' << 8) | 'f');
    EXPECT_EQ(p->dispatch(vst2::effGetChunk, 0, 0, nullptr), 0);
    // The pointer starts out non-null so that the null found afterwards proves the call wrote it.
    void* chunk = reinterpret_cast<void*>(1);
    EXPECT_EQ(p->dispatch(vst2::effGetChunk, 0, 0, &chunk), 0);
    EXPECT_EQ(chunk, nullptr);
    EXPECT_EQ(p->dispatch(vst2::effGetProductString, 0, 0, text), 0) << "unsupported by default";
    EXPECT_EQ(p->dispatch(9999), 0);
}

// The plug-in is loaded directly because the probe() helper would also open it.
TEST(Dispatcher, CategoryAnsweredBeforeOpen) {
    std::string error;
    auto p = host::Plugin::load(kProbe, error);
    ASSERT_TRUE(p) << error;
    EXPECT_EQ(p->dispatch(vst2::effGetPlugCategory), vst2::kPlugCategEffect);
}

// Filling the buffer with 'x' before each request makes an unterminated text run past its
// capacity, where strlen reports a wrong length. A length of exactly capacity minus one means the
// text was cut and the last byte kept for the terminator.
TEST(Dispatcher, TextsAreBoundedForTheHost) {
    auto p = probe();
    ASSERT_TRUE(p);
    char buf[512];
    std::memset(buf, 'x', sizeof buf);
    p->dispatch(vst2::effGetParamName, 1, 0, buf);
    EXPECT_EQ(std::strlen(buf), vst2::kParamTextCapacity - 1);

    std::memset(buf, 'x', sizeof buf);
    p->dispatch(vst2::effGetEffectName, 0, 0, buf);
    EXPECT_EQ(std::strlen(buf), vst2::kEffectNameCapacity - 1);

    std::memset(buf, 'x', sizeof buf);
    EXPECT_EQ(p->dispatch(vst2::effGetVendorString, 0, 0, buf), 1);
    EXPECT_STREQ(buf, "Probe vendor");

    // An incoming name of any length arrives bounded and terminated.
    std::string longName(100000, 'a');
    // The name goes in with 100000 characters and must come back as its first 23.
    p->dispatch(vst2::effSetProgramName, 0, 0, longName.data());
    std::memset(buf, 'x', sizeof buf);
    p->dispatch(vst2::effGetProgramName, 0, 0, buf);
    EXPECT_EQ(std::string(buf), std::string(23, 'a'));

    // Null buffers are refused, not written.
    for (int32_t op : {vst2::effGetParamName, vst2::effGetParamDisplay, vst2::effGetParamLabel,
                       vst2::effGetProgramName, vst2::effSetProgramName, vst2::effGetEffectName,
                       vst2::effEditGetRect, vst2::effGetProgramNameIndexed, vst2::effSetChunk,
                       vst2::effGetInputProperties, vst2::effGetParameterProperties})
        EXPECT_EQ(p->dispatch(op, 0, 0, nullptr), 0) << "opcode " << op;
}

TEST(Editor, HooksForwardToTheRegisteredEditor) {
    auto p = probe();
    ASSERT_TRUE(p);
    // The editor hands back a pointer to a rectangle, so the request takes the address of this
    // pointer and the caller allocates nothing.
    vst2::ERect* rect = nullptr;
    EXPECT_EQ(p->dispatch(vst2::effEditGetRect, 0, 0, &rect), 1);
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->right - rect->left, 200);
    EXPECT_EQ(rect->bottom - rect->top, 120);
    // The probe just records the window value, so the test needs no real window and can compare
    // the number afterwards.
    EXPECT_EQ(p->dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(intptr_t(0x1234))), 1);
    p->dispatch(vst2::effEditIdle);
    p->dispatch(vst2::effEditIdle);
    p->dispatch(vst2::effEditClose);
    EXPECT_EQ(query(*p, probe::kEditorOpens), 1);
    EXPECT_EQ(query(*p, probe::kLastWindow), 0x1234);
    EXPECT_EQ(query(*p, probe::kEditorIdles), 2);
    EXPECT_EQ(query(*p, probe::kEditorCloses), 1);
}

TEST(Automation, CallsSetParameterThenTellsTheHost) {
    auto p = probe();
    ASSERT_TRUE(p);
    // Asks the probe to automate itself: the index selects the request, the value is the parameter
    // number, and the float is the new setting. The parameter and the host's record must then
    // agree; 0.75 is exact in binary, so plain equality is enough.
    p->dispatch(vst2::effVendorSpecific, probe::kAutomate, 1, nullptr, 0.75f);
    EXPECT_EQ(p->getParameter(1), 0.75f);
    ASSERT_EQ(p->automations.size(), 1u);
    EXPECT_EQ(p->automations[0].index, 1);
    EXPECT_EQ(p->automations[0].value, 0.75f);
}

// A host that calls back into the plug-in from inside its own callback.
vst2::AEffect* gReentrant = nullptr;
int gReentrantCalls = 0;
// The version answer must be nonzero, or the entry point would return no effect. The null check on
// the effect matters because a host callback can arrive before there is an effect to call back
// into.
intptr_t reentrantHost(vst2::AEffect* e, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (opcode == vst2::audioMasterVersion) return 2400;
    if (opcode == vst2::audioMasterAutomate && e) {
        ++gReentrantCalls;
        char text[64];
        e->dispatcher(e, vst2::effGetParamDisplay, 0, 0, text, 0);
        e->getParameter(e, 0);
        // This goes through the host's own setter, which must not announce the change again. If it
        // did, each echo would trigger another one, and the call count would not stay at 1.
        e->setParameter(e, 1, 0.125f);  // a host echoing a value back
    }
    return 0;
}

// Parameter 0 is automated to 0.5 while the host sets parameter 1 to 0.125 from within the
// callback, and both values must survive. A plug-in that held a non-recursive lock while calling
// the host would hang here.
TEST(Automation, HostMayCallBackFromInsideItsCallback) {
    void* h = dlopen(kProbe.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(h);
    auto entry = reinterpret_cast<Entry>(dlsym(h, "VSTPluginMain"));
    vst2::AEffect* e = entry(&reentrantHost);
    ASSERT_TRUE(e);
    gReentrant = e;
    e->dispatcher(e, vst2::effVendorSpecific, probe::kAutomate, 0, nullptr, 0.5f);
    EXPECT_EQ(gReentrantCalls, 1);
    EXPECT_EQ(e->getParameter(e, 0), 0.5f);
    EXPECT_EQ(e->getParameter(e, 1), 0.125f);
    // The effect must be closed before dlclose, as its code lives in the library, and it must not
    // be touched after this call.
    EXPECT_EQ(e->dispatcher(e, vst2::effClose, 0, 0, nullptr, 0), 1);
    dlclose(h);
}

// A second instance stays open as the watcher because a destroyed effect cannot be asked for the
// count. Counts are compared with the base taken at the start, so instances left by other code do
// not matter.
TEST(Lifecycle, CloseDestroysTheEffect) {
    auto watcher = probe();
    ASSERT_TRUE(watcher);
    const intptr_t base = query(*watcher, probe::kLive);
    {
        auto p = probe();
        EXPECT_EQ(query(*watcher, probe::kLive), base + 1);
        p->close();
        EXPECT_EQ(query(*watcher, probe::kLive), base);
    }
    // Instances the host never closes (scanners asking only the category)
    // stay harmless; this one is closed by the fixture at the end.
}

// Negative frame counts, missing channel arrays and a missing single channel must all be stopped
// before the probe's processing, in both the replacing and the adding call.
TEST(Process, BadCallsAreDropped) {
    auto p = probe();
    ASSERT_TRUE(p);
    testing_support::StereoBuffer in(4, 1.0f), out(4, 0.0f);
    vst2::AEffect* e = p->effect();
    e->processReplacing(e, in.data(), out.data(), -1);
    e->processReplacing(e, nullptr, out.data(), 4);
    e->processReplacing(e, in.data(), nullptr, 4);
    // The array itself is valid here and only its second channel is null, so checking the outer
    // pointer alone would let this through.
    float* halfNull[2] = {in.left.data(), nullptr};
    e->processReplacing(e, halfNull, out.data(), 4);
    e->process(e, in.data(), out.data(), -5);
    EXPECT_EQ(query(*p, probe::kProcessCalls), 0);
    // Zero frames is a valid call, not a bad one: it reaches the effect and makes up one of the
    // two calls counted below.
    e->processReplacing(e, in.data(), out.data(), 0);
    e->processReplacing(e, in.data(), out.data(), 4);
    EXPECT_EQ(query(*p, probe::kProcessCalls), 2);
    // An input of 1 comes out as 2 in the last of the four frames, so the whole block was
    // processed.
    EXPECT_EQ(out.left[3], 2.0f);
}

}  // namespace
