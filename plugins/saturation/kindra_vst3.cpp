// The VST 3 build of Kindra: the effect class on both sides (no editor).
#include "kindra.h"
#include "vst3plugin.h"

const vst3::PluginEntry vst3::kPlugin = {"Kindra", "Kindra", "Fx|Distortion", vst2::fourCC("KNDR"), vst3::create<Kindra>,
                                        vst3::create<Kindra>};
