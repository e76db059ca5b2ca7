// The LV2 build of Rectifier: the effect class without an editor.
#include "lv2plugin.h"
#include "rectifier.h"

const lv2::PluginEntry lv2::kPlugin = {"Rectifier", "Rectifier", "WaveshaperPlugin", lv2::create<Rectifier>};
