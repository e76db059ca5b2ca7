// The LV2 descriptor of a plug-in library: one instance per effect object.
#include "lv2plugin.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>

namespace vst2 {
// The library's out-of-memory flag: an effect sets it when it cannot be built.
std::atomic<bool> oome{false};
}  // namespace vst2

namespace lv2 {

namespace {

const std::string& pluginUri() {
    static const std::string uri = std::string(kUriBase) + "/" + kPlugin.name;
    return uri;
}

// The URIs of the plug-in's messages and state, built on first use
// (instantiate or the layout request), never in run.
struct MessageUris {
    std::string type, value, request, state;
};
const MessageUris& messageUris() {
    static const MessageUris uris = [] {
        MessageUris u;
        if (const Messages* m = kPlugin.messages) {
            u.type = pluginUri() + m->typeSuffix;
            u.value = pluginUri() + m->valueSuffix;
            u.request = pluginUri() + m->requestSuffix;
            u.state = pluginUri() + m->stateSuffix;
        }
        return u;
    }();
    return uris;
}

// What the effect may ask of its host: the version, nothing else.
intptr_t effectHost(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

const void* feature(const LV2_Feature* const* features, const char* uri) {
    for (const LV2_Feature* const* f = features; f && *f; ++f)
        if (std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
    return nullptr;
}

// A job for the worker: load a list of values (from the UI or from a state).
struct Job {
    enum Kind : uint32_t { kFromUi = 1, kFromState = 2 };
    uint32_t kind;
    uint32_t count;
    // followed by `count` floats
};

class Instance {
public:
    static Instance* make(double rate, const LV2_Feature* const* features) {
        std::unique_ptr<Instance> self(new (std::nothrow) Instance);
        if (!self || !self->build(rate, features)) return nullptr;
        return self.release();
    }
    ~Instance() {
        // effClose deletes the effect (closing an editor first, of which
        // the LV2 build has none).
        if (ae_) ae_->dispatcher(ae_, vst2::effClose, 0, 0, nullptr, 0.0f);
        delete[] controls_;
        delete[] lastBits_;
        delete[] paramOfControl_;
    }

    void connect(uint32_t port, void* data) {
        if (port <= kAudioOutRight) {
            audio_[port] = static_cast<float*>(data);
        } else if (port < kFirstControlPort + layout_.numControls) {
            controls_[port - kFirstControlPort] = static_cast<const float*>(data);
        } else if (static_cast<int32_t>(port) == layout_.atomIn) {
            atomIn_ = static_cast<const LV2_Atom_Sequence*>(data);
        } else if (static_cast<int32_t>(port) == layout_.atomOut) {
            atomOut_ = static_cast<LV2_Atom_Sequence*>(data);
        }
    }

    // Switched off and on: every history the effect keeps is cleared.
    void activate() {
        ae_->dispatcher(ae_, vst2::effMainsChanged, 0, 0, nullptr, 0.0f);
        ae_->dispatcher(ae_, vst2::effMainsChanged, 0, 1, nullptr, 0.0f);
    }
    void deactivate() { ae_->dispatcher(ae_, vst2::effMainsChanged, 0, 0, nullptr, 0.0f); }

    // Audio thread: no allocation, no lock, no system call.
    void run(uint32_t frames) {
        if (messages_) {
            startNotify();
            readMessages();
        }
        for (uint32_t k = 0; k < layout_.numControls; ++k) {
            const float* port = controls_[k];
            if (!port) continue;
            uint32_t bits;
            std::memcpy(&bits, port, sizeof bits);
            if (bits == lastBits_[k]) continue;
            lastBits_[k] = bits;
            // The descriptor's setParameter ignores NaN and infinities and
            // clamps to 0..1, as for a VST 2 host's value.
            ae_->setParameter(ae_, paramOfControl_[k], *port);
        }
        if (messages_) sendNotify();
        for (float* p : audio_)
            if (!p) return;
        float* in[2] = {audio_[kAudioInLeft], audio_[kAudioInRight]};
        float* out[2] = {audio_[kAudioOutLeft], audio_[kAudioOutRight]};
        const int32_t n = frames > static_cast<uint32_t>(std::numeric_limits<int32_t>::max())
                              ? std::numeric_limits<int32_t>::max()
                              : static_cast<int32_t>(frames);
        ae_->processReplacing(ae_, in, out, n);
    }

    // --- Worker ------------------------------------------------------------

    // Worker thread: loads the list the job carries, then tells run.
    LV2_Worker_Status work(LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                           uint32_t size, const void* data) {
        if (!messages_ || size < sizeof(Job)) return LV2_WORKER_ERR_UNKNOWN;
        Job job;
        std::memcpy(&job, data, sizeof job);
        if (job.count > messages_->maxValues || size < sizeof(Job) + job.count * sizeof(float))
            return LV2_WORKER_ERR_UNKNOWN;
        // Copied out of the host's buffer: the floats there need not be aligned.
        float* list = workList_.get();
        std::memcpy(list, static_cast<const unsigned char*>(data) + sizeof(Job), job.count * sizeof(float));
        const bool loaded = messages_->load(*effect_, list, job.count);
        const uint32_t kind = job.kind;
        if (loaded && respond) respond(handle, sizeof kind, &kind);
        return LV2_WORKER_SUCCESS;
    }
    // Audio thread: a list loaded from a state goes back to the UI.
    LV2_Worker_Status workResponse(uint32_t size, const void* data) {
        uint32_t kind = 0;
        if (size >= sizeof kind) std::memcpy(&kind, data, sizeof kind);
        if (kind == Job::kFromState) notifyPending_.store(true);
        return LV2_WORKER_SUCCESS;
    }

    // --- State -------------------------------------------------------------

    // Any thread, run among them: the effect's chunk.
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle) {
        void* data = nullptr;
        const int32_t size = effect_->getChunk(&data, false);
        if (!data || size <= 0) return LV2_STATE_ERR_UNKNOWN;
        return store(handle, uris_.stateKey, data, static_cast<size_t>(size), uris_.atomChunk,
                     LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
    }
    // The list of the stored chunk (or, without one, the list the effect
    // started with) goes to the worker when the host passes one (and its
    // queue takes it), otherwise it is loaded here; the ports keep every
    // parameter.
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                             const LV2_Feature* const* features) {
        size_t size = 0;
        uint32_t type = 0, flags = 0;
        const void* chunk = retrieve(handle, uris_.stateKey, &size, &type, &flags);
        uint32_t count = 0;
        float* list = restoreList();
        if (!chunk) {
            count = initialCount_;
            std::memcpy(list, initialList_.get(), count * sizeof(float));
        } else if (type != uris_.atomChunk) {
            return LV2_STATE_ERR_BAD_TYPE;
        } else if (size > std::numeric_limits<uint32_t>::max() ||
                   !messages_->ofChunk(chunk, static_cast<uint32_t>(size), list, &count) ||
                   count > messages_->maxValues) {
            return LV2_STATE_ERR_UNKNOWN;
        }
        auto* schedule =
            static_cast<const LV2_Worker_Schedule*>(feature(features, LV2_WORKER__schedule));
        if (schedule) {
            const Job job{Job::kFromState, count};
            std::memcpy(restoreJob_.get(), &job, sizeof job);
            if (schedule->schedule_work(schedule->handle, sizeof job + count * sizeof(float), restoreJob_.get()) ==
                LV2_WORKER_SUCCESS)
                return LV2_STATE_SUCCESS;
            // The host's worker queue is full: this is no audio thread, so
            // the list is loaded here rather than lost.
        }
        if (!messages_->load(*effect_, list, count)) return LV2_STATE_ERR_UNKNOWN;
        notifyPending_.store(true);
        return LV2_STATE_SUCCESS;
    }

private:
    Instance() = default;

    bool build(double rate, const LV2_Feature* const* features) {
        effect_ = kPlugin.create(&effectHost);
        if (!effect_) return false;
        ae_ = effect_->getAeffect();
        if (vst2::oome.load() || effect_->constructionFailed()) return false;
        const uint32_t numParams = static_cast<uint32_t>(effect_->getNumParams());
        paramOfControl_ = new (std::nothrow) int32_t[numParams ? numParams : 1];
        if (!paramOfControl_) return false;
        layout_ = makeLayout(kPlugin, numParams, paramOfControl_);
        controls_ = new (std::nothrow) const float*[layout_.numControls + 1]();
        lastBits_ = new (std::nothrow) uint32_t[layout_.numControls + 1];
        if (!controls_ || !lastBits_) return false;
        // The effect holds its defaults already: only ports the host sets to
        // something else reach setParameter.
        for (uint32_t k = 0; k < layout_.numControls; ++k) {
            const float v = effect_->getParameter(paramOfControl_[k]);
            std::memcpy(&lastBits_[k], &v, sizeof v);
        }

        map_ = static_cast<const LV2_URID_Map*>(feature(features, LV2_URID__map));
        int32_t block = 0;
        if (map_) block = optionBlockSize(features);
        if (block <= 0) block = kSafeBlockSize;
        // As a VST 2 host starts it: the rate, then the block size.
        if (!(rate > 0.0 && rate <= std::numeric_limits<float>::max())) return false;
        ae_->dispatcher(ae_, vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
        ae_->dispatcher(ae_, vst2::effSetBlockSize, 0, block, nullptr, 0.0f);

        messages_ = kPlugin.messages;
        if (messages_) {
            if (!map_) return false;  // atoms need URIDs
            schedule_ = static_cast<const LV2_Worker_Schedule*>(feature(features, LV2_WORKER__schedule));
            uris_.atomChunk = map_->map(map_->handle, LV2_ATOM__Chunk);
            uris_.atomFloat = map_->map(map_->handle, LV2_ATOM__Float);
            uris_.atomVector = map_->map(map_->handle, LV2_ATOM__Vector);
            const MessageUris& u = messageUris();
            uris_.type = map_->map(map_->handle, u.type.c_str());
            uris_.value = map_->map(map_->handle, u.value.c_str());
            uris_.request = map_->map(map_->handle, u.request.c_str());
            uris_.stateKey = map_->map(map_->handle, u.state.c_str());
            lv2_atom_forge_init(&forge_, const_cast<LV2_URID_Map*>(map_));
            // One list per thread that handles lists, so that none waits.
            const uint32_t max = messages_->maxValues;
            const size_t jobBytes = sizeof(Job) + max * sizeof(float);
            workList_.reset(new (std::nothrow) float[max + 1]);
            initialList_.reset(new (std::nothrow) float[max + 1]);
            notifyList_.reset(new (std::nothrow) float[max + 1]);
            runJob_.reset(new (std::nothrow) unsigned char[jobBytes]);
            restoreJob_.reset(new (std::nothrow) unsigned char[jobBytes]);
            if (!workList_ || !initialList_ || !notifyList_ || !runJob_ || !restoreJob_) return false;
            initialCount_ = messages_->read(*effect_, initialList_.get());
        }
        return true;
    }

    int32_t optionBlockSize(const LV2_Feature* const* features) const {
        auto* options = static_cast<const LV2_Options_Option*>(feature(features, LV2_OPTIONS__options));
        if (!options) return 0;
        const LV2_URID atomInt = map_->map(map_->handle, LV2_ATOM__Int);
        const LV2_URID maxLength = map_->map(map_->handle, LV2_BUF_SIZE__maxBlockLength);
        const LV2_URID nominal = map_->map(map_->handle, LV2_BUF_SIZE__nominalBlockLength);
        int32_t best = 0;
        for (const LV2_Options_Option* o = options; o->key || o->value; ++o) {
            if (o->context != LV2_OPTIONS_INSTANCE || o->type != atomInt || o->size != sizeof(int32_t) ||
                !o->value)
                continue;
            int32_t v;
            std::memcpy(&v, o->value, sizeof v);
            if (v <= 0) continue;
            if (o->key == maxLength) return v;  // the host's largest block
            if (o->key == nominal) best = v;
        }
        return best;
    }

    // Audio thread. A list from the UI goes to the worker (dropped without
    // one); a request is answered in this call's output.
    void readMessages() {
        if (!atomIn_) return;
        LV2_ATOM_SEQUENCE_FOREACH(atomIn_, ev) {
            const LV2_Atom* body = &ev->body;
            if (!lv2_atom_forge_is_object_type(&forge_, body->type)) continue;
            const auto* obj = reinterpret_cast<const LV2_Atom_Object*>(body);
            if (obj->body.otype == uris_.request) {
                notifyPending_.store(true);
                continue;
            }
            if (obj->body.otype != uris_.type || !schedule_) continue;
            const LV2_Atom* value = nullptr;
            lv2_atom_object_get(obj, uris_.value, &value, 0);
            if (!value || value->type != uris_.atomVector || value->size < sizeof(LV2_Atom_Vector_Body))
                continue;
            const auto* vec = reinterpret_cast<const LV2_Atom_Vector*>(value);
            if (vec->body.child_type != uris_.atomFloat || vec->body.child_size != sizeof(float)) continue;
            const uint32_t count = (value->size - sizeof(LV2_Atom_Vector_Body)) / sizeof(float);
            if (count > messages_->maxValues) continue;
            const Job job{Job::kFromUi, count};
            std::memcpy(runJob_.get(), &job, sizeof job);
            std::memcpy(runJob_.get() + sizeof job, vec + 1, count * sizeof(float));
            schedule_->schedule_work(schedule_->handle, sizeof job + count * sizeof(float), runJob_.get());
        }
    }

    // Audio thread: the output sequence, empty or holding the current list.
    void startNotify() {
        forgeReady_ = false;
        if (!atomOut_) return;
        const uint32_t capacity = atomOut_->atom.size;
        lv2_atom_forge_set_buffer(&forge_, reinterpret_cast<uint8_t*>(atomOut_), capacity);
        forgeReady_ = lv2_atom_forge_sequence_head(&forge_, &sequence_, 0) != 0;
        if (!forgeReady_) atomOut_->atom.size = 0;
    }
    void sendNotify() {
        if (!forgeReady_) return;
        if (notifyPending_.exchange(false)) {
            // The effect's list as it is now; read copies it without waiting.
            const uint32_t count = messages_->read(*effect_, notifyList_.get());
            LV2_Atom_Forge_Frame frame;
            if (lv2_atom_forge_frame_time(&forge_, 0) &&
                lv2_atom_forge_object(&forge_, &frame, 0, uris_.type)) {
                lv2_atom_forge_key(&forge_, uris_.value);
                lv2_atom_forge_vector(&forge_, sizeof(float), uris_.atomFloat, count, notifyList_.get());
                lv2_atom_forge_pop(&forge_, &frame);
            }
        }
        lv2_atom_forge_pop(&forge_, &sequence_);
    }
    // Restore's list, behind its job's header (floats at offset 8 stay aligned).
    float* restoreList() { return reinterpret_cast<float*>(restoreJob_.get() + sizeof(Job)); }

    vst2::AudioEffect* effect_ = nullptr;
    vst2::AEffect* ae_ = nullptr;
    Layout layout_{};
    int32_t* paramOfControl_ = nullptr;
    float* audio_[4] = {};
    const float** controls_ = nullptr;
    uint32_t* lastBits_ = nullptr;  // each control port's value as last applied

    const Messages* messages_ = nullptr;
    const LV2_URID_Map* map_ = nullptr;
    const LV2_Worker_Schedule* schedule_ = nullptr;
    struct Uris {
        LV2_URID atomChunk = 0, atomFloat = 0, atomVector = 0;
        LV2_URID type = 0, value = 0, request = 0, stateKey = 0;
    } uris_;
    const LV2_Atom_Sequence* atomIn_ = nullptr;
    LV2_Atom_Sequence* atomOut_ = nullptr;
    LV2_Atom_Forge forge_{};
    LV2_Atom_Forge_Frame sequence_{};
    bool forgeReady_ = false;
    std::atomic<bool> notifyPending_{false};
    // Lists, each of one thread: the worker's, the one the effect began
    // with, run's notification and job, restore's job.
    std::unique_ptr<float[]> workList_, initialList_, notifyList_;
    std::unique_ptr<unsigned char[]> runJob_, restoreJob_;
    uint32_t initialCount_ = 0;
};

Instance* self(LV2_Handle h) { return static_cast<Instance*>(h); }

LV2_Handle instantiate(const LV2_Descriptor*, double rate, const char*, const LV2_Feature* const* features) {
    return Instance::make(rate, features);
}
void connectPort(LV2_Handle h, uint32_t port, void* data) { self(h)->connect(port, data); }
void activate(LV2_Handle h) { self(h)->activate(); }
void run(LV2_Handle h, uint32_t frames) { self(h)->run(frames); }
void deactivate(LV2_Handle h) { self(h)->deactivate(); }
void cleanup(LV2_Handle h) { delete self(h); }

LV2_Worker_Status work(LV2_Handle h, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle rh,
                       uint32_t size, const void* data) {
    return self(h)->work(respond, rh, size, data);
}
LV2_Worker_Status workResponse(LV2_Handle h, uint32_t size, const void* data) {
    return self(h)->workResponse(size, data);
}
LV2_State_Status save(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle sh, uint32_t,
                      const LV2_Feature* const*) {
    return self(h)->save(store, sh);
}
LV2_State_Status restore(LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle sh, uint32_t,
                         const LV2_Feature* const* features) {
    return self(h)->restore(retrieve, sh, features);
}

// The port layout, for the bundle generator: worked out on an effect built
// for the purpose.
const Layout* layout() {
    static int32_t* controls = nullptr;
    static const Layout l = [] {
        Layout made{};
        vst2::AudioEffect* fx = kPlugin.create(&effectHost);
        if (!fx) return made;
        const uint32_t n = static_cast<uint32_t>(fx->getNumParams());
        fx->getAeffect()->dispatcher(fx->getAeffect(), vst2::effClose, 0, 0, nullptr, 0.0f);
        controls = new (std::nothrow) int32_t[n ? n : 1];
        if (!controls) return made;
        made = makeLayout(kPlugin, n, controls);
        if (kPlugin.messages) {
            made.messageType = messageUris().type.c_str();
            made.valueKey = messageUris().value.c_str();
            made.requestType = messageUris().request.c_str();
            made.stateKey = messageUris().state.c_str();
            made.stateLabel = kPlugin.messages->stateLabel;
        }
        return made;
    }();
    return l.version ? &l : nullptr;
}

const void* extensionData(const char* uri) {
    static const LV2_Worker_Interface worker = {work, workResponse, nullptr};
    static const LV2_State_Interface state = {save, restore};
    if (std::strcmp(uri, kLayoutUri) == 0) return layout();
    if (kPlugin.messages && std::strcmp(uri, LV2_WORKER__interface) == 0) return &worker;
    if (kPlugin.messages && std::strcmp(uri, LV2_STATE__interface) == 0) return &state;
    return nullptr;
}

}  // namespace
}  // namespace lv2

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    static const LV2_Descriptor descriptor = {lv2::pluginUri().c_str(), lv2::instantiate,
                                              lv2::connectPort,         lv2::activate,
                                              lv2::run,                 lv2::deactivate,
                                              lv2::cleanup,             lv2::extensionData};
    return index == 0 ? &descriptor : nullptr;
}
