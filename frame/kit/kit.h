// The editor kit: value types, pictures, drawing contexts, the frame, the
// standard controls and the editor base that the suite's editors build on.
//
// Drawing is Cairo into the frame's own image; the frame shows that image in
// the host's window (X11) or keeps it for a host that asks for it (headless,
// see kit/headless.h).
//
// Scale: every rectangle, point, size and mouse position here is in logical
// pixels, the editor's own layout units. The frame's image has the device
// size, logical size x scale (rounded to whole pixels), and Cairo's device
// scale maps the one onto the other, so drawing code stays logical. Pictures
// come from the twice-resolution set above scale 1 (see CBitmap); text and
// the polyline are drawn at device resolution.
//
// Threads: open, close, idle, draw, mouse and valueChanged run on the
// window thread. setValue, setDirty and postUpdate may come from any thread:
// they only store a value or a flag, which the window thread picks up at its
// next idle. Nothing else here may be called from another thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "audioeffect.h"

typedef struct _cairo cairo_t;
typedef struct _cairo_surface cairo_surface_t;

// --- Value types -----------------------------------------------------------

// A point in pixels: h to the right, v downwards.
struct CPoint {
    CPoint() = default;
    CPoint(long h_, long v_) : h(h_), v(v_) {}
    bool operator==(const CPoint& o) const { return h == o.h && v == o.v; }
    bool operator!=(const CPoint& o) const { return !(*this == o); }
    long h = 0;
    long v = 0;
};

