// The chorus editor in a real X11 window under Xvfb: opened into a host
// window of our own, it shows the same picture as headless, takes a real
// click (XTest) on its Invert button, and disappears from the host's window
// when the instance is closed with the editor still open.
#include "x11_fixture.h"

#include <X11/extensions/XTest.h>

#include <string>
#include <vector>

#include "achorus_resources.h"
#include "vsthost.h"

namespace {

using namespace lumbra;
using namespace testing_support;

using LumbraX11 = X11Test;

// Headless picture of the editor.
Picture headlessPicture(host::Plugin& p) {
    EXPECT_EQ(1, headless(p, kKitHeadlessOpen));
    const Picture out = render(p, kEditorWidth, kEditorHeight);
    EXPECT_EQ(1, headless(p, kKitHeadlessClose));
    return out;
}

TEST_F(LumbraX11, AHostWindowShowsTheEditorAndTakesAClick) {
    auto p = loadEditorPlugin(pluginPath("Lumbra"));
    ASSERT_TRUE(p);
    const float values[12] = {0.1f, 0.9f, 0.5f, 0.25f, 0.6f, 0.3f, 0.7f, 0.8f, 0.45f, 0.7f, 0.0f, 0.0f};
    for (int32_t i = 0; i < 12; ++i) p->setParameter(i, values[i]);
    const Picture expected = headlessPicture(*p);
    p->setParameter(11, 1.0f);
    const Picture inverted = headlessPicture(*p);
    p->setParameter(11, 0.0f);
    ASSERT_NE(expected, inverted) << "the Invert button shows its state";

    const HostWindow parent(kEditorWidth, kEditorHeight);
    ASSERT_TRUE(parent.ok());
    Display* d = parent.display();
    int event = 0, errorBase = 0, major = 0, minor = 0;
    const bool xtest = XTestQueryExtension(d, &event, &errorBase, &major, &minor);

    ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, parent.handle()));
    std::vector<Window> kids;
    ASSERT_TRUE(idleUntil(*p, [&] {
        kids = childWindows(d, parent.window());
        return kids.size() == 1 && windowPicture(d, kids[0], kEditorWidth, kEditorHeight) == expected;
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
        EXPECT_TRUE(idleUntil(*p, [&] { return windowPicture(d, editor, kEditorWidth, kEditorHeight) == inverted; }))
            << "the window does not show Invert lit";
    }

    // The host closes the instance with the editor still open: the editor's
    // window goes with it.
    p->close();
    EXPECT_TRUE(parent.children().empty());
    if (!xtest) GTEST_SKIP() << "the X server has no XTest extension: the click was not tried";
}

}  // namespace
