// The four editors of the CLAP plug-ins embedded as a CLAP host embeds them,
// under Xvfb: the suite's CLAP host (claphost) calls gui.create("x11",
// false), set_parent into a window of the test's own and show, the order
// Qtractor follows, and offers timer-support and posix-fd-support on a run
// loop of its own that the test pumps as a host's user-interface thread
// does. The child window has get_size's size and shows what the editor
// draws; the editor runs on the host's timer and its X connection's
// descriptor; a real click through the X server comes back to the host as a
// gesture (begin, value, end) in the next flush or process, and the
// processing effect takes the value; destroying the editor, hidden first or
// not, leaves no window, timer, descriptor registration or open descriptor.
// set_scale before set_parent opens the editor scaled; while parented it
// asks the host for the new size (request_resize) and the window shows the
// editor drawn at that scale.
#include "x11_fixture.h"

#include <sys/stat.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "claphost.h"

namespace {

using testing_support::countOpenFds;
using testing_support::HostWindow;
using testing_support::onPath;
using testing_support::Picture;

std::string clapPath(const std::string& name) { return std::string(SUITE_CLAP_DIR) + "/" + name + ".clap"; }

// Loads a plug-in file with the suite's CLAP host; the library stays loaded
// for the process's life, so that a leak report at exit can still name its
// frames.
std::unique_ptr<claphost::Plugin> loadClap(const std::string& name, std::string& error,
                                           const claphost::Plugin::Options& options = {}) {
    testing_support::keptLoaded(clapPath(name));
    return claphost::Plugin::load(clapPath(name), error, options);
}

// Where a click on an editor changes a parameter: the control's middle in
// editor coordinates (from each editor's layout, as the VST 3 test clicks
// them), the parameter (its ID is the VST 2 index) and its value before and
// after the click, in the parameter's own range (a switch 0..1, the
// phaser's stage count step 0..20).
struct Click {
    const char* name;
    int x, y;
    uint32_t id;
    double before, after;
};

void PrintTo(const Click& c, std::ostream* os) { *os << c.name; }

const Click kEditors[] = {
    // Qel's saturation switch (qel_resources.h kSwitchBox) turns saturation off.
    {"Qel", 169 + 12, 94 + 8, 5, 1.0, 0.0},
    // VarnPhaser's stage step-up button (avarn_resources.h kStepUpLeft/Top):
    // 13 stages (step 10) become 14. The button steps the effect without
    // automating; the plug-in finds the change at its next timer.
    {"VarnPhaser", 336 + 10, 253 + 8, 10, 10.0, 11.0},
    // Vitrane's pre-filter switch (vitrane_resources.h kPreSwitch), on its
    // right half: high-pass.
    {"Vitrane", 107 + 34, 262 + 8, 5, 0.0, 1.0},
    // Lumbra's Invert button (achorus_resources.h kInvertRect): Neg.Delay on.
    {"Lumbra", 192 + 8, 116 + 6, 11, 0.0, 1.0},
};

// The VST 2 library's editor opened headless at `scale`: the picture an
// editor of the same values shows at that scale, however it got there.
Picture vst2PictureAt(const std::string& name, double scale) {
    Picture out;
    auto p = testing_support::loadEditorPlugin(std::string(SUITE_VST_DIR) + "/" + name + ".so");
    if (!p || !p->setEditorScale(scale)) return out;
    vst2::ERect* r = nullptr;
    p->dispatch(vst2::effEditGetRect, 0, 0, &r);
    if (!r || testing_support::headless(*p, kKitHeadlessOpen) != 1) return out;
    out = testing_support::tryRender(*p, r->right - r->left, r->bottom - r->top);
    testing_support::headless(*p, kKitHeadlessClose);
    return out;
}

std::string nameOf(const ::testing::TestParamInfo<Click>& info) { return info.param.name; }

// Each case with the plug-in loaded (host options as the case needs) and a
// host window of the editor's size.
class ClapEditorX11 : public testing_support::X11Test, public ::testing::WithParamInterface<Click> {
protected:
    void SetUp() override {
        X11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        struct stat st;
        ASSERT_EQ(::stat(clapPath(GetParam().name).c_str(), &st), 0) << clapPath(GetParam().name) << " is not built";
    }
    void TearDown() override {
        if (plugin) {
            plugin->guiDestroy();
            if (plugin->processing()) onAudioThread([&] { plugin->stopProcessing(); });
        }
        plugin.reset();
        parent.reset();
    }

