// The suite's own VST 3 host: loads a bundle (Name.vst3/, or the .so inside
// it) and drives one instance the way Ardour does, for plughost, the tests
// and the benchmarks.
//
// Loading: dlopen, ModuleEntry(handle), GetPluginFactory, the first class
// of category "Audio Module Class" created as IComponent and initialized
// with the host's context (an IHostApplication that makes messages and
// attribute lists), IAudioProcessor asked of it, the controller made from
// getControllerClassId (or asked of the component where it is one object)
// and initialized with the same context, setComponentHandler, both halves
// connected through their IConnectionPoints, and the component's state
// handed to the controller (setComponentState). Unloading reverses it:
// setProcessing(0), setActive(0), disconnect, setComponentHandler(null),
// terminate and release both, release the factory, ModuleExit, dlclose.
//
// Threads: process() and flush() are the audio thread's and never
// allocate, lock or call the system (the parameter queues are made once,
// at load). Everything else is the user-interface thread's; setNormalized()
// and selectProgram() may run beside process() (their values reach it
// through lock-free slots), saveState()/restoreState() too, as a host's
// state thread does. The recorded edits are safe to read from any thread.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "vst3/editoraccess.h"
#include "vst3/vst3abi.h"

namespace vst3host {

// --- Pieces a host needs, usable on their own (and unit-tested so) ----------

// UTF-16 (String128 and the like, terminated or `maxUnits` long) to UTF-8;
// unpaired surrogates become U+FFFD.
std::string utf8(const char16_t* text, size_t maxUnits);
// UTF-8 into a terminated UTF-16 field of `capacity` units; false (and the
// field holds what fitted) when the text was cut or is not valid UTF-8.
bool utf16(const std::string& text, char16_t* out, size_t capacity);
// The 16 bytes of a class ID as 32 upper-case hex digits, as hosts print them.
std::string hexId(const char* bytes16);

// An IBStream over bytes of its own. Made with `prefix` bytes already in it
// and the position after them, as Ardour's streams are when a plug-in
// writes its state into the middle of a container: written() is what came
// after the prefix. Reads past the end give what there is (done < asked)
// and kResultOk; a seek before 0 or past the end is refused. Not
// reference-counted by its owner: it lives on the stack or in the host,
// and release() never frees it.
class MemoryStream final : public vst3::IBStream {
public:
    explicit MemoryStream(std::vector<uint8_t> bytes = {}, int64_t position = 0);
    static MemoryStream withPrefix(size_t prefix);

    vst3::tresult queryInterface(const char* iid, void** obj) override;
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    vst3::tresult read(void* buffer, int32_t numBytes, int32_t* numBytesRead) override;
    vst3::tresult write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) override;
    vst3::tresult seek(int64_t pos, int32_t mode, int64_t* result) override;
    vst3::tresult tell(int64_t* pos) override;

    const std::vector<uint8_t>& bytes() const { return bytes_; }
    int64_t position() const { return position_; }
    // The bytes after the first `start` (by default the prefix it was made with).
    std::vector<uint8_t> written() const;
    // How many read/write/seek/tell calls reached it, and the lowest
    // position a seek asked for (to show a plug-in seeking back to 0).
    int calls = 0;
    int64_t lowestSeek = INT64_MAX;

private:
    std::vector<uint8_t> bytes_;
    int64_t position_ = 0;
    size_t start_ = 0;
};

// The host's run loop on Linux (Linux::IRunLoop), handed to an editor
// through the view's frame. The view registers and unregisters on the
// user-interface thread (from attached and removed, or from its handlers);
// pump() runs what is due on that same thread. One thread only: no locks.
// Registering a handler twice on the same descriptor, a null handler, a
// negative descriptor or a timer of 0 ms is refused with kInvalidArgument
// (as Ardour does); unregistering an unknown handler gives kInvalidArgument.
class RunLoop final : public vst3::IRunLoop {
public:
    vst3::tresult queryInterface(const char* iid, void** obj) override;
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    vst3::tresult registerEventHandler(vst3::IEventHandler* handler, int fd) override;
    vst3::tresult unregisterEventHandler(vst3::IEventHandler* handler) override;
    vst3::tresult registerTimer(vst3::ITimerHandler* handler, uint64_t milliseconds) override;
    vst3::tresult unregisterTimer(vst3::ITimerHandler* handler) override;

    // Waits up to `waitMs` (0: not at all) for a registered descriptor to
    // become readable (or report an error or hang-up), calls the handlers
    // of those that are, then every timer whose interval has passed since
    // it last ran (or was registered). Handlers may register and unregister
    // from inside. Returns how many callbacks ran.
    int pump(int waitMs);
    // The same at a given time on the run loop's clock (milliseconds), for
    // tests that must not depend on how fast the machine is.
    int pumpAt(int64_t nowMs, int waitMs);
    static int64_t nowMs();

