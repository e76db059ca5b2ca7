// The LV2 bundles in a real LV2 host: headless Ardour (its Lua session
// interpreter) finds every plug-in by its URI in LV2_PATH, inserts it on a
// track after Ardour's own noise generator and exports the track's sound
// through it. Skipped where Debian's ardour package is not installed.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>

#include "lv2_support.h"

namespace {

const std::string kLua = "/usr/bin/ardour7-lua";
// Ardour's "WAV @ session-rate" export preset.
const std::string kWavPreset = "75969a1c-3133-4694-864b-a1fa50e43348";
constexpr int kFrames = 24000;

TEST(Lv2Ardour, FindsEveryBundleByUriAndExportsThroughIt) {
#ifdef SUITE_SANITIZING
    GTEST_SKIP() << "Ardour loads the plain build only";
#endif
    if (!cli::exists(kLua)) GTEST_SKIP() << "Debian's ardour package is not installed";
    const std::string dir = cli::tempDir("ardour-lv2");
    // One session per plug-in (and one with the noise alone), each in a
    // process of its own (Ardour's interpreter does not survive a second
    // session's export): noise, then the plug-in, exported as half a second
    // at 48 kHz.
    const std::string prelude = "io.stdout:setvbuf('no')\n"
                                "local function run(name, uri)\n"
                                "  local dir = os.getenv('SESSION_DIR') .. '/' .. name\n"
                                "  local s = create_session(dir, 's', 48000)\n"
                                "  local tr = s:new_audio_track(2, 2, nil, 1, 't', ARDOUR.PresentationInfo.max_order,\n"
                                "                               ARDOUR.TrackMode.Normal, true):front()\n"
                                "  local noise = ARDOUR.LuaAPI.new_plugin(s, 'ACE Noise', ARDOUR.PluginType.Lua, '')\n"
                                "  assert(not noise:isnil(), 'no noise generator')\n"
                                "  tr:add_processor_by_index(noise, 0, nil, true)\n"
                                "  if uri then\n"
                                "    local pl = ARDOUR.LuaAPI.new_plugin(s, uri, ARDOUR.PluginType.LV2, '')\n"
                                "    if pl:isnil() then\n"
                                "      print('missing', name)\n"
                                "      close_session()\n"
                                "      return\n"
                                "    end\n"
                                "    tr:add_processor_by_index(pl, 1, nil, true)\n"
                                "    print('found', name, pl:to_insert():plugin(0):name())\n"
                                "  end\n"
                                "  local e = s:simple_export()\n"
                                "  e:set_name('out')\n"
                                "  e:set_folder(dir .. '/exported')\n"
                                "  e:set_range(0, " +
                                std::to_string(kFrames) +
                                ")\n"
                                "  e:set_preset('" +
                                kWavPreset +
                                "')\n"
                                "  print('exported', name, e:run_export())\n"
                                "  close_session()\n"
                                "end\n";
    const std::string env = "HOME='" + dir + "' XDG_CACHE_HOME='" + dir + "/cache' XDG_CONFIG_HOME='" + dir +
                            "/config' LV2_PATH='" + lv2test::lv2Dir() + "' SESSION_DIR='" + dir + "' ";
    auto session = [&](const std::string& name, const std::string& call) {
        const std::string file = dir + "/" + name + ".lua";
        std::ofstream(file) << prelude << call;
        const cli::Result r = cli::run(env + "timeout 120 " + kLua + " '" + file + "'");
        EXPECT_EQ(r.exitCode, 0) << name << "\n" << r.out << r.err;
        return r;
    };
    const cli::Result r = session("reference", "run('reference', nil)\n");
    auto negativeShare = [](const cli::Sound& s) {
        size_t negative = 0;
        for (float v : s.samples) negative += v < -1e-4f;
        return static_cast<double>(negative) / static_cast<double>(s.samples.size());
    };
    cli::Sound reference;
    ASSERT_TRUE(cli::readSound(dir + "/reference/exported/out.wav", reference)) << r.out;
    EXPECT_GT(negativeShare(reference), 0.3);

    const std::map<std::string, std::string> names = {
        {"Qel", "Qel"},         {"VarnPhaser", "VarnPhaser"}, {"Vitrane", "Vitrane"},
        {"Lumbra", "Lumbra"},   {"ovk-Skelvo", "ovk Skelvo!"}, {"Kindra", "Kindra"},
        {"Trevalle", "Trevalle"}, {"Ostrand", "Ostrand"},     {"Rectifier", "Rectifier"}};
    for (const std::string& b : lv2test::bundles()) {
        SCOPED_TRACE(b);
        const cli::Result r = session(b, "run('" + b + "', '" + lv2test::uriOf(b) + "')\n");
        EXPECT_NE(r.out.find("found " + b + " " + names.at(b) + "\n"), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("exported " + b + " true\n"), std::string::npos) << r.out;
        cli::Sound out;
        ASSERT_TRUE(cli::readSound(dir + "/" + b + "/exported/out.wav", out));
        EXPECT_EQ(out.channels, 2);
        EXPECT_EQ(out.rate, 48000);
        EXPECT_EQ(out.frames(), kFrames);
        double energy = 0;
        for (float v : out.samples) {
            ASSERT_TRUE(std::isfinite(v));
            energy += static_cast<double>(v) * v;
        }
        EXPECT_GT(energy, 1.0) << "the export is silent";
        // The rectifier at its defaults folds the negative half up: the
        // export is Ardour's noise through the plug-in, not around it.
        if (b == "Rectifier") {
            EXPECT_LT(negativeShare(out), 0.01);
        }
    }
    std::system(("rm -rf '" + dir + "'").c_str());
}

}  // namespace
