// Two host threads set Wet Mix and Neg.Delay at the same moment (a preset
// load on one, automation on the other). Whatever the interleaving, the next
// block must carry the wet level of the two newest values: the product of
// Wet Mix and the polarity 1 - 2 x Neg.Delay, never a level left over from
// an older value of either. Run under ThreadSanitizer as well.
#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "plugin_fixture.h"

namespace {

enum Param {
    kDelay1,
    kDepth1,
    kSpeed1,
    kFeedback1,
    kDelay2,
    kDepth2,
    kSpeed2,
    kFeedback2,
    kDryMix,
    kWetMix,
    kSerialMod,
    kNegDelay,
};

constexpr float kInput = 0.25f;
constexpr int kBlock = 64;

// Fixed delays without feedback in parallel and no dry signal: with a
// constant input every delay line reads the input exactly, so each output
// sample is the wet gain times three times the input.
void setConstantPath(host::Plugin& p) {
    for (int i : {kDepth1, kDepth2, kSpeed1, kSpeed2}) p.setParameter(i, 0.0f);
    p.setParameter(kFeedback1, 0.5f);
    p.setParameter(kFeedback2, 0.5f);
    p.setParameter(kDelay1, 0.1f);
    p.setParameter(kDelay2, 0.1f);
    p.setParameter(kDryMix, 0.0f);
    p.setParameter(kSerialMod, 0.0f);
}

float expectedLevel(float wet, float neg) {
    const float polarity = 1.0f - 2.0f * neg;
    return wet * polarity * ((kInput + kInput) + kInput);
}

// The one value a block holds, or NaN when its samples differ.
float blockValue(const testing_support::StereoBuffer& out) {
    const float v = out.left[0];
    for (size_t i = 0; i < out.left.size(); ++i)
        if (out.left[i] != v || out.right[i] != v) return NAN;
    return v;
}

TEST(ChorusConcurrency, WetLevelFollowsTheNewestOfTwoSimultaneousChanges) {
    auto p = testing_support::loadPlugin("Lumbra");
    ASSERT_TRUE(p);
    setConstantPath(*p);
    p->setParameter(kWetMix, 0.5f);
    p->setParameter(kNegDelay, 0.0f);
    const std::vector<float> in(kBlock, kInput);
    // Fill every delay line with the input.
    for (int b = 0; b < 200; ++b) testing_support::processBlock(*p, in, in);
    ASSERT_EQ(blockValue(testing_support::processBlock(*p, in, in)), expectedLevel(0.5f, 0.0f));

    // Every trial changes both values; the two setter threads start together.
    const float kWets[2] = {0.375f, 0.8125f};
    const float kNegs[2] = {0.125f, 0.6875f};
    constexpr int kTrials = 20000;
    std::atomic<int> round{0};
    std::atomic<int> done{0};
    std::atomic<bool> stop{false};
    auto setter = [&](int index, const float* values) {
        for (int seen = 0;;) {
            int r;
            while ((r = round.load(std::memory_order_acquire)) == seen)
                if (stop.load(std::memory_order_relaxed)) return;
            seen = r;
            p->setParameter(index, values[r % 2]);
            done.fetch_add(1, std::memory_order_acq_rel);
        }
    };
    std::thread wetThread(setter, kWetMix, kWets);
    std::thread negThread(setter, kNegDelay, kNegs);

    int stale = 0;
    int firstStale = -1;
    for (int r = 1; r <= kTrials; ++r) {
        done.store(0, std::memory_order_relaxed);
        round.store(r, std::memory_order_release);
        while (done.load(std::memory_order_acquire) < 2) {
        }
        const float v = blockValue(testing_support::processBlock(*p, in, in));
        if (v != expectedLevel(kWets[r % 2], kNegs[r % 2])) {
            ++stale;
            if (firstStale < 0) firstStale = r;
        }
    }
    stop = true;
    wetThread.join();
    negThread.join();
    EXPECT_EQ(stale, 0) << "of " << kTrials << " trials, first at trial " << firstStale;
}

}  // namespace