    size_t timerCount() const { return timers_.size(); }
    size_t handlerCount() const { return handlers_.size(); }
    uint64_t timerInterval(size_t i) const { return timers_.at(i).interval; }
    int handlerFd(size_t i) const { return handlers_.at(i).fd; }
    // Callbacks made so far.
    long timerCalls = 0, handlerCalls = 0;

private:
    struct Timer {
        vst3::ITimerHandler* handler;
        uint64_t interval;
        int64_t last;
    };
    struct Handler {
        vst3::IEventHandler* handler;
        int fd;
    };
    int pollHandlers(int waitMs);
    int runTimers(int64_t now);
    std::vector<Timer> timers_;
    std::vector<Handler> handlers_;
};

// --- The instance --------------------------------------------------------------

// The factory's and the component class's description.
struct Identity {
    std::string vendor, url, email;  // the factory's (PFactoryInfo)
    int32_t factoryFlags = 0;
    std::string name;                // the component class's name
    std::string category;            // "Audio Module Class"
    std::string subCategories;       // "Fx|Dynamics"
    std::string classVendor;         // PClassInfo2's vendor ("" when the factory has no IPluginFactory2)
    std::string version, sdkVersion;
    uint32_t classFlags = 0;
    int32_t cardinality = 0;
    std::string classId;             // 32 hex digits
    std::string controllerClassId;   // 32 hex digits, "" for a one-object plug-in
    int32_t classCount = 0;          // countClasses()
};

struct Bus {
    std::string name;  // UTF-8
    int32_t channels = 0;
    vst3::BusType type = vst3::kMain;
    uint32_t flags = 0;
};

// A parameter as getParameterInfo describes it, texts in UTF-8.
struct Parameter {
    vst3::ParamID id = 0;
    std::string title, shortTitle, units;
    int32_t stepCount = 0;
    double defaultValue = 0.0;
    vst3::UnitID unitId = 0;
    int32_t flags = 0;
};

// One point of a parameter's queue: `value` (normalised) from sample
// `offset` of the block on.
struct Change {
    uint32_t id;
    int32_t offset;
    double value;
};

// What the plug-in told the component handler.
struct Edit {
    enum Kind { Begin, Perform, End };
    Kind kind;
    uint32_t id;
    double value;  // Perform only
};

// The two halves' states, each the bytes the plug-in wrote (without the
// host's prefix).
struct State {
    bool ok = false;
    vst3::tresult componentResult = vst3::kNotInitialized, controllerResult = vst3::kNotInitialized;
    std::vector<uint8_t> component, controller;
};

class Plugin {
public:
    struct Options {
        std::string hostName = "plughost";  // IHostApplication::getName
        bool connect = true;                // connect the halves' IConnectionPoints
        size_t streamPrefix = 48;           // bytes already in saveState's stream (Ardour: 48)
        int32_t processMode = vst3::kRealtime;
        // Values the plug-in's editor performs (IComponentHandler::performEdit)
        // go to the processor as points at offset 0 of the next block, as a
        // host's automation of the parameter does.
        bool forwardEdits = true;
        // Where the run loop is offered: through the editor's frame (as
        // Ardour does), and through the context handed to the factory with
        // IPluginFactory3::setHostContext (the documented other way).
        bool runLoopInFrame = true;
        bool runLoopInFactoryContext = false;
    };

    // Loads `bundleOrSo` (a Name.vst3 folder or a library) and makes one
    // instance. On failure null, with a one-line reason in `error` (not a
    // bundle, no library for this machine, not loadable, an entry point
    // missing, ModuleEntry refusing, no factory, no "Audio Module Class",
    // createInstance or initialize refused, no IAudioProcessor, no
    // controller, setComponentHandler refused).
    static std::unique_ptr<Plugin> load(const std::string& bundleOrSo, std::string& error);
    static std::unique_ptr<Plugin> load(const std::string& bundleOrSo, std::string& error, const Options& options);
    // The library a bundle holds for this machine (Contents/<uname -m>-linux/Name.so),
    // or `path` itself when it is no folder; "" with a reason when a folder is no bundle.
    static std::string libraryOf(const std::string& path, std::string& error);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    const std::string& path() const { return path_; }        // as given
    const std::string& library() const { return library_; }  // the .so
    const Identity& identity() const { return identity_; }
    std::vector<Bus> buses(vst3::MediaType type, vst3::BusDirection dir) const;

