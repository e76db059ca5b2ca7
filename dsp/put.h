// How a kernel shared by process and processReplacing stores a sample:
// process adds to what the host's buffer holds, processReplacing overwrites
// it. The choice is made at compile time, so each entry point gets its own
// loop without a branch inside it.
//
// The value is a float: a result worked out in double is narrowed once, as
// it is passed, so process adds exactly the sample processReplacing writes.
#pragma once

#include <cstdint>

#include "dsp/vec4.h"

namespace dsp {

template <bool Accumulate>
inline void put(float* out, int32_t i, float value) {
    if (Accumulate)
        out[i] += value;
    else
        out[i] = value;
}

// Four samples out[i .. i + 3], lane k to out[i + k]. Where a sample and
// the buffer both hold a NaN, the sample's NaN is the one that stays (as the
// scalar store compiles: the sample is the first operand of its sum).
template <bool Accumulate>
inline void put(float* out, int32_t i, Vec4 value) {
    if (Accumulate) value = addFirst(value, load(out + i));
    store(out + i, value);
}

// Lanes 0 .. n - 1 only (n at most 4), for the last samples of a block.
template <bool Accumulate>
inline void put(float* out, int32_t i, Vec4 value, int n) {
    if (Accumulate) value = addFirst(value, loadFirst(out + i, n));
    storeFirst(out + i, value, n);
}

}  // namespace dsp
