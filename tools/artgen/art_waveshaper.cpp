// The waveshaper editor's pictures: the window with its name plate, section
// plates, knob scales and captions; the curve view's red plotting square;
// the point handle; the knob, switch and slider parts; and the splash
// picture with the product's name and how to edit the curve.
//
// Layout numbers come from vitrane_resources.h, so the art sits exactly
// around the controls the editor places.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "artgen.h"
#include "vitrane_resources.h"

namespace {

using namespace art;
using namespace vitrane;

// --- Palette ---------------------------------------------------------------------

struct Rgb {
    int r, g, b;
};

constexpr Rgb kChassisTop = {44, 49, 58};
constexpr Rgb kChassisBottom = {27, 30, 36};
constexpr Rgb kPlate = {58, 65, 77};  // section plates: flat, so knob corners match
constexpr Rgb kPlateLight = {92, 101, 116};
constexpr Rgb kPlateDark = {24, 27, 33};
constexpr Rgb kLabel = {226, 232, 240};
constexpr Rgb kLabelDim = {160, 171, 186};
constexpr Rgb kTick = {178, 188, 202};
constexpr Rgb kAmber = {255, 170, 48};
constexpr Rgb kGroove = {20, 23, 28};
constexpr Rgb kRedCentre = {150, 22, 24};
constexpr Rgb kRedEdge = {104, 12, 16};
constexpr Rgb kBlue = {36, 84, 196};

void set(cairo_t* cr, Rgb c, double a = 1.0) {
    cairo_set_source_rgba(cr, c.r / 255.0, c.g / 255.0, c.b / 255.0, a);
}

Rgb mix(Rgb a, Rgb b, double t) {
    auto m = [t](int x, int y) { return static_cast<int>(std::lround(x + (y - x) * t)); };
    return {m(a.r, b.r), m(a.g, b.g), m(a.b, b.b)};
}

// A fixed pseudo-random value in [0, 1) per pixel: the same picture on every
// run.
double grain(int x, int y) {
    uint32_t h = static_cast<uint32_t>(x) * 374761393u + static_cast<uint32_t>(y) * 668265263u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return static_cast<double>((h ^ (h >> 16)) & 0xFFFF) / 65536.0;
}

enum Align { kLeft, kCentre, kRight };

// Text with its baseline at y, aligned on x; `engraved` adds a dark line
// above and a light one below, as letters cut into a plate.
void text(cairo_t* cr, const std::string& s, double x, double y, double size, bool bold, Rgb colour,
          Align align = kCentre, bool engraved = true) {
    useFace(cr, size, bold);
    cairo_text_extents_t te;
    cairo_text_extents(cr, s.c_str(), &te);
    double left = x;
    if (align == kCentre) left = x - te.x_advance / 2.0;
    if (align == kRight) left = x - te.x_advance;
    left = std::round(left);
    y = std::round(y);
    if (engraved) {
        set(cr, {0, 0, 0}, 0.55);
        cairo_move_to(cr, left, y - 1);
        cairo_show_text(cr, s.c_str());
        set(cr, {255, 255, 255}, 0.10);
        cairo_move_to(cr, left, y + 1);
        cairo_show_text(cr, s.c_str());
    }
    set(cr, colour);
    cairo_move_to(cr, left, y);
    cairo_show_text(cr, s.c_str());
}

// A raised plate: soft shadow, bevelled edge, flat face, with a sheen along
// its top `sheen` pixels (kept clear of the controls, whose pictures carry
// the flat face).
void plate(cairo_t* cr, double x, double y, double w, double h, double r, Rgb face, double sheen) {
    for (int i = 4; i >= 1; --i) {
        roundedRect(cr, x - i + 2, y - i + 3, w + 2 * i - 2, h + 2 * i - 2, r + i);
        set(cr, {0, 0, 0}, 0.07);
        cairo_fill(cr);
    }
    cairo_pattern_t* edge = cairo_pattern_create_linear(x, y, x + w * 0.3, y + h);
    cairo_pattern_add_color_stop_rgb(edge, 0, kPlateLight.r / 255.0, kPlateLight.g / 255.0, kPlateLight.b / 255.0);
    cairo_pattern_add_color_stop_rgb(edge, 1, kPlateDark.r / 255.0, kPlateDark.g / 255.0, kPlateDark.b / 255.0);
    roundedRect(cr, x, y, w, h, r);
    cairo_set_source(cr, edge);
    cairo_fill(cr);
    cairo_pattern_destroy(edge);
    roundedRect(cr, x + 1.5, y + 1.5, w - 3, h - 3, r - 1);
    set(cr, face);
    cairo_fill_preserve(cr);
    cairo_pattern_t* shine = cairo_pattern_create_linear(0, y, 0, y + sheen);
    cairo_pattern_add_color_stop_rgba(shine, 0, 1, 1, 1, 0.10);
    cairo_pattern_add_color_stop_rgba(shine, 1, 1, 1, 1, 0.0);
    cairo_set_source(cr, shine);
    cairo_save(cr);
    cairo_clip(cr);
    fill(cr, x, y, w, sheen);
    cairo_restore(cr);
    cairo_pattern_destroy(shine);
}

// A recessed frame: the inside is darker at its top and left.
void recess(cairo_t* cr, double x, double y, double w, double h, double r) {
    cairo_pattern_t* edge = cairo_pattern_create_linear(x, y, x, y + h);
    cairo_pattern_add_color_stop_rgb(edge, 0, 0.05, 0.06, 0.07);
    cairo_pattern_add_color_stop_rgb(edge, 1, 0.42, 0.45, 0.50);
    roundedRect(cr, x, y, w, h, r);
    cairo_set_source(cr, edge);
    cairo_fill(cr);
    cairo_pattern_destroy(edge);
}

// --- Knob scale (drawn into both the window and the knob picture) --------------------

// Eleven ticks from 225 degrees (lower left) clockwise over 270 degrees, the
// ends and the middle longer, about the knob centre (cx, cy).
void knobScale(cairo_t* cr, double cx, double cy) {
    smooth(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i <= 10; ++i) {
        const double a = (225.0 + 27.0 * i) * kPi / 180.0;
        const bool major = i == 0 || i == 5 || i == 10;
        const double r0 = major ? 23.0 : 24.0, r1 = major ? 28.0 : 26.5;
        const double s = std::sin(a), c = -std::cos(a);
        cairo_set_line_width(cr, major ? 1.6 : 1.1);
        set(cr, {0, 0, 0}, 0.5);
        cairo_move_to(cr, cx + r0 * s, cy + r0 * c + 0.8);
        cairo_line_to(cr, cx + r1 * s, cy + r1 * c + 0.8);
        cairo_stroke(cr);
        set(cr, major ? kLabel : kTick);
        cairo_move_to(cr, cx + r0 * s, cy + r0 * c);
        cairo_line_to(cr, cx + r1 * s, cy + r1 * c);
        cairo_stroke(cr);
    }
}

// The knob picture's own content about (cx, cy): the dark collar the handle
// runs in, and the metal cap.
void knobBody(cairo_t* cr, double cx, double cy) {
    smooth(cr);
    // Collar: a recessed ring, darker towards its top.
    cairo_pattern_t* collar = cairo_pattern_create_linear(cx, cy - 21, cx, cy + 21);
    cairo_pattern_add_color_stop_rgb(collar, 0, 0.04, 0.05, 0.06);
    cairo_pattern_add_color_stop_rgb(collar, 1, 0.20, 0.22, 0.26);
    cairo_arc(cr, cx, cy, 21.2, 0, 2 * kPi);
    cairo_set_source(cr, collar);
    cairo_fill(cr);
    cairo_pattern_destroy(collar);
    cairo_arc(cr, cx, cy, 20.0, 0, 2 * kPi);
    set(cr, kGroove);
    cairo_fill(cr);
    // The cap's shadow on the collar, then the cap: brushed metal lit from
    // the upper left, a knurled rim and a shallow dish.
    cairo_arc(cr, cx + 0.8, cy + 1.6, 15.2, 0, 2 * kPi);
    set(cr, {0, 0, 0}, 0.6);
    cairo_fill(cr);
    cairo_pattern_t* cap = cairo_pattern_create_linear(cx - 12, cy - 14, cx + 10, cy + 14);
    cairo_pattern_add_color_stop_rgb(cap, 0, 0.80, 0.83, 0.87);
    cairo_pattern_add_color_stop_rgb(cap, 0.5, 0.52, 0.56, 0.62);
    cairo_pattern_add_color_stop_rgb(cap, 1, 0.26, 0.28, 0.32);
    cairo_arc(cr, cx, cy, 14.6, 0, 2 * kPi);
    cairo_set_source(cr, cap);
    cairo_fill(cr);
    cairo_pattern_destroy(cap);
    cairo_set_line_width(cr, 0.8);
    for (int i = 0; i < 40; ++i) {
        const double a = i * 2 * kPi / 40;
        set(cr, (i % 2) ? Rgb{30, 33, 38} : Rgb{200, 206, 214}, 0.35);
        cairo_move_to(cr, cx + 12.6 * std::cos(a), cy + 12.6 * std::sin(a));
        cairo_line_to(cr, cx + 14.4 * std::cos(a), cy + 14.4 * std::sin(a));
        cairo_stroke(cr);
    }
    cairo_pattern_t* dish = cairo_pattern_create_radial(cx + 2, cy + 3, 1, cx, cy, 11.5);
    cairo_pattern_add_color_stop_rgb(dish, 0, 0.70, 0.73, 0.78);
    cairo_pattern_add_color_stop_rgb(dish, 0.85, 0.48, 0.52, 0.58);
    cairo_pattern_add_color_stop_rgb(dish, 1, 0.36, 0.39, 0.44);
    cairo_arc(cr, cx, cy, 11.5, 0, 2 * kPi);
    cairo_set_source(cr, dish);
    cairo_fill(cr);
    cairo_pattern_destroy(dish);
    // A thin dark rim and a highlight on the cap's upper left edge.
    cairo_set_line_width(cr, 1.0);
    cairo_arc(cr, cx, cy, 14.6, 0, 2 * kPi);
    set(cr, {12, 14, 17}, 0.8);
    cairo_stroke(cr);
    cairo_arc(cr, cx, cy, 13.9, kPi * 1.0, kPi * 1.6);
    set(cr, {236, 240, 245}, 0.55);
    cairo_stroke(cr);
}

// --- The window (136) --------------------------------------------------------------

constexpr double kLeftPlateX = 94, kLeftPlateW = 68;
constexpr double kRightPlateX = 440, kRightPlateW = 70;
constexpr double kSliderPlateX = 516, kSliderPlateW = 48;
constexpr double kPlateY = 6, kPlateH = 278;

double centreX(Corner c, int w) { return c.left + w / 2.0; }
double centreY(Corner c, int h) { return c.top + h / 2.0; }

void chassis(cairo_t* cr) {
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, kEditorHeight);
    cairo_pattern_add_color_stop_rgb(g, 0, kChassisTop.r / 255.0, kChassisTop.g / 255.0, kChassisTop.b / 255.0);
    cairo_pattern_add_color_stop_rgb(g, 1, kChassisBottom.r / 255.0, kChassisBottom.g / 255.0,
                                     kChassisBottom.b / 255.0);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    // Fine horizontal brushing, a stroke per device row.
    const int scale = scaleOf(cr);
    for (int y = 0; y < kEditorHeight * scale; ++y) {
        const double v = grain(0, y) - 0.5;
        cairo_set_source_rgba(cr, v > 0 ? 1 : 0, v > 0 ? 1 : 0, v > 0 ? 1 : 0, std::fabs(v) * 0.06);
        fill(cr, 0, static_cast<double>(y) / scale, kEditorWidth, 1.0 / scale);
    }
    // Bevelled outer edge.
    set(cr, {110, 118, 130});
    fill(cr, 0, 0, kEditorWidth, 1);
    fill(cr, 0, 0, 1, kEditorHeight);
    set(cr, {10, 11, 13});
    fill(cr, 0, kEditorHeight - 1, kEditorWidth, 1);
    fill(cr, kEditorWidth - 1, 0, 1, kEditorHeight);
}

