// The CLAP build of Ostrand: the effect class on both sides (no editor).
#include "ostrand.h"
#include "clapplugin.h"

namespace {
const char* const kFeatures[] = {"audio-effect", "stereo", "utility", nullptr};
}  // namespace

const clapfx::PluginEntry clapfx::kPlugin = {"Ostrand", "Ostrand", "A stereo utility", kFeatures, vst2::fourCC("WqP1"),
                                          clapfx::create<Ostrand>, clapfx::create<Ostrand>};
