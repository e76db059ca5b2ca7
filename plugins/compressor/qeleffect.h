// The VST effect of the Qel compressor: six parameters, two programs, the
// parameter texts and the output pin names, over one CCompressor.
//
// The editor build is vst2::EditorBuild<Qeleffect> (which lets its editor
// follow every setParameter) with its own unique ID; it asks its editor for
// a redraw in postUpdateEditor.
#pragma once

#include <cstddef>
#include <type_traits>

#include "ccompressor.h"
#include "paramtable.h"

// One program: the name, then the parameter values in parameter order.
struct Qelprogram {
    vst2::ProgramName<> name;
    vst2::Relaxed<float> inputGain;
    vst2::Relaxed<float> attack;
    vst2::Relaxed<float> release;
    vst2::Relaxed<float> amount;
    vst2::Relaxed<float> outputGain;
    vst2::Relaxed<float> saturate;
};
static_assert(sizeof(Qelprogram) == vst2::kProgramNameCapacity + 6 * sizeof(float) &&
                  std::is_standard_layout<Qelprogram>::value &&
                  offsetof(Qelprogram, inputGain) == vst2::kProgramNameCapacity,
              "the 24-byte name, then six floats");

class Qeleffect : public vst2::TableEffect<Qeleffect, Qelprogram, 6> {
public:
    enum Param { kInputGain, kAttack, kRelease, kAmount, kOutputGain, kSaturate, kNumParams };
    static constexpr int32_t kNumPrograms = 2;

    explicit Qeleffect(vst2::HostCallback host);
    ~Qeleffect() override;

    bool constructionFailed() const override;

    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    bool getOutputProperties(int32_t index, vst2::VstPinProperties* properties) override;

protected:
    CCompressor* core = nullptr;  // owned

private:
    // Audio thread: the core's own entry point of the same kind.
    friend struct vst2::KernelAccess;
    template <bool Accumulate>
    void run(float** inputs, float** outputs, int32_t frames) {
        if constexpr (Accumulate)
            core->process(inputs, outputs, frames);
        else
            core->processReplacing(inputs, outputs, frames);
    }

    // A row's apply function: the core setter (Amount and Output gain
    // rebuild its gain table).
    template <void (CCompressor::*Set)(float)>
    static void toCore(Qeleffect& fx, float value) {
        if (fx.core) (fx.core->*Set)(value);
    }
    // A row's display: the text of the core's own value.
    template <void (*Show)(const CCompressor&, char*)>
    static void fromCore(const Qeleffect& fx, float, char* text) {
        if (fx.core) Show(*fx.core, text);
    }

    static const Table kTable;
};
