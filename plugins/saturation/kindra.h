// Stereo saturation: each channel is pre-amplified (x1 to x2), shaped by one
// of three tabulated gain-reducing curves at a chosen depth, mixed with the
// clean input and clipped to -1..1. Both channels share all settings and keep
// no state from sample to sample. The VU value is the largest output sample
// since the host last asked for it.
#pragma once

#include "audioeffect.h"
#include "saturation_curve.h"

// One program: the four parameter values in record order, then the name.
struct KindraProgram {
    float depth;   // parameter 2
    float preAmp;  // parameter 1
    float type;    // parameter 0
    float mix;     // parameter 3
    char name[vst2::kProgramNameCapacity];
};

class Kindra : public vst2::AudioEffect {
public:
    enum Param { kType, kPreAmp, kDepth, kMix, kNumParams };
    static constexpr int32_t kNumPrograms = 16;

    explicit Kindra(vst2::HostCallback host);
    ~Kindra() override;

    // The bank could not be allocated: the entry point refuses the instance.
    bool constructionFailed() const override { return programs_ == nullptr; }

    // Host threads. Values arrive clamped to 0..1.
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    // Host threads: makes the program current and applies its values.
    void setProgram(int32_t program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    // Host threads; the buffer is left untouched for an unknown index.
    void getParameterName(int32_t index, char* text) override;
    void getParameterLabel(int32_t index, char* text) override;
    void getParameterDisplay(int32_t index, char* text) override;

    // Audio thread. Nothing here allocates, locks or calls the system.
    void process(float** inputs, float** outputs, int32_t frames) override;
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;

    // Host threads: returns the VU peak and clears it.
    float getVu() override;
    // Switching off: there is no signal state to clear, and the VU peak stays.
    void suspend() override {}

    // The shaping of one pre-amplified value at the current Type and Depth,
    // exactly as processing does it.
    float Fuzz(float x) const;

private:
    template <bool Accumulate>
    void run(float** inputs, float** outputs, int32_t frames);

    const float* currentCurve() const;

    KindraProgram* programs_ = nullptr;
    const saturation::CurveTable* curves_ = nullptr;
    vst2::Relaxed<float> values_[kNumParams];
    vst2::Relaxed<int> typeIndex_{2};
    vst2::Relaxed<float> vuPeak_{0.0f};
};
