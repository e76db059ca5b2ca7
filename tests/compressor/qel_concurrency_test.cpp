// Table rebuilds against the audio thread and against each other.
//
// One thread keeps switching Amount and Output gain (each switch a table
// rebuild) while another processes a constant input. Once the level has
// settled, every block must show the gain of one complete curve throughout:
// never a table caught half built, never two tables within one block.
//
// Two threads change Amount and Output gain at the same moment: once both
// calls have returned, the instance must sound exactly like a fresh one
// given the final values. Two threads setting the same Amount at once leave
// the table of the amount the core reports.
//
// Run under ThreadSanitizer as well (-DSUITE_TSAN=ON).
#include <algorithm>
#include <atomic>
#include <cmath>
#include <random>
#include <set>
#include <thread>
#include <vector>

#include "ccompressor.h"
#include "plugin_fixture.h"
#include "start_line.h"

namespace {

constexpr float kInput = 0.5f;
constexpr int kWarmupBlocks = 200;  // 102400 frames: envelope and level stop moving
constexpr int kWarmupFrames = 512;
constexpr int kBlock = 64;
const float kAmounts[2] = {0.2f, 0.8f};
const float kOutputs[2] = {0.3f, 0.9f};

std::unique_ptr<host::Plugin> settled(float amount, float output) {
    auto p = testing_support::loadPlugin("Qel");
    if (!p) return p;
    p->setParameter(5, 0.0f);  // hard clip: the output is input * gain here
    p->setParameter(3, amount);
    p->setParameter(4, output);
    const std::vector<float> in(kWarmupFrames, kInput);
    for (int b = 0; b < kWarmupBlocks; ++b) testing_support::processBlock(*p, in, in);
    return p;
}

// The one value a block holds, or NaN when its samples differ.
float blockValue(const testing_support::StereoBuffer& out) {
    const float v = out.left[0];
    for (size_t i = 0; i < out.left.size(); ++i)
        if (out.left[i] != v || out.right[i] != v) return NAN;
    return v;
}

TEST(QelConcurrency, RebuildsNeverReachARunningBlockHalfDone) {
    // The gain of every complete curve the switching passes through: the
    // two settings and the two mixed ones between the Amount and the Output
    // gain call.
    std::set<float> curves;
    const std::vector<float> in(kBlock, kInput);
    for (float a : kAmounts) {
        for (float o : kOutputs) {
            auto ref = settled(a, o);
            ASSERT_TRUE(ref);
            const float v = blockValue(testing_support::processBlock(*ref, in, in));
            ASSERT_EQ(v, v) << "level has not settled";
            curves.insert(v);
        }
    }
    ASSERT_EQ(curves.size(), 4u);

    auto p = settled(kAmounts[0], kOutputs[0]);
    ASSERT_TRUE(p);

    std::atomic<bool> stop{false};
    std::atomic<long> switches{0};
    std::thread automation([&] {
        for (int k = 1; !stop.load(); ++k) {
            p->setParameter(3, kAmounts[k % 2]);
            p->setParameter(4, kOutputs[k % 2]);
            switches.fetch_add(1);
        }
    });

    std::set<float> seen;
    long blocks = 0, bad = 0;
    // Enough blocks, enough switches, and blocks that ran while the curve
    // was switching (on a loaded machine the switching thread may not be
    // scheduled for a while; a cap keeps a stalled thread from hanging the
    // test, and the counts are checked below).
    while ((blocks < 2000 || switches.load() < 200 || seen.size() < 2) && blocks < 2000000) {
        const float v = blockValue(testing_support::processBlock(*p, in, in));
        if (curves.count(v) == 0) ++bad;
        else seen.insert(v);
        ++blocks;
    }
    stop = true;
    automation.join();

    EXPECT_EQ(bad, 0) << "of " << blocks << " blocks";
    EXPECT_GE(switches.load(), 200);
    EXPECT_GE(seen.size(), 2u);
}

// A rising ramp of 24576 frames from silence to full scale, in blocks of
// 512: the smoothed level passes through every entry of the gain table.
std::vector<float> renderRamp(const host::Plugin& p) {
    constexpr int kFrames = 24576, kRampBlock = 512;
    std::vector<float> out;
    out.reserve(2 * kFrames);
    std::vector<float> in(kRampBlock);
    for (int at = 0; at < kFrames; at += kRampBlock) {
        for (int i = 0; i < kRampBlock; ++i)
            in[static_cast<size_t>(i)] = static_cast<float>(at + i) / kFrames;
        const auto block = testing_support::processBlock(p, in, in);
        out.insert(out.end(), block.left.begin(), block.left.end());
        out.insert(out.end(), block.right.begin(), block.right.end());
    }
    return out;
}

TEST(QelConcurrency, AmountAndOutputSetTogetherLeaveTheTableOfTheFinalValues) {
    // Keeps the library loaded between the trials' instances.
    auto keeper = testing_support::loadPlugin("Qel");
    ASSERT_TRUE(keeper);
    constexpr int kTrials = 150;
    constexpr int kCalls = 3;  // per thread, the final value last
    std::mt19937 random(2024);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int mixed = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        float amounts[kCalls], outputs[kCalls];
        for (int k = 0; k < kCalls; ++k) {
            amounts[k] = unit(random);
            outputs[k] = 0.2f + 0.8f * unit(random);
        }
        auto p = testing_support::loadPlugin("Qel");
        ASSERT_TRUE(p);
        testing_support::StartLine line(2);
        std::thread amount([&] {
            line.arrive();
            for (float v : amounts) p->setParameter(3, v);
        });
        std::thread output([&] {
            line.arrive();
            for (float v : outputs) p->setParameter(4, v);
        });
        amount.join();
        output.join();

        auto fresh = testing_support::loadPlugin("Qel");
        ASSERT_TRUE(fresh);
        fresh->setParameter(3, amounts[kCalls - 1]);
        fresh->setParameter(4, outputs[kCalls - 1]);
        if (renderRamp(*p) != renderRamp(*fresh)) ++mixed;
    }
    EXPECT_EQ(mixed, 0) << "of " << kTrials << " trials sound unlike the final Amount and Output";
}

TEST(QelConcurrency, OneAmountSetOnTwoThreadsLeavesTheTableOfTheAmountShown) {
    constexpr int kTrials = 1000;
    constexpr int N = CCompressor::kTableSize;
    int wrong = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        CCompressor c(44100.0f);
        const float a = 0.1f + 0.0003f * static_cast<float>(trial);
        const float b = 0.9f - 0.0003f * static_cast<float>(trial);
        testing_support::StartLine line(2);
        std::thread one([&] {
            line.arrive();
            c.setAmount(a);
        });
        std::thread other([&] {
            line.arrive();
            c.setAmount(b);
        });
        one.join();
        other.join();
        CCompressor fresh(44100.0f);
        fresh.setAmount(c.amount());
        if (!std::equal(c.gainTable(), c.gainTable() + N, fresh.gainTable())) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << "of " << kTrials << " trials left a table unlike the amount shown";
}

}  // namespace
