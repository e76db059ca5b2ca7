/*
 * Builds the phaser's window from the layout tables and keeps its controls in step with the
 * effect. A moved control arrives in valueChanged, which passes real parameters on to the effect
 * and handles the two stage buttons inside the editor. Changes coming from the effect arrive in
 * setParameter, which reads the stored value back and updates the control and its text. The
 * control pointers are valid only between open and close, and a non-null frame is the sign that
 * they may be used.
 */
#include "avarneditor.h"

#include <cmath>
#include <cstdio>

#include "avarnphaser.h"

using namespace avarn;

// --- Display texts -------------------------------------------------------------

void ConvertMs(float value, char* string) {
    // The value is in seconds and the cast cuts off fractions of a millisecond. Attack at 0.5
    // arrives as 0.2 and reads "200"; Release at 0.5 arrives unscaled and reads "500".
    std::sprintf(string, "%d", static_cast<int>(value * 1000.0f));
}

void Convert3Comma(float value, char* string) {
    std::sprintf(string, "%2.3f", static_cast<double>(value));
}

void ConvertDist(float value, char* string) {
    std::sprintf(string, "%2.2f", static_cast<double>(value));
}

void ConvertStage(float value, char* string) {
    // Maps 0 to 1 onto 3 to 23 stages. The extra 0.5 before floor rounds to the nearest stage, so
    // a small float error does not drop one: 0.05 gives 4.5 and reads "4", and 1 gives 23.5 and
    // reads "23".
    std::sprintf(string, "%d", static_cast<int>(std::floor(20.0 * value + 3.5)));
}

namespace {

// The result indexes kKnobs, knobs and displays alike, because open fills all three in the same
// order. It is -1 when the tag has no knob, so test it before indexing.
int knobSlot(long tag) {
    for (int i = 0; i < kKnobCount; ++i)
        if (kKnobs[i].tag == tag) return i;
    return -1;
}

int sliderSlot(long tag) {
    for (int i = 0; i < kSliderCount; ++i)
        if (kSliders[i].tag == tag) return i;
    return -1;
}

CRect rectOf(const Box& b) { return CRect(b.left, b.top, b.right, b.bottom); }

// A button of `picture`'s width and half its height, at (left, top).
CRect buttonRect(long left, long top, const CBitmap* picture) {
    // Both frames are stacked in one picture, hence the half height: the 21 x 34 step-up picture
    // at (336, 253) ends at (357, 270).
    return CRect(left, top, left + picture->getWidth(), top + picture->getHeight() / 2);
}

// The value a knob's display shows: the Attack time in seconds, the drive
// and the LFO rate as the effect works them out, else the parameter.
float displayValue(AVarnPhaser* fx, long tag) {
    switch (tag) {
        case kTagAttack:
            // Full scale is 0.4 seconds, which ConvertMs turns into 400.
            return fx->getParameter(kTagAttack) * 0.4f;
        case kTagDist:
            return fx->getDistAmount();
        case kTagFreq:
            return fx->getLfoRate();
        default:
            return fx->getParameter(static_cast<int32_t>(tag));
    }
}

CParamDisplay::StringConvert convertOf(Readout r) {
    switch (r) {
        case Readout::Milliseconds:
            return ConvertMs;
        case Readout::ThreeDecimals:
            return Convert3Comma;
        case Readout::Drive:
            return ConvertDist;
        case Readout::Plain:
            break;
    }
    // Null stands for Plain: makeDisplay then installs no converter and the display keeps its
    // default format.
    return nullptr;
}

CParamDisplay* makeDisplay(const CRect& r, CParamDisplay::StringConvert convert) {
    // The display gets no listener, as it only shows values and has nothing to report.
    auto* d = new CParamDisplay(r, nullptr, CParamDisplay::k3DIn);
    d->setFont(kFontSmall);
    const unsigned char text = kDisplayText, back = kDisplayBack;
    d->setFontColor({text, text, text, 0});
    d->setBackColor({back, back, back, 0});
    d->setFrameColor({back, back, back, 0});
    if (convert) d->setStringConvert(convert);
    return d;
}

}  // namespace

