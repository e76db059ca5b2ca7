// The waveshaper editor in a real X11 window under Xvfb: `plughost gui` on
// Vitrane.so, a point inserted with a click and a knob turned with xdotool,
// the window's pixels read back; and open/close cycles, and closing the
// plug-in with the editor open, inside a host window of our own, leaving no
// window or connection behind.
#include "x11_fixture.h"

#include <cstdlib>
#include <string>
#include <thread>

#include "vitrane_resources.h"
#include "vsthost.h"

namespace {

using namespace testing_support;

using VitraneX11 = X11Test;

std::string vitraneLibrary() { return keptLoaded(pluginPath("Vitrane")); }

TEST_F(VitraneX11, GuiInsertsAPointAndTurnsAKnob) {
    if (!onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    if (access(plughostPath().c_str(), X_OK) != 0) GTEST_SKIP() << "plughost is not built";
    PlughostGui gui;
    ASSERT_TRUE(gui.open(vitraneLibrary()));
    EXPECT_EQ(static_cast<unsigned>(vitrane::kEditorWidth), gui.width);
    EXPECT_EQ(static_cast<unsigned>(vitrane::kEditorHeight), gui.height);
    const unsigned w = gui.width, h = gui.height;
    Display* d = openDisplay();
    ASSERT_NE(nullptr, d);
    const WindowImage before(d, gui.window, w, h);
    ASSERT_TRUE(before.ok());
    EXPECT_GT(before.distinctColours(3), 200u) << "the window looks blank";
    // The default curve: white at its lower end, in the handle's middle.
    EXPECT_EQ(0xffffffUL, before.rgb(vitrane::kShaperLeft + 11, vitrane::kShaperTop + 255));

    // A click in the empty upper left of the curve area inserts a point: one
    // notification, and the handle drawn there.
    const int px = vitrane::kShaperLeft + 11 + 61, py = vitrane::kShaperTop + 11 + 49;
    const std::string id = gui.id();
    std::string line;
    ASSERT_EQ(0, xdotool("mousemove --window " + id + " " + std::to_string(px) + " " + std::to_string(py) +
                         " click 1"));
    ASSERT_TRUE(gui.process.waitLine("automate 0 ", line, 20)) << "no notification for the click";
    EXPECT_EQ("automate 0 0.000000", line);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const WindowImage after(d, gui.window, w, h);
    ASSERT_TRUE(after.ok());
    int changed = 0;
    for (int y = py - 6; y <= py + 6; ++y)
        for (int x = px - 6; x <= px + 6; ++x) changed += after.rgb(x, y) != before.rgb(x, y) ? 1 : 0;
    EXPECT_GT(changed, 40) << "no handle where the point went";
    // Outside the curve area nothing moved.
    for (int y = 0; y < static_cast<int>(h); y += 2)
        for (int x = 0; x < vitrane::kShaperLeft; x += 2) ASSERT_EQ(before.rgb(x, y), after.rgb(x, y));

    // A press at the lower right of the PreGain knob turns it to its end.
    const int kx = vitrane::kPreGainKnob.left + 21 + 15, ky = vitrane::kPreGainKnob.top + 21 + 15;
    ASSERT_EQ(0, xdotool("mousemove --window " + id + " " + std::to_string(kx) + " " + std::to_string(ky) +
                         " mousedown 1 sleep 0.2 mouseup 1"));
    ASSERT_TRUE(gui.process.waitLine("automate 1 ", line, 20)) << "no automation for the knob";
    EXPECT_EQ("automate 1 1.000000", line);
    XCloseDisplay(d);
    EXPECT_EQ(0, gui.process.stop());
}

// Lets the server catch up before the editor makes its own connection: a
// server turning connections away for a moment would leave the editor
// without a window.
void settle(Display* d) {
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

TEST_F(VitraneX11, OpenAndCloseInAHostWindowLeaveNothingBehind) {
    std::string error;
    auto p = host::Plugin::load(vitraneLibrary(), error);
    ASSERT_TRUE(p) << error;
    p->open();
    const HostWindow parent(vitrane::kEditorWidth, vitrane::kEditorHeight);
    ASSERT_TRUE(parent.ok());
    ASSERT_TRUE(openIdleAndClose(*p, parent.handle()));  // one-time library set-up is not counted
    const int fds = countOpenFds();
    EXPECT_EQ(0u, parent.children().size());
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(openIdleAndClose(*p, parent.handle())) << i;
        if (i == 50) {
            settle(parent.display());
            ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, parent.handle()));
            p->dispatch(vst2::effEditIdle);
            EXPECT_EQ(1u, parent.children().size());  // the editor is one child window
            p->dispatch(vst2::effEditClose);
        }
    }
    EXPECT_EQ(0u, parent.children().size());
    EXPECT_EQ(fds, countOpenFds());
}

TEST_F(VitraneX11, ClosingThePluginWithItsEditorOpenClosesTheWindow) {
    const HostWindow parent(vitrane::kEditorWidth, vitrane::kEditorHeight);
    ASSERT_TRUE(parent.ok());
    for (int round = 0; round < 3; ++round) {
        std::string error;
        auto p = host::Plugin::load(vitraneLibrary(), error);
        ASSERT_TRUE(p) << error;
        p->open();
        settle(parent.display());
        ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, parent.handle()));
        for (int i = 0; i < 3; ++i) p->dispatch(vst2::effEditIdle);
        EXPECT_EQ(1u, parent.children().size());
        p->close();  // effClose with the editor open
        EXPECT_EQ(0u, parent.children().size()) << round;
    }
}

}  // namespace
