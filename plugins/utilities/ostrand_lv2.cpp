// The LV2 build of Ostrand: the effect class without an editor.
#include "lv2plugin.h"
#include "ostrand.h"

const lv2::PluginEntry lv2::kPlugin = {"Ostrand", "Ostrand", "UtilityPlugin", lv2::create<Ostrand>};
