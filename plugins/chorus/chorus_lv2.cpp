// The LV2 build of Lumbra: the effect class without an editor.
#include "lv2plugin.h"
#include "achorus.h"

const lv2::PluginSpec lv2::kPlugin = {"Lumbra", "Lumbra", "ChorusPlugin", lv2::create<AChorus>};
