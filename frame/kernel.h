// One kernel behind both audio entry points.
//
// Each effect writes its signal path once, as
//
//     template <bool Accumulate> void run(float** inputs, float** outputs, int32_t frames);
//
// where Accumulate chooses at compile time between adding to the outputs
// (process) and overwriting them (processReplacing), and derives through
// SharedKernel, which provides both overrides. The kernel may stay private:
// the effect befriends KernelAccess.
#pragma once

#include <cstdint>

namespace vst2 {

// The one way in to an effect's private kernel.
struct KernelAccess {
    template <bool Accumulate, class Effect>
    static void run(Effect& fx, float** inputs, float** outputs, int32_t frames) {
        fx.template run<Accumulate>(inputs, outputs, frames);
    }
};

// `Effect` derives from SharedKernel<Effect, Base>; Base is AudioEffect,
// AudioEffectX or a layer above them.
template <class Effect, class Base>
class SharedKernel : public Base {
public:
    using Base::Base;

    // Audio thread: must not allocate, lock, log or call the system.
    // process adds to the outputs, processReplacing overwrites them.
    void process(float** inputs, float** outputs, int32_t frames) override {
        KernelAccess::run<true>(static_cast<Effect&>(*this), inputs, outputs, frames);
    }
    void processReplacing(float** inputs, float** outputs, int32_t frames) override {
        KernelAccess::run<false>(static_cast<Effect&>(*this), inputs, outputs, frames);
    }
};

}  // namespace vst2