// --- The editor ----------------------------------------------------------------

AVarnEditor::AVarnEditor(AVarnPhaser* effect) : AEffGUIEditor(effect), fx(effect) {
    background = new CBitmap(kBackgroundId);
    const long w = background->isLoaded() ? background->getWidth() : kWidth;
    const long h = background->isLoaded() ? background->getHeight() : kHeight;
    // The height goes before the width here, because the fields run top, left, bottom, right.
    rect = {0, 0, static_cast<int16_t>(h), static_cast<int16_t>(w)};
}

AVarnEditor::~AVarnEditor() {
    // The frame draws the background, so it has to be gone before the editor gives up its
    // reference to the picture.
    close();
    if (background) background->forget();
    background = nullptr;
}

bool AVarnEditor::open(void* window) {
    if (frame) close();  // opened again without a close: start afresh
    AEffGUIEditor::open(window);
    auto* f = new CFrame(CRect(0, 0, rect.right, rect.bottom), window, this);
    f->setBackground(background);

    // These pictures are loaded anew on each open and held until close; the background alone lasts
    // as long as the editor.
    sliderHandle = new CBitmap(kSliderHandleId);
    sliderBack = new CBitmap(kSliderBackId);
    knobBack = new CBitmap(kKnobBackId);
    knobHandle = new CBitmap(kKnobHandleId);
    stepUpPicture = new CBitmap(kStepUpId);
    stepDownPicture = new CBitmap(kStepDownId);
    extendPicture = new CBitmap(kExtendId);
    splashPicture = new CBitmap(kSplashId);

    const CPoint zero(0, 0);
    // The handle's lowest top edge: the track height minus the handle
    // height, 58 below the window's top.
    const long lowest = sliderBack->getHeight() - sliderHandle->getHeight() + 58;
    // With a track 243 high and a handle 10 high, lowest is 291, so the handle's top edge travels
    // 224 pixels, from 67 to 291.
    for (int i = 0; i < kSliderCount; ++i) {
        auto* s = new CVerticalSlider(rectOf(kSliders[i].track), this, kSliders[i].tag, kSliderTopPos,
                                      lowest, sliderHandle, sliderBack, zero, kBottom);
        s->setOffsetHandle(CPoint(kSliderHandleInset, 0));
        s->setValue(fx->getParameter(static_cast<int32_t>(kSliders[i].tag)));
        sliders[i] = s;
        f->addView(s);
    }

    for (int i = 0; i < kKnobCount; ++i) {
        const KnobPlace& k = kKnobs[i];
        auto* knob = new CKnob(rectOf(k.knob), this, k.tag, knobBack, knobHandle, zero);
        knob->setValue(fx->getParameter(static_cast<int32_t>(k.tag)));
        knobs[i] = knob;
        f->addView(knob);
        CParamDisplay* d = makeDisplay(rectOf(k.display), convertOf(k.readout));
        d->setValue(displayValue(fx, k.tag));
        displays[i] = d;
        f->addView(d);
    }

    stepUp = new CKickButton(buttonRect(kStepUpLeft, kStepUpTop, stepUpPicture), this, kTagStepUp,
                             kStepFrameHeight, stepUpPicture, zero);
    stepUp->setValue(fx->getParameter(kTagStepUp));
    f->addView(stepUp);
    stepDown = new CKickButton(buttonRect(kStepDownLeft, kStepDownTop, stepDownPicture), this,
                               kTagStepDown, kStepFrameHeight, stepDownPicture, zero);
    stepDown->setValue(fx->getParameter(kTagStepDown));
    f->addView(stepDown);
    stageDisplay = makeDisplay(rectOf(kStageDisplay), ConvertStage);
    stageDisplay->setValue(stageValue());
    f->addView(stageDisplay);
    extend = new COnOffButton(buttonRect(kExtendLeft, kExtendTop, extendPicture), this, kTagExtend,
                              extendPicture);
    extend->setValue(fx->getParameter(kTagExtend));
    f->addView(extend);

    CRect shownAt(0, 0, splashPicture->getWidth(), splashPicture->getHeight());
    // A 319 x 170 picture ends up at (50, 50, 369, 220).
    shownAt.offset(kSplashLeft, kSplashTop);
    info = new CSplashScreen(rectOf(kInfoArea), this, kTagInfo, splashPicture, shownAt, zero);
    f->addView(info);

    // Set last, because setParameter does nothing while frame is null and so cannot reach controls
    // that have not been created yet.
    frame = f;
    return true;
}

