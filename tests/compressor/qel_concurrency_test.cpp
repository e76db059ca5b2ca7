// One thread keeps switching Amount and Output gain (each switch a table
// rebuild) while another processes a constant input. Once the level has
// settled, every block must show the gain of one complete curve throughout:
// never a table caught half built, never two tables within one block.
// Run under ThreadSanitizer as well (-DSUITE_TSAN=ON).
#include <atomic>
#include <cmath>
#include <set>
#include <thread>
#include <vector>

#include "plugin_fixture.h"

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

}  // namespace
