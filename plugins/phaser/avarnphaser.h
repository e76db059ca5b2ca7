// The stereo phaser effect: fifteen parameters, a bank of sixteen programs,
// and the signal path of phaser_core.h.
//
// Threads: parameter and program calls come on the host's threads or from
// the editor; process and processReplacing on the audio thread. Derived
// values are relaxed atomics read once per block. Changes to the running
// state that a parameter call asks for (clearing envelopes or stages,
// restarting the LFOs, clearing everything on suspend) are posted as
// requests and carried out by the audio thread at the start of its next
// block, so that only the audio thread ever writes the channel state.
#pragma once

#include <atomic>
#include <cstdint>

#include "audioeffect.h"
#include "phaser_core.h"

// One program: the fifteen values in record order (not parameter order), then
// the name.
struct AVarnPhaserProgram {
    float attack = 0.01f;
    float release = 0.01f;
    float minEnv = 0.0f;
    float maxEnv = 1.0f;
    float distortion = 0.7f;
    float feedback = 0.7f;
    float frequency = 0.3f;
    float stereo = 0.5f;
    float minFreq = 0.0f;
    float maxFreq = 0.9f;
    float envLfoMix = 0.0f;
    float outGain = 0.5f;
    float dryWet = 0.0f;
    float extend = 0.0f;
    float stages = 0.47826087f;  // 11/23: 13 stages
    char name[vst2::kProgramNameCapacity] = "Init";
};

class AVarnPhaser : public vst2::AudioEffectX {
public:
    enum Param {
        kAttack,
        kRelease,
        kMinEnv,
        kMaxEnv,
        kMixture,  // Mixture (ENV-LFO)
        kFreq,
        kStereo,
        kMinFreq,
        kMaxFreq,
        kExtend,
        kStages,
        kDist,
        kFeedback,
        kGain,
        kDryWet,  // Mixture (Dry-Wet)
        kNumParams
    };
    static constexpr int kNumPrograms = 16;

    explicit AVarnPhaser(vst2::HostCallback host);
    ~AVarnPhaser() override;

    bool constructionFailed() const override { return programs_ == nullptr || noise_ == nullptr; }

    // Host threads or editor. Stores the value in the parameter and the
    // current program, then recomputes what depends on it.
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;

    // Audio thread.
    void process(float** inputs, float** outputs, int32_t frames) override;
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;

