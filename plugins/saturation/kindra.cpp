#include "kindra.h"
#include "dsp/put.h"

#include <cstdio>
#include <cstring>
#include <new>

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

struct ParamInfo {
    const char* name;
    const char* label;
    void (*display)(float value, char* text);
    float KindraProgram::*field;  // where the value lives in a program
};

// Indexed by Kindra::Param; the program fields are in a different order.
const ParamInfo kParams[Kindra::kNumParams] = {
    {"Type", "    ", displayType, &KindraProgram::type},
    {"PreAmp          ", "       ", displayPreAmp, &KindraProgram::preAmp},
    {"Depth           ", "       ", displayDepth, &KindraProgram::depth},
    {"Mix", "FX<->Clean", displayMix, &KindraProgram::mix},
};

// The order in which a program's values are applied.
const Kindra::Param kApplyOrder[Kindra::kNumParams] = {Kindra::kDepth, Kindra::kPreAmp,
                                                       Kindra::kMix, Kindra::kType};

bool validIndex(int32_t index) { return index >= 0 && index < Kindra::kNumParams; }

using dsp::put;

inline float clip(float v) {
    if (v > 1.0f) v = 1.0f;
    if (v < -1.0f) v = -1.0f;
    return v;
}

#if defined(__SSE2__)
template <bool Accumulate>
inline void put4(float* out, int32_t i, __m128 value) {
    if (Accumulate)
        _mm_storeu_ps(out + i, _mm_add_ps(_mm_loadu_ps(out + i), value));
    else
        _mm_storeu_ps(out + i, value);
}

// clip() lane for lane: minps and maxps return their second operand unless
// the first compares greater or less, so 1 < v ? 1 : v, then -1 > v ? -1 : v,
// and a NaN passes through as it does in clip().
inline __m128 clip4(__m128 v) {
    v = _mm_min_ps(_mm_set1_ps(1.0f), v);
    return _mm_max_ps(_mm_set1_ps(-1.0f), v);
}
#endif

}  // namespace

Kindra::Kindra(vst2::HostCallback host) : AudioEffect(host, kNumPrograms, kNumParams) {
    canProcessReplacing(true);
    programs_ = new (std::nothrow) KindraProgram[kNumPrograms];
    if (programs_) {
        for (int32_t p = 0; p < kNumPrograms; ++p) {
            KindraProgram& r = programs_[p];
            r.depth = kDefaultDepth;
            r.preAmp = kDefaultPreAmp;
            r.type = kDefaultType;
            r.mix = kDefaultMix;
            vst2::copyText(r.name, kDefaultName, sizeof r.name);
        }
    }
    typeIndex_ = 2;
    vuPeak_ = 0.0f;
    values_[kType] = 0.9f;
    values_[kDepth] = 1.0f;
    // Built here on first use, so that processing only ever reads it.
    curves_ = &saturation::curveTable();
    setProgram(0);
    setNumInputs(2);
    setNumOutputs(2);
    hasVu(true);
    setUniqueID(vst2::fourCC("KNDR"));
}

Kindra::~Kindra() { delete[] programs_; }

void Kindra::setParameter(int32_t index, float value) {
    if (!validIndex(index)) return;
    values_[index] = value;
    if (programs_) programs_[curProgram].*kParams[index].field = value;
    if (index == kType) typeIndex_ = saturation::shapeIndex(value);
}

float Kindra::getParameter(int32_t index) {
    return validIndex(index) ? values_[index].load() : 0.0f;
}

void Kindra::setProgram(int32_t program) {
    if (program < 0 || program >= kNumPrograms) return;
    curProgram = program;
    if (!programs_) return;
    const KindraProgram& r = programs_[program];
    for (Param p : kApplyOrder) setParameter(p, r.*kParams[p].field);
}

void Kindra::setProgramName(char* name) {
    if (programs_) vst2::copyText(programs_[curProgram].name, name, sizeof programs_[0].name);
}

void Kindra::getProgramName(char* name) {
    if (programs_)
        vst2::copyText(name, programs_[curProgram].name, sizeof programs_[0].name);
    else
        *name = 0;
}