// A rectangle in pixels; right and bottom are exclusive edges.
struct CRect {
    CRect() = default;
    CRect(long l, long t, long r, long b) : left(l), top(t), right(r), bottom(b) {}
    long width() const { return right - left; }
    long height() const { return bottom - top; }
    CRect& offset(long dx, long dy) {
        left += dx;
        right += dx;
        top += dy;
        bottom += dy;
        return *this;
    }
    // Keeps the size, moves the top-left corner to (x, y).
    CRect& moveTo(long x, long y) { return offset(x - left, y - top); }
    bool pointInside(const CPoint& p) const {
        return p.h >= left && p.h < right && p.v >= top && p.v < bottom;
    }
    bool isEmpty() const { return right <= left || bottom <= top; }
    bool rectOverlap(const CRect& o) const {
        return left < o.right && o.left < right && top < o.bottom && o.top < bottom;
    }
    // The smallest rectangle holding both (an empty one counts as nothing).
    CRect unite(const CRect& o) const;
    bool operator==(const CRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
    long left = 0;
    long top = 0;
    long right = 0;
    long bottom = 0;
};

// An 8-bit colour; the fourth byte is not used for drawing.
struct CColor {
    unsigned char red;
    unsigned char green;
    unsigned char blue;
    unsigned char unused;
    bool operator==(const CColor& o) const {
        return red == o.red && green == o.green && blue == o.blue;
    }
};

constexpr CColor kBlackCColor = {0, 0, 0, 0};
constexpr CColor kWhiteCColor = {255, 255, 255, 0};
constexpr CColor kGreyCColor = {127, 127, 127, 0};
constexpr CColor kRedCColor = {255, 0, 0, 0};
constexpr CColor kGreenCColor = {0, 255, 0, 0};
constexpr CColor kBlueCColor = {0, 0, 255, 0};

using vst2::ERect;

// Mouse button and modifier bits of getMouseButtons.
enum {
    kLButton = 1,
    kMButton = 2,
    kRButton = 4,
    kShift = 8,
    kControl = 16,
};

// The kit's font list: one sans-serif system face at these sizes (pixels).
enum CFont {
    kSystemFont = 0,     // 12
    kFontHuge = 1,       // 18
    kFontLarge = 2,      // 14
    kFontNormal = 3,     // 12
    kFontSmall = 4,      // 10
    kFontSmaller = 5,    // 9
    kFontTiny = 6,       // 8
    kFontBold = 7,       // 12, bold
    kNumFonts = 8,
};

enum CHoriTxtAlign { kLeftText = 0, kCenterText = 1, kRightText = 2 };

// Knob modes of AEffGUIEditor::setKnobMode.
enum { kCircularMode = 0, kLinearMode = 2 };

class CFrame;
class CDrawContext;
class AEffGUIEditor;

// A point with fractional logical coordinates (for lines drawn by code).
struct CPointF {
    double h = 0;
    double v = 0;
};

// --- Scale -----------------------------------------------------------------

namespace kit {

// The scales an editor can be drawn at; a host's value is clamped to them.
constexpr double kMinScale = 1.0;
constexpr double kMaxScale = 4.0;

// A logical length in device pixels: lround(length x scale).
long deviceLength(long logical, double scale);
// A device coordinate in logical pixels: floor(device / scale).
long logicalCoordinate(long device, double scale);
// A scale a host gave, clamped to [kMinScale, kMaxScale]; 0 when it is not
// finite (NaN, infinity), which callers refuse.
double acceptedScale(double scale);
// SUITE_UI_SCALE: a number in [kMinScale, kMaxScale]; 0 when unset,
// unparsable or out of range.
double environmentScale();
// The desktop's scale in an X resource string (the RESOURCE_MANAGER
// property, "Xft.dpi: 192" among its lines): dpi / 96 rounded to the nearest
// quarter and clamped; 0 when the string holds no usable Xft.dpi.
double scaleFromXResources(const char* resources);
// The X server's Xft.dpi scale ($DISPLAY, a connection of its own opened and
// closed here); 0 when there is no server or no such resource. Window thread.
double desktopScale();

// Which of a picture's sets is drawn at `scale`: 2 above scale 1 when the
// twice-resolution picture exists, else 1.
int pictureScaleFor(double scale, bool hasDouble);
// Whether a picture of `pictureScale` is drawn at `scale` pixel by pixel
// (Cairo's nearest filter): the 1x set at any whole scale, the 2x set at
// exactly 2. Anything else is filtered (Cairo's good filter).
bool drawsNearest(double scale, int pictureScale);

}  // namespace kit

// --- Pictures --------------------------------------------------------------

// A picture from the plug-in's embedded resources (PNG, JPEG or BMP), or a
// blank one. Reference counted: it starts with one reference; remember adds
// one, forget drops one and deletes the picture with the last.
//
// Its size is the 1x picture's, in logical pixels. Drawn into a context of
// scale above 1 it uses its twice-resolution resource (<id>@2x), decoded on
// first use; without one (or with one of the wrong size) the 1x picture is
// drawn scaled. See kit::drawsNearest for the filter.
class CBitmap {
public:
    // Decodes resource `resourceId`. A missing or undecodable resource prints
    // one line on standard error and gives an empty (0 x 0) picture.
    explicit CBitmap(long resourceId);
    // A blank picture of the given size, filled with `color`.
    CBitmap(long width, long height, CColor color = kBlackCColor);
    CBitmap(const CBitmap&) = delete;
    CBitmap& operator=(const CBitmap&) = delete;

    void remember() { ++refCount; }
    void forget();
    long getNbReference() const { return refCount; }

    long getWidth() const { return width; }
    long getHeight() const { return height; }
    long getResourceId() const { return resourceId; }
    bool isLoaded() const { return surface != nullptr; }

    // Copies the part of the picture that starts at `offset` into `dest`
    // (same size). Parts outside the picture leave the destination alone.
    void draw(CDrawContext* context, const CRect& dest, const CPoint& offset = CPoint(0, 0));
    // The same, leaving out pure white (255, 255, 255) pixels.
    void drawTransparent(CDrawContext* context, const CRect& dest,
                         const CPoint& offset = CPoint(0, 0));

