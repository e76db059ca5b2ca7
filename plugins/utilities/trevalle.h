// Stereo phase mixer: two mixes of the stereo input, each with its own gain
// and polarity, plus the dry input of the same side.
#pragma once

#include "utility.h"

using TrevalleProgram = utilities::UtilityProgram<7>;

class Trevalle : public utilities::UtilityEffect<Trevalle, 7> {
public:
    enum Param { kLGain, kRGain, kLeftPan, kRightPan, kLPhase, kRPhase, kDryGain, kNumParams };

    explicit Trevalle(vst2::HostCallback host);

private:
    friend struct vst2::KernelAccess;
    template <bool Accumulate>
    void run(float** inputs, float** outputs, int32_t frames);

    static const Table kTable;
};
