// The LV2 UI of VarnPhaser: AVarnEdit, the editor build, with its AVarnEditor.
#include "avarnedit.h"
#include "lv2ui.h"

const lv2::UiSpec lv2::kUi = {lv2::create<AVarnEdit>};
