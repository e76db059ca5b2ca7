// Shared helpers of the reliability tests: the plug-in libraries the build
// produced (found by listing the plug-in folder when the test runs, so a
// library that lands later is covered without touching the tests), a
// deterministic test signal, exact-size audio buffers and state snapshots
// taken through the dispatcher only.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "plugin_fixture.h"
#include "vst2abi.h"
#include "vsthost.h"

namespace rel {

// Every `*.so` in the build's plug-in folder, sorted by file name.
using testing_support::builtPlugins;

inline std::string fileName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The phaser's noise table is filled from the C library's shared generator
// when an instance is built and when its block size is set. Seeding it
// before both makes two instances built the same way identical.
constexpr unsigned kNoiseSeed = 12345;

// Loads one instance; the library stays loaded while the instance lives.
inline std::unique_ptr<host::Plugin> load(const std::string& path) {
    std::string error;
    std::srand(kNoiseSeed);
    auto p = host::Plugin::load(path, error);
    EXPECT_TRUE(p) << error;
    return p;
}

// effOpen, sample rate, block size, resume: what a host does before audio.
inline void start(host::Plugin& p, float rate = 44100.0f, int32_t block = 512) {
    p.open();
    p.sampleRate = rate;
    p.blockSize = block;
    p.dispatch(vst2::effSetSampleRate, 0, 0, nullptr, rate);
    std::srand(kNoiseSeed);
    p.dispatch(vst2::effSetBlockSize, 0, block);
    p.resume();
}

inline std::unique_ptr<host::Plugin> loadStarted(const std::string& path, float rate = 44100.0f,
                                                 int32_t block = 512) {
    auto p = load(path);
    if (p) start(*p, rate, block);
    return p;
}

// Noise at about -10 dBFS with a full-scale click every 2000 frames (so that
// transient-triggered effects start), the same for the same seed.
class Signal {
public:
    explicit Signal(uint32_t seed) : state_(seed * 2654435761u + 1u) {}
    void fill(float* left, float* right, int32_t frames) {
        for (int32_t i = 0; i < frames; ++i, ++frame_) {
            const bool click = frame_ % 2000 == 10;
            left[i] = click ? 0.95f : 0.3f * next();
            right[i] = click ? 0.9f : 0.3f * next();
        }
    }

private:
    float next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<float>(state_) / 2147483648.0f - 1.0f;
    }
    uint32_t state_;
    int64_t frame_ = 0;
};

// Two channels of exactly `frames` samples each, allocated to size so that
// an address sanitizer sees every access past the end (a zero-frame block
// still gets a valid, empty allocation).
struct Block {
    explicit Block(int32_t frames, float fill = 0.0f) : frames(frames) {
        for (int c = 0; c < 2; ++c) {
            data[c].reset(new float[static_cast<size_t>(frames)]);
            std::fill(data[c].get(), data[c].get() + frames, fill);
            ptrs[c] = data[c].get();
        }
    }
    float** p() { return ptrs; }
    float* ch(int c) { return data[c].get(); }
    int32_t frames;
    std::unique_ptr<float[]> data[2];
    float* ptrs[2];
};

// Index of the first non-finite sample (channel * frames + frame), or -1.
inline long firstNonFinite(Block& b) {
    for (int c = 0; c < 2; ++c)
        for (int32_t i = 0; i < b.frames; ++i)
            if (!std::isfinite(b.ch(c)[i])) return static_cast<long>(c) * b.frames + i;
    return -1;
}

// One block of `frames` through processReplacing (or process, adding to a
// cleared output). Returns the output.
inline Block run(host::Plugin& p, Signal& sig, int32_t frames, bool replacing = true) {
    Block in(frames), out(frames, replacing ? 777.0f : 0.0f);
    sig.fill(in.ch(0), in.ch(1), frames);
    vst2::AEffect* e = p.effect();
    if (replacing)
        e->processReplacing(e, in.p(), out.p(), frames);
    else
        e->process(e, in.p(), out.p(), frames);
    return out;
}

// Runs `frames` in blocks of `block` and reports the first non-finite output.
inline ::testing::AssertionResult runsFinite(host::Plugin& p, Signal& sig, int32_t frames,
                                             int32_t block, bool replacing = true) {
    for (int32_t done = 0; done < frames; done += block) {
        const int32_t n = std::min(block, frames - done);
        Block out = run(p, sig, n, replacing);
        const long bad = firstNonFinite(out);
        if (bad >= 0)
            return ::testing::AssertionFailure()
                   << "non-finite output at frame " << done + bad % std::max(n, 1) << " of channel "
                   << bad / std::max(n, 1) << " (block of " << n
                   << (replacing ? ", processReplacing)" : ", process)");
    }
    return ::testing::AssertionSuccess();
}

