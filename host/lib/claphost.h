// The suite's own CLAP host: loads a plug-in file (Name.clap) and drives one
// instance of it as a host does, for plughost, the tests and the benchmarks.
//
// Loading: dlopen, the data symbol clap_entry, its version checked (1.x and
// later), init(path) once per file and process (the module is shared by
// every instance of the same file and deinit'ed after the last one goes),
// get_factory("clap.plugin-factory"), the descriptor (the first, or the one
// Options::pluginId names), its version checked, create_plugin with a host
// record of this instance's own, then the plug-in's init. Unloading
// reverses it: the editor destroyed, stop_processing and deactivate where
// they are due, destroy, deinit and dlclose with the last instance.
//
// The host record offers (each can be left out through Options): log,
// thread-check, params (rescan, clear, request_flush), state (mark_dirty),
// gui (resize_hints_changed, request_resize, request_show/hide, closed),
// timer-support and posix-fd-support on a run loop of its own that the
// caller pumps, audio-ports, note-ports and latency. What the plug-in asks
// of the host is recorded and can be read from any thread.
//
// Threads, as CLAP names them: the thread that loads the plug-in is its
// main thread (init, destroy, activate, deactivate, params except flush,
// state, gui, timers and fds, pump). The audio thread is whichever thread
// calls startProcessing(), process(), flush() while active, reset() and
// stopProcessing(); those never allocate, lock or call the system (event
// lists are made once, at load). setValue() may be called from any thread:
// its values reach the plug-in through lock-free slots at the next process()
// or flush(). The thread-check answers follow Options::threadCheck.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "clapabi.h"

namespace claphost {

// --- The host's run loop ------------------------------------------------------------

// Timers and file descriptors a plug-in registers through timer-support and
// posix-fd-support, run by pump() on the main thread. Timer ids count from
// 0 for each instance (as Qtractor's). A timer of 0 ms, a negative or
// already registered descriptor, flags of 0 or an unknown id are refused.
// The plug-in may register and unregister from inside its callbacks.
class RunLoop {
public:
    struct Timer {
        uint32_t id;
        uint32_t periodMs;
        int64_t last;  // when it last ran (or was registered), run loop clock
    };
    struct Fd {
        int fd;
        uint32_t flags;  // clap::PosixFdFlags
    };
    using TimerCallback = void (*)(void* ctx, uint32_t id);
    using FdCallback = void (*)(void* ctx, int fd, uint32_t flags);
    RunLoop(void* ctx, TimerCallback onTimer, FdCallback onFd) : ctx_(ctx), onTimer_(onTimer), onFd_(onFd) {}

    bool registerTimer(uint32_t periodMs, uint32_t* id);
    bool unregisterTimer(uint32_t id);
    bool registerFd(int fd, uint32_t flags);
    bool modifyFd(int fd, uint32_t flags);
    bool unregisterFd(int fd);

    // Waits up to `waitMs` (0: not at all; never past the first timer due)
    // for a registered descriptor to be ready as its flags ask (an error or
    // hang-up always counts, as CLAP_POSIX_FD_ERROR), calls on_fd for those
    // that are, then on_timer for every timer whose period has passed since
    // it last ran. Returns how many callbacks ran.
    int pump(int waitMs);
    // The same at a given time of the run loop's clock (milliseconds), for
    // tests that must not depend on the machine's speed.
    int pumpAt(int64_t nowMs, int waitMs);
    static int64_t nowMs();