    // Loads the plug-in with `options` and makes the host window at the
    // size get_size gives between a create and a destroy of the host's own.
    void load(const claphost::Plugin::Options& options = {}) {
        std::string error;
        plugin = loadClap(GetParam().name, error, options);
        ASSERT_TRUE(plugin) << error;
        ASSERT_TRUE(plugin->hasEditor()) << "no x11 embedding";
        ASSERT_TRUE(plugin->guiCreate("x11", false)) << plugin->lastError();
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(plugin->guiSize(w, h)) << "no size after create";
        plugin->guiDestroy();
        width = static_cast<int32_t>(w);
        height = static_cast<int32_t>(h);
        ASSERT_GT(width, 100);
        ASSERT_GT(height, 50);
        int32_t aw = 0, ah = 0;
        if (plugin->hasEditorAccess()) {
            ASSERT_TRUE(plugin->editorSize(aw, ah));
            EXPECT_EQ(aw, width) << "get_size and the editor's own rectangle differ";
            EXPECT_EQ(ah, height) << "get_size and the editor's own rectangle differ";
        }
        parent.reset(new HostWindow(width, height));
        ASSERT_TRUE(parent->ok());
        d = parent->display();
    }

    // Runs `f` on a thread of its own, as the host's audio thread.
    template <typename F>
    static void onAudioThread(F f) {
        std::thread t(f);
        t.join();
    }

    // Opens the editor as Qtractor does and pumps the run loop until its one
    // child window is on screen, then a few rounds more for the first paint.
    ::testing::AssertionResult open(Window& child) {
        if (!plugin->openEditor(parent->window())) return ::testing::AssertionFailure() << plugin->lastError();
        return waitChild(child);
    }
    ::testing::AssertionResult waitChild(Window& child) {
        const bool shown = testing_support::waitFor(
            [&] {
                plugin->pump(10);
                const auto kids = parent->children();
                return kids.size() == 1 && testing_support::isViewable(d, kids[0]);
            },
            300, std::chrono::milliseconds(0));
        if (!shown) return ::testing::AssertionFailure() << "no child window came on screen";
        child = parent->children()[0];
        for (int i = 0; i < 10; ++i) plugin->pump(10);
        return ::testing::AssertionSuccess();
    }

    // The editor's own picture, through the kit's headless render request
    // of the suite's private editor access, at its size (device pixels)
    // `w` x `h`.
    Picture rendered() { return renderedAt(width, height); }
    Picture renderedAt(int32_t w, int32_t h) {
        std::vector<uint8_t> rgba(static_cast<size_t>(w) * h * 4);
        KitImage img = {w, h, w * 4, rgba.data()};
        Picture out;
        if (plugin->vendorSpecific(kKitHeadlessCode, kKitHeadlessRender, &img, 0.0f) != 1) return out;
        out.width = w;
        out.height = h;
        for (size_t i = 0; i < static_cast<size_t>(w) * h; ++i)
            out.pixels.push_back({rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]});
        return out;
    }

    // Pumps the run loop until the child window is `w` x `h` and shows the
    // editor's picture at that size.
    ::testing::AssertionResult showsPictureAt(Window child, int32_t w, int32_t h) {
        Picture drawn, shown;
        int cw = 0, ch = 0;
        const bool ok = testing_support::waitFor(
            [&] {
                plugin->pump(10);
                XSync(d, False);
                XWindowAttributes a{};
                if (!XGetWindowAttributes(d, child, &a)) return false;
                cw = a.width;
                ch = a.height;
                if (cw != w || ch != h) return false;
                drawn = renderedAt(w, h);
                shown = testing_support::windowPicture(d, child, w, h);
                return !drawn.empty() && drawn == shown;
            },
            300, std::chrono::milliseconds(0));
        if (ok) return ::testing::AssertionSuccess();
        if (cw != w || ch != h)
            return ::testing::AssertionFailure() << "the child window is " << cw << " x " << ch << ", not " << w << " x "
                                                 << h;
        if (drawn.empty()) return ::testing::AssertionFailure() << "the editor refused to render at " << w << " x " << h;
        return ::testing::AssertionFailure() << "the window does not show what the editor drew: "
                                             << testing_support::samePicture(drawn, shown).message();
    }

