// Variable rectifier: scales the negative half-wave by +1 (unchanged)
// through 0 (half-wave) to -1 (full-wave), then applies up to +6 dB of gain.
#pragma once

#include "utility.h"

using RectifierProgram = utilities::UtilityProgram<2>;

class Rectifier : public utilities::UtilityEffect<Rectifier, 2> {
public:
    enum Param { kGain, kRectifier, kNumParams };

    explicit Rectifier(vst2::HostCallback host);

private:
    friend struct vst2::KernelAccess;
    template <bool Accumulate>
    void run(float** inputs, float** outputs, int32_t frames);

    static const Table kTable;
    vst2::Relaxed<float> gainFactor_{0.0f};  // g = 2v, 0 to 2
};
