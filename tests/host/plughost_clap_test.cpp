// plughost with CLAP plug-ins, as a user runs it: every command that takes a
// plug-in takes build/clap/<Name>.clap beside build/vst/<Name>.so, with the
// same options, and gives the same sound and the same pictures; `info` shows
// the CLAP descriptor, ports and parameters; a file that is no CLAP plug-in
// is one line and nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bundle_support.h"
#include "claphost.h"
#include "cli_support.h"
#include "editor_fixture.h"
#include "fxp.h"
#include "vst3host.h"
#include "vsthost.h"

namespace {

using cli::run;
using namespace bundles;

std::unique_ptr<claphost::Plugin> loadClap(const std::string& name) {
    std::string error;
    auto p = claphost::Plugin::load(clapFile(name), error);
    EXPECT_TRUE(p) << error;
    return p;
}

std::vector<uint32_t> clapIds(const claphost::Plugin& p) {
    std::vector<uint32_t> ids;
    for (const claphost::Parameter& q : p.parameters()) ids.push_back(q.id);
    return ids;
}

// --- render --------------------------------------------------------------------------

class PlughostClapRender : public ::testing::TestWithParam<Product> {};

// The same input through the library and through the CLAP file, at two rates
// and block sizes (one odd), at the defaults, with every parameter moved,
// with a program (through the plug-in's state) and a parameter by name, and
// through the adding call: the same file, to the bit.
TEST_P(PlughostClapRender, SoundsAsTheVst2LibraryToTheBit) {
    const Product& pr = GetParam();
    auto c = loadClap(pr.name);
    ASSERT_TRUE(c);
    auto v = testing_support::loadPluginFile(vst(pr.name));
    ASSERT_TRUE(v);
    const std::vector<uint32_t> ids = clapIds(*c);
    ASSERT_FALSE(ids.empty());
    // Every VST 2 parameter is a CLAP parameter of the same number, but for
    // at most one trigger that has none.
    ASSERT_GE(ids.size() + 1, static_cast<size_t>(v->numParams()));
    for (uint32_t id : ids) ASSERT_LT(id, static_cast<uint32_t>(v->numParams()));

    std::string moved;
    for (uint32_t id : ids) moved += " --set " + std::to_string(id) + "=" + fixed6(oddValue(id));
    std::string byName = " --set " + q(host::trim(v->paramName(static_cast<int32_t>(ids.front()))) + "=0.25");
    if (v->numPrograms() > 1) byName = " --program " + std::to_string(v->numPrograms() - 1) + byName;
    const struct {
        const char* what;
        std::string args;
    } variants[] = {
        {"defaults", ""},
        {"every parameter moved", moved},
        {"program and name", byName},
        {"adding", " --accumulate" + moved},
    };

    const std::string dir = cli::tempDir(std::string("clap-render-") + pr.name);
    for (const auto& [rate, block] : {std::pair<int, int>{44100, 512}, {96000, 77}}) {
        const std::string in = dir + "/in-" + std::to_string(rate) + ".wav";
        writeInput(in, rate, 0.6);
        for (const auto& variant : variants) {
            SCOPED_TRACE(std::string(variant.what) + " at " + std::to_string(rate) + " Hz, blocks of " +
                         std::to_string(block));
            const std::string tail = " --block " + std::to_string(block) + variant.args;
            const auto r2 = run(cli::plughost() + " render " + q(vst(pr.name)) + " " + q(in) + " " +
                                q(dir + "/vst2.wav") + tail);
            ASSERT_EQ(r2.exitCode, 0) << r2.err;
            const auto rc = run(cli::plughost() + " render " + q(clapFile(pr.name)) + " " + q(in) + " " +
                                q(dir + "/clap.wav") + tail);
            ASSERT_EQ(rc.exitCode, 0) << rc.err;
            EXPECT_EQ(rc.err, "");
            EXPECT_NE(rc.out.find("through " + clapFile(pr.name) + " to "), std::string::npos) << rc.out;
            EXPECT_TRUE(sameFile(dir + "/vst2.wav", dir + "/clap.wav"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Every, PlughostClapRender, ::testing::ValuesIn(kProducts), productName);

// --- info ----------------------------------------------------------------------------

// The kind among the features each descriptor names after "audio-effect"
// and "stereo".
struct Kind {
    const char* name;
    const char* features;  // as info prints them after the first two
};
const Kind kKinds[] = {
    {"Qel", "\"compressor\""},      {"VarnPhaser", "\"phaser\""},          {"Vitrane", "\"distortion\""},
    {"Lumbra", "\"chorus\""},       {"ovk-Skelvo", "\"pitch-shifter\""},    {"Kindra", "\"distortion\""},
    {"Trevalle", "\"mixing\" \"utility\""}, {"Ostrand", "\"utility\""}, {"Rectifier", "\"distortion\""},
};

std::string featuresOf(const std::string& name) {
    for (const Kind& k : kKinds)
        if (name == k.name) return k.features;
    return "";
}

// The text after `key` in `line`, up to the closing quote: `display "x y"`.
std::string quotedAfter(const std::string& line, const std::string& key) {
    const size_t at = line.find(key + " \"");
    if (at == std::string::npos) return "(missing)";
    const size_t from = at + key.size() + 1;
    size_t end = from + 1;
    while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
    return line.substr(from, end + 1 - from);
}

class PlughostClapInfo : public ::testing::TestWithParam<Product> {};

// The descriptor (identity from the one URI base, the VST 3 factory's
// vendor and address, the suite's version, the features), the two stereo
// ports, every parameter (its ID the VST 2 index, its name the VST 2 name,
// its text the VST 3 bundle's text, its value the VST 2 value across its
// range, automatable), and the programs the state holds.
TEST_P(PlughostClapInfo, ShowsDescriptorPortsParametersAndPrograms) {
    const Product& pr = GetParam();
    auto c = loadClap(pr.name);
    ASSERT_TRUE(c);
    auto v = testing_support::loadPluginFile(vst(pr.name));
    ASSERT_TRUE(v);
    auto b = loadBundle(pr.name);
    ASSERT_TRUE(b);
    const auto r = run(cli::plughost() + " info " + q(clapFile(pr.name)));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string& out = r.out;
    const auto has = [&out](const std::string& line) {
        const std::vector<std::string> lines = linesOf(out);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    const auto one = [](const std::string& text, const std::string& prefix) {
        const std::vector<std::string> l = linesStarting(text, prefix);
        EXPECT_EQ(l.size(), 1u) << prefix << "\n" << text;
        return l.empty() ? std::string() : l[0];
    };

    std::string lower = pr.name;
    for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const std::string version = run(cli::plughost() + " --version").out.substr(9);
    const vst3host::Identity& id = b->identity();
    EXPECT_TRUE(has("Plug-in:        " + clapFile(pr.name))) << out;
    EXPECT_TRUE(has("Format:         CLAP")) << out;
    EXPECT_TRUE(has("Entry version:  1.2.10")) << out;
    EXPECT_TRUE(has("CLAP version:   1.2.10")) << out;
    EXPECT_TRUE(has("Plug-ins:       1")) << out;
    EXPECT_TRUE(has("ID:             " + inQuotes("org.example." + lower))) << out;
    EXPECT_TRUE(has("Name:           " + inQuotes(pr.label))) << out;
    EXPECT_TRUE(has("Vendor:         " + inQuotes(id.vendor))) << out;
    EXPECT_TRUE(has("URL:            " + inQuotes(id.url))) << out;
    EXPECT_TRUE(has("Manual URL:     " + inQuotes(id.url))) << out;
    EXPECT_TRUE(has("Support URL:    " + inQuotes(id.url))) << out;
    EXPECT_TRUE(has("Version:        " + inQuotes(version.substr(0, version.find(' '))))) << out;
    EXPECT_NE(one(out, "Description:    "), "Description:    \"\"") << out;
    EXPECT_TRUE(has("Features:       \"audio-effect\" \"stereo\" " + featuresOf(pr.name))) << out;
    EXPECT_TRUE(has(std::string("Editor:         ") + (pr.editor ? "yes" : "no"))) << out;
    EXPECT_TRUE(has("Latency:        0")) << out;
    EXPECT_TRUE(has("  audio input 0: id 0, \"Stereo In\", 2 channels, main, port type \"stereo\", in-place pair 0"))
        << out;
    EXPECT_TRUE(has("  audio output 0: id 0, \"Stereo Out\", 2 channels, main, port type \"stereo\", in-place pair 0"))
        << out;
    EXPECT_TRUE(linesStarting(out, "  audio input 1").empty() && linesStarting(out, "  audio output 1").empty())
        << out;

    // The VST 3 bundle's info, whose display texts the CLAP texts match.
    const auto r3 = run(cli::plughost() + " info " + q(bundle(pr.name)));
    ASSERT_EQ(r3.exitCode, 0) << r3.err;
    const std::vector<uint32_t> ids = clapIds(*c);
    EXPECT_TRUE(has("Parameters (" + std::to_string(ids.size()) + "):")) << out;
    for (const claphost::Parameter& p : c->parameters()) {
        SCOPED_TRACE("parameter " + std::to_string(p.id));
        const int32_t k = static_cast<int32_t>(p.id);
        char number[16];
        std::snprintf(number, sizeof number, "  %3u  ", p.id);
        const std::string l = one(out, number + std::string("name ") + inQuotes(host::trim(v->paramName(k))));
        const std::string l3 = one(r3.out, number + std::string("title "));
        EXPECT_EQ(quotedAfter(l, "text"), quotedAfter(l3, "display")) << l << "\n" << l3;
        // A stepped parameter's value is the step the VST 2 value stands
        // for, the nearest.
        const bool stepped = (p.flags & clap::CLAP_PARAM_IS_STEPPED) != 0;
        const double across = static_cast<double>(v->getParameter(k)) * (p.max - p.min);
        const double value = p.min + (stepped ? std::round(across) : across);
        EXPECT_NE(l.find(" value " + fixed6(value) + " "), std::string::npos) << l;
        EXPECT_NE(l.find("  range " + fixed6(p.min) + ".." + fixed6(p.max) + "  default " + fixed6(p.defaultValue)),
                  std::string::npos)
            << l;
        EXPECT_NE(l.find("automatable"), std::string::npos) << l;
        EXPECT_EQ(l.find("stepped") != std::string::npos, stepped) << l;
    }

    // The programs by the names the state keeps: as the VST 2 library
    // names them, but for an untouched "Init", which a VST 2 host sees with
    // its number ("Init 2") and the state keeps as it is; none for a
    // plug-in whose state is its chunk.
    EXPECT_TRUE(has("Programs (" + std::to_string(v->numPrograms()) + "):")) << out;
    std::vector<std::string> names;
    for (int32_t i = 0; i < v->numPrograms(); ++i) {
        const std::string shown = host::programOwnName(*v, i);
        names.push_back(shown == "Init " + std::to_string(i + 1) ? "Init" : shown);
    }
    for (int32_t i = 0; i < v->numPrograms(); ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "  %3d  ", i);
        EXPECT_TRUE(has(number + inQuotes(names[static_cast<size_t>(i)]))) << i << "\n" << out;
    }
    if (v->numPrograms() > 0) {
        EXPECT_TRUE(has("Current program: 0 " + inQuotes(names[0]))) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(Every, PlughostClapInfo, ::testing::ValuesIn(kProducts), productName);

// --- shot ----------------------------------------------------------------------------

class PlughostClapShot : public ::testing::TestWithParam<Product> {};

// The editor drawn headless through the plug-in's "suite.editor-access":
// the same picture as the library's, at the defaults, with a program and a
// setting, and after a click, whose parameter change is printed alike.
TEST_P(PlughostClapShot, DrawsAsTheVst2Library) {
    const Product& pr = GetParam();
    auto c = loadClap(pr.name);
    ASSERT_TRUE(c);
    auto v = testing_support::loadPluginFile(vst(pr.name));
    ASSERT_TRUE(v);
    const std::vector<uint32_t> idList = clapIds(*c);
    int x = 0, y = 0;
    ASSERT_TRUE(findAutomatingClick(pr.name, std::set<uint32_t>(idList.begin(), idList.end()), x, y))
        << "no click automates a parameter";
    const std::string click = " --click " + std::to_string(x) + "," + std::to_string(y);
    SCOPED_TRACE("clicked at " + std::to_string(x) + "," + std::to_string(y));

    const std::string dir = cli::tempDir(std::string("clap-shot-") + pr.name);
    const struct {
        const char* what;
        std::string args;
    } variants[] = {
        {"defaults", ""},
        {"program and setting", std::string(v->numPrograms() > 1 ? " --program 1" : "") + " --set " +
                                    std::to_string(idList.back()) + "=0.8"},
        {"click", click},
    };
    for (const auto& variant : variants) {
        SCOPED_TRACE(variant.what);
        const auto r2 = run(cli::plughost() + " shot " + q(vst(pr.name)) + " " + q(dir + "/vst2.png") + variant.args);
        ASSERT_EQ(r2.exitCode, 0) << r2.err;
        const auto rc =
            run(cli::plughost() + " shot " + q(clapFile(pr.name)) + " " + q(dir + "/clap.png") + variant.args);
        ASSERT_EQ(rc.exitCode, 0) << rc.err;
        EXPECT_EQ(rc.err, "");
        const testing_support::Picture a = testing_support::readPicture(dir + "/vst2.png");
        const testing_support::Picture b = testing_support::readPicture(dir + "/clap.png");
        ASSERT_FALSE(a.empty());
        EXPECT_TRUE(testing_support::samePicture(a, b));
        const std::vector<std::string> automated = linesStarting(rc.out, "automate ");
        EXPECT_EQ(automated, linesStarting(r2.out, "automate ")) << r2.out << rc.out;
        if (variant.args == click)
            EXPECT_FALSE(automated.empty()) << "the click printed no automate line";
        else
            EXPECT_TRUE(automated.empty()) << rc.out;
        EXPECT_EQ(linesStarting(rc.out, "wrote ").size(), 1u) << rc.out;
    }
}

// --scale S: the editor drawn at S in every format (VST 2 through the
// kit's request, VST 3 through setContentScaleFactor, CLAP through
// set_scale): the picture is the logical size times S, each side rounded,
// and the same in the three; --scale 1 is the picture without it; a click
// at device (2x, 2y) at 2 prints what a click at (x, y) prints at 1.
TEST_P(PlughostClapShot, ScaledShotsAgreeInEveryFormat) {
    const Product& pr = GetParam();
    auto c = loadClap(pr.name);
    ASSERT_TRUE(c);
    const std::vector<uint32_t> idList = clapIds(*c);
    int x = 0, y = 0;
    ASSERT_TRUE(findAutomatingClick(pr.name, std::set<uint32_t>(idList.begin(), idList.end()), x, y))
        << "no click automates a parameter";
    const std::string dir = cli::tempDir(std::string("clap-shot-scale-") + pr.name);
    const std::string files[] = {vst(pr.name), bundle(pr.name), clapFile(pr.name)};
    struct Shot {
        testing_support::Picture picture;
        std::vector<std::string> automated, wrote;
    };
    const auto shot = [&](const std::string& file, const std::string& args) {
        Shot out;
        const std::string png = dir + "/shot.png";
        std::remove(png.c_str());
        const auto r = run(cli::plughost() + " shot " + q(file) + " " + q(png) + args);
        EXPECT_EQ(r.exitCode, 0) << file << args << ": " << r.err;
        EXPECT_EQ(r.err, "") << file << args;
        if (r.exitCode != 0) return out;
        out.picture = testing_support::readPicture(png);
        out.automated = linesStarting(r.out, "automate ");
        out.wrote = linesStarting(r.out, "wrote ");
        return out;
    };
    const Shot plain = shot(vst(pr.name), "");
    ASSERT_FALSE(plain.picture.empty());
    const int w = plain.picture.width, h = plain.picture.height;
    const Shot clickedAt1 = shot(vst(pr.name), " --click " + std::to_string(x) + "," + std::to_string(y));
    ASSERT_FALSE(clickedAt1.automated.empty());

    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        EXPECT_TRUE(testing_support::samePicture(plain.picture, shot(file, " --scale 1").picture));
        for (double scale : {1.5, 2.0}) {
            SCOPED_TRACE(scale);
            const int sw = static_cast<int>(std::lround(w * scale)), sh = static_cast<int>(std::lround(h * scale));
            std::ostringstream arg;
            arg << " --scale " << scale;
            const Shot scaled = shot(file, arg.str());
            EXPECT_EQ(scaled.picture.width, sw);
            EXPECT_EQ(scaled.picture.height, sh);
            EXPECT_EQ(scaled.wrote, std::vector<std::string>{"wrote " + dir + "/shot.png (" + std::to_string(sw) +
                                                             " x " + std::to_string(sh) + ")"});
            EXPECT_TRUE(scaled.automated.empty());
            if (file != files[0]) {
                const Shot reference = shot(files[0], arg.str());
                EXPECT_TRUE(testing_support::samePicture(reference.picture, scaled.picture))
                    << "not the VST 2 library's picture at this scale";
            }
        }
        const Shot clicked =
            shot(file, " --scale 2 --click " + std::to_string(2 * x) + "," + std::to_string(2 * y));
        EXPECT_EQ(clicked.automated, clickedAt1.automated) << "the click at 2 changed something else";
    }
}

const Product kEditors[] = {kProducts[0], kProducts[1], kProducts[2], kProducts[3]};
INSTANTIATE_TEST_SUITE_P(Editors, PlughostClapShot, ::testing::ValuesIn(kEditors), productName);

// A plug-in without an editor is refused, and nothing is written.
TEST(PlughostClapShot, APlugInWithoutAnEditorIsOneLine) {
    const std::string dir = cli::tempDir("clap-shot-none");
    const auto r = run(cli::plughost() + " shot " + q(clapFile("Kindra")) + " " + q(dir + "/out.png"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "plughost: shot: " + clapFile("Kindra") + " has no editor\n");
    EXPECT_FALSE(cli::exists(dir + "/out.png"));
}

// --- options, bench, presets ---------------------------------------------------------

// Parameters by number are the plug-in's IDs: Vitrane's trigger, which is
// no CLAP parameter, and numbers past the last are refused; so are unknown
// names, values outside 0..1, unknown programs and any program of a
// plug-in whose state holds none: one line, nothing written.
TEST(PlughostClapOptions, RefusalsAreOneLine) {
    const std::string dir = cli::tempDir("clap-options");
    cli::Sound in;
    in.samples = {0.5f, -0.5f};
    ASSERT_TRUE(cli::writeSound(dir + "/in.wav", in));
    const struct {
        std::string plugin, args, says;
    } cases[] = {
        {"Vitrane", "--set 0=0.5", "no parameter has the ID 0"},
        {"Trevalle", "--set 7=0.5", "no parameter has the ID 7"},
        {"Trevalle", "--set 'No Such=0.5'", "unknown parameter 'No Such'"},
        {"Trevalle", "--set 0=1.5", "outside 0..1"},
        {"Trevalle", "--program 16", "unknown program 16 (the plug-in has 16 programs, numbered from 0)"},
        {"Trevalle", "--program -1", "unknown program -1"},
        {"ovk-Skelvo", "--program 1", "unknown program 1 (the plug-in has 1 programs, numbered from 0)"},
        {"Vitrane", "--program 0", "holds no programs plughost can select"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugin + " " + c.args);
        const auto r = run(cli::plughost() + " render " + q(clapFile(c.plugin)) + " " + q(dir + "/in.wav") + " " +
                           q(dir + "/out.wav") + " " + c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.rfind("plughost: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(run("ls -A " + q(dir)).out, "in.wav\n");
    }
}

// One run measures libraries, bundles and CLAP files side by side.
TEST(PlughostClapBench, MeasuresClapBesideVst2AndVst3) {
    const auto r = run(cli::plughost() + " bench " + q(vst("Ostrand")) + " " + q(bundle("Ostrand")) + " " +
                       q(clapFile("Ostrand")) + " " + q(clapFile("Qel")) + " --rounds 1 --seconds 0.01 --block 64");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    for (const std::string& s : {vst("Ostrand"), bundle("Ostrand"), clapFile("Ostrand"), clapFile("Qel")})
        EXPECT_EQ(linesStarting(r.out, s + " ").size(), 1u) << s << "\n" << r.out;
}

// The demo writes a CLAP file's render beside the library's, under its own
// name, the same sound.
TEST(PlughostClapDemo, RendersBesideTheLibrary) {
    const std::string dir = cli::tempDir("clap-demo");
    const auto r = run(cli::plughost() + " demo --out " + q(dir) + " " + q(vst("Kindra")) + " " +
                       q(clapFile("Kindra")));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(sameFile(dir + "/Kindra.wav", dir + "/Kindra.clap.wav"));
}

// Preset files are VST 2 files. A CLAP plug-in takes a file's parameter
// values, a program or a whole bank, and sounds as the library does with the
// same file; it saves none, and takes no chunk and no other plug-in's file:
// one line, nothing written.
TEST(PlughostClapPresets, LoadValuesAndRefuseTheRest) {
    const std::string dir = cli::tempDir("clap-presets");
    writeInput(dir + "/in.wav", 44100, 0.3);
    const struct {
        const char* file;
        std::string args;
    } saves[] = {
        {"t.fxp", "preset save " + q(vst("Trevalle")) + " " + q(dir + "/t.fxp") + " --program 2 --set 0=0.3"},
        {"t.fxb", "preset save-bank " + q(vst("Trevalle")) + " " + q(dir + "/t.fxb") + " --program 3 --set 1=0.6"},
        {"o.fxp", "preset save " + q(vst("Ostrand")) + " " + q(dir + "/o.fxp")},
        {"v.fxp", "preset save " + q(vst("Vitrane")) + " " + q(dir + "/v.fxp")},
    };
    for (const auto& s : saves) ASSERT_EQ(run(cli::plughost() + " " + s.args).exitCode, 0) << s.args;

    for (const std::string& with : {" --preset " + q(dir + "/t.fxp"), " --preset " + q(dir + "/t.fxb"),
                                    " --preset " + q(dir + "/t.fxb") + " --program 5 --set 2=0.1"}) {
        SCOPED_TRACE(with);
        const auto r2 = run(cli::plughost() + " render " + q(vst("Trevalle")) + " " + q(dir + "/in.wav") + " " +
                            q(dir + "/vst2.wav") + with);
        ASSERT_EQ(r2.exitCode, 0) << r2.err;
        const auto rc = run(cli::plughost() + " render " + q(clapFile("Trevalle")) + " " + q(dir + "/in.wav") + " " +
                            q(dir + "/clap.wav") + with);
        ASSERT_EQ(rc.exitCode, 0) << rc.err;
        EXPECT_TRUE(sameFile(dir + "/vst2.wav", dir + "/clap.wav"));
    }
    const auto info = run(cli::plughost() + " info " + q(clapFile("Trevalle")) + " --preset " + q(dir + "/t.fxb"));
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("\nWith the preset loaded:\nPlug-in:        " + clapFile("Trevalle") + "\n"),
              std::string::npos)
        << info.out;
    const std::vector<std::string> gain = linesStarting(info.out, "    1  name \"R Gain\"");
    ASSERT_EQ(gain.size(), 1u) << info.out;
    EXPECT_NE(gain[0].find(" value 0.600000 "), std::string::npos) << gain[0];
    EXPECT_EQ(linesStarting(info.out, "Current program: 3 ").size(), 1u) << info.out;

    std::system(("rm -f " + q(dir + "/vst2.wav") + " " + q(dir + "/clap.wav")).c_str());
    const std::string listing = run("ls -A " + q(dir)).out;
    const std::string c = q(clapFile("Trevalle"));
    const struct {
        std::string args, says;
    } cases[] = {
        {"preset save " + c + " " + q(dir + "/out.fxp"), "is a CLAP plug-in"},
        {"preset save-bank " + c + " " + q(dir + "/out.fxb"), "is a CLAP plug-in"},
        {"render " + c + " " + q(dir + "/in.wav") + " " + q(dir + "/out.wav") + " --preset " + q(dir + "/o.fxp"),
         "is for another plug-in"},
        {"render " + q(clapFile("Vitrane")) + " " + q(dir + "/in.wav") + " " + q(dir + "/out.wav") + " --preset " +
             q(dir + "/v.fxp"),
         "holds a chunk"},
        {"info " + q(clapFile("Vitrane")) + " --preset " + q(dir + "/v.fxp"), "holds a chunk"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.args);
        const auto r = run(cli::plughost() + " " + k.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("plughost: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(k.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(run("ls -A " + q(dir)).out, listing) << "something was written";
    }
}

// --- files that are no CLAP plug-in --------------------------------------------------

// Each command that loads a plug-in, given a VST 2 library renamed .clap, a
// VST 3 bundle's library renamed so, an empty file, a text file, a folder
// named .clap or nothing at all: one line, exit status 1, nothing on
// standard output and nothing written.
TEST(PlughostClapErrors, FilesThatAreNoClapPlugInAreOneLineAndWriteNothing) {
    const std::string dir = cli::tempDir("clap-errors");
    cli::Sound in;
    in.samples = {0.5f, -0.5f};
    ASSERT_TRUE(cli::writeSound(dir + "/in.wav", in));
    const std::string f = dir + "/f";
    ASSERT_EQ(std::system(("mkdir -p " + q(f + "/Folder.clap") + " && cp " + q(vst("Trevalle")) + " " +
                           q(f + "/Vst2.clap") + " && cp " +
                           q(bundle("Trevalle") + "/Contents/x86_64-linux/Trevalle.so") + " " + q(f + "/Vst3.clap") +
                           " && : > " + q(f + "/Empty.clap") + " && echo junk > " + q(f + "/Text.clap"))
                              .c_str()),
              0);
    const std::string listing = run("ls -AR " + q(dir)).out;
    const struct {
        std::string file, says;
    } files[] = {
        {f + "/Vst2.clap", "not a CLAP plug-in"},
        {f + "/Vst3.clap", "not a CLAP plug-in"},
        {f + "/Empty.clap", "Empty.clap"},
        {f + "/Text.clap", "Text.clap"},
        {f + "/Folder.clap", "Folder.clap"},
        {f + "/Missing.clap", "no such file"},
    };
    const std::string commands[] = {
        "info %s",
        "render %s " + q(dir + "/in.wav") + " " + q(dir + "/out.wav"),
        "shot %s " + q(dir + "/out.png"),
        "bench %s --rounds 1 --seconds 0.01",
        "gui %s --seconds 1",
        "demo --out " + q(dir + "/demo") + " %s",
    };
    for (const auto& bad : files) {
        for (const std::string& c : commands) {
            std::string line = c;
            line.replace(line.find("%s"), 2, q(bad.file));
            SCOPED_TRACE(line);
            const auto r = run(cli::plughost() + " " + line);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err.rfind("plughost: ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(bad.says), std::string::npos) << r.err;
            if (c.rfind("demo", 0) == 0) {
                // The demo writes its input and its table before the plug-ins.
                std::system(("rm -rf " + q(dir + "/demo")).c_str());
                continue;
            }
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(run("ls -AR " + q(dir)).out, listing) << "something was written";
        }
    }
}

}  // namespace
