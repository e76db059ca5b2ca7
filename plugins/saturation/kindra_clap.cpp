// The CLAP build of Kindra: the effect class on both sides (no editor).
#include "kindra.h"
#include "clapplugin.h"

namespace {
const char* const kFeatures[] = {"audio-effect", "stereo", "distortion", nullptr};
}  // namespace

const clapfx::PluginEntry clapfx::kPlugin = {"Kindra", "Kindra", "A saturation of three types", kFeatures, vst2::fourCC("KNDR"),
                                          clapfx::create<Kindra>, clapfx::create<Kindra>};
