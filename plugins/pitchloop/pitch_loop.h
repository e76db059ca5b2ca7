// The loop pitch changer's signal path, free of any host interface.
//
// A transient (the plain sum of the two input samples above a threshold, once
// the hold time since the last trigger has passed) starts a fresh recording
// and at once plays it back from its start at `ratio` times the recording
// speed (ratio 0.236 .. 1, so reading never overtakes writing). The first 80
// samples after a trigger crossfade from the last value played into the new
// recording. After kLoopLength samples the loop stops until the next trigger.
//
// HIGH quality records both channels and interpolates linearly between
// neighbouring samples; LOW records the channel sum and reads the nearest
// lower sample, at half the wet gain so a centred signal keeps its level.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "dsp/put.h"
#include "dsp/vec4.h"

namespace pitchloop {

// Recording length in samples, whatever the sample rate (0.5 s at 44.1 kHz).
constexpr int32_t kLoopLength = 22050;
// Last position that is recorded and read; beyond it the loop is idle.
constexpr int32_t kLastPosition = 22049;
// Positions 0 .. kLastCrossfade fade from the previous loop into the new one.
constexpr int32_t kLastCrossfade = 79;

// --- Parameter mappings (0..1 values to internal values) ------------------

// Coarse pitch in semitones: trunc(24 v) - 24, -24 .. 0. Also the display.
inline int32_t coarseSemitones(float tune) { return static_cast<int32_t>(24.0 * tune) - 24; }

// Playback speed relative to recording: 10^(log10(4) (c + fine - 1) / 24),
// about 2^(offset / 12) for an offset of c + fine - 1 semitones (-25 .. 0),
// so 0.236 .. exactly 1. The exponent and the power are kept as floats.
inline float pitchRatio(float tune, float fine) {
    const float octaves = (coarseSemitones(tune) + (fine - 1)) / 24;
    return static_cast<float>(std::pow(10.0, 0.60206 * octaves));
}

// Level the channel sum must exceed: 10^(1.5 v - 1.5), -30 dB .. 0 dB.
inline float thresholdLevel(float thresh) {
    return static_cast<float>(std::pow(10.0, 1.5 * thresh - 1.5));
}

// Per-sample multiplier of the loop gain: 1 at v = 0.5, fading below it
// (0.99921876 at 0, about -150 dB over one loop) and swelling above it
// (1.0000937 at 1, about 7.9 times over one loop).
inline float decayFactor(float decay) {
    const double d = std::pow(decay - 0.5, 5);
    return static_cast<float>(decay > 0.5f ? 1 + d * 0.003 : 1 + d * 0.025);
}

// Samples that must pass after a trigger before the next: 441 .. 11466.
inline int32_t holdLength(float hold) {
    return static_cast<int32_t>(0.5 * kLoopLength * hold) + 441;
}

inline float wetLevel(float mix) { return static_cast<float>(0.5 * std::sqrt(mix)); }
inline float dryLevel(float mix) { return static_cast<float>(std::sqrt(1 - mix)); }

// HIGH quality when the Quality value is strictly above one half.
inline bool isHighQuality(float quality) { return quality > 0.5f; }

// Values a processing call copies at its start and uses for its whole block.
struct LoopSettings {
    float decay = 1.0f;  // decay factor
    float ratio = 1.0f;  // pitch ratio
    float wet = 0.0f;    // wet level
    float dry = 1.0f;    // dry level
    int32_t hold = 441;  // hold length in samples
    bool high = false;   // HIGH quality
};

class PitchLoop {
public:
    // Allocates both recordings; check ok() before use.
    PitchLoop();
    virtual ~PitchLoop() = default;
    PitchLoop(const PitchLoop&) = delete;
    PitchLoop& operator=(const PitchLoop&) = delete;

    bool ok() const { return buffer1_ && buffer2_; }

    // Sets every recorded sample to 0; a loop in progress keeps running.
    void clearBuffers();

    // Runs `frames` samples. Accumulate adds to the outputs, otherwise they
    // are overwritten. `threshold` is anything convertible to float and is
    // read again at every sample, so a change from another thread takes
    // effect within the block. Audio thread: no allocation, no locks.
    template <bool Accumulate, typename Threshold>
    void process(const float* in1, const float* in2, float* out1, float* out2, int32_t frames,
                 const LoopSettings& s, const Threshold& threshold) {
        if (s.high)
            runHigh<Accumulate>(in1, in2, out1, out2, frames, s, threshold);
        else
            runLow<Accumulate>(in1, in2, out1, out2, frames, s, threshold);
    }

