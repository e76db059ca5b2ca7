// The two baselines plug-in costs are compared with. Compiled in a file of
// their own so that the gain loop can be kept scalar (no vectorisation)
// without changing how anything else is optimised.
#pragma once

#include <cstdint>

namespace baseline {
// A plain two-channel copy, optimised as the compiler likes.
inline void copy(const float* inL, const float* inR, float* outL, float* outR, int32_t frames) {
    for (int32_t i = 0; i < frames; ++i) {
        outL[i] = inL[i];
        outR[i] = inR[i];
    }
}
// One multiply per sample, as a plain stereo amplifier does it (kept scalar).
void scalarGain(const float* inL, const float* inR, float* outL, float* outR, float gain, int32_t frames);
}  // namespace baseline