void screw(cairo_t* cr, double x, double y) {
    smooth(cr);
    cairo_arc(cr, x + 0.5, y + 0.8, 3.4, 0, 2 * kPi);
    set(cr, {0, 0, 0}, 0.45);
    cairo_fill(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(x - 3, y - 3, x + 3, y + 3);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.86, 0.88, 0.90);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.38, 0.40, 0.44);
    cairo_arc(cr, x, y, 3.0, 0, 2 * kPi);
    cairo_set_source(cr, g);
    cairo_fill(cr);
    cairo_pattern_destroy(g);
    cairo_set_line_width(cr, 1.0);
    set(cr, {40, 42, 46});
    cairo_move_to(cr, x - 2.0, y - 1.2);
    cairo_line_to(cr, x + 2.0, y + 1.2);
    cairo_stroke(cr);
}

// The name plate: brushed aluminium with the product's name up its length
// and a hint that it opens the help picture.
void namePlate(cairo_t* cr) {
    const Box& b = kNamePlate;
    const double x = b.left, y = b.top, w = b.width(), h = b.height();
    smooth(cr);
    for (int i = 5; i >= 1; --i) {
        roundedRect(cr, x - i + 2, y - i + 4, w + 2 * i - 2, h + 2 * i - 2, 5 + i);
        set(cr, {0, 0, 0}, 0.08);
        cairo_fill(cr);
    }
    cairo_pattern_t* rim = cairo_pattern_create_linear(x, y, x + w, y + h);
    cairo_pattern_add_color_stop_rgb(rim, 0, 0.93, 0.94, 0.95);
    cairo_pattern_add_color_stop_rgb(rim, 1, 0.35, 0.37, 0.40);
    roundedRect(cr, x, y, w, h, 5);
    cairo_set_source(cr, rim);
    cairo_fill(cr);
    cairo_pattern_destroy(rim);
    cairo_pattern_t* face = cairo_pattern_create_linear(x, y, x + w, y);
    cairo_pattern_add_color_stop_rgb(face, 0, 0.66, 0.69, 0.73);
    cairo_pattern_add_color_stop_rgb(face, 0.45, 0.80, 0.82, 0.85);
    cairo_pattern_add_color_stop_rgb(face, 1, 0.60, 0.63, 0.67);
    roundedRect(cr, x + 1.5, y + 1.5, w - 3, h - 3, 4);
    cairo_set_source(cr, face);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(face);
    cairo_save(cr);
    cairo_clip(cr);
    const int scale = scaleOf(cr);
    for (int row = b.top * scale; row < b.bottom * scale; ++row) {
        const double v = grain(7, row) - 0.5;
        cairo_set_source_rgba(cr, v > 0 ? 1 : 0, v > 0 ? 1 : 0, v > 0 ? 1 : 0, std::fabs(v) * 0.16);
        fill(cr, x, static_cast<double>(row) / scale, w, 1.0 / scale);
    }
    cairo_restore(cr);
    screw(cr, x + 8, y + 8);
    screw(cr, x + w - 8, y + 8);
    screw(cr, x + 8, y + h - 8);
    screw(cr, x + w - 8, y + h - 8);

    // The name, reading upwards, cut into the plate.
    cairo_save(cr);
    cairo_translate(cr, x + w / 2.0 + 2, y + h / 2.0 + 8);
    cairo_rotate(cr, -kPi / 2);
    useFace(cr, 30, true);
    cairo_text_extents_t te;
    cairo_text_extents(cr, "VITRANE", &te);
    const double tx = -te.x_advance / 2.0, ty = 8;
    set(cr, {255, 255, 255}, 0.55);
    cairo_move_to(cr, tx + 0.8, ty + 1.0);
    cairo_show_text(cr, "VITRANE");
    set(cr, {34, 38, 46});
    cairo_move_to(cr, tx, ty);
    cairo_show_text(cr, "VITRANE");
    useFace(cr, 10, true);
    cairo_text_extents(cr, "WAVESHAPER", &te);
    set(cr, {255, 255, 255}, 0.45);
    cairo_move_to(cr, -te.x_advance / 2.0 + 0.6, 24.8);
    cairo_show_text(cr, "WAVESHAPER");
    set(cr, {150, 40, 34});
    cairo_move_to(cr, -te.x_advance / 2.0, 24);
    cairo_show_text(cr, "WAVESHAPER");
    cairo_restore(cr);

    // A small curve emblem above the name, and the help hint below it.
    const double ex = x + w / 2.0, ey = y + 30;
    cairo_arc(cr, ex, ey, 10.5, 0, 2 * kPi);
    set(cr, {34, 38, 46});
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.6);
    set(cr, {255, 150, 60});
    cairo_move_to(cr, ex - 7, ey + 5);
    cairo_curve_to(cr, ex - 2, ey + 5, ex - 4, ey - 5, ex + 7, ey - 5);
    cairo_stroke(cr);
    const double hy = y + h - 30;
    cairo_arc(cr, ex, hy, 7.5, 0, 2 * kPi);
    set(cr, {34, 38, 46});
    cairo_fill(cr);
    text(cr, "i", ex, hy + 4.5, 12, true, {240, 244, 248}, kCentre, false);
    text(cr, "HELP", ex, hy + 19, 9, true, {40, 44, 52}, kCentre, false);
}