    // The window shows what the editor draws, and is no blank.
    void expectDrawn(Window child) {
        const testing_support::WindowImage image(d, child, static_cast<unsigned>(width),
                                                 static_cast<unsigned>(height));
        ASSERT_TRUE(image.ok());
        EXPECT_GT(image.distinctColours(4), 20u) << "the window looks blank";
        const Picture shown = image.picture();
        const Picture drawn = rendered();
        ASSERT_FALSE(drawn.empty()) << "the editor refused to render";
        EXPECT_TRUE(testing_support::samePicture(drawn, shown)) << "the window does not show what the editor drew";
    }

    // Nothing of the editor left: no child window, no timer, no descriptor,
    // and the run loop, pumped on, calls nothing of it any more.
    void expectNothingLeft(const char* after) {
        EXPECT_TRUE(parent->children().empty()) << "a window is left after " << after;
        EXPECT_EQ(plugin->timerCount(), 0u) << "a timer is left registered after " << after;
        EXPECT_EQ(plugin->fdCount(), 0u) << "a descriptor is left registered after " << after;
        const long calls = plugin->runLoop().timerCalls + plugin->runLoop().fdCalls;
        for (int i = 0; i < 3; ++i) plugin->pump(5);
        EXPECT_EQ(plugin->runLoop().timerCalls + plugin->runLoop().fdCalls, calls)
            << "the run loop still calls the plug-in after " << after;
    }

    // Clicks the case's control through the X server.
    void click(Window child) {
        const Click& c = GetParam();
        ASSERT_EQ(0, testing_support::xdotool("mousemove --window " + std::to_string(child) + " " +
                                              std::to_string(c.x) + " " + std::to_string(c.y) + " click 1"));
    }

    // The gesture the click gave: the plug-in's output events hold a gesture
    // begin, values and a gesture end on the clicked parameter, in that
    // order, the last value the click's, and nothing on other parameters.
    void expectGesture() {
        const Click& c = GetParam();
        const std::vector<claphost::OutputEvent>& events = plugin->outputEvents();
        ASSERT_GE(events.size(), 3u);
        EXPECT_EQ(events.front().kind, claphost::OutputEvent::GestureBegin);
        EXPECT_EQ(events.back().kind, claphost::OutputEvent::GestureEnd);
        double last = -1;
        int values = 0;
        for (const claphost::OutputEvent& e : events) {
            EXPECT_NE(e.kind, claphost::OutputEvent::Other) << "an event of type " << e.type;
            EXPECT_EQ(e.id, c.id);
            if (e.kind == claphost::OutputEvent::Value) {
                last = e.value;
                ++values;
            }
        }
        EXPECT_GE(values, 1);
        EXPECT_EQ(last, c.after);
    }

    bool gestureEnded() const {
        for (const claphost::OutputEvent& e : plugin->outputEvents())
            if (e.kind == claphost::OutputEvent::GestureEnd && e.id == GetParam().id) return true;
        return false;
    }

    std::unique_ptr<claphost::Plugin> plugin;
    std::unique_ptr<HostWindow> parent;
    Display* d = nullptr;
    int32_t width = 0, height = 0;
};

