/*
 * Hosts LV2 plug-ins through lilv: World loads bundles and finds plug-ins and presets, and
 * Instance wraps one running plug-in with its ports, worker and state. Instance::make builds the
 * feature lists, instantiates the plug-in and connects its lasting buffers. After activate, a
 * block goes through send, process and collect: atoms wait in outgoing_, process turns them into
 * an input sequence and runs the plug-in, and collect copies its output events into notifications.
 * Worker jobs pass through jobs_ and their answers through answers_, which process delivers before
 * the next run. Without a worker thread, the caller has to call work to get jobs done.
 */
#include "lv2host.h"

#include <dirent.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/presets/presets.h>
#include <lv2/state/state.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace lv2host {

// --- URIDs --------------------------------------------------------------------

UridMap::UridMap() {
    // The C callbacks get this object back as their handle, so it must stay at one address for as
    // long as a plug-in holds the features.
    map_.handle = this;
    map_.map = [](LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*>(h)->map(uri); };
    unmap_.handle = this;
    unmap_.unmap = [](LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*>(h)->unmap(id); };
}

// An ID is the URI's position in uris_ plus one: the first URI gets 1, the second 2. That keeps 0
// free, which LV2 reserves for "no URID". A known URI gets its old ID back, so IDs can be compared
// for equality. The lock is there because plug-ins may map from their own threads.
LV2_URID UridMap::map(const char* uri) {
    std::lock_guard<std::mutex> hold(mutex_);
    auto it = ids_.find(uri);
    if (it != ids_.end()) return it->second;
    uris_.push_back(uri);
    const LV2_URID id = static_cast<LV2_URID>(uris_.size());
    ids_.emplace(uri, id);
    return id;
}

const char* UridMap::unmap(LV2_URID id) {
    std::lock_guard<std::mutex> hold(mutex_);
    // Undoes the plus one of map; 0 and IDs not yet handed out give null.
    return id >= 1 && id <= uris_.size() ? uris_[id - 1].c_str() : nullptr;
}

// --- Messages -----------------------------------------------------------------

std::vector<uint8_t> floatsMessage(UridMap& urids, const std::string& type, const std::string& key,
                                   const std::vector<float>& values) {
    // 256 bytes leave ample room for the headers around the values. Three floats need 56 bytes in
    // all: 16 for the object, 8 for the property, 16 for the vector's header and 12 for the
    // values, padded to 16.
    std::vector<uint8_t> buffer(256 + values.size() * sizeof(float));
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, urids.mapFeature());
    lv2_atom_forge_set_buffer(&forge, buffer.data(), buffer.size());
    LV2_Atom_Forge_Frame frame;
    const LV2_Atom_Forge_Ref ref = lv2_atom_forge_object(&forge, &frame, 0, urids.map(type.c_str()));
    lv2_atom_forge_key(&forge, urids.map(key.c_str()));
    lv2_atom_forge_vector(&forge, sizeof(float), urids.map(LV2_ATOM__Float), static_cast<uint32_t>(values.size()),
                          values.data());
    // Closes the object. The forge has been adding each write to the object's size, so the size
    // read below covers the property and its padding.
    lv2_atom_forge_pop(&forge, &frame);
    const auto* atom = lv2_atom_forge_deref(&forge, ref);
    // Cuts the buffer to the atom's header and body, the form that floatsOf reads and that send
    // takes through a pointer to the header.
    buffer.resize(sizeof(LV2_Atom) + atom->size);
    return buffer;
}

// An object with a type but no properties, so 16 bytes remain after the cut: the atom header and
// the object body.
std::vector<uint8_t> emptyMessage(UridMap& urids, const std::string& type) {
    std::vector<uint8_t> buffer(64);
    LV2_Atom_Forge forge;
    lv2_atom_forge_init(&forge, urids.mapFeature());
    lv2_atom_forge_set_buffer(&forge, buffer.data(), buffer.size());
    LV2_Atom_Forge_Frame frame;
    const LV2_Atom_Forge_Ref ref = lv2_atom_forge_object(&forge, &frame, 0, urids.map(type.c_str()));
    lv2_atom_forge_pop(&forge, &frame);
    const auto* atom = lv2_atom_forge_deref(&forge, ref);
    buffer.resize(sizeof(LV2_Atom) + atom->size);
    return buffer;
}

