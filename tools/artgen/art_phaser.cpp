// The phaser's pictures: the panel with every caption and frame, the knob
// and its pointer, the slider track and cap, the step and extend buttons and
// the information picture. Positions come from the layout the editor uses
// (avarn_resources.h), so each small picture matches the panel under it
// pixel for pixel: the panel draws every control with the same routine as
// the control's own picture, on the same flat plate colour.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "artgen.h"
#include "avarn_resources.h"
#include "version.h"

namespace {

using namespace art;
using namespace avarn;

// --- Palette -------------------------------------------------------------------

const Colour kChassisTop = {44, 47, 55};
const Colour kChassisBottom = {24, 26, 31};
const Colour kPlate = {58, 64, 77};         // every control sits on this, flat
const Colour kPlateLight = {96, 104, 121};  // the plates' lit edge
const Colour kPlateDark = {27, 30, 37};     // their shaded edge
const Colour kRecess = {21, 23, 28};        // holes and slots
const Colour kCaption = {222, 227, 236};
const Colour kDim = {172, 180, 196};        // scale labels
const Colour kAccent = {255, 158, 54};      // section titles, pointers, lit LED
const Colour kTick = {176, 184, 200};
const Colour kDisplay = {kDisplayBack, kDisplayBack, kDisplayBack};
const Colour kKnobSkirt = {30, 31, 35};
const Colour kPointer = {255, 183, 92};

// --- Small helpers ---------------------------------------------------------------

// Text with its ink centred on x (horizontally) and its baseline at y.
void textCentred(cairo_t* cr, const char* s, double x, double y) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s, &e);
    cairo_move_to(cr, std::round(x - e.width / 2 - e.x_bearing), y);
    cairo_show_text(cr, s);
}

void textLeft(cairo_t* cr, const char* s, double x, double y) {
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, s);
}

void textRight(cairo_t* cr, const char* s, double x, double y) {
    cairo_text_extents_t e;
    cairo_text_extents(cr, s, &e);
    cairo_move_to(cr, std::round(x - e.width - e.x_bearing), y);
    cairo_show_text(cr, s);
}

// Letter-spaced capitals for section titles.
void titleCentred(cairo_t* cr, const std::string& s, double x, double y, double spacing = 1.2) {
    double width = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        cairo_text_extents_t e;
        const std::string ch(1, s[i]);
        cairo_text_extents(cr, ch.c_str(), &e);
        width += e.x_advance + (i + 1 < s.size() ? spacing : 0);
    }
    double pen = std::round(x - width / 2);
    for (char c : s) {
        const std::string ch(1, c);
        cairo_text_extents_t e;
        cairo_text_extents(cr, ch.c_str(), &e);
        cairo_move_to(cr, pen, y);
        cairo_show_text(cr, ch.c_str());
        pen += e.x_advance + spacing;
    }
}

// A 1-pixel frame around (x, y, w, h) in window pixels: `top` on the top and
// left edges, `bottom` on the others. Drawn outside the given box.
void bevel(cairo_t* cr, int x, int y, int w, int h, Colour top, Colour bottom, double alpha = 1.0) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    use(cr, top, alpha);
    fill(cr, x - 1, y - 1, w + 2, 1);
    fill(cr, x - 1, y, 1, h);
    use(cr, bottom, alpha);
    fill(cr, x - 1, y + h, w + 2, 1);
    fill(cr, x + w, y, 1, h);
    smooth(cr);
}

// A display's sunken window: the kit fills the box itself (grey, dark text);
// the panel frames it.
void displayWell(cairo_t* cr, const Box& b) {
    use(cr, kDisplay);
    fill(cr, b.left, b.top, b.width(), b.height());
    bevel(cr, b.left, b.top, b.width(), b.height(), kRecess, kPlateLight);
    bevel(cr, b.left - 1, b.top - 1, b.width() + 2, b.height() + 2, kPlateDark, {78, 85, 100}, 0.8);
}

// --- Knob ------------------------------------------------------------------------

