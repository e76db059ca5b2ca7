// Signal path of the Qel compressor: input gain, a stereo-linked peak
// envelope follower with separate attack and release, a slow level smoother,
// a gain curve held in a look-up table (the output gain is built into the
// table), and an output stage that either clips or saturates softly.
//
// Setters take the host's 0..1 values unchanged. They may run on any number
// of host threads at once, the audio thread among them (between blocks);
// process and processReplacing run on the audio thread. Values the audio
// loop reads are relaxed atomics, read once per block.
//
// The gain and slope tables live in a triple buffer: a rebuild fills a set
// no running block reads and publishes it whole, and the audio loop takes
// the newest finished set at the start of a block. A setter that asks for a
// rebuild while another thread builds never waits: that thread builds again
// from the newest amount and output gain before it finishes.
#pragma once

#include <cstdint>
#include <cstring>

#include "dsp/relaxed.h"
#include "dsp/triple_buffer.h"
#include "dsp/vec4.h"

class CCompressor {
public:
    static constexpr int kTableSize = 4000;

    explicit CCompressor(float sampleRate);
    virtual ~CCompressor();
    CCompressor(const CCompressor&) = delete;
    CCompressor& operator=(const CCompressor&) = delete;

    // False when the tables could not be allocated; nothing else may be
    // called then but the destructor.
    bool ok() const { return tables_ != nullptr; }

    // v < 0.5: 0.05*(2v) / (1 - 0.95*(2v)), else 2v: 0 at 0, 1 (0 dB) at
    // 0.5, 2 at 1.
    void setPreamp(float v);
    // 0.05*v / (1 - 0.95*v): 0 at 0, exactly 1 at 1. Rebuilds the tables.
    void setPostamp(float v);
    // Amount 0..1; the curve uses 0.995*v. Rebuilds the tables.
    void setAmount(float v);
    // 145*v + 5 ms (5 to 150 ms) and the matching per-sample coefficient.
    void setAttack(float v);
    void setRelease(float v);
    // v > 0.5: soft saturation, else hard clip at +-1.
    void setSaturate(float v);
    // Keeps the times in ms and recomputes both coefficients for `rate` Hz.
    void setSamplerate(float rate);
    // Clears envelope and level.
    void Suspend();
    // Builds the gain and slope tables from the amount and the output gain
    // (each read once) and publishes them, or leaves that to the thread
    // already building, which then builds again (see above).
    void CalcLUT();

    // Two input and two output channels of `frames` samples. process adds
    // to the outputs, processReplacing overwrites them. Audio thread.
    void process(float** inputs, float** outputs, int32_t frames);
    void processReplacing(float** inputs, float** outputs, int32_t frames);

    // Read-back for the parameter displays and for tests.
    float inputGain() const { return inputGain_; }
    float outputGain() const { return outputGain_; }
    float attackTime() const { return attackTime_; }    // ms
    float releaseTime() const { return releaseTime_; }  // ms
    float attackCoefficient() const { return attackCoef_; }
    float releaseCoefficient() const { return releaseCoef_; }
    float amount() const { return amount_; }
    bool saturate() const { return saturate_; }
    float sampleRate() const { return sampleRate_; }
    float envelope() const { return envelope_; }
    float level() const { return level_; }
    int tableSize() const { return tableSize_; }
    // The most recently published tables (kTableSize entries each). Valid
    // until the next rebuild; meant for tests, not for the audio thread.
    const float* gainTable() const { return tables_->newest().gain; }
    const float* slopeTable() const { return tables_->newest().slope; }

