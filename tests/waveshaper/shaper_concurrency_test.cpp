// The curve's point set across threads: sets replaced, edited and read at
// once always read back whole, and no edit is lost when two writers meet.
// Run under ThreadSanitizer by CI (the names say Concurrency).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "shaper.h"
#include "vitraneeffect.h"

using namespace waveshaper;

namespace {

// A set that shows whether it was read whole: n points at x = i / (n - 1),
// every y the same tag. Points of two sets, or a count of one set with the
// points of another, break the pattern.
PointSet tagged(int n, float tag) {
    PointSet set{};
    set.n = n;
    for (int i = 0; i < n; ++i) set.points[i] = {static_cast<float>(i) / static_cast<float>(n - 1), tag};
    return set;
}

// Whole: the pattern, except that point 1 may have been moved by an edit
// (between its neighbours).
::testing::AssertionResult whole(const PointSet& set) {
    if (set.n < 2 || set.n > kMaxPoints) return ::testing::AssertionFailure() << "count " << set.n;
    const PointSet expected = tagged(set.n, set.points[0].y);
    for (int i = 0; i < set.n; ++i) {
        if (i == 1 && set.n > 2) {
            if (!(set.points[1].x > set.points[0].x && set.points[1].x < set.points[2].x))
                return ::testing::AssertionFailure() << "moved point 1 at x " << set.points[1].x;
            continue;
        }
        if (set.points[i].x != expected.points[i].x || set.points[i].y != expected.points[i].y)
            return ::testing::AssertionFailure() << "point " << i << " of " << set.n << " is (" << set.points[i].x
                                                 << ", " << set.points[i].y << ")";
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(ShaperConcurrency, ReadersSeeWholeSetsWhileOthersReplaceAndEdit) {
    CShaper curve;
    {
        const PointSet first = tagged(5, 0.5f);
        curve.SetData(first.points, first.n);
    }
    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::atomic<bool> torn{false};
    std::vector<std::thread> threads;
    // Two threads replace the set (chunks restored), one drags point 1 (the
    // curve view), two read (chunks saved, tables sampled).
    for (int w = 0; w < 2; ++w)
        threads.emplace_back([&, w] {
            for (int k = 0; !stop.load(); ++k) {
                const PointSet s = tagged(3 + (k * 7 + w) % (kMaxPoints - 2), static_cast<float>(k % 997) / 997.0f);
                curve.Replace(s.points, s.n);
            }
        });
    threads.emplace_back([&] {
        for (int k = 0; !stop.load(); ++k) curve.MovePoint(1, static_cast<float>(k % 100) / 100.0f, 0.3f);
    });
    for (int r = 0; r < 2; ++r)
        threads.emplace_back([&, r] {
            std::vector<float> table(64);
            while (!stop.load()) {
                PointSet set;
                curve.Snapshot(set);
                if (!whole(set)) torn.store(true);
                Point points[kMaxPoints];
                PointSet copy{};
                copy.n = curve.GetData(points);
                for (int i = 0; i < copy.n; ++i) copy.points[i] = points[i];
                if (!whole(copy)) torn.store(true);
                if (r == 1) {
                    curve.GetFloatList(table.data(), 64);
                    for (float v : table)
                        if (!std::isfinite(v)) torn.store(true);
                }
                reads.fetch_add(1);
            }
        });
    while (reads.load() < 20000 && !torn.load()) std::this_thread::yield();
    stop.store(true);
    for (auto& t : threads) t.join();
    EXPECT_FALSE(torn.load()) << "a reader saw a set that no writer published";
    PointSet last;
    curve.Snapshot(last);
    EXPECT_TRUE(whole(last));
}

TEST(ShaperConcurrency, EditsRacingEachOtherAreAllApplied) {
    // Each edit adds one to a counter held in the set; edits that meet are
    // applied again to the newer set, so the count comes out exact.
    PointSet start{};
    start.n = 2;
    start.points[1] = {1.0f, 0.0f};
    PointStore store(start);
    constexpr int kPerThread = 20000;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            for (int k = 0; k < kPerThread; ++k)
                store.Update([](PointSet& set) {
                    set.points[0].y += 1.0f;
                    set.points[1].y = set.points[0].y;
                    return true;
                });
        });
    std::thread reader([&] {
        while (!go.load()) std::this_thread::yield();
        float seen = 0.0f;
        for (int k = 0; k < 20000; ++k) {
            PointSet set;
            store.Load(set);
            EXPECT_EQ(set.points[0].y, set.points[1].y);
            EXPECT_GE(set.points[0].y, seen);  // never goes back
            seen = set.points[0].y;
        }
    });
    go.store(true);
    for (auto& t : threads) t.join();
    reader.join();
    PointSet end;
    store.Load(end);
    EXPECT_EQ(end.points[0].y, 3.0f * kPerThread);
    // An edit that changes nothing publishes nothing.
    EXPECT_FALSE(store.Update([](PointSet& set) {
        set.points[0].y = -1.0f;  // a change it then reports as none
        return false;
    }));
    store.Load(end);
    EXPECT_EQ(end.points[0].y, 3.0f * kPerThread);
}

TEST(ShaperConcurrency, ReplacedSetsReachTheViewOnItsOwnThread) {
    // Replace, on another thread, never calls the view; Refresh on the
    // view's thread does, once per batch of replacements.
    struct View : ShaperViewLink {
        std::thread::id caller;
        int redraws = 0;
        void InternRedraw() override {
            caller = std::this_thread::get_id();
            ++redraws;
        }
    } view;
    CShaper curve;
    curve.SetPointerToView(&view);
    EXPECT_FALSE(curve.Refresh());
    const Point three[3] = {{0, 1}, {0.5f, 0.2f}, {1, 0}};
    std::thread host([&] {
        for (int i = 0; i < 100; ++i) curve.Replace(three, 3);
    });
    host.join();
    EXPECT_EQ(view.redraws, 0);
    EXPECT_EQ(curve.GetNPoints(), 3);
    EXPECT_TRUE(curve.Refresh());
    EXPECT_EQ(view.redraws, 1);
    EXPECT_EQ(view.caller, std::this_thread::get_id());
    EXPECT_FALSE(curve.Refresh());
    // The view's own edits do not call it back.
    curve.MovePoint(1, 0.4f, 0.4f);
    EXPECT_GE(curve.InsertPoint(0.7f, 0.3f), 0);
    EXPECT_FALSE(curve.Refresh());
    EXPECT_EQ(view.redraws, 1);
    // A view linked later starts from the set as it is.
    curve.Replace(three, 3);
    View second;
    curve.SetPointerToView(&second);
    EXPECT_FALSE(curve.Refresh());
    EXPECT_EQ(second.redraws, 0);
    curve.SetPointerToView(nullptr);
}

// A chunk restored on one thread while another sets parameter 0 nonstop:
// the tables published at the end are those of the chunk's curve, every
// time (the two rebuilds meet at the spare tables; the chunk's curve is not
// lost to a rebuild of the curve before it).
TEST(ShaperConcurrency, AChunkRacingParameterZeroReachesTheTables) {
    const std::vector<Point> bent = {{0, 1}, {0.1f, 0.1f}, {0.6f, 0.3f}, {1, 0}};
    std::vector<unsigned char> chunk = {'V', 'i', 't', 'r', 'a', 'n', 'e', ' ', 'v', '1', '.', '0', 0};
    auto put = [&chunk](const void* p) {
        const unsigned char* q = static_cast<const unsigned char*>(p);
        chunk.insert(chunk.end(), q, q + 4);
    };
    const int32_t n = static_cast<int32_t>(bent.size());
    put(&n);
    for (const Point& p : bent) {
        put(&p.x);
        put(&p.y);
    }
    for (float v : {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f}) put(&v);
    CShaper reference;
    reference.SetData(bent.data(), n);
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
