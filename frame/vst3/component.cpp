// The component: the processor half of a VST 3 plug-in, owning the effect
// class that makes the sound. Every call reaches the effect through its VST 2
// descriptor, as a VST 2 host's would.
//
// Threads: the host's UI thread calls everything but process (and, in some
// hosts, setProcessing and setActive, which Ardour also calls from its audio
// thread when an export starts); process runs on the audio thread and never
// allocates, locks, logs or calls the system: what it needs is allocated in
// setupProcessing.
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <new>

#include "adapter.h"
#include "message.h"

namespace vst3 {
namespace {

// Queues beyond this many (more than one per parameter and the program
// parameter, which a host has no reason to send) have their points applied
// at the start of the block, in queue order.
int32_t queueCapacity(int32_t numParams) { return 2 * (numParams + 1) + 16; }

class Component final : public IComponent, public IAudioProcessor, public IConnectionPoint {
public:
    bool build() { return effect_.build(kPlugin.createProcessor, &quietHost); }

    // --- FUnknown (any thread) ------------------------------------------------
    tresult queryInterface(const char* iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        void* found = nullptr;
        if (kIComponentIid.is(iid) || kIPluginBaseIid.is(iid) || kFUnknownIid.is(iid))
            found = static_cast<IComponent*>(this);
        else if (kIAudioProcessorIid.is(iid))
            found = static_cast<IAudioProcessor*>(this);
        else if (kIConnectionPointIid.is(iid))
            found = static_cast<IConnectionPoint*>(this);
        *obj = found;
        if (!found) return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32_t addRef() override { return refs_.add(); }
    uint32_t release() override {
        const uint32_t left = refs_.drop();
        if (left == 0) delete this;
        return left;
    }

    // --- IPluginBase (UI thread) ----------------------------------------------
    // A second initialize (Ardour calls it twice on one-class plug-ins) keeps
    // the first context.
    tresult initialize(FUnknown* context) override {
        if (initialized_) return kResultOk;
        initialized_ = true;
        context_ = context;
        if (context_) context_->addRef();
        return kResultOk;
    }
    tresult terminate() override {
        if (active_) setActive(0);
        releaseAndClear(peer_);
        releaseAndClear(context_);
        initialized_ = false;
        return kResultOk;
    }

    // --- IComponent (UI thread) -----------------------------------------------
    tresult getControllerClassId(char* classId) override {
        if (!classId) return kInvalidArgument;
        const Uid id = controllerUid();
        std::memcpy(classId, id.bytes, sizeof id.bytes);
        return kResultOk;
    }
    tresult setIoMode(IoMode) override { return kResultOk; }
    int32_t getBusCount(MediaType type, BusDirection dir) override {
        return type == kAudio && (dir == kInput || dir == kOutput) ? 1 : 0;
    }
    tresult getBusInfo(MediaType type, BusDirection dir, int32_t index, BusInfo& bus) override {
        if (type != kAudio || (dir != kInput && dir != kOutput) || index != 0) return kInvalidArgument;
        std::memset(&bus, 0, sizeof bus);
        bus.mediaType = kAudio;
        bus.direction = dir;
        bus.channelCount = 2;
        toUtf16(dir == kInput ? "Stereo In" : "Stereo Out", bus.name, 128);
        bus.busType = kMain;
        bus.flags = kDefaultActive;
        return kResultOk;
    }
    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult activateBus(MediaType type, BusDirection dir, int32_t index, TBool state) override {
        if (type != kAudio || (dir != kInput && dir != kOutput) || index != 0) return kInvalidArgument;
        // An inactive input is silence; an output is always computed.
        if (dir == kInput) inputActive_ = state != 0;
        return kResultOk;
    }
    // setActive(1): switched off and on, so every history is cleared;
    // setActive(0): switched off. Ardour also calls it from its audio
    // thread when an export starts: the adapter adds nothing to the
    // effect's own suspend and resume here (no allocation, no lock).
    tresult setActive(TBool state) override {
        effect_.dispatch(vst2::effMainsChanged, 0, 0);
        if (state) effect_.dispatch(vst2::effMainsChanged, 0, 1);
        active_ = state != 0;
        return kResultOk;
    }
    // The record from the stream's current position on; nothing changes
    // unless the whole record is good.
    tresult setState(IBStream* stream) override {
        if (!stream) return kInvalidArgument;
        state::Record record;
        if (readState(stream, shapeOf(effect_), record) != state::Refusal::kNone) return kResultFalse;
        return applyState(effect_, record) ? kResultOk : kResultFalse;
    }
    // Written from the stream's current position (hosts put a header
    // before it); no program switch on the processing effect.
    tresult getState(IBStream* stream) override {
        if (!stream) return kInvalidArgument;
        state::Record record;
        if (!captureState(effect_, record)) return kResultFalse;
        const std::vector<uint8_t> bytes = state::encode(record);
        return writeStream(stream, bytes.data(), bytes.size()) ? kResultOk : kResultFalse;
    }

    // --- IAudioProcessor (UI thread, but process) --------------------------------
    tresult setBusArrangements(SpeakerArrangement* inputs, int32_t numIns, SpeakerArrangement* outputs,
                               int32_t numOuts) override {
        if (numIns != 1 || numOuts != 1 || !inputs || !outputs) return kResultFalse;
        return inputs[0] == kSpeakerStereo && outputs[0] == kSpeakerStereo ? kResultTrue : kResultFalse;
    }
    tresult getBusArrangement(BusDirection dir, int32_t index, SpeakerArrangement& arr) override {
        if ((dir != kInput && dir != kOutput) || index != 0) return kInvalidArgument;
        arr = kSpeakerStereo;
        return kResultOk;
    }
    tresult canProcessSampleSize(int32_t size) override { return size == kSample32 ? kResultTrue : kResultFalse; }
    uint32_t getLatencySamples() override { return 0; }
    uint32_t getTailSamples() override { return 0; }

    // UI thread, while inactive: the rate and block size, as a VST 2 host
    // sets them, and everything process needs.
    tresult setupProcessing(ProcessSetup& setup) override {
        if (active_) return kResultFalse;
        if (setup.symbolicSampleSize != kSample32) return kResultFalse;
        if (setup.maxSamplesPerBlock <= 0 || !(setup.sampleRate > 0.0) ||
            setup.sampleRate > std::numeric_limits<float>::max())
            return kInvalidArgument;
        const int32_t block = setup.maxSamplesPerBlock;
        const int32_t capacity = queueCapacity(effect_.numParams());
        std::unique_ptr<float[]> scratch(new (std::nothrow) float[3 * static_cast<size_t>(block)]());
        std::unique_ptr<Cursor[]> cursors(new (std::nothrow) Cursor[capacity]);
        if (!scratch || !cursors) return kOutOfMemory;
        effect_.dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(setup.sampleRate));
        effect_.dispatch(vst2::effSetBlockSize, 0, block);
        scratch_ = std::move(scratch);
        cursors_ = std::move(cursors);
        capacity_ = capacity;
        maxBlock_ = block;
        if (peer_) {
            if (Message* m = Message::make()) {
                m->setMessageID(kRateMessageId);
                m->getAttributes()->setFloat(kRateAttribute, setup.sampleRate);
                peer_->notify(m);
                m->release();
            }
        }
        return kResultOk;
    }
    // UI or audio thread: nothing to do, the effect runs while active.
    tresult setProcessing(TBool) override { return kResultOk; }

