// The CLAP build of Vitrane: VitraneEffect processes, the main-thread model is
// VitraneEdit, the editor build. Parameter 0 (the "Shaper" trigger) is no
// CLAP parameter: after each gesture on the curve the model's chunk goes to
// the processing effect, and the state keeps the chunk.
#include "vitraneedit.h"
#include "vitraneeffect.h"
#include "clapplugin.h"

namespace {
const int32_t kHidden[] = {VitraneEffect::kShaper};
const char* const kFeatures[] = {"audio-effect", "stereo", "distortion", nullptr};
}  // namespace

const clapfx::PluginEntry clapfx::kPlugin = {"Vitrane", "Vitrane", "A waveshaper with a drawn curve", kFeatures, vst2::fourCC("VitE"),
                                          clapfx::create<VitraneEffect>, clapfx::create<VitraneEdit>, kHidden, 1};
