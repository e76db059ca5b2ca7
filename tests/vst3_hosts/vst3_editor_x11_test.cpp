// The four editors of the VST 3 bundles embedded as a VST 3 host embeds
// them, under Xvfb: the suite's VST 3 host (vst3host) makes the view,
// gives it a frame with a run loop of its own and attaches it to a window
// of the test's own; the test pumps that run loop as a host's user-interface
// thread does. The child window has the editor's size and shows what the
// editor draws, a real click through the X server reaches the component
// handler as an edit, and closing the view (removed, or released while still
// attached) leaves no window, timer, descriptor handler or open descriptor.
// The host's scale (setContentScaleFactor) before attached opens the view
// scaled; while attached it resizes the view through the frame and the
// window shows the editor drawn at that scale.
#include "x11_fixture.h"

#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "vst3host.h"

namespace {

using testing_support::countOpenFds;
using testing_support::HostWindow;
using testing_support::onPath;
using testing_support::Picture;

std::string bundlePath(const std::string& name) { return std::string(SUITE_VST3_DIR) + "/" + name + ".vst3"; }

// Loads a bundle with the suite's VST 3 host; the library stays loaded for
// the process's life, so that a leak report at exit can still name its
// frames.
std::unique_ptr<vst3host::Plugin> loadBundle(const std::string& name, std::string& error) {
    const std::string library = vst3host::Plugin::libraryOf(bundlePath(name), error);
    if (library.empty()) return nullptr;
    testing_support::keptLoaded(library);
    return vst3host::Plugin::load(bundlePath(name), error);
}

// Where a click on an editor changes a parameter: the control's middle in
// editor coordinates (from each editor's layout), the parameter (its ID is
// the VST 2 index), the value it has before and the value the click gives
// (VST 2 values, which the normalised values are exactly).
struct Click {
    const char* bundle;
    int x, y;
    vst3::ParamID id;
    float before, after;
};

void PrintTo(const Click& c, std::ostream* os) { *os << c.bundle; }

const Click kEditors[] = {
    // Qel's saturation switch (qel_resources.h kSwitchBox) turns saturation off.
    {"Qel", 169 + 12, 94 + 8, 5, 1.0f, 0.0f},
    // VarnPhaser's stage step-up button (avarn_resources.h kStepUpLeft/Top):
    // 13 stages become 14. The button steps the effect without automating;
    // the controller finds the change at its next idle.
    {"VarnPhaser", 336 + 10, 253 + 8, 10, 0.5f, 0.55f},
    // Vitrane's pre-filter switch (vitrane_resources.h kPreSwitch), on its
    // right half: high-pass.
    {"Vitrane", 107 + 34, 262 + 8, 5, 0.0f, 1.0f},
    // Lumbra's Invert button (achorus_resources.h kInvertRect): Neg.Delay on.
    {"Lumbra", 192 + 8, 116 + 6, 11, 0.0f, 1.0f},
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

std::string nameOf(const ::testing::TestParamInfo<Click>& info) { return info.param.bundle; }

// Each case with the bundle loaded and a host window of the editor's size.
class Vst3EditorX11 : public testing_support::X11Test, public ::testing::WithParamInterface<Click> {
protected:
    void SetUp() override {
        X11Test::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::string error;
        plugin = loadBundle(GetParam().bundle, error);
        ASSERT_TRUE(plugin) << error;
        ASSERT_TRUE(plugin->hasEditor());
        ASSERT_TRUE(plugin->editorSize(width, height)) << "no editor size through IEditorAccess";
        ASSERT_GT(width, 100);
        ASSERT_GT(height, 50);
        parent.reset(new HostWindow(width, height));
        ASSERT_TRUE(parent->ok());
        d = parent->display();
    }
    void TearDown() override {
        if (plugin) plugin->closeView();
        plugin.reset();
        parent.reset();
    }

    // Attaches the view and pumps the run loop until its one child window
    // is on screen, then a few rounds more for the first paint.
    ::testing::AssertionResult open(Window& child) {
        if (!plugin->openView(parent->window())) return ::testing::AssertionFailure() << plugin->lastError();
        const bool shown = testing_support::waitFor(
            [&] {
                plugin->runLoopPump(10);
                const auto kids = parent->children();
                return kids.size() == 1 && testing_support::isViewable(d, kids[0]);
            },
            300, std::chrono::milliseconds(0));
        if (!shown) return ::testing::AssertionFailure() << "no child window came on screen";
        child = parent->children()[0];
        for (int i = 0; i < 10; ++i) plugin->runLoopPump(10);
        return ::testing::AssertionSuccess();
    }

    // The editor's own picture, through the kit's headless render request,
    // at its size (device pixels) `w` x `h`.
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

    // The child window's size once the server has done all asked of it.
    bool childSize(Window child, int& w, int& h) {
        XSync(d, False);
        XWindowAttributes a{};
        if (!XGetWindowAttributes(d, child, &a)) return false;
        w = a.width;
        h = a.height;
        return true;
    }
    // Pumps the run loop until the child window is `w` x `h` and shows the
    // editor's picture at that size.
    ::testing::AssertionResult showsPictureAt(Window child, int32_t w, int32_t h) {
        Picture drawn, shown;
        int cw = 0, ch = 0;
        const bool ok = testing_support::waitFor(
            [&] {
                plugin->runLoopPump(10);
                if (!childSize(child, cw, ch) || cw != w || ch != h) return false;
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

    // Nothing of the editor left: no child window, no timer, no handler.
    void expectNothingLeft(const char* after) {
        EXPECT_TRUE(parent->children().empty()) << "a window is left after " << after;
        EXPECT_EQ(plugin->timerCount(), 0u) << "a timer is left registered after " << after;
        EXPECT_EQ(plugin->handlerCount(), 0u) << "a descriptor handler is left registered after " << after;
    }

    std::unique_ptr<vst3host::Plugin> plugin;
    std::unique_ptr<HostWindow> parent;
    Display* d = nullptr;
    int32_t width = 0, height = 0;
};

// The child window: one, of the editor's size (as getSize and the editor
// itself say), inside the host's window, showing exactly what the editor
// draws; the run loop holds the editor's timer and its X connection's
// descriptor while it is open.
TEST_P(Vst3EditorX11, EmbedsAtItsSizeAndShowsWhatTheEditorDraws) {
    Window child = 0;
    ASSERT_TRUE(open(child));
    int32_t w = 0, h = 0;
    ASSERT_TRUE(plugin->viewSize(w, h));
    EXPECT_EQ(w, width);
    EXPECT_EQ(h, height);
    XWindowAttributes a{};
    ASSERT_TRUE(XGetWindowAttributes(d, child, &a));
    EXPECT_EQ(a.width, width);
    EXPECT_EQ(a.height, height);
    EXPECT_EQ(plugin->timerCount(), 1u);
    EXPECT_EQ(plugin->handlerCount(), 1u);
    EXPECT_GT(plugin->runLoop().timerCalls, 0) << "the editor's timer never ran";

    const Picture shown = testing_support::windowPicture(d, child, width, height);
    ASSERT_FALSE(shown.empty());
    const testing_support::WindowImage image(d, child, static_cast<unsigned>(width), static_cast<unsigned>(height));
    EXPECT_GT(image.distinctColours(4), 20u) << "the window looks blank";
    const Picture drawn = rendered();
    ASSERT_FALSE(drawn.empty()) << "the editor refused to render";
    EXPECT_TRUE(testing_support::samePicture(drawn, shown)) << "the window does not show what the editor drew";

    plugin->closeView();
    expectNothingLeft("removed()");
}

// A click through the X server on a control: the component handler hears
// beginEdit, performEdit with the control's new value and endEdit, and the
// controller holds the value.
TEST_P(Vst3EditorX11, AClickReachesTheComponentHandler) {
    if (!onPath("xdotool")) GTEST_SKIP() << "xdotool is not installed (Debian package xdotool)";
    const Click& c = GetParam();
    ASSERT_EQ(plugin->getNormalized(c.id), static_cast<double>(c.before));
    Window child = 0;
    ASSERT_TRUE(open(child));
    plugin->clearEdits();
    ASSERT_EQ(0, testing_support::xdotool("mousemove --window " + std::to_string(child) + " " + std::to_string(c.x) +
                                          " " + std::to_string(c.y) + " click 1"));
    auto ended = [&] {
        for (const vst3host::Edit& e : plugin->edits())
            if (e.kind == vst3host::Edit::End && e.id == c.id) return true;
        return false;
    };
    ASSERT_TRUE(testing_support::waitFor(
        [&] {
            plugin->runLoopPump(10);
            return ended();
        },
        300, std::chrono::milliseconds(0)))
        << "the click did not reach the component handler";
    const std::vector<vst3host::Edit> edits = plugin->edits();
    // One gesture on the clicked parameter, and nothing else.
    ASSERT_GE(edits.size(), 3u);
    EXPECT_EQ(edits.front().kind, vst3host::Edit::Begin);
    EXPECT_EQ(edits.back().kind, vst3host::Edit::End);
    double last = -1;
    for (const vst3host::Edit& e : edits) {
        EXPECT_EQ(e.id, c.id);
        if (e.kind == vst3host::Edit::Perform) last = e.value;
    }
    EXPECT_EQ(last, static_cast<double>(c.after));
    EXPECT_EQ(plugin->getNormalized(c.id), static_cast<double>(c.after));
    plugin->closeView();
    expectNothingLeft("removed()");
}

// Open and close cycles, through removed() and through a release while
// still attached (which some hosts do): nothing is left after either, and
// the process holds no more descriptors than before.
TEST_P(Vst3EditorX11, ClosingOrReleasingTheViewLeavesNothingBehind) {
    Window child = 0;
    // One cycle first, so one-time library setup (fonts, X extensions) is
    // not counted.
    ASSERT_TRUE(open(child));
    plugin->closeView();
    expectNothingLeft("the first removed()");
    const int fds = countOpenFds();
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(open(child));
        EXPECT_EQ(plugin->timerCount(), 1u);
        EXPECT_EQ(plugin->handlerCount(), 1u);
        if (round % 2 == 0) {
            plugin->closeView();
            expectNothingLeft("removed()");
        } else {
            plugin->releaseViewWhileAttached();
            expectNothingLeft("a release while attached");
        }
        // The run loop keeps running as a host's does: nothing of the
        // editor may be called any more.
        const long calls = plugin->runLoop().timerCalls + plugin->runLoop().handlerCalls;
        for (int i = 0; i < 5; ++i) plugin->runLoopPump(5);
        EXPECT_EQ(plugin->runLoop().timerCalls + plugin->runLoop().handlerCalls, calls);
        EXPECT_EQ(countOpenFds(), fds);
    }
    // The view made again after a release while attached still works.
    ASSERT_TRUE(open(child));
    EXPECT_FALSE(rendered().empty());
    plugin->closeView();
    expectNothingLeft("the last removed()");
    EXPECT_EQ(countOpenFds(), fds);
}

// The host's scale changed while the view is attached (Ardour's UI scale
// after it opened the editor at 1): the view asks the frame for the
// doubled size (resizeView) and answers it from getSize; once the host's
// window follows, the child window is twice the size and shows the
// editor's picture drawn at 2. A scale that leaves the size as it is asks
// for nothing; back at 1 the view asks for its first size again.
TEST_P(Vst3EditorX11, AScaleWhileAttachedResizesTheViewAndRedrawsIt) {
    Window child = 0;
    ASSERT_TRUE(open(child));  // setContentScaleFactor(1) before attached, as Ardour does
    ASSERT_TRUE(showsPictureAt(child, width, height));
    const Picture before = rendered();
    const int requests = plugin->resizeRequests();

    ASSERT_EQ(plugin->setViewScale(2.0f), vst3::kResultOk);
    EXPECT_EQ(plugin->resizeRequests(), requests + 1) << "no resizeView for the new size";
    EXPECT_EQ(plugin->resizedWidth(), 2 * width);
    EXPECT_EQ(plugin->resizedHeight(), 2 * height);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(plugin->viewSize(w, h));
    EXPECT_EQ(w, 2 * width);
    EXPECT_EQ(h, 2 * height);
    // The host's window follows, as Ardour's does in resizeView.
    XResizeWindow(d, parent->window(), static_cast<unsigned>(2 * width), static_cast<unsigned>(2 * height));
    ASSERT_TRUE(showsPictureAt(child, 2 * width, 2 * height));
    EXPECT_EQ(parent->children().size(), 1u) << "the editor made another window";
    EXPECT_TRUE(testing_support::samePicture(vst2PictureAt(GetParam().bundle, 2.0), renderedAt(2 * width, 2 * height)))
        << "the picture after the change is not the editor's picture at 2";

    // The same scale again: nothing to resize.
    EXPECT_EQ(plugin->setViewScale(2.0f), vst3::kResultOk);
    EXPECT_EQ(plugin->resizeRequests(), requests + 1);

    ASSERT_EQ(plugin->setViewScale(1.0f), vst3::kResultOk);
    EXPECT_EQ(plugin->resizeRequests(), requests + 2);
    EXPECT_EQ(plugin->resizedWidth(), width);
    EXPECT_EQ(plugin->resizedHeight(), height);
    XResizeWindow(d, parent->window(), static_cast<unsigned>(width), static_cast<unsigned>(height));
    ASSERT_TRUE(showsPictureAt(child, width, height));
    EXPECT_TRUE(testing_support::samePicture(before, rendered())) << "back at 1 the picture is not the first one";
    plugin->closeView();
    expectNothingLeft("removed()");
}

// Scales no host may give are refused while attached and change nothing:
// no resize, the same size, the same picture.
TEST_P(Vst3EditorX11, ScalesThatAreNoNumbersAreRefusedAndChangeNothing) {
    Window child = 0;
    ASSERT_TRUE(open(child));
    ASSERT_TRUE(showsPictureAt(child, width, height));
    const int requests = plugin->resizeRequests();
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity(), 0.0f, -2.0f}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(plugin->setViewScale(bad), vst3::kInvalidArgument);
        int32_t w = 0, h = 0;
        ASSERT_TRUE(plugin->viewSize(w, h));
        EXPECT_EQ(w, width);
        EXPECT_EQ(h, height);
    }
    EXPECT_EQ(plugin->resizeRequests(), requests);
    ASSERT_TRUE(showsPictureAt(child, width, height));
    plugin->closeView();
    expectNothingLeft("removed()");
}

// A view given its scale before attached (a host whose UI runs at 200 %)
// opens at twice the size without a resize, and shows the picture drawn at 2.
TEST_P(Vst3EditorX11, AScaleBeforeAttachedOpensTheViewScaled) {
    parent.reset(new HostWindow(2 * width, 2 * height));
    ASSERT_TRUE(parent->ok());
    d = parent->display();
    const int requests = plugin->resizeRequests();
    ASSERT_TRUE(plugin->openView(parent->window(), 2.0f)) << plugin->lastError();
    Window child = 0;
    ASSERT_TRUE(testing_support::waitFor(
        [&] {
            plugin->runLoopPump(10);
            const auto kids = parent->children();
            if (kids.size() != 1 || !testing_support::isViewable(d, kids[0])) return false;
            child = kids[0];
            return true;
        },
        300, std::chrono::milliseconds(0)));
    int32_t w = 0, h = 0;
    ASSERT_TRUE(plugin->viewSize(w, h));
    EXPECT_EQ(w, 2 * width);
    EXPECT_EQ(h, 2 * height);
    ASSERT_TRUE(showsPictureAt(child, 2 * width, 2 * height));
    EXPECT_EQ(plugin->resizeRequests(), requests) << "a view opened at its scale asked to be resized";
    plugin->closeView();
    expectNothingLeft("removed()");
}

INSTANTIATE_TEST_SUITE_P(Editors, Vst3EditorX11, ::testing::ValuesIn(kEditors), nameOf);

}  // namespace
