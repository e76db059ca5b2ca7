// ovk Skelvo!: a loop pitch changer. Every transient starts a new recording
// that is played back at once, pitched down by up to 25 semitones, with hold,
// decay, mix and a stereo (HIGH) or mono (LOW) quality. No editor: the host
// shows its generic controls for the seven parameters.
#pragma once

#include "audioeffect.h"
#include "pitch_loop.h"

class Plug : public vst2::AudioEffectX {
public:
    enum Param { kTune, kFine, kDecay, kThresh, kHold, kMix, kQuality, kNumParams };

    explicit Plug(vst2::HostCallback host);
    ~Plug() override = default;

    // Refused by the entry point when a recording buffer could not be allocated.
    bool constructionFailed() const override { return !loop_.ok(); }

    // Host threads: store the value, then recompute every derived value.
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;

    // Audio thread: no allocation, no locks, no system calls.
    void process(float** inputs, float** outputs, int32_t frames) override;
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;

    // Host threads. Names longer than 31 characters are cut.
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(int32_t index, char* label) override;
    void getParameterDisplay(int32_t index, char* text) override;
    void getParameterName(int32_t index, char* text) override;

    // Switching off clears the recordings; a loop in progress runs on silence.
    void suspend() override;

    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;

private:
    // One row per parameter: exact name and label, the field that stores the
    // value, and the display formatter (given the value and the sample rate).
    struct ParamInfo {
        const char* name;
        const char* label;
        vst2::Relaxed<float> Plug::*field;
        void (*display)(float value, float sampleRate, char* text);
    };
    static const ParamInfo kParams[kNumParams];

    template <bool Accumulate>
    void run(float** inputs, float** outputs, int32_t frames);
    void updateDerived();

    // Stored parameter values, 0..1 (field order differs from the index order).
    vst2::Relaxed<float> fThresh{0.6f};
    vst2::Relaxed<float> fDecay{0.5f};
    vst2::Relaxed<float> fTune{1.0f};
    vst2::Relaxed<float> fMix{1.0f};
    vst2::Relaxed<float> fHold{0.45f};
    vst2::Relaxed<float> fFine{1.0f};
    vst2::Relaxed<float> fQuality{0.4f};

    // Derived values, written by setParameter and read by the audio thread.
    vst2::Relaxed<float> threshold_{1.0f};  // linear level, read at every sample
    vst2::Relaxed<float> decay_{1.0f};      // per-sample loop gain multiplier
    vst2::Relaxed<float> ratio_{1.0f};      // playback speed, 0.236 .. 1
    vst2::Relaxed<float> wet_{0.0f};
    vst2::Relaxed<float> dry_{1.0f};
    vst2::Relaxed<int32_t> hold_{441};  // samples

    pitchloop::PitchLoop loop_;
    char programName_[32] = {};
};
