// The LV2 UI of Lumbra: the chorus as the plug-in creates it, with ACEditor.
#include "achorus.h"
#include "lv2ui.h"

const lv2::UiSpec lv2::kUi = {lv2::create<AChorus>};
