// The X11 backend: a child window of the host's window, on the kit's own
// Display connection, showing the frame's image. Every X call happens on the
// window thread (open, idle, close, a scale change and the drag loops inside
// idle). The window is the image's (device) size; pointer positions reach
// the frame in its logical pixels.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <cairo.h>

#include <atomic>

#include "backend.h"

namespace {

// X errors caused by the kit's own requests (a host that destroyed its
// window before closing the editor, say) must not reach the host's handler,
// which usually ends the process. A handler is installed only around the
// kit's own X calls, which end with XSync so that every error they cause
// arrives inside; errors of other connections go on to the handler it
// replaced.
thread_local Display* trappedDisplay = nullptr;
std::atomic<XErrorHandler> previousHandler{nullptr};

int trapHandler(Display* d, XErrorEvent* e) {
    if (d == trappedDisplay) return 0;
    XErrorHandler prev = previousHandler.load();
    return prev ? prev(d, e) : 0;
}

class ErrorTrap {
public:
    explicit ErrorTrap(Display* d) : display(d), outer(trappedDisplay) {
        trappedDisplay = d;
        XErrorHandler prev = XSetErrorHandler(trapHandler);
        installedHere = prev != trapHandler;
        if (installedHere) {
            saved = prev;
            previousHandler.store(prev);
        }
    }
    ~ErrorTrap() {
        XSync(display, False);
        if (installedHere) XSetErrorHandler(saved);
        trappedDisplay = outer;
    }
    ErrorTrap(const ErrorTrap&) = delete;
    ErrorTrap& operator=(const ErrorTrap&) = delete;

private:
    Display* display;
    Display* outer;
    XErrorHandler saved = nullptr;
    bool installedHere = false;
};

long buttonBit(unsigned int button) {
    switch (button) {
        case Button1:
            return kLButton;
        case Button2:
            return kMButton;
        case Button3:
            return kRButton;
        default:
            return 0;  // wheel and others
    }
}

long modifierBits(unsigned int state) {
    long m = 0;
    if (state & ShiftMask) m |= kShift;
    if (state & ControlMask) m |= kControl;
    return m;
}

class X11Backend : public FrameBackend {
public:
    X11Backend(CFrame* f, Display* d) : frame(f), display(d) {}

    bool create(Window parent) {
        ErrorTrap trap(display);
        XWindowAttributes pa;
        if (!XGetWindowAttributes(display, parent, &pa)) return false;
        const long w = frame->getDeviceWidth(), h = frame->getDeviceHeight();
        XSetWindowAttributes wa = {};
        wa.background_pixel = 0;
        wa.event_mask = ExposureMask | ButtonPressMask | ButtonReleaseMask | ButtonMotionMask;
        window = XCreateWindow(display, parent, 0, 0, static_cast<unsigned>(w), static_cast<unsigned>(h),
                               0, CopyFromParent, InputOutput, CopyFromParent,
                               CWBackPixel | CWEventMask, &wa);
        if (!window) return false;
        gc = XCreateGC(display, window, 0, nullptr);
        // The frame's image is 32-bit 0x00RRGGBB words: it goes to the
        // window as it is on the usual 24- and 32-bit true-colour visuals.
        Visual* v = pa.visual;
        if (v && v->c_class == TrueColor && (pa.depth == 24 || pa.depth == 32) &&
            v->red_mask == 0xff0000 && v->green_mask == 0xff00 && v->blue_mask == 0xff) {
            visual = v;
            depth = pa.depth;
            makeImage();
        }
        XMapWindow(display, window);
        return true;
    }

    ~X11Backend() override {
        {
            ErrorTrap trap(display);
            dropImage();
            if (gc) XFreeGC(display, gc);
            if (window) XDestroyWindow(display, window);
        }
        XCloseDisplay(display);
    }

    unsigned long nativeWindow() const override { return window; }
    int connectionFd() const override { return ConnectionNumber(display); }

    void present(const CRect& r) override {
        if (!image) return;
        ErrorTrap trap(display);
        put(r);
    }

    void resize() override {
        ErrorTrap trap(display);
        dropImage();
        XResizeWindow(display, window, static_cast<unsigned>(frame->getDeviceWidth()),
                      static_cast<unsigned>(frame->getDeviceHeight()));
        if (visual) makeImage();
        // The whole window is drawn anew at the frame's next update; an
        // exposure that comes meanwhile shows the new image.
    }

