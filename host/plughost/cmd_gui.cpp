// plughost gui: opens a plug-in's editor in a top-level X11 window and runs
// the idle loop, for trying an editor by hand and for the X11 tests. Prints
// "open WIDTH HEIGHT WINDOW" once the editor is open, one "automate INDEX
// VALUE" line per automation call the plug-in makes, and "closed" at the end.
// Ends when the window is closed, on SIGINT or SIGTERM, or after --seconds.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "commands.h"

namespace {

using plughost::fail;

constexpr const char* kUsage = "gui PLUGIN [--program N] [--set NAME_OR_INDEX=VALUE]... [--seconds S]";

volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

// About 50 idle calls a second, as Linux hosts do.
constexpr auto kIdlePeriod = std::chrono::milliseconds(20);

int runGui(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    plughost::PluginOptions options;
    double seconds = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string error;
        if (plughost::takePluginOption(args, i, options, error)) {
            if (!error.empty()) return fail("gui: " + error);
            continue;
        }
        const std::string& a = args[i];
        if (a == "--seconds") {
            if (i + 1 >= args.size() || !plughost::parseNumber(args[i + 1], seconds) || seconds <= 0)
                return fail("gui: --seconds needs a positive number");
            ++i;
        } else if (a.size() > 1 && a[0] == '-') {
            return fail("gui: unknown option '" + a + "'");
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 1) return fail(std::string("gui: usage: plughost ") + kUsage);

    auto plugin = plughost::loadPlugin(positional[0]);
    if (!plugin) return 1;
    if (!plughost::applyOptions(*plugin, options)) return 1;
    if (!(plugin->effect()->flags & vst2::effFlagsHasEditor))
        return fail("gui: " + positional[0] + " has no editor");

    // Hosts size their window from the rectangle before opening the editor.
    vst2::ERect* rect = nullptr;
    plugin->dispatch(vst2::effEditGetRect, 0, 0, &rect);
    if (!rect || rect->right <= rect->left || rect->bottom <= rect->top)
        return fail("gui: the editor reports no size");
    const unsigned width = static_cast<unsigned>(rect->right - rect->left);
    const unsigned height = static_cast<unsigned>(rect->bottom - rect->top);

    Display* display = XOpenDisplay(nullptr);
    if (!display) return fail("gui: cannot open the X display (is DISPLAY set?)");
    const int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                        BlackPixel(display, screen), BlackPixel(display, screen));
    std::string title = plugin->effectName();
    if (title.empty()) title = positional[0];
    XStoreName(display, window, title.c_str());
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = PMinSize | PMaxSize;
    hints->min_width = hints->max_width = static_cast<int>(width);
    hints->min_height = hints->max_height = static_cast<int>(height);
    XSetWMNormalHints(display, window, hints);
    XFree(hints);
    Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    XSetWMProtocols(display, window, &deleteWindow, 1);
    XSelectInput(display, window, StructureNotifyMask);
    XMapWindow(display, window);
    XSync(display, False);

    struct sigaction sa = {};
    sa.sa_handler = onSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    if (plugin->dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(window))) != 1) {
        XDestroyWindow(display, window);
        XCloseDisplay(display);
        return fail("gui: the editor did not open");
    }
    std::printf("open %u %u %lu\n", width, height, static_cast<unsigned long>(window));
    std::fflush(stdout);

    const auto start = std::chrono::steady_clock::now();
    size_t reported = 0;
    bool running = true;
    while (running && !stopRequested) {
        while (XPending(display)) {
            XEvent ev;
            XNextEvent(display, &ev);
            if (ev.type == ClientMessage && static_cast<Atom>(ev.xclient.data.l[0]) == deleteWindow) running = false;
            if (ev.type == DestroyNotify) running = false;
        }
        plugin->dispatch(vst2::effEditIdle);
        for (; reported < plugin->automations.size(); ++reported)
            std::printf("automate %d %.6f\n", plugin->automations[reported].index,
                        static_cast<double>(plugin->automations[reported].value));
        std::fflush(stdout);
        if (seconds > 0 && std::chrono::steady_clock::now() - start >= std::chrono::duration<double>(seconds))
            break;
        std::this_thread::sleep_for(kIdlePeriod);
    }
    plugin->dispatch(vst2::effEditClose);
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    std::printf("closed\n");
    std::fflush(stdout);
    return 0;
}

const plughost::CommandRegistration registration({"gui", kUsage, runGui});

}  // namespace
