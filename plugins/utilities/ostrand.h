// Phase switch: inverts the polarity of each channel on its own.
#pragma once

#include "utility.h"

using OstrandProgram = utilities::UtilityProgram<2>;

class Ostrand : public utilities::UtilityEffect<2> {
public:
    enum Param { kLPhase, kRPhase, kNumParams };

    explicit Ostrand(vst2::HostCallback host);

    void process(float** inputs, float** outputs, int32_t frames) override;
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;
    bool getParameterProperties(int32_t index, vst2::VstParameterProperties* p) override {
        return switchProperties(index, p);
    }

private:
    template <bool Accumulate>
    void run(float** inputs, float** outputs, int32_t frames);
};
