// The VST 3 build of Vitrane: VitraneEffect processes, the controller keeps
// VitraneEdit, the editor build. Parameter 0 (the "Shaper" trigger) is no VST 3
// parameter: after each gesture on the curve the controller sends the
// effect's chunk to the processor, and the state keeps the chunk.
#include "vitraneedit.h"
#include "vitraneeffect.h"
#include "vst3plugin.h"

namespace {
const int32_t kHidden[] = {VitraneEffect::kShaper};
}  // namespace

const vst3::PluginEntry vst3::kPlugin = {"Vitrane", "Vitrane", "Fx|Distortion", vst2::fourCC("VitE"),
                                        vst3::create<VitraneEffect>, vst3::create<VitraneEdit>, kHidden, 1};
