// The VST 3 build of Lumbra: the chorus without its editor processes, the
// controller keeps the chorus with ACEditor.
#include "achorus.h"
#include "vst3plugin.h"

namespace {
vst2::AudioEffect* createChorus(vst2::HostCallback host) { return new (std::nothrow) AChorus(host, nullptr); }
}  // namespace

const vst3::PluginEntry vst3::kPlugin = {"Lumbra", "Lumbra", "Fx|Modulation", vst2::fourCC("LUMC"), createChorus,
                                        vst3::create<AChorus>};