    // The raw interfaces, for tests that call them directly (no reference
    // added; valid while the Plugin lives).
    vst3::IComponent* component() const { return component_; }
    vst3::IAudioProcessor* processor() const { return processor_; }
    vst3::IEditController* controller() const { return controller_; }
    vst3::IPluginFactory* factory() const { return factory_; }

    // --- Processing -------------------------------------------------------------
    // setupProcessing (mode from the options, 32-bit, `maxBlock`, `rate`),
    // activateBus of the main audio input and output, setBusArrangements
    // stereo/stereo (a refusal is ignored, as Ardour does), setActive(1),
    // setProcessing(1). Stops first when running. False, with the reason in
    // lastError(), when setupProcessing or setActive refuses.
    bool start(double rate, int32_t maxBlock);
    // setProcessing(0), setActive(0). Nothing when not started.
    void stop();
    bool started() const { return started_; }
    double sampleRate() const { return rate_; }
    int32_t maxBlock() const { return maxBlock_; }

    // Audio thread: one block of `frames` (at most maxBlock()) through the
    // main stereo buses. The values setNormalized()/selectProgram() left
    // since the last block come first, as points at offset 0, then
    // `changes` (any order; each parameter's points sorted by offset,
    // points at the same offset kept in the given order; at most
    // kMaxPointsPerQueue per parameter, the rest dropped and counted in
    // droppedChanges). `in` and `out` may be the same arrays. False when
    // not started, when frames is out of range, or when process refuses.
    bool process(float** in, float** out, int32_t frames, const Change* changes = nullptr, size_t count = 0);
    // Audio thread: the changes alone, numSamples 0, no buses, null buffers.
    bool flush(const Change* changes = nullptr, size_t count = 0);
    static constexpr int32_t kMaxPointsPerQueue = 512;
    std::atomic<long> droppedChanges{0};
    // The last point of each queue the plug-in put in outputParameterChanges
    // in the last process()/flush() (one per parameter, in its order).
    const Change* outputChanges() const { return outputs_.data(); }
    size_t outputChangeCount() const { return outputCount_; }

    // --- Parameters (controller) --------------------------------------------------
    // As read at load (and again by refreshParameters(), which makes the
    // block's queues anew: never while another thread processes).
    const std::vector<Parameter>& parameters() const { return parameters_; }
    void refreshParameters();
    // Index in parameters() of `id`, or -1.
    int32_t indexOf(vst3::ParamID id) const;
    double getNormalized(vst3::ParamID id) const;
    // setParamNormalized on the controller, and the value as a point at
    // offset 0 of the next block (as Ardour does for its controls). The
    // controller's result.
    vst3::tresult setNormalized(vst3::ParamID id, double value);
    // getParamStringByValue in UTF-8; `result` gets the call's result.
    std::string text(vst3::ParamID id, double value, vst3::tresult* result = nullptr) const;
    // getParamValueByString; false when refused (`value` untouched).
    bool valueOf(vst3::ParamID id, const std::string& text, double& value) const;

    // --- Programs -------------------------------------------------------------
    // The program-change parameter (kIsProgramChange), or kNoParamId.
    vst3::ParamID programParameter() const { return programParam_; }
    // The programs of the list the program parameter's unit names, through
    // IUnitInfo (the component's, else the controller's), as Ardour finds
    // them; empty without IUnitInfo or a program list.
    std::vector<std::string> programNames() const;
    int32_t programCount() const;
    // As Ardour loads a program preset: setParamNormalized(program
    // parameter, index / (count - 1)) and the same value as a point in the
    // next block. False without a program parameter or out of range.
    bool selectProgram(int32_t index);

    // --- State ------------------------------------------------------------------
    // Component getState, then controller getState, each into a stream that
    // already holds Options::streamPrefix bytes and is positioned after them.
    State saveState() const;
    // Component setState(component), controller setComponentState(the same
    // bytes, from their start), controller setState(controller): each stream
    // holds exactly its bytes. True when the component and the controller
    // accepted the component's bytes (the controller's own setState is asked
    // only then, and must accept too).
    bool restoreState(const State& state);
    // The component's setState alone on `bytes`, and the controller's
    // setComponentState of them when the component accepted; the
    // component's result.
    vst3::tresult setComponentState(const std::vector<uint8_t>& bytes);

    // --- The component handler's records ---------------------------------------
    // In the order the plug-in made them; performed values are also passed
    // on to the processor (Options::forwardEdits).
    std::vector<Edit> edits() const;
    void clearEdits();
    std::vector<int32_t> restartFlags() const;  // every restartComponent's flags, in order
    int dirtyCalls() const { return dirty_.load(); }  // setDirty(1) calls (IComponentHandler2)

