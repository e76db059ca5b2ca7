// One point set shared by several threads without a lock: the curve view
// edits it on the window thread while host threads restore it from a chunk,
// save it into one, and sample it into the transfer table.
//
// Readers always get a whole set as one writer left it, never points of two
// sets or of a half-done edit; writers never wait for one another (each
// writes a slot of its own and publishes it in one atomic step); an edit is
// a read-modify-write that is applied again to the newer set when another
// writer published first. Readers retry only while a writer overwrites the
// very slot they are copying, which takes two publications during one copy
// of some 400 bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

namespace waveshaper {

struct Point {
    float x;
    float y;
};

constexpr int kMaxPoints = 50;

// A whole point set: `n` points in use (2 to kMaxPoints), the rest unused.
struct PointSet {
    int n;
    Point points[kMaxPoints];
};

class PointStore {
public:
    explicit PointStore(const PointSet& initial) {
        Slot& s = slots_[0];
        write(s, initial);
        current_.store(0);
    }
    PointStore(const PointStore&) = delete;
    PointStore& operator=(const PointStore&) = delete;

    // Any thread: a copy of the current set.
    void Load(PointSet& out) const { load(out); }

    // Any thread: replaces the set.
    void Store(const PointSet& in) {
        uint32_t cur = current_.load();
        publish(in, cur, false);
    }

    // Any thread: one edit as a whole. `edit(PointSet&)` changes a copy of
    // the current set and returns whether it changed anything; the result
    // replaces the set in one step. When another writer published in
    // between, the edit runs again on the newer set, so no write is lost.
    // Returns whether the set changed.
    template <typename Edit>
    bool Update(Edit&& edit) {
        PointSet set;
        uint32_t cur = load(set);
        for (;;) {
            if (!edit(set)) return false;
            if (publish(set, cur, true)) return true;
            cur = load(set);
        }
    }

    // Any thread: the number of points of the current set.
    int Count() const {
        for (;;) {
            const uint32_t cur = current_.load(std::memory_order_acquire);
            const Slot& s = slots_[cur & kSlotMask];
            const uint32_t q1 = s.seq.load(std::memory_order_acquire);
            const int n = s.n.load(std::memory_order_acquire);
            if (!(q1 & 1u) && s.seq.load(std::memory_order_relaxed) == q1 &&
                current_.load(std::memory_order_relaxed) == cur)
                return n;
        }
    }

private:
    static constexpr unsigned kSlots = 4;
    static constexpr uint32_t kSlotMask = kSlots - 1;

    // A slot's sequence is odd while one writer owns it. The points are kept
    // as 64-bit words (x bits low, y bits high) so that every access is
    // atomic.
    struct Slot {
        std::atomic<uint32_t> seq{0};
        std::atomic<int> n{0};
        std::atomic<uint64_t> words[kMaxPoints] = {};
    };

    static uint64_t pack(const Point& p) {
        uint32_t x, y;
        std::memcpy(&x, &p.x, 4);
        std::memcpy(&y, &p.y, 4);
        return uint64_t{x} | (uint64_t{y} << 32);
    }
    static Point unpack(uint64_t w) {
        const uint32_t x = static_cast<uint32_t>(w), y = static_cast<uint32_t>(w >> 32);
        Point p;
        std::memcpy(&p.x, &x, 4);
        std::memcpy(&p.y, &y, 4);
        return p;
    }

    // Release stores after the slot was claimed: a reader that reads any of
    // them also sees the claim (the odd sequence) when it checks afterwards.
    static void write(Slot& s, const PointSet& in) {
        const int n = in.n < 0 ? 0 : (in.n > kMaxPoints ? kMaxPoints : in.n);
        s.n.store(n, std::memory_order_release);
        for (int i = 0; i < n; ++i) s.words[i].store(pack(in.points[i]), std::memory_order_release);
    }

    // Copies the current set; returns the `current_` word it belongs to.
    uint32_t load(PointSet& out) const {
        for (;;) {
            const uint32_t cur = current_.load(std::memory_order_acquire);
            const Slot& s = slots_[cur & kSlotMask];
            const uint32_t q1 = s.seq.load(std::memory_order_acquire);
            if (q1 & 1u) continue;  // being published right now
            const int n = s.n.load(std::memory_order_acquire);
            out.n = n;
            for (int i = 0; i < n; ++i) out.points[i] = unpack(s.words[i].load(std::memory_order_acquire));
            // Unchanged sequence: nobody wrote the slot meanwhile. Unchanged
            // current word: the slot still holds the set published as
            // `cur`, not a later write whose publication failed.
            if (s.seq.load(std::memory_order_relaxed) == q1 &&
                current_.load(std::memory_order_relaxed) == cur)
                return cur;
        }
    }

    // Writes `in` into a free slot and makes it current. With `expectCurrent`
    // it succeeds only while the current word is still `cur` (which is
    // updated on failure); otherwise it replaces whatever is current.
    bool publish(const PointSet& in, uint32_t& cur, bool expectCurrent) {
        for (;;) {
            for (uint32_t i = 0; i < kSlots; ++i) {
                Slot& s = slots_[i];
                uint32_t q = s.seq.load(std::memory_order_relaxed);
                if (q & 1u) continue;
                if (!s.seq.compare_exchange_strong(q, q + 1u)) continue;
                // The current slot is never written: readers may be copying it.
                // Only its owner publishes a slot, so once claimed and not
                // current, it stays not current until we publish it.
                if ((current_.load() & kSlotMask) == i) {
                    s.seq.store(q, std::memory_order_relaxed);
                    continue;
                }
                write(s, in);
                bool done;
                if (expectCurrent) {
                    done = current_.compare_exchange_strong(cur, next(cur, i));
                } else {
                    uint32_t c = current_.load();
                    while (!current_.compare_exchange_weak(c, next(c, i))) {
                    }
                    done = true;
                }
                s.seq.store(q + 2u, std::memory_order_release);
                return done;
            }
        }
    }

    // The current word after `c`: a version count above the slot index, so
    // that a slot made current again never looks like the old publication.
    static uint32_t next(uint32_t c, uint32_t slot) { return ((c & ~kSlotMask) + kSlots) | slot; }

    Slot slots_[kSlots];
    std::atomic<uint32_t> current_{0};
};

}  // namespace waveshaper
