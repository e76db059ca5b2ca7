// Hosts that misbehave: each case is a sequence of dispatcher and audio calls
// a careless or hostile host makes, run over every plug-in library the build
// produced. Expected of every plug-in: no crash, no leak (the address
// sanitizer build checks), finite output from finite input, and its settings
// where the sequence should have left them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

#include "headless.h"
#include "reliability.h"

namespace {

using rel::Block;
using rel::Signal;

// Counts sequences run, for the summary line at the end.
int sequencesRun = 0;

void processBeforeResume(const std::string& path) {
    // No effOpen, no sample rate, no resume: audio at once.
    auto p = rel::load(path);
    ASSERT_TRUE(p);
    Signal sig(1);
    EXPECT_TRUE(rel::runsFinite(*p, sig, 2048, 512, true));
    EXPECT_TRUE(rel::runsFinite(*p, sig, 2048, 512, false));
    // Switched off again, and audio still comes.
    p->suspend();
    EXPECT_TRUE(rel::runsFinite(*p, sig, 1024, 256, true));
    rel::start(*p);
    EXPECT_TRUE(rel::runsFinite(*p, sig, 2048, 512, true));
}

void zeroAndOneFrameBlocks(const std::string& path) {
    auto p = rel::loadStarted(path);
    ASSERT_TRUE(p);
    Signal sig(2);
    EXPECT_TRUE(rel::runsFinite(*p, sig, 3000, 512));
    // A zero-frame block touches nothing, in either mode: neither empty
    // allocations (the address sanitizer sees any access) nor a sentinel.
    for (bool replacing : {true, false}) {
        Block in0(0), out0(0), in1(1, 0.5f), out1(1, 4242.0f);
        vst2::AEffect* e = p->effect();
        auto call = replacing ? e->processReplacing : e->process;
        call(e, in0.p(), out0.p(), 0);
        call(e, in1.p(), out1.p(), 0);
        EXPECT_EQ(out1.ch(0)[0], 4242.0f) << (replacing ? "processReplacing" : "process");
        EXPECT_EQ(out1.ch(1)[0], 4242.0f) << (replacing ? "processReplacing" : "process");
    }
    // Thousands of one-frame blocks, alternating modes.
    for (int i = 0; i < 3000; ++i) {
        Block out = rel::run(*p, sig, 1, i % 2 == 0);
        ASSERT_EQ(rel::firstNonFinite(out), -1) << "one-frame block " << i;
    }
    for (int i = 0; i < 200; ++i) {
        Block out = rel::run(*p, sig, i % 3 == 0 ? 0 : 1);
        ASSERT_EQ(rel::firstNonFinite(out), -1) << "zero/one-frame block " << i;
    }
}

void moreFramesThanTheBlockSize(const std::string& path) {
    const struct {
        int32_t declared;
        int32_t sent;
    } cases[] = {{1, 4096}, {32, 8192}, {512, 513}, {64, 65536}};
    for (const auto& c : cases) {
        auto p = rel::loadStarted(path, 44100.0f, c.declared);
        ASSERT_TRUE(p);
        Signal sig(3);
        EXPECT_TRUE(rel::runsFinite(*p, sig, c.sent, c.sent, true))
            << "block size " << c.declared << ", " << c.sent << " frames";
        EXPECT_TRUE(rel::runsFinite(*p, sig, c.sent, c.sent, false))
            << "block size " << c.declared << ", " << c.sent << " frames";
    }
}

void sampleRateChangesBetweenBlocks(const std::string& path) {
    auto p = rel::loadStarted(path);
    ASSERT_TRUE(p);
    Signal sig(4);
    const float rates[] = {8000, 384000, 44100, 8000, 384000, 11025, 192000, 8000, 96000, 384000, 48000};
    const rel::Snapshot before = rel::snapshot(*p);
    for (float r : rates) {
        // With and without switching off around the change, as hosts differ.
        if (r > 50000) p->suspend();
        p->dispatch(vst2::effSetSampleRate, 0, 0, nullptr, r);
        if (r > 50000) p->resume();
        EXPECT_TRUE(rel::runsFinite(*p, sig, 2048, 512)) << "at " << r << " Hz";
    }
    p->dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    const rel::Snapshot after = rel::snapshot(*p);
    // Settings survive rate changes (displays may depend on the rate, so
    // they are compared back at the first rate).
    EXPECT_EQ(before.values, after.values) << rel::describe(before) << "\n" << rel::describe(after);
    EXPECT_EQ(before.program, after.program);
}

void suspendResumeStorm(const std::string& path) {
    auto p = rel::loadStarted(path);
    ASSERT_TRUE(p);
    Signal sig(5);
    for (int32_t i = 0; i < p->numParams(); ++i) p->setParameter(i, 0.3f + 0.05f * (i % 7));
    const rel::Snapshot before = rel::snapshot(*p);
    for (int i = 0; i < 500; ++i) {
        switch (i % 5) {
            case 0: p->suspend(); p->resume(); break;
            case 1: p->suspend(); p->suspend(); p->resume(); break;
            case 2: p->resume(); p->resume(); break;
            case 3: p->suspend(); break;  // audio while switched off
            case 4: p->resume(); break;
        }
        Block out = rel::run(*p, sig, 1 + i % 17, i % 3 != 0);
        ASSERT_EQ(rel::firstNonFinite(out), -1) << "after step " << i;
    }
    EXPECT_TRUE(rel::runsFinite(*p, sig, 4096, 512));
    EXPECT_EQ(rel::snapshot(*p), before) << "switching on and off changes no setting";
}

void programStormBetweenBlocks(const std::string& path) {
    auto p = rel::loadStarted(path);
    ASSERT_TRUE(p);
    Signal sig(6);
    const intptr_t n = p->numPrograms();
    const intptr_t bad[] = {n, n + 1, -1, 1000000, std::numeric_limits<intptr_t>::max(),
                            std::numeric_limits<intptr_t>::min(), (intptr_t(1) << 32) + 1,
                            intptr_t(std::numeric_limits<int32_t>::min())};
    for (int round = 0; round < 3; ++round) {
        for (intptr_t k = 0; k < n; ++k) {
            p->dispatch(vst2::effSetProgram, 0, (k * 7 + round) % n);
            EXPECT_TRUE(rel::runsFinite(*p, sig, 128, 64, (k + round) % 2 == 0));
        }
        for (intptr_t b : bad) {
            const int32_t current = p->program();
            p->dispatch(vst2::effSetProgram, 0, b);
            EXPECT_EQ(p->program(), current) << "program request " << b;
            EXPECT_TRUE(rel::runsFinite(*p, sig, 64, 64));
        }
    }
}

void closeRightAfterOpen(const std::string& path) {
    for (int i = 0; i < 10; ++i) {
        auto p = rel::load(path);
        ASSERT_TRUE(p);
        if (i % 2) p->open();
        p->close();
        EXPECT_EQ(p->effect(), nullptr);
    }
    // Closed with the editor still open and audio never started.
    auto p = rel::load(path);
    ASSERT_TRUE(p);
    p->open();
    p->dispatch(vst2::effEditOpen, 0, 0, nullptr);
    p->close();
}

void editorStormWithoutIdle(const std::string& path) {
    auto p = rel::loadStarted(path);
    ASSERT_TRUE(p);
    Signal sig(8);
    const bool hasEditor = (p->effect()->flags & vst2::effFlagsHasEditor) != 0;

    // Idle calls with no editor open, before any open.
    for (int i = 0; i < 100; ++i) p->dispatch(vst2::effEditIdle);
    vst2::ERect* rect = reinterpret_cast<vst2::ERect*>(1);
    const intptr_t gotRect = p->dispatch(vst2::effEditGetRect, 0, 0, &rect);
    if (hasEditor && gotRect) {
        ASSERT_NE(rect, nullptr);
        EXPECT_GT(rect->right, rect->left);
        EXPECT_GT(rect->bottom, rect->top);
    } else {
        EXPECT_EQ(gotRect, 0);
    }
    if (!hasEditor) {
        EXPECT_EQ(rect, nullptr) << "no editor: no rectangle";
        EXPECT_EQ(p->dispatch(vst2::effEditOpen, 0, 0, nullptr), 0);
    }
    EXPECT_EQ(p->dispatch(vst2::effEditGetRect, 0, 0, nullptr), 0) << "a null pointer is refused";

    // Opened and closed repeatedly with no idle in between; parent window 0
    // (no host window: the editor works offscreen or refuses).
    for (int i = 0; i < 20; ++i) {
        p->dispatch(vst2::effEditOpen, 0, 0, nullptr);
        if (i % 4 == 0) {
            EXPECT_TRUE(rel::runsFinite(*p, sig, 64, 64));
        }
        p->dispatch(vst2::effEditClose);
    }
    // Unpaired calls: close without open, open twice, close twice.
    p->dispatch(vst2::effEditClose);
    p->dispatch(vst2::effEditOpen, 0, 0, nullptr);
    p->dispatch(vst2::effEditOpen, 0, 0, nullptr);
    p->dispatch(vst2::effEditClose);
    p->dispatch(vst2::effEditClose);
    // A window id no display knows: without a display the kit stays offscreen.
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display ? display : "";
    ::unsetenv("DISPLAY");
    p->dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(uintptr_t(0x3a00007)));
    p->dispatch(vst2::effEditIdle);
    p->dispatch(vst2::effEditClose);
    if (display) ::setenv("DISPLAY", saved.c_str(), 1);

