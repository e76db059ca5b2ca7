// The editor kit, headless and in process: pictures, drawing, each control's
// picture and mouse behaviour, the frame's redraw rules, and the bitmap-font
// display. Pixels come from the probe pictures of resources/kittest, whose
// colours kittest_ids.h gives.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <cairo.h>

#include "ctextdisplay.h"
#include "headless.h"
#include "kit.h"
#include "kittest_ids.h"

namespace {

using namespace kittest;

// An editor that records what the kit reports. Control changes go into changes, parameter displays
// into shown and shownOn, and update calls are counted. The cases steer it through build and
// backgroundId, which open reads and which must therefore be set before opening, and through
// onChange, which is looked up at each change and may be set later.
class TestEditor : public AEffGUIEditor, public CControlListener {
public:
    TestEditor(vst2::AudioEffect* e, long w, long h) : AEffGUIEditor(e) {
        // The height comes before the width here: the order is top, left, bottom, right. open
        // reads the size back as rect.right by rect.bottom.
        rect = {0, 0, static_cast<int16_t>(h), static_cast<int16_t>(w)};
    }
    bool open(void* window) override {
        AEffGUIEditor::open(window);
        CFrame* f = new CFrame(CRect(0, 0, rect.right, rect.bottom), window, this);
        // An id of 0 opens the editor without a background picture, as the text display cases do.
        if (backgroundId) {
            CBitmap* bg = new CBitmap(backgroundId);
            f->setBackground(bg);
            // A new bitmap starts with one reference, which belongs to its creator. It is given up
            // once the frame has been handed the picture.
            bg->forget();
        }
        // The views are added before frame is assigned, so a build function has to work through
        // the CFrame it is passed and not through the editor.
        if (build) build(f);
        frame = f;
        return true;
    }
    void update() override {
        ++updates;
        AEffGUIEditor::update();
    }
    // Records the call and touches no control. shown and shownOn grow together, one entry per
    // call, so the thread of a shown value stands at the same index as long as both are cleared
    // together.
    void setParameter(int32_t index, float value) override {
        shown.push_back({index, value});
        shownOn.push_back(std::this_thread::get_id());
    }
    // The order matters to the hooks: the change is already in changes when onChange runs, but the
    // control is redrawn only afterwards. A hook that wants to look at the new picture has to
    // update the control itself.
    void valueChanged(CDrawContext* context, CControl* control) override {
        changes.push_back({control->getTag(), control->getValue()});
        if (onChange) onChange(control);
        control->update(context);
    }

    // Used for both directions. In changes the tag is the control's tag, in shown it is the
    // parameter index.
    struct Change {
        long tag;
        float value;
    };
    std::vector<Change> changes;
    std::vector<Change> shown;  // setParameter calls
    std::vector<std::thread::id> shownOn;
    std::function<void(CFrame*)> build;
    std::function<void(CControl*)> onChange;
    long backgroundId = kBackground;
    int updates = 0;
};

// The fixture of the control and frame cases. SetUp creates the editor but does not open it, so a
// case can still change backgroundId or the build function. Opening is left to open or to one of
// the helpers that end in it.
class Kit : public ::testing::Test {
protected:
    void SetUp() override { editor = new TestEditor(&effect, kWidth, kHeight); }

    // Opens the editor headless with the views `build` adds.
    void open(std::function<void(CFrame*)> build) {
        // The function runs inside the open request below, before this helper returns, which is
        // why callers may capture their locals by reference. It stays stored after those locals
        // are gone, so opening the same editor again needs a new one.
        editor->build = std::move(build);
        // A failed ASSERT returns from this helper only, not from the case that called it. It also
        // needs a function returning void, so the helpers that return a view go through open for
        // their checks.
        ASSERT_EQ(1, editor->vendorSpecific(kKitHeadlessCode, kKitHeadlessOpen, nullptr, 0));
        ASSERT_NE(nullptr, editor->getFrame());
        editor->idle();
    }

    // The knob of the knob cases, alone in the editor: 27 px square at 10,10, tag 0.
    CKnob* openKnob() {
        CKnob* knob = nullptr;
        open([&](CFrame* f) {
            CBitmap* back = new CBitmap(kKnobBack);
            CBitmap* handle = new CBitmap(kKnobHandle);
            knob = new CKnob(CRect(10, 10, 37, 37), editor, 0, back, handle, CPoint(0, 0));
            f->addView(knob);
            // The knob keeps its own references to both pictures, so the creator's are dropped as
            // soon as it has them.
            back->forget();
            handle->forget();
        });
        return knob;
    }

    // Opens the editor with the one view `make` builds on picture `id`.
    template <typename View, typename Make>
    View* openWith(long id, Make make) {
        // View appears in no argument, so the caller has to name it, while the type of make is
        // deduced. make must pass the bitmap on to the view it returns, because the creator's
        // reference is given up right after.
        View* view = nullptr;
        open([&](CFrame* f) {
            CBitmap* b = new CBitmap(id);
            view = make(b);
            f->addView(view);
            b->forget();
        });
        return view;
    }

    // The on/off button of the button and update cases, alone in the editor:
    // 110,10 to 140,30, tag 3.
    COnOffButton* openOnOff() {
        return openWith<COnOffButton>(kOnOff, [&](CBitmap* b) {
            return new COnOffButton(CRect(110, 10, 140, 30), editor, 3, b);
        });
    }

    // The slider of the slider cases, alone in the editor: 80,10 to 99,110,
    // tag 2, handle travel 10 to 100, value 0 at the bottom.
    CVerticalSlider* openSlider(CPoint handleOffset = CPoint(0, 0)) {
        CVerticalSlider* slider = nullptr;
        open([&](CFrame* f) {
            CBitmap* track = new CBitmap(kSliderTrack);
            CBitmap* handle = new CBitmap(kSliderHandle);
            // The handle picture goes before the track here, the reverse of how they are created
            // above. The handle is 10 px high in a slider of 100 px, so its top edge can travel
            // from 10 to 100, and 90 px of travel stand for the whole value range.
            slider = new CVerticalSlider(CRect(80, 10, 99, 110), editor, 2, 10, 100, handle, track,
                                         CPoint(0, 0), kBottom);
            slider->setOffsetHandle(handleOffset);
            f->addView(slider);
            track->forget();
            handle->forget();
        });
        return slider;
    }

    // Idles first, so that redraws still pending from a setValue or a click reach the frame's
    // context before it is read. Code that must see the picture as it is at that moment reads the
    // context directly.
    CColor pixel(long x, long y) {
        editor->idle();
        return editor->getFrame()->getContext()->getPoint(CPoint(x, y));
    }

