// The VST 3 bundles in a real VST 3 host: headless Ardour 7 (its Lua session
// interpreter) with a private home whose ~/.vst3 holds a copy of every
// bundle, scanned by Ardour's own VST 3 scanner. Ardour lists each
// plug-in from its scan cache, runs it on a track after its own noise
// generator and exports the sound; shows its parameters as controls;
// lists its programs as presets; and saves and reloads it with a session.
// Skipped where Debian's ardour package is not installed, and in the
// sanitizer builds (Ardour loads the plain build only).
//
// Each session runs in an interpreter process of its own. Headless Ardour
// 7.3 now and then dies of heap corruption while it destroys a session
// after an export, whatever plug-in the session holds: a session that
// crashed after its export line is run once more. Any other crash, and a
// second one, fails.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "cli_support.h"
#include "vst3host.h"
#include "vsthost.h"

namespace {

const std::string kLua = "/usr/bin/ardour7-lua";
const std::string kScanner = "/usr/lib/ardour7/ardour-vst3-scanner";
// Ardour's "WAV @ session-rate" export preset.
const std::string kWavPreset = "75969a1c-3133-4694-864b-a1fa50e43348";
constexpr int kFrames = 24000;

// What every bundle is, as hosts see it.
struct Bundle {
    const char* name;      // bundle and VST 2 file base name
    const char* label;     // the class name hosts list
    const char* category;  // the class's sub-categories
    const char* id;        // the VST 2 build's unique ID, four characters
};

const Bundle kBundles[] = {
    {"Qel", "Qel", "Fx|Dynamics", "QelE"},
    {"VarnPhaser", "VarnPhaser", "Fx|Modulation", "AVPE"},
    {"Vitrane", "Vitrane", "Fx|Distortion", "VitE"},
    {"Lumbra", "Lumbra", "Fx|Modulation", "LUMC"},
    {"ovk-Skelvo", "ovk Skelvo!", "Fx|Pitch Shift", "ovkY"},
    {"Kindra", "Kindra", "Fx|Distortion", "KNDR"},
    {"Trevalle", "Trevalle", "Fx|Tools", "Wqs1"},
    {"Ostrand", "Ostrand", "Fx|Tools", "WqP1"},
    {"Rectifier", "Rectifier", "Fx|Distortion", "Wqr1"},
};

const Bundle& bundle(const std::string& name) {
    for (const Bundle& b : kBundles)
        if (name == b.name) return b;
    ADD_FAILURE() << "no bundle " << name;
    return kBundles[0];
}

std::vector<std::string> builtBundles() {
    std::vector<std::string> names;
    std::stringstream list(SUITE_VST3_BUNDLES);
    for (std::string n; std::getline(list, n, ',');)
        if (!n.empty()) names.push_back(n);
    return names;
}

std::string bundlePath(const std::string& name) { return std::string(SUITE_VST3_DIR) + "/" + name + ".vst3"; }
std::string vst2Path(const std::string& name) { return std::string(SUITE_VST_DIR) + "/" + name + ".so"; }

std::string hex(uint64_t v, int digits) {
    char s[17];
    std::snprintf(s, sizeof s, "%0*llX", digits, static_cast<unsigned long long>(v));
    return s;
}

// The component's class ID as hosts print it: the FNV-1a hash of the URI
// base (8 bytes, most significant first), "Comp", the VST 2 unique ID.
std::string componentClassId(const Bundle& b) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (const char* c = SUITE_LV2_URI_BASE; *c; ++c) {
        h ^= static_cast<unsigned char>(*c);
        h *= 0x100000001b3ull;
    }
    std::string id = hex(h, 16) + "436F6D70";
    for (int i = 0; i < 4; ++i) id += hex(static_cast<unsigned char>(b.id[i]), 2);
    return id;
}

bool haveArdour() { return cli::exists(kLua) && cli::exists(kScanner); }

#ifdef SUITE_SANITIZING
constexpr bool kSanitizing = true;
#else
constexpr bool kSanitizing = false;
#endif

#define SKIP_WITHOUT_ARDOUR()                                                            \
    do {                                                                                 \
        if (kSanitizing) GTEST_SKIP() << "Ardour loads the plain build only";            \
        if (!haveArdour()) GTEST_SKIP() << "Debian's ardour package is not installed"; \
    } while (0)

// Lines of the interpreter's output that start with `tag`, split at tabs
// (the tag itself dropped).
std::vector<std::vector<std::string>> tagged(const std::string& out, const std::string& tag) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields(1);
        for (char c : line) {
            if (c == '\t')
                fields.emplace_back();
            else
                fields.back() += c;
        }
        if (!fields.empty() && fields[0] == tag) rows.emplace_back(fields.begin() + 1, fields.end());
    }
    return rows;
}

// What every script starts with: a track maker (stereo unless told), the
// plug-in by its class ID, Ardour's noise generator, the plug-in's
// controls, an export of half a second, a wait for the engine and a
// session close that says when it is done.
const std::string kPrelude = R"(io.stdout:setvbuf('no')
local dir = os.getenv('SESSION_DIR')
local function new_track(s, name, inputs)
  return s:new_audio_track(inputs or 2, 2, nil, 1, name, ARDOUR.PresentationInfo.max_order,
                           ARDOUR.TrackMode.Normal, true):front()
end
local function insert(s, tr, uid, index)
  local pl = ARDOUR.LuaAPI.new_plugin(s, uid, ARDOUR.PluginType.VST3, '')
  assert(not pl:isnil(), 'no VST 3 plug-in ' .. uid)
  tr:add_processor_by_index(pl, index, nil, true)
  return pl
end
local function add_noise(s, tr)
  local noise = ARDOUR.LuaAPI.new_plugin(s, 'ACE Noise', ARDOUR.PluginType.Lua, '')
  assert(not noise:isnil(), 'no noise generator')
  tr:add_processor_by_index(noise, 0, nil, true)
end
local function control(pl, i)
  return pl:to_insert():to_automatable():automation_control(
    Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, i), false)
