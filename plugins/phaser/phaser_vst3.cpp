// The VST 3 build of VarnPhaser: AVarnPhaser processes, the controller keeps
// AVarnEdit, the editor build.
#include "avarnedit.h"
#include "avarnphaser.h"
#include "vst3plugin.h"

const vst3::PluginEntry vst3::kPlugin = {"VarnPhaser", "VarnPhaser", "Fx|Modulation", vst2::fourCC("AVPE"),
                                        vst3::create<AVarnPhaser>, vst3::create<AVarnEdit>};