// The child window: one, of get_size's size, inside the host's window,
// showing exactly what the editor draws; the run loop holds the editor's
// timer (at a period a host honours: Qtractor ticks every 30 ms at the
// slowest) and its X connection's descriptor while it is open, and runs
// them.
TEST_P(ClapEditorX11, EmbedsAtItsSizeAndShowsWhatTheEditorDraws) {
    load();
    if (HasFatalFailure()) return;
    const int fdsBefore = countOpenFds();
    Window child = 0;
    ASSERT_TRUE(open(child));
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(plugin->guiSize(w, h));
    EXPECT_EQ(static_cast<int32_t>(w), width);
    EXPECT_EQ(static_cast<int32_t>(h), height);
    EXPECT_FALSE(plugin->guiCanResize());
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(d, child, &a));
    EXPECT_EQ(a.width, width);
    EXPECT_EQ(a.height, height);
    EXPECT_EQ(a.x, 0);
    EXPECT_EQ(a.y, 0);

    ASSERT_EQ(plugin->timerCount(), 1u) << "no timer registered through timer-support";
    const uint32_t period = plugin->runLoop().timers()[0].periodMs;
    EXPECT_GE(period, 10u);
    EXPECT_LE(period, 33u);
    EXPECT_GT(plugin->runLoop().timerCalls, 0) << "the editor's timer never ran";
    ASSERT_EQ(plugin->fdCount(), 1u) << "the X connection is not registered through posix-fd-support";
    const claphost::RunLoop::Fd fd = plugin->runLoop().fds()[0];
    EXPECT_TRUE(fd.flags & clap::CLAP_POSIX_FD_READ);
    struct stat st;
    ASSERT_EQ(fstat(fd.fd, &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode)) << "the descriptor registered is no connection";
    EXPECT_GT(countOpenFds(), fdsBefore) << "the editor opened no connection of its own";
    EXPECT_EQ(plugin->misplacedCalls(), 0) << plugin->firstMisplacedCall();

    expectDrawn(child);

    plugin->closeEditor();
    expectNothingLeft("hide and destroy");
}

