// ovk Skelvo!: a loop pitch changer. Every transient starts a new recording
// that is played back at once, pitched down by up to 25 semitones, with hold,
// decay, mix and a stereo (HIGH) or mono (LOW) quality. No editor: the host
// shows its generic controls for the seven parameters.
#pragma once

#include "paramtable.h"
#include "pitch_loop.h"

// One program and no records of it: the seven values are the current ones,
// and the program's name holds 32 bytes.
class Plug : public vst2::TableEffect<Plug, vst2::NoPrograms<32>, 7> {
public:
    enum Param { kTune, kFine, kDecay, kThresh, kHold, kMix, kQuality, kNumParams };

    explicit Plug(vst2::HostCallback host);
    ~Plug() override = default;

    // Refused by the entry point when a recording buffer could not be allocated.
    bool constructionFailed() const override { return !loop_.ok(); }

    // Switching off clears the recordings; a loop in progress runs on silence.
    void suspend() override;

    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;

private:
    // Audio thread: no allocation, no locks, no system calls.
    friend struct vst2::KernelAccess;
    template <bool Accumulate>
    void run(float** inputs, float** outputs, int32_t frames);
    // Every setParameter recomputes every derived value from the stored ones.
    void updateDerived();
    static void recompute(Plug& fx, float) { fx.updateDerived(); }

    static const Table kTable;

    // Derived values, written by setParameter and read by the audio thread.
    vst2::Relaxed<float> threshold_{1.0f};  // linear level, read at every sample
    vst2::Relaxed<float> decay_{1.0f};      // per-sample loop gain multiplier
    vst2::Relaxed<float> ratio_{1.0f};      // playback speed, 0.236 .. 1
    vst2::Relaxed<float> wet_{0.0f};
    vst2::Relaxed<float> dry_{1.0f};
    vst2::Relaxed<int32_t> hold_{441};  // samples

    pitchloop::PitchLoop loop_;
};