    const std::vector<Timer>& timers() const { return timers_; }
    const std::vector<Fd>& fds() const { return fds_; }
    long timerCalls = 0, fdCalls = 0;
    // Registrations refused so far (bad arguments, unknown ids).
    long refused = 0;

private:
    int pollFds(int waitMs);
    int runTimers(int64_t now);
    void* ctx_;
    TimerCallback onTimer_;
    FdCallback onFd_;
    std::vector<Timer> timers_;
    std::vector<Fd> fds_;
    uint32_t nextTimerId_ = 0;
};

// --- What a plug-in file and instance describe ----------------------------------------

struct Descriptor {
    clap::clap_version clapVersion{0, 0, 0};
    std::string id, name, vendor, url, manualUrl, supportUrl, version, description;
    std::vector<std::string> features;
};

struct AudioPort {
    uint32_t id = 0;
    std::string name;
    uint32_t flags = 0;  // clap::AudioPortFlags
    uint32_t channels = 0;
    std::string portType;  // "" when the plug-in gave none
    bool portTypeNull = true;
    uint32_t inPlacePair = clap::CLAP_INVALID_ID;
};

// A parameter as get_info gives it (name and module in UTF-8).
struct Parameter {
    uint32_t id = 0;
    uint32_t flags = 0;  // clap::ParamInfoFlags
    void* cookie = nullptr;
    std::string name, module;
    double min = 0.0, max = 0.0, defaultValue = 0.0;
};

// A parameter value for the plug-in: a param-value event of `value` (in the
// parameter's own range) at sample `offset` of the block.
struct Change {
    uint32_t id;
    uint32_t offset;
    double value;
};

// An event the plug-in pushed to the host's output list.
struct OutputEvent {
    enum Kind { GestureBegin, GestureEnd, Value, Other };
    Kind kind;
    uint32_t id;    // the parameter (Other: 0)
    uint32_t time;  // the header's sample offset
    double value;   // Value only
    uint16_t type;  // the header's type
    uint32_t flags;
    // Value only: the event's cookie, note id, port, channel and key.
    void* cookie = nullptr;
    int32_t noteId = -1;
    int16_t port = -1, channel = -1, key = -1;
};

struct LogEntry {
    int32_t severity;
    std::string message;
};

// How state streams move bytes: at most `chunk` per call (0: as many as
// asked), and, for load, an error (-1) instead of the bytes once `errorAt`
// bytes have been read (-1: never).
struct StreamOptions {
    size_t chunk = 0;
    int64_t errorAt = -1;
};

// --- The instance ------------------------------------------------------------------------

class Plugin {
public:
    // How the main and audio threads are told apart in thread-check's
    // answers and in the records of host calls made on the wrong thread.
    enum class ThreadCheck {
        // main: the thread that loaded the plug-in; audio: a thread inside
        // one of the audio calls (start/stop, process, flush while active, reset).
        Loader,
        // Qtractor's answers: main is any thread not inside an audio call,
        // audio one inside it.
        NotInAudioCall,
    };

    struct Options {
        std::string hostName = "plughost";
        std::string hostVendor = "the suite";
        std::string hostUrl = "";
        std::string hostVersion = "1.0.0";
        clap::clap_version hostClapVersion = clap::kVersion;
        // The plug-in to create (descriptor id); "" for the file's first.
        std::string pluginId;
        // Host extensions offered (get_extension answers null for the others).
        bool offerLog = true, offerThreadCheck = true, offerParams = true, offerState = true, offerGui = true,
             offerTimerSupport = true, offerPosixFdSupport = true, offerAudioPorts = true, offerNotePorts = true,
             offerLatency = true;
        ThreadCheck threadCheck = ThreadCheck::Loader;
        // request_callback answered by on_main_thread at the next pump()
        // (Qtractor never calls it: false).
        bool callOnMainThread = true;
        // request_flush answered at the next pump() by params.flush on the
        // main thread, while the plug-in is not active (while active, the
        // audio thread's next process() or flush() takes the events).
        bool flushOnRequest = true;
        // The fields of the host's param-value events: note_id, port,
        // channel and key (-1: any), flags, and whether the parameter's
        // cookie goes with them. Qtractor: 0, 0, -1, -1, 0, true.
        int32_t eventNoteId = -1;
        int16_t eventPort = -1, eventChannel = -1, eventKey = -1;
        uint32_t eventFlags = 0;
        bool eventCookies = true;
        // A transport in every process: none (a free-running host) or one
        // whose header and fields are all zero (Qtractor while stopped).
        bool zeroTransport = false;

        // Qtractor 0.9.31's host, as the facts give it.
        static Options qtractor();
    };

    // Loads `path` (a Name.clap file) and makes one instance, initialised.
    // On failure null, with a one-line reason in `error`: no such file, not
    // loadable, no clap_entry (not a CLAP plug-in), an incompatible entry or
    // descriptor version, the entry's init refusing, no plug-in factory, no
    // descriptor (or none with the id asked for), create_plugin refusing,
    // the plug-in's init refusing.
    static std::unique_ptr<Plugin> load(const std::string& path, std::string& error);
    static std::unique_ptr<Plugin> load(const std::string& path, std::string& error, const Options& options);
    // Every descriptor of a file, as a scanner lists them (the module is
    // loaded and initialised for the purpose, and let go again); false with
    // a one-line reason when the file gives none.
    static bool scan(const std::string& path, clap::clap_version& entryVersion, std::vector<Descriptor>& out,
                     std::string& error);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    const std::string& path() const { return path_; }
    const Descriptor& descriptor() const { return descriptor_; }
    clap::clap_version entryVersion() const { return entryVersion_; }
    uint32_t pluginCount() const { return pluginCount_; }
    const Options& options() const { return options_; }