// The reverse of floatsMessage. It returns false, with values untouched, when the atom is not an
// object of this type, lacks the key, or holds something other than a vector of floats there.
bool floatsOf(UridMap& urids, const std::vector<uint8_t>& bytes, const std::string& type, const std::string& key,
              std::vector<float>& values) {
    if (bytes.size() < sizeof(LV2_Atom_Object)) return false;
    const auto* obj = reinterpret_cast<const LV2_Atom_Object*>(bytes.data());
    if (obj->atom.type != urids.map(LV2_ATOM__Object) || obj->body.otype != urids.map(type.c_str())) return false;
    const LV2_Atom* value = nullptr;
    // The closing 0 ends the list of keys to look up. Where the key is absent, value stays null.
    lv2_atom_object_get(obj, urids.map(key.c_str()), &value, 0);
    if (!value || value->type != urids.map(LV2_ATOM__Vector)) return false;
    const auto* vec = reinterpret_cast<const LV2_Atom_Vector*>(value);
    if (vec->body.child_type != urids.map(LV2_ATOM__Float) || vec->body.child_size != sizeof(float)) return false;
    // The atom's size counts the 8-byte vector body in front of the elements: a size of 20 gives
    // (20 - 8) / 4 = 3 floats.
    const size_t n = (value->size - sizeof(LV2_Atom_Vector_Body)) / sizeof(float);
    const auto* f = reinterpret_cast<const float*>(vec + 1);
    values.assign(f, f + n);
    return true;
}

// --- World ------------------------------------------------------------------

World::World(const std::string& dir) : world_(lilv_world_new()) {
    // The system's specifications (for lv2core, presets and the rest), then
    // the bundles of `dir` only.
    const char* system[] = {"/usr/lib/lv2", "/usr/local/lib/lv2"};
    for (const char* base : system) {
        // Bundles are named one by one instead of loading everything installed, so that plug-ins
        // elsewhere on the system stay out of this world.
        for (const char* part : {"core", "atom", "buf-size", "options", "port-groups", "presets", "state", "ui",
                                 "urid", "worker", "parameters", "port-props", "resize-port", "units"}) {
            const std::string dir = std::string(base) + "/" + part + ".lv2";
            // Opening the directory is just a test that it exists; a specification missing under
            // one base is skipped.
            if (DIR* d = opendir(dir.c_str()))
                closedir(d);
            else
                continue;
            const std::string path = "file://" + dir + "/";
            LilvNode* b = lilv_new_uri(world_, path.c_str());
            lilv_world_load_bundle(world_, b);
            lilv_node_free(b);
        }
    }
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string name = e->d_name;
            if (name.size() > 4 && name.compare(name.size() - 4, 4, ".lv2") == 0) {
                // lilv wants a bundle's URI to end in a slash. The path is appended to the scheme
                // as it stands, so dir has to be absolute.
                const std::string path = "file://" + dir + "/" + name + "/";
                LilvNode* b = lilv_new_uri(world_, path.c_str());
                lilv_world_load_bundle(world_, b);
                lilv_node_free(b);
            }
        }
        closedir(d);
    }
    // Has to follow the loading of the bundles, since it reads the data of specifications
    // discovered there; the plug-in classes come out of that data.
    lilv_world_load_specifications(world_);
    lilv_world_load_plugin_classes(world_);
}

// Plug-in pointers from plugin() belong to this world, and instances use its URID map, so
// instances have to be gone before it is.
World::~World() { lilv_world_free(world_); }

const LilvPlugin* World::plugin(const std::string& uri) const {
    LilvNode* u = lilv_new_uri(world_, uri.c_str());
    const LilvPlugin* p = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world_), u);
    lilv_node_free(u);
    return p;
}

// Pairs of preset URI and label, sorted by URI first. An unknown plug-in gives an empty list, and
// a preset without a label an empty string.
std::vector<std::pair<std::string, std::string>> World::presets(const std::string& uri) {
    std::vector<std::pair<std::string, std::string>> out;
    const LilvPlugin* p = plugin(uri);
    if (!p) return out;
    LilvNode* presetClass = lilv_new_uri(world_, LV2_PRESETS__Preset);
    LilvNode* label = lilv_new_uri(world_, LILV_NS_RDFS "label");
    LilvNodes* related = lilv_plugin_get_related(p, presetClass);
    LILV_FOREACH (nodes, i, related) {
        const LilvNode* preset = lilv_nodes_get(related, i);
        // A preset's label usually sits in a file of its own that the bundle's manifest merely
        // points to, so the resource is loaded before the label is asked for.
        lilv_world_load_resource(world_, preset);
        LilvNode* l = lilv_world_get(world_, preset, label, nullptr);
        out.emplace_back(lilv_node_as_uri(preset), l ? lilv_node_as_string(l) : "");
        lilv_node_free(l);
    }
    lilv_nodes_free(related);
    lilv_node_free(label);
    lilv_node_free(presetClass);
    std::sort(out.begin(), out.end());
    return out;
}

