// The waveshaper editor's classes in process, where the dispatcher cannot
// look: which pictures the editor holds across open and close, the controls
// it builds (class, tag, rectangle, order), and the curve view's mapping
// between unit coordinates and pixels.
#include <gtest/gtest.h>

#include <memory>

#include "cshaperview.h"
#include "headless.h"
#include "vitrane_resources.h"
#include "vitraneedit.h"
#include "vitraneeditor.h"

// The library-wide flag the entry point owns; this test has no entry point.
namespace vst2 {
std::atomic<bool> oome{false};
}

namespace {

using namespace vitrane;

intptr_t quietHost(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

struct Instance {
    std::unique_ptr<VitraneEdit> effect{new VitraneEdit(quietHost)};
    VitraneEditor* editor() const { return static_cast<VitraneEditor*>(effect->getEditor()); }
    intptr_t request(int r, void* ptr = nullptr) { return editor()->vendorSpecific(kKitHeadlessCode, r, ptr, 0); }
};

struct Expected {
    VitraneEditor::BitmapSlot slot;
    long id;
    long width, height;
};
const Expected kPictures[] = {
    {VitraneEditor::kBackground, kBackgroundId, 568, 290},
    {VitraneEditor::kShaperHandle, kShaperHandleId, 13, 13},
    {VitraneEditor::kShaperBackground, kShaperBackgroundId, 267, 267},
    {VitraneEditor::kSplash, kSplashId, 268, 268},
    {VitraneEditor::kKnobBack, kKnobBackId, 43, 43},
    {VitraneEditor::kKnobHand, kKnobHandId, 6, 6},
    {VitraneEditor::kSwitch, kSwitchId, 42, 34},
    {VitraneEditor::kSliderBack, kSliderBackId, 19, 243},
    {VitraneEditor::kSliderHand, kSliderHandId, 12, 19},
};

TEST(VitraneEditorClasses, OpenCloseOpenReloadsTheEightPicturesAndKeepsTheBackground) {
    Instance in;
    ASSERT_NE(nullptr, in.editor());
    EXPECT_EQ(vst2::fourCC("VitE"), in.effect->getAeffect()->uniqueID);
    CBitmap* background = in.editor()->getBitmap(VitraneEditor::kBackground);
    ASSERT_NE(nullptr, background);
    EXPECT_TRUE(background->isLoaded());
    EXPECT_FALSE(in.editor()->areBitmapsLoaded());
    for (const Expected& e : kPictures) {
        if (e.slot != VitraneEditor::kBackground) {
            EXPECT_EQ(nullptr, in.editor()->getBitmap(e.slot));
        }
    }

    for (int round = 0; round < 3; ++round) {
        ASSERT_EQ(1, in.request(kKitHeadlessOpen)) << round;
        EXPECT_TRUE(in.editor()->areBitmapsLoaded());
        for (const Expected& e : kPictures) {
            CBitmap* b = in.editor()->getBitmap(e.slot);
            ASSERT_NE(nullptr, b) << e.id;
            EXPECT_TRUE(b->isLoaded()) << e.id;
            EXPECT_EQ(e.id, b->getResourceId());
            EXPECT_EQ(e.width, b->getWidth()) << e.id;
            EXPECT_EQ(e.height, b->getHeight()) << e.id;
        }
        EXPECT_EQ(background, in.editor()->getBitmap(VitraneEditor::kBackground));
        ASSERT_EQ(1, in.request(kKitHeadlessClose));
        EXPECT_FALSE(in.editor()->areBitmapsLoaded());
        for (const Expected& e : kPictures) {
            if (e.slot != VitraneEditor::kBackground) {
                EXPECT_EQ(nullptr, in.editor()->getBitmap(e.slot));
            }
        }
        EXPECT_EQ(background, in.editor()->getBitmap(VitraneEditor::kBackground));
        EXPECT_EQ(1, background->getNbReference());  // only the editor's own
        EXPECT_EQ(nullptr, in.editor()->getFrame());
    }
}

// A host that opens twice without closing: the second open starts over,
// leaving one frame whose pictures the one close releases.
TEST(VitraneEditorClasses, ASecondOpenWithoutACloseStartsOver) {
    Instance in;
    CBitmap* background = in.editor()->getBitmap(VitraneEditor::kBackground);
    ASSERT_TRUE(in.editor()->open(nullptr));
    CBitmap* handle = in.editor()->getBitmap(VitraneEditor::kShaperHandle);
    ASSERT_NE(nullptr, handle);
    ASSERT_TRUE(in.editor()->open(nullptr));
    ASSERT_NE(nullptr, in.editor()->getFrame());
    EXPECT_EQ(9, in.editor()->getFrame()->getNbViews());
    EXPECT_EQ(2, background->getNbReference());  // the editor's and the one frame's
    // The curve view of the first frame is gone: the curve links the second.
    EXPECT_EQ(in.editor()->getShaperView(), in.effect->curve().GetPointerToView());
    EXPECT_EQ(2, in.editor()->getBitmap(VitraneEditor::kShaperHandle)->getNbReference());  // editor and view
    in.editor()->close();
    EXPECT_EQ(nullptr, in.editor()->getFrame());
    EXPECT_EQ(1, background->getNbReference());
    EXPECT_FALSE(in.editor()->areBitmapsLoaded());
}

TEST(VitraneEditorClasses, ControlsInOrderWithTheirTagsAndRectangles) {
    Instance in;
    in.effect->setParameter(1, 0.25f);
    in.effect->setParameter(5, 1.0f);
    in.effect->setParameter(7, 0.75f);
    ASSERT_EQ(1, in.request(kKitHeadlessOpen));
    CFrame* f = in.editor()->getFrame();
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(CRect(0, 0, 568, 290), f->getSize());
    EXPECT_EQ(in.editor()->getBitmap(VitraneEditor::kBackground), f->getBackground());
    struct View {
        long tag;
        CRect rect;
    };
    const View views[] = {
        {100, CRect(14, 18, 89, 268)},   {0, CRect(167, 11, 434, 278)},  {1, CRect(108, 71, 151, 114)},
        {2, CRect(107, 207, 150, 250)},  {3, CRect(453, 207, 496, 250)}, {4, CRect(453, 71, 496, 114)},
        {5, CRect(107, 262, 149, 279)},  {6, CRect(454, 130, 496, 147)}, {7, CRect(539, 22, 558, 265)},
    };
    ASSERT_EQ(9, f->getNbViews());
    for (long i = 0; i < 9; ++i) {
        auto* c = dynamic_cast<CControl*>(f->getView(i));
        ASSERT_NE(nullptr, c) << i;
        EXPECT_EQ(views[i].tag, c->getTag()) << i;
        EXPECT_EQ(views[i].rect, c->getSize()) << "tag " << views[i].tag;
    }
    EXPECT_NE(nullptr, dynamic_cast<CSplashScreen*>(f->getView(0)));
    EXPECT_EQ(in.editor()->getShaperView(), dynamic_cast<CShaperView*>(f->getView(1)));
    for (long i = 2; i < 6; ++i) EXPECT_NE(nullptr, dynamic_cast<CKnob*>(f->getView(i))) << i;
    for (long i = 6; i < 8; ++i) EXPECT_NE(nullptr, dynamic_cast<CHorizontalSwitch*>(f->getView(i))) << i;
    auto* slider = dynamic_cast<CVerticalSlider*>(f->getView(8));
    ASSERT_NE(nullptr, slider);
    // Handle tops from 25 to 246, drawn 3 lower; 0 (wet) at the bottom.
    EXPECT_EQ(kBottom, slider->getStyle());
    EXPECT_EQ(CPoint(0, 3), slider->getOffsetHandle());
    EXPECT_EQ(25 + 3, slider->handleRect(1.0f).top);
    EXPECT_EQ(246 + 3, slider->handleRect(0.0f).top);
    EXPECT_EQ(539, slider->handleRect(0.0f).left);
    // Each control starts from the effect's value; the view reads 0.
    EXPECT_EQ(0.25f, f->findControl(1)->getValue());
    EXPECT_EQ(1.0f, f->findControl(5)->getValue());
    EXPECT_EQ(0.75f, f->findControl(7)->getValue());
    EXPECT_EQ(0.0f, f->findControl(0)->getValue());
    // The splash shows over the curve area.
    auto* splash = in.editor()->getSplashScreen();
    ASSERT_NE(nullptr, splash);
    EXPECT_EQ(CRect(14, 18, 89, 268), splash->hitRect());
    splash->setValue(1.0f);
    splash->syncState();
    EXPECT_EQ(CRect(167, 11, 435, 279), splash->drawRect());
    ASSERT_EQ(1, in.request(kKitHeadlessClose));
}

TEST(VitraneEditorClasses, EditorIgnoresWhatItMustIgnore) {
    Instance in;
    // Closed: setParameter does nothing at all.
    in.editor()->setParameter(3, 1.0f);
    EXPECT_EQ(nullptr, in.editor()->getFrame());
    ASSERT_EQ(1, in.request(kKitHeadlessOpen));
    // Tags outside 0 .. 7 never reach the effect.
    const float before = in.effect->getParameter(1);
    CControl outside(CRect(0, 0, 1, 1), in.editor(), 8);
    outside.setValue(1.0f);
    in.editor()->valueChanged(in.editor()->getFrame()->getContext(), &outside);
    CControl negative(CRect(0, 0, 1, 1), in.editor(), -1);
    in.editor()->valueChanged(in.editor()->getFrame()->getContext(), &negative);
    EXPECT_EQ(before, in.effect->getParameter(1));
    // The editor shows the effect's value, not the one passed in.
    in.effect->VitraneEffect::setParameter(2, 0.125f);
    in.editor()->setParameter(2, 0.9f);
    EXPECT_EQ(0.125f, in.editor()->getFrame()->findControl(2)->getValue());
    ASSERT_EQ(1, in.request(kKitHeadlessClose));
    in.editor()->close();  // twice: safe
}

TEST(VitraneEditorClasses, CurveViewMapsTheUnitSquareToPixelsElevenToTwoFiftyFive) {
    Instance in;
    ASSERT_EQ(1, in.request(kKitHeadlessOpen));
    CShaperView* view = in.editor()->getShaperView();
    ASSERT_NE(nullptr, view);
    EXPECT_EQ(CPoint(11, 11), view->ConvertToScreen({0, 0}));
    EXPECT_EQ(CPoint(255, 255), view->ConvertToScreen({1, 1}));
    EXPECT_EQ(CPoint(133, 72), view->ConvertToScreen({0.5f, 0.25f}));
    EXPECT_EQ(CPoint(133, 72), view->ConvertToScreen({0.5f + 0.003f, 0.25f + 0.003f}));  // truncated
    const waveshaper::Point corner = view->ConvertFromScreen(CPoint(167 + 11, 11 + 255));
    EXPECT_EQ(0.0f, corner.x);
    EXPECT_EQ(1.0f, corner.y);
    const waveshaper::Point margin = view->ConvertFromScreen(CPoint(167 + 6, 11 + 260));
    EXPECT_LT(margin.x, 0.0f);
    EXPECT_GT(margin.y, 1.0f);
    EXPECT_EQ(0.0f, view->getValue());
    // Before the first draw there is no picture, and recomposing draws
    // nothing; the first idle draws it.
    EXPECT_EQ(nullptr, view->getOffscreen());
    view->InternRedraw();
    EXPECT_EQ(nullptr, view->getOffscreen());
    in.editor()->idle();
    ASSERT_NE(nullptr, view->getOffscreen());
    EXPECT_EQ(267, view->getOffscreen()->getWidth());
    // The view links itself to the effect's curve while it exists.
    EXPECT_EQ(view, in.effect->curve().GetPointerToView());
    ASSERT_EQ(1, in.request(kKitHeadlessClose));
    EXPECT_EQ(nullptr, in.effect->curve().GetPointerToView());
}

}  // namespace
