// The plug-ins in a real host's own controls: headless Ardour (its Lua
// session interpreter) creates a session, inserts a plug-in on a track,
// moves its generic controls and automation lanes as a user would, saves
// and reloads. Skipped where Debian's ardour package is not installed.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli_support.h"
#include "vsthost.h"

namespace {

const std::string kLua = "/usr/bin/ardour7-lua";
const std::string kScanner = "/usr/lib/ardour7/ardour-vst-scanner";

// A private home for Ardour (configuration, plug-in cache) holding one
// plug-in, scanned the way Ardour scans it.
struct ArdourHome {
    explicit ArdourHome(const std::string& plugin) : dir(cli::tempDir("ardour-" + plugin)) {
        // Ardour takes a scan result only when it is newer than the file it
        // describes, to the second: the copy is dated a minute back.
        const std::string file = dir + "/vst/" + plugin + ".so";
        cli::run("mkdir -p '" + dir + "/vst' && cp '" + std::string(SUITE_VST_DIR) + "/" + plugin + ".so' '" +
                 file + "' && touch -d '1 minute ago' '" + file + "'");
        env = "HOME='" + dir + "' XDG_CACHE_HOME='" + dir + "/cache' XDG_CONFIG_HOME='" + dir +
              "/config' LXVST_PATH='" + dir + "/vst' ";
        scan = cli::run(env + "LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 " + kScanner + " -f '" + file + "'");
    }
    // Runs a Lua script in a session folder of this home.
    cli::Result lua(const std::string& script) const {
        const std::string file = dir + "/script.lua";
        std::ofstream(file) << script;
        return cli::run(env + "SESSION_DIR='" + dir + "/session' timeout 120 " + kLua + " '" + file + "'");
    }
    std::string session() const { return cli::slurp(dir + "/session/s.ardour"); }
    std::string dir, env;
    cli::Result scan;
};

// The session prelude: a stereo track with the plug-in inserted.
std::string withPlugin(const std::string& name) {
    return "io.stdout:setvbuf('no')\n"
           "local dir = os.getenv('SESSION_DIR')\n"
           "local s = create_session(dir, 's', 48000)\n"
           "local tr = s:new_audio_track(2, 2, nil, 1, 't', ARDOUR.PresentationInfo.max_order,\n"
           "                             ARDOUR.TrackMode.Normal, true):front()\n"
           "local pl = ARDOUR.LuaAPI.new_plugin(s, '" +
           name +
           "', ARDOUR.PluginType.LXVST, '')\n"
           "assert(not pl:isnil(), 'plug-in not found')\n"
           "tr:add_processor_by_index(pl, 0, nil, true)\n"
           "local pi = pl:to_insert()\n"
           "local function control(i)\n"
           "  return pi:to_automatable():automation_control(\n"
           "    Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, i), false)\n"
           "end\n";
}

// The flags Ardour saved for each of the plug-in's controls, by index.
std::vector<std::string> savedControlFlags(const std::string& session) {
    std::vector<std::string> flags;
    const std::regex control("<Controllable name=\"[^\"]*\" id=\"[0-9]+\" flags=\"([^\"]*)\" value=\"[^\"]*\" "
                             "parameter=\"([0-9]+)\"");
    for (auto it = std::sregex_iterator(session.begin(), session.end(), control); it != std::sregex_iterator();
         ++it) {
        const size_t index = std::stoul((*it)[2]);
        if (flags.size() <= index) flags.resize(index + 1, "missing");
        flags[index] = (*it)[1];
    }
    return flags;
}

// The plug-in's own text for a value, as this suite's host shows it.
std::string displayAt(const std::string& plugin, int32_t index, float value) {
    std::string error;
    auto p = host::Plugin::load(std::string(SUITE_VST_DIR) + "/" + plugin + ".so", error);
    if (!p) return error;
    p->open();
    p->setParameter(index, value);
    return host::trim(p->paramDisplay(index));
}

bool haveArdour() { return cli::exists(kLua) && cli::exists(kScanner); }

TEST(ArdourSession, PhaserControlsReachEveryStageCountAndMiddleTimes) {
#ifdef SUITE_SANITIZING
    GTEST_SKIP() << "Ardour loads the plain build only";
#endif
    if (!haveArdour()) GTEST_SKIP() << "Debian's ardour package is not installed";
    ArdourHome home("VarnPhaser");
    // Each control moved to the low end, the middle and the high end of the
    // range Ardour gives it; the value the plug-in then holds is printed.
    const cli::Result r = home.lua(withPlugin("VarnPhaser") +
                                   "for _, i in ipairs({0, 1, 10}) do\n"
                                   "  local c = control(i)\n"
                                   "  local d = c:desc()\n"
                                   "  for _, f in ipairs({0, 0.5, 1}) do\n"
                                   "    c:set_value(d.lower + f * (d.upper - d.lower), PBD.GroupControlDisposition.NoGroup)\n"
                                   "    local v = ARDOUR.LuaAPI.get_plugin_insert_param(pi, i, true)\n"
                                   "    print(string.format('value %d %g %.9g', i, f, v))\n"
                                   "  end\n"
                                   "end\n"
                                   "s:save_state('', false, false, false, false, false)\n"
                                   "close_session()\n");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

    std::map<std::pair<int, std::string>, float> held;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream w(line);
        std::string tag, f;
        int index;
        float v;
        if (w >> tag >> index >> f >> v && tag == "value") held[{index, f}] = v;
    }
    ASSERT_EQ(held.size(), 9u) << r.out << r.err;
    const std::string stages[] = {"3", "13", "23"};
    const char* ends[] = {"0", "0.5", "1"};
    for (int k = 0; k < 3; ++k) EXPECT_EQ(displayAt("VarnPhaser", 10, held[{10, ends[k]}]), stages[k]) << ends[k];
    for (int index : {0, 1}) {
        const float low = held[{index, "0"}], mid = held[{index, "0.5"}], high = held[{index, "1"}];
        EXPECT_EQ(low, 0.0f) << index;
        EXPECT_EQ(high, 1.0f) << index;
        EXPECT_GT(mid, 0.25f) << index;
        EXPECT_LT(mid, 0.75f) << index;
        EXPECT_NE(displayAt("VarnPhaser", index, mid), displayAt("VarnPhaser", index, high)) << index;
    }