// --- Instance ---------------------------------------------------------------

bool Instance::Queue::push(uint32_t size, const void* data) {
    // A record is a 4-byte size followed by the data, so a 12-byte job takes 16 bytes. A record
    // that does not fit whole is refused and leaves the queue as it was; the storage does not grow
    // here.
    if (used + sizeof size + size > bytes.size()) return false;
    std::memcpy(bytes.data() + used, &size, sizeof size);
    std::memcpy(bytes.data() + used + sizeof size, data, size);
    used += sizeof size + size;
    return true;
}

Instance::Instance(World& world, const LilvPlugin* plugin) : world_(world), plugin_(plugin) {}

// Returns null with a reason in error when the plug-in is unknown, lacks one of the four audio
// ports or fails to instantiate. The object is created on the heap first because options, features
// and port connections point into it.
std::unique_ptr<Instance> Instance::make(World& world, const std::string& uri, const Options& o,
                                         std::string& error) {
    const LilvPlugin* p = world.plugin(uri);
    if (!p) {
        error = "no LV2 plug-in " + uri;
        return nullptr;
    }
    std::unique_ptr<Instance> self(new Instance(world, p));
    UridMap& u = world.urids();
    self->atomSequence_ = u.map(LV2_ATOM__Sequence);
    self->atomChunk_ = u.map(LV2_ATOM__Chunk);
    self->atomFloat_ = u.map(LV2_ATOM__Float);
    self->maxBlock_ = o.maxBlock;
    self->nominalBlock_ = o.maxBlock;
    const LV2_URID atomInt = u.map(LV2_ATOM__Int);
    if (o.blockOption)
        self->options_ = {
            {LV2_OPTIONS_INSTANCE, 0, u.map(LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), atomInt, &self->maxBlock_},
            {LV2_OPTIONS_INSTANCE, 0, u.map(LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), atomInt,
             &self->nominalBlock_}};
    // An entry with key 0 and no value ends the option array. It is added before options_.data()
    // is taken below, as growing the vector could move the entries.
    self->options_.push_back({LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr});
    self->scheduleFeatureData_ = {self.get(), &Instance::schedule};
    self->featureStore_ = {{LV2_URID__map, u.mapFeature()},
                           {LV2_URID__unmap, u.unmapFeature()},
                           {LV2_OPTIONS__options, self->options_.data()},
                           {LV2_WORKER__schedule, &self->scheduleFeatureData_}};
    for (size_t i = 0; i < self->featureStore_.size(); ++i) {
        // The worker's schedule is the last entry of the store. It goes into features_ when
        // o.worker is set and never into featuresNoWork_, so the lists hold four or three features
        // and three. Both point into featureStore_, which must not be resized afterwards.
        const bool work = i == self->featureStore_.size() - 1;
        if (!work || o.worker) self->features_.push_back(&self->featureStore_[i]);
        if (!work) self->featuresNoWork_.push_back(&self->featureStore_[i]);
    }
    // LV2 expects feature arrays to end in a null pointer.
    self->features_.push_back(nullptr);
    self->featuresNoWork_.push_back(nullptr);

    // Ports: symbols, defaults, atom buffers.
    const uint32_t n = lilv_plugin_get_num_ports(p);
    self->controls_.assign(n, 0.0f);
    std::vector<float> defaults(n, 0.0f);
    lilv_plugin_get_port_ranges_float(p, nullptr, nullptr, defaults.data());
    LilvNode* control = lilv_new_uri(world.get(), LV2_CORE__ControlPort);
    LilvNode* input = lilv_new_uri(world.get(), LV2_CORE__InputPort);
    LilvNode* atomPort = lilv_new_uri(world.get(), LV2_ATOM__AtomPort);
    std::vector<bool> isControl(n, false);
    for (uint32_t i = 0; i < n; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(p, i);
        const std::string symbol = lilv_node_as_string(lilv_port_get_symbol(p, port));
        self->ports_[symbol] = static_cast<int32_t>(i);
        const bool isInput = lilv_port_is_a(p, port, input);
        isControl[i] = lilv_port_is_a(p, port, control);
        if (lilv_port_is_a(p, port, control) && isInput) {
            // Control inputs start at the plug-in's declared defaults, while other entries stay 0.
            // Control outputs are left out of controlSymbols_ but get connected below, so
            // control() can read what the plug-in writes there.
            self->controls_[i] = defaults[i];
            self->controlSymbols_.push_back(symbol);
        }
        if (lilv_port_is_a(p, port, atomPort)) (isInput ? self->atomIn_ : self->atomOut_) = static_cast<int32_t>(i);
    }
    lilv_node_free(atomPort);
    lilv_node_free(input);
    lilv_node_free(control);
    // 1024 elements of 8 bytes, so 8192 bytes in each direction, with the 8-byte alignment that
    // atoms require.
    self->atomInBuffer_.assign(1024, 0);
    self->atomOutBuffer_.assign(1024, 0);
    self->outgoing_.reserve(8192);

    const char* audio[4] = {"in_l", "in_r", "out_l", "out_r"};
    for (int i = 0; i < 4; ++i) {
        // port gives -1 for a missing symbol; the check that follows rejects it before the
        // converted index can be used.
        self->audio_[i] = static_cast<uint32_t>(self->port(audio[i]));
        if (self->port(audio[i]) < 0) {
            error = "the plug-in " + uri + " has no audio port " + audio[i];
            return nullptr;
        }
    }
    self->instance_ = lilv_plugin_instantiate(p, o.rate, self->features_.data());
    if (!self->instance_) {
        error = "the plug-in " + uri + " refused to be instantiated";
        return nullptr;
    }
    self->worker_ =
        static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(self->instance_, LV2_WORKER__interface));
    // A thread is started when it was asked for and the plug-in has a worker interface; otherwise
    // jobs wait for work(). threaded_ is set first, because it decides whether the queues are
    // locked.
    if (o.threadedWorker && self->worker_) {
        self->threaded_ = true;
        self->workerThread_ = std::thread([raw = self.get()] { raw->workerLoop(); });
    }
    // These connections last for the instance's life, so controls_ and the atom buffers must keep
    // their size and address. Audio ports are connected anew in process.
    for (uint32_t i = 0; i < n; ++i)
        if (isControl[i]) lilv_instance_connect_port(self->instance_, i, &self->controls_[i]);
    if (self->atomIn_ >= 0) lilv_instance_connect_port(self->instance_, self->atomIn_, self->atomInBuffer_.data());
    if (self->atomOut_ >= 0) lilv_instance_connect_port(self->instance_, self->atomOut_, self->atomOutBuffer_.data());
    return self;
}

