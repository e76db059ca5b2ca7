// The VST 3 build of Qel: Qeleffect processes, the controller keeps Qeledit, the editor build.
#include "qeledit.h"
#include "qeleffect.h"
#include "vst3plugin.h"

namespace {
// The gains' "-oo" is "-" and the bitmap font's infinity sign, byte 0xFA.
const vst3::TextByte kTextBytes[] = {{0xFA, u'\u221E'}};
}  // namespace

const vst3::PluginEntry vst3::kPlugin = {"Qel",       "Qel",   "Fx|Dynamics", vst2::fourCC("QelE"),
                                        vst3::create<Qeleffect>, vst3::create<Qeledit>, nullptr, 0,
                                        kTextBytes, 1};
