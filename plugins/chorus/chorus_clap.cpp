// The CLAP build of Lumbra: the chorus without its editor processes, the
// main-thread model is the chorus with ACEditor.
#include "achorus.h"
#include "clapplugin.h"

namespace {
vst2::AudioEffect* createChorus(vst2::HostCallback host) { return new (std::nothrow) AChorus(host, nullptr); }
const char* const kFeatures[] = {"audio-effect", "stereo", "chorus", nullptr};
}  // namespace

const clapfx::PluginEntry clapfx::kPlugin = {"Lumbra", "Lumbra", "A stereo chorus", kFeatures, vst2::fourCC("LUMC"),
                                          createChorus, clapfx::create<AChorus>};
