// Variable rectifier: scales the negative half-wave by +1 (unchanged)
// through 0 (half-wave) to -1 (full-wave), then applies up to +6 dB of gain.
#pragma once

#include "utility.h"

using RectifierProgram = utilities::UtilityProgram<2>;

class Rectifier : public utilities::UtilityEffect<2> {
public:
    enum Param { kGain, kRectifier, kNumParams };

    explicit Rectifier(vst2::HostCallback host);

    void process(float** inputs, float** outputs, int32_t frames) override;
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;

protected:
    // Gain factor g = 2v, 0 to 2.
    void applyParameter(int32_t index, float value) override {
        if (index == kGain) gainFactor_ = 2.0f * value;
    }

private:
    template <bool Accumulate>
    void run(float** inputs, float** outputs, int32_t frames);

    vst2::Relaxed<float> gainFactor_{0.0f};
};