// The frame round the curve view: a dark bezel with a bright inner lip.
void curveFrame(cairo_t* cr) {
    const double x = kShaperBox.left, y = kShaperBox.top, w = kShaperBox.width(), h = kShaperBox.height();
    smooth(cr);
    for (int i = 6; i >= 1; --i) {
        roundedRect(cr, x - 4 - i + 1, y - 4 - i + 3, w + 8 + 2 * i - 2, h + 8 + 2 * i - 2, 4 + i);
        set(cr, {0, 0, 0}, 0.08);
        cairo_fill(cr);
    }
    cairo_pattern_t* bezel = cairo_pattern_create_linear(x, y - 5, x, y + h + 5);
    cairo_pattern_add_color_stop_rgb(bezel, 0, 0.46, 0.50, 0.56);
    cairo_pattern_add_color_stop_rgb(bezel, 0.5, 0.20, 0.22, 0.26);
    cairo_pattern_add_color_stop_rgb(bezel, 1, 0.10, 0.11, 0.13);
    roundedRect(cr, x - 5, y - 5, w + 10, h + 10, 5);
    cairo_set_source(cr, bezel);
    cairo_fill(cr);
    cairo_pattern_destroy(bezel);
    recess(cr, x - 2, y - 2, w + 4, h + 4, 2);
    set(cr, {8, 9, 11});
    fill(cr, x - 1, y - 1, w + 2, h + 2);
}

