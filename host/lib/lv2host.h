// A small LV2 host on lilv: finds bundles, instantiates a plug-in by URI
// with the features the suite's plug-ins use (URID map, options with the
// block length, a worker, state) and runs it block by block. Used by the
// tests and the benchmarks.
//
// The worker runs on the caller's thread: process() queues what the plug-in
// schedules, work() does it, and the next process() hands the answers back
// first, so that a run is reproducible to the sample.
#pragma once

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cstdint>
#include <map>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

namespace lv2host {

// URIs to integers and back, for any number of threads (never the audio thread).
class UridMap {
public:
    UridMap();
    LV2_URID map(const char* uri);
    const char* unmap(LV2_URID id);
    LV2_URID_Map* mapFeature() { return &map_; }
    LV2_URID_Unmap* unmapFeature() { return &unmap_; }

private:
    std::mutex mutex_;
    std::map<std::string, LV2_URID> ids_;
    std::vector<std::string> uris_;
    LV2_URID_Map map_;
    LV2_URID_Unmap unmap_;
};

// An atom object of type `type` with one property `key`: an atom:Vector of
// atom:Float holding `values` (the form of the suite's list messages).
std::vector<uint8_t> floatsMessage(UridMap& urids, const std::string& type, const std::string& key,
                                   const std::vector<float>& values);
// An atom object of type `type` without properties.
std::vector<uint8_t> emptyMessage(UridMap& urids, const std::string& type);
// The floats of such a message, if `atom` is one of type `type`.
bool floatsOf(UridMap& urids, const std::vector<uint8_t>& atom, const std::string& type, const std::string& key,
              std::vector<float>& values);

class World {
public:
    // Loads the LV2 specifications installed on the system and every bundle
    // (<name>.lv2) in `dir`.
    explicit World(const std::string& dir);
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    LilvWorld* get() const { return world_; }
    UridMap& urids() { return urids_; }
    // The plug-in of this URI, or null.
    const LilvPlugin* plugin(const std::string& uri) const;
    // The URIs of the presets of a plug-in, with their labels.
    std::vector<std::pair<std::string, std::string>> presets(const std::string& uri);

private:
    LilvWorld* world_;
    UridMap urids_;
};

class Instance {
public:
    struct Options {
        double rate = 44100.0;
        int32_t maxBlock = 512;
        bool worker = true;         // offer work:schedule
        // The worker on a thread of its own, as in a real host (for the
        // concurrency tests; the queues then take a lock, so not for the
        // real-time checks): work() does nothing then.
        bool threadedWorker = false;
        bool blockOption = true;    // tell the block length through the options feature
    };
    // Null, with a one-line reason in `error`, when the plug-in is missing or refuses.
    static std::unique_ptr<Instance> make(World& world, const std::string& uri, const Options& options,
                                          std::string& error);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // The port of a symbol, or -1.
    int32_t port(const std::string& symbol) const;
    // The control input ports' symbols, in port order.
    const std::vector<std::string>& controlSymbols() const { return controlSymbols_; }
    // A control input port's value as the host holds it.
    void setControl(const std::string& symbol, float value);
    float control(const std::string& symbol) const;

    void activate();
    void deactivate();

    // Audio thread: connects the buffers (input and output may be the same
    // arrays), hands back the worker's answers, writes queued messages into
    // the control port and runs one block, leaving what the plug-in wrote
    // to its notify port (for collect). Allocates nothing.
    void process(float* const* in, float* const* out, uint32_t frames);
    // Takes what the last process() left in the notify port into `notifications`.
    void collect();
    // Does the work process() queued (the worker's thread in a real host).
    void work();
    // process, collect, then work.
    void run(float* const* in, float* const* out, uint32_t frames) {
        process(in, out, frames);
        collect();
        work();
    }

    // An atom (with its body) for the control port at the next process().
    void send(const LV2_Atom* atom);
    // The atoms the plug-in wrote to its notify port, oldest first; cleared by the caller.
    std::vector<std::vector<uint8_t>> notifications;

    // The instance's state as Turtle (lilv_state_to_string), and back.
    std::string saveState();
    // With `viaWorker`, the worker is offered to restore.
    bool restoreState(const std::string& turtle, bool viaWorker);
    // Applies a preset of the world: port values and state.
    bool applyPreset(const std::string& presetUri);

    LilvInstance* raw() const { return instance_; }
    // The features the instance was made with, with the worker or without.
    const LV2_Feature* const* features(bool withWorker) const {
        return withWorker ? features_.data() : featuresNoWork_.data();
    }
    const LilvPlugin* plugin() const { return plugin_; }
    World& world() const { return world_; }

private:
    Instance(World& world, const LilvPlugin* plugin);
    static LV2_Worker_Status schedule(LV2_Worker_Schedule_Handle h, uint32_t size, const void* data);
    static LV2_Worker_Status respond(LV2_Worker_Respond_Handle h, uint32_t size, const void* data);
    static void setPortValue(const char* symbol, void* user, const void* value, uint32_t size, uint32_t type);
    static const void* getPortValue(const char* symbol, void* user, uint32_t* size, uint32_t* type);
    bool restore(LilvState* state, bool viaWorker);

    // A queue of byte records of fixed capacity, filled without allocating.
    struct Queue {
        std::vector<uint8_t> bytes = std::vector<uint8_t>(1 << 16);
        size_t used = 0;
        bool push(uint32_t size, const void* data);
    };

    World& world_;
    const LilvPlugin* plugin_;
    LilvInstance* instance_ = nullptr;
    const LV2_Worker_Interface* worker_ = nullptr;
    std::vector<float> controls_;  // by port index (only control ports used)
    std::map<std::string, int32_t> ports_;
    std::vector<std::string> controlSymbols_;
    int32_t atomIn_ = -1, atomOut_ = -1;
    uint32_t audio_[4] = {};  // in_l, in_r, out_l, out_r
    std::vector<uint64_t> atomInBuffer_, atomOutBuffer_;  // 8-byte aligned
    std::vector<uint8_t> outgoing_;                       // atoms waiting for the control port
    Queue jobs_, answers_;
    void workerLoop();
    bool threaded_ = false;
    std::mutex queueMutex_;
    std::condition_variable queueSignal_;
    bool stopWorker_ = false;
    std::thread workerThread_;
    int32_t maxBlock_ = 0, nominalBlock_ = 0;
    LV2_Worker_Schedule scheduleFeatureData_{};
    std::vector<LV2_Options_Option> options_;
    std::vector<LV2_Feature> featureStore_;
    std::vector<const LV2_Feature*> features_;        // with the worker
    std::vector<const LV2_Feature*> featuresNoWork_;  // without it
    LV2_URID atomSequence_ = 0, atomChunk_ = 0, atomFloat_ = 0;
};

}  // namespace lv2host