end
local function controls(pl)
  local p = pl:to_insert():plugin(0)
  local list = {}
  for i = 0, p:parameter_count() - 1 do
    if p:parameter_is_input(i) and p:parameter_is_control(i) then list[#list + 1] = i end
  end
  return list
end
local function export(s, tag)
  local e = s:simple_export()
  e:set_name('out')
  e:set_folder(dir .. '/exported')
  e:set_range(0, )" + std::to_string(kFrames) + R"()
  e:set_preset(')" + kWavPreset + R"(')
  print('exported\t' .. tag .. '\t' .. tostring(e:run_export()))
end
-- Lets the engine run a few cycles (the time-out is in microseconds), so
-- that what was set reaches the plug-in's processor.
local function settle()
  assert(ARDOUR.LuaAPI.wait_for_process_callback(4, 2000000), 'the engine does not run')
end
local function close()
  close_session()
  print('closed')
end
)";

// A private home for Ardour: ~/.vst3 holds a copy of every bundle,
// dated a minute back (Ardour takes a scan result only while it is newer
// than the library it describes, to the second), scanned by Ardour's VST 3
// scanner into the home's cache.
struct ArdourHome {
    explicit ArdourHome(const std::string& name) : dir(cli::tempDir("ardour-vst3-" + name)) {
        cli::run("mkdir -p '" + dir + "/.vst3'");
        std::string bundles;
        for (const Bundle& b : kBundles) {
            cli::run("cp -r '" + bundlePath(b.name) + "' '" + dir + "/.vst3/'");
            bundles += " '" + dir + "/.vst3/" + b.name + ".vst3'";
        }
        cli::run("find '" + dir + "/.vst3' -exec touch -h -d '1 minute ago' {} +");
        env = "HOME='" + dir + "' XDG_CACHE_HOME='" + dir + "/cache' XDG_CONFIG_HOME='" + dir + "/config' ";
        scan = cli::run(env + "LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 " + kScanner + bundles);
    }
    ~ArdourHome() { cli::run("rm -rf '" + dir + "'"); }

    std::string sessionDir(const std::string& name) const { return dir + "/" + name; }

    // Runs `body` after the prelude in an interpreter of its own, in the
    // session folder `name` (made afresh). A run that crashed after its
    // export line is tried once more; a session that holds none of the
    // suite's plug-ins (`ardourOnly`: Ardour's own noise alone), whose crash
    // can only be Ardour's, runs again after a crash at any point, up to
    // twice. The result is the last run's.
    cli::Result session(const std::string& name, const std::string& body, bool fresh = true,
                        bool ardourOnly = false) const {
        const std::string file = dir + "/" + name + ".lua";
        std::ofstream(file) << kPrelude << body;
        cli::Result r;
        const int attempts = ardourOnly ? 3 : 2;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            if (fresh) cli::run("rm -rf '" + sessionDir(name) + "'");
            r = cli::run(env + "SESSION_DIR='" + sessionDir(name) + "' timeout 120 " + kLua + " '" + file + "'");
            const bool exported = !tagged(r.out, "exported").empty();
            const bool closed = r.out.find("\nclosed\n") != std::string::npos || r.out.rfind("closed\n", 0) == 0;
            if (r.exitCode == 0 || closed || (!exported && !ardourOnly)) break;
            std::cerr << name << ": the interpreter died (exit " << r.exitCode << "); the session runs again\n";
        }
        EXPECT_EQ(r.exitCode, 0) << name << "\n" << r.out << r.err;
        return r;
    }

    std::string dir, env;
    cli::Result scan;
};

// --- The scanner and its cache ------------------------------------------------

// The attributes of every <VST3Info .../> in Ardour's scan cache, with the
// bundle and module the cache file names.
std::vector<std::map<std::string, std::string>> cachedClasses(const std::string& cacheDir) {
    std::vector<std::map<std::string, std::string>> out;
    DIR* d = opendir(cacheDir.c_str());
    if (!d) return out;
    const std::regex cacheTag("<VST3Cache([^>]*)>");
    const std::regex infoTag("<VST3Info([^>]*)/>");
    const std::regex attribute("([a-z_-]+)=\"([^\"]*)\"");
    auto attributes = [&](const std::string& text) {
        std::map<std::string, std::string> a;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), attribute); it != std::sregex_iterator(); ++it)
            a[(*it)[1]] = (*it)[2];
        return a;
    };
    while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n.size() < 4 || n.compare(n.size() - 4, 4, ".v3i") != 0) continue;
        const std::string text = cli::slurp(cacheDir + "/" + n);
        std::smatch head;
        const auto file = std::regex_search(text, head, cacheTag) ? attributes(head[1]) : decltype(attributes(""))();
        for (auto it = std::sregex_iterator(text.begin(), text.end(), infoTag); it != std::sregex_iterator(); ++it) {
            auto a = attributes((*it)[1]);
            a["cache-bundle"] = file.count("bundle") ? file.at("bundle") : "";
            a["cache-module"] = file.count("module") ? file.at("module") : "";
            a["cache-file"] = cacheDir + "/" + n;
            out.push_back(a);
        }
    }
    closedir(d);
    return out;
}

long mtimeOf(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_mtime) : -1;
}

TEST(Vst3Ardour, TheTableNamesEveryBuiltBundle) {
    std::vector<std::string> names;
    for (const Bundle& b : kBundles) names.push_back(b.name);
    std::vector<std::string> built = builtBundles();
    std::sort(names.begin(), names.end());
    std::sort(built.begin(), built.end());
    EXPECT_EQ(names, built);
}

