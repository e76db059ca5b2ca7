// What the tests of plughost on VST 3 bundles share: the nine products and
// their files, the bundles' parameters, and a click that makes an editor
// automate a parameter.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "kit/headless.h"
#include "vst3host.h"
#include "vsthost.h"

namespace bundles {

inline std::string q(const std::string& s) { return "'" + s + "'"; }
inline std::string vst(const std::string& name) { return std::string(SUITE_VST_DIR) + "/" + name + ".so"; }
inline std::string bundle(const std::string& name) { return std::string(SUITE_VST3_DIR) + "/" + name + ".vst3"; }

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
