// What the LV2 tests share: the bundles the build made, test sounds, and
// rendering one sound through the LV2 build (lilv) and through the VST 2
// build (plughost).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cli_support.h"
#include "layout.h"
#include "lv2host.h"

namespace lv2test {

inline std::vector<std::string> bundles() {
    std::vector<std::string> names;
    std::stringstream list(SUITE_LV2_BUNDLES);
    for (std::string n; std::getline(list, n, ',');)
        if (!n.empty()) names.push_back(n);
    return names;
}
inline std::string lv2Dir() { return SUITE_LV2_DIR; }
inline std::string uriOf(const std::string& bundle) { return std::string(lv2::kUriBase) + "/" + bundle; }
inline std::string vstOf(const std::string& bundle) { return std::string(SUITE_VST_DIR) + "/" + bundle + ".so"; }

// One world for the whole test program: lilv's worlds are costly to load.
inline lv2host::World& world() {
    static lv2host::World w(lv2Dir());
    return w;
}

// Stereo sound, planar.
struct Stereo {
    std::vector<float> l, r;
    size_t frames() const { return l.size(); }
};

// About a second of test material at `rate`: noise, silence, a sine, single
// impulses and a loud burst, different on the two sides.
inline Stereo material(int rate) {
    Stereo s;
    const size_t n = static_cast<size_t>(rate);
    s.l.resize(n);
    s.r.resize(n);
    uint32_t seed = 12345;
    auto noise = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(seed)) / 2147483648.0f;
    };
    for (size_t i = 0; i < n; ++i) {
        const double t = static_cast<double>(i) / rate;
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

// One setting of a control port, by its symbol, its name and its value.
struct Setting {
    std::string symbol, name;
    float value;
};

// Runs `in` through an instance in blocks of `block` frames; in place when
// asked (the outputs are then the input buffers). Settings apply before the
// first block.
inline Stereo renderLv2(lv2host::Instance& inst, const Stereo& in, uint32_t block, bool inPlace = false) {
    Stereo out;
    out.l.resize(in.frames());
    out.r.resize(in.frames());
    std::vector<float> bl(block), br(block), ol(block), orr(block);
    inst.activate();
    for (size_t at = 0; at < in.frames(); at += block) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(block, in.frames() - at));
        std::copy(in.l.begin() + static_cast<long>(at), in.l.begin() + static_cast<long>(at + n), bl.begin());
        std::copy(in.r.begin() + static_cast<long>(at), in.r.begin() + static_cast<long>(at + n), br.begin());
        float* ins[2] = {bl.data(), br.data()};
        float* outs[2] = {ol.data(), orr.data()};
        inst.run(ins, inPlace ? ins : outs, n);
        const float* resL = inPlace ? bl.data() : ol.data();
        const float* resR = inPlace ? br.data() : orr.data();
        std::copy(resL, resL + n, out.l.begin() + static_cast<long>(at));
        std::copy(resR, resR + n, out.r.begin() + static_cast<long>(at));
    }
    inst.deactivate();
    return out;
}

// A fresh instance at `rate`, told blocks of at most `block` frames. The
// phaser draws its dither table from the C library's rand() when it is made
// and when its block size is set, so every instance starts from rand()'s
// initial state, as one in a freshly started plughost does.
inline std::unique_ptr<lv2host::Instance> instance(const std::string& bundle, int rate, int32_t block) {
    std::srand(1);
    lv2host::Instance::Options o;
    o.rate = rate;
    o.maxBlock = block;
    std::string error;
    auto inst = lv2host::Instance::make(world(), uriOf(bundle), o, error);
    EXPECT_TRUE(inst) << error;
    return inst;
}

// The LV2 build: a fresh instance, the settings, `in` in blocks of `block`.
inline Stereo viaLv2(const std::string& bundle, const Stereo& in, int rate, uint32_t block,
                     const std::vector<Setting>& settings) {
    auto inst = instance(bundle, rate, static_cast<int32_t>(block));
    if (!inst) return {};
    for (const Setting& s : settings) inst->setControl(s.symbol, s.value);
    return renderLv2(*inst, in, block);
}

