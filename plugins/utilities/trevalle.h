// Stereo phase mixer: two mixes of the stereo input, each with its own gain
// and polarity, plus the dry input of the same side.
#pragma once

#include "utility.h"

using TrevalleProgram = utilities::UtilityProgram<7>;

class Trevalle : public utilities::UtilityEffect<7> {
public:
    enum Param { kLGain, kRGain, kLeftPan, kRightPan, kLPhase, kRPhase, kDryGain, kNumParams };

    explicit Trevalle(vst2::HostCallback host);

    void process(float** inputs, float** outputs, int32_t frames) override;
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;
    bool getParameterProperties(int32_t index, vst2::VstParameterProperties* p) override {
        return switchProperties(index, p);
    }

private:
    template <bool Accumulate>
    void run(float** inputs, float** outputs, int32_t frames);
};
