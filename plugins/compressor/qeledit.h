// Qeledit: the editor build of the Qel compressor, the class the entry point
// creates. The effect as Qeleffect has it, under the editor build's unique
// ID, with a Qeleditor that follows every parameter change.
#pragma once

#include "qeleffect.h"

class Qeledit : public Qeleffect {
public:
    // Sets vst2::oome when the editor cannot be created.
    explicit Qeledit(vst2::HostCallback host);

    // Any thread: the effect's setParameter, then the editor hears of it
    // (shown at once on the window thread, at its next idle from others).
    void setParameter(int32_t index, float value) override;

protected:
    void postUpdateEditor() override;
};
