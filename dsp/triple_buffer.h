// A table set rebuilt on the threads that change its inputs and read by the
// audio thread, without either side ever waiting.
//
// TripleBuffer<T> holds three sets of T. At any moment one belongs to the
// reader (the audio thread), one is the newest finished set waiting in the
// middle, and one belongs to the builder. The reader takes the middle set at
// the start of a block when a newer one is there; the builder fills its own
// set and swaps it into the middle. Neither ever touches a set the other may
// be using.
//
// Any number of threads may ask for a rebuild at once, the audio thread
// among them (hosts play automation there, just before a block). They never
// wait for one another: the first becomes the builder; one that arrives while
// a build is under way only records that newer inputs exist and returns at
// once. The builder, before it gives up the role, builds again as long as
// such requests came in, each time from the inputs as they are then. So once
// every call that changed an input has returned, the newest published set was
// built from the final inputs. A build that reports failure is not published;
// the previous set stays in use.
//
// What a build reads is the caller's business: it should read each input
// once (one consistent snapshot), and an input must be stored before the
// update call that asks for its rebuild. The store and the update's atomic
// exchange then order the build after it.
#pragma once

#include <atomic>
#include <cstdint>

namespace dsp {

template <typename T>
class TripleBuffer {
public:
    // What one update call did.
    enum class Update {
        kPublished,  // this thread built the sets and published the last one
        kFailed,     // this thread built, but the last build failed: nothing new published
        kHandedOver  // a build was under way on another thread, which takes these inputs up
    };

    // All three sets value-initialised; the reader starts on one of them.
    TripleBuffer() = default;
    TripleBuffer(const TripleBuffer&) = delete;
    TripleBuffer& operator=(const TripleBuffer&) = delete;

    // Any thread. `build(T& set)` fills `set` from the current inputs and
    // returns whether it built a whole set. It runs on this thread, zero or
    // more times, never on two threads at once.
    template <typename Build>
    Update update(Build&& build) {
        // Announce newer inputs; become the builder unless one is at work.
        if (state_.fetch_or(kRequested | kBuilding, std::memory_order_acq_rel) & kBuilding)
            return Update::kHandedOver;
        for (;;) {
            // Take up every request made so far: the inputs read from here
            // on are at least as new as what those callers stored.
            state_.exchange(kBuilding, std::memory_order_acq_rel);
            const bool whole = build(sets_[back_]);
            if (whole) publish();
            // Give up the role unless new requests came in meanwhile.
            uint32_t expected = kBuilding;
            if (state_.compare_exchange_strong(expected, 0u, std::memory_order_acq_rel,
                                               std::memory_order_acquire))
                return whole ? Update::kPublished : Update::kFailed;
        }
    }

    // The reader's thread only (the audio thread, once per block): takes the
    // newest finished set if one came since the last call and returns the
    // set to read until the next call.
    const T& acquire() {
        if (middle_.load(std::memory_order_relaxed) & kFresh)
            front_ = middle_.exchange(front_, std::memory_order_acq_rel) & kIndex;
        return sets_[front_];
    }

    // The most recently published set (before any, the reader's first set).
    // For inspection while no update runs: a later update may rewrite it.
    const T& newest() const { return sets_[newest_.load(std::memory_order_acquire)]; }

private:
    static constexpr uint32_t kBuilding = 1;   // a thread holds the builder role
    static constexpr uint32_t kRequested = 2;  // inputs changed since its build began
    static constexpr uint32_t kFresh = 4;      // beside the set index in middle_
    static constexpr uint32_t kIndex = 3;

    // Builder only: the builder's set goes to the middle, marked fresh, and
    // the builder takes over what was there (never the reader's set).
    void publish() {
        newest_.store(back_, std::memory_order_release);
        back_ = middle_.exchange(back_ | kFresh, std::memory_order_acq_rel) & kIndex;
    }

    T sets_[3]{};
    std::atomic<uint32_t> state_{0};     // kBuilding | kRequested
    std::atomic<uint32_t> middle_{1};    // newest finished set | kFresh until taken
    std::atomic<uint32_t> newest_{0};    // index of the last published set
    uint32_t back_ = 2;                  // the builder's set; passed on with the role
    uint32_t front_ = 0;                 // the reader's set
};

}  // namespace dsp
