// The Qel editor in a real X11 window under Xvfb, inside a host window of
// the test's own: the window shows what the editor draws, a click through
// the X server reaches the host as automation, closing the instance with the
// editor open leaves no window behind, and a host thread setting parameters
// while the window thread opens and closes the editor is safe.
// Google Test first: X11's macros (None, Bool) would break its headers.
#include "qel_editor_support.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

namespace {

using namespace qeltest;

bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

int countOpenFds() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// The X server: Xvfb chooses a free display itself and names it on its
// standard output once it accepts connections. -noreset keeps it from
// starting over (and refusing connections meanwhile) each time its last
// client leaves, which these tests do between cases.
struct Server {
    pid_t pid = -1;
    std::string display;

    bool start() {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "640x480x24", "-nolisten", "tcp",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        std::string line;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < end) {
            pollfd p = {fds[0], POLLIN, 0};
            if (poll(&p, 1, 200) <= 0) continue;
            char c[64];
            const ssize_t n = read(fds[0], c, sizeof c);
            if (n <= 0) break;
            line.append(c, static_cast<size_t>(n));
        }
        close(fds[0]);
        const size_t nl = line.find('\n');
        if (pid <= 0 || nl == std::string::npos || nl == 0) return false;
        display = ":" + line.substr(0, nl);
        return true;
    }
    void stop() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
        pid = -1;
    }
    ~Server() { stop(); }
};

class QelEditorX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!onPath("Xvfb")) {
            skipReason = "Xvfb is not installed (Debian package xvfb)";
            return;
        }
        server = new Server();
        if (server->start()) {
            if (Display* d = XOpenDisplay(server->display.c_str())) {
                XCloseDisplay(d);
                setenv("DISPLAY", server->display.c_str(), 1);
                return;
            }
        }
        delete server;
        server = nullptr;
        skipReason = "Xvfb did not start";
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }

    void SetUp() override {
        if (!skipReason.empty()) GTEST_SKIP() << skipReason;
        d = XOpenDisplay(nullptr);
        ASSERT_NE(d, nullptr);
        parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, qel::kEditorWidth, qel::kEditorHeight, 0, 0, 0);
        XMapWindow(d, parent);
        XSync(d, False);
    }
    void TearDown() override {
        if (!d) return;
        XDestroyWindow(d, parent);
        XCloseDisplay(d);
    }

    std::vector<Window> children() {
        XSync(d, False);
        Window root, par, *kids = nullptr;
        unsigned n = 0;
        std::vector<Window> out;
        if (XQueryTree(d, parent, &root, &par, &kids, &n) && kids) out.assign(kids, kids + n);
        if (kids) XFree(kids);
        return out;
    }
    void* hostWindow() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(parent)); }
    // Idles the editor until its window is on screen and painted.
    bool waitViewable(const host::Plugin& p, Window w) {
        for (int i = 0; i < 200; ++i) {
            p.dispatch(vst2::effEditIdle);
            XWindowAttributes a{};
            if (XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
                for (int k = 0; k < 5; ++k) p.dispatch(vst2::effEditIdle);
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    Display* d = nullptr;
    Window parent = 0;
    static Server* server;
    static std::string skipReason;
};

Server* QelEditorX11::server = nullptr;
std::string QelEditorX11::skipReason;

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
    XImage* img = XGetImage(d, kids[0], 0, 0, qel::kEditorWidth, qel::kEditorHeight, AllPlanes, ZPixmap);
    ASSERT_NE(img, nullptr);
    int differing = 0;
    for (int y = 0; y < qel::kEditorHeight; ++y)
        for (int x = 0; x < qel::kEditorWidth; ++x) {
            const unsigned long px = XGetPixel(img, x, y);
            const Rgb got = {static_cast<uint8_t>(px >> 16), static_cast<uint8_t>(px >> 8), static_cast<uint8_t>(px)};
            if (got != drawn.at(x, y)) ++differing;
        }
    XDestroyImage(img);
    EXPECT_EQ(differing, 0) << "the window does not show what the editor drew";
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
    const std::string cmd = "xdotool mousemove --window " + std::to_string(kids[0]) + " " + std::to_string(x) + " " +
                            std::to_string(y) + " click 1 >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(cmd.c_str()));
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
