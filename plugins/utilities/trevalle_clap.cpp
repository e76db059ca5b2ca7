// The CLAP build of Trevalle: the effect class on both sides (no editor).
#include "trevalle.h"
#include "clapplugin.h"

namespace {
const char* const kFeatures[] = {"audio-effect", "stereo", "mixing", "utility", nullptr};
}  // namespace

const clapfx::PluginEntry clapfx::kPlugin = {"Trevalle", "Trevalle", "A stereo mixing utility", kFeatures, vst2::fourCC("Wqs1"),
                                          clapfx::create<Trevalle>, clapfx::create<Trevalle>};
