// What the instance (instance.cpp) asks of the part that differs between a
// library with an editor (gui.cpp, linking the kit) and one without
// (nogui.cpp). Internal to frame/clap.
#pragma once

#include "clapplugin.h"

namespace clapfx {

// The display connection's descriptor of an open editor, or -1. Main thread.
int editorConnectionFd(vst2::AEffEditor* editor);

}  // namespace clapfx
