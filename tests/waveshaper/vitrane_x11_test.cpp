// The waveshaper editor in a real X11 window under Xvfb: `plughost gui` on
// Vitrane.so, a point inserted with a click and a knob turned with xdotool,
// the window's pixels read back; and open/close cycles, and closing the
// plug-in with the editor open, inside a host window of our own, leaving no
// window or connection behind.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <dlfcn.h>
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

#include "plugin_fixture.h"
#include "vitrane_resources.h"
#include "vsthost.h"

// Leaks LeakSanitizer may ignore here: the one-time caches Cairo and Xlib
// keep for the life of the process by design. Nothing of the suite's own.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libcairo.so\n"
           "leak:libX11.so\n"
           "leak:libxcb.so\n";
}

namespace {

// Kept loaded for the process's life, so that a leak report can still name
// the plug-in's frames after a test has closed it.
std::string vitraneLibrary() {
    const std::string path = testing_support::pluginPath("Vitrane");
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

// A connection to `name` (null: $DISPLAY). On a loaded machine a busy server
// may turn a connection away for a moment; a few tries a little apart get
// through.
Display* openDisplay(const char* name = nullptr) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (Display* d = XOpenDisplay(name)) return d;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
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

class VitraneX11 : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!onPath("Xvfb")) {
            skipReason = "Xvfb is not installed (Debian package xvfb)";
            return;
        }
        // A display of our own. X servers of other test processes on this
        // machine may hold the abstract socket name of a low display number
        // (which clients try first), so the number is chosen high and
        // counts as ours only when connections to it succeed. Xvfb writes
        // the number once it accepts connections; -noreset keeps it from
        // starting over (and turning connections away meanwhile) each time
        // its last client leaves.
        for (int attempt = 0; attempt < 12 && display.empty(); ++attempt) {
            const int number = 300 + static_cast<int>((getpid() * 37 + attempt * 211) % 5000);
            const std::string name = ":" + std::to_string(number);
            server = new Child();
            std::string line;
            if (server->start({"Xvfb", name, "-displayfd", "1", "-noreset", "-screen", "0", "800x600x24", "-nolisten",
                               "tcp"}) &&
                server->waitLine("", line, 30) && line == std::to_string(number)) {
                bool ours = true;
                for (int i = 0; i < 10 && ours; ++i) {
                    Display* d = openDisplay(name.c_str());
                    ours = d != nullptr;
                    if (d) XCloseDisplay(d);
                }
                if (ours) display = name;
            }
            if (display.empty()) {
                delete server;
                server = nullptr;
            }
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

std::string VitraneX11::display;
std::string VitraneX11::skipReason;
Child* VitraneX11::server = nullptr;

int xdotool(const std::string& args) { return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str()); }

unsigned long rgbAt(XImage* img, int x, int y) { return XGetPixel(img, x, y) & 0xffffff; }

TEST_F(VitraneX11, GuiInsertsAPointAndTurnsAKnob) {
    if (!onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    const std::string plughost = std::string(SUITE_BINARY_DIR) + "/plughost";
    if (access(plughost.c_str(), X_OK) != 0) GTEST_SKIP() << "plughost is not built";
    Child gui;
    ASSERT_TRUE(gui.start({plughost, "gui", vitraneLibrary()}));
    std::string line;
    ASSERT_TRUE(gui.waitLine("open ", line, 20)) << "the editor did not open";
    unsigned w = 0, h = 0;
    unsigned long win = 0;
    ASSERT_EQ(3, std::sscanf(line.c_str(), "open %u %u %lu", &w, &h, &win));
    EXPECT_EQ(static_cast<unsigned>(vitrane::kEditorWidth), w);
    EXPECT_EQ(static_cast<unsigned>(vitrane::kEditorHeight), h);
    Display* d = openDisplay();
    ASSERT_NE(nullptr, d);
    XWindowAttributes a{};
    for (int i = 0; i < 200; ++i) {
        if (XGetWindowAttributes(d, static_cast<Window>(win), &a) && a.map_state == IsViewable) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(IsViewable, a.map_state);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));

    XImage* before = XGetImage(d, static_cast<Window>(win), 0, 0, w, h, AllPlanes, ZPixmap);
    ASSERT_NE(nullptr, before);
    std::set<unsigned long> colours;
    for (unsigned y = 0; y < h; y += 3)
        for (unsigned x = 0; x < w; x += 3) colours.insert(rgbAt(before, static_cast<int>(x), static_cast<int>(y)));
    EXPECT_GT(colours.size(), 200u) << "the window looks blank";
    // The default curve: white at its lower end, in the handle's middle.
    EXPECT_EQ(0xffffffUL, rgbAt(before, vitrane::kShaperLeft + 11, vitrane::kShaperTop + 255));

    // A click in the empty upper left of the curve area inserts a point: one
    // notification, and the handle drawn there.
    const int px = vitrane::kShaperLeft + 11 + 61, py = vitrane::kShaperTop + 11 + 49;
    const std::string id = std::to_string(win);
    ASSERT_EQ(0, xdotool("mousemove --window " + id + " " + std::to_string(px) + " " + std::to_string(py) +
                         " click 1"));
    ASSERT_TRUE(gui.waitLine("automate 0 ", line, 20)) << "no notification for the click";
    EXPECT_EQ("automate 0 0.000000", line);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    XImage* after = XGetImage(d, static_cast<Window>(win), 0, 0, w, h, AllPlanes, ZPixmap);
    ASSERT_NE(nullptr, after);
    int changed = 0;
    for (int y = py - 6; y <= py + 6; ++y)
        for (int x = px - 6; x <= px + 6; ++x) changed += rgbAt(after, x, y) != rgbAt(before, x, y) ? 1 : 0;
    EXPECT_GT(changed, 40) << "no handle where the point went";
    // Outside the curve area nothing moved.
    for (int y = 0; y < static_cast<int>(h); y += 2)
        for (int x = 0; x < vitrane::kShaperLeft; x += 2) ASSERT_EQ(rgbAt(before, x, y), rgbAt(after, x, y));

    // A press at the lower right of the PreGain knob turns it to its end.
    const int kx = vitrane::kPreGainKnob.left + 21 + 15, ky = vitrane::kPreGainKnob.top + 21 + 15;
    ASSERT_EQ(0, xdotool("mousemove --window " + id + " " + std::to_string(kx) + " " + std::to_string(ky) +
                         " mousedown 1 sleep 0.2 mouseup 1"));
    ASSERT_TRUE(gui.waitLine("automate 1 ", line, 20)) << "no automation for the knob";
    EXPECT_EQ("automate 1 1.000000", line);
    XDestroyImage(before);
    XDestroyImage(after);
    XCloseDisplay(d);
    EXPECT_EQ(0, gui.stop());
}

Window hostWindow(Display* d) {
    const Window parent = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, vitrane::kEditorWidth,
                                              vitrane::kEditorHeight, 0, 0, 0);
    XMapWindow(d, parent);
    XSync(d, False);
    return parent;
}

