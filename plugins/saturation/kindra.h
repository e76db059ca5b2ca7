// Stereo saturation: each channel is pre-amplified (x1 to x2), shaped by one
// of three tabulated gain-reducing curves at a chosen depth, mixed with the
// clean input and clipped to -1..1. Both channels share all settings and keep
// no state from sample to sample. The VU value is the largest output sample
// since the host last asked for it.
#pragma once

#include <cstddef>
#include <type_traits>

#include "paramtable.h"
#include "saturation_curve.h"

// One program: the four parameter values in record order, then the name.
struct KindraProgram {
    vst2::Relaxed<float> depth;   // parameter 2
    vst2::Relaxed<float> preAmp;  // parameter 1
    vst2::Relaxed<float> type;    // parameter 0
    vst2::Relaxed<float> mix;     // parameter 3
    vst2::ProgramName<> name;
};
static_assert(sizeof(KindraProgram) == 4 * sizeof(float) + vst2::kProgramNameCapacity &&
                  std::is_standard_layout<KindraProgram>::value &&
                  offsetof(KindraProgram, name) == 4 * sizeof(float),
              "four floats, then the 24-byte name");

// Of the first interface generation: derives from AudioEffect only, so it
// answers no parameter properties, pin properties or identity strings.
class Kindra : public vst2::TableEffect<Kindra, KindraProgram, 4, vst2::AudioEffect> {
public:
    enum Param { kType, kPreAmp, kDepth, kMix, kNumParams };
    static constexpr int32_t kNumPrograms = 16;

    explicit Kindra(vst2::HostCallback host);

    // The bank could not be allocated: the entry point refuses the instance.
    bool constructionFailed() const override { return programsMissing(); }

    // Host threads: returns the VU peak and clears it.
    float getVu() override;
    // Switching off: there is no signal state to clear, and the VU peak stays.
    void suspend() override {}

    // The shaping of one pre-amplified value at the current Type and Depth,
    // exactly as processing does it.
    float Fuzz(float x) const;

private:
    // Audio thread. Nothing here allocates, locks or calls the system.
    friend struct vst2::KernelAccess;
    template <bool Accumulate>
    void run(float** inputs, float** outputs, int32_t frames);

    const float* currentCurve() const;

    static const Table kTable;
    const saturation::CurveTable* curves_ = nullptr;
    vst2::Relaxed<int> typeIndex_{2};
    vst2::Relaxed<float> vuPeak_{0.0f};
};
