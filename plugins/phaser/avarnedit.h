// The editor build of the phaser: the effect with its graphical editor. This
// is the class the plug-in's entry point creates.
#pragma once

#include "avarnphaser.h"

class AVarnEdit : public AVarnPhaser {
public:
    // Builds the effect, takes the editor build's unique ID and creates the
    // editor; when the editor cannot be had, sets the library's out-of-memory
    // flag so the entry point refuses the instance.
    explicit AVarnEdit(vst2::HostCallback host);

    // Any thread: the effect's change, then the editor hears of it (shown at
    // once from the editor's own controls, at its next idle otherwise).
    // Every index reaches the editor, also those beyond the parameters.
    void setParameter(int32_t index, float value) override;

protected:
    void postUpdateEditor() override;
};
