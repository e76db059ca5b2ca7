// What the VST 3 adapter's pieces share: reference counts, streams, the
// owned effect driven through its descriptor, and the state record glue.
// Internal to frame/vst3.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "hostedeffect.h"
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

// The effect objects of the component and the controller (frame/hostedeffect.h).
using hosted::OwnedEffect;

// --- State -------------------------------------------------------------------

// What a record for this plug-in's effect must be, and the effect's state as
// one (frame/hostedeffect.h, with the entry's unique ID).
inline state::Shape shapeOf(const OwnedEffect& effect) { return hosted::shapeOf(effect, kPlugin.uniqueId); }
inline bool captureState(const OwnedEffect& effect, state::Record& out) {
    return hosted::captureState(effect, kPlugin.uniqueId, out);
}
// Reads one record from the stream (no byte beyond its end) and checks it.
state::Refusal readState(IBStream* stream, const state::Shape& shape, state::Record& out);
using hosted::applyState;

// --- Messages ----------------------------------------------------------------

// The controller tells the component of a chunk with a message of this ID
// whose binary attribute kChunkAttribute holds the effect's chunk.
constexpr const char* kChunkMessageId = "chunk";
constexpr const char* kChunkAttribute = "data";
// The component tells the controller the sample rate it was set up with
// (texts in milliseconds of a time in samples depend on it) with a message
// of this ID whose float attribute kRateAttribute holds the rate.
constexpr const char* kRateMessageId = "rate";
constexpr const char* kRateAttribute = "rate";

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
