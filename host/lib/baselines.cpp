#include "baselines.h"

namespace baseline {

// Built with -fno-tree-vectorize, so the loop stays scalar.
void scalarGain(const float* inL, const float* inR, float* outL, float* outR, float gain, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        outL[i] = inL[i] * gain;
        outR[i] = inR[i] * gain;
    }
}

}  // namespace baseline
