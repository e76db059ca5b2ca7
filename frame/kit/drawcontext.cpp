/*
 * Draws lines, rectangles, points, text and image copies on a Cairo surface, and reads single
 * pixels back. Coordinates are logical pixels, which the surface's device scale turns into device
 * pixels. Pen position, colours, line width and font live in the context object and are applied to
 * Cairo for each operation. Painting methods report the area they covered to touched(), which
 * passes it on only when the target is the frame's own image; bresenham() leaves that to its
 * callers. COffscreenContext draws on a surface of its own, and copyFrom() carries a part of it to
 * another context.
 */
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "backend.h"
#include "kit.h"

namespace {

struct FontInfo {
    long size;
    bool bold;
};

// Indexed by the CFont value, so the entries must keep the order of that type. The sizes are
// defaults for setFont().
constexpr FontInfo kFonts[kNumFonts] = {
    {12, false}, {18, false}, {14, false}, {12, false},
    {10, false}, {9, false},  {8, false},  {12, true},
};

// The system's sans-serif face (fontconfig picks it; the scripts install
// DejaVu so that machines agree).
constexpr const char* kFace = "sans-serif";

}  // namespace

CRect CRect::unite(const CRect& o) const {
    // An empty rectangle adds nothing. Without these tests, joining (0,0,0,0) with (50,50,60,60)
    // would stretch the result back to the origin.
    if (isEmpty()) return o;
    if (o.isEmpty()) return *this;
    return CRect(std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
                 std::max(bottom, o.bottom));
}

CDrawContext::CDrawContext(CFrame* f, cairo_surface_t* t) : frame(f), target(t) {
    cr = cairo_create(target);
    // Without antialiasing, an edge that falls inside a device pixel at a fractional scale is not
    // blended into a soft line.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
}

CDrawContext::~CDrawContext() {
    cairo_destroy(cr);
    // The surface belongs to the caller unless a derived class has set ownsTarget.
    if (ownsTarget) cairo_surface_destroy(target);
}

// The old surface is not destroyed here; that is left to the caller, as in CFrame::setScale().
// Colours, font and pen are members and carry over.
void CDrawContext::retarget(cairo_surface_t* t) {
    cairo_destroy(cr);
    target = t;
    cr = cairo_create(target);
    // A new Cairo context starts with its default settings, so this has to be set again.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
}

double CDrawContext::getScale() const {
    double sx = 1.0, sy = 1.0;
    cairo_surface_get_device_scale(target, &sx, &sy);
    return sx;
}

// The device size is lround(logical x scale), so dividing back and rounding
// gives the logical size again.
long CDrawContext::getWidth() const {
    // At scale 1.5 a width of 101 makes 152 device pixels, and 152 / 1.5 is about 101.3, which
    // rounds back to 101.
    return std::lround(cairo_image_surface_get_width(target) / getScale());
}
long CDrawContext::getHeight() const {
    return std::lround(cairo_image_surface_get_height(target) / getScale());
}

void CDrawContext::touched(const CRect& r) {
    // Drawing on an offscreen surface changes nothing in the window, so it must not count as
    // damage.
    if (frame && target == frame->getImage()) frame->touched(r);
}

void CDrawContext::applyColor(CColor c) {
    // The alpha of the colour is not used: lines, fills and text are painted opaque.
    cairo_set_source_rgb(cr, c.red / 255.0, c.green / 255.0, c.blue / 255.0);
}

void CDrawContext::setLineWidth(long w) { lineWidth = w < 1 ? 1 : w; }

void CDrawContext::setFont(CFont f, long sizePx) {
    // An unknown font falls back to kSystemFont before it is used as an index into kFonts.
    font = (f >= 0 && f < kNumFonts) ? f : kSystemFont;
    fontSize = sizePx > 0 ? sizePx : kFonts[font].size;
}

void CDrawContext::moveTo(const CPoint& p) { penLoc = p; }

