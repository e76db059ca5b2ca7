// What the CLAP comparison tests share: the nine plug-ins beside their VST 2
// twins (and VST 3 bundles), the parameters' plain ranges, and rendering one
// sound with the same parameter changes through the CLAP build (the suite's
// CLAP host, changes as param-value events at sample offsets) and through
// the VST 2 build (setParameter between sub-blocks split at the same
// offsets). Test sound, sound comparison and the display rule are the
// VST 3 tests' (vst3_support.h).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../vst3/vst3_support.h"
#include "claphost.h"
#include "vsthost.h"

namespace claptest {

using vst3test::Stereo;

// The nine plug-in names, as the build lists them.
inline std::vector<std::string> names() {
    std::vector<std::string> out;
    std::stringstream list(SUITE_CLAP_BUNDLES);
    for (std::string n; std::getline(list, n, ',');)
        if (!n.empty()) out.push_back(n);
    return out;
}
inline std::string clapOf(const std::string& name) { return std::string(SUITE_CLAP_DIR) + "/" + name + ".clap"; }

inline std::string nameOf(const ::testing::TestParamInfo<std::string>& info) {
    std::string n = info.param;
    std::replace(n.begin(), n.end(), '-', '_');
    return n;
}

// Loads one instance and, with `start`, activates it at `rate` for blocks
// of up to `block` frames and starts processing, the C library's generator
// seeded first as for the VST 2 twin (the phaser fills its dither table
// from it when its block size is set).
inline std::unique_ptr<claphost::Plugin> clap(const std::string& name, double rate = 44100.0, uint32_t block = 512,
                                              bool start = true,
                                              const claphost::Plugin::Options& options = claphost::Plugin::Options()) {
    std::string error;
    auto p = claphost::Plugin::load(clapOf(name), error, options);
    EXPECT_TRUE(p) << error;
    if (p && start) {
        std::srand(vst3test::kSeed);
        EXPECT_TRUE(p->start(rate, block)) << p->lastError();
    }
    return p;
}

using vst3test::vst2;

// A parameter's plain value as the VST 2 value it stands for: a stepped
// parameter's step k of 0..n-1 is k/(n-1), a continuous one's 0..1 itself.
inline double normalised(const claphost::Parameter& info, double plain) {
    if (info.max <= info.min) return 0.0;
    return (plain - info.min) / (info.max - info.min);
}
inline double plainOf(const claphost::Parameter& info, double normalisedValue) {
    return info.min + normalisedValue * (info.max - info.min);
}
inline const claphost::Parameter* find(const claphost::Plugin& p, uint32_t id) {
    const int32_t i = p.indexOf(id);
    return i >= 0 ? &p.parameters()[static_cast<size_t>(i)] : nullptr;
}
inline bool stepped(const claphost::Parameter& info) { return (info.flags & clap::CLAP_PARAM_IS_STEPPED) != 0; }

// A change at an absolute frame of the render, in the parameter's plain range.
struct TimedChange {
    long frame;
    uint32_t id;
    double value;
};

// Renders `in` through a processing CLAP instance in blocks of `block`
// frames, each change an event at its offset in its block (given in order).
inline Stereo renderClap(claphost::Plugin& p, const Stereo& in, uint32_t block,
                         const std::vector<TimedChange>& changes = {}) {
    Stereo out;
    out.l.resize(in.frames());
    out.r.resize(in.frames());
    std::vector<float> il(block), ir(block), ol(block), orr(block);
    std::vector<claphost::Change> events;
    size_t next = 0;
    for (size_t at = 0; at < in.frames(); at += block) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(block, in.frames() - at));
        std::copy_n(in.l.begin() + static_cast<long>(at), n, il.begin());
        std::copy_n(in.r.begin() + static_cast<long>(at), n, ir.begin());
        events.clear();
        while (next < changes.size() && changes[next].frame < static_cast<long>(at + n)) {
            events.push_back({changes[next].id, static_cast<uint32_t>(changes[next].frame - static_cast<long>(at)),
                              changes[next].value});
            ++next;
        }
        float* ins[2] = {il.data(), ir.data()};
        float* outs[2] = {ol.data(), orr.data()};
        EXPECT_TRUE(p.process(ins, outs, n, events.data(), events.size()));
        std::copy_n(ol.begin(), n, out.l.begin() + static_cast<long>(at));
        std::copy_n(orr.begin(), n, out.r.begin() + static_cast<long>(at));
    }
    return out;
}

