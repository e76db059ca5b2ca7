// A two-pole Butterworth section, low-pass or high-pass, whose cutoff is a
// position in 0..1 rather than a frequency: position p selects row
// trunc(p * 4000) of 4000 cutoffs spaced logarithmically from 100 Hz up to
// (one step below) 0.4 times the sample rate. Both types' coefficient rows
// are computed in advance for the sample rate, so that moving the cutoff on
// every sample costs a copy of five floats.
//
// Threads: GetVal, SetCutoff and Denormalise belong to the audio thread.
// SetRate, SetType and Suspend rewrite coefficients and state and must not
// run while the audio thread uses the filter.
#pragma once

#include <memory>

namespace waveshaper {

// The five coefficients and the two state values of one section. The effect
// copies it into a local for the length of a block and back afterwards.
struct Biquad {
    float b0 = 0, b1 = 0, b2 = 0, a1 = 0, a2 = 0;
    float w1 = 0, w2 = 0;

    // One sample, direct form II.
    float GetVal(float x) {
        const float w = x - a1 * w1 - a2 * w2;
        const float y = b0 * w + b1 * w1 + b2 * w2;
        w2 = w1;
        w1 = w;
        return y;
    }
    template <typename Row>
    void LoadRow(const Row& row) {
        b0 = row.b0;
        b1 = row.b1;
        b2 = row.b2;
        a1 = row.a1;
        a2 = row.a2;
    }
};

class CButterFilter {
public:
    static constexpr int kRows = 4000;
    enum Type { kLowPass = 0, kHighPass = 1 };

    struct Row {
        float b0, b1, b2, a1, a2;
    };

    // Zero state, position 0.5, then the tables for 44100 Hz and the
    // low-pass row 2000 (about 1328 Hz there).
    CButterFilter();
    virtual ~CButterFilter() = default;
    CButterFilter(const CButterFilter&) = delete;
    CButterFilter& operator=(const CButterFilter&) = delete;

    // False when the coefficient tables could not be allocated; such a
    // filter outputs silence.
    bool Valid() const { return lowPass_ != nullptr && highPass_ != nullptr; }

    // Rebuilds both tables when `rate` (Hz) differs from the rate they were
    // built for by more than 1 Hz, and reloads the current row.
    void SetRate(double rate);
    // 0 low-pass, any other value high-pass. A real change clears the state
    // and loads the current position's row of the new type.
    void SetType(int type);
    // Loads row trunc(position * 4000), clamped to the table; keeps the state.
    void SetCutoff(float position);
    // Builds both tables for the stored rate.
    void Precompute();

    float GetVal(float x) { return q_.GetVal(x); }
    // Flushes state values below 1e-10 in magnitude to zero; called once per
    // block rather than per sample.
    void Denormalise() {
        if (q_.w1 < 1e-10f && q_.w1 > -1e-10f) q_.w1 = 0.0f;
        if (q_.w2 < 1e-10f && q_.w2 > -1e-10f) q_.w2 = 0.0f;
    }
    void Suspend() { q_.w1 = q_.w2 = 0.0f; }

    // Coefficients and state, for a block's local copy (audio thread).
    Biquad& Section() { return q_; }

    // For inspection.
    Row Coefficients() const { return {q_.b0, q_.b1, q_.b2, q_.a1, q_.a2}; }
    float StateW1() const { return q_.w1; }
    float StateW2() const { return q_.w2; }
    void SetState(float w1, float w2) {
        q_.w1 = w1;
        q_.w2 = w2;
    }
    float GetCutoff() const { return position_; }
    int GetType() const { return type_; }
    double GetRate() const { return rate_; }
    const Row* Table(int type) const { return type != kLowPass ? highPass_.get() : lowPass_.get(); }
    // The table of the current type (null when allocation failed).
    const Row* CurrentTable() const { return Table(type_); }
    // The row a position selects.
    static int RowFor(float position);
    // Cutoff of row i at `rate`, Hz.
    static double RowFrequency(int row, double rate);

private:
    void LoadRow();

    Biquad q_;  // b0, b1, b2, a1, a2, then the state w1, w2
    float position_ = 0.5f;
    int type_ = kLowPass;
    double rate_ = 0;
    std::unique_ptr<Row[]> highPass_;
    std::unique_ptr<Row[]> lowPass_;
};

}  // namespace waveshaper