// A click through the X server on a control while the plug-in is not
// active: the plug-in asks for a flush, and that flush (on the main thread)
// gives the host the gesture and the processing effect the value.
TEST_P(ClapEditorX11, AClickComesBackAsAGestureInTheNextFlush) {
    if (!onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    load();
    if (HasFatalFailure()) return;
    const Click& c = GetParam();
    ASSERT_EQ(plugin->value(c.id), c.before);
    Window child = 0;
    ASSERT_TRUE(open(child));
    plugin->clearOutputEvents();
    const int requests = plugin->flushRequests();
    click(child);
    ASSERT_TRUE(testing_support::waitFor(
        [&] {
            plugin->pump(10);
            return gestureEnded();
        },
        300, std::chrono::milliseconds(0)))
        << "the click did not come back to the host";
    EXPECT_GT(plugin->flushRequests(), requests) << "the plug-in never asked for a flush";
    expectGesture();
    EXPECT_EQ(plugin->value(c.id), c.after) << "get_value does not answer the click's value";
    EXPECT_EQ(plugin->misplacedCalls(), 0) << plugin->firstMisplacedCall();
    plugin->closeEditor();
    expectNothingLeft("hide and destroy");
}

// The same while processing, with Qtractor's host (no flush while it
// processes, no on_main_thread): the gesture arrives in the output events of
// the following process calls, and the processing effect has the value.
TEST_P(ClapEditorX11, AClickComesBackAsAGestureInTheNextProcess) {
    if (!onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    load(claphost::Plugin::Options::qtractor());
    if (HasFatalFailure()) return;
    const Click& c = GetParam();
    ASSERT_TRUE(plugin->activate(48000.0, 1024, 2048));
    bool started = false;
    onAudioThread([&] { started = plugin->startProcessing(); });
    ASSERT_TRUE(started);
    std::vector<float> l(1024, 0.0f), r(1024, 0.0f), ol(1024), orr(1024);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    bool ok = true;
    auto block = [&] { onAudioThread([&] { ok = plugin->process(in, out, 1024) && ok; }); };
    block();
    Window child = 0;
    ASSERT_TRUE(open(child));
    block();
    plugin->clearOutputEvents();
    click(child);
    ASSERT_TRUE(testing_support::waitFor(
        [&] {
            plugin->pump(10);
            block();
            return gestureEnded();
        },
        300, std::chrono::milliseconds(0)))
        << "the click did not come back to the host";
    EXPECT_TRUE(ok) << "a process call failed";
    expectGesture();
    EXPECT_EQ(plugin->value(c.id), c.after) << "get_value does not answer the click's value";
    EXPECT_EQ(plugin->mainThreadCallbacks(), 0);
    EXPECT_EQ(plugin->misplacedCalls(), 0) << plugin->firstMisplacedCall();
    plugin->closeEditor();
    expectNothingLeft("hide and destroy");
    onAudioThread([&] { plugin->stopProcessing(); });
    plugin->deactivate();
}

// Open and destroy cycles, hidden first (Qtractor's close) and destroyed
// while shown (a host that skips hide): nothing is left after either, and
// the process holds no more descriptors than before.
TEST_P(ClapEditorX11, DestroyingTheEditorLeavesNothingBehind) {
    load();
    if (HasFatalFailure()) return;
    Window child = 0;
    // One cycle first, so one-time library setup (fonts, X extensions) is
    // not counted.
    ASSERT_TRUE(open(child));
    plugin->closeEditor();
    expectNothingLeft("the first hide and destroy");
    const int fds = countOpenFds();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(open(child));
        EXPECT_EQ(plugin->timerCount(), 1u);
        EXPECT_EQ(plugin->fdCount(), 1u);
        if (round % 2 == 0) {
            plugin->closeEditor();
            expectNothingLeft("hide and destroy");
        } else {
            plugin->guiDestroy();
            expectNothingLeft("a destroy without hide");
        }
        EXPECT_EQ(countOpenFds(), fds);
    }
    // A create and destroy without a parent makes and leaves nothing.
    ASSERT_TRUE(plugin->guiCreate("x11", false));
    EXPECT_TRUE(parent->children().empty()) << "create alone made a window";
    plugin->guiDestroy();
    expectNothingLeft("a destroy without set_parent");
    // Hidden and shown again, the editor is still there and drawn.
    ASSERT_TRUE(open(child));
    ASSERT_TRUE(plugin->guiHide());
    for (int i = 0; i < 5; ++i) plugin->pump(5);
    ASSERT_TRUE(plugin->guiShow());
    ASSERT_TRUE(waitChild(child));
    expectDrawn(child);
    plugin->guiDestroy();
    expectNothingLeft("the last destroy");
    EXPECT_EQ(countOpenFds(), fds);
}

// Only the embedded X11 editor is offered.
TEST_P(ClapEditorX11, OnlyTheEmbeddedX11EditorIsOffered) {
    load();
    if (HasFatalFailure()) return;
    EXPECT_FALSE(plugin->guiCreate("x11", true)) << "a floating editor was made";
    EXPECT_FALSE(plugin->guiCreate("wayland", true));
    EXPECT_FALSE(plugin->guiCreate("win32", false));
    EXPECT_FALSE(plugin->guiCreated());
    clap::clap_gui_resize_hints hints{};
    hints.can_resize_horizontally = hints.can_resize_vertically = true;
    EXPECT_TRUE(plugin->guiResizeHints(hints)) << "Qtractor warns when the hints are refused";
    EXPECT_FALSE(hints.can_resize_horizontally);
    EXPECT_FALSE(hints.can_resize_vertically);
}

// A host without timer-support (posix-fd-support only): the editor still
// opens in the host's window, registers its X connection's descriptor and
// runs on it alone: a click still comes back as a gesture, and destroy
// leaves nothing behind.
TEST_P(ClapEditorX11, WithoutTimerSupportTheEditorRunsOnItsDescriptor) {
    claphost::Plugin::Options options;
    options.offerTimerSupport = false;
    load(options);
    if (HasFatalFailure()) return;
    Window child = 0;
    ASSERT_TRUE(open(child));
    EXPECT_EQ(plugin->timerCount(), 0u);
    EXPECT_EQ(plugin->fdCount(), 1u);
    if (onPath("xdotool")) {
        plugin->clearOutputEvents();
        click(child);
        ASSERT_TRUE(testing_support::waitFor(
            [&] {
                plugin->pump(10);
                return gestureEnded();
            },
            300, std::chrono::milliseconds(0)))
            << "the click did not come back to the host";
        expectGesture();
        EXPECT_EQ(plugin->value(GetParam().id), GetParam().after);
    }
    plugin->closeEditor();
    expectNothingLeft("hide and destroy");
}

// ... and draws itself: its first frame, and again when the server asks
// (the Expose events come on the descriptor; events Xlib has already read
// into its queue make the descriptor no more readable, so the editor must
// drain its queue, and draw, without waiting for the next readable).
TEST_P(ClapEditorX11, WithoutTimerSupportTheEditorStillDraws) {
    claphost::Plugin::Options options;
    options.offerTimerSupport = false;
    load(options);
    if (HasFatalFailure()) return;
    Window child = 0;
    ASSERT_TRUE(open(child));
    expectDrawn(child);
    plugin->closeEditor();
    expectNothingLeft("hide and destroy");
}

// A host offering neither timer-support nor posix-fd-support gives the
// editor no way to run on the main thread (it makes no thread of its own):
// it may refuse to open, but must not open half and leave anything behind.
TEST_P(ClapEditorX11, WithoutTimerOrDescriptorSupportNothingIsLeftBehind) {
    claphost::Plugin::Options options;
    options.offerTimerSupport = false;
    options.offerPosixFdSupport = false;
    load(options);
    if (HasFatalFailure()) return;
    const int fds = countOpenFds();
    const bool opened = plugin->openEditor(parent->window());
    RecordProperty("opened", opened ? "yes" : "no");
    std::printf("%s without timer-support and posix-fd-support: the editor %s\n", GetParam().name,
                opened ? "opens" : "is refused");
    for (int i = 0; i < 5; ++i) plugin->pump(5);
    plugin->closeEditor();
    expectNothingLeft("hide and destroy");
    EXPECT_EQ(countOpenFds(), fds);
    EXPECT_EQ(plugin->runLoop().refused, 0);
}

// set_scale while the editor is parented (the host's scale changed): the
// plug-in answers true, asks the host for the doubled size with
// request_resize and answers it from get_size; once the host's window
// follows, the child window is twice the size and shows the editor's
// picture drawn at 2. The same scale again asks for nothing; back at 1 the
// first size is asked for again.
TEST_P(ClapEditorX11, SetScaleWhileParentedAsksForTheNewSizeAndRedraws) {
    load();
    if (HasFatalFailure()) return;
    Window child = 0;
    ASSERT_TRUE(open(child));
    ASSERT_TRUE(showsPictureAt(child, width, height));
    const Picture before = rendered();
    const size_t requests = plugin->resizeRequests().size();

    ASSERT_TRUE(plugin->guiSetScale(2.0));
    std::vector<std::pair<uint32_t, uint32_t>> asked = plugin->resizeRequests();
    ASSERT_EQ(asked.size(), requests + 1) << "no request_resize for the new size";
    EXPECT_EQ(asked.back(), std::make_pair(2 * static_cast<uint32_t>(width), 2 * static_cast<uint32_t>(height)));
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(plugin->guiSize(w, h));
    EXPECT_EQ(w, 2 * static_cast<uint32_t>(width));
    EXPECT_EQ(h, 2 * static_cast<uint32_t>(height));
    // The host's window follows the request it accepted.
    XResizeWindow(d, parent->window(), 2 * static_cast<unsigned>(width), 2 * static_cast<unsigned>(height));
    ASSERT_TRUE(showsPictureAt(child, 2 * width, 2 * height));
    EXPECT_EQ(parent->children().size(), 1u) << "the editor made another window";
    EXPECT_TRUE(testing_support::samePicture(vst2PictureAt(GetParam().name, 2.0), renderedAt(2 * width, 2 * height)))
        << "the picture after the change is not the editor's picture at 2";

    EXPECT_TRUE(plugin->guiSetScale(2.0));
    EXPECT_EQ(plugin->resizeRequests().size(), requests + 1) << "the same scale asked for a resize";

    ASSERT_TRUE(plugin->guiSetScale(1.0));
    asked = plugin->resizeRequests();
    ASSERT_EQ(asked.size(), requests + 2);
    EXPECT_EQ(asked.back(), std::make_pair(static_cast<uint32_t>(width), static_cast<uint32_t>(height)));
    XResizeWindow(d, parent->window(), static_cast<unsigned>(width), static_cast<unsigned>(height));
    ASSERT_TRUE(showsPictureAt(child, width, height));
    EXPECT_TRUE(testing_support::samePicture(before, rendered())) << "back at 1 the picture is not the first one";
    EXPECT_EQ(plugin->misplacedCalls(), 0) << plugin->firstMisplacedCall();
    plugin->closeEditor();
    expectNothingLeft("hide and destroy");
}

// Scales that are no numbers are refused (false) while parented and change
// nothing: no request, the same size, the same picture.
TEST_P(ClapEditorX11, SetScaleRefusesWhatIsNoScaleAndChangesNothing) {
    load();
    if (HasFatalFailure()) return;
    Window child = 0;
    ASSERT_TRUE(open(child));
    ASSERT_TRUE(showsPictureAt(child, width, height));
    const size_t requests = plugin->resizeRequests().size();
    for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(),
                       -std::numeric_limits<double>::infinity(), 0.0, -2.0}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(plugin->guiSetScale(bad));
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(plugin->guiSize(w, h));
        EXPECT_EQ(w, static_cast<uint32_t>(width));
        EXPECT_EQ(h, static_cast<uint32_t>(height));
    }
    EXPECT_EQ(plugin->resizeRequests().size(), requests);
    ASSERT_TRUE(showsPictureAt(child, width, height));
    plugin->closeEditor();
    expectNothingLeft("hide and destroy");
}

