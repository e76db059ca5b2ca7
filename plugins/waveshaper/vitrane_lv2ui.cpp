// The LV2 UI of Vitrane: VitraneEdit, the editor build, with its
// VitraneEditor and curve view. After each gesture the view sets parameter
// 0, and the UI sends the curve; a curve from the plug-in goes into the
// effect's point set, which the view takes up before its next redraw.
#include "lv2ui.h"
#include "vitraneedit.h"

const lv2::UiSpec lv2::kUi = {lv2::create<VitraneEdit>};
