/*
 * Builds the plug-in window from pictures and controls and carries values both ways between the
 * controls and the effect. The background lives as long as the editor, while the other pictures
 * and the views live from open to close. A user's gesture enters through valueChanged and goes to
 * the effect, and a change of the effect's value enters through setParameter and goes to the
 * control. Both paths rely on one numbering: a control's tag is its parameter index, and its place
 * in the array is one less.
 */
#include "vitraneeditor.h"

#include "cshaperview.h"
#include "vitrane_resources.h"

using namespace vitrane;

namespace {

// The eight pictures open loads, by slot and resource ID.
struct Loaded {
    VitraneEditor::BitmapSlot slot;
    long id;
};
constexpr Loaded kLoadedByOpen[] = {
    {VitraneEditor::kShaperHandle, kShaperHandleId}, {VitraneEditor::kShaperBackground, kShaperBackgroundId},
    {VitraneEditor::kSplash, kSplashId},             {VitraneEditor::kKnobBack, kKnobBackId},
    {VitraneEditor::kKnobHand, kKnobHandId},         {VitraneEditor::kSwitch, kSwitchId},
    {VitraneEditor::kSliderBack, kSliderBackId},     {VitraneEditor::kSliderHand, kSliderHandId},
};
// The order close releases them in.
constexpr VitraneEditor::BitmapSlot kReleasedByClose[] = {
    VitraneEditor::kSplash,   VitraneEditor::kShaperHandle, VitraneEditor::kShaperBackground,
    VitraneEditor::kKnobBack, VitraneEditor::kKnobHand,     VitraneEditor::kSwitch,
    VitraneEditor::kSliderBack, VitraneEditor::kSliderHand,
};

// A control's rectangle: its picture's size at the given top-left corner.
CRect at(Corner c, const CBitmap* b, long imageHeight = 0) {
    // A null picture gives an empty rectangle at the corner instead of a crash.
    const long w = b ? b->getWidth() : 0;
    // A picture that stacks several images, as the switch's does, needs the height of one image
    // here, or the control would cover the whole stack.
    const long h = imageHeight > 0 ? imageHeight : (b ? b->getHeight() : 0);
    return CRect(c.left, c.top, c.left + w, c.top + h);
}

}  // namespace

VitraneEditor::VitraneEditor(vst2::AudioEffect* e, waveshaper::CShaper* c) : AEffGUIEditor(e), curve(c) {
    // Loaded here rather than in open because the window's size is taken from it.
    bitmaps[kBackground] = new CBitmap(kBackgroundId);
    // The order is top, left, bottom, right, so height comes before width: a 568 x 290 picture
    // gives {0, 0, 290, 568}.
    rect = {0, 0, static_cast<int16_t>(bitmaps[kBackground]->getHeight()),
            static_cast<int16_t>(bitmaps[kBackground]->getWidth())};
}

VitraneEditor::~VitraneEditor() {
    // Comes before the background is released, since an open frame still draws with it.
    close();
    if (bitmaps[kBackground]) bitmaps[kBackground]->forget();
    bitmaps[kBackground] = nullptr;
}

bool VitraneEditor::open(void* window) {
    if (frame) close();  // a second open without a close starts over
    AEffGUIEditor::open(window);
    CFrame* f = new CFrame(CRect(0, 0, rect.right - rect.left, rect.bottom - rect.top), window, this);
    f->setBackground(bitmaps[kBackground]);
    // Published before the controls take the effect's values: a change
    // another thread makes from here on is recorded and shown at the next
    // idle, so none falls between reading a value and opening.
    frame = f;
    if (!bitmapsLoaded) {
        for (const Loaded& l : kLoadedByOpen) bitmaps[l.slot] = new CBitmap(l.id);
        bitmapsLoaded = true;
    }
    const CPoint zero(0, 0);

    CBitmap* splash = bitmaps[kSplash];
    splashScreen = new CSplashScreen(CRect(kNamePlate.left, kNamePlate.top, kNamePlate.right, kNamePlate.bottom),
                                     this, kSplashTag, splash,
                                     at({kSplashDisplay.left, kSplashDisplay.top}, splash), zero);
    f->addView(splashScreen);

    // Tag 0 makes a curve gesture arrive in valueChanged as parameter 0, the trigger that rebuilds
    // the effect's tables.
    shaperView = new CShaperView(at({kShaperLeft, kShaperTop}, bitmaps[kShaperBackground]), this, 0,
                                 bitmaps[kShaperBackground], bitmaps[kShaperHandle], curve);
    f->addView(shaperView);

    // The order must follow parameters 1 to 4, because the tag is computed from the position: the
    // third knob gets tag 3, the post gain.
    const Corner knobs[4] = {kPreGainKnob, kPreFilterKnob, kPostGainKnob, kPostFilterKnob};
    for (int i = 0; i < 4; ++i)
        controls[i] = new CKnob(at(knobs[i], bitmaps[kKnobBack]), this, i + 1, bitmaps[kKnobBack],
                                bitmaps[kKnobHand], zero);
    const Corner switches[2] = {kPreSwitch, kPostSwitch};
    for (int i = 0; i < 2; ++i)
        controls[4 + i] = new CHorizontalSwitch(at(switches[i], bitmaps[kSwitch], kSwitchImageHeight), this,
                                                5 + i, kSwitchImages, kSwitchImageHeight, 2, bitmaps[kSwitch], zero);
    auto* slider = new CVerticalSlider(at(kDryWetSlider, bitmaps[kSliderBack]), this, 7, kSliderMinPos,
                                       kSliderMaxPos, bitmaps[kSliderHand], bitmaps[kSliderBack], zero, kBottom);
    slider->setOffsetHandle(CPoint(kSliderHandleOffsetX, kSliderHandleOffsetY));
    controls[6] = slider;
    for (CControl* c : controls) {
        // The effect may have changed while the window was closed, so the starting positions come
        // from it.
        c->setValue(effect->getParameter(static_cast<int32_t>(c->getTag())));
        f->addView(c);
    }
    return true;
}

void VitraneEditor::close() {
    // Deleting the frame deletes the controls; the curve view unlinks itself
    // from the curve.
    AEffGUIEditor::close();
    splashScreen = nullptr;
    shaperView = nullptr;
    for (CControl*& c : controls) c = nullptr;
    // The pictures go after the frame, whose views use them. The flag makes a repeated close skip
    // this step and the next open load them again.
    if (bitmapsLoaded) {
        for (BitmapSlot s : kReleasedByClose) {
            if (bitmaps[s]) bitmaps[s]->forget();
            bitmaps[s] = nullptr;
        }
        bitmapsLoaded = false;
    }
}

void VitraneEditor::setParameter(int32_t index, float) {
    if (!frame) return;
    // The passed value is ignored in favour of the effect's current one, so a late notice cannot
    // show an old value. Index 5 reaches controls[4], the pre switch; index 0 has no entry here
    // and only requests the update.
    if (index >= 1 && index <= 7 && controls[index - 1]) controls[index - 1]->setValue(effect->getParameter(index));
    postUpdate();
}

void VitraneEditor::valueChanged(CDrawContext* context, CControl* control) {
    const long tag = control->getTag();
    if (tag < 0 || tag > 7) return;
    // The effect takes the value before the control is redrawn.
    effect->setParameterAutomated(static_cast<int32_t>(tag), control->getValue());
    control->update(context);
}