    // Loop state, for the effect's construction and for tests.
    int32_t position() const { return position_; }
    float gain() const { return gain_; }
    float crossfadeStart1() const { return crossfade1_; }
    float crossfadeStart2() const { return crossfade2_; }
    const float* buffer1() const { return buffer1_.get(); }
    const float* buffer2() const { return buffer2_.get(); }

private:
    template <bool Accumulate, typename Threshold>
    void runHigh(const float* in1, const float* in2, float* out1, float* out2, int32_t frames,
                 const LoopSettings& s, const Threshold& threshold);
    // Two halves of four lanes in double.
    struct Wide {
        dsp::Vec2d low, high;
    };
    static dsp::Int4 positions(int32_t first, int32_t n);
    static Wide blend(dsp::Vec4 g, dsp::Vec4 at, dsp::Vec4 f, dsp::Vec4 next);
    static void readInterpolated(const float* b1, const float* b2, float ratio, int32_t start,
                                 int32_t len, double* read1, float* read2);
    static void readUnit(const float* b1, const float* b2, const float* a, const float* b,
                         int32_t start, int32_t len, double* read1, float* read2);
    template <bool Accumulate, typename Threshold>
    void runLow(const float* in1, const float* in2, float* out1, float* out2, int32_t frames,
                const LoopSettings& s, const Threshold& threshold);

    // One spare sample past kLastPosition: at ratio 1 the interpolation's
    // neighbour of the last position lies there, with weight 0.
    static constexpr int32_t kBufferSize = kLoopLength + 1;
    // Samples of interpolated playback processed per pass (stack arrays,
    // a multiple of 4).
    static constexpr int32_t kChunk = 64;