// The knob at (cx, cy) on the flat plate: its scale, the well it turns in and
// the knob itself without its pointer. The knob picture is this routine at the
// picture's centre, so it matches the panel exactly.
void paintKnobSite(cairo_t* cr, double cx, double cy) {
    smooth(cr);
    // Scale: eleven ticks over the 270 degrees the pointer travels, the two
    // ends and the middle longer.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (int i = 0; i <= 10; ++i) {
        const double a = (225.0 + 27.0 * i) * kPi / 180.0;
        const bool major = i == 0 || i == 5 || i == 10;
        const double r0 = 16.2, r1 = major ? 20.0 : 18.6;
        cairo_move_to(cr, cx + r0 * std::sin(a), cy - r0 * std::cos(a));
        cairo_line_to(cr, cx + r1 * std::sin(a), cy - r1 * std::cos(a));
        cairo_set_line_width(cr, major ? 1.3 : 1.0);
        use(cr, kTick, major ? 0.95 : 0.6);
        cairo_stroke(cr);
    }
    // The well: a soft shadow ring the knob stands in.
    cairo_pattern_t* well = cairo_pattern_create_radial(cx, cy, 12.0, cx, cy, 15.2);
    stop(well, 0.0, kRecess, 0.9);
    stop(well, 1.0, kRecess, 0.0);
    cairo_set_source(cr, well);
    cairo_arc(cr, cx, cy, 15.2, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(well);
    // Drop shadow, down and to the right.
    cairo_pattern_t* shadow = cairo_pattern_create_radial(cx + 1.0, cy + 1.6, 11.0, cx + 1.0, cy + 1.6, 14.5);
    stop(shadow, 0.0, {0, 0, 0}, 0.55);
    stop(shadow, 1.0, {0, 0, 0}, 0.0);
    cairo_set_source(cr, shadow);
    cairo_arc(cr, cx + 1.0, cy + 1.6, 14.5, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(shadow);

    // The skirt: dark, lit from the upper left.
    cairo_pattern_t* skirt = cairo_pattern_create_linear(cx - 9, cy - 12, cx + 9, cy + 12);
    stop(skirt, 0.0, {74, 76, 84});
    stop(skirt, 0.45, kKnobSkirt);
    stop(skirt, 1.0, {14, 14, 17});
    cairo_set_source(cr, skirt);
    cairo_arc(cr, cx, cy, 12.9, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(skirt);
    // Rim highlight and shade.
    cairo_set_line_width(cr, 0.9);
    cairo_pattern_t* rim = cairo_pattern_create_linear(cx - 10, cy - 10, cx + 10, cy + 10);
    stop(rim, 0.0, {150, 154, 166}, 0.9);
    stop(rim, 0.5, {60, 62, 70}, 0.3);
    stop(rim, 1.0, {0, 0, 0}, 0.8);
    cairo_set_source(cr, rim);
    cairo_arc(cr, cx, cy, 12.45, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_pattern_destroy(rim);
    // The face the pointer runs on: a slightly lighter ring with a sheen.
    cairo_pattern_t* face = cairo_pattern_create_radial(cx - 3, cy - 4, 1.0, cx, cy, 11.5);
    stop(face, 0.0, {66, 68, 76});
    stop(face, 1.0, {36, 37, 42});
    cairo_set_source(cr, face);
    cairo_arc(cr, cx, cy, 11.4, 0, 2 * kPi);
    cairo_fill(cr);
    // The aluminium cap.
    cairo_pattern_t* cap = cairo_pattern_create_linear(cx - 5, cy - 5, cx + 5, cy + 5);
    stop(cap, 0.0, {232, 234, 238});
    stop(cap, 0.5, {168, 172, 180});
    stop(cap, 1.0, {104, 108, 116});
    cairo_set_source(cr, cap);
    cairo_arc(cr, cx, cy, 5.6, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(cap);
    cairo_set_line_width(cr, 0.8);
    use(cr, {20, 20, 24}, 0.8);
    cairo_arc(cr, cx, cy, 6.0, 0, 2 * kPi);
    cairo_stroke(cr);
    // A glint on the cap.
    cairo_pattern_t* glint = cairo_pattern_create_radial(cx - 2, cy - 2.2, 0.2, cx - 2, cy - 2.2, 3.2);
    stop(glint, 0.0, {250, 250, 252}, 0.85);
    stop(glint, 1.0, {250, 250, 252}, 0.0);
    cairo_set_source(cr, glint);
    cairo_arc(cr, cx - 2, cy - 2.2, 3.2, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(glint);
    cairo_pattern_destroy(face);
}

void paintKnobBack(cairo_t* cr) {
    use(cr, kPlate);
    cairo_paint(cr);
    paintKnobSite(cr, kKnobSize / 2.0, kKnobSize / 2.0);
}

// Pure white is the see-through colour of the handles: anything else that
// came out white is made a shade off it.
void keepWhiteForSeeThrough(DevicePixels& px) {
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x)
            if ((px.get(x, y) & 0xffffff) == 0xffffff) px.set(x, y, 0xfffefefe);
}

uint32_t argb(Colour c) {
    auto ch = [](double v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 255.0))); };
    return 0xff000000u | ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}

// The pointer: a lit dot, its edge blended into the knob face it rides on;
// pixels it hardly covers are pure white, so they are left out.
void paintKnobHandle(cairo_t* cr) {
    use(cr, {0, 0, 0});
    cairo_paint(cr);
    DevicePixels px(cr);
    const double s = px.scale;
    const double c = kKnobHandleSize / 2.0, radius = 2.75;
    const Colour edge = {44, 45, 51};  // the face under the dot
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            // Coverage from 8 x 8 samples per device pixel.
            int in = 0;
            double lightSum = 0;
            for (int sy = 0; sy < 8; ++sy)
                for (int sx = 0; sx < 8; ++sx) {
                    const double dx = (x + (sx + 0.5) / 8) / s - c, dy = (y + (sy + 0.5) / 8) / s - c;
                    if (dx * dx + dy * dy > radius * radius) continue;
                    ++in;
                    // Lit from the upper left.
                    lightSum += std::clamp(0.5 - 0.35 * (dx + dy) / radius, 0.0, 1.0);
                }
            const double cover = in / 64.0;
            if (cover < 0.12) {
                px.set(x, y, 0xffffffffu);
                continue;
            }
            const double light = lightSum / in;
            const Colour core = mix({214, 118, 28}, {255, 222, 160}, light);
            px.set(x, y, argb(mix(edge, core, std::min(1.0, cover * 1.1))));
        }
    // Corners left pure white; nothing else is.
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x) {
            const uint32_t p = px.get(x, y);
            if ((p & 0xffffff) == 0xffffff) {
                const double dx = px.centre(x) - c, dy = px.centre(y) - c;
                if (dx * dx + dy * dy < radius * radius) px.set(x, y, 0xfffefefe);
            }
        }
}