void knobSection(cairo_t* cr, Corner knob, const char* label, const char* low, const char* high) {
    const double cx = centreX(knob, kKnobSize), cy = centreY(knob, kKnobSize);
    knobScale(cr, cx, cy);
    text(cr, label, cx, cy - 33, 10, true, kLabel);
    if (!low) return;
    const double ex = 27.0 * std::sin(225.0 * kPi / 180.0), ey = -27.0 * std::cos(225.0 * kPi / 180.0);
    text(cr, low, cx + ex + 1, cy + ey + 11, 9, false, kLabelDim, kCentre);
    text(cr, high, cx - ex - 1, cy + ey + 11, 9, false, kLabelDim, kCentre);
}

void switchCaption(cairo_t* cr, Corner sw, double baseline) {
    const double l = sw.left + kSwitchWidth * 0.25, r = sw.left + kSwitchWidth * 0.75;
    text(cr, "LP", l, baseline, 9, true, kLabel);
    text(cr, "HP", r, baseline, 9, true, kLabel);
}

// The slider's scale and captions: Dry at the top, Wet at the bottom.
void sliderSection(cairo_t* cr) {
    const double x = kDryWetSlider.left;
    const double groove = x + kSliderHandWidth / 2.0;
    text(cr, "DRY", groove + 4, kDryWetSlider.top - 6, 10, true, kLabel);
    text(cr, "WET", groove + 4, kDryWetSlider.top + kSliderBackHeight + 15, 10, true, kLabel);
    // Percent marks of the dry share to the left of the track, at the handle
    // centre's positions.
    const double top = kSliderMinPos + kSliderHandleOffsetY + kSliderHandVisibleHeight / 2.0;
    const double bottom = kSliderMaxPos + kSliderHandleOffsetY + kSliderHandVisibleHeight / 2.0;
    for (int k = 0; k <= 10; k += 5) {
        const double yy = top + (bottom - top) * k / 10.0;
        const std::string t = std::to_string(100 - 10 * k);
        text(cr, t, x - 4, yy + 3.5, 9, false, kLabelDim, kRight);
    }
}