    // Checks each channel on its own, so a failure tells which one differs and at which point.
    // Alpha is not compared, and the default tolerance of 0 asks for the exact colour.
    void expectColor(long x, long y, Rgb c, int tolerance = 0) {
        const CColor p = pixel(x, y);
        EXPECT_NEAR(p.red, c.r, tolerance) << "at " << x << "," << y;
        EXPECT_NEAR(p.green, c.g, tolerance) << "at " << x << "," << y;
        EXPECT_NEAR(p.blue, c.b, tolerance) << "at " << x << "," << y;
    }

    // All samples travel in one request, so the press, the moves and the release are handled in a
    // single call, with no idle from the test in between. The script only points at the samples,
    // which must stay alive until the call returns.
    void play(const std::vector<KitPointerSample>& samples) {
        KitPointerScript script = {static_cast<int32_t>(samples.size()), samples.data()};
        ASSERT_EQ(1, editor->vendorSpecific(kKitHeadlessCode, kKitHeadlessPointer, &script, 0));
    }
    // Two samples at the same point: the first with the buttons down is the press, the second with
    // none is the release.
    void click(long x, long y, int32_t buttons = kLButton) {
        play({{static_cast<int32_t>(x), static_cast<int32_t>(y), buttons},
              {static_cast<int32_t>(x), static_cast<int32_t>(y), 0}});
    }
    // Press at the first point, move there in `steps`, release at the second.
    void drag(long x1, long y1, long x2, long y2, int32_t buttons = kLButton, int steps = 10) {
        // Sends steps + 1 samples with the buttons down, then the release. Multiplying before
        // dividing makes the last sample hit the end point exactly. From 60 to 15 in ten steps,
        // the second sample is 60 - 45 / 10 = 56 in whole numbers and the last is 15. steps must
        // not be 0.
        std::vector<KitPointerSample> s;
        for (int i = 0; i <= steps; ++i)
            s.push_back({static_cast<int32_t>(x1 + (x2 - x1) * i / steps),
                         static_cast<int32_t>(y1 + (y2 - y1) * i / steps), buttons});
        s.push_back({static_cast<int32_t>(x2), static_cast<int32_t>(y2), 0});
        play(s);
    }

