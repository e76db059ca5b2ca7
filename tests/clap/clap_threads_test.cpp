// Every CLAP plug-in on three threads at once: the audio thread processes
// blocks with param-value events at offsets (and now and then stops, flushes
// events and starts again), the main thread reads values, texts and typed
// values, sets values for the next block and saves and loads the state
// (as Qtractor does while active), and a second main-thread caller reads
// infos, values and texts and saves the state beside it. Nothing may race
// (the test runs under ThreadSanitizer too: its name holds "Thread"),
// crash or produce a sample that is not finite, and afterwards the
// instance takes a state and shows and saves it as a fresh instance given
// the same state does.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "clap_support.h"
#include "start_line.h"

namespace {

using claptest::Stereo;

class ClapThreads : public ::testing::TestWithParam<std::string> {};

TEST_P(ClapThreads, ProcessMainThreadCallsAndStateAtOnce) {
    const std::string name = GetParam();
    constexpr uint32_t kFrames = 128;
    // The audio thread goes on until each other thread has made this many
    // rounds beside it (counted, not timed), with a bound in case one never does.
    constexpr long kBlocks = 300, kMainRounds = 200, kSecondRounds = 200, kMostBlocks = 2000000;
    claphost::Plugin::Options o;
    o.threadCheck = claphost::Plugin::ThreadCheck::NotInAudioCall;
    auto p = claptest::clap(name, 44100, kFrames, true, o);
    ASSERT_TRUE(p);
    const std::vector<claphost::Parameter> infos = p->parameters();
    ASSERT_FALSE(infos.empty());
    // Two states to swap between, made before the threads start.
    std::vector<uint8_t> first, second;
    ASSERT_TRUE(p->saveState(first));
    {
        auto q = claptest::clap(name, 44100, kFrames, false);
        ASSERT_TRUE(q);
        const auto moved = claptest::movedSetting(*q);
        ASSERT_TRUE(q->flush(moved.data(), moved.size()));
        ASSERT_TRUE(q->saveState(second));
    }
    auto valueAt = [&](const claphost::Parameter& info, uint32_t seed) {
        const double n = static_cast<double>((seed >> 12) % 1001) / 1000.0;
        const double v = claptest::plainOf(info, n);
        return claptest::stepped(info) ? std::floor(v + 0.5) : v;
    };

    testing_support::StartLine start(3);
    std::atomic<bool> done{false};
    std::atomic<long> bad{0}, refused{0}, mainCalls{0}, secondCalls{0}, blocks{0};
    std::thread audio([&] {
        const Stereo in = vst3test::material(44100, 0.25);
        std::vector<float> l(kFrames), r(kFrames), ol(kFrames), orr(kFrames);
        std::vector<claphost::Change> changes;
        changes.reserve(8);
        uint32_t seed = 7;
        start.arrive();
        long b = 0;
        for (; (b < kBlocks || mainCalls.load() < kMainRounds || secondCalls.load() < kSecondRounds) &&
               b < kMostBlocks;
             ++b) {
            const size_t at = static_cast<size_t>(b) * kFrames % (in.frames() - kFrames);
            if (b % 256 == 255) std::this_thread::yield();
            std::copy_n(in.l.begin() + static_cast<long>(at), kFrames, l.begin());
            std::copy_n(in.r.begin() + static_cast<long>(at), kFrames, r.begin());
            changes.clear();
            for (int k = 0; k < 4; ++k) {
                seed = seed * 1664525u + 1013904223u;
                const claphost::Parameter& info = infos[(seed >> 8) % infos.size()];
                changes.push_back({info.id, (seed >> 4) % kFrames, valueAt(info, seed)});
            }
            std::sort(changes.begin(), changes.end(),
                      [](const claphost::Change& x, const claphost::Change& y) { return x.offset < y.offset; });
            if (b % 50 == 49) {
                // Active, not processing: the events go through flush.
                p->stopProcessing();
                for (auto& ch : changes) ch.offset = 0;
                if (!p->flush(changes.data(), changes.size())) ++refused;
                if (!p->startProcessing()) ++refused;
            } else {
                float* ins[2] = {l.data(), r.data()};
                float* outs[2] = {ol.data(), orr.data()};
                if (!p->process(ins, outs, kFrames, changes.data(), changes.size())) ++refused;
                for (uint32_t i = 0; i < kFrames; ++i)
                    if (!std::isfinite(ol[i]) || !std::isfinite(orr[i])) ++bad;
            }
            p->clearOutputEvents();
        }
        blocks = b;
        done = true;
    });
    std::thread main([&] {
        uint32_t seed = 11;
        start.arrive();
        for (long k = 0; !done.load(); ++k) {
            seed = seed * 1664525u + 1013904223u;
            const claphost::Parameter& info = infos[(seed >> 8) % infos.size()];
            const double v = valueAt(info, seed);
            p->setValue(info.id, v);
            bool ok = false;
            const std::string t = p->text(info.id, v, &ok);
            if (!ok || t.empty()) ++bad;
            double back = 0;
            p->valueOf(info.id, t, back);
            double now = -1;
            if (!p->getValue(info.id, now) || now < info.min || now > info.max) ++bad;
            if (k % 4 == 0) {
                std::vector<uint8_t> s;
                if (!p->saveState(s) || s.size() < 16) ++bad;
                if (!p->loadState(k % 8 ? first : second)) ++bad;
            }
            ++mainCalls;
        }
    });
    std::thread other([&] {
        uint32_t seed = 13;
        start.arrive();
        while (!done.load()) {
            seed = seed * 1664525u + 1013904223u;
            const claphost::Parameter& info = infos[(seed >> 8) % infos.size()];
            double now = -1;
            if (!p->getValue(info.id, now)) ++bad;
            bool ok = false;
            p->text(info.id, valueAt(info, seed), &ok);
            if (!ok) ++bad;
            std::vector<uint8_t> s;
            if (seed % 8 == 0 && !p->saveState(s)) ++bad;
            ++secondCalls;
        }
    });
    audio.join();
    main.join();
    other.join();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(refused.load(), 0);
    EXPECT_GE(mainCalls.load(), kMainRounds);
    EXPECT_GE(secondCalls.load(), kSecondRounds);
    std::printf("%s: %ld blocks beside %ld main-thread rounds and %ld of a second caller\n", name.c_str(),
                blocks.load(), mainCalls.load(), secondCalls.load());

    // Still whole: given a state, it shows and saves it as a fresh instance does.
    ASSERT_TRUE(p->loadState(second));
    auto fresh = claptest::clap(name, 44100, kFrames);
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(fresh->loadState(second));
    for (const auto& info : infos) EXPECT_EQ(p->value(info.id), fresh->value(info.id)) << info.id;
    std::vector<uint8_t> a, b;
    ASSERT_TRUE(p->saveState(a));
    ASSERT_TRUE(fresh->saveState(b));
    EXPECT_EQ(a, b);
    EXPECT_EQ(a, second);
}

INSTANTIATE_TEST_SUITE_P(EveryPlugIn, ClapThreads, ::testing::ValuesIn(claptest::names()), claptest::nameOf);

}  // namespace
