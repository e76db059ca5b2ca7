// The compressor's pictures: the editor background, the knob film strip,
// the saturation switch, the information picture and the display's glyph
// strip.
//
// The knob frames and the switch are drawn opaque over the background, so
// whatever of the panel lies under them is drawn into them as well: the
// panel's colour depends on the row only (a vertical gradient brushed
// horizontally), and the knob scales are drawn by the same code around
// every knob and in every frame.
#include <cmath>
#include <cstdint>
#include <string>

#include "artgen.h"
#include "ctextdisplay.h"
#include "qel_resources.h"
#include "version.h"

namespace {

using namespace art;
using qel::Box;

struct Col {
    double r, g, b;
};

Col mix(Col a, Col b, double t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
Col hex(uint32_t v) { return {((v >> 16) & 255) / 255.0, ((v >> 8) & 255) / 255.0, (v & 255) / 255.0}; }
void source(cairo_t* cr, Col c, double alpha = 1.0) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// --- Palette -------------------------------------------------------------------

const Col kLabel = hex(0xd9dce6);       // knob labels and lettering
const Col kLabelDim = hex(0x9a9fb2);    // secondary lettering
const Col kAccent = hex(0xa78bff);      // lit scale, lamp: the glyphs' violet
const Col kAccentHot = hex(0xe6dcff);   // the lamp's core
const Col kShadow = hex(0x07080b);
const Col kHighlight = hex(0x6b7080);

// --- Panel ---------------------------------------------------------------------

// A repeatable value in [-1, 1] for row y.
double rowNoise(int y) {
    uint32_t h = static_cast<uint32_t>(y + 1000) * 2654435761u;
    h ^= h >> 15;
    h *= 2246822519u;
    h ^= h >> 13;
    return static_cast<double>(h & 0xffff) / 32767.5 - 1.0;
}

// The faceplate's colour in device row `row` of a picture at `scale`, with
// fine horizontal brushing (a grain value per device row); the same for
// every column. Three sections: a darker header with the name plate, the
// lighter control section, and a dark foot with the lettering.
constexpr int kHeaderEnd = 38;  // grooves between the sections
constexpr int kFootStart = 130;
Col panelRow(int row, int scale) {
    const int y = row / scale;                         // the logical row, for the sections
    const double at = (row + 0.5) / scale - 0.5;       // and where in it, for the gradients
    Col c;
    if (y < kHeaderEnd) {
        c = mix(hex(0x30333c), hex(0x24262d), at / kHeaderEnd);
    } else if (y < kFootStart) {
        const double t = (at - kHeaderEnd) / (kFootStart - kHeaderEnd);
        c = mix(hex(0x424653), hex(0x2c2f38), t);
    } else {
        const double t = (at - kFootStart) / (qel::kEditorHeight - kFootStart);
        c = mix(hex(0x22242a), hex(0x18191d), t);
    }
    const double n = 0.5 * rowNoise(row) + 0.25 * (rowNoise(row - 1) + rowNoise(row + 1));
    const double k = 1.0 + 0.05 * n;
    return {c.r * k, c.g * k, c.b * k};
}

// Rows y0 .. y1 - 1 of the panel, columns x0 .. x1 - 1, drawn `dy` rows
// lower than they lie in the editor, a device row at a time.
void paintPanel(cairo_t* cr, int x0, int x1, int y0, int y1, int dy) {
    const int s = scaleOf(cr);
    for (int row = y0 * s; row < y1 * s; ++row) {
        source(cr, panelRow(row, s));
        fill(cr, x0, static_cast<double>(row + dy * s) / s, x1 - x0, 1.0 / s);
    }
}

// Text with its left edge at x on baseline y (both rounded to pixels).
void text(cairo_t* cr, const char* s, double x, double y) {
    cairo_move_to(cr, std::round(x), std::round(y));
    cairo_show_text(cr, s);
}

double textWidth(cairo_t* cr, const char* s) {
    cairo_text_extents_t te;
    cairo_text_extents(cr, s, &te);
    return te.x_advance;
}

// Engraved text: a dark copy one pixel up, the light text over it, a faint
// light edge one pixel down, as letters cut into the panel.
void engraved(cairo_t* cr, const char* s, double x, double y, Col c) {
    source(cr, kShadow, 0.7);
    text(cr, s, x, y - 1);
    source(cr, c);
    text(cr, s, x, y);
}

// Text with letters spaced apart by `spacing` pixels.
double spacedWidth(cairo_t* cr, const char* s, double spacing) {
    double w = 0;
    for (const char* p = s; *p; ++p) {
        const char one[2] = {*p, 0};
        w += textWidth(cr, one) + (p[1] ? spacing : 0);
    }
    return w;
}

void spaced(cairo_t* cr, const char* s, double x, double y, double spacing) {
    double at = x;
    for (const char* p = s; *p; ++p) {
        const char one[2] = {*p, 0};
        cairo_move_to(cr, at, std::round(y));
        cairo_show_text(cr, one);
        at += textWidth(cr, one) + spacing;
    }
}

// A recess: the edge lit from the top left shows dark at the top and left,
// light at the bottom and right.
void recess(cairo_t* cr, double x, double y, double w, double h, double r, Col inside) {
    roundedRect(cr, x - 1, y - 1, w + 2, h + 2, r + 1);
    cairo_pattern_t* edge = cairo_pattern_create_linear(0, y - 1, 0, y + h + 1);
    cairo_pattern_add_color_stop_rgba(edge, 0, 0, 0, 0, 0.75);
    cairo_pattern_add_color_stop_rgba(edge, 0.6, 0, 0, 0, 0.35);
    cairo_pattern_add_color_stop_rgba(edge, 1, kHighlight.r, kHighlight.g, kHighlight.b, 0.9);
    cairo_set_source(cr, edge);
    cairo_fill(cr);
    cairo_pattern_destroy(edge);
    roundedRect(cr, x, y, w, h, r);
    source(cr, inside);
    cairo_fill(cr);
}

// A screw head with a slot at angle `a`.
void screw(cairo_t* cr, double cx, double cy, double a) {
    cairo_arc(cr, cx + 0.5, cy + 0.8, 3.6, 0, 2 * kPi);
    source(cr, kShadow, 0.6);
    cairo_fill(cr);
    cairo_pattern_t* head = cairo_pattern_create_radial(cx - 1.2, cy - 1.2, 0.3, cx, cy, 3.4);
    cairo_pattern_add_color_stop_rgb(head, 0, 0.78, 0.80, 0.84);
    cairo_pattern_add_color_stop_rgb(head, 0.7, 0.46, 0.48, 0.53);
    cairo_pattern_add_color_stop_rgb(head, 1, 0.28, 0.29, 0.33);
    cairo_arc(cr, cx, cy, 3.2, 0, 2 * kPi);
    cairo_set_source(cr, head);
    cairo_fill(cr);
    cairo_pattern_destroy(head);
    cairo_set_line_width(cr, 1.1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, cx - 2.4 * std::cos(a), cy - 2.4 * std::sin(a));
    cairo_line_to(cr, cx + 2.4 * std::cos(a), cy + 2.4 * std::sin(a));
    source(cr, hex(0x1d1e22), 0.9);
    cairo_stroke(cr);
}

// An engraved horizontal groove across the panel at row y.
void groove(cairo_t* cr, int x0, int x1, int y) {
    source(cr, kShadow, 0.55);
    fill(cr, x0, y, x1 - x0, 1);
    source(cr, kHighlight, 0.35);
    fill(cr, x0, y + 1, x1 - x0, 1);
}

// --- Knobs ---------------------------------------------------------------------

// Knob geometry relative to the knob's centre, which is the centre of its
// 28 x 26 box.
constexpr double kKnobRadius = 8.5;     // the knob's body
constexpr double kTrackRadius = 11.4;   // the lit arc
constexpr double kTickInner = 14.0;     // scale ticks, from ...
constexpr double kTickOuter = 16.0;     // ... to
constexpr int kTicks = 11;

// Clockwise from the top, in degrees, for value v.
double knobAngle(double v) { return 225.0 + qel::kKnobSweepDegrees * v; }
// The same as Cairo's angle (from +x, clockwise since y grows downwards).
double cairoAngle(double degrees) { return (degrees - 90.0) * kPi / 180.0; }

// The scale around a knob centred at (cx, cy): ticks at every tenth, the
// ends and the centre longer. Drawn into the background and into every knob
// frame alike.
void knobScale(cairo_t* cr, double cx, double cy) {
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (int i = 0; i < kTicks; ++i) {
        const bool major = i == 0 || i == kTicks / 2 || i == kTicks - 1;
        const double a = cairoAngle(knobAngle(i / static_cast<double>(kTicks - 1)));
        const double r0 = major ? kTickInner - 0.6 : kTickInner;
        const double r1 = major ? kTickOuter + 0.6 : kTickOuter;
        cairo_move_to(cr, cx + r0 * std::cos(a), cy + r0 * std::sin(a));
        cairo_line_to(cr, cx + r1 * std::cos(a), cy + r1 * std::sin(a));
        cairo_set_line_width(cr, major ? 1.3 : 1.0);
        source(cr, major ? hex(0xb9bdca) : hex(0x7f8494));
        cairo_stroke(cr);
    }
}

// One knob at value v centred at (cx, cy): the arc track lit up to the
// value, the body with its shadow, and the pointer.
void knobBody(cairo_t* cr, double cx, double cy, double v) {
    const double a0 = cairoAngle(knobAngle(0.0));
    const double a1 = cairoAngle(knobAngle(1.0));
    const double av = cairoAngle(knobAngle(v));
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);

    // Track: a dark groove over the whole sweep.
    cairo_set_line_width(cr, 2.6);
    cairo_arc(cr, cx, cy, kTrackRadius, a0, a1);
    source(cr, hex(0x111217));
    cairo_stroke(cr);
    // Lit up to the value, with a soft glow.
    if (v > 0) {
        cairo_set_line_width(cr, 3.8);
        cairo_arc(cr, cx, cy, kTrackRadius, a0, av);
        source(cr, kAccent, 0.25);
        cairo_stroke(cr);
        cairo_set_line_width(cr, 1.8);
        cairo_arc(cr, cx, cy, kTrackRadius, a0, av);
        source(cr, kAccent);
        cairo_stroke(cr);
    }

    // Shadow cast down and to the right.
    for (int i = 3; i >= 1; --i) {
        cairo_arc(cr, cx + 0.6 * i, cy + 0.9 * i, kKnobRadius + 0.4 * i, 0, 2 * kPi);
        source(cr, kShadow, 0.22);
        cairo_fill(cr);
    }
    // Skirt: a dark ring lit from the top left.
    cairo_pattern_t* skirt = cairo_pattern_create_linear(cx - kKnobRadius, cy - kKnobRadius, cx + kKnobRadius,
                                                         cy + kKnobRadius);
    cairo_pattern_add_color_stop_rgb(skirt, 0, 0.42, 0.44, 0.50);
    cairo_pattern_add_color_stop_rgb(skirt, 0.5, 0.16, 0.17, 0.20);
    cairo_pattern_add_color_stop_rgb(skirt, 1, 0.06, 0.06, 0.08);
    cairo_arc(cr, cx, cy, kKnobRadius, 0, 2 * kPi);
    cairo_set_source(cr, skirt);
    cairo_fill(cr);
    cairo_pattern_destroy(skirt);
    // Cap: brushed metal, a little smaller, with a sheen at the top left.
    const double capR = kKnobRadius - 1.6;
    cairo_pattern_t* cap = cairo_pattern_create_radial(cx - 2.2, cy - 2.8, 0.5, cx, cy, capR + 0.5);
    cairo_pattern_add_color_stop_rgb(cap, 0, 0.62, 0.64, 0.70);
    cairo_pattern_add_color_stop_rgb(cap, 0.55, 0.33, 0.35, 0.40);
    cairo_pattern_add_color_stop_rgb(cap, 1, 0.20, 0.21, 0.25);
    cairo_arc(cr, cx, cy, capR, 0, 2 * kPi);
    cairo_set_source(cr, cap);
    cairo_fill(cr);
    cairo_pattern_destroy(cap);
    cairo_set_line_width(cr, 0.8);
    cairo_arc(cr, cx, cy, capR, 0, 2 * kPi);
    source(cr, kShadow, 0.55);
    cairo_stroke(cr);

    // Pointer: a light line from near the centre to the rim, outlined dark
    // so that it reads on the lit and the shaded side alike.
    const double ux = std::cos(av), uy = std::sin(av);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_move_to(cr, cx + 2.0 * ux, cy + 2.0 * uy);
    cairo_line_to(cr, cx + (kKnobRadius - 0.6) * ux, cy + (kKnobRadius - 0.6) * uy);
    cairo_set_line_width(cr, 3.0);
    source(cr, kShadow, 0.8);
    cairo_stroke(cr);
    cairo_move_to(cr, cx + 2.4 * ux, cy + 2.4 * uy);
    cairo_line_to(cr, cx + (kKnobRadius - 1.0) * ux, cy + (kKnobRadius - 1.0) * uy);
    cairo_set_line_width(cr, 1.6);
    source(cr, hex(0xf4f1ff));
    cairo_stroke(cr);
}

// The centre of knob `tag` in the editor.
double knobCx(int tag) { return qel::kKnobLeft[tag] + qel::kKnobWidth / 2.0; }
constexpr double kKnobCy = qel::kKnobTop + qel::kKnobHeight / 2.0;

void paintKnobStrip(cairo_t* cr) {
    smooth(cr);
    for (int i = 0; i < qel::kKnobFrames; ++i) {
        const int top = i * qel::kKnobHeight;
        cairo_save(cr);
        cairo_rectangle(cr, 0, top, qel::kKnobWidth, qel::kKnobHeight);
        cairo_clip(cr);
        paintPanel(cr, 0, qel::kKnobWidth, qel::kKnobTop, qel::kKnobTop + qel::kKnobHeight, top - qel::kKnobTop);
        const double cx = qel::kKnobWidth / 2.0, cy = top + qel::kKnobHeight / 2.0;
        knobScale(cr, cx, cy);
        knobBody(cr, cx, cy, i / static_cast<double>(qel::kKnobFrames - 1));
        cairo_restore(cr);
    }
}

// --- Saturation switch -----------------------------------------------------------

// One state of the switch, its top-left corner at (0, top): a push button
// in a recess, its lamp dark (off) or lit (on) above the legend "SAT".
void switchState(cairo_t* cr, int top, bool on) {
    const Box& b = qel::kSwitchBox;
    paintPanel(cr, 0, b.width(), b.top, b.bottom, top - b.top);
    const double x = 2, y = top + 2, w = b.width() - 4, h = b.height() - 4;
    recess(cr, x, y, w, h, 3.5, hex(0x0d0e12));

    // The cap, pressed one pixel lower when on.
    const double press = on ? 1.0 : 0.0;
    const double cx0 = x + 2, cy0 = y + 2 + press, cw = w - 4, ch = h - 4 - press;
    cairo_pattern_t* cap = cairo_pattern_create_linear(0, cy0, 0, cy0 + ch);
    if (on) {  // lit from inside: the cap glows violet
        cairo_pattern_add_color_stop_rgb(cap, 0, 0.36, 0.29, 0.62);
        cairo_pattern_add_color_stop_rgb(cap, 0.5, 0.27, 0.21, 0.50);
        cairo_pattern_add_color_stop_rgb(cap, 1, 0.17, 0.13, 0.33);
    } else {
        cairo_pattern_add_color_stop_rgb(cap, 0, 0.43, 0.45, 0.51);
        cairo_pattern_add_color_stop_rgb(cap, 0.5, 0.30, 0.31, 0.36);
        cairo_pattern_add_color_stop_rgb(cap, 1, 0.20, 0.21, 0.25);
    }
    roundedRect(cr, cx0, cy0, cw, ch, 2.5);
    cairo_set_source(cr, cap);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(cap);
    cairo_set_line_width(cr, 1.0);
    source(cr, kShadow, 0.8);
    cairo_stroke(cr);
    if (!on) {  // a lit top edge on the raised cap
        cairo_move_to(cr, cx0 + 2.5, cy0 + 1.0);
        cairo_line_to(cr, cx0 + cw - 2.5, cy0 + 1.0);
        source(cr, hex(0x9ea3b3), 0.7);
        cairo_stroke(cr);
    }

    // The lamp.
    const double lx = b.width() / 2.0, ly = cy0 + 6.5, lr = 3.0;
    if (on) {
        cairo_pattern_t* glow = cairo_pattern_create_radial(lx, ly, 0, lx, ly, 8.0);
        cairo_pattern_add_color_stop_rgba(glow, 0, kAccent.r, kAccent.g, kAccent.b, 0.75);
        cairo_pattern_add_color_stop_rgba(glow, 1, kAccent.r, kAccent.g, kAccent.b, 0.0);
        cairo_arc(cr, lx, ly, 8.0, 0, 2 * kPi);
        cairo_set_source(cr, glow);
        cairo_fill(cr);
        cairo_pattern_destroy(glow);
    }
    cairo_pattern_t* lamp = cairo_pattern_create_radial(lx - 0.8, ly - 0.9, 0.2, lx, ly, lr);
    if (on) {
        cairo_pattern_add_color_stop_rgb(lamp, 0, kAccentHot.r, kAccentHot.g, kAccentHot.b);
        cairo_pattern_add_color_stop_rgb(lamp, 0.6, kAccent.r, kAccent.g, kAccent.b);
        cairo_pattern_add_color_stop_rgb(lamp, 1, 0.42, 0.30, 0.78);
    } else {
        cairo_pattern_add_color_stop_rgb(lamp, 0, 0.36, 0.33, 0.45);
        cairo_pattern_add_color_stop_rgb(lamp, 1, 0.12, 0.11, 0.17);
    }
    cairo_arc(cr, lx, ly, lr, 0, 2 * kPi);
    cairo_set_source(cr, lamp);
    cairo_fill(cr);
    cairo_pattern_destroy(lamp);
    cairo_arc(cr, lx, ly, lr, 0, 2 * kPi);
    cairo_set_line_width(cr, 0.8);
    source(cr, kShadow, 0.9);
    cairo_stroke(cr);

    // The legend.
    useFace(cr, 9.0, true);
    const double tw = textWidth(cr, "SAT");
    const double tx = std::round(b.width() / 2.0 - tw / 2.0), ty = cy0 + ch - 3.0;
    source(cr, kShadow, 0.8);
    text(cr, "SAT", tx, ty + 1);
    source(cr, on ? kAccentHot : hex(0x9a9eac));
    text(cr, "SAT", tx, ty);
}

void paintSwitch(cairo_t* cr) {
    smooth(cr);
    switchState(cr, 0, false);
    switchState(cr, qel::kSwitchHeight, true);
}

// --- Background --------------------------------------------------------------------

// The product's mark: a compressor's gain curve, rising one to one up to
// its knee, then bending flat, over a corner of axes.
void curveMark(cairo_t* cr, double x, double y, double size, Col axes, Col curve, double width) {
    cairo_set_line_width(cr, 1.0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_move_to(cr, x + 0.5, y);
    cairo_line_to(cr, x + 0.5, y + size - 0.5);
    cairo_line_to(cr, x + size, y + size - 0.5);
    source(cr, axes);
    cairo_stroke(cr);
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    cairo_move_to(cr, x + 1.5, y + size - 1.5);
    cairo_line_to(cr, x + 0.52 * size, y + 0.48 * size);
    cairo_curve_to(cr, x + 0.62 * size, y + 0.38 * size, x + 0.72 * size, y + 0.30 * size, x + size - 0.5,
                   y + 0.22 * size);
    source(cr, curve);
    cairo_stroke(cr);
}

// The name plate (information area 3): a raised brushed-metal plate with
// the name cut into it.
void namePlate(cairo_t* cr) {
    const Box& b = qel::kInfoBox[2];
    const double x = b.left + 0.5, y = b.top + 0.5, w = b.width() - 1, h = b.height() - 1;
    roundedRect(cr, x + 1, y + 2, w, h, 3);
    source(cr, kShadow, 0.55);
    cairo_fill(cr);
    cairo_pattern_t* metal = cairo_pattern_create_linear(0, y, 0, y + h);
    cairo_pattern_add_color_stop_rgb(metal, 0, 0.86, 0.87, 0.90);
    cairo_pattern_add_color_stop_rgb(metal, 0.45, 0.71, 0.72, 0.76);
    cairo_pattern_add_color_stop_rgb(metal, 1, 0.52, 0.53, 0.58);
    roundedRect(cr, x, y, w, h, 3);
    cairo_set_source(cr, metal);
    cairo_fill(cr);
    cairo_pattern_destroy(metal);
    // Brushing across the plate.
    cairo_save(cr);
    roundedRect(cr, x, y, w, h, 3);
    cairo_clip(cr);
    const int scale = scaleOf(cr);
    for (int row = b.top * scale; row < b.bottom * scale; ++row) {
        const double n = rowNoise(row * 7 + 3);
        cairo_set_source_rgba(cr, n > 0 ? 1 : 0, n > 0 ? 1 : 0, n > 0 ? 1 : 0, 0.05 * std::fabs(n));
        fill(cr, b.left, static_cast<double>(row) / scale, b.width(), 1.0 / scale);
    }
    cairo_restore(cr);
    roundedRect(cr, x, y, w, h, 3);
    cairo_set_line_width(cr, 1.0);
    source(cr, hex(0x2a2c33));
    cairo_stroke(cr);
    cairo_move_to(cr, x + 3, y + 1);
    cairo_line_to(cr, x + w - 3, y + 1);
    source(cr, hex(0xf2f3f6), 0.8);
    cairo_stroke(cr);

    // The mark, then the name cut into the metal.
    curveMark(cr, b.left + 6, b.top + 6, 15, hex(0x6f727d), hex(0x5a3ecf), 2.3);
    useFace(cr, 20.0, true);
    const double tw = textWidth(cr, "Qel");
    const double tx = std::round(b.left + 24 + (b.width() - 26 - tw) / 2), ty = b.top + 20;
    source(cr, hex(0xf4f5f8), 0.9);
    text(cr, "Qel", tx, ty + 1);
    source(cr, hex(0x1f2127));
    text(cr, "Qel", tx, ty);
}

// The information button (area 1): a round button with an "i".
void infoButton(cairo_t* cr) {
    const Box& b = qel::kInfoBox[0];
    const double cx = (b.left + b.right) / 2.0, cy = (b.top + b.bottom) / 2.0, r = 10.0;
    cairo_arc(cr, cx, cy, r + 2.0, 0, 2 * kPi);
    cairo_pattern_t* ring = cairo_pattern_create_linear(0, cy - r - 2, 0, cy + r + 2);
    cairo_pattern_add_color_stop_rgba(ring, 0, 0, 0, 0, 0.8);
    cairo_pattern_add_color_stop_rgba(ring, 1, kHighlight.r, kHighlight.g, kHighlight.b, 0.9);
    cairo_set_source(cr, ring);
    cairo_fill(cr);
    cairo_pattern_destroy(ring);
    cairo_pattern_t* cap = cairo_pattern_create_radial(cx - 3, cy - 4, 1, cx, cy, r);
    cairo_pattern_add_color_stop_rgb(cap, 0, 0.48, 0.50, 0.57);
    cairo_pattern_add_color_stop_rgb(cap, 0.7, 0.25, 0.26, 0.31);
    cairo_pattern_add_color_stop_rgb(cap, 1, 0.16, 0.17, 0.20);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_set_source(cr, cap);
    cairo_fill(cr);
    cairo_pattern_destroy(cap);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    cairo_set_line_width(cr, 1.0);
    source(cr, kShadow, 0.8);
    cairo_stroke(cr);
    // The "i" in the accent colour: a dot and a stem.
    source(cr, kShadow, 0.7);
    fill(cr, std::floor(cx) - 1, cy - 5, 3, 2);
    fill(cr, std::floor(cx) - 1, cy - 1, 3, 7);
    source(cr, kAccentHot);
    fill(cr, std::floor(cx) - 1, cy - 6, 3, 2);
    fill(cr, std::floor(cx) - 1, cy - 2, 3, 7);
}

// The display's window: a deep recess, black inside where the glyphs go,
// including the glyph row just below the display.
void displayWindow(cairo_t* cr) {
    const Box& d = qel::kDisplayBox;
    const double x = d.left - 3, y = d.top - 3, w = d.width() + 6, h = d.height() + 7;
    recess(cr, x, y, w, h, 2.5, hex(0x000000));
    // Glass: a faint sheen along the top edge, outside the glyph area.
    source(cr, kAccent, 0.10);
    fill(cr, d.left - 2, d.top - 2, d.width() + 4, 1);
    source(cr, hex(0x000000));
    fill(cr, d.left, d.top, d.width(), d.height() + 1);
}

// Ventilation slots at the bottom left.
void vents(cairo_t* cr) {
    for (int i = 0; i < 7; ++i) {
        const double x = 16 + i * 13, y = 138, w = 7, h = 20;
        roundedRect(cr, x, y, w, h, 3.5);
        source(cr, kHighlight, 0.45);
        cairo_fill(cr);
        roundedRect(cr, x, y - 1, w, h, 3.5);
        source(cr, hex(0x0b0c0f));
        cairo_fill(cr);
    }
}

// The lettering at the bottom right (information area 2).
void lettering(cairo_t* cr) {
    const Box& b = qel::kInfoBox[1];
    useFace(cr, 10.0, true);
    const char* line1 = "STEREO COMPRESSOR";
    const double w1 = spacedWidth(cr, line1, 1.2);
    const double x1 = std::round(b.right - 3 - w1);
    source(cr, kShadow, 0.7);
    spaced(cr, line1, x1, b.top + 11, 1.2);
    source(cr, kLabel);
    spaced(cr, line1, x1, b.top + 12, 1.2);
    useFace(cr, 9.0);
    const char* line2 = "linked detection  \xC2\xB7  soft saturation";
    const double w2 = textWidth(cr, line2);
    source(cr, kLabelDim);
    text(cr, line2, b.right - 3 - w2, b.top + 23);
}

void paintBackground(cairo_t* cr) {
    smooth(cr);
    const int W = qel::kEditorWidth, H = qel::kEditorHeight;
    paintPanel(cr, 0, W, 0, H, 0);

    // The faceplate's edge: lit top and left, shaded bottom and right.
    source(cr, hex(0x777c8c));
    fill(cr, 0, 0, W, 1);
    source(cr, hex(0x5a5e6b));
    fill(cr, 0, 1, 1, H - 1);
    source(cr, hex(0x4a4e5a), 0.6);
    fill(cr, 1, 1, W - 2, 1);
    source(cr, hex(0x08090b));
    fill(cr, 0, H - 1, W, 1);
    fill(cr, W - 1, 0, 1, H);
    source(cr, hex(0x101115), 0.7);
    fill(cr, 1, H - 2, W - 2, 1);
    fill(cr, W - 2, 1, 1, H - 2);

    groove(cr, 1, W - 1, kHeaderEnd - 1);
    groove(cr, 1, W - 1, kFootStart - 1);

    screw(cr, 7.5, 7.5, 0.6);
    screw(cr, W - 8.5, 7.5, 2.1);
    screw(cr, 7.5, H - 8.5, 1.3);
    screw(cr, W - 8.5, H - 8.5, 0.2);

    namePlate(cr);

    // Header, right of the plate: the model line.
    useFace(cr, 9.0);
    source(cr, kLabelDim);
    const char* model = "DYNAMICS PROCESSOR";
    spaced(cr, model, std::round(W - 16 - spacedWidth(cr, model, 1.0)), 25, 1.0);

    // Knob labels and scales.
    // The labels are set a little narrow, so that neighbours keep apart.
    constexpr double kNarrow = 0.9;
    useFace(cr, 10.0);
    for (int tag = 0; tag < 5; ++tag) {
        const double cx = knobCx(tag);
        const double tw = textWidth(cr, qel::kKnobLabel[tag]) * kNarrow;
        cairo_save(cr);
        cairo_translate(cr, std::round(cx - tw / 2), 0);
        cairo_scale(cr, kNarrow, 1.0);
        engraved(cr, qel::kKnobLabel[tag], 0, 48, kLabel);
        cairo_restore(cr);
        knobScale(cr, cx, kKnobCy);
        knobBody(cr, cx, kKnobCy, 0.5);
    }

    displayWindow(cr);

    // The switch's place (the switch picture covers it when the editor runs).
    const Box& s = qel::kSwitchBox;
    cairo_save(cr);
    cairo_translate(cr, s.left, 0);
    switchState(cr, s.top, false);
    cairo_restore(cr);

    infoButton(cr);
    vents(cr);
    lettering(cr);
}

// --- Information picture -------------------------------------------------------------

void paintSplash(cairo_t* cr) {
    smooth(cr);
    const int W = qel::kEditorWidth, H = qel::kEditorHeight;
    cairo_pattern_t* bg = cairo_pattern_create_linear(0, 0, 0, H);
    cairo_pattern_add_color_stop_rgb(bg, 0, 0.12, 0.10, 0.20);
    cairo_pattern_add_color_stop_rgb(bg, 1, 0.04, 0.04, 0.07);
    cairo_rectangle(cr, 0, 0, W, H);
    cairo_set_source(cr, bg);
    cairo_fill(cr);
    cairo_pattern_destroy(bg);
    // A frame with a violet edge.
    cairo_set_line_width(cr, 1.0);
    cairo_rectangle(cr, 0.5, 0.5, W - 1, H - 1);
    source(cr, kAccent, 0.9);
    cairo_stroke(cr);
    cairo_rectangle(cr, 3.5, 3.5, W - 7, H - 7);
    source(cr, kAccent, 0.25);
    cairo_stroke(cr);

    // Name, what it is and the version.
    useFace(cr, 26.0, true);
    source(cr, kAccent);
    text(cr, "Qel", 16, 35);
    useFace(cr, 10.0, true);
    source(cr, kLabel);
    text(cr, "Stereo compressor", 74, 23);
    useFace(cr, 9.0);
    source(cr, kLabelDim);
    const std::string version = std::string("Version ") + SUITE_VERSION_STRING;
    text(cr, version.c_str(), 74, 35);
    curveMark(cr, W - 50, 10, 28, hex(0x5a5470), kAccent, 2.0);
    source(cr, kAccent, 0.5);
    fill(cr, 16, 43, W - 32, 1);

    // One line for each control.
    struct Line {
        const char* name;
        const char* what;
    };
    const Line lines[] = {
        {"Input", "gain into the compressor, -\xE2\x88\x9E to +6 dB"},
        {"Attack", "how fast it holds loud parts down, 5 to 150 ms"},
        {"Release", "how fast it lets go again, 5 to 150 ms"},
        {"Amount", "how hard it compresses, 0 to 50"},
        {"Output", "gain after the compressor, -\xE2\x88\x9E to 0 dB"},
        {"SAT", "lit: soft saturation; dark: hard clip at 0 dB"},
        {"Display", "the value of the control moved last"},
    };
    double y = 58;
    for (const Line& l : lines) {
        useFace(cr, 9.0, true);
        source(cr, kLabel);
        text(cr, l.name, 16, y);
        useFace(cr, 9.0);
        source(cr, hex(0xb8bccb));
        text(cr, l.what, 62, y);
        y += 13;
    }
    useFace(cr, 9.0);
    source(cr, kLabelDim);
    const char* hint = "click to close";
    text(cr, hint, W - 16 - textWidth(cr, hint), H - 10);
}

// --- Glyph strip ("ascii", 110) -------------------------------------------------------

// UTF-8 text of glyph g.
std::string glyphText(int g) {
    for (const auto& cw : kAsciiCharWidths) {
        if (asciiGlyph(static_cast<unsigned char>(cw[0])) != g) continue;
        if (cw[0] == 0xFA) return "\xE2\x88\x9E";  // U+221E infinity
        return std::string(1, static_cast<char>(cw[0]));
    }
    return "";
}

// Light violet glyphs on black, each centred in its own columns on a common
// baseline and squeezed where the face is wider than the cell.
void paintAscii(cairo_t* cr) {
    rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    const double baseline = 13.0;
    for (int g = 0; g < kAsciiGlyphCount; ++g) {
        const std::string text = glyphText(g);
        const double cellX = ASCII[g], cellW = DASCII[g];
        if (text == " ") continue;
        cairo_save(cr);
        cairo_rectangle(cr, cellX, 0, cellW, kAsciiStripHeight);
        cairo_clip(cr);
        const bool wide = g == asciiGlyph(0xFA);
        useFace(cr, wide ? 15.0 : 12.5, true);
        cairo_text_extents_t te;
        cairo_text_extents(cr, text.c_str(), &te);
        const double room = cellW - 1.0;  // one dark column between glyphs
        const double sx = te.width > room ? room / te.width : 1.0;
        const double inkLeft = cellX + (cellW - te.width * sx) / 2.0;
        cairo_translate(cr, inkLeft - te.x_bearing * sx, wide ? baseline - 1.0 : baseline);
        cairo_scale(cr, sx, 1.0);
        rgb(cr, 205, 175, 255);
        cairo_move_to(cr, 0, 0);
        cairo_show_text(cr, text.c_str());
        cairo_restore(cr);
    }
}

void addCompressorPictures(std::vector<Picture>& p) {
    p.push_back({"compressor", qel::kBackgroundId, Format::Png, qel::kEditorWidth, qel::kEditorHeight,
                 paintBackground});
    p.push_back({"compressor", qel::kKnobStripId, Format::Png, qel::kKnobWidth,
                 qel::kKnobHeight * qel::kKnobFrames, paintKnobStrip});
    p.push_back({"compressor", qel::kSaturateId, Format::Png, qel::kSwitchWidth, 2 * qel::kSwitchHeight,
                 paintSwitch});
    p.push_back({"compressor", qel::kSplashId, Format::Png, qel::kEditorWidth, qel::kEditorHeight, paintSplash});
    p.push_back({"compressor", kAsciiResourceId, Format::Png, kAsciiStripWidth, kAsciiStripHeight,
                 paintAscii});
}

const Registrar reg(addCompressorPictures);

}  // namespace
