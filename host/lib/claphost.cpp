/*
 * Loads a CLAP plug-in from its .clap file, plays host to it and keeps a record of what it asks of
 * that host. Plugin::load() opens the shared module, builds the Host record from the options, then
 * creates and initialises the instance; a block then goes from process() or flush() through
 * runBlock() into the Host's event lists and port buffers. The calls must nest as load, activate,
 * startProcessing, process, and are undone in reverse. A thread-local mark tells the host
 * callbacks which instance's audio call the thread is in. Timers, descriptors and deferred
 * requests are served when the owner pumps.
 */
#include "claphost.h"

#include "clapeditoraccess.h"

#include <dlfcn.h>
#include <limits.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <thread>

namespace claphost {

using namespace clap;

namespace {

// The suite's private extension on its CLAP plug-ins (frame/clap/clapeditoraccess.h).
using EditorAccess = clapfx::suite_editor_access;
using clapfx::kEditorAccessId;

// Read from the steady clock, so setting the system time neither fires timers early nor holds them
// back.
int64_t nowOnClock() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Plug-ins may leave text fields null, and building a std::string from a null pointer is
// undefined, so null becomes the empty text.
std::string str(const char* s) { return s ? std::string(s) : std::string(); }

std::string versionText(const clap_version& v) {
    return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.revision);
}

// The plug-in whose audio call the calling thread is inside, if any.
thread_local const Plugin* audioCallOf = nullptr;

// Marks the calling thread as inside one of `p`'s audio calls for its life.
class AudioCall {
public:
    // The earlier mark is kept and put back, so calls can nest: if one instance's audio call runs
    // another instance's block on the same thread, the thread belongs to the first again
    // afterwards.
    explicit AudioCall(const Plugin* p) : was_(audioCallOf) { audioCallOf = p; }
    ~AudioCall() { audioCallOf = was_; }
    // A copy would put the earlier mark back a second time, at the wrong moment.
    AudioCall(const AudioCall&) = delete;
    AudioCall& operator=(const AudioCall&) = delete;

private:
    const Plugin* was_;
};

}  // namespace

// --- RunLoop -------------------------------------------------------------------

int64_t RunLoop::nowMs() { return nowOnClock(); }

// Counts the period from now, so a new timer first fires one full period after its registration. A
// period of 0 is refused, since such a timer would be due on each pass.
bool RunLoop::registerTimer(uint32_t periodMs, uint32_t* id) {
    if (periodMs == 0 || !id) {
        ++refused;
        return false;
    }
    // IDs count upwards and are not handed out again after unregisterTimer(), so a late call with
    // an old ID finds no timer instead of hitting a newer one.
    const uint32_t given = nextTimerId_++;
    timers_.push_back({given, periodMs, nowOnClock()});
    *id = given;
    return true;
}

bool RunLoop::unregisterTimer(uint32_t id) {
    auto it = std::find_if(timers_.begin(), timers_.end(), [id](const Timer& t) { return t.id == id; });
    if (it == timers_.end()) {
        ++refused;
        return false;
    }
    timers_.erase(it);
    return true;
}

// Takes a descriptor once: a second registration is refused and modifyFd() is the way to change
// its flags. Empty flags and bits outside read, write and error are refused too, and each refusal
// is counted.
bool RunLoop::registerFd(int fd, uint32_t flags) {
    const uint32_t known = CLAP_POSIX_FD_READ | CLAP_POSIX_FD_WRITE | CLAP_POSIX_FD_ERROR;
    if (fd < 0 || flags == 0 || (flags & ~known) ||
        std::any_of(fds_.begin(), fds_.end(), [fd](const Fd& f) { return f.fd == fd; })) {
        ++refused;
        return false;
    }
    fds_.push_back({fd, flags});
    return true;
}

// Replaces the whole flag set and does not add to it: a descriptor registered for reading and then
// modified to write is no longer watched for reading.
bool RunLoop::modifyFd(int fd, uint32_t flags) {
    const uint32_t known = CLAP_POSIX_FD_READ | CLAP_POSIX_FD_WRITE | CLAP_POSIX_FD_ERROR;
    auto it = std::find_if(fds_.begin(), fds_.end(), [fd](const Fd& f) { return f.fd == fd; });
    if (it == fds_.end() || flags == 0 || (flags & ~known)) {
        ++refused;
        return false;
    }
    it->flags = flags;
    return true;
}

bool RunLoop::unregisterFd(int fd) {
    auto it = std::find_if(fds_.begin(), fds_.end(), [fd](const Fd& f) { return f.fd == fd; });
    if (it == fds_.end()) {
        ++refused;
        return false;
    }
    fds_.erase(it);
    return true;
}

// Waits for at most waitMs, serves the ready descriptors, then the due timers, and returns how
// many callbacks ran.
int RunLoop::pump(int waitMs) {
    // Wait no longer than until the first timer is due.
    int64_t until = nowOnClock() + std::max(waitMs, 0);
    // With the clock at 1000, waitMs 50 and a timer of 30 ms last run at 980, the timer is due at
    // 1010, so the wait is cut from 50 to 10.
    for (const Timer& t : timers_) until = std::min(until, t.last + static_cast<int64_t>(t.periodMs));
    // An overdue timer puts `until` in the past; the difference is held at 0, because a negative
    // timeout would make poll() wait without end.
    const int wait = static_cast<int>(std::max<int64_t>(until - nowOnClock(), 0));
    int ran = 0;
    // With descriptors registered the waiting happens inside poll(), so input ends it early;
    // without them a plain sleep takes its place.
    if (fds_.empty()) {
        if (wait > 0) std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    } else {
        ran += pollFds(wait);
    }
    // The clock is read again here, since the wait and the descriptor callbacks have taken time
    // that may have made timers due.
    return ran + runTimers(nowOnClock());
}

// Timers are judged by the caller's `now`, so they can be stepped through without real time
// passing. The wait is not cut short for a due timer, and with no descriptor registered there is
// no wait at all.
int RunLoop::pumpAt(int64_t now, int waitMs) { return pollFds(waitMs) + runTimers(now); }

int RunLoop::pollFds(int waitMs) {
    if (fds_.empty()) return 0;
    std::vector<pollfd> polled;
    for (const Fd& f : fds_) {
        // The error flag asks for no event of its own: poll() reports errors, hang-ups and invalid
        // descriptors whether or not they were asked for.
        short events = 0;
        if (f.flags & CLAP_POSIX_FD_READ) events |= POLLIN;
        if (f.flags & CLAP_POSIX_FD_WRITE) events |= POLLOUT;
        polled.push_back({f.fd, events, 0});
    }
    // Zero is a timeout and a negative result a failure, such as an interrupting signal; both
    // count as nothing ready, and the caller goes on to its timers.
    if (::poll(polled.data(), polled.size(), std::max(waitMs, 0)) <= 0) return 0;
    // A snapshot: callbacks may unregister their own descriptor and others.
    const std::vector<Fd> snapshot = fds_;
    int ran = 0;
    // polled[i] and snapshot[i] are the same descriptor: both were taken from fds_ in order, and
    // no callback has run in between.
    for (size_t i = 0; i < polled.size(); ++i) {
        uint32_t fired = 0;
        if (polled[i].revents & POLLIN) fired |= CLAP_POSIX_FD_READ;
        if (polled[i].revents & POLLOUT) fired |= CLAP_POSIX_FD_WRITE;
        // A hang-up and a descriptor that is not open are both passed on as the error flag, since
        // CLAP has no flags of their own for them.
        if (polled[i].revents & (POLLERR | POLLHUP | POLLNVAL)) fired |= CLAP_POSIX_FD_ERROR;
        if (!fired) continue;
        // An earlier callback of this pass may have unregistered this descriptor, and then the
        // plug-in must not hear of it again.
        const bool still =
            std::any_of(fds_.begin(), fds_.end(), [&](const Fd& f) { return f.fd == snapshot[i].fd; });
        if (!still) continue;
        onFd_(ctx_, snapshot[i].fd, fired);
        ++fdCalls;
        ++ran;
    }
    return ran;
}

