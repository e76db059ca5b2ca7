// A pair of swept, cross-fed delay lines: the chorus's only DSP primitive.
//
// Each line's delay is a whole number of samples that moves by one sample
// every `period` samples between its minimum and minimum + depth (a
// triangle). The fractional read position comes from the step counter, so a
// sample costs two table reads and one multiply-add per line and nothing
// trigonometric. Line 2's output is fed back into line 1 and line 1's into
// line 2; there is no direct self-feedback.
//
// Setters take 0..1 values. Nothing here is thread-safe: the owner must not
// call a setter, clearDelay or reallocDelay while another thread steps the
// pair.
#pragma once

#include <cstdint>
#include <memory>

// One line of the pair: its buffer and write position, and the sweep of its
// delay. The two lines differ only in how a restart begins: `startDirection`
// +1 restarts at the minimum delay going up; -1 holds the minimum delay for
// one period with the offset already at the depth, then sweeps downward.
class SweptLine {
public:
    explicit SweptLine(int32_t startDirection)
        : startDirection_(startDirection), direction_(startDirection) {}

    // Frees the buffer, then allocates one of `length` samples (not
    // cleared; null when the allocation fails) and moves the write position
    // to 0. The sweep settings are kept.
    void allocate(int32_t length);
    // Silences the buffer; the sweep and the write position are untouched.
    void clear();
    bool hasBuffer() const { return buffer_ != nullptr; }

    // Each setter restarts the sweep.
    void setMinDelay(int32_t samples) {
        minDelay_ = samples;
        restart();
    }
    void setDepth(int32_t samples) {
        depth_ = samples;
        restart();
    }
    void setPeriod(int32_t samples) {
        period_ = samples;
        invPeriod_ = 1.0f / static_cast<float>(period_);
        restart();
    }
    void setFeedback(float g) { feedback_ = g; }
    void restart() {
        direction_ = startDirection_;
        offset_ = startDirection_ > 0 ? 0 : depth_;
        delay_ = minDelay_;
        counter_ = period_;
    }

    // The interpolated output for this sample, read before it is written.
    inline float read() const;
    // Writes this sample and moves the write position on.
    inline void write(float x);
    // Counts this sample toward the next one-sample move of the delay.
    inline void sweep();

    int32_t delay() const { return delay_; }
    int32_t offset() const { return offset_; }
    int32_t minDelay() const { return minDelay_; }
    int32_t depth() const { return depth_; }
    int32_t direction() const { return direction_; }
    int32_t period() const { return period_; }
    int32_t counter() const { return counter_; }
    int32_t writePos() const { return writePos_; }
    float feedback() const { return feedback_; }

private:
    std::unique_ptr<float[]> buffer_;
    int32_t length_ = 0;       // samples in the buffer
    int32_t writePos_ = 0;
    int32_t startDirection_;
    int32_t delay_ = 0;        // = minDelay_ + offset_ after every move
    int32_t offset_ = 0;       // 0..depth_ (up to 1 beyond with depth 0)
    int32_t minDelay_ = 0;
    int32_t depth_ = 0;
    int32_t direction_;        // +1 while the delay grows, -1 while it shrinks
    int32_t period_ = 1;
    float invPeriod_ = 1.0f;
    int32_t counter_ = 1;      // samples left until the next move, 1..period_
    float feedback_ = 0.0f;    // gain of the other line's output into this one
};

class VDelay {
public:
    explicit VDelay(float sampleRate);
    virtual ~VDelay() = default;
    VDelay(const VDelay&) = delete;
    VDelay& operator=(const VDelay&) = delete;

    // Recomputes the limits for `sampleRate` and allocates new buffers of
    // MAX_TOTAL_DELAY samples (cleared when both allocations succeed). Both
    // write positions go to 0; the sweep and feedback settings are kept as
    // they were, so after a move to a lower rate the owner must apply its
    // settings again before stepping the pair.
    void reallocDelay(float sampleRate);
    // Silences both buffers; the sweep and write positions are untouched.
    void clearDelay();
    // Both buffers exist (false after a failed allocation).
    bool buffersOk() const { return line1_.hasBuffer() && line2_.hasBuffer(); }

    // Line 1 restarts at its minimum delay going up; every setter restarts it.
    void setMinDelay1(float v) { line1_.setMinDelay(minDelayFor(v)); }  // 0..1 of MAX_MIN_DELAY
    void setDepth1(float v) { line1_.setDepth(depthFor(v)); }           // 0..1 of MAX_DEPTH
    void setSpeed1(float v) { line1_.setPeriod(periodFor(v)); }  // MAX_SPEED / (v + 0.0001)
    void setFeedback1(float g) { line1_.setFeedback(g); }        // line 2's output into line 1
    // Line 2 restarts the other way: it holds its minimum delay for one
    // period with the offset already at the depth, then sweeps downward.
    void setMinDelay2(float v) { line2_.setMinDelay(minDelayFor(v)); }
    void setDepth2(float v) { line2_.setDepth(depthFor(v)); }
    void setSpeed2(float v) { line2_.setPeriod(periodFor(v)); }
    void setFeedback2(float g) { line2_.setFeedback(g); }  // line 1's output into line 2
    void reset1() { line1_.restart(); }
    void reset2() { line2_.restart(); }