// Every pixel of the line, both ends included (Bresenham), so a one-pixel
// line is exactly where its coordinates say.
void CDrawContext::bresenham(const CPoint& from, const CPoint& p) {
    long x = from.h, y = from.v;
    const long dx = std::labs(p.h - x), dy = -std::labs(p.v - y);
    const long sx = x < p.h ? 1 : -1, sy = y < p.v ? 1 : -1;
    // The error term decides when to step sideways. From (0,0) to (3,1) it starts at 3 - 1 = 2,
    // and the pixels are (0,0), (1,0), (2,1) and (3,1). Equal ends give a single pixel.
    long err = dx + dy;
    for (;;) {
        cairo_rectangle(cr, static_cast<double>(x), static_cast<double>(y), 1, 1);
        if (x == p.h && y == p.v) break;
        const long e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    // The pixels are gathered in one path and filled together, in the colour the caller has set.
    cairo_fill(cr);
}

void CDrawContext::lineTo(const CPoint& p) {
    const CPoint from = penLoc;
    penLoc = p;
    applyColor(frameColor);
    if (lineWidth == 1) {
        bresenham(from, p);
    } else {
        cairo_set_line_width(cr, static_cast<double>(lineWidth));
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
        // The half pixel leads the stroke through pixel centres, and the square cap carries it
        // past both end points.
        cairo_move_to(cr, from.h + 0.5, from.v + 0.5);
        cairo_line_to(cr, p.h + 0.5, p.v + 0.5);
        cairo_stroke(cr);
    }
    // A generous margin around the stroke; the extra 1 is there because right and bottom are
    // exclusive. A line of width 3 from x 10 to 20 reports 8 to 23.
    const long half = lineWidth / 2 + 1;
    touched(CRect(std::min(from.h, p.h) - half, std::min(from.v, p.v) - half,
                  std::max(from.h, p.h) + half + 1, std::max(from.v, p.v) + half + 1));
}

namespace {

// Coordinates this far out are off any picture; keeping them within it keeps
// the pixel walk short and the conversion defined.
constexpr double kFar = 1.0e6;

bool finitePoint(const CPointF& p) { return std::isfinite(p.h) && std::isfinite(p.v); }

// Truncated toward zero, as the 1x line rules say.
CPoint truncated(const CPointF& p) {
    auto t = [](double v) { return static_cast<long>(v < -kFar ? -kFar : (v > kFar ? kFar : v)); };
    return CPoint(t(p.h), t(p.v));
}

}  // namespace

// Joins the points in order. A point that is not finite breaks the line: both segments that touch
// it are left out and drawing resumes after it. With fewer than two points nothing is drawn and
// the pen stays put.
void CDrawContext::polyline(const CPointF* points, long count) {
    if (!points || count < 2) return;
    applyColor(frameColor);
    const double scale = getScale();
    long left = 0, top = 0, right = 0, bottom = 0;
    bool any = false;
    auto extend = [&](const CPoint& p) {
        if (!any) {
            left = right = p.h;
            top = bottom = p.v;
            any = true;
        }
        left = std::min(left, p.h);
        right = std::max(right, p.h);
        top = std::min(top, p.v);
        bottom = std::max(bottom, p.v);
    };
    if (scale == 1.0) {
        for (long i = 1; i < count; ++i) {
            if (!finitePoint(points[i - 1]) || !finitePoint(points[i])) continue;
            const CPoint a = truncated(points[i - 1]), b = truncated(points[i]);
            bresenham(a, b);
            extend(a);
            extend(b);
        }
        if (any) touched(CRect(left - 1, top - 1, right + 2, bottom + 2));
    } else {
        // Through the centres of the logical pixels the 1x line lights, one
        // logical pixel wide, with the device's own resolution.
        cairo_save(cr);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
        cairo_set_line_width(cr, 1.0);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        // True while the previous point was finite, so that there is a point to draw from. After a
        // break the next finite point only starts a new piece.
        bool open = false;
        for (long i = 0; i < count; ++i) {
            if (!finitePoint(points[i])) {
                open = false;
                continue;
            }
            // Fractions are kept here, unlike in the 1x branch, so the extra device pixels show
            // the real slope.
            auto c = [](double v) { return (v < -kFar ? -kFar : (v > kFar ? kFar : v)) + 0.5; };
            if (open) {
                cairo_line_to(cr, c(points[i].h), c(points[i].v));
                // Both ends are counted only once a segment exists, so a lone point between two
                // breaks adds no area.
                for (const CPointF& q : {points[i - 1], points[i]})
                    extend(CPoint(static_cast<long>(std::floor(c(q.h))), static_cast<long>(std::floor(c(q.v)))));
            } else {
                cairo_move_to(cr, c(points[i].h), c(points[i].v));
            }
            open = true;
        }
        cairo_stroke(cr);
        cairo_restore(cr);
        // Half the width and the square cap beyond the centres.
        if (any) touched(CRect(left - 1, top - 1, right + 2, bottom + 2));
    }
    // If the last point is not finite, the pen stays where it was before the call.
    if (finitePoint(points[count - 1])) penLoc = truncated(points[count - 1]);
}

void CDrawContext::drawRect(const CRect& r) {
    if (r.isEmpty()) return;
    applyColor(frameColor);
    const double l = static_cast<double>(r.left), t = static_cast<double>(r.top);
    const double w = static_cast<double>(r.width()), h = static_cast<double>(r.height());
    // The frame lies wholly inside r, so its bars must not be thicker than the shorter side: a
    // line width of 5 on a 10 by 2 rectangle is reduced to 2.
    const double lw = std::min(static_cast<double>(lineWidth), std::min(w, h));
    cairo_rectangle(cr, l, t, w, lw);           // top
    cairo_rectangle(cr, l, t + h - lw, w, lw);  // bottom
    cairo_rectangle(cr, l, t, lw, h);           // left
    cairo_rectangle(cr, l + w - lw, t, lw, h);  // right
    cairo_fill(cr);
    touched(r);
}

void CDrawContext::fillRect(const CRect& r) {
    if (r.isEmpty()) return;
    applyColor(fillColor);
    cairo_rectangle(cr, static_cast<double>(r.left), static_cast<double>(r.top),
                    static_cast<double>(r.width()), static_cast<double>(r.height()));
    cairo_fill(cr);
    touched(r);
}

void CDrawContext::drawPoint(const CPoint& p, CColor color) {
    applyColor(color);
    cairo_rectangle(cr, static_cast<double>(p.h), static_cast<double>(p.v), 1, 1);
    cairo_fill(cr);
    touched(CRect(p.h, p.v, p.h + 1, p.v + 1));
}

// Outside the image the result is black. Inside it, only red, green and blue are filled in, and
// the alpha stays 0.
CColor CDrawContext::getPoint(const CPoint& p) const {
    CColor c = {0, 0, 0, 0};
    if (p.h < 0 || p.v < 0 || p.h >= getWidth() || p.v >= getHeight()) return c;
    // Pending drawing must be in memory before the bytes are read directly.
    cairo_surface_flush(target);
    const unsigned char* data = cairo_image_surface_get_data(target);
    // The device pixel under the logical pixel's centre.
    const double scale = getScale();
    // At scale 2 the logical pixel 3 is read at device pixel 7. The limit keeps the index inside
    // the image when its size was rounded down.
    const long x = std::min(static_cast<long>(std::floor((p.h + 0.5) * scale)),
                            static_cast<long>(cairo_image_surface_get_width(target)) - 1);
    const long y = std::min(static_cast<long>(std::floor((p.v + 0.5) * scale)),
                            static_cast<long>(cairo_image_surface_get_height(target)) - 1);
    // Rows may be padded, hence the stride. In both Cairo formats used here a pixel is one 32-bit
    // word with red in bits 16 to 23, so shifting the word works for either byte order.
    const uint32_t px =
        *reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(target) + x * 4);
    c.red = static_cast<unsigned char>(px >> 16);
    c.green = static_cast<unsigned char>(px >> 8);
    c.blue = static_cast<unsigned char>(px);
    return c;
}

