// The phaser's graphical editor: three sliders, ten knobs each with a numeric
// display, the stage display with its two step buttons, the extend button and
// an information picture, all kit controls over one background picture that
// carries every caption and frame.
//
// Threads: everything here runs on the window thread. The kit shows a change
// made on another thread at the window thread's next idle, by calling
// setParameter there; changes made from this editor's own controls are shown
// at once.
#pragma once

#include <cstdint>

#include "avarn_resources.h"
#include "kit.h"

class AVarnPhaser;

// Display texts, each of a display's value.
// "%d" of value x 1000, truncated toward zero (seconds shown in ms).
void ConvertMs(float value, char* string);
// "%2.3f".
void Convert3Comma(float value, char* string);
// "%2.2f" (the drive, 0 to 20).
void ConvertDist(float value, char* string);
// "%d" of the stage count the stored Number of Stages value stands for:
// floor(20 x value + 3.5), the inverse of the effect's (n - 3) / 20.
void ConvertStage(float value, char* string);

class AVarnEditor : public AEffGUIEditor, public CControlListener {
public:
    explicit AVarnEditor(AVarnPhaser* effect);
    ~AVarnEditor() override;

    bool open(void* window) override;
    // Deletes the frame and its controls and releases the pictures open
    // loaded; safe when already closed.
    void close() override;
    // Shows parameter `index` from the effect's current state (the value
    // argument is not used); 16 and 17 are the step buttons, 400 hides the
    // information picture. Nothing happens while closed.
    void setParameter(int32_t index, float value) override;
    void valueChanged(CDrawContext* context, CControl* control) override;

    // Whether the step button's press was seen and its release is awaited.
    bool stepUpHeld() const { return stepUpFlag; }
    bool stepDownHeld() const { return stepDownFlag; }

private:
    // The step buttons notify on press and on release: the first of each
    // pair steps, the second only shows the button released again.
    void step(CKickButton* button, bool& flag, bool up);
    float stageValue() const;

    AVarnPhaser* fx;
    CBitmap* background = nullptr;

    // Loaded by open, released by close.
    CBitmap* sliderHandle = nullptr;
    CBitmap* sliderBack = nullptr;
    CBitmap* knobBack = nullptr;
    CBitmap* knobHandle = nullptr;
    CBitmap* stepUpPicture = nullptr;
    CBitmap* stepDownPicture = nullptr;
    CBitmap* extendPicture = nullptr;
    CBitmap* splashPicture = nullptr;

    // The controls, valid while open (the frame owns them).
    CVerticalSlider* sliders[avarn::kSliderCount] = {};
    CKnob* knobs[avarn::kKnobCount] = {};
    CParamDisplay* displays[avarn::kKnobCount] = {};
    CKickButton* stepUp = nullptr;
    CKickButton* stepDown = nullptr;
    CParamDisplay* stageDisplay = nullptr;
    COnOffButton* extend = nullptr;
    CSplashScreen* info = nullptr;

    // Kept across close and open.
    bool stepUpFlag = false;
    bool stepDownFlag = false;
};
