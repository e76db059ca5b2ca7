// The kit in a real X11 window under Xvfb: `plughost gui` on the KitTest
// editor, clicked and dragged with xdotool, and open/close cycles inside a
// host window of our own that must leave no windows, connections or file
// descriptors behind (memory is LeakSanitizer's part in the sanitizer build).
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kittest_ids.h"
#include "vsthost.h"

// The test plug-in's path; the library stays loaded until the process ends.
std::string kitTestLibrary();

namespace {

using namespace kittest;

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

// A child process with its standard output on a pipe.
struct Child {
    pid_t pid = -1;
    int out = -1;
    std::string buffer;

    bool start(const std::vector<std::string>& argv) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        pid = fork();
        if (pid == 0) {
            // plughost unloads the plug-in before it exits, so a leak check
            // there could not name a frame; memory across open/close cycles
            // is checked in process (OpenAndCloseInAHostWindowLeaveNothingBehind).
            const char* asan = std::getenv("ASAN_OPTIONS");
            setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            std::vector<char*> a;
            for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
            a.push_back(nullptr);
            execvp(a[0], a.data());
            _exit(127);
        }
        close(fds[1]);
        out = fds[0];
        return pid > 0;
    }
    // Waits up to `seconds` for a line starting with `prefix`.
    bool waitLine(const std::string& prefix, std::string& line, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            size_t pos = 0, nl;
            while ((nl = buffer.find('\n', pos)) != std::string::npos) {
                std::string l = buffer.substr(pos, nl - pos);
                pos = nl + 1;
                if (l.compare(0, prefix.size(), prefix) == 0) {
                    line = l;
                    buffer.erase(0, pos);
                    return true;
                }
            }
            buffer.erase(0, pos);
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) return false;
            pollfd p = {out, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[512];
            const ssize_t n = read(out, chunk, sizeof chunk);
            if (n <= 0) return false;
            buffer.append(chunk, static_cast<size_t>(n));
        }
    }
    int stop() {
        if (pid <= 0) return -1;
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    ~Child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
    }
};

class X11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!onPath("Xvfb")) {
            skipReason = "Xvfb is not installed (Debian package xvfb)";
            return;
        }
        // Xvfb picks a free display number itself and writes it on its
        // standard output once it accepts connections (-displayfd), so test
        // processes running side by side never share or race for one.
        // -noreset: it would otherwise start over, refusing connections
        // meanwhile, each time its last client leaves (between cases).
        server = new Child();
        std::string line;
        if (server->start({"Xvfb", "-displayfd", "1", "-noreset", "-screen", "0", "800x600x24", "-nolisten", "tcp"}) &&
            server->waitLine("", line, 30) && !line.empty()) {
            const std::string name = ":" + line;
            if (Display* d = XOpenDisplay(name.c_str())) {
                XCloseDisplay(d);
                display = name;
            }
        }
        if (display.empty()) {
            delete server;
            server = nullptr;
        }
        if (display.empty())
            skipReason = "Xvfb did not start";
        else
            setenv("DISPLAY", display.c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        if (!skipReason.empty()) GTEST_SKIP() << skipReason;
    }

    static std::string display;
    static std::string skipReason;
    static Child* server;
};

std::string X11::display;
std::string X11::skipReason;
Child* X11::server = nullptr;

int xdotool(const std::string& args) { return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()); }

