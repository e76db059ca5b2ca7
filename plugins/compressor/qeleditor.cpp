#include "qeleditor.h"

#include <cstdio>
#include <new>

namespace {

using qel::Box;

CRect rectOf(const Box& b) { return CRect(b.left, b.top, b.right, b.bottom); }

// A picture the editor keeps from construction to destruction. Null only
// when there was no memory for the record; the controls cope with that.
CBitmap* load(long id) { return new (std::nothrow) CBitmap(id); }
void release(CBitmap* b) {
    if (b) b->forget();
}
long widthOf(const CBitmap* b) { return b ? b->getWidth() : 0; }
long heightOf(const CBitmap* b) { return b ? b->getHeight() : 0; }

}  // namespace

Qeleditor::Qeleditor(vst2::AudioEffect* e)
    : AEffGUIEditor(e),
      background(load(qel::kBackgroundId)),
      knobStrip(load(qel::kKnobStripId)),
      switchBitmap(load(qel::kSaturateId)),
      splash(load(qel::kSplashId)) {
    // The editor is the background's size; without the picture, the size
    // it is drawn for.
    const long w = widthOf(background) > 0 ? widthOf(background) : qel::kEditorWidth;
    const long h = heightOf(background) > 0 ? heightOf(background) : qel::kEditorHeight;
    rect.left = 0;
    rect.top = 0;
    rect.right = static_cast<int16_t>(w);
    rect.bottom = static_cast<int16_t>(h);
}

Qeleditor::~Qeleditor() {
    close();
    release(background);
    release(knobStrip);
    release(switchBitmap);
    release(splash);
}

bool Qeleditor::open(void* window) {
    if (frame) close();  // a second open without a close starts over
    AEffGUIEditor::open(window);

    CFrame* f = new CFrame(CRect(0, 0, rect.right, rect.bottom), window, this);
    f->setBackground(background);
    // Published before the controls take their values: a change another
    // thread makes from here on is recorded and shown at the next idle.
    frame = f;

    const long knobHeight = heightOf(knobStrip) / qel::kKnobFrames;
    const long knobWidth = widthOf(knobStrip);
    auto makeKnob = [&](int tag) {
        const CRect r(qel::kKnobLeft[tag], qel::kKnobTop, qel::kKnobLeft[tag] + knobWidth,
                      qel::kKnobTop + knobHeight);
        auto* k = new CAnimKnob(r, this, tag, qel::kKnobFrames, knobHeight, knobStrip, CPoint(0, 0));
        k->setValue(effect->getParameter(tag));
        k->setTransparency(false);
        f->addView(k);
        return k;
    };
    inputKnob = makeKnob(0);
    attackKnob = makeKnob(1);
    releaseKnob = makeKnob(2);
    amountKnob = makeKnob(3);
    outputKnob = makeKnob(4);

    const CRect sw(qel::kSwitchBox.left, qel::kSwitchBox.top, qel::kSwitchBox.left + widthOf(switchBitmap),
                   qel::kSwitchBox.top + heightOf(switchBitmap) / 2);
    saturationSwitch = new COnOffButton(sw, this, qel::kSaturateTag, switchBitmap);
    saturationSwitch->setValue(effect->getParameter(qel::kSaturateTag));
    f->addView(saturationSwitch);

    textDisplay = new CTextDisplay(rectOf(qel::kDisplayBox), this, qel::kDisplayTag);
    textDisplay->setText("Qel");
    f->addView(textDisplay);

    for (int i = 0; i < qel::kInfoAreas; ++i) {
        infoAreas[i] = new CSplashScreen(rectOf(qel::kInfoBox[i]), this, qel::kInfoTag + i, splash,
                                         rectOf(qel::kSplashShown), CPoint(0, 0));
        f->addView(infoAreas[i]);
    }

    setKnobMode(kLinearMode);
    return true;
}

void Qeleditor::forgetControls() {
    attackKnob = releaseKnob = inputKnob = outputKnob = amountKnob = nullptr;
    saturationSwitch = nullptr;
    textDisplay = nullptr;
    for (auto& a : infoAreas) a = nullptr;
}

void Qeleditor::close() {
    forgetControls();
    AEffGUIEditor::close();  // deletes the frame, its views and its window
}

CControl* Qeleditor::parameterControl(int32_t index) const {
    switch (index) {
        case 0: return inputKnob;
        case 1: return attackKnob;
        case 2: return releaseKnob;
        case 3: return amountKnob;
        case 4: return outputKnob;
        case 5: return saturationSwitch;
        default: return nullptr;
    }
}

void Qeleditor::setParameter(int32_t index, float) {
    if (!frame) return;
    if (index >= 0 && index <= qel::kSaturateTag) {
        // The value the effect stored, not the argument.
        if (CControl* c = parameterControl(index)) c->setValue(effect->getParameter(index));
        char display[256] = {};
        char label[256] = {};
        effect->getParameterDisplay(index, display);
        effect->getParameterLabel(index, label);
        char text[CTextDisplay::kTextSize];
        std::snprintf(text, sizeof text, "%s %s", display, label);
        if (textDisplay) textDisplay->setText(text);
    }
    postUpdate();
}

void Qeleditor::valueChanged(CDrawContext* context, CControl* control) {
    const long tag = control->getTag();
    // The information areas only show and hide their picture.
    if (tag >= 0 && tag <= qel::kSaturateTag)
        effect->setParameterAutomated(static_cast<int32_t>(tag), control->getValue());
    control->update(context);
    if (textDisplay) textDisplay->update(context);
}
