/*
 * Decodes embedded pictures into cairo surfaces and draws them into a frame at its scale. A
 * CBitmap owns up to four surfaces: the 1x picture, made in the constructor, and the 2x picture
 * and a white-keyed copy of each, made when a paint first needs them and kept until the
 * destructor. Both draw methods end in paint, which picks the surface, maps it onto the
 * destination and reports the changed area to the context. The caches are filled without a lock,
 * so paints of one bitmap must not run at the same time.
 */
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
    // Adding 127 before the division rounds to the nearest value: 200 at alpha 128 gives 25727 /
    // 255 = 100. No result exceeds alpha, as premultiplied pixels require.
    auto pm = [a](uint32_t c) { return (c * a + 127) / 255; };
    return (a << 24) | (pm(rgba[0]) << 16) | (pm(rgba[1]) << 8) | pm(rgba[2]);
}

// The caller owns the surface returned; null when cairo could not make it. Even a failed surface
// is an object that has to be destroyed.
cairo_surface_t* surfaceFromRgba(const unsigned char* rgba, int w, int h) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    // Cairo needs a flush before its pixels are touched directly and mark_dirty afterwards, or it
    // may go on using what it had cached.
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y) {
        // Rows are stepped by cairo's stride, which may be larger than w * 4; the decoded rows are
        // packed without gaps.
        uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) row[x] = packPremultiplied(rgba + (static_cast<size_t>(y) * w + x) * 4);
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// Decodes resource `id` drawn at `scale`; null when there is none or it does
// not decode. Its size in `w` and `h`.
cairo_surface_t* decodeResource(long id, int scale, int& w, int& h) {
    const kit::Resource* r = kit::findResource(id, scale);
    // The decoder takes the length as an int, so a larger resource is refused before the cast.
    if (!r || r->size > static_cast<size_t>(INT32_MAX)) return nullptr;
    int n = 0;
    // The final 4 asks for RGBA whatever the file holds, which is the layout packPremultiplied
    // reads; n receives the file's own channel count and is not used.
    unsigned char* rgba = stbi_load_from_memory(r->data, static_cast<int>(r->size), &w, &h, &n, 4);
    if (!rgba) return nullptr;
    cairo_surface_t* s = surfaceFromRgba(rgba, w, h);
    stbi_image_free(rgba);
    return s;
}

// A copy of `source` with pure white (255, 255, 255) made transparent.
cairo_surface_t* keyWhite(cairo_surface_t* source) {
    const int w = cairo_image_surface_get_width(source), h = cairo_image_surface_get_height(source);
    cairo_surface_t* keyed = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_surface_flush(source);
    const unsigned char* src = cairo_image_surface_get_data(source);
    unsigned char* dst = cairo_image_surface_get_data(keyed);
    if (!src || !dst) return keyed;
    const int ss = cairo_image_surface_get_stride(source);
    const int ds = cairo_image_surface_get_stride(keyed);
    for (long y = 0; y < h; ++y) {
        const uint32_t* s = reinterpret_cast<const uint32_t*>(src + y * ss);
        uint32_t* d = reinterpret_cast<uint32_t*>(dst + y * ds);
        // The whole word is compared, alpha included, so only fully opaque white is keyed. White
        // at half alpha is stored premultiplied as 0x80808080 and stays, as does a near-white such
        // as 254, 255, 255.
        for (long x = 0; x < w; ++x) d[x] = s[x] == 0xFFFFFFFFu ? 0u : s[x];
    }
    cairo_surface_mark_dirty(keyed);
    return keyed;
}

}  // namespace

CBitmap::CBitmap(long id) : resourceId(id) {
    int w = 0, h = 0;
    surface = decodeResource(id, 1, w, h);
    if (surface) {
        width = w;
        height = h;
    }
    // A picture that cannot be loaded is reported but not fatal: the object stays usable, and
    // paint returns early while there is no surface.
    if (!surface) std::fprintf(stderr, "********* Resource %d could NOT be loaded!\n", static_cast<int>(id));
}

// A picture of one opaque colour. With an empty size it returns before making a surface.
CBitmap::CBitmap(long w, long h, CColor color) {
    doubleTried = true;  // a blank picture has no other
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
    for (cairo_surface_t* s : {doubledKeyed, doubled, keyed, surface})
        if (s) cairo_surface_destroy(s);
}

// Gives up one reference; the last one deletes the object, so it must live on the heap and the
// caller must not use it afterwards.
void CBitmap::forget() {
    if (--refCount <= 0) delete this;
}

// The 2x picture, still owned by the bitmap, or null. It is looked for once: a failure is
// remembered too, so later paints neither decode nor print the message again.
cairo_surface_t* CBitmap::getDoubleSurface() {
    if (doubleTried) return doubled;
    doubleTried = true;
    if (!surface) return nullptr;
    int w = 0, h = 0;
    cairo_surface_t* s = decodeResource(resourceId, 2, w, h);
    if (!s) return nullptr;
    // Paint turns 1x coordinates into 2x ones by doubling them, so the sizes must match exactly: a
    // 30 x 20 picture needs one of 60 x 40.
    if (w != 2 * width || h != 2 * height) {
        std::fprintf(stderr, "Resource %d: the twice-resolution picture is %d x %d, not %ld x %ld; the 1x picture is used\n",
                     static_cast<int>(resourceId), w, h, 2 * width, 2 * height);
        cairo_surface_destroy(s);
        return nullptr;
    }
    doubled = s;
    return doubled;
}

