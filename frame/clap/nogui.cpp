// A library whose effect has no editor links no kit: no display connection.
#include "instance.h"

namespace clapfx {

int editorConnectionFd(vst2::AEffEditor*) { return -1; }

}  // namespace clapfx
