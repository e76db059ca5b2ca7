// The curve between the editor's window thread and host threads: a chunk
// restored on a host thread reaches the curve view only through the view's
// own thread, and a chunk racing parameter 0 reaches the tables. Run under
// ThreadSanitizer by CI (the names say Concurrency).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "shaper.h"
#include "vitraneeffect.h"

using namespace waveshaper;

namespace {

// Sized at once and filled in place (GCC 12 reads inserts after a fixed
// start as overflows).
std::vector<unsigned char> chunkOf(const std::vector<Point>& points) {
    const int32_t n = static_cast<int32_t>(points.size());
    std::vector<unsigned char> chunk(45 + 8 * points.size());
    std::memcpy(chunk.data(), "Vitrane v1.0", 13);
    std::memcpy(chunk.data() + 13, &n, 4);
    if (n > 0) std::memcpy(chunk.data() + 17, points.data(), 8 * points.size());
    const float values[7] = {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f};
    std::memcpy(chunk.data() + 17 + 8 * points.size(), values, sizeof values);
    return chunk;
}

}  // namespace

// The effect's editable curve with a view linked, as the editor links it: a
// chunk restored on another thread never calls the view; the view's own
// thread takes it up, calling the view once, with the restored points.
TEST(ShaperConcurrency, ARestoredChunkReachesTheViewOnItsOwnThread) {
    struct View : ShaperViewLink {
        std::thread::id caller;
        int redraws = 0;
        void InternRedraw() override {
            caller = std::this_thread::get_id();
            ++redraws;
        }
    } view;
    VitraneEffect fx(nullptr);
    CShaper& curve = fx.curve();
    curve.SetPointerToView(&view);
    EXPECT_FALSE(curve.Refresh());
    const std::vector<Point> three = {{0, 1}, {0.5f, 0.2f}, {1, 0}};
    std::vector<unsigned char> chunk = chunkOf(three);
    std::thread host([&] {
        for (int i = 0; i < 20; ++i) EXPECT_EQ(1, fx.setChunk(chunk.data(), static_cast<int32_t>(chunk.size())));
    });
    host.join();
    EXPECT_EQ(0, view.redraws);
    EXPECT_TRUE(curve.Refresh());
    EXPECT_EQ(1, view.redraws);
    EXPECT_EQ(std::this_thread::get_id(), view.caller);
    ASSERT_EQ(3, curve.GetNPoints());
    EXPECT_EQ(0.2f, curve.GetPoint(1).y);
    EXPECT_FALSE(curve.Refresh());
    // The view's own edits do not call it back, and reach the chunk.
    curve.MovePoint(1, 0.4f, 0.4f);
    EXPECT_GE(curve.InsertPoint(0.7f, 0.3f), 0);
    EXPECT_FALSE(curve.Refresh());
    EXPECT_EQ(1, view.redraws);
    void* data = nullptr;
    ASSERT_EQ(45 + 8 * 4, fx.getChunk(&data));
    float y1;
    std::memcpy(&y1, static_cast<const unsigned char*>(data) + 17 + 8 + 4, 4);
    EXPECT_EQ(0.4f, y1);
    curve.SetPointerToView(nullptr);
}

// A chunk restored on one thread while another sets parameter 0 nonstop:
// the tables published at the end are those of the chunk's curve, every
// time (the two rebuilds meet at the spare tables; the chunk's curve is not
// lost to a rebuild of the curve before it).
TEST(ShaperConcurrency, AChunkRacingParameterZeroReachesTheTables) {
    const std::vector<Point> bent = {{0, 1}, {0.1f, 0.1f}, {0.6f, 0.3f}, {1, 0}};
    std::vector<unsigned char> chunk = chunkOf(bent);
    CShaper reference;
    reference.SetData(bent.data(), static_cast<int>(bent.size()));
    std::vector<float> expected(1024);
    reference.GetFloatList(expected.data(), 1024);

    for (int trial = 0; trial < 20; ++trial) {
        VitraneEffect fx(nullptr);
        std::atomic<bool> stop{false}, started{false};
        std::thread automation([&] {
            while (!stop.load()) {
                fx.setParameter(VitraneEffect::kShaper, 0.0f);
                started.store(true);
            }
        });
        while (!started.load()) std::this_thread::yield();
        ASSERT_EQ(1, fx.setChunk(chunk.data(), static_cast<int32_t>(chunk.size())));
        stop.store(true);
        automation.join();
        ASSERT_EQ(0, std::memcmp(fx.publishedTransfer(), expected.data(), sizeof(float) * 1024)) << "trial " << trial;
    }
}
