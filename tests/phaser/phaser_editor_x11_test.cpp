// The phaser editor in a real X11 window under Xvfb: `plughost gui` clicked
// and dragged with xdotool, the step button clicked in a host window of our
// own, and the plug-in closed with its editor open leaving no window behind.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "avarn_resources.h"
#include "vsthost.h"

// The built plug-in's path; the library stays loaded until the process ends.
std::string phaserLibrary();

namespace {

using namespace avarn;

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
            // there could not name a frame; memory is checked in process.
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
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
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

class PhaserX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!onPath("Xvfb")) {
            skipReason = "Xvfb is not installed (Debian package xvfb)";
            return;
        }
        // Xvfb picks a free display number itself and writes it once it
        // accepts connections (-displayfd), so parallel tests never share
        // one. -noreset: without it the server resets when its last client
        // leaves (the check below), refusing connections for a moment.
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
            skipReason = "Xvfb did not start";
        } else {
            setenv("DISPLAY", display.c_str(), 1);
        }
    }
    static void TearDownTestSuite() {
        if (server) server->stop();  // a clean exit frees the display number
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

std::string PhaserX11::display;
std::string PhaserX11::skipReason;
Child* PhaserX11::server = nullptr;

int xdotool(const std::string& args) { return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()); }

void waitViewable(Window win) {
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, d);
    XWindowAttributes a{};
    for (int i = 0; i < 200; ++i) {
        if (XGetWindowAttributes(d, win, &a) && a.map_state == IsViewable) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(IsViewable, a.map_state);
    XCloseDisplay(d);
}

TEST_F(PhaserX11, GuiClickAndDragAutomateAndDraw) {
    if (!onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    const std::string plughost = std::string(SUITE_BINARY_DIR) + "/plughost";
    if (access(plughost.c_str(), X_OK) != 0) GTEST_SKIP() << "plughost is not built";
    Child gui;
    ASSERT_TRUE(gui.start({plughost, "gui", phaserLibrary()}));
    std::string line;
    ASSERT_TRUE(gui.waitLine("open ", line, 20)) << "the editor did not open";
    unsigned w = 0, h = 0;
    unsigned long win = 0;
    ASSERT_EQ(3, std::sscanf(line.c_str(), "open %u %u %lu", &w, &h, &win));
    EXPECT_EQ(static_cast<unsigned>(kWidth), w);
    EXPECT_EQ(static_cast<unsigned>(kHeight), h);
    waitViewable(static_cast<Window>(win));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    const std::string id = std::to_string(win);
    // The extend button (parameter 9).
    ASSERT_EQ(0, xdotool("mousemove --window " + id + " 272 301 click 1"));
    ASSERT_TRUE(gui.waitLine("automate 9 ", line, 20)) << "no automation for the click";
    EXPECT_EQ("automate 9 1.000000", line);
    // A drag round the Attack knob (parameter 0), from its centre to its right.
    ASSERT_EQ(0, xdotool("mousemove --window " + id + " 104 99 mousedown 1 sleep 0.2 mousemove --window " + id +
                         " 110 92 sleep 0.2 mousemove --window " + id + " 116 99 sleep 0.2 mouseup 1"));
    float last = -1;
    while (gui.waitLine("automate 0 ", line, 2)) last = std::stof(line.substr(11));
    EXPECT_NEAR(0.83f, last, 0.03f) << "the knob points to the right: 225 + 270 x 0.83 degrees";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));

    // What the window shows: a full panel, and the extend light on.
    Display* d = XOpenDisplay(nullptr);
    ASSERT_NE(nullptr, d);
    XImage* img = XGetImage(d, static_cast<Window>(win), 0, 0, w, h, AllPlanes, ZPixmap);
    ASSERT_NE(nullptr, img);
    std::set<unsigned long> colours;
    for (unsigned y = 0; y < h; y += 3)
        for (unsigned x = 0; x < w; x += 3) colours.insert(XGetPixel(img, static_cast<int>(x), static_cast<int>(y)));
    EXPECT_GT(colours.size(), 500u) << "the window looks blank";
    const unsigned long led = XGetPixel(img, 272, 301);
    EXPECT_GT((led >> 16) & 0xff, 230u) << "the extend light is on";
    XDestroyImage(img);
    XCloseDisplay(d);

    EXPECT_EQ(0, gui.stop());
}

// In a host window of our own: a real click on the step-up button steps the
// count once; closing the plug-in with the editor open leaves no window,
// connection or file descriptor behind.
TEST_F(PhaserX11, StepClickInAHostWindowAndCloseWhileOpen) {
    if (!onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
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
    waitViewable(parent);
    int fds = 0;  // after the first round, so one-time library setup is not counted
    for (int round = 0; round < 3; ++round) {
        if (round == 1) fds = countOpenFds();
        std::string error;
        auto p = host::Plugin::load(phaserLibrary(), error);
        ASSERT_TRUE(p) << error;
        p->open();
        p->start(44100.0f, 512);
        auto count = [&] { return std::atoi(host::trim(p->paramDisplay(kTagStages)).c_str()); };
        ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))));
        for (int i = 0; i < 5; ++i) p->dispatch(vst2::effEditIdle);
        EXPECT_EQ(1u, children());
        XSync(d, False);
        ASSERT_EQ(13, count());

        std::thread click([&] { xdotool("mousemove --window " + std::to_string(parent) + " 346 261 click 1"); });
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
        XSync(d, False);
        EXPECT_EQ(0u, children()) << "the editor's window went with it";
    }
    EXPECT_EQ(fds, countOpenFds());
    XDestroyWindow(d, parent);
    XCloseDisplay(d);
}

}  // namespace
