// The LV2 build of ovk Skelvo!: the effect class without an editor.
#include "lv2plugin.h"
#include "skelvo.h"

const lv2::PluginEntry lv2::kPlugin = {"ovk-Skelvo", "ovk Skelvo!", "PitchPlugin", lv2::create<Plug>};
