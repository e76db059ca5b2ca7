// The LV2 build of VarnPhaser: the effect class without an editor.
#include "lv2plugin.h"
#include "avarnphaser.h"

const lv2::PluginEntry lv2::kPlugin = {"VarnPhaser", "VarnPhaser", "PhaserPlugin", lv2::create<AVarnPhaser>};
