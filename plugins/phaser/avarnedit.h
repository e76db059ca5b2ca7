// The editor build of the phaser: the effect with its graphical editor. This
// is the class the plug-in's entry point creates.
#pragma once

#include "avarnphaser.h"
#include "editorbuild.h"

class AVarnEdit : public vst2::EditorBuild<AVarnPhaser> {
public:
    // Builds the effect, takes the editor build's unique ID and creates the
    // editor; when the editor cannot be had, sets the library's out-of-memory
    // flag so the entry point refuses the instance. From then on every
    // parameter change also reaches the editor (EditorBuild).
    explicit AVarnEdit(vst2::HostCallback host);

protected:
    void postUpdateEditor() override;
};