// --- Slider ----------------------------------------------------------------------

// The track picture: a sunken channel with a slot down its middle. The
// handle's centre travels from 13 (value 1) to 237 (value 0) in the picture.
void paintSliderTrack(cairo_t* cr, double x, double y) {
    const int w = kSliderWidth, h = kSliderHeight;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Channel, darker at the back.
    cairo_pattern_t* ch = cairo_pattern_create_linear(0, 0, w, 0);
    stop(ch, 0.0, {30, 33, 40});
    stop(ch, 0.5, {40, 44, 53});
    stop(ch, 1.0, {46, 51, 61});
    cairo_set_source(cr, ch);
    fill(cr, 0, 0, w, h);
    cairo_pattern_destroy(ch);
    // Its edges: shaded top and left, lit bottom and right.
    use(cr, kRecess);
    fill(cr, 0, 0, w, 1);
    fill(cr, 0, 0, 1, h);
    use(cr, {34, 37, 45});
    fill(cr, 1, 1, w - 2, 1);
    fill(cr, 1, 1, 1, h - 2);
    use(cr, kPlateLight);
    fill(cr, 0, h - 1, w, 1);
    fill(cr, w - 1, 0, 1, h);
    // The slot the cap runs in.
    use(cr, {8, 9, 11});
    fill(cr, 8, 7, 3, h - 13);
    use(cr, {70, 76, 90});
    fill(cr, 11, 7, 1, h - 13);
    fill(cr, 8, h - 7, 4, 1);
    // Short guide marks every eighth of the travel, both sides.
    for (int i = 0; i <= 8; ++i) {
        const int yy = 13 + i * 28;
        use(cr, {110, 118, 136}, i % 4 == 0 ? 0.9 : 0.55);
        fill(cr, 3, yy, i % 4 == 0 ? 4 : 3, 1);
        fill(cr, i % 4 == 0 ? 12 : 13, yy, i % 4 == 0 ? 4 : 3, 1);
    }
    cairo_restore(cr);
    smooth(cr);
}

void paintSliderBack(cairo_t* cr) { paintSliderTrack(cr, 0, 0); }

