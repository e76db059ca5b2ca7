// Ensemble chorus: three VDelay pairs driven by one set of twelve
// parameters. Pairs 2 and 3 get the same values scaled by fixed factors
// below 1, so the three sweep at different depths and rates. Line 1 of each
// pair carries the left channel, line 2 the right. The pairs run side by side
// and are summed (parallel) or one after another (serial modulation); the
// wet signal is mixed with the dry input and can be inverted.
#pragma once

#include <atomic>
#include <cstdint>

#include "audioeffect.h"
#include "vdelay.h"

struct AChorusProgram {
    // Parameter values 0..1 in parameter-index order; a host thread may set
    // one while the editor's window thread reads it.
    vst2::Relaxed<float> values[12];
    char name[vst2::kProgramNameCapacity];
};

class AChorus : public vst2::AudioEffectX {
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

    explicit AChorus(vst2::HostCallback host);
    ~AChorus() override;

    // Host threads or editor. Stores the value in the current program and
    // maps it at once; the pairs pick up sweep changes at the start of the
    // next processing call. Every change, of any index, is passed on to the
    // editor, which shows it on its window thread.
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override;

    // Audio thread.
    void process(float** inputs, float** outputs, int32_t frames) override;
    void processReplacing(float** inputs, float** outputs, int32_t frames) override;

    // Host threads. A program change re-applies every value in index order
    // and silences the delay lines.
    void setProgram(int32_t program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    void getParameterLabel(int32_t index, char* label) override;
    void getParameterDisplay(int32_t index, char* text) override;
    void getParameterName(int32_t index, char* text) override;
    // Returns the level and clears it; nothing sets it, so always 0.
    float getVu() override;
    // Reallocates the delay lines for the new rate and re-applies the
    // current program so that every delay fits the new buffers. Must not
    // run while a processing call is under way (hosts change the rate while
    // the plug-in is switched off).
    void setSampleRate(float rate) override;
    // Silences the delay lines (from the next processing call on).
    void suspend() override;

    // Programs, a delay buffer or the editor could not be allocated.
    bool constructionFailed() const override { return failed_; }

private:
    template <bool Accumulate>
    void run(float** inputs, float** outputs, int32_t frames);
    template <bool Accumulate, int Mode>
    void loop(const float* inL, const float* inR, float* outL, float* outR, int32_t frames);
    // Audio thread: hands pending sweep settings and clear requests to the
    // pairs, which only the audio thread touches while processing.
    void applyPending();
    void storeParameter(int32_t index, float value);
    void applyToPairs(int32_t index, float value);
    bool pairsHaveBuffers() const;

    bool failed_ = false;
    AChorusProgram* programs_ = nullptr;
    VDelay pairs_[kNumPairs]{VDelay(44100.0f), VDelay(44100.0f), VDelay(44100.0f)};
    vst2::Relaxed<float> vu_{0.0f};
    vst2::Relaxed<bool> serial_{false};
    vst2::Relaxed<float> polarity_{1.0f};  // 1 - 2 x Neg.Delay
    vst2::Relaxed<float> wetGain_{0.0f};   // Wet Mix x polarity
    vst2::Relaxed<float> dry_{0.0f};       // Dry Mix
    vst2::Relaxed<bool> buffersOk_{false};
    // Values of parameters 0..7 waiting for the audio thread, with one bit
    // per parameter plus kClearBit in `pending_`.
    vst2::Relaxed<float> pairValues_[kNumParams];
    std::atomic<uint32_t> pending_{0};
};
