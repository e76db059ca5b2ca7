// The LV2 bundles as LV2 hosts see them: descriptions that validate, the
// libraries' exports, in-place processing, the sound of the VST 2 build bit
// for bit, and presets that are the programs.
#include <gtest/gtest.h>

#include <lv2/core/lv2.h>

#include "lv2_support.h"

namespace {

using lv2test::bundles;

TEST(Lv2Bundles, EveryPlugInHasABundle) {
    const std::vector<std::string> names = bundles();
    // The list comes from the build, so the expected count is fixed here: the other tests loop
    // over the same list and would pass without checking anything if it were empty. A new bundle
    // means a new number.
    EXPECT_EQ(names.size(), 9u);
    for (const std::string& b : names) {
        SCOPED_TRACE(b);
        const std::string dir = lv2test::lv2Dir() + "/" + b + ".lv2";
        for (const std::string& f : std::vector<std::string>{"manifest.ttl", "presets.ttl", b + ".ttl", b + ".so"})
            EXPECT_TRUE(cli::exists(dir + "/" + f)) << f;
        EXPECT_TRUE(lv2test::world().plugin(lv2test::uriOf(b))) << "lilv does not find " << lv2test::uriOf(b);
    }
}

TEST(Lv2Bundles, ValidateAgainstTheLv2Specifications) {
    // A missing tool fails the test instead of skipping it, so a machine without the validators
    // cannot report success.
    ASSERT_TRUE(cli::exists("/usr/bin/lv2_validate") && cli::exists("/usr/bin/sord_validate"))
        << "lv2_validate (lv2-dev) and sord_validate (sordi) are needed: tools/install-deps.sh --test";
    for (const std::string& b : bundles()) {
        const std::string dir = lv2test::lv2Dir() + "/" + b + ".lv2";
        // The pattern stays unquoted so that the shell expands it to all the Turtle files of the
        // bundle, which are then validated together.
        const cli::Result r = cli::run("lv2_validate " + dir + "/*.ttl");
        const std::string all = r.out + r.err;
        EXPECT_EQ(r.exitCode, 0) << b << ":\n" << all;
        EXPECT_NE(all.find("Found 0 errors"), std::string::npos) << b << ":\n" << all;
        // sord_validate reports warnings too; none is expected.
        EXPECT_EQ(all.find("warning"), std::string::npos) << b << ":\n" << all;
        // The colon matters: the summary "Found 0 errors" contains "error" but not "error:", so
        // only a reported error matches.
        EXPECT_EQ(all.find("error:"), std::string::npos) << b << ":\n" << all;
    }
}

// The suite is MIT licensed: every file of every bundle's description says
// so of the plug-in, and an LV2 host reads it as the plug-in's licence.
TEST(Lv2Bundles, EveryDescriptionNamesTheLicence) {
    const std::string mit = "http://opensource.org/licenses/mit";
    LilvNode* licence = lilv_new_uri(lv2test::world().get(), "http://usefulinc.com/ns/doap#license");
    for (const std::string& b : bundles()) {
        SCOPED_TRACE(b);
        const std::string dir = lv2test::lv2Dir() + "/" + b + ".lv2";
        // This is a plain text search, so the files must use the doap: prefix and this exact
        // spelling of the URI; the same statement written another way would fail here, though lilv
        // would read it alike.
        for (const std::string& f : std::vector<std::string>{"manifest.ttl", "presets.ttl", b + ".ttl"})
            EXPECT_NE(cli::slurp(dir + "/" + f).find("doap:license <" + mit + ">"), std::string::npos) << f;
        const LilvPlugin* p = lv2test::world().plugin(lv2test::uriOf(b));
        ASSERT_TRUE(p);
        // The caller owns this collection, while the node taken from it belongs to the collection.
        // The URI is therefore copied into a string and compared before the collection is freed.
        LilvNodes* values = lilv_plugin_get_value(p, licence);
        ASSERT_TRUE(values);
        EXPECT_EQ(lilv_nodes_size(values), 1u);
        EXPECT_EQ(std::string(lilv_node_as_uri(lilv_nodes_get_first(values))), mit);
        lilv_nodes_free(values);
    }
    lilv_node_free(licence);
}

// Only the descriptor function leaves a library; hosts of any C++ runtime load it.
TEST(Lv2Bundles, LibrariesExportOnlyTheirDescriptor) {
#ifdef SUITE_SANITIZING
    GTEST_SKIP() << "sanitizer builds export the sanitizer's interface";
#endif
    for (const std::string& b : bundles()) {
        const std::string lib = lv2test::lv2Dir() + "/" + b + ".lv2/" + b + ".so";
        // nm prints address, type and name for a defined symbol, and awk keeps the name. Comparing
        // the whole output, newline included, makes any second export fail.
        const cli::Result r = cli::run("nm -D --defined-only '" + lib + "' | awk '{print $3}'");
        EXPECT_EQ(r.out, "lv2_descriptor\n") << lib;
        // NEEDED lists the direct dependencies only, so these checks say nothing about what those
        // libraries load in turn.
        const cli::Result deps = cli::run("objdump -p '" + lib + "' | grep NEEDED");
        EXPECT_EQ(deps.out.find("libstdc++"), std::string::npos) << lib << deps.out;
        EXPECT_EQ(deps.out.find("cairo"), std::string::npos) << lib << deps.out;
        EXPECT_EQ(deps.out.find("libX11"), std::string::npos) << lib << deps.out;
    }
}

TEST(Lv2Bundles, ControlPortsDescribeTheParameters) {
    // Names trimmed, values 0..1 with the effect's default, switches toggled.
    const struct {
        const char* bundle;
        const char* symbol;
        const char* name;
        // Compared exactly, so the default written in the bundle must read back as this very
        // float.
        float def;
        bool toggled, enumeration;
        // The number of scale points: 2 for the switches below, 3 for the enumeration, 0 for the
        // continuous controls.
        size_t points;
    } cases[] = {
        {"Qel", "saturate", "Saturate", 1.0f, true, false, 2},
        {"Qel", "attack", "Attack", 0.3f, false, false, 0},
        {"Kindra", "type", "Type", 0.9f, false, true, 3},
        {"Kindra", "preamp", "PreAmp", 1.0f, false, false, 0},
        {"Lumbra", "delay1", "Delay1", 0.25f, false, false, 0},
        {"Lumbra", "neg_delay", "Neg.Delay", 0.0f, false, false, 0},
        {"VarnPhaser", "mixture_env_lfo", "Mixture (ENV-LFO)", 0.0f, false, false, 0},
        {"VarnPhaser", "extend_freq_range", "Extend freq range", 0.0f, true, false, 2},
        {"VarnPhaser", "number_of_stages", "Number of Stages", 0.5f, false, false, 0},
        {"ovk-Skelvo", "quality", "Quality", 0.4f, true, false, 2},
        {"Ostrand", "l_phase", "L Phase", 1.0f, true, false, 2},
        {"Trevalle", "dry_gain", "Dry Gain", 1.0f, false, false, 0},
        {"Rectifier", "rectifier", "Rectifier", 1.0f, false, false, 0},
        {"Vitrane", "preswitch", "PreSwitch", 0.0f, true, false, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.bundle) + " " + c.symbol);
        // Without this flag a misspelt or vanished symbol would match no port, and its row would
        // pass with nothing compared.
        bool found = false;
        for (const lv2test::PortInfo& p : lv2test::controlPorts(c.bundle)) {
            if (p.symbol != c.symbol) continue;
            found = true;
            EXPECT_EQ(p.name, c.name);
            EXPECT_EQ(p.def, c.def);
            EXPECT_EQ(p.toggled, c.toggled);
            EXPECT_EQ(p.enumeration, c.enumeration);
            EXPECT_EQ(p.points.size(), c.points);
        }
        EXPECT_TRUE(found);
    }
    // The "Shaper" trigger is no port; the seven others are.
    std::vector<std::string> symbols;
    // Symbols are gathered in port index order, so this comparison fixes the order of the ports as
    // well as their presence.
    for (const auto& p : lv2test::controlPorts("Vitrane")) symbols.push_back(p.symbol);
    EXPECT_EQ(symbols, (std::vector<std::string>{"pregain", "prefilter", "postgain", "postfilter", "preswitch",
                                                 "postswitch", "drywet"}));
}