    // The decoded pixels of the 1x picture (Cairo ARGB32); null when empty.
    cairo_surface_t* getSurface() const { return surface; }
    // The twice-resolution picture (twice the width and height), decoded on
    // the first call; null when there is none. Window thread.
    cairo_surface_t* getDoubleSurface();

protected:
    virtual ~CBitmap();

private:
    void paint(CDrawContext* context, bool transparent, const CRect& dest, const CPoint& offset);
    long resourceId = -1;
    long width = 0;
    long height = 0;
    long refCount = 1;
    cairo_surface_t* surface = nullptr;
    cairo_surface_t* keyed = nullptr;  // white made transparent, built on first use
    cairo_surface_t* doubled = nullptr;       // the 2x picture, decoded on first use
    cairo_surface_t* doubledKeyed = nullptr;  // and its transparent version
    bool doubleTried = false;
};

// --- Drawing ---------------------------------------------------------------

// Draws into an image with Cairo. Lines are one pixel wide by default and
// drawn without antialiasing, so a line from (x1, y1) to (x2, y2) covers
// exactly the pixels between and including both ends.
//
// Coordinates are logical pixels; the target's Cairo device scale (1 unless
// set) says how many device pixels each one is.
class CDrawContext {
public:
    // Draws into `target` (not owned); `frame` answers the mouse questions.
    CDrawContext(CFrame* frame, cairo_surface_t* target);
    virtual ~CDrawContext();
    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    void moveTo(const CPoint& p);
    void lineTo(const CPoint& p);
    void getLoc(CPoint& where) const { where = penLoc; }
    // A line through `count` points in the frame colour, one logical pixel
    // wide whatever the line width. At scale 1 it is exactly moveTo / lineTo
    // from each point to the next, the coordinates truncated toward zero;
    // above 1 it is drawn through the points' pixel centres at device
    // resolution, antialiased. Segments with a coordinate that is not finite
    // are left out.
    void polyline(const CPointF* points, long count);
    // Outlines the rectangle's edge pixels in the frame colour.
    void drawRect(const CRect& rect);
    // Fills the rectangle in the fill colour.
    void fillRect(const CRect& rect);
    void drawPoint(const CPoint& p, CColor color);
    CColor getPoint(const CPoint& p) const;
    // Draws `text` in the font colour, vertically centred in `rect` and
    // aligned as asked; `opaque` fills the rectangle first.
    void drawString(const char* text, const CRect& rect, bool opaque = false,
                    CHoriTxtAlign align = kCenterText);
    long getStringWidth(const char* text);

    void setLineWidth(long width);
    long getLineWidth() const { return lineWidth; }
    void setFrameColor(CColor color) { frameColor = color; }
    CColor getFrameColor() const { return frameColor; }
    void setFillColor(CColor color) { fillColor = color; }
    CColor getFillColor() const { return fillColor; }
    void setFontColor(CColor color) { fontColor = color; }
    CColor getFontColor() const { return fontColor; }
    // `size` 0 takes the list's size for the font.
    void setFont(CFont font, long size = 0);
    CFont getFont() const { return font; }
    long getFontSize() const { return fontSize; }

    // The pointer in window coordinates, and its buttons and modifiers
    // (kLButton, kMButton, kRButton, kShift, kControl).
    void getMouseLocation(CPoint& where);
    long getMouseButtons();

    CFrame* getFrame() const { return frame; }
    cairo_t* getCairo() const { return cr; }
    cairo_surface_t* getSurface() const { return target; }
    // The target's size in logical pixels, and its device pixels per
    // logical pixel.
    long getWidth() const;
    long getHeight() const;
    double getScale() const;

