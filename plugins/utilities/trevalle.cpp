#include "trevalle.h"

using namespace utilities;

namespace {

// Pan display: -64 at 0 through +64 at 1.
void displayPan(float v, char* text) { vst2::float2string((v - 0.5f) * 128.0f, text); }

}  // namespace

// The default program subtracts 30 % of the opposite channel from each side.
// The kernel reads every value as stored: no row applies anything.
const Trevalle::Table Trevalle::kTable = {
    {
        // name, label, display, program field, apply, initial, steps
        {" L Gain", "   dB", displayDecibels, vst2::Slot{kLGain}, nullptr, 0.3f},
        {" R Gain", "   dB", displayDecibels, vst2::Slot{kRGain}, nullptr, 0.3f},
        {" Left Ch", "  Pan", displayPan, vst2::Slot{kLeftPan}, nullptr, 1.0f},
        {" Right Ch", "  Pan", displayPan, vst2::Slot{kRightPan}, nullptr, 0.0f},
        {" L Phase", " ", displayPhase, vst2::Slot{kLPhase}, nullptr, 1.0f, vst2::kSwitchSteps},
        {" R Phase", " ", displayPhase, vst2::Slot{kRPhase}, nullptr, 1.0f, vst2::kSwitchSteps},
        {" Dry Gain", "   dB", displayDecibels, vst2::Slot{kDryGain}, nullptr, 1.0f},
    },
    kProgramName,
    vst2::NameDisplay::kNumberedInit,
};

Trevalle::Trevalle(vst2::HostCallback host)
    : UtilityEffect(host, kTable, vst2::fourCC("Wqs1"), false) {
    setProgram(0);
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

// The kernel of both audio entry points (kernel.h).
template void Trevalle::run<true>(float**, float**, int32_t);
template void Trevalle::run<false>(float**, float**, int32_t);
