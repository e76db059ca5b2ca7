// What the VST 3 comparison tests share: the nine bundles beside their
// VST 2 twins, test sound, and rendering one sound with the same parameter
// changes through the VST 3 build (the suite's VST 3 host, changes as
// points at sample offsets) and through the VST 2 build (host::Plugin,
// setParameter between sub-blocks split at the same offsets).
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

#include "vst2abi.h"
#include "vst3host.h"
#include "vsthost.h"

namespace vst3test {

// The nine bundle names, as the build lists them.
inline std::vector<std::string> names() {
    std::vector<std::string> out;
    std::stringstream list(SUITE_VST3_BUNDLES);
    for (std::string n; std::getline(list, n, ',');)
        if (!n.empty()) out.push_back(n);
    return out;
}
inline std::string bundleOf(const std::string& name) { return std::string(SUITE_VST3_DIR) + "/" + name + ".vst3"; }
inline std::string vst2Of(const std::string& name) { return std::string(SUITE_VST_DIR) + "/" + name + ".so"; }

constexpr vst3::ParamID kProgramParam = 0x50726F67;  // 'Prog'

// The phaser fills its dither table from the C library's rand() when its
// block size is set; both builds are started from the same seed.
constexpr unsigned kSeed = 12345;

inline std::unique_ptr<vst3host::Plugin> vst3(const std::string& name, double rate = 44100.0, int32_t block = 512,
                                              bool start = true) {
    std::string error;
    auto p = vst3host::Plugin::load(bundleOf(name), error);
    EXPECT_TRUE(p) << error;
    if (p && start) {
        std::srand(kSeed);
        EXPECT_TRUE(p->start(rate, block)) << p->lastError();
    }
    return p;
}

inline std::unique_ptr<host::Plugin> vst2(const std::string& name, float rate = 44100.0f, int32_t block = 512) {
    std::string error;
    auto p = host::Plugin::load(vst2Of(name), error);
    EXPECT_TRUE(p) << error;
    if (p) {
        p->open();
        std::srand(kSeed);
        p->start(rate, block);
    }
    return p;
}

// Stereo sound, planar.
struct Stereo {
    std::vector<float> l, r;
    size_t frames() const { return l.size(); }
};

// `seconds` of test material at `rate`: noise, silence, two sines, single
// impulses (which start the loop pitch changer) and a loud burst, different
// on the two sides. Deterministic.
inline Stereo material(int rate, double seconds = 1.0) {
    Stereo s;
    const size_t n = static_cast<size_t>(rate * seconds);
    s.l.resize(n);
    s.r.resize(n);
    uint32_t seed = 12345;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
    };
    for (size_t i = 0; i < n; ++i) {
        const double t = std::fmod(static_cast<double>(i) / rate, 1.0);
        float l = 0, r = 0;
        if (t < 0.25) {
            l = 0.25f * noise();
            r = 0.2f * noise();
        } else if (t < 0.35) {
        } else if (t < 0.65) {
            l = static_cast<float>(0.5 * std::sin(2 * M_PI * 440 * t));
            r = static_cast<float>(0.4 * std::sin(2 * M_PI * 660 * t + 1));
        } else if (t < 0.8) {
            if (i % static_cast<size_t>(rate / 20) == 0) l = r = 0.9f;
        } else if (t < 0.85) {
            l = 0.95f * noise();
            r = -0.95f * noise();
        }
        s.l[i] = l;
        s.r[i] = r;
    }
    return s;
}

// The first frame where two sounds differ in their bits, or -1.
inline long firstDifference(const Stereo& a, const Stereo& b) {
    if (a.frames() != b.frames()) return 0;
    for (size_t i = 0; i < a.frames(); ++i)
        if (std::memcmp(&a.l[i], &b.l[i], sizeof(float)) != 0 || std::memcmp(&a.r[i], &b.r[i], sizeof(float)) != 0)
            return static_cast<long>(i);
    return -1;
}

