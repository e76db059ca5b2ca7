// The LV2 build of Trevalle: the effect class without an editor.
#include "lv2plugin.h"
#include "trevalle.h"

const lv2::PluginEntry lv2::kPlugin = {"Trevalle", "Trevalle", "MixerPlugin", lv2::create<Trevalle>};
