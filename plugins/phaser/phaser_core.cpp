#include "phaser_core.h"

#include "dsp/put.h"
#include "dsp/vec4.h"

#include <cmath>
#include <cstdlib>

// Arithmetic follows the types of the operands: stored values and
// coefficients are floats, decimal constants and the mathematics functions
// are double, and a result is narrowed to float where it is stored. A value
// that is narrowed once at the end (the drive, the LFO rate, the envelope
// coefficients) is worked entirely in double from the widened floats.

namespace phaser {

void InitNoise(float* table, int count) {
    // 2^20 x 2147483647 is exact in double.
    const double scale = 1048576.0 * 2147483647.0;
    for (int i = 0; i < count; ++i)
        table[i] = static_cast<float>(static_cast<double>(std::rand()) / scale);
}

namespace {

Smoothing smoothingFor(double tauSamples) {
    Smoothing s;
    s.coef = static_cast<float>(std::exp(-1.0 / tauSamples));
    s.complement = 1.0f - s.coef;
    return s;
}

}  // namespace

Smoothing attackSmoothing(float value, float rate) {
    // Below 0.1 ms the time constant stays at 0.1 ms (without the 0.4 factor).
    const double tau = value < 0.0001 ? rate * 0.0001 : static_cast<double>(rate) * value * 0.4;
    return smoothingFor(tau);
}

Smoothing releaseSmoothing(float value, float rate) {
    const double tau = value < 0.0001 ? rate * 0.0001 : static_cast<double>(rate) * value;
    return smoothingFor(tau);
}

EnvelopeMap envelopeMap(float minEnv, float maxEnv) {
    EnvelopeMap m;
    m.offset = static_cast<float>(1.5 * minEnv);
    m.scale = static_cast<float>(2.5 * maxEnv - 1.5 * minEnv);
    return m;
}

LfoMap lfoMap(float mix, float minFreq, float maxFreq) {
    LfoMap m;
    m.center = static_cast<float>(0.5 * (1.0f - mix) * (maxFreq + minFreq));
    m.depth = static_cast<float>(0.5 * (1.0f - mix) * (maxFreq - minFreq));
    return m;
}

float lfoRateHz(float frequency, bool extended) {
    const int range = extended ? 10 : 2;
    return static_cast<float>((std::exp(4.0 * frequency) - 1.0) /
                              (std::exp(4.0) - 1.0) * range);
}

OscillatorStart oscillatorStart(float rateHz, float sampleRate, float stereo) {
    // theta is minus the phase step; the recursion then yields sin(0),
    // sin(w), sin(2w), ... from osc2 = sin(2 theta), osc1 = sin(theta).
    const double theta = -(kTurn * rateHz) / sampleRate;
    const double phi = kTurn * stereo;
    OscillatorStart o;
    o.coef = 2.0 * std::cos(theta);
    o.leftOsc2 = std::sin(2.0 * theta);
    o.leftOsc1 = std::sin(theta);
    o.rightOsc2 = std::sin(phi + 2.0 * theta);
    o.rightOsc1 = std::sin(phi + theta);
    return o;
}

int stageCountFor(float value) {
    const double n = std::floor(20.0 * value + 3.0 + 0.5);
    // Anything outside the usable range (NaN included) is reported as -1, so
    // that no out-of-range double is ever converted to int.
    if (!(n >= kMinStages && n <= kMaxStages)) return -1;
    return static_cast<int>(n);
}

Saturator saturator(float distortion) {
    Saturator s;
    s.amount = static_cast<float>(20.0 * (std::exp(3.0 * distortion) - 1.0) /
                                  (std::exp(3.0) - 1.0));
    const float d = s.amount;
    // D rises with d up to 2 at d = 1, then the gain of small signals is
    // eased back so that heavy drive does not also mean much more level.
    if (d <= 1.0f)
        s.norm = 1.0f + d;
    else
        s.norm = static_cast<float>((1.0f + d) * (1.0 - 0.8 * (d - 1.0f) / 19.0));
    return s;
}

float outputGain(float feedbackCoef, float gain) {
    // The feedback coefficient is at most 0.99, so the root never sees a
    // negative argument.
    const float compensation = static_cast<float>(std::sqrt(1.0f - feedbackCoef * feedbackCoef));
    return compensation * (2.0f * gain);
}

void Channel::clear() {
    for (int k = 0; k < kMaxStages; ++k) {
        stageOut[k] = 0.0f;
        stageIn[k] = 0.0f;
    }
    env = 0.0f;
    lastOut = 0.0f;
}

namespace {

// Both channels side by side in the lanes of one vector: lane 0 left, lane 1
// right. Every lane runs plain IEEE arithmetic of its own, the same
// operations in the same order as the per-channel steps, so each channel's
// results are bit for bit those it would get computed alone. Lanes 2 and 3
// carry zero coefficients and a zero signal; with the constants 1 and -1 in
// all four lanes their input, envelope, sweep and chain values stay exactly
// 0 (no 0/0 in the saturator). The LFOs run in double, one channel per lane.
using Pair = dsp::Vec4;
using Pair64 = dsp::Vec2d;

inline Pair pair(float left, float right) { return Pair{left, right, 0.0f, 0.0f}; }
inline Pair both(float value) { return Pair{value, value, 0.0f, 0.0f}; }

// The coefficients as lane pairs, made once per block.
struct PairCoefficients {
    Pair attackCoef, attackComp, releaseCoef, releaseComp;
    Pair64 oscCoef;
    Pair envMix, envOffset, envScale, lfoCenter, lfoDepth;
    Pair distAmount, distNorm;
    Pair one, minusOne;