    // The last argument is the number of parameters. Control tags may lie beyond it, as the splash
    // screen's 100 does, since TestEditor only records them.
    vst2::AudioEffectX effect{nullptr, 1, 8};
    TestEditor* editor = nullptr;  // owned by the effect
};

Rgb rgbOf(CColor c) { return {c.red, c.green, c.blue}; }
// Compares the three colour channels and leaves out alpha, which Rgb does not have.
bool same(CColor a, Rgb b) { return a.red == b.r && a.green == b.g && a.blue == b.b; }

// --- Pictures ----------------------------------------------------------------

TEST(KitBitmap, DecodesEachFormatAtItsSize) {
    struct Case {
        long id;
        long w, h;
        Rgb probe;  // colour at (1, 1)
        int tolerance;
    } cases[] = {
        {kSliderTrack, 19, 100, kTrackColor, 0},        // PNG
        {kKnobBack, 27, 27, kKnobBackColor, 6},         // JPEG, lossy
        {kSliderHandle, 17, 10, kSliderHandleColor, 0}, // BMP, 24-bit
        {kAsciiResourceId, 620, 17, {0, 0, 0}, 0},      // the glyph strip
    };
    for (const Case& c : cases) {
        CBitmap* b = new CBitmap(c.id);
        ASSERT_TRUE(b->isLoaded()) << c.id;
        EXPECT_EQ(c.w, b->getWidth()) << c.id;
        EXPECT_EQ(c.h, b->getHeight()) << c.id;
        // The context starts out white, so a picture that loaded but drew nothing would leave 255
        // in each channel. The glyph strip, which expects black at the probe point, would fail on
        // that.
        COffscreenContext off(static_cast<CFrame*>(nullptr), c.w, c.h, kWhiteCColor);
        b->draw(&off, CRect(0, 0, c.w, c.h));
        const CColor p = off.getPoint(CPoint(1, 1));
        EXPECT_NEAR(p.red, c.probe.r, c.tolerance) << c.id;
        EXPECT_NEAR(p.green, c.probe.g, c.tolerance) << c.id;
        EXPECT_NEAR(p.blue, c.probe.b, c.tolerance) << c.id;
        b->forget();
    }
}

TEST(KitBitmap, MissingResourcePrintsTheLineAndIsEmpty) {
    // The capture has to start before the bitmap is created, because loading happens in the
    // constructor. The text is compared whole, so one missing picture must print this line once
    // and nothing else.
    testing::internal::CaptureStderr();
    CBitmap* b = new CBitmap(kMissing);
    EXPECT_EQ("********* Resource 99 could NOT be loaded!\n", testing::internal::GetCapturedStderr());
    EXPECT_FALSE(b->isLoaded());
    EXPECT_EQ(0, b->getWidth());
    EXPECT_EQ(0, b->getHeight());
    // Drawing an empty picture changes nothing.
    COffscreenContext off(static_cast<CFrame*>(nullptr), 4, 4, kRedCColor);
    b->draw(&off, CRect(0, 0, 4, 4));
    b->drawTransparent(&off, CRect(0, 0, 4, 4));
    EXPECT_TRUE(off.getPoint(CPoint(2, 2)) == kRedCColor);
    b->forget();
}

TEST(KitBitmap, ReferenceCountFollowsItsUsers) {
    CBitmap* b = new CBitmap(kOnOff);
    EXPECT_EQ(1, b->getNbReference());
    b->remember();
    EXPECT_EQ(2, b->getNbReference());
    b->forget();
    {
        // The button takes a reference when it is built and gives it back in its destructor. It is
        // deleted directly because no frame was given it.
        COnOffButton* button = new COnOffButton(CRect(0, 0, 30, 20), nullptr, 0, b);
        EXPECT_EQ(2, b->getNbReference());
        delete button;
    }
    EXPECT_EQ(1, b->getNbReference());
    // This gives up the last reference, so b must not be used after it.
    b->forget();
}

TEST(KitBitmap, DrawTransparentLeavesOutPureWhite) {
    CBitmap* handle = new CBitmap(kKnobHandle);  // red disc on white
    COffscreenContext off(static_cast<CFrame*>(nullptr), 7, 7, kBlueCColor);
    // The transparent drawing has to come first. After the opaque one the corner would already be
    // white, and the blue ground could no longer show that the white was left out.
    handle->drawTransparent(&off, CRect(0, 0, 7, 7));
    EXPECT_TRUE(off.getPoint(CPoint(0, 0)) == kBlueCColor);  // white corner left out
    EXPECT_TRUE(same(off.getPoint(CPoint(3, 3)), kHandleColor));
    handle->draw(&off, CRect(0, 0, 7, 7));
    EXPECT_TRUE(off.getPoint(CPoint(0, 0)) == kWhiteCColor);  // opaque drawing keeps it
    handle->forget();
}

// --- Drawing -----------------------------------------------------------------

TEST(KitDrawing, OnePixelLinesLandOnTheirPixels) {
    COffscreenContext off(static_cast<CFrame*>(nullptr), 267, 267, kBlackCColor);
    off.moveTo(CPoint(11, 255));
    off.lineTo(CPoint(255, 11));  // a new context draws white, one pixel wide
    // The line runs where x + y is 266, for x from 11 to 255, which is 245 pixels with both ends
    // included. Counting the lit pixels as well as those on the diagonal shows that the line has
    // no gap and also no stray pixel beside it.
    int lit = 0, onDiagonal = 0;
    for (long y = 0; y < 267; ++y)
        for (long x = 0; x < 267; ++x)
            if (off.getPoint(CPoint(x, y)) == kWhiteCColor) {
                ++lit;
                if (x + y == 266 && x >= 11 && x <= 255) ++onDiagonal;
            }
    EXPECT_EQ(245, lit);
    EXPECT_EQ(245, onDiagonal);

    // The frame colour is the line colour too. Lines include both end points, here x from 2 to 9,
    // while the neighbours at 1 and 10 stay as they were. Rectangles differ, since they leave out
    // their right and bottom edge.
    off.setFrameColor(kRedCColor);
    off.moveTo(CPoint(2, 3));
    off.lineTo(CPoint(9, 3));
    EXPECT_FALSE(off.getPoint(CPoint(1, 3)) == kRedCColor);
    EXPECT_TRUE(off.getPoint(CPoint(2, 3)) == kRedCColor);
    EXPECT_TRUE(off.getPoint(CPoint(9, 3)) == kRedCColor);
    EXPECT_FALSE(off.getPoint(CPoint(10, 3)) == kRedCColor);
}

TEST(KitDrawing, RectanglesFrameAndFillTheirPixels) {
    COffscreenContext off(static_cast<CFrame*>(nullptr), 20, 20, kBlackCColor);
    off.setFrameColor(kRedCColor);
    off.setFillColor(kGreenCColor);
    // Filled first and framed second, so that the red outline ends up on top wherever the two
    // meet. The rectangle covers columns 2 to 9 and rows 2 to 7, so 10,5 and 5,8 lie just outside
    // it.
    off.fillRect(CRect(2, 2, 10, 8));
    off.drawRect(CRect(2, 2, 10, 8));
    EXPECT_TRUE(off.getPoint(CPoint(2, 2)) == kRedCColor);
    EXPECT_TRUE(off.getPoint(CPoint(9, 7)) == kRedCColor);  // right and bottom are exclusive
    EXPECT_TRUE(off.getPoint(CPoint(5, 5)) == kGreenCColor);
    EXPECT_TRUE(off.getPoint(CPoint(10, 5)) == kBlackCColor);
    EXPECT_TRUE(off.getPoint(CPoint(5, 8)) == kBlackCColor);
}

// --- Controls ----------------------------------------------------------------

TEST_F(Kit, AnimKnobShowsFrameOfItsValue) {
    CAnimKnob* knob = openWith<CAnimKnob>(kKnobStrip, [&](CBitmap* b) {
        return new CAnimKnob(CRect(50, 10, 70, 30), editor, 1, kKnobFrames, kKnobFrameSize, b, CPoint(0, 0));
    });
    // floor(value x 9)
    const struct {
        float value;
        int frame;
    } cases[] = {{0.0f, 0}, {0.5f, 4}, {0.99f, 8}, {1.0f, 9}};
    // 0.5 x 9 is 4.5 and shows frame 4, and 0.99 x 9 is 8.91 and still shows frame 8. The last
    // frame therefore appears only at the full value of 1.
    for (const auto& c : cases) {
        knob->setValue(c.value);
        expectColor(60, 20, knobFrame(c.frame));
        EXPECT_EQ(c.frame, knob->imageIndex());
        // Transparent by default: the white corner shows the background.
        expectColor(50, 10, backgroundAt(50, 10));
    }
    knob->setTransparency(false);
    // The value stays as it was, so the redraw is asked for explicitly.
    knob->setDirty();
    expectColor(50, 10, {255, 255, 255});
}

TEST_F(Kit, KnobHandleGoesRoundFromLowerLeftThroughTopToLowerRight) {
    CKnob* knob = openKnob();
    // The handle is 7 px wide and stays inside the 27 px knob, so its centre moves on a circle of
    // radius (27 - 7) / 2 = 10 around 23.5,23.5.
    const double cx = 10 + 27 / 2.0, cy = 10 + 27 / 2.0, radius = (27 - 7) / 2.0;
    for (float v : {0.0f, 0.25f, 0.5f, 0.75f, 1.0f}) {
        knob->setValue(v);
        editor->idle();
        double sx = 0, sy = 0;
        int n = 0;
        for (long y = 10; y < 37; ++y)
            for (long x = 10; x < 37; ++x) {
                const CColor p = pixel(x, y);
                // Picks out the pixels of the red handle by wide limits, because the lossy knob
                // picture and the handle's edge give no exact colours. Adding 0.5 takes each pixel
                // at its centre, so the mean is the centre of the disc in the same coordinates as
                // cx and cy.
                if (p.red > 200 && p.green < 80 && p.blue < 80) {
                    sx += x + 0.5;
                    sy += y + 0.5;
                    ++n;
                }
            }
        // Stops the case before the division by n below, and also when only a few scattered pixels
        // happened to match.
        ASSERT_GT(n, 20) << "handle not found at " << v;
        // The angle runs clockwise from straight up, which is why x uses the sine and y subtracts
        // the cosine. Value 0 is 225 degrees and gives about 16.4,30.6 at the lower left, 0.5 is
        // 360 degrees at the top, and 1 is 495 degrees at the lower right. The tolerance of 0.51
        // allows for a handle placed on whole pixels.
        const double a = (225.0 + 270.0 * v) * M_PI / 180.0;
        EXPECT_NEAR(cx + radius * std::sin(a), sx / n, 0.51) << "value " << v;
        EXPECT_NEAR(cy - radius * std::cos(a), sy / n, 0.51) << "value " << v;
    }
    // Value 0.5 puts the handle at the top, centred.
    EXPECT_EQ(CPoint(20, 10), knob->handlePosition(0.5f));
}

TEST_F(Kit, KnobFollowsThePointer) {
    CKnob* knob = openKnob();
    // Circular mode: the value the pointer points to.
    click(23, 11);  // straight up from the centre
    ASSERT_FALSE(editor->changes.empty());
    // The pixel clicked is half a pixel beside the centre line at 23.5, which over 12.5 px is
    // about 2.3 degrees, or less than 0.01 of the value. The tolerance covers that.
    EXPECT_NEAR(0.5f, knob->getValue(), 0.03f);
    click(36, 23);  // to the right: 225 + 270 v = 450
    EXPECT_NEAR(0.8333f, knob->getValue(), 0.03f);
    // Linear mode: the value follows vertical movement.
    editor->setKnobMode(kLinearMode);
    knob->setValue(0.2f);
    // The press itself must not move the value, though in circular mode this point would mean
    // another one. Only the 20 px upwards count, each worth 1 / kLinearRange.
    drag(23, 30, 23, 10);
    EXPECT_NEAR(0.2f + 20.0f / CKnob::kLinearRange, knob->getValue(), 1e-4f);
    EXPECT_EQ(0, editor->changes.back().tag);
    EXPECT_FLOAT_EQ(knob->getValue(), editor->changes.back().value);
}

TEST_F(Kit, SliderHandleForBottomStyle) {
    CVerticalSlider* slider = openSlider(CPoint(1, 0));
    // The handle's top: 10 at value 1, 100 at value 0 (style 64: 0 at the bottom).
    const struct {
        float value;
        long top;
    } cases[] = {{1.0f, 10}, {0.5f, 55}, {0.0f, 100}};
    // The top edge is 10 + (1 - value) x 90, so 0.5 gives 55. The handle covers ten rows from
    // there, and with the offset of 1 its 17 columns are 81 to 97, which leaves track at 80.
    for (const auto& c : cases) {
        slider->setValue(c.value);
        expectColor(89, c.top, kSliderHandleColor);
        expectColor(89, c.top + 9, kSliderHandleColor);
        expectColor(80, c.top, kTrackColor);  // the handle offset leaves one track column
        expectColor(81, c.top, kSliderHandleColor);
        // At the two ends the row beyond the handle lies outside the slider, so there is no track
        // to look for.
        if (c.top > 10) expectColor(89, c.top - 1, kTrackColor);
        if (c.top < 100) expectColor(89, c.top + 10, kTrackColor);
        EXPECT_EQ(c.top, slider->handleRect(c.value).top);
    }
}

TEST_F(Kit, SliderDragsShiftDragsAtATenthAndControlClickSetsTheDefault) {
    CVerticalSlider* slider = openSlider();
    const struct {
        const char* what;
        float start;
        int32_t buttons;
        long y1, y2;
        float expected;
    } cases[] = {
        {"drag up 45 px on the handle", 0.5f, kLButton, 60, 15, 1.0f},
        {"drag down 18 px", 0.5f, kLButton, 60, 78, 0.3f},
        {"shift-drag up 45 px", 0.5f, kLButton | kShift, 60, 15, 0.55f},
        {"shift-drag down 90 px", 0.5f, kLButton | kShift, 60, 150, 0.4f},
        {"press beside the handle: its centre jumps there", 0.5f, kLButton, 30, 30, 1.0f - 15.0f / 90.0f},
        {"control-click sets the default", 0.2f, kLButton | kControl, 30, 30, 0.5f},
    };
    // The 90 px of travel make 45 px worth 0.5, and with shift a tenth of that, 0.05. At value 0.5
    // the handle covers rows 55 to 64, so a press at 60 holds it and one at 30 misses it. The
    // press at 30 puts the handle's top at 25, which gives 1 - 15 / 90. The shift-drag to 150 also
    // goes on below the slider's end at 110.
    for (const auto& c : cases) {
        slider->setValue(c.start);
        editor->idle();
        // Emptied after the start value is set, so whatever is found below comes from this drag
        // alone.
        editor->changes.clear();
        // Where y1 equals y2, all eleven samples rest on one point, so the value must stay where
        // the press put it.
        drag(89, c.y1, 89, c.y2, c.buttons);
        EXPECT_NEAR(c.expected, slider->getValue(), 1e-4f) << c.what;
        ASSERT_FALSE(editor->changes.empty()) << c.what;
        EXPECT_FLOAT_EQ(slider->getValue(), editor->changes.back().value) << c.what;
    }
}

TEST_F(Kit, OnOffButtonTogglesAndNotifiesOnce) {
    COnOffButton* button = openOnOff();
    expectColor(120, 15, kOffColor);
    click(120, 15);
    // The press and the release are two samples but make one change. This is an ASSERT because the
    // lines below index into changes.
    ASSERT_EQ(1u, editor->changes.size());
    EXPECT_EQ(3, editor->changes[0].tag);
    EXPECT_EQ(1.0f, editor->changes[0].value);
    expectColor(120, 15, kOnColor);
    click(120, 15);
    EXPECT_EQ(2u, editor->changes.size());
    EXPECT_EQ(0.0f, button->getValue());
    expectColor(120, 15, kOffColor);
}

TEST_F(Kit, KickButtonNotifiesPressAndRelease) {
    std::vector<Rgb> shownAtChange;
    openWith<CKickButton>(kKick, [&](CBitmap* b) {
        // The picture holds two images one above the other, each 17 px high like the button's
        // rectangle.
        return new CKickButton(CRect(150, 10, 171, 27), editor, 4, 17, b, CPoint(0, 0));
    });
    editor->onChange = [&](CControl* c) {
        // The hook draws the button itself, because TestEditor updates the control only after the
        // hook returns. It then reads the context directly and not through pixel, since an idle
        // does nothing during a pointer request.
        c->update(editor->getFrame()->getContext());
        shownAtChange.push_back(rgbOf(editor->getFrame()->getContext()->getPoint(CPoint(160, 15))));
    };
    expectColor(160, 15, kKickUp);
    click(160, 15);
    ASSERT_EQ(2u, editor->changes.size());
    EXPECT_EQ(1.0f, editor->changes[0].value);
    EXPECT_EQ(0.0f, editor->changes[1].value);
    ASSERT_EQ(2u, shownAtChange.size());
    EXPECT_EQ(kKickDown.b, shownAtChange[0].b);  // pressed: lower image
    EXPECT_EQ(kKickUp.b, shownAtChange[1].b);
    expectColor(160, 15, kKickUp);
}

TEST_F(Kit, MovieButtonTogglesAndFollowsThePointerWhileHeld) {
    CMovieButton* movie = openWith<CMovieButton>(kMovie, [&](CBitmap* b) {
        return new CMovieButton(CRect(180, 10, 210, 20), editor, 5, 10, b, CPoint(0, 0));
    });
    click(190, 15);
    ASSERT_EQ(1u, editor->changes.size());
    EXPECT_EQ(1.0f, movie->getValue());
    expectColor(190, 15, kMovieOn);
    // Pressed, then dragged off before the release: back to where it was.
    editor->changes.clear();
    // The button covers rows 10 to 19. The press at 15 turns it from 1 to 0, the sample at 19 is
    // still inside, and the one at 24 has left it, which brings back 1. Further samples and the
    // release outside add no change, so there are two in all.
    drag(190, 15, 190, 60);
    ASSERT_EQ(2u, editor->changes.size());
    EXPECT_EQ(0.0f, editor->changes[0].value);
    EXPECT_EQ(1.0f, editor->changes[1].value);
    expectColor(190, 15, kMovieOn);
}

TEST_F(Kit, HorizontalSwitchTakesThePositionUnderThePointer) {
    CHorizontalSwitch* sw = openWith<CHorizontalSwitch>(kSwitch, [&](CBitmap* b) {
        return new CHorizontalSwitch(CRect(110, 50, 152, 67), editor, 6, 2, 17, 2, b, CPoint(0, 0));
    });
    expectColor(130, 55, kSwitchLeft);
    // The switch is 42 px wide with two positions of 21 px. A click 35 px from its left edge falls
    // into the second, one at 2 px into the first. The colour is read at 130 each time, since the
    // whole picture changes with the position.
    click(145, 55);
    EXPECT_EQ(1.0f, sw->getValue());
    expectColor(130, 55, kSwitchRight);
    click(112, 55);
    EXPECT_EQ(0.0f, sw->getValue());
    expectColor(130, 55, kSwitchLeft);
    EXPECT_EQ(2u, editor->changes.size());
}

TEST_F(Kit, SplashScreenShowsAndHidesAndHoldsThePointerMeanwhile) {
    COnOffButton* button = nullptr;
    CSplashScreen* splash = nullptr;
    open([&](CFrame* f) {
        CBitmap* b = new CBitmap(kOnOff);
        button = new COnOffButton(CRect(110, 10, 140, 30), editor, 3, b);
        f->addView(button);
        b->forget();
        CBitmap* p = new CBitmap(kSplash);
        // The first rectangle is where a click brings up the picture, the second is where the
        // picture appears. The picture covers the button but not the area that opens it, so later
        // clicks at 120,15 fall on both picture and button.
        splash = new CSplashScreen(CRect(200, 120, 230, 150), editor, 100, p, CRect(60, 0, 180, 80),
                                   CPoint(0, 0));
        f->addView(splash);
        p->forget();
    });
    // This point is inside the picture's rectangle and clear of the button, so its colour tells
    // whether the picture is shown.
    expectColor(100, 50, backgroundAt(100, 50));
    click(210, 130);
    ASSERT_EQ(1u, editor->changes.size());
    EXPECT_EQ(100, editor->changes[0].tag);
    EXPECT_EQ(1.0f, editor->changes[0].value);
    expectColor(100, 50, kSplashColor);
    expectColor(120, 15, kSplashColor);  // over the button
    // A value stored by the program while shown redraws the button below,
    // and the picture stays on top.
    button->setValue(1.0f);
    expectColor(120, 15, kSplashColor);
    // The next click on the picture hides it, even over the button.
    click(120, 15);
    ASSERT_EQ(2u, editor->changes.size());
    EXPECT_EQ(0.0f, editor->changes[1].value);
    EXPECT_EQ(1.0f, button->getValue());  // the click did not reach the button
    expectColor(100, 50, backgroundAt(100, 50));
    // The value stored while the picture covered the button is what shows now.
    expectColor(120, 15, kOnColor);
    // Hidden by the program, too.
    click(210, 130);
    expectColor(100, 50, kSplashColor);
    splash->setValue(0.0f);
    expectColor(100, 50, backgroundAt(100, 50));
}

TEST_F(Kit, ParamDisplayTextAndBox) {
    CParamDisplay* plain = nullptr;
    CParamDisplay* converted = nullptr;
    open([&](CFrame* f) {
        plain = new CParamDisplay(CRect(10, 100, 70, 115));
        plain->setBackColor({140, 140, 140, 0});
        plain->setFrameColor({20, 20, 200, 0});
        f->addView(plain);
        converted = new CParamDisplay(CRect(80, 100, 140, 115), nullptr, 1);
        // The conversion replaces the default text with two decimals. The cast drops what is left
        // after the thousandths.
        converted->setStringConvert([](float v, char* s) { std::sprintf(s, "%d", static_cast<int>(v * 1000)); });
        f->addView(converted);
    });
    char text[256];
    const struct {
        float value;
        const char* plainText;
        const char* convertedText;
    } cases[] = {{0.0f, "0.00", "0"},         {0.5f, "0.50", "500"},    {0.123f, "0.12", "123"},
                 {1.0f, "1.00", "1000"},      {7.513f, "7.51", "7513"}, {20.0f, "20.00", "20000"},
                 {-0.25f, "-0.25", "-250"}};
    for (const auto& c : cases) {
        plain->setValue(c.value);
        converted->setValue(c.value);
        plain->getString(text);
        EXPECT_STREQ(c.plainText, text);
        converted->getString(text);
        EXPECT_STREQ(c.convertedText, text);
    }
    // A display is not a knob: it shows what it is given, beyond 0..1 too,
    // and a NaN as 0.
    plain->setValue(std::nanf(""));
    plain->getString(text);
    EXPECT_STREQ("0.00", text);
    // The frame runs along the outermost pixels of the box. Right and bottom are exclusive, so the
    // last corner of 10,100 to 70,115 is 69,114, and 11,101 is the first pixel of the ground
    // inside.
    expectColor(10, 100, {20, 20, 200});
    expectColor(69, 114, {20, 20, 200});
    expectColor(11, 101, {140, 140, 140});
}

TEST_F(Kit, MissingPicturesStillOpen) {
    // Started before open, because the pictures are loaded while the editor opens. The background
    // and the picture shared by both views each fail to load, so the line is searched for in the
    // output and not compared with all of it.
    testing::internal::CaptureStderr();
    editor->backgroundId = kMissing;
    open([&](CFrame* f) {
        CBitmap* none = new CBitmap(kMissing);
        f->addView(new CAnimKnob(CRect(0, 0, 20, 20), editor, 0, 10, 20, none, CPoint(0, 0)));
        f->addView(new COnOffButton(CRect(30, 0, 60, 20), editor, 1, none));
        none->forget();
    });
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(std::string::npos, err.find("********* Resource 99 could NOT be loaded!\n"));
    // The button has nothing to draw but keeps its rectangle, so it still takes clicks.
    click(40, 10);
    EXPECT_EQ(1u, editor->changes.size());
    // Filled with 7 so that the 0 and 255 expected below can only come from the rendering.
    std::vector<uint8_t> pixels(kWidth * kHeight * 4, 7);
    KitImage img = {kWidth, kHeight, kWidth * 4, pixels.data()};
    EXPECT_EQ(1, editor->vendorSpecific(kKitHeadlessCode, kKitHeadlessRender, &img, 0));
    EXPECT_EQ(0, pixels[0]);  // black where nothing could be drawn
    EXPECT_EQ(255, pixels[3]);
}

// --- Frame, editor and protocol ------------------------------------------------

TEST_F(Kit, ValuesFromOtherThreadsShowAtTheNextIdle) {
    COnOffButton* button = openOnOff();
    expectColor(120, 15, kOffColor);
    // Taken after the idle inside expectColor, so only what follows can raise the count.
    const int before = editor->updates;
    // The join makes sure that the value and the update request are in place before the checks.
    // The button must then still be dirty, because the other thread only marks it and the drawing
    // waits for idle.
    std::thread([&] {
        button->setValue(1.0f);
        editor->postUpdate();
    }).join();
    EXPECT_TRUE(button->isDirty());
    editor->idle();
    EXPECT_EQ(before + 1, editor->updates);
    EXPECT_FALSE(button->isDirty());
    expectColor(120, 15, kOnColor);
    editor->idle();
    EXPECT_EQ(before + 1, editor->updates);  // update only when asked for
}

// Effect to editor: a change on the window thread shows at once; changes on
// other threads are only recorded, and the next idle shows each changed
// index once, with the effect's value, the one changed last shown last.
TEST_F(Kit, ParameterChangesFromOtherThreadsShowAtTheNextIdle) {
    struct Effect : vst2::AudioEffectX {
        Effect() : AudioEffectX(nullptr, 1, 70) {}
        // Gives values that no caller passes to parameterChanged, so the checks can tell whether a
        // shown value was read from the effect or handed over.
        float getParameter(int32_t index) override { return static_cast<float>(index) / 100.0f; }
    } effect70;
    auto* ed = new TestEditor(&effect70, kWidth, kHeight);
    const auto windowThread = std::this_thread::get_id();
    auto indexes = [&] {
        std::vector<long> v;
        for (const auto& c : ed->shown) v.push_back(c.tag);
        return v;
    };

    ed->parameterChanged(1, 0.5f);  // closed: nothing recorded
    std::thread([&] { ed->parameterChanged(2, 0.5f); }).join();
    ASSERT_EQ(1, ed->vendorSpecific(kKitHeadlessCode, kKitHeadlessOpen, nullptr, 0));
    ed->idle();
    EXPECT_TRUE(ed->shown.empty());

    ed->parameterChanged(4, 0.25f);  // the window thread itself: at once
    ASSERT_EQ(1u, ed->shown.size());
    EXPECT_EQ(4, ed->shown[0].tag);
    // This is the value passed in. The effect itself would answer 0.04 for index 4.
    EXPECT_EQ(0.25f, ed->shown[0].value);
    ed->shown.clear();
    // Cleared along with shown, so the thread check below covers only the calls made by the next
    // idle.
    ed->shownOn.clear();

    std::thread([&] {
        for (int32_t i : {5, 2, 5, 7, 3}) ed->parameterChanged(i, 0.9f);
    }).join();
    EXPECT_TRUE(ed->shown.empty());
    ed->idle();
    // Index 5 was changed twice but is shown once. Index 3 was changed last, so it ends the list
    // although 5 and 7 are larger.
    EXPECT_EQ((std::vector<long>{2, 5, 7, 3}), indexes());
    // Index 5, for example, shows the effect's 0.05 and not the 0.9 passed with the change.
    for (const auto& c : ed->shown) EXPECT_EQ(static_cast<float>(c.tag) / 100.0f, c.value);
    for (const auto& t : ed->shownOn) EXPECT_EQ(windowThread, t);
    ed->shown.clear();
    ed->idle();
    EXPECT_TRUE(ed->shown.empty());

    // An index beyond what one word records shows every parameter again.
    std::thread([&] {
        ed->parameterChanged(66, 0.1f);
        ed->parameterChanged(9, 0.1f);
    }).join();
    ed->idle();
    const std::vector<long> all = indexes();
    // One entry for each of the effect's 70 parameters. Index 9 was changed after 66, so it is
    // moved from its place in the row to the end.
    ASSERT_EQ(70u, all.size());
    EXPECT_EQ(9, all.back());
    ed->shown.clear();

    // Indexes an editor uses beyond the effect's parameters (step buttons)
    // are not lost beside one that shows everything again.
    struct Small : vst2::AudioEffectX {
        Small() : AudioEffectX(nullptr, 1, 15) {}
    } effect15;
    auto* small = new TestEditor(&effect15, kWidth, kHeight);
    ASSERT_EQ(1, small->vendorSpecific(kKitHeadlessCode, kKitHeadlessOpen, nullptr, 0));
    small->idle();
    std::thread([&] {
        small->parameterChanged(16, 0.1f);
        small->parameterChanged(400, 0.1f);
        small->parameterChanged(3, 0.1f);
    }).join();
    small->idle();
    std::vector<long> shownSmall;
    for (const auto& c : small->shown) shownSmall.push_back(c.tag);
    // The 15 parameters and the extra index 16 make 16 entries, and 400 adds none of its own. The
    // parameters without 3 fill places 0 to 13, so 16 stands at 14 and 3, changed last, at 15.
    ASSERT_EQ(16u, shownSmall.size());
    EXPECT_EQ(16, shownSmall[14]);
    EXPECT_EQ(3, shownSmall.back());
    ASSERT_EQ(1, small->vendorSpecific(kKitHeadlessCode, kKitHeadlessClose, nullptr, 0));

    // Recorded, then closed and opened again: the old changes are gone.
    std::thread([&] { ed->parameterChanged(6, 0.1f); }).join();
    // Closing comes before any idle, so the change of index 6 is still waiting at this point and
    // has to be dropped with the window.
    ASSERT_EQ(1, ed->vendorSpecific(kKitHeadlessCode, kKitHeadlessClose, nullptr, 0));
    ASSERT_EQ(1, ed->vendorSpecific(kKitHeadlessCode, kKitHeadlessOpen, nullptr, 0));
    ed->idle();
    EXPECT_TRUE(ed->shown.empty());
    ASSERT_EQ(1, ed->vendorSpecific(kKitHeadlessCode, kKitHeadlessClose, nullptr, 0));
}

TEST_F(Kit, IdleDoesNothingWhileTheWindowIsLocked) {
    openOnOff();
    int updatesInside = -1, before = -1;
    editor->onChange = [&](CControl*) {
        // Makes an update due, so the idle inside the hook would raise the count if it ran. The
        // check after the click shows that the request was only put off: the next idle carries it
        // out, once.
        editor->postUpdate();
        before = editor->updates;
        editor->idle();  // the pointer request holds the window lock
        updatesInside = editor->updates;
    };
    click(120, 15);
    EXPECT_EQ(before, updatesInside);
    editor->idle();
    EXPECT_EQ(before + 1, editor->updates);
}

TEST_F(Kit, HeadlessRequestsAreCheckedAndRendered) {
    open([&](CFrame*) {});
    EXPECT_EQ(0, editor->vendorSpecific(kKitHeadlessCode, kKitHeadlessOpen, nullptr, 0));  // already open
    EXPECT_EQ(0, editor->vendorSpecific(kKitHeadlessCode + 1, kKitHeadlessIdle, nullptr, 0));
    EXPECT_EQ(0, editor->vendorSpecific(kKitHeadlessCode, 77, nullptr, 0));
    std::vector<uint8_t> small((kWidth - 1) * kHeight * 4);
    // One column too narrow, with a buffer that matches its own size, so it is refused for the
    // size alone. The next image has the right size but a stride shorter than one row of kWidth x
    // 4 bytes.
    KitImage tooSmall = {kWidth - 1, kHeight, (kWidth - 1) * 4, small.data()};
    EXPECT_EQ(0, editor->vendorSpecific(kKitHeadlessCode, kKitHeadlessRender, &tooSmall, 0));
    KitImage badStride = {kWidth, kHeight, 4, small.data()};
    EXPECT_EQ(0, editor->vendorSpecific(kKitHeadlessCode, kKitHeadlessRender, &badStride, 0));
    // Announces three samples but points to none.
    KitPointerScript bad = {3, nullptr};
    EXPECT_EQ(0, editor->vendorSpecific(kKitHeadlessCode, kKitHeadlessPointer, &bad, 0));

    // An image may be larger than the editor and its rows may be padded. Here each row has 8 spare
    // bytes and there are two extra rows, so pixels have to be found through the stride and not
    // through the width.
    const int32_t stride = kWidth * 4 + 8;
    std::vector<uint8_t> pixels(static_cast<size_t>(stride) * (kHeight + 2));
    KitImage img = {kWidth, kHeight + 2, stride, pixels.data()};
    ASSERT_EQ(1, editor->vendorSpecific(kKitHeadlessCode, kKitHeadlessRender, &img, 0));
    for (auto [x, y] : {std::pair<int, int>{0, 0}, {239, 159}, {17, 93}}) {
        const uint8_t* p = &pixels[static_cast<size_t>(y) * stride + x * 4];
        const Rgb want = backgroundAt(x, y);
        EXPECT_EQ(want.r, p[0]);
        EXPECT_EQ(want.g, p[1]);
        EXPECT_EQ(want.b, p[2]);
        EXPECT_EQ(255, p[3]);
    }
    EXPECT_EQ(1, editor->vendorSpecific(kKitHeadlessCode, kKitHeadlessClose, nullptr, 0));
    EXPECT_EQ(nullptr, editor->getFrame());
    // The same image was accepted above, so it is the closed editor that makes the request fail. A
    // second close is refused as well.
    EXPECT_EQ(0, editor->vendorSpecific(kKitHeadlessCode, kKitHeadlessRender, &img, 0));
    EXPECT_EQ(0, editor->vendorSpecific(kKitHeadlessCode, kKitHeadlessClose, nullptr, 0));
}

// --- Bitmap-font display -------------------------------------------------------

TEST(KitTextTables, WidthsPositionsAndMapping) {
    // No glyph may be taken twice, and the number of mapped characters must equal the number of
    // glyphs. Together this means that each glyph belongs to exactly one character.
    int mapped = 0;
    bool seen[kAsciiGlyphCount] = {};
    for (int c = 0; c < 256; ++c) {
        const int g = asciiGlyph(static_cast<unsigned char>(c));
        if (g < 0) continue;
        // Ends the case before g is used as an index into seen.
        ASSERT_LT(g, kAsciiGlyphCount);
        EXPECT_FALSE(seen[g]) << "glyph " << g << " mapped twice";
        seen[g] = true;
        ++mapped;
    }
    EXPECT_EQ(kAsciiGlyphCount, mapped);
    const struct {
        unsigned char c;
        int glyph, width;
    } cases[] = {{'A', 0, 10}, {'Q', 16, 12}, {'W', 22, 13}, {'a', 26, 9}, {'e', 30, 8},
                 {'l', 37, 4}, {'m', 38, 12}, {'0', 52, 9}, {'9', 61, 9}, {'.', 62, 5},
                 {':', 65, 6}, {0xFA, 66, 14}, {'-', 68, 7}, {'?', 71, 8}, {' ', 72, 5}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.glyph, asciiGlyph(c.c)) << c.c;
        EXPECT_EQ(c.width, DASCII[c.glyph]) << c.c;
    }
    // The int() casts give the list a single element type, without which the loop could not deduce
    // it from characters and numbers mixed.
    for (int c : {int('%'), int('!'), int('\t'), int('_'), 0, 0xFB, 0xFF})
        EXPECT_EQ(-1, asciiGlyph(static_cast<unsigned char>(c)));
    EXPECT_EQ(0, ASCII[0]);
    // ASCII holds the left edge of each glyph and DASCII its width, so each edge is the sum of the
    // widths before it: A starts at 0 and is 10 wide, so the next glyph starts at 10. Unused
    // entries have width 0 and stay at 619. The loop stops at 254 because it reads g + 1.
    for (int g = 0; g < 255; ++g) EXPECT_EQ(ASCII[g] + DASCII[g], ASCII[g + 1]);
    for (int g = kAsciiGlyphCount; g < 256; ++g) {
        EXPECT_EQ(0, DASCII[g]);
        EXPECT_EQ(619, ASCII[g]);
    }
}

