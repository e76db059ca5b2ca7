// The waveshaper's CLAP entry for fuzzing its state: the effect class as
// processor and model (no editor, so no kit), with the released build's
// identity.
#include "clapplugin.h"
#include "vitraneeffect.h"

namespace {
const int32_t kHidden[] = {VitraneEffect::kShaper};
const char* const kFeatures[] = {"audio-effect", "stereo", "distortion", nullptr};
}  // namespace

const clapfx::PluginEntry clapfx::kPlugin = {"Vitrane", "Vitrane", "A waveshaper with a drawn curve", kFeatures,
                                          vst2::fourCC("VitE"), clapfx::create<VitraneEffect>,
                                          clapfx::create<VitraneEffect>, kHidden, 1};
