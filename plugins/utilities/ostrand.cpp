#include "ostrand.h"

using namespace utilities;

// The default program inverts the left channel and leaves the right one.
const Ostrand::Table Ostrand::kTable = {
    {
        // name, label, display, program field, apply, initial, steps
        {"  L Phase", " ", displayPhase, vst2::Slot{kLPhase}, nullptr, 1.0f, vst2::kSwitchSteps},
        {"  R Phase", " ", displayPhase, vst2::Slot{kRPhase}, nullptr, 0.0f, vst2::kSwitchSteps},
    },
    kProgramName,
    vst2::NameDisplay::kNumberedInit,
};

Ostrand::Ostrand(vst2::HostCallback host)
    : UtilityEffect(host, kTable, vst2::fourCC("WqP1"), true) {
    setProgram(0);
}

template <bool Accumulate>
void Ostrand::run(float** inputs, float** outputs, int32_t frames) {
    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];
    const float factorL = values_[kLPhase] >= 0.5f ? -1.0f : 1.0f;
    const float factorR = values_[kRPhase] >= 0.5f ? -1.0f : 1.0f;
    for (int32_t i = 0; i < frames; ++i) {
        // Both inputs are read before either output is written, so in-place
        // buffers work however the host pairs them.
        const float L = inL[i], R = inR[i];
        put<Accumulate>(outL, i, factorL * L);
        put<Accumulate>(outR, i, factorR * R);
    }
    if (frames > 0) level_ = outL[frames - 1];
}

// The kernel of both audio entry points (kernel.h).
template void Ostrand::run<true>(float**, float**, int32_t);
template void Ostrand::run<false>(float**, float**, int32_t);
