#include "rectifier.h"

using namespace utilities;

namespace {

// The gain is shown as the decibels of its factor 2v.
void displayGain(float v, char* text) { vst2::dB2string(2.0f * v, text); }

const ParamInfo kTable[Rectifier::kNumParams] = {
    {" Gain", "   dB", displayGain, false},
    {" Rectifier", "  Scale", displayFloat, false},
};

// Default program: full-wave rectification with the full +6 dB.
const float kDefaults[Rectifier::kNumParams] = {1.0f, 1.0f};

}  // namespace

Rectifier::Rectifier(vst2::HostCallback host) : UtilityEffect<2>(host, kTable, kDefaults) {
    setProgram(0);
    setNumInputs(2);
    setNumOutputs(2);
    canMono(true);
    hasVu(true);
    canProcessReplacing(true);
    setUniqueID(vst2::fourCC("Wqr1"));
}

template <bool Accumulate>
void Rectifier::run(float** inputs, float** outputs, int32_t frames) {
    // Negative-half factor e = 1 - 2v, computed as (v - 0.5) * -2.
    const float e = (values_[kRectifier] - 0.5f) * -2.0f;
    const float g = gainFactor_;
    // y = e * x below zero, else x: choosing the factor (1 * x is x exactly)
    // keeps the loop free of branches.
    const auto rectify = [e, g](float x) { return (x < 0.0f ? e : 1.0f) * x * g; };
    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];
    for (int32_t i = 0; i < frames; ++i) {
        // Both inputs are read before either output is written, so in-place
        // buffers work however the host pairs them.
        const float L = inL[i], R = inR[i];
        put<Accumulate>(outL, i, rectify(L));
        put<Accumulate>(outR, i, rectify(R));
    }
    if (frames > 0) level_ = outputs[0][frames - 1];
}

void Rectifier::process(float** inputs, float** outputs, int32_t frames) {
    run<true>(inputs, outputs, frames);
}
void Rectifier::processReplacing(float** inputs, float** outputs, int32_t frames) {
    run<false>(inputs, outputs, frames);
}