    void pumpEvents() override {
        ErrorTrap trap(display);
        while (XPending(display)) {
            XEvent ev;
            XNextEvent(display, &ev);
            if (ev.xany.window != window) continue;
            if (ev.type == ButtonPress && buttonBit(ev.xbutton.button)) {
                take(ev);
                CPoint where = position;
                frame->mouse(frame->getContext(), where);
                frame->update(frame->getContext());
                frame->present();
            } else {
                take(ev);
            }
        }
        if (exposed) {
            exposed = false;
            put(CRect(0, 0, frame->getDeviceWidth(), frame->getDeviceHeight()));
        }
    }

    CPoint mouseLocation() override { return position; }
    long mouseButtons() override { return buttons | modifiers; }
    bool isHeadless() const override { return false; }

    void step() override {
        ErrorTrap trap(display);
        while (XPending(display)) {
            XEvent ev;
            XNextEvent(display, &ev);
            if (ev.xany.window == window) take(ev);
        }
        Window root, child;
        int rx, ry, wx, wy;
        unsigned int mask = 0;
        if (XQueryPointer(display, window, &root, &child, &rx, &ry, &wx, &wy, &mask))
            modifiers = modifierBits(mask);
        if (exposed) {
            exposed = false;
            put(CRect(0, 0, frame->getDeviceWidth(), frame->getDeviceHeight()));
        }
    }

private:
    // An XImage over the frame's image pixels (which the frame owns).
    void makeImage() {
        cairo_surface_t* s = frame->getImage();
        image = XCreateImage(display, visual, static_cast<unsigned>(depth), ZPixmap, 0,
                             reinterpret_cast<char*>(cairo_image_surface_get_data(s)),
                             static_cast<unsigned>(cairo_image_surface_get_width(s)),
                             static_cast<unsigned>(cairo_image_surface_get_height(s)), 32,
                             cairo_image_surface_get_stride(s));
        if (image) {
            const uint32_t probe = 1;
            image->byte_order = *reinterpret_cast<const unsigned char*>(&probe) ? LSBFirst : MSBFirst;
        }
    }
    void dropImage() {
        if (!image) return;
        image->data = nullptr;  // the frame owns the pixels
        XDestroyImage(image);
        image = nullptr;
    }

    // An event's window position in the frame's logical pixels.
    CPoint logical(int x, int y) const {
        const double s = frame->getScale();
        return CPoint(kit::logicalCoordinate(x, s), kit::logicalCoordinate(y, s));
    }

    // Pointer state follows the events: a press seen is held until its
    // release is seen, however quickly the two came.
    void take(const XEvent& ev) {
        switch (ev.type) {
            case Expose:
                exposed = true;
                break;
            case ButtonPress:
                position = logical(ev.xbutton.x, ev.xbutton.y);
                buttons |= buttonBit(ev.xbutton.button);
                modifiers = modifierBits(ev.xbutton.state);
                break;
            case ButtonRelease:
                position = logical(ev.xbutton.x, ev.xbutton.y);
                buttons &= ~buttonBit(ev.xbutton.button);
                modifiers = modifierBits(ev.xbutton.state);
                break;
            case MotionNotify:
                position = logical(ev.xmotion.x, ev.xmotion.y);
                modifiers = modifierBits(ev.xmotion.state);
                break;
            default:
                break;
        }
    }

    void put(const CRect& r) {
        if (!image || r.isEmpty()) return;
        XPutImage(display, window, gc, image, static_cast<int>(r.left), static_cast<int>(r.top),
                  static_cast<int>(r.left), static_cast<int>(r.top), static_cast<unsigned>(r.width()),
                  static_cast<unsigned>(r.height()));
        XFlush(display);
    }

    CFrame* frame;
    Display* display;
    Window window = 0;
    GC gc = nullptr;
    XImage* image = nullptr;
    Visual* visual = nullptr;  // null: the window's visual takes no image as it is
    int depth = 0;
    CPoint position;
    long buttons = 0;
    long modifiers = 0;
    bool exposed = false;
};

}  // namespace

FrameBackend* createX11Backend(CFrame* frame, unsigned long parent) {
    if (!parent) return nullptr;
    Display* d = XOpenDisplay(nullptr);
    if (!d) return nullptr;
    X11Backend* b = new X11Backend(frame, d);
    if (!b->create(static_cast<Window>(parent))) {
        delete b;  // closes the connection
        return nullptr;
    }
    return b;
}
