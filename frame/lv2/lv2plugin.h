// The LV2 build of an effect: the effect class as it is, driven through an
// LV2 descriptor instead of the VST 2 entry point.
//
// Each plug-in's LV2 library defines one PluginEntry, `lv2::kPlugin`, in its
// own source (plugins/<x>/<x>_lv2.cpp), naming the effect-only class; the
// adapter here knows nothing of any plug-in. The library exports only
// lv2_descriptor.
//
//     const lv2::PluginEntry lv2::kPlugin = {"Kindra", "Kindra", "DistortionPlugin",
//                                           lv2::create<Kindra>};
//
// instantiate builds the effect, then sets the sample rate and the block
// size the host's options give (or kSafeBlockSize); activate switches the
// effect off and on, so that every history is cleared; run hands each
// control port whose value changed since the last call to the effect's
// setParameter, in port order, and then calls processReplacing; deactivate
// switches it off. Everything reaches the effect through its VST 2
// descriptor, with the same checks a VST 2 host's calls pass.
#pragma once

#include <cstdint>
#include <new>

#include "audioeffect.h"
#include "layout.h"

namespace lv2 {

// The block size an effect is told when the host's options give none.
constexpr int32_t kSafeBlockSize = 8192;

// A plug-in whose state is more than its port values: a list of floats (the
// waveshaper's curve points) that the UI sends after each gesture and the
// plug-in sends back after a restore or when asked, and that the state
// keeps as the effect's chunk. Loading the list is costly, so it happens on
// the LV2 worker's thread, never in run.
struct Messages {
    // Appended to the plug-in's URI: the message's object type, and its
    // property holding the floats (an atom:Vector of atom:Float).
    const char* typeSuffix;   // "#Curve"
    const char* valueSuffix;  // "#points"
    const char* requestSuffix;  // object type asking for the current list
    const char* stateSuffix;  // the state's atom:Chunk property
    const char* stateLabel;   // what the chunk holds, for the bundle's description
    uint32_t maxValues;       // the longest list
    // The parameter the editor sets after changing the list (a trigger, no port).
    int32_t trigger;
    // Any thread but the audio thread: loads a list into the effect (tables
    // rebuilt and published for the audio thread); false, and nothing
    // changed, when the list is refused.
    bool (*load)(vst2::AudioEffect& fx, const float* values, uint32_t count);
    // Any thread but the audio thread: the list the effect holds now.
    uint32_t (*read)(vst2::AudioEffect& fx, float* values);
    // The list a chunk of the effect holds (checked as the effect checks a
    // chunk); false for a chunk the effect would refuse.
    bool (*ofChunk)(const void* chunk, uint32_t size, float* values, uint32_t* count);
};

struct PluginEntry {
    const char* name;         // bundle, library and URI name ("Qel")
    const char* label;        // product name ("Qel")
    const char* pluginClass;  // LV2 core class ("CompressorPlugin")
    // Builds the effect-only class (no editor) with non-throwing new.
    vst2::AudioEffect* (*create)(vst2::HostCallback host);
    // Parameters that are no port (triggers), or null.
    const int32_t* noPort = nullptr;
    int32_t noPortCount = 0;
    // A plug-in whose processing differs when input and output share buffers.
    bool inPlaceBroken = false;
    const Messages* messages = nullptr;
};

template <class Effect>
vst2::AudioEffect* create(vst2::HostCallback host) {
    return new (std::nothrow) Effect(host);
}

// Defined by each plug-in's LV2 library.
extern const PluginEntry kPlugin;

// The port layout of an effect with `numParams` parameters under `entry`;
// `paramOfControl` receives numControls entries (room for numParams).
Layout makeLayout(const PluginEntry& entry, uint32_t numParams, int32_t* paramOfControl);

}  // namespace lv2
