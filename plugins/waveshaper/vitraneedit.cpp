#include "vitraneedit.h"

#include <new>

#include "vitraneeditor.h"

VitraneEdit::VitraneEdit(vst2::HostCallback host) : EditorBuild<VitraneEffect>(host) {
    setUniqueID(vst2::fourCC("VitE"));
    // The editor registers itself with this effect, which owns it from then on.
    if (!new (std::nothrow) VitraneEditor(this, &curve())) vst2::oome = true;
}

VitraneEdit::~VitraneEdit() {
    if (editor && editor->isOpen()) editor->close();
}