// The same through a started VST 2 instance: each block split at its
// changes' offsets, the changes applied in the order given, each as
// setParameter of the VST 2 value its plain value stands for (`infos`
// gives the ranges: the CLAP instance's parameters).
inline Stereo renderVst2(host::Plugin& p, const Stereo& in, int32_t block, const std::vector<TimedChange>& changes,
                         const std::vector<claphost::Parameter>& infos) {
    Stereo out;
    out.l.resize(in.frames());
    out.r.resize(in.frames());
    std::vector<float> il(static_cast<size_t>(block)), ir(il.size()), ol(il.size()), orr(il.size());
    auto apply = [&](const TimedChange& c) {
        double v = c.value;
        for (const auto& info : infos)
            if (info.id == c.id) v = normalised(info, c.value);
        p.setParameter(static_cast<int32_t>(c.id), static_cast<float>(v));
    };
    size_t next = 0;
    for (size_t at = 0; at < in.frames(); at += static_cast<size_t>(block)) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(static_cast<size_t>(block), in.frames() - at));
        std::copy_n(in.l.begin() + static_cast<long>(at), n, il.begin());
        std::copy_n(in.r.begin() + static_cast<long>(at), n, ir.begin());
        int32_t done = 0;
        while (done < n) {
            while (next < changes.size() && changes[next].frame <= static_cast<long>(at) + done) apply(changes[next++]);
            int32_t until = n;
            if (next < changes.size() && changes[next].frame < static_cast<long>(at) + n)
                until = static_cast<int32_t>(changes[next].frame - static_cast<long>(at));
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

// Every parameter away from its default, in plain values: a stepped one at
// the next step, the rest moved by about a third of the range to a value
// with few binary digits (the VST 3 tests' setting).
inline std::vector<claphost::Change> movedSetting(const claphost::Plugin& p) {
    std::vector<claphost::Change> out;
    int k = 0;
    for (const claphost::Parameter& info : p.parameters()) {
        double v;
        if (stepped(info)) {
            const long steps = std::lround(info.max - info.min);
            const long at = std::lround(info.defaultValue - info.min);
            v = info.min + static_cast<double>((at + 1) % (steps + 1));
        } else {
            const double d = normalised(info, info.defaultValue);
            v = plainOf(info, std::fmod(std::round((d + 0.31 + 0.05 * k) * 64.0) / 64.0, 1.0));
        }
        out.push_back({info.id, 0, v});
        ++k;
    }
    return out;
}

// What a VST 2 instance holds for a parameter, as the CLAP build's
// get_value gives it: the value itself for a continuous parameter, the step
// it stands for (k of k/(n-1)) for a stepped one.
inline double plainStep(const claphost::Parameter& info, double normalisedValue) {
    const double plain = plainOf(info, normalisedValue);
    return stepped(info) ? std::floor(plain + 0.5) : plain;
}
inline double vst2Plain(const host::Plugin& v2, const claphost::Parameter& info) {
    return plainStep(info, static_cast<double>(v2.getParameter(static_cast<int32_t>(info.id))));
}

// The same setting on a VST 2 instance.
inline void setVst2(host::Plugin& v2, const std::vector<claphost::Change>& changes,
                    const std::vector<claphost::Parameter>& infos) {
    for (const auto& c : changes) {
        double v = c.value;
        for (const auto& info : infos)
            if (info.id == c.id) v = normalised(info, c.value);
        v2.setParameter(static_cast<int32_t>(c.id), static_cast<float>(v));
    }
}

}  // namespace claptest
