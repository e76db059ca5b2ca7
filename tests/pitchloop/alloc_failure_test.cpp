// An instance whose recording buffers cannot be allocated reports itself as
// not built, so the entry point destroys it instead of handing it out.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <new>

#include "pitch_loop.h"
#include "skelvo.h"

namespace {

// Counts non-throwing array allocations of one recording's size and fails
// the chosen one (1-based; 0 fails none).
std::atomic<int> failAt{0};
std::atomic<int> seen{0};
constexpr size_t kRecordingBytes = (pitchloop::kLoopLength + 1) * sizeof(float);

}  // namespace

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (size == kRecordingBytes && failAt.load() > 0 && ++seen == failAt.load()) return nullptr;
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}

TEST(SkelvoAllocation, FailedBufferRefusesTheInstance) {
    struct Row {
        int fail;
        bool refused;
    };
    const Row rows[] = {{0, false}, {1, true}, {2, true}};
    for (const Row& r : rows) {
        seen = 0;
        failAt = r.fail;
        Plug* plug = new (std::nothrow) Plug(nullptr);
        failAt = 0;
        ASSERT_NE(plug, nullptr);
        EXPECT_EQ(plug->constructionFailed(), r.refused) << "failing allocation " << r.fail;
        // A refused instance still destroys cleanly and is safe to talk to.
        plug->suspend();
        plug->setParameter(0, 0.5f);
        delete plug;
    }
}
