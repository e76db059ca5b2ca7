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

class VDelay {
public:
    explicit VDelay(float sampleRate);
    virtual ~VDelay();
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
    bool buffersOk() const { return buffer1 != nullptr && buffer2 != nullptr; }

    // Line 1 restarts at its minimum delay going up; every setter restarts it.
    void setMinDelay1(float v);  // 0..1 of MAX_MIN_DELAY
    void setDepth1(float v);     // 0..1 of MAX_DEPTH
    void setSpeed1(float v);     // period = MAX_SPEED / (v + 0.0001) samples
    void setFeedback1(float g);  // gain of line 2's output into line 1
    // Line 2 restarts the other way: it holds its minimum delay for one
    // period with the offset already at the depth, then sweeps downward.
    void setMinDelay2(float v);
    void setDepth2(float v);
    void setSpeed2(float v);
    void setFeedback2(float g);  // gain of line 1's output into line 2
    void reset1();
    void reset2();

    // One sample: x1 into line 1, x2 into line 2; y1, y2 are the lines'
    // interpolated outputs, read before this sample is written.
    inline void step(float x1, float x2, float& y1, float& y2);

    // Limits for the rate of the last reallocation, in samples.
    float maxMinDelay() const { return MAX_MIN_DELAY; }
    float maxDepth() const { return MAX_DEPTH; }
    float maxSpeed() const { return MAX_SPEED; }
    int32_t maxTotalDelay() const { return MAX_TOTAL_DELAY; }

    // Sweep state, read by tests.
    int32_t delay1() const { return delay_1; }
    int32_t offset1() const { return offset_1; }
    int32_t minDelay1() const { return minDelay_1; }
    int32_t depth1() const { return depth_1; }
    int32_t direction1() const { return direction_1; }
    int32_t period1() const { return period_1; }
    int32_t counter1() const { return counter_1; }
    int32_t writePos1() const { return writePos_1; }
    int32_t delay2() const { return delay_2; }
    int32_t offset2() const { return offset_2; }
    int32_t minDelay2() const { return minDelay_2; }
    int32_t depth2() const { return depth_2; }
    int32_t direction2() const { return direction_2; }
    int32_t period2() const { return period_2; }
    int32_t counter2() const { return counter_2; }
    int32_t writePos2() const { return writePos_2; }
    float feedback1() const { return feedback_1; }
    float feedback2() const { return feedback_2; }

private:
    // Samples between two one-sample steps for a speed value; the sum and
    // quotient in double.
    int32_t periodFor(float v) const;

    // 50 ms, 50 ms, 10 ms of samples; MAX_TOTAL_DELAY (their sum, truncated)
    // is also the length of both buffers.
    float MAX_MIN_DELAY = 0.0f;
    float MAX_DEPTH = 0.0f;
    float MAX_SPEED = 0.0f;
    int32_t MAX_TOTAL_DELAY = 0;

    float* buffer1 = nullptr;
    float* buffer2 = nullptr;

    int32_t writePos_1 = 0;
    int32_t delay_1 = 0;      // = minDelay_1 + offset_1 after every step
    int32_t offset_1 = 0;     // 0..depth_1 (0..1 with depth 0)
    int32_t minDelay_1 = 0;
    int32_t depth_1 = 0;
    int32_t direction_1 = 1;  // +1 while the delay grows, -1 while it shrinks
    int32_t period_1 = 1;
    float invPeriod_1 = 1.0f;
    int32_t counter_1 = 1;    // samples left until the next step, 1..period_1

    int32_t writePos_2 = 0;
    int32_t delay_2 = 0;
    int32_t offset_2 = 0;     // depth_2..0 (0..-1 with depth 0)
    int32_t minDelay_2 = 0;
    int32_t depth_2 = 0;
    int32_t direction_2 = -1;
    int32_t period_2 = 1;
    float invPeriod_2 = 1.0f;
    int32_t counter_2 = 1;

    float feedback_1 = 0.0f;
    float feedback_2 = 0.0f;
    // Added to line 1 and subtracted from line 2, sign flipped every sample:
    // a tiny alternating signal that keeps the feedback paths out of the
    // denormal range.
    float antiDenormal = 1e-24f;
};

inline void VDelay::step(float x1, float x2, float& y1, float& y2) {
    const int32_t M = MAX_TOTAL_DELAY;

    // Read index, brought into range both ways: line 2 with depth 0 and
    // minimum 0 reaches a delay of -1.
    int32_t r1 = writePos_1 - delay_1;
    if (r1 < 0)
        r1 += M;
    else if (r1 >= M)
        r1 -= M;
    int32_t r2 = writePos_2 - delay_2;
    if (r2 < 0)
        r2 += M;
    else if (r2 >= M)
        r2 -= M;

    // Neighbour toward the next whole-sample delay (delay + direction).
    int32_t m1 = r1 - direction_1;
    if (m1 < 0)
        m1 += M;
    else if (m1 >= M)
        m1 = 0;
    int32_t m2 = r2 - direction_2;
    if (m2 < 0)
        m2 += M;
    else if (m2 >= M)
        m2 = 0;

    // The fraction runs from 1 just after a step down toward 0 at the next.
    const float f1 = invPeriod_1 * static_cast<float>(counter_1);
    const float f2 = invPeriod_2 * static_cast<float>(counter_2);
    const float a1 = buffer1[m1];
    const float a2 = buffer2[m2];
    const float out1 = a1 + f1 * (buffer1[r1] - a1);
    const float out2 = a2 + f2 * (buffer2[r2] - a2);

    buffer1[writePos_1] = x1 + feedback_1 * out2 + antiDenormal;
    if (++writePos_1 == M) writePos_1 = 0;
    buffer2[writePos_2] = x2 + feedback_2 * out1 - antiDenormal;
    if (++writePos_2 == M) writePos_2 = 0;
    antiDenormal = -antiDenormal;

    if (--counter_1 == 0) {
        counter_1 = period_1;
        offset_1 += direction_1;
        delay_1 = minDelay_1 + offset_1;
        if (offset_1 >= depth_1 || offset_1 <= 0) direction_1 = -direction_1;
    }
    if (--counter_2 == 0) {
        counter_2 = period_2;
        offset_2 += direction_2;
        delay_2 = minDelay_2 + offset_2;
        if (offset_2 >= depth_2 || offset_2 <= 0) direction_2 = -direction_2;
    }

    y1 = out1;
    y2 = out2;
}
