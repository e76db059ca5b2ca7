// One filter stage of the waveshaper (the pre-filter or the post-filter): a
// Butterworth section for each channel, one cutoff for both that glides to
// a new target over kGlideSamples samples, and one filter type.
//
// Threads: GlideTo and NoteType run on the threads that set parameters, any
// number of them at once, and only store values (atomics) for the audio
// thread, which takes them up at the start of a block (PickUpType, Begin)
// and hands the glide's progress back at its end (End). SetRate and Suspend
// rewrite coefficients and state and must not run while a block is under
// way.
#pragma once

#include <atomic>
#include <cmath>
#include <cstdint>

#include "butterfilter.h"
#include "dsp/relaxed.h"

namespace waveshaper {

class FilterStage {
public:
    static constexpr int kChannels = 2;
    // Cutoff glides last 3000 samples and stop within 0.01 of the target.
    static constexpr float kGlideSamples = 3000.0f;
    static constexpr float kGlideTolerance = 0.01f;

    // Both channels' coefficient tables exist.
    bool Valid() const {
        for (const CButterFilter& f : filter_)
            if (!f.Valid()) return false;
        return true;
    }
    void SetRate(double rate) {
        for (CButterFilter& f : filter_) f.SetRate(rate);
    }
    // Clears both channels' state.
    void Suspend() {
        for (CButterFilter& f : filter_) f.Suspend();
    }

    // Parameter threads: a new target position; the cutoff moves toward it
    // by a 3000th of the distance from where it is now, per sample.
    void GlideTo(float position) {
        target_ = position;
        step_ = (position - now_) / kGlideSamples;
    }
    // Parameter threads, after the switch's value `v` is stored (0 asks for
    // low-pass, anything else for high-pass): each real change of the type
    // is counted, so that a change made and undone between two blocks still
    // clears the state as each change does. One exchange per call, so that
    // of two calls at once neither change is lost.
    void NoteType(float v) {
        const uint32_t t = v != 0.0f ? 1u : 0u;
        if (type_.exchange(t, std::memory_order_relaxed) != t)
            changes_.fetch_add(1, std::memory_order_release);
    }

    // Audio thread, start of a block: both channels take the type of the
    // switch's stored value `v`, their state cleared when setters changed
    // the type since the last block (or the filters' type is not the
    // value's), so that setters on several threads at once cannot leave the
    // filters of a type other than the value's.
    void PickUpType(float v) {
        const uint32_t now = changes_.load(std::memory_order_acquire);
        const int type = v != 0.0f ? 1 : 0;
        if (now == changesSeen_ && type == filter_[0].GetType()) return;
        changesSeen_ = now;
        for (CButterFilter& f : filter_) f.Suspend();
        for (CButterFilter& f : filter_) f.SetType(type);
    }
    // The cutoff is further than the tolerance from its target.
    bool Gliding() const { return std::fabs(now_ - target_) > kGlideTolerance; }
    // Audio thread, end of a block.
    void Denormalise() {
        for (CButterFilter& f : filter_) f.Denormalise();
    }

    // What a block works on: both sections in locals, so that the stores to
    // the output buffers cannot force them back to memory on every sample,
    // and the glide. During a glide the position moves one step per sample
    // until it lies within the tolerance of the target, and both sections
    // load the row of the new position from their own filter's table; the
    // filters take the final position once, in End, which leaves them
    // exactly as a SetCutoff on every sample would.
    struct Block {
        Biquad section[kChannels];
        float now;
        float target, step;
        const CButterFilter::Row* table[kChannels];
        bool moved = false;

        void Glide() {
            if (std::fabs(now - target) > kGlideTolerance) {
                now += step;
                const int row = CButterFilter::RowFor(now);
                for (int c = 0; c < kChannels; ++c)
                    if (table[c]) section[c].LoadRow(table[c][row]);
                moved = true;
            }
        }
    };
    Block Begin() {
        Block b;
        b.now = now_;
        b.target = target_;
        b.step = step_;
        for (int c = 0; c < kChannels; ++c) {
            b.section[c] = filter_[c].Section();
            b.table[c] = filter_[c].CurrentTable();
        }
        return b;
    }
    void End(const Block& b) {
        for (int c = 0; c < kChannels; ++c) filter_[c].Section() = b.section[c];
        if (!b.moved) return;
        now_ = b.now;
        for (CButterFilter& f : filter_) f.SetCutoff(b.now);
    }

    // Where the cutoff is at this moment (written by the audio thread).
    float Now() const { return now_; }
    const CButterFilter& Filter(int channel) const { return filter_[channel]; }

private:
    CButterFilter filter_[kChannels];
    dsp::Relaxed<float> now_{0.5f}, target_{0.5f}, step_{0.0f};
    std::atomic<uint32_t> type_{0};     // of the value a setter applied last
    std::atomic<uint32_t> changes_{0};  // real changes so far
    uint32_t changesSeen_ = 0;          // the audio thread's
};

}  // namespace waveshaper
