// The display connection of an open editor (the kit's X11 backend), which
// the instance registers with the host's posix-fd-support.
#include "backend.h"
#include "instance.h"
#include "kit.h"

namespace clapfx {

int editorConnectionFd(vst2::AEffEditor* editor) {
    auto* gui = dynamic_cast<AEffGUIEditor*>(editor);
    CFrame* f = gui ? gui->getFrame() : nullptr;
    return f && f->getBackend() ? f->getBackend()->connectionFd() : -1;
}

}  // namespace clapfx
