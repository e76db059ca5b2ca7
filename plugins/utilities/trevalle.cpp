#include "trevalle.h"

using namespace utilities;

namespace {

// Pan display: -64 at 0 through +64 at 1.
void displayPan(float v, char* text) { vst2::float2string((v - 0.5f) * 128.0f, text); }

const ParamInfo kTable[Trevalle::kNumParams] = {
    {" L Gain", "   dB", displayDecibels, false},
    {" R Gain", "   dB", displayDecibels, false},
    {" Left Ch", "  Pan", displayPan, false},
    {" Right Ch", "  Pan", displayPan, false},
    {" L Phase", " ", displayPhase, true},
    {" R Phase", " ", displayPhase, true},
    {" Dry Gain", "   dB", displayDecibels, false},
};

// Default program: subtract 30 % of the opposite channel from each side.
const float kDefaults[Trevalle::kNumParams] = {0.3f, 0.3f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f};

}  // namespace

Trevalle::Trevalle(vst2::HostCallback host) : UtilityEffect<7>(host, kTable, kDefaults) {
    setProgram(0);
    setNumInputs(2);
    setNumOutputs(2);
    hasVu(true);
    canProcessReplacing(true);
    setUniqueID(vst2::fourCC("Wqs1"));
}

template <bool Accumulate>
void Trevalle::run(float** inputs, float** outputs, int32_t frames) {
    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];
    const float gL = values_[kLGain], gR = values_[kRGain], gD = values_[kDryGain];
    const float pL = values_[kLeftPan], pR = values_[kRightPan];
    const bool invL = values_[kLPhase] >= 0.5f, invR = values_[kRPhase] >= 0.5f;
    for (int32_t i = 0; i < frames; ++i) {
        const float L = inL[i], R = inR[i];
        float mL = ((1.0f - pL) * L + (1.0f - pR) * R) * gL;
        if (invL) mL = -mL;
        float mR = (pL * L + pR * R) * gR;
        if (invR) mR = -mR;
        put<Accumulate>(outL, i, mL + L * gD);
        put<Accumulate>(outR, i, mR + R * gD);
    }
    if (frames > 0) level_ = outL[frames - 1];
}

void Trevalle::process(float** inputs, float** outputs, int32_t frames) {
    run<true>(inputs, outputs, frames);
}
void Trevalle::processReplacing(float** inputs, float** outputs, int32_t frames) {
    run<false>(inputs, outputs, frames);
}
