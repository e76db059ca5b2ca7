#include "kindra.h"
#include "dsp/put.h"

#include <cstdio>
#include <cstring>

namespace {

// What every fresh program holds. Type 0.9 is "Tape" and Depth 0.25 a light
// drive. PreAmp 1 (gain x2) cancels the curve's built-in halving, so small
// signals come out at the level they went in (x1.016) and only peaks are
// rounded off; Mix 0 is the effect alone. Loading the plug-in thus gives
// audible saturation at about the level of the bypassed track.
constexpr float kDefaultDepth = 0.25f;
constexpr float kDefaultPreAmp = 1.0f;
constexpr float kDefaultType = 0.9f;
constexpr float kDefaultMix = 0.0f;
constexpr const char* kDefaultName = "KINDRAinSPACE.02";

const char* const kShapeNames[saturation::kNumShapes] = {"Dist      ", "Valve     ", "Tape      "};

void displayType(float v, char* text) { std::strcpy(text, kShapeNames[saturation::shapeIndex(v)]); }
// Pre-amplifier gain 1 + v, 1 to 2.
void displayPreAmp(float v, char* text) {
    std::snprintf(text, vst2::kParamTextCapacity, " %f ", static_cast<double>(1.0f + v));
}
void displayDepth(float v, char* text) {
    std::snprintf(text, vst2::kParamTextCapacity, " %f ", static_cast<double>(v));
}
// Share of the clean input in whole percent, truncated.
void displayMix(float v, char* text) {
    std::snprintf(text, vst2::kParamTextCapacity, " %d %%", static_cast<int>(v * 100.0f));
}

using dsp::put;
using dsp::Vec4;

// Limited to -1..1, lane by lane: minOf and maxOf return their second
// operand unless the first compares less or greater, so a NaN passes
// through.
inline Vec4 clip4(Vec4 v) {
    return dsp::maxOf(dsp::splat(-1.0f), dsp::minOf(dsp::splat(1.0f), v));
}

}  // namespace

// Indexed by Kindra::Param; the program fields lie in another order, and a
// program is applied in a third: Depth, PreAmp, Mix, then Type.
const Kindra::Table Kindra::kTable = {
    {
        // name, label, display, program field, apply, initial
        {"Type", "    ", displayType, &KindraProgram::type,
         [](Kindra& fx, float v) { fx.typeIndex_ = saturation::shapeIndex(v); }, kDefaultType},
        {"PreAmp          ", "       ", displayPreAmp, &KindraProgram::preAmp, nullptr,
         kDefaultPreAmp},
        {"Depth           ", "       ", displayDepth, &KindraProgram::depth, nullptr,
         kDefaultDepth},
        {"Mix", "FX<->Clean", displayMix, &KindraProgram::mix, nullptr, kDefaultMix},
    },
    kDefaultName,
    vst2::NameDisplay::kAsStored,
    {{kDepth, kPreAmp, kMix, kType}},
};

Kindra::Kindra(vst2::HostCallback host) : TableEffect(host, kNumPrograms, kTable) {
    canProcessReplacing(true);
    typeIndex_ = 2;
    vuPeak_ = 0.0f;
    // Built here on first use, so that processing only ever reads it.
    curves_ = &saturation::curveTable();
    setProgram(0);
    setNumInputs(2);
    setNumOutputs(2);
    hasVu(true);
    setUniqueID(vst2::fourCC("KNDR"));
}

float Kindra::getVu() { return vuPeak_.exchange(0.0f); }

const float* Kindra::currentCurve() const { return curves_->curve[typeIndex_.load()]; }

float Kindra::Fuzz(float x) const {
    const float depth = values_[kDepth];
    const float* curve = currentCurve();
    return saturation::shape(x, depth, curve, saturation::normaliser(curve, depth));
}

template <bool Accumulate>
void Kindra::run(float** inputs, float** outputs, int32_t frames) {
    // Settings are read once per block; the normaliser depends only on them.
    const float depth = values_[kDepth];
    const float mix = values_[kMix];
    const float* curve = currentCurve();
    const saturation::Shaper4 shaper(curve, depth, saturation::normaliser(curve, depth));
    const Vec4 gain = dsp::splat(1.0f + values_[kPreAmp]);
    const Vec4 dry = dsp::splat(mix);
    const Vec4 fx = dsp::splat(1.0f - mix);

    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];
    // Four frames at a time, each channel in its own vector:
    //   clip(s x mix + shape(s x gain) x (1 - mix))
    // All four inputs of both channels are read before any output is
    // written, so in-place buffers work however the host pairs them.
    const auto output4 = [&](Vec4 s) {
        return clip4(s * dry + saturation::shape4(s * gain, shaper) * fx);
    };
    // The peak: each lane keeps the first of its samples that beats the peak
    // before it (maxOf(v, peak) is v > peak ? v : peak, so negative samples
    // and NaN never raise it). The peak starts at +0 or above (it is only
    // ever cleared to 0 or raised), so a sample that beats it is positive
    // and its value names it uniquely: whichever lanes hold it, their
    // maximum is what a frame-by-frame loop finds.
    const float startPeak = vuPeak_;
    Vec4 peak = dsp::splat(startPeak);
    // A last group of one to three frames fills only its first lanes; the
    // others carry zero input and count neither in the output nor in the
    // peak.
    dsp::forEachGroup(frames, [&](int32_t i, int n) {
        const Vec4 vL = output4(dsp::loadFirst(inL + i, n));
        const Vec4 vR = output4(dsp::loadFirst(inR + i, n));
        const dsp::Int4 used = dsp::Int4{0, 1, 2, 3} < dsp::splat(n);
        peak = dsp::maxOf(used ? vL : peak, peak);
        peak = dsp::maxOf(used ? vR : peak, peak);
        put<Accumulate>(outL, i, vL, n);
        put<Accumulate>(outR, i, vR, n);
    });
    // Only a rise is stored, so a read that cleared the peak during this
    // block is undone only by samples that are new to it.
    const float blockPeak = dsp::maxLane(peak);
    if (blockPeak > startPeak) vuPeak_ = blockPeak;
}

// The kernel of both audio entry points (kernel.h).
template void Kindra::run<true>(float**, float**, int32_t);
template void Kindra::run<false>(float**, float**, int32_t);
