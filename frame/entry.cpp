// The library's entry point. Hosts look for VSTPluginMain, then main; the
// suite's own name is main_plugin. All three are the same function, and they
// are the only symbols the library exports.
#include "audioeffect.h"

namespace vst2 {
std::atomic<bool> oome{false};
}

using vst2::AEffect;
using vst2::HostCallback;

extern "C" __attribute__((visibility("default"))) AEffect* VSTPluginMain(HostCallback host) {
    // Ask the host for its version first; a host answering 0 gets nothing.
    if (!host || host(nullptr, vst2::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;

    vst2::AudioEffect* effect = createEffectInstance(host);
    if (effect && !vst2::oome.load() && !effect->constructionFailed()) return effect->getAeffect();

    delete effect;  // through the virtual destructor
    return nullptr;
}

extern "C" __attribute__((visibility("default"), alias("VSTPluginMain"))) AEffect* main_plugin(
    HostCallback host);

// `main` cannot be declared as a C++ function returning a pointer, so the
// alias is made at the assembler level.
__asm__(
    ".globl main\n"
    ".type main, @function\n"
    ".set main, VSTPluginMain\n");