// Runs each timer that is due at `now` at most once. A timer registered by a callback is not in
// the snapshot and waits for the next pass.
int RunLoop::runTimers(int64_t now) {
    // A snapshot: callbacks may unregister their own timer and others.
    const std::vector<Timer> snapshot = timers_;
    int ran = 0;
    for (const Timer& t : snapshot) {
        // Measured from the last run, not from a fixed grid: a 30 ms timer last run at 1000 and
        // seen at 1095 runs once, not three times, and is next due at 1125.
        if (now - t.last < static_cast<int64_t>(t.periodMs)) continue;
        // The snapshot's entry is a copy, so the live one has to be found by its ID, both to see
        // that it still exists and to store the new time.
        auto it = std::find_if(timers_.begin(), timers_.end(), [&](const Timer& x) { return x.id == t.id; });
        if (it == timers_.end()) continue;  // unregistered by a callback before it
        // Must be stored before the callback: that may register or unregister timers, which can
        // move the vector's elements and leave `it` dangling.
        it->last = now;
        onTimer_(ctx_, t.id);
        ++timerCalls;
        ++ran;
    }
    return ran;
}

// --- Modules: one per file and process ----------------------------------------------

// A loaded .clap file, its entry initialised once; shared by every Plugin
// made from the same file, deinit'ed and closed with the last. Made and
// let go on the main thread; the registry's lock keeps two main threads of
// two instances apart.
struct Plugin::Module {
    std::string path;
    void* handle = nullptr;
    const clap_plugin_entry* entry = nullptr;
    bool initialised = false;
    ~Module() {
        // Only an entry whose init succeeded is deinit'ed, and this comes before dlclose(),
        // because deinit is code inside the library.
        if (initialised && entry && entry->deinit) entry->deinit();
        if (handle) dlclose(handle);
    }
};

namespace {

// Held from the lookup through dlopen and init, and again while a Plugin lets its module go, so
// one instance cannot open a file while another is closing it.
std::mutex registryLock;
// Holds weak pointers, so the registry itself keeps no library loaded: once the last Plugin has
// gone the entry is expired, and the next openModule() of that path loads afresh and overwrites
// it.
std::map<std::string, std::weak_ptr<Plugin::Module>>& registry() {
    static std::map<std::string, std::weak_ptr<Plugin::Module>> modules;
    return modules;
}

bool isRegularFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

// Opens (or finds) the module of `given`; null with a one-line reason.
static std::shared_ptr<Plugin::Module> openModule(const std::string& given, std::string& error) {
    // Checked before dlopen() so that a missing path and a directory each get a plain reason of
    // their own.
    struct stat st;
    if (::stat(given.c_str(), &st) != 0) {
        error = "cannot load " + given + ": no such file";
        return nullptr;
    }
    if (!isRegularFile(given)) {
        error = "cannot load " + given + ": not a file (a CLAP plug-in is one .clap file)";
        return nullptr;
    }
    char resolved[PATH_MAX];
    // The key is the resolved path, so a symbolic link and its target share one module and one
    // init. If the path cannot be resolved, it is used as given.
    const std::string path = ::realpath(given.c_str(), resolved) ? std::string(resolved) : given;
    std::lock_guard<std::mutex> hold(registryLock);
    if (auto found = registry()[path].lock()) return found;
    auto m = std::make_shared<Plugin::Module>();
    m->path = path;
    // RTLD_NOW makes unresolved symbols fail here, with a reason, rather than at a later call;
    // RTLD_LOCAL keeps the library's symbols from being used to resolve those of libraries loaded
    // later.
    m->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!m->handle) {
        const char* why = dlerror();
        error = "cannot load " + given + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    m->entry = static_cast<const clap_plugin_entry*>(dlsym(m->handle, "clap_entry"));
    // From here on a return with null drops `m`, whose destructor closes the library; deinit is
    // left out because `initialised` is still false.
    if (!m->entry) {
        error = given + ": not a CLAP plug-in (no clap_entry)";
        return nullptr;
    }
    // The version is checked before the entry's functions are looked at, because their layout can
    // be relied on only for a compatible version.
    if (!versionIsCompatible(m->entry->clap_version)) {
        error = given + ": CLAP version " + versionText(m->entry->clap_version) +
                " of its entry is not supported (1.0.0 or later is)";
        return nullptr;
    }
    if (!m->entry->init || !m->entry->deinit || !m->entry->get_factory) {
        error = given + ": its clap_entry lacks init, deinit or get_factory";
        return nullptr;
    }
    if (!m->entry->init(path.c_str())) {
        error = given + ": the entry's init refused";
        return nullptr;
    }
    // Set straight after init succeeded, so that from now on the destructor pairs it with deinit.
    m->initialised = true;
    // Entered only when fully initialised, so a lookup cannot return a module whose init was
    // refused.
    registry()[path] = m;
    return m;
}

// Copies the texts out of the library's memory, so the Descriptor stays usable after the module is
// closed, as it may be when scan() returns.
static Descriptor copyDescriptor(const clap_plugin_descriptor* d) {
    Descriptor out;
    out.clapVersion = d->clap_version;
    out.id = str(d->id);
    out.name = str(d->name);
    out.vendor = str(d->vendor);
    out.url = str(d->url);
    out.manualUrl = str(d->manual_url);
    out.supportUrl = str(d->support_url);
    out.version = str(d->version);
    out.description = str(d->description);
    // The feature list ends with a null pointer; the bound of 256 ends the reading of a list that
    // lacks one.
    if (d->features)
        for (size_t i = 0; i < 256 && d->features[i]; ++i) out.features.push_back(d->features[i]);
    return out;
}

// --- The host record --------------------------------------------------------------

class Plugin::Host {
public:
    // Fills the clap_host record and the two event lists, and allocates the event storage once, so
    // that adding events during a block allocates nothing.
    explicit Host(Plugin& p) : owner(p) {
        const Options& o = p.options_;
        record.clap_version = o.hostClapVersion;
        // The way back from the C callbacks, which receive just the record, to this object; of()
        // relies on it.
        record.host_data = this;
        // The record points into the owner's option strings, so options_ must be set before the
        // Host is made and its texts left alone while the plug-in lives.
        record.name = o.hostName.c_str();
        record.vendor = o.hostVendor.c_str();
        record.url = o.hostUrl.c_str();
        record.version = o.hostVersion.c_str();
        record.get_extension = getExtension;
        record.request_restart = requestRestart;
        record.request_process = requestProcess;
        record.request_callback = requestCallback;
        // The thread that loads the plug-in counts as its main thread until adoptMainThread()
        // names another.
        mainThread = std::this_thread::get_id();
        inputs.ctx = this;
        inputs.size = inputSize;
        inputs.get = inputGet;
        outputs.ctx = this;
        outputs.try_push = tryPush;
        slots.reset(new Slot[kMaxEvents]);
        order.reset(new const clap_event_header*[kMaxEvents]);
    }

    static Host& of(const clap_host* h) { return *static_cast<Host*>(h->host_data); }

    // A thread inside this instance's audio call is not the main thread, even if it is the one
    // that loaded the plug-in. Under NotInAudioCall each other thread passes as main; otherwise
    // the thread's ID must match as well.
    bool isMain() const {
        if (owner.options_.threadCheck == ThreadCheck::NotInAudioCall) return audioCallOf != &owner;
        return std::this_thread::get_id() == mainThread && audioCallOf != &owner;
    }
    bool isAudio() const { return audioCallOf == &owner; }

    // A host call made where it is not allowed; recorded without
    // allocating (it may be on the audio thread).
    void misplaced(const char* what) {
        // Only the call that raises the count from 0 stores its text, so the first misplaced call
        // stays on record. Just the pointer is kept, which is why the callers pass string
        // literals.
        if (owner.misplaced_.fetch_add(1) == 0) owner.firstMisplaced_.store(what);
    }
    // `creating` is set while create_plugin runs, when the plug-in may not call its host yet.
    // Returns true then, so that the callers do not record the same call a second time for its
    // thread.
    bool creatingCheck(const char* what) {
        if (creating) misplaced(what);
        return creating;
    }
    void mainOnly(const char* what) {
        if (creatingCheck(what)) return;
        if (!isMain()) misplaced(what);
    }