// What a host can read back without processing: program, parameter values
// (bit patterns), their texts, the program name.
struct Snapshot {
    int32_t program = 0;
    std::vector<float> values;
    std::vector<std::string> displays;
    std::string programName;
    // Values compare as numbers (-0 equals 0: both are the bottom of the range).
    bool operator==(const Snapshot& o) const {
        return program == o.program && sameValues(values, o.values) && displays == o.displays &&
               programName == o.programName;
    }
    static bool sameValues(const std::vector<float>& a, const std::vector<float>& b) {
        if (a.size() != b.size()) return false;
        for (size_t i = 0; i < a.size(); ++i)
            if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
        return true;
    }
};

inline uint32_t bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return u;
}

inline Snapshot snapshot(const host::Plugin& p) {
    Snapshot s;
    s.program = p.program();
    for (int32_t i = 0; i < p.numParams(); ++i) {
        s.values.push_back(p.getParameter(i));
        s.displays.push_back(p.paramDisplay(i));
    }
    s.programName = p.programName();
    return s;
}

inline std::string describe(const Snapshot& s) {
    std::ostringstream o;
    o << "program " << s.program << " \"" << s.programName << "\";";
    for (size_t i = 0; i < s.values.size(); ++i) {
        o << " [" << i << "]=" << s.values[i] << " \"" << s.displays[i] << "\"";
    }
    return o.str();
}

// Every parameter reads back finite and within 0..1.
inline ::testing::AssertionResult valuesInRange(const host::Plugin& p) {
    for (int32_t i = 0; i < p.numParams(); ++i) {
        const float v = p.getParameter(i);
        if (!std::isfinite(v) || v < 0.0f || v > 1.0f)
            return ::testing::AssertionFailure() << "parameter " << i << " reads " << v;
    }
    return ::testing::AssertionSuccess();
}

// Processes the same signal through both instances, block by block, and
// compares the outputs sample for sample (as numbers: -0 equals 0).
inline ::testing::AssertionResult sameOutput(host::Plugin& a, host::Plugin& b, int32_t frames = 4096,
                                             int32_t block = 256) {
    Signal sa(7), sb(7);
    for (int32_t done = 0; done < frames; done += block) {
        Block oa = run(a, sa, block), ob = run(b, sb, block);
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < block; ++i)
                if (!(oa.ch(c)[i] == ob.ch(c)[i]) &&
                    !(std::isnan(oa.ch(c)[i]) && std::isnan(ob.ch(c)[i])))
                    return ::testing::AssertionFailure()
                           << "outputs differ at frame " << done + i << " of channel " << c << ": "
                           << oa.ch(c)[i] << " vs " << ob.ch(c)[i];
    }
    return ::testing::AssertionSuccess();
}

// A host text buffer of exactly `capacity` bytes followed by a guard zone,
// all filled with one byte, so that a write past the capacity, a missing
// terminator or a write where none was due shows.
struct GuardedText {
    static constexpr unsigned char kFill = 0x5A;
    static constexpr size_t kGuard = 64;
    explicit GuardedText(size_t capacity) : capacity(capacity), bytes(capacity + kGuard, kFill) {}
    char* p() { return reinterpret_cast<char*>(bytes.data()); }
    bool untouched() const {
        return std::all_of(bytes.begin(), bytes.end(), [](unsigned char c) { return c == kFill; });
    }
    bool guardIntact() const {
        return std::all_of(bytes.begin() + static_cast<long>(capacity), bytes.end(),
                           [](unsigned char c) { return c == kFill; });
    }
    bool terminated() const {
        return std::find(bytes.begin(), bytes.begin() + static_cast<long>(capacity), 0) !=
               bytes.begin() + static_cast<long>(capacity);
    }
    std::string text() const { return std::string(reinterpret_cast<const char*>(bytes.data())); }
    size_t capacity;
    std::vector<unsigned char> bytes;
};

// The plug-ins to run a case over, with a failure when there are none.
inline std::vector<std::string> pluginsOrFail() {
    auto list = builtPlugins();
    EXPECT_FALSE(list.empty()) << "no plug-in libraries in " << SUITE_VST_DIR;
    return list;
}

}  // namespace rel
