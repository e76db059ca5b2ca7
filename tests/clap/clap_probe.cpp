// A CLAP plug-in of the tests' own, to check the suite's CLAP host
// (host/lib/claphost) on its own: one build per way a file can refuse
// (PROBE_FAULT), and a working one that shows what the host hands it.
//
// The working probe: one stereo port each way; two parameters, "Gain"
// (id 7, 0..2, default 1) and "Mode" (id 9, stepped 0..3, default 0); its
// output is the input times the gain, the gain changed at each param-value
// event's time, and every input event is echoed to the output list (a
// value as a value, a gesture as the same gesture) so that a test sees
// what arrived and in which order. State: "PRBE" and the two values as
// doubles, written in pieces of 3 bytes and read in loops; anything else
// is refused. A load calls params.rescan(1). The editor (x11 only,
// headless) registers a 25 ms timer and a pipe's read end on create,
// makes the pipe readable on show, drains it in on_fd, and unregisters
// both on destroy; activate asks request_callback.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "clapabi.h"

#ifndef PROBE_FAULT
// A build that doesn't set the macro gives the working probe.
#define PROBE_FAULT 0
#endif

using namespace clap;

namespace {

// The numbers are what the build passes as PROBE_FAULT, so renumbering here means changing the
// build too. Each check compares constants, so one binary has one fixed behaviour.
enum Fault {
    kNone = 0,
    kOldVersion = 1,      // the entry and descriptor declare 0.19.0
    kEntryRefuses = 2,    // entry init gives false
    kNoFactory = 3,       // get_factory gives null
    kNoDescriptor = 4,    // the factory counts none
    kCreateRefuses = 5,   // create_plugin gives null
    kInitRefuses = 6,     // the instance's init gives false
};

constexpr clap_version kProbeVersion = PROBE_FAULT == kOldVersion ? clap_version{0, 19, 0} : kVersion;

// CLAP reads this list up to the null pointer, so the null must stay last.
const char* const kFeatures[] = {"audio-effect", "stereo", nullptr};
const clap_plugin_descriptor kDescriptor = {
    kProbeVersion, "org.example.test.probe", "Probe", "the tests", "https://example.org", "", "", "0.1.0",
    "a plug-in of the tests' own", kFeatures,
};

// One instance. The host holds the address of the plugin member, and plugin_data in it leads back
// to the whole Probe, which create allocates and destroy deletes.
struct Probe {
    clap_plugin plugin;
    const clap_host* host;
    // These three host extensions stay null when the host doesn't offer them, so each use checks
    // first.
    const clap_host_params* hostParams = nullptr;
    const clap_host_timer_support* timers = nullptr;
    const clap_host_posix_fd_support* fds = nullptr;
    double gain = 1.0, mode = 0.0;
    bool editor = false;
    uint32_t timer = CLAP_INVALID_ID;
    // -1 means not open; guiShow and guiDestroy test for it before touching a descriptor.
    int pipe[2] = {-1, -1};
};

Probe* self(const clap_plugin* p) { return static_cast<Probe*>(p->plugin_data); }

// --- Events ---

void echo(const clap_output_events* out, const clap_event_header* e) {
    // The result of try_push is ignored: if the host's list takes no more, the echo is lost but
    // the value still applies.
    if (out && out->try_push) out->try_push(out, e);
}

// Shared by process and paramFlush, so an event has the same effect and the same echo by either
// route.
void apply(Probe& p, const clap_event_header* e, const clap_output_events* out) {
    // Type numbers have a meaning only within their event space, so one from another space could
    // be mistaken for a parameter value.
    if (e->space_id != kCoreEventSpaceId) return;
    if (e->type == CLAP_EVENT_PARAM_VALUE) {
        const auto* v = reinterpret_cast<const clap_event_param_value*>(e);
        // Stored as sent, without clamping, so the output shows just what the host delivered. A
        // value for an unknown id changes nothing but is still echoed.
        if (v->param_id == 7) p.gain = v->value;
        if (v->param_id == 9) p.mode = v->value;
        echo(out, e);
    } else if (e->type == CLAP_EVENT_PARAM_GESTURE_BEGIN || e->type == CLAP_EVENT_PARAM_GESTURE_END) {
        echo(out, e);
    }
}

// --- The instance ---

bool init(const clap_plugin* plugin) {
    Probe& p = *self(plugin);
    if (PROBE_FAULT == kInitRefuses) return false;
    // CLAP allows host extension queries from init onwards, not during create, so the lookups are
    // made here.
    p.hostParams = static_cast<const clap_host_params*>(p.host->get_extension(p.host, CLAP_EXT_PARAMS));
    p.timers = static_cast<const clap_host_timer_support*>(p.host->get_extension(p.host, CLAP_EXT_TIMER_SUPPORT));
    p.fds = static_cast<const clap_host_posix_fd_support*>(p.host->get_extension(p.host, CLAP_EXT_POSIX_FD_SUPPORT));
    return true;
}

void guiDestroy(const clap_plugin* plugin);

void destroy(const clap_plugin* plugin) {
    // The timer and descriptor have to be unregistered while the Probe still exists. This does
    // nothing if the editor was already destroyed or never created.
    guiDestroy(plugin);
    delete self(plugin);
}

bool activate(const clap_plugin* plugin, double, uint32_t, uint32_t) {
    const Probe& p = *self(plugin);
    p.host->request_callback(p.host);
    return true;
}
void deactivate(const clap_plugin*) {}
bool startProcessing(const clap_plugin*) { return true; }
void stopProcessing(const clap_plugin*) {}
void reset(const clap_plugin*) {}

int32_t process(const clap_plugin* plugin, const clap_process* pr) {
    Probe& p = *self(plugin);
    if (pr->audio_inputs_count != 1 || pr->audio_outputs_count != 1) return CLAP_PROCESS_ERROR;
    float* const* in = pr->audio_inputs[0].data32;
    float* const* out = pr->audio_outputs[0].data32;
    const uint32_t n = pr->in_events ? pr->in_events->size(pr->in_events) : 0;
    uint32_t next = 0;
    for (uint32_t i = 0; i < pr->frames_count; ++i) {
        while (next < n) {
            const clap_event_header* e = pr->in_events->get(pr->in_events, next);
            // Events due at or before sample i apply before it is computed: a gain event at time 3
            // leaves samples 0 to 2 at the old gain and changes sample 3. Stopping at the first
            // later event relies on the list being sorted by time, as CLAP requires.
            if (e->time > i) break;
            apply(p, e, pr->out_events);
            ++next;
        }
        // Each input sample is read before the same output position is written, so a channel may
        // share one buffer for input and output.
        out[0][i] = static_cast<float>(in[0][i] * p.gain);
        out[1][i] = static_cast<float>(in[1][i] * p.gain);
    }
    // Events timed at or past the block's end, or all of them when frames_count is 0, still apply
    // and are echoed; their values take effect from the next block.
    for (; next < n; ++next) apply(p, pr->in_events->get(pr->in_events, next), pr->out_events);
    return CLAP_PROCESS_CONTINUE;
}

// --- Ports ---

uint32_t portCount(const clap_plugin*, bool) { return 1; }
bool portGet(const clap_plugin*, uint32_t index, bool input, clap_audio_port_info* info) {
    if (index != 0) return false;
    info->id = 0;
    std::strcpy(info->name, input ? "In" : "Out");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    // Names port id 0 of the other direction as the in-place partner, which works because both
    // ports use id 0.
    info->in_place_pair = 0;
    return true;
}
const clap_plugin_audio_ports kPorts = {portCount, portGet};

// --- Parameters ---

uint32_t paramCount(const clap_plugin*) { return 2; }
bool paramInfo(const clap_plugin*, uint32_t index, clap_param_info* info) {
    if (index > 1) return false;
    std::memset(info, 0, sizeof *info);
    // The ids differ from the indexes on purpose of lookup: index 0 is id 7 and index 1 is id 9,
    // so a host that mixes them up gets refused by paramValue.
    info->id = index == 0 ? 7 : 9;
    info->flags = CLAP_PARAM_IS_AUTOMATABLE | (index == 1 ? uint32_t{CLAP_PARAM_IS_STEPPED} : 0u);
    // The cookies are the marks 0x100 and 0x101, not real addresses, and must not be dereferenced.
    // The probe finds parameters by id alone.
    info->cookie = reinterpret_cast<void*>(static_cast<uintptr_t>(0x100 + index));
    std::strcpy(info->name, index == 0 ? "Gain" : "Mode");
    std::strcpy(info->module, "Probe/Main");
    info->min_value = 0.0;
    info->max_value = index == 0 ? 2.0 : 3.0;
    info->default_value = index == 0 ? 1.0 : 0.0;
    return true;
}
bool paramValue(const clap_plugin* plugin, uint32_t id, double* out) {
    const Probe& p = *self(plugin);
    if (id == 7) *out = p.gain;
    else if (id == 9) *out = p.mode;
    else return false;
    return true;
}
// "0.500 x" for the gain; "mode 2" for the mode. Writes at most capacity bytes.
bool paramText(const clap_plugin*, uint32_t id, double value, char* out, uint32_t capacity) {
    // A capacity of 0 must be refused, since capacity - 1 would wrap round to a huge unsigned
    // number.
    if ((id != 7 && id != 9) || capacity == 0) return false;
    char text[64];
    if (id == 7) std::snprintf(text, sizeof text, "%.3f x", value);
    else std::snprintf(text, sizeof text, "mode %d", static_cast<int>(value));
    // strncpy adds no terminator when it cuts the text, so the next line sets one. With capacity
    // 4, "0.500 x" becomes "0.5".
    std::strncpy(out, text, capacity - 1);
    out[capacity - 1] = '\0';
    return true;
}
bool paramFromText(const clap_plugin*, uint32_t id, const char* text, double* out) {
    double v = 0;
    // Reads back what paramText writes: the scan stops at the blank, so "0.500 x" gives 0.5. A
    // gain of "3" is out of range and refused, leaving out untouched.
    if (id == 7 && std::sscanf(text, "%lf", &v) == 1 && v >= 0 && v <= 2) {
        *out = v;
        return true;
    }
    int m = 0;
    if (id == 9 && std::sscanf(text, "mode %d", &m) == 1 && m >= 0 && m <= 3) {
        *out = m;
        return true;
    }
    return false;
}
// Brings parameter events in without audio. Event times are ignored and the list is applied in
// order.
void paramFlush(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out) {
    Probe& p = *self(plugin);
    const uint32_t n = in ? in->size(in) : 0;
    for (uint32_t i = 0; i < n; ++i) apply(p, in->get(in, i), out);
}
const clap_plugin_params kParams = {paramCount, paramInfo, paramValue, paramText, paramFromText, paramFlush};

// --- State ---

bool stateSave(const clap_plugin* plugin, const clap_ostream* s) {
    const Probe& p = *self(plugin);
    // 4 bytes of mark and two doubles of 8 make 20. The doubles are copied in the machine's own
    // byte order.
    uint8_t bytes[20];
    std::memcpy(bytes, "PRBE", 4);
    std::memcpy(bytes + 4, &p.gain, 8);
    std::memcpy(bytes + 12, &p.mode, 8);
    for (size_t done = 0; done < sizeof bytes;) {
        // If the host takes each piece whole, the 20 bytes go out as six pieces of 3 and one of 2.
        // If it takes less, the loop continues from what was accepted.
        const uint64_t piece = sizeof bytes - done < 3 ? sizeof bytes - done : 3;
        const int64_t n = s->write(s, bytes + done, piece);
        // A result of 0 counts as failure too; otherwise a stream that accepts nothing would keep
        // the loop running for ever.
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}
bool stateLoad(const clap_plugin* plugin, const clap_istream* s) {
    Probe& p = *self(plugin);
    uint8_t bytes[20];
    for (size_t done = 0; done < sizeof bytes;) {
        // Asks for all that remains but accepts any smaller amount. A stream that ends before 20
        // bytes gives 0 and the load is refused.
        const int64_t n = s->read(s, bytes + done, sizeof bytes - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    if (std::memcmp(bytes, "PRBE", 4) != 0) return false;
    double g, m;
    std::memcpy(&g, bytes + 4, 8);
    std::memcpy(&m, bytes + 12, 8);
    // Written as a negated range test so that NaN, which fails every comparison, is refused as
    // well. Nothing has been stored yet, so a refused load keeps the old values.
    if (!(g >= 0 && g <= 2 && m >= 0 && m <= 3)) return false;
    p.gain = g;
    p.mode = m;
    // Comes after both values are set, so a host that reads them back at once gets the loaded
    // ones.
    if (p.hostParams) p.hostParams->rescan(p.host, CLAP_PARAM_RESCAN_VALUES);
    return true;
}
const clap_plugin_state kState = {stateSave, stateLoad};

// --- Editor ---

bool guiApi(const clap_plugin*, const char* api, bool floating) {
    return api && std::strcmp(api, CLAP_WINDOW_API_X11) == 0 && !floating;
}
bool guiPreferred(const clap_plugin*, const char** api, bool* floating) {
    *api = CLAP_WINDOW_API_X11;
    *floating = false;
    return true;
}
bool guiCreate(const clap_plugin* plugin, const char* api, bool floating) {
    Probe& p = *self(plugin);
    // A second create without a destroy between is refused; it would overwrite the timer id and
    // pipe descriptors that guiDestroy needs.
    if (!guiApi(plugin, api, floating) || p.editor) return false;
    p.editor = true;
    if (p.timers) p.timers->register_timer(p.host, 25, &p.timer);
    // The pipe is opened only if the host can watch descriptors; otherwise both ends stay -1 and
    // guiShow succeeds without writing.
    if (p.fds && ::pipe(p.pipe) == 0) p.fds->register_fd(p.host, p.pipe[0], CLAP_POSIX_FD_READ);
    return true;
}
void guiDestroy(const clap_plugin* plugin) {
    Probe& p = *self(plugin);
    if (!p.editor) return;
    if (p.timers && p.timer != CLAP_INVALID_ID) p.timers->unregister_timer(p.host, p.timer);
    p.timer = CLAP_INVALID_ID;
    if (p.pipe[0] >= 0) {
        // Unregistered before closing, since a closed descriptor's number can be reused while the
        // host is still watching it.
        if (p.fds) p.fds->unregister_fd(p.host, p.pipe[0]);
        ::close(p.pipe[0]);
        ::close(p.pipe[1]);
        p.pipe[0] = p.pipe[1] = -1;
    }
    p.editor = false;
}
bool guiScale(const clap_plugin*, double) { return false; }
bool guiSize(const clap_plugin* plugin, uint32_t* w, uint32_t* h) {
    if (!self(plugin)->editor) return false;
    *w = 320;
    *h = 200;
    return true;
}
bool guiCanResize(const clap_plugin*) { return false; }
bool guiHints(const clap_plugin*, clap_gui_resize_hints* hints) {
    std::memset(hints, 0, sizeof *hints);
    return true;
}
bool guiAdjust(const clap_plugin*, uint32_t*, uint32_t*) { return false; }
bool guiSetSize(const clap_plugin*, uint32_t, uint32_t) { return false; }
// Only checks that an editor exists and the window is an X11 one; nothing is embedded.
bool guiParent(const clap_plugin* plugin, const clap_window* w) {
    return self(plugin)->editor && w && w->api && std::strcmp(w->api, CLAP_WINDOW_API_X11) == 0;
}
bool guiTransient(const clap_plugin*, const clap_window*) { return false; }
void guiTitle(const clap_plugin*, const char*) {}
bool guiShow(const clap_plugin* plugin) {
    Probe& p = *self(plugin);
    if (!p.editor) return false;
    if (p.pipe[1] >= 0) {
        const char byte = 1;
        if (::write(p.pipe[1], &byte, 1) != 1) return false;
    }
    return true;
}
bool guiHide(const clap_plugin* plugin) { return self(plugin)->editor; }
const clap_plugin_gui kGui = {guiApi,   guiPreferred, guiCreate,    guiDestroy, guiScale,     guiSize,
                              guiCanResize, guiHints, guiAdjust,    guiSetSize, guiParent,    guiTransient,
                              guiTitle, guiShow,      guiHide};

void onTimer(const clap_plugin*, uint32_t) {}
const clap_plugin_timer_support kTimer = {onTimer};
void onFd(const clap_plugin* plugin, int fd, uint32_t) {
    char buffer[16];
    // Reading the byte stops the descriptor from being readable; left in the pipe, it would make a
    // polling host call again and again.
    if (fd == self(plugin)->pipe[0] && ::read(fd, buffer, sizeof buffer) < 0) return;
}
const clap_plugin_posix_fd_support kFd = {onFd};

const void* getExtension(const clap_plugin*, const char* id) {
    // Ids are compared by content below, because the host's string need not share an address with
    // the constant here.
    if (!id) return nullptr;
    if (!std::strcmp(id, CLAP_EXT_AUDIO_PORTS)) return &kPorts;
    if (!std::strcmp(id, CLAP_EXT_PARAMS)) return &kParams;
    if (!std::strcmp(id, CLAP_EXT_STATE)) return &kState;
    if (!std::strcmp(id, CLAP_EXT_GUI)) return &kGui;
    if (!std::strcmp(id, CLAP_EXT_TIMER_SUPPORT)) return &kTimer;
    if (!std::strcmp(id, CLAP_EXT_POSIX_FD_SUPPORT)) return &kFd;
    return nullptr;
}
void onMainThread(const clap_plugin*) {}

// --- The factory and the entry ---

uint32_t count(const clap_plugin_factory*) { return PROBE_FAULT == kNoDescriptor ? 0 : 1; }
const clap_plugin_descriptor* descriptor(const clap_plugin_factory*, uint32_t index) {
    return index == 0 && PROBE_FAULT != kNoDescriptor ? &kDescriptor : nullptr;
}
const clap_plugin* create(const clap_plugin_factory*, const clap_host* host, const char* id) {
    if (PROBE_FAULT == kCreateRefuses || !host || !id || std::strcmp(id, kDescriptor.id) != 0) return nullptr;
    // The non-throwing form gives null when memory runs out, so no exception crosses the C
    // interface.
    Probe* p = new (std::nothrow) Probe;
    if (!p) return nullptr;
    // Must be set before the host calls init, which uses it at once.
    p->host = host;
    p->plugin = {&kDescriptor, p,       init,    destroy,        activate,     deactivate,
                 startProcessing, stopProcessing, reset, process, getExtension, onMainThread};
    return &p->plugin;
}
const clap_plugin_factory kFactory = {count, descriptor, create};

int inits = 0, deinits = 0;
bool entryInit(const char*) {
    // Counted before the result is decided, so a refused init shows up in probe_inits too.
    ++inits;
    return PROBE_FAULT != kEntryRefuses;
}
void entryDeinit() { ++deinits; }
const void* entryFactory(const char* id) {
    if (PROBE_FAULT == kNoFactory || !id || std::strcmp(id, kPluginFactoryId) != 0) return nullptr;
    return &kFactory;
}

}  // namespace

extern "C" {
// Declared extern first: a const object would otherwise have internal linkage.
__attribute__((visibility("default"))) extern const clap_plugin_entry clap_entry;
const clap_plugin_entry clap_entry = {kProbeVersion, entryInit, entryDeinit, entryFactory};
// How often the entry's init and deinit ran, for a test holding the file loaded.
__attribute__((visibility("default"))) int probe_inits() { return inits; }
__attribute__((visibility("default"))) int probe_deinits() { return deinits; }
}