TEST(KitTextStrip, GlyphsAreLightVioletOnBlackInTheirColumns) {
    CBitmap* strip = new CBitmap(kAsciiResourceId);
    COffscreenContext off(static_cast<CFrame*>(nullptr), kAsciiStripWidth, kAsciiStripHeight);
    strip->draw(&off, CRect(0, 0, kAsciiStripWidth, kAsciiStripHeight));
    for (int g = 0; g < kAsciiGlyphCount; ++g) {
        int lit = 0;
        for (long x = ASCII[g]; x < ASCII[g] + DASCII[g]; ++x)
            for (long y = 0; y < kAsciiStripHeight; ++y) {
                const CColor p = off.getPoint(CPoint(x, y));
                // Near-black pixels are left out of both the count and the colour check, because
                // their channels are too small to show a hue.
                if (p.red + p.green + p.blue < 40) continue;  // dark antialiased edges
                ++lit;
                EXPECT_GE(p.blue, p.red) << "glyph " << g;
                EXPECT_GT(p.red, p.green) << "glyph " << g;
            }
        // The space is the one glyph that must be blank. Each of the others needs more than three
        // lit pixels in its own columns, so a shifted table or an empty glyph shows up here.
        if (g == asciiGlyph(' '))
            EXPECT_EQ(0, lit);
        else
            EXPECT_GT(lit, 3) << "glyph " << g << " is empty";
    }
    for (long y = 0; y < kAsciiStripHeight; ++y) EXPECT_TRUE(off.getPoint(CPoint(619, y)) == kBlackCColor);
    strip->forget();
}

