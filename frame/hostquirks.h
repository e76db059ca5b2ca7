// What some hosts make of the answers a plug-in gives, where it differs from
// what the VST 2 interface means. A host is recognised by its product string
// (the host's answer to audioMasterGetProductString).
#pragma once

#include "vst2abi.h"

namespace vst2 {

// Hosts that read a parameter's integer bounds as the parameter's own units:
// they run their generic control from the lower to the upper bound and send
// that raw number to setParameter, where the interface means the bounds to
// describe how the 0..1 value is stepped and shown. Such hosts also turn
// any parameter flagged as a switch into a two-state toggle.
bool readsIntegerBoundsAsUnits(const char* hostProduct);

// The parameter properties such a host may be given: only what describes the
// 0..1 value itself. Bounds other than 0..1 are dropped with the switch and
// step flags that go with them; a 0..1 switch stays a switch. Returns false
// when nothing is left to say.
bool reduceToUnitRange(VstParameterProperties& p);

}  // namespace vst2