// A plug-in counts as declaring the feature whether it lists it as required or optional. If lilv
// does not know the bundle the answer is false, so the caller does not skip it.
bool declaresInPlaceBroken(const std::string& bundle) {
    const LilvPlugin* p = lv2test::world().plugin(lv2test::uriOf(bundle));
    LilvNode* broken = lilv_new_uri(lv2test::world().get(), LV2_CORE__inPlaceBroken);
    const bool yes = p && lilv_plugin_has_feature(p, broken);
    lilv_node_free(broken);
    return yes;
}

// LV2 hosts may hand the same buffers as input and output.
TEST(Lv2Render, InPlaceGivesTheSameOutputOrIsDeclaredBroken) {
    const lv2test::Stereo in = lv2test::material(44100);
    for (const std::string& b : bundles()) {
        SCOPED_TRACE(b);
        if (declaresInPlaceBroken(b)) continue;
        for (const auto& settings : {std::vector<lv2test::Setting>{}, lv2test::otherSetting(b)}) {
            // Each rendering needs an instance of its own, because an effect carries state such as
            // delay lines from one run into the next. The helper resets rand() before making each
            // one, so both start alike.
            auto apart = lv2test::instance(b, 44100, 256);
            auto shared = lv2test::instance(b, 44100, 256);
            ASSERT_TRUE(apart && shared);
            for (const auto& s : settings) {
                apart->setControl(s.symbol, s.value);
                shared->setControl(s.symbol, s.value);
            }
            const lv2test::Stereo a = lv2test::renderLv2(*apart, in, 256, false);
            const lv2test::Stereo c = lv2test::renderLv2(*shared, in, 256, true);
            EXPECT_EQ(lv2test::firstDifference(a, c), -1) << (settings.empty() ? "defaults" : "other setting");
        }
    }
}

