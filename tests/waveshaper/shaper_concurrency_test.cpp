// The curve's point set across threads: sets replaced, edited and read at
// once always read back whole, and no edit is lost when two writers meet.
// Run under ThreadSanitizer by CI (the names say Concurrency).
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "shaper.h"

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

::testing::AssertionResult whole(const PointSet& set) {
    if (set.n < 2 || set.n > kMaxPoints) return ::testing::AssertionFailure() << "count " << set.n;
    const PointSet expected = tagged(set.n, set.points[0].y);
    for (int i = 0; i < set.n; ++i)
        if (set.points[i].x != expected.points[i].x || set.points[i].y != expected.points[i].y)
            return ::testing::AssertionFailure() << "point " << i << " of " << set.n << " is (" << set.points[i].x
                                                 << ", " << set.points[i].y << ")";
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
    // Two threads replace the set (chunks restored), one edits it as a whole
    // (the curve view), two read (chunks saved, tables sampled).
    for (int w = 0; w < 2; ++w)
        threads.emplace_back([&, w] {
            for (int k = 0; !stop.load(); ++k) {
                const PointSet s = tagged(2 + (k * 7 + w) % (kMaxPoints - 1), static_cast<float>(k % 997) / 997.0f);
                curve.SetData(s.points, s.n);
            }
        });
    threads.emplace_back([&] {
        for (int k = 0; !stop.load(); ++k) {
            curve.Edit([k](PointSet& set) {
                // Re-spaced with one point more or fewer, every y a new tag.
                const int n = set.n < kMaxPoints && (k & 1) ? set.n + 1 : (set.n > 2 ? set.n - 1 : 3);
                set = tagged(n, 0.25f + static_cast<float>(k % 13) / 52.0f);
                return true;
            });
        }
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
                    // Sampling reads one set for the whole table: a flat
                    // curve gives one level everywhere after entry 0.
                    curve.GetFloatList(table.data(), 64);
                    for (int i = 2; i < 64; ++i)
                        if (std::fabs(table[i] - table[1]) > 1e-5f) torn.store(true);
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
    CShaper curve;
    const Point start[2] = {{0.0f, 0.0f}, {1.0f, 0.0f}};
    curve.SetData(start, 2);
    constexpr int kPerThread = 20000;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            while (!go.load()) std::this_thread::yield();
            for (int k = 0; k < kPerThread; ++k)
                curve.Edit([](PointSet& set) {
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
            curve.Snapshot(set);
            EXPECT_EQ(set.points[0].y, set.points[1].y);
            EXPECT_GE(set.points[0].y, seen);  // never goes back
            seen = set.points[0].y;
        }
    });
    go.store(true);
    for (auto& t : threads) t.join();
    reader.join();
    EXPECT_EQ(curve.GetPoint(0).y, 3.0f * kPerThread);
    // An edit that changes nothing publishes nothing.
    EXPECT_FALSE(curve.Edit([](PointSet&) { return false; }));
    EXPECT_EQ(curve.GetPoint(1).y, 3.0f * kPerThread);
}
