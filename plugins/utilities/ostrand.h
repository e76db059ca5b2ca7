// Phase switch: inverts the polarity of each channel on its own.
#pragma once

#include "utility.h"

using OstrandProgram = utilities::UtilityProgram<2>;

class Ostrand : public utilities::UtilityEffect<Ostrand, 2> {
public:
    enum Param { kLPhase, kRPhase, kNumParams };

    explicit Ostrand(vst2::HostCallback host);

private:
    friend struct vst2::KernelAccess;
    template <bool Accumulate>
    void run(float** inputs, float** outputs, int32_t frames);

    static const Table kTable;
};