// The cap: brushed grey with a lit top, a shaded bottom and an orange line
// across its middle; its corners are rounded off see-through (the four
// corner pixels at 1x).
void paintSliderHandle(cairo_t* cr) {
    const int w = kSliderHandleWidth, h = kSliderHandleHeight;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_pattern_t* body = cairo_pattern_create_linear(0, 0, 0, h);
    stop(body, 0.0, {226, 229, 235});
    stop(body, 0.45, {178, 182, 192});
    stop(body, 0.55, {150, 155, 166});
    stop(body, 1.0, {96, 100, 110});
    cairo_set_source(cr, body);
    cairo_paint(cr);
    cairo_pattern_destroy(body);
    use(cr, {244, 246, 250});
    fill(cr, 1, 0, w - 2, 1);
    use(cr, {54, 57, 64});
    fill(cr, 1, h - 1, w - 2, 1);
    fill(cr, w - 1, 1, 1, h - 2);
    use(cr, {200, 204, 212});
    fill(cr, 0, 1, 1, h - 2);
    // Grip lines above and below the centre line.
    use(cr, {120, 125, 136});
    fill(cr, 3, 2, w - 6, 1);
    fill(cr, 3, 7, w - 6, 1);
    use(cr, kAccent);
    fill(cr, 1, 4, w - 2, 2);
    use(cr, {160, 84, 20});
    fill(cr, 1, 5, w - 2, 1);
    DevicePixels px(cr);
    keepWhiteForSeeThrough(px);
    for (int y = 0; y < px.height; ++y)
        for (int x = 0; x < px.width; ++x)
            if (inCutCorner(x, y, w, h, px.scale)) px.set(x, y, 0xffffffffu);
}

// --- Buttons ---------------------------------------------------------------------

// One frame of a step button at (x, y): a raised key with an arrow, or the
// same key pressed in with its arrow lit.
void paintStepKey(cairo_t* cr, double x, double y, bool up, bool pressed) {
    const double w = kStepWidth, h = kStepFrameHeight;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rectangle(cr, 0, 0, w, h);
    cairo_clip(cr);
    use(cr, kRecess);
    cairo_paint(cr);
    smooth(cr);
    const double inset = pressed ? 1.5 : 1.0;
    cairo_pattern_t* key = cairo_pattern_create_linear(0, 0, 0, h);
    if (pressed) {
        stop(key, 0.0, {40, 43, 50});
        stop(key, 1.0, {62, 67, 78});
    } else {
        stop(key, 0.0, {118, 125, 140});
        stop(key, 0.5, {84, 90, 104});
        stop(key, 1.0, {60, 65, 76});
    }
    cairo_set_source(cr, key);
    roundedRect(cr, inset, inset, w - 2 * inset, h - 2 * inset, 2.0);
    cairo_fill(cr);
    cairo_pattern_destroy(key);
    cairo_set_line_width(cr, 1.0);
    use(cr, pressed ? Colour{20, 22, 26} : Colour{160, 168, 184}, pressed ? 0.9 : 0.7);
    roundedRect(cr, inset + 0.5, inset + 0.5, w - 2 * inset - 1, h - 2 * inset - 1, 1.6);
    cairo_stroke(cr);
    // The arrow.
    const double cx = w / 2.0, cy = h / 2.0 + (pressed ? 0.6 : 0.0);
    const double s = up ? -1.0 : 1.0;
    cairo_move_to(cr, cx - 4.5, cy - 2.2 * s);
    cairo_line_to(cr, cx + 4.5, cy - 2.2 * s);
    cairo_line_to(cr, cx, cy + 2.6 * s);
    cairo_close_path(cr);
    use(cr, pressed ? kAccent : Colour{232, 236, 242});
    cairo_fill(cr);
    cairo_restore(cr);
}

void paintStep(cairo_t* cr, bool up) {
    paintStepKey(cr, 0, 0, up, false);
    paintStepKey(cr, 0, kStepFrameHeight, up, true);
}

