// The LV2 UI of an effect with an editor: the VST 2 editor as it is, shown
// as an X11 UI embedded in the host's window (ui:parent), driven by the
// host's idle calls (ui:idleInterface) and sized with ui:resize. The host's
// ui:scaleFactor (opts:options at instantiate, later changes through
// opts:interface; needs urid:map) sets the editor's scale; the size
// ui:resize gives is the scaled one.
//
// The UI keeps an effect object of its own: the editor build of the same
// class, which processes no audio. The host's port values reach it through
// port_event and its setParameter, so every text, derived value and redraw
// is the editor's own; whatever the user changes in it (through
// setParameterAutomated or otherwise, as a step button does) goes to the
// host through write_function. A plug-in with messages (lv2plugin.h) sends
// its list after each gesture and takes up the list the plug-in sends. The
// UI needs no access to the plug-in instance: host and UI may live in
// different processes.
//
// Each UI library defines `lv2::kUi` in its own source beside the plug-in's
// PluginEntry (compiled into the UI library as well):
//
//     const lv2::UiSpec lv2::kUi = {lv2::create<Qeledit>};
#pragma once

#include "lv2plugin.h"

namespace lv2 {

struct UiSpec {
    // Builds the editor build of the effect (it registers its editor).
    vst2::AudioEffect* (*create)(vst2::HostCallback host);
};

extern const UiSpec kUi;

}  // namespace lv2