Instance::~Instance() {
    if (workerThread_.joinable()) {
        {
            // The flag is set under the lock so that the thread cannot miss it between testing its
            // condition and falling asleep. The thread is joined before the instance is freed,
            // since a running job still uses it.
            std::lock_guard<std::mutex> hold(queueMutex_);
            stopWorker_ = true;
        }
        queueSignal_.notify_all();
        workerThread_.join();
    }
    if (instance_) lilv_instance_free(instance_);
}

int32_t Instance::port(const std::string& symbol) const {
    auto it = ports_.find(symbol);
    return it == ports_.end() ? -1 : it->second;
}

// Writes the value the plug-in sees in its next run; an unknown symbol is ignored.
void Instance::setControl(const std::string& symbol, float value) {
    const int32_t i = port(symbol);
    if (i >= 0) controls_[i] = value;
}

float Instance::control(const std::string& symbol) const {
    const int32_t i = port(symbol);
    return i >= 0 ? controls_[i] : 0.0f;
}

// LV2 requires activate before the first process, and deactivate before the instance is freed if
// it was activated.
void Instance::activate() { lilv_instance_activate(instance_); }
void Instance::deactivate() { lilv_instance_deactivate(instance_); }

// Copies header and body, so the caller's atom may go away afterwards. Atoms lie back to back
// without padding, and process steps through them by the same size.
void Instance::send(const LV2_Atom* atom) {
    const size_t size = sizeof(LV2_Atom) + atom->size;
    const auto* bytes = reinterpret_cast<const uint8_t*>(atom);
    outgoing_.insert(outgoing_.end(), bytes, bytes + size);
}

