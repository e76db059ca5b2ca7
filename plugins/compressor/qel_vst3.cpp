// The VST 3 build of Qel: Qeleffect processes, the controller keeps Qeledit, the editor build.
#include "qeledit.h"
#include "qeleffect.h"
#include "vst3plugin.h"

const vst3::PluginEntry vst3::kPlugin = {"Qel", "Qel", "Fx|Dynamics", vst2::fourCC("QelE"), vst3::create<Qeleffect>,
                                        vst3::create<Qeledit>};
