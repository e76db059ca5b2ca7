// The VST 3 build of an effect: the effect class as it is, driven through a
// VST 3 component (the processor) and a separate edit controller, both made
// by the module's factory.
//
// Each plug-in's VST 3 library defines one PluginEntry, `vst3::kPlugin`, in
// its own source (plugins/<x>/<x>_vst3.cpp); the adapter here knows nothing
// of any plug-in. The library exports only GetPluginFactory, ModuleEntry and
// ModuleExit.
//
//     const vst3::PluginEntry vst3::kPlugin = {"Kindra", "Kindra", "Fx|Distortion", vst2::fourCC("KNDR"),
//                                             vst3::create<Kindra>, vst3::create<Kindra>};
//
// The component owns the effect-only class and drives it through its own
// VST 2 descriptor (dispatcher, setParameter, processReplacing), with the
// same checks a VST 2 host's calls pass. The controller owns an effect of
// its own (the editor build where there is one) for values, programs and the
// editor, and a second one, the effect-only class, for display texts.
#pragma once

#include <cstdint>
#include <new>

#include "audioeffect.h"
#include "hostedeffect.h"
#include "vst3abi.h"

#ifndef SUITE_VST3_URI_BASE
#error "SUITE_VST3_URI_BASE (the build's identity, SUITE_LV2_URI_BASE) is set by the build"
#endif

namespace vst3 {

// A byte of the plug-in's texts that stands for a character other than its
// Latin-1 one (a sign of the plug-in's own font), and that character.
struct TextByte {
    unsigned char byte;
    char16_t character;
};

struct PluginEntry {
    const char* name;           // bundle and file base name ("ovk-Skelvo")
    const char* label;          // product name hosts show ("ovk Skelvo!")
    const char* subCategories;  // "Fx|Pitch Shift"
    int32_t uniqueId;           // the VST 2 build's unique ID, vst2::fourCC("ovkY"): class IDs derive from it
    vst2::AudioEffect* (*createProcessor)(vst2::HostCallback);   // the effect-only class (as the LV2 plug-in uses)
    vst2::AudioEffect* (*createController)(vst2::HostCallback);  // the editor build where there is one (as the LV2 UI uses), else the effect class
    const int32_t* hidden = nullptr;  // parameters that are no VST 3 parameter (Vitrane's "Shaper" trigger, index 0)
    int32_t hiddenCount = 0;
    // Bytes of the texts (names, labels, displays, program names) that are
    // shown as other characters than Latin-1's; the rest are Latin-1.
    const TextByte* textBytes = nullptr;
    int32_t textByteCount = 0;
};

// A text of the plug-in's as the host is given it (UTF-16, `capacity` units,
// always terminated), and a host's text back in the plug-in's bytes
// (`capacity` bytes; characters the plug-in has no byte for become '?').
void toHostText(const char* text, char16_t* out, size_t capacity);
void fromHostText(const char16_t* text, size_t maxUnits, char* out, size_t capacity);

// Defined by each plug-in's VST 3 library.
extern const PluginEntry kPlugin;

// Builds an effect class with non-throwing new.
template <class Effect>
vst2::AudioEffect* create(vst2::HostCallback host) {
    return new (std::nothrow) Effect(host);
}

// --- Identity ------------------------------------------------------------------

// FNV-1a, 64 bits, of a terminated text.
constexpr uint64_t fnv1a64(const char* text) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (; *text; ++text) {
        h ^= static_cast<unsigned char>(*text);
        h *= 0x100000001b3ull;
    }
    return h;
}

// A class ID: the hash of the build's identity (most significant byte
// first), the four characters of the class's kind ("Comp" or "Cont") and the
// VST 2 unique ID (most significant byte first). Fixed forever once released.
constexpr Uid classUid(const char* base, const char (&kind)[5], int32_t uniqueId) {
    Uid u{};
    const uint64_t h = fnv1a64(base);
    for (int b = 0; b < 8; ++b) u.bytes[b] = static_cast<char>((h >> (56 - 8 * b)) & 0xFF);
    for (int b = 0; b < 4; ++b) u.bytes[8 + b] = kind[b];
    const uint32_t id = static_cast<uint32_t>(uniqueId);
    for (int b = 0; b < 4; ++b) u.bytes[12 + b] = static_cast<char>((id >> (24 - 8 * b)) & 0xFF);
    return u;
}

inline Uid componentUid() { return classUid(SUITE_VST3_URI_BASE, "Comp", kPlugin.uniqueId); }
inline Uid controllerUid() { return classUid(SUITE_VST3_URI_BASE, "Cont", kPlugin.uniqueId); }

// The program-change parameter's ID ('Prog'), present with two programs or more.
constexpr ParamID kProgramParamId = 0x50726F67;

// What the effects may ask of their host when nobody else answers: the version.
using hosted::quietHost;

// Whether VST 2 parameter `index` is one of the entry's hidden ones.
bool isHidden(int32_t index);

}  // namespace vst3
