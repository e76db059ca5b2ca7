// The VST effect of the Qel compressor: six parameters, two programs, the
// parameter texts and the output pin names, over one CCompressor.
//
// The editor build derives from this class, overrides setParameter to let
// its editor follow every change, and replaces the unique ID.
#pragma once

#include "audioeffect.h"
#include "ccompressor.h"

// One program: the name, then the parameter values in parameter order.
struct Qelprogram {
    char name[vst2::kProgramNameCapacity];
    float inputGain;
    float attack;
    float release;
    float amount;
    float outputGain;
    float saturate;
};

class Qeleffect : public vst2::AudioEffectX {
public:
    enum Param { kInputGain, kAttack, kRelease, kAmount, kOutputGain, kSaturate, kNumParams };
    static constexpr int32_t kNumPrograms = 2;

    explicit Qeleffect(vst2::HostCallback host);
    ~Qeleffect() override;

    bool constructionFailed() const override;

    // Host threads or the editor: stores the value in the current program
    // and the parameter array and applies it to the core (a table rebuild
    // for Amount and Output gain).
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;
    // Makes the program current and re-applies all six of its values.
    void setProgram(int32_t program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(int32_t index, char* label) override;
    void getParameterDisplay(int32_t index, char* text) override;
    void getParameterName(int32_t index, char* text) override;

    // Audio thread.
    void process(float** inputs, float** outputs, int32_t frames) override;
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;

    void suspend() override;
    void resume() override;
    void setSampleRate(float rate) override;
    bool getOutputProperties(int32_t index, vst2::VstPinProperties* properties) override;

protected:
    // Called at the end of every setParameter (any index) while an editor is
    // registered; the editor build asks its editor for a redraw here.
    virtual void postUpdateEditor() {}

    Qelprogram* programs = nullptr;  // kNumPrograms, owned
    vst2::Relaxed<float> values[kNumParams];
    CCompressor* core = nullptr;  // owned
};
