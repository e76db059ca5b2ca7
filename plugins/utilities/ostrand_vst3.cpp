// The VST 3 build of Ostrand: the effect class on both sides (no editor).
#include "ostrand.h"
#include "vst3plugin.h"

const vst3::PluginEntry vst3::kPlugin = {"Ostrand", "Ostrand", "Fx|Tools", vst2::fourCC("WqP1"), vst3::create<Ostrand>,
                                        vst3::create<Ostrand>};
