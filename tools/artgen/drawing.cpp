// The drawing helpers artgen.h declares, shared by every plug-in's pictures.
#include "artgen.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace art {

// Helpers for drawing with Cairo at two levels. The colour, fill, path and text functions work in
// user-space units and change the context's state, while DevicePixels, devicePixel and inCutCorner
// address single device pixels. scaleOf links the two by reading the target's device scale, which
// createSurfaceLike passes on to new surfaces. DevicePixels needs an image surface as target, and
// its lifetime brackets the direct access between a flush and a dirty mark.
void rgb(cairo_t* cr, int r, int g, int b) { cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0); }

void use(cairo_t* cr, Colour c, double alpha) {
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

void stop(cairo_pattern_t* p, double at, Colour c, double alpha) {
    cairo_pattern_add_color_stop_rgba(p, at, c.r / 255.0, c.g / 255.0, c.b / 255.0, alpha);
}

// t is not clamped: 0 gives a, 1 gives b, and values outside that range extrapolate.
Colour mix(Colour a, Colour b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

void smooth(cairo_t* cr) { cairo_set_antialias(cr, CAIRO_ANTIALIAS_GRAY); }

void fill(cairo_t* cr, double x, double y, double w, double h) {
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // Without a new sub-path, the first arc would be joined by a line to any current point.
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
    cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
    cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
    cairo_close_path(cr);
}

// The suite's text face: fixed options, so the drawing does not depend on
// the machine's font configuration.
void useFace(cairo_t* cr, double size, bool bold) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    // Unhinted metrics keep glyph advances from being rounded to whole device pixels.
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_subpixel_order(o, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    cairo_set_font_options(cr, o);
    cairo_font_options_destroy(o);
}

int scaleOf(cairo_t* cr) {
    double sx = 1, sy = 1;
    cairo_surface_get_device_scale(cairo_get_target(cr), &sx, &sy);
    return static_cast<int>(std::lround(sx));
}

DevicePixels::DevicePixels(cairo_t* cr)
    : scale(scaleOf(cr)),
      width(cairo_image_surface_get_width(cairo_get_target(cr))),
      height(cairo_image_surface_get_height(cairo_get_target(cr))),
      surface_(cairo_get_target(cr)) {
    // Pending drawing must reach the memory before it is read or written directly.
    cairo_surface_flush(surface_);
    data_ = cairo_image_surface_get_data(surface_);
    stride_ = cairo_image_surface_get_stride(surface_);
}

DevicePixels::~DevicePixels() { cairo_surface_mark_dirty(surface_); }

uint32_t DevicePixels::get(int x, int y) const {
    uint32_t p;
    // Coordinates are not checked, and each pixel is taken as 4 bytes. The cast widens the row
    // offset before multiplying.
    std::memcpy(&p, data_ + static_cast<std::ptrdiff_t>(y) * stride_ + x * 4, 4);
    return p;
}

void DevicePixels::set(int x, int y, uint32_t argb) {
    std::memcpy(data_ + static_cast<std::ptrdiff_t>(y) * stride_ + x * 4, &argb, 4);
}

cairo_surface_t* createSurfaceLike(cairo_t* cr, int w, int h) {
    const int s = scaleOf(cr);
    // w and h are logical: 20 x 10 at scale 2 allocates 40 x 20 pixels. The caller owns the
    // surface.
    cairo_surface_t* out = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * s, h * s);
    cairo_surface_set_device_scale(out, s, s);
    return out;
}

void devicePixel(cairo_t* cr, int x, int y) {
    const double s = scaleOf(cr);
    cairo_rectangle(cr, x / s, y / s, 1 / s, 1 / s);
}

bool inCutCorner(int x, int y, int w, int h, int scale) {
    const double r = 2.0;
    // Tests the pixel's centre in logical units. At scale 1, pixel (0, 0) has dx = dy = 1.5, and
    // 4.5 > 4 cuts it; (1, 0) gives 2.5 and stays.
    const double px = (x + 0.5) / scale, py = (y + 0.5) / scale;
    const double dx = px < r ? r - px : (px > w - r ? px - (w - r) : 0.0);
    const double dy = py < r ? r - py : (py > h - r ? py - (h - r) : 0.0);
    return dx > 0 && dy > 0 && dx * dx + dy * dy > r * r;
}

}  // namespace art