// `offset` is the picture's point that lands on the top left corner of `dest`, in 1x pixels at
// every scale. For a strip of 40-pixel frames, offset.v = 80 shows the third; with dest.top = 10
// the whole picture then starts at 10 - 80 = -70.
void CBitmap::paint(CDrawContext* context, bool transparent, const CRect& dest, const CPoint& offset) {
    if (!context || !surface || dest.isEmpty()) return;
    // The part of `dest` the picture covers: only that changes.
    const CRect covered(dest.left - offset.h, dest.top - offset.v, dest.left - offset.h + width,
                        dest.top - offset.v + height);
    const CRect d(std::max(dest.left, covered.left), std::max(dest.top, covered.top),
                  std::min(dest.right, covered.right), std::min(dest.bottom, covered.bottom));
    const double scale = context->getScale();
    // The scale is tested first, so at scale 1 or below the 2x picture is never decoded.
    const int pictureScale = kit::pictureScaleFor(scale, scale > 1.0 && getDoubleSurface() != nullptr);
    cairo_surface_t* source = pictureScale == 2 ? doubled : surface;
    if (transparent) {
        // A reference to the member itself, so the keyed copy made below is kept for later paints.
        // Each resolution has its own.
        cairo_surface_t*& k = pictureScale == 2 ? doubledKeyed : keyed;
        if (!k) k = keyWhite(source);
        source = k;
    }
    cairo_t* cr = context->getCairo();
    // The clip, source and operator set below must not leak into the context's later drawing; the
    // restore undoes them.
    cairo_save(cr);
    if (pictureScale == 1 && kit::drawsNearest(scale, 1)) {
        // The 1x picture pixel for pixel (scaled by whole device pixels).
        cairo_rectangle(cr, static_cast<double>(dest.left), static_cast<double>(dest.top),
                        static_cast<double>(dest.width()), static_cast<double>(dest.height()));
        cairo_clip(cr);
        cairo_set_source_surface(cr, source, static_cast<double>(dest.left - offset.h),
                                 static_cast<double>(dest.top - offset.v));
        cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_NEAREST);
    } else if (kit::drawsNearest(scale, pictureScale)) {
        // The 2x picture at scale 2: one picture pixel per device pixel.
        cairo_rectangle(cr, static_cast<double>(dest.left), static_cast<double>(dest.top),
                        static_cast<double>(dest.width()), static_cast<double>(dest.height()));
        cairo_clip(cr);
        cairo_pattern_t* p = cairo_pattern_create_for_surface(source);
        cairo_matrix_t m;
        cairo_matrix_init_scale(&m, pictureScale, pictureScale);
        // A pattern matrix leads from the drawing to the picture, and the translation applies
        // before the scale: with dest.left = 10 and offset.h = 40, x = 10 becomes 40 and then
        // picture column 80.
        cairo_matrix_translate(&m, static_cast<double>(offset.h - dest.left), static_cast<double>(offset.v - dest.top));
        cairo_pattern_set_matrix(p, &m);
        cairo_pattern_set_filter(p, CAIRO_FILTER_NEAREST);
        cairo_set_source(cr, p);
        // The context holds its own reference to the pattern, so this one can go before the paint.
        cairo_pattern_destroy(p);
    } else if (!d.isEmpty()) {
        // Resampled: from the part of the picture that shows alone, its edge
        // pixels repeated outwards, so that neither a neighbouring film-strip
        // frame nor transparency around the picture bleeds into the edges.
        cairo_rectangle(cr, static_cast<double>(d.left), static_cast<double>(d.top), static_cast<double>(d.width()),
                        static_cast<double>(d.height()));
        cairo_clip(cr);
        // The part is cut in the picture's own pixels. In the strip example d.top - covered.top is
        // 10 + 70 = 80, so the 2x picture is cut from row 160. The part begins at d's corner,
        // which is why the matrix below needs no offset.
        cairo_surface_t* part = cairo_surface_create_for_rectangle(
            source, static_cast<double>((d.left - covered.left) * pictureScale),
            static_cast<double>((d.top - covered.top) * pictureScale), static_cast<double>(d.width() * pictureScale),
            static_cast<double>(d.height() * pictureScale));
        cairo_pattern_t* p = cairo_pattern_create_for_surface(part);
        cairo_matrix_t m;
        cairo_matrix_init_scale(&m, pictureScale, pictureScale);
        cairo_matrix_translate(&m, static_cast<double>(-d.left), static_cast<double>(-d.top));
        cairo_pattern_set_matrix(p, &m);
        cairo_pattern_set_filter(p, CAIRO_FILTER_GOOD);
        // Padding repeats the edge of `part`, not of the whole picture; it works only because the
        // pattern is made from the cut surface.
        cairo_pattern_set_extend(p, CAIRO_EXTEND_PAD);
        cairo_set_source(cr, p);
        cairo_pattern_destroy(p);
        cairo_surface_destroy(part);
    }
    // With an empty `d` the resampling branch has set neither clip nor source, so an unguarded
    // paint would reach beyond `dest`.
    if (!d.isEmpty()) {
        cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
        cairo_paint(cr);
    }
    cairo_restore(cr);
    // Reports the covered part alone, in the same logical pixels as `dest`; beyond the picture
    // nothing was changed.
    if (!d.isEmpty()) context->touched(d);
}

// The picture's own alpha still counts here; only the keying of white is left out.
void CBitmap::draw(CDrawContext* context, const CRect& dest, const CPoint& offset) {
    paint(context, false, dest, offset);
}

void CBitmap::drawTransparent(CDrawContext* context, const CRect& dest, const CPoint& offset) {
    paint(context, true, dest, offset);
}
