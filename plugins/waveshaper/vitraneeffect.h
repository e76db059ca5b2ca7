// The waveshaper effect: per channel a Butterworth pre-filter, a pre-gain, a
// hard clip to +-1, the odd-symmetric table shaper of the drawn curve, a
// Butterworth post-filter, a post-gain and a dry/wet mix. The filter cutoffs
// glide to new settings over 3000 samples. There are no programs: the whole
// state, curve included, travels to the host as one chunk.
#pragma once

#include <atomic>
#include <cstdint>

#include "butterfilter.h"
#include "paramtable.h"
#include "shaper.h"
#include "triple_buffer.h"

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
    static constexpr float kGlideSamples = 3000.0f;
    static constexpr float kGlideTolerance = 0.01f;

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
    // Host threads, at the same time as parameter changes on others.
    // Returns 1 when the chunk was taken, 0 (and nothing changed) when refused:
    // wrong magic, fewer than 45 + 8N bytes, N outside 0..50, a point or
    // parameter value that is not a finite number, or a curve whose output
    // level leaves +-kMaxLevel. The curve goes into the shared point set and
    // the tables; the editable copy takes it up at its next curve() call.
    int32_t setChunk(void* data, int32_t byteSize, bool isPreset = false) override;

    // The curve a chunk holds, checked as setChunk checks it (magic, size,
    // count, finite points); false for a chunk setChunk refuses for these.
    static bool curveOfChunk(const void* data, int32_t byteSize, waveshaper::Point* points, int* count);
    // Host threads: the curve alone, as a chunk loads it (shared point set,
    // tables), the parameters untouched. False, and nothing changed, for a
    // point that is not finite or a curve whose level leaves +-kMaxLevel.
    bool loadCurve(const waveshaper::Point* points, int count);
    // Any thread, the audio thread among them (never waits): the point set
    // the tables and the chunk are made of now.
    waveshaper::CurveSnapshot curveNow() const {
        waveshaper::CurveSnapshot set;
        shared_.Load(set);
        return set;
    }

    // Host threads, while the plug-in is suspended (no block running).
    void setSampleRate(float rate) override;
    void suspend() override;

    bool constructionFailed() const override;

    // The editable copy of the curve, for the one thread that edits it (the
    // curve view's window thread): brought up to date with a curve loaded
    // from a chunk since the last call. Its edits go into the shared point
    // set at once; setting parameter 0 then rebuilds the tables from it.
    waveshaper::CShaper& curve() {
        curve_.Refresh();
        return curve_;
    }

    // Where the cutoffs are at this moment (written by the audio thread).
    float preCutoffNow() const { return preNow_; }
    float postCutoffNow() const { return postNow_; }
    // The most recently published transfer and difference tables. Only
    // meaningful while no block runs.
    const float* publishedTransfer() const;
    const float* publishedDifference() const;

protected:
    // Builds the tables of the shared point set and publishes them, or leaves
    // that to the thread already rebuilding, which then builds again.
    void rebuildTables();

private:
    // Set from host threads or the editor's window thread, any number at
    // once. Index 0 is a trigger that rebuilds the transfer table from the
    // curve (a few milliseconds, on the caller's thread; a call that finds
    // another thread rebuilding leaves the rebuild to it and returns at once)
    // and keeps no value; the others store the value and derive gains, glide
    // targets and filter types for the next block.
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

    // Builds the tables of `set` into `t`; false when an entry is not finite
    // or beyond kMaxLevel.
    static bool buildTables(const waveshaper::CurveSnapshot& set, Tables& t);

    void applyPreGain(float v) { preGain_ = 2.0f * v; }
    void applyPostGain(float v) { postGain_ = 2.0f * v; }
    void applyPreFilter(float v);
    void applyPostFilter(float v);
    void applyPreSwitch(float v);
    void applyPostSwitch(float v);

    // Audio thread: no allocation, no lock, no system call. Takes up newly
    // published tables and filter types at the start of the block.
    friend struct vst2::KernelAccess;
    template <bool Accumulate>
    void run(float** inputs, float** outputs, int32_t frames);
    template <bool Accumulate, bool Glide>
    void loop(float** inputs, float** outputs, int32_t frames, const Tables& tables);
    void pickUpFilterTypes();

    // The point set the tables and the chunk are made of, and the copy of it
    // the curve view edits.
    waveshaper::SharedCurve shared_;
    waveshaper::CShaper curve_;
    waveshaper::CButterFilter preLeft_, postLeft_, preRight_, postRight_;

    // Rebuilt on the threads that set parameter 0 or a chunk, taken up by the
    // audio thread at the start of a block.
    dsp::TripleBuffer<Tables> tables_;

    vst2::Relaxed<float> preNow_{0.5f}, postNow_{0.5f};
    vst2::Relaxed<float> preTarget_{0.5f}, postTarget_{0.5f};
    vst2::Relaxed<float> preStep_{0.0f}, postStep_{0.0f};
    vst2::Relaxed<float> preGain_{1.0f}, postGain_{1.0f};

    // Filter types. The audio thread gives both filters of a pair the type
    // of the switch's stored value at the start of a block, and clears their
    // state whenever setters changed the type since the last block: each
    // real change is counted, so that a change made and undone between two
    // blocks still clears the state as each change does. Setters on several
    // threads at once can neither lose a change nor leave the filters of a
    // type other than the value's.
    struct TypeChanges {
        std::atomic<uint32_t> type{0};     // of the value a setter applied last
        std::atomic<uint32_t> changes{0};  // real changes so far
        // Any thread, after the value is stored.
        void Note(float v);
    };
    TypeChanges preChanges_, postChanges_;
    uint32_t preChangesSeen_ = 0, postChangesSeen_ = 0;  // the audio thread's

    unsigned char chunk_[kMaxChunkSize];
};