// Ardour's scanner describes each bundle's one effect class in its cache as
// the plug-in describes itself, and the session interpreter lists all nine
// from there as stereo VST 3 effects.
TEST(Vst3Ardour, ScannerCachesEveryBundleAndArdourListsThem) {
    SKIP_WITHOUT_ARDOUR();
    ArdourHome home("scan");
    EXPECT_EQ(home.scan.exitCode, 0) << home.scan.out << home.scan.err;
    const auto classes = cachedClasses(home.dir + "/cache/ardour7/vst");
    for (const Bundle& b : kBundles) {
        SCOPED_TRACE(b.name);
        const std::string module = home.dir + "/.vst3/" + b.name + ".vst3/Contents/x86_64-linux/" + b.name + ".so";
        int found = 0;
        for (const auto& c : classes) {
            if (c.at("cache-module") != module) continue;
            ++found;
            EXPECT_EQ(c.at("cache-bundle"), home.dir + "/.vst3/" + b.name + ".vst3");
            EXPECT_EQ(c.count("uid") ? c.at("uid") : "", componentClassId(b));
            EXPECT_EQ(c.count("name") ? c.at("name") : "", b.label);
            EXPECT_EQ(c.count("vendor") ? c.at("vendor") : "", "example.org");
            EXPECT_EQ(c.count("category") ? c.at("category") : "", b.category);
            EXPECT_EQ(c.count("version") ? c.at("version") : "", "1.0.0");
            EXPECT_EQ(c.count("sdk-version") ? c.at("sdk-version") : "", "VST 3.7.14");
            EXPECT_EQ(c.count("url") ? c.at("url") : "", "https://example.org");
            EXPECT_EQ(c.count("email") ? c.at("email") : "", "plugins@example.org");
            for (const char* k : {"n_inputs", "n_outputs"}) EXPECT_EQ(c.count(k) ? c.at(k) : "", "2") << k;
            for (const char* k : {"n_aux_inputs", "n_aux_outputs", "n_midi_inputs", "n_midi_outputs"})
                EXPECT_EQ(c.count(k) ? c.at(k) : "", "0") << k;
            // Ardour uses the cache only while it is newer than the library.
            EXPECT_GT(mtimeOf(c.at("cache-file")), mtimeOf(module));
        }
        EXPECT_EQ(found, 1) << "cache entries for " << module;
    }

    const cli::Result r = home.session("list",
                                       "create_session(dir, 's', 48000)\n"
                                       "for p in ARDOUR.LuaAPI.list_plugins():iter() do\n"
                                       "  if p.type == ARDOUR.PluginType.VST3 then\n"
                                       "    print(table.concat({'listed', p.unique_id, p.name, p.creator, p.category,\n"
                                       "      p.n_inputs:n_audio(), p.n_outputs:n_audio(), p.n_inputs:n_midi(),\n"
                                       "      p.n_outputs:n_midi(), p.path}, '\\t'))\n"
                                       "  end\n"
                                       "end\n"
                                       "close()\n");
    std::map<std::string, std::vector<std::string>> listed;
    for (const auto& row : tagged(r.out, "listed"))
        if (!row.empty()) listed[row[0]] = row;
    EXPECT_EQ(listed.size(), std::size(kBundles)) << r.out;
    for (const Bundle& b : kBundles) {
        SCOPED_TRACE(b.name);
        const auto it = listed.find(componentClassId(b));
        ASSERT_NE(it, listed.end()) << r.out;
        const std::vector<std::string> expected = {componentClassId(b), b.label,  "example.org", b.category, "2",
                                                   "2",                  "0",     "0",
                                                   home.dir + "/.vst3/" + b.name + ".vst3/Contents/x86_64-linux/" +
                                                       b.name + ".so"};
        EXPECT_EQ(it->second, expected);
    }
}

// --- Sound through a track ----------------------------------------------------

// What an export shows of a plug-in's sound.
struct Stats {
    double rms[2] = {0, 0};
    double negative = 0;     // share of samples below -1e-4
    double correlation = 0;  // of left and right
    double lag1 = 0;         // correlation of each sample with the next (mean of both sides): spectral tilt
    double mean = 0;
    bool finite = true;
};

double correlationOf(const std::vector<double>& a, const std::vector<double>& b) {
    double ma = 0, mb = 0;
    for (size_t i = 0; i < a.size(); ++i) ma += a[i], mb += b[i];
    ma /= static_cast<double>(a.size());
    mb /= static_cast<double>(b.size());
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = 0; i < a.size(); ++i) {
        ab += (a[i] - ma) * (b[i] - mb);
        aa += (a[i] - ma) * (a[i] - ma);
        bb += (b[i] - mb) * (b[i] - mb);
    }
    return aa > 0 && bb > 0 ? ab / std::sqrt(aa * bb) : 0.0;
}

Stats statsOf(const cli::Sound& s) {
    Stats st;
    std::vector<double> side[2];
    for (size_t i = 0; i + 1 < s.samples.size(); i += 2)
        for (int c = 0; c < 2; ++c) side[c].push_back(s.samples[i + static_cast<size_t>(c)]);
    size_t negative = 0;
    for (int c = 0; c < 2; ++c) {
        double sum = 0, squares = 0;
        for (double v : side[c]) {
            st.finite = st.finite && std::isfinite(v);
            sum += v;
            squares += v * v;
            negative += v < -1e-4;
        }
        const double n = static_cast<double>(std::max<size_t>(side[c].size(), 1));
        st.rms[c] = std::sqrt(squares / n);
        st.mean += sum / n / 2;
        if (side[c].size() > 1) {
            std::vector<double> now(side[c].begin(), side[c].end() - 1), next(side[c].begin() + 1, side[c].end());
            st.lag1 += correlationOf(now, next) / 2;
        }
    }
    st.negative = static_cast<double>(negative) / static_cast<double>(std::max<size_t>(s.samples.size(), 1));
    st.correlation = correlationOf(side[0], side[1]);
    return st;
}

std::ostream& operator<<(std::ostream& os, const Stats& s) {
    return os << "rms " << s.rms[0] << " " << s.rms[1] << ", negative " << s.negative << ", correlation "
              << s.correlation << ", lag-1 " << s.lag1 << ", mean " << s.mean;
}

double rmsOf(const Stats& s) { return (s.rms[0] + s.rms[1]) / 2; }

// What each plug-in does to Ardour's white noise (uniform, -18 dBFS,
// different on the two sides), at its defaults unless `params` says
// otherwise, compared with the noise exported alone.
struct SoundCase {
    const char* bundle;
    const char* params;  // Lua table of control index = value, applied after insertion
    int inputs;          // the track's inputs: 1 feeds the same noise to both of the plug-in's
    const char* implies;
    std::function<bool(const Stats& out, const Stats& noise)> holds;
};