    // Host threads.
    void setProgram(int32_t program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(int32_t index, char* label) override;
    void getParameterDisplay(int32_t index, char* text) override;
    void getParameterName(int32_t index, char* text) override;
    void setSampleRate(float rate) override;
    // Allocates the noise table: call only while the plug-in is switched off,
    // as hosts do.
    void setBlockSize(int32_t size) override;
    void suspend() override;

    bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;
    bool copyProgram(int32_t destination) override;
    bool getInputProperties(int32_t index, vst2::VstPinProperties* properties) override;
    bool getOutputProperties(int32_t index, vst2::VstPinProperties* properties) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    bool getParameterProperties(int32_t index, vst2::VstParameterProperties* p) override;

    // Recompute operations: each reads the stored values (and the sample
    // rate) and writes the derived values.
    void SetAttack();
    void SetRelease();
    void SetMinEnv();
    void SetMaxEnv();
    void SetMixture();
    void SetMinFreq();
    void SetMaxFreq();
    void SetFreq();
    void SetStereo();
    void SetExtend();
    void SetnStages();
    void SetDist();
    void SetFeed();
    void SetGain();
    // One stage more or less, through the virtual setParameter so that an
    // editor follows; nothing happens at 23 or 3 stages.
    void SetStageUp();
    void SetStageDown();

    // For the editor's displays.
    float getLfoRate() const { return lfoRate; }
    float getDistAmount() const { return distAmount; }
    int getStageCount() const { return nStages; }

    // The audio thread's state of channel 0 (left) or 1 (right). Requests
    // posted by parameter calls show here after the next process call (one of
    // zero frames will do).
    const phaser::Channel& channelState(int channel) const { return channels_[channel & 1]; }
    int32_t noiseLength() const { return noiseLength_; }
    const float* noiseTable() const { return noise_; }

protected:
    // Called at the end of every setParameter (any index). The editor build
    // forwards it to its editor's postUpdate.
    virtual void postUpdateEditor() {}

private:
    struct ParamInfo {
        const char* name;
        const char* label;
        void (*display)(AVarnPhaser& fx, int32_t index, char* text);
        void (*apply)(AVarnPhaser& fx);  // recomputes what depends on the value
        float AVarnPhaserProgram::*field;  // where the value lives in a program
    };
    static const ParamInfo kParams[kNumParams];
    // Parameter index of each program field, in record order: the order in
    // which setProgram applies them.
    static const int kRecordOrder[kNumParams];

    // Display formatters of the table.
    static void showFloat(AVarnPhaser& fx, int32_t index, char* text);
    static void showAttack(AVarnPhaser& fx, int32_t index, char* text);
    static void showRelease(AVarnPhaser& fx, int32_t index, char* text);
    static void showRate(AVarnPhaser& fx, int32_t index, char* text);
    static void showSwitch(AVarnPhaser& fx, int32_t index, char* text);
    static void showStages(AVarnPhaser& fx, int32_t index, char* text);
    static void showDrive(AVarnPhaser& fx, int32_t index, char* text);
    static void showFeedback(AVarnPhaser& fx, int32_t index, char* text);
    static void showGain(AVarnPhaser& fx, int32_t index, char* text);
    static void showPercent(AVarnPhaser& fx, int32_t index, char* text);

    void applyFeedback();
    void SetEnvelopeMap();
    void SetLfoMap();

    template <bool Accumulate>
    void run(float** inputs, float** outputs, int32_t frames);
    void applyRequests();  // audio thread, at block start
    phaser::Coefficients snapshot() const;

    AVarnPhaserProgram* programs_ = nullptr;
    vst2::Relaxed<float> values_[kNumParams];

    // Derived values shared by both channels.
    vst2::Relaxed<float> attackCoef{0.0f}, attackComp{1.0f};
    vst2::Relaxed<float> releaseCoef{0.0f}, releaseComp{1.0f};
    vst2::Relaxed<float> lfoRate{0.0f};  // Hz
    vst2::Relaxed<double> oscCoef{2.0};
    vst2::Relaxed<float> envOffset{0.0f}, envScale{0.0f};
    vst2::Relaxed<float> lfoCenter{0.0f}, lfoDepth{0.0f};
    vst2::Relaxed<float> distAmount{0.0f}, distNorm{1.0f};  // d 0..20, D
    vst2::Relaxed<float> feedbackCoef{0.0f};                // 0..0.99
    vst2::Relaxed<float> outGain{1.0f};
    vst2::Relaxed<int> nStages{phaser::kMinStages};  // 3..23

    // Requests to the audio thread.
    vst2::Relaxed<bool> clearAllRequest_{false};  // suspend
    vst2::Relaxed<bool> envResetRequest_{false};
    std::atomic<uint32_t> stageClearMask_{0};  // bit k: clear stage k of both channels
    // A restart's start values and recursion factor, published by the
    // release store of the flag and taken with an acquiring exchange.
    std::atomic<bool> oscRestartRequest_{false};
    vst2::Relaxed<double> restartL1_{0.0}, restartL2_{0.0}, restartR1_{0.0}, restartR2_{0.0};

    // Audio thread's own state.
    phaser::Channel channels_[2];

    // One noise entry per frame of the host's block size (at most
    // kMaxNoiseFrames). Replaced only by setBlockSize, while switched off.
    float* noise_ = nullptr;
    int32_t noiseLength_ = 0;
};
