// The LV2 build of Vitrane: the effect class without an editor. Parameter 0
// (the "Shaper" trigger) is no port.
#include "lv2plugin.h"
#include "vitraneeffect.h"

namespace {
const int32_t kTriggers[] = {VitraneEffect::kShaper};
}

const lv2::PluginSpec lv2::kPlugin = {"Vitrane", "Vitrane", "WaveshaperPlugin",
                                      lv2::create<VitraneEffect>, kTriggers, 1};
