// The CLAP build of VarnPhaser: AVarnPhaser processes, the main-thread model is AVarnEdit,
// the editor build.
#include "avarnedit.h"
#include "avarnphaser.h"
#include "clapplugin.h"

namespace {
const char* const kFeatures[] = {"audio-effect", "stereo", "phaser", nullptr};
}  // namespace

const clapfx::PluginEntry clapfx::kPlugin = {"VarnPhaser", "VarnPhaser", "A stereo phaser of up to 23 stages", kFeatures, vst2::fourCC("AVPE"),
                                          clapfx::create<AVarnPhaser>, clapfx::create<AVarnEdit>};
