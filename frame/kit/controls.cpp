/*
 * Implements the controls a user sees and operates: knobs, buttons, a switch, a slider, a splash
 * screen and a text display. Each holds one float value; storeValue() marks the view dirty when
 * that value changes, and draw() turns it into a picture, often by picking one image from a bitmap
 * of images stacked vertically. Mouse handlers read the live pointer and buttons from the context,
 * and those that follow a drag loop until the left button is up, calling doIdleStuff() on each
 * turn. A user's change is stored with setValue() first and then announced, in most controls by
 * notify(), which calls the listener and redraws.
 */
#include <cmath>
#include <cstdio>

#include "kit.h"

// --- CView -----------------------------------------------------------------

CView::CView(const CRect& r) : size(r) {}
CView::~CView() = default;

void CView::draw(CDrawContext*) {}
void CView::mouse(CDrawContext*, CPoint&) {}

void CView::update(CDrawContext* context) {
    if (!isDirty()) return;
    // Clean before drawing: a value stored meanwhile by another thread keeps
    // the view dirty for the next pass.
    setDirty(false);
    draw(context);
}

// Repaints what lies behind a view, so that clear parts of its own picture do not show the
// previous one. Without a loaded parent bitmap the area turns black.
void CView::drawParentBackground(CDrawContext* context, const CRect& rect) {
    CBitmap* bg = parent ? parent->getBackground() : nullptr;
    if (bg && bg->isLoaded()) {
        const CRect& fs = parent->getSize();
        // The source point is measured from the frame's corner, so the copied piece lines up with
        // the background around it.
        bg->drawRegion(context, rect, CPoint(rect.left - fs.left, rect.top - fs.top));
    } else {
        // The caller's fill colour is put back afterwards, as this helper runs in the middle of
        // other drawing.
        const CColor keep = context->getFillColor();
        context->setFillColor(kBlackCColor);
        context->fillRect(rect);
        context->setFillColor(keep);
    }
}

// --- CControl --------------------------------------------------------------

CControl::CControl(const CRect& r, CControlListener* l, long t, CBitmap* bg)
    : CView(r), listener(l), tag(t), background(bg) {
    if (background) background->remember();
}

CControl::~CControl() {
    if (background) background->forget();
}

// NaN is replaced because it is unequal even to itself: storeValue() would then see a change on
// each call and keep the view dirty.
void CControl::setValue(float v) { storeValue(std::isnan(v) ? 0.0f : clamp01(v)); }

void CControl::storeValue(float v) {
    if (v != value.load()) {
        // The value goes in before the flag is raised. The other way round, a drawing pass could
        // clear the flag and still paint the old value.
        value.store(v);
        setDirty(true);
    }
}

void CControl::setBackground(CBitmap* bitmap) {
    // The new bitmap is remembered first, so setting the current one again does not give up its
    // last reference.
    if (bitmap) bitmap->remember();
    if (background) background->forget();
    background = bitmap;
    setDirty(true);
}

void CControl::notify(CDrawContext* context) {
    // Expects the new value to be stored already. The listener runs before the redraw, so anything
    // it changes on this control shows at once; if it has redrawn the control itself, update()
    // finds it clean and does nothing.
    if (listener) listener->valueChanged(context, this);
    // Listeners normally redraw the control; make sure the change shows.
    update(context);
}

// Gives the editor its turn while a mouse loop holds the thread. Without a parent or an editor it
// does nothing.
void CControl::doIdleStuff() {
    if (parent && parent->getEditor()) parent->getEditor()->doIdleStuff();
}

// Draws the part of the bitmap that starts at offset over the whole control. A null bitmap still
// restores the background of a transparent control, and leaves an opaque one untouched.
void CControl::drawBitmap(CDrawContext* context, CBitmap* bitmap, const CPoint& offset) {
    if (!bitmap) {
        if (transparent) drawParentBackground(context, size);
        return;
    }
    if (transparent) {
        drawParentBackground(context, size);
        bitmap->drawTransparent(context, size, offset);
    } else {
        bitmap->draw(context, size, offset);
    }
}

// --- CKnob -----------------------------------------------------------------

namespace {
constexpr double kPi = 3.14159265358979323846;
}

CKnob::CKnob(const CRect& r, CControlListener* l, long t, CBitmap* bg, CBitmap* h,
             const CPoint& off)
    : CControl(r, l, t, bg), handle(h), offset(off) {
    if (handle) handle->remember();
}

CKnob::~CKnob() {
    if (handle) handle->forget();
}