TEST_F(X11, GuiClickAndDragAutomateAndDraw) {
    if (!onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    const std::string plughost = std::string(SUITE_BINARY_DIR) + "/plughost";
    if (access(plughost.c_str(), X_OK) != 0) GTEST_SKIP() << "plughost is not built";
    Child gui;
    ASSERT_TRUE(gui.start({plughost, "gui", kitTestLibrary()}));
    std::string line;
    ASSERT_TRUE(gui.waitLine("open ", line, 20)) << "the editor did not open";
    unsigned w = 0, h = 0;
    unsigned long win = 0;
    ASSERT_EQ(3, std::sscanf(line.c_str(), "open %u %u %lu", &w, &h, &win));
    EXPECT_EQ(static_cast<unsigned>(kWidth), w);
    EXPECT_EQ(static_cast<unsigned>(kHeight), h);
    // Wait until the window is on screen, then a few idles for the first paint.
    {
        Display* d = XOpenDisplay(nullptr);
        ASSERT_NE(nullptr, d);
        XWindowAttributes a{};
        for (int i = 0; i < 200; ++i) {
            if (XGetWindowAttributes(d, static_cast<Window>(win), &a) && a.map_state == IsViewable) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        EXPECT_EQ(IsViewable, a.map_state);
        XCloseDisplay(d);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const std::string id = std::to_string(win);
    // A click on the on/off button (parameter 3).
    ASSERT_EQ(0, xdotool("mousemove --window " + id + " 120 15 click 1"));
    ASSERT_TRUE(gui.waitLine("automate 3 ", line, 20)) << "no automation for the click";
    EXPECT_EQ("automate 3 1.000000", line);
    // A drag on the slider (parameter 2), pressed beside the handle.
    ASSERT_EQ(0, xdotool("mousemove --window " + id + " 89 80 mousedown 1 sleep 0.2 mousemove --window " + id +
                         " 89 50 sleep 0.2 mousemove --window " + id + " 89 30 sleep 0.2 mouseup 1"));
    float last = -1;
    while (gui.waitLine("automate 2 ", line, 2)) last = std::stof(line.substr(11));
    EXPECT_GT(last, 0.5f) << "the drag did not move the slider up";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // What the window shows: the background gradient and the button lit.
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, d);
    XImage* img = XGetImage(d, static_cast<Window>(win), 0, 0, w, h, AllPlanes, ZPixmap);
    ASSERT_NE(nullptr, img);
    std::set<unsigned long> colours;
    for (unsigned y = 0; y < h; y += 3)
        for (unsigned x = 0; x < w; x += 3) colours.insert(XGetPixel(img, static_cast<int>(x), static_cast<int>(y)));
    EXPECT_GT(colours.size(), 100u) << "the window looks blank";
    const unsigned long button = XGetPixel(img, 120, 15);
    EXPECT_EQ(static_cast<unsigned long>(kOnColor.r) << 16 | static_cast<unsigned long>(kOnColor.g) << 8 | kOnColor.b,
              button & 0xffffff);
    XDestroyImage(img);
    XCloseDisplay(d);

    EXPECT_EQ(0, gui.stop());
}

TEST_F(X11, OpenAndCloseInAHostWindowLeaveNothingBehind) {
    std::string error;
    auto p = host::Plugin::load(kitTestLibrary(), error);
    ASSERT_TRUE(p) << error;
    p->open();
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, d);
    const Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, kWidth, kHeight, 0, 0, 0);
    XMapWindow(d, parent);
    XSync(d, False);
    auto children = [&] {
        Window root, par, *kids = nullptr;
        unsigned n = 0;
        XQueryTree(d, parent, &root, &par, &kids, &n);
        if (kids) XFree(kids);
        return n;
    };
    // One cycle first, so one-time library setup is not counted.
    auto cycle = [&] {
        vst2::ERect* r = nullptr;
        p->dispatch(vst2::effEditGetRect, 0, 0, &r);
        ASSERT_NE(nullptr, r);
        ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))));
        for (int i = 0; i < 3; ++i) p->dispatch(vst2::effEditIdle);
        p->dispatch(vst2::effEditClose);
    };
    cycle();
    const int fds = countOpenFds();
    EXPECT_EQ(0u, children());
    for (int i = 0; i < 100; ++i) {
        cycle();
        if (i == 50) {
            // While open, the editor is one child window of the host's.
            ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))));
            p->dispatch(vst2::effEditIdle);
            EXPECT_EQ(1u, children());
            p->dispatch(vst2::effEditClose);
        }
    }
    XSync(d, False);
    EXPECT_EQ(0u, children());
    EXPECT_EQ(fds, countOpenFds());
    XDestroyWindow(d, parent);
    XCloseDisplay(d);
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