void AVarnEditor::close() {
    CFrame* f = frame;
    // Cleared before the delete, so that a setParameter call made while the controls are being
    // destroyed returns at once.
    frame = nullptr;
    delete f;  // and every control with it
    for (auto& s : sliders) s = nullptr;
    for (auto& k : knobs) k = nullptr;
    for (auto& d : displays) d = nullptr;
    stepUp = stepDown = nullptr;
    stageDisplay = nullptr;
    extend = nullptr;
    info = nullptr;
    // The pictures are released only after the controls that draw them. Each pointer becomes null,
    // so a repeated close finds nothing left to forget.
    for (CBitmap** b : {&sliderHandle, &sliderBack, &knobBack, &knobHandle, &stepUpPicture,
                        &stepDownPicture, &extendPicture, &splashPicture}) {
        if (*b) (*b)->forget();
        *b = nullptr;
    }
    AEffGUIEditor::close();
}

float AVarnEditor::stageValue() const { return fx->getParameter(kTagStages); }

void AVarnEditor::step(CKickButton* button, bool& flag, bool up) {
    // The flag turns alternate calls into press and release. The first call shows the button down
    // and moves one stage, the next only shows it up again, so a click reported once for each half
    // changes the stage once. Each button has its own flag.
    if (flag) {
        button->setValue(0.0f);
        flag = false;
    } else {
        button->setValue(1.0f);
        flag = true;
        if (up)
            fx->SetStageUp();
        else
            fx->SetStageDown();
    }
    // Read back from the effect, so the display shows the stage the effect settled on.
    stageDisplay->setValue(stageValue());
}

void AVarnEditor::setParameter(int32_t index, float) {
    if (!frame) return;
    // Either slot may be -1. The slider cases below name exactly the tags in kSliders, so s is
    // valid there, while k is tested before use.
    const int k = knobSlot(index);
    const int s = sliderSlot(index);
    switch (index) {
        case kTagEnvLfo:
        case kTagGain:
        case kTagDryWet:
            sliders[s]->setValue(fx->getParameter(index));
            break;
        case kTagExtend:
            extend->setValue(fx->getParameter(index));
            // The shown LFO rate is worked out by the effect, so the Freq text is refreshed
            // together with the switch; the Freq knob itself stays where it is.
            displays[knobSlot(kTagFreq)]->setValue(fx->getLfoRate());
            break;
        case kTagStages:
            stageDisplay->setValue(stageValue());
            break;
        case kTagStepUp:
            step(stepUp, stepUpFlag, true);
            break;
        case kTagStepDown:
            step(stepDown, stepDownFlag, false);
            break;
        case kTagInfo:
            info->setValue(0.0f);
            break;
        default:
            // Handles the ten knobs, moving the knob to the raw parameter and its display to the
            // converted value. An index without a control changes nothing here.
            if (k >= 0) {
                knobs[k]->setValue(fx->getParameter(index));
                displays[k]->setValue(displayValue(fx, index));
            }
            break;
    }
    postUpdate();
}

void AVarnEditor::valueChanged(CDrawContext* context, CControl* control) {
    const long tag = control->getTag();
    if (tag >= 0 && tag < AVarnPhaser::kNumParams) {
        fx->setParameterAutomated(static_cast<int32_t>(tag), control->getValue());
        control->update(context);
    } else if (tag == kTagStepUp || tag == kTagStepDown) {
        // The step tags are the editor's own and not effect parameters, so they go straight to
        // setParameter, which ignores the value and lets step decide between press and release.
        setParameter(static_cast<int32_t>(tag), 0.0f);
        control->update(context);
    }
}
