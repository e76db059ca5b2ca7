// How a kernel shared by process and processReplacing stores a sample:
// process adds to what the host's buffer holds, processReplacing overwrites
// it. The choice is made at compile time, so each entry point gets its own
// loop without a branch inside it.
#pragma once

#include <cstdint>

namespace vst2 {

template <bool Accumulate>
inline void put(float* out, int32_t i, float value) {
    if (Accumulate)
        out[i] += value;
    else
        out[i] = value;
}

}  // namespace vst2
