#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "kit.h"
#include "resources.h"

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace {

// Cairo's ARGB32: native 32-bit words, alpha premultiplied.
uint32_t packPremultiplied(const unsigned char* rgba) {
    const uint32_t a = rgba[3];
    auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (pm(rgba[0]) << 16) | (pm(rgba[1]) << 8) | pm(rgba[2]);
}

cairo_surface_t* surfaceFromRgba(const unsigned char* rgba, int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) row[x] = packPremultiplied(rgba + (static_cast<size_t>(y) * w + x) * 4);
    }
    cairo_surface_mark_dirty(s);
    return s;
}

}  // namespace

CBitmap::CBitmap(long id) : resourceId(id) {
    const kit::Resource* r = kit::findResource(id);
    if (r && r->size <= static_cast<size_t>(INT32_MAX)) {
        int w = 0, h = 0, n = 0;
        unsigned char* rgba =
            stbi_load_from_memory(r->data, static_cast<int>(r->size), &w, &h, &n, 4);
        if (rgba) {
            surface = surfaceFromRgba(rgba, w, h);
            stbi_image_free(rgba);
            if (surface) {
                width = w;
                height = h;
            }
        }
    }
    if (!surface) std::fprintf(stderr, "********* Resource %d could NOT be loaded!\n", static_cast<int>(id));
}

CBitmap::CBitmap(long w, long h, CColor color) {
    if (w <= 0 || h <= 0) return;
    surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        surface = nullptr;
        return;
    }
    width = w;
    height = h;
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, color.red / 255.0, color.green / 255.0, color.blue / 255.0);
    cairo_paint(cr);
    cairo_destroy(cr);
}

CBitmap::~CBitmap() {
    if (keyed) cairo_surface_destroy(keyed);
    if (surface) cairo_surface_destroy(surface);
}

void CBitmap::forget() {
    if (--refCount <= 0) delete this;
}

void CBitmap::paint(CDrawContext* context, cairo_surface_t* source, const CRect& dest,
                    const CPoint& offset) {
    if (!context || !source || dest.isEmpty()) return;
    cairo_t* cr = context->getCairo();
    cairo_save(cr);
    cairo_rectangle(cr, static_cast<double>(dest.left), static_cast<double>(dest.top),
                    static_cast<double>(dest.width()), static_cast<double>(dest.height()));
    cairo_clip(cr);
    cairo_set_source_surface(cr, source, static_cast<double>(dest.left - offset.h),
                             static_cast<double>(dest.top - offset.v));
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    cairo_paint(cr);
    cairo_restore(cr);
    // Only the part that the picture covers changes.
    CRect covered(dest.left - offset.h, dest.top - offset.v, dest.left - offset.h + width,
                  dest.top - offset.v + height);
    CRect d(std::max(dest.left, covered.left), std::max(dest.top, covered.top),
            std::min(dest.right, covered.right), std::min(dest.bottom, covered.bottom));
    if (!d.isEmpty()) context->touched(d);
}

void CBitmap::draw(CDrawContext* context, const CRect& dest, const CPoint& offset) {
    paint(context, surface, dest, offset);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& dest, const CPoint& offset) {
    if (!surface) return;
    if (!keyed) {
        keyed = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(width),
                                           static_cast<int>(height));
        cairo_surface_flush(surface);
        const unsigned char* src = cairo_image_surface_get_data(surface);
        unsigned char* dst = cairo_image_surface_get_data(keyed);
        const int ss = cairo_image_surface_get_stride(surface);
        const int ds = cairo_image_surface_get_stride(keyed);
        for (long y = 0; y < height; ++y) {
            const uint32_t* s = reinterpret_cast<const uint32_t*>(src + y * ss);
            uint32_t* d = reinterpret_cast<uint32_t*>(dst + y * ds);
            for (long x = 0; x < width; ++x) d[x] = s[x] == 0xFFFFFFFFu ? 0u : s[x];
        }
        cairo_surface_mark_dirty(keyed);
    }
    paint(context, keyed, dest, offset);
}
