// The VST 3 build of Rectifier: the effect class on both sides (no editor).
#include "rectifier.h"
#include "vst3plugin.h"

const vst3::PluginEntry vst3::kPlugin = {"Rectifier", "Rectifier", "Fx|Distortion", vst2::fourCC("Wqr1"), vst3::create<Rectifier>,
                                        vst3::create<Rectifier>};