void paintBackground(cairo_t* cr) {
    smooth(cr);
    chassis(cr);
    plate(cr, kLeftPlateX, kPlateY, kLeftPlateW, kPlateH, 5, kPlate, 34);
    plate(cr, kRightPlateX, kPlateY, kRightPlateW, kPlateH, 5, kPlate, 34);
    plate(cr, kSliderPlateX, kPlateY, kSliderPlateW, kPlateH, 5, kPlate, kDryWetSlider.top - kPlateY);
    namePlate(cr);
    curveFrame(cr);

    // Section headers.
    text(cr, "PRE", kLeftPlateX + kLeftPlateW / 2.0, 24, 11, true, kAmber);
    text(cr, "POST", kRightPlateX + kRightPlateW / 2.0, 24, 11, true, kAmber);
    smooth(cr);
    set(cr, kPlateDark);
    fill(cr, kLeftPlateX + 8, 29, kLeftPlateW - 16, 1);
    fill(cr, kRightPlateX + 8, 29, kRightPlateW - 16, 1);
    set(cr, kPlateLight);
    fill(cr, kLeftPlateX + 8, 30, kLeftPlateW - 16, 1);
    fill(cr, kRightPlateX + 8, 30, kRightPlateW - 16, 1);

    knobSection(cr, kPreGainKnob, "GAIN", "-\xE2\x88\x9E", "+6");
    knobSection(cr, kPreFilterKnob, "FILTER", nullptr, nullptr);
    knobSection(cr, kPostFilterKnob, "FILTER", nullptr, nullptr);
    knobSection(cr, kPostGainKnob, "GAIN", "-\xE2\x88\x9E", "+6");
    switchCaption(cr, kPreSwitch, kPreSwitch.top - 2);
    switchCaption(cr, kPostSwitch, kPostSwitch.top - 3);
    sliderSection(cr);
}

// --- The curve's background (138) ----------------------------------------------------

void paintShaperBackground(cairo_t* cr) {
    const double s = kShaperSize;
    smooth(cr);
    // Deep red, a little lighter in the middle.
    cairo_pattern_t* g = cairo_pattern_create_radial(s / 2, s / 2, 10, s / 2, s / 2, s * 0.75);
    cairo_pattern_add_color_stop_rgb(g, 0, kRedCentre.r / 255.0, kRedCentre.g / 255.0, kRedCentre.b / 255.0);
    cairo_pattern_add_color_stop_rgb(g, 1, kRedEdge.r / 255.0, kRedEdge.g / 255.0, kRedEdge.b / 255.0);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);

    // The unit square's grid in quarters, finer eighths fainter, on pixel
    // centres of the rows and columns the view maps them to.
    const double lo = kShaperUnitMin, hi = kShaperUnitMax, span = hi - lo;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (int k = 0; k <= 8; ++k) {
        const int p = static_cast<int>(lo + span * k / 8.0);
        const bool quarter = k % 2 == 0;
        set(cr, quarter ? Rgb{196, 70, 66} : Rgb{168, 44, 44}, quarter ? 0.55 : 0.35);
        fill(cr, p, lo, 1, span + 1);
        fill(cr, lo, p, span + 1, 1);
    }
    // The identity diagonal, dotted, as a reference for the drawn curve.
    for (int i = 0; i <= static_cast<int>(span); i += 4) {
        set(cr, {210, 110, 100}, 0.45);
        fill(cr, lo + i, hi - i, 1, 1);
    }
    // Axes along the bottom (input) and the left (output), with ticks.
    set(cr, {236, 150, 140});
    fill(cr, lo, hi, span + 1, 1);
    fill(cr, lo, lo, 1, span + 1);
    for (int k = 0; k <= 8; ++k) {
        const int p = static_cast<int>(lo + span * k / 8.0);
        const int len = k % 2 == 0 ? 4 : 2;
        fill(cr, p, hi + 1, 1, len);
        fill(cr, lo - len, p, len, 1);
    }
    smooth(cr);
    text(cr, "OUT", lo + 4, lo + 11, 9, true, {250, 196, 186}, kLeft, false);
    text(cr, "IN", hi - 3, hi - 5, 9, true, {250, 196, 186}, kRight, false);

    // The blue border, bevelled.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    set(cr, kBlue);
    fill(cr, 0, 0, s, 3);
    fill(cr, 0, s - 3, s, 3);
    fill(cr, 0, 0, 3, s);
    fill(cr, s - 3, 0, 3, s);
    set(cr, {96, 140, 236});
    fill(cr, 0, 0, s, 1);
    fill(cr, 0, 0, 1, s);
    set(cr, {14, 34, 96});
    fill(cr, 0, s - 1, s, 1);
    fill(cr, s - 1, 0, 1, s);
    set(cr, {40, 4, 6}, 0.7);
    fill(cr, 3, 3, s - 6, 1);
    fill(cr, 3, 3, 1, s - 6);
}