// The font must be a valid index, which setFont() ensures. It is selected again for each use
// because retarget() replaces the Cairo context.
static void selectFont(cairo_t* cr, CFont font, long size) {
    cairo_select_font_face(cr, kFace, CAIRO_FONT_SLANT_NORMAL,
                           kFonts[font].bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, static_cast<double>(size));
}

long CDrawContext::getStringWidth(const char* text) {
    if (!text) return 0;
    selectFont(cr, font, fontSize);
    cairo_text_extents_t ext;
    cairo_text_extents(cr, text, &ext);
    // The advance width, not the inked width, so spaces at the end count.
    return static_cast<long>(std::lround(ext.x_advance));
}

void CDrawContext::drawString(const char* text, const CRect& r, bool opaque, CHoriTxtAlign align) {
    // The box is filled even when there is no text to draw, which clears an old string.
    if (opaque) fillRect(r);
    if (!text || !*text || r.isEmpty()) return;
    cairo_save(cr);
    cairo_rectangle(cr, static_cast<double>(r.left), static_cast<double>(r.top),
                    static_cast<double>(r.width()), static_cast<double>(r.height()));
    // Text too long for the box is cut at its edges. The restore below ends both the clip and the
    // antialiasing.
    cairo_clip(cr);
    // Text keeps its own antialiasing: glyph edges are not pixel art.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    selectFont(cr, font, fontSize);
    cairo_font_extents_t fe;
    cairo_font_extents(cr, &fe);
    cairo_text_extents_t te;
    cairo_text_extents(cr, text, &te);
    double x = static_cast<double>(r.left) + 1;
    if (align == kCenterText)
        x = r.left + (r.width() - te.x_advance) / 2.0;
    else if (align == kRightText)
        x = r.right - 1 - te.x_advance;
    // Centres the font's full height and not the height of these letters, so the baseline does not
    // move as the text changes. With a height of 20, ascent 12 and descent 4 it is 14 below the
    // top, and the text spans 2 to 18.
    const double y = r.top + (r.height() + fe.ascent - fe.descent) / 2.0;
    applyColor(fontColor);
    cairo_move_to(cr, std::floor(x), std::floor(y));
    cairo_show_text(cr, text);
    cairo_restore(cr);
    touched(r);
}