    std::unique_ptr<float[]> buffer1_;    // channel 1 (HIGH) or channel sum (LOW)
    std::unique_ptr<float[]> buffer2_;    // channel 2 (HIGH only)
    int32_t position_ = kLoopLength + 1;  // samples since the trigger; idle above kLastPosition
    float gain_ = 0.0f;                   // current loop gain
    float crossfade1_ = 0.0f;             // value the crossfade starts from, channel 1
    float crossfade2_ = 0.0f;             // likewise channel 2 (HIGH only)
};

template <bool Accumulate, typename Threshold>
void PitchLoop::runHigh(const float* in1, const float* in2, float* out1, float* out2,
                        int32_t frames, const LoopSettings& s, const Threshold& threshold) {
    float* const b1 = buffer1_.get();
    float* const b2 = buffer2_.get();
    int32_t pos = position_;
    float gain = gain_;
    float xf1 = crossfade1_, xf2 = crossfade2_;
    const float decay = s.decay, ratio = s.ratio, wet = s.wet, dry = s.dry;
    const int32_t hold = s.hold;
    // The read values start afresh in every call. Channel 1's is kept in
    // double precision, channel 2's in single.
    double r1 = 0;
    float r2 = 0;

    // One sample in full: the trigger decision has been taken by the caller,
    // which has read the threshold for this sample exactly once.
    const auto step = [&](int32_t n, bool trigger) {
        const float a = in1[n], b = in2[n];
        if (trigger) {
            pos = 0;
            gain = 1;
        }
        if (pos > kLastPosition) {
            gain = 0;
        } else {
            if (pos == 0) {
                xf1 = static_cast<float>(r1);
                xf2 = r2;
            }
            b1[pos] = a;
            b2[pos] = b;
            if (pos <= kLastCrossfade) {
                // Straight from the previous value to the nearest lower
                // recorded sample; k rises by 1/80 per sample.
                const int32_t i = static_cast<int32_t>(ratio * pos);
                const double k = 0.0125 * pos;
                r2 = static_cast<float>((1 - k) * xf2 + k * b2[i]);
                r1 = (1 - k) * xf1 + k * b1[i];
            } else {
                const double p = ratio * pos;
                const int32_t i = static_cast<int32_t>(p);
                const double f = p - i;
                const float g = static_cast<float>(1 - f);
                r1 = g * b1[i] + f * b1[i + 1];
                r2 = static_cast<float>(g * b2[i] + f * b2[i + 1]);
            }
            ++pos;
            gain = gain * decay;
        }
        dsp::put<Accumulate>(out1, n, dry * a + 2 * wet * gain * r1);
        dsp::put<Accumulate>(out2, n, dry * b + 2 * wet * gain * r2);
    };

    // Interpolated playback is run a chunk at a time in passes: what is
    // sequential (the trigger test with its threshold read per sample, the
    // gain, which depends on the previous sample's, and the recording) in
    // one, the independent per-sample reads and outputs in others, four
    // samples at a time. Every value is computed by the same operations, in the same
    // precision, as in step(). The buffer writes may move against the reads
    // only because no read of a sample depends on a later sample's write:
    // - with ratio < 1 the product ratio x pos (float, rounded to nearest)
    //   stays below pos for every position 1 .. 22049, so both neighbours
    //   i and i + 1 lie at or before the sample just written: the reads
    //   follow the recording;
    // - with ratio exactly 1, i is the position itself (its value is the
    //   input sample) and i + 1 the sample that the next step overwrites,
    //   read with weight 0 but still before it is overwritten: the reads
    //   come first, for the longest chunk possible (they change no state).
    // Other ratios, which the parameters never produce, take step().
    const bool unitRatio = ratio == 1.0f;
    const bool chunked = unitRatio || (ratio >= 0.0f && ratio < 1.0f);
    float gains[kChunk];
    double read1[kChunk];
    float read2[kChunk];

    int32_t n = 0;
    while (n < frames) {
        if (pos > kLastPosition) {
            // Idle until a trigger: the position does not move.
            const bool armed = pos > hold;
            for (; n < frames; ++n) {
                const float a = in1[n], b = in2[n];
                if (a + b > static_cast<float>(threshold) && armed) break;
                gain = 0;
                dsp::put<Accumulate>(out1, n, dry * a + 2 * wet * gain * r1);
                dsp::put<Accumulate>(out2, n, dry * b + 2 * wet * gain * r2);
            }
            if (n < frames) {
                step(n, true);
                ++n;
            }
            continue;
        }
        if (!chunked || pos <= kLastCrossfade) {
            const float a = in1[n], b = in2[n];
            step(n, a + b > static_cast<float>(threshold) && pos > hold);
            ++n;
            continue;
        }
        const int32_t start = pos;
        const int32_t limit =
            std::min(std::min(frames - n, kLastPosition + 1 - start), kChunk);
        if (unitRatio) readUnit(b1, b2, in1 + n, in2 + n, start, limit, read1, read2);
        // No trigger is possible while the position is at most the hold
        // length, but the threshold is still read at every sample.
        int32_t len = 0;
        bool trigger = false;
        const int32_t holding = hold < start ? 0 : std::min(limit, hold - start + 1);
        for (; len < holding; ++len) {
            static_cast<void>(static_cast<float>(threshold));
            gain = gain * decay;
            gains[len] = gain;
            b1[start + len] = in1[n + len];
            b2[start + len] = in2[n + len];
        }
        for (; len < limit; ++len) {
            const float a = in1[n + len], b = in2[n + len];
            if (a + b > static_cast<float>(threshold)) {
                trigger = true;
                break;
            }
            gain = gain * decay;
            gains[len] = gain;
            b1[start + len] = a;
            b2[start + len] = b;
        }
        if (len > 0) {
            if (!unitRatio) readInterpolated(b1, b2, ratio, start, len, read1, read2);
            // Four samples at a time: dry x in + w x read with w = 2 x wet x
            // gain, channel 1's sum in double (its read is), channel 2's in
            // single precision. Both channels' inputs are read before either
            // output is written, so in-place buffers work however the host
            // pairs them.
            const dsp::Vec4 twoWet = dsp::splat(2 * wet), dry4 = dsp::splat(dry);
            dsp::forEachGroup(len, [&](int32_t j, int m) {
                const dsp::Vec4 w = twoWet * dsp::loadFirst(gains + j, m);
                const dsp::Vec4 d1 = dry4 * dsp::loadFirst(in1 + n + j, m);
                const dsp::Vec4 d2 = dry4 * dsp::loadFirst(in2 + n + j, m);
                const dsp::Vec4 o1 =
                    dsp::narrow(dsp::lowHalf(d1) + dsp::lowHalf(w) * dsp::load(read1 + j),
                                dsp::highHalf(d1) + dsp::highHalf(w) * dsp::load(read1 + j + 2));
                dsp::put<Accumulate>(out1, n + j, o1, m);
                dsp::put<Accumulate>(out2, n + j, d2 + w * dsp::load(read2 + j), m);
            });
            r1 = read1[len - 1];
            r2 = read2[len - 1];
            pos = start + len;
            n += len;
        }
        if (trigger) {
            step(n, true);
            ++n;
        }
    }
    position_ = pos;
    gain_ = gain;
    crossfade1_ = xf1;
    crossfade2_ = xf2;
}

// Positions first, first + 1, ... in the lanes below n and `first` in the
// others, so that a last, incomplete group reads only where a complete one
// would.
inline dsp::Int4 PitchLoop::positions(int32_t first, int32_t n) {
    const dsp::Int4 lane = {0, 1, 2, 3};
    return dsp::splat(first) + (lane < dsp::splat(n) ? lane : dsp::splat(0));
}

// g x at + f x next, lane by lane: the product g x at in single precision,
// widened, plus f x next in double.
inline PitchLoop::Wide PitchLoop::blend(dsp::Vec4 g, dsp::Vec4 at, dsp::Vec4 f, dsp::Vec4 next) {
    const dsp::Vec4 ga = g * at;
    return {dsp::lowHalf(ga) + dsp::lowHalf(f) * dsp::lowHalf(next),
            dsp::highHalf(ga) + dsp::highHalf(f) * dsp::highHalf(next)};
}

// Interpolated reads at positions start .. start + len - 1, already
// recorded, four at a time (whole groups: kChunk is a multiple of 4). The
// fraction f = p - i is exact in single precision (Sterbenz: i <= p <= 2i,
// or i = 0), and so is 1 - f for p >= 1; below that 1 - f rounded once to
// single equals the same difference formed in double and then rounded,
// since that double difference is exact or too close to 1 to round
// differently. So f and g are the values the double formulation gives.
// Channel 1 keeps the blend in double, channel 2 narrows it.
inline void PitchLoop::readInterpolated(const float* b1, const float* b2, float ratio,
                                        int32_t start, int32_t len, double* read1,
                                        float* read2) {
    dsp::forEachGroup(len, [&](int32_t j, int m) {
        const dsp::Vec4 p = dsp::splat(ratio) * dsp::toFloat(positions(start + j, m));
        const dsp::Int4 i = dsp::truncate(p);
        const dsp::Vec4 f = p - dsp::toFloat(i);
        const dsp::Vec4 g = dsp::splat(1.0f) - f;
        dsp::Vec4 at1, next1, at2, next2;
        dsp::gatherPairs(b1, i, at1, next1);
        dsp::gatherPairs(b2, i, at2, next2);
        const Wide r1 = blend(g, at1, f, next1);
        const Wide r2 = blend(g, at2, f, next2);
        dsp::store(read1 + j, r1.low);
        dsp::store(read1 + j + 2, r1.high);
        dsp::store(read2 + j, dsp::narrow(r2.low, r2.high));
    });
}

// The same at ratio 1, before positions start .. start + len - 1 are
// recorded: p = 1 x pos is the position itself (exact), so i = pos, f = 0
// and g = 1 for every sample, the sample at i is the input sample and the
// one at i + 1 still holds its old value (read with weight 0, which still
// turns an infinity or NaN there into NaN, and a negative value into -0).
inline void PitchLoop::readUnit(const float* b1, const float* b2, const float* a,
                                const float* b, int32_t start, int32_t len, double* read1,
                                float* read2) {
    const dsp::Vec4 g = dsp::splat(1.0f), f = dsp::splat(0.0f);
    dsp::forEachGroup(len, [&](int32_t j, int m) {
        const int32_t at = start + j;
        const Wide r1 = blend(g, dsp::loadFirst(a + j, m), f, dsp::loadFirst(b1 + at + 1, m));
        const Wide r2 = blend(g, dsp::loadFirst(b + j, m), f, dsp::loadFirst(b2 + at + 1, m));
        dsp::store(read1 + j, r1.low);
        dsp::store(read1 + j + 2, r1.high);
        dsp::store(read2 + j, dsp::narrow(r2.low, r2.high));
    });
}

template <bool Accumulate, typename Threshold>
void PitchLoop::runLow(const float* in1, const float* in2, float* out1, float* out2, int32_t frames,
                       const LoopSettings& s, const Threshold& threshold) {
    float* const b1 = buffer1_.get();
    int32_t pos = position_;
    float gain = gain_;
    float xf1 = crossfade1_;
    const float decay = s.decay, ratio = s.ratio, wet = s.wet, dry = s.dry;
    const int32_t hold = s.hold;
    double r = 0;
    for (int32_t n = 0; n < frames; ++n) {
        const float a = in1[n], b = in2[n];
        if (a + b > static_cast<float>(threshold) && pos > hold) {
            pos = 0;
            gain = 1;
        }
        if (pos > kLastPosition) {
            gain = 0;
        } else {
            if (pos == 0) xf1 = static_cast<float>(r);
            b1[pos] = a + b;
            if (pos <= kLastCrossfade) {
                const int32_t i = static_cast<int32_t>(ratio * pos);
                const double k = 0.0125 * pos;
                r = (1 - k) * xf1 + k * b1[i];
            } else {
                r = b1[static_cast<int32_t>(ratio * pos)];
            }
            ++pos;
            gain = gain * decay;
        }
        const double w = wet * gain * r;
        dsp::put<Accumulate>(out1, n, dry * a + w);
        dsp::put<Accumulate>(out2, n, dry * b + w);
    }
    position_ = pos;
    gain_ = gain;
    crossfade1_ = xf1;
}

}  // namespace pitchloop