const SoundCase kSounds[] = {
    {"Qel", "{}", 2, "the compressor lowers the level of steady noise",
     [](const Stats& o, const Stats& n) { return rmsOf(o) < 0.95 * rmsOf(n); }},
    {"VarnPhaser", "{}", 2, "the phaser's saturation and feedback raise the level many times",
     [](const Stats& o, const Stats& n) { return rmsOf(o) > 2 * rmsOf(n); }},
    {"Vitrane", "{}", 2, "the filters around the shaper leave only low frequencies",
     [](const Stats& o, const Stats&) { return o.lag1 > 0.9; }},
    {"Lumbra", "{}", 2, "delayed copies mixed in colour the noise (neighbouring samples correlate)",
     [](const Stats& o, const Stats& n) { return o.lag1 > 0.15 && n.lag1 < 0.05; }},
    // The loop pitch changer is silent until a transient crosses its
    // threshold, which noise may not do in half a second: with half its
    // mix the dry signal always passes. The loop it plays is one for both
    // sides, so the sides, independent in the noise, correlate.
    {"ovk-Skelvo", "{[5] = 0.5}", 2, "half dry noise, half a loop common to both sides",
     [](const Stats& o, const Stats& n) { return o.correlation > 0.2 && rmsOf(o) > 0.5 * rmsOf(n); }},
    {"Kindra", "{}", 2, "the saturation curve raises steady noise a little",
     [](const Stats& o, const Stats& n) { return rmsOf(o) > 1.005 * rmsOf(n) && rmsOf(o) < 1.1 * rmsOf(n); }},
    {"Trevalle", "{}", 2, "each side less 30 % of the other: the sides anti-correlate",
     [](const Stats& o, const Stats&) { return o.correlation < -0.4; }},
    // Polarity shows only against the other side: the same noise on both.
    {"Ostrand", "{}", 1, "the left side inverted, the right one not",
     [](const Stats& o, const Stats&) { return o.correlation < -0.99; }},
    // As in the LV2 build's Ardour test: the negative half folded up.
    {"Rectifier", "{}", 2, "the negative half folded up",
     [](const Stats& o, const Stats&) { return o.negative < 0.01 && o.mean > 0.05; }},
};

TEST(Vst3Ardour, EveryPluginSoundsOnATrackAfterArdoursNoise) {
    SKIP_WITHOUT_ARDOUR();
    ArdourHome home("sound");
    ASSERT_EQ(home.scan.exitCode, 0) << home.scan.out << home.scan.err;
    // The noise alone, on a stereo and on a mono track.
    Stats noise[3];
    for (int inputs : {1, 2}) {
        const std::string name = "noise" + std::to_string(inputs);
        const cli::Result r = home.session(name, "local s = create_session(dir, 's', 48000)\n"
                                                 "add_noise(s, new_track(s, 't', " +
                                                     std::to_string(inputs) +
                                                     "))\n"
                                                     "export(s, 'noise')\n"
                                                     "close()\n",
                                       true, true);
        cli::Sound s;
        ASSERT_TRUE(cli::readSound(home.sessionDir(name) + "/exported/out.wav", s)) << r.out << r.err;
        noise[inputs] = statsOf(s);
        EXPECT_GT(rmsOf(noise[inputs]), 0.05) << noise[inputs];
        EXPECT_GT(noise[inputs].negative, 0.3) << noise[inputs];
    }
    EXPECT_LT(std::fabs(noise[2].correlation), 0.05) << "the two sides' noise is not independent";
    EXPECT_GT(noise[1].correlation, 0.99) << "a mono track's noise does not reach both sides";

    for (const SoundCase& c : kSounds) {
        SCOPED_TRACE(c.bundle);
        const Bundle& b = bundle(c.bundle);
        const cli::Result r = home.session(
            c.bundle, "local s = create_session(dir, 's', 48000)\n"
                      "local tr = new_track(s, 't', " +
                          std::to_string(c.inputs) +
                          ")\n"
                          "add_noise(s, tr)\n"
                          "local pl = insert(s, tr, '" +
                          componentClassId(b) +
                          "', 1)\n"
                          "for i, v in pairs(" +
                          c.params +
                          ") do ARDOUR.LuaAPI.set_processor_param(pl, i, v) end\n"
                          "print('found\\t' .. pl:to_insert():plugin(0):name())\n"
                          "export(s, '" +
                          c.bundle + "')\nclose()\n");
        EXPECT_EQ(tagged(r.out, "found"), std::vector<std::vector<std::string>>{{b.label}}) << r.out;
        EXPECT_EQ(tagged(r.out, "exported"), (std::vector<std::vector<std::string>>{{c.bundle, "true"}})) << r.out;
        cli::Sound out;
        ASSERT_TRUE(cli::readSound(home.sessionDir(c.bundle) + "/exported/out.wav", out)) << r.out << r.err;
        EXPECT_EQ(out.channels, 2);
        EXPECT_EQ(out.rate, 48000);
        EXPECT_EQ(out.frames(), kFrames);
        const Stats st = statsOf(out);
        ASSERT_TRUE(st.finite);
        EXPECT_GT(rmsOf(st), 0.005) << "the export is silent";
        EXPECT_TRUE(c.holds(st, noise[c.inputs])) << c.implies << "\nexport: " << st << "\nnoise:  " << noise[c.inputs];
    }
}

// --- Controls ------------------------------------------------------------------

// Prints every control of every plug-in as Ardour describes it, with the
// scale points it shows, each plug-in on a track of its own.
std::string describeControls() {
    std::string script = "local s = create_session(dir, 's', 48000)\n"
                         "local function describe(uid, name)\n"
                         "  local pl = insert(s, new_track(s, name), uid, 0)\n"
                         "  local p = pl:to_insert():plugin(0)\n"
                         "  for _, i in ipairs(controls(pl)) do\n"
                         "    local _, t = p:get_parameter_descriptor(i, ARDOUR.ParameterDescriptor())\n"
                         "    local d = t[2]\n"
                         "    print(table.concat({'control', uid, i, d.label, d.lower, d.upper, d.normal,\n"
                         "      tostring(d.toggled), tostring(d.logarithmic), tostring(d.integer_step),\n"
                         "      tostring(d.enumeration), tostring(d.sr_dependent), d.rangesteps, d.print_fmt}, '\\t'))\n"
                         "    for k, v in pairs(ARDOUR.LuaAPI.desc_scale_points(d)) do\n"
                         "      print(table.concat({'point', uid, i, k, v}, '\\t'))\n"
                         "    end\n"
                         "  end\n"
                         "end\n";
    for (const Bundle& b : kBundles) script += "describe('" + componentClassId(b) + "', '" + b.name + "')\n";
    return script + "s:save_state('', false, false, false, false, false)\nclose()\n";
}