// Returns the top left corner of the handle. Its centre runs on a circle from lower left (225
// degrees, value 0) over the top (360, value 0.5) to lower right (495, value 1). For a 40 by 40
// knob at the origin with a 10 by 10 handle the radius is 15, so value 0.5 puts the centre at
// (20,5) and the result is (15,0).
CPoint CKnob::handlePosition(float v) const {
    const double hw = handle ? static_cast<double>(handle->getWidth()) : 0.0;
    const double hh = handle ? static_cast<double>(handle->getHeight()) : 0.0;
    const double cx = size.left + size.width() / 2.0;
    const double cy = size.top + size.height() / 2.0;
    const double radius = (size.width() - hw) / 2.0;
    const double a = (225.0 + 270.0 * v) * kPi / 180.0;  // clockwise from the top
    const double x = cx + radius * std::sin(a);
    const double y = cy - radius * std::cos(a);
    return CPoint(std::lround(x - hw / 2.0), std::lround(y - hh / 2.0));
}

float CKnob::valueFromPoint(const CPoint& where) const {
    // The half pixel measures from the middle of the pointer's pixel.
    const double dx = where.h + 0.5 - (size.left + size.width() / 2.0);
    const double dy = where.v + 0.5 - (size.top + size.height() / 2.0);
    // The exact centre has no direction, so the value stays as it is.
    if (dx == 0 && dy == 0) return getValue();
    double a = std::atan2(dx, -dy) * 180.0 / kPi;  // clockwise from the top
    // Turns the angle into a value, the reverse of handlePosition(). Adding 720 keeps the argument
    // of fmod positive. Straight up is 0 degrees: 495 modulo 360 is 135, and 135 / 270 gives 0.5.
    // In the gap, 150 degrees gives 285 / 270, about 1.06, and snaps to 1, while -150 gives 345 /
    // 270, about 1.28, and snaps to 0.
    double v = std::fmod(a - 225.0 + 720.0, 360.0) / 270.0;
    // The gap at the bottom between the two ends: snap to the nearer end.
    if (v > 1.0) v = v < 1.0 + 45.0 / 270.0 ? 1.0 : 0.0;
    return static_cast<float>(v);
}

void CKnob::drawHandle(CDrawContext* context) {
    if (!handle) return;
    const CPoint p = handlePosition(getValue());
    handle->drawTransparent(context,
                            CRect(p.h, p.v, p.h + handle->getWidth(), p.v + handle->getHeight()));
}

void CKnob::draw(CDrawContext* context) {
    drawBitmap(context, background, offset);
    drawHandle(context);
}

// The point passed in is ignored; the position comes from the context, here and during the drag.
// The call returns only when the button is up, except after a Control press, which resets the
// value and ends at once.
void CKnob::mouse(CDrawContext* context, CPoint&) {
    long buttons = context->getMouseButtons();
    if (!(buttons & kLButton)) return;
    if (buttons & kControl) {
        setValue(getDefaultValue());
        notify(context);
        return;
    }
    // Read once for each press, so a change of knob mode takes effect with the next one.
    const bool linear = parent && parent->getEditor() &&
                        parent->getEditor()->getKnobMode() == kLinearMode;
    CPoint p;
    context->getMouseLocation(p);
    bool fine = (buttons & kShift) != 0;
    // Linear and fine drags are computed from these anchors and not from the previous step, so
    // rounding does not add up over a long drag.
    float anchorValue = getValue();
    long anchorY = p.v;
    float anchorAngle = valueFromPoint(p);
    for (;;) {
        buttons = context->getMouseButtons();
        if (!(buttons & kLButton)) break;
        context->getMouseLocation(p);
        const bool shift = (buttons & kShift) != 0;
        if (shift != fine) {  // re-anchor so the value does not jump
            fine = shift;
            anchorValue = getValue();
            anchorY = p.v;
            anchorAngle = valueFromPoint(p);
        }
        float v;
        if (linear) {
            // Moving up raises the value. The full range takes kLinearRange pixels, or ten times
            // as many with Shift.
            const double range = kLinearRange * (fine ? 10.0 : 1.0);
            v = static_cast<float>(anchorValue + (anchorY - p.v) / range);
        } else if (fine) {
            // A tenth of the turn since the anchor: from value 0.5, turning the pointer from 0.5
            // to 0.7 gives 0.52.
            v = anchorValue + (valueFromPoint(p) - anchorAngle) / 10.0f;
        } else {
            v = valueFromPoint(p);
        }
        v = clamp01(v);
        // The listener hears only of real changes, though the loop turns many times with the
        // pointer at rest.
        if (v != getValue()) {
            setValue(v);
            notify(context);
        }
        doIdleStuff();
    }
}

