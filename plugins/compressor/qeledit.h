// Qeledit: the editor build of the Qel compressor, the class the entry point
// creates. The effect as Qeleffect has it, under the editor build's unique
// ID, with a Qeleditor that follows every parameter change (the forwarding
// is EditorBuild's: shown at once on the window thread, at its next idle
// from any other).
#pragma once

#include "editorbuild.h"
#include "qeleffect.h"

class Qeledit : public vst2::EditorBuild<Qeleffect> {
public:
    // Sets vst2::oome when the editor cannot be created.
    explicit Qeledit(vst2::HostCallback host);

protected:
    void postUpdateEditor() override;
};
