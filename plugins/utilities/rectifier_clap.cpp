// The CLAP build of Rectifier: the effect class on both sides (no editor).
#include "rectifier.h"
#include "clapplugin.h"

namespace {
const char* const kFeatures[] = {"audio-effect", "stereo", "distortion", nullptr};
}  // namespace

const clapfx::PluginEntry clapfx::kPlugin = {"Rectifier", "Rectifier", "A rectifier", kFeatures, vst2::fourCC("Wqr1"),
                                          clapfx::create<Rectifier>, clapfx::create<Rectifier>};