    // --- The record's own functions (any thread) ---
    static const void* getExtension(const clap_host* h, const char* id) {
        // Extensions are matched by their ID's text, and one whose option is off is answered like
        // an unknown one, with null. This lets a plug-in be run against a host that lacks it.
        Host& host = of(h);
        host.creatingCheck("get_extension inside create_plugin");
        if (!id) return nullptr;
        const Options& o = host.owner.options_;
        const std::string e(id);
        if (e == CLAP_EXT_LOG && o.offerLog) return &logTable;
        if (e == CLAP_EXT_THREAD_CHECK && o.offerThreadCheck) return &threadCheckTable;
        if (e == CLAP_EXT_PARAMS && o.offerParams) return &paramsTable;
        if (e == CLAP_EXT_STATE && o.offerState) return &stateTable;
        if (e == CLAP_EXT_GUI && o.offerGui) return &guiTable;
        if (e == CLAP_EXT_TIMER_SUPPORT && o.offerTimerSupport) return &timerTable;
        if (e == CLAP_EXT_POSIX_FD_SUPPORT && o.offerPosixFdSupport) return &fdTable;
        if (e == CLAP_EXT_AUDIO_PORTS && o.offerAudioPorts) return &audioPortsTable;
        if (e == CLAP_EXT_NOTE_PORTS && o.offerNotePorts) return &notePortsTable;
        if (e == CLAP_EXT_LATENCY && o.offerLatency) return &latencyTable;
        return nullptr;
    }
    static void requestRestart(const clap_host* h) {
        of(h).creatingCheck("request_restart inside create_plugin");
        of(h).owner.requestRestart_.fetch_add(1);
    }
    static void requestProcess(const clap_host* h) {
        of(h).creatingCheck("request_process inside create_plugin");
        of(h).owner.requestProcess_.fetch_add(1);
    }
    static void requestCallback(const clap_host* h) {
        of(h).creatingCheck("request_callback inside create_plugin");
        of(h).owner.requestCallback_.fetch_add(1);
        // Kept apart from the count: afterPump() takes this flag down when it answers the request,
        // while the count keeps the total.
        of(h).owner.callbackPending_.store(true);
    }

    // --- log (any thread, but never inside an audio call) ---
    static void log(const clap_host* h, int32_t severity, const char* msg) {
        Host& host = of(h);
        // Recording takes a lock and allocates, neither of which belongs in an audio call, so the
        // message is dropped and just the misplacement is noted.
        if (host.isAudio()) {
            host.misplaced("log inside an audio call");
            return;
        }
        std::lock_guard<std::mutex> hold(host.owner.recordLock_);
        host.owner.logs_.push_back({severity, str(msg)});
    }
    static constexpr clap_host_log logTable = {log};

    // --- thread-check (any thread) ---
    static bool isMainThread(const clap_host* h) { return of(h).isMain(); }
    static bool isAudioThread(const clap_host* h) { return of(h).isAudio(); }
    static constexpr clap_host_thread_check threadCheckTable = {isMainThread, isAudioThread};

    // --- params ---
    static void paramsRescan(const clap_host* h, uint32_t flags) {
        Host& host = of(h);
        host.mainOnly("params.rescan off the main thread");
        if (host.isAudio()) return;  // no recording (allocation) there
        std::lock_guard<std::mutex> hold(host.owner.recordLock_);
        host.owner.paramRescans_.push_back(flags);
    }
    static void paramsClear(const clap_host* h, uint32_t id, uint32_t flags) {
        Host& host = of(h);
        host.mainOnly("params.clear off the main thread");
        if (host.isAudio()) return;
        std::lock_guard<std::mutex> hold(host.owner.recordLock_);
        host.owner.paramClears_.push_back({id, flags});
    }
    static void paramsRequestFlush(const clap_host* h) {
        Host& host = of(h);
        // Allowed on each thread but the audio thread. A misplaced request is still counted and
        // left pending below.
        if (!host.creatingCheck("params.request_flush inside create_plugin") && host.isAudio())
            host.misplaced("params.request_flush on the audio thread");
        host.owner.requestFlush_.fetch_add(1);
        // Stays up until the next runBlock(), which lowers it whether it is a process or a flush.
        host.owner.flushPending_.store(true);
    }
    static constexpr clap_host_params paramsTable = {paramsRescan, paramsClear, paramsRequestFlush};

    // --- state ---
    static void markDirty(const clap_host* h) {
        of(h).mainOnly("state.mark_dirty off the main thread");
        of(h).owner.markDirty_.fetch_add(1);
    }
    static constexpr clap_host_state stateTable = {markDirty};

    // --- gui (any thread) ---
    static void resizeHintsChanged(const clap_host* h) { of(h).owner.resizeHintsChanged_.fetch_add(1); }
    // Records the wanted size and agrees to it. No window is resized here; resizeRequests() hands
    // the sizes to the owner.
    static bool requestResize(const clap_host* h, uint32_t w, uint32_t hh) {
        Host& host = of(h);
        if (host.isAudio()) {
            host.misplaced("gui.request_resize inside an audio call");
            return false;
        }
        std::lock_guard<std::mutex> hold(host.owner.recordLock_);
        host.owner.resizeRequests_.push_back({w, hh});
        return true;
    }
    static bool requestShow(const clap_host* h) {
        of(h).owner.requestShow_.fetch_add(1);
        return true;
    }
    static bool requestHide(const clap_host* h) {
        of(h).owner.requestHide_.fetch_add(1);
        return true;
    }
    static void closed(const clap_host* h, bool) { of(h).owner.closed_.fetch_add(1); }
    static constexpr clap_host_gui guiTable = {resizeHintsChanged, requestResize, requestShow, requestHide, closed};

    // --- timer-support and posix-fd-support (main thread) ---
    static bool registerTimer(const clap_host* h, uint32_t periodMs, uint32_t* id) {
        Host& host = of(h);
        host.mainOnly("timer-support.register_timer off the main thread");
        // A call off the main thread is recorded and then refused, because the run loop has no
        // lock. One made inside create_plugin on the main thread is recorded too, but still
        // carried out.
        if (!host.isMain()) return false;
        return host.owner.runLoop_->registerTimer(periodMs, id);
    }
    static bool unregisterTimer(const clap_host* h, uint32_t id) {
        Host& host = of(h);
        host.mainOnly("timer-support.unregister_timer off the main thread");
        if (!host.isMain()) return false;
        return host.owner.runLoop_->unregisterTimer(id);
    }
    static constexpr clap_host_timer_support timerTable = {registerTimer, unregisterTimer};
    static bool registerFd(const clap_host* h, int fd, uint32_t flags) {
        Host& host = of(h);
        host.mainOnly("posix-fd-support.register_fd off the main thread");
        if (!host.isMain()) return false;
        return host.owner.runLoop_->registerFd(fd, flags);
    }
    static bool modifyFd(const clap_host* h, int fd, uint32_t flags) {
        Host& host = of(h);
        host.mainOnly("posix-fd-support.modify_fd off the main thread");
        if (!host.isMain()) return false;
        return host.owner.runLoop_->modifyFd(fd, flags);
    }
    static bool unregisterFd(const clap_host* h, int fd) {
        Host& host = of(h);
        host.mainOnly("posix-fd-support.unregister_fd off the main thread");
        if (!host.isMain()) return false;
        return host.owner.runLoop_->unregisterFd(fd);
    }
    static constexpr clap_host_posix_fd_support fdTable = {registerFd, modifyFd, unregisterFd};

    // --- audio-ports, note-ports, latency (main thread) ---
    static bool rescanFlagSupported(const clap_host*, uint32_t) { return true; }
    static void audioPortsRescan(const clap_host* h, uint32_t flags) {
        Host& host = of(h);
        host.mainOnly("audio-ports.rescan off the main thread");
        if (host.isAudio()) return;
        std::lock_guard<std::mutex> hold(host.owner.recordLock_);
        host.owner.audioPortRescans_.push_back(flags);
    }
    static constexpr clap_host_audio_ports audioPortsTable = {rescanFlagSupported, audioPortsRescan};
    static uint32_t supportedDialects(const clap_host*) { return 1 | 2; }  // CLAP and MIDI
    static void notePortsRescan(const clap_host* h, uint32_t) { of(h).mainOnly("note-ports.rescan off the main thread"); }
    struct NotePortsTable {
        uint32_t (*supported_dialects)(const clap_host*);
        void (*rescan)(const clap_host*, uint32_t);
    };
    static constexpr NotePortsTable notePortsTable = {supportedDialects, notePortsRescan};
    static void latencyChanged(const clap_host* h) {
        of(h).mainOnly("latency.changed off the main thread");
        of(h).owner.latencyChanged_.fetch_add(1);
    }
    static constexpr clap_host_latency latencyTable = {latencyChanged};

