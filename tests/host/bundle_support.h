// What the tests of plughost on VST 3 bundles and CLAP files share: the nine
// products and their files, the bundles' parameters, a click that makes an
// editor automate a parameter, the test input and the comparison of renders.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_support.h"
#include "editor_fixture.h"
#include "kit/headless.h"
#include "vst3host.h"
#include "vsthost.h"

namespace bundles {

inline std::string q(const std::string& s) { return "'" + s + "'"; }
inline std::string vst(const std::string& name) { return std::string(SUITE_VST_DIR) + "/" + name + ".so"; }
inline std::string bundle(const std::string& name) { return std::string(SUITE_VST3_DIR) + "/" + name + ".vst3"; }
#ifdef SUITE_CLAP_DIR
inline std::string clapFile(const std::string& name) { return std::string(SUITE_CLAP_DIR) + "/" + name + ".clap"; }
#endif

// The nine, with what their bundles say of themselves.
struct Product {
    const char* name;           // file and bundle base name
    const char* label;          // the class name
    const char* subCategories;
    bool editor;
};
inline const Product kProducts[] = {
    {"Qel", "Qel", "Fx|Dynamics", true},
    {"VarnPhaser", "VarnPhaser", "Fx|Modulation", true},
    {"Vitrane", "Vitrane", "Fx|Distortion", true},
    {"Lumbra", "Lumbra", "Fx|Modulation", true},
    {"ovk-Skelvo", "ovk Skelvo!", "Fx|Pitch Shift", false},
    {"Kindra", "Kindra", "Fx|Distortion", false},
    {"Trevalle", "Trevalle", "Fx|Tools", false},
    {"Ostrand", "Ostrand", "Fx|Tools", false},
    {"Rectifier", "Rectifier", "Fx|Distortion", false},
};

inline std::string productName(const ::testing::TestParamInfo<Product>& info) {
    std::string s = info.param.name;
    std::replace(s.begin(), s.end(), '-', '_');
    return s;
}

inline std::unique_ptr<vst3host::Plugin> loadBundle(const std::string& name) {
    std::string error;
    auto p = vst3host::Plugin::load(bundle(name), error);
    EXPECT_TRUE(p) << error;
    return p;
}

// The bundle's parameters that stand for a VST 2 parameter (all but the
// program parameter): their IDs are the VST 2 indices.
inline std::vector<uint32_t> parameterIds(const vst3host::Plugin& b) {
    std::vector<uint32_t> ids;
    for (const vst3host::Parameter& p : b.parameters())
        if (!(p.flags & vst3::kIsProgramChange)) ids.push_back(p.id);
    return ids;
}

inline void PrintTo(const Product& p, std::ostream* os) { *os << p.name; }

inline std::string inQuotes(const std::string& s) { return "\"" + s + "\""; }

inline float oddValue(uint32_t i) { return static_cast<float>(std::fmod(0.137 + 0.291 * i, 1.0)); }

inline std::string fixed6(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines of `text` that start with `prefix`.
inline std::vector<std::string> linesStarting(const std::string& text, const std::string& prefix) {
    std::vector<std::string> out;
    for (const std::string& l : linesOf(text))
        if (l.rfind(prefix, 0) == 0) out.push_back(l);
    return out;
}

// The two files hold the same sound, sample for sample, and the same bytes.
inline ::testing::AssertionResult sameFile(const std::string& expected, const std::string& actual) {
    cli::Sound a, b;
    if (!cli::readSound(expected, a) || !cli::readSound(actual, b))
        return ::testing::AssertionFailure() << "cannot read the renders";
    if (a.rate != b.rate || a.channels != b.channels || a.frames() != b.frames())
        return ::testing::AssertionFailure() << "the files' rate, channels or length differ";
    size_t differ = 0, first = 0;
    for (size_t i = 0; i < a.samples.size(); ++i)
        if (std::memcmp(&a.samples[i], &b.samples[i], sizeof(float)) != 0 && differ++ == 0) first = i;
    if (differ)
        return ::testing::AssertionFailure() << differ << " samples differ, the first at frame " << first / 2
                                             << " channel " << first % 2 << ": " << a.samples[first] << " against "
                                             << b.samples[first];
    if (cli::slurp(expected) != cli::slurp(actual)) return ::testing::AssertionFailure() << "the files' bytes differ";
    return ::testing::AssertionSuccess();
}

// Stereo noise with a few clicks and a low tone, `seconds` long at `rate`:
// enough to start every plug-in's envelopes, loops and sweeps.
inline void writeInput(const std::string& path, int rate, double seconds) {
    cli::Sound s;
    s.rate = rate;
    uint32_t seed = 777;
    const int frames = static_cast<int>(seconds * rate);
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < 2; ++c) {
            seed = seed * 1664525u + 1013904223u;
            float v = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.3f;
            v += 0.4f * static_cast<float>(std::sin(2.0 * M_PI * 110.0 * (c + 1) * i / rate));
            if (i % (rate / 5) < 40) v = c ? -0.95f : 0.95f;
            s.samples.push_back(v);
        }
    }
    ASSERT_TRUE(cli::writeSound(path, s));
}


// Where a click on the VST 2 editor makes it automate a parameter the bundle
// has: searched on a grid, headless, in a fresh editor.
inline bool findAutomatingClick(const std::string& name, const std::set<uint32_t>& ids, int& x, int& y) {
    auto p = testing_support::loadEditorPlugin(vst(name));
    if (!p) return false;
    vst2::ERect* rect = nullptr;
    p->dispatch(vst2::effEditGetRect, 0, 0, &rect);
    if (!rect) return false;
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    if (testing_support::headless(*p, kKitHeadlessOpen) != 1) return false;
    bool found = false;
    for (int cy = 6; cy < h && !found; cy += 12) {
        for (int cx = 6; cx < w && !found; cx += 12) {
            const KitPointerSample s[] = {{cx, cy, kKitLeftButton}, {cx, cy, 0}};
            KitPointerScript script = {2, s};
            p->automations.clear();
            testing_support::headless(*p, kKitHeadlessPointer, &script);
            if (p->automations.empty()) continue;
            found = std::all_of(p->automations.begin(), p->automations.end(),
                                [&](const host::Automation& a) { return ids.count(static_cast<uint32_t>(a.index)); });
            x = cx;
            y = cy;
        }
    }
    testing_support::headless(*p, kKitHeadlessClose);
    return found;
}

}  // namespace bundles
