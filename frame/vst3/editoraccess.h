// The suite's own interface on its VST 3 controllers: the editor kit's
// vendor-specific requests (kit/headless.h), so that a host of the suite's
// own (plughost shot, the tests) can draw an editor without a display and
// feed it pointer gestures, as it does through a VST 2 dispatcher. Other
// hosts never ask for it.
//
// Asked of the controller with queryInterface(kEditorAccessIid). User
// interface thread only; the gestures it plays reach the host's component
// handler as beginEdit/performEdit/endEdit like real ones.
#pragma once

#include "vst3abi.h"

namespace vst3 {

// 'Suit' 'eKit' 'Acce' 'ss01'.
constexpr Uid kEditorAccessIid = makeUid(0x53756974, 0x654B6974, 0x41636365, 0x73733031);

class IEditorAccess : public FUnknown {
public:
    // The kit's request: dispatcher(effVendorSpecific, index, value, ptr, opt)
    // of the controller's editor build; 0 without an editor.
    virtual intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) = 0;
    // The editor's rectangle (effEditGetRect); false without an editor.
    virtual bool editorSize(int32_t* width, int32_t* height) = 0;
};

}  // namespace vst3
