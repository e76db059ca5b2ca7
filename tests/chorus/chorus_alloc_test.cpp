// Allocation failures of the chorus: every failed allocation of construction
// marks the instance as broken, and a failed reallocation at a new sample
// rate leaves a working (dry only) effect instead of a crash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "achorus.h"
#include "failing_allocations.h"

using testing_support::FailingAllocations;

// The non-throwing array allocations are the ones that can be made to fail.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (FailingAllocations::fails()) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

TEST(ChorusAllocation, EveryFailedAllocationRefusesTheInstance) {
    int total = 0;
    {
        FailingAllocations arm(-1);
        AChorus chorus(nullptr);
        total = FailingAllocations::count();
        EXPECT_FALSE(chorus.constructionFailed());
    }
    // Programs and two buffers for each of three pairs.
    ASSERT_EQ(total, 7);
    for (int k = 0; k < total; ++k) {
        SCOPED_TRACE(k);
        FailingAllocations arm(k);
        auto chorus = std::make_unique<AChorus>(nullptr);
        EXPECT_TRUE(chorus->constructionFailed());
    }
}

TEST(ChorusAllocation, FailedReallocationGivesTheDrySignalOnly) {
    AChorus chorus(nullptr);
    ASSERT_FALSE(chorus.constructionFailed());
    chorus.setParameter(AChorus::kDryMix, 0.25f);
    chorus.setParameter(AChorus::kWetMix, 1.0f);

    const int frames = 3000;
    std::vector<float> inL(frames), inR(frames), outL(frames), outR(frames);
    for (int i = 0; i < frames; ++i) {
        inL[i] = std::sin(0.01f * static_cast<float>(i));
        inR[i] = std::cos(0.013f * static_cast<float>(i));
    }
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};

    {
        FailingAllocations arm(3);  // one buffer of the second pair
        chorus.setSampleRate(48000.0f);
    }
    chorus.processReplacing(in, out, frames);
    for (int i = 0; i < frames; ++i) {
        ASSERT_EQ(outL[i], inL[i] * 0.25f) << i;
        ASSERT_EQ(outR[i], inR[i] * 0.25f) << i;
    }

    // The next successful reallocation brings the delay lines back.
    chorus.setSampleRate(44100.0f);
    chorus.processReplacing(in, out, frames);
    double wet = 0;
    for (int i = 0; i < frames; ++i) wet += std::fabs(outL[i] - inL[i] * 0.25f);
    EXPECT_GT(wet, 1.0);
}

}  // namespace