// The controls Ardour makes of each plug-in's parameters: one per VST 3
// parameter but the program change, under its title, over the plug-in's
// own range 0..1 with its default, a switch (one step) as a toggle, more
// steps as Ardour's steps (an enumeration, were Ardour to show one, with
// the plug-in's words), and none taken for a gain or a frequency (no
// logarithmic scale, no sample-rate dependence, no dB or Hz format, no
// gain-like control or exponential automation in the saved session): what
// Ardour sends is the normalised value the VST 2 build takes.
TEST(Vst3Ardour, ControlsAreThePluginsParametersFromZeroToOne) {
    SKIP_WITHOUT_ARDOUR();
    ArdourHome home("controls");
    ASSERT_EQ(home.scan.exitCode, 0) << home.scan.out << home.scan.err;
    const cli::Result r = home.session("controls", describeControls());
    const auto rows = tagged(r.out, "control");
    const auto points = tagged(r.out, "point");
    for (const Bundle& b : kBundles) {
        SCOPED_TRACE(b.name);
        std::string error;
        auto plugin = vst3host::Plugin::load(bundlePath(b.name), error);
        ASSERT_TRUE(plugin) << error;
        std::vector<vst3host::Parameter> shown;
        for (const vst3host::Parameter& p : plugin->parameters())
            if (!(p.flags & vst3::kIsProgramChange)) shown.push_back(p);
        std::vector<std::vector<std::string>> mine;
        for (const auto& row : rows)
            if (row.size() == 13 && row[0] == componentClassId(b)) mine.push_back(row);
        ASSERT_EQ(mine.size(), shown.size()) << r.out << r.err;
        // How the saved session keeps the controls: automation interpolated
        // linearly or in steps (a gain's is exponential, a frequency's
        // logarithmic), no control flagged as gain-like.
        const std::string saved = cli::slurp(home.sessionDir("controls") + "/s.ardour");
        const size_t from = saved.find("unique-id=\"" + componentClassId(b) + "\"");
        ASSERT_NE(from, std::string::npos);
        const std::string processor = saved.substr(from, saved.find("</Processor>", from) - from);
        const std::regex style("interpolation-style=\"([A-Za-z]+)\"");
        size_t lists = 0;
        for (auto it = std::sregex_iterator(processor.begin(), processor.end(), style); it != std::sregex_iterator();
             ++it, ++lists)
            EXPECT_TRUE((*it)[1] == "Linear" || (*it)[1] == "Discrete") << "automation interpolated as " << (*it)[1];
        EXPECT_EQ(lists, shown.size());
        const std::regex flags("<Controllable [^>]*flags=\"([^\"]*)\"");
        size_t controllables = 0;
        for (auto it = std::sregex_iterator(processor.begin(), processor.end(), flags); it != std::sregex_iterator();
             ++it, ++controllables)
            EXPECT_EQ(std::string((*it)[1]).find("GainLike"), std::string::npos) << (*it)[0];
        EXPECT_EQ(controllables, shown.size());
        for (size_t k = 0; k < shown.size(); ++k) {
            const vst3host::Parameter& p = shown[k];
            const std::vector<std::string>& row = mine[k];
            SCOPED_TRACE(p.title);
            EXPECT_EQ(row[1], std::to_string(k));
            EXPECT_EQ(row[2], p.title);
            EXPECT_EQ(std::stod(row[3]), 0.0);
            EXPECT_EQ(std::stod(row[4]), 1.0);
            EXPECT_NEAR(std::stod(row[5]), p.defaultValue, 1e-6);
            EXPECT_EQ(row[6], p.stepCount == 1 ? "true" : "false") << "toggle";
            EXPECT_EQ(row[7], "false") << "logarithmic: taken for a gain or a frequency";
            // Ardour 7.3 turns the list flag into an enumeration only with
            // scale points, which it gives VST 3 parameters none of: a list
            // stays a stepped control (rangesteps), and never the reverse.
            if (row[9] == "true") {
                EXPECT_TRUE(p.flags & vst3::kIsList) << "an enumeration the plug-in does not list";
            }
            EXPECT_EQ(row[8], "false") << "an integer control over 0..1 reaches its ends only";
            EXPECT_EQ(row[10], "false") << "taken for a frequency (sample-rate dependent)";
            EXPECT_EQ(std::stoi(row[11]), p.stepCount >= 2 ? p.stepCount + 1 : 0) << "Ardour's steps";
            EXPECT_EQ(row[12].find("dB"), std::string::npos) << "taken for a gain: " << row[12];
            EXPECT_EQ(row[12].find("Hz"), std::string::npos) << "taken for a frequency: " << row[12];
            if (row[9] == "true") {
                // The words Ardour offers are the plug-in's own, one per step.
                std::map<std::string, double> words;
                for (const auto& pt : points)
                    if (pt.size() == 4 && pt[0] == componentClassId(b) && pt[1] == std::to_string(k))
                        words[pt[2]] = std::stod(pt[3]);
                EXPECT_EQ(words.size(), static_cast<size_t>(p.stepCount) + 1);
                for (int32_t step = 0; step <= p.stepCount; ++step) {
                    const double v = static_cast<double>(step) / p.stepCount;
                    const std::string word = plugin->text(p.id, v);
                    ASSERT_TRUE(words.count(word)) << word;
                    EXPECT_NEAR(words[word], v, 1e-6) << word;
                }
            }
        }
    }
}

