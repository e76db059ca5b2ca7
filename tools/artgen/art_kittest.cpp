// The probe pictures of the kit's test editor: flat colours and simple
// shapes whose pixels the kit tests check.
#include <cstdint>
#include <cstring>

#include "artgen.h"
#include "kittest_ids.h"

namespace {

using namespace art;

using art::rgb;
void rgb(cairo_t* cr, kittest::Rgb c) { art::rgb(cr, c.r, c.g, c.b); }

// --- Kit test editor: probe pictures -------------------------------------------

void paintTestBackground(cairo_t* cr) {
    cairo_surface_t* s = cairo_get_target(cr);
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < kittest::kHeight; ++y)
        for (int x = 0; x < kittest::kWidth; ++x) {
            const kittest::Rgb c = kittest::backgroundAt(x, y);
            const uint32_t px = 0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b;
            std::memcpy(data + y * stride + x * 4, &px, 4);
        }
    cairo_surface_mark_dirty(s);
}

void paintTestKnobStrip(cairo_t* cr) {
    const int n = kittest::kKnobFrames, sz = kittest::kKnobFrameSize;
    for (int i = 0; i < n; ++i) {
        rgb(cr, kittest::knobFrame(i));
        fill(cr, 0, i * sz, sz, sz);
        rgb(cr, 255, 255, 255);
        fill(cr, 0, i * sz, 1, 1);
        fill(cr, sz - 1, i * sz, 1, 1);
        fill(cr, 0, i * sz + sz - 1, 1, 1);
        fill(cr, sz - 1, i * sz + sz - 1, 1, 1);
    }
}

void paintFlat(cairo_t* cr, kittest::Rgb c) {
    rgb(cr, c);
    cairo_paint(cr);
}

void paintHalves(cairo_t* cr, kittest::Rgb upper, kittest::Rgb lower, int w, int half) {
    rgb(cr, upper);
    fill(cr, 0, 0, w, half);
    rgb(cr, lower);
    fill(cr, 0, half, w, half);
}

void paintTestHandle(cairo_t* cr) {
    rgb(cr, 255, 255, 255);
    cairo_paint(cr);
    // A disc of radius 3 about the centre pixel, drawn pixel by pixel so the
    // white corners stay exactly white.
    rgb(cr, kittest::kHandleColor);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x)
            if ((x - 3) * (x - 3) + (y - 3) * (y - 3) <= 9) fill(cr, x, y, 1, 1);
}

void addKitTestPictures(std::vector<Picture>& p) {
    using namespace kittest;
    p.push_back({"kittest", kBackground, Format::Png, kWidth, kHeight, paintTestBackground});
    p.push_back({"kittest", kKnobStrip, Format::Png, kKnobFrameSize, kKnobFrameSize * kKnobFrames,
                 paintTestKnobStrip});
    p.push_back({"kittest", kKnobBack, Format::Jpeg, 27, 27,
                 [](cairo_t* cr) { paintFlat(cr, kKnobBackColor); }});
    p.push_back({"kittest", kKnobHandle, Format::Bmp, 7, 7, paintTestHandle});
    p.push_back({"kittest", kSliderTrack, Format::Png, 19, 100,
                 [](cairo_t* cr) { paintFlat(cr, kTrackColor); }});
    p.push_back({"kittest", kSliderHandle, Format::Bmp, 17, 10,
                 [](cairo_t* cr) { paintFlat(cr, kSliderHandleColor); }});
    p.push_back({"kittest", kOnOff, Format::Png, 30, 40,
                 [](cairo_t* cr) { paintHalves(cr, kOffColor, kOnColor, 30, 20); }});
    p.push_back({"kittest", kKick, Format::Png, 21, 34,
                 [](cairo_t* cr) { paintHalves(cr, kKickUp, kKickDown, 21, 17); }});
    p.push_back({"kittest", kSplash, Format::Png, 120, 80,
                 [](cairo_t* cr) { paintFlat(cr, kSplashColor); }});
    p.push_back({"kittest", kSwitch, Format::Png, 42, 34,
                 [](cairo_t* cr) { paintHalves(cr, kSwitchLeft, kSwitchRight, 42, 17); }});
    p.push_back({"kittest", kMovie, Format::Png, 30, 20,
                 [](cairo_t* cr) { paintHalves(cr, kMovieOff, kMovieOn, 30, 10); }});
}


const Registrar reg(addKitTestPictures);

}  // namespace
