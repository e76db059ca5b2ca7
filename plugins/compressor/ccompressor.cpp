#include "ccompressor.h"

#include <cmath>
#include <new>

namespace {

// Single-precision constants of the gain formulas: 0.95 is 0.949999988, and
// the 0.05 is 1 + (-0.95) in float (0.050000012), so that 0.05 / (1 - 0.95)
// is exactly 1 at full scale.
constexpr float k95 = 0.95f;
const float k05 = 1.0f + (-k95);

// Exponent bits all zero: zero or a denormal.
inline bool zeroOrDenormal(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7f800000u) == 0;
}

}  // namespace

CCompressor::CCompressor(float sampleRate) {
    tables_ = new (std::nothrow) Tables[kSets]();
    if (!tables_) return;
    latest_ = &tables_[audioSet_];
    setSamplerate(sampleRate);
    setRelease(0.1f);
    setAttack(0.1f);
    setPostamp(0.1f);
    setPreamp(0.5f);
    setAmount(0.1f);
    setSaturate(1.0f);
    Suspend();
}

CCompressor::~CCompressor() { delete[] tables_; }

void CCompressor::setPreamp(float v) {
    const float t = 2.0f * v;
    inputGain_ = v < 0.5f ? (k05 * t) / (1.0f - k95 * t) : t;
}

void CCompressor::setPostamp(float v) {
    outputGain_ = (k05 * v) / (1.0f - k95 * v);
    CalcLUT();
}

void CCompressor::setAmount(float v) {
    amount_ = v;
    scaledAmount_ = 0.995f * v;
    CalcLUT();
}

float CCompressor::coefficient(float ms) const {
    if (ms < 1.0f) ms = 1.0f;
    return std::exp(-1.0f / (sampleRate_ * ms / 1000.0f));
}

void CCompressor::setAttack(float v) {
    float ms = 145.0f * v + 5.0f;
    if (ms < 1.0f) ms = 1.0f;
    attackTime_ = ms;
    attackCoef_ = coefficient(ms);
}

void CCompressor::setRelease(float v) {
    float ms = 145.0f * v + 5.0f;
    if (ms < 1.0f) ms = 1.0f;
    releaseTime_ = ms;
    releaseCoef_ = coefficient(ms);
}

void CCompressor::setSaturate(float v) { saturate_ = v > 0.5f; }

void CCompressor::setSamplerate(float rate) {
    sampleRate_ = rate;
    attackCoef_ = coefficient(attackTime_);
    releaseCoef_ = coefficient(releaseTime_);
}

void CCompressor::Suspend() {
    envelope_ = 0.0f;
    level_ = 0.0f;
}

// Output level y = K*c / (d*c + 1) for input level x, where the knee curve
// c = (x^2 + 10x) / (x^2 + 9x + 1) rises from 0 to 1 with slope 10 at 0.
// d = 2a / (1 - a) runs from 0 (amount 0) to 398 (amount 1) and flattens the
// curve; K = 0.5*p*(d + 1) puts full level (x = 1) at 0.5*p whatever the
// amount. Each entry is the gain factor y / x. Entry 0 would divide by zero,
// so it repeats entry 1.
void CCompressor::CalcLUT() {
    if (!tables_) return;
    constexpr int N = kTableSize;
    Tables& t = tables_[builderSet_];
    const float a = scaledAmount_;
    const float p = outputGain_;
    const float d = (2.0f * a) / (1.0f - a);
    const float K = (0.5f * p) * (d + 1.0f);
    const float divisor = static_cast<float>(N - 2);
    for (int i = 0; i <= N - 2; ++i) {
        const float x = (i == 0 ? 1.0f : static_cast<float>(i)) / divisor;
        const float c = (x * x + 10.0f * x) / (x * x + 9.0f * x + 1.0f);
        t.gain[i] = ((K * c) / (d * c + 1.0f)) / x;
    }
    t.gain[N - 1] = t.gain[N - 2];
    for (int i = 0; i <= N - 2; ++i) t.slope[i] = t.gain[i + 1] - t.gain[i];
    t.slope[N - 1] = 0.0f;

    // Publish: the finished set goes into the shared slot, and the builder
    // takes over whatever was there (never the set the audio loop holds).
    latest_ = &t;
    const int previous = shared_.exchange(builderSet_ | kFresh, std::memory_order_acq_rel);
    builderSet_ = previous & kIndexMask;
}

const CCompressor::Tables& CCompressor::acquireTables() {
    if (shared_.load(std::memory_order_relaxed) & kFresh) {
        const int newest = shared_.exchange(audioSet_, std::memory_order_acq_rel);
        audioSet_ = newest & kIndexMask;
    }
    return tables_[audioSet_];
}

template <bool Accumulate>
void CCompressor::run(float** inputs, float** outputs, int32_t frames) {
    if (!tables_) return;
    const Tables& t = acquireTables();
    const float* gain = t.gain;
    const float* slope = t.slope;
    const float* in0 = inputs[0];
    const float* in1 = inputs[1];
    float* out0 = outputs[0];
    float* out1 = outputs[1];
    const float ig = inputGain_;
    const float ac = attackCoef_;
    const float rc = releaseCoef_;
    const bool sat = saturate_;
    float env = envelope_;
    float lev = level_;

    for (int32_t i = 0; i < frames; ++i) {
        float L = ig * in0[i];
        float R = ig * in1[i];
        const float aL = std::fabs(L);
        const float aR = std::fabs(R);
        const float v = aL > aR ? aL : aR;
        if (env < v)
            env = v + (env - v) * ac;
        else
            env = v + (env - v) * rc;
        lev = lev + (env - lev) * 0.001f;
        const float g = lookupGain(gain, slope, lev);
        L = outputStage(L * g, sat);
        R = outputStage(R * g, sat);
        if (Accumulate) {
            out0[i] += L;
            out1[i] += R;
        } else {
            out0[i] = L;
            out1[i] = R;
        }
    }

    // Keeps the recursions from crawling through denormals during silence
    // (the level smoother would otherwise stall on a denormal for good).
    if (zeroOrDenormal(env)) env = 0.0f;
    if (zeroOrDenormal(lev)) lev = 0.0f;
    envelope_ = env;
    level_ = lev;
}

void CCompressor::process(float** inputs, float** outputs, int32_t frames) {
    run<true>(inputs, outputs, frames);
}

void CCompressor::processReplacing(float** inputs, float** outputs, int32_t frames) {
    run<false>(inputs, outputs, frames);
}
