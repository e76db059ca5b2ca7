// The LV2 UI of Qel: Qeledit, the editor build, with its Qeleditor.
#include "lv2ui.h"
#include "qeledit.h"

const lv2::UiSpec lv2::kUi = {lv2::create<Qeledit>};