    // Records that `r` changed (contexts of the frame's picture tell the frame).
    void touched(const CRect& r);

protected:
    CFrame* frame;
    cairo_surface_t* target;
    cairo_t* cr;
    bool ownsTarget = false;

private:
    friend class CFrame;
    // Draws into `t` from now on (the frame's image made anew at another
    // scale). The context's own settings stay.
    void retarget(cairo_surface_t* t);
    void bresenham(const CPoint& from, const CPoint& to);
    void applyColor(CColor c);
    CPoint penLoc;
    long lineWidth = 1;
    CColor frameColor = kWhiteCColor;
    CColor fillColor = kBlackCColor;
    CColor fontColor = kWhiteCColor;
    CFont font = kSystemFont;
    long fontSize = 12;
};

// An image of its own to compose a picture in, then copy to a context. Its
// scale is the context's or the frame's it is made for (1 without either).
class COffscreenContext : public CDrawContext {
public:
    // An image of the bitmap's size holding the bitmap's picture, at the
    // context's scale.
    COffscreenContext(CDrawContext* context, CBitmap* bitmap);
    // A blank image filled with `color`, at the frame's scale.
    COffscreenContext(CFrame* frame, long width, long height, CColor color = kBlackCColor);
    ~COffscreenContext() override;

    // Both copy the part starting at `srcOffset` into `dest` of `context`.
    void copyFrom(CDrawContext* context, const CRect& dest, const CPoint& srcOffset = CPoint(0, 0));
    void transfert(CDrawContext* context, const CRect& dest,
                   const CPoint& srcOffset = CPoint(0, 0));
};

// --- Views and controls ----------------------------------------------------

// Anything the frame shows. The frame owns its views.
class CView {
public:
    explicit CView(const CRect& size);
    virtual ~CView();
    CView(const CView&) = delete;
    CView& operator=(const CView&) = delete;

    virtual void draw(CDrawContext* context);
    // A mouse button went down at `where` (window coordinates) over the view.
    virtual void mouse(CDrawContext* context, CPoint& where);
    // Draws the view if it is dirty and marks it clean.
    virtual void update(CDrawContext* context);
    // Called by the frame before it redraws: a chance to act on values that
    // other threads stored.
    virtual void syncState() {}
    // Where the view takes mouse presses; its own rectangle by default.
    virtual CRect hitRect() const { return size; }
    // The area the view paints; its own rectangle by default.
    virtual CRect drawRect() const { return size; }

    void setDirty(bool state = true) { dirty.store(state); }
    bool isDirty() const { return dirty.load(); }
    void setTransparency(bool state) { transparent = state; }
    bool getTransparency() const { return transparent; }
    void setMouseEnabled(bool state) { mouseEnabled = state; }
    bool getMouseEnabled() const { return mouseEnabled; }

    const CRect& getSize() const { return size; }
    void setViewSize(const CRect& rect) { size = rect; }
    CFrame* getParent() const { return parent; }
    void setParent(CFrame* frame) { parent = frame; }

protected:
    // Redraws the frame's background under `rect` (for transparent views).
    void drawParentBackground(CDrawContext* context, const CRect& rect);

    CRect size;
    CFrame* parent = nullptr;
    bool transparent = false;
    bool mouseEnabled = true;

private:
    vst2::Relaxed<bool> dirty{true};
};

class CControl;

// Hears the user's changes of a control.
class CControlListener {
public:
    virtual ~CControlListener() = default;
    virtual void valueChanged(CDrawContext* context, CControl* control) = 0;
};

// A view with a value from 0 to 1, a tag and a listener.
class CControl : public CView {
public:
    CControl(const CRect& size, CControlListener* listener = nullptr, long tag = 0,
             CBitmap* background = nullptr);
    ~CControl() override;

    // Any thread: stores the value (clamped to 0..1) and marks the control
    // dirty when it changed.
    virtual void setValue(float value);
    virtual float getValue() const { return value.load(); }
    void setDefaultValue(float v) { defaultValue = v; }
    float getDefaultValue() const { return defaultValue; }
    long getTag() const { return tag; }
    void setTag(long t) { tag = t; }
    CControlListener* getListener() const { return listener; }
    void setListener(CControlListener* l) { listener = l; }
    void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background; }

