// The waveshaper effect: per channel a Butterworth pre-filter, a pre-gain, a
// hard clip to +-1, the odd-symmetric table shaper of the drawn curve, a
// Butterworth post-filter, a post-gain and a dry/wet mix. The filter cutoffs
// glide to new settings over 3000 samples. There are no programs: the whole
// state, curve included, travels to the host as one chunk.
#pragma once

#include <atomic>
#include <cstdint>

#include "filter_stage.h"
#include "paramtable.h"
#include "shaper.h"

class VitraneEffect : public vst2::TableEffect<VitraneEffect, vst2::NoPrograms<>, 8> {
public:
    enum Param {
        kShaper,      // trigger: rebuilds the transfer table from the curve
        kPreGain,     // factor 2v
        kPreFilter,   // target cutoff position of both pre-filters
        kPostGain,    // factor 2v
        kPostFilter,  // target cutoff position of both post-filters
        kPreSwitch,   // 0 low-pass, anything else high-pass
        kPostSwitch,
        kDryWet,      // weight of the dry input (1 dry only, 0 shaped only)
        kNumParams
    };
    static constexpr int kTableSize = 1024;
    // Cutoff glides last 3000 samples and stop within 0.01 of the target.
    static constexpr float kGlideSamples = waveshaper::FilterStage::kGlideSamples;
    static constexpr float kGlideTolerance = waveshaper::FilterStage::kGlideTolerance;

    // Chunk layout: 13-byte magic, int32 N at 13, N points (x, y floats) at
    // 17, then the seven parameter values 1 .. 7.
    static constexpr int kMagicSize = 13;
    static constexpr int kCountOffset = 13;
    static constexpr int kPointsOffset = 17;
    static constexpr int kChunkFixedSize = 45;  // magic + N + seven floats
    static constexpr int kMaxChunkSize = kChunkFixedSize + 8 * waveshaper::kMaxPoints;

    explicit VitraneEffect(vst2::HostCallback host);
    ~VitraneEffect() override = default;

    // Host threads. There is one state (named "Init" at first), so program
    // changes do nothing.
    void setProgram(int32_t /*program*/) override {}

    // Host threads. The chunk stays valid until the next getChunk or the
    // effect's end.
    int32_t getChunk(void** data, bool isPreset = false) override;
    // Returns 1 when the chunk was taken, 0 (and nothing changed) when refused:
    // wrong magic, fewer than 45 + 8N bytes, N outside 0..50, a point or
    // parameter value that is not a finite number, or a curve whose output
    // level leaves +-kMaxLevel.
    int32_t setChunk(void* data, int32_t byteSize, bool isPreset = false) override;

    // Host threads, while the plug-in is suspended (no block running).
    void setSampleRate(float rate) override;
    void suspend() override;

    bool constructionFailed() const override;

    // The drawn curve; the curve view edits it and then sets parameter 0.
    waveshaper::CShaper& curve() { return curve_; }

    // Where the cutoffs are at this moment (written by the audio thread).
    float preCutoffNow() const { return stages_[kPre].Now(); }
    float postCutoffNow() const { return stages_[kPost].Now(); }
    // The most recently published transfer and difference tables. Only
    // meaningful while no block runs.
    const float* publishedTransfer() const;
    const float* publishedDifference() const;

protected:
    // Samples the curve into the writer's spare tables and publishes them.
    void rebuildTables();

private:
    // Set from host threads or the editor's window thread. Index 0 is a
    // trigger that rebuilds the transfer table from the curve (a few
    // milliseconds, never on the audio thread) and keeps no value; the
    // others store the value and derive gains, glide targets and filter
    // types for the next block.
    static const Table kTable;

    // Transfer table T and difference table D of one curve.
    struct Tables {
        float transfer[kTableSize];
        float difference[kTableSize];
    };

    // Output levels a chunk's curve may reach: 120 dB above full scale. Curves
    // drawn in the editor stay within 0..1; beyond this bound the
    // post-filters' state (up to some 1e5 times its input for the lowest
    // cutoffs at high rates) could overflow to infinity.
    static constexpr float kMaxLevel = 1e6f;

    // Builds the tables of `shaper` into the spare set; false when an entry
    // is not finite or beyond kMaxLevel.
    bool buildSpare(waveshaper::CShaper& shaper);
    void publishSpare();

    void applyPreGain(float v) { preGain_ = 2.0f * v; }
    void applyPostGain(float v) { postGain_ = 2.0f * v; }
    void applyPreFilter(float v) { stages_[kPre].GlideTo(v); }
    void applyPostFilter(float v) { stages_[kPost].GlideTo(v); }
    void applyPreSwitch(float v) { stages_[kPre].RequestType(v); }
    void applyPostSwitch(float v) { stages_[kPost].RequestType(v); }

    // Audio thread: no allocation, no lock, no system call. Takes up newly
    // published tables and filter types at the start of the block.
    friend struct vst2::KernelAccess;
    template <bool Accumulate>
    void run(float** inputs, float** outputs, int32_t frames);
    template <bool Accumulate, bool Glide>
    void loop(float** inputs, float** outputs, int32_t frames, const Tables& tables);

    waveshaper::CShaper curve_;
    // The pre-filters (before the shaper) and the post-filters (after it).
    enum Stage { kPre, kPost, kNumStages };
    waveshaper::FilterStage stages_[kNumStages];

    // Table publication between one writer (the thread that sets parameter 0
    // or a chunk) and the audio thread, as a triple buffer: the writer fills
    // its spare set, then swaps it into the middle slot marked fresh; the
    // audio thread, at the start of a block, swaps a fresh middle set for the
    // one it used. Neither side ever writes a set the other may be reading.
    Tables tables_[3];
    static constexpr unsigned kFresh = 4;
    std::atomic<unsigned> middle_{1};
    unsigned spare_ = 2;   // writer's
    unsigned front_ = 0;   // audio thread's

    vst2::Relaxed<float> preGain_{1.0f}, postGain_{1.0f};

    unsigned char chunk_[kMaxChunkSize];
};