    // Audio thread. Every point of every queue is applied at its offset,
    // the block cut into one processReplacing per stretch between points.
    // Uses only what setupProcessing allocated: no allocation, no lock, no
    // log, no system call.
    tresult process(ProcessData& data) override {
        if (!scratch_) return kNotInitialized;
        const int32_t frames = data.numSamples > 0 ? data.numSamples : 0;
        Audio audio;
        const bool hasAudio = frames > 0 && data.symbolicSampleSize == kSample32 && mapBuffers(data, audio);

        int32_t queues = 0;
        IParameterChanges* changes = data.inputParameterChanges;
        if (changes) {
            const int32_t count = changes->getParameterCount();
            for (int32_t q = 0; q < count; ++q) {
                IParamValueQueue* queue = changes->getParameterData(q);
                if (!queue) continue;
                const int32_t points = queue->getPointCount();
                if (points <= 0) continue;
                if (queues == capacity_) {
                    for (int32_t i = 0; i < points; ++i) applyPoint(queue->getParameterId(), queue, i, 0, data);
                    continue;
                }
                cursors_[queues++] = {queue, queue->getParameterId(), points, 0};
            }
        }

        int32_t pos = 0;
        for (;;) {
            // The next point: the earliest offset, the first queue on a tie.
            int32_t best = -1, bestOffset = 0;
            double bestValue = 0;
            for (int32_t q = 0; q < queues; ++q) {
                Cursor& c = cursors_[q];
                int32_t offset = 0;
                double value = 0;
                // An unreadable point is passed by.
                while (c.next < c.count && c.queue->getPoint(c.next, offset, value) != kResultOk) ++c.next;
                if (c.next >= c.count) continue;
                // Points before what is done already (a queue out of order)
                // are applied now; points beyond the block at its end.
                if (offset < pos) offset = pos;
                if (offset > frames) offset = frames;
                if (best < 0 || offset < bestOffset) {
                    best = q;
                    bestOffset = offset;
                    bestValue = value;
                }
            }
            if (best < 0) break;
            if (hasAudio && bestOffset > pos) render(audio, pos, bestOffset);
            pos = bestOffset;
            ++cursors_[best].next;
            apply(cursors_[best].id, bestValue, pos, data);
        }
        if (hasAudio && pos < frames) render(audio, pos, frames);
        return kResultOk;
    }

