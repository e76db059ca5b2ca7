// The VST 3 build of Trevalle: the effect class on both sides (no editor).
#include "trevalle.h"
#include "vst3plugin.h"

const vst3::PluginEntry vst3::kPlugin = {"Trevalle", "Trevalle", "Fx|Tools", vst2::fourCC("Wqs1"), vst3::create<Trevalle>,
                                        vst3::create<Trevalle>};