    // The kit's headless requests, opened and closed with no idle pass.
    for (int i = 0; i < 10; ++i) {
        const intptr_t opened = p->dispatch(vst2::effVendorSpecific, kKitHeadlessCode, kKitHeadlessOpen);
        if (!hasEditor) {
            EXPECT_EQ(opened, 0);
        }
        p->dispatch(vst2::effVendorSpecific, kKitHeadlessCode, kKitHeadlessClose);
    }
    EXPECT_EQ(p->dispatch(vst2::effVendorSpecific, kKitHeadlessCode, kKitHeadlessIdle), 0)
        << "idle with no editor open is refused";
    EXPECT_EQ(p->dispatch(vst2::effVendorSpecific, kKitHeadlessCode, kKitHeadlessRender, nullptr), 0);
    // Idle calls with the editor closed again.
    for (int i = 0; i < 100; ++i) p->dispatch(vst2::effEditIdle);
    EXPECT_TRUE(rel::runsFinite(*p, sig, 2048, 512));
    // The host destroys the effect with the editor open.
    p->dispatch(vst2::effEditOpen, 0, 0, nullptr);
    p->close();
}

struct HostileCase {
    const char* name;
    void (*run)(const std::string& path);
};

const HostileCase kCases[] = {
    {"ProcessBeforeResume", processBeforeResume},
    {"ZeroAndOneFrameBlocks", zeroAndOneFrameBlocks},
    {"MoreFramesThanTheBlockSize", moreFramesThanTheBlockSize},
    {"SampleRateChangesBetweenBlocks", sampleRateChangesBetweenBlocks},
    {"SuspendResumeStorm", suspendResumeStorm},
    {"ProgramStormBetweenBlocks", programStormBetweenBlocks},
    {"CloseRightAfterOpen", closeRightAfterOpen},
    {"EditorStormWithoutIdle", editorStormWithoutIdle},
};

class HostileHost : public ::testing::TestWithParam<HostileCase> {};

TEST_P(HostileHost, EveryPlugin) {
    for (const std::string& path : rel::pluginsOrFail()) {
        SCOPED_TRACE(rel::fileName(path) + ": " + GetParam().name);
        GetParam().run(path);
        ++sequencesRun;
    }
    std::printf("%s: %d plug-in sequences\n", GetParam().name, sequencesRun);
}

INSTANTIATE_TEST_SUITE_P(Sequences, HostileHost, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<HostileCase>& i) {
                             return std::string(i.param.name);
                         });

}  // namespace
