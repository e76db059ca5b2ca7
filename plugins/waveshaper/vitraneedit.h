// The waveshaper as the entry point creates it: the effect with its
// graphical editor. It differs from VitraneEffect only in its unique ID, in
// creating the editor, and in telling the editor of every parameter change
// (EditorBuild).
#pragma once

#include "editorbuild.h"
#include "vitraneeffect.h"

class VitraneEdit : public vst2::EditorBuild<VitraneEffect> {
public:
    // Sets `oome` when the editor cannot be created.
    explicit VitraneEdit(vst2::HostCallback host);
    // Closes an editor still open while the curve its view shows is whole.
    ~VitraneEdit() override;
};
