// The four editors in real X11 windows under Xvfb, with the desktop's scale
// in the server's resources (Xft.dpi, as desktops set it): a VST 2 host,
// which gives no scale, gets the editor at the desktop's scale (rectangle
// and window), SUITE_UI_SCALE overrides it, the window shows what the
// headless editor draws at that scale, and a click at a device pixel of the
// window hits the control under the logical pixel it belongs to. A headless
// editor never follows the server's resources.
#include "x11_fixture.h"

#include <X11/Xatom.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "editor_states.h"
#include "vsthost.h"

namespace {

using namespace testing_support;
using editor_states::Editor;
using editor_states::ScaleVariable;

// The server's resources (the root window's RESOURCE_MANAGER property) hold
// `resources` for the fixture's life; connections opened from then on see
// them.
class DesktopScale : public X11Test {
protected:
    void setResources(const std::string& resources) {
        Display* d = openDisplay();
        ASSERT_NE(nullptr, d);
        XChangeProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(resources.c_str()), static_cast<int>(resources.size()));
        XSync(d, False);
        XCloseDisplay(d);
        set = true;
    }
    void TearDown() override {
        if (!set) return;
        if (Display* d = openDisplay()) {
            XDeleteProperty(d, DefaultRootWindow(d), XA_RESOURCE_MANAGER);
            XSync(d, False);
            XCloseDisplay(d);
        }
    }
    bool set = false;
};

struct Size {
    int width, height;
};

Size rectangleOf(const host::Plugin& p) {
    vst2::ERect* r = nullptr;
    if (p.dispatch(vst2::effEditGetRect, 0, 0, &r) != 1 || !r) return {0, 0};
    return {r->right - r->left, r->bottom - r->top};
}

Size scaled(const Editor& e, double s) {
    return {static_cast<int>(std::lround(e.width * s)), static_cast<int>(std::lround(e.height * s))};
}

// The editor's window: the one child of the host's window, and its size.
Window editorWindow(const HostWindow& host, Size& size) {
    const std::vector<Window> kids = host.children();
    if (kids.size() != 1) return 0;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(host.display(), kids[0], &a)) return 0;
    size = {a.width, a.height};
    return kids[0];
}

// The headless picture of a fresh editor at `scale`.
Picture headlessPicture(const Editor& e, double scale) {
    auto p = loadEditorPlugin(pluginPath(e.library));
    if (!p) return Picture();
    editor_states::request(*p, kKitSetScale, nullptr, static_cast<float>(scale));
    if (editor_states::request(*p, kKitHeadlessOpen) != 1) return Picture();
    const Size s = scaled(e, scale);
    return testing_support::render(*p, s.width, s.height);
}

// The editor of a VST 2 host (no scale given) opens at the desktop's scale
// and shows in its window what it draws headless at that scale; with
// SUITE_UI_SCALE set, at that scale instead.
TEST_F(DesktopScale, Vst2EditorsOpenAtTheDesktopScaleUnlessTheVariableSaysOtherwise) {
    setResources("Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n");
    const struct {
        const char* variable;
        double scale;
    } cases[] = {{nullptr, 2.0}, {"1.5", 1.5}, {"1", 1.0}, {"nonsense", 2.0}};
    for (const auto& c : cases) {
        const ScaleVariable variable(c.variable);
        for (const Editor& e : editor_states::editors()) {
            SCOPED_TRACE(std::string(e.library) + ", SUITE_UI_SCALE " + (c.variable ? c.variable : "unset"));
            auto p = loadEditorPlugin(pluginPath(e.library));
            ASSERT_TRUE(p);
            const Size want = scaled(e, c.scale);
            const Size rect = rectangleOf(*p);
            EXPECT_EQ(want.width, rect.width);
            EXPECT_EQ(want.height, rect.height);
            const HostWindow host(rect.width, rect.height);
            ASSERT_TRUE(host.ok());
            ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, host.handle()));
            for (int i = 0; i < 3; ++i) p->dispatch(vst2::effEditIdle);
            Size shown{0, 0};
            const Window w = editorWindow(host, shown);
            ASSERT_NE(0u, w);
            EXPECT_EQ(want.width, shown.width);
            EXPECT_EQ(want.height, shown.height);
            const Size open = rectangleOf(*p);
            EXPECT_EQ(want.width, open.width);
            EXPECT_EQ(want.height, open.height);
            // The window's pixels, where the screen holds the whole window.
            XWindowAttributes root{};
            XGetWindowAttributes(host.display(), DefaultRootWindow(host.display()), &root);
            if (want.width <= root.width && want.height <= root.height) {
                ASSERT_TRUE(idleUntil(*p, [&] { return isViewable(host.display(), w); }));
                p->dispatch(vst2::effEditIdle);
                const Picture inWindow = windowPicture(host.display(), w, want.width, want.height);
                EXPECT_TRUE(samePicture(headlessPicture(e, c.scale), inWindow));
            }
            p->dispatch(vst2::effEditClose);
        }
    }
}

