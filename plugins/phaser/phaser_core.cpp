#include "phaser_core.h"

#include <cmath>
#include <cstdlib>

// Arithmetic follows the types of the operands: stored values and
// coefficients are floats, decimal constants and the mathematics functions
// are double, and a result is narrowed to float where it is stored.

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
    const double tau = value < 0.0001 ? rate * 0.0001 : static_cast<double>(rate * value) * 0.4;
    return smoothingFor(tau);
}

Smoothing releaseSmoothing(float value, float rate) {
    const double tau = value < 0.0001 ? rate * 0.0001 : static_cast<double>(rate * value);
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
    return static_cast<float>((std::exp(static_cast<double>(4.0f * frequency)) - 1.0) /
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
    s.amount = static_cast<float>(20.0 * (std::exp(static_cast<double>(3.0f * distortion)) - 1.0) /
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

// The part of a sample before the all-pass chain: noise, LFO, envelope,
// sweep and saturator. Returns the saturated signal y and sets the chain's
// coefficient a = -w.
struct Front {
    float y;
    float a;
};

inline Front front(const Coefficients& c, float in, float noise, float& env, double& osc1,
                   double& osc2) {
    const float x = in + noise;
    const float p = x * x;

    const double s = c.oscCoef * osc1 - osc2;
    osc2 = osc1;
    osc1 = s;

    // Attack while the square is above the envelope, release otherwise (equal
    // included). Chosen without a branch: the direction follows the signal
    // and would defeat branch prediction.
    const bool rising = env < p;
    const float coef = rising ? c.attackCoef : c.releaseCoef;
    const float comp = rising ? c.attackComp : c.releaseComp;
    env = env * coef + comp * p;

    float e = c.envOffset + c.envScale * env;
    if (e > 1.0f) e = 1.0f;

    float w = c.envMix * e + c.lfoCenter + c.lfoDepth * static_cast<float>(s);
    // With Min Envelope above Max Envelope a loud input drives w below -1,
    // where the all-pass stages would be unstable; the normal range 0..1 is
    // never touched by this limit.
    if (w > 1.0f) w = 1.0f;
    if (w < -1.0f) w = -1.0f;

    Front f;
    f.y = x * c.distNorm / (1.0f + c.distAmount * p);
    f.a = -w;
    return f;
}

template <bool Accumulate>
inline void put(float* out, int32_t i, float value) {
    if (Accumulate)
        out[i] += value;
    else
        out[i] = value;
}

}  // namespace

template <bool Accumulate>
void processBlock(const Coefficients& c, Channel& left, Channel& right, const float* inL,
                  const float* inR, float* outL, float* outR, const float* noise,
                  int32_t frames) {
    const int n = c.nStages;

    // Work on local copies: they cannot alias the audio buffers.
    float soL[kMaxStages], siL[kMaxStages], soR[kMaxStages], siR[kMaxStages];
    for (int k = 0; k < n; ++k) {
        soL[k] = left.stageOut[k];
        siL[k] = left.stageIn[k];
        soR[k] = right.stageOut[k];
        siR[k] = right.stageIn[k];
    }
    float envL = left.env, envR = right.env;
    double osc1L = left.osc1, osc2L = left.osc2, osc1R = right.osc1, osc2R = right.osc2;
    float lastL = left.lastOut, lastR = right.lastOut;

    const float fb = c.feedbackCoef, g = c.dryWet, gain = c.outGain;
    for (int32_t i = 0; i < frames; ++i) {
        const Front fl = front(c, inL[i], noise[i], envL, osc1L, osc2L);
        const Front fr = front(c, inR[i], noise[i], envR, osc1R, osc2R);

        // Both chains in one loop: each keeps its own order of operations,
        // and the two independent dependency chains overlap in the CPU.
        float vL = fl.y + fb * lastL;
        float vR = fr.y + fb * lastR;
        for (int k = 0; k < n; ++k) {
            const float oL = fl.a * (vL - soL[k]) + siL[k];
            const float oR = fr.a * (vR - soR[k]) + siR[k];
            siL[k] = vL;
            siR[k] = vR;
            soL[k] = oL;
            soR[k] = oR;
            vL = oL;
            vR = oR;
        }
        lastL = vL;
        lastR = vR;

        put<Accumulate>(outL, i, (vL + g * (fl.y - vL)) * gain);
        put<Accumulate>(outR, i, (vR + g * (fr.y - vR)) * gain);
    }

    for (int k = 0; k < n; ++k) {
        left.stageOut[k] = soL[k];
        left.stageIn[k] = siL[k];
        right.stageOut[k] = soR[k];
        right.stageIn[k] = siR[k];
    }
    left.env = envL;
    right.env = envR;
    left.osc1 = osc1L;
    left.osc2 = osc2L;
    right.osc1 = osc1R;
    right.osc2 = osc2R;
    left.lastOut = lastL;
    right.lastOut = lastR;
}

template void processBlock<true>(const Coefficients&, Channel&, Channel&, const float*,
                                 const float*, float*, float*, const float*, int32_t);
template void processBlock<false>(const Coefficients&, Channel&, Channel&, const float*,
                                  const float*, float*, float*, const float*, int32_t);

}  // namespace phaser
