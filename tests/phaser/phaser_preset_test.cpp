// Presets saved while VarnPhaser was still 'AVaP' (before its editor build
// took the ID 'AVPE') load into it as they did, with a one-line note; any
// other foreign ID is still refused.
#include <gtest/gtest.h>

#include <string>

#include "../host/cli_support.h"
#include "../presets/preset_support.h"
#include "fxp.h"
#include "vsthost.h"

namespace {

using presets::Bytes;
using presets::code;
using cli::run;

std::string q(const std::string& s) { return "'" + s + "'"; }
std::string ph() { return cli::plughost(); }
const std::string kNote = "plughost: note: preset made for earlier ID 'AVaP' of this plug-in\n";

// The same file as if saved under `id`: the header's ID, and each program
// record's in a bank of parameter values.
Bytes withId(Bytes b, uint32_t id) {
    presets::setBe32(b, 16, id);
    if (presets::be32(b, 8) == code("FxBk")) {
        const size_t record = (b.size() - 156) / presets::be32(b, 24);
        for (size_t at = 156; at + record <= b.size(); at += record) presets::setBe32(b, at + 16, id);
    }
    return b;
}

TEST(PhaserPresets, EarlierIdTable) {
    // A preset's ID, then the plug-in's.
    EXPECT_TRUE(host::isEarlierId(vst2::fourCC("AVaP"), vst2::fourCC("AVPE")));
    EXPECT_FALSE(host::isEarlierId(vst2::fourCC("AVPE"), vst2::fourCC("AVaP"))) << "only forwards";
    EXPECT_FALSE(host::isEarlierId(vst2::fourCC("AVaP"), vst2::fourCC("Wqs1")));
    EXPECT_FALSE(host::isEarlierId(vst2::fourCC("AVaP"), vst2::fourCC("QelE")));
    EXPECT_FALSE(host::isEarlierId(vst2::fourCC("AVPE"), vst2::fourCC("AVPE")));
}

TEST(PhaserPresets, EarlierIdLoadsWithANote) {
    const std::string dir = cli::tempDir("phaser-earlier-id");
    const std::string plugin = presets::pluginFile("VarnPhaser");
    cli::Sound s;
    for (int i = 0; i < 8192; ++i) {
        const float v = static_cast<float>((i * 37) % 200) / 200.0f - 0.5f;
        s.samples.push_back(v);
        s.samples.push_back(-v);
    }
    const std::string in = dir + "/in.wav";
    ASSERT_TRUE(cli::writeSound(in, s));
    const std::string sets = " --set 0=0.3 --set 9=1 --set 10=1 --set 12=0.25 --set 14=0.5";
    for (const bool bank : {false, true}) {
        SCOPED_TRACE(bank ? "bank" : "program");
        const std::string ext = bank ? ".fxb" : ".fxp";
        const std::string saved = dir + "/saved" + ext, old = dir + "/old" + ext, again = dir + "/again" + ext;
        auto r = run(ph() + " preset " + (bank ? "save-bank " : "save ") + q(plugin) + " " + q(saved) + sets +
                     (bank ? " --program 3" : ""));
        ASSERT_EQ(0, r.exitCode) << r.err;
        const Bytes current = presets::readBytes(saved);
        ASSERT_EQ(code("AVPE"), presets::be32(current, 16));
        presets::writeBytes(old, withId(current, code("AVaP")));

        // Loaded and saved again, it is the same preset under today's ID.
        r = run(ph() + " preset " + (bank ? "save-bank " : "save ") + q(plugin) + " " + q(again) + " --preset " +
                q(old));
        ASSERT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ(kNote, r.err);
        EXPECT_EQ(current, presets::readBytes(again));

        // It sounds the same as the preset saved today.
        const std::string a = dir + "/a.wav", b = dir + "/b.wav";
        ASSERT_EQ(0, run(ph() + " render " + q(plugin) + " " + q(in) + " " + q(a) + " --preset " + q(saved)).exitCode);
        r = run(ph() + " render " + q(plugin) + " " + q(in) + " " + q(b) + " --preset " + q(old));
        ASSERT_EQ(0, r.exitCode) << r.err;
        EXPECT_NE(std::string::npos, r.err.find(kNote)) << r.err;
        EXPECT_EQ(cli::slurp(a), cli::slurp(b));

        r = run(ph() + " info " + q(plugin) + " --preset " + q(old));
        EXPECT_EQ(0, r.exitCode) << r.err;
        EXPECT_EQ(kNote, r.err);

        // Any other ID is still another plug-in's, and the earlier ID
        // belongs to VarnPhaser only.
        presets::writeBytes(old, withId(current, code("AVaQ")));
        r = run(ph() + " render " + q(plugin) + " " + q(in) + " " + q(dir + "/c.wav") + " --preset " + q(old));
        EXPECT_NE(0, r.exitCode);
        EXPECT_NE(std::string::npos, r.err.find("is for another plug-in (unique ID 'AVaQ'")) << r.err;
        EXPECT_FALSE(cli::exists(dir + "/c.wav"));
    }
    const std::string trevalle = dir + "/trevalle.fxp";
    ASSERT_EQ(0, run(ph() + " preset save " + q(presets::pluginFile("Trevalle")) + " " + q(trevalle)).exitCode);
    presets::writeBytes(trevalle, withId(presets::readBytes(trevalle), code("AVaP")));
    const auto r = run(ph() + " info " + q(presets::pluginFile("Trevalle")) + " --preset " + q(trevalle));
    EXPECT_NE(0, r.exitCode);
    EXPECT_NE(std::string::npos, r.err.find("is for another plug-in (unique ID 'AVaP'")) << r.err;
}

}  // namespace