    // The raw records, for tests that call them directly (valid while the
    // Plugin lives).
    const clap::clap_plugin* plugin() const { return plugin_; }
    const clap::clap_host* hostRecord() const;
    const clap::clap_plugin_entry* entry() const { return entry_; }
    // The plug-in's get_extension (any thread).
    const void* extension(const char* id) const;

    // --- Ports and latency (main thread) --------------------------------------------------
    std::vector<AudioPort> audioPorts(bool input) const;
    bool hasNotePorts() const;
    uint32_t notePortCount(bool input) const;
    // latency.get, or -1 without the extension.
    int64_t latency() const;

    // --- Activation and processing ------------------------------------------------------
    // Main thread: activate (false when refused, or already active).
    bool activate(double rate, uint32_t minFrames, uint32_t maxFrames);
    // Main thread: deactivate; nothing when not active. Does not stop
    // processing first (call stopProcessing() for that, as careful hosts do,
    // or not, as Qtractor does not).
    void deactivate();
    // Audio thread: start_processing (false when refused, not active or
    // already processing), stop_processing (nothing when not processing),
    // reset (nothing when not active).
    bool startProcessing();
    void stopProcessing();
    void reset();
    // activate(rate, 1, maxBlock) and startProcessing(), stopping first
    // when running; stop() is stopProcessing() and deactivate().
    bool start(double rate, uint32_t maxBlock);
    void stop();
    bool active() const { return active_; }
    bool processing() const { return processing_.load(std::memory_order_acquire); }
    double sampleRate() const { return rate_; }
    uint32_t minBlock() const { return minFrames_; }
    uint32_t maxBlock() const { return maxFrames_; }

    // Audio thread: one block of `frames` (within [minBlock, maxBlock])
    // through the main stereo ports. The values setValue() left since the
    // last block come first, as events at time 0, then `changes`, sorted by
    // offset (changes at one offset kept in the given order); at most
    // kMaxEvents in all, the rest dropped and counted in droppedEvents.
    // Offsets are passed as given, even at or past `frames`. `in` and `out`
    // may be the same arrays. False when not processing, when frames is out
    // of range, or when process answers CLAP_PROCESS_ERROR.
    bool process(float** in, float** out, uint32_t frames, const Change* changes = nullptr, size_t count = 0);
    // The same with events of any kind, given in time order (each at most
    // kMaxEventBytes long), after setValue()'s values.
    bool processEvents(float** in, float** out, uint32_t frames, const clap::clap_event_header* const* events,
                       size_t count);
    // params.flush with the pending values and `changes` (times as given):
    // on the audio thread while active, on the main thread otherwise. False
    // without the params extension, or while processing (flush is not
    // allowed then: nothing is called).
    bool flush(const Change* changes = nullptr, size_t count = 0);
    bool flushEvents(const clap::clap_event_header* const* events, size_t count);
    int32_t lastStatus() const { return lastStatus_; }
    int64_t steadyTime() const { return steadyTime_; }
    static constexpr size_t kMaxEvents = 4096;
    static constexpr size_t kMaxEventBytes = 128;
    static constexpr size_t kMaxOutputEvents = 4096;
    std::atomic<long> droppedEvents{0};

    // What the plug-in pushed to the output lists of process() and flush()
    // (its own and pump()'s), in order, since the last clearOutputEvents();
    // at most kMaxOutputEvents (a push beyond is refused with false and
    // counted). Not while another thread processes or flushes.
    const std::vector<OutputEvent>& outputEvents() const { return outputs_; }
    void clearOutputEvents() { outputs_.clear(); }
    std::atomic<long> refusedOutputEvents{0};