// A host without the gui extension of its own cannot be asked for a size:
// set_scale while parented still rescales the editor in place, and asks
// nothing.
TEST_P(ClapEditorX11, SetScaleWithoutTheHostsGuiStillRescales) {
    claphost::Plugin::Options options;
    options.offerGui = false;
    load(options);
    if (HasFatalFailure()) return;
    Window child = 0;
    ASSERT_TRUE(open(child));
    ASSERT_TRUE(plugin->guiSetScale(2.0));
    EXPECT_TRUE(plugin->resizeRequests().empty());
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(plugin->guiSize(w, h));
    EXPECT_EQ(w, 2 * static_cast<uint32_t>(width));
    EXPECT_EQ(h, 2 * static_cast<uint32_t>(height));
    XResizeWindow(d, parent->window(), 2 * static_cast<unsigned>(width), 2 * static_cast<unsigned>(height));
    ASSERT_TRUE(showsPictureAt(child, 2 * width, 2 * height));
    plugin->closeEditor();
    expectNothingLeft("hide and destroy");
}

// The documented order, create, set_scale(2), then set_parent: the editor
// opens at twice the size without a request, and shows the picture drawn at 2.
TEST_P(ClapEditorX11, SetScaleBeforeTheParentOpensTheEditorScaled) {
    load();
    if (HasFatalFailure()) return;
    parent.reset(new HostWindow(2 * width, 2 * height));
    ASSERT_TRUE(parent->ok());
    d = parent->display();
    ASSERT_TRUE(plugin->openEditor(parent->window(), 2.0)) << plugin->lastError();
    EXPECT_TRUE(plugin->scaleTaken());
    Window child = 0;
    ASSERT_TRUE(waitChild(child));
    uint32_t w = 0, h = 0;
    ASSERT_TRUE(plugin->guiSize(w, h));
    EXPECT_EQ(w, 2 * static_cast<uint32_t>(width));
    EXPECT_EQ(h, 2 * static_cast<uint32_t>(height));
    ASSERT_TRUE(showsPictureAt(child, 2 * width, 2 * height));
    EXPECT_TRUE(plugin->resizeRequests().empty()) << "an editor opened at its scale asked to be resized";
    plugin->closeEditor();
    expectNothingLeft("hide and destroy");
}

INSTANTIATE_TEST_SUITE_P(Editors, ClapEditorX11, ::testing::ValuesIn(kEditors), nameOf);

}  // namespace
