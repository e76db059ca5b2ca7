// Helpers for tests that show an editor in a real X11 window: an Xvfb server
// of the test program's own, X connections that try again, host windows and
// their child windows, window pixels, and child processes (`plughost gui`,
// xdotool).
//
// Test programs run side by side (ctest -j), each case in a process of its
// own with a server of its own, so the server's start is made safe against
// that: Xvfb picks a free display itself (-displayfd, which also says when
// it accepts connections), the display counts only when a connection to it
// reaches this very server (not another one holding the same name), and a
// start that fails is tried again on a display number chosen away from the
// low ones. -noreset keeps the server from starting over, and turning
// connections away meanwhile, each time its last client leaves. The server
// dies with the test process, however that ends.
#pragma once

// Google Test first: X11's macros (None, Bool) would break its headers.
#include "editor_fixture.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace testing_support {

inline bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':'))
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    return false;
}

inline int countOpenFds() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/fd")) {
        while (readdir(d)) ++n;
        closedir(d);
    }
    return n;
}

// A child process with its standard output on a pipe. It is sent SIGTERM
// if the test process dies first.
class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (out_ >= 0) close(out_);
    }

    bool start(const std::vector<std::string>& argv) {
        int fds[2];
        if (pipe(fds) != 0) return false;
        const pid_t parent = getpid();
        pid_ = fork();
        if (pid_ == 0) {
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(127);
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
        if (pid_ < 0) {
            close(fds[0]);
            return false;
        }
        out_ = fds[0];
        return true;
    }

    // Waits up to `seconds` for a line starting with `prefix`; false when
    // the time is up or the output ends first.
    bool waitLine(const std::string& prefix, std::string& line, double seconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (;;) {
            size_t pos = 0, nl;
            while ((nl = buffer_.find('\n', pos)) != std::string::npos) {
                std::string l = buffer_.substr(pos, nl - pos);
                pos = nl + 1;
                if (l.compare(0, prefix.size(), prefix) == 0) {
                    line = l;
                    buffer_.erase(0, pos);
                    return true;
                }
            }
            buffer_.erase(0, pos);
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0 || out_ < 0) return false;
            pollfd p = {out_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(left.count())) <= 0) continue;
            char chunk[512];
            const ssize_t n = read(out_, chunk, sizeof chunk);
            if (n <= 0) return false;
            buffer_.append(chunk, static_cast<size_t>(n));
        }
    }

    // SIGTERM, then the exit status (-1 when it did not exit by itself).
    int stop() {
        if (pid_ <= 0) return -1;
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int out_ = -1;
    std::string buffer_;
};

// A connection to `name` (null: $DISPLAY). On a loaded machine a busy server
// may turn a connection away for a moment; a few tries a little apart get
// through.
inline Display* openDisplay(const char* name = nullptr) {
    for (int attempt = 0; attempt < 50; ++attempt) {
        if (Display* d = XOpenDisplay(name)) return d;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return nullptr;
}

// The process at the other end of a connection (0 when it cannot be told).
inline pid_t serverProcess(Display* d) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(ConnectionNumber(d), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return 0;
    return peer.pid;
}

// An Xvfb server of this process's own.
class XvfbServer {
public:
    // True once the server runs and answers on display(); `why` says what
    // went wrong otherwise.
    bool start(std::string& why) {
        for (int attempt = 0; attempt < 6; ++attempt) {
            std::vector<std::string> argv = {"Xvfb"};
            std::string wanted;
            if (attempt > 0) {
                // Another server answered for the display Xvfb chose, or
                // Xvfb gave up: a number of this process's own, high up.
                wanted = std::to_string(300 + (getpid() * 37 + attempt * 211) % 5000);
                argv.push_back(":" + wanted);
            }
            // A screen that holds the largest editor at a scale of 2 (1136 x
            // 580), since a window's pixels read back only where it is on it.
            for (const char* a : {"-displayfd", "1", "-noreset", "-screen", "0", "2560x1600x24", "-nolisten", "tcp"})
                argv.push_back(a);
            process_.reset(new ChildProcess());
            std::string line;
            if (!process_->start(argv)) {
                why = "Xvfb could not be started";
            } else if (!process_->waitLine("", line, 30) || line.empty() ||
                       (!wanted.empty() && line != wanted)) {
                why = "Xvfb named no display";
            } else if (Display* d = openDisplay((":" + line).c_str())) {
                const pid_t peer = serverProcess(d);
                XCloseDisplay(d);
                if (peer == 0 || peer == process_->pid()) {
                    display_ = ":" + line;
                    return true;
                }
                why = "another server answers on :" + line;
            } else {
                why = "no connection to :" + line;
            }
            process_->stop();  // a clean exit frees the display number
            process_.reset();
        }
        return false;
    }

    const std::string& display() const { return display_; }

    void stop() {
        if (process_) process_->stop();  // a clean exit frees the display number
        process_.reset();
        display_.clear();
    }

private:
    std::unique_ptr<ChildProcess> process_;
    std::string display_;
};

// A fixture for test suites that need an X server: one Xvfb for the suite,
// named in $DISPLAY. A case skips where Xvfb is not installed and fails
// where it would not start.
class X11Test : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (server() || !skipReason().empty()) return;
        if (!onPath("Xvfb")) {
            skipReason() = "Xvfb is not installed (Debian package xvfb)";
            return;
        }
        server() = new XvfbServer();
        std::string why;
        if (server()->start(why)) {
            setenv("DISPLAY", server()->display().c_str(), 1);
        } else {
            failure() = "Xvfb did not start: " + why;
            delete server();
            server() = nullptr;
        }
    }
    static void TearDownTestSuite() {
        if (server()) server()->stop();
        delete server();
        server() = nullptr;
        failure().clear();
    }
    void SetUp() override {
        if (!skipReason().empty()) GTEST_SKIP() << skipReason();
        if (!failure().empty()) FAIL() << failure();
    }

