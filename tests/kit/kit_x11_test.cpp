// The kit in a real X11 window under Xvfb: `plughost gui` on the KitTest
// editor, clicked and dragged with xdotool, and open/close cycles inside a
// host window of our own that must leave no windows, connections or file
// descriptors behind (memory is LeakSanitizer's part in the sanitizer build).
#include "x11_fixture.h"

#include <cstdlib>
#include <string>

#include "kittest_ids.h"
#include "vsthost.h"

// The test plug-in's path; the library stays loaded until the process ends.
std::string kitTestLibrary();

namespace {

using namespace kittest;
using namespace testing_support;

using X11 = X11Test;

TEST_F(X11, GuiClickAndDragAutomateAndDraw) {
    if (!onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    if (access(plughostPath().c_str(), X_OK) != 0) GTEST_SKIP() << "plughost is not built";
    PlughostGui gui;
    ASSERT_TRUE(gui.open(kitTestLibrary()));
    EXPECT_EQ(static_cast<unsigned>(kWidth), gui.width);
    EXPECT_EQ(static_cast<unsigned>(kHeight), gui.height);

    std::string line;
    const std::string id = gui.id();
    // A click on the on/off button (parameter 3).
    ASSERT_EQ(0, xdotool("mousemove --window " + id + " 120 15 click 1"));
    ASSERT_TRUE(gui.process.waitLine("automate 3 ", line, 20)) << "no automation for the click";
    EXPECT_EQ("automate 3 1.000000", line);
    // A drag on the slider (parameter 2), pressed beside the handle.
    ASSERT_EQ(0, xdotool("mousemove --window " + id + " 89 80 mousedown 1 sleep 0.2 mousemove --window " + id +
                         " 89 50 sleep 0.2 mousemove --window " + id + " 89 30 sleep 0.2 mouseup 1"));
    float last = -1;
    while (gui.process.waitLine("automate 2 ", line, 2)) last = std::stof(line.substr(11));
    EXPECT_GT(last, 0.5f) << "the drag did not move the slider up";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // What the window shows: the background gradient and the button lit.
    Display* d = openDisplay();
    ASSERT_NE(nullptr, d);
    {
        const WindowImage img(d, gui.window, gui.width, gui.height);
        ASSERT_TRUE(img.ok());
        EXPECT_GT(img.distinctColours(3), 100u) << "the window looks blank";
        EXPECT_EQ(static_cast<unsigned long>(kOnColor.r) << 16 | static_cast<unsigned long>(kOnColor.g) << 8 |
                      kOnColor.b,
                  img.rgb(120, 15));
    }
    XCloseDisplay(d);

    EXPECT_EQ(0, gui.process.stop());
}

TEST_F(X11, OpenAndCloseInAHostWindowLeaveNothingBehind) {
    std::string error;
    auto p = host::Plugin::load(kitTestLibrary(), error);
    ASSERT_TRUE(p) << error;
    p->open();
    const HostWindow parent(kWidth, kHeight);
    ASSERT_TRUE(parent.ok());
    // One cycle first, so one-time library setup is not counted.
    ASSERT_TRUE(openIdleAndClose(*p, parent.handle()));
    const int fds = countOpenFds();
    EXPECT_EQ(0u, parent.children().size());
    for (int i = 0; i < 100; ++i) {
        ASSERT_TRUE(openIdleAndClose(*p, parent.handle())) << i;
        if (i == 50) {
            // While open, the editor is one child window of the host's.
            ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, parent.handle()));
            p->dispatch(vst2::effEditIdle);
            EXPECT_EQ(1u, parent.children().size());
            p->dispatch(vst2::effEditClose);
        }
    }
    EXPECT_EQ(0u, parent.children().size());
    EXPECT_EQ(fds, countOpenFds());
}

TEST_F(X11, AnInvalidHostWindowIsRefusedQuietly) {
    std::string error;
    auto p = host::Plugin::load(kitTestLibrary(), error);
    ASSERT_TRUE(p) << error;
    p->open();
    const int fds = countOpenFds();
    // No such window: the editor still opens (offscreen), with no X error
    // reaching the process's handler and no connection left open.
    EXPECT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(0x7ffffff))));
    p->dispatch(vst2::effEditIdle);
    p->dispatch(vst2::effEditClose);
    EXPECT_EQ(fds, countOpenFds());
}

}  // namespace
