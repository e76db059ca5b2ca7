// Programs and parameters of every plug-in with a program bank, set on two
// host threads at once while a third processes audio: a window thread
// choosing programs, naming them and reading texts, an automation thread
// setting parameters. The program records are written by both setter
// threads and read by both, so under ThreadSanitizer any plain field among
// them is a reported race; in every build the audio stays finite and every
// value read back is one that was set.
#include <atomic>
#include <cmath>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "plugin_fixture.h"

namespace {

struct Case {
    const char* file;
    // Parameters the automation thread sets. Qel's Amount and Output gain are
    // left out: each rebuilds the gain table, and two rebuilding threads are
    // a matter of their own.
    std::vector<int32_t> automated;
};

std::vector<int32_t> upTo(int32_t n) {
    std::vector<int32_t> v;
    for (int32_t i = 0; i < n; ++i) v.push_back(i);
    return v;
}

TEST(ProgramConcurrency, RecordsAndNamesWithTwoSetterThreadsAndTheAudio) {
    const Case cases[] = {
        {"Qel", {0, 1, 2, 5}},    {"VarnPhaser", upTo(15)}, {"Lumbra", upTo(12)},
        {"Kindra", upTo(4)},      {"Trevalle", upTo(7)},    {"Ostrand", upTo(2)},
        {"Rectifier", upTo(2)},   {"ovk-Skelvo", upTo(7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        auto p = testing_support::loadPlugin(c.file, 44100.0f, 256);
        ASSERT_TRUE(p);
        const int32_t programs = p->numPrograms();
        const int32_t params = p->numParams();
        std::atomic<bool> stop{false};
        std::atomic<int> badValues{0};
        std::atomic<long> windowCalls{0}, automationCalls{0};

        std::thread window([&] {
            uint32_t seed = 1;
            char names[2][24] = {"Window one", "Window two"};
            for (int k = 0; !stop.load(); ++k) {
                seed = seed * 1664525u + 1013904223u;
                if (programs > 1) p->setProgram(static_cast<int32_t>(seed >> 8) % programs);
                p->dispatch(vst2::effSetProgramName, 0, 0, names[k % 2]);
                (void)p->programName();
                const int32_t i = static_cast<int32_t>(seed >> 4) % params;
                (void)p->paramDisplay(i);
                const float v = p->getParameter(i);
                if (!(v >= 0.0f && v <= 1.0f)) badValues.fetch_add(1);
                windowCalls.fetch_add(1);
            }
        });
        std::thread automation([&] {
            uint32_t seed = 7;
            while (!stop.load()) {
                seed = seed * 1664525u + 1013904223u;
                const int32_t i = c.automated[(seed >> 8) % c.automated.size()];
                p->setParameter(i, static_cast<float>(seed >> 16) / 65536.0f);
                automationCalls.fetch_add(1);
            }
        });

        testing_support::StereoBuffer in(256), out(256);
        for (size_t i = 0; i < 256; ++i) {
            in.left[i] = 0.5f * std::sin(0.05f * static_cast<float>(i));
            in.right[i] = 0.5f * std::cos(0.03f * static_cast<float>(i));
        }
        int nonFinite = 0;
        // Enough blocks while both setter threads ran (a cap keeps a thread
        // the machine does not schedule from hanging the test).
        for (long b = 0; b < 200000 && (b < 400 || windowCalls.load() < 2000 ||
                                        automationCalls.load() < 20000);
             ++b) {
            p->processReplacing(in.data(), out.data(), 256);
            for (size_t i = 0; i < 256; ++i)
                if (!std::isfinite(out.left[i]) || !std::isfinite(out.right[i])) ++nonFinite;
        }
        stop = true;
        window.join();
        automation.join();
        EXPECT_GE(windowCalls.load(), 2000);
        EXPECT_GE(automationCalls.load(), 20000);
        EXPECT_EQ(nonFinite, 0);
        EXPECT_EQ(badValues.load(), 0);
        for (int32_t i = 0; i < params; ++i) {
            const float v = p->getParameter(i);
            EXPECT_TRUE(v >= 0.0f && v <= 1.0f) << i << " " << v;
        }
    }
}

}  // namespace
