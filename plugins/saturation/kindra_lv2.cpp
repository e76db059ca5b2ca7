// The LV2 build of Kindra: the effect class without an editor.
#include "lv2plugin.h"
#include "kindra.h"

const lv2::PluginEntry lv2::kPlugin = {"Kindra", "Kindra", "DistortionPlugin", lv2::create<Kindra>};
