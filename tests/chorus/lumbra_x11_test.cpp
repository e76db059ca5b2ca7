// The chorus editor in a real X11 window under Xvfb: opened into a host
// window of our own, it shows the same picture as headless, takes a real
// click (XTest) on its Invert button, and disappears from the host's window
// when the instance is closed with the editor still open.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <dlfcn.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "achorus_resources.h"
#include "headless.h"
#include "vsthost.h"

namespace {

using namespace lumbra;

std::string lumbraLibrary() {
    const std::string path = std::string(SUITE_VST_DIR) + "/Lumbra.so";
    static void* kept = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    (void)kept;
    return path;
}

bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

// Xvfb on a display number of its own choosing (-displayfd), read from its
// standard output; it never resets when its last client leaves, which would
// refuse the next connection for a moment.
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
        if (pid < 0) {
            close(fds[0]);
            return false;
        }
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
        if (nl == std::string::npos || nl == 0) return false;
        display = ":" + line.substr(0, nl);
        return true;
    }
    ~Server() {
        if (pid > 0) {
            kill(pid, SIGTERM);
            waitpid(pid, nullptr, 0);
        }
    }
};

class LumbraX11 : public ::testing::Test {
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
    }
    static Server* server;
    static std::string skipReason;
};

Server* LumbraX11::server = nullptr;
std::string LumbraX11::skipReason;

// Headless picture of the editor as RGB words.
std::vector<unsigned long> headlessPicture(host::Plugin& p) {
    std::vector<uint8_t> rgba(static_cast<size_t>(kEditorWidth) * kEditorHeight * 4);
    KitImage img = {kEditorWidth, kEditorHeight, kEditorWidth * 4, rgba.data()};
    EXPECT_EQ(1, p.dispatch(vst2::effVendorSpecific, kKitHeadlessCode, kKitHeadlessOpen));
    EXPECT_EQ(1, p.dispatch(vst2::effVendorSpecific, kKitHeadlessCode, kKitHeadlessRender, &img));
    EXPECT_EQ(1, p.dispatch(vst2::effVendorSpecific, kKitHeadlessCode, kKitHeadlessClose));
    std::vector<unsigned long> out;
    for (size_t i = 0; i < rgba.size(); i += 4)
        out.push_back(static_cast<unsigned long>(rgba[i]) << 16 | static_cast<unsigned long>(rgba[i + 1]) << 8 |
                      rgba[i + 2]);
    return out;
}

// What the window shows, or empty when it cannot be read.
std::vector<unsigned long> windowPicture(Display* d, Window w) {
    std::vector<unsigned long> out;
    XImage* img = XGetImage(d, w, 0, 0, kEditorWidth, kEditorHeight, AllPlanes, ZPixmap);
    if (!img) return out;
    for (int y = 0; y < kEditorHeight; ++y)
        for (int x = 0; x < kEditorWidth; ++x) out.push_back(XGetPixel(img, x, y) & 0xFFFFFF);
    XDestroyImage(img);
    return out;
}

std::vector<Window> childrenOf(Display* d, Window parent) {
    Window root, par, *kids = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(d, parent, &root, &par, &kids, &n))
        for (unsigned i = 0; i < n; ++i) out.push_back(kids[i]);
    if (kids) XFree(kids);
    return out;
}

// Idles the editor until `done` holds (or a few seconds pass).
bool idleUntil(host::Plugin& p, const std::function<bool()>& done) {
    for (int i = 0; i < 250; ++i) {
        p.dispatch(vst2::effEditIdle);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

TEST_F(LumbraX11, AHostWindowShowsTheEditorAndTakesAClick) {
    std::string error;
    auto p = host::Plugin::load(lumbraLibrary(), error);
    ASSERT_TRUE(p) << error;
    p->open();
    p->start(44100.0f, 512);
    const float values[12] = {0.1f, 0.9f, 0.5f, 0.25f, 0.6f, 0.3f, 0.7f, 0.8f, 0.45f, 0.7f, 0.0f, 0.0f};
    for (int32_t i = 0; i < 12; ++i) p->setParameter(i, values[i]);
    const std::vector<unsigned long> expected = headlessPicture(*p);
    p->setParameter(11, 1.0f);
    const std::vector<unsigned long> inverted = headlessPicture(*p);
    p->setParameter(11, 0.0f);
    ASSERT_NE(expected, inverted) << "the Invert button shows its state";

    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, d);
    int event = 0, errorBase = 0, major = 0, minor = 0;
    const bool xtest = XTestQueryExtension(d, &event, &errorBase, &major, &minor);
    const Window host = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, kEditorWidth, kEditorHeight, 0, 0, 0);
    XMapWindow(d, host);
    XSync(d, False);

    ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(host))));
    std::vector<Window> kids;
    ASSERT_TRUE(idleUntil(*p, [&] {
        kids = childrenOf(d, host);
        return kids.size() == 1 && windowPicture(d, kids[0]) == expected;
    })) << "the window does not show the editor's picture";
    const Window editor = kids[0];

    if (xtest) {
        // A real press and release over the Invert button.
        int rx = 0, ry = 0;
        Window dummy;
        XTranslateCoordinates(d, editor, DefaultRootWindow(d), (kInvertRect.left + kInvertRect.right) / 2,
                              (kInvertRect.top + kInvertRect.bottom) / 2, &rx, &ry, &dummy);
        XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, 0);
        XTestFakeButtonEvent(d, 1, True, 0);
        XTestFakeButtonEvent(d, 1, False, 0);
        XFlush(d);
        EXPECT_TRUE(idleUntil(*p, [&] { return p->getParameter(11) == 1.0f; })) << "the click did not arrive";
        ASSERT_FALSE(p->automations.empty());
        EXPECT_EQ(11, p->automations.back().index);
        EXPECT_EQ(1.0f, p->automations.back().value);
        EXPECT_TRUE(idleUntil(*p, [&] { return windowPicture(d, editor) == inverted; }))
            << "the window does not show Invert lit";
    }

    // The host closes the instance with the editor still open: the editor's
    // window goes with it.
    p->close();
    XSync(d, False);
    EXPECT_TRUE(childrenOf(d, host).empty());
    XDestroyWindow(d, host);
    XCloseDisplay(d);
    if (!xtest) GTEST_SKIP() << "the X server has no XTest extension: the click was not tried";
}

}  // namespace