// The same effect class, the same sound: the LV2 build through lilv against
// the VST 2 build through plughost, bit for bit.
TEST(Lv2Render, BitIdenticalToTheVstBuild) {
    // The block sizes do not divide the lengths, so a short last block is covered too: 44100
    // frames make 86 blocks of 512 and one of 68, and 96000 make 1246 blocks of 77 and one of 58.
    const struct {
        int rate;
        uint32_t block;
    } configs[] = {{44100, 512}, {96000, 77}};
    for (const auto& cfg : configs) {
        const lv2test::Stereo in = lv2test::material(cfg.rate);
        for (const std::string& b : bundles()) {
            for (bool other : {false, true}) {
                SCOPED_TRACE(b + " at " + std::to_string(cfg.rate) + " Hz, blocks of " + std::to_string(cfg.block) +
                             (other ? ", other setting" : ", defaults"));
                // Both sides get the same values, the LV2 build by port symbol and plughost by
                // parameter name. They are passed to plughost as text with nine significant
                // digits, enough to restore a float exactly.
                const auto settings = other ? lv2test::otherSetting(b) : std::vector<lv2test::Setting>{};
                const lv2test::Stereo lv = lv2test::viaLv2(b, in, cfg.rate, cfg.block, settings);
                const lv2test::Stereo vst = lv2test::viaPlughost(b, in, cfg.rate, cfg.block, settings);
                // Lengths are checked first because firstDifference returns 0 for sounds of
                // unequal length, which would read as a difference at frame 0 and index a sound
                // that may be empty.
                ASSERT_EQ(lv.frames(), in.frames());
                ASSERT_EQ(vst.frames(), in.frames());
                const long at = lv2test::firstDifference(lv, vst);
                // The streamed message is evaluated only when the check fails, so the samples are
                // never indexed with -1.
                EXPECT_EQ(at, -1) << "first difference at frame " << at << ": lv2 " << lv.l[at] << " " << lv.r[at]
                                  << ", vst " << vst.l[at] << " " << vst.r[at];
                // Not a trivial agreement: the plug-in changed the sound.
                EXPECT_NE(lv2test::firstDifference(lv, in), -1);
            }
        }
    }
}

// Each preset is its program: applied through lilv, it sounds as plughost's
// --program of the same index.
TEST(Lv2Render, EachPresetRendersAsItsProgram) {
    const lv2test::Stereo in = lv2test::material(44100);
    size_t checked = 0;
    for (const std::string& b : bundles()) {
        for (const auto& preset : lv2test::world().presets(lv2test::uriOf(b))) {
            SCOPED_TRACE(b + " " + preset.first + " \"" + preset.second + "\"");
            const std::string tag = "#program-";
            const size_t at = preset.first.rfind(tag);
            ASSERT_NE(at, std::string::npos);
            // The program index is the number after the tag: a URI ending in "#program-3" gives 3.
            // The check above must come first, since a missing tag would make the position
            // meaningless.
            const int program = std::stoi(preset.first.substr(at + tag.size()));
            auto inst = lv2test::instance(b, 44100, 512);
            ASSERT_TRUE(inst);
            // From values that are not the program's, so that the preset must set them.
            for (const auto& s : lv2test::otherSetting(b)) inst->setControl(s.symbol, s.value);
            ASSERT_TRUE(inst->applyPreset(preset.first));
            const lv2test::Stereo lv = lv2test::renderLv2(*inst, in, 512);
            // No settings are passed, so the program alone decides the values on this side.
            const lv2test::Stereo vst =
                lv2test::viaPlughost(b, in, 44100, 512, {}, "--program " + std::to_string(program));
            EXPECT_EQ(lv2test::firstDifference(lv, vst), -1);
            ++checked;
        }
    }
    // Bundles without presets skip the inner loop, so this lower bound keeps the test from passing
    // with too few comparisons.
    EXPECT_GE(checked, 8u);  // every plug-in with programs has at least one
}

// Untouched initial programs appear once; the names are the programs'.
TEST(Lv2Presets, RepeatedInitialProgramsAppearOnce) {
    const struct {
        const char* bundle;
        std::vector<std::string> labels;
    } cases[] = {
        {"Kindra", {"KINDRAinSPACE.02"}},
        {"Qel", {"Init 1"}},
        {"Vitrane", {}},
        {"ovk-Skelvo", {"SkElVo!"}},
        {"Ostrand", {"Default"}},
    };
    for (const auto& c : cases) {
        std::vector<std::string> labels;
        for (const auto& p : lv2test::world().presets(lv2test::uriOf(c.bundle))) labels.push_back(p.second);
        // The whole list is compared, so a repeated label, a missing one or another order fails.
        // For Vitrane the empty list means that no preset may appear.
        EXPECT_EQ(labels, c.labels) << c.bundle;
    }
}

}  // namespace
