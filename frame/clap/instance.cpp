// The CLAP instance: one clap_plugin holding the processing effect (the
// effect-only class, driven through its VST 2 descriptor with the VST 3
// component's splitting and checks) and the main-thread model (the editor
// build where there is one) for texts, the editor and its gestures, plus a
// third effect of the effect-only class on which display texts are worked
// out without disturbing either.
//
// Threads, as the host calls them: main (init, destroy, activate,
// deactivate, params but flush, state, gui, timers, fds, on_main_thread),
// audio (start/stop_processing, reset, process, and flush while active).
// The two meet only through preallocated lock-free pieces: per-parameter
// slots the audio thread fills with the values it applied (the model takes
// them at its next main-thread call), and a single-producer ring of the
// editor's edits (main thread in, process or flush out). process and flush
// never allocate, lock, log or call the system.
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "clapplugin.h"
#include "clapeditoraccess.h"
#include "hostedeffect.h"
#include "hostscale.h"
#include "instance.h"
#include "parammodel.h"

namespace clapfx {
namespace {

using namespace clap;
using hosted::OwnedEffect;
using hosted::ParamModel;

// The editor's idle and the check for values it changed without telling.
constexpr uint32_t kTimerMilliseconds = 25;

const hosted::ParamSet& model() {
    static const hosted::ParamSet m = hosted::buildParams(kPlugin.createProcessor, &isHidden);
    return m;
}

const ParamModel* paramOf(uint32_t id) {
    for (const ParamModel& p : model().params)
        if (static_cast<uint32_t>(p.index) == id) return &p;
    return nullptr;
}

// The VST 2 value a parameter's plain value stands for: itself for a
// continuous one (0..1), step k of a stepped one k / steps, as the VST 3
// build's step k of stepCount steps. NaN for a value that is not finite.
float vst2Value(const ParamModel& p, double plain) {
    if (!std::isfinite(plain)) return std::numeric_limits<float>::quiet_NaN();
    if (p.stepCount <= 0) return static_cast<float>(plain < 0.0 ? 0.0 : plain > 1.0 ? 1.0 : plain);
    const double steps = p.stepCount;
    const double v = plain < 0.0 ? 0.0 : plain > steps ? steps : plain;
    return static_cast<float>(v / steps);
}

double plainValue(const ParamModel& p, double value) {
    if (p.stepCount <= 0) return value;
    return std::round(value * p.stepCount);
}

float fromBits(uint32_t bits) {
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
uint32_t toBits(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// An edit of the editor's on its way to the host and the processing effect.
struct Edit {
    uint16_t type;  // CLAP_EVENT_PARAM_GESTURE_BEGIN, _VALUE or _END
    uint32_t id;
    float value;
};

// A fixed ring of edits: one producer (the main thread) and one consumer
// (process or flush: on the audio thread while active, else flush on the
// main thread itself). When full, an edit is dropped; the model keeps the
// value and the host reads it back through get_value after its rescan.
class EditRing {
public:
    static constexpr uint32_t kCapacity = 1024;
    bool push(const Edit& e) {
        const uint32_t w = write_.load(std::memory_order_relaxed);
        if (w - read_.load(std::memory_order_acquire) >= kCapacity) return false;
        slots_[w % kCapacity] = e;
        write_.store(w + 1, std::memory_order_release);
        return true;
    }
    bool pop(Edit& e) {
        const uint32_t r = read_.load(std::memory_order_relaxed);
        if (r == write_.load(std::memory_order_acquire)) return false;
        e = slots_[r % kCapacity];
        read_.store(r + 1, std::memory_order_release);
        return true;
    }

private:
    Edit slots_[kCapacity];
    std::atomic<uint32_t> write_{0}, read_{0};
};

class Instance {
public:
    explicit Instance(const clap_host* host) : host_(host) {
        plugin_.desc = descriptor();
        plugin_.plugin_data = this;
        plugin_.init = &Instance::sInit;
        plugin_.destroy = &Instance::sDestroy;
        plugin_.activate = &Instance::sActivate;
        plugin_.deactivate = &Instance::sDeactivate;
        plugin_.start_processing = &Instance::sStartProcessing;
        plugin_.stop_processing = &Instance::sStopProcessing;
        plugin_.reset = &Instance::sReset;
        plugin_.process = &Instance::sProcess;
        plugin_.get_extension = &Instance::sGetExtension;
        plugin_.on_main_thread = &Instance::sOnMainThread;
    }
    ~Instance() {
        closeEditor();
        model_.reset();
        texts_.reset();
        dsp_.reset();
    }

    // Any thread the host creates plug-ins on; calls nothing of the host.
    bool build() {
        {
            // The model's effects must not move the random sequence the
            // processing effect draws from when it is built.
            const hosted::PrivateRandom random;
            if (!model().ok) return false;
            if (!model_.build(kPlugin.createModel, &Instance::modelCallback)) return false;
            model_.ae()->user = this;
            if (!texts_.build(kPlugin.createProcessor, &hosted::quietHost)) return false;
        }
        if (!dsp_.build(kPlugin.createProcessor, &hosted::quietHost)) return false;
        const size_t n = static_cast<size_t>(dsp_.numParams() > 0 ? dsp_.numParams() : 0);
        published_ = std::unique_ptr<std::atomic<uint32_t>[]>(new (std::nothrow) std::atomic<uint32_t>[n ? n : 1]);
        fresh_ = std::unique_ptr<std::atomic<bool>[]>(new (std::nothrow) std::atomic<bool>[n ? n : 1]);
        if (!published_ || !fresh_) return false;
        count_ = n;
        sent_.reset(new std::atomic<uint32_t>[n]);
        for (size_t k = 0; k < n; ++k) sent_[k].store(0, std::memory_order_relaxed);
        gesture_.assign(n, false);
        for (size_t k = 0; k < n; ++k) {
            published_[k].store(toBits(dsp_.getParameter(static_cast<int32_t>(k))), std::memory_order_relaxed);
            fresh_[k].store(false, std::memory_order_relaxed);
        }
        rememberAll();
        return true;
    }

    const clap_plugin* plugin() const { return &plugin_; }

private:
    static Instance* self(const clap_plugin* p) { return p ? static_cast<Instance*>(p->plugin_data) : nullptr; }

    // --- The instance ---------------------------------------------------------

    // Main thread: the host's extensions may be asked for from here on.
    static bool sInit(const clap_plugin* p) {
        Instance* s = self(p);
        if (!s) return false;
        const clap_host* h = s->host_;
        if (h && h->get_extension) {
            s->hostParams_ = static_cast<const clap_host_params*>(h->get_extension(h, CLAP_EXT_PARAMS));
            s->hostState_ = static_cast<const clap_host_state*>(h->get_extension(h, CLAP_EXT_STATE));
            s->hostTimer_ = static_cast<const clap_host_timer_support*>(h->get_extension(h, CLAP_EXT_TIMER_SUPPORT));
            s->hostFd_ = static_cast<const clap_host_posix_fd_support*>(h->get_extension(h, CLAP_EXT_POSIX_FD_SUPPORT));
            s->hostGui_ = static_cast<const clap_host_gui*>(h->get_extension(h, CLAP_EXT_GUI));
            s->hostPresets_ = static_cast<const clap_host_preset_load*>(h->get_extension(h, CLAP_EXT_PRESET_LOAD));
            if (!s->hostPresets_)
                s->hostPresets_ =
                    static_cast<const clap_host_preset_load*>(h->get_extension(h, CLAP_EXT_PRESET_LOAD_COMPAT));
        }
        return true;
    }
    // Main thread, deactivated (a host that forgot is deactivated first).
    static void sDestroy(const clap_plugin* p) {
        Instance* s = self(p);
        if (!s) return;
        if (s->active_) sDeactivate(p);
        delete s;
    }
    // Main thread: the rate and the largest block, as a VST 2 host sets
    // them, switched off and on, and everything process needs allocated.
    static bool sActivate(const clap_plugin* p, double rate, uint32_t minFrames, uint32_t maxFrames) {
        Instance* s = self(p);
        if (!s || s->active_) return false;
        if (!(rate > 0.0) || rate > std::numeric_limits<float>::max()) return false;
        if (maxFrames < 1 || maxFrames > (1u << 24) || minFrames > maxFrames) return false;
        std::unique_ptr<float[]> scratch(new (std::nothrow) float[3 * static_cast<size_t>(maxFrames)]());
        if (!scratch) return false;
        s->scratch_ = std::move(scratch);
        s->maxBlock_ = static_cast<int32_t>(maxFrames);
        s->dsp_.dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        s->dsp_.dispatch(vst2::effSetBlockSize, 0, static_cast<intptr_t>(maxFrames));
        s->dsp_.dispatch(vst2::effMainsChanged, 0, 0);
        s->dsp_.dispatch(vst2::effMainsChanged, 0, 1);
        {
            // Texts that show times in samples follow the rate; the model's
            // effects draw from a random state of their own.
            const hosted::PrivateRandom random;
            s->model_.dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
            s->texts_.dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        }
        s->active_ = true;
        s->processing_ = false;
        return true;
    }
    // Main thread, active; a host may skip stop_processing before it.
    static void sDeactivate(const clap_plugin* p) {
        Instance* s = self(p);
        if (!s || !s->active_) return;
        s->dsp_.dispatch(vst2::effMainsChanged, 0, 0);
        s->active_ = false;
        s->processing_ = false;
    }
    // Audio thread: the effect runs while active, nothing to switch.
    static bool sStartProcessing(const clap_plugin* p) {
        Instance* s = self(p);
        if (!s || !s->active_) return false;
        s->processing_ = true;
        return true;
    }
    static void sStopProcessing(const clap_plugin* p) {
        if (Instance* s = self(p)) s->processing_ = false;
    }
    // Audio thread: every history cleared, values kept. The effects'
    // suspend and resume only clear buffers (or ask the next block to):
    // no allocation, no lock.
    static void sReset(const clap_plugin* p) {
        Instance* s = self(p);
        if (!s || !s->active_) return;
        s->dsp_.dispatch(vst2::effMainsChanged, 0, 0);
        s->dsp_.dispatch(vst2::effMainsChanged, 0, 1);
    }
    // Audio thread: every parameter event applied at its sample, the block
    // cut into one processReplacing per stretch between them (none without
    // events); the editor's edits first, at sample 0. Uses only what
    // activate allocated.
    static int32_t sProcess(const clap_plugin* p, const clap_process* process) {
        Instance* s = self(p);
        if (!s || !s->active_ || !s->scratch_ || !process) return CLAP_PROCESS_ERROR;
        return s->process(*process);
    }
    static const void* sGetExtension(const clap_plugin* p, const char* id);
    // Main thread: nothing is asked for (request_callback is never used).
    static void sOnMainThread(const clap_plugin*) {}

    using Audio = hosted::StereoBlock;

    bool mapBuffers(const clap_process& pr, Audio& a) {
        if (pr.audio_outputs_count < 1 || !pr.audio_outputs || !pr.audio_outputs[0].data32) return false;
        float* zeros = scratch_.get();
        const clap_audio_buffer* inBus = pr.audio_inputs_count >= 1 && pr.audio_inputs ? &pr.audio_inputs[0] : nullptr;
        const clap_audio_buffer& outBus = pr.audio_outputs[0];
        for (uint32_t c = 0; c < 2; ++c) {
            float* in = nullptr;
            if (inBus && inBus->data32 && c < inBus->channel_count) in = inBus->data32[c];
            a.in[c] = in ? in : zeros;
            a.inIsScratch[c] = !in;
            float* out = c < outBus.channel_count ? outBus.data32[c] : nullptr;
            a.out[c] = out ? out : scratch_.get() + static_cast<size_t>(1 + c) * maxBlock_;
            a.outIsScratch[c] = !out;
        }
        pr.audio_outputs[0].constant_mask = 0;
        return true;
    }

    void render(const Audio& a, int32_t from, int32_t to) { hosted::renderSpan(dsp_, a, from, to, maxBlock_); }

    int32_t process(const clap_process& pr) {
        const int32_t frames = pr.frames_count > static_cast<uint32_t>(maxBlock_)
                                   ? maxBlock_
                                   : static_cast<int32_t>(pr.frames_count);
        Audio audio;
        const bool hasAudio = frames > 0 && mapBuffers(pr, audio);
        takeProgram();
        sendEdits(pr.out_events);
        const clap_input_events* in = pr.in_events;
        const uint32_t count = in && in->size && in->get ? in->size(in) : 0;
        int32_t pos = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const clap_event_header* e = in->get(in, i);
            if (!isParamValue(e)) continue;
            // Events before what is done already (a list out of order) are
            // applied now; events beyond the block at its end.
            int32_t at = e->time > static_cast<uint32_t>(frames) ? frames : static_cast<int32_t>(e->time);
            if (at < pos) at = pos;
            if (hasAudio && at > pos) render(audio, pos, at);
            pos = at;
            applyEvent(e);
        }
        if (hasAudio && pos < frames) render(audio, pos, frames);
        return CLAP_PROCESS_CONTINUE;
    }

    static bool isParamValue(const clap_event_header* e) {
        return e && e->space_id == kCoreEventSpaceId && e->type == CLAP_EVENT_PARAM_VALUE &&
               e->size >= sizeof(clap_event_param_value);
    }

    // A host's value into the processing effect; the value it took is
    // published for get_value and the model.
    void applyEvent(const clap_event_header* e) {
        clap_event_param_value v;
        std::memcpy(&v, e, sizeof v);
        const ParamModel* p = paramOf(v.param_id);
        if (!p) return;
        const float value = vst2Value(*p, v.value);
        if (std::isnan(value)) return;
        setDsp(p->index, value);
    }
    void setDsp(int32_t index, float value) {
        dsp_.setParameter(index, value);
        const size_t k = static_cast<size_t>(index);
        published_[k].store(toBits(dsp_.getParameter(index)), std::memory_order_relaxed);
        fresh_[k].store(true, std::memory_order_release);
    }

    // The editor's edits: gesture begin and end and values, to the host as
    // output events (gesture events for the host only), values also into
    // the processing effect. Audio thread in process and flush while
    // active, else the main thread in flush.
    void sendEdits(const clap_output_events* out) {
        Edit edit;
        while (edits_.pop(edit)) {
            if (edit.type == CLAP_EVENT_PARAM_VALUE) {
                dsp_.setParameter(static_cast<int32_t>(edit.id), edit.value);
                published_[edit.id].store(toBits(dsp_.getParameter(static_cast<int32_t>(edit.id))),
                                          std::memory_order_relaxed);
                if (!out || !out->try_push) continue;
                clap_event_param_value v{};
                v.header = {sizeof v, 0, kCoreEventSpaceId, CLAP_EVENT_PARAM_VALUE, 0};
                v.param_id = edit.id;
                v.note_id = -1;
                v.port_index = v.channel = v.key = -1;
                const ParamModel* p = paramOf(edit.id);
                v.value = p ? plainValue(*p, edit.value) : edit.value;
                out->try_push(out, &v.header);
            } else if (out && out->try_push) {
                clap_event_param_gesture g{};
                g.header = {sizeof g, 0, kCoreEventSpaceId, edit.type, 0};
                g.param_id = edit.id;
                out->try_push(out, &g.header);
            }
        }
    }

    // --- Parameters (main thread, but flush) -------------------------------------

    // Values the processing effect took since the model's last look: into
    // the model, and remembered as sent (they came from the host).
    void takeValues() {
        for (size_t k = 0; k < count_; ++k) {
            if (!fresh_[k].exchange(false, std::memory_order_acquire)) continue;
            const uint32_t bits = published_[k].load(std::memory_order_relaxed);
            model_.setParameter(static_cast<int32_t>(k), fromBits(bits));
            sent_[k].store(toBits(model_.getParameter(static_cast<int32_t>(k))), std::memory_order_relaxed);
        }
    }
    void syncTexts() {
        takeValues();
        for (const ParamModel& p : model().params) {
            const float want = model_.getParameter(p.index);
            if (texts_.getParameter(p.index) != want) texts_.setParameter(p.index, want);
        }
    }

    static uint32_t sParamCount(const clap_plugin*) { return static_cast<uint32_t>(model().params.size()); }
    static bool sParamInfo(const clap_plugin*, uint32_t index, clap_param_info* info) {
        if (!info || index >= model().params.size()) return false;
        const ParamModel& p = model().params[index];
        std::memset(info, 0, sizeof *info);
        info->id = static_cast<uint32_t>(p.index);
        info->flags = CLAP_PARAM_IS_AUTOMATABLE;
        if (p.stepCount > 0) info->flags |= CLAP_PARAM_IS_STEPPED;
        info->cookie = nullptr;
        toUtf8(p.title.c_str(), info->name, sizeof info->name);
        info->min_value = 0.0;
        info->max_value = p.stepCount > 0 ? p.stepCount : 1.0;
        info->default_value = plainValue(p, p.defaultValue);
        return true;
    }
    static bool sParamValue(const clap_plugin* pl, uint32_t id, double* out) {
        Instance* s = self(pl);
        const ParamModel* p = paramOf(id);
        if (!s || !p || !out) return false;
        *out = plainValue(*p, fromBits(s->published_[static_cast<size_t>(p->index)].load(std::memory_order_relaxed)));
        return true;
    }
    static bool sValueToText(const clap_plugin* pl, uint32_t id, double value, char* out, uint32_t capacity) {
        Instance* s = self(pl);
        const ParamModel* p = paramOf(id);
        if (!s || !p || !out || capacity == 0) return false;
        const float v = vst2Value(*p, value);
        if (std::isnan(v)) return false;
        s->syncTexts();
        toUtf8(hosted::displayAt(s->texts_, p->index, v, true).c_str(), out, capacity);
        return true;
    }
    static bool sTextToValue(const clap_plugin* pl, uint32_t id, const char* text, double* out) {
        Instance* s = self(pl);
        const ParamModel* p = paramOf(id);
        if (!s || !p || !text || !out) return false;
        char buffer[256];
        fromUtf8(text, buffer, sizeof buffer);
        const std::string t = hosted::trimmed(buffer);
        if (t.empty()) return false;
        s->syncTexts();
        double v = 0;
        if (!hosted::valueOfText(s->texts_, *p, t, v)) return false;
        *out = p->stepCount > 0 ? std::round(v * p->stepCount) : v;
        return true;
    }
    // The host's events and the editor's edits without audio: on the audio
    // thread while active, else on the main thread; never during process.
    static void sFlush(const clap_plugin* pl, const clap_input_events* in, const clap_output_events* out) {
        Instance* s = self(pl);
        if (!s) return;
        s->takeProgram();
        s->sendEdits(out);
        const uint32_t count = in && in->size && in->get ? in->size(in) : 0;
        for (uint32_t i = 0; i < count; ++i) {
            const clap_event_header* e = in->get(in, i);
            if (isParamValue(e)) s->applyEvent(e);
        }
        if (!s->active_) s->takeValues();
    }

    // --- State (main thread) -----------------------------------------------------

    static bool sSave(const clap_plugin* pl, const clap_ostream* stream) {
        Instance* s = self(pl);
        if (!s || !stream || !stream->write) return false;
        state::Record record;
        std::unique_lock<std::mutex> hold(s->stateLock_);
        if (!hosted::captureState(s->dsp_, kPlugin.uniqueId, record)) return false;
        hold.unlock();
        const std::vector<uint8_t> bytes = state::encode(record);
        size_t put = 0;
        while (put < bytes.size()) {
            const int64_t done = stream->write(stream, bytes.data() + put, bytes.size() - put);
            if (done <= 0) return false;
            put += static_cast<size_t>(done) > bytes.size() - put ? bytes.size() - put : static_cast<size_t>(done);
        }
        return true;
    }
    // The record from the stream (no byte beyond its end); nothing changes
    // unless the whole record is good. Both effects take it; the host hears
    // of changed values through params.rescan.
    static bool sLoad(const clap_plugin* pl, const clap_istream* stream) {
        Instance* s = self(pl);
        if (!s || !stream || !stream->read) return false;
        auto read = [stream](void* buffer, int64_t n) -> int64_t {
            int64_t got = 0;
            auto* b = static_cast<uint8_t*>(buffer);
            while (got < n) {
                const int64_t done = stream->read(stream, b + got, static_cast<uint64_t>(n - got));
                if (done <= 0) break;
                got += done > n - got ? n - got : done;
            }
            return got;
        };
        state::Record record;
        if (hosted::readRecord(read, hosted::shapeOf(s->dsp_, kPlugin.uniqueId), record) != state::Refusal::kNone)
            return false;
        std::lock_guard<std::mutex> hold(s->stateLock_);
        // A program selected but not yet taken by the processing effect
        // gives way to the state.
        s->pendingProgram_.store(-1, std::memory_order_release);
        if (!hosted::applyState(s->dsp_, record)) return false;
        bool changed = false;
        for (size_t k = 0; k < s->count_; ++k) {
            const uint32_t bits = toBits(s->dsp_.getParameter(static_cast<int32_t>(k)));
            if (bits != s->published_[k].exchange(bits, std::memory_order_relaxed)) changed = true;
            s->fresh_[k].store(false, std::memory_order_relaxed);
        }
        hosted::applyState(s->model_, record);
        s->rememberAll();
        if (record.kind == state::kChunk) changed = true;  // a curve is no parameter
        if (changed && s->hostParams_ && s->hostParams_->rescan) s->hostParams_->rescan(s->host_, CLAP_PARAM_RESCAN_VALUES);
        return true;
    }

    // --- Presets (main thread) -------------------------------------------------------

    // A program of the plug-in's (location kind 1, no location, the key its
    // index): the model switches at once (get_value and texts follow), the
    // processing effect in the next process or flush while active, at once
    // when not. The host hears of the new values through params.rescan.
    static bool sPresetLoad(const clap_plugin* pl, uint32_t kind, const char* location, const char* key) {
        Instance* s = self(pl);
        if (!s) return false;
        int32_t program = 0;
        if (kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location ||
            !programOfKey(key, s->dsp_.numPrograms(), program)) {
            if (s->hostPresets_ && s->hostPresets_->on_error)
                s->hostPresets_->on_error(s->host_, kind, location, key, 0, "no such program");
            return false;
        }
        s->takeValues();
        s->model_.dispatch(vst2::effSetProgram, 0, program);
        s->rememberAll();
        if (s->active_) {
            s->pendingProgram_.store(program, std::memory_order_release);
            for (size_t k = 0; k < s->count_; ++k)
                s->published_[k].store(toBits(s->model_.getParameter(static_cast<int32_t>(k))), std::memory_order_relaxed);
        } else {
            s->dsp_.dispatch(vst2::effSetProgram, 0, program);
            for (size_t k = 0; k < s->count_; ++k)
                s->published_[k].store(toBits(s->dsp_.getParameter(static_cast<int32_t>(k))), std::memory_order_relaxed);
        }
        if (s->hostParams_ && s->hostParams_->rescan) s->hostParams_->rescan(s->host_, CLAP_PARAM_RESCAN_VALUES);
        if (s->hostPresets_ && s->hostPresets_->loaded) s->hostPresets_->loaded(s->host_, kind, location, key);
        return true;
    }
    // Audio thread (or flush): a program the main thread selected.
    void takeProgram() {
        const int32_t program = pendingProgram_.exchange(-1, std::memory_order_acquire);
        if (program < 0) return;
        dsp_.dispatch(vst2::effSetProgram, 0, program);
        for (size_t k = 0; k < count_; ++k)
            published_[k].store(toBits(dsp_.getParameter(static_cast<int32_t>(k))), std::memory_order_relaxed);
    }

    // --- Audio ports and latency (main thread) --------------------------------------

    static uint32_t sPortCount(const clap_plugin*, bool) { return 1; }
    static bool sPortInfo(const clap_plugin*, uint32_t index, bool isInput, clap_audio_port_info* info) {
        if (index != 0 || !info) return false;
        std::memset(info, 0, sizeof *info);
        info->id = 0;
        std::strcpy(info->name, isInput ? "Stereo In" : "Stereo Out");
        info->flags = CLAP_AUDIO_PORT_IS_MAIN;
        info->channel_count = 2;
        info->port_type = CLAP_PORT_STEREO;
        info->in_place_pair = 0;
        return true;
    }
    static uint32_t sLatency(const clap_plugin*) { return 0; }

    // --- The editor (main thread) ---------------------------------------------------

    vst2::AEffEditor* editor() const { return model_ ? model_.fx()->getEditor() : nullptr; }

    static bool sGuiSupported(const clap_plugin* pl, const char* api, bool floating) {
        Instance* s = self(pl);
        return s && s->editor() && api && std::strcmp(api, CLAP_WINDOW_API_X11) == 0 && !floating;
    }
    static bool sGuiPreferred(const clap_plugin* pl, const char** api, bool* floating) {
        Instance* s = self(pl);
        if (!s || !s->editor() || !api || !floating) return false;
        *api = CLAP_WINDOW_API_X11;
        *floating = false;
        return true;
    }
    // Nothing visible yet: the window comes with set_parent.
    static bool sGuiCreate(const clap_plugin* pl, const char* api, bool floating) {
        Instance* s = self(pl);
        if (!sGuiSupported(pl, api, floating) || s->guiCreated_) return false;
        s->guiCreated_ = true;
        return true;
    }
    static void sGuiDestroy(const clap_plugin* pl) {
        Instance* s = self(pl);
        if (!s) return;
        s->closeEditor();
        s->guiCreated_ = false;
    }
    // The host's scale (2 = 200 %), after create: the editor takes it
    // (clamped to 1..4) and get_size answers the scaled size from then on.
    // While the editor is parented it redraws at the new scale in place and,
    // when its size changed, asks the host for the new size
    // (request_resize, through the model's audioMasterSizeWindow). A scale
    // that is not finite or not above 0 is refused and changes nothing.
    static bool sGuiScale(const clap_plugin* pl, double scale) {
        Instance* s = self(pl);
        if (!s || !s->guiCreated_ || !s->editor() || !hostscale::acceptable(scale)) return false;
        return s->model_.dispatch(vst2::effVendorSpecific, kKitHeadlessCode, kKitSetScale, nullptr,
                                  static_cast<float>(scale)) == 1;
    }
    // The size the editor asked for (its scale changed): to the host while
    // the editor is parented. request_resize may be called from any thread;
    // here it comes from set_scale, on the main thread.
    void sizeWindow(int32_t width, int32_t height) {
        if (!open_ || width <= 0 || height <= 0 || !hostGui_ || !hostGui_->request_resize) return;
        hostGui_->request_resize(host_, static_cast<uint32_t>(width), static_cast<uint32_t>(height));
    }
    static bool sGuiSize(const clap_plugin* pl, uint32_t* w, uint32_t* h) {
        Instance* s = self(pl);
        int32_t width = 0, height = 0;
        if (!s || !s->guiCreated_ || !w || !h || !s->editorRect(width, height)) return false;
        *w = static_cast<uint32_t>(width);
        *h = static_cast<uint32_t>(height);
        return true;
    }
    static bool sGuiCanResize(const clap_plugin*) { return false; }
    static bool sGuiHints(const clap_plugin*, clap_gui_resize_hints* hints) {
        if (!hints) return false;
        std::memset(hints, 0, sizeof *hints);
        return true;
    }
    static bool sGuiAdjust(const clap_plugin* pl, uint32_t* w, uint32_t* h) { return sGuiSize(pl, w, h); }
    static bool sGuiSetSize(const clap_plugin* pl, uint32_t w, uint32_t h) {
        uint32_t cw = 0, ch = 0;
        return sGuiSize(pl, &cw, &ch) && cw == w && ch == h;
    }
    // The editor opens into the host's window (the kit makes its child
    // window there) and idles on the host's timer and the connection's fd.
    static bool sGuiParent(const clap_plugin* pl, const clap_window* window) {
        Instance* s = self(pl);
        if (!s || !s->guiCreated_ || s->open_ || !window || !window->api ||
            std::strcmp(window->api, CLAP_WINDOW_API_X11) != 0 || window->x11 == 0)
            return false;
        vst2::ERect* rect = nullptr;
        s->model_.dispatch(vst2::effEditGetRect, 0, 0, &rect);
        if (s->model_.dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(window->x11)) == 0) return false;
        s->open_ = true;
        s->registerIdle();
        return true;
    }
    static bool sGuiTransient(const clap_plugin*, const clap_window*) { return false; }
    static void sGuiTitle(const clap_plugin*, const char*) {}
    static bool sGuiShow(const clap_plugin* pl) {
        Instance* s = self(pl);
        if (!s || !s->open_) return false;
        s->registerIdle();
        // Without a host timer the editor runs on its X connection alone,
        // and the events its open already read (the first Expose) would
        // wait for the next readable descriptor: draw the first frame now.
        if (!s->timerOn_) s->idleEditor();
        return true;
    }
    // The window stays; the idle stops until show.
    static bool sGuiHide(const clap_plugin* pl) {
        Instance* s = self(pl);
        if (!s || !s->open_) return false;
        s->unregisterIdle();
        return true;
    }
    static void sOnTimer(const clap_plugin* pl, uint32_t id) {
        Instance* s = self(pl);
        if (s && s->timerOn_ && id == s->timerId_) s->idleEditor();
    }
    static void sOnFd(const clap_plugin* pl, int fd, uint32_t) {
        Instance* s = self(pl);
        if (s && s->fd_ >= 0 && fd == s->fd_) s->idleEditor();
    }

    bool editorRect(int32_t& w, int32_t& h) {
        vst2::ERect* r = nullptr;
        if (!editor() || model_.dispatch(vst2::effEditGetRect, 0, 0, &r) == 0 || !r) return false;
        w = r->right - r->left;
        h = r->bottom - r->top;
        return w > 0 && h > 0;
    }
    void registerIdle() {
        if (!timerOn_ && hostTimer_ && hostTimer_->register_timer)
            timerOn_ = hostTimer_->register_timer(host_, kTimerMilliseconds, &timerId_);
        if (fd_ < 0 && hostFd_ && hostFd_->register_fd) {
            const int fd = editorConnectionFd(editor());
            if (fd >= 0 && hostFd_->register_fd(host_, fd, CLAP_POSIX_FD_READ)) fd_ = fd;
        }
    }
    void unregisterIdle() {
        if (timerOn_ && hostTimer_ && hostTimer_->unregister_timer) hostTimer_->unregister_timer(host_, timerId_);
        timerOn_ = false;
        if (fd_ >= 0 && hostFd_ && hostFd_->unregister_fd) hostFd_->unregister_fd(host_, fd_);
        fd_ = -1;
    }
    void closeEditor() {
        unregisterIdle();
        if (!open_) return;
        model_.dispatch(vst2::effEditClose);
        open_ = false;
        sendChanged();
    }
    void idleEditor() {
        if (!open_) return;
        takeValues();
        model_.dispatch(vst2::effEditIdle);
        sendChanged();
    }

    // --- Edits of the main-thread model (main thread) ----------------------------------

    void rememberAll() {
        for (size_t k = 0; k < count_; ++k)
            sent_[k].store(toBits(model_.getParameter(static_cast<int32_t>(k))), std::memory_order_relaxed);
    }
    void queue(uint16_t type, int32_t index, float value) {
        edits_.push({type, static_cast<uint32_t>(index), value});
        // The host passes the edits on in its next process, or in a flush
        // it is asked for when it is not processing.
        if (!processing_ && hostParams_ && hostParams_->request_flush) hostParams_->request_flush(host_);
    }
    void perform(int32_t index, float value, bool wrap) {
        if (wrap) edits_.push({CLAP_EVENT_PARAM_GESTURE_BEGIN, static_cast<uint32_t>(index), 0});
        edits_.push({CLAP_EVENT_PARAM_VALUE, static_cast<uint32_t>(index), value});
        queue(wrap ? CLAP_EVENT_PARAM_GESTURE_END : CLAP_EVENT_PARAM_VALUE, index, value);
    }
    // Values the editor changed without automating them (the phaser's step
    // buttons), found by comparing with what was last sent.
    void sendChanged() {
        for (const ParamModel& p : model().params) {
            const size_t k = static_cast<size_t>(p.index);
            const uint32_t bits = toBits(model_.getParameter(p.index));
            if (bits == sent_[k].exchange(bits, std::memory_order_relaxed)) continue;
            if (gesture_[k]) {
                queue(CLAP_EVENT_PARAM_VALUE, p.index, fromBits(bits));
            } else {
                edits_.push({CLAP_EVENT_PARAM_GESTURE_BEGIN, static_cast<uint32_t>(p.index), 0});
                edits_.push({CLAP_EVENT_PARAM_VALUE, static_cast<uint32_t>(p.index), fromBits(bits)});
                queue(CLAP_EVENT_PARAM_GESTURE_END, p.index, 0);
            }
        }
    }
    void automated(int32_t index) {
        if (isHidden(index)) {
            if (model_.hasChunks()) sendChunk();
            return;
        }
        if (index < 0 || static_cast<size_t>(index) >= count_) return;
        const size_t k = static_cast<size_t>(index);
        const uint32_t bits = toBits(model_.getParameter(index));
        sent_[k].store(bits, std::memory_order_relaxed);
        if (gesture_[k])
            queue(CLAP_EVENT_PARAM_VALUE, index, fromBits(bits));
        else
            perform(index, fromBits(bits), true);
    }
    void beginGesture(int32_t index) {
        if (isHidden(index) || index < 0 || static_cast<size_t>(index) >= count_ || gesture_[static_cast<size_t>(index)])
            return;
        gesture_[static_cast<size_t>(index)] = true;
        queue(CLAP_EVENT_PARAM_GESTURE_BEGIN, index, 0);
    }
    void endGesture(int32_t index) {
        if (isHidden(index) || index < 0 || static_cast<size_t>(index) >= count_ || !gesture_[static_cast<size_t>(index)])
            return;
        gesture_[static_cast<size_t>(index)] = false;
        queue(CLAP_EVENT_PARAM_GESTURE_END, index, 0);
    }
    // The model's chunk (a curve drawn in the editor) into the processing
    // effect, on the main thread as the VST 3 component takes it from its
    // controller; the host learns that the state changed.
    void sendChunk() {
        void* data = nullptr;
        const intptr_t size = model_.dispatch(vst2::effGetChunk, 0, 0, &data);
        if (!data || size <= 0 || size > static_cast<intptr_t>(state::kMaxChunkBytes)) return;
        state::Record record;
        record.kind = state::kChunk;
        const auto* bytes = static_cast<const uint8_t*>(data);
        record.chunk.assign(bytes, bytes + size);
        hosted::applyState(dsp_, record);
        if (hostState_ && hostState_->mark_dirty) hostState_->mark_dirty(host_);
    }

    static intptr_t modelCallback(vst2::AEffect* e, int32_t opcode, int32_t index, intptr_t value, void*, float) {
        Instance* s = e ? static_cast<Instance*>(e->user) : nullptr;
        switch (opcode) {
            case vst2::audioMasterVersion:
                return 2400;
            case vst2::audioMasterAutomate:
                if (s) s->automated(index);
                return 0;
            case vst2::audioMasterBeginEdit:
                if (s) s->beginGesture(index);
                return 1;
            case vst2::audioMasterEndEdit:
                if (s) s->endGesture(index);
                return 1;
            case vst2::audioMasterSizeWindow:
                if (s) s->sizeWindow(index, static_cast<int32_t>(value));
                return 1;
            default:
                return 0;
        }
    }

    // --- The suite's editor access (main thread) --------------------------------------

    static intptr_t sVendorSpecific(const clap_plugin* pl, int32_t index, intptr_t value, void* ptr, float opt) {
        Instance* s = self(pl);
        if (!s || !s->editor()) return 0;
        s->takeValues();
        const intptr_t r = s->model_.dispatch(vst2::effVendorSpecific, index, value, ptr, opt);
        s->sendChanged();
        return r;
    }
    static bool sEditorSize(const clap_plugin* pl, int32_t* w, int32_t* h) {
        Instance* s = self(pl);
        int32_t width = 0, height = 0;
        if (!s || !s->editorRect(width, height)) return false;
        if (w) *w = width;
        if (h) *h = height;
        return true;
    }

    clap_plugin plugin_{};
    const clap_host* host_;
    const clap_host_params* hostParams_ = nullptr;
    const clap_host_state* hostState_ = nullptr;
    const clap_host_timer_support* hostTimer_ = nullptr;
    const clap_host_posix_fd_support* hostFd_ = nullptr;
    const clap_host_gui* hostGui_ = nullptr;
    const clap_host_preset_load* hostPresets_ = nullptr;

    OwnedEffect dsp_;    // the processing effect
    OwnedEffect model_;  // the main-thread model: values as the host has them, the editor
    OwnedEffect texts_;  // display texts

    // Per VST 2 parameter: the processing effect's value (bits), and whether
    // the model has yet to take it.
    std::unique_ptr<std::atomic<uint32_t>[]> published_;
    std::unique_ptr<std::atomic<bool>[]> fresh_;
    size_t count_ = 0;
    // Main thread: the values the host knows (bits) and open gestures.
    // What the model last sent or took per parameter; main-thread callers
    // may be more than one thread at once (hosts read texts from several).
    std::unique_ptr<std::atomic<uint32_t>[]> sent_;
    // One save or load at a time: a VST 2 effect's chunk is its own memory
    // until its next getChunk, so two callers must not share it.
    std::mutex stateLock_;
    std::vector<bool> gesture_;
    EditRing edits_;

    std::atomic<bool> active_{false};
    std::atomic<int32_t> pendingProgram_{-1};  // a program for the processing effect, or -1
    std::atomic<bool> processing_{false};
    std::unique_ptr<float[]> scratch_;  // silence and two discarded outputs, maxBlock_ frames each
    int32_t maxBlock_ = 0;

    bool guiCreated_ = false, open_ = false;
    bool timerOn_ = false;
    uint32_t timerId_ = 0;
    int fd_ = -1;

public:
    static const clap_plugin_audio_ports kPorts;
    static const clap_plugin_params kParams;
    static const clap_plugin_state kState;
    static const clap_plugin_latency kLatency;
    static const clap_plugin_gui kGui;
    static const clap_plugin_timer_support kTimer;
    static const clap_plugin_posix_fd_support kFd;
    static const suite_editor_access kEditorAccess;
    static const clap_plugin_preset_load kPresetLoad;
};

const clap_plugin_audio_ports Instance::kPorts = {Instance::sPortCount, Instance::sPortInfo};
const clap_plugin_params Instance::kParams = {Instance::sParamCount, Instance::sParamInfo,  Instance::sParamValue,
                                              Instance::sValueToText, Instance::sTextToValue, Instance::sFlush};
const clap_plugin_state Instance::kState = {Instance::sSave, Instance::sLoad};
const clap_plugin_latency Instance::kLatency = {Instance::sLatency};
const clap_plugin_gui Instance::kGui = {
    Instance::sGuiSupported, Instance::sGuiPreferred, Instance::sGuiCreate,    Instance::sGuiDestroy,
    Instance::sGuiScale,     Instance::sGuiSize,      Instance::sGuiCanResize, Instance::sGuiHints,
    Instance::sGuiAdjust,    Instance::sGuiSetSize,   Instance::sGuiParent,    Instance::sGuiTransient,
    Instance::sGuiTitle,     Instance::sGuiShow,      Instance::sGuiHide};
const clap_plugin_timer_support Instance::kTimer = {Instance::sOnTimer};
const clap_plugin_posix_fd_support Instance::kFd = {Instance::sOnFd};
const suite_editor_access Instance::kEditorAccess = {Instance::sVendorSpecific, Instance::sEditorSize};
const clap_plugin_preset_load Instance::kPresetLoad = {Instance::sPresetLoad};

// Any thread. The editor's extensions only where the plug-in has an editor.
const void* Instance::sGetExtension(const clap_plugin* p, const char* id) {
    Instance* s = self(p);
    if (!s || !id) return nullptr;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &kPorts;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParams;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kState;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &kLatency;
    if (std::strcmp(id, CLAP_EXT_PRESET_LOAD) == 0 || std::strcmp(id, CLAP_EXT_PRESET_LOAD_COMPAT) == 0)
        return &kPresetLoad;
    const bool hasEditor = s->editor() != nullptr;
    if (hasEditor && std::strcmp(id, CLAP_EXT_GUI) == 0) return &kGui;
    if (hasEditor && std::strcmp(id, CLAP_EXT_TIMER_SUPPORT) == 0) return &kTimer;
    if (hasEditor && std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT) == 0) return &kFd;
    if (hasEditor && std::strcmp(id, kEditorAccessId) == 0) return &kEditorAccess;
    return nullptr;
}

}  // namespace

const clap_plugin* createInstance(const clap_host* host) {
    auto* s = new (std::nothrow) Instance(host);
    if (!s) return nullptr;
    if (!s->build()) {
        delete s;
        return nullptr;
    }
    return s->plugin();
}

}  // namespace clapfx
