// The CLAP build of an effect: the effect class as it is, driven through one
// clap_plugin instance that holds two effect objects, the processing one
// (the effect-only class, through its VST 2 descriptor, as the VST 3
// component drives it) and a main-thread model (the editor build where
// there is one) for texts, the editor and its gestures.
//
// Each plug-in's CLAP library defines one PluginEntry, `clapfx::kPlugin`, in
// its own source (plugins/<x>/<x>_clap.cpp); the adapter here knows nothing
// of any plug-in. The library exports only the data symbol clap_entry.
//
//     const clapfx::PluginEntry clapfx::kPlugin = {"Kindra", "Kindra", "Saturation", kFeatures,
//                                                 vst2::fourCC("KNDR"), clapfx::create<Kindra>,
//                                                 clapfx::create<Kindra>};
#pragma once

#include <cstdint>
#include <new>

#include "audioeffect.h"
#include "clapabi.h"

#ifndef SUITE_CLAP_ID_PREFIX
#error "SUITE_CLAP_ID_PREFIX (the build's identity, from SUITE_LV2_URI_BASE) is set by the build"
#endif

namespace clapfx {

// A byte of the plug-in's texts that stands for a character other than its
// Latin-1 one (a sign of the plug-in's own font), and that character's
// UTF-8 bytes.
struct TextByte {
    unsigned char byte;
    const char* utf8;
};

struct PluginEntry {
    const char* name;         // file base name ("ovk-Skelvo"); the plug-in ID's last label in lower case
    const char* label;        // product name hosts show ("ovk Skelvo!")
    const char* description;  // one short line
    const char* const* features;  // CLAP feature strings, ended by a null pointer
    int32_t uniqueId;         // the VST 2 build's unique ID (as the VST 3 class IDs and the state record use)
    vst2::AudioEffect* (*createProcessor)(vst2::HostCallback);  // the effect-only class
    vst2::AudioEffect* (*createModel)(vst2::HostCallback);      // the editor build where there is one, else the effect class
    const int32_t* hidden = nullptr;  // parameters that are no CLAP parameter (Vitrane's "Shaper" trigger)
    int32_t hiddenCount = 0;
    const TextByte* textBytes = nullptr;  // bytes shown as other characters than Latin-1's
    int32_t textByteCount = 0;
};

// Defined by each plug-in's CLAP library.
extern const PluginEntry kPlugin;

// Builds an effect class with non-throwing new.
template <class Effect>
vst2::AudioEffect* create(vst2::HostCallback host) {
    return new (std::nothrow) Effect(host);
}

// The plug-in's ID: the build's prefix (the identity's host labels
// reversed), a dot, the name in lower case. Fixed once released.
const char* pluginId();
const clap::clap_plugin_descriptor* descriptor();

// One instance for `host`, or null when it could not be built. Any thread
// the host creates plug-ins on; calls nothing of the host.
const clap::clap_plugin* createInstance(const clap::clap_host* host);

// The preset-discovery factory (presets.cpp), and the program a preset's
// load key names (its index in decimal) when it is one of `programs`.
const clap::clap_preset_discovery_factory* presetDiscoveryFactory();
bool programOfKey(const char* key, int32_t programs, int32_t& program);

// Whether VST 2 parameter `index` is one of the entry's hidden ones.
bool isHidden(int32_t index);

// A text of the plug-in's (its own bytes) as UTF-8, and UTF-8 back in the
// plug-in's bytes (characters it has no byte for become '?'). `capacity`
// bytes, always terminated.
void toUtf8(const char* text, char* out, size_t capacity);
void fromUtf8(const char* text, char* out, size_t capacity);

}  // namespace clapfx
