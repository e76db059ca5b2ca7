// The waveshaper as the entry point creates it: the effect with its
// graphical editor. It differs from VitraneEffect only in its unique ID, in
// creating the editor, and in telling the editor of every parameter change.
#pragma once

#include "vitraneeffect.h"

class VitraneEdit : public VitraneEffect {
public:
    // Sets `oome` when the editor cannot be created.
    explicit VitraneEdit(vst2::HostCallback host);
    // Closes an editor still open while the curve its view shows is whole.
    ~VitraneEdit() override;

    // Any thread, as VitraneEffect's; then tells the editor, which never
    // blocks here and shows the change on its window thread.
    void setParameter(int32_t index, float value) override;
};