class TextDisplay : public Kit {
protected:
    static constexpr long kLeft = 10, kTop = 5;

    // Replaces the base SetUp without calling it, because the display needs a wide, low editor.
    // With backgroundId 0 there is no picture behind the text, so the checks can look for plain
    // black around the glyphs.
    void SetUp() override {
        editor = new TestEditor(&effect, 1200, 40);
        editor->backgroundId = 0;
        editor->build = [this](CFrame* f) {
            display = new CTextDisplay(CRect(kLeft, kTop, 1150, kTop + 16), editor, 400);
            f->addView(display);
        };
        ASSERT_EQ(1, editor->vendorSpecific(kKitHeadlessCode, kKitHeadlessOpen, nullptr, 0));
        strip = new CBitmap(kAsciiResourceId);
        // The strip drawn once through the same kind of context. Glyphs on the display are
        // compared with it pixel by pixel, so no colours have to be written down in the cases.
        reference = new COffscreenContext(static_cast<CFrame*>(nullptr), kAsciiStripWidth, kAsciiStripHeight);
        strip->draw(reference, CRect(0, 0, kAsciiStripWidth, kAsciiStripHeight));
    }
    void TearDown() override {
        delete reference;
        strip->forget();
    }

    // Glyph g drawn with its left edge at x.
    bool glyphAt(int g, long x) {
        for (long c = 0; c < DASCII[g]; ++c)
            for (long r = 0; r < kAsciiStripHeight; ++r)
                if (!(pixelNoIdle(x + c, kTop + r) == reference->getPoint(CPoint(ASCII[g] + c, r))))
                    return false;
        return true;
    }
    // Nothing lit from x to x + width.
    bool blackFrom(long x, long width) {
        for (long c = x; c < x + width; ++c)
            for (long r = kTop; r < kTop + kAsciiStripHeight; ++r)
                if (!(pixelNoIdle(c, r) == kBlackCColor)) return false;
        return true;
    }
    // Reads without an idle, since show has already brought the drawing up to date and thousands
    // of pixels are read for one text.
    CColor pixelNoIdle(long x, long y) { return editor->getFrame()->getContext()->getPoint(CPoint(x, y)); }
    void show(const std::string& text) {
        display->setText(text.c_str());
        editor->idle();
    }