private:
    static XvfbServer*& server() {
        static XvfbServer* s = nullptr;
        return s;
    }
    static std::string& skipReason() {
        static std::string s;
        return s;
    }
    static std::string& failure() {
        static std::string s;
        return s;
    }
};

inline bool isViewable(Display* d, Window w) {
    XWindowAttributes a{};
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

// Polls `done` up to `tries` times, `pause` apart; whether it came true.
template <typename Done>
bool waitFor(Done done, int tries, std::chrono::milliseconds pause) {
    for (int i = 0; i < tries; ++i) {
        if (done()) return true;
        std::this_thread::sleep_for(pause);
    }
    return false;
}

// Waits (up to ten seconds) until window `w` is on screen, watched through
// a connection of its own.
inline bool waitViewable(Window w) {
    Display* d = openDisplay();
    if (!d) return false;
    const bool shown = waitFor([&] { return isViewable(d, w); }, 200, std::chrono::milliseconds(50));
    XCloseDisplay(d);
    return shown;
}

// Idles the plug-in's editor until `done` holds, `tries` idles `pause` apart
// at the most.
template <typename Done>
bool idleUntil(const host::Plugin& p, Done done, int tries = 250,
               std::chrono::milliseconds pause = std::chrono::milliseconds(20)) {
    return waitFor(
        [&] {
            p.dispatch(vst2::effEditIdle);
            return done();
        },
        tries, pause);
}

inline std::vector<Window> childWindows(Display* d, Window parent) {
    Window root, par, *kids = nullptr;
    unsigned n = 0;
    std::vector<Window> out;
    if (XQueryTree(d, parent, &root, &par, &kids, &n) && kids) out.assign(kids, kids + n);
    if (kids) XFree(kids);
    return out;
}

// A window as a host makes one to hold an editor: on a connection of its
// own, mapped, `width` x `height`.
class HostWindow {
public:
    HostWindow(int width, int height) : display_(openDisplay()) {
        if (!display_) return;
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, 0, 0);
        XMapWindow(display_, window_);
        XSync(display_, False);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    ~HostWindow() {
        if (!display_) return;
        XDestroyWindow(display_, window_);
        XCloseDisplay(display_);
    }

    bool ok() const { return display_ != nullptr; }
    Display* display() const { return display_; }
    Window window() const { return window_; }
    // What effEditOpen takes.
    void* handle() const { return reinterpret_cast<void*>(static_cast<uintptr_t>(window_)); }
    // The windows in it, once the server has done all asked of it so far.
    std::vector<Window> children() const {
        XSync(display_, False);
        return childWindows(display_, window_);
    }

private:
    Display* display_ = nullptr;
    Window window_ = 0;
};

// One cycle as a host runs it: the editor's rectangle, the editor opened
// into `window`, `idles` idle calls, and closed again.
inline ::testing::AssertionResult openIdleAndClose(const host::Plugin& p, void* window, int idles = 3) {
    vst2::ERect* r = nullptr;
    p.dispatch(vst2::effEditGetRect, 0, 0, &r);
    if (!r) return ::testing::AssertionFailure() << "no editor rectangle";
    if (p.dispatch(vst2::effEditOpen, 0, 0, window) != 1) return ::testing::AssertionFailure() << "open refused";
    for (int i = 0; i < idles; ++i) p.dispatch(vst2::effEditIdle);
    p.dispatch(vst2::effEditClose);
    return ::testing::AssertionSuccess();
}

// A window's pixels, read back from the server.
class WindowImage {
public:
    WindowImage(Display* d, Window w, unsigned width, unsigned height)
        : image_(XGetImage(d, w, 0, 0, width, height, AllPlanes, ZPixmap)), width_(width), height_(height) {}
    WindowImage(const WindowImage&) = delete;
    WindowImage& operator=(const WindowImage&) = delete;
    ~WindowImage() {
        if (image_) XDestroyImage(image_);
    }

    bool ok() const { return image_ != nullptr; }
    // 0xRRGGBB.
    unsigned long rgb(int x, int y) const { return XGetPixel(image_, x, y) & 0xffffff; }
    // How many colours every `step`th pixel of every `step`th row shows.
    size_t distinctColours(unsigned step) const {
        std::set<unsigned long> colours;
        for (unsigned y = 0; y < height_; y += step)
            for (unsigned x = 0; x < width_; x += step) colours.insert(rgb(static_cast<int>(x), static_cast<int>(y)));
        return colours.size();
    }
    Picture picture() const {
        Picture out;
        if (!image_) return out;
        out.width = static_cast<int>(width_);
        out.height = static_cast<int>(height_);
        for (unsigned y = 0; y < height_; ++y)
            for (unsigned x = 0; x < width_; ++x) {
                const unsigned long px = rgb(static_cast<int>(x), static_cast<int>(y));
                out.pixels.push_back(
                    {static_cast<uint8_t>(px >> 16), static_cast<uint8_t>(px >> 8), static_cast<uint8_t>(px)});
            }
        return out;
    }

private:
    XImage* image_;
    unsigned width_, height_;
};

// What window `w` shows in its top left `width` x `height`; empty when it
// cannot be read.
inline Picture windowPicture(Display* d, Window w, int width, int height) {
    return WindowImage(d, w, static_cast<unsigned>(width), static_cast<unsigned>(height)).picture();
}

// xdotool with `args`, quietly; its exit status.
inline int xdotool(const std::string& args) {
    return std::system(("xdotool " + args + " >/dev/null 2>&1").c_str());
}

inline std::string plughostPath() { return std::string(SUITE_BINARY_DIR) + "/plughost"; }

// `plughost gui <library>`: the editor in a window of plughost's own. Its
// output names the window ("open <width> <height> <window>") and each
// automation ("automate <index> <value>").
struct PlughostGui {
    ChildProcess process;
    unsigned width = 0, height = 0;
    Window window = 0;

    // Starts it (with `options` after the library) and waits until the
    // editor's window is on screen, with a moment more for the first paint.
    ::testing::AssertionResult open(const std::string& library, const std::vector<std::string>& options = {}) {
        std::vector<std::string> argv = {plughostPath(), "gui", library};
        argv.insert(argv.end(), options.begin(), options.end());
        if (!process.start(argv))
            return ::testing::AssertionFailure() << "plughost did not start";
        std::string line;
        if (!process.waitLine("open ", line, 20)) return ::testing::AssertionFailure() << "the editor did not open";
        unsigned long win = 0;
        if (std::sscanf(line.c_str(), "open %u %u %lu", &width, &height, &win) != 3)
            return ::testing::AssertionFailure() << "unexpected line: " << line;
        window = static_cast<Window>(win);
        if (!waitViewable(window)) return ::testing::AssertionFailure() << "the editor's window is not viewable";
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return ::testing::AssertionSuccess();
    }
    std::string id() const { return std::to_string(window); }
};

}  // namespace testing_support