void Kindra::getParameterName(int32_t index, char* text) {
    if (validIndex(index)) std::strcpy(text, kParams[index].name);
}
void Kindra::getParameterLabel(int32_t index, char* text) {
    if (validIndex(index)) std::strcpy(text, kParams[index].label);
}
void Kindra::getParameterDisplay(int32_t index, char* text) {
    if (validIndex(index)) kParams[index].display(values_[index], text);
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
    const float gain = 1.0f + values_[kPreAmp];
    const float depth = values_[kDepth];
    const float mix = values_[kMix];
    const float fx = 1.0f - mix;
    const float* curve = currentCurve();
    const float n = saturation::normaliser(curve, depth);

    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];
    const float startPeak = vuPeak_;
    float peak = startPeak;
    int32_t i = 0;
#if defined(__SSE2__)
    // Four frames at a time, each channel in its own vector. Every lane does
    // exactly the scalar steps below (see shape4 and clip4); all four inputs
    // of both channels are read before any output is written, as in the
    // scalar loop.
    {
        const saturation::Shaper4 shaper(curve, depth, n);
        const __m128 gain4 = _mm_set1_ps(gain);
        const __m128 mix4 = _mm_set1_ps(mix);
        const __m128 fx4 = _mm_set1_ps(fx);
        // Each lane keeps the first of its samples that beats the peak before
        // it (maxps: v > peak ? v : peak). The peak starts at +0 or above (it
        // is only ever cleared to 0 or raised), so a sample that beats it is
        // positive and its value names it uniquely: whichever lanes hold it,
        // their maximum is what the scalar loop finds.
        __m128 peak4 = _mm_set1_ps(startPeak);
        for (; frames - i >= 4; i += 4) {
            const __m128 sL = _mm_loadu_ps(inL + i);
            const __m128 sR = _mm_loadu_ps(inR + i);
            const __m128 yL = saturation::shape4(_mm_mul_ps(sL, gain4), shaper);
            const __m128 yR = saturation::shape4(_mm_mul_ps(sR, gain4), shaper);
            const __m128 vL = clip4(_mm_add_ps(_mm_mul_ps(sL, mix4), _mm_mul_ps(yL, fx4)));
            const __m128 vR = clip4(_mm_add_ps(_mm_mul_ps(sR, mix4), _mm_mul_ps(yR, fx4)));
            peak4 = _mm_max_ps(vL, peak4);
            peak4 = _mm_max_ps(vR, peak4);
            put4<Accumulate>(outL, i, vL);
            put4<Accumulate>(outR, i, vR);
        }
        peak4 = _mm_max_ps(peak4, _mm_movehl_ps(peak4, peak4));
        peak4 = _mm_max_ps(peak4, _mm_shuffle_ps(peak4, peak4, _MM_SHUFFLE(1, 1, 1, 1)));
        peak = _mm_cvtss_f32(peak4);
    }
#endif
    // The remaining frames (all of them without SSE2).
    for (; i < frames; ++i) {
        // Both inputs are read before either output is written, so in-place
        // buffers work however the host pairs them.
        const float sL = inL[i];
        const float sR = inR[i];
        const float vL = clip(sL * mix + saturation::shape(sL * gain, depth, curve, n) * fx);
        const float vR = clip(sR * mix + saturation::shape(sR * gain, depth, curve, n) * fx);
        // Signed comparison: negative samples never raise the peak.
        if (vL > peak) peak = vL;
        if (vR > peak) peak = vR;
        put<Accumulate>(outL, i, vL);
        put<Accumulate>(outR, i, vR);
    }
    // Only a rise is stored, so a read that cleared the peak during this
    // block is undone only by samples that are new to it.
    if (peak > startPeak) vuPeak_ = peak;
}

void Kindra::process(float** inputs, float** outputs, int32_t frames) {
    run<true>(inputs, outputs, frames);
}
void Kindra::processReplacing(float** inputs, float** outputs, int32_t frames) {
    run<false>(inputs, outputs, frames);
}