    // --- The event lists of one process or flush (audio thread) ---
    struct Slot {
        // CLAP events hold doubles and pointers, so the raw bytes are aligned to 8 to be read in
        // place as event structures.
        alignas(8) uint8_t bytes[kMaxEventBytes];
    };
    static uint32_t inputSize(const clap_input_events* list) {
        return static_cast<uint32_t>(static_cast<Host*>(list->ctx)->used);
    }
    // The pointer handed out stays valid until the next block clears the list, because the slots
    // are reused and not freed.
    static const clap_event_header* inputGet(const clap_input_events* list, uint32_t index) {
        Host& host = *static_cast<Host*>(list->ctx);
        return index < host.used ? host.order[index] : nullptr;
    }
    // Copies what the plug-in sends out into outputs_, which keeps growing across blocks up to
    // kMaxOutputEvents, since runBlock() does not empty it. Beyond that, events are refused and
    // counted, as growing further would allocate on the audio thread.
    static bool tryPush(const clap_output_events* list, const clap_event_header* e) {
        Host& host = *static_cast<Host*>(list->ctx);
        std::vector<OutputEvent>& out = host.owner.outputs_;
        if (!e || out.size() >= kMaxOutputEvents) {
            host.owner.refusedOutputEvents.fetch_add(1);
            return false;
        }
        // Starts as Other with the raw type and flags, so an event of another space or an
        // unhandled type still shows up, with ID 0 and value 0.
        OutputEvent o{OutputEvent::Other, 0, e->time, 0.0, e->type, e->flags};
        if (e->space_id == kCoreEventSpaceId) {
            // The size is checked before the cast, so a header that claims to be a value but is
            // too short is not read past its end; it stays Other.
            if (e->type == CLAP_EVENT_PARAM_VALUE && e->size >= sizeof(clap_event_param_value)) {
                const auto* v = reinterpret_cast<const clap_event_param_value*>(e);
                o.kind = OutputEvent::Value;
                o.id = v->param_id;
                o.value = v->value;
                o.cookie = v->cookie;
                o.noteId = v->note_id;
                o.port = v->port_index;
                o.channel = v->channel;
                o.key = v->key;
            } else if ((e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END) &&
                       e->size >= sizeof(clap_event_param_gesture)) {
                o.kind = e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN ? OutputEvent::GestureBegin
                                                                   : OutputEvent::GestureEnd;
                o.id = reinterpret_cast<const clap_event_param_gesture*>(e)->param_id;
            }
        }
        out.push_back(o);  // within the capacity reserved at load: no allocation
        return true;
    }

