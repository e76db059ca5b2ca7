// KitTest: a test-only plug-in whose editor holds one of each kit control,
// each driving one parameter (tag = parameter index). Loaded by the kit's
// protocol, plughost and X11 tests; never shipped.
#include <cstdio>
#include <cstring>
#include <new>

#include "audioeffect.h"
#include "kit.h"
#include "kittest_ids.h"

namespace {

using namespace kittest;

// Editor tags 0 to 6 index both this name table and the effect's values, so a new parameter needs
// its count, name and control changed together.
constexpr int32_t kNumParams = 7;
const char* const kNames[kNumParams] = {"Knob", "Film", "Slider", "OnOff", "Kick", "Movie", "Switch"};

class KitTestEffect : public vst2::AudioEffectX {
public:
    explicit KitTestEffect(vst2::HostCallback host) : AudioEffectX(host, 1, kNumParams) {
        setNumInputs(2);
        setNumOutputs(2);
        setUniqueID(vst2::fourCC("KtTs"));
        canProcessReplacing();
        for (int32_t i = 0; i < kNumParams; ++i) values[i] = 0.0f;
    }
    void setParameter(int32_t index, float value) override;
    float getParameter(int32_t index) override {
        return index >= 0 && index < kNumParams ? values[index].load() : 0.0f;
    }
    void getParameterName(int32_t index, char* text) override {
        // The limit of 9 counts the terminator, so at most 8 characters are written. An index
        // outside 0 to 6 leaves the buffer untouched.
        if (index >= 0 && index < kNumParams) std::snprintf(text, 9, "%s", kNames[index]);
    }
    void getParameterDisplay(int32_t index, char* text) override {
        if (index >= 0 && index < kNumParams) float2string(values[index], text);
    }
    void processReplacing(float** in, float** out, int32_t frames) override {
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < frames; ++i) out[c][i] = in[c][i];
    }
    // Adds to what is already in the output, where processReplacing overwrites it: with 0.25 in
    // and 0.5 already out, this leaves 0.75 and the other 0.25.
    void process(float** in, float** out, int32_t frames) override {
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < frames; ++i) out[c][i] += in[c][i];
    }
    bool getEffectName(char* name) override {
        std::strcpy(name, "KitTest");
        return true;
    }

private:
    vst2::Relaxed<float> values[kNumParams];
};

class KitTestEditor : public AEffGUIEditor, public CControlListener {
public:
    explicit KitTestEditor(vst2::AudioEffect* e) : AEffGUIEditor(e) {
        // Height comes before width here because the bottom edge precedes the right one; the CRect
        // for the frame takes them the other way round.
        rect = {0, 0, kHeight, kWidth};
    }

    bool open(void* window) override {
        AEffGUIEditor::open(window);
        CBitmap* bg = new CBitmap(kBackground);
        CBitmap* strip = new CBitmap(kKnobStrip);
        CBitmap* knobBack = new CBitmap(kKnobBack);
        CBitmap* handle = new CBitmap(kKnobHandle);
        CBitmap* track = new CBitmap(kSliderTrack);
        CBitmap* sliderHandle = new CBitmap(kSliderHandle);
        CBitmap* onOff = new CBitmap(kOnOff);
        CBitmap* kick = new CBitmap(kKick);
        CBitmap* splash = new CBitmap(kSplash);
        CBitmap* sw = new CBitmap(kSwitch);
        CBitmap* movie = new CBitmap(kMovie);

        CFrame* f = new CFrame(CRect(0, 0, kWidth, kHeight), window, this);
        f->setBackground(bg);
        const CPoint zero(0, 0);
        add(f, new CKnob(CRect(10, 10, 37, 37), this, 0, knobBack, handle, zero));
        add(f, new CAnimKnob(CRect(50, 10, 70, 30), this, 1, kKnobFrames, kKnobFrameSize, strip, zero));
        auto* slider = new CVerticalSlider(CRect(80, 10, 99, 110), this, 2, 10, 100, sliderHandle,
                                           track, zero, kBottom);
        slider->setOffsetHandle(CPoint(1, 0));
        add(f, slider);
        add(f, new COnOffButton(CRect(110, 10, 140, 30), this, 3, onOff));
        add(f, new CKickButton(CRect(150, 10, 171, 27), this, 4, 17, kick, zero));
        add(f, new CMovieButton(CRect(180, 10, 210, 20), this, 5, 10, movie, zero));
        add(f, new CHorizontalSwitch(CRect(110, 50, 152, 67), this, 6, 2, 17, 2, sw, zero));
        display = new CParamDisplay(CRect(110, 80, 170, 95));
        // The readout mirrors parameter 0 but has no tag of its own, so findControl cannot be
        // relied on to reach it. It is filled by hand here and again in setParameter.
        display->setValue(effect->getParameter(0));
        f->addView(display);
        // Tag 100 lies outside the parameter range, so valueChanged redraws this control without
        // automating anything.
        f->addView(new CSplashScreen(CRect(200, 120, 230, 150), this, 100, splash,
                                     CRect(60, 40, 180, 120), zero));
        // Drops the references held since creation, which must wait until the last view using a
        // bitmap has been constructed.
        for (CBitmap* b : {bg, strip, knobBack, handle, track, sliderHandle, onOff, kick, splash, sw, movie})
            b->forget();
        frame = f;
        return true;
    }

    // Both members are cleared before the delete, so a setParameter or valueChanged arriving
    // during teardown finds null instead of a dying view.
    void close() override {
        CFrame* f = frame;
        frame = nullptr;
        display = nullptr;
        delete f;
    }

    // The value passed in is ignored and read back from the effect, so the control shows what is
    // stored now. With the editor closed, the frame is null and nothing happens.
    void setParameter(int32_t index, float) override {
        CFrame* f = frame;
        if (!f) return;
        if (CControl* c = f->findControl(index)) c->setValue(effect->getParameter(index));
        if (index == 0 && display) display->setValue(effect->getParameter(0));
        postUpdate();
    }

    // Carries a user's change to the effect first, then redraws. Clicking the on/off button gives
    // tag 3 and value 1, which the X11 test sees as "automate 3 1.000000".
    void valueChanged(CDrawContext* context, CControl* control) override {
        const long tag = control->getTag();
        if (tag >= 0 && tag < kNumParams) effect->setParameterAutomated(tag, control->getValue());
        control->update(context);
        if (display) display->update(context);
    }

private:
    // Sets the stored value before the view joins the frame, so a reopened editor starts from the
    // current parameters. The control's tag must be a parameter index.
    void add(CFrame* f, CControl* c) {
        c->setValue(effect->getParameter(c->getTag()));
        f->addView(c);
    }
    CParamDisplay* display = nullptr;
};

// The value is stored before the editor is told, because the editor reads it back through
// getParameter. An index out of range changes nothing and notifies nobody.
void KitTestEffect::setParameter(int32_t index, float value) {
    if (index < 0 || index >= kNumParams) return;
    values[index] = value;
    if (editor) editor->parameterChanged(index, value);
}

}  // namespace

// Returns null only if the effect itself cannot be allocated. If just the editor fails, the oome
// flag is raised and the effect is still returned.
vst2::AudioEffect* createEffectInstance(vst2::HostCallback host) {
    auto* effect = new (std::nothrow) KitTestEffect(host);
    if (!effect) return nullptr;
    if (!new (std::nothrow) KitTestEditor(effect)) vst2::oome = true;
    return effect;
}