// Ardour's controls of stepped parameters reach their steps: each control
// set at the low end, the middle step and the high end of the range Ardour
// gives it passes a value the VST 2 build shows as that step (VarnPhaser's
// stage count: 3, 13 and 23 stages; Kindra's Type: each of its three words).
TEST(Vst3Ardour, SteppedControlsReachTheirSteps) {
    SKIP_WITHOUT_ARDOUR();
    ArdourHome home("steps");
    ASSERT_EQ(home.scan.exitCode, 0) << home.scan.out << home.scan.err;
    struct Stepped {
        const Bundle* bundle;
        size_t control;
        vst3host::Parameter parameter;
    };
    std::vector<Stepped> stepped;
    std::string script = "local s = create_session(dir, 's', 48000)\n"
                         "local function steps(uid, name, i, n)\n"
                         "  local pl = insert(s, new_track(s, name .. i), uid, 0)\n"
                         "  local c = control(pl, i)\n"
                         "  local d = c:desc()\n"
                         "  for _, k in ipairs({0, n // 2, n}) do\n"
                         "    c:set_value(d.lower + k / n * (d.upper - d.lower), PBD.GroupControlDisposition.NoGroup)\n"
                         "    print(string.format('value\\t%s\\t%d\\t%d\\t%.9g', uid, i, k,\n"
                         "      ARDOUR.LuaAPI.get_plugin_insert_param(pl:to_insert(), i, true)))\n"
                         "  end\n"
                         "end\n";
    for (const Bundle& b : kBundles) {
        std::string error;
        auto plugin = vst3host::Plugin::load(bundlePath(b.name), error);
        ASSERT_TRUE(plugin) << error;
        size_t control = 0;
        for (const vst3host::Parameter& p : plugin->parameters()) {
            if (p.flags & vst3::kIsProgramChange) continue;
            if (p.stepCount >= 2) {
                stepped.push_back({&b, control, p});
                script += "steps('" + componentClassId(b) + "', '" + b.name + "', " + std::to_string(control) + ", " +
                          std::to_string(p.stepCount) + ")\n";
            }
            ++control;
        }
    }
    // At least VarnPhaser's stage count and Kindra's Type.
    ASSERT_GE(stepped.size(), 2u);
    const cli::Result r = home.session("steps", script + "close()\n");
    for (const Stepped& st : stepped) {
        SCOPED_TRACE(std::string(st.bundle->name) + " " + st.parameter.title);
        std::string error;
        auto vst2 = host::Plugin::load(vst2Path(st.bundle->name), error);
        ASSERT_TRUE(vst2) << error;
        vst2->open();
        const int32_t index = static_cast<int32_t>(st.parameter.id);
        int seen = 0;
        for (const auto& row : tagged(r.out, "value")) {
            if (row.size() != 4 || row[0] != componentClassId(*st.bundle) || row[1] != std::to_string(st.control))
                continue;
            ++seen;
            const int k = std::stoi(row[2]);
            vst2->setParameter(index, static_cast<float>(k) / static_cast<float>(st.parameter.stepCount));
            const std::string wanted = host::trim(vst2->paramDisplay(index));
            vst2->setParameter(index, std::stof(row[3]));
            EXPECT_EQ(host::trim(vst2->paramDisplay(index)), wanted) << "step " << k << ": Ardour sent " << row[3];
            if (std::string(st.bundle->name) == "VarnPhaser") {
                EXPECT_EQ(wanted, k == 0 ? "3" : k == 10 ? "13" : "23");
            }
        }
        EXPECT_EQ(seen, 3) << r.out << r.err;
    }
}

// --- State and programs -----------------------------------------------------------

std::vector<uint8_t> base64(const std::string& text) {
    std::vector<uint8_t> out;
    uint32_t bits = 0;
    int have = 0;
    for (char c : text) {
        int v;
        if (c >= 'A' && c <= 'Z') v = c - 'A';
        else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
        else if (c >= '0' && c <= '9') v = c - '0' + 52;
        else if (c == '+') v = 62;
        else if (c == '/') v = 63;
        else continue;  // padding and line breaks
        bits = bits << 6 | static_cast<uint32_t>(v);
        have += 6;
        if (have >= 8) {
            have -= 8;
            out.push_back(static_cast<uint8_t>(bits >> have));
        }
    }
    return out;
}

template <typename T>
T little(const std::vector<uint8_t>& b, size_t at) {
    T v{};
    if (at + sizeof v <= b.size()) std::memcpy(&v, b.data() + at, sizeof v);
    return v;
}

// The component's state Ardour saved for the plug-in `uid` in a session
// file: the 'Comp' chunk of the base64 .vstpreset container in its <vst3>
// node. Empty, with a test failure, when the file holds no such thing.
std::vector<uint8_t> savedComponentState(const std::string& session, const std::string& uid) {
    const size_t processor = session.find("unique-id=\"" + uid + "\"");
    const size_t open = session.find("<chunk>", processor);
    const size_t close = session.find("</chunk>", open);
    if (processor == std::string::npos || open == std::string::npos || close == std::string::npos) {
        ADD_FAILURE() << "no saved state for " << uid;
        return {};
    }
    const std::vector<uint8_t> c = base64(session.substr(open + 7, close - open - 7));
    if (c.size() < 48 || std::memcmp(c.data(), "VST3", 4) != 0 || little<int32_t>(c, 4) != 1 ||
        std::string(c.begin() + 8, c.begin() + 40) != uid) {
        ADD_FAILURE() << "the saved state of " << uid << " is no VST 3 preset container";
        return {};
    }
    const size_t list = static_cast<size_t>(little<int64_t>(c, 40));
    if (list + 8 > c.size() || std::memcmp(c.data() + list, "List", 4) != 0) {
        ADD_FAILURE() << "the saved state of " << uid << " has no chunk list";
        return {};
    }
    const int32_t count = little<int32_t>(c, list + 4);
    for (int32_t i = 0; i < count; ++i) {
        const size_t entry = list + 8 + static_cast<size_t>(i) * 20;
        const size_t at = static_cast<size_t>(little<int64_t>(c, entry + 4));
        const size_t size = static_cast<size_t>(little<int64_t>(c, entry + 12));
        if (std::memcmp(c.data() + entry, "Comp", 4) == 0 && at + size <= c.size())
            return std::vector<uint8_t>(c.begin() + static_cast<long>(at), c.begin() + static_cast<long>(at + size));
    }
    ADD_FAILURE() << "the saved state of " << uid << " has no component chunk";
    return {};
}

// A programs record of the suite's state ("SuSt", kind 1).
struct ProgramsRecord {
    bool ok = false;
    int32_t current = -1;
    std::vector<std::string> names;
    std::vector<std::vector<float>> values;
};

ProgramsRecord programsOf(const std::vector<uint8_t>& state) {
    ProgramsRecord r;
    if (state.size() < 28 || std::memcmp(state.data(), "SuSt", 4) != 0 || little<uint32_t>(state, 12) != 1)
        return r;
    r.current = little<int32_t>(state, 16);
    const uint32_t programs = little<uint32_t>(state, 20), params = little<uint32_t>(state, 24);
    if (state.size() != 28 + static_cast<size_t>(programs) * (24 + 4 * params)) return r;
    for (uint32_t k = 0; k < programs; ++k) {
        const size_t at = 28 + static_cast<size_t>(k) * (24 + 4 * params);
        r.names.emplace_back(reinterpret_cast<const char*>(state.data() + at),
                             strnlen(reinterpret_cast<const char*>(state.data() + at), 24));
        r.values.emplace_back();
        for (uint32_t i = 0; i < params; ++i) r.values.back().push_back(little<float>(state, at + 24 + 4 * i));
    }
    r.ok = true;
    return r;
}

