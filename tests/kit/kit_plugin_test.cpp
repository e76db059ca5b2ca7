// The kit as a host meets it: the KitTest plug-in loaded through its entry
// point, its editor rectangle, and the headless requests through the
// dispatcher (open, gestures, picture, close) with the host seeing the
// automation calls.
#include <string>
#include <vector>

#include "editor_fixture.h"
#include "kittest_ids.h"
#include "vsthost.h"

// The test plug-in's path; the library stays loaded until the process ends.
std::string kitTestLibrary();

namespace {

using namespace kittest;
using testing_support::headless;
using testing_support::Picture;

std::unique_ptr<host::Plugin> loadKitTest() { return testing_support::loadPluginFile(kitTestLibrary()); }

Picture render(host::Plugin& p) { return testing_support::render(p, kWidth, kHeight); }

TEST(KitPlugin, EditorFlagAndRectangleBeforeOpen) {
    auto p = loadKitTest();
    ASSERT_TRUE(p);
    EXPECT_TRUE(testing_support::editorRectangleIs(*p, kWidth, kHeight));
}

TEST(KitPlugin, HeadlessGesturesReachTheHostAndThePicture) {
    auto p = loadKitTest();
    ASSERT_TRUE(p);
    std::vector<uint8_t> pixels(kWidth * kHeight * 4);
    KitImage img = {kWidth, kHeight, kWidth * 4, pixels.data()};
    EXPECT_EQ(0, headless(*p, kKitHeadlessRender, &img));  // not open yet
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    EXPECT_EQ(0, headless(*p, kKitHeadlessOpen));

    EXPECT_EQ(kOffColor.r, render(*p).at(120, 15).r);
    const std::vector<KitPointerSample> clickOnOff = testing_support::clickSamples(120, 15);
    KitPointerScript script = {2, clickOnOff.data()};
    ASSERT_EQ(1, headless(*p, kKitHeadlessPointer, &script));
    ASSERT_EQ(1u, p->automations.size());
    EXPECT_EQ(3, p->automations[0].index);
    EXPECT_EQ(1.0f, p->automations[0].value);
    EXPECT_EQ(1.0f, p->getParameter(3));
    EXPECT_EQ(kOnColor.g, render(*p).at(120, 15).g);

    // A host-side change moves the control at the next idle.
    p->setParameter(6, 1.0f);
    p->dispatch(vst2::effEditIdle);
    EXPECT_EQ(kSwitchRight.b, render(*p).at(130, 55).b);
    EXPECT_EQ(1u, p->automations.size());  // set from code: no automation

    EXPECT_EQ(1, headless(*p, kKitHeadlessClose));
    EXPECT_EQ(0, headless(*p, kKitHeadlessPointer, &script));
}

// A host thread sets parameters nonstop while the window thread opens,
// idles and closes the editor: the host thread never touches a control or
// the frame (ThreadSanitizer sees no race), and a closed editor keeps no
// trace of what changed meanwhile.
TEST(KitPlugin, HostThreadSetsParametersWhileTheEditorOpensAndCloses) {
    auto p = loadKitTest();
    ASSERT_TRUE(p);
    ASSERT_TRUE(testing_support::cycleEditorWhileAHostThreadSets(*p, 1000, [&](uint32_t n) {
        p->setParameter(static_cast<int32_t>(n % 7), static_cast<float>(n % 100) / 99.0f);
    }));
    p->setParameter(3, 1.0f);
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    EXPECT_EQ(kOnColor.g, render(*p).at(120, 15).g);
    p->setParameter(3, 0.0f);
    EXPECT_EQ(kOffColor.g, render(*p).at(120, 15).g);
    ASSERT_EQ(1, headless(*p, kKitHeadlessClose));
}

TEST(KitPlugin, OpenAndCloseManyTimes) {
    auto p = loadKitTest();
    ASSERT_TRUE(p);
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(1, headless(*p, kKitHeadlessOpen)) << i;
        p->dispatch(vst2::effEditIdle);
        ASSERT_EQ(1, headless(*p, kKitHeadlessClose)) << i;
    }
    // Opened again, the editor starts from the effect's values.
    p->setParameter(3, 1.0f);
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    EXPECT_EQ(kOnColor.g, render(*p).at(120, 15).g);
    // Destroying the effect with the editor open closes it too.
}

// At scale 2 the editor is twice the size and drawn from the 2x pictures
// pixel for pixel (the background's marks tell each device pixel of a
// logical pixel apart); a press at either device pixel of a logical pixel
// hits what that pixel hits at 1, and the pixel beside the control hits
// nothing.
TEST(KitPlugin, AtScaleTwoTheEditorIsTwiceTheSizeAndDrawnFromThe2xPictures) {
    auto p = loadKitTest();
    ASSERT_TRUE(p);
    ASSERT_EQ(1, p->dispatch(vst2::effVendorSpecific, kKitHeadlessCode, kKitSetScale, nullptr, 2.0f));
    EXPECT_TRUE(testing_support::editorRectangleIs(*p, 2 * kWidth, 2 * kHeight));
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    Picture shot = testing_support::render(*p, 2 * kWidth, 2 * kHeight);
    // Background around the controls: (230, 5) and (5, 150) logical.
    for (const auto& at : {std::pair<int, int>{230, 5}, std::pair<int, int>{5, 150}})
        for (int dy = 0; dy < 2; ++dy)
            for (int dx = 0; dx < 2; ++dx) {
                const int x = 2 * at.first + dx, y = 2 * at.second + dy;
                const Rgb want = backgroundAt(x, y, 2);
                EXPECT_EQ((testing_support::Rgb{want.r, want.g, want.b}), shot.at(x, y)) << x << "," << y;
            }
    // The on/off button spans 110 .. 139 logical: device 219 is logical 109.
    const struct {
        int x, y;
        bool toggles;
    } presses[] = {{220, 20, true}, {279, 59, true}, {219, 30, false}, {280, 30, false}, {250, 60, false}};
    float expected = p->getParameter(3);
    for (const auto& c : presses) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        ASSERT_TRUE(testing_support::click(*p, c.x, c.y));
        if (c.toggles) expected = expected > 0.5f ? 0.0f : 1.0f;
        EXPECT_EQ(expected, p->getParameter(3));
    }
    shot = testing_support::render(*p, 2 * kWidth, 2 * kHeight);
    const Rgb lit = expected > 0.5f ? kOnColor : kOffColor;
    EXPECT_EQ((testing_support::Rgb{lit.r, lit.g, lit.b}), shot.at(2 * 120 + 1, 2 * 15 + 1));
    EXPECT_EQ(1, headless(*p, kKitHeadlessClose));
}

}  // namespace
