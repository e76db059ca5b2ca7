// Ensemble chorus: three VDelay pairs driven by one set of twelve
// parameters. Pairs 2 and 3 get the same values scaled by fixed factors
// below 1, so the three sweep at different depths and rates. Line 1 of each
// pair carries the left channel, line 2 the right. The pairs run side by side
// and are summed (parallel) or one after another (serial modulation); the
// wet signal is mixed with the dry input and can be inverted.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "editorbuild.h"
#include "paramtable.h"
#include "vdelay.h"

struct AChorusProgram {
    vst2::Relaxed<float> values[12];  // parameter values 0..1 in parameter-index order
    vst2::ProgramName<> name;
};
static_assert(sizeof(AChorusProgram) == 12 * sizeof(float) + vst2::kProgramNameCapacity &&
                  std::is_standard_layout<AChorusProgram>::value &&
                  offsetof(AChorusProgram, name) == 12 * sizeof(float),
              "twelve floats, then the 24-byte name");

// The chorus carries its editor itself, so it is its own editor build: every
// setParameter also reaches a registered editor.
class AChorus : public vst2::EditorBuild<vst2::TableEffect<AChorus, AChorusProgram, 12>> {
public:
    enum Param {
        kDelay1,
        kDepth1,
        kSpeed1,
        kFeedback1,
        kDelay2,
        kDepth2,
        kSpeed2,
        kFeedback2,
        kDryMix,
        kWetMix,
        kSerialMod,
        kNegDelay,
        kNumParams
    };
    static constexpr int32_t kNumPrograms = 16;
    static constexpr int32_t kNumPairs = 3;
    // Rates outside this range are refused and the previous rate kept: below
    // about 100 Hz a speed of 1 gives a period of 0 samples (below 10 Hz the
    // buffers are empty), above about 21 MHz the slowest period no longer
    // fits 32 bits. Both bounds lie well inside those and outside any audio
    // rate.
    static constexpr float kMinSampleRate = 1000.0f;
    static constexpr float kMaxSampleRate = 1536000.0f;

    // Creates its editor (ACEditor) at the end, as the plug-in does; defined
    // beside the editor (achorus_editor.cpp).
    explicit AChorus(vst2::HostCallback host);
    // With the editor `makeEditor` creates at the end (it registers itself),
    // or none when null: the effect alone, as the LV2 build runs it.
    using EditorMaker = vst2::AEffEditor* (*)(AChorus* fx);
    AChorus(vst2::HostCallback host, EditorMaker makeEditor);

    // Host threads. A program change re-applies every value in index order
    // (the table routine) and then silences the delay lines.
    void setProgram(int32_t program) override;
    // Returns the level and clears it; nothing sets it, so always 0.
    float getVu() override;
    // Reallocates the delay lines for the new rate and re-applies the
    // current values so that every delay fits the new buffers. Must not
    // run while a processing call is under way (hosts change the rate while
    // the plug-in is switched off).
    void setSampleRate(float rate) override;
    // Silences the delay lines (from the next processing call on).
    void suspend() override;

    // Programs, a delay buffer or the editor could not be allocated.
    bool constructionFailed() const override { return failed_; }

private:
    // Audio thread. Dry Mix, Wet Mix and Neg.Delay are read as stored at
    // every sample, SerialMod once per call.
    friend struct vst2::KernelAccess;
    template <bool Accumulate>
    void run(float** inputs, float** outputs, int32_t frames);
    template <bool Accumulate, int Mode>
    void loop(const float* inL, const float* inR, float* outL, float* outR, int32_t frames);
    // Audio thread: hands pending sweep settings and clear requests to the
    // pairs, which only the audio thread touches while processing.
    void applyPending();
    void applyToPairs(int32_t index, float value);
    bool pairsHaveBuffers() const;
    // The apply function of the sweep and feedback rows: the value waits
    // for the audio thread, which hands it to the pairs.
    template <int32_t Index>
    static void toPairs(AChorus& fx, float value) {
        fx.pairValues_[Index] = value;
        fx.pending_.fetch_or(1u << Index, std::memory_order_release);
    }
    // The signed wet level: Wet Mix x (1 - 2 x Neg.Delay), from the two
    // values as they are stored now, so the newest of both always counts.
    float wetGain() const { return values_[kWetMix] * (1.0f - 2.0f * values_[kNegDelay]); }

    static const Table kTable;
    bool failed_ = false;
    VDelay pairs_[kNumPairs]{VDelay(44100.0f), VDelay(44100.0f), VDelay(44100.0f)};
    vst2::Relaxed<float> vu_{0.0f};
    vst2::Relaxed<bool> buffersOk_{false};
    // Values of parameters 0..7 waiting for the audio thread, with one bit
    // per parameter plus kClearBit in `pending_`.
    vst2::Relaxed<float> pairValues_[kNumParams];
    std::atomic<uint32_t> pending_{0};
};