inline ::testing::AssertionResult sameSound(const Stereo& a, const Stereo& b) {
    if (a.frames() != b.frames())
        return ::testing::AssertionFailure() << "lengths differ: " << a.frames() << " and " << b.frames();
    const long at = firstDifference(a, b);
    if (at < 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "first difference at frame " << at << ": " << a.l[at] << " " << a.r[at]
                                         << " against " << b.l[at] << " " << b.r[at];
}

// A change at an absolute frame of the render.
struct TimedChange {
    long frame;
    vst3::ParamID id;
    double value;
};

// Renders `in` through a started VST 3 instance in blocks of `block`
// frames, each change a point at its offset in its block (given in order).
inline Stereo renderVst3(vst3host::Plugin& p, const Stereo& in, int32_t block,
                         const std::vector<TimedChange>& changes = {}) {
    Stereo out;
    out.l.resize(in.frames());
    out.r.resize(in.frames());
    std::vector<float> il(static_cast<size_t>(block)), ir(il.size()), ol(il.size()), orr(il.size());
    std::vector<vst3host::Change> points;
    size_t next = 0;
    for (size_t at = 0; at < in.frames(); at += static_cast<size_t>(block)) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(block), in.frames() - at));
        std::copy_n(in.l.begin() + static_cast<long>(at), n, il.begin());
        std::copy_n(in.r.begin() + static_cast<long>(at), n, ir.begin());
        points.clear();
        while (next < changes.size() && changes[next].frame < static_cast<long>(at) + n) {
            points.push_back({changes[next].id, static_cast<int32_t>(changes[next].frame - static_cast<long>(at)),
                              changes[next].value});
            ++next;
        }
        float* ins[2] = {il.data(), ir.data()};
        float* outs[2] = {ol.data(), orr.data()};
        EXPECT_TRUE(p.process(ins, outs, n, points.data(), points.size()));
        std::copy_n(ol.begin(), n, out.l.begin() + static_cast<long>(at));
        std::copy_n(orr.begin(), n, out.r.begin() + static_cast<long>(at));
    }
    return out;
}

// The same through a started VST 2 instance: each block split at its
// changes' offsets, the changes at one offset applied in the order a VST 3
// processor takes them (by queue, a queue being a parameter in the order it
// first appears in the block, then by point), the program parameter as
// effSetProgram of round(value * (programs - 1)).
inline Stereo renderVst2(host::Plugin& p, const Stereo& in, int32_t block,
                         const std::vector<TimedChange>& changes = {}) {
    Stereo out;
    out.l.resize(in.frames());
    out.r.resize(in.frames());
    std::vector<float> il(static_cast<size_t>(block)), ir(il.size()), ol(il.size()), orr(il.size());
    size_t next = 0;
    for (size_t at = 0; at < in.frames(); at += static_cast<size_t>(block)) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(block), in.frames() - at));
        std::copy_n(in.l.begin() + static_cast<long>(at), n, il.begin());
        std::copy_n(in.r.begin() + static_cast<long>(at), n, ir.begin());
        struct Point {
            int32_t offset;
            size_t queue, order;
            vst3::ParamID id;
            double value;
        };
        std::vector<Point> block_;
        std::vector<vst3::ParamID> queues;
        while (next < changes.size() && changes[next].frame < static_cast<long>(at) + n) {
            const TimedChange& c = changes[next];
            auto q = std::find(queues.begin(), queues.end(), c.id);
            if (q == queues.end()) q = queues.insert(queues.end(), c.id);
            block_.push_back({static_cast<int32_t>(c.frame - static_cast<long>(at)),
                              static_cast<size_t>(q - queues.begin()), block_.size(), c.id, c.value});
            ++next;
        }
        std::sort(block_.begin(), block_.end(), [](const Point& a, const Point& b) {
            if (a.offset != b.offset) return a.offset < b.offset;
            if (a.queue != b.queue) return a.queue < b.queue;
            return a.order < b.order;
        });
        int32_t done = 0;
        size_t k = 0;
        while (done < n) {
            while (k < block_.size() && block_[k].offset <= done) {
                if (block_[k].id == kProgramParam) {
                    const int32_t programs = p.numPrograms();
                    p.setProgram(static_cast<int32_t>(std::lround(block_[k].value * (programs - 1))));
                } else {
                    p.setParameter(static_cast<int32_t>(block_[k].id), static_cast<float>(block_[k].value));
                }
                ++k;
            }
            const int32_t until = k < block_.size() ? std::min(block_[k].offset, n) : n;
            float* ins[2] = {il.data() + done, ir.data() + done};
            float* outs[2] = {ol.data() + done, orr.data() + done};
            p.processReplacing(ins, outs, until - done);
            done = until;
        }
        std::copy_n(ol.begin(), n, out.l.begin() + static_cast<long>(at));
        std::copy_n(orr.begin(), n, out.r.begin() + static_cast<long>(at));
    }
    return out;
}

