#include "qeledit.h"

#include <new>

#include "qeleditor.h"

Qeledit::Qeledit(vst2::HostCallback host) : EditorBuild(host) {
    setUniqueID(vst2::fourCC("QelE"));
    // The editor registers itself with this effect, which owns it from then on.
    if (!new (std::nothrow) Qeleditor(this)) vst2::oome = true;
}

void Qeledit::postUpdateEditor() {
    // Only a Qeleditor ever registers with this effect.
    static_cast<Qeleditor*>(getEditor())->postUpdate();
}
