// Arbitrary bytes as a VST 3 component state, handed over as a host does
// (IComponent::setState from a stream holding exactly those bytes), then
// the same bytes to the controller (setComponentState), then one block of
// audio. A refused state must leave the component's state exactly as it was
// and be refused by the controller too; an accepted one must read back as
// a good record.
//
// Linked with one plug-in's VST 3 entry (vst3::kPlugin) and the adapter's
// own sources: fuzz_vst3_state_kindra (a bank of programs) and
// fuzz_vst3_state_vitrane (a chunk).
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "state.h"
#include "vst3abi.h"

extern "C" vst3::IPluginFactory* GetPluginFactory(void);

namespace {

using namespace vst3;

constexpr int32_t kFrames = 256;

// A stream over bytes of its own, exactly sized so that reading past the
// end is caught.
class Stream final : public IBStream {
public:
    Stream(const uint8_t* data, size_t size) : bytes_(new uint8_t[size ? size : 1]), size_(size) {
        if (size) std::memcpy(bytes_.get(), data, size);
    }
    Stream() : bytes_(new uint8_t[1]), size_(0) {}

    tresult queryInterface(const char*, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    tresult read(void* buffer, int32_t n, int32_t* done) override {
        if (n < 0) return kInvalidArgument;
        const size_t left = size_ - pos_;
        const size_t take = static_cast<size_t>(n) < left ? static_cast<size_t>(n) : left;
        if (take) std::memcpy(buffer, bytes_.get() + pos_, take);
        pos_ += take;
        if (done) *done = static_cast<int32_t>(take);
        return kResultOk;
    }
    tresult write(void* buffer, int32_t n, int32_t* done) override {
        if (n < 0) return kInvalidArgument;
        const auto* b = static_cast<const uint8_t*>(buffer);
        written_.insert(written_.end(), b, b + n);
        if (done) *done = n;
        return kResultOk;
    }
    tresult seek(int64_t, int32_t, int64_t*) override { return kResultFalse; }
    tresult tell(int64_t* pos) override {
        if (pos) *pos = static_cast<int64_t>(pos_);
        return kResultOk;
    }
    const std::vector<uint8_t>& written() const { return written_; }

private:
    std::unique_ptr<uint8_t[]> bytes_;
    size_t size_;
    size_t pos_ = 0;
    std::vector<uint8_t> written_;
};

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

template <class T>
T* make(IPluginFactory* f, int32_t index, const Uid& iid) {
    PClassInfo info;
    if (f->getClassInfo(index, &info) != kResultOk) return nullptr;
    void* obj = nullptr;
    if (f->createInstance(info.cid, iid.data(), &obj) != kResultOk) return nullptr;
    return static_cast<T*>(obj);
}

std::vector<uint8_t> stateOf(IComponent* c) {
    Stream s;
    if (c->getState(&s) != kResultOk) __builtin_trap();
    return s.written();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const Signal signal;
    static IPluginFactory* factory = GetPluginFactory();
    if (!factory || size > (1u << 20)) return 0;
    IComponent* component = make<IComponent>(factory, 0, kIComponentIid);
    IEditController* controller = make<IEditController>(factory, 1, kIEditControllerIid);
    if (!component || !controller) __builtin_trap();
    component->initialize(nullptr);
    controller->initialize(nullptr);
    const std::vector<uint8_t> before = stateOf(component);

    Stream forComponent(data, size), forController(data, size);
    const tresult taken = component->setState(&forComponent);
    const tresult followed = controller->setComponentState(&forController);
    if ((taken == kResultOk) != (followed == kResultOk)) __builtin_trap();
    const std::vector<uint8_t> after = stateOf(component);
    if (taken != kResultOk && after != before) __builtin_trap();
    if (taken == kResultOk) {
        // The state now reads back as a good record of the same shape.
        if (after.size() < 16) __builtin_trap();
        state::Shape shape{};
        std::memcpy(&shape.uniqueId, &after[8], 4);
        std::memcpy(&shape.kind, &after[12], 4);
        if (shape.kind == state::kPrograms && after.size() >= 28) {
            std::memcpy(&shape.programs, &after[20], 4);
            std::memcpy(&shape.params, &after[24], 4);
        }
        state::Record record;
        if (state::decode(after.data(), after.size(), shape, record) != state::Refusal::kNone) __builtin_trap();
    }

    // One block of audio through whatever was loaded.
    void* p = nullptr;
    if (component->queryInterface(kIAudioProcessorIid.data(), &p) != kResultOk) __builtin_trap();
    auto* processor = static_cast<IAudioProcessor*>(p);
    ProcessSetup setup{kRealtime, kSample32, kFrames, 44100.0};
    processor->setupProcessing(setup);
    component->setActive(1);
    float inL[kFrames], inR[kFrames], outL[kFrames], outR[kFrames];
    std::memcpy(inL, signal.left, sizeof inL);
    std::memcpy(inR, signal.right, sizeof inR);
    float* in[2] = {inL, inR};
    float* out[2] = {outL, outR};
    AudioBusBuffers inBus{}, outBus{};
    inBus.numChannels = outBus.numChannels = 2;
    inBus.channelBuffers32 = in;
    outBus.channelBuffers32 = out;
    ProcessData d{};
    d.symbolicSampleSize = kSample32;
    d.numSamples = kFrames;
    d.numInputs = d.numOutputs = 1;
    d.inputs = &inBus;
    d.outputs = &outBus;
    if (processor->process(d) != kResultOk) __builtin_trap();
    component->setActive(0);

    processor->release();
    controller->terminate();
    component->terminate();
    controller->release();
    component->release();
    return 0;
}