    // The gain factors for four smoothed levels, lane by lane, as the audio
    // loop computes them. The position q = level*(N-1) is rounded to a
    // multiple of 1/65536 by adding 1.5*2^36 in double: the low 32 bits of
    // the sum then hold q in 16.16 fixed point, and an arithmetic shift by
    // 16 gives its integer part j. The result is gain[j] + (q - j)*slope[j].
    // That word only holds positions below 2^15, so positions from N up (and
    // NaN) take the last entry directly, which is what the interpolation
    // would give there anyway; such lanes read nothing outside the table.
    static inline dsp::Vec4 lookupGain4(const float* gain, const float* slope, dsp::Vec4 level) {
        constexpr int N = kTableSize;
        const dsp::Vec4 q = level * dsp::splat(static_cast<float>(N - 1));
        const dsp::Vec2d offset = dsp::splat(103079215104.0);  // 1.5 * 2^36
        const dsp::Int4 j = dsp::lowWords(dsp::lowHalf(q) + offset, dsp::highHalf(q) + offset) >> 16;
        // 0 <= j < N exactly when neither j nor N - 1 - j has its sign bit set.
        const dsp::Int4 inTable = ~((j | (dsp::splat(N - 1) - j)) >> 31);
        const dsp::Int4 valid = (q < dsp::splat(static_cast<float>(N))) & inTable;
        const dsp::Int4 at = valid ? j : dsp::splat(N - 1);
        const dsp::Vec4 r =
            dsp::gather(gain, at) + (q - dsp::toFloat(j)) * dsp::gather(slope, at);
        return valid ? r : dsp::splat(gain[N - 1]);
    }
    static inline float lookupGain(const float* gain, const float* slope, float level) {
        return lookupGain4(gain, slope, dsp::splat(level))[0];
    }

    // Output stage, lane by lane. Saturating: 2x - x^2 above 0, x^2 + 2x
    // below, limited to +-1 (the parabolas meet +-1 with zero slope), and -1
    // for NaN. It is computed on c = x limited to [-1, 1] first, which
    // changes no result: the parabolas give exactly 1 at 1 (2 - 1) and
    // exactly -1 at -1 (1 + -2), and maxOf(NaN, -1) is -1. On c both
    // parabolas are 2c - c*|c|: for c > 0 that is 2c - c*c; otherwise c*|c|
    // is exactly -(c*c), and subtracting it gives exactly the sum c*c + 2c
    // (for -0 and +0 alike: both give +0).
    static inline dsp::Vec4 saturateStage4(dsp::Vec4 x) {
        const dsp::Vec4 c = dsp::minOf(dsp::maxOf(x, dsp::splat(-1.0f)), dsp::splat(1.0f));
        return dsp::splat(2.0f) * c - c * dsp::abs(c);
    }
    // Clipping: limited to +-1; the limits are the first operands of max and
    // min, so that NaN passes through.
    static inline dsp::Vec4 clipStage4(dsp::Vec4 x) {
        return dsp::minOf(dsp::splat(1.0f), dsp::maxOf(dsp::splat(-1.0f), x));
    }
    static inline float outputStage(float x, bool saturating) {
        return (saturating ? saturateStage4(dsp::splat(x)) : clipStage4(dsp::splat(x)))[0];
    }

private:
    struct Tables {
        float gain[kTableSize];   // gain factor by level
        float slope[kTableSize];  // difference to the next gain entry
    };

    template <bool Accumulate>
    void run(float** inputs, float** outputs, int32_t frames);
    // Fills `t` for scaled amount `a` and output gain `p`.
    static void buildTables(Tables& t, float a, float p);
    // exp(-1 / (rate * ms / 1000)), with ms raised to 1 if below.
    float coefficient(float ms) const;

    dsp::Relaxed<float> attackCoef_{0.0f};
    dsp::Relaxed<float> releaseCoef_{0.0f};
    dsp::Relaxed<float> envelope_{0.0f};  // linear amplitude
    dsp::Relaxed<float> level_{0.0f};     // smoothed envelope, indexes the table
    dsp::Relaxed<float> amount_{0.0f};
    dsp::TripleBuffer<Tables>* tables_ = nullptr;  // owned
    dsp::Relaxed<float> inputGain_{1.0f};     // 0..2
    dsp::Relaxed<float> attackTime_{40.0f};   // ms, at least 1
    dsp::Relaxed<float> releaseTime_{40.0f};  // ms, at least 1
    dsp::Relaxed<float> outputGain_{1.0f};    // 0..1, built into the table
    dsp::Relaxed<float> sampleRate_{44100.0f};
    int tableSize_ = kTableSize;
    dsp::Relaxed<bool> saturate_{true};
};
