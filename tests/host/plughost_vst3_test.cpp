// plughost with VST 3 bundles, as a user runs it: every command that takes a
// plug-in takes build/vst3/<Name>.vst3 beside build/vst/<Name>.so, with the
// same options, and gives the same sound and the same pictures; `info` shows
// the bundle's own description; a folder that is no working bundle is one
// line and nothing written.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "bundle_support.h"
#include "cli_support.h"
#include "editor_fixture.h"
#include "fxp.h"
#include "kit/headless.h"
#include "vst3host.h"
#include "vsthost.h"

namespace {

using cli::run;
using namespace bundles;

// --- render --------------------------------------------------------------------------

class PlughostVst3Render : public ::testing::TestWithParam<Product> {};

// The same input through the library and through the bundle, at two rates
// and block sizes (one odd), at the defaults, with every parameter moved, with
// a program and a parameter by name, and through the adding call: the same
// file, to the bit.
TEST_P(PlughostVst3Render, SoundsAsTheVst2LibraryToTheBit) {
    const Product& pr = GetParam();
    // Both plug-ins are also opened inside the test: the bundle for its parameter IDs, the library
    // for names and counts. The sound itself comes from separate plughost runs further down.
    auto b = loadBundle(pr.name);
    ASSERT_TRUE(b);
    auto v = testing_support::loadPluginFile(vst(pr.name));
    ASSERT_TRUE(v);
    // These IDs must not be empty, since front() is read from them below. The two checks that
    // follow work as a pair: with 7 library parameters, 6 or 7 IDs pass the first, and the second
    // keeps each ID within 0 to 6. The bundle's program parameter, whose ID is far above that
    // range, would fail the second check if it were in this list.
    const std::vector<uint32_t> ids = parameterIds(*b);
    // Every VST 2 parameter is a VST 3 parameter of the same number, but for
    // at most one trigger that has no VST 3 parameter.
    ASSERT_GE(ids.size() + 1, static_cast<size_t>(v->numParams()));
    for (uint32_t id : ids) ASSERT_LT(id, static_cast<uint32_t>(v->numParams()));

    std::string moved;
    // One option per parameter, joined into a single argument string, so one run moves all of
    // them. The values are computed from the ID, so the library and the bundle get identical
    // settings.
    for (uint32_t id : ids) moved += " --set " + std::to_string(id) + "=" + fixed6(oddValue(id));
    // The whole name=value pair is quoted as one shell word, because a parameter name can hold a
    // space, as "L Gain" does. The name is trimmed first, since the bundle's titles carry no
    // padding.
    std::string byName = " --set " + q(host::trim(v->paramName(static_cast<int32_t>(ids.front()))) + "=0.25");
    // Programs count from 0, so 16 programs give --program 15, the last one. A plug-in with a
    // single program has nothing to switch to and is tested with the parameter name alone.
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

    const std::string dir = cli::tempDir(std::string("vst3-render-") + pr.name);
    // The second pair changes rate and block size together. A block of 77 frames is no power of
    // two, so code that relies on round block lengths would show up as a difference in the files.
    for (const auto& [rate, block] : {std::pair<int, int>{44100, 512}, {96000, 77}}) {
        const std::string in = dir + "/in-" + std::to_string(rate) + ".wav";
        // The input is written once per rate and shared by all variants, so the two renders of a
        // pair read the very same file.
        writeInput(in, rate, 0.6);
        for (const auto& variant : variants) {
            SCOPED_TRACE(std::string(variant.what) + " at " + std::to_string(rate) + " Hz, blocks of " +
                         std::to_string(block));
            const std::string tail = " --block " + std::to_string(block) + variant.args;
            const auto r2 = run(cli::plughost() + " render " + q(vst(pr.name)) + " " + q(in) + " " +
                                q(dir + "/vst2.wav") + tail);
            // Each variant writes over the same two output files. The exit codes must therefore be
            // asserted before the comparison: after a failed run, the files of the variant before
            // would still be there and would match each other.
            ASSERT_EQ(r2.exitCode, 0) << r2.err;
            const auto r3 = run(cli::plughost() + " render " + q(bundle(pr.name)) + " " + q(in) + " " +
                                q(dir + "/vst3.wav") + tail);
            ASSERT_EQ(r3.exitCode, 0) << r3.err;
            EXPECT_EQ(r3.err, "");
            // The report has to name the bundle's path. Equal files alone would not show that the
            // second run went through the bundle.
            EXPECT_NE(r3.out.find("through " + bundle(pr.name) + " to "), std::string::npos) << r3.out;
            EXPECT_TRUE(sameFile(dir + "/vst2.wav", dir + "/vst3.wav"));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Every, PlughostVst3Render, ::testing::ValuesIn(kProducts), productName);

// --- info ----------------------------------------------------------------------------

class PlughostVst3Info : public ::testing::TestWithParam<Product> {};

// The bundle's identity, buses, parameters and programs: what the VST 2
// library says, in the VST 3 words (titles without padding, the label after
// the display, the program parameter), and what the host library reads.
TEST_P(PlughostVst3Info, ShowsIdentityParametersAndPrograms) {
    const Product& pr = GetParam();
    auto b = loadBundle(pr.name);
    ASSERT_TRUE(b);
    // The library serves as the reference: the names, labels, displays and values expected below
    // are read from it while it stands at its defaults, the state in which info shows the bundle.
    auto v = testing_support::loadPluginFile(vst(pr.name));
    ASSERT_TRUE(v);
    const auto r = run(cli::plughost() + " info " + q(bundle(pr.name)));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string& out = r.out;
    // Compares whole lines, not parts of them, so extra text after an expected value fails the
    // check. The lambda holds a reference to the output and splits it again on each call.
    const auto has = [&out](const std::string& line) {
        const std::vector<std::string> lines = linesOf(out);
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };

    const vst3host::Identity& id = b->identity();
    // Drops the first nine characters, the length of "plughost " with its space. The version check
    // below then keeps what stands before the next space. Output shorter than nine characters
    // would make substr throw and so fail the test.
    const std::string version = run(cli::plughost() + " --version").out.substr(9);
    EXPECT_FALSE(id.vendor.empty());
    const char* expected[] = {"Vendor:         ", "URL:            ", "E-mail:         "};
    const std::string* values[] = {&id.vendor, &id.url, &id.email};
    // The two arrays run in parallel: entry k of one is the printed heading, with its padding, for
    // entry k of the other. Adding a line means extending both and the loop bound.
    for (int k = 0; k < 3; ++k) EXPECT_TRUE(has(expected[k] + inQuotes(*values[k]))) << expected[k] << "\n" << out;
    // rfind with position 0 can match only at the very start, so a result of 0 means "begins
    // with". The same idiom checks the "plughost: " prefix of error lines in the tests below.
    EXPECT_EQ(id.url.rfind("https://", 0) == 0 || id.url.rfind("http://", 0) == 0, true) << id.url;
    EXPECT_EQ(id.email, "plugins@" + id.vendor);
    EXPECT_TRUE(has("Class name:     " + inQuotes(pr.label))) << out;
    EXPECT_TRUE(has("Category:       \"Audio Module Class\"")) << out;
    EXPECT_TRUE(has("Sub-categories: " + inQuotes(pr.subCategories))) << out;
    EXPECT_TRUE(has("Version:        " + inQuotes(version.substr(0, version.find(' '))))) << out;
    EXPECT_TRUE(has("SDK version:    " + inQuotes(id.sdkVersion))) << out;
    EXPECT_TRUE(has("Cardinality:    many instances")) << out;
    EXPECT_TRUE(has(std::string("Editor:         ") + (pr.editor ? "yes" : "no"))) << out;
    // The class ID: the base's hash, "Comp", then the VST 2 unique ID.
    char tailHex[16];
    // Eight digits with leading zeros keep the ID at a fixed width: a unique ID of 0xABC becomes
    // 00000ABC. The cast matches the unsigned type that %X expects.
    std::snprintf(tailHex, sizeof tailHex, "%08X", static_cast<uint32_t>(v->effect()->uniqueID));
    EXPECT_TRUE(has("Class ID:       " + id.classId)) << out;
    // The length is asserted before the ID is cut at 16, because substr throws when the start lies
    // past the end. 32 hexadecimal digits are 16 bytes; the last 16 digits are the two groups of
    // eight compared below.
    ASSERT_EQ(id.classId.size(), 32u);
    EXPECT_EQ(id.classId.substr(16), std::string("436F6D70") + tailHex);
    EXPECT_EQ(id.controllerClassId.substr(16), std::string("436F6E74") + tailHex);
    EXPECT_TRUE(has("Controller ID:  " + id.controllerClassId)) << out;

    for (const char* bus : {"  audio input 0: ", "  audio output 0: "}) {
        const std::vector<std::string> l = linesStarting(out, bus);
        // The count is asserted, not just expected, because l[0] is read on the next line. The
        // same guard stands before the parameter and program lines below.
        ASSERT_EQ(l.size(), 1u) << bus << "\n" << out;
        EXPECT_NE(l[0].find(", 2 channels, main, default active"), std::string::npos) << l[0];
    }
    EXPECT_TRUE(linesStarting(out, "  event ").empty()) << out;

    const std::vector<uint32_t> ids = parameterIds(*b);
    const bool programParam = v->numPrograms() > 1;
    // The program parameter is counted in the heading but is not among the IDs. Seven parameters
    // and 16 programs give "Parameters (8):", while seven parameters and one program give
    // "Parameters (7):".
    EXPECT_TRUE(has("Parameters (" + std::to_string(ids.size() + (programParam ? 1 : 0)) + "):")) << out;
    for (uint32_t i : ids) {
        SCOPED_TRACE("parameter " + std::to_string(i));
        const int32_t k = static_cast<int32_t>(i);
        char number[16];
        // The number is right-aligned in three columns, so ID 7 gives "    7  title ". With the
        // quoted name added, this prefix must pick out exactly one line.
        std::snprintf(number, sizeof number, "  %3u  title ", i);
        const std::vector<std::string> l = linesStarting(out, number + inQuotes(host::trim(v->paramName(k))));
        ASSERT_EQ(l.size(), 1u) << out;
        const std::string label = host::trim(v->paramLabel(k));
        // The label follows after one space, and an empty label adds none: "-6.0" with "dB"
        // becomes "-6.0 dB", while "Off" without a label stays "Off".
        const std::string display = host::trim(v->paramDisplay(k)) + (label.empty() ? "" : " " + label);
        EXPECT_NE(l[0].find("display " + inQuotes(display)), std::string::npos) << l[0];
        // The space after the value marks its end, so a number with further digits does not match.
        // The two spaces after the step count below do the same: without them, "steps 1" would
        // also be found in "steps 15".
        EXPECT_NE(l[0].find("value " + fixed6(v->getParameter(k)) + " "), std::string::npos) << l[0];
        // indexOf turns the ID into a position in the list. The two can differ when an ID is left
        // out: Vitrane has no parameter with the ID 0.
        const vst3host::Parameter& p = b->parameters()[static_cast<size_t>(b->indexOf(i))];
        EXPECT_NE(l[0].find("  steps " + std::to_string(p.stepCount) + "  "), std::string::npos) << l[0];
        EXPECT_NE(l[0].find("flags canAutomate"), std::string::npos) << l[0];
    }
    const std::vector<std::string> progLine = linesStarting(out, "  1349676903  title \"Program\"");
    if (programParam) {
        ASSERT_EQ(progLine.size(), 1u) << out;
        // The step count is one less than the number of values, so 16 programs make 15 steps.
        EXPECT_NE(progLine[0].find("steps " + std::to_string(v->numPrograms() - 1)), std::string::npos);
        EXPECT_NE(progLine[0].find("programChange"), std::string::npos) << progLine[0];
        EXPECT_NE(progLine[0].find("list"), std::string::npos) << progLine[0];
    } else {
        EXPECT_TRUE(progLine.empty()) << out;
    }

    EXPECT_TRUE(has("Programs (" + std::to_string(v->numPrograms()) + "):")) << out;
    // The current program is noted before the names are read and set again afterwards, so that
    // reading names leaves the library on the program it had.
    const int32_t current = v->program();
    std::vector<std::string> names;
    for (int32_t i = 0; i < v->numPrograms(); ++i) names.push_back(host::programOwnName(*v, i));
    v->setProgram(current);
    for (int32_t i = 0; i < v->numPrograms(); ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "  %3d  ", i);
        EXPECT_TRUE(has(number + inQuotes(names[static_cast<size_t>(i)]))) << i << "\n" << out;
    }
    // A freshly loaded plug-in is expected on program 0. The guard is needed because names is
    // empty when there are no programs, though the heading "Programs (0):" is still expected then.
    if (v->numPrograms() > 0) {
        EXPECT_TRUE(has("Current program: 0 " + inQuotes(names[0]))) << out;
    }
}

INSTANTIATE_TEST_SUITE_P(Every, PlughostVst3Info, ::testing::ValuesIn(kProducts), productName);

// The bundle as given, and the library inside it that was loaded.
TEST(PlughostVst3Info, NamesTheBundleAndItsLibrary) {
    // A plain test that does not use the fixture of the same name: the parameterized tests are
    // registered under the prefix "Every/", so the two do not clash.
    const auto r = run(cli::plughost() + " info " + q(bundle("Trevalle")));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The newline at the end of the expected text pins the end of the path. In the check below,
    // the library's path is the bundle's path as given plus the place inside it.
    EXPECT_NE(r.out.find("Plug-in:        " + bundle("Trevalle") + "\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Library:        " + bundle("Trevalle") + "/Contents/x86_64-linux/Trevalle.so\n"),
              std::string::npos)
        << r.out;
}

// --- shot ----------------------------------------------------------------------------

class PlughostVst3Shot : public ::testing::TestWithParam<Product> {};

// The editor drawn headless through the bundle's controller: the same
// picture as the library's, at the defaults, with a program and a setting,
// and after a click, whose parameter change is printed alike.
TEST_P(PlughostVst3Shot, DrawsAsTheVst2Library) {
    const Product& pr = GetParam();
    auto b = loadBundle(pr.name);
    ASSERT_TRUE(b);
    // The IDs are kept twice: the vector for its order, whose last entry the setting variant uses,
    // and the set for the search for a click.
    const std::vector<uint32_t> idList = parameterIds(*b);
    const std::set<uint32_t> ids(idList.begin(), idList.end());
    int x = 0, y = 0;
    // The click position is searched for at run time, so a changed editor layout needs no new
    // coordinates here. The assertion stops the test before it would click at 0,0 for want of a
    // position.
    ASSERT_TRUE(findAutomatingClick(pr.name, ids, x, y)) << "no click automates a parameter";
    const std::string click = " --click " + std::to_string(x) + "," + std::to_string(y);
    SCOPED_TRACE("clicked at " + std::to_string(x) + "," + std::to_string(y));

    const std::string dir = cli::tempDir(std::string("vst3-shot-") + pr.name);
    const struct {
        const char* what;
        std::string args;
    } variants[] = {
        {"defaults", ""},
        {"program and setting", std::string(b->programCount() > 1 ? " --program 1" : "") + " --set " +
                                    std::to_string(idList.back()) + "=0.8"},
        {"click", click},
    };
    for (const auto& variant : variants) {
        SCOPED_TRACE(variant.what);
        const auto r2 = run(cli::plughost() + " shot " + q(vst(pr.name)) + " " + q(dir + "/vst2.png") + variant.args);
        // As with the renders, both pictures are overwritten by each variant, so a failed run has
        // to end the test before old pictures are compared.
        ASSERT_EQ(r2.exitCode, 0) << r2.err;
        const auto r3 =
            run(cli::plughost() + " shot " + q(bundle(pr.name)) + " " + q(dir + "/vst3.png") + variant.args);
        ASSERT_EQ(r3.exitCode, 0) << r3.err;
        EXPECT_EQ(r3.err, "");
        const testing_support::Picture a = testing_support::readPicture(dir + "/vst2.png");
        const testing_support::Picture c = testing_support::readPicture(dir + "/vst3.png");
        // Two pictures that could not be read must not pass as the same picture, so the library's
        // has to hold something first.
        ASSERT_FALSE(a.empty());
        EXPECT_TRUE(testing_support::samePicture(a, c));
        const std::vector<std::string> automated = linesStarting(r3.out, "automate ");
        // Compares the lines' text and their order, so the parameter and value printed for the
        // click must agree as well as their number.
        EXPECT_EQ(automated, linesStarting(r2.out, "automate ")) << r2.out << r3.out;
        // The click is the only variant that may print automation. Settings and programs given as
        // options must not be reported as if the user had moved a control.
        if (variant.args == click)
            EXPECT_FALSE(automated.empty()) << "the click printed no automate line";
        else
            EXPECT_TRUE(automated.empty()) << r3.out;
        EXPECT_EQ(linesStarting(r3.out, "wrote ").size(), 1u) << r3.out;
    }
}

// Takes the first four products by position, so the order of the product table matters: each of
// them must have an editor for the shot test to succeed.
const Product kEditors[] = {kProducts[0], kProducts[1], kProducts[2], kProducts[3]};
INSTANTIATE_TEST_SUITE_P(Editors, PlughostVst3Shot, ::testing::ValuesIn(kEditors), productName);

// A bundle without an editor is refused, and nothing is written.
TEST(PlughostVst3Shot, ABundleWithoutAnEditorIsOneLine) {
    const std::string dir = cli::tempDir("vst3-shot-none");
    const auto r = run(cli::plughost() + " shot " + q(bundle("Kindra")) + " " + q(dir + "/out.png"));
    EXPECT_EQ(r.exitCode, 1);
    // The full text is compared, including the closing newline, so a second line or a different
    // wording fails.
    EXPECT_EQ(r.err, "plughost: shot: " + bundle("Kindra") + " has no editor\n");
    EXPECT_FALSE(cli::exists(dir + "/out.png"));
}

// --- options, bench, presets ---------------------------------------------------------

// Parameters by number are the bundle's IDs: Vitrane's trigger, which is no
// VST 3 parameter, and numbers past the last are refused; so are unknown
// names and programs, in one line, with nothing written.
TEST(PlughostVst3Options, RefusalsAreOneLine) {
    const std::string dir = cli::tempDir("vst3-options");
    cli::Sound in;
    // Two samples are enough, because each case is expected to be refused before it writes any
    // sound.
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
        {"ovk-Skelvo", "--program 1", "unknown program 1 (the plug-in has 1 programs, numbered from 0)"},
    };
    // The cases sit just past the limits: with 16 programs the last valid number is 15, so 16 is
    // refused, and with one program only 0 is valid. The arguments go to the shell as they are, so
    // the name with a space carries its own quotes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.plugin + " " + c.args);
        const auto r = run(cli::plughost() + " render " + q(bundle(c.plugin)) + " " + q(dir + "/in.wav") + " " +
                           q(dir + "/out.wav") + " " + c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.err.rfind("plughost: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        // Listing the folder catches an output under any name, hidden ones included, where a check
        // for out.wav would miss a temporary file left behind.
        EXPECT_EQ(run("ls -A " + q(dir)).out, "in.wav\n");
    }
}

// One run measures libraries and bundles side by side.
TEST(PlughostVst3Bench, MeasuresBundlesBesideLibraries) {
    const auto r = run(cli::plughost() + " bench " + q(vst("Ostrand")) + " " + q(bundle("Ostrand")) + " " +
                       q(bundle("Qel")) + " --rounds 1 --seconds 0.01 --block 64");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Only the presence of one result line per plug-in is checked, not the timings, which vary
    // from run to run. One round of a hundredth of a second keeps the test short.
    for (const std::string& s : {vst("Ostrand"), bundle("Ostrand"), bundle("Qel")})
        EXPECT_EQ(linesStarting(r.out, s + " ").size(), 1u) << s << "\n" << r.out;
}

// Preset files are VST 2 files. A bundle takes a file's parameter values, a
// program or a whole bank, and sounds as the library does with the same file;
// it saves none, and takes no chunk and no other plug-in's file: one line,
// nothing written.
TEST(PlughostVst3Presets, LoadValuesAndRefuseTheRest) {
    const std::string dir = cli::tempDir("vst3-presets");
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
    // The library writes the files, since a bundle saves none. Each save has to succeed, or the
    // later cases would fail for a missing file and not for the reason they test.
    for (const auto& s : saves) ASSERT_EQ(run(cli::plughost() + " " + s.args).exitCode, 0) << s.args;

    // The third case puts options on top of the bank: program 5 replaces the bank's current
    // program 3, then parameter 2 is set to 0.1. Library and bundle must combine them in the same
    // way.
    for (const std::string& with : {" --preset " + q(dir + "/t.fxp"), " --preset " + q(dir + "/t.fxb"),
                                    " --preset " + q(dir + "/t.fxb") + " --program 5 --set 2=0.1"}) {
        SCOPED_TRACE(with);
        const auto r2 = run(cli::plughost() + " render " + q(vst("Trevalle")) + " " + q(dir + "/in.wav") + " " +
                            q(dir + "/vst2.wav") + with);
        ASSERT_EQ(r2.exitCode, 0) << r2.err;
        const auto r3 = run(cli::plughost() + " render " + q(bundle("Trevalle")) + " " + q(dir + "/in.wav") + " " +
                            q(dir + "/vst3.wav") + with);
        ASSERT_EQ(r3.exitCode, 0) << r3.err;
        EXPECT_TRUE(sameFile(dir + "/vst2.wav", dir + "/vst3.wav"));
    }
    const auto info = run(cli::plughost() + " info " + q(bundle("Trevalle")) + " --preset " + q(dir + "/t.fxp"));
    ASSERT_EQ(info.exitCode, 0) << info.err;
    EXPECT_NE(info.out.find("\nWith the preset loaded:\nPlug-in:        " + bundle("Trevalle") + "\n"),
              std::string::npos)
        << info.out;
    EXPECT_EQ(linesStarting(info.out, "    0  title \"L Gain\"").size(), 1u) << info.out;
    // 0.300000 is the 0.3 that --set 0=0.3 stored when t.fxp was saved. at(0) throws when no line
    // matches, which fails the test in an orderly way; the count above is only expected and does
    // not stop it.
    EXPECT_NE(linesStarting(info.out, "    0  title \"L Gain\"").at(0).find(" value 0.300000 "), std::string::npos);

    std::system(("rm -f " + q(dir + "/vst2.wav") + " " + q(dir + "/vst3.wav")).c_str());
    // This listing is the baseline for the refusals. It compares names, not contents, so the cases
    // write to names that do not exist yet; overwriting a listed file would not be noticed.
    const std::string listing = run("ls -A " + q(dir)).out;
    const std::string b = q(bundle("Trevalle"));
    const struct {
        std::string args, says;
    } cases[] = {
        {"preset save " + b + " " + q(dir + "/out.fxp"), "is a VST 3 bundle"},
        {"preset save-bank " + b + " " + q(dir + "/out.fxb"), "is a VST 3 bundle"},
        {"render " + b + " " + q(dir + "/in.wav") + " " + q(dir + "/out.wav") + " --preset " + q(dir + "/o.fxp"),
         "is for another plug-in"},
        {"render " + q(bundle("Vitrane")) + " " + q(dir + "/in.wav") + " " + q(dir + "/out.wav") + " --preset " +
             q(dir + "/v.fxp"),
         "holds a chunk"},
        {"info " + q(bundle("Vitrane")) + " --preset " + q(dir + "/v.fxp"), "holds a chunk"},
    };
    // The preset cases separate two reasons for refusal: o.fxp comes from Ostrand and is given to
    // Trevalle, while v.fxp is given to the plug-in that saved it, so only its chunk can be the
    // cause.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const auto r = run(cli::plughost() + " " + c.args);
        EXPECT_EQ(r.exitCode, 1);
        // Standard output must stay empty even for info, so the preset has to be refused before
        // any of the bundle's description is printed.
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err.rfind("plughost: ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(run("ls -A " + q(dir)).out, listing) << "something was written";
    }
}

// Every command that takes a plug-in says it takes a bundle (and a CLAP file).
TEST(PlughostVst3Help, PluginArgumentsNameBothFormats) {
    for (const char* command : {"info", "render", "bench", "shot", "gui", "demo"}) {
        SCOPED_TRACE(command);
        const auto r = run(cli::plughost() + " " + command + " --help");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::vector<std::string> l = linesStarting(r.out, "  PLUGIN");
        // Exactly one line may describe the plug-in argument, and it has to name all three formats
        // in the same words for each command.
        ASSERT_EQ(l.size(), 1u) << r.out;
        EXPECT_NE(l[0].find("a VST 2 library (.so), a VST 3 bundle (.vst3) or a CLAP file (.clap)"), std::string::npos)
            << r.out;
    }
}

// --- folders that are no working bundle ---------------------------------------------

// Each command that loads a plug-in, given a folder that is no bundle, an
// empty folder, a bundle without its library, a bundle around a library that
// is no VST 3 plug-in, a damaged library or nothing at all: one line, exit
// status 1, nothing on standard output and nothing written.
TEST(PlughostVst3Errors, BrokenBundlesAreOneLineAndWriteNothing) {
    const std::string dir = cli::tempDir("vst3-errors");
    cli::Sound in;
    in.samples = {0.5f, -0.5f};
    ASSERT_TRUE(cli::writeSound(dir + "/in.wav", in));
    const std::string arch = dir + "/b";
    // The steps are joined with &&, so a failing copy or echo gives a nonzero status and stops the
    // test here. Vst2Inside has a library of the right name but the wrong kind. Other holds a real
    // VST 3 library whose name differs from the folder's, which must count as having none. Damaged
    // has a text file in place of a library.
    ASSERT_EQ(std::system(("mkdir -p " + q(arch + "/empty") + " " + q(arch + "/plain/sub") + " " +
                           q(arch + "/NoLibrary.vst3/Contents/x86_64-linux") + " " +
                           q(arch + "/Vst2Inside.vst3/Contents/x86_64-linux") + " " +
                           q(arch + "/Damaged.vst3/Contents/x86_64-linux") + " " +
                           q(arch + "/Other.vst3/Contents/x86_64-linux") + " && cp " + q(vst("Trevalle")) + " " +
                           q(arch + "/Vst2Inside.vst3/Contents/x86_64-linux/Vst2Inside.so") + " && cp " +
                           q(bundle("Trevalle") + "/Contents/x86_64-linux/Trevalle.so") + " " +
                           q(arch + "/Other.vst3/Contents/x86_64-linux/Trevalle.so") + " && echo junk > " +
                           q(arch + "/Damaged.vst3/Contents/x86_64-linux/Damaged.so") + " && echo x > " +
                           q(arch + "/plain/file.txt"))
                              .c_str()),
              0);
    // The listing goes into subfolders, so a file written inside one of the broken bundles is
    // noticed too. Missing.vst3 is never created, and must not appear afterwards either.
    const std::string listing = run("ls -AR " + q(dir)).out;
    const struct {
        std::string folder, says;
    } bundles[] = {
        {arch + "/plain", "not a VST 3 bundle"},
        {arch + "/empty", "not a VST 3 bundle"},
        {arch + "/NoLibrary.vst3", "without a library"},
        {arch + "/Other.vst3", "without a library"},
        {arch + "/Vst2Inside.vst3", "not a VST 3 plug-in"},
        {arch + "/Damaged.vst3", "cannot load"},
        {arch + "/Missing.vst3", "no such file or folder"},
    };
    // %s is a plain marker replaced below, not a printf format. The short times for bench and gui
    // keep a run brief should a folder be accepted by mistake.
    const std::string commands[] = {
        "info %s",
        "render %s " + q(dir + "/in.wav") + " " + q(dir + "/out.wav"),
        "shot %s " + q(dir + "/out.png"),
        "bench %s --rounds 1 --seconds 0.01",
        "gui %s --seconds 1",
    };
    // Each of the 7 folders goes through each of the 5 commands, 35 runs in all, and the message
    // must be the same kind whichever command meets the folder.
    for (const auto& bad : bundles) {
        for (const std::string& c : commands) {
            std::string line = c;
            // The marker is replaced in a copy, so the command can be used again for the next
            // folder. Only the first %s is replaced, and a command without one would make replace
            // throw.
            line.replace(line.find("%s"), 2, q(bad.folder));
            SCOPED_TRACE(line);
            const auto r = run(cli::plughost() + " " + line);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_EQ(r.err.rfind("plughost: ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(bad.says), std::string::npos) << r.err;
            EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
            EXPECT_EQ(r.out, "");
            EXPECT_EQ(run("ls -AR " + q(dir)).out, listing) << "something was written";
        }
    }
}

}  // namespace
