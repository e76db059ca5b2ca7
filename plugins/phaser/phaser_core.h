// The phaser's signal processing, free of any host interface: the mappings
// from 0..1 parameter values to coefficients, the noise table, and the
// per-sample kernel that runs both channels.
//
// Per channel and sample: a noise floor is added to the input; an envelope
// follower smooths its square; a sweep value mixes the envelope with a sine
// LFO; the input passes a soft saturator; the last stage's previous output is
// fed back; the sum runs through 3..23 first-order all-pass stages that all
// use the sweep value as coefficient; the chain is mixed with the saturated
// signal and scaled by the output gain.
#pragma once

#include <cstdint>

namespace phaser {

constexpr int kMaxStages = 23;
constexpr int kMinStages = 3;

// The angle constant of the LFO: a full turn is taken as 6.183 rad, not 2 pi,
// both for the rate and for the stereo offset.
constexpr double kTurn = 6.183;

// Fills `count` entries with rand() / (2^20 * 2147483647): values from 0 to
// 2^-20 (about -120 dBFS), added to the input so that the envelope and the
// all-pass states never sit at exact zero. Uses the C library's generator,
// which is process-wide and never seeded here.
void InitNoise(float* table, int count);

// --- Mappings from stored 0..1 values (called outside the audio loop) -------

// Envelope smoothing factor and its complement (1 - factor, from the
// narrowed factor).
struct Smoothing {
    float coef;
    float complement;
};
// Attack time constant: 0.4 s x value (at least 0.1 ms), in samples at `rate`.
Smoothing attackSmoothing(float value, float rate);
// Release time constant: 1 s x value (at least 0.1 ms).
Smoothing releaseSmoothing(float value, float rate);

// The envelope's share of the sweep: e = offset + scale x env, capped at 1.
struct EnvelopeMap {
    float offset;
    float scale;
};
EnvelopeMap envelopeMap(float minEnv, float maxEnv);

// The LFO's share of the sweep: center + depth x sin, shrinking as the
// envelope mixture `mix` takes over.
struct LfoMap {
    float center;
    float depth;
};
LfoMap lfoMap(float mix, float minFreq, float maxFreq);

// LFO rate in Hz: 0..2 Hz on an exponential curve, 0..10 Hz when `extended`.
float lfoRateHz(float frequency, bool extended);

// The two-term sine recursion s[n] = coef x s[n-1] - s[n-2], and the two
// previous outputs that make its next outputs sin(phase), sin(phase + w),
// ... with w = 6.183 x rate / sampleRate.
struct OscillatorStart {
    double coef;
    double leftOsc1, leftOsc2;
    double rightOsc1, rightOsc2;
};
OscillatorStart oscillatorStart(float rateHz, float sampleRate, float stereo);

// Stage count for a 0..1 value: floor(20 x value + 3.5). May lie outside
// 3..23 for values outside 0..1; callers ignore those.
int stageCountFor(float value);

// Saturator drive d (0..20) and output scale D: y = x D / (1 + d x^2).
struct Saturator {
    float amount;
    float norm;
};
Saturator saturator(float distortion);

// Output scale: lowered as the feedback rises, unity at gain 0.5 without
// feedback.
float outputGain(float feedbackCoef, float gain);

// --- Processing ---------------------------------------------------------------

// What the kernel reads, shared by both channels; a snapshot taken once per
// block.
struct Coefficients {
    float attackCoef = 0, attackComp = 1;
    float releaseCoef = 0, releaseComp = 1;
    double oscCoef = 2;
    float envMix = 0;  // Mixture (ENV-LFO) value m
    float envOffset = 0, envScale = 0;
    float lfoCenter = 0, lfoDepth = 0;
    float distAmount = 0, distNorm = 1;
    float feedbackCoef = 0;
    float dryWet = 0;  // share of the saturated signal in the output
    float outGain = 1;
    int nStages = kMinStages;  // 3..23
};

// One channel's running state.
struct Channel {
    float stageOut[kMaxStages];  // each stage's output at the previous sample
    float stageIn[kMaxStages];   // each stage's input at the previous sample
    float env;                   // smoothed square of the input
    double osc1, osc2;           // the LFO's last two outputs
    // The last stage's output at the previous sample: the feedback source. It
    // stays the old last stage's value across a change of the stage count.
    float lastOut;

    void clear();  // stages, envelope and feedback to 0; the LFO runs on
};

// Runs `frames` samples of both channels. `noise` holds at least `frames`
// entries; both channels add the same entry. Accumulate: add to the outputs
// (process) instead of overwriting them (processReplacing).
template <bool Accumulate>
void processBlock(const Coefficients& c, Channel& left, Channel& right, const float* inL,
                  const float* inR, float* outL, float* outR, const float* noise,
                  int32_t frames);

extern template void processBlock<true>(const Coefficients&, Channel&, Channel&, const float*,
                                        const float*, float*, float*, const float*, int32_t);
extern template void processBlock<false>(const Coefficients&, Channel&, Channel&, const float*,
                                         const float*, float*, float*, const float*, int32_t);

}  // namespace phaser
