// Signal path of the Qel compressor: input gain, a stereo-linked peak
// envelope follower with separate attack and release, a slow level smoother,
// a gain curve held in a look-up table (the output gain is built into the
// table), and an output stage that either clips or saturates softly.
//
// Setters take the host's 0..1 values unchanged. They run on the host's
// parameter threads, one call at a time per instance; process and
// processReplacing run on the audio thread. Values the audio loop reads are
// relaxed atomics, read once per block.
//
// Table rebuilds never touch a table a running block may be reading: there
// are three table sets, and ownership moves between the builder and the
// audio loop by atomic exchange of one shared slot (a triple buffer). The
// builder owns one set, the audio loop owns one, and the shared slot holds
// the newest finished set, marked fresh until the audio loop takes it.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstring>

#include "dsp/relaxed.h"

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
    // Builds the gain and slope tables from the scaled amount and output
    // gain into the builder's set and publishes it.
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
    // The most recently built tables (kTableSize entries each). Valid until
    // the next rebuild; meant for tests, not for the audio thread.
    const float* gainTable() const { return latest_.load()->gain; }
    const float* slopeTable() const { return latest_.load()->slope; }

    // The gain factor for a smoothed level, as the audio loop computes it.
    // The position q = level*(N-1) is rounded to a multiple of 1/65536 by
    // adding 1.5*2^36 in double: the low 32 bits of the sum then hold q in
    // 16.16 fixed point, and an arithmetic shift by 16 gives its integer
    // part. That word only holds positions below 2^15, so positions from N
    // up (and NaN) take the last entry directly, which is what the
    // interpolation would give there anyway.
    static inline float lookupGain(const float* gain, const float* slope, float level) {
        constexpr int N = kTableSize;
        const float q = level * static_cast<float>(N - 1);
        if (!(q < static_cast<float>(N))) return gain[N - 1];
        const double shifted = static_cast<double>(q) + 103079215104.0;  // 1.5 * 2^36
        uint64_t bits;
        std::memcpy(&bits, &shifted, sizeof bits);
        const int32_t j = static_cast<int32_t>(static_cast<uint32_t>(bits)) >> 16;
        if (static_cast<uint32_t>(j) < static_cast<uint32_t>(N))
            return gain[j] + (q - static_cast<float>(j)) * slope[j];
        return gain[N - 1];
    }

    // Output stage. Saturating: 2x - x^2 above 0, x^2 + 2x below, limited to
    // +-1 (the parabolas meet +-1 with zero slope). Clipping: limited to +-1.
    static inline float outputStage(float x, bool saturating) {
        if (saturating) {
            if (x > 1.0f) return 1.0f;
            if (x > 0.0f) return 2.0f * x - x * x;
            if (x >= -1.0f) return x * x + 2.0f * x;
            return -1.0f;
        }
        if (x > 1.0f) return 1.0f;
        if (x < -1.0f) return -1.0f;
        return x;
    }

private:
    struct Tables {
        float gain[kTableSize];   // gain factor by level
        float slope[kTableSize];  // difference to the next gain entry
    };
    static constexpr int kSets = 3;
    static constexpr int kFresh = 4;  // flag beside the set index in shared_
    static constexpr int kIndexMask = 3;

    template <bool Accumulate>
    void run(float** inputs, float** outputs, int32_t frames);
    // Audio thread, once per block: takes the newest finished set if there
    // is one and returns the set the block reads.
    const Tables& acquireTables();
    // exp(-1 / (rate * ms / 1000)), with ms raised to 1 if below.
    float coefficient(float ms) const;

    dsp::Relaxed<float> attackCoef_{0.0f};
    dsp::Relaxed<float> releaseCoef_{0.0f};
    dsp::Relaxed<float> envelope_{0.0f};  // linear amplitude
    dsp::Relaxed<float> level_{0.0f};     // smoothed envelope, indexes the table
    dsp::Relaxed<float> amount_{0.0f};
    Tables* tables_ = nullptr;             // kSets sets
    std::atomic<int> shared_{1};           // newest finished set | kFresh
    int builderSet_ = 2;                   // owned by CalcLUT
    int audioSet_ = 0;                     // owned by the audio loop
    std::atomic<const Tables*> latest_{nullptr};
    dsp::Relaxed<float> inputGain_{1.0f};     // 0..2
    dsp::Relaxed<float> scaledAmount_{0.0f};  // 0.995 * amount
    dsp::Relaxed<float> attackTime_{40.0f};   // ms, at least 1
    dsp::Relaxed<float> releaseTime_{40.0f};  // ms, at least 1
    dsp::Relaxed<float> outputGain_{1.0f};    // 0..1, built into the table
    dsp::Relaxed<float> sampleRate_{44100.0f};
    int tableSize_ = kTableSize;
    dsp::Relaxed<bool> saturate_{true};
};
