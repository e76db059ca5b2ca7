// `plughost gui` on the four CLAP plug-ins with an editor, under Xvfb: the
// editor embedded with gui.set_parent into plughost's own window and driven
// by the host library's run loop (the plug-in's timer and its X
// connection's descriptor) shows what the VST 2 library's editor draws, a
// real click reaches plughost as the same automate line, and the window
// closes cleanly.
#include "x11_fixture.h"

#include <string>
#include <vector>

#include "bundle_support.h"
#include "claphost.h"
#include "cli_support.h"

namespace {

using namespace bundles;
using namespace testing_support;

class PlughostClapGui : public X11Test, public ::testing::WithParamInterface<Product> {};

// What the VST 2 library's `plughost shot` draws with `args`, and the lines
// it prints.
Picture vst2Shot(const std::string& name, const std::string& args, std::string& out) {
    const std::string dir = cli::tempDir("clap-gui-" + name);
    const auto r = cli::run(cli::plughost() + " shot " + q(vst(name)) + " " + q(dir + "/vst2.png") + args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    out = r.out;
    return r.exitCode == 0 ? readPicture(dir + "/vst2.png") : Picture();
}

TEST_P(PlughostClapGui, ShowsTheEditorAndHearsAClick) {
    const Product& pr = GetParam();
    std::set<uint32_t> ids;
    {
        std::string error;
        auto c = claphost::Plugin::load(clapFile(pr.name), error);
        ASSERT_TRUE(c) << error;
        for (const claphost::Parameter& p : c->parameters()) ids.insert(p.id);
    }
    int x = 0, y = 0;
    ASSERT_TRUE(findAutomatingClick(pr.name, ids, x, y));
    std::string plainOut, clickOut;
    const Picture plain = vst2Shot(pr.name, "", plainOut);
    const Picture clicked =
        vst2Shot(pr.name, " --click " + std::to_string(x) + "," + std::to_string(y), clickOut);
    ASSERT_FALSE(plain.empty());
    ASSERT_FALSE(clicked.empty());

    PlughostGui gui;
    ASSERT_TRUE(gui.open(clapFile(pr.name)));
    EXPECT_EQ(gui.width, static_cast<unsigned>(plain.width));
    EXPECT_EQ(gui.height, static_cast<unsigned>(plain.height));
    Display* d = openDisplay();
    ASSERT_NE(d, nullptr);
    // The editor made its own window inside plughost's.
    EXPECT_EQ(childWindows(d, gui.window).size(), 1u);
    EXPECT_TRUE(waitFor([&] { return windowPicture(d, gui.window, plain.width, plain.height) == plain; }, 100,
                        std::chrono::milliseconds(50)))
        << samePicture(plain, windowPicture(d, gui.window, plain.width, plain.height)).message();

    if (onPath("xdotool")) {
        const std::vector<std::string> expected = [&] {
            std::vector<std::string> lines;
            std::istringstream in(clickOut);
            for (std::string l; std::getline(in, l);)
                if (l.rfind("automate ", 0) == 0) lines.push_back(l);
            return lines;
        }();
        ASSERT_FALSE(expected.empty());
        ASSERT_EQ(0, xdotool("mousemove --window " + gui.id() + " " + std::to_string(x) + " " + std::to_string(y) +
                             " click 1"));
        for (const std::string& line : expected) {
            std::string got;
            ASSERT_TRUE(gui.process.waitLine("automate ", got, 20)) << "no automation for the click";
            EXPECT_EQ(got, line);
        }
        EXPECT_TRUE(waitFor([&] { return windowPicture(d, gui.window, plain.width, plain.height) == clicked; }, 100,
                            std::chrono::milliseconds(50)))
            << samePicture(clicked, windowPicture(d, gui.window, plain.width, plain.height)).message();
    }
    XCloseDisplay(d);
    EXPECT_EQ(gui.process.stop(), 0);
}

const Product kEditors[] = {kProducts[0], kProducts[1], kProducts[2], kProducts[3]};
INSTANTIATE_TEST_SUITE_P(Editors, PlughostClapGui, ::testing::ValuesIn(kEditors), productName);

// gui --scale 2 in every format (VST 2: the kit's request, VST 3:
// setContentScaleFactor before attached, CLAP: set_scale before
// set_parent): plughost's window is twice the editor's logical size and
// shows what the VST 2 library's shot draws at 2.
TEST_P(PlughostClapGui, ScaleTwoOpensTwiceTheSizeInEveryFormat) {
    const Product& pr = GetParam();
    std::string out1, out2;
    const Picture plain = vst2Shot(pr.name, "", out1);
    const Picture scaled = vst2Shot(pr.name, " --scale 2", out2);
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(scaled.width, 2 * plain.width);
    ASSERT_EQ(scaled.height, 2 * plain.height);
    for (const std::string& file : {vst(pr.name), bundle(pr.name), clapFile(pr.name)}) {
        SCOPED_TRACE(file);
        PlughostGui gui;
        ASSERT_TRUE(gui.open(file, {"--scale", "2"}));
        EXPECT_EQ(gui.width, static_cast<unsigned>(scaled.width));
        EXPECT_EQ(gui.height, static_cast<unsigned>(scaled.height));
        Display* d = openDisplay();
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(waitFor([&] { return windowPicture(d, gui.window, scaled.width, scaled.height) == scaled; }, 100,
                            std::chrono::milliseconds(50)))
            << samePicture(scaled, windowPicture(d, gui.window, scaled.width, scaled.height)).message();
        XCloseDisplay(d);
        EXPECT_EQ(gui.process.stop(), 0);
    }
}

class PlughostClapGuiSeconds : public X11Test {};

// --seconds ends it by itself: the window opened, then closed, exit status 0.
TEST_F(PlughostClapGuiSeconds, EndsByItself) {
    const auto r = cli::run(cli::plughost() + " gui " + q(clapFile("Qel")) + " --seconds 0.5");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.rfind("open ", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nclosed\n"), std::string::npos) << r.out;
    EXPECT_EQ(r.err, "");
}

}  // namespace
