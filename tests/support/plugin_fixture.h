// Helpers for tests that drive a built plug-in through its dispatcher, as a
// host does.
#pragma once

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "vsthost.h"

namespace testing_support {

inline std::string pluginPath(const std::string& fileName) {
    return std::string(SUITE_VST_DIR) + "/" + fileName + ".so";
}

// Every `*.so` in a plug-in folder (by default the build's), as full paths
// sorted by file name. The folder is listed when the test runs, so a library
// that lands later is covered without touching the tests.
inline std::vector<std::string> builtPlugins(const std::string& dir = SUITE_VST_DIR) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d)) {
            const std::string n = e->d_name;
            if (n.size() > 3 && n.compare(n.size() - 3, 3, ".so") == 0) out.push_back(dir + "/" + n);
        }
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// Loads the plug-in library at `path`, opens it and starts it at `rate`.
inline std::unique_ptr<host::Plugin> loadPluginFile(const std::string& path, float rate = 44100.0f,
                                                    int32_t block = 512) {
    std::string error;
    auto p = host::Plugin::load(path, error);
    EXPECT_TRUE(p) << error;
    if (p) {
        p->open();
        p->start(rate, block);
    }
    return p;
}

// Loads build/vst/<fileName>.so, opens it and starts it at `rate`.
inline std::unique_ptr<host::Plugin> loadPlugin(const std::string& fileName, float rate = 44100.0f,
                                                int32_t block = 512) {
    return loadPluginFile(pluginPath(fileName), rate, block);
}

// A stereo pair of buffers with the pointer arrays a host passes.
struct StereoBuffer {
    explicit StereoBuffer(size_t frames, float fill = 0.0f)
        : left(frames, fill), right(frames, fill) {
        ptrs[0] = left.data();
        ptrs[1] = right.data();
    }
    // A copy of two channels of the same length.
    StereoBuffer(const std::vector<float>& l, const std::vector<float>& r) : left(l), right(r) {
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
    StereoBuffer in(inL, inR), out(inL.size(), 12345.0f);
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
