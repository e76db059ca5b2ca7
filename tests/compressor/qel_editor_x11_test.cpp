// The Qel editor in a real X11 window under Xvfb, inside a host window of
// the test's own: the window shows what the editor draws, a click through
// the X server reaches the host as automation, closing the instance with the
// editor open leaves no window behind, and a host thread setting parameters
// while the window thread opens and closes the editor is safe.
#include "qel_editor_support.h"
#include "x11_fixture.h"

#include <atomic>
#include <cstdlib>
#include <thread>

namespace {

using namespace qeltest;
using testing_support::countOpenFds;
using testing_support::HostWindow;
using testing_support::onPath;

// Each case with a host window of its own, the editor's size.
class QelEditorX11 : public testing_support::X11Test {
protected:
    void SetUp() override {
        X11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        parent.reset(new HostWindow(qel::kEditorWidth, qel::kEditorHeight));
        ASSERT_TRUE(parent->ok());
        d = parent->display();
    }

    std::vector<Window> children() { return parent->children(); }
    void* hostWindow() const { return parent->handle(); }
    // Idles the editor until its window is on screen and painted.
    bool waitViewable(const host::Plugin& p, Window w) {
        if (!testing_support::idleUntil(p, [&] { return testing_support::isViewable(d, w); }, 200,
                                        std::chrono::milliseconds(10)))
            return false;
        for (int k = 0; k < 5; ++k) p.dispatch(vst2::effEditIdle);
        return true;
    }

    std::unique_ptr<HostWindow> parent;
    Display* d = nullptr;
};

// Opened into the host's window, the editor is one child window of the
// editor's size showing exactly what the editor draws.
TEST_F(QelEditorX11, OneChildWindowShowingTheEditor) {
    auto p = loadQel();
    ASSERT_TRUE(p);
    p->setParameter(1, 0.0f);
    p->setParameter(5, 0.0f);
    ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, hostWindow()));
    const auto kids = children();
    ASSERT_EQ(kids.size(), 1u);
    ASSERT_TRUE(waitViewable(*p, kids[0]));
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(d, kids[0], &a));
    EXPECT_EQ(a.width, qel::kEditorWidth);
    EXPECT_EQ(a.height, qel::kEditorHeight);

    const Picture drawn = render(*p);
    ASSERT_FALSE(drawn.empty());
    std::string why;
    EXPECT_TRUE(displayShows(drawn, "Qel", why)) << why;
    EXPECT_TRUE(knobShowsFrame(drawn, 1, 0, why)) << why;
    EXPECT_TRUE(switchShows(drawn, false, why)) << why;
    const Picture shown = testing_support::windowPicture(d, kids[0], qel::kEditorWidth, qel::kEditorHeight);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(testing_support::differingPixels(shown, drawn), 0) << "the window does not show what the editor drew";
    p->dispatch(vst2::effEditClose);
    EXPECT_TRUE(children().empty());
}

// A real click through the X server on the saturation switch: the host
// hears the automation and the window shows the switch lit again.
TEST_F(QelEditorX11, AClickOnTheSwitchReachesTheHost) {
    if (!onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    auto p = loadQel();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->getParameter(5), 1.0f);
    ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, hostWindow()));
    const auto kids = children();
    ASSERT_EQ(kids.size(), 1u);
    ASSERT_TRUE(waitViewable(*p, kids[0]));
    const int x = (qel::kSwitchBox.left + qel::kSwitchBox.right) / 2;
    const int y = (qel::kSwitchBox.top + qel::kSwitchBox.bottom) / 2;
    ASSERT_EQ(0, testing_support::xdotool("mousemove --window " + std::to_string(kids[0]) + " " + std::to_string(x) +
                                          " " + std::to_string(y) + " click 1"));
    for (int i = 0; i < 200 && p->automations.empty(); ++i) {
        p->dispatch(vst2::effEditIdle);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(p->automations.size(), 1u) << "the click did not arrive";
    EXPECT_EQ(p->automations[0].index, 5);
    EXPECT_EQ(p->automations[0].value, 0.0f);
    EXPECT_EQ(p->getParameter(5), 0.0f);
    std::string why;
    const Picture drawn = render(*p);
    EXPECT_TRUE(switchShows(drawn, false, why)) << why;
    EXPECT_TRUE(displayShows(drawn, "off ", why)) << why;
    p->dispatch(vst2::effEditClose);
}

// Some hosts destroy the instance without closing its editor: the editor's
// window goes with it, and the kit's connection to the server too.
TEST_F(QelEditorX11, ClosingTheInstanceWithTheEditorOpenLeavesNoWindow) {
    // One instance first, so one-time library setup is not counted.
    {
        auto p = loadQel();
        ASSERT_TRUE(p);
        ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, hostWindow()));
        p->dispatch(vst2::effEditClose);
    }
    const int fds = countOpenFds();
    for (int round = 0; round < 3; ++round) {
        auto p = loadQel();
        ASSERT_TRUE(p);
        ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, hostWindow()));
        const auto kids = children();
        ASSERT_EQ(kids.size(), 1u);
        if (round > 0) {
            ASSERT_TRUE(waitViewable(*p, kids[0]));
        }
        p->setParameter(2, 0.5f);
        p->close();  // effClose with the editor open
        EXPECT_TRUE(children().empty()) << "round " << round;
    }
    EXPECT_EQ(countOpenFds(), fds);
}

// One thread sets parameters nonstop while the window thread opens the
// editor into the host's window, idles it and closes it again.
TEST_F(QelEditorX11, HostThreadSetsParametersWhileTheEditorOpensAndClosesInAWindow) {
    auto p = loadQel();
    ASSERT_TRUE(p);
    std::atomic<bool> stop{false};
    std::thread hostThread([&] {
        uint32_t n = 0;
        while (!stop.load()) {
            ++n;
            p->setParameter(static_cast<int32_t>(n % 6), static_cast<float>(n % 97) / 96.0f);
        }
    });
    const int fds = countOpenFds();
    for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, hostWindow())) << i;
        for (int k = 0; k < 3; ++k) p->dispatch(vst2::effEditIdle);
        p->dispatch(vst2::effEditClose);
    }
    stop.store(true);
    hostThread.join();
    EXPECT_TRUE(children().empty());
    EXPECT_EQ(countOpenFds(), fds);

    ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, hostWindow()));
    p->dispatch(vst2::effEditIdle);
    const Picture drawn = render(*p);
    std::string why;
    for (int tag = 0; tag < 5; ++tag)
        EXPECT_TRUE(knobShowsFrame(drawn, tag, frameFor(p->getParameter(tag)), why)) << why;
    EXPECT_TRUE(displayShows(drawn, "Qel", why)) << why;
    p->dispatch(vst2::effEditClose);
}

}  // namespace
