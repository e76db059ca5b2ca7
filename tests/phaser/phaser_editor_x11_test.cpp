// The phaser editor in a real X11 window under Xvfb: `plughost gui` clicked
// and dragged with xdotool, the step button clicked in a host window of our
// own, and the plug-in closed with its editor open leaving no window behind.
#include "x11_fixture.h"

#include <cstdlib>
#include <string>
#include <thread>

#include "avarn_resources.h"
#include "vsthost.h"

namespace {

using namespace avarn;
using namespace testing_support;

using PhaserX11 = X11Test;

std::string phaserLibrary() { return keptLoaded(pluginPath("VarnPhaser")); }

TEST_F(PhaserX11, GuiClickAndDragAutomateAndDraw) {
    if (!onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    if (access(plughostPath().c_str(), X_OK) != 0) GTEST_SKIP() << "plughost is not built";
    PlughostGui gui;
    ASSERT_TRUE(gui.open(phaserLibrary()));
    EXPECT_EQ(static_cast<unsigned>(kWidth), gui.width);
    EXPECT_EQ(static_cast<unsigned>(kHeight), gui.height);

    std::string line;
    const std::string id = gui.id();
    // The extend button (parameter 9).
    ASSERT_EQ(0, xdotool("mousemove --window " + id + " 272 301 click 1"));
    ASSERT_TRUE(gui.process.waitLine("automate 9 ", line, 20)) << "no automation for the click";
    EXPECT_EQ("automate 9 1.000000", line);
    // A drag round the Attack knob (parameter 0), from its centre to its right.
    ASSERT_EQ(0, xdotool("mousemove --window " + id + " 104 99 mousedown 1 sleep 0.2 mousemove --window " + id +
                         " 110 92 sleep 0.2 mousemove --window " + id + " 116 99 sleep 0.2 mouseup 1"));
    float last = -1;
    while (gui.process.waitLine("automate 0 ", line, 2)) last = std::stof(line.substr(11));
    EXPECT_NEAR(0.83f, last, 0.03f) << "the knob points to the right: 225 + 270 x 0.83 degrees";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // What the window shows: a full panel, and the extend light on.
    Display* d = openDisplay();
    ASSERT_NE(nullptr, d);
    {
        const WindowImage img(d, gui.window, gui.width, gui.height);
        ASSERT_TRUE(img.ok());
        EXPECT_GT(img.distinctColours(3), 500u) << "the window looks blank";
        EXPECT_GT((img.rgb(272, 301) >> 16) & 0xff, 230u) << "the extend light is on";
    }
    XCloseDisplay(d);

    EXPECT_EQ(0, gui.process.stop());
}

// In a host window of our own: a real click on the step-up button steps the
// count once; closing the plug-in with the editor open leaves no window,
// connection or file descriptor behind.
TEST_F(PhaserX11, StepClickInAHostWindowAndCloseWhileOpen) {
    if (!onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    const HostWindow parent(kWidth, kHeight);
    ASSERT_TRUE(parent.ok());
    ASSERT_TRUE(waitViewable(parent.window()));
    int fds = 0;  // after the first round, so one-time library setup is not counted
    for (int round = 0; round < 3; ++round) {
        if (round == 1) fds = countOpenFds();
        std::string error;
        auto p = host::Plugin::load(phaserLibrary(), error);
        ASSERT_TRUE(p) << error;
        p->open();
        p->start(44100.0f, 512);
        auto count = [&] { return std::atoi(host::trim(p->paramDisplay(kTagStages)).c_str()); };
        ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, parent.handle()));
        for (int i = 0; i < 5; ++i) p->dispatch(vst2::effEditIdle);
        EXPECT_EQ(1u, parent.children().size());
        XSync(parent.display(), False);
        ASSERT_EQ(13, count());

        std::thread click([&] { xdotool("mousemove --window " + std::to_string(parent.window()) + " 346 261 click 1"); });
        for (int i = 0; i < 200 && count() == 13; ++i) {
            p->dispatch(vst2::effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        click.join();
        for (int i = 0; i < 20; ++i) {
            p->dispatch(vst2::effEditIdle);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_EQ(14, count()) << "one click, one step";
        EXPECT_TRUE(p->automations.empty());

        p->close();  // with the editor open
        EXPECT_EQ(0u, parent.children().size()) << "the editor's window went with it";
    }
    EXPECT_EQ(fds, countOpenFds());
}

}  // namespace
