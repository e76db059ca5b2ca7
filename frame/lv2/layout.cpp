// The port layout, shared by the plug-in and the UI library.
#include "lv2plugin.h"

namespace lv2 {

// The result keeps the caller's array by pointer, so the array must outlive it; the message URIs
// and stateLabel stay null here.
Layout makeLayout(const PluginEntry& entry, uint32_t numParams, int32_t* paramOfControl) {
    Layout l{};
    l.version = kLayoutVersion;
    l.name = entry.name;
    l.label = entry.label;
    l.pluginClass = entry.pluginClass;
    l.numParams = numParams;
    for (uint32_t p = 0; p < numParams; ++p) {
        bool port = true;
        for (int32_t i = 0; i < entry.noPortCount; ++i)
            if (entry.noPort[i] == static_cast<int32_t>(p)) port = false;
        // With five parameters and noPort {2}, the array becomes 0, 1, 3, 4 and numControls 4.
        if (port) paramOfControl[l.numControls++] = static_cast<int32_t>(p);
    }
    l.paramOfControl = paramOfControl;
    l.atomIn = l.atomOut = -1;
    if (entry.messages) {
        // Needs the loop's final numControls: 4 controls give atomIn 8 and atomOut 9.
        l.atomIn = static_cast<int32_t>(kFirstControlPort + l.numControls);
        l.atomOut = l.atomIn + 1;
        l.flags |= kHasState | kUsesWorker;
    }
    if (entry.inPlaceBroken) l.flags |= kInPlaceBroken;
    return l;
}

}  // namespace lv2
