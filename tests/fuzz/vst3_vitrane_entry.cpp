// The waveshaper's VST 3 entry for fuzzing its state: the effect class on
// both sides (no editor, so no kit), with the released build's identity.
#include "vitraneeffect.h"
#include "vst3plugin.h"

namespace {
const int32_t kHidden[] = {VitraneEffect::kShaper};
}  // namespace

const vst3::PluginEntry vst3::kPlugin = {"Vitrane", "Vitrane", "Fx|Distortion", vst2::fourCC("VitE"),
                                        vst3::create<VitraneEffect>, vst3::create<VitraneEffect>, kHidden, 1};
