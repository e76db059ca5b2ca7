// The suite's own extension on its CLAP plug-ins: the editor kit's
// vendor-specific requests (kit/headless.h), so that a host of the suite's
// own (plughost shot, the tests) can draw an editor without a display and
// feed it pointer gestures, as it does through a VST 2 dispatcher. Other
// hosts never ask for it.
//
// Asked of the plug-in with get_extension(kEditorAccessId). Main thread
// only; the gestures it plays reach the host as parameter gesture and value
// events like real ones.
#pragma once

#include <cstdint>

#include "clapabi.h"

namespace clapfx {

constexpr const char* kEditorAccessId = "suite.editor-access";

extern "C" {
struct suite_editor_access {
    // The kit's request: dispatcher(effVendorSpecific, index, value, ptr, opt)
    // of the main-thread model's editor build; 0 without an editor.
    intptr_t (*vendorSpecific)(const clap::clap_plugin* plugin, int32_t index, intptr_t value, void* ptr, float opt);
    // The editor's rectangle (effEditGetRect); false without an editor.
    bool (*editorSize)(const clap::clap_plugin* plugin, int32_t* width, int32_t* height);
};
}

}  // namespace clapfx