    // Lets the editor and the host do their idle work inside a drag loop.
    void doIdleStuff();

protected:
    // Tells the listener of a user change.
    void notify(CDrawContext* context);
    // Stores `v` as it is and marks the control dirty when it changed.
    void storeValue(float v);
    // Draws `bitmap` from `offset` into the control's rectangle, honouring
    // the transparency setting.
    void drawBitmap(CDrawContext* context, CBitmap* bitmap, const CPoint& offset);
    static float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }

    CControlListener* listener;
    long tag;
    CBitmap* background;
    float defaultValue = 0.5f;

private:
    vst2::Relaxed<float> value{0.0f};
};

// A knob: the handle picture (drawn transparently) goes round a circle of
// radius (width - handle width) / 2 about the centre, at 225 + 270 x value
// degrees clockwise from the top.
class CKnob : public CControl {
public:
    CKnob(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
          CBitmap* handle, const CPoint& offset);
    ~CKnob() override;
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;

    // The handle's top-left corner for `v`, in window coordinates.
    CPoint handlePosition(float v) const;
    // The value a pointer at `where` points to in circular mode.
    float valueFromPoint(const CPoint& where) const;

    // Pixels of vertical movement for the whole range in linear mode.
    static constexpr long kLinearRange = 200;

protected:
    void drawHandle(CDrawContext* context);
    CBitmap* handle;
    CPoint offset;
};

// A knob shown by a vertical film strip: image floor(value x (images - 1)).
class CAnimKnob : public CKnob {
public:
    CAnimKnob(const CRect& size, CControlListener* listener, long tag, long subPixmaps,
              long heightOfOneImage, CBitmap* background, const CPoint& offset);
    void draw(CDrawContext* context) override;
    long imageIndex() const;

private:
    long subPixmaps;
    long heightOfOneImage;
};

// A click toggles 0 and 1 and notifies once; off shows the upper half of the
// picture, on the lower half.
class COnOffButton : public CControl {
public:
    COnOffButton(const CRect& size, CControlListener* listener, long tag, CBitmap* background);
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;
};

// A button drawn from two images stacked in one bitmap: the upper one for
// values up to 0.5, the lower one above.
class CTwoImageButton : public CControl {
public:
    void draw(CDrawContext* context) override;

protected:
    CTwoImageButton(const CRect& size, CControlListener* listener, long tag, long heightOfOneImage,
                    CBitmap* background, const CPoint& offset);

private:
    long heightOfOneImage;
    CPoint offset;
};

// Press: 1 and notify; release: 0 and notify. 1 shows the lower image.
class CKickButton : public CTwoImageButton {
public:
    CKickButton(const CRect& size, CControlListener* listener, long tag, long heightOfOneImage,
                CBitmap* background, const CPoint& offset);
    void mouse(CDrawContext* context, CPoint& where) override;
};

// A click toggles 0 and 1; while the button is held the value follows
// whether the pointer is over the control, notifying each change.
class CMovieButton : public CTwoImageButton {
public:
    CMovieButton(const CRect& size, CControlListener* listener, long tag, long heightOfOneImage,
                 CBitmap* background, const CPoint& offset);
    void mouse(CDrawContext* context, CPoint& where) override;
};

// A switch of `positions` positions side by side; value = position /
// (positions - 1). Shows image round(value x (images - 1)).
class CHorizontalSwitch : public CControl {
public:
    CHorizontalSwitch(const CRect& size, CControlListener* listener, long tag, long subPixmaps,
                      long heightOfOneImage, long positions, CBitmap* background,
                      const CPoint& offset);
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;
    long imageIndex() const;

private:
    long subPixmaps;
    long heightOfOneImage;
    long positions;
    CPoint offset;
};

// Slider styles.
enum {
    kTop = 32,     // value 0 at the top
    kBottom = 64,  // value 0 at the bottom
};