// --- Pixel-drawn parts with a see-through colour ---------------------------------------
//
// Drawn device pixel by device pixel: the 2x pictures get edges of their own
// resolution.

// Writes device pixel (x, y) of a picture whose pure white is see-through; a
// colour that would come out pure white is kept one step below.
void putPixel(DevicePixels& px, int x, int y, Rgb c) {
    if (c.r >= 255 && c.g >= 255 && c.b >= 255) c = {254, 254, 254};
    px.set(x, y, 0xFF000000u | (uint32_t(c.r) << 16) | (uint32_t(c.g) << 8) | uint32_t(c.b));
}

// Every device pixel pure white (see-through).
void clearToKey(DevicePixels& px) {
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) px.set(x, y, 0xFFFFFFFFu);
}

// Coverage of device pixel (x, y) by the ring rIn <= d <= rOut about
// (cx, cy) in logical pixels, by 4 x 4 samples.
double ringCover(const DevicePixels& px, int x, int y, double cx, double cy, double rIn, double rOut) {
    const double s = px.scale;
    int in = 0;
    for (int sy = 0; sy < 4; ++sy)
        for (int sx = 0; sx < 4; ++sx) {
            const double ox = (x + (sx + 0.5) / 4.0) / s, oy = (y + (sy + 0.5) / 4.0) / s;
            const double d = std::hypot(ox - cx, oy - cy);
            if (d >= rIn && d <= rOut) ++in;
        }
    return in / 16.0;
}

// The point handle (139): an amber ring with a dark outline; its middle is
// see-through, so the curve shows through the point it marks. Edges are
// blended towards the red they sit on.
void paintShaperHandle(cairo_t* cr) {
    DevicePixels px(cr);
    clearToKey(px);
    const double c = kShaperHandleSize / 2.0;
    const Rgb under = {128, 18, 20};
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            const double outline = ringCover(px, x, y, c, c, 2.9, 6.3);
            if (outline <= 0.0) continue;
            const double body = ringCover(px, x, y, c, c, 3.7, 5.5);
            // Lit from the upper left.
            const double ox = px.centre(x) - c, oy = px.centre(y) - c;
            const double light = 0.5 - 0.5 * (ox + oy) / (std::hypot(ox, oy) + 1e-9) * 0.707;
            const Rgb ring = mix({255, 150, 30}, {255, 226, 140}, light);
            const Rgb dark = {52, 20, 4};
            Rgb col = mix(dark, ring, body / std::max(outline, 1e-9));
            col = mix(under, col, outline);
            putPixel(px, x, y, col);
        }
}

// The knob handle (142): a small amber light, blended towards the dark
// collar it travels in.
void paintKnobHand(cairo_t* cr) {
    DevicePixels px(cr);
    clearToKey(px);
    const double c = kKnobHandSize / 2.0;
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            const double cover = ringCover(px, x, y, c, c, 0.0, 2.9);
            if (cover <= 0.0) continue;
            const double d = std::hypot(px.centre(x) - c + 0.6, px.centre(y) - c + 0.6);
            const Rgb hot = mix({255, 236, 170}, kAmber, std::min(1.0, d / 2.0));
            const Rgb col = mix(kGroove, mix(hot, {196, 96, 10}, std::max(0.0, d - 2.2)), cover);
            putPixel(px, x, y, col);
        }
}