// --- CAnimKnob -------------------------------------------------------------

CAnimKnob::CAnimKnob(const CRect& r, CControlListener* l, long t, long images, long imageHeight,
                     CBitmap* bg, const CPoint& off)
    : CKnob(r, l, t, bg, nullptr, off), subPixmaps(images < 1 ? 1 : images),
      heightOfOneImage(imageHeight) {
    // The images are laid over the parent's background, which shows through their clear parts.
    transparent = true;
}

long CAnimKnob::imageIndex() const {
    // Rounding down keeps the last image for the full value: with 5 images, 0.99 gives 3.96 and so
    // image 3, and only 1.0 gives image 4.
    long i = static_cast<long>(std::floor(getValue() * static_cast<float>(subPixmaps - 1)));
    return i < 0 ? 0 : (i > subPixmaps - 1 ? subPixmaps - 1 : i);
}

void CAnimKnob::draw(CDrawContext* context) {
    // No separate handle is drawn, since each image shows the knob in one position. Image 3 at a
    // height of 40 starts 120 rows below offset.v.
    drawBitmap(context, background, CPoint(offset.h, offset.v + imageIndex() * heightOfOneImage));
}

// --- COnOffButton ----------------------------------------------------------

COnOffButton::COnOffButton(const CRect& r, CControlListener* l, long t, CBitmap* bg)
    : CControl(r, l, t, bg) {}

void COnOffButton::draw(CDrawContext* context) {
    // The "on" picture lies one control height below the "off" picture. A value of exactly 0.5
    // counts as off.
    drawBitmap(context, background, CPoint(0, getValue() > 0.5f ? size.height() : 0));
}

void COnOffButton::mouse(CDrawContext* context, CPoint&) {
    if (!(context->getMouseButtons() & kLButton)) return;
    // Switches on the press itself, without waiting for the release.
    setValue(getValue() > 0.5f ? 0.0f : 1.0f);
    notify(context);
}

// --- CTwoImageButton -------------------------------------------------------

CTwoImageButton::CTwoImageButton(const CRect& r, CControlListener* l, long t, long imageHeight,
                                 CBitmap* bg, const CPoint& off)
    : CControl(r, l, t, bg), heightOfOneImage(imageHeight), offset(off) {}

void CTwoImageButton::draw(CDrawContext* context) {
    // Here the step between the two pictures is heightOfOneImage, which may differ from the height
    // of the control.
    drawBitmap(context, background,
               CPoint(offset.h, offset.v + (getValue() > 0.5f ? heightOfOneImage : 0)));
}

// --- CKickButton -----------------------------------------------------------

CKickButton::CKickButton(const CRect& r, CControlListener* l, long t, long imageHeight,
                         CBitmap* bg, const CPoint& off)
    : CTwoImageButton(r, l, t, imageHeight, bg, off) {}

// Works as a momentary button: the value is 1 while the button is held and 0 afterwards, so the
// listener is called twice for each press.
void CKickButton::mouse(CDrawContext* context, CPoint&) {
    if (!(context->getMouseButtons() & kLButton)) return;
    setValue(1.0f);
    notify(context);
    // The body runs before the test, so the editor gets at least one turn with the value at 1,
    // even if the button is already up.
    do {
        doIdleStuff();
    } while (context->getMouseButtons() & kLButton);
    setValue(0.0f);
    notify(context);
}

// --- CMovieButton ----------------------------------------------------------

CMovieButton::CMovieButton(const CRect& r, CControlListener* l, long t, long imageHeight,
                           CBitmap* bg, const CPoint& off)
    : CTwoImageButton(r, l, t, imageHeight, bg, off) {}

void CMovieButton::mouse(CDrawContext* context, CPoint&) {
    if (!(context->getMouseButtons() & kLButton)) return;
    // The old state is rounded to 0 or 1. Starting from 0.3, the press gives 1, and dragging off
    // the control gives 0, not 0.3.
    const float first = getValue() > 0.5f ? 1.0f : 0.0f;
    const float toggled = 1.0f - first;
    setValue(toggled);
    notify(context);
    for (;;) {
        doIdleStuff();
        if (!(context->getMouseButtons() & kLButton)) break;
        CPoint p;
        context->getMouseLocation(p);
        // Dragging off the control takes the switch back and returning applies it again, so the
        // last pointer position read before the release decides.
        const float v = size.pointInside(p) ? toggled : first;
        if (v != getValue()) {
            setValue(v);
            notify(context);
        }
    }
}

// --- CHorizontalSwitch -----------------------------------------------------