    // Appends a copy of `e` (false when full or too long).
    bool add(const clap_event_header* e) {
        // A size below the header's or above a slot's is refused, as is an event beyond the last
        // slot. Each is counted in droppedEvents, so a caller can tell that a block went out
        // incomplete.
        if (!e || e->size < sizeof(clap_event_header) || e->size > kMaxEventBytes || stored >= kMaxEvents) {
            owner.droppedEvents.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        // The whole event is copied, so the caller's memory need not outlive this call.
        std::memcpy(slots[stored].bytes, e, e->size);
        const clap_event_header* copy = reinterpret_cast<const clap_event_header*>(slots[stored].bytes);
        ++stored;
        // Kept sorted by time, events at one time in the order they came
        // (an insertion from the end: no work for events given in order).
        size_t at = used;
        // With times 0, 64, 64 stored, an event at 32 moves both 64s up and lands second. Another
        // at 64 stops at once behind them, because the comparison is strict.
        while (at > 0 && order[at - 1]->time > copy->time) {
            order[at] = order[at - 1];
            --at;
        }
        // Only pointers are shifted in `order`; the event bytes stay in the slot they were copied
        // to.
        order[at] = copy;
        ++used;
        return true;
    }
    bool addValue(uint32_t id, uint32_t time, double value) {
        clap_event_param_value e{};
        e.header.size = sizeof e;
        e.header.time = time;
        e.header.space_id = kCoreEventSpaceId;
        e.header.type = CLAP_EVENT_PARAM_VALUE;
        e.header.flags = owner.options_.eventFlags;
        e.param_id = id;
        const int32_t slot = owner.indexOf(id);
        // The cookie is the one the plug-in gave with the parameter's info. An ID that is not in
        // the list still gets its event, with a null cookie, so a plug-in can be shown unknown
        // IDs.
        e.cookie = owner.options_.eventCookies && slot >= 0 ? owner.parameters_[static_cast<size_t>(slot)].cookie
                                                             : nullptr;
        e.note_id = owner.options_.eventNoteId;
        e.port_index = owner.options_.eventPort;
        e.channel = owner.options_.eventChannel;
        e.key = owner.options_.eventKey;
        e.value = value;
        return add(&e.header);
    }
    // Both counts go back together: `stored` counts filled slots, `used` the pointers in time
    // order.
    void clearEvents() { used = stored = 0; }

    Plugin& owner;
    clap_host record{};
    std::thread::id mainThread;
    bool creating = false;
    clap_input_events inputs{};
    clap_output_events outputs{};
    // Filled in the order of arrival and not moved until cleared, because `order` points into
    // these slots.
    std::unique_ptr<Slot[]> slots;
    // The same events sorted by time; this is the order the plug-in reads them in.
    std::unique_ptr<const clap_event_header*[]> order;
    size_t used = 0, stored = 0;
    clap_event_transport transport{};  // all zero: Qtractor's while stopped

    // Audio buffers of every port, made at activate: the main ports take
    // the caller's channels, the rest scratch memory.
    std::vector<clap_audio_buffer> inBuffers, outBuffers;
    // One table of channel pointers per port. The clap_audio_buffer's data32 points into it, so
    // replacing an entry redirects a channel without touching the buffer record.
    std::vector<std::vector<float*>> inChannels, outChannels;
    std::vector<std::vector<float>> scratch;
    // Zeros of maxFrames length, given to main input channels after the second.
    std::vector<float> silence;
    // SIZE_MAX means there is no main port in that direction; the caller's channels are then not
    // connected.
    size_t mainIn = SIZE_MAX, mainOut = SIZE_MAX;
};

// The tables' addresses are handed out, so before C++17 they need these definitions outside the
// class; from C++17 on they are redundant but allowed.
constexpr clap_host_log Plugin::Host::logTable;
constexpr clap_host_thread_check Plugin::Host::threadCheckTable;
constexpr clap_host_params Plugin::Host::paramsTable;
constexpr clap_host_state Plugin::Host::stateTable;
constexpr clap_host_gui Plugin::Host::guiTable;
constexpr clap_host_timer_support Plugin::Host::timerTable;
constexpr clap_host_posix_fd_support Plugin::Host::fdTable;
constexpr clap_host_audio_ports Plugin::Host::audioPortsTable;
constexpr Plugin::Host::NotePortsTable Plugin::Host::notePortsTable;
constexpr clap_host_latency Plugin::Host::latencyTable;

// --- Options ------------------------------------------------------------------

Plugin::Options Plugin::Options::qtractor() {
    Options o;
    o.hostName = "qtractorClapPlugin";
    o.hostVendor = "rncbc.org";
    o.hostVersion = "0.9.31";
    o.hostClapVersion = {1, 1, 6};
    // With this check, a main-only call from a worker thread passes as long as that thread is not
    // in an audio call of the instance.
    o.threadCheck = ThreadCheck::NotInAudioCall;
    // With this and flushOnRequest off, afterPump() runs neither on_main_thread nor a flush: the
    // plug-in's requests are counted and stay unanswered until a block carries the parameters.
    o.callOnMainThread = false;
    o.flushOnRequest = false;
    // CLAP's wildcard is -1, so note ID 0 and port 0 name that note and port literally, while
    // channel and key below stay open.
    o.eventNoteId = 0;
    o.eventPort = 0;
    o.eventChannel = -1;
    o.eventKey = -1;
    o.eventFlags = 0;
    o.eventCookies = true;
    // The plug-in gets a pointer to an all-zero transport instead of null, so it must cope with a
    // transport whose flags declare nothing valid.
    o.zeroTransport = true;
    return o;
}

// --- Loading -------------------------------------------------------------------

Plugin::Plugin() = default;

// Unloads in the body, while the members still exist, because the plug-in may call its host from
// within destroy.
Plugin::~Plugin() { unload(); }

std::unique_ptr<Plugin> Plugin::load(const std::string& path, std::string& error) {
    return load(path, error, Options());
}

std::unique_ptr<Plugin> Plugin::load(const std::string& path, std::string& error, const Options& options) {
    std::unique_ptr<Plugin> p(new Plugin());
    // Comes before the Host, whose constructor takes its texts and version from these options.
    p->options_ = options;
    p->path_ = path;
    p->host_.reset(new Host(*p));
    // The callbacks carry the Plugin as their context and ask for the extension at each call, so
    // an event for an instance without it is dropped quietly.
    p->runLoop_.reset(new RunLoop(
        p.get(),
        [](void* ctx, uint32_t id) {
            auto* self = static_cast<Plugin*>(ctx);
            auto* t = static_cast<const clap_plugin_timer_support*>(self->extension(CLAP_EXT_TIMER_SUPPORT));
            if (t && t->on_timer) t->on_timer(self->plugin_, id);
        },
        [](void* ctx, int fd, uint32_t flags) {
            auto* self = static_cast<Plugin*>(ctx);
            auto* f =
                static_cast<const clap_plugin_posix_fd_support*>(self->extension(CLAP_EXT_POSIX_FD_SUPPORT));
            if (f && f->on_fd) f->on_fd(self->plugin_, fd, flags);
        }));
    // Reserved before the plug-in exists, so tryPush() finds the full capacity from the first
    // block on.
    p->outputs_.reserve(kMaxOutputEvents);
    // When build() has already unloaded, the destructor's own unload() finds the pointers null and
    // does nothing.
    if (!p->build(path, error)) return nullptr;
    return p;
}

bool Plugin::scan(const std::string& path, clap_version& entryVersion, std::vector<Descriptor>& out,
                  std::string& error) {
    // Reads the descriptors without creating an instance. The module is let go on return, and so
    // closed unless a Plugin still holds it.
    std::shared_ptr<Module> m = openModule(path, error);
    if (!m) return false;
    entryVersion = m->entry->clap_version;
    const auto* factory = static_cast<const clap_plugin_factory*>(m->entry->get_factory(kPluginFactoryId));
    if (!factory || !factory->get_plugin_count || !factory->get_plugin_descriptor) {
        error = path + ": no plug-in factory";
        return false;
    }
    out.clear();
    const uint32_t n = factory->get_plugin_count(factory);
    // Descriptors that are null or lack an ID or a name are skipped, so `out` can be shorter than
    // the factory's count.
    for (uint32_t i = 0; i < n; ++i)
        if (const clap_plugin_descriptor* d = factory->get_plugin_descriptor(factory, i))
            if (d->id && d->name) out.push_back(copyDescriptor(d));
    if (out.empty()) {
        error = path + ": the factory describes no plug-in";
        return false;
    }
    return true;
}

bool Plugin::build(const std::string& path, std::string& error) {
    // Each failure after the module is open goes through here, so that the instance and the module
    // are let go before false is returned.
    auto fail = [&](const std::string& why) {
        error = path + ": " + why;
        unload();
        return false;
    };
    module_ = openModule(path, error);
    // openModule() has already written a full reason and nothing is held yet, so this does not go
    // through fail().
    if (!module_) return false;
    entry_ = module_->entry;
    entryVersion_ = entry_->clap_version;
    const auto* factory = static_cast<const clap_plugin_factory*>(entry_->get_factory(kPluginFactoryId));
    if (!factory || !factory->get_plugin_count || !factory->get_plugin_descriptor || !factory->create_plugin)
        return fail("no plug-in factory");
    pluginCount_ = factory->get_plugin_count(factory);
    const clap_plugin_descriptor* chosen = nullptr;
    // Ends at the first match. With no plug-in ID in the options, the first usable descriptor is
    // taken.
    for (uint32_t i = 0; i < pluginCount_ && !chosen; ++i) {
        const clap_plugin_descriptor* d = factory->get_plugin_descriptor(factory, i);
        if (!d || !d->id || !d->name) continue;
        if (options_.pluginId.empty() || options_.pluginId == d->id) chosen = d;
    }
    if (!chosen)
        return fail(options_.pluginId.empty() ? "the factory describes no plug-in"
                                              : "no plug-in with the ID " + options_.pluginId);
    descriptor_ = copyDescriptor(chosen);
    if (!versionIsCompatible(chosen->clap_version))
        return fail("CLAP version " + versionText(chosen->clap_version) + " of " + descriptor_.id +
                    " is not supported (1.0.0 or later is)");
    // Host calls made between these two lines are recorded as misplaced, since the plug-in must
    // not use its host before init.
    host_->creating = true;
    plugin_ = factory->create_plugin(factory, &host_->record, chosen->id);
    host_->creating = false;
    if (!plugin_) return fail("the factory refused to create " + descriptor_.id);
    if (!plugin_->init || !plugin_->destroy || !plugin_->get_extension || !plugin_->process)
        return fail(descriptor_.id + " lacks one of the instance's functions");
    if (!plugin_->init(plugin_)) return fail("the plug-in " + descriptor_.id + " refused to initialise");
    // Must come before the lookups below: extension() returns null until it is set, because CLAP
    // forbids get_extension before init.
    initialised_ = true;
    params_ = static_cast<const clap_plugin_params*>(extension(CLAP_EXT_PARAMS));
    state_ = static_cast<const clap_plugin_state*>(extension(CLAP_EXT_STATE));
    gui_ = static_cast<const clap_plugin_gui*>(extension(CLAP_EXT_GUI));
    access_ = extension(kEditorAccessId);
    refreshParameters();
    return true;
}

// Undoes load in reverse: editor, processing, activation, instance, module. The order matters
// because each step calls into the plug-in, whose code goes with the module. Running it again is
// harmless.
void Plugin::unload() {
    if (plugin_) {
        if (guiCreated_) guiDestroy();
        if (processing_.load()) stopProcessing();
        if (active_) deactivate();
        plugin_->destroy(plugin_);
        plugin_ = nullptr;
    }
    params_ = nullptr;
    state_ = nullptr;
    gui_ = nullptr;
    access_ = nullptr;
    if (module_) {
        // Held while the last reference may run deinit and dlclose, so another thread in
        // openModule() waits and then loads the file anew.
        std::lock_guard<std::mutex> hold(registryLock);
        module_.reset();  // deinit and dlclose with the last instance
    }
}

const clap_host* Plugin::hostRecord() const { return &host_->record; }

const void* Plugin::extension(const char* id) const {
    return plugin_ && initialised_ ? plugin_->get_extension(plugin_, id) : nullptr;
}

// Needed when another thread than the loading one takes over the plug-in; otherwise its host calls
// would be recorded as off the main thread.
void Plugin::adoptMainThread() { host_->mainThread = std::this_thread::get_id(); }

bool Plugin::isMainThread() const { return host_->isMain(); }
bool Plugin::isAudioThread() const { return host_->isAudio(); }

// --- Ports -----------------------------------------------------------------------

std::vector<AudioPort> Plugin::audioPorts(bool input) const {
    std::vector<AudioPort> out;
    const auto* ports = static_cast<const clap_plugin_audio_ports*>(extension(CLAP_EXT_AUDIO_PORTS));
    // Empty both when the extension is missing and when there are no ports; activate() asks for
    // the extension itself to tell the two apart.
    if (!ports || !ports->count || !ports->get) return out;
    const uint32_t n = ports->count(plugin_, input);
    for (uint32_t i = 0; i < n && i < 1024; ++i) {
        clap_audio_port_info info{};
        // Preset to "no pair", so a plug-in that leaves the field untouched is not read as paired
        // with port 0.
        info.in_place_pair = CLAP_INVALID_ID;
        if (!ports->get(plugin_, i, input, &info)) continue;
        AudioPort p;
        p.id = info.id;
        // The name is a fixed array that may be filled to its end without a terminator, so the
        // length is bounded by its size.
        p.name = std::string(info.name, strnlen(info.name, sizeof info.name));
        p.flags = info.flags;
        p.channels = info.channel_count;
        // Kept beside the text because a null type and an empty one both come out as an empty
        // string.
        p.portTypeNull = info.port_type == nullptr;
        p.portType = str(info.port_type);
        p.inPlacePair = info.in_place_pair;
        out.push_back(p);
    }
    return out;
}

bool Plugin::hasNotePorts() const { return extension(CLAP_EXT_NOTE_PORTS) != nullptr; }

uint32_t Plugin::notePortCount(bool input) const {
    const auto* ports = static_cast<const clap_plugin_note_ports*>(extension(CLAP_EXT_NOTE_PORTS));
    return ports && ports->count ? ports->count(plugin_, input) : 0;
}

// Gives -1 where the plug-in has no latency extension, which a caller can tell from a reported
// latency of 0.
int64_t Plugin::latency() const {
    const auto* l = static_cast<const clap_plugin_latency*>(extension(CLAP_EXT_LATENCY));
    return l && l->get ? static_cast<int64_t>(l->get(plugin_)) : -1;
}

// --- Activation ------------------------------------------------------------------

bool Plugin::activate(double rate, uint32_t minFrames, uint32_t maxFrames) {
    if (!plugin_ || active_) {
        lastError_ = active_ ? "already active" : "no instance";
        return false;
    }
    // CLAP wants at least one frame and a maximum no smaller than the minimum, and its limit is
    // INT32_MAX.
    if (minFrames < 1 || maxFrames < minFrames || maxFrames > static_cast<uint32_t>(INT32_MAX)) {
        lastError_ = "frame counts out of range";
        return false;
    }
    // The buffers of every port, for blocks of up to maxFrames.
    Host& h = *host_;
    h.inBuffers.clear();
    h.outBuffers.clear();
    h.inChannels.clear();
    h.outChannels.clear();
    h.scratch.clear();
    h.mainIn = h.mainOut = SIZE_MAX;
    h.silence.assign(maxFrames, 0.0f);
    for (bool input : {true, false}) {
        std::vector<AudioPort> ports = audioPorts(input);
        // Without the audio-ports extension one main stereo port is assumed in each direction, so
        // such a plug-in still gets buffers.
        if (!extension(CLAP_EXT_AUDIO_PORTS)) ports.push_back({0, "", CLAP_AUDIO_PORT_IS_MAIN, 2, "", true, 0});
        auto& buffers = input ? h.inBuffers : h.outBuffers;
        auto& channels = input ? h.inChannels : h.outChannels;
        for (size_t i = 0; i < ports.size(); ++i) {
            std::vector<float*> ch;
            // At most 64 channels per port are provided, and the buffer's channel_count below is
            // taken from what was provided, not from what the port announced.
            for (uint32_t c = 0; c < ports[i].channels && c < 64; ++c) {
                // Growing `scratch` moves the inner vectors but not their heap memory, so the
                // pointers already gathered stay good.
                h.scratch.emplace_back(maxFrames, 0.0f);
                ch.push_back(h.scratch.back().data());
            }
            channels.push_back(ch);
            // Only the first port can be the main one, and only if flagged so. Other ports keep
            // their scratch memory for each block.
            if (i == 0 && (ports[i].flags & CLAP_AUDIO_PORT_IS_MAIN)) (input ? h.mainIn : h.mainOut) = 0;
        }
        for (size_t i = 0; i < ports.size(); ++i) {
            clap_audio_buffer b{};
            b.data32 = channels[i].empty() ? nullptr : channels[i].data();
            b.channel_count = static_cast<uint32_t>(channels[i].size());
            buffers.push_back(b);
        }
    }
    // Called once the buffers are complete. On a refusal active_ stays false and the next
    // activate() builds them again.
    if (!plugin_->activate || !plugin_->activate(plugin_, rate, minFrames, maxFrames)) {
        lastError_ = "the plug-in refused to activate";
        return false;
    }
    active_ = true;
    rate_ = rate;
    minFrames_ = minFrames;
    maxFrames_ = maxFrames;
    // The running sample time starts at 0 with each activation and grows by the block length in
    // runBlock().
    steadyTime_ = 0;
    return true;
}

void Plugin::deactivate() {
    if (!active_) return;
    if (plugin_->deactivate) plugin_->deactivate(plugin_);
    active_ = false;
    // Without stop_processing (as Qtractor does), the plug-in is no longer
    // processing either.
    processing_.store(false, std::memory_order_release);
}

bool Plugin::startProcessing() {
    if (!active_ || processing_.load()) return false;
    // start_processing belongs to the audio thread in CLAP, so the caller is marked as that thread
    // for the call; thread checks by the plug-in then answer accordingly.
    AudioCall inside(this);
    if (plugin_->start_processing && !plugin_->start_processing(plugin_)) {
        lastError_ = "the plug-in refused to start processing";
        return false;
    }
    processing_.store(true, std::memory_order_release);
    return true;
}

void Plugin::stopProcessing() {
    if (!processing_.load()) return;
    AudioCall inside(this);
    if (plugin_->stop_processing) plugin_->stop_processing(plugin_);
    // Lowered after the plug-in has stopped, with release order, so a thread that sees it lowered
    // in flush() also sees the stop completed.
    processing_.store(false, std::memory_order_release);
}

void Plugin::reset() {
    if (!active_) return;
    AudioCall inside(this);
    if (plugin_->reset) plugin_->reset(plugin_);
}

bool Plugin::start(double rate, uint32_t maxBlock) {
    // An active plug-in is stopped first, because activate() refuses one that is already active;
    // this is how rate or block size is changed.
    if (active_) stop();
    if (!activate(rate, 1, maxBlock)) return false;
    // If processing does not start, the plug-in stays activated, and a following stop() or start()
    // undoes that.
    return startProcessing();
}

void Plugin::stop() {
    // Processing has to end before deactivation; each call returns at once if its state is not
    // set.
    stopProcessing();
    deactivate();
}

// --- Processing ------------------------------------------------------------------

bool Plugin::process(float** in, float** out, uint32_t frames, const Change* changes, size_t count) {
    return runBlock(frames, in, out, changes, count, nullptr, 0, false);
}

bool Plugin::processEvents(float** in, float** out, uint32_t frames, const clap_event_header* const* events,
                           size_t count) {
    return runBlock(frames, in, out, nullptr, 0, events, count, false);
}

bool Plugin::flush(const Change* changes, size_t count) {
    return runBlock(0, nullptr, nullptr, changes, count, nullptr, 0, true);
}

bool Plugin::flushEvents(const clap_event_header* const* events, size_t count) {
    return runBlock(0, nullptr, nullptr, nullptr, 0, events, count, true);
}

bool Plugin::runBlock(uint32_t frames, float** in, float** out, const Change* changes, size_t count,
                      const clap_event_header* const* events, size_t eventCount, bool isFlush) {
    Host& h = *host_;
    if (isFlush) {
        // While processing, parameters travel with the blocks, and CLAP forbids flush and process
        // at the same time.
        if (!params_ || !params_->flush || processing_.load(std::memory_order_acquire)) return false;
    } else {
        // The block must lie within the range given to activate(): the plug-in prepared for that
        // range, and the scratch and silence buffers hold maxFrames_ samples.
        if (!processing_.load(std::memory_order_acquire) || frames < minFrames_ || frames > maxFrames_ ||
            !in || !out)
            return false;
    }
    // On the audio thread while active; a flush while inactive is the main thread's.
    const Plugin* mark = isFlush && !active_ ? audioCallOf : this;
    // For a flush while inactive, `mark` is the thread's present mark, so setting it changes
    // nothing.
    AudioCall inside(mark);
    h.clearEvents();
    // What setValue() left since the last block, at time 0.
    for (size_t i = 0; i < pendingSlots_; ++i) {
        // The flag is lowered before the value is read. If setValue() comes in between, the flag
        // goes up again and the value may be sent twice, but it is not lost.
        if (!pendingSet_[i].exchange(false, std::memory_order_acq_rel)) continue;
        const uint64_t bits = pendingValue_[i].load(std::memory_order_acquire);
        double v;
        // The double travels as its 64 bits in an atomic integer and is turned back by a copy of
        // those bits.
        std::memcpy(&v, &bits, sizeof v);
        h.addValue(parameters_[i].id, 0, v);
    }
    // Added after the pending values, so at offset 0 a change from this call comes behind one left
    // by setValue() and has the last word.
    for (size_t i = 0; i < count; ++i) h.addValue(changes[i].id, changes[i].offset, changes[i].value);
    for (size_t i = 0; i < eventCount; ++i) h.add(events[i]);
    // Lowered before the plug-in is called, so a flush it asks for during this very block stays
    // pending.
    flushPending_.store(false, std::memory_order_relaxed);
    if (isFlush) {
        params_->flush(plugin_, &h.inputs, &h.outputs);
        return true;
    }
    // The caller's channels on the main ports (two, or as many as the port has).
    if (h.mainIn != SIZE_MAX) {
        clap_audio_buffer& b = h.inBuffers[h.mainIn];
        // Set again for each block, because the caller's pointers may differ. A mono port reads
        // in[0] alone; a port of four reads in[0], in[1] and silence twice.
        for (uint32_t c = 0; c < b.channel_count; ++c) h.inChannels[h.mainIn][c] = c < 2 ? in[c] : h.silence.data();
    }
    if (h.mainOut != SIZE_MAX) {
        clap_audio_buffer& b = h.outBuffers[h.mainOut];
        // Output channels after the second keep their scratch memory, and what the plug-in writes
        // there is not passed on. A mono port leaves out[1] untouched.
        for (uint32_t c = 0; c < b.channel_count && c < 2; ++c) h.outChannels[h.mainOut][c] = out[c];
    }
    clap_process p{};
    p.steady_time = steadyTime_;
    p.frames_count = frames;
    p.transport = options_.zeroTransport ? &h.transport : nullptr;
    p.audio_inputs = h.inBuffers.empty() ? nullptr : h.inBuffers.data();
    p.audio_outputs = h.outBuffers.empty() ? nullptr : h.outBuffers.data();
    p.audio_inputs_count = static_cast<uint32_t>(h.inBuffers.size());
    p.audio_outputs_count = static_cast<uint32_t>(h.outBuffers.size());
    p.in_events = &h.inputs;
    p.out_events = &h.outputs;
    lastStatus_ = plugin_->process(plugin_, &p);
    // Advanced even when the plug-in reports an error, so the time stays in step with the blocks
    // handed over.
    steadyTime_ += frames;
    return lastStatus_ != CLAP_PROCESS_ERROR;
}

// --- Parameters ------------------------------------------------------------------

void Plugin::refreshParameters() {
    // Rebuilds the list and its pending slots. Values from setValue() that no block has carried
    // yet are dropped, and no other thread may use setValue() or run a block meanwhile.
    parameters_.clear();
    if (params_ && params_->count && params_->get_info) {
        const uint32_t n = params_->count(plugin_);
        for (uint32_t i = 0; i < n && i < 65536; ++i) {
            clap_param_info info{};
            // A parameter without info is left out, so from there on a slot in parameters_ is not
            // the plug-in's own index; indexOf() gives the slot.
            if (!params_->get_info(plugin_, i, &info)) continue;
            Parameter p;
            p.id = info.id;
            p.flags = info.flags;
            p.cookie = info.cookie;
            p.name = std::string(info.name, strnlen(info.name, sizeof info.name));
            p.module = std::string(info.module, strnlen(info.module, sizeof info.module));
            p.min = info.min_value;
            p.max = info.max_value;
            p.defaultValue = info.default_value;
            parameters_.push_back(p);
        }
    }
    pendingSlots_ = parameters_.size();
    // One element more than there are parameters, so the arrays are not empty for a plug-in
    // without any.
    pendingValue_.reset(new std::atomic<uint64_t>[pendingSlots_ + 1]);
    pendingSet_.reset(new std::atomic<bool>[pendingSlots_ + 1]);
    for (size_t i = 0; i <= pendingSlots_; ++i) {
        // Before C++20 a default-made atomic holds no defined value, so each is stored to before
        // its first use.
        pendingValue_[i].store(0);
        pendingSet_[i].store(false);
    }
}

// A linear search; if the plug-in gives two parameters the same ID, the first one is found.
int32_t Plugin::indexOf(uint32_t id) const {
    for (size_t i = 0; i < parameters_.size(); ++i)
        if (parameters_[i].id == id) return static_cast<int32_t>(i);
    return -1;
}

bool Plugin::getValue(uint32_t id, double& value) const {
    if (!params_ || !params_->get_value) return false;
    // The plug-in writes to a copy, so the caller's value is unchanged on failure even if the
    // plug-in scribbled on it.
    double v = value;
    if (!params_->get_value(plugin_, id, &v)) return false;
    value = v;
    return true;
}

double Plugin::value(uint32_t id) const {
    double v = std::numeric_limits<double>::quiet_NaN();
    // Failure comes back as NaN, which a caller must test with std::isnan, since it compares
    // unequal to itself.
    return getValue(id, v) ? v : std::numeric_limits<double>::quiet_NaN();
}

std::string Plugin::text(uint32_t id, double value, bool* ok, uint32_t capacity, bool* terminated) const {
    if (ok) *ok = false;
    if (terminated) *terminated = false;
    if (!params_ || !params_->value_to_text) return "";
    // One byte more than the plug-in is told of, to see it keep to its bound.
    std::vector<char> buffer(static_cast<size_t>(capacity) + 1, '\x7F');
    buffer[capacity] = '\0';
    if (!params_->value_to_text(plugin_, id, value, buffer.data(), capacity)) return "";
    if (ok) *ok = true;
    // For a capacity of 4, "abc" with its zero gives n = 3 and counts as terminated; four letters
    // without a zero give n = 4 and do not.
    const size_t n = strnlen(buffer.data(), capacity);
    if (terminated) *terminated = n < capacity;
    return std::string(buffer.data(), n);
}

bool Plugin::valueOf(uint32_t id, const std::string& text, double& value) const {
    if (!params_ || !params_->text_to_value) return false;
    double v = value;
    if (!params_->text_to_value(plugin_, id, text.c_str(), &v)) return false;
    value = v;
    return true;
}

// Leaves a value for the next block or flush to send at time 0. Several calls for one parameter
// before that block leave just the last value. False means the ID is not in the list.
bool Plugin::setValue(uint32_t id, double value) {
    const int32_t slot = indexOf(id);
    if (slot < 0) return false;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    // Stored before the flag, with release order, so a block that sees the flag raised also sees
    // this value or a newer one.
    pendingValue_[static_cast<size_t>(slot)].store(bits, std::memory_order_release);
    pendingSet_[static_cast<size_t>(slot)].store(true, std::memory_order_release);
    return true;
}

// --- State -----------------------------------------------------------------------

namespace {

struct OutStream {
    std::vector<uint8_t>* bytes;
    // The most bytes one call takes; 0 sets no such limit.
    size_t chunk;
    int calls = 0;
    bool bad = false;
};

// May take fewer bytes than offered, as CLAP streams are allowed to: with a chunk of 100, a write
// of 250 has to be continued by the plug-in as 100, 100 and 50.
int64_t streamWrite(const clap_ostream* s, const void* buffer, uint64_t size) {
    auto& o = *static_cast<OutStream*>(s->ctx);
    ++o.calls;
    if (!buffer && size > 0) {
        // Remembered because a plug-in might ignore the -1; saveState() then fails even if the
        // plug-in reports success.
        o.bad = true;
        return -1;
    }
    uint64_t n = size;
    if (o.chunk > 0) n = std::min<uint64_t>(n, o.chunk);
    // Tested before inserting: 64 MiB in one call and 256 MiB in all are the bounds, so a plug-in
    // that writes without end cannot use up the memory.
    if (n > (64u << 20) || o.bytes->size() + n > (256u << 20)) {  // more than any state should be
        o.bad = true;
        return -1;
    }
    const auto* b = static_cast<const uint8_t*>(buffer);
    o.bytes->insert(o.bytes->end(), b, b + n);
    return static_cast<int64_t>(n);
}

struct InStream {
    const std::vector<uint8_t>* bytes;
    size_t chunk;
    // The position from which reading fails; negative means no failure is staged.
    int64_t errorAt;
    size_t position = 0;
    int calls = 0;
};

int64_t streamRead(const clap_istream* s, void* buffer, uint64_t size) {
    auto& in = *static_cast<InStream*>(s->ctx);
    ++in.calls;
    if (!buffer && size > 0) return -1;
    // With errorAt 0 the very first read fails, before a byte is delivered.
    if (in.errorAt >= 0 && static_cast<int64_t>(in.position) >= in.errorAt) return -1;
    // At the end of the bytes this is 0, which a CLAP stream reads as end of file, unlike the -1
    // of an error.
    uint64_t n = std::min<uint64_t>(size, in.bytes->size() - in.position);
    if (in.chunk > 0) n = std::min<uint64_t>(n, in.chunk);
    // Delivers up to the staged failure first: with errorAt 10, position 8 and a request for 16,
    // two bytes are given and the next call returns -1.
    if (in.errorAt >= 0) n = std::min<uint64_t>(n, static_cast<uint64_t>(in.errorAt) - in.position);
    if (n > 0) std::memcpy(buffer, in.bytes->data() + in.position, static_cast<size_t>(n));
    in.position += static_cast<size_t>(n);
    return static_cast<int64_t>(n);
}

}  // namespace

bool Plugin::saveState(std::vector<uint8_t>& out, const StreamOptions& options) const {
    // Cleared before the checks, so a plug-in without state leaves it empty. After a failed save
    // it may hold the part written so far.
    out.clear();
    streamCalls_ = 0;
    if (!state_ || !state_->save) return false;
    OutStream o{&out, options.chunk};
    clap_ostream s{&o, streamWrite};
    const bool ok = state_->save(plugin_, &s);
    streamCalls_ = o.calls;
    return ok && !o.bad;
}

bool Plugin::loadState(const std::vector<uint8_t>& bytes, const StreamOptions& options) {
    streamCalls_ = 0;
    streamRead_ = 0;
    if (!state_ || !state_->load) return false;
    InStream in{&bytes, options.chunk, options.errorAt};
    clap_istream s{&in, streamRead};
    const bool ok = state_->load(plugin_, &s);
    streamCalls_ = in.calls;
    // How far the plug-in read, kept even when it refused the state, so a caller can see whether
    // it consumed everything.
    streamRead_ = in.position;
    return ok;
}

// --- Records ---------------------------------------------------------------------

std::vector<uint32_t> Plugin::paramRescans() const {
    // The host callbacks append under the same lock; returning a copy lets the caller go through
    // it without holding the lock. The other record getters work alike.
    std::lock_guard<std::mutex> hold(recordLock_);
    return paramRescans_;
}

std::vector<std::pair<uint32_t, uint32_t>> Plugin::paramClears() const {
    std::lock_guard<std::mutex> hold(recordLock_);
    return paramClears_;
}

std::vector<uint32_t> Plugin::audioPortRescans() const {
    std::lock_guard<std::mutex> hold(recordLock_);
    return audioPortRescans_;
}

std::vector<std::pair<uint32_t, uint32_t>> Plugin::resizeRequests() const {
    std::lock_guard<std::mutex> hold(recordLock_);
    return resizeRequests_;
}

std::vector<LogEntry> Plugin::logs() const {
    std::lock_guard<std::mutex> hold(recordLock_);
    return logs_;
}

// --- Editors -----------------------------------------------------------------------

bool Plugin::hasEditor() const {
    // The last argument asks for an embedded window, not a floating one, which is the kind
    // openEditor() needs.
    return gui_ && gui_->is_api_supported && gui_->is_api_supported(plugin_, CLAP_WINDOW_API_X11, false);
}

intptr_t Plugin::vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) const {
    const auto* a = static_cast<const EditorAccess*>(access_);
    return a && a->vendorSpecific ? a->vendorSpecific(plugin_, index, value, ptr, opt) : 0;
}

bool Plugin::editorSize(int32_t& width, int32_t& height) {
    // Where the private extension is present its answer is final, and no editor has to be created
    // to get the size.
    if (const auto* a = static_cast<const EditorAccess*>(access_)) return a->editorSize && a->editorSize(plugin_, &width, &height);
    // An open editor is left alone: guiCreate() below would destroy it first.
    if (!hasEditor() || guiCreated_) return false;
    if (!guiCreate()) return false;
    uint32_t w = 0, h = 0;
    // The size is unsigned in CLAP but returned as int32_t, so zero and values beyond INT32_MAX
    // count as no size.
    const bool ok = guiSize(w, h) && w > 0 && h > 0 && w <= INT32_MAX && h <= INT32_MAX;
    guiDestroy();
    if (!ok) return false;
    width = static_cast<int32_t>(w);
    height = static_cast<int32_t>(h);
    return true;
}

bool Plugin::guiCreate(const char* api, bool floating) {
    if (!gui_ || !gui_->create) {
        lastError_ = "the plug-in has no editor";
        return false;
    }
    // CLAP allows one editor per instance at a time, so an earlier one is destroyed before another
    // is created.
    if (guiCreated_) guiDestroy();
    if (!gui_->create(plugin_, api, floating)) {
        lastError_ = std::string("the plug-in refused to create its editor for ") + (api ? api : "(null)");
        return false;
    }
    guiCreated_ = true;
    return true;
}

bool Plugin::guiSetParent(unsigned long xid) {
    if (!gui_ || !gui_->set_parent) {
        lastError_ = "the plug-in has no editor";
        return false;
    }
    clap_window w{};
    // Tells the plug-in which member of the window's union is set, here the X11 window ID.
    w.api = CLAP_WINDOW_API_X11;
    w.x11 = xid;
    if (!gui_->set_parent(plugin_, &w)) {
        lastError_ = "the editor refused its parent window";
        return false;
    }
    return true;
}

bool Plugin::guiShow() {
    if (!gui_ || !gui_->show || !gui_->show(plugin_)) {
        lastError_ = "the editor refused to show";
        return false;
    }
    return true;
}

bool Plugin::guiHide() {
    if (!gui_ || !gui_->hide || !gui_->hide(plugin_)) {
        lastError_ = "the editor refused to hide";
        return false;
    }
    return true;
}

void Plugin::guiDestroy() {
    // The plug-in's destroy is called once per successful create, so the failure paths of
    // openEditor() can call this freely.
    if (!guiCreated_) return;
    if (gui_->destroy) gui_->destroy(plugin_);
    guiCreated_ = false;
}

bool Plugin::guiSize(uint32_t& width, uint32_t& height) const {
    return gui_ && gui_->get_size && gui_->get_size(plugin_, &width, &height);
}

bool Plugin::guiCanResize() const { return gui_ && gui_->can_resize && gui_->can_resize(plugin_); }

bool Plugin::guiResizeHints(clap_gui_resize_hints& hints) const {
    return gui_ && gui_->get_resize_hints && gui_->get_resize_hints(plugin_, &hints);
}

bool Plugin::guiSetScale(double scale) { return gui_ && gui_->set_scale && gui_->set_scale(plugin_, scale); }

bool Plugin::openEditor(unsigned long xid, double scale) {
    if (!hasEditor()) {
        lastError_ = "the plug-in has no editor that embeds in an X11 window";
        return false;
    }
    if (!guiCreate(CLAP_WINDOW_API_X11, false)) return false;
    // A scale of 0 means none is set. A refusal does not stop the opening; scaleTaken_ keeps the
    // answer.
    scaleTaken_ = scale != 0.0 && guiSetScale(scale);
    // The parent must be set before showing an embedded editor. From here on each failure destroys
    // the editor again, so false means none is open.
    if (!guiSetParent(xid)) {
        guiDestroy();
        return false;
    }
    // The answers to this and to the resize hints are not used; the plug-in is merely asked,
    // between embedding and showing.
    guiCanResize();
    clap_gui_resize_hints hints{};
    guiResizeHints(hints);
    uint32_t w = 0, h = 0;
    if (!guiSize(w, h)) {
        lastError_ = "the editor gave no size";
        guiDestroy();
        return false;
    }
    if (!guiShow()) {
        guiDestroy();
        return false;
    }
    return true;
}

void Plugin::closeEditor() {
    if (!guiCreated_) return;
    // Hidden before it is destroyed; a refusal to hide is ignored, since the editor goes either
    // way.
    if (gui_->hide) gui_->hide(plugin_);
    guiDestroy();
}

// --- The run loop ---------------------------------------------------------------------

int Plugin::afterPump(int ran) {
    // The flag is taken down before the call, so a callback requested from within on_main_thread
    // is served by the next pump and not lost. With the option off the flag stays up.
    if (options_.callOnMainThread && callbackPending_.exchange(false) && plugin_->on_main_thread) {
        plugin_->on_main_thread(plugin_);
        onMainThreadCalls_.fetch_add(1);
        ++ran;
    }
    // Only while inactive: an active plug-in gets its parameters with the next block, which also
    // lowers the flag.
    if (options_.flushOnRequest && !active_ && flushPending_.load() && params_ && params_->flush) {
        flush();
        ++ran;
    }
    return ran;
}

// Returns the number of callbacks run, including the main-thread call and a flush, so 0 means
// nothing was pending.
int Plugin::pump(int waitMs) { return afterPump(runLoop_->pump(waitMs)); }

int Plugin::pumpAt(int64_t nowMs, int waitMs) { return afterPump(runLoop_->pumpAt(nowMs, waitMs)); }

}  // namespace claphost
