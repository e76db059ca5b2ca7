// plughost gui: opens a plug-in's editor in a top-level X11 window and runs
// the idle loop, for trying an editor by hand and for the X11 tests. A VST 2
// editor is opened into the window and idled; a VST 3 view is attached to it
// and driven by the host library's run loop (its timers and its X
// connection's events), which each pass of the loop pumps; a CLAP editor
// is embedded into it with gui.set_parent and driven the same way by the
// CLAP host library's run loop (the timers and descriptors the plug-in
// registered through timer-support and posix-fd-support). --scale gives
// the editor a scale (VST 2: the kit's request, VST 3:
// setContentScaleFactor, CLAP: set_scale); the window has the editor's
// device size. Prints "open WIDTH HEIGHT WINDOW" (device pixels) once the
// editor is open, one "automate INDEX
// VALUE" line per automation call the plug-in makes, and "closed" at the end.
// Ends when the window is closed, on SIGINT or SIGTERM, or after --seconds.
//
// CLI11 (in commands.h) comes before Xlib, whose macros (Success, None)
// would otherwise rewrite CLI11's names.
#include "commands.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using plughost::fail;

constexpr const char* kUsage = "gui PLUGIN [--program N] [--set NAME_OR_INDEX=VALUE]... [--scale S] [--seconds S]";

volatile std::sig_atomic_t stopRequested = 0;
void onSignal(int) { stopRequested = 1; }

// About 50 idle calls a second, as Linux hosts do.
constexpr auto kIdlePeriod = std::chrono::milliseconds(20);

struct GuiArgs {
    std::string pluginPath;
    plughost::PluginOptions options;
    plughost::ScaleOption scale;
    double seconds = 0;
};

int runGui(const CLI::App& cmd, const GuiArgs& a) {
    if (cmd.count("PLUGIN") == 0 || !plughost::extraArguments(cmd).empty())
        return fail(std::string("gui: usage: plughost ") + kUsage);
    const std::string& pluginPath = a.pluginPath;
    const double seconds = a.seconds;

    auto plugin = plughost::loadPlugin(pluginPath);
    if (!plugin) return 1;
    if (!plughost::applyOptions(*plugin, a.options)) return 1;
    if (!plugin->hasEditor()) return fail("gui: " + pluginPath + " has no editor");
    // Without --scale plughost gives none, as a desktop host that knows no
    // scale: the editor follows SUITE_UI_SCALE or the desktop's Xft.dpi.
    if (a.scale.given) plughost::applyScale(*plugin, a.scale);

    // Hosts size their window from the rectangle before opening the editor.
    int32_t editorWidth = 0, editorHeight = 0;
    if (!plugin->editorSize(editorWidth, editorHeight)) return fail("gui: the editor reports no size");
    const unsigned width = static_cast<unsigned>(editorWidth);
    const unsigned height = static_cast<unsigned>(editorHeight);

    Display* display = XOpenDisplay(nullptr);
    if (!display) return fail("gui: cannot open the X display (is DISPLAY set?)");
    const int screen = DefaultScreen(display);
    Window window = XCreateSimpleWindow(display, RootWindow(display, screen), 0, 0, width, height, 0,
                                        BlackPixel(display, screen), BlackPixel(display, screen));
    std::string title = plugin->title();
    if (title.empty()) title = pluginPath;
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

    std::string error;
    if (!plugin->openEditor(static_cast<unsigned long>(window), error)) {
        XDestroyWindow(display, window);
        XCloseDisplay(display);
        return fail("gui: " + error);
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
        plugin->idleEditor();
        const std::vector<plughost::Automation>& made = plugin->automations();
        for (; reported < made.size(); ++reported)
            std::printf("automate %lld %.6f\n", static_cast<long long>(made[reported].index), made[reported].value);
        std::fflush(stdout);
        if (seconds > 0 && std::chrono::steady_clock::now() - start >= std::chrono::duration<double>(seconds))
            break;
        std::this_thread::sleep_for(kIdlePeriod);
    }
    plugin->closeEditor();
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    std::printf("closed\n");
    std::fflush(stdout);
    return 0;
}

plughost::CommandRun declareGui(CLI::App& cmd) {
    auto a = std::make_shared<GuiArgs>();
    cmd.add_option("PLUGIN", a->pluginPath, std::string("the plug-in: ") + plughost::kPluginText)->type_name("");
    plughost::addPluginOptions(cmd, a->options);
    plughost::addScaleOption(cmd, a->scale,
                             "by default the editor's own (SUITE_UI_SCALE, or the desktop's Xft.dpi resource, else 1)");
    plughost::addNumber(
        cmd, "--seconds", a->seconds, [](double s) { return s > 0; }, "S",
        "close the editor after this many seconds (default: when the window is closed)",
        "--seconds needs a positive number");
    return [&cmd, a] { return runGui(cmd, *a); };
}

const plughost::CommandRegistration registration({"gui", "a plug-in's editor in a window of its own on the X display",
                                                  kUsage, declareGui});

}  // namespace
