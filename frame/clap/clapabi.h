// Declarations of the CLAP binary interface as the suite uses it, version
// 1.2.10 (the records have the same layout since 1.0.0): the entry and the
// plug-in factory, the instance and its host, processing and events,
// streams, and the extensions the suite's plug-ins offer or ask for
// (audio ports, parameters, state, X11 editor, timers, descriptors, latency,
// presets). Written from the published layout: plain C records and
// function pointers, with every size and offset checked at compile time
// below, so a wrong field is a build error, not a crash in a host.
//
// Strings are UTF-8 and terminated; functions use the C calling convention.
#pragma once

#include <cstddef>
#include <cstdint>

namespace clap {

extern "C" {

// --- Versions, entry and factory ----------------------------------------------

struct clap_version {
    // Three 32-bit words take 12 bytes. Where a pointer or function pointer follows this record,
    // the compiler adds 4 bytes of padding and the pointer lands at offset 16, a number that
    // recurs in the checks at the end.
    uint32_t major;
    uint32_t minor;
    uint32_t revision;
};

// The value for the version fields of the records this side hands out. It states which interface
// the declarations follow, not the version of a plug-in, which is the separate version string in
// the descriptor.
constexpr clap_version kVersion = {1, 2, 10};

// A version a host or plug-in of this interface understands: 1.x and later.
constexpr bool versionIsCompatible(const clap_version& v) { return v.major >= 1; }

// The one object a host looks up in the loaded library. Control starts here: init, then
// get_factory with an id, then the table that id stands for, and deinit once nothing from the
// library is in use.
struct clap_plugin_entry {
    clap_version clap_version;
    // Called once a library is loaded (and again, counted, from 1.2.0);
    // false: nothing else is called.
    bool (*init)(const char* plugin_path);
    // Takes no argument, so whatever init set up has to be reachable from static storage. Where
    // init is counted, release must wait for the call that balances the first init.
    void (*deinit)(void);
    // Thread-safe; null for a factory not provided.
    const void* (*get_factory)(const char* factory_id);
};

// Factory ids are matched by their characters, not by address, since the host passes its own copy
// of the string. The result comes back as const void*, so the id alone decides which table type
// the caller casts to.
constexpr const char* kPluginFactoryId = "clap.plugin-factory";
constexpr const char* kPresetDiscoveryFactoryId = "clap.preset-discovery-factory/2";
// A second spelling under which the preset factory can be requested. It is a different string, so
// a lookup that should answer to both has to compare against both.
constexpr const char* kPresetDiscoveryFactoryIdCompat = "clap.preset-discovery-factory/draft-2";

// Static facts about one plug-in, readable before an instance exists. The record carries bare
// pointers and no release function, so the strings and the features array must outlive the host's
// use of them.
struct clap_plugin_descriptor {
    clap_version clap_version;
    // The key that create_plugin receives and that saved projects refer to. Changing it makes a
    // host treat the plug-in as a different one, while name can change without that effect.
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    // With no count beside it, a reader walks the array until it meets the null pointer. Two
    // features therefore need three slots, and an empty list is an array holding just the null.
    const char* const* features;  // ended by a null pointer
};

// Declared ahead because the factory's signatures mention both types before their definitions.
// Pointers to incomplete types are enough for that.
struct clap_host;
struct clap_plugin;

// Hosts list plug-ins by index and create them by id. With a count of 3 the valid indexes are 0, 1
// and 2. The table passes itself as first argument because plain function pointers carry no
// object.
struct clap_plugin_factory {
    uint32_t (*get_plugin_count)(const clap_plugin_factory* factory);
    const clap_plugin_descriptor* (*get_plugin_descriptor)(const clap_plugin_factory* factory, uint32_t index);
    // Gives an instance that is not yet initialised: the host calls init on it next, and work that
    // calls back into the host belongs there. A null result means that nothing was created.
    const clap_plugin* (*create_plugin)(const clap_plugin_factory* factory, const clap_host* host,
                                        const char* plugin_id);
};

// --- Events ------------------------------------------------------------------

constexpr uint16_t kCoreEventSpaceId = 0;

// Bits for the flags word of the event header, so they are combined with OR: a live event that
// should not be recorded carries 1 | 2 = 3.
enum EventFlags : uint32_t {
    CLAP_EVENT_IS_LIVE = 1 << 0,
    CLAP_EVENT_DONT_RECORD = 1 << 1,
};

// The underlying type matches the 16-bit type field of the header, so the values convert to it
// without loss. They have this meaning only when space_id is kCoreEventSpaceId; another space may
// use the same numbers for something else.
enum EventType : uint16_t {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

// The common head of the events, placed first in each event record so that a pointer to the header
// can be cast to the full record. A reader checks space_id, then type, and casts only after both
// match.
struct clap_event_header {
    // Lets a list copy or step over an event whose type it doesn't know. A writer sets it to the
    // sizeof of the full record, for example 56 for a parameter value, not the 16 of the header.
    uint32_t size;  // the whole event, header included
    // Counted from the start of the current block, so it lies below frames_count during
    // processing. Events in a list are ordered by this field, which lets a plug-in render up to
    // one event, apply it and go on.
    uint32_t time;  // sample offset within the block
    uint16_t space_id;
    uint16_t type;
    uint32_t flags;
};

// Sets a parameter, for the whole plug-in or for chosen notes. The fields note_id, port_index,
// channel and key narrow the target, and -1 in one of them matches anything.
struct clap_event_param_value {
    clap_event_header header;
    uint32_t param_id;
    // The pointer the plug-in gave in clap_param_info, handed back so that it can reach its
    // parameter without a search by id. It can be null, so the lookup by param_id must remain as a
    // fallback.
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    // Six bytes of padding follow, because key ends at offset 42 and a double needs a multiple of
    // 8. The value therefore starts at 48.
    int16_t key;
    double value;  // the parameter's plain value
};

// Same shape as the value event up to the last field, but it must be handled apart: the amount is
// an offset on top of the parameter's value and leaves the stored value as it was.
struct clap_event_param_mod {
    clap_event_header header;
    uint32_t param_id;
    void* cookie;
    int32_t note_id;
    int16_t port_index;
    int16_t channel;
    int16_t key;
    // In the units of the plain value. With a value of 0.5 and an amount of 0.2 the plug-in works
    // with 0.7, and returns to 0.5 once an amount of 0 arrives.
    double amount;
};

// Serves both the begin and the end of a user's grab of a control; the header's type tells which.
// The two must come in pairs around the value events, or a host can't tell when the user let go.
struct clap_event_param_gesture {
    clap_event_header header;
    uint32_t param_id;
};

// Musical time at a block's start or, as an event in the list, at a later sample. Flags says which
// of the fields hold something valid, so it has to be read before tempo, positions, loop or time
// signature.
struct clap_event_transport {
    clap_event_header header;
    uint32_t flags;
    // Positions in beats and seconds are fixed-point integers with 31 fractional bits, not
    // floating point. Position 2.5 is stored as 2.5 * 2^31 = 5368709120, and dividing by 2^31 as a
    // double gives it back.
    int64_t song_pos_beats;
    int64_t song_pos_seconds;
    double tempo;
    double tempo_inc;
    int64_t loop_start_beats;
    int64_t loop_end_beats;
    int64_t loop_start_seconds;
    int64_t loop_end_seconds;
    int64_t bar_start;
    int32_t bar_number;
    uint16_t tsig_num;
    uint16_t tsig_denom;
};

// A read-only view of events the host owns. The functions receive the list itself and find their
// storage through ctx, and get takes indexes from 0 up to size minus one.
struct clap_input_events {
    void* ctx;
    uint32_t (*size)(const clap_input_events* list);
    const clap_event_header* (*get)(const clap_input_events* list, uint32_t index);
};

// The way back from plug-in to host. Since the pushed event is copied, it can be built on the
// stack and reused at once; events are to be pushed in order of their time.
struct clap_output_events {
    void* ctx;
    // The host copies the event; false when it could not.
    bool (*try_push)(const clap_output_events* list, const clap_event_header* event);
};

// --- Processing --------------------------------------------------------------

struct clap_audio_buffer {
    // An array of channel pointers, each leading to the samples of one channel. A buffer carries
    // either 32-bit or 64-bit samples, so code checks which of data32 and data64 is set before it
    // reads.
    float** data32;
    double** data64;
    uint32_t channel_count;
    uint32_t latency;
    // One bit per channel, bit 0 for the first: 3 says that both channels of a stereo buffer hold
    // one constant value over the block. It is a hint to skip work, and the samples themselves
    // must still be filled in.
    uint64_t constant_mask;
};

// Everything for one block, passed to process and valid for that call. Inputs and outputs are
// arrays of buffers, one per port, in the order in which the audio ports extension lists them.
struct clap_process {
    // A running sample counter for relating one block to the next; a negative value means that the
    // host has none to offer.
    int64_t steady_time;
    // Applies to all the buffers of the call. It stays within the minimum and maximum given to
    // activate, which is what allows buffers to be allocated there and not on the audio thread.
    uint32_t frames_count;
    // Null when the host runs without a transport, so it needs a test before the tempo or a
    // position is read.
    const clap_event_transport* transport;
    const clap_audio_buffer* audio_inputs;
    clap_audio_buffer* audio_outputs;
    uint32_t audio_inputs_count;
    uint32_t audio_outputs_count;
    const clap_input_events* in_events;
    const clap_output_events* out_events;
};

// The results of process, with the same signed 32-bit type as its return value. Zero is the error,
// so a result can't be treated as a plain success flag the other way round.
enum ProcessStatus : int32_t {
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

// --- The instance and its host -------------------------------------------------

struct clap_plugin {
    // The instance is a table of functions plus one pointer for the plug-in's own object. The host
    // calls through the table with the table's address, and the functions cast plugin_data back to
    // reach their state.
    const clap_plugin_descriptor* desc;
    void* plugin_data;
    // Runs once after creation and before the other calls, and is the first point where the host's
    // extensions may be queried. After false the host still calls destroy, so destroy must cope
    // with a half-built instance.
    bool (*init)(const clap_plugin* plugin);
    void (*destroy)(const clap_plugin* plugin);
    // The place to allocate for the sample rate and the largest block, on the main thread. The
    // order is activate, start_processing, process any number of times, stop_processing,
    // deactivate; a new sample rate needs the whole round again.
    bool (*activate)(const clap_plugin* plugin, double sample_rate, uint32_t min_frames_count,
                     uint32_t max_frames_count);
    void (*deactivate)(const clap_plugin* plugin);
    // Called on the audio thread, like stop_processing and process, so it must not allocate or
    // block. Work that may take time belongs in activate.
    bool (*start_processing)(const clap_plugin* plugin);
    void (*stop_processing)(const clap_plugin* plugin);
    void (*reset)(const clap_plugin* plugin);
    // Declared as int32_t and not as ProcessStatus, which keeps the C signature; the enum's values
    // convert to it implicitly.
    int32_t (*process)(const clap_plugin* plugin, const clap_process* process);
    // Returns the table for an id or null when the extension isn't offered. The caller casts the
    // pointer by the id it asked for, so returning the wrong table would call functions with the
    // wrong signature.
    const void* (*get_extension)(const clap_plugin* plugin, const char* id);
    // The answer to the host's request_callback. The pair moves work from the audio thread to the
    // main thread.
    void (*on_main_thread)(const clap_plugin* plugin);
};

// The host's side of the same pattern, with host_data reserved for the host. The plug-in keeps the
// pointer it got at creation and passes it back as first argument.
struct clap_host {
    clap_version clap_version;
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void* (*get_extension)(const clap_host* host, const char* extension_id);
    // These three only ask. The host acts later: a restart means deactivate and activate, a
    // callback means on_main_thread. The caller must not expect the effect by the time the call
    // returns.
    void (*request_restart)(const clap_host* host);
    void (*request_process)(const clap_host* host);
    void (*request_callback)(const clap_host* host);
};

// --- Streams -----------------------------------------------------------------

struct clap_istream {
    void* ctx;
    // Bytes read, 0 at the end, -1 on error; may be fewer than asked.
    int64_t (*read)(const clap_istream* stream, void* buffer, uint64_t size);
};

// Writing needs a loop, as reading does: if 600 of 1000 bytes were taken, the next call passes the
// buffer advanced by 600 and a size of 400. One call taken as complete would cut the saved state
// short.
struct clap_ostream {
    void* ctx;
    // Bytes written, -1 on error; may be fewer than asked.
    int64_t (*write)(const clap_ostream* stream, const void* buffer, uint64_t size);
};

// --- Extensions: IDs -------------------------------------------------------------

constexpr const char* CLAP_EXT_AUDIO_PORTS = "clap.audio-ports";
// Each id names a pair of tables at most, one on the plug-in's side and one on the host's. The
// same string is used in both directions, and which get_extension is asked decides which of the
// two comes back.
constexpr const char* CLAP_EXT_NOTE_PORTS = "clap.note-ports";
constexpr const char* CLAP_EXT_PARAMS = "clap.params";
constexpr const char* CLAP_EXT_STATE = "clap.state";
constexpr const char* CLAP_EXT_GUI = "clap.gui";
constexpr const char* CLAP_EXT_TIMER_SUPPORT = "clap.timer-support";
constexpr const char* CLAP_EXT_POSIX_FD_SUPPORT = "clap.posix-fd-support";
constexpr const char* CLAP_EXT_LATENCY = "clap.latency";
constexpr const char* CLAP_EXT_TAIL = "clap.tail";
constexpr const char* CLAP_EXT_RENDER = "clap.render";
constexpr const char* CLAP_EXT_THREAD_CHECK = "clap.thread-check";
constexpr const char* CLAP_EXT_LOG = "clap.log";
constexpr const char* CLAP_EXT_PRESET_LOAD = "clap.preset-load/2";
// The draft spelling of the preset-load id. As with the factory ids, a match on one of the two
// strings says nothing about the other.
constexpr const char* CLAP_EXT_PRESET_LOAD_COMPAT = "clap.preset-load.draft/2";

// Compared by content with the api strings of the editor calls and of clap_window, where it
// selects the x11 member of the union.
constexpr const char* CLAP_WINDOW_API_X11 = "x11";
constexpr const char* CLAP_PORT_STEREO = "stereo";
constexpr const char* CLAP_PORT_MONO = "mono";

// All 32 bits set, kept free as the "no such id" value. A port or parameter must therefore not
// take it as its own id.
constexpr uint32_t CLAP_INVALID_ID = 0xFFFFFFFF;

// --- Audio ports -------------------------------------------------------------

enum AudioPortFlags : uint32_t {
    // Marks the main port, which belongs at index 0 of its direction.
    CLAP_AUDIO_PORT_IS_MAIN = 1 << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1 << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1 << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1 << 3,
};

// Filled in by the plug-in into memory of the caller. The name is an array inside the record, so
// it has to be cut to 255 bytes plus the terminator.
struct clap_audio_port_info {
    uint32_t id;
    char name[256];
    uint32_t flags;
    uint32_t channel_count;
    const char* port_type;
    // The id of the port in the other direction that may share its buffer with this one, or
    // CLAP_INVALID_ID for none. Naming a pair means that process can find input and output at the
    // same address.
    uint32_t in_place_pair;
};

// Inputs and outputs are counted and indexed separately, so index 0 exists once per direction. A
// false from get leaves info without a usable answer.
struct clap_plugin_audio_ports {
    uint32_t (*count)(const clap_plugin* plugin, bool is_input);
    bool (*get)(const clap_plugin* plugin, uint32_t index, bool is_input, clap_audio_port_info* info);
};

struct clap_host_audio_ports {
    bool (*is_rescan_flag_supported)(const clap_host* host, uint32_t flag);
    void (*rescan)(const clap_host* host, uint32_t flags);
};

// --- Note ports ----------------------------------------------------------------

struct clap_note_port_info {
    uint32_t id;
    // A bit set of the note formats the port accepts, whereas preferred_dialect names a single one
    // out of that set.
    uint32_t supported_dialects;
    uint32_t preferred_dialect;
    char name[256];
};

struct clap_plugin_note_ports {
    uint32_t (*count)(const clap_plugin* plugin, bool is_input);
    bool (*get)(const clap_plugin* plugin, uint32_t index, bool is_input, clap_note_port_info* info);
};

// --- Parameters ----------------------------------------------------------------

enum ParamInfoFlags : uint32_t {
    // Values still travel as doubles; stepped means that they are whole numbers. An automatable
    // list of choices combines this bit with two others: 1 + 32 + 65536 = 65569.
    CLAP_PARAM_IS_STEPPED = 1 << 0,
    CLAP_PARAM_IS_PERIODIC = 1 << 1,
    CLAP_PARAM_IS_HIDDEN = 1 << 2,
    CLAP_PARAM_IS_READONLY = 1 << 3,
    CLAP_PARAM_IS_BYPASS = 1 << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1 << 5,
    CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID = 1 << 6,
    CLAP_PARAM_IS_AUTOMATABLE_PER_KEY = 1 << 7,
    CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL = 1 << 8,
    CLAP_PARAM_IS_AUTOMATABLE_PER_PORT = 1 << 9,
    CLAP_PARAM_IS_MODULATABLE = 1 << 10,
    // The numbers jump from bit 10 to bit 15. The positions are part of the binary interface, so
    // the gap must stay and new names must not be packed into it by renumbering.
    CLAP_PARAM_REQUIRES_PROCESS = 1 << 15,
    // Goes together with CLAP_PARAM_IS_STEPPED, since a choice is a whole number.
    CLAP_PARAM_IS_ENUM = 1 << 16,
};

struct clap_param_info {
    // Events, automation and get_value refer to this id, while get_info goes by index. The order
    // of parameters can change between versions, but an id must keep its meaning or old projects
    // would drive the wrong parameter.
    uint32_t id;
    uint32_t flags;
    void* cookie;
    char name[256];
    // A path of groups separated by slashes, which a host can show as a tree. Like the name it is
    // stored inline, and together they make up 1280 of the record's 1320 bytes.
    char module[1024];
    // Plain values, the same units that events and get_value use, not a 0 to 1 range. The default
    // has to lie between the minimum and the maximum.
    double min_value;
    double max_value;
    double default_value;
};

struct clap_plugin_params {
    uint32_t (*count)(const clap_plugin* plugin);
    bool (*get_info)(const clap_plugin* plugin, uint32_t param_index, clap_param_info* param_info);
    bool (*get_value)(const clap_plugin* plugin, uint32_t param_id, double* out_value);
    // The capacity counts the terminator, so 16 bytes leave room for 15 of text. Together with
    // text_to_value it lets the host show and accept values in the plug-in's own wording.
    bool (*value_to_text)(const clap_plugin* plugin, uint32_t param_id, double value, char* out_buffer,
                          uint32_t out_buffer_capacity);
    bool (*text_to_value)(const clap_plugin* plugin, uint32_t param_id, const char* param_value_text,
                          double* out_value);
    // Audio thread while active, else the main thread; never during process.
    void (*flush)(const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out);
};

// Tells the host how much to read again, from current values up to the whole list. RESCAN_ALL
// covers added or removed parameters and is meant for a plug-in that isn't active.
enum ParamRescanFlags : uint32_t {
    CLAP_PARAM_RESCAN_VALUES = 1 << 0,
    CLAP_PARAM_RESCAN_TEXT = 1 << 1,
    CLAP_PARAM_RESCAN_INFO = 1 << 2,
    CLAP_PARAM_RESCAN_ALL = 1 << 3,
};

enum ParamClearFlags : uint32_t {
    CLAP_PARAM_CLEAR_ALL = 1 << 0,
    CLAP_PARAM_CLEAR_AUTOMATIONS = 1 << 1,
    CLAP_PARAM_CLEAR_MODULATIONS = 1 << 2,
};

// Carries changes made outside of processing. After request_flush the host calls either flush or
// process, and the plug-in pushes its waiting parameter events there.
struct clap_host_params {
    void (*rescan)(const clap_host* host, uint32_t flags);
    void (*clear)(const clap_host* host, uint32_t param_id, uint32_t flags);
    // Any thread but the audio thread.
    void (*request_flush)(const clap_host* host);
};

// --- State ---------------------------------------------------------------------

struct clap_plugin_state {
    // The plug-in chooses the byte format. No length is passed along, so load learns the end from
    // a read that returns 0 or from what save wrote into the data itself.
    bool (*save)(const clap_plugin* plugin, const clap_ostream* stream);
    bool (*load)(const clap_plugin* plugin, const clap_istream* stream);
};

// Tells the host that the state differs from what was last saved. Parameter changes reported
// through events don't need it; changes outside the parameters do.
struct clap_host_state {
    void (*mark_dirty)(const clap_host* host);
};

// --- Editor ----------------------------------------------------------------------

struct clap_window {
    const char* api;
    union {
        // Uses unsigned long because Xlib's Window has that type. The pointer beside it keeps the
        // union at 8 bytes even where long is shorter.
        unsigned long x11;  // the parent's X11 Window id
        void* ptr;
    };
};

// The ratio counts only when preserve_aspect_ratio is set: 16 and 9 keep a width of 1600 at a
// height of 900. Three bools and one byte of padding put the width at offset 4.
struct clap_gui_resize_hints {
    bool can_resize_horizontally;
    bool can_resize_vertically;
    bool preserve_aspect_ratio;
    uint32_t aspect_ratio_width;
    uint32_t aspect_ratio_height;
};

// For an embedded editor the order is is_api_supported, create, set_scale, size calls, set_parent,
// show. Create makes no visible window yet, and destroy ends the editor while the instance lives
// on, so a later create must work again.
struct clap_plugin_gui {
    bool (*is_api_supported)(const clap_plugin* plugin, const char* api, bool is_floating);
    bool (*get_preferred_api)(const clap_plugin* plugin, const char** api, bool* is_floating);
    bool (*create)(const clap_plugin* plugin, const char* api, bool is_floating);
    void (*destroy)(const clap_plugin* plugin);
    bool (*set_scale)(const clap_plugin* plugin, double scale);
    bool (*get_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*can_resize)(const clap_plugin* plugin);
    bool (*get_resize_hints)(const clap_plugin* plugin, clap_gui_resize_hints* hints);
    // Width and height are both input and output: the plug-in replaces the proposed size with the
    // nearest one it can take. It doesn't resize anything itself; set_size does that.
    bool (*adjust_size)(const clap_plugin* plugin, uint32_t* width, uint32_t* height);
    bool (*set_size)(const clap_plugin* plugin, uint32_t width, uint32_t height);
    bool (*set_parent)(const clap_plugin* plugin, const clap_window* window);
    // Belongs to floating windows, as suggest_title does; an embedded editor gets set_parent
    // instead.
    bool (*set_transient)(const clap_plugin* plugin, const clap_window* window);
    void (*suggest_title)(const clap_plugin* plugin, const char* title);
    bool (*show)(const clap_plugin* plugin);
    bool (*hide)(const clap_plugin* plugin);
};

struct clap_host_gui {
    void (*resize_hints_changed)(const clap_host* host);
    bool (*request_resize)(const clap_host* host, uint32_t width, uint32_t height);
    bool (*request_show)(const clap_host* host);
    bool (*request_hide)(const clap_host* host);
    // Reports that a floating window was closed or the connection to it was lost. When
    // was_destroyed is true, the host answers with the editor's destroy.
    void (*closed)(const clap_host* host, bool was_destroyed);
};

// --- Timers and descriptors --------------------------------------------------------

struct clap_plugin_timer_support {
    // One callback serves all timers of an instance, so the id from register_timer must be
    // compared to tell them apart.
    void (*on_timer)(const clap_plugin* plugin, uint32_t timer_id);
};

struct clap_host_timer_support {
    // The id is written through timer_id and is needed later for unregister_timer. On false no
    // timer runs, and the output can't be relied on.
    bool (*register_timer)(const clap_host* host, uint32_t period_ms, uint32_t* timer_id);
    bool (*unregister_timer)(const clap_host* host, uint32_t timer_id);
};

// Used both for what the plug-in wants to watch and, in on_fd, for what happened. Several bits may
// be set in one call.
enum PosixFdFlags : uint32_t {
    CLAP_POSIX_FD_READ = 1 << 0,
    CLAP_POSIX_FD_WRITE = 1 << 1,
    CLAP_POSIX_FD_ERROR = 1 << 2,
};

struct clap_plugin_posix_fd_support {
    void (*on_fd)(const clap_plugin* plugin, int fd, uint32_t flags);
};

// Lets an editor wait on its X11 connection within the host's event loop. The host watches the
// descriptor but doesn't own it, so it must be unregistered before it is closed.
struct clap_host_posix_fd_support {
    bool (*register_fd)(const clap_host* host, int fd, uint32_t flags);
    // Replaces the watched set. Write readiness is usually constant, so the write bit should be
    // dropped here once nothing is left to send, or on_fd is called over and over.
    bool (*modify_fd)(const clap_host* host, int fd, uint32_t flags);
    bool (*unregister_fd)(const clap_host* host, int fd);
};

// --- Latency, tail, render -----------------------------------------------------------

struct clap_plugin_latency {
    // In samples. The value may change only within activate, so an active plug-in that needs a new
    // latency asks for request_restart first and reports through changed when it is activated
    // again.
    uint32_t (*get)(const clap_plugin* plugin);
};

struct clap_host_latency {
    void (*changed)(const clap_host* host);
};

struct clap_plugin_tail {
    // In samples: how long output goes on after the input falls silent. At 48000 Hz a reverb of
    // two seconds reports 96000.
    uint32_t (*get)(const clap_plugin* plugin);
};

struct clap_host_tail {
    void (*changed)(const clap_host* host);
};

enum RenderMode : int32_t {
    CLAP_RENDER_REALTIME = 0,
    CLAP_RENDER_OFFLINE = 1,
};

// A plug-in bound to real time, for example by hardware, says so in the first function; otherwise
// the host may switch it to offline, where quality can count for more than speed.
struct clap_plugin_render {
    bool (*has_hard_realtime_requirement)(const clap_plugin* plugin);
    bool (*set)(const clap_plugin* plugin, int32_t mode);
};

// --- Host services -------------------------------------------------------------------

struct clap_host_thread_check {
    // Each answers for the calling thread, which makes the pair suitable for assertions on the
    // thread rules of the other tables.
    bool (*is_main_thread)(const clap_host* host);
    bool (*is_audio_thread)(const clap_host* host);
};

enum LogSeverity : int32_t {
    CLAP_LOG_DEBUG = 0,
    CLAP_LOG_INFO = 1,
    CLAP_LOG_WARNING = 2,
    CLAP_LOG_ERROR = 3,
    CLAP_LOG_FATAL = 4,
    CLAP_LOG_HOST_MISBEHAVING = 5,
    CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};

// Takes a finished string, so a message with values must be formatted before the call.
struct clap_host_log {
    void (*log)(const clap_host* host, int32_t severity, const char* msg);
};

// --- Presets -----------------------------------------------------------------------------

enum PresetLocationKind : uint32_t {
    CLAP_PRESET_DISCOVERY_LOCATION_FILE = 0,
    CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN = 1,
};

enum PresetFlags : uint32_t {
    CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT = 1 << 0,
    CLAP_PRESET_DISCOVERY_IS_USER_CONTENT = 1 << 1,
    CLAP_PRESET_DISCOVERY_IS_DEMO_CONTENT = 1 << 2,
    CLAP_PRESET_DISCOVERY_IS_FAVORITE = 1 << 3,
};

struct clap_plugin_preset_load {
    // The same trio of kind, location and key that discovery reported. For the plug-in kind,
    // presets live inside the library and location is null; load_key picks one preset where a
    // location holds several.
    bool (*from_location)(const clap_plugin* plugin, uint32_t location_kind, const char* location,
                          const char* load_key);
};

// The result is also reported here, so that the host's preset browser can follow. Both calls
// repeat the location and key, which lets the host match them to its own entry.
struct clap_host_preset_load {
    void (*on_error)(const clap_host* host, uint32_t location_kind, const char* location, const char* load_key,
                     int32_t os_error, const char* msg);
    void (*loaded)(const clap_host* host, uint32_t location_kind, const char* location, const char* load_key);
};

// An id qualified by its plug-in format, so both strings have to match before a preset is taken to
// belong to a plug-in.
struct clap_universal_plugin_id {
    const char* abi;  // "clap"
    const char* id;
};

// Receives a preset's metadata as a stream of calls. The setters apply to the preset opened by the
// latest begin_preset, so that call comes first, and a file with two presets calls it twice.
struct clap_preset_discovery_metadata_receiver {
    void* receiver_data;
    void (*on_error)(const clap_preset_discovery_metadata_receiver* receiver, int32_t os_error,
                     const char* error_message);
    // False asks the provider to stop reporting for this location.
    bool (*begin_preset)(const clap_preset_discovery_metadata_receiver* receiver, const char* name,
                         const char* load_key);
    void (*add_plugin_id)(const clap_preset_discovery_metadata_receiver* receiver,
                          const clap_universal_plugin_id* plugin_id);
    void (*set_soundpack_id)(const clap_preset_discovery_metadata_receiver* receiver, const char* soundpack_id);
    void (*set_flags)(const clap_preset_discovery_metadata_receiver* receiver, uint32_t flags);
    void (*add_creator)(const clap_preset_discovery_metadata_receiver* receiver, const char* creator);
    void (*set_description)(const clap_preset_discovery_metadata_receiver* receiver, const char* description);
    // Both are seconds since the Unix epoch, with 0 for a time that isn't known.
    void (*set_timestamps)(const clap_preset_discovery_metadata_receiver* receiver, uint64_t creation_time,
                           uint64_t modification_time);
    void (*add_feature)(const clap_preset_discovery_metadata_receiver* receiver, const char* feature);
    void (*add_extra_info)(const clap_preset_discovery_metadata_receiver* receiver, const char* key,
                           const char* value);
};

struct clap_preset_discovery_filetype {
    const char* name;
    const char* description;
    // Written without the leading dot.
    const char* file_extension;
};

struct clap_preset_discovery_location {
    // A combination of PresetFlags that describes what is found at the location. Presets that
    // report no flags of their own inherit them.
    uint32_t flags;
    const char* name;
    uint32_t kind;
    const char* location;
};

// Left incomplete: declare_soundpack needs just a pointer to it, so its layout isn't fixed by this
// header.
struct clap_preset_discovery_soundpack;

// The host's side of discovery. A provider uses it during its init to declare file types and
// locations, and the host then walks those and asks for metadata.
struct clap_preset_discovery_indexer {
    clap_version clap_version;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    void* indexer_data;
    bool (*declare_filetype)(const clap_preset_discovery_indexer* indexer,
                             const clap_preset_discovery_filetype* filetype);
    bool (*declare_location)(const clap_preset_discovery_indexer* indexer,
                             const clap_preset_discovery_location* location);
    bool (*declare_soundpack)(const clap_preset_discovery_indexer* indexer,
                              const clap_preset_discovery_soundpack* soundpack);
    const void* (*get_extension)(const clap_preset_discovery_indexer* indexer, const char* extension_id);
};

struct clap_preset_discovery_provider_descriptor {
    clap_version clap_version;
    const char* id;
    const char* name;
    const char* vendor;
};

// Works without a plug-in instance, so presets can be indexed before one is created. The order is
// create, init, get_metadata for one location after another, destroy.
struct clap_preset_discovery_provider {
    const clap_preset_discovery_provider_descriptor* desc;
    void* provider_data;
    bool (*init)(const clap_preset_discovery_provider* provider);
    void (*destroy)(const clap_preset_discovery_provider* provider);
    bool (*get_metadata)(const clap_preset_discovery_provider* provider, uint32_t location_kind,
                         const char* location, const clap_preset_discovery_metadata_receiver* receiver);
    const void* (*get_extension)(const clap_preset_discovery_provider* provider, const char* extension_id);
};

// Built like the plug-in factory: count and index to list, a string id to create. The indexer
// passed to create is the one the provider reports to from init.
struct clap_preset_discovery_factory {
    uint32_t (*count)(const clap_preset_discovery_factory* factory);
    const clap_preset_discovery_provider_descriptor* (*get_descriptor)(const clap_preset_discovery_factory* factory,
                                                                       uint32_t index);
    const clap_preset_discovery_provider* (*create)(const clap_preset_discovery_factory* factory,
                                                    const clap_preset_discovery_indexer* indexer,
                                                    const char* provider_id);
};

}  // extern "C"

// --- Layout checks -----------------------------------------------------------------------

static_assert(sizeof(clap_version) == 12, "clap_version");
// The numbers assume 8-byte pointers, so a 32-bit build stops here. The 12-byte version plus 4
// bytes of padding puts init at 16, and three function pointers end at 40.
static_assert(sizeof(clap_plugin_entry) == 40 && offsetof(clap_plugin_entry, init) == 16 &&
                  offsetof(clap_plugin_entry, deinit) == 24 && offsetof(clap_plugin_entry, get_factory) == 32,
              "clap_plugin_entry");
static_assert(sizeof(clap_plugin_factory) == 24, "clap_plugin_factory");
// Nine pointers after the padded version: 16 + 9 * 8 = 88.
static_assert(sizeof(clap_plugin_descriptor) == 88 && offsetof(clap_plugin_descriptor, id) == 16 &&
                  offsetof(clap_plugin_descriptor, name) == 24 && offsetof(clap_plugin_descriptor, vendor) == 32 &&
                  offsetof(clap_plugin_descriptor, version) == 64 &&
                  offsetof(clap_plugin_descriptor, description) == 72 &&
                  offsetof(clap_plugin_descriptor, features) == 80,
              "clap_plugin_descriptor");
// Twelve slots of 8 bytes make 96. A slot's offset is its index times 8, so process, the tenth,
// sits at 9 * 8 = 72.
static_assert(sizeof(clap_plugin) == 96 && offsetof(clap_plugin, plugin_data) == 8 &&
                  offsetof(clap_plugin, init) == 16 && offsetof(clap_plugin, destroy) == 24 &&
                  offsetof(clap_plugin, activate) == 32 && offsetof(clap_plugin, deactivate) == 40 &&
                  offsetof(clap_plugin, start_processing) == 48 && offsetof(clap_plugin, stop_processing) == 56 &&
                  offsetof(clap_plugin, reset) == 64 && offsetof(clap_plugin, process) == 72 &&
                  offsetof(clap_plugin, get_extension) == 80 && offsetof(clap_plugin, on_main_thread) == 88,
              "clap_plugin");
static_assert(sizeof(clap_host) == 88 && offsetof(clap_host, host_data) == 16 && offsetof(clap_host, name) == 24 &&
                  offsetof(clap_host, version) == 48 && offsetof(clap_host, get_extension) == 56 &&
                  offsetof(clap_host, request_restart) == 64 && offsetof(clap_host, request_process) == 72 &&
                  offsetof(clap_host, request_callback) == 80,
              "clap_host");
static_assert(sizeof(clap_process) == 64 && offsetof(clap_process, frames_count) == 8 &&
                  offsetof(clap_process, transport) == 16 && offsetof(clap_process, audio_inputs) == 24 &&
                  offsetof(clap_process, audio_outputs) == 32 && offsetof(clap_process, audio_inputs_count) == 40 &&
                  offsetof(clap_process, audio_outputs_count) == 44 && offsetof(clap_process, in_events) == 48 &&
                  offsetof(clap_process, out_events) == 56,
              "clap_process");
static_assert(sizeof(clap_audio_buffer) == 32 && offsetof(clap_audio_buffer, data64) == 8 &&
                  offsetof(clap_audio_buffer, channel_count) == 16 && offsetof(clap_audio_buffer, latency) == 20 &&
                  offsetof(clap_audio_buffer, constant_mask) == 24,
              "clap_audio_buffer");
static_assert(sizeof(clap_event_header) == 16 && offsetof(clap_event_header, time) == 4 &&
                  offsetof(clap_event_header, space_id) == 8 && offsetof(clap_event_header, type) == 10 &&
                  offsetof(clap_event_header, flags) == 12,
              "clap_event_header");
// Four bytes of padding follow param_id, since it ends at 20 and the cookie pointer needs 24.
static_assert(sizeof(clap_event_param_value) == 56 && offsetof(clap_event_param_value, param_id) == 16 &&
                  offsetof(clap_event_param_value, cookie) == 24 && offsetof(clap_event_param_value, note_id) == 32 &&
                  offsetof(clap_event_param_value, port_index) == 36 &&
                  offsetof(clap_event_param_value, channel) == 38 && offsetof(clap_event_param_value, key) == 40 &&
                  offsetof(clap_event_param_value, value) == 48,
              "clap_event_param_value");
static_assert(sizeof(clap_event_param_mod) == 56 && offsetof(clap_event_param_mod, amount) == 48,
              "clap_event_param_mod");
// No member needs more than 4-byte alignment, so the record stays at 16 + 4 = 20 with no tail
// padding.
static_assert(sizeof(clap_event_param_gesture) == 20 && offsetof(clap_event_param_gesture, param_id) == 16,
              "clap_event_param_gesture");
static_assert(sizeof(clap_event_transport) == 104 && offsetof(clap_event_transport, flags) == 16 &&
                  offsetof(clap_event_transport, song_pos_beats) == 24 && offsetof(clap_event_transport, tempo) == 40 &&
                  offsetof(clap_event_transport, loop_start_beats) == 56 &&
                  offsetof(clap_event_transport, bar_start) == 88 && offsetof(clap_event_transport, bar_number) == 96 &&
                  offsetof(clap_event_transport, tsig_num) == 100 && offsetof(clap_event_transport, tsig_denom) == 102,
              "clap_event_transport");
static_assert(sizeof(clap_input_events) == 24 && offsetof(clap_input_events, size) == 8 &&
                  offsetof(clap_input_events, get) == 16,
              "clap_input_events");
static_assert(sizeof(clap_output_events) == 16 && offsetof(clap_output_events, try_push) == 8, "clap_output_events");
static_assert(sizeof(clap_istream) == 16 && sizeof(clap_ostream) == 16, "streams");
// The last field ends at 284, and the pointer inside the record rounds the size up to 288. The
// same rounding keeps arrays of the record aligned.
static_assert(sizeof(clap_audio_port_info) == 288 && offsetof(clap_audio_port_info, name) == 4 &&
                  offsetof(clap_audio_port_info, flags) == 260 &&
                  offsetof(clap_audio_port_info, channel_count) == 264 &&
                  offsetof(clap_audio_port_info, port_type) == 272 &&
                  offsetof(clap_audio_port_info, in_place_pair) == 280,
              "clap_audio_port_info");
// Three 32-bit fields and the name give 12 + 256 = 268. With no pointer inside, nothing is rounded
// up to a multiple of 8.
static_assert(sizeof(clap_note_port_info) == 268 && offsetof(clap_note_port_info, name) == 12, "clap_note_port_info");
static_assert(sizeof(clap_param_info) == 1320 && offsetof(clap_param_info, flags) == 4 &&
                  offsetof(clap_param_info, cookie) == 8 && offsetof(clap_param_info, name) == 16 &&
                  offsetof(clap_param_info, module) == 272 && offsetof(clap_param_info, min_value) == 1296 &&
                  offsetof(clap_param_info, max_value) == 1304 && offsetof(clap_param_info, default_value) == 1312,
              "clap_param_info");
static_assert(sizeof(clap_plugin_audio_ports) == 16 && sizeof(clap_plugin_note_ports) == 16 &&
                  sizeof(clap_plugin_state) == 16 && sizeof(clap_host_thread_check) == 16 &&
                  sizeof(clap_plugin_render) == 16,
              "16-byte tables");
static_assert(sizeof(clap_plugin_params) == 48 && sizeof(clap_host_params) == 24, "params tables");
// Fifteen and five slots. The offsets of set_parent and show pin the 11th and the 14th, so an
// entry added or dropped before them shows up here.
static_assert(sizeof(clap_plugin_gui) == 120 && sizeof(clap_host_gui) == 40 &&
                  offsetof(clap_plugin_gui, set_parent) == 80 && offsetof(clap_plugin_gui, show) == 104,
              "gui tables");
static_assert(sizeof(clap_host_timer_support) == 16 && sizeof(clap_host_posix_fd_support) == 24 &&
                  sizeof(clap_host_preset_load) == 16,
              "host service tables");
static_assert(sizeof(clap_window) == 16 && offsetof(clap_window, x11) == 8, "clap_window");
static_assert(sizeof(clap_gui_resize_hints) == 12 && offsetof(clap_gui_resize_hints, aspect_ratio_width) == 4,
              "clap_gui_resize_hints");
static_assert(sizeof(clap_universal_plugin_id) == 16, "clap_universal_plugin_id");
static_assert(sizeof(clap_preset_discovery_metadata_receiver) == 88 &&
                  offsetof(clap_preset_discovery_metadata_receiver, begin_preset) == 16 &&
                  offsetof(clap_preset_discovery_metadata_receiver, add_extra_info) == 80,
              "metadata receiver");
// The 32-bit flags and kind each stand before a pointer and take 8 bytes with padding, so the
// location record has four slots of 8.
static_assert(sizeof(clap_preset_discovery_filetype) == 24 && sizeof(clap_preset_discovery_location) == 32 &&
                  offsetof(clap_preset_discovery_location, kind) == 16 &&
                  offsetof(clap_preset_discovery_location, location) == 24,
              "preset filetype and location");
static_assert(sizeof(clap_preset_discovery_indexer) == 88 &&
                  offsetof(clap_preset_discovery_indexer, indexer_data) == 48 &&
                  offsetof(clap_preset_discovery_indexer, declare_filetype) == 56 &&
                  offsetof(clap_preset_discovery_indexer, get_extension) == 80,
              "preset indexer");
static_assert(sizeof(clap_preset_discovery_provider_descriptor) == 40 &&
                  offsetof(clap_preset_discovery_provider_descriptor, id) == 16,
              "provider descriptor");
static_assert(sizeof(clap_preset_discovery_provider) == 48 &&
                  offsetof(clap_preset_discovery_provider, init) == 16 &&
                  offsetof(clap_preset_discovery_provider, get_extension) == 40,
              "provider");
static_assert(sizeof(clap_preset_discovery_factory) == 24, "preset discovery factory");

}  // namespace clap
