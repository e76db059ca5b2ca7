// How an LV2 build of an effect lays out its ports, as the plug-in library
// tells it to the suite's bundle generator (tools/lv2gen) and as the UI
// library relies on it.
//
// Ports, in index order: the two audio inputs (left, right), the two audio
// outputs, one control input per parameter that is a port (every parameter
// but the triggers, in parameter order), then, for a plug-in that exchanges
// messages, an atom input and an atom output.
//
// The plug-in library hands this record out through its descriptor's
// extension_data under kLayoutUri. The record is plain C data, valid for the
// library's life.
#pragma once

#include <cstdint>

#ifndef SUITE_LV2_URI_BASE
#error "SUITE_LV2_URI_BASE (the base of every LV2 URI of the suite) is set by the build"
#endif

namespace lv2 {

// A plug-in's URI is the base, a slash and its bundle name; its UI's is the
// plug-in's with "#ui"; everything the suite defines itself lies under the
// base's "#" namespace.
#define SUITE_LV2_PLUGIN_URI(name) SUITE_LV2_URI_BASE "/" name
constexpr const char* kUriBase = SUITE_LV2_URI_BASE;
constexpr const char* kLayoutUri = SUITE_LV2_URI_BASE "#layout";
constexpr const char* kUiSuffix = "#ui";

constexpr uint32_t kLayoutVersion = 1;

enum LayoutFlags : uint32_t {
    kInPlaceBroken = 1u << 0,  // input and output buffers must differ
    kHasState = 1u << 1,       // state:interface, with one atom:Chunk property
    kUsesWorker = 1u << 2,     // work:interface; work:schedule wanted
};

constexpr uint32_t kAudioInLeft = 0, kAudioInRight = 1, kAudioOutLeft = 2, kAudioOutRight = 3;
constexpr uint32_t kFirstControlPort = 4;

struct Layout {
    uint32_t version;  // kLayoutVersion
    const char* name;  // bundle name, file name of the libraries and the last URI segment
    const char* label;        // the product name hosts show
    const char* pluginClass;  // an LV2 plug-in class of the core namespace ("CompressorPlugin")
    uint32_t numParams;       // the effect's parameter count
    uint32_t numControls;     // control input ports, from kFirstControlPort on
    const int32_t* paramOfControl;  // the parameter each control port carries
    int32_t atomIn, atomOut;        // port indexes, or -1 without messages
    uint32_t flags;                 // LayoutFlags
    const char* messageType;  // URI of the object type the atom ports carry, or null
    const char* valueKey;     // its property holding the list (an atom:Vector of atom:Float)
    const char* requestType;  // URI of the object type asking the plug-in for its list
    const char* stateKey;     // URI of the state's atom:Chunk property, or null
    const char* stateLabel;   // what the state property holds ("curve")
};

}  // namespace lv2