// The slider handle (147): a fader cap with an amber index line. Its lowest
// rows stay see-through: the slider cuts them off at the bottom of its
// travel, so the cap looks the same at both ends. The bands of the cap lie
// on its logical rows and columns; its shading and rounded corners are
// worked out per device pixel.
void paintSliderHand(cairo_t* cr) {
    const int w = kSliderHandWidth, h = kSliderHandVisibleHeight;
    DevicePixels px(cr);
    clearToKey(px);
    const int s = px.scale;
    for (int dy = 0; dy < h * s; ++dy)
        for (int dx = 0; dx < w * s; ++dx) {
            if (inCutCorner(dx, dy, w, h, s)) continue;
            const int x = dx / s, y = dy / s;
            const double at = px.centre(dy) - 0.5;  // the row's place in the gradient
            Rgb col = mix({232, 236, 241}, {104, 112, 124}, at / (h - 1));
            col = mix(col, {70, 76, 86}, x == 0 || x == w - 1 ? 0.5 : (x == 1 ? 0.15 : 0.0));
            if (y == 0) col = mix(col, {250, 252, 254}, 0.5);
            if (y == h - 1) col = {38, 42, 48};
            if (x == w - 1 || x == w - 2) col = mix(col, {30, 33, 38}, 0.35);
            if (y == h / 2 - 1 || y == h / 2) col = y == h / 2 - 1 ? kAmber : Rgb{176, 92, 12};
            if ((y == 3 || y == h - 4) && x > 1 && x < w - 2) col = mix(col, {40, 44, 50}, 0.45);
            putPixel(px, dx, dy, col);
        }
}

// --- Knob, switch and slider track -----------------------------------------------------

// The knob (143): on the plate's flat face, so its corners meet the window
// around it without a seam; the scale continues from the window.
void paintKnobBack(cairo_t* cr) {
    set(cr, kPlate);
    cairo_paint(cr);
    const double c = kKnobSize / 2.0;
    knobScale(cr, c, c);
    knobBody(cr, c, c);
}

// One switch position: a dark slot with a metal block at the chosen end,
// its grip lit amber.
void switchImage(cairo_t* cr, double top, bool right) {
    const double w = kSwitchWidth, h = kSwitchImageHeight;
    set(cr, kPlate);
    fill(cr, 0, top, w, h);
    smooth(cr);
    recess(cr, 0.5, top + 0.5, w - 1, h - 1, 3);
    roundedRect(cr, 1.5, top + 1.5, w - 3, h - 3, 2.5);
    set(cr, kGroove);
    cairo_fill(cr);
    // The block.
    const double bx = right ? w - 22 : 2, bw = 20;
    roundedRect(cr, bx + 0.5, top + 3, bw, h - 4.5, 2);
    set(cr, {0, 0, 0}, 0.5);
    cairo_fill(cr);
    cairo_pattern_t* metal = cairo_pattern_create_linear(0, top + 2, 0, top + h - 2);
    cairo_pattern_add_color_stop_rgb(metal, 0, 0.88, 0.90, 0.93);
    cairo_pattern_add_color_stop_rgb(metal, 1, 0.42, 0.45, 0.50);
    roundedRect(cr, bx, top + 2, bw, h - 4.5, 2);
    cairo_set_source(cr, metal);
    cairo_fill(cr);
    cairo_pattern_destroy(metal);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (int i = 0; i < 3; ++i) {
        const double gx = bx + 6 + 3 * i;
        set(cr, {120, 60, 6});
        fill(cr, gx, top + 5, 1, h - 10);
        set(cr, kAmber);
        fill(cr, gx + 1, top + 5, 1, h - 10);
    }
}

void paintSwitch(cairo_t* cr) {
    switchImage(cr, 0, false);
    switchImage(cr, kSwitchImageHeight, true);
}

