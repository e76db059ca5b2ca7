// A library whose effect has no editor links no kit: its controller makes no
// view.
#include "controller.h"

namespace vst3 {

IPlugView* createEditorView(Controller*) { return nullptr; }

}  // namespace vst3
