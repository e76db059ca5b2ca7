#include "ccompressor.h"

#include <cmath>
#include <cstring>
#include <new>

#include "dsp/put.h"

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

using dsp::put;
using dsp::Vec4;

}  // namespace

CCompressor::CCompressor(float sampleRate) {
    tables_ = new (std::nothrow) dsp::TripleBuffer<Tables>();
    if (!tables_) return;
    setSamplerate(sampleRate);
    setRelease(0.1f);
    setAttack(0.1f);
    setPostamp(0.1f);
    setPreamp(0.5f);
    setAmount(0.1f);
    setSaturate(1.0f);
    Suspend();
}

CCompressor::~CCompressor() { delete tables_; }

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

void CCompressor::CalcLUT() {
    if (!tables_) return;
    tables_->update([this](Tables& t) {
        // The curve's amount is scaled here, from the one value the display
        // shows: a scaled copy stored beside it could come from another
        // thread's call.
        buildTables(t, 0.995f * amount_, outputGain_);
        return true;
    });
}

// Output level y = K*c / (d*c + 1) for input level x, where the knee curve
// c = (x^2 + 10x) / (x^2 + 9x + 1) rises from 0 to 1 with slope 10 at 0.
// d = 2a / (1 - a) runs from 0 (amount 0) to 398 (amount 1) and flattens the
// curve; K = 0.5*p*(d + 1) puts full level (x = 1) at 0.5*p whatever the
// amount. Each entry is the gain factor y / x. Entry 0 would divide by zero,
// so it repeats entry 1.
void CCompressor::buildTables(Tables& t, float a, float p) {
    constexpr int N = kTableSize;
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
}

// The envelope and level recursions carry a dependency from frame to frame
// that nothing can shorten; everything else in a frame (peak, gain lookup,
// output stage) is independent of the other frames. So the loop works on
// groups of four frames: the peaks of a group are formed four at a time, the
// recursions step through its four frames, and the lookup and output stage
// run four frames at a time for the group two back, whose levels were ready
// long ago, so that this work fills the gaps of the recursion instead of
// queueing behind it. Every value is computed by the same float and double
// operations in the same order as frame by frame would (the last stage
// recomputes ig*in exactly as the peak did); only the order in which
// independent frames are finished changes. No branch depends on the signal:
// the attack-or-release choice is a select, and the output stage is built
// from max, min and one formula (see saturateStage4). A last group of one
// to three frames runs the same steps in its first lanes. The denormal check
// stays after the block's last frame.
template <bool Accumulate>
void CCompressor::run(float** inputs, float** outputs, int32_t frames) {
    if (!tables_) return;
    const Tables& t = tables_->acquire();
    const float* gain = t.gain;
    const float* slope = t.slope;
    const float* in0 = inputs[0];
    const float* in1 = inputs[1];
    float* out0 = outputs[0];
    float* out1 = outputs[1];
    const Vec4 ig = dsp::splat(inputGain_.load());
    const float ac = attackCoef_;
    const float rc = releaseCoef_;
    const bool sat = saturate_;
    float env = envelope_;
    float lev = level_;

    // The recursions through the `n` frames from `at` on; returns their
    // levels (lanes from n on hold 0).
    const auto levels = [&](int32_t at, int n) {
        // v = max(|ig*L|, |ig*R|): maxOf picks its first operand only when
        // it is the greater, as aL > aR ? aL : aR does.
        const Vec4 v = dsp::maxOf(dsp::abs(ig * dsp::loadFirst(in0 + at, n)),
                                  dsp::abs(ig * dsp::loadFirst(in1 + at, n)));
        float l[4] = {0.0f, 0.0f, 0.0f, 0.0f};
        for (int f = 0; f < n; ++f) {
            const float coef = env < v[f] ? ac : rc;
            // v + (env - v)*coef and lev + (env - lev)*0.001, each sum with
            // the operand first that keeps its NaN where both are NaN.
            env = dsp::addFirst((env - v[f]) * coef, v[f]);
            lev = dsp::addFirst(lev, (env - lev) * 0.001f);
            l[f] = lev;
        }
        return Vec4{l[0], l[1], l[2], l[3]};
    };
    // Gain and output stage of the `n` frames from `at` on. Reads its inputs
    // before it writes, so in-place buffers are safe: the group's inputs are
    // not read again, and later groups are not written yet.
    const auto finish = [&](int32_t at, Vec4 levels, int n) {
        const Vec4 g = lookupGain4(gain, slope, levels);
        const Vec4 xL = ig * dsp::loadFirst(in0 + at, n) * g;
        const Vec4 xR = ig * dsp::loadFirst(in1 + at, n) * g;
        put<Accumulate>(out0, at, sat ? saturateStage4(xL) : clipStage4(xL), n);
        put<Accumulate>(out1, at, sat ? saturateStage4(xR) : clipStage4(xR), n);
    };

    const int32_t groups = frames / 4;
    Vec4 previous = dsp::splat(0.0f);  // levels of the group one back
    Vec4 older = dsp::splat(0.0f);     // and of the group two back
    for (int32_t k = 0; k < groups; ++k) {
        const Vec4 l = levels(4 * k, 4);
        if (k >= 2) finish(4 * (k - 2), older, 4);
        older = previous;
        previous = l;
    }
    // The one to three frames after the last whole group, then the groups
    // still to finish.
    const int rest = frames - 4 * groups;
    const Vec4 last = rest > 0 ? levels(4 * groups, rest) : dsp::splat(0.0f);
    if (groups >= 2) finish(4 * (groups - 2), older, 4);
    if (groups >= 1) finish(4 * (groups - 1), previous, 4);
    if (rest > 0) finish(4 * groups, last, rest);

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
