// The LV2 build of Lumbra: the effect class without its editor.
#include "achorus.h"
#include "lv2plugin.h"

namespace {
vst2::AudioEffect* createChorus(vst2::HostCallback host) { return new (std::nothrow) AChorus(host, nullptr); }
}  // namespace

const lv2::PluginEntry lv2::kPlugin = {"Lumbra", "Lumbra", "ChorusPlugin", createChorus};
