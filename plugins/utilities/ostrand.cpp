#include "ostrand.h"

using namespace utilities;

namespace {

const ParamInfo kTable[Ostrand::kNumParams] = {
    {"  L Phase", " ", displayPhase, true},
    {"  R Phase", " ", displayPhase, true},
};

// Default program: left inverted, right as it is.
const float kDefaults[Ostrand::kNumParams] = {1.0f, 0.0f};

}  // namespace

Ostrand::Ostrand(vst2::HostCallback host) : UtilityEffect<2>(host, kTable, kDefaults) {
    setProgram(0);
    setNumInputs(2);
    setNumOutputs(2);
    canMono(true);
    hasVu(true);
    canProcessReplacing(true);
    setUniqueID(vst2::fourCC("WqP1"));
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

void Ostrand::process(float** inputs, float** outputs, int32_t frames) {
    run<true>(inputs, outputs, frames);
}
void Ostrand::processReplacing(float** inputs, float** outputs, int32_t frames) {
    run<false>(inputs, outputs, frames);
}
