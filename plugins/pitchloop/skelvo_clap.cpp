// The CLAP build of ovk Skelvo!: the effect class on both sides (no editor).
#include "skelvo.h"
#include "clapplugin.h"

namespace {
const char* const kFeatures[] = {"audio-effect", "stereo", "pitch-shifter", nullptr};
}  // namespace

const clapfx::PluginEntry clapfx::kPlugin = {"ovk-Skelvo", "ovk Skelvo!", "A loop pitch changer", kFeatures, vst2::fourCC("ovkY"),
                                          clapfx::create<Plug>, clapfx::create<Plug>};