    // --- Parameters (main thread) -------------------------------------------------------
    // As read at load, and again by refreshParameters() (not while active,
    // where the plug-in may not change them).
    const std::vector<Parameter>& parameters() const { return parameters_; }
    void refreshParameters();
    int32_t indexOf(uint32_t id) const;  // in parameters(), or -1
    bool hasParams() const { return params_ != nullptr; }
    // get_value; false when refused (`value` untouched).
    bool getValue(uint32_t id, double& value) const;
    // get_value, or NaN when refused.
    double value(uint32_t id) const;
    // value_to_text into a buffer of `capacity` bytes; "" and *ok false when
    // refused. The text is read up to the first terminator, or `capacity`
    // bytes when the plug-in wrote none (*terminated tells).
    std::string text(uint32_t id, double value, bool* ok = nullptr, uint32_t capacity = 256,
                     bool* terminated = nullptr) const;
    // text_to_value; false when refused (`value` untouched).
    bool valueOf(uint32_t id, const std::string& text, double& value) const;
    // Any thread: `value` for the plug-in at the next process() or flush(),
    // as an event at time 0 (as a host's control does). False for an id not
    // in parameters().
    bool setValue(uint32_t id, double value);

    // --- State (main thread) --------------------------------------------------------------
    // state.save into memory; false when refused, without the extension,
    // or when the plug-in's stream reported an error.
    bool saveState(std::vector<uint8_t>& out, const StreamOptions& stream = {}) const;
    // state.load of `bytes`; the plug-in's answer (false without the extension).
    bool loadState(const std::vector<uint8_t>& bytes, const StreamOptions& stream = {});
    // Stream calls the last save or load made, and the bytes the load read.
    int lastStreamCalls() const { return streamCalls_.load(); }
    uint64_t lastStreamRead() const { return streamRead_.load(); }

    // --- What the plug-in asked of the host (any thread) ---------------------------------
    std::vector<uint32_t> paramRescans() const;                      // every params.rescan's flags
    std::vector<std::pair<uint32_t, uint32_t>> paramClears() const;  // (id, flags)
    std::vector<uint32_t> audioPortRescans() const;
    std::vector<std::pair<uint32_t, uint32_t>> resizeRequests() const;  // gui.request_resize (w, h)
    std::vector<LogEntry> logs() const;
    int flushRequests() const { return requestFlush_.load(); }
    int processRequests() const { return requestProcess_.load(); }
    int callbackRequests() const { return requestCallback_.load(); }
    int restartRequests() const { return requestRestart_.load(); }
    int dirtyMarks() const { return markDirty_.load(); }
    int latencyChanges() const { return latencyChanged_.load(); }
    int showRequests() const { return requestShow_.load(); }
    int hideRequests() const { return requestHide_.load(); }
    int closedCalls() const { return closed_.load(); }
    int resizeHintsChanges() const { return resizeHintsChanged_.load(); }
    int mainThreadCallbacks() const { return onMainThreadCalls_.load(); }
    // Host calls the plug-in made on a thread they are not for (a main-thread
    // call elsewhere, request_flush on the audio thread, any host call inside
    // create_plugin), and the name of the first.
    long misplacedCalls() const { return misplaced_.load(); }
    const char* firstMisplacedCall() const { return firstMisplaced_.load(); }
    // Whether the calling thread is the plug-in's main or audio thread, as
    // thread-check answers it.
    bool isMainThread() const;
    bool isAudioThread() const;

    // --- Editors (main thread) ------------------------------------------------------------
    // The gui extension's x11 embedding (is_api_supported("x11", false)).
    bool hasEditor() const;
    // The suite's private "suite.editor-access" extension: the kit's headless
    // requests and the editor's size, without a window. vendorSpecific
    // gives 0 without it.
    bool hasEditorAccess() const { return access_ != nullptr; }
    intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) const;
    // The editor's size: through the editor access, or for any other
    // plug-in from gui.get_size between a create and a destroy of its own
    // (only when no editor is created).
    bool editorSize(int32_t& width, int32_t& height);