// Where two programs records differ first, in words.
std::string difference(const ProgramsRecord& a, const ProgramsRecord& b) {
    if (!a.ok || !b.ok) return "(not both programs records)";
    std::ostringstream out;
    if (a.current != b.current) out << "current program " << a.current << " became " << b.current << "; ";
    for (size_t k = 0; k < std::min(a.values.size(), b.values.size()); ++k)
        for (size_t i = 0; i < std::min(a.values[k].size(), b.values[k].size()); ++i)
            if (a.values[k][i] != b.values[k][i]) {
                out << "program " << k << " parameter " << i << ": " << a.values[k][i] << " became "
                    << b.values[k][i];
                return out.str();
            }
    if (a.names != b.names) out << "names differ";
    return out.str();
}

// The VST 2 build's programs: names and values, the reference for what
// Ardour shows.
struct Bank {
    std::vector<std::string> names;
    std::vector<std::vector<float>> values;
};

Bank bankOf(const std::string& name) {
    Bank bank;
    std::string error;
    auto p = host::Plugin::load(vst2Path(name), error);
    EXPECT_TRUE(p) << error;
    if (!p) return bank;
    p->open();
    for (int32_t k = 0; k < p->numPrograms(); ++k) {
        // The name as a host reads it: indexed where the effect answers, else
        // the current program's once selected.
        bool indexed = false;
        std::string programName = p->programNameIndexed(k, &indexed);
        p->setProgram(k);
        if (!indexed) programName = p->programName();
        bank.names.push_back(programName);
        bank.values.emplace_back();
        for (int32_t i = 0; i < p->numParams(); ++i) bank.values.back().push_back(p->getParameter(i));
    }
    return bank;
}

// The program a test switches to: the last one whose values differ from the
// first program's, else the last one.
int32_t otherProgram(const Bank& bank) {
    for (int32_t k = static_cast<int32_t>(bank.names.size()) - 1; k > 0; --k)
        if (bank.values[static_cast<size_t>(k)] != bank.values[0]) return k;
    return static_cast<int32_t>(bank.names.size()) - 1;
}

std::string presetUri(const Bundle& b, int32_t program) {
    char n[8];
    std::snprintf(n, sizeof n, "%04d", program);
    return "VST3-P:" + componentClassId(b) + ":" + n;
}

// The plug-ins with a bank of programs (every one but the loop pitch
// changer's single program and the waveshaper's chunk).
std::vector<const Bundle*> withPrograms() {
    std::vector<const Bundle*> out;
    for (const Bundle& b : kBundles)
        if (bankOf(b.name).names.size() >= 2) out.push_back(&b);
    return out;
}

// Each program is an Ardour preset under the name the VST 2 build gives it
// (the instance's presets: headless Ardour's plug-in list offers none for
// VST 3);
// loading one selects that program in the plug-in (the component state
// Ardour then saves names it) and Ardour's controls show its values.
TEST(Vst3Ardour, ProgramsAreArdourPresetsAndLoadingOneSelectsIt) {
    SKIP_WITHOUT_ARDOUR();
    ArdourHome home("presets");
    ASSERT_EQ(home.scan.exitCode, 0) << home.scan.out << home.scan.err;
    const std::vector<const Bundle*> bundles = withPrograms();
    ASSERT_EQ(bundles.size(), 7u);
    std::string script = "local s = create_session(dir, 's', 48000)\n"
                         "local function presets(uid, name, load)\n"
                         "  local pl = insert(s, new_track(s, name), uid, 0)\n"
                         "  local p = pl:to_insert():plugin(0)\n"
                         "  for n = 0, 127 do\n"
                         "    local pr = p:preset_by_uri(string.format('VST3-P:%s:%04d', uid, n))\n"
                         "    if not pr or not pr.valid then break end\n"
                         "    print(table.concat({'preset', uid, pr.uri, pr.label, tostring(pr.user)}, '\\t'))\n"
                         "  end\n"
                         "  local ps = p:preset_by_uri(load)\n"
                         "  assert(ps and ps.valid, 'no preset ' .. load)\n"
                         "  print(table.concat({'loaded', uid, tostring(p:load_preset(ps))}, '\\t'))\n"
                         "  settle()\n"
                         "  for _, i in ipairs(controls(pl)) do\n"
                         "    print(string.format('value\\t%s\\t%d\\t%.9g', uid, i,\n"
                         "      ARDOUR.LuaAPI.get_plugin_insert_param(pl:to_insert(), i, true)))\n"
                         "  end\n"
                         "  print(table.concat({'last', uid, p:last_preset().uri}, '\\t'))\n"
                         "end\n";
    std::map<std::string, Bank> banks;
    for (const Bundle* b : bundles) {
        banks[b->name] = bankOf(b->name);
        script += "presets('" + componentClassId(*b) + "', '" + b->name + "', '" +
                  presetUri(*b, otherProgram(banks[b->name])) + "')\n";
    }
    script += "settle()\ns:save_state('', false, false, false, false, false)\nclose()\n";
    const cli::Result r = home.session("presets", script);
    const std::string saved = cli::slurp(home.sessionDir("presets") + "/s.ardour");
    for (const Bundle* b : bundles) {
        SCOPED_TRACE(b->name);
        const std::string uid = componentClassId(*b);
        const Bank& bank = banks[b->name];
        const int32_t k = otherProgram(bank);
        std::vector<std::vector<std::string>> presets, expected;
        for (const auto& row : tagged(r.out, "preset"))
            if (!row.empty() && row[0] == uid) presets.emplace_back(row.begin() + 1, row.end());
        for (int32_t i = 0; i < static_cast<int32_t>(bank.names.size()); ++i)
            expected.push_back({presetUri(*b, i), bank.names[static_cast<size_t>(i)], "false"});
        EXPECT_EQ(presets, expected) << r.out << r.err;
        for (const auto& row : tagged(r.out, "last"))
            if (!row.empty() && row[0] == uid) {
                EXPECT_EQ(row, (std::vector<std::string>{uid, presetUri(*b, k)}));
            }

        // What the plug-in holds: the saved component state selects the program.
        const ProgramsRecord state = programsOf(savedComponentState(saved, uid));
        ASSERT_TRUE(state.ok) << "no programs record";
        EXPECT_EQ(state.current, k);
        EXPECT_EQ(state.values, bank.values);
        // What Ardour shows: the program's values on its controls.
        std::vector<float> shown;
        for (const auto& row : tagged(r.out, "value"))
            if (row.size() == 3 && row[0] == uid) shown.push_back(std::stof(row[2]));
        EXPECT_EQ(shown, bank.values.at(static_cast<size_t>(k)));
    }
}