unsigned childrenOf(Display* d, Window parent) {
    Window root, par, *kids = nullptr;
    unsigned n = 0;
    XQueryTree(d, parent, &root, &par, &kids, &n);
    if (kids) XFree(kids);
    return n;
}

// Lets the server catch up before the editor makes its own connection: a
// server turning connections away for a moment would leave the editor
// without a window.
void settle(Display* d) {
    XSync(d, False);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

void* asPointer(Window w) { return reinterpret_cast<void*>(static_cast<uintptr_t>(w)); }

TEST_F(VitraneX11, OpenAndCloseInAHostWindowLeaveNothingBehind) {
    std::string error;
    auto p = host::Plugin::load(vitraneLibrary(), error);
    ASSERT_TRUE(p) << error;
    p->open();
    Display* d = openDisplay();
    ASSERT_NE(nullptr, d);
    const Window parent = hostWindow(d);
    auto cycle = [&] {
        vst2::ERect* r = nullptr;
        p->dispatch(vst2::effEditGetRect, 0, 0, &r);
        ASSERT_NE(nullptr, r);
        ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, asPointer(parent)));
        for (int i = 0; i < 3; ++i) p->dispatch(vst2::effEditIdle);
        p->dispatch(vst2::effEditClose);
    };
    cycle();  // one-time library set-up is not counted
    const int fds = countOpenFds();
    EXPECT_EQ(0u, childrenOf(d, parent));
    for (int i = 0; i < 100; ++i) {
        cycle();
        if (i == 50) {
            settle(d);
            ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, asPointer(parent)));
            p->dispatch(vst2::effEditIdle);
            EXPECT_EQ(1u, childrenOf(d, parent));  // the editor is one child window
            p->dispatch(vst2::effEditClose);
        }
    }
    XSync(d, False);
    EXPECT_EQ(0u, childrenOf(d, parent));
    EXPECT_EQ(fds, countOpenFds());
    XDestroyWindow(d, parent);
    XCloseDisplay(d);
}

TEST_F(VitraneX11, ClosingThePluginWithItsEditorOpenClosesTheWindow) {
    Display* d = openDisplay();
    ASSERT_NE(nullptr, d);
    const Window parent = hostWindow(d);
    for (int round = 0; round < 3; ++round) {
        std::string error;
        auto p = host::Plugin::load(vitraneLibrary(), error);
        ASSERT_TRUE(p) << error;
        p->open();
        settle(d);
        ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, asPointer(parent)));
        for (int i = 0; i < 3; ++i) p->dispatch(vst2::effEditIdle);
        XSync(d, False);
        EXPECT_EQ(1u, childrenOf(d, parent));
        p->close();  // effClose with the editor open
        XSync(d, False);
        EXPECT_EQ(0u, childrenOf(d, parent)) << round;
    }
    XDestroyWindow(d, parent);
    XCloseDisplay(d);
}

}  // namespace