    const std::vector<std::string> flags = savedControlFlags(home.session());
    ASSERT_EQ(flags.size(), 15u);
    for (size_t i = 0; i < flags.size(); ++i)
        EXPECT_EQ(flags[i].find("NotAutomatable"), std::string::npos) << "control " << i << ": " << flags[i];
}

TEST(ArdourSession, KindraAutomationLaneSurvivesSaveAndReload) {
#ifdef SUITE_SANITIZING
    GTEST_SKIP() << "Ardour loads the plain build only";
#endif
    if (!haveArdour()) GTEST_SKIP() << "Debian's ardour package is not installed";
    ArdourHome home("Kindra");
    const cli::Result r = home.lua(withPlugin("Kindra") +
                                   "local mix = control(3)\n"
                                   "mix:alist():add(Temporal.timepos_t(0), 0.2, false, true)\n"
                                   "mix:alist():add(Temporal.timepos_t(48000), 0.8, false, true)\n"
                                   "mix:set_automation_state(ARDOUR.AutoState.Play)\n"
                                   "print('category', pi:plugin(0):get_info().category)\n"
                                   "s:save_state('', false, false, false, false, false)\n"
                                   "close_session()\n"
                                   "local s2 = load_session(dir, 's')\n"
                                   "for r in s2:get_routes():iter() do\n"
                                   "  local p = r:nth_plugin(0)\n"
                                   "  if not p:isnil() then\n"
                                   "    local c = p:to_insert():to_automatable():automation_control(\n"
                                   "      Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, 3), false)\n"
                                   "    print('lane', c:alist():size(), c:automation_state() == ARDOUR.AutoState.Play)\n"
                                   "  end\n"
                                   "end\n"
                                   "close_session()\n");
    ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
    const std::string all = r.out + r.err;
    EXPECT_EQ(all.find("non-automatable"), std::string::npos) << all;
    EXPECT_NE(r.out.find("category Effect"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("lane 2 true"), std::string::npos) << r.out;

    const std::vector<std::string> flags = savedControlFlags(home.session());
    ASSERT_EQ(flags.size(), 4u);
    for (size_t i = 0; i < flags.size(); ++i)
        EXPECT_EQ(flags[i].find("NotAutomatable"), std::string::npos) << "control " << i << ": " << flags[i];
}

}  // namespace