CHorizontalSwitch::CHorizontalSwitch(const CRect& r, CControlListener* l, long t, long images,
                                     long imageHeight, long pos, CBitmap* bg, const CPoint& off)
    : CControl(r, l, t, bg), subPixmaps(images < 1 ? 1 : images), heightOfOneImage(imageHeight),
      positions(pos < 1 ? 1 : pos), offset(off) {}

long CHorizontalSwitch::imageIndex() const {
    // Takes the nearest image, where CAnimKnob rounds down: with 3 images a value of 0.4 gives 0.8
    // and so image 1.
    const long i = std::lround(getValue() * static_cast<float>(subPixmaps - 1));
    return i < 0 ? 0 : (i > subPixmaps - 1 ? subPixmaps - 1 : i);
}

void CHorizontalSwitch::draw(CDrawContext* context) {
    drawBitmap(context, background, CPoint(offset.h, offset.v + imageIndex() * heightOfOneImage));
}

void CHorizontalSwitch::mouse(CDrawContext* context, CPoint&) {
    if (!(context->getMouseButtons() & kLButton)) return;
    for (;;) {
        CPoint p;
        context->getMouseLocation(p);
        // Splits the width into equal zones. With 3 positions on a width of 90, a pointer 50
        // pixels in gives 150 / 90 = 1, and so the value 1 / 2 = 0.5.
        long pos = size.width() > 0 ? (p.h - size.left) * positions / size.width() : 0;
        // The pointer may leave the control during a drag, so the position is held to the first or
        // last zone.
        pos = pos < 0 ? 0 : (pos > positions - 1 ? positions - 1 : pos);
        const float v =
            positions > 1 ? static_cast<float>(pos) / static_cast<float>(positions - 1) : 0.0f;
        if (v != getValue()) {
            setValue(v);
            notify(context);
        }
        doIdleStuff();
        // Tested at the end, so even a very short click sets the position once.
        if (!(context->getMouseButtons() & kLButton)) break;
    }
}

// --- CVerticalSlider -------------------------------------------------------

CVerticalSlider::CVerticalSlider(const CRect& r, CControlListener* l, long t, long minPosition,
                                 long maxPosition, CBitmap* h, CBitmap* bg, const CPoint& off,
                                 long st)
    : CControl(r, l, t, bg), handle(h), offset(off), style(st), minPos(minPosition),
      maxPos(maxPosition), handleTop(minPosition) {
    if (handle) handle->remember();
}

CVerticalSlider::~CVerticalSlider() {
    if (handle) handle->forget();
}

CRect CVerticalSlider::handleRect(float v) const {
    const long hw = handle ? handle->getWidth() : 0;
    const long hh = handle ? handle->getHeight() : 0;
    const float pos = (style & kTop) ? v : 1.0f - v;
    long top = minPos + static_cast<long>(pos * static_cast<float>(maxPos - minPos)) + offsetHandle.v;
    if (top < minPos) top = minPos;
    long bottom = top + hh;
    if (bottom > maxPos + hh) bottom = maxPos + hh;
    const long left = size.left + offsetHandle.h;
    return CRect(left, top, left + hw, bottom);
}

void CVerticalSlider::draw(CDrawContext* context) {
    drawBitmap(context, background, offset);
    const CRect r = handleRect(getValue());
    handleTop = r.top;
    if (!handle) return;
    if (transparentHandle)
        handle->drawTransparent(context, r);
    else
        handle->draw(context, r);
}

void CVerticalSlider::mouse(CDrawContext* context, CPoint&) {
    long buttons = context->getMouseButtons();
    if (!(buttons & kLButton)) return;
    if (buttons & kControl) {
        setValue(getDefaultValue());
        notify(context);
        return;
    }
    const long hh = handle ? handle->getHeight() : 0;
    // The fallback of 1 avoids a division by zero when the slider has no travel.
    const double range = maxPos > minPos ? static_cast<double>(maxPos - minPos) : 1.0;
    // Moving the pointer down raises the value with kTop, lowers it otherwise.
    const double sign = (style & kTop) ? 1.0 : -1.0;
    CPoint p;
    context->getMouseLocation(p);
    bool fine = (buttons & kShift) != 0;
    const CRect h = handleRect(getValue());
    // A press on the handle, or any press with Shift, leaves the value alone until the pointer
    // moves. The full width of the control counts as the handle here, not only its bitmap.
    if (!fine && !(p.v >= h.top && p.v < h.bottom && p.h >= size.left && p.h < size.right)) {
        // A press beside the handle brings the handle's centre to the pointer.
        const double pos = (p.v - hh / 2 - offsetHandle.v - minPos) / range;
        const float v = clamp01(static_cast<float>((style & kTop) ? pos : 1.0 - pos));
        if (v != getValue()) {
            setValue(v);
            notify(context);
        }
    }
    // Taken after the possible jump, so the drag goes on from the new value.
    float anchorValue = getValue();
    long anchorY = p.v;
    for (;;) {
        buttons = context->getMouseButtons();
        if (!(buttons & kLButton)) break;
        context->getMouseLocation(p);
        const bool shift = (buttons & kShift) != 0;
        if (shift != fine) {
            fine = shift;
            anchorValue = getValue();
            anchorY = p.v;
        }
        const double speed = fine ? 0.1 : 1.0;
        // Without kTop and with a range of 100, moving up 20 pixels from 0.5 gives 0.7, or 0.52
        // with Shift.
        const float v = clamp01(static_cast<float>(anchorValue + sign * (p.v - anchorY) / range * speed));
        if (v != getValue()) {
            setValue(v);
            notify(context);
        }
        doIdleStuff();
    }
}