// A vertical slider: the handle's top moves between two window positions,
// `minPos` (the highest point of the track, the lower number) and `maxPos`.
// Shift drags at a tenth of the speed; control-click sets the default value.
class CVerticalSlider : public CControl {
public:
    CVerticalSlider(const CRect& size, CControlListener* listener, long tag, long minPos,
                    long maxPos, CBitmap* handle, CBitmap* background, const CPoint& offset,
                    long style = kBottom);
    ~CVerticalSlider() override;
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;
    void setOffsetHandle(const CPoint& p) { offsetHandle = p; }
    CPoint getOffsetHandle() const { return offsetHandle; }
    void setDrawTransparentHandle(bool state) { transparentHandle = state; }
    long getStyle() const { return style; }
    // The handle rectangle for `v`, in window coordinates.
    CRect handleRect(float v) const;

protected:
    CBitmap* handle;
    CPoint offset;
    CPoint offsetHandle;
    long style;
    long minPos;  // window positions of the handle's top
    long maxPos;
    bool transparentHandle = true;
    long handleTop;  // where the handle was last drawn (window coordinates)
};

// A click area: a click shows the picture over the display rectangle, the
// next click (anywhere on the picture) hides it; notifies each time.
class CSplashScreen : public CControl {
public:
    CSplashScreen(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                  const CRect& toDisplay, const CPoint& offset);
    ~CSplashScreen() override;
    void draw(CDrawContext* context) override;
    void mouse(CDrawContext* context, CPoint& where) override;
    void syncState() override;
    CRect hitRect() const override;
    CRect drawRect() const override;
    bool isShown() const { return shown; }

private:
    CRect toDisplay;
    CPoint offset;
    bool shown = false;
};

// A value shown as text. Without a background picture it fills its
// rectangle with the back colour and frames it with the frame colour.
class CParamDisplay : public CControl {
public:
    using StringConvert = void (*)(float value, char* string);

    // Style bits.
    enum { k3DIn = 1, k3DOut = 2, kNoFrame = 4, kNoDrawStyle = 8 };

    CParamDisplay(const CRect& size, CBitmap* background = nullptr, long style = 0);
    // A display shows any value, not only 0..1 (a rate in Hz, a drive of
    // 0 to 20); NaN shows as 0.
    void setValue(float value) override;
    void draw(CDrawContext* context) override;

    void setFont(CFont f) { font = f; }
    CFont getFont() const { return font; }
    void setFontColor(CColor c) { fontColor = c; }
    CColor getFontColor() const { return fontColor; }
    void setBackColor(CColor c) { backColor = c; }
    CColor getBackColor() const { return backColor; }
    void setFrameColor(CColor c) { frameColor = c; }
    CColor getFrameColor() const { return frameColor; }
    void setHoriAlign(CHoriTxtAlign a) { align = a; }
    void setStringConvert(StringConvert convert) { stringConvert = convert; }
    // The text the display shows for its current value (up to 255 characters).
    void getString(char* string) const;

protected:
    long style;
    CFont font = kSystemFont;
    CColor fontColor = kWhiteCColor;
    CColor backColor = kBlackCColor;
    CColor frameColor = kBlackCColor;
    CHoriTxtAlign align = kCenterText;
    StringConvert stringConvert = nullptr;
};

// --- Frame -----------------------------------------------------------------

class FrameBackend;

// The editor's picture: a background and views, drawn into an image the
// frame owns and shown through a backend (an X11 child window of the host's
// window, or offscreen). Deleting the frame deletes its views.
//
// The frame's size is logical; its image and window are the device size at
// the frame's scale, the editor's scale when the frame is made.
class CFrame {
public:
    // `window` is the host's window (an X11 Window id) or null; an editor
    // opened headless always gets an offscreen frame.
    CFrame(const CRect& size, void* window, AEffGUIEditor* editor);
    ~CFrame();
    CFrame(const CFrame&) = delete;
    CFrame& operator=(const CFrame&) = delete;