// A click on the window at device pixels: the last device pixel of a
// control's last logical column hits it, the first one past it does not.
TEST_F(DesktopScale, AClickAtDevicePixelsOfTheWindowHitsTheControlOfItsLogicalPixel) {
    setResources("Xft.dpi: 192\n");
    const ScaleVariable unset(nullptr);
    const struct {
        const char* library;
        int32_t parameter;
        int right, y;  // the control's right edge (exclusive) and a row through it
    } cases[] = {
        {"Qel", 5, 199, 109},         // the saturation switch
        {"VarnPhaser", 9, 279, 301},  // extend
        {"Vitrane", 5, 149, 270},     // the pre filter switch (its right half)
        {"Lumbra", 10, 69, 121},      // serial
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.library);
        const Editor& e = [&]() -> const Editor& {
            for (const Editor& x : editor_states::editors())
                if (std::string(x.library) == c.library) return x;
            return editor_states::editors().front();
        }();
        auto p = loadEditorPlugin(pluginPath(e.library));
        ASSERT_TRUE(p);
        const Size rect = rectangleOf(*p);
        ASSERT_EQ(scaled(e, 2.0).width, rect.width);
        const HostWindow host(rect.width, rect.height);
        ASSERT_TRUE(host.ok());
        ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, host.handle()));
        Size shown{0, 0};
        const Window w = editorWindow(host, shown);
        ASSERT_NE(0u, w);
        ASSERT_TRUE(idleUntil(*p, [&] { return isViewable(host.display(), w); }));
        const float before = p->getParameter(c.parameter);
        auto click = [&](int x, int y) {
            for (int type : {ButtonPress, ButtonRelease}) {
                XEvent ev{};
                ev.xbutton.type = type;
                ev.xbutton.display = host.display();
                ev.xbutton.window = w;
                ev.xbutton.root = DefaultRootWindow(host.display());
                ev.xbutton.x = x;
                ev.xbutton.y = y;
                ev.xbutton.button = Button1;
                ev.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
                ev.xbutton.same_screen = True;
                XSendEvent(host.display(), w, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &ev);
            }
            XSync(host.display(), False);
        };
        click(2 * c.right, 2 * c.y + 1);      // logical right edge: outside
        click(2 * c.right - 1, 2 * c.y + 1);  // logical right - 1: inside
        ASSERT_TRUE(idleUntil(*p, [&] { return !p->automations.empty(); })) << "the click inside was not heard";
        for (int i = 0; i < 5; ++i) p->dispatch(vst2::effEditIdle);
        ASSERT_EQ(1u, p->automations.size()) << "the click outside hit something";
        EXPECT_EQ(c.parameter, p->automations[0].index);
        EXPECT_NE(before, p->getParameter(c.parameter));
        p->dispatch(vst2::effEditClose);
    }
}

// A scale set while the editor shows in a window resizes that same window
// in place, and the whole picture is drawn anew at the new scale.
TEST_F(DesktopScale, AScaleSetWhileOpenResizesTheWindowInPlace) {
    const ScaleVariable unset(nullptr);
    const Editor& e = editor_states::editors().front();  // Qel: 2x fits the screen
    auto p = loadEditorPlugin(pluginPath(e.library));
    ASSERT_TRUE(p);
    const HostWindow host(scaled(e, 2.0).width, scaled(e, 2.0).height);
    ASSERT_TRUE(host.ok());
    ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, host.handle()));
    Size shown{0, 0};
    const Window w = editorWindow(host, shown);
    ASSERT_NE(0u, w);
    EXPECT_EQ(e.width, shown.width);
    ASSERT_TRUE(idleUntil(*p, [&] { return isViewable(host.display(), w); }));
    for (double s : {2.0, 1.5, 1.0}) {
        SCOPED_TRACE(s);
        ASSERT_EQ(1, editor_states::request(*p, kKitSetScale, nullptr, static_cast<float>(s)));
        for (int i = 0; i < 3; ++i) p->dispatch(vst2::effEditIdle);
        Size now{0, 0};
        EXPECT_EQ(w, editorWindow(host, now)) << "another window";
        EXPECT_EQ(scaled(e, s).width, now.width);
        EXPECT_EQ(scaled(e, s).height, now.height);
        EXPECT_TRUE(samePicture(headlessPicture(e, s), windowPicture(host.display(), w, now.width, now.height)));
    }
    p->dispatch(vst2::effEditClose);
    EXPECT_TRUE(host.children().empty());
}

// A headless editor never reads the server's resources: without a host's
// scale or SUITE_UI_SCALE it opens at 1.
TEST_F(DesktopScale, AHeadlessEditorKeepsScaleOne) {
    setResources("Xft.dpi: 192\n");
    const ScaleVariable unset(nullptr);
    for (const Editor& e : editor_states::editors()) {
        SCOPED_TRACE(e.library);
        auto p = loadEditorPlugin(pluginPath(e.library));
        ASSERT_TRUE(p);
        ASSERT_EQ(1, editor_states::request(*p, kKitHeadlessOpen));
        const Size open = rectangleOf(*p);
        EXPECT_EQ(e.width, open.width);
        EXPECT_EQ(e.height, open.height);
        EXPECT_FALSE(testing_support::tryRender(*p, e.width, e.height).empty());
        EXPECT_EQ(1, editor_states::request(*p, kKitHeadlessClose));
    }
}

}  // namespace
