// One filter stage of the waveshaper (the pre-filter or the post-filter): a
// Butterworth section for each channel, one cutoff for both that glides to
// a new target over kGlideSamples samples, and one filter type.
//
// Threads: GlideTo and RequestType run on the threads that set parameters
// and only store values (relaxed atomics) for the audio thread, which takes
// them up at the start of a block (PickUpType, Begin) and hands the glide's
// progress back at its end (End). SetRate and Suspend rewrite coefficients
// and state and must not run while a block is under way.
#pragma once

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
    // Parameter threads: 0 asks for low-pass, anything else for high-pass.
    // The request is a word (changes << 1) | type, so that a change made and
    // undone between two blocks still clears the state as each change does.
    void RequestType(float v) {
        const uint32_t type = v != 0.0f ? 1u : 0u;
        const uint32_t old = typeWord_;
        if ((old & 1u) != type) typeWord_ = (((old >> 1) + 1u) << 1) | type;
    }

    // Audio thread, start of a block: a type request not seen yet clears
    // both channels and loads the requested type.
    void PickUpType() {
        const uint32_t word = typeWord_;
        if (word == typeSeen_) return;
        typeSeen_ = word;
        for (CButterFilter& f : filter_) f.Suspend();
        for (CButterFilter& f : filter_) f.SetType(static_cast<int>(word & 1u));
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
    dsp::Relaxed<uint32_t> typeWord_{0};  // requested by the parameter threads
    uint32_t typeSeen_ = 0;               // the audio thread's
};

}  // namespace waveshaper
