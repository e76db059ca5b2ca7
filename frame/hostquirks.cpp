#include "hostquirks.h"

#include <cstring>

namespace vst2 {

namespace {

// Confirmed by driving the host's own generic controls and automation:
// - "Ardour": its VST 2 support maps integer bounds onto the control's range
//   and the switch flag onto a toggle (Ardour 7; its plug-in scanner answers
//   an empty product string, a session answers "Ardour").
const char* const kBoundsAsUnits[] = {"Ardour"};

}  // namespace

bool readsIntegerBoundsAsUnits(const char* hostProduct) {
    if (!hostProduct) return false;
    for (const char* name : kBoundsAsUnits)
        if (std::strcmp(hostProduct, name) == 0) return true;
    return false;
}

bool reduceToUnitRange(VstParameterProperties& p) {
    if (!(p.flags & kVstParameterUsesIntegerMinMax)) return true;
    const bool unitRange = p.minInteger == 0 && p.maxInteger == 1;
    p.flags &= ~kVstParameterUsesIntegerMinMax;
    if (!unitRange) p.flags &= ~(kVstParameterIsSwitch | kVstParameterUsesIntStep);
    return p.flags != 0;
}

}  // namespace vst2