// One frame of the extend button: a small square key with an LED, dark when
// off, lit when on.
void paintExtendKey(cairo_t* cr, double x, double y, bool on) {
    const double s = kExtendSize;
    cairo_save(cr);
    cairo_translate(cr, x, y);
    cairo_rectangle(cr, 0, 0, s, s);
    cairo_clip(cr);
    use(cr, kRecess);
    cairo_paint(cr);
    smooth(cr);
    cairo_pattern_t* key = cairo_pattern_create_linear(0, 0, 0, s);
    stop(key, 0.0, on ? Colour{92, 98, 112} : Colour{118, 125, 140});
    stop(key, 1.0, on ? Colour{52, 56, 66} : Colour{60, 65, 76});
    cairo_set_source(cr, key);
    roundedRect(cr, 1, 1, s - 2, s - 2, 2.0);
    cairo_fill(cr);
    cairo_pattern_destroy(key);
    // LED.
    const double c = s / 2.0;
    if (on) {
        cairo_pattern_t* glow = cairo_pattern_create_radial(c, c, 0.5, c, c, 5.5);
        stop(glow, 0.0, {255, 236, 190});
        stop(glow, 0.45, kAccent);
        stop(glow, 1.0, {140, 60, 10});
        cairo_set_source(cr, glow);
        cairo_pattern_destroy(glow);
    } else {
        cairo_pattern_t* dark = cairo_pattern_create_radial(c - 1, c - 1, 0.5, c, c, 4.0);
        stop(dark, 0.0, {110, 72, 44});
        stop(dark, 1.0, {44, 30, 22});
        cairo_set_source(cr, dark);
        cairo_pattern_destroy(dark);
    }
    cairo_arc(cr, c, c, 3.6, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_set_line_width(cr, 0.8);
    use(cr, {16, 16, 18}, 0.9);
    cairo_arc(cr, c, c, 3.8, 0, 2 * kPi);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void paintExtend(cairo_t* cr) {
    paintExtendKey(cr, 0, 0, false);
    paintExtendKey(cr, 0, kExtendSize, true);
}

// --- Panel -----------------------------------------------------------------------

// A raised plate of flat colour with lit and shaded edges and a soft shadow.
void plate(cairo_t* cr, int x, int y, int w, int h) {
    smooth(cr);
    for (int i = 4; i >= 1; --i) {
        use(cr, {0, 0, 0}, 0.10);
        roundedRect(cr, x - 1 + i * 0.5, y + i * 0.75, w + 2, h + 1, 4.0);
        cairo_fill(cr);
    }
    use(cr, kPlateDark);
    roundedRect(cr, x - 1, y - 1, w + 2, h + 2, 4.0);
    cairo_fill(cr);
    use(cr, kPlateLight);
    roundedRect(cr, x - 1, y - 1, w + 1, h + 1, 4.0);
    cairo_fill(cr);
    use(cr, kPlate);
    roundedRect(cr, x, y, w - 0.5, h - 0.5, 3.5);
    cairo_fill(cr);
}

void sectionTitle(cairo_t* cr, const char* title, double cx, double baseline, double spacing = 1.2) {
    useFace(cr, 9.0, true);
    use(cr, kAccent);
    titleCentred(cr, title, cx, baseline, spacing);
}

void caption(cairo_t* cr, const char* text, double cx, double baseline) {
    useFace(cr, 9.5);
    use(cr, kCaption);
    textCentred(cr, text, cx, baseline);
}

// A thin bracket over a group of knobs with its name in the middle.
void groupLabel(cairo_t* cr, const char* text, double x0, double x1, double y) {
    useFace(cr, 9.0);
    cairo_text_extents_t e;
    cairo_text_extents(cr, text, &e);
    const double cx = (x0 + x1) / 2, half = e.width / 2 + 4;
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    use(cr, kDim, 0.55);
    fill(cr, x0, y - 3, 1, 4);
    fill(cr, x1 - 1, y - 3, 1, 4);
    fill(cr, x0, y - 3, std::round(cx - half - x0), 1);
    fill(cr, std::round(cx + half), y - 3, std::round(x1 - cx - half), 1);
    smooth(cr);
    use(cr, kDim);
    textCentred(cr, text, cx, y);
}

double knobCentreX(long tag) {
    for (const KnobPlace& k : kKnobs)
        if (k.tag == tag) return k.knob.left + kKnobSize / 2.0;
    return 0;
}

// A tick on a slider's scale and its label, at the handle centre for `v`.
double sliderY(double v) { return kSliderTopPos + kSliderHandleHeight / 2.0 + (1.0 - v) * (kSliderBottomPos - kSliderTopPos); }

void sliderScale(cairo_t* cr, const Box& t, bool labelsLeft, const std::vector<std::pair<double, const char*>>& marks) {
    for (const auto& m : marks) {
        const int y = static_cast<int>(std::floor(sliderY(m.first)));
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        use(cr, kTick, 0.85);
        if (labelsLeft)
            fill(cr, t.left - 6, y, 4, 1);
        else
            fill(cr, t.right + 2, y, 4, 1);
        smooth(cr);
        if (!m.second || !*m.second) continue;
        // The infinity sign is small in the face: a size up for it.
        useFace(cr, std::strstr(m.second, "\xE2\x88\x9E") ? 11.0 : 9.0);
        use(cr, kDim);
        if (labelsLeft)
            textRight(cr, m.second, t.left - 8, y + 3.5);
        else
            textLeft(cr, m.second, t.right + 8, y + 3.5);
    }
}

void screw(cairo_t* cr, double cx, double cy) {
    smooth(cr);
    use(cr, {0, 0, 0}, 0.5);
    cairo_arc(cr, cx + 0.6, cy + 0.8, 3.8, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_t* head = cairo_pattern_create_linear(cx - 4, cy - 4, cx + 4, cy + 4);
    stop(head, 0.0, {200, 204, 212});
    stop(head, 1.0, {84, 88, 98});
    cairo_set_source(cr, head);
    cairo_arc(cr, cx, cy, 3.4, 0, 2 * kPi);
    cairo_fill(cr);
    cairo_pattern_destroy(head);
    cairo_set_line_width(cr, 1.1);
    use(cr, {40, 42, 48});
    cairo_move_to(cr, cx - 2.3, cy + 1.1);
    cairo_line_to(cr, cx + 2.3, cy - 1.1);
    cairo_stroke(cr);
}

void paintBackground(cairo_t* cr) {
    smooth(cr);
    // Chassis.
    cairo_pattern_t* chassis = cairo_pattern_create_linear(0, 0, 0, kHeight);
    stop(chassis, 0.0, kChassisTop);
    stop(chassis, 1.0, kChassisBottom);
    cairo_set_source(cr, chassis);
    cairo_paint(cr);
    cairo_pattern_destroy(chassis);
    // Header: a darker band with the name plate.
    cairo_pattern_t* header = cairo_pattern_create_linear(0, 0, 0, 29);
    stop(header, 0.0, {30, 32, 38});
    stop(header, 1.0, {16, 17, 21});
    cairo_set_source(cr, header);
    fill(cr, 0, 0, kWidth, 29);
    cairo_pattern_destroy(header);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    use(cr, {70, 75, 88});
    fill(cr, 0, 29, kWidth, 1);
    use(cr, {8, 9, 11});
    fill(cr, 0, 28, kWidth, 1);
    smooth(cr);
    screw(cr, 7.5, 14.5);
    screw(cr, 493.5, 14.5);

    // The name: bold, with a sweep drawn through an accent bar before it.
    cairo_set_line_width(cr, 1.6);
    use(cr, kAccent);
    for (int i = 0; i < 30; ++i) {
        const double x = 21 + i * 0.9;
        const double y = 14.5 - 6.0 * std::sin(i / 29.0 * 2 * kPi) * (0.4 + 0.6 * i / 29.0);
        if (i == 0)
            cairo_move_to(cr, x, y);
        else
            cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
    useFace(cr, 17.0, true);
    use(cr, {236, 239, 245});
    textLeft(cr, "Varn", 52, 21);
    cairo_text_extents_t e;
    cairo_text_extents(cr, "Varn", &e);
    use(cr, kAccent);
    textLeft(cr, "Phaser", 52 + e.x_advance, 21);
    cairo_text_extents_t e2;
    cairo_text_extents(cr, "Phaser", &e2);
    useFace(cr, 9.0);
    use(cr, kDim);
    textLeft(cr, "STEREO ALL-PASS PHASER  \xC2\xB7  3 TO 23 STAGES", std::round(52 + e.x_advance + e2.x_advance + 12), 20);

    // The information button where the information area lies.
    {
        const Box& b = kInfoArea;
        use(cr, {0, 0, 0}, 0.45);
        roundedRect(cr, b.left + 0.5, b.top + 1.5, b.width(), b.height(), 3.0);
        cairo_fill(cr);
        cairo_pattern_t* key = cairo_pattern_create_linear(0, b.top, 0, b.bottom);
        stop(key, 0.0, {96, 102, 118});
        stop(key, 1.0, {50, 54, 64});
        cairo_set_source(cr, key);
        roundedRect(cr, b.left, b.top, b.width(), b.height(), 3.0);
        cairo_fill(cr);
        cairo_pattern_destroy(key);
        cairo_set_line_width(cr, 1.0);
        use(cr, {150, 158, 176}, 0.6);
        roundedRect(cr, b.left + 0.5, b.top + 0.5, b.width() - 1, b.height() - 1, 2.5);
        cairo_stroke(cr);
        useFace(cr, 9.0, true);
        use(cr, {236, 239, 245});
        titleCentred(cr, "INFO", (b.left + b.right) / 2.0, b.top + 12.5, 0.8);
    }

    // Plates.
    const int top = 35, bottom = 322;
    plate(cr, 8, top, 58, bottom - top);      // ENV / LFO
    plate(cr, 72, top, 220, 119);             // envelope
    plate(cr, 72, 160, 220, bottom - 160);    // LFO and sweep
    plate(cr, 300, top, 92, 92);              // drive
    plate(cr, 300, 133, 92, 90);              // feedback
    plate(cr, 300, 229, 92, bottom - 229);    // stages
    plate(cr, 396, top, 98, bottom - top);    // mix and gain

    // Section titles.
    sectionTitle(cr, "ENV/LFO", 37, top + 12, 0.4);
    sectionTitle(cr, "ENVELOPE FOLLOWER", 182, top + 12);
    sectionTitle(cr, "LFO SWEEP", 182, 160 + 12);
    sectionTitle(cr, "DRIVE", 346, top + 12);
    sectionTitle(cr, "FEEDBACK", 346, 133 + 12);
    sectionTitle(cr, "STAGES", 346, 229 + 12);
    sectionTitle(cr, "OUTPUT", 445, top + 12);

    // Knob groups and captions.
    const double capEnv = 76, capLfo = 216;
    groupLabel(cr, "TIME", knobCentreX(kTagAttack) - 20, knobCentreX(kTagRelease) + 21, 61);
    groupLabel(cr, "RANGE", knobCentreX(kTagMinEnv) - 20, knobCentreX(kTagMaxEnv) + 21, 61);
    groupLabel(cr, "MODULATION", knobCentreX(kTagFreq) - 21, knobCentreX(kTagStereo) + 21, 200);
    groupLabel(cr, "SWEEP RANGE", knobCentreX(kTagMinFreq) - 20, knobCentreX(kTagMaxFreq) + 21, 200);
    caption(cr, "Attack", knobCentreX(kTagAttack), capEnv);
    caption(cr, "Release", knobCentreX(kTagRelease), capEnv);
    caption(cr, "Min", knobCentreX(kTagMinEnv), capEnv);
    caption(cr, "Max", knobCentreX(kTagMaxEnv), capEnv);
    caption(cr, "Rate", knobCentreX(kTagFreq), capLfo);
    caption(cr, "Stereo", knobCentreX(kTagStereo), capLfo);
    caption(cr, "Min", knobCentreX(kTagMinFreq), capLfo);
    caption(cr, "Max", knobCentreX(kTagMaxFreq), capLfo);

    // Units under the displays.
    useFace(cr, 9.0);
    use(cr, kDim);
    for (const KnobPlace& k : kKnobs) {
        const char* unit = nullptr;
        switch (k.tag) {
            case kTagAttack:
            case kTagRelease:
                unit = "ms";
                break;
            case kTagFreq:
                unit = "Hz";
                break;
            case kTagStereo:
                unit = "phase";
                break;
            default:
                break;
        }
        if (unit) textCentred(cr, unit, (k.display.left + k.display.right) / 2.0, k.display.bottom + 10);
    }

    // Knobs and their displays.
    for (const KnobPlace& k : kKnobs) {
        paintKnobSite(cr, k.knob.left + kKnobSize / 2.0, k.knob.top + kKnobSize / 2.0);
        displayWell(cr, k.display);
    }
    displayWell(cr, kStageDisplay);

    // Step buttons, released, in their holes.
    for (auto [x, y, up] : {std::make_tuple(kStepUpLeft, kStepUpTop, true),
                            std::make_tuple(kStepDownLeft, kStepDownTop, false)}) {
        bevel(cr, x, y, kStepWidth, kStepFrameHeight, kPlateDark, kPlateLight);
        paintStepKey(cr, x, y, up, false);
    }
    // Extend, off, with its name beside it.
    bevel(cr, kExtendLeft, kExtendTop, kExtendSize, kExtendSize, kPlateDark, kPlateLight);
    paintExtendKey(cr, kExtendLeft, kExtendTop, false);
    useFace(cr, 9.5);
    use(cr, kCaption);
    textRight(cr, "extend", kExtendLeft - 5, kExtendTop + 10.5);

    // Sliders: tracks, scales and end labels.
    for (const SliderPlace& s : kSliders) paintSliderTrack(cr, s.track.left, s.track.top);
    const Box envLfo = kSliders[0].track, gain = kSliders[1].track, dryWet = kSliders[2].track;
    sliderScale(cr, envLfo, true, {{1.0, "ENV"}, {0.75, ""}, {0.5, "50%"}, {0.25, ""}, {0.0, "LFO"}});
    sliderScale(cr, gain, true, {{1.0, "+6"}, {0.5, "0"}, {0.354, "-3"}, {0.25, "-6"}, {0.125, "-12"}, {0.0, "-\xE2\x88\x9E"}});
    sliderScale(cr, dryWet, false, {{1.0, ""}, {0.75, ""}, {0.5, ""}, {0.25, ""}, {0.0, ""}});
    caption(cr, "dry", (dryWet.left + dryWet.right) / 2.0, 56);
    caption(cr, "wet", (dryWet.left + dryWet.right) / 2.0, 314);
    caption(cr, "gain", (gain.left + gain.right) / 2.0, 56);
    caption(cr, "dB", (gain.left + gain.right) / 2.0, 314);
}

// --- Information picture ---------------------------------------------------------

void paintSplash(cairo_t* cr) {
    smooth(cr);
    const double w = kSplashWidth, h = kSplashHeight;
    cairo_pattern_t* bg = cairo_pattern_create_linear(0, 0, 0, h);
    stop(bg, 0.0, {40, 44, 54});
    stop(bg, 1.0, {20, 22, 27});
    cairo_set_source(cr, bg);
    cairo_paint(cr);
    cairo_pattern_destroy(bg);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    use(cr, kAccent);
    fill(cr, 0, 0, w, 2);
    use(cr, {110, 118, 136});
    fill(cr, 0, 2, 1, h - 2);
    use(cr, {6, 6, 8});
    fill(cr, w - 1, 2, 1, h - 2);
    fill(cr, 0, h - 1, w, 1);
    smooth(cr);

    useFace(cr, 15.0, true);
    use(cr, {236, 239, 245});
    textLeft(cr, "Varn", 12, 22);
    cairo_text_extents_t e;
    cairo_text_extents(cr, "Varn", &e);
    use(cr, kAccent);
    textLeft(cr, "Phaser", 12 + e.x_advance, 22);
    useFace(cr, 9.0);
    use(cr, kDim);
    const std::string version = std::string("version ") + SUITE_VERSION_STRING;
    textRight(cr, version.c_str(), w - 12, 21);
    textLeft(cr, "Stereo phaser of 3 to 23 all-pass stages \xC2\xB7 Tobrin's freeware stuff", 12, 35);

    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    use(cr, {70, 76, 90});
    fill(cr, 12, 41, w - 24, 1);
    smooth(cr);

    struct Line {
        const char* head;
        const char* text;
    };
    const Line lines[] = {
        {"ENVELOPE", "Attack, Release: how fast it follows the input;"},
        {"", "Min, Max: how far its level moves the sweep."},
        {"LFO SWEEP", "Rate up to 2 Hz, 10 Hz with extend; Stereo"},
        {"", "offsets the right LFO; Min, Max: sweep range."},
        {"ENV/LFO", "How much envelope and LFO move the sweep."},
        {"DRIVE", "Soft saturation ahead of the all-pass chain."},
        {"FEEDBACK", "How much of the chain's output goes round again."},
        {"STAGES", "3 to 23 all-pass stages: more stages, more notches."},
        {"OUTPUT", "Dry (saturated) against phased signal; gain."},
    };
    double y = 55;
    for (const Line& l : lines) {
        useFace(cr, 9.0, true);
        use(cr, kAccent);
        textLeft(cr, l.head, 12, y);
        useFace(cr, 9.0);
        use(cr, kCaption);
        textLeft(cr, l.text, 74, y);
        y += 11.5;
    }
    useFace(cr, 9.0);
    use(cr, kDim);
    textRight(cr, "click to close", w - 12, h - 7);
}

void addPhaserPictures(std::vector<Picture>& p) {
    p.push_back({"phaser", kBackgroundId, Format::Jpeg, kWidth, kHeight, paintBackground});
    p.push_back({"phaser", kKnobBackId, Format::Jpeg, kKnobSize, kKnobSize, paintKnobBack});
    p.push_back({"phaser", kKnobHandleId, Format::Bmp, kKnobHandleSize, kKnobHandleSize, paintKnobHandle});
    p.push_back({"phaser", kStepDownId, Format::Jpeg, kStepWidth, 2 * kStepFrameHeight,
                 [](cairo_t* cr) { paintStep(cr, false); }});
    p.push_back({"phaser", kExtendId, Format::Jpeg, kExtendSize, 2 * kExtendSize, paintExtend});
    p.push_back({"phaser", kStepUpId, Format::Jpeg, kStepWidth, 2 * kStepFrameHeight,
                 [](cairo_t* cr) { paintStep(cr, true); }});
    p.push_back({"phaser", kSliderBackId, Format::Jpeg, kSliderWidth, kSliderHeight, paintSliderBack});
    p.push_back({"phaser", kSliderHandleId, Format::Bmp, kSliderHandleWidth, kSliderHandleHeight,
                 paintSliderHandle});
    p.push_back({"phaser", kSplashId, Format::Jpeg, kSplashWidth, kSplashHeight, paintSplash});
}

const Registrar reg(addPhaserPictures);

}  // namespace
