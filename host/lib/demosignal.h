// The built-in demo material: drum-like transients, a sustained chord,
// silence, and a full-scale burst, generated in code so that every machine
// renders the same samples.
#pragma once

#include <vector>

namespace host {

struct StereoSignal {
    float sampleRate = 44100.0f;
    std::vector<float> left, right;
};

// About nine seconds at `sampleRate`, deterministic.
StereoSignal makeDemoSignal(float sampleRate = 44100.0f);

}  // namespace host
