// The probe pictures of the kit's test editor: flat colours and simple
// shapes whose pixels the kit tests check.
#include <cstdint>

#include "artgen.h"
#include "kittest_ids.h"

namespace {

using namespace art;

using art::rgb;
// Takes the kit's colour struct. The using-declaration above keeps art::rgb's other overloads
// visible beside this one, which would otherwise hide them from the calls below that pass three
// numbers.
void rgb(cairo_t* cr, kittest::Rgb c) { art::rgb(cr, c.r, c.g, c.b); }

// --- Kit test editor: probe pictures -------------------------------------------

void paintTestBackground(cairo_t* cr) {
    DevicePixels px(cr);
    // Walks device pixels, not picture units, so the scale goes to backgroundAt along with the
    // position.
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            const kittest::Rgb c = kittest::backgroundAt(x, y, px.scale);
            // Packed as opaque ARGB: a colour of 1, 2, 3 becomes 0xFF010203.
            px.set(x, y, 0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b);
        }
}

// Each frame flat, its four corner device pixels white.
void paintTestKnobStrip(cairo_t* cr) {
    const int n = kittest::kKnobFrames, sz = kittest::kKnobFrameSize, s = scaleOf(cr);
    for (int i = 0; i < n; ++i) {
        rgb(cr, kittest::knobFrame(i));
        fill(cr, 0, i * sz, sz, sz);
        // The corners come after the flat fill, which would otherwise cover them.
        rgb(cr, 255, 255, 255);
        // Frame edges in device pixels, with bottom and right inclusive, hence the - 1. With sz 20
        // and s 2, frame 1 has top 40, bottom 79 and right 39.
        const int top = i * sz * s, bottom = (i + 1) * sz * s - 1, right = sz * s - 1;
        devicePixel(cr, 0, top);
        devicePixel(cr, right, top);
        devicePixel(cr, 0, bottom);
        devicePixel(cr, right, bottom);
        cairo_fill(cr);
    }
}

void paintFlat(cairo_t* cr, kittest::Rgb c) {
    rgb(cr, c);
    cairo_paint(cr);
}

// Covers a height of 2 * half, so half must be half the registered picture height.
void paintHalves(cairo_t* cr, kittest::Rgb upper, kittest::Rgb lower, int w, int half) {
    rgb(cr, upper);
    fill(cr, 0, 0, w, half);
    rgb(cr, lower);
    fill(cr, 0, half, w, half);
}

void paintTestHandle(cairo_t* cr) {
    rgb(cr, 255, 255, 255);
    cairo_paint(cr);
    // A disc of radius 3 about the picture's centre, drawn device pixel by
    // device pixel so the white corners stay exactly white.
    DevicePixels px(cr);
    const kittest::Rgb c = kittest::kHandleColor;
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            // 3.5 is the middle of the 7 x 7 picture. At scale 1, pixel (0, 3) has dx -3 and dy 0,
            // so 9 <= 9 paints it; pixel (0, 2) gives 10 and stays white.
            const double dx = px.centre(x) - 3.5, dy = px.centre(y) - 3.5;
            if (dx * dx + dy * dy <= 9) px.set(x, y, 0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | c.b);
        }
}

void addKitTestPictures(std::vector<Picture>& p) {
    using namespace kittest;
    p.push_back({"kittest", kBackground, Format::Png, kWidth, kHeight, paintTestBackground});
    p.push_back({"kittest", kKnobStrip, Format::Png, kKnobFrameSize, kKnobFrameSize * kKnobFrames,
                 paintTestKnobStrip});
    p.push_back({"kittest", kKnobBack, Format::Jpeg, 27, 27,
                 [](cairo_t* cr) { paintFlat(cr, kKnobBackColor); }});
    // The 7 x 7 size is tied to the 3.5 centre in paintTestHandle; change both together.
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
    // The halves are stacked, so kSwitchLeft fills the upper 17 rows and kSwitchRight the lower
    // 17.
    p.push_back({"kittest", kSwitch, Format::Png, 42, 34,
                 [](cairo_t* cr) { paintHalves(cr, kSwitchLeft, kSwitchRight, 42, 17); }});
    p.push_back({"kittest", kMovie, Format::Png, 30, 20,
                 [](cairo_t* cr) { paintHalves(cr, kMovieOff, kMovieOn, 30, 10); }});
}


// Constructing this object during static initialisation hands over addKitTestPictures, which
// nothing here calls directly.
const Registrar reg(addKitTestPictures);

}  // namespace