// --- CSplashScreen ---------------------------------------------------------

CSplashScreen::CSplashScreen(const CRect& r, CControlListener* l, long t, CBitmap* bg,
                             const CRect& display, const CPoint& off)
    : CControl(r, l, t, bg), toDisplay(display), offset(off) {}

CSplashScreen::~CSplashScreen() {
    // The frame keeps a plain pointer to its modal view, which must not outlive the view.
    if (parent && parent->getModalView() == this) parent->setModalView(nullptr);
}

// While the picture is shown it reacts over its whole area; hidden, only the small click area
// does.
CRect CSplashScreen::hitRect() const { return shown ? toDisplay : size; }
CRect CSplashScreen::drawRect() const { return shown ? toDisplay : size; }

// Brings the modal state in line with the value. The frame calls it before each pass, so a value
// set by the program opens or closes the picture just as a click does.
void CSplashScreen::syncState() {
    const bool want = getValue() > 0.5f;
    if (want == shown) return;
    shown = want;
    if (!parent) return;
    if (shown) {
        parent->setModalView(this);
        setDirty(true);
    } else {
        if (parent->getModalView() == this) parent->setModalView(nullptr);
        // Hiding uncovers the views below, so the whole picture area has to be repainted and not
        // just this control.
        parent->invalidRect(toDisplay);
    }
}

void CSplashScreen::draw(CDrawContext* context) {
    // Hidden, the click area is part of the background picture.
    if (shown && background) background->draw(context, toDisplay, offset);
}

void CSplashScreen::mouse(CDrawContext* context, CPoint&) {
    if (!(context->getMouseButtons() & kLButton)) return;
    setValue(shown ? 0.0f : 1.0f);
    // Done at once, so the listener already finds the modal view set or cleared.
    syncState();
    if (listener) listener->valueChanged(context, this);
    // The whole frame is updated, as closing the picture means redrawing other views; notify()
    // would redraw only this control.
    if (parent) parent->update(context);
}

// --- CParamDisplay ---------------------------------------------------------

CParamDisplay::CParamDisplay(const CRect& r, CBitmap* bg, long st)
    : CControl(r, nullptr, 0, bg), style(st) {}

// Unlike CControl::setValue() this does not limit the range, so a display can hold -12.5 and show
// "-12.50".
void CParamDisplay::setValue(float v) { storeValue(std::isnan(v) ? 0.0f : v); }

// The caller's buffer must hold 256 characters; longer text is cut to fit, with its terminating
// zero.
void CParamDisplay::getString(char* string) const {
    string[0] = 0;
    if (stringConvert) {
        // The converter writes into a buffer of the kit's text size.
        char buffer[256] = {};
        stringConvert(getValue(), buffer);
        // Ends the text even if the converter filled the buffer to its last character.
        buffer[255] = 0;
        std::snprintf(string, 256, "%s", buffer);
    } else {
        std::snprintf(string, 256, "%2.2f", static_cast<double>(getValue()));
    }
}

void CParamDisplay::draw(CDrawContext* context) {
    // This style leaves out the text as well as the background.
    if (style & kNoDrawStyle) return;
    // A bitmap replaces both the fill and the frame.
    if (background) {
        drawBitmap(context, background, CPoint(0, 0));
    } else {
        context->setFillColor(backColor);
        context->fillRect(size);
        if (!(style & kNoFrame)) {
            context->setFrameColor(frameColor);
            context->drawRect(size);
        }
    }
    char text[256];
    getString(text);
    context->setFont(font);
    context->setFontColor(fontColor);
    context->drawString(text, CRect(size.left + 1, size.top + 1, size.right - 1, size.bottom - 1),
                        false, align);
}