// A saved session brings every plug-in back as it was: a control moved away
// from its program's value and, where there is a bank, another program.
// The session is saved, loaded again by another interpreter and saved once
// more: each plug-in's component state (getState, then setState on
// reloading) comes back byte for byte, names the program and holds the
// moved value, and Ardour's control shows it.
TEST(Vst3Ardour, ASavedSessionRestoresAParameterAndAProgram) {
    SKIP_WITHOUT_ARDOUR();
    ArdourHome home("restore");
    ASSERT_EQ(home.scan.exitCode, 0) << home.scan.out << home.scan.err;
    struct Change {
        const Bundle* bundle;
        Bank bank;
        int32_t program = -1;  // -1: none loaded
        size_t control = 0;    // Ardour's control index
        vst3::ParamID id = 0;  // the parameter's ID (its VST 2 index)
        double value = 0;
    };
    std::vector<Change> changes;
    std::string script = "local s = create_session(dir, 's', 48000)\n"
                         "local function change(uid, name, program, i, v)\n"
                         "  local pl = insert(s, new_track(s, name), uid, 0)\n"
                         "  local p = pl:to_insert():plugin(0)\n"
                         "  if program ~= '' then assert(p:load_preset(p:preset_by_uri(program))) end\n"
                         "  settle()\n"
                         "  control(pl, i):set_value(v, PBD.GroupControlDisposition.NoGroup)\n"
                         "end\n";
    for (const Bundle& b : kBundles) {
        Change c;
        c.bundle = &b;
        c.bank = bankOf(b.name);
        if (c.bank.names.size() >= 2) c.program = otherProgram(c.bank);
        std::string error;
        auto plugin = vst3host::Plugin::load(bundlePath(b.name), error);
        ASSERT_TRUE(plugin) << error;
        // The first continuous parameter (the first switch where there is
        // none), moved to a value its program does not hold.
        std::vector<vst3host::Parameter> shown;
        for (const vst3host::Parameter& p : plugin->parameters())
            if (!(p.flags & vst3::kIsProgramChange)) shown.push_back(p);
        ASSERT_FALSE(shown.empty()) << b.name;
        c.control = 0;
        for (size_t i = shown.size(); i-- > 0;)
            if (shown[i].stepCount == 0) c.control = i;
        const vst3host::Parameter& moved = shown[c.control];
        c.id = moved.id;
        // The waveshaper keeps its state as a chunk and names no program.
        const float held = c.bank.values.empty()
                               ? static_cast<float>(moved.defaultValue)
                               : c.bank.values.at(static_cast<size_t>(std::max(c.program, 0))).at(c.id);
        if (moved.stepCount == 0)
            c.value = held == 0.3125f ? 0.6875 : 0.3125;
        else
            c.value = held > 0.5f ? 0.0 : 1.0;
        script += "change('" + componentClassId(b) + "', '" + b.name + "', '" +
                  (c.program >= 0 ? presetUri(b, c.program) : std::string()) + "', " + std::to_string(c.control) +
                  ", " + std::to_string(c.value) + ")\n";
        changes.push_back(c);
    }
    script += "settle()\ns:save_state('', false, false, false, false, false)\nclose()\n";
    const cli::Result first = home.session("restore", script);
    ASSERT_EQ(first.exitCode, 0);

    const cli::Result again = home.session(
        "restore",
        "local s = load_session(dir, 's')\n"
        "assert(s, 'the session did not load')\n"
        "for r in s:get_routes():iter() do\n"
        "  local pl = r:nth_plugin(0)\n"
        "  if not pl:isnil() then\n"
        "    local uid = pl:to_insert():plugin(0):unique_id()\n"
        "    for _, i in ipairs(controls(pl)) do\n"
        "      print(string.format('value\\t%s\\t%d\\t%.9g', uid, i,\n"
        "        ARDOUR.LuaAPI.get_plugin_insert_param(pl:to_insert(), i, true)))\n"
        "    end\n"
        "  end\n"
        "end\n"
        "settle()\n"
        "s:save_state('again', false, false, false, false, false)\n"
        "close()\n",
        false);
    const std::string saved = cli::slurp(home.sessionDir("restore") + "/s.ardour");
    const std::string resaved = cli::slurp(home.sessionDir("restore") + "/again.ardour");
    ASSERT_FALSE(resaved.empty()) << again.out << again.err;
    for (const Change& c : changes) {
        SCOPED_TRACE(c.bundle->name);
        const std::string uid = componentClassId(*c.bundle);
        const std::vector<uint8_t> before = savedComponentState(saved, uid);
        const std::vector<uint8_t> after = savedComponentState(resaved, uid);
        ASSERT_FALSE(before.empty());
        const ProgramsRecord state = programsOf(after);
        EXPECT_TRUE(before == after) << "the reloaded plug-in's state differs from the saved one: "
                                     << difference(programsOf(before), state);
        if (state.ok) {
            ASSERT_EQ(state.current, std::max(c.program, 0));
            EXPECT_EQ(state.values.at(static_cast<size_t>(state.current)).at(c.id), static_cast<float>(c.value));
        } else {
            EXPECT_STREQ(c.bundle->name, "Vitrane") << "only the waveshaper keeps a chunk";
        }
        bool shown = false;
        for (const auto& row : tagged(again.out, "value"))
            if (row.size() == 3 && row[0] == uid && row[1] == std::to_string(c.control)) {
                shown = true;
                EXPECT_EQ(std::stof(row[2]), static_cast<float>(c.value));
            }
        EXPECT_TRUE(shown) << again.out;
    }
}

}  // namespace
