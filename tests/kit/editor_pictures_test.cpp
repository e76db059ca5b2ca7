// The four editors' pictures at the scale of an ordinary screen, pinned:
// each state of editor_states.h rendered headless through the built
// library's dispatcher, its RGBA bytes hashed (64-bit FNV-1a) and compared
// with the hash of the picture the editors drew before they could be
// scaled. A change of any pixel fails here.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdio>
#include <map>
#include <string>

#include "editor_states.h"

namespace {

using namespace editor_states;

// "<library>/<state>" -> hash of its picture.
const std::map<std::string, uint64_t>& pinned() {
    static const std::map<std::string, uint64_t> table = {
        {"Qel/fresh", 0xfcb73aff589a7a05ull},
        {"Qel/host sets the attack", 0x1b8e7b17bbcb55dull},
        {"Qel/saturation switch clicked", 0xa795b43ecd51b76full},
        {"Qel/attack knob dragged up", 0xb5535b9c18412fcull},
        {"Qel/information shown", 0x4f649866764ae815ull},
        {"VarnPhaser/fresh", 0xc9c7953c469a95c1ull},
        {"VarnPhaser/host sets the LFO rate", 0xc19feebbe6fc52beull},
        {"VarnPhaser/extend clicked", 0x9c8118a7e0e54a81ull},
        {"VarnPhaser/step up clicked", 0x366f22cbfd99eeddull},
        {"VarnPhaser/attack knob dragged", 0x3f5bd0d5d5f312fbull},
        {"VarnPhaser/gain slider dragged", 0x7d3b4954b654d5fbull},
        {"VarnPhaser/information shown", 0xc9260c6966682bc8ull},
        {"Vitrane/fresh", 0xc74e9bb30eb6a50full},
        {"Vitrane/host sets the pre gain", 0xb3ffc2268001347eull},
        {"Vitrane/pre filter switch clicked", 0x8b17f426fe4d59d2ull},
        {"Vitrane/post gain knob dragged", 0x9d7fdd82d50d35f1ull},
        {"Vitrane/information shown", 0xb769be451bea3c5cull},
        {"Vitrane/a point inserted", 0xfb6b14b589aaaf17ull},
        {"Vitrane/a point inserted and dragged", 0x1f6f3d68b6d17011ull},
        {"Vitrane/five points, one deleted", 0xb6edf35ff6a261c1ull},
        {"Lumbra/fresh", 0xbd9c343adf03fb45ull},
        {"Lumbra/host sets a speed", 0xa69efa4f58afbf4eull},
        {"Lumbra/serial clicked", 0xbcae0048ddd539d9ull},
        {"Lumbra/invert clicked", 0xf9b7710d9f34c1a0ull},
        {"Lumbra/dry slider dragged", 0xcac40a35f30501ddull},
        {"Lumbra/delay knob dragged", 0xa54846499e59145full},
    };
    return table;
}

TEST(EditorPictures, EveryStateShowsThePinnedPicture) {
    for (const Editor& e : editors()) {
        uint64_t fresh = 0;
        for (const State& s : e.states) {
            const std::string key = std::string(e.library) + "/" + s.name;
            SCOPED_TRACE(key);
            auto p = testing_support::loadEditorPlugin(testing_support::pluginPath(e.library));
            ASSERT_TRUE(p);
            ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
            ASSERT_TRUE(play(*p, s.steps));
            const std::vector<uint8_t> rgba = renderBytes(*p, e.width, e.height);
            ASSERT_FALSE(rgba.empty()) << "the editor refused to render";
            const uint64_t h = fnv1a(rgba);
            // Each state shows something of its own (a step that missed its
            // control would pin the fresh picture twice).
            if (s.steps.empty())
                fresh = h;
            else
                EXPECT_NE(fresh, h) << "the steps changed nothing";
            const auto it = pinned().find(key);
            if (it == pinned().end())
                ADD_FAILURE() << "no pinned picture; this one hashes to 0x" << std::hex << h;
            else
                EXPECT_EQ(it->second, h) << "the picture changed (0x" << std::hex << h << ")";
            EXPECT_EQ(1, headless(*p, kKitHeadlessClose));
        }
    }
}

}  // namespace
