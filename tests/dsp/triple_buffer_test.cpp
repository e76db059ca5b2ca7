// The triple buffer between table builders and the audio thread: what one
// thread sees, a request that arrives during a build, failed builds, and
// many writers with a reader that is a writer too. The threaded cases run
// under ThreadSanitizer in CI (their names carry "Thread").
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "dsp/triple_buffer.h"

namespace {

// A set stamped with the input it was built from in every entry, so that a
// set read while half rewritten shows as entries that disagree.
struct Stamped {
    static constexpr int kEntries = 256;
    long stamp[kEntries];
    long value() const { return stamp[0]; }
    bool whole() const {
        for (long s : stamp)
            if (s != stamp[0]) return false;
        return true;
    }
};

using Buffer = dsp::TripleBuffer<Stamped>;
using Update = Buffer::Update;

// Fills every entry with `v`, one entry at a time.
bool stampWith(Stamped& set, long v) {
    for (long& s : set.stamp) s = v;
    return true;
}

TEST(TripleBuffer, StartsOnZeroedSets) {
    Buffer b;
    EXPECT_TRUE(b.acquire().whole());
    EXPECT_EQ(b.acquire().value(), 0);
    EXPECT_EQ(b.newest().value(), 0);
}

TEST(TripleBuffer, TheReaderTakesTheNewestPublishedSet) {
    Buffer b;
    EXPECT_EQ(b.update([](Stamped& s) { return stampWith(s, 1); }), Update::kPublished);
    EXPECT_EQ(b.newest().value(), 1);
    EXPECT_EQ(b.acquire().value(), 1);
    // Several builds between two reads: the reader gets the last one, and
    // keeps it until another is published.
    for (long v = 2; v <= 6; ++v)
        EXPECT_EQ(b.update([v](Stamped& s) { return stampWith(s, v); }), Update::kPublished);
    EXPECT_EQ(b.acquire().value(), 6);
    EXPECT_EQ(b.acquire().value(), 6);
    EXPECT_EQ(b.newest().value(), 6);
}

TEST(TripleBuffer, BuildsNeverWriteTheSetTheReaderHolds) {
    Buffer b;
    b.update([](Stamped& s) { return stampWith(s, 1); });
    const Stamped* held = &b.acquire();
    long heldValue = 1;
    // Whatever the number of builds, the held set stays as it was.
    for (long v = 2; v < 20; ++v) {
        b.update([v, held](Stamped& s) {
            EXPECT_NE(&s, held);
            return stampWith(s, v);
        });
        EXPECT_EQ(held->value(), heldValue);
        if (v % 5 == 0) {
            held = &b.acquire();
            heldValue = v;
            EXPECT_EQ(held->value(), v);
        }
    }
}

TEST(TripleBuffer, AFailedBuildPublishesNothing) {
    Buffer b;
    b.update([](Stamped& s) { return stampWith(s, 1); });
    EXPECT_EQ(b.acquire().value(), 1);
    // The build fills its set and then reports failure.
    EXPECT_EQ(b.update([](Stamped& s) {
                  stampWith(s, 99);
                  return false;
              }),
              Update::kFailed);
    EXPECT_EQ(b.acquire().value(), 1);
    EXPECT_EQ(b.newest().value(), 1);
    // A failed build after an unread success leaves the success to read.
    b.update([](Stamped& s) { return stampWith(s, 2); });
    b.update([](Stamped& s) {
        stampWith(s, 98);
        return false;
    });
    EXPECT_EQ(b.acquire().value(), 2);
}

// A request that arrives while a build runs (here from inside the build, so
// that the order is certain) returns at once and makes the builder build
// again from the inputs as they are then, and publish that.
TEST(TripleBuffer, ARequestDuringABuildIsBuiltBeforeTheBuilderLeaves) {
    Buffer b;
    std::atomic<long> input{1};
    std::vector<long> built;
    const auto build = [&](Stamped& s) {
        const long v = input.load();
        built.push_back(v);
        return stampWith(s, v);
    };
    Update inner = Update::kPublished;
    const Update outer = b.update([&](Stamped& s) {
        const bool whole = build(s);
        if (built.size() == 1) {
            input = 2;
            inner = b.update(build);
        }
        return whole;
    });
    EXPECT_EQ(inner, Update::kHandedOver);
    EXPECT_EQ(outer, Update::kPublished);
    EXPECT_EQ(built, (std::vector<long>{1, 2}));
    EXPECT_EQ(b.acquire().value(), 2);
}

// A writer that arrives while another thread's build is held up does not
// wait for it; the held-up builder then builds the newer input.
TEST(TripleBufferThreads, AWriterNeverWaitsForABuildUnderWay) {
    Buffer b;
    std::atomic<long> input{1};
    std::atomic<bool> inside{false}, release{false};
    std::atomic<int> builds{0};
    std::thread slow([&] {
        b.update([&](Stamped& s) {
            const long v = input.load();
            if (builds.fetch_add(1) == 0) {
                inside = true;
                while (!release.load()) std::this_thread::yield();
            }
            return stampWith(s, v);
        });
    });
    while (!inside.load()) std::this_thread::yield();
    input = 2;
    // Returns although the build above cannot finish until it does.
    EXPECT_EQ(b.update([](Stamped& s) { return stampWith(s, -1); }), Update::kHandedOver);
    release = true;
    slow.join();
    EXPECT_EQ(builds.load(), 2);
    EXPECT_EQ(b.acquire().value(), 2);
}

// Writers on several threads, each storing a newer input and asking for a
// rebuild, and a reader that takes a set per "block" and now and then asks
// for a rebuild itself, as an audio thread playing automation does. Every
// set read is whole, the inputs the reader sees never go back, and once
// every writer has returned the newest set holds the final input. Inputs
// divisible by 7 fail to build and are never seen.
TEST(TripleBufferThreads, ManyWritersAndAReaderThatWritesToo) {
    constexpr int kWriters = 4;
    constexpr long kUpdatesPerWriter = 3000;
    Buffer b;
    std::atomic<long> input{0};
    const auto build = [&input](Stamped& s) {
        const long v = input.load();
        if (v % 7 == 0 && v != 0) return false;
        return stampWith(s, v);
    };
    std::atomic<int> running{kWriters};
    std::atomic<long> torn{0}, backwards{0}, failedSeen{0}, reads{0};
    std::thread reader([&] {
        long last = 0;
        auto check = [&] {
            const Stamped& s = b.acquire();
            ++reads;
            if (!s.whole()) ++torn;
            if (s.value() < last) ++backwards;
            if (s.value() % 7 == 0 && s.value() != 0) ++failedSeen;
            last = s.value();
        };
        for (long k = 0; running.load() > 0; ++k) {
            check();
            if (k % 16 == 0) {
                input.fetch_add(1);
                b.update(build);
            }
        }
        check();
    });
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&] {
            for (long k = 0; k < kUpdatesPerWriter; ++k) {
                input.fetch_add(1);
                b.update(build);
            }
            running.fetch_sub(1);
        });
    }
    for (auto& t : writers) t.join();
    reader.join();
    EXPECT_EQ(torn.load(), 0) << "of " << reads.load() << " reads";
    EXPECT_EQ(backwards.load(), 0);
    EXPECT_EQ(failedSeen.load(), 0);
    // The final input, unless it is one that fails to build: then some
    // earlier one.
    const long final = input.load();
    EXPECT_GE(final, kWriters * kUpdatesPerWriter);
    if (final % 7 != 0) {
        EXPECT_EQ(b.newest().value(), final);
        EXPECT_EQ(b.acquire().value(), final);
    } else {
        EXPECT_LT(b.newest().value(), final);
    }
}

}  // namespace