    // --- IConnectionPoint (UI thread) ---------------------------------------------
    tresult connect(IConnectionPoint* other) override {
        if (!other) return kInvalidArgument;
        if (peer_) return kResultFalse;
        peer_ = other;
        peer_->addRef();
        return kResultOk;
    }
    tresult disconnect(IConnectionPoint* other) override {
        if (!other || other != peer_) return kResultFalse;
        releaseAndClear(peer_);
        return kResultOk;
    }
    // The controller's chunk (a curve drawn in the editor) is loaded here,
    // on the thread that delivers the message, never the audio thread.
    tresult notify(IMessage* message) override {
        if (!message) return kInvalidArgument;
        const char* id = message->getMessageID();
        if (!id || std::strcmp(id, kChunkMessageId) != 0 || !effect_.hasChunks()) return kResultFalse;
        IAttributeList* attributes = message->getAttributes();
        const void* data = nullptr;
        uint32_t size = 0;
        if (!attributes || attributes->getBinary(kChunkAttribute, data, size) != kResultOk || !data ||
            size > state::kMaxChunkBytes)
            return kResultFalse;
        state::Record record;
        record.kind = state::kChunk;
        const auto* bytes = static_cast<const uint8_t*>(data);
        record.chunk.assign(bytes, bytes + size);
        return applyState(effect_, record) ? kResultOk : kResultFalse;
    }

private:
    struct Cursor {
        IParamValueQueue* queue;
        ParamID id;
        int32_t count;
        int32_t next;
    };
    using Audio = hosted::StereoBlock;

    ~Component() {
        releaseAndClear(peer_);
        releaseAndClear(context_);
    }

    // The host's channels, or scratch: silence for a missing input, a
    // discarded buffer for a missing output. False without any output.
    bool mapBuffers(const ProcessData& data, Audio& a) {
        if (data.numOutputs < 1 || !data.outputs || !data.outputs[0].channelBuffers32) return false;
        float* zeros = scratch_.get();
        const AudioBusBuffers* inBus = data.numInputs >= 1 && data.inputs ? &data.inputs[0] : nullptr;
        const AudioBusBuffers& outBus = data.outputs[0];
        for (int32_t c = 0; c < 2; ++c) {
            float* in = nullptr;
            if (inBus && inputActive_ && c < inBus->numChannels && inBus->channelBuffers32)
                in = inBus->channelBuffers32[c];
            a.in[c] = in ? in : zeros;
            a.inIsScratch[c] = !in;
            float* out = c < outBus.numChannels ? outBus.channelBuffers32[c] : nullptr;
            a.out[c] = out ? out : scratch_.get() + static_cast<size_t>(1 + c) * maxBlock_;
            a.outIsScratch[c] = !out;
        }
        data.outputs[0].silenceFlags = 0;
        return true;
    }

    // processReplacing over frames [from, to), in pieces no longer than the
    // block size the effect was told.
    void render(const Audio& a, int32_t from, int32_t to) { hosted::renderSpan(effect_, a, from, to, maxBlock_); }

    // One point: a parameter through setParameter, the program parameter
    // through effSetProgram (then every parameter's new value goes out to
    // the host where it passed a list for them).
    void apply(ParamID id, double value, int32_t offset, ProcessData& data) {
        const int32_t programs = effect_.numPrograms();
        if (id == kProgramParamId && programs >= 2) {
            if (!std::isfinite(value)) return;
            const double v = value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
            const intptr_t program = static_cast<intptr_t>(std::lround(v * (programs - 1)));
            effect_.dispatch(vst2::effSetProgram, 0, program);
            if (IParameterChanges* out = data.outputParameterChanges) {
                for (int32_t k = 0; k < effect_.numParams(); ++k) {
                    if (isHidden(k)) continue;
                    int32_t index = 0;
                    const ParamID pid = static_cast<ParamID>(k);
                    if (IParamValueQueue* q = out->addParameterData(pid, index))
                        q->addPoint(offset, effect_.getParameter(k), index);
                }
            }
            return;
        }
        if (id < static_cast<ParamID>(effect_.numParams()) && !isHidden(static_cast<int32_t>(id)))
            effect_.setParameter(static_cast<int32_t>(id), static_cast<float>(value));
    }
    void applyPoint(ParamID id, IParamValueQueue* queue, int32_t index, int32_t offset, ProcessData& data) {
        int32_t at = 0;
        double value = 0;
        if (queue->getPoint(index, at, value) == kResultOk) apply(id, value, offset, data);
    }

    RefCount refs_;
    OwnedEffect effect_;
    FUnknown* context_ = nullptr;
    IConnectionPoint* peer_ = nullptr;
    bool initialized_ = false;
    bool active_ = false;
    bool inputActive_ = true;

    // Allocated in setupProcessing: silence, two discarded outputs (each
    // maxBlock_ frames) and one cursor per queue.
    std::unique_ptr<float[]> scratch_;
    std::unique_ptr<Cursor[]> cursors_;
    int32_t capacity_ = 0;
    int32_t maxBlock_ = 0;
};

}  // namespace

FUnknown* createComponent() {
    auto* c = new (std::nothrow) Component;
    if (!c) return nullptr;
    if (!c->build()) {
        c->release();
        return nullptr;
    }
    return static_cast<IComponent*>(c);
}

}  // namespace vst3
