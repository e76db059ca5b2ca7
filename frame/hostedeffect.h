// An effect object as the suite's plug-in formats without a VST 2 host of
// their own drive it (VST 3, CLAP): built from a creator, reached only
// through its VST 2 descriptor with the checks a VST 2 host's calls pass,
// closed through effClose; and the glue between it and the state record
// (state.h). Nothing here knows a plug-in or a format.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "audioeffect.h"
#include "state.h"

namespace hosted {

// What the effects may ask of their host when nobody else answers: the version.
intptr_t quietHost(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);

// An effect object built from a creator and destroyed through its
// descriptor (effClose), as a VST 2 host does.
class OwnedEffect {
public:
    OwnedEffect() = default;
    ~OwnedEffect() { reset(); }
    OwnedEffect(const OwnedEffect&) = delete;
    OwnedEffect& operator=(const OwnedEffect&) = delete;

    // Builds the effect (effOpen follows, as from a VST 2 host); false, and
    // nothing kept, when it could not be built completely.
    bool build(vst2::AudioEffect* (*create)(vst2::HostCallback), vst2::HostCallback host);
    void reset();

    vst2::AudioEffect* fx() const { return fx_; }
    vst2::AEffect* ae() const { return ae_; }
    explicit operator bool() const { return fx_ != nullptr; }

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f) const {
        return ae_->dispatcher(ae_, opcode, index, value, ptr, opt);
    }
    // Through the descriptor: NaN and infinities ignored, clamped to 0..1.
    void setParameter(int32_t index, float value) const { ae_->setParameter(ae_, index, value); }
    float getParameter(int32_t index) const { return ae_->getParameter(ae_, index); }
    int32_t numParams() const { return ae_->numParams; }
    int32_t numPrograms() const { return ae_->numPrograms; }
    int32_t program() const { return static_cast<int32_t>(dispatch(vst2::effGetProgram)); }
    bool hasChunks() const { return (ae_->flags & vst2::effFlagsProgramChunks) != 0; }

private:
    vst2::AudioEffect* fx_ = nullptr;
    vst2::AEffect* ae_ = nullptr;
};

// --- Processing ------------------------------------------------------------------

// The two channels of a block as a format's host gave them, each the host's
// buffer or, for a channel the host did not give, a piece of scratch of at
// least the block size the effect was told (silence in, discarded out).
struct StereoBlock {
    float* in[2];
    float* out[2];
    bool inIsScratch[2];
    bool outIsScratch[2];
};

// Audio thread: processReplacing of `effect` over frames [from, to) of
// `block`, in pieces of at most `maxBlock` frames (the block size the effect
// was told). Every format cuts a block at its parameter changes and renders
// the stretches between them with this; no allocation, no lock.
inline void renderSpan(const OwnedEffect& effect, const StereoBlock& block, int32_t from, int32_t to,
                       int32_t maxBlock) {
    while (from < to) {
        const int32_t n = to - from < maxBlock ? to - from : maxBlock;
        float* in[2];
        float* out[2];
        for (int c = 0; c < 2; ++c) {
            in[c] = block.inIsScratch[c] ? block.in[c] : block.in[c] + from;
            out[c] = block.outIsScratch[c] ? block.out[c] : block.out[c] + from;
        }
        effect.ae()->processReplacing(effect.ae(), in, out, n);
        from += n;
    }
}

// --- Random state ---------------------------------------------------------------

// While it lives, the C library's random generator (rand) runs on a state of
// its own, and the process's state is left where it was. An effect may draw
// from rand when it is built (the phaser fills its noise table): the
// effects of a controller or main-thread model, which process no audio, must not move the sequence
// the processor's effect draws from, so that it sounds as the VST 2 build
// loaded alone does. User-interface thread, never the audio thread.
class PrivateRandom {
public:
    PrivateRandom() : previous_(initstate(1, state_, sizeof state_)) {}
    ~PrivateRandom() { setstate(previous_); }
    PrivateRandom(const PrivateRandom&) = delete;
    PrivateRandom& operator=(const PrivateRandom&) = delete;

private:
    char state_[256];
    char* previous_;
};

// --- State -------------------------------------------------------------------

// What a record for this effect (of the plug-in with VST 2 unique ID
// `uniqueId`) must be.
state::Shape shapeOf(const OwnedEffect& effect, int32_t uniqueId);
// The effect's state as a record: every program's name and values, read
// without switching programs (vst2::AudioEffect::readProgram), or the chunk.
// False when the effect cannot give it.
bool captureState(const OwnedEffect& effect, int32_t uniqueId, state::Record& out);
// Reads one record through `read` (no byte beyond its end) and checks it.
// `read(buffer, n)` gives the count of bytes it read, fewer only at the
// stream's end.
template <class Read>
state::Refusal readRecord(Read&& read, const state::Shape& shape, state::Record& out);
// Loads a checked record as a VST 2 bank is loaded: each program's values
// and name, then the current program; or the chunk. False when the effect
// refused the chunk (then nothing changed).
bool applyState(const OwnedEffect& effect, const state::Record& record);

template <class Read>
state::Refusal readRecord(Read&& read, const state::Shape& shape, state::Record& out) {
    std::vector<uint8_t> bytes(state::kHeaderBytes + state::fixedBytes(shape.kind));
    const int64_t head = read(bytes.data(), static_cast<int64_t>(state::kHeaderBytes));
    state::Refusal r = state::checkHeader(bytes.data(), static_cast<size_t>(head), shape);
    if (r != state::Refusal::kNone) return r;
    const int64_t fixed = static_cast<int64_t>(state::fixedBytes(shape.kind));
    const int64_t more = read(bytes.data() + state::kHeaderBytes, fixed);
    uint64_t total = 0;
    r = state::checkFixed(bytes.data(), static_cast<size_t>(head + more), shape, total);
    if (r != state::Refusal::kNone) return r;
    const size_t prefix = bytes.size();
    bytes.resize(static_cast<size_t>(total));
    const int64_t rest = static_cast<int64_t>(total - prefix);
    const int64_t got = read(bytes.data() + prefix, rest);
    if (got < rest) return state::Refusal::kTruncated;
    return state::decode(bytes.data(), bytes.size(), shape, out);
}

}  // namespace hosted