    // One sample: x1 into line 1, x2 into line 2; y1, y2 are the lines'
    // interpolated outputs, read before this sample is written.
    inline void step(float x1, float x2, float& y1, float& y2);

    // Limits for the rate of the last reallocation, in samples.
    float maxMinDelay() const { return MAX_MIN_DELAY; }
    float maxDepth() const { return MAX_DEPTH; }
    float maxSpeed() const { return MAX_SPEED; }
    int32_t maxTotalDelay() const { return MAX_TOTAL_DELAY; }

    // Sweep state, read by tests.
    const SweptLine& line1() const { return line1_; }
    const SweptLine& line2() const { return line2_; }
    int32_t delay1() const { return line1_.delay(); }
    int32_t offset1() const { return line1_.offset(); }
    int32_t minDelay1() const { return line1_.minDelay(); }
    int32_t depth1() const { return line1_.depth(); }
    int32_t direction1() const { return line1_.direction(); }
    int32_t period1() const { return line1_.period(); }
    int32_t counter1() const { return line1_.counter(); }
    int32_t writePos1() const { return line1_.writePos(); }
    int32_t delay2() const { return line2_.delay(); }
    int32_t offset2() const { return line2_.offset(); }
    int32_t minDelay2() const { return line2_.minDelay(); }
    int32_t depth2() const { return line2_.depth(); }
    int32_t direction2() const { return line2_.direction(); }
    int32_t period2() const { return line2_.period(); }
    int32_t counter2() const { return line2_.counter(); }
    int32_t writePos2() const { return line2_.writePos(); }
    float feedback1() const { return line1_.feedback(); }
    float feedback2() const { return line2_.feedback(); }

private:
    // Samples of minimum delay and of depth for a 0..1 value (products in
    // single precision, truncated).
    int32_t minDelayFor(float v) const { return static_cast<int32_t>(v * MAX_MIN_DELAY); }
    int32_t depthFor(float v) const { return static_cast<int32_t>(v * MAX_DEPTH); }
    // Samples between two one-sample moves for a speed value; the sum and
    // quotient in double.
    int32_t periodFor(float v) const;

    // 50 ms, 50 ms, 10 ms of samples; MAX_TOTAL_DELAY (their sum, truncated)
    // is also the length of both buffers.
    float MAX_MIN_DELAY = 0.0f;
    float MAX_DEPTH = 0.0f;
    float MAX_SPEED = 0.0f;
    int32_t MAX_TOTAL_DELAY = 0;

    SweptLine line1_{1};
    SweptLine line2_{-1};
    // Added to line 1 and subtracted from line 2, sign flipped every sample:
    // a tiny alternating signal that keeps the feedback paths out of the
    // denormal range.
    float antiDenormal = 1e-24f;
};

inline float SweptLine::read() const {
    const int32_t M = length_;
    // Read index, brought into range both ways: line 2 with depth 0 and
    // minimum 0 reaches a delay of -1.
    int32_t r = writePos_ - delay_;
    if (r < 0)
        r += M;
    else if (r >= M)
        r -= M;
    // Neighbour toward the next whole-sample delay (delay + direction).
    int32_t m = r - direction_;
    if (m < 0)
        m += M;
    else if (m >= M)
        m = 0;
    // The fraction runs from 1 just after a move down toward 0 at the next.
    const float f = invPeriod_ * static_cast<float>(counter_);
    const float a = buffer_[m];
    return a + f * (buffer_[r] - a);
}

inline void SweptLine::write(float x) {
    buffer_[writePos_] = x;
    if (++writePos_ == length_) writePos_ = 0;
}

inline void SweptLine::sweep() {
    if (--counter_ == 0) {
        counter_ = period_;
        offset_ += direction_;
        delay_ = minDelay_ + offset_;
        if (offset_ >= depth_ || offset_ <= 0) direction_ = -direction_;
    }
}

inline void VDelay::step(float x1, float x2, float& y1, float& y2) {
    const float out1 = line1_.read();
    const float out2 = line2_.read();
    line1_.write(x1 + line1_.feedback() * out2 + antiDenormal);
    line2_.write(x2 + line2_.feedback() * out1 - antiDenormal);
    antiDenormal = -antiDenormal;
    line1_.sweep();
    line2_.sweep();
    y1 = out1;
    y2 = out2;
}
