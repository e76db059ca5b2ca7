// The scale a host gives an editor (LV2's ui:scaleFactor, VST 3's
// setContentScaleFactor, CLAP's gui.set_scale, plughost's --scale), as the
// formats' adapters pass it on to the editor kit:
//
//   dispatcher(effVendorSpecific, kKitHeadlessCode, kKitSetScale, nullptr, opt = scale)
//
// The kit clamps a scale it takes to [1, 4]; an adapter passes on only a
// scale that is finite and above 0 (0 and below would clear the host's
// scale in the kit instead), and refuses NaN, the infinities and the rest
// without changing anything. Plain C++, no kit types: the adapters that
// know no kit (the CLAP instance) include it too.
#pragma once

#include <cmath>

#include "kit/headless.h"

namespace hostscale {

inline bool acceptable(double scale) { return std::isfinite(scale) && scale > 0.0; }

}  // namespace hostscale
