// The kit as a host meets it: the KitTest plug-in loaded through its entry
// point, its editor rectangle, and the headless requests through the
// dispatcher (open, gestures, picture, close) with the host seeing the
// automation calls.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "headless.h"
#include "kittest_ids.h"
#include "vsthost.h"

// The test plug-in's path; the library stays loaded until the process ends.
std::string kitTestLibrary();

namespace {

using namespace kittest;

std::unique_ptr<host::Plugin> loadKitTest() {
    std::string error;
    auto p = host::Plugin::load(kitTestLibrary(), error);
    EXPECT_TRUE(p) << error;
    if (p) {
        p->open();
        p->start(44100.0f, 512);
    }
    return p;
}

intptr_t headless(host::Plugin& p, int request, void* ptr = nullptr) {
    return p.dispatch(vst2::effVendorSpecific, kKitHeadlessCode, request, ptr);
}

std::vector<uint8_t> render(host::Plugin& p) {
    std::vector<uint8_t> pixels(kWidth * kHeight * 4);
    KitImage img = {kWidth, kHeight, kWidth * 4, pixels.data()};
    EXPECT_EQ(1, headless(p, kKitHeadlessRender, &img));
    return pixels;
}

Rgb at(const std::vector<uint8_t>& pixels, int x, int y) {
    const uint8_t* q = &pixels[(static_cast<size_t>(y) * kWidth + x) * 4];
    return {q[0], q[1], q[2]};
}

TEST(KitPlugin, EditorFlagAndRectangleBeforeOpen) {
    auto p = loadKitTest();
    ASSERT_TRUE(p);
    EXPECT_TRUE(p->effect()->flags & vst2::effFlagsHasEditor);
    vst2::ERect* r = nullptr;
    EXPECT_EQ(1, p->dispatch(vst2::effEditGetRect, 0, 0, &r));
    ASSERT_NE(nullptr, r);
    EXPECT_EQ(0, r->left);
    EXPECT_EQ(0, r->top);
    EXPECT_EQ(kWidth, r->right);
    EXPECT_EQ(kHeight, r->bottom);
}

TEST(KitPlugin, HeadlessGesturesReachTheHostAndThePicture) {
    auto p = loadKitTest();
    ASSERT_TRUE(p);
    std::vector<uint8_t> pixels(kWidth * kHeight * 4);
    KitImage img = {kWidth, kHeight, kWidth * 4, pixels.data()};
    EXPECT_EQ(0, headless(*p, kKitHeadlessRender, &img));  // not open yet
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    EXPECT_EQ(0, headless(*p, kKitHeadlessOpen));

    Rgb before = at(render(*p), 120, 15);
    EXPECT_EQ(kOffColor.r, before.r);
    const KitPointerSample clickOnOff[] = {{120, 15, kKitLeftButton}, {120, 15, 0}};
    KitPointerScript script = {2, clickOnOff};
    ASSERT_EQ(1, headless(*p, kKitHeadlessPointer, &script));
    ASSERT_EQ(1u, p->automations.size());
    EXPECT_EQ(3, p->automations[0].index);
    EXPECT_EQ(1.0f, p->automations[0].value);
    EXPECT_EQ(1.0f, p->getParameter(3));
    const Rgb after = at(render(*p), 120, 15);
    EXPECT_EQ(kOnColor.g, after.g);

    // A host-side change moves the control at the next idle.
    p->setParameter(6, 1.0f);
    p->dispatch(vst2::effEditIdle);
    EXPECT_EQ(kSwitchRight.b, at(render(*p), 130, 55).b);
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
    std::atomic<bool> stop{false};
    std::thread automation([&] {
        uint32_t n = 0;
        while (!stop.load()) {
            ++n;
            p->setParameter(static_cast<int32_t>(n % 7), static_cast<float>(n % 100) / 99.0f);
        }
    });
    for (int i = 0; i < 1000; ++i) {
        ASSERT_EQ(1, headless(*p, kKitHeadlessOpen)) << i;
        p->dispatch(vst2::effEditIdle);
        ASSERT_EQ(1, headless(*p, kKitHeadlessClose)) << i;
    }
    stop.store(true);
    automation.join();
    p->setParameter(3, 1.0f);
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    EXPECT_EQ(kOnColor.g, at(render(*p), 120, 15).g);
    p->setParameter(3, 0.0f);
    EXPECT_EQ(kOffColor.g, at(render(*p), 120, 15).g);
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
    EXPECT_EQ(kOnColor.g, at(render(*p), 120, 15).g);
    // Destroying the effect with the editor open closes it too.
}

}  // namespace
