// The LV2 build of Qel: the effect class without an editor.
#include "lv2plugin.h"
#include "qeleffect.h"

const lv2::PluginEntry lv2::kPlugin = {"Qel", "Qel", "CompressorPlugin", lv2::create<Qeleffect>};
