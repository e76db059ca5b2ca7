// The waveshaper's editor: a 568 x 290 window with the curve view in the
// middle, knobs for the pre and post gains and cutoffs, switches for the two
// filter types, a dry/wet slider, and a name plate that shows the splash
// picture when clicked.
//
// Threads: the kit calls open, close, idle, the controls and valueChanged
// on the window thread, and setParameter there too (changes from host
// threads are recorded by the kit and shown at the next idle).
#pragma once

#include "kit.h"
#include "shaper.h"

class CShaperView;

class VitraneEditor : public AEffGUIEditor, public CControlListener {
public:
    // The pictures, in the editor's order.
    enum BitmapSlot {
        kBackground,
        kShaperHandle,
        kShaperBackground,
        kSplash,
        kKnobBack,
        kKnobHand,
        kSwitch,
        kSliderBack,
        kSliderHand,
        kNumBitmaps
    };

    // Loads the background at once; the other pictures are loaded by open.
    // `curve` is the effect's, handed to the curve view; both outlive the
    // editor's open state.
    VitraneEditor(vst2::AudioEffect* effect, waveshaper::CShaper* curve);
    ~VitraneEditor() override;

    // Window thread. Builds the frame and the controls from the effect's
    // values, loading the eight pictures besides the background unless they
    // are loaded already.
    bool open(void* window) override;
    // Window thread. Deletes the frame with its controls and releases the
    // eight pictures. Safe when already closed.
    void close() override;
    // Window thread: shows parameter `index` from the effect's own value.
    // Nothing while closed.
    void setParameter(int32_t index, float value) override;
    // Window thread: a control's user change goes to the effect as an
    // automated parameter change (tags 0 to 7 only).
    void valueChanged(CDrawContext* context, CControl* control) override;

    // For tests: the pictures held now (null when not loaded), whether the
    // eight besides the background are loaded, and the controls while open.
    CBitmap* getBitmap(BitmapSlot slot) const { return bitmaps[slot]; }
    bool areBitmapsLoaded() const { return bitmapsLoaded; }
    CShaperView* getShaperView() const { return shaperView; }
    CSplashScreen* getSplashScreen() const { return splashScreen; }

private:
    CBitmap* bitmaps[kNumBitmaps] = {};
    CControl* controls[7] = {};  // parameters 1 to 7
    CSplashScreen* splashScreen = nullptr;
    CShaperView* shaperView = nullptr;
    bool bitmapsLoaded = false;
    waveshaper::CShaper* curve;
};