    void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background; }
    // Takes ownership of the view.
    bool addView(CView* view);
    // Removes (and deletes) the view.
    bool removeView(CView* view);
    long getNbViews() const { return static_cast<long>(views.size()); }
    CView* getView(long index) const;
    // The control with `tag`, or null.
    CControl* findControl(long tag) const;
    // The topmost view whose hit rectangle holds `where`.
    CView* viewAt(const CPoint& where) const;

    // Draws everything.
    void draw(CDrawContext* context);
    // Draws the dirty views, and everything under an invalidated area.
    void update(CDrawContext* context);
    // Marks an area to be drawn anew (background and views) at the next update.
    void invalidRect(const CRect& rect);
    // Presses go to `view` alone while it is set; it is drawn above the rest.
    void setModalView(CView* view);
    CView* getModalView() const { return modalView; }

    // A button went down at `where`: the view under it gets its mouse call.
    void mouse(CDrawContext* context, CPoint& where);

    // Redraws what needs it and shows the picture (window thread).
    void idle();
    // Shows what was drawn since the last time.
    void present();

    const CRect& getSize() const { return size; }
    // Device pixels per logical pixel, and the image's (and window's) size.
    double getScale() const { return scale; }
    long getDeviceWidth() const;
    long getDeviceHeight() const;
    // Window thread, outside any mouse call: makes the image and the window
    // anew at `scale` (the views and their state stay) and redraws the whole
    // picture at the next update.
    void setScale(double scale);
    AEffGUIEditor* getEditor() const { return editor; }
    void* getSystemWindow() const { return window; }
    // The context that draws into the frame's picture.
    CDrawContext* getContext() const { return context; }
    cairo_surface_t* getImage() const { return image; }
    FrameBackend* getBackend() const { return backend; }
    bool isHeadless() const;

    // Called by contexts that draw into the frame's picture.
    void touched(const CRect& rect);

private:
    friend class CDrawContext;
    void drawViews(CDrawContext* context, const CRect* area);
    void makeImage();

    CRect size;
    double scale = 1.0;
    void* window;
    AEffGUIEditor* editor;
    CBitmap* background = nullptr;
    std::vector<CView*> views;
    CView* modalView = nullptr;
    cairo_surface_t* image = nullptr;
    CDrawContext* context = nullptr;
    FrameBackend* backend = nullptr;
    bool fullRedraw = true;
    CRect invalid;
    CRect damage;
};

// --- Editor base -----------------------------------------------------------

// The editor's frame pointer. Written on the window thread by open and close,
// read by setParameter on whatever thread the host used; used like a plain
// `CFrame*` (assign, compare, ->, delete).
class FramePtr {
public:
    FramePtr() = default;
    FramePtr(const FramePtr&) = delete;
    FramePtr& operator=(CFrame* f) {
        p.store(f, std::memory_order_release);
        return *this;
    }
    operator CFrame*() const { return p.load(std::memory_order_acquire); }  // NOLINT
    CFrame* operator->() const { return *this; }

private:
    std::atomic<CFrame*> p{nullptr};
};

// The editor base of the suite's editors. Registers itself with the effect
// (which sets the has-editor flag); the subclass sets `rect`, builds its
// CFrame in open after calling this open, and deletes it in close.
class AEffGUIEditor : public vst2::AEffEditor {
public:
    explicit AEffGUIEditor(vst2::AudioEffect* effect);
    ~AEffGUIEditor() override;