    // The gui calls one by one; false when the extension is missing or the
    // plug-in refuses (each recorded in lastError()).
    bool guiCreate(const char* api = "x11", bool floating = false);
    bool guiSetParent(unsigned long xid);
    bool guiShow();
    bool guiHide();
    // Destroys what guiCreate made; nothing when none was made.
    void guiDestroy();
    bool guiSize(uint32_t& width, uint32_t& height) const;
    bool guiCanResize() const;
    bool guiResizeHints(clap::clap_gui_resize_hints& hints) const;
    bool guiSetScale(double scale);
    bool guiCreated() const { return guiCreated_; }
    // The editor as Qtractor shows it: is_api_supported("x11", false),
    // create, set_parent(xid), can_resize, get_resize_hints, get_size, show.
    // With a `scale` other than 0, set_scale(scale) right after create, as
    // the documented order has it (Qtractor never calls it); its answer in
    // scaleTaken(). False with lastError() at the first refusal (what was
    // made destroyed); an ignored scale is no refusal.
    bool openEditor(unsigned long xid, double scale = 0.0);
    bool scaleTaken() const { return scaleTaken_; }
    // hide, destroy (Qtractor's close); nothing when none is open.
    void closeEditor();

    // The run loop the plug-in's timers and descriptors are on; pump()
    // runs it (see RunLoop::pump) and then answers request_callback and
    // request_flush where the options say so.
    RunLoop& runLoop() { return *runLoop_; }
    int pump(int waitMs);
    int pumpAt(int64_t nowMs, int waitMs);
    size_t timerCount() const { return runLoop_->timers().size(); }
    size_t fdCount() const { return runLoop_->fds().size(); }

    const std::string& lastError() const { return lastError_; }

    // The main thread becomes the calling thread (for ThreadCheck::Loader):
    // for a host that loads on one thread and runs the user interface on
    // another.
    void adoptMainThread();

    class Host;    // the host record and its extensions (claphost.cpp)
    struct Module;  // a loaded file, shared by its instances (claphost.cpp)

private:
    Plugin();
    bool build(const std::string& path, std::string& error);
    void unload();
    bool runBlock(uint32_t frames, float** in, float** out, const Change* changes, size_t count,
                  const clap::clap_event_header* const* events, size_t eventCount, bool isFlush);
    int afterPump(int ran);

    Options options_;
    std::string path_, lastError_;
    std::shared_ptr<Module> module_;
    const clap::clap_plugin_entry* entry_ = nullptr;
    clap::clap_version entryVersion_{0, 0, 0};
    uint32_t pluginCount_ = 0;
    Descriptor descriptor_;
    const clap::clap_plugin* plugin_ = nullptr;
    bool initialised_ = false;
    const clap::clap_plugin_params* params_ = nullptr;
    const clap::clap_plugin_state* state_ = nullptr;
    const clap::clap_plugin_gui* gui_ = nullptr;
    const void* access_ = nullptr;
    std::vector<Parameter> parameters_;

    bool active_ = false;
    std::atomic<bool> processing_{false};
    double rate_ = 0.0;
    uint32_t minFrames_ = 0, maxFrames_ = 0;
    int32_t lastStatus_ = clap::CLAP_PROCESS_CONTINUE;
    int64_t steadyTime_ = 0;
    bool guiCreated_ = false;
    bool scaleTaken_ = false;

    std::unique_ptr<Host> host_;
    std::unique_ptr<RunLoop> runLoop_;

    // Values setValue() left for the next block, one slot per parameter
    // (parameters() order): the value's bits and a flag.
    std::unique_ptr<std::atomic<uint64_t>[]> pendingValue_;
    std::unique_ptr<std::atomic<bool>[]> pendingSet_;
    size_t pendingSlots_ = 0;
    std::vector<OutputEvent> outputs_;

    // Written by whichever thread saved or loaded last (hosts save from more than one).
    mutable std::atomic<int> streamCalls_{0};
    std::atomic<uint64_t> streamRead_{0};

    mutable std::mutex recordLock_;
    std::vector<uint32_t> paramRescans_, audioPortRescans_;
    std::vector<std::pair<uint32_t, uint32_t>> paramClears_, resizeRequests_;
    std::vector<LogEntry> logs_;
    std::atomic<int> requestFlush_{0}, requestProcess_{0}, requestCallback_{0}, requestRestart_{0}, markDirty_{0},
        latencyChanged_{0}, requestShow_{0}, requestHide_{0}, closed_{0}, resizeHintsChanged_{0},
        onMainThreadCalls_{0};
    std::atomic<bool> callbackPending_{false}, flushPending_{false};
    std::atomic<long> misplaced_{0};
    std::atomic<const char*> firstMisplaced_{nullptr};
    friend class Host;
};

}  // namespace claphost
