// Arbitrary bytes as a Vitrane state chunk, handed over as a host does
// (effSetChunk through the dispatcher), then one block of audio through both
// process entry points. A refused chunk must leave the new effect's state
// exactly as it was.
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "vitraneeffect.h"

namespace {

constexpr int32_t kFrames = 256;

struct Signal {
    Signal() {
        unsigned seed = 1;
        for (int32_t i = 0; i < kFrames; ++i) {
            seed = seed * 1664525u + 1013904223u;
            left[i] = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 2.4f;
            right[i] = -left[i] * 0.5f;
        }
    }
    float left[kFrames];
    float right[kFrames];
};

std::vector<unsigned char> chunkOf(VitraneEffect& fx) {
    void* data = nullptr;
    const intptr_t size = fx.dispatcher(vst2::effGetChunk, 0, 0, &data, 0.0f);
    if (size <= 0 || !data) return {};
    const unsigned char* p = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(p, p + size);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Signal signal;
    if (size > (1u << 20)) return 0;
    std::unique_ptr<VitraneEffect> fx(new (std::nothrow) VitraneEffect(nullptr));
    if (!fx || fx->constructionFailed()) return 0;
    const std::vector<unsigned char> before = chunkOf(*fx);

    // An exactly sized copy, so that reading past the end is caught.
    std::unique_ptr<unsigned char[]> bytes(new unsigned char[size ? size : 1]);
    if (size) std::memcpy(bytes.get(), data, size);
    const intptr_t taken = fx->dispatcher(vst2::effSetChunk, 0, static_cast<intptr_t>(size),
                                          bytes.get(), 0.0f);
    if (taken == 0 && chunkOf(*fx) != before) __builtin_trap();

    float inL[kFrames], inR[kFrames], outL[kFrames], outR[kFrames];
    std::memcpy(inL, signal.left, sizeof inL);
    std::memcpy(inR, signal.right, sizeof inR);
    float* in[2] = {inL, inR};
    float* out[2] = {outL, outR};
    fx->processReplacing(in, out, kFrames);
    fx->process(in, out, kFrames);
    // The state reads back as a chunk of its own layout.
    const std::vector<unsigned char> after = chunkOf(*fx);
    if (after.size() < 45 || (after.size() - 45) % 8 != 0) __builtin_trap();
    return 0;
}
