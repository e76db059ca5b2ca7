// Every VST 3 plug-in on the three threads a host drives it from at once:
// the audio thread processes blocks with parameter changes at offsets
// (program changes among them), the user-interface thread sets controller
// values and programs and asks for texts and typed values, and a state
// thread saves and restores the state. Nothing may race (the test runs
// under ThreadSanitizer too: its name holds "Thread"), crash or produce a
// sample that is not finite, and afterwards the instance takes a state and
// shows and saves it as a fresh instance given the same state does.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "start_line.h"
#include "vst3_support.h"

namespace {

using vst3test::Stereo;

std::string nameOf(const ::testing::TestParamInfo<std::string>& info) {
    std::string n = info.param;
    std::replace(n.begin(), n.end(), '-', '_');
    return n;
}

class Vst3Threads : public ::testing::TestWithParam<std::string> {};

TEST_P(Vst3Threads, ProcessControllerAndStateAtOnce) {
    const std::string name = GetParam();
    constexpr int32_t kFrames = 128;
    // The audio thread goes on until each thread has made this many rounds
    // beside it (counted, not timed), with a bound in case one never does.
    constexpr long kBlocks = 300, kUiRounds = 300, kStateRounds = 60, kMostBlocks = 2000000;
    auto p = vst3test::vst3(name, 44100, kFrames);
    ASSERT_TRUE(p);
    std::vector<vst3::ParamID> ids;
    for (const auto& info : p->parameters()) ids.push_back(info.id);
    ASSERT_FALSE(ids.empty());
    // Two states to swap between, made before the threads start.
    const vst3host::State first = p->saveState();
    for (const auto& c : vst3test::movedSetting(*p)) p->setNormalized(c.id, c.value);
    ASSERT_TRUE(p->flush());
    const vst3host::State second = p->saveState();
    ASSERT_TRUE(first.ok && second.ok);

    testing_support::StartLine start(3);
    std::atomic<bool> done{false};
    std::atomic<long> bad{0}, refused{0}, uiCalls{0}, stateCalls{0}, blocks{0};
    std::thread audio([&] {
        const Stereo in = vst3test::material(44100, 0.25);
        std::vector<float> l(kFrames), r(kFrames), ol(kFrames), orr(kFrames);
        std::vector<vst3host::Change> changes;
        uint32_t seed = 7;
        start.arrive();
        long b = 0;
        for (; (b < kBlocks || uiCalls.load() < kUiRounds || stateCalls.load() < kStateRounds) && b < kMostBlocks;
             ++b) {
            const size_t at = static_cast<size_t>(b) * kFrames % (in.frames() - kFrames);
            if (b % 256 == 255) std::this_thread::yield();
            std::copy_n(in.l.begin() + static_cast<long>(at), kFrames, l.begin());
            std::copy_n(in.r.begin() + static_cast<long>(at), kFrames, r.begin());
            changes.clear();
            for (int k = 0; k < 4; ++k) {
                seed = seed * 1664525u + 1013904223u;
                const vst3::ParamID id = ids[(seed >> 8) % ids.size()];
                changes.push_back({id, static_cast<int32_t>((seed >> 4) % kFrames),
                                   static_cast<double>((seed >> 12) % 1001) / 1000.0});
            }
            float* ins[2] = {l.data(), r.data()};
            float* outs[2] = {ol.data(), orr.data()};
            if (!p->process(ins, outs, kFrames, changes.data(), changes.size())) ++refused;
            for (int32_t i = 0; i < kFrames; ++i)
                if (!std::isfinite(ol[static_cast<size_t>(i)]) || !std::isfinite(orr[static_cast<size_t>(i)])) ++bad;
        }
        blocks = b;
        done = true;
    });
    std::thread ui([&] {
        uint32_t seed = 11;
        start.arrive();
        while (!done.load()) {
            seed = seed * 1664525u + 1013904223u;
            const vst3::ParamID id = ids[(seed >> 8) % ids.size()];
            const double v = static_cast<double>((seed >> 12) % 1001) / 1000.0;
            p->setNormalized(id, v);
            const std::string t = p->text(id, v);
            double back = 0;
            p->valueOf(id, t, back);
            p->getNormalized(id);
            if (p->programParameter() != vst3::kNoParamId && seed % 16 == 0)
                p->selectProgram(static_cast<int32_t>((seed >> 20) % static_cast<uint32_t>(p->programCount())));
            ++uiCalls;
        }
    });
    std::thread state([&] {
        start.arrive();
        for (long k = 0; !done.load(); ++k) {
            const vst3host::State s = p->saveState();
            if (!s.ok || s.component.size() < 16) ++bad;
            if (!p->restoreState(k % 2 ? first : second)) ++bad;
            ++stateCalls;
        }
    });
    audio.join();
    ui.join();
    state.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(refused.load(), 0);
    EXPECT_GE(uiCalls.load(), kUiRounds);
    EXPECT_GE(stateCalls.load(), kStateRounds);
    std::printf("%s: %ld blocks beside %ld controller rounds and %ld state rounds\n", name.c_str(), blocks.load(),
                uiCalls.load(), stateCalls.load());

    // Still whole: given a state, it shows and saves it as a fresh instance does.
    ASSERT_TRUE(p->restoreState(second));
    auto fresh = vst3test::vst3(name, 44100, kFrames);
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(fresh->restoreState(second));
    for (vst3::ParamID id : ids) EXPECT_EQ(p->getNormalized(id), fresh->getNormalized(id)) << id;
    EXPECT_EQ(p->saveState().component, fresh->saveState().component);
}

INSTANTIATE_TEST_SUITE_P(EveryPlugIn, Vst3Threads, ::testing::ValuesIn(vst3test::names()), nameOf);

}  // namespace