    // --- Editors -------------------------------------------------------------
    // Whether createView("editor") gives a view that supports X11 embedding
    // (made and released again, as Ardour asks).
    bool hasEditor() const;
    // The controller's IEditorAccess (the suite's own headless editor
    // requests); without it vendorSpecific gives 0.
    bool hasEditorAccess() const { return access_ != nullptr; }
    intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) const;
    // The editor's size: through IEditorAccess, or for any other plug-in the
    // getSize of a view made for the purpose (and released again).
    bool editorSize(int32_t& width, int32_t& height) const;

    // The view as Ardour shows it: createView("editor"), setFrame(frame),
    // setContentScaleFactor(scale) (Ardour: its UI scale, 1 by default;
    // none when `scale` is 0, as a host that knows no scale), getSize,
    // attached(parent, "X11EmbedWindowID"). False, with lastError(), when
    // there is none or it refuses.
    bool openView(unsigned long parentXid, float scale = 1.0f);
    // setContentScaleFactor(scale) on the open view, as a host does when
    // its user-interface scale changes: the view's answer, kNoInterface
    // without the interface, kResultFalse without an open view. A view
    // whose size changes asks for it through resizeView (resizeRequests()).
    vst3::tresult setViewScale(float scale);
    // setContentScaleFactor(scale) on a view made for the purpose (with the
    // frame set) and released again, for an editor drawn headless through
    // IEditorAccess: the view's answer, kNoInterface as above.
    vst3::tresult setEditorScale(float scale);
    // removed(), setFrame(null), release. Nothing when no view is open.
    void closeView();
    // The view released without removed(), as a careless host does: the
    // plug-in must clean up itself. The frame stays registered.
    void releaseViewWhileAttached();
    bool viewOpen() const { return view_ != nullptr; }
    // The open view's getSize (false without one).
    bool viewSize(int32_t& width, int32_t& height) const;
    // resizeView requests the view made through its frame, and the size
    // the last one asked for (0 x 0 before any).
    int resizeRequests() const { return resizeRequests_; }
    int32_t resizedWidth() const { return resizedWidth_; }
    int32_t resizedHeight() const { return resizedHeight_; }
    // Runs the run loop for `ms` at most (see RunLoop::pump).
    int runLoopPump(int ms) { return runLoop_.pump(ms); }
    RunLoop& runLoop() { return runLoop_; }
    size_t timerCount() const { return runLoop_.timerCount(); }
    size_t handlerCount() const { return runLoop_.handlerCount(); }

    const std::string& lastError() const { return lastError_; }

    class Host;  // the host's objects (context, handler, frame, queues), vst3host.cpp

private:
    Plugin();
    bool build(const std::string& library, std::string& error);
    void unload();
    void takePending(int32_t slot, double value);
    bool run(int32_t frames, float** in, float** out, const Change* changes, size_t count);

    Options options_;
    std::string path_, library_, lastError_;
    void* handle_ = nullptr;
    bool entered_ = false;
    vst3::IPluginFactory* factory_ = nullptr;
    vst3::IComponent* component_ = nullptr;
    vst3::IAudioProcessor* processor_ = nullptr;
    vst3::IEditController* controller_ = nullptr;
    bool separateController_ = false;
    bool initializedController_ = false;
    vst3::IConnectionPoint* componentPoint_ = nullptr;
    vst3::IConnectionPoint* controllerPoint_ = nullptr;
    vst3::IEditorAccess* access_ = nullptr;
    Identity identity_;
    std::vector<Parameter> parameters_;
    vst3::ParamID programParam_ = vst3::kNoParamId;
    bool started_ = false;
    double rate_ = 0.0;
    int32_t maxBlock_ = 0;

    std::unique_ptr<Host> host_;
    RunLoop runLoop_;
    vst3::IPlugView* view_ = nullptr;
    int resizeRequests_ = 0;
    int32_t resizedWidth_ = 0, resizedHeight_ = 0;

    // Values the user-interface thread set for the next block, one slot per
    // parameter (parameters() order): the value's bits and a flag.
    std::unique_ptr<std::atomic<uint64_t>[]> pendingValue_;
    std::unique_ptr<std::atomic<bool>[]> pendingSet_;
    std::vector<Change> outputs_;
    size_t outputCount_ = 0;

    mutable std::mutex recordLock_;
    std::vector<Edit> edits_;
    std::vector<int32_t> restarts_;
    std::atomic<int> dirty_{0};
    friend class Host;
};

}  // namespace vst3host