inline std::string shellQuoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The VST 2 build rendered by plughost: `extra` are further options
// (--program N), then each setting as --set NAME=VALUE.
inline Stereo viaPlughost(const std::string& bundle, const Stereo& in, int rate, uint32_t block,
                          const std::vector<Setting>& settings, const std::string& extra = "") {
    const std::string dir = cli::tempDir("lv2-" + bundle);
    cli::Sound s;
    s.rate = rate;
    for (size_t i = 0; i < in.frames(); ++i) {
        s.samples.push_back(in.l[i]);
        s.samples.push_back(in.r[i]);
    }
    EXPECT_TRUE(cli::writeSound(dir + "/in.wav", s));
    std::string cmd = cli::plughost() + " render " + shellQuoted(vstOf(bundle)) + " " + dir + "/in.wav " + dir +
                      "/out.wav --block " + std::to_string(block) + " " + extra;
    for (const Setting& st : settings) {
        char value[32];
        std::snprintf(value, sizeof value, "%.9g", static_cast<double>(st.value));
        cmd += " --set " + shellQuoted(st.name + "=" + value);
    }
    const cli::Result r = cli::run(cmd);
    EXPECT_EQ(r.exitCode, 0) << cmd << "\n" << r.err;
    cli::Sound o;
    Stereo out;
    if (!cli::readSound(dir + "/out.wav", o) || o.channels != 2) return out;
    for (size_t i = 0; i + 1 < o.samples.size(); i += 2) {
        out.l.push_back(o.samples[i]);
        out.r.push_back(o.samples[i + 1]);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
    return out;
}

// Port facts read from the bundle through lilv.
struct PortInfo {
    std::string symbol, name;
    float def;
    bool toggled, enumeration;
    std::vector<float> points;
};

inline std::vector<PortInfo> controlPorts(const std::string& bundle) {
    std::vector<PortInfo> out;
    LilvWorld* w = world().get();
    const LilvPlugin* p = world().plugin(uriOf(bundle));
    if (!p) return out;
    LilvNode* control = lilv_new_uri(w, LV2_CORE__ControlPort);
    LilvNode* input = lilv_new_uri(w, LV2_CORE__InputPort);
    LilvNode* toggled = lilv_new_uri(w, LV2_CORE__toggled);
    LilvNode* enumeration = lilv_new_uri(w, LV2_CORE__enumeration);
    for (uint32_t i = 0; i < lilv_plugin_get_num_ports(p); ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(p, i);
        if (!lilv_port_is_a(p, port, control) || !lilv_port_is_a(p, port, input)) continue;
        PortInfo info;
        info.symbol = lilv_node_as_string(lilv_port_get_symbol(p, port));
        LilvNode* name = lilv_port_get_name(p, port);
        info.name = lilv_node_as_string(name);
        lilv_node_free(name);
        LilvNode *def = nullptr, *min = nullptr, *max = nullptr;
        lilv_port_get_range(p, port, &def, &min, &max);
        info.def = def ? lilv_node_as_float(def) : 0.0f;
        lilv_node_free(def);
        lilv_node_free(min);
        lilv_node_free(max);
        info.toggled = lilv_port_has_property(p, port, toggled);
        info.enumeration = lilv_port_has_property(p, port, enumeration);
        if (LilvScalePoints* sp = lilv_port_get_scale_points(p, port)) {
            LILV_FOREACH (scale_points, it, sp)
                info.points.push_back(lilv_node_as_float(lilv_scale_point_get_value(lilv_scale_points_get(sp, it))));
            lilv_scale_points_free(sp);
        }
        out.push_back(info);
    }
    lilv_node_free(enumeration);
    lilv_node_free(toggled);
    lilv_node_free(input);
    lilv_node_free(control);
    return out;
}

// Every control port away from its default: switches flipped, an
// enumeration at another of its words, other values moved by about a third
// of the range (to a value with few binary digits, which any text carries exactly).
inline std::vector<Setting> otherSetting(const std::string& bundle) {
    std::vector<Setting> out;
    int k = 0;
    for (const PortInfo& p : controlPorts(bundle)) {
        float v;
        if (p.toggled) {
            v = p.def > 0.5f ? 0.0f : 1.0f;
        } else if (p.enumeration && !p.points.empty()) {
            v = p.points[0] != p.def ? p.points[0] : p.points.back();
        } else {
            v = std::fmod(std::round((p.def + 0.31f + 0.05f * static_cast<float>(k)) * 64.0f) / 64.0f, 1.0f);
        }
        out.push_back({p.symbol, p.name, v});
        ++k;
    }
    return out;
}

}  // namespace lv2test
