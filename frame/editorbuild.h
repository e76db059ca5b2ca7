// The editor build of an effect: the effect class as it is, whose every
// parameter change also reaches its editor.
//
// An effect that splits into effect class and editor build derives the build
// as `class Xedit : public vst2::EditorBuild<Xeffect>`; an effect that
// carries its editor itself derives from EditorBuild<its own base>. The
// build's constructor runs the effect's, replaces the unique ID and creates
// the editor, which registers itself; from then on every setParameter, from
// the host, from automation, from setProgram or from the editor itself, is
// passed on to the editor.
#pragma once

#include <cstdint>

#include "audioeffect.h"

namespace vst2 {

template <class Effect>
class EditorBuild : public Effect {
public:
    using Effect::Effect;

    // Any thread, the audio thread among them: the effect's own setParameter,
    // then, while an editor is registered, the editor hears of the change
    // (any index, also one beyond the effect's parameters). The editor's
    // parameterChanged never blocks.
    void setParameter(int32_t index, float value) override {
        Effect::setParameter(index, value);
        if (AEffEditor* e = this->getEditor()) e->parameterChanged(index, value);
    }
};

}  // namespace vst2