    explicit PairCoefficients(const Coefficients& c)
        : attackCoef(both(c.attackCoef)),
          attackComp(both(c.attackComp)),
          releaseCoef(both(c.releaseCoef)),
          releaseComp(both(c.releaseComp)),
          oscCoef(Pair64{c.oscCoef, c.oscCoef}),
          envMix(both(c.envMix)),
          envOffset(both(c.envOffset)),
          envScale(both(c.envScale)),
          lfoCenter(both(c.lfoCenter)),
          lfoDepth(both(c.lfoDepth)),
          distAmount(both(c.distAmount)),
          distNorm(both(c.distNorm)),
          one(Pair{1.0f, 1.0f, 1.0f, 1.0f}),
          minusOne(Pair{-1.0f, -1.0f, -1.0f, -1.0f}) {}
};

// The running state of the part of a sample before the all-pass chain.
struct FrontState {
    Pair env;            // smoothed square of the input
    Pair64 osc1, osc2;   // the LFOs' last two outputs
};

// What the chain needs of one frame.
struct Front {
    Pair y;  // the saturated signal
    Pair a;  // the chain coefficient -w
};

// The part of a sample before the all-pass chain: noise, LFO, envelope,
// sweep and saturator, for both channels.
inline Front front(const PairCoefficients& c, Pair in, float noise, FrontState& st) {
    const Pair x = in + both(noise);
    const Pair p = x * x;

    const Pair64 s = c.oscCoef * st.osc1 - st.osc2;
    st.osc2 = st.osc1;
    st.osc1 = s;
    const Pair sweep = dsp::narrow(s);

    // Attack while the square is above the envelope, release otherwise (equal
    // included). Chosen without a branch: the direction follows the signal
    // and would defeat branch prediction.
    const dsp::Int4 rising = st.env < p;
    const Pair coef = rising ? c.attackCoef : c.releaseCoef;
    const Pair comp = rising ? c.attackComp : c.releaseComp;
    st.env = st.env * coef + comp * p;

    // Capped at 1; a NaN passes (minOf returns its second operand).
    const Pair e = dsp::minOf(c.one, c.envOffset + c.envScale * st.env);

    Pair w = c.envMix * e + c.lfoCenter + c.lfoDepth * sweep;
    // With Min Envelope above Max Envelope a loud input drives w below -1,
    // where the all-pass stages would be unstable; the normal range 0..1 is
    // never touched by this limit.
    w = dsp::maxOf(c.minusOne, dsp::minOf(c.one, w));

    Front f;
    f.y = x * c.distNorm / (c.one + c.distAmount * p);
    f.a = -w;
    return f;
}

// How many frames the front runs ahead of the chain (a power of two). The
// front of a frame depends only on the input, the noise and its own envelope
// and LFO, never on the chain, so it may run at any time before the chain
// needs it. Computed this far ahead, its work overlaps with the chain's long
// dependency through all stages, instead of delaying the start of each
// frame's chain by the latency of the envelope, sweep and division.
constexpr int kAhead = 8;

using dsp::put;

}  // namespace

template <bool Accumulate>
void processBlock(const Coefficients& c, Channel& left, Channel& right, const float* inL,
                  const float* inR, float* outL, float* outR, const float* noise,
                  int32_t frames) {
    const int n = c.nStages;
    const PairCoefficients pc(c);

    // Work on local copies: they cannot alias the audio buffers.
    Pair so[kMaxStages], si[kMaxStages];
    for (int k = 0; k < n; ++k) {
        so[k] = pair(left.stageOut[k], right.stageOut[k]);
        si[k] = pair(left.stageIn[k], right.stageIn[k]);
    }
    FrontState st;
    st.env = pair(left.env, right.env);
    st.osc1 = Pair64{left.osc1, right.osc1};
    st.osc2 = Pair64{left.osc2, right.osc2};
    Pair last = pair(left.lastOut, right.lastOut);

    // The fronts of frames i .. i + kAhead - 1, in a ring. Every input frame
    // is read before any output is written at or beyond it, so in-place
    // buffers (in == out) behave as in a frame-by-frame loop.
    Front ring[kAhead];
    for (int32_t i = 0; i < frames && i < kAhead; ++i)
        ring[i] = front(pc, pair(inL[i], inR[i]), noise[i], st);

    const Pair fb = both(c.feedbackCoef);
    const Pair g = both(c.dryWet), gain = both(c.outGain);
    for (int32_t i = 0; i < frames; ++i) {
        const Front f = ring[i & (kAhead - 1)];
        const int32_t j = i + kAhead;
        if (j < frames) ring[j & (kAhead - 1)] = front(pc, pair(inL[j], inR[j]), noise[j], st);

        // The chain: with the feedback, each frame's pass through all stages
        // waits for the previous one's, so this dependency sets the pace and
        // everything else is arranged to run beside it.
        Pair v = f.y + fb * last;
        for (int k = 0; k < n; ++k) {
            const Pair o = f.a * (v - so[k]) + si[k];
            si[k] = v;
            so[k] = o;
            v = o;
        }
        last = v;

        const Pair r = (v + g * (f.y - v)) * gain;
        put<Accumulate>(outL, i, r[0]);
        put<Accumulate>(outR, i, r[1]);
    }

    for (int k = 0; k < n; ++k) {
        left.stageOut[k] = so[k][0];
        left.stageIn[k] = si[k][0];
        right.stageOut[k] = so[k][1];
        right.stageIn[k] = si[k][1];
    }
    left.env = st.env[0];
    right.env = st.env[1];
    left.osc1 = st.osc1[0];
    left.osc2 = st.osc2[0];
    right.osc1 = st.osc1[1];
    right.osc2 = st.osc2[1];
    left.lastOut = last[0];
    right.lastOut = last[1];
}

template void processBlock<true>(const Coefficients&, Channel&, Channel&, const float*,
                                 const float*, float*, float*, const float*, int32_t);
template void processBlock<false>(const Coefficients&, Channel&, Channel&, const float*,
                                  const float*, float*, float*, const float*, int32_t);

}  // namespace phaser
