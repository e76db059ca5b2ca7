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
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "paramtable.h"
#include "phaser_core.h"

// One program: the fifteen values in record order (not parameter order), then
// the name. Fresh programs hold the table's initial values and "Init".
struct AVarnPhaserProgram {
    vst2::Relaxed<float> attack;
    vst2::Relaxed<float> release;
    vst2::Relaxed<float> minEnv;
    vst2::Relaxed<float> maxEnv;
    vst2::Relaxed<float> distortion;
    vst2::Relaxed<float> feedback;
    vst2::Relaxed<float> frequency;
    vst2::Relaxed<float> stereo;
    vst2::Relaxed<float> minFreq;
    vst2::Relaxed<float> maxFreq;
    vst2::Relaxed<float> envLfoMix;
    vst2::Relaxed<float> outGain;
    vst2::Relaxed<float> dryWet;
    vst2::Relaxed<float> extend;
    vst2::Relaxed<float> stages;
    vst2::ProgramName<> name;
};
static_assert(sizeof(AVarnPhaserProgram) == 15 * sizeof(float) + vst2::kProgramNameCapacity &&
                  std::is_standard_layout<AVarnPhaserProgram>::value &&
                  offsetof(AVarnPhaserProgram, name) == 15 * sizeof(float),
              "fifteen floats, then the 24-byte name");

class AVarnPhaser : public vst2::TableEffect<AVarnPhaser, AVarnPhaserProgram, 15> {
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

    bool constructionFailed() const override { return programsMissing() || noise_ == nullptr; }

    // Host threads.
    void setSampleRate(float rate) override;
    // Allocates the noise table: call only while the plug-in is switched off,
    // as hosts do.
    void setBlockSize(int32_t size) override;
    void suspend() override;

    // The program names as stored (no number) and copies of whole programs.
    bool getProgramNameIndexed(int32_t category, int32_t index, char* text) override;
    bool copyProgram(int32_t destination) override;
    bool getInputProperties(int32_t index, vst2::VstPinProperties* properties) override;
    bool getOutputProperties(int32_t index, vst2::VstPinProperties* properties) override;
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;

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
    float getFeedbackCoef() const { return feedbackCoef; }

    // The audio thread's state of channel 0 (left) or 1 (right). Requests
    // posted by parameter calls show here after the next process call (one of
    // zero frames will do).
    const phaser::Channel& channelState(int channel) const { return channels_[channel & 1]; }
    int32_t noiseLength() const { return noiseLength_; }
    const float* noiseTable() const { return noise_; }

private:
    static const Table kTable;

    void applyFeedback();
    void SetEnvelopeMap();
    void SetLfoMap();

    friend struct vst2::KernelAccess;
    template <bool Accumulate>
    void run(float** inputs, float** outputs, int32_t frames);
    void applyRequests();  // audio thread, at block start
    phaser::Coefficients snapshot() const;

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