void Instance::process(float* const* in, float* const* out, uint32_t frames) {
    lilv_instance_connect_port(instance_, audio_[0], in[0]);
    lilv_instance_connect_port(instance_, audio_[1], in[1]);
    lilv_instance_connect_port(instance_, audio_[2], out[0]);
    lilv_instance_connect_port(instance_, audio_[3], out[1]);
    // The worker's answers first.
    std::unique_lock<std::mutex> hold(queueMutex_, std::defer_lock);
    // respond adds to answers_ from the worker thread, so in threaded mode the lock is held until
    // the answers are delivered and the queue is emptied.
    if (threaded_) hold.lock();
    for (size_t at = 0; worker_ && at < answers_.used;) {
        uint32_t size;
        std::memcpy(&size, answers_.bytes.data() + at, sizeof size);
        worker_->work_response(lilv_instance_get_handle(instance_), size, answers_.bytes.data() + at + sizeof size);
        at += sizeof size + size;
    }
    answers_.used = 0;
    if (threaded_) hold.unlock();
    if (atomIn_ >= 0) {
        // A sequence of the queued atoms, all at frame 0.
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(atomInBuffer_.data());
        seq->atom.type = atomSequence_;
        // The size of an empty sequence: it counts the 8-byte body but not the atom header, and
        // grows with each event.
        seq->atom.size = sizeof(LV2_Atom_Sequence_Body);
        seq->body.unit = 0;
        seq->body.pad = 0;
        const size_t capacity = atomInBuffer_.size() * sizeof(uint64_t);
        for (size_t at = 0; at < outgoing_.size();) {
            const auto* atom = reinterpret_cast<const LV2_Atom*>(outgoing_.data() + at);
            const uint32_t size = static_cast<uint32_t>(sizeof(LV2_Atom) + atom->size);
            // An event is an 8-byte time stamp plus the atom, padded to 8 bytes. A 4-byte body
            // makes an atom of 12 bytes, an event of 20 and a step of 24, so the sequence's size
            // goes from 8 to 32.
            const uint32_t event = static_cast<uint32_t>(lv2_atom_pad_size(sizeof(LV2_Atom_Event) - sizeof(LV2_Atom) + size));
            if (sizeof(LV2_Atom) + seq->atom.size + event > capacity) break;
            auto* ev = reinterpret_cast<LV2_Atom_Event*>(reinterpret_cast<uint8_t*>(seq) + sizeof(LV2_Atom) +
                                                         seq->atom.size);
            ev->time.frames = 0;
            std::memcpy(&ev->body, atom, size);
            seq->atom.size += event;
            at += size;
        }
        outgoing_.clear();
    }
    if (atomOut_ >= 0) {
        auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(atomOutBuffer_.data());
        // By LV2 convention the host offers an output buffer as a chunk whose size is the room
        // after the header, here 8192 - 8 = 8184 bytes. The plug-in replaces this with its
        // sequence, which is how collect tells that something was written.
        seq->atom.type = atomChunk_;
        seq->atom.size = static_cast<uint32_t>(atomOutBuffer_.size() * sizeof(uint64_t) - sizeof(LV2_Atom));
    }
    lilv_instance_run(instance_, frames);
}

void Instance::collect() {
    if (atomOut_ < 0) return;
    auto* seq = reinterpret_cast<LV2_Atom_Sequence*>(atomOutBuffer_.data());
    if (seq->atom.type != atomSequence_) return;
    LV2_ATOM_SEQUENCE_FOREACH(seq, ev) {
        const auto* b = reinterpret_cast<const uint8_t*>(&ev->body);
        // Keeps the event's atom with its header and drops its time, giving bytes that floatsOf
        // can read.
        notifications.emplace_back(b, b + sizeof(LV2_Atom) + ev->body.size);
    }
    // Empties the sequence, so a second collect before the next run adds nothing.
    seq->atom.size = 0;
}

void Instance::workerLoop() {
    std::vector<uint8_t> pending;
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(queueMutex_);
            queueSignal_.wait(hold, [this] { return stopWorker_ || jobs_.used > 0; });
            if (stopWorker_) return;
            // The jobs are copied out and the lock released before any work is done. A long job
            // then does not block schedule or process, and respond can take the same mutex without
            // a deadlock. Jobs still queued when the thread is told to stop are dropped.
            pending.assign(jobs_.bytes.begin(), jobs_.bytes.begin() + static_cast<long>(jobs_.used));
            jobs_.used = 0;
        }
        for (size_t at = 0; at < pending.size();) {
            uint32_t size;
            std::memcpy(&size, pending.data() + at, sizeof size);
            worker_->work(lilv_instance_get_handle(instance_), &Instance::respond, this, size,
                          pending.data() + at + sizeof size);
            at += sizeof size + size;
        }
    }
}