// The slider track (145): the groove under the handle's centre, percent
// ticks to its right, on the plate's face.
void paintSliderBack(cairo_t* cr) {
    set(cr, kPlate);
    cairo_paint(cr);
    const double gx = kSliderHandWidth / 2.0;  // the handle's centre column
    const double top = kSliderMinPos + kSliderHandleOffsetY + kSliderHandVisibleHeight / 2.0 - kDryWetSlider.top;
    const double bottom =
        kSliderMaxPos + kSliderHandleOffsetY + kSliderHandVisibleHeight / 2.0 - kDryWetSlider.top;
    smooth(cr);
    recess(cr, gx - 3, top - 6, 6, bottom - top + 12, 3);
    roundedRect(cr, gx - 2, top - 5, 4, bottom - top + 10, 2);
    set(cr, {6, 7, 9});
    cairo_fill(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    for (int k = 0; k <= 20; ++k) {
        const int yy = static_cast<int>(std::lround(top + (bottom - top) * k / 20.0));
        const bool major = k % 10 == 0, mid = k % 2 == 0;
        const int len = major ? 6 : (mid ? 4 : 2);
        set(cr, {0, 0, 0}, 0.5);
        fill(cr, gx + 5, yy + 1, len, 1);
        set(cr, major ? kLabel : kTick);
        fill(cr, gx + 5, yy, len, 1);
    }
}

// --- Splash (153) ------------------------------------------------------------------

// A mouse pictogram with the button used lit (0 left, 1 right, -1 none: a
// drag, shown with a motion arrow).
void mouseIcon(cairo_t* cr, double x, double y, int button) {
    smooth(cr);
    roundedRect(cr, x, y, 14, 20, 6);
    set(cr, {200, 208, 220});
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    cairo_move_to(cr, x + 7, y + 1);
    cairo_line_to(cr, x + 7, y + 8);
    cairo_move_to(cr, x + 1, y + 8);
    cairo_line_to(cr, x + 13, y + 8);
    cairo_stroke(cr);
    if (button >= 0) {
        const double bx = button == 0 ? x + 1.2 : x + 7.6;
        cairo_rectangle(cr, bx, y + 1.2, 5.2, 6.2);
        set(cr, kAmber);
        cairo_fill(cr);
    } else {
        cairo_rectangle(cr, x + 1.2, y + 1.2, 5.2, 6.2);
        set(cr, kAmber);
        cairo_fill(cr);
        set(cr, kAmber);
        cairo_set_line_width(cr, 1.4);
        cairo_move_to(cr, x + 18, y + 14);
        cairo_line_to(cr, x + 26, y + 6);
        cairo_stroke(cr);
        cairo_move_to(cr, x + 26, y + 6);
        cairo_line_to(cr, x + 21.5, y + 6.5);
        cairo_move_to(cr, x + 26, y + 6);
        cairo_line_to(cr, x + 25.5, y + 10.5);
        cairo_stroke(cr);
    }
}

void paintSplash(cairo_t* cr) {
    const double s = kSplashSize;
    smooth(cr);
    cairo_pattern_t* g = cairo_pattern_create_linear(0, 0, 0, s);
    cairo_pattern_add_color_stop_rgb(g, 0, 0.17, 0.19, 0.23);
    cairo_pattern_add_color_stop_rgb(g, 1, 0.08, 0.09, 0.11);
    cairo_set_source(cr, g);
    cairo_paint(cr);
    cairo_pattern_destroy(g);
    // Frame: blue outer line, dark inner bevel.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    set(cr, kBlue);
    fill(cr, 0, 0, s, 2);
    fill(cr, 0, s - 2, s, 2);
    fill(cr, 0, 0, 2, s);
    fill(cr, s - 2, 0, 2, s);
    smooth(cr);

    // Title with a red curve swash behind it.
    cairo_set_line_width(cr, 3.0);
    set(cr, {170, 30, 30}, 0.9);
    cairo_move_to(cr, 22, 64);
    cairo_curve_to(cr, 90, 64, 110, 20, 246, 22);
    cairo_stroke(cr);
    text(cr, "Vitrane", s / 2, 48, 34, true, {244, 246, 250}, kCentre, false);
    text(cr, "drawn-curve waveshaper  \xC2\xB7  version 1.0", s / 2, 78, 10, false, kLabelDim, kCentre, false);

    set(cr, {70, 78, 92});
    fill(cr, 24, 92, s - 48, 1);

    struct Line {
        int button;
        const char* action;
        const char* how;
    };
    const Line lines[] = {
        {0, "Add a point", "left click on the curve area"},
        {-1, "Move a point", "drag it; the ends move up and down"},
        {1, "Delete a point", "right click on it (not the ends)"},
    };
    double y = 104;
    for (const Line& l : lines) {
        mouseIcon(cr, 26, y, l.button);
        text(cr, l.action, 62, y + 9, 12, true, {236, 240, 246}, kLeft, false);
        text(cr, l.how, 62, y + 23, 10, false, kLabelDim, kLeft, false);
        y += 38;
    }
    set(cr, {70, 78, 92});
    fill(cr, 24, 218, s - 48, 1);
    text(cr, "Up to 50 points. The curve sets output (up)", s / 2, 234, 9.5, false, kLabelDim, kCentre, false);
    text(cr, "against input (right), mirrored below zero.", s / 2, 247, 9.5, false, kLabelDim, kCentre, false);
    text(cr, "Click to close", s / 2, 262, 9.5, true, kAmber, kCentre, false);
}

void addWaveshaperPictures(std::vector<Picture>& p) {
    p.push_back({"waveshaper", kBackgroundId, Format::Jpeg, kEditorWidth, kEditorHeight, paintBackground});
    p.push_back({"waveshaper", kShaperBackgroundId, Format::Jpeg, kShaperSize, kShaperSize, paintShaperBackground});
    p.push_back({"waveshaper", kShaperHandleId, Format::Bmp, kShaperHandleSize, kShaperHandleSize, paintShaperHandle});
    p.push_back({"waveshaper", kKnobHandId, Format::Bmp, kKnobHandSize, kKnobHandSize, paintKnobHand});
    p.push_back({"waveshaper", kKnobBackId, Format::Jpeg, kKnobSize, kKnobSize, paintKnobBack});
    p.push_back({"waveshaper", kSwitchId, Format::Jpeg, kSwitchWidth, kSwitchImageHeight * kSwitchImages, paintSwitch});
    p.push_back({"waveshaper", kSliderBackId, Format::Jpeg, kSliderBackWidth, kSliderBackHeight, paintSliderBack});
    p.push_back({"waveshaper", kSliderHandId, Format::Bmp, kSliderHandWidth, kSliderHandHeight, paintSliderHand});
    p.push_back({"waveshaper", kSplashId, Format::Jpeg, kSplashSize, kSplashSize, paintSplash});
}

const Registrar reg(addWaveshaperPictures);

}  // namespace
