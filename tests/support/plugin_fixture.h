// Helpers for tests that drive a built plug-in through its dispatcher, as a
// host does.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "vsthost.h"

namespace testing_support {

inline std::string pluginPath(const std::string& fileName) {
    return std::string(SUITE_VST_DIR) + "/" + fileName + ".so";
}

// Loads build/vst/<fileName>.so, opens it and starts it at `rate`.
inline std::unique_ptr<host::Plugin> loadPlugin(const std::string& fileName, float rate = 44100.0f,
                                                int32_t block = 512) {
    std::string error;
    auto p = host::Plugin::load(pluginPath(fileName), error);
    EXPECT_TRUE(p) << error;
    if (p) {
        p->open();
        p->start(rate, block);
    }
    return p;
}

// A stereo pair of buffers with the pointer arrays a host passes.
struct StereoBuffer {
    explicit StereoBuffer(size_t frames, float fill = 0.0f)
        : left(frames, fill), right(frames, fill) {
        ptrs[0] = left.data();
        ptrs[1] = right.data();
    }
    float** data() { return ptrs; }
    std::vector<float> left, right;
    float* ptrs[2];
};

// Runs one block of replacing processing on a copy of the inputs.
inline StereoBuffer processBlock(const host::Plugin& p, const std::vector<float>& inL,
                                 const std::vector<float>& inR) {
    StereoBuffer in(inL.size()), out(inL.size(), 12345.0f);
    in.left = inL;
    in.right = inR;
    in.ptrs[0] = in.left.data();
    in.ptrs[1] = in.right.data();
    p.processReplacing(in.data(), out.data(), static_cast<int32_t>(inL.size()));
    return out;
}

// The one value every sample of both channels holds, or NaN when they differ.
inline float constantValue(const StereoBuffer& out) {
    const float v = out.left.empty() ? 0.0f : out.left[0];
    for (size_t i = 0; i < out.left.size(); ++i)
        if (out.left[i] != v || out.right[i] != v) return std::nanf("");
    return v;
}

}  // namespace testing_support
