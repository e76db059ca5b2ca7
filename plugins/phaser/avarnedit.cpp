#include "avarnedit.h"

#include <new>

#include "avarneditor.h"

AVarnEdit::AVarnEdit(vst2::HostCallback host) : EditorBuild(host) {
    setUniqueID(vst2::fourCC("AVPE"));
    // The editor registers itself with this effect, which owns it from then on.
    if (!new (std::nothrow) AVarnEditor(this)) vst2::oome = true;
}

void AVarnEdit::postUpdateEditor() {
    if (editor) static_cast<AEffGUIEditor*>(editor)->postUpdate();
}
