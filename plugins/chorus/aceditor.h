// The chorus's editor: one fixed-size window with the background picture,
// eight film-strip knobs (delay, speed, depth and feedback of the left and
// the right line), the Dry and Wet sliders with their lit level bars, the
// Serial / Parallel / Invert buttons and the logo, which opens the web
// address chosen at build time in the user's browser.
//
// The editor talks to the effect only through parameter indexes. Host and
// audio threads never reach it directly: the editor base records their
// changes and calls setParameter on the window thread at the next idle.
#pragma once

#include <cstdint>

#include "kit.h"

// A vertical slider that also paints a lit level bar beneath its handle. Its
// track picture holds the unlit track on the left and the lit one on the
// right, each the slider's width; the lowest value x height rows show lit.
class ThumbSlider : public CVerticalSlider {
public:
    using CVerticalSlider::CVerticalSlider;
    // Window thread.
    void draw(CDrawContext* context) override;
    // Where the handle's top was last drawn (window coordinates).
    long getHandleTop() const { return handleTop; }
};

class ACEditor : public AEffGUIEditor, public CControlListener {
public:
    // Loads the background (it stays loaded until the editor is destroyed)
    // and sets the editor rectangle to its size. Runs inside the effect's
    // constructor.
    explicit ACEditor(vst2::AudioEffect* effect);
    ~ACEditor() override;

    // Window thread. open builds the frame and the controls from the
    // effect's current values, loading the control pictures; close destroys
    // them and releases every picture but the background. Both may be
    // called again in any order (a second open starts afresh).
    bool open(void* window) override;
    void close() override;
    // Window thread only (the editor base sees to it): shows parameter
    // `index`; nothing while closed.
    void setParameter(int32_t index, float value) override;
    // Window thread: a control was changed by the user.
    void valueChanged(CDrawContext* context, CControl* control) override;

    // For tests: the picture loaded under `resourceId` (null when the editor
    // holds none), and the control of `tag` while open.
    CBitmap* heldBitmap(long resourceId) const;
    CControl* control(long tag) const;

private:
    CControl* controlForParameter(int32_t index) const;

    ThumbSlider* drySlider = nullptr;
    ThumbSlider* wetSlider = nullptr;
    CAnimKnob* knobs[8] = {};  // Delay1, Speed1, Depth1, FeedBack1, Delay2, ...
    CMovieButton* logo = nullptr;
    COnOffButton* serialButton = nullptr;
    COnOffButton* parallelButton = nullptr;
    COnOffButton* invertButton = nullptr;
    CBitmap* background = nullptr;
    CBitmap* sliderBackground = nullptr;
    CBitmap* sliderHandle = nullptr;
    CBitmap* knobStrip = nullptr;
    CBitmap* logoBitmap = nullptr;
    CBitmap* buttons = nullptr;
};

// Launches the desktop's handler for text/html (xdg-open) with `address` as
// its only argument: no shell, no waiting, no child left behind, no signal
// handler of the host process changed, none of the host's file descriptors
// passed on. A failure to launch has no visible effect. Window thread.
void OpenUrl(const char* address);

// The web address the logo opens (a build setting).
extern const char* const kHomepage;
