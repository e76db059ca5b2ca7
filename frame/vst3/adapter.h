// What the VST 3 adapter's pieces share: reference counts, streams, an
// owned effect driven through its descriptor, and the state record glue.
// Internal to frame/vst3.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "state.h"
#include "vst3plugin.h"

namespace vst3 {

// The reference count of an object handed to a host: it starts at one (the
// creator's), queryInterface and addRef add one, and the last release
// deletes the object. Any thread.
class RefCount {
public:
    uint32_t add() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    // The count left; 0 means the caller deletes the object.
    uint32_t drop() { return refs_.fetch_sub(1, std::memory_order_acq_rel) - 1; }

private:
    std::atomic<uint32_t> refs_{1};
};

// Releases an interface pointer (if any) and clears it.
template <class T>
void releaseAndClear(T*& p) {
    if (p) p->release();
    p = nullptr;
}

// Reads exactly `n` bytes (fewer only at the stream's end); the count read.
int64_t readStream(IBStream* stream, void* buffer, int64_t n);
// Writes all `n` bytes; false when the stream took fewer.
bool writeStream(IBStream* stream, const void* buffer, size_t n);

// An effect object built from one of the entry's creators and destroyed
// through its descriptor (effClose), as a VST 2 host does.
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

// --- State -------------------------------------------------------------------

// What a record for this effect must be.
state::Shape shapeOf(const OwnedEffect& effect);
// The effect's state as a record: every program's name and values, read
// without switching programs (vst2::AudioEffect::readProgram), or the chunk.
// False when the effect cannot give it.
bool captureState(const OwnedEffect& effect, state::Record& out);
// Reads one record from the stream (no byte beyond its end) and checks it.
state::Refusal readState(IBStream* stream, const state::Shape& shape, state::Record& out);
// Loads a checked record as a VST 2 bank is loaded: each program's values
// and name, then the current program; or the chunk. False when the effect
// refused the chunk (then nothing changed).
bool applyState(const OwnedEffect& effect, const state::Record& record);

// --- Messages ----------------------------------------------------------------

// The controller tells the component of a chunk with a message of this ID
// whose binary attribute kChunkAttribute holds the effect's chunk.
constexpr const char* kChunkMessageId = "chunk";
constexpr const char* kChunkAttribute = "data";

// A message of the adapter's own, holding one binary attribute: one
// reference, the caller's.
IMessage* makeBinaryMessage(const char* id, const char* attribute, const void* data, uint32_t size);

// --- Objects the factory makes -------------------------------------------------

// Each with one reference (the caller's), or null when it could not be built.
FUnknown* createComponent();
FUnknown* createController();

// The context the host handed the factory (IPluginFactory3::setHostContext),
// with one reference added (the caller's), or null. Any thread.
FUnknown* factoryContext();

}  // namespace vst3
