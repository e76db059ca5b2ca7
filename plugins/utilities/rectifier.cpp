#include "rectifier.h"

using namespace utilities;

namespace {

// The gain is shown as the decibels of its factor 2v.
void displayGain(float v, char* text) { vst2::dB2string(2.0f * v, text); }

}  // namespace

// The default program rectifies the full wave and adds the full +6 dB.
const Rectifier::Table Rectifier::kTable = {
    {
        // name, label, display, program field, apply, initial
        {" Gain", "   dB", displayGain, vst2::Slot{kGain},
         [](Rectifier& fx, float v) { fx.gainFactor_ = 2.0f * v; }, 1.0f},
        {" Rectifier", "  Scale", displayFloat, vst2::Slot{kRectifier}, nullptr, 1.0f},
    },
    kProgramName,
    vst2::NameDisplay::kNumberedInit,
};

Rectifier::Rectifier(vst2::HostCallback host)
    : UtilityEffect(host, kTable, vst2::fourCC("Wqr1"), true) {
    setProgram(0);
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

// The kernel of both audio entry points (kernel.h).
template void Rectifier::run<true>(float**, float**, int32_t);
template void Rectifier::run<false>(float**, float**, int32_t);