// The VST 2 parameters a VST 3 controller shows: all but the triggers
// (Vitrane's "Shaper", index 0, whose display is no value).
inline std::vector<int32_t> visibleParameters(const std::string& name, const host::Plugin& p) {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < p.numParams(); ++i)
        if (!(name == "Vitrane" && i == 0)) out.push_back(i);
    return out;
}

// Every program's name as the VST 2 build shows it: effGetProgramNameIndexed
// where it answers, else the name of the program chosen (and the current
// program chosen again afterwards).
inline std::vector<std::string> vst2ProgramNames(host::Plugin& p) {
    std::vector<std::string> out;
    const int32_t current = p.program();
    bool switched = false;
    for (int32_t k = 0; k < p.numPrograms(); ++k) {
        bool ok = false;
        std::string n = p.programNameIndexed(k, &ok);
        if (!ok) {
            p.setProgram(k);
            switched = true;
            n = p.programName();
        }
        out.push_back(n);
    }
    if (switched) p.setProgram(current);
    return out;
}

// VST 2 texts are bytes, read as Latin-1 (as the VST 3 build hands them on
// in UTF-16) but for the signs of a plug-in's own font (Qel's byte 0xFA is
// its infinity sign, "-oo" dB); here in UTF-8, as the suite's VST 3 host
// gives texts. `uniqueId` is the VST 2 build's.
inline std::string hostText(const std::string& s, int32_t uniqueId) {
    std::string out;
    for (char ch : s) {
        const auto c = static_cast<unsigned char>(ch);
        if (c == 0xFA && uniqueId == vst2::fourCC("QelE")) {
            out += "\u221E";
        } else if (c < 0x80) {
            out += ch;
        } else {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The display rule every format shares: the trimmed display, then one
// space and the trimmed label when there is one.
inline std::string displayText(const host::Plugin& p, int32_t index) {
    const std::string d = host::trim(p.paramDisplay(index));
    const std::string l = host::trim(p.paramLabel(index));
    return hostText(l.empty() ? d : d + " " + l, p.effect()->uniqueID);
}

// Every visible parameter away from its default: stepped ones at another
// step, the rest moved by about a third of the range to a value with few
// binary digits.
inline std::vector<vst3host::Change> movedSetting(const vst3host::Plugin& p) {
    std::vector<vst3host::Change> out;
    int k = 0;
    for (const vst3host::Parameter& info : p.parameters()) {
        if (info.flags & vst3::kIsProgramChange) continue;
        double v;
        if (info.stepCount > 0) {
            const int steps = info.stepCount;
            const int at = static_cast<int>(std::lround(info.defaultValue * steps));
            v = static_cast<double>((at + 1) % (steps + 1)) / steps;
        } else {
            v = std::fmod(std::round((info.defaultValue + 0.31 + 0.05 * k) * 64.0) / 64.0, 1.0);
        }
        out.push_back({info.id, 0, v});
        ++k;
    }
    return out;
}

}  // namespace vst3test