    CTextDisplay* display = nullptr;
    CBitmap* strip = nullptr;
    COffscreenContext* reference = nullptr;
};

// Each text: the glyphs where they must be drawn (glyph, left edge after
// kLeft) and the stretches that stay black (from, width after kLeft).
TEST_F(TextDisplay, GlyphsLandAtTheirPlaces) {
    // Text starts 3 px inside the display and each glyph follows directly on the last. In Qel, Q
    // is 12 wide and puts e at 15, e is 8 wide and puts l at 23, and l is 4 wide, so black begins
    // at 27. Minus and infinity are 7 and 14 wide, 21 together.
    const struct {
        const char* what;
        std::string text;
        std::vector<std::pair<int, long>> glyphs;
        std::vector<std::pair<long, long>> black;
    } cases[] = {
        {"Qel draws its three glyphs at their places", "Qel", {{16, 3}, {30, 15}, {37, 23}}, {{0, 3}, {27, 100}}},
        {"minus and infinity are twenty-one pixels", "-\xFA", {{68, 3}, {66, 10}}, {{3 + 21, 50}}},
        {"unknown characters are skipped without a gap", "Q%e!l", {{16, 3}, {30, 15}, {37, 23}}, {{27, 100}}},
        {"lowercase, space and digits all have glyphs", "a 9.", {{26, 3}, {61, 3 + 9 + 5}, {62, 3 + 9 + 5 + 9}}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        show(c.text);
        for (const auto& [glyph, x] : c.glyphs) EXPECT_TRUE(glyphAt(glyph, kLeft + x)) << "glyph " << glyph << " at " << x;
        for (const auto& [x, width] : c.black) EXPECT_TRUE(blackFrom(kLeft + x, width)) << "black from " << x;
    }
}

TEST_F(TextDisplay, EmptyTextDrawsOnlyTheBlackBox) {
    show("Qel");
    // Makes sure that there was something to erase. Otherwise the black found after the empty text
    // would prove nothing.
    ASSERT_FALSE(blackFrom(kLeft, 30));
    show("");
    EXPECT_TRUE(blackFrom(kLeft, 1150 - kLeft));
}

TEST_F(TextDisplay, OnlyTheFirst256CharactersAreDrawn) {
    const std::string text = std::string(256, 'i') + "WW";  // 'i' is 4 pixels
    show(text);
    char stored[CTextDisplay::kTextSize];
    display->getText(stored);
    // The limit of 256 applies to the drawing only. The stored text keeps both W.
    EXPECT_EQ(text, stored);
    EXPECT_TRUE(glyphAt(34, kLeft + 3));
    EXPECT_TRUE(glyphAt(34, kLeft + 3 + 255 * 4));
    // The last i starts at 3 + 255 x 4 = 1023, so a W would follow at 1027. The display is 1140 px
    // wide and has room for both, so their absence comes from the limit and not from the right
    // edge.
    EXPECT_TRUE(blackFrom(kLeft + 3 + 256 * 4, 30));
}

TEST_F(TextDisplay, LongTextsAreCutToTheField) {
    show(std::string(300, 'Q'));
    char stored[CTextDisplay::kTextSize];
    display->getText(stored);
    // One character of the field is kept for the closing zero, so at most kTextSize - 1 remain.
    EXPECT_EQ(std::string(CTextDisplay::kTextSize - 1, 'Q'), stored);
}

}  // namespace
