// The CLAP build of Qel: Qeleffect processes, the main-thread model is Qeledit,
// the editor build.
#include "qeledit.h"
#include "qeleffect.h"
#include "clapplugin.h"

namespace {
// The gains' "-oo" is "-" and the bitmap font's infinity sign, byte 0xFA.
const clapfx::TextByte kTextBytes[] = {{0xFA, "\u221E"}};
const char* const kFeatures[] = {"audio-effect", "stereo", "compressor", nullptr};
}  // namespace

const clapfx::PluginEntry clapfx::kPlugin = {"Qel", "Qel", "A compressor with a gain display", kFeatures, vst2::fourCC("QelE"),
                                          clapfx::create<Qeleffect>, clapfx::create<Qeledit>, nullptr, 0, kTextBytes, 1};
