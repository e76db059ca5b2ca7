// The VST 3 build of ovk Skelvo!: the effect class on both sides (no editor).
#include "skelvo.h"
#include "vst3plugin.h"

const vst3::PluginEntry vst3::kPlugin = {"ovk-Skelvo", "ovk Skelvo!", "Fx|Pitch Shift", vst2::fourCC("ovkY"),
                                        vst3::create<Plug>, vst3::create<Plug>};