// Does the waiting jobs on the caller's thread. Their answers reach the plug-in at the next
// process.
void Instance::work() {
    if (threaded_) return;
    // Jobs scheduled while working wait for the next call.
    std::vector<uint8_t> pending(jobs_.bytes.begin(), jobs_.bytes.begin() + static_cast<long>(jobs_.used));
    jobs_.used = 0;
    for (size_t at = 0; worker_ && at < pending.size();) {
        uint32_t size;
        std::memcpy(&size, pending.data() + at, sizeof size);
        worker_->work(lilv_instance_get_handle(instance_), &Instance::respond, this, size,
                      pending.data() + at + sizeof size);
        at += sizeof size + size;
    }
}

// Called by the plug-in to hand over a job. The data is copied into jobs_, and a full queue is
// reported as lack of space, leaving the plug-in to deal with it.
LV2_Worker_Status Instance::schedule(LV2_Worker_Schedule_Handle h, uint32_t size, const void* data) {
    auto* self = static_cast<Instance*>(h);
    if (!self->threaded_) return self->jobs_.push(size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
    bool ok;
    {
        std::lock_guard<std::mutex> hold(self->queueMutex_);
        ok = self->jobs_.push(size, data);
    }
    self->queueSignal_.notify_one();
    return ok ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

// Called from within the plug-in's work function, on the worker thread or inside work(). It just
// queues the answer, because LV2 wants work_response called in the audio context, which process
// does.
LV2_Worker_Status Instance::respond(LV2_Worker_Respond_Handle h, uint32_t size, const void* data) {
    auto* self = static_cast<Instance*>(h);
    std::unique_lock<std::mutex> hold(self->queueMutex_, std::defer_lock);
    if (self->threaded_) hold.lock();
    return self->answers_.push(size, data) ? LV2_WORKER_SUCCESS : LV2_WORKER_ERR_NO_SPACE;
}

// lilv calls this for each port value in a state being restored. Values other than a single float
// are ignored.
void Instance::setPortValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type) {
    auto* self = static_cast<Instance*>(user);
    if (size == sizeof(float) && type == self->atomFloat_) {
        float v;
        std::memcpy(&v, value, sizeof v);
        self->setControl(symbol, v);
    }
}

// The counterpart for saving. The pointer leads straight into controls_, and an unknown symbol
// gives null with size and type 0.
const void* Instance::getPortValue(const char* symbol, void* user, uint32_t* size, uint32_t* type) {
    auto* self = static_cast<Instance*>(user);
    const int32_t i = self->port(symbol);
    if (i < 0) {
        *size = *type = 0;
        return nullptr;
    }
    *size = sizeof(float);
    *type = self->atomFloat_;
    return &self->controls_[i];
}

// Returns control values and the plug-in's own state as Turtle text that restoreState accepts, or
// an empty string when lilv yields no state or text.
std::string Instance::saveState() {
    UridMap& u = world_.urids();
    LilvState* state = lilv_state_new_from_instance(plugin_, instance_, u.mapFeature(), nullptr, nullptr, nullptr,
                                                    nullptr, &Instance::getPortValue, this, 0, features_.data());
    if (!state) return "";
    char* text = lilv_state_to_string(world_.get(), u.mapFeature(), u.unmapFeature(), state,
                                      "urn:suite:state", nullptr);
    lilv_state_free(state);
    std::string out = text ? text : "";
    lilv_free(text);
    return out;
}

// Takes ownership of state and frees it; null, as from text or a preset that could not be read,
// gives false. viaWorker decides whether the features passed to the plug-in's restore include the
// schedule.
bool Instance::restore(LilvState* state, bool viaWorker) {
    if (!state) return false;
    lilv_state_restore(state, instance_, &Instance::setPortValue, this, 0,
                       viaWorker ? features_.data() : featuresNoWork_.data());
    lilv_state_free(state);
    return true;
}

bool Instance::restoreState(const std::string& turtle, bool viaWorker) {
    return restore(lilv_state_new_from_string(world_.get(), world_.urids().mapFeature(), turtle.c_str()), viaWorker);
}

bool Instance::applyPreset(const std::string& presetUri) {
    LilvNode* preset = lilv_new_uri(world_.get(), presetUri.c_str());
    // Loads the preset's own data into the world first, since the state is built from what the
    // world holds about this URI.
    lilv_world_load_resource(world_.get(), preset);
    LilvState* state = lilv_state_new_from_world(world_.get(), world_.urids().mapFeature(), preset);
    lilv_node_free(preset);
    return restore(state, false);
}

}  // namespace lv2host