// Without a backend the pointer is at the origin and no button is down, so the press loops of the
// controls do not start.
void CDrawContext::getMouseLocation(CPoint& where) {
    if (frame && frame->getBackend())
        where = frame->getBackend()->mouseLocation();
    else
        where = CPoint(0, 0);
}

long CDrawContext::getMouseButtons() {
    return frame && frame->getBackend() ? frame->getBackend()->mouseButtons() : 0;
}

// --- COffscreenContext -----------------------------------------------------

// A transparent image of `w` x `h` logical pixels at `scale`.
static cairo_surface_t* blankImage(long w, long h, double scale) {
    // Sizes below 1 are raised, so there is a real surface to draw on even for an empty request.
    w = w < 1 ? 1 : w;
    h = h < 1 ? 1 : h;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(kit::deviceLength(w, scale)),
                                                    static_cast<int>(kit::deviceLength(h, scale)));
    cairo_surface_set_device_scale(s, scale, scale);
    return s;
}

COffscreenContext::COffscreenContext(CDrawContext* context, CBitmap* bitmap)
    : CDrawContext(context ? context->getFrame() : nullptr,
                   blankImage(bitmap ? bitmap->getWidth() : 1, bitmap ? bitmap->getHeight() : 1,
                              context ? context->getScale() : 1.0)) {
    // blankImage() made the surface for this object alone, so the base destructor has to release
    // it.
    ownsTarget = true;
    // The context argument lends only its frame and scale. A null bitmap leaves one transparent
    // pixel.
    if (bitmap) bitmap->draw(this, CRect(0, 0, bitmap->getWidth(), bitmap->getHeight()));
}

COffscreenContext::COffscreenContext(CFrame* f, long w, long h, CColor color)
    : CDrawContext(f, blankImage(w, h, f ? f->getScale() : 1.0)) {
    ownsTarget = true;
    setFillColor(color);
    fillRect(CRect(0, 0, w, h));
}

COffscreenContext::~COffscreenContext() = default;

// Copies the area of this image that starts at src into dest. With src.h 10 and dest.left 50 the
// image's left edge is placed at 40, so its column 10 lands on 50, and the clip hides the rest.
void COffscreenContext::copyFrom(CDrawContext* context, const CRect& dest, const CPoint& src) {
    if (!context || dest.isEmpty()) return;
    cairo_surface_flush(target);
    cairo_t* c = context->getCairo();
    cairo_save(c);
    cairo_rectangle(c, static_cast<double>(dest.left), static_cast<double>(dest.top),
                    static_cast<double>(dest.width()), static_cast<double>(dest.height()));
    cairo_clip(c);
    // Cairo maps the image's device pixels through its device scale.
    cairo_set_source_surface(c, target, static_cast<double>(dest.left - src.h),
                             static_cast<double>(dest.top - src.v));
    // Device pixel for device pixel when both have one scale.
    cairo_pattern_set_filter(cairo_get_source(c),
                             getScale() == context->getScale() ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    // Replaces what was there instead of blending over it, so transparent pixels overwrite the
    // destination as well.
    cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
    cairo_paint(c);
    cairo_restore(c);
    // Reported to the receiving context, since that is the surface that changed.
    context->touched(dest);
}

void COffscreenContext::transfert(CDrawContext* context, const CRect& dest, const CPoint& src) {
    copyFrom(context, dest, src);
}
