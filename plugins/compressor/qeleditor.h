// Qeleditor: the Qel compressor's editor. One fixed picture of 288 x 168
// with five film-strip knobs (input gain, attack, release, amount, output
// gain), the saturation switch, a bitmap-font display that shows "Qel" on
// every open and then the value and unit of the parameter changed last, and
// three information areas that show the information picture.
//
// Threads: open, close, setParameter and valueChanged run on the window
// thread. The effect's changes from other threads reach setParameter
// through the kit (AEffGUIEditor::parameterChanged) at the next idle.
#pragma once

#include "ctextdisplay.h"
#include "kit.h"
#include "qel_resources.h"

class Qeleditor : public AEffGUIEditor, public CControlListener {
public:
    explicit Qeleditor(vst2::AudioEffect* effect);
    ~Qeleditor() override;

    // Builds the frame and every control from the effect's current values;
    // the display starts with "Qel".
    bool open(void* window) override;
    // Destroys the frame with all its controls (and the X window). Safe to
    // call when already closed.
    void close() override;
    // Window thread: moves the control of `index` to the effect's value and
    // shows the parameter's text and unit. Nothing while closed.
    void setParameter(int32_t index, float value) override;
    // A control was moved or clicked.
    void valueChanged(CDrawContext* context, CControl* control) override;

    // While open: the display (for tests and tools). Null when closed.
    CTextDisplay* getTextDisplay() const { return textDisplay; }

private:
    CControl* parameterControl(int32_t index) const;
    void forgetControls();

    CBitmap* background;
    CBitmap* knobStrip;
    CBitmap* switchBitmap;
    CBitmap* splash;
    // Owned by the frame while open; null when closed.
    CAnimKnob* attackKnob = nullptr;
    CAnimKnob* releaseKnob = nullptr;
    CAnimKnob* inputKnob = nullptr;
    CAnimKnob* outputKnob = nullptr;
    CAnimKnob* amountKnob = nullptr;
    COnOffButton* saturationSwitch = nullptr;
    CTextDisplay* textDisplay = nullptr;
    CSplashScreen* infoAreas[qel::kInfoAreas] = {};
};