    // The editor's rectangle in device pixels: the logical `rect` at the
    // open frame's scale, or while closed at the scale the next open will
    // use (fixed by this call until that open).
    bool getRect(ERect** rect) override;
    // Stores the host's window and fixes the scale the frame is made at.
    // Called first by the subclass's open.
    bool open(void* window) override;
    void close() override;
    // Host, window thread: runs only if the window lock is free at once;
    // calls update when postUpdate asked for it, redraws dirty views and
    // handles the window's events.
    void idle() override;
    intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) override;

    // Effect to editor, any thread (the audio thread among them): records
    // that `index` changed, without a lock and without touching a control or
    // the frame. On the window thread itself (the editor's own valueChanged)
    // the change is shown at once; from any other thread it is shown at the
    // next idle, which calls setParameter with the effect's current value.
    // While the editor is closed nothing is recorded: open starts from the
    // effect's values.
    void parameterChanged(int32_t index, float value) final;
    // Window thread only: shows parameter `index` (set the controls from the
    // effect's values, then postUpdate). Called by parameterChanged and by
    // idle for the changes other threads recorded; the changes recorded
    // since the last idle are shown in index order, the one changed last
    // shown last.
    virtual void setParameter(int32_t /*index*/, float /*value*/) {}
    bool isOpen() const override { return frame != nullptr; }
    // Redraws the frame's dirty views (window thread).
    virtual void update();
    // Any thread: asks for update at the next idle.
    virtual void postUpdate() { updateFlag.store(true); }
    // Draws the whole editor.
    virtual void draw(ERect* rect = nullptr);

    // Inside a control's drag loop: redraws and shows what changed, lets the
    // host idle, then sleeps about 10 ms (no sleep headless).
    void doIdleStuff();

    virtual void setKnobMode(int mode) { knobMode = mode; }
    int getKnobMode() const { return knobMode; }

    vst2::AudioEffect* getEffect() const { return effect; }
    CFrame* getFrame() const { return frame; }
    void* getSystemWindow() const { return systemWindow; }
    bool isHeadless() const { return headless; }

    // The scale the editor's frame is drawn at: the open frame's, else the
    // one the next open will use. The first of: the host's (kKitSetScale),
    // SUITE_UI_SCALE, the X server's Xft.dpi (only for an editor opened into
    // a real window), 1.
    double getScale() const { return openScale; }
    // Window thread: the host's scale (kKitSetScale); 0 or less forgets it.
    // False for a scale that is not finite, which changes nothing. While
    // open, a new scale makes the frame anew in place and, when the device
    // size changed, asks the host for it (audioMasterSizeWindow, index =
    // device width, value = device height).
    bool setHostScale(double scale);

protected:
    // Logical pixels, set by the subclass.
    ERect rect = {0, 0, 0, 0};
    FramePtr frame;

private:
    bool tryLock();
    void unlock();
    intptr_t headlessRequest(intptr_t request, void* ptr, float opt);
    // The scale by the rules above; `realWindow` lets Xft.dpi count.
    double chooseScale(bool realWindow) const;
    // Makes the open frame anew at `scale` and tells the host a new size.
    void rescale(double scale);
    // Shows what other threads recorded since the last call (window thread).
    void applyPendingParameters();

    // The thread that opened the editor: the window thread.
    std::atomic<std::thread::id> windowThread{};
    // One bit per parameter index below 64 that changed on another thread;
    // `pendingAll` stands for the indexes beyond, `lastChanged` is the index
    // changed last.
    std::atomic<uint64_t> pendingParameters{0};
    std::atomic<bool> pendingAll{false};
    std::atomic<int32_t> lastChanged{-1};
    vst2::Relaxed<bool> updateFlag{false};
    std::atomic<bool> locked{false};
    int knobMode = kCircularMode;
    bool headless = false;
    // The host's scale, 0 for none; the scale of the open frame or of the
    // next open; whether that one is chosen (by getRect while closed) and
    // whether an open used it since; a scale waiting for a mouse gesture to
    // end; the device rectangle getRect hands out.
    double hostScale = 0.0;
    double openScale = 1.0;
    bool scaleChosen = false;
    bool scaleUsed = false;
    double pendingScale = 0.0;
    ERect deviceRect = {0, 0, 0, 0};
};
