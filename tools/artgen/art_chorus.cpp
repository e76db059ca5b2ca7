// The chorus's pictures: a blue-grey steel panel with recessed fields, knob
// sockets with their scales and the captions; the knob strip with its lit
// value ring; the fader tracks, unlit and lit; the fader cap; the mode
// buttons with their LEDs; and the suite's mark for the logo.
//
// The knob strip and the fader cap are drawn transparently by the editor:
// what they leave see-through is painted with alpha 0 here and written as
// pure white. Each knob's opaque part ends in the socket colour, which the
// background paints under every knob, so no edge shows whatever the panel
// looks like around it.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "achorus_resources.h"
#include "artgen.h"

namespace {

using namespace art;
using namespace lumbra;

// --- Palette of the panel ------------------------------------------------------

constexpr Colour kPanelTop = {63, 72, 86};
constexpr Colour kPanelBottom = {40, 46, 56};
constexpr Colour kFieldTop = {30, 35, 43};
constexpr Colour kFieldBottom = {24, 28, 35};
constexpr Colour kSocket = {15, 18, 23};  // under every knob, and the knob strip's rim
constexpr Colour kCaption = {214, 224, 236};
constexpr Colour kCaptionDim = {150, 164, 182};
constexpr Colour kEngrave = {8, 10, 13};
constexpr Colour kScale = {188, 200, 216};
constexpr Colour kScaleDim = {122, 136, 154};
constexpr Colour kAccent = {108, 200, 240};
constexpr double kHeadingSize = 9.5;
constexpr Colour kLed = {92, 214, 255};
constexpr Colour kLedDeep = {24, 140, 205};

// Fields (recessed areas of the panel).
constexpr Rect kKnobField = {10, 8, 226, 102};
constexpr Rect kModeField = {10, 106, 226, 131};
constexpr Rect kMixField = {230, 8, 297, 164};

// Knob sweep: 225 degrees clockwise from the top at 0, 270 degrees further at 1.
double knobAngle(double v) { return (225.0 + 270.0 * v) * kPi / 180.0; }
// Cairo's angle (from +x, clockwise on screen) of a clockwise-from-top angle.
double cairoAngle(double a) { return a - kPi / 2; }
void polar(double cx, double cy, double r, double a, double& x, double& y) {
    x = cx + r * std::sin(a);
    y = cy - r * std::cos(a);
}

void verticalGradient(cairo_t* cr, double y0, double y1, Colour top, Colour bottom) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    cairo_pattern_add_color_stop_rgb(p, 0, top.r / 255, top.g / 255, top.b / 255);
    cairo_pattern_add_color_stop_rgb(p, 1, bottom.r / 255, bottom.g / 255, bottom.b / 255);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
}

// A small deterministic hash for grain: the same picture on every machine.
double noise(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return static_cast<double>(h & 0xFFFF) / 65535.0 - 0.5;
}

// Brushed grain over `r` of the target: a brightness offset per row (the
// brush strokes run left to right) plus a finer one per pixel, both per
// device pixel, so a 2x picture gets strokes and grain of its own fineness;
// a stroke is as long in logical pixels at every scale.
void brush(cairo_t* cr, const Rect& r, double rowAmount, double pixelAmount, uint32_t seed) {
    DevicePixels px(cr);
    const int s = px.scale;
    for (int y = r.top * s; y < r.bottom * s; ++y) {
        // Strokes of varying length: the row offset drifts along the row.
        for (int x = r.left * s; x < r.right * s; ++x) {
            const double stroke =
                noise(static_cast<uint32_t>(x / (23 * s)), static_cast<uint32_t>(y), seed) * 0.6 +
                noise(static_cast<uint32_t>((x + 11 * s) / (37 * s)), static_cast<uint32_t>(y), seed + 1) * 0.4;
            const double d = stroke * rowAmount + noise(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed + 2) * pixelAmount;
            const uint32_t p = px.get(x, y);
            uint32_t out = p & 0xFF000000u;
            for (int c = 0; c < 3; ++c) {
                const int shift = 16 - 8 * c;
                const double v = static_cast<double>((p >> shift) & 0xFF) + d;
                out |= static_cast<uint32_t>(v < 0 ? 0 : (v > 255 ? 255 : std::lround(v))) << shift;
            }
            px.set(x, y, out);
        }
    }
}

// Text with a dark engraving line below it, so it reads as cut into the panel.
enum class Align { Left, Centre, Right };
void caption(cairo_t* cr, const char* text, double x, double baseline, double size, bool bold, Colour c,
             Align align = Align::Centre) {
    useFace(cr, size, bold);
    cairo_text_extents_t te;
    cairo_text_extents(cr, text, &te);
    double left = x;
    if (align == Align::Centre) left = x - te.x_advance / 2;
    if (align == Align::Right) left = x - te.x_advance;
    left = std::round(left);
    use(cr, kEngrave, 0.85);
    cairo_move_to(cr, left, baseline + 1);
    cairo_show_text(cr, text);
    use(cr, c);
    cairo_move_to(cr, left, baseline);
    cairo_show_text(cr, text);
}

// A field recessed into the panel: darker, shaded at the top and left,
// catching light along the bottom and right edges.
void field(cairo_t* cr, const Rect& f) {
    const double x = f.left, y = f.top, w = f.right - f.left, h = f.bottom - f.top;
    // Light on the lower lip.
    roundedRect(cr, x - 0.5, y - 0.5, w + 1, h + 1.5, 4.5);
    use(cr, {120, 132, 150}, 0.35);
    cairo_fill(cr);
    roundedRect(cr, x - 0.5, y - 0.5, w + 1, h + 0.5, 4.5);
    use(cr, {6, 8, 10}, 0.9);
    cairo_fill(cr);
    roundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 3.5);
    verticalGradient(cr, y, y + h, kFieldTop, kFieldBottom);
    cairo_fill(cr);
    // Inner shadow along the top edge.
    cairo_save(cr);
    roundedRect(cr, x + 0.5, y + 0.5, w - 1, h - 1, 3.5);
    cairo_clip(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y, 0, y + 5);
    cairo_pattern_add_color_stop_rgba(p, 0, 0, 0, 0, 0.45);
    cairo_pattern_add_color_stop_rgba(p, 1, 0, 0, 0, 0);
    cairo_set_source(cr, p);
    cairo_paint(cr);
    cairo_pattern_destroy(p);
    cairo_restore(cr);
}

// A screw head in the panel's corner.
void screw(cairo_t* cr, double cx, double cy, double turn) {
    cairo_arc(cr, cx + 0.4, cy + 0.6, 3.0, 0, 2 * kPi);
    use(cr, {0, 0, 0}, 0.45);
    cairo_fill(cr);
    cairo_pattern_t* p = cairo_pattern_create_linear(cx - 3, cy - 3, cx + 3, cy + 3);
    cairo_pattern_add_color_stop_rgb(p, 0, 0.66, 0.70, 0.76);
    cairo_pattern_add_color_stop_rgb(p, 1, 0.24, 0.27, 0.32);
    cairo_arc(cr, cx, cy, 2.7, 0, 2 * kPi);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    cairo_pattern_destroy(p);
    cairo_set_line_width(cr, 0.9);
    use(cr, {20, 24, 30}, 0.9);
    cairo_move_to(cr, cx - 2.1 * std::cos(turn), cy - 2.1 * std::sin(turn));
    cairo_line_to(cr, cx + 2.1 * std::cos(turn), cy + 2.1 * std::sin(turn));
    cairo_stroke(cr);
}

// Under each knob: a socket whose floor is the knob strip's rim colour, with
// a shaded wall, and the scale of eleven ticks around it.
void knobSocket(cairo_t* cr, const Rect& k) {
    const double cx = k.left + kKnobSize / 2.0, cy = k.top + kKnobSize / 2.0;
    cairo_pattern_t* wall = cairo_pattern_create_linear(cx - 10, cy - 10, cx + 10, cy + 10);
    cairo_pattern_add_color_stop_rgb(wall, 0, 4 / 255.0, 5 / 255.0, 7 / 255.0);
    cairo_pattern_add_color_stop_rgb(wall, 1, 92 / 255.0, 104 / 255.0, 120 / 255.0);
    cairo_arc(cr, cx, cy, 14.1, 0, 2 * kPi);
    cairo_set_source(cr, wall);
    cairo_fill(cr);
    cairo_pattern_destroy(wall);
    cairo_arc(cr, cx, cy, 13.2, 0, 2 * kPi);
    use(cr, kSocket);
    cairo_fill(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (int t = 0; t <= 10; ++t) {
        const bool major = t == 0 || t == 5 || t == 10;
        const double a = knobAngle(t / 10.0);
        double x0, y0, x1, y1;
        polar(cx, cy, 15.0, a, x0, y0);
        polar(cx, cy, major ? 17.6 : 16.6, a, x1, y1);
        cairo_set_line_width(cr, major ? 1.3 : 1.0);
        use(cr, major ? kScale : kScaleDim);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        cairo_stroke(cr);
    }
}

// The seat of a button or the logo: a dark gap around the rectangle and a
// soft shadow below it.
void seat(cairo_t* cr, const Rect& r, double radius) {
    roundedRect(cr, r.left - 0.5, r.top + 0.5, r.right - r.left + 2, r.bottom - r.top + 1.5, radius + 1);
    use(cr, {0, 0, 0}, 0.35);
    cairo_fill(cr);
    roundedRect(cr, r.left - 1, r.top - 1, r.right - r.left + 2, r.bottom - r.top + 2, radius + 1);
    use(cr, {5, 6, 8});
    cairo_fill(cr);
}

// Ticks beside a fader at the handle centre's height for 0, 0.1, ... 1.
void faderScale(cairo_t* cr, const Rect& s) {
    const double travel = static_cast<double>(kHandleLowest - kHandleHighest);
    for (int t = 0; t <= 10; ++t) {
        const bool major = t == 0 || t == 5 || t == 10;
        const double y = std::floor(kHandleHighest + (1.0 - t / 10.0) * travel + kHandleSize / 2.0) - 0.5;
        use(cr, major ? kScale : kScaleDim);
        cairo_set_line_width(cr, 1.0);
        cairo_move_to(cr, s.left - (major ? 6 : 4.5), y + 0.5);
        cairo_line_to(cr, s.left - 2, y + 0.5);
        cairo_stroke(cr);
    }
}

void paintBackgroundOnto(cairo_t* cr) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
    const double W = kEditorWidth, H = kEditorHeight;
    // The plate: a gradient with a brighter band near the top, like light
    // falling on brushed metal from above.
    cairo_pattern_t* plate = cairo_pattern_create_linear(0, 0, 0, H);
    cairo_pattern_add_color_stop_rgb(plate, 0.0, kPanelTop.r / 255, kPanelTop.g / 255, kPanelTop.b / 255);
    cairo_pattern_add_color_stop_rgb(plate, 0.18, 72 / 255.0, 82 / 255.0, 97 / 255.0);
    cairo_pattern_add_color_stop_rgb(plate, 1.0, kPanelBottom.r / 255, kPanelBottom.g / 255,
                                     kPanelBottom.b / 255);
    cairo_set_source(cr, plate);
    cairo_paint(cr);
    cairo_pattern_destroy(plate);
    brush(cr, {0, 0, kEditorWidth, kEditorHeight}, 5.0, 2.0, 7);
    // Bevelled edge of the plate.
    use(cr, {150, 162, 180}, 0.55);
    fill(cr, 0, 0, W, 1);
    fill(cr, 0, 0, 1, H);
    use(cr, {8, 10, 13}, 0.9);
    fill(cr, 0, H - 1, W, 1);
    fill(cr, W - 1, 0, 1, H);

    field(cr, kKnobField);
    field(cr, kModeField);
    field(cr, kMixField);
    brush(cr, kKnobField, 2.0, 1.4, 11);
    brush(cr, kModeField, 2.0, 1.4, 12);
    brush(cr, kMixField, 2.0, 1.4, 13);

    screw(cr, 5.5, 165.0, 0.6);
    screw(cr, 301.5, 165.0, 2.1);
    screw(cr, 301.5, 5.5, 1.2);
    screw(cr, 5.5, 5.5, 2.6);

    // Knobs: sockets, scales, column headings and row names.
    for (int i = 0; i < kKnobCount; ++i) knobSocket(cr, knobRect(i));
    const char* columns[4] = {"Delay", "Speed", "Depth", "Feedback"};
    for (int c = 0; c < 4; ++c)
        caption(cr, columns[c], kKnobColumnLeft[c] + kKnobSize / 2.0, 22.5, kHeadingSize, true, kCaption);
    const char* rows[2] = {"Left", "Right"};
    for (int r = 0; r < 2; ++r)
        caption(cr, rows[r], 44.0, kKnobRowTop[r] + kKnobSize / 2.0 + 3.5, 10.0, true, kCaptionDim, Align::Right);

    // Mode buttons, captioned on their left.
    const struct {
        const char* text;
        Rect r;
    } modes[3] = {{"Serial", kSerialRect}, {"Parallel", kParallelRect}, {"Invert", kInvertRect}};
    for (const auto& m : modes) {
        seat(cr, m.r, 1.5);
        caption(cr, m.text, m.r.left - 3.5, m.r.top + 8.5, kHeadingSize, true, kCaption, Align::Right);
    }

    // Faders: headings, seats and scales.
    for (const Rect& s : {kDryRect, kWetRect}) {
        seat(cr, s, 1.5);
        faderScale(cr, s);
    }
    caption(cr, "Dry", (kDryRect.left + kDryRect.right) / 2.0, 22.5, kHeadingSize, true, kCaption);
    caption(cr, "Wet", (kWetRect.left + kWetRect.right) / 2.0, 22.5, kHeadingSize, true, kCaption);

    // The product's name, and the seat of the logo.
    useFace(cr, 11.0, true);
    cairo_text_extents_t first;
    cairo_text_extents(cr, "ENSEMBLE ", &first);
    caption(cr, "ENSEMBLE ", 14.0, 148.5, 11.0, true, kCaption, Align::Left);
    caption(cr, "CHORUS", 14.0 + std::round(first.x_advance), 148.5, 11.0, true, kAccent, Align::Left);
    caption(cr, "three swept delay pairs", 14.0, 160.0, 9.0, false, kCaptionDim, Align::Left);
    seat(cr, kLogoRect, 4.0);
}

void paintBackground(cairo_t* cr) { paintBackgroundOnto(cr); }

// --- Knob strip ------------------------------------------------------------------

// One frame, in a 25 x 25 square at the origin: the value ring in the
// socket, the cap's shadow, the knurled skirt, the cap and the pointer.
void knobFrame(cairo_t* cr, double v) {
    const double c = kKnobSize / 2.0;
    const double a = knobAngle(v);
    use(cr, kSocket);
    fill(cr, 0, 0, kKnobSize, kKnobSize);

    // Value ring: the dark track over the sweep, lit from the start to the value.
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_set_line_width(cr, 1.8);
    use(cr, {42, 52, 66});
    cairo_arc(cr, c, c, 11.0, cairoAngle(knobAngle(0)), cairoAngle(knobAngle(1)));
    cairo_stroke(cr);
    if (v > 0) {
        cairo_set_line_width(cr, 3.2);
        use(cr, kLed, 0.22);
        cairo_arc(cr, c, c, 11.0, cairoAngle(knobAngle(0)), cairoAngle(a));
        cairo_stroke(cr);
        cairo_set_line_width(cr, 1.8);
        use(cr, kLed);
        cairo_arc(cr, c, c, 11.0, cairoAngle(knobAngle(0)), cairoAngle(a));
        cairo_stroke(cr);
    }

    // The cap's shadow on the socket floor, light coming from the upper left.
    for (int i = 0; i < 3; ++i) {
        cairo_arc(cr, c + 0.5 + 0.3 * i, c + 0.8 + 0.4 * i, 9.0 + 0.2 * i, 0, 2 * kPi);
        use(cr, {0, 0, 0}, 0.28);
        cairo_fill(cr);
    }

    // Skirt with knurls that turn with the knob.
    cairo_arc(cr, c, c, 9.0, 0, 2 * kPi);
    use(cr, {50, 56, 66});
    cairo_fill(cr);
    cairo_set_line_width(cr, 1.0);
    for (int k = 0; k < 18; ++k) {
        const double t = a + k * 2 * kPi / 18;
        double x0, y0, x1, y1;
        polar(c, c, 7.6, t, x0, y0);
        polar(c, c, 8.9, t, x1, y1);
        use(cr, {100, 110, 124}, 0.75);
        cairo_move_to(cr, x0, y0);
        cairo_line_to(cr, x1, y1);
        cairo_stroke(cr);
    }
    cairo_pattern_t* shade = cairo_pattern_create_linear(c - 9, c - 9, c + 9, c + 9);
    cairo_pattern_add_color_stop_rgba(shade, 0, 1, 1, 1, 0.22);
    cairo_pattern_add_color_stop_rgba(shade, 0.5, 0, 0, 0, 0.0);
    cairo_pattern_add_color_stop_rgba(shade, 1, 0, 0, 0, 0.45);
    cairo_arc(cr, c, c, 9.0, 0, 2 * kPi);
    cairo_set_source(cr, shade);
    cairo_fill(cr);
    cairo_pattern_destroy(shade);

    // Cap: a dome lit from the upper left, with a rim and a soft highlight.
    cairo_pattern_t* dome = cairo_pattern_create_linear(c - 6, c - 6, c + 6, c + 6);
    cairo_pattern_add_color_stop_rgb(dome, 0, 150 / 255.0, 160 / 255.0, 174 / 255.0);
    cairo_pattern_add_color_stop_rgb(dome, 1, 56 / 255.0, 62 / 255.0, 74 / 255.0);
    cairo_arc(cr, c, c, 7.1, 0, 2 * kPi);
    cairo_set_source(cr, dome);
    cairo_fill(cr);
    cairo_pattern_destroy(dome);
    cairo_pattern_t* spot = cairo_pattern_create_radial(c - 2.4, c - 2.8, 0, c - 2.4, c - 2.8, 5.5);
    cairo_pattern_add_color_stop_rgba(spot, 0, 1, 1, 1, 0.32);
    cairo_pattern_add_color_stop_rgba(spot, 1, 1, 1, 1, 0);
    cairo_arc(cr, c, c, 7.1, 0, 2 * kPi);
    cairo_set_source(cr, spot);
    cairo_fill(cr);
    cairo_pattern_destroy(spot);
    cairo_pattern_t* rim = cairo_pattern_create_linear(c - 7, c - 7, c + 7, c + 7);
    cairo_pattern_add_color_stop_rgba(rim, 0, 220 / 255.0, 228 / 255.0, 238 / 255.0, 0.9);
    cairo_pattern_add_color_stop_rgba(rim, 1, 10 / 255.0, 12 / 255.0, 16 / 255.0, 0.9);
    cairo_set_line_width(cr, 0.7);
    cairo_arc(cr, c, c, 7.0, 0, 2 * kPi);
    cairo_set_source(cr, rim);
    cairo_stroke(cr);
    cairo_pattern_destroy(rim);

    // Pointer: a light line from near the centre out over the skirt, on a
    // thin shadow.
    double x0, y0, x1, y1;
    polar(c, c, 2.0, a, x0, y0);
    polar(c, c, 8.6, a, x1, y1);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_width(cr, 2.4);
    use(cr, {0, 0, 0}, 0.55);
    cairo_move_to(cr, x0 + 0.4, y0 + 0.6);
    cairo_line_to(cr, x1 + 0.4, y1 + 0.6);
    cairo_stroke(cr);
    cairo_set_line_width(cr, 1.7);
    use(cr, {236, 246, 252});
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_stroke(cr);

    // Beyond the socket's floor the panel shows: see-through, cut at device
    // pixels.
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    const int s = scaleOf(cr);
    for (int y = 0; y < kKnobSize * s; ++y)
        for (int x = 0; x < kKnobSize * s; ++x) {
            const double dx = (x + 0.5) / s - c, dy = (y + 0.5) / s - c;
            if (dx * dx + dy * dy > 12.2 * 12.2) devicePixel(cr, x, y);
        }
    cairo_fill(cr);
    cairo_restore(cr);
}

void paintKnobs(cairo_t* cr) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
    for (int i = 0; i < kKnobFrames; ++i) {
        cairo_save(cr);
        cairo_rectangle(cr, 0, i * kKnobSize, kKnobSize, kKnobSize);
        cairo_clip(cr);
        cairo_translate(cr, 0, i * kKnobSize);
        knobFrame(cr, static_cast<double>(i) / (kKnobFrames - 1));
        cairo_restore(cr);
    }
}

// --- Fader track, unlit and lit --------------------------------------------------

constexpr int kChannelLeft = 8;  // the slot the cap runs in: columns 8..11
constexpr int kChannelWidth = 4;
constexpr int kChannelTop = 4;
constexpr int kChannelBottom = kTrackHeight - 4;

void trackHalf(cairo_t* cr, double x, bool lit) {
    const double w = kTrackWidth, h = kTrackHeight;
    // The plate the slot is cut into.
    use(cr, {22, 26, 32});
    fill(cr, x, 0, w, h);
    if (lit) {
        // Light from the slot spilling onto the plate.
        cairo_pattern_t* glow = cairo_pattern_create_linear(x, 0, x + w, 0);
        cairo_pattern_add_color_stop_rgba(glow, 0.0, kLedDeep.r / 255, kLedDeep.g / 255, kLedDeep.b / 255, 0.0);
        cairo_pattern_add_color_stop_rgba(glow, 0.5, kLedDeep.r / 255, kLedDeep.g / 255, kLedDeep.b / 255, 0.38);
        cairo_pattern_add_color_stop_rgba(glow, 1.0, kLedDeep.r / 255, kLedDeep.g / 255, kLedDeep.b / 255, 0.0);
        cairo_set_source(cr, glow);
        fill(cr, x + 1, 1, w - 2, h - 2);
        cairo_pattern_destroy(glow);
    }
    // Edges: shaded above and left, lit below and right (the plate is sunk).
    use(cr, {6, 8, 10});
    fill(cr, x, 0, w, 1);
    fill(cr, x, 0, 1, h);
    use(cr, {74, 84, 98});
    fill(cr, x, h - 1, w, 1);
    fill(cr, x + w - 1, 1, 1, h - 1);

    // Level marks on both sides of the slot, every eighth row.
    for (int y = 8; y < kTrackHeight - 4; y += 8) {
        use(cr, lit ? kLed : Colour{52, 60, 72}, lit ? 0.9 : 1.0);
        fill(cr, x + 3, y, 3, 1);
        fill(cr, x + 14, y, 3, 1);
    }

    // The slot.
    const double sx = x + kChannelLeft, sw = kChannelWidth;
    use(cr, {3, 4, 6});
    fill(cr, sx - 1, kChannelTop - 1, sw + 2, kChannelBottom - kChannelTop + 2);
    if (lit) {
        // A bar that brightens toward the top, hottest along its middle.
        cairo_pattern_t* bar = cairo_pattern_create_linear(0, kChannelTop, 0, kChannelBottom);
        cairo_pattern_add_color_stop_rgb(bar, 0, 150 / 255.0, 236 / 255.0, 255 / 255.0);
        cairo_pattern_add_color_stop_rgb(bar, 1, 16 / 255.0, 120 / 255.0, 190 / 255.0);
        cairo_set_source(cr, bar);
        fill(cr, sx, kChannelTop, sw, kChannelBottom - kChannelTop);
        cairo_pattern_destroy(bar);
        use(cr, {255, 255, 255}, 0.28);
        fill(cr, sx + 1, kChannelTop, 2, kChannelBottom - kChannelTop);
    } else {
        verticalGradient(cr, kChannelTop, kChannelBottom, {14, 22, 30}, {10, 16, 22});
        fill(cr, sx, kChannelTop, sw, kChannelBottom - kChannelTop);
        use(cr, {40, 56, 70}, 0.6);
        fill(cr, sx + 1, kChannelTop, 2, kChannelBottom - kChannelTop);
    }
}

void paintTracks(cairo_t* cr) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    trackHalf(cr, 0, false);
    trackHalf(cr, kTrackWidth, true);
}

// --- Fader cap -----------------------------------------------------------------------

void paintHandle(cairo_t* cr) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    const double s = kHandleSize;
    use(cr, {12, 14, 18});
    fill(cr, 0, 0, s, s);
    verticalGradient(cr, 1, s - 1, {168, 178, 192}, {66, 74, 86});
    fill(cr, 1, 1, s - 2, s - 2);
    use(cr, {210, 218, 228});
    fill(cr, 1, 1, s - 2, 1);
    use(cr, {40, 46, 56});
    fill(cr, 1, s - 2, s - 2, 1);
    // Grip grooves above and below the indicator line.
    for (int y : {3, 5, 10, 12}) {
        use(cr, {44, 50, 60}, 0.8);
        fill(cr, 2, y, s - 4, 1);
        use(cr, {200, 208, 220}, 0.45);
        fill(cr, 2, y + 1, s - 4, 1);
    }
    use(cr, {6, 40, 60});
    fill(cr, 1, 7, s - 2, 2);
    use(cr, {120, 228, 255});
    fill(cr, 2, 7, s - 4, 2);
    // Corners rounded off: the track shows there.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    const int scale = scaleOf(cr);
    for (int y = 0; y < kHandleSize * scale; ++y)
        for (int x = 0; x < kHandleSize * scale; ++x)
            if (inCutCorner(x, y, kHandleSize, kHandleSize, scale)) devicePixel(cr, x, y);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}

// --- Mode buttons ----------------------------------------------------------------------

void buttonState(cairo_t* cr, double y, bool on) {
    const double w = kButtonWidth, h = kButtonHeight;
    use(cr, {6, 7, 9});
    fill(cr, 0, y, w, h);
    verticalGradient(cr, y + 1, y + h - 1, on ? Colour{96, 108, 124} : Colour{84, 94, 108},
                     on ? Colour{52, 60, 72} : Colour{42, 48, 58});
    fill(cr, 1, y + 1, w - 2, h - 2);
    use(cr, {170, 180, 194}, 0.8);
    fill(cr, 1, y + 1, w - 2, 1);
    // The LED window.
    const double lx = 5, ly = y + 3.5, lw = w - 10, lh = 3;
    if (on) {
        cairo_pattern_t* glow = cairo_pattern_create_radial(w / 2, ly + lh / 2, 0, w / 2, ly + lh / 2, 9);
        cairo_pattern_add_color_stop_rgba(glow, 0, kLed.r / 255, kLed.g / 255, kLed.b / 255, 0.55);
        cairo_pattern_add_color_stop_rgba(glow, 1, kLed.r / 255, kLed.g / 255, kLed.b / 255, 0);
        cairo_set_source(cr, glow);
        fill(cr, 1, y + 2, w - 2, h - 3);
        cairo_pattern_destroy(glow);
        roundedRect(cr, lx - 0.5, ly - 0.5, lw + 1, lh + 1, 1.2);
        use(cr, {10, 60, 90});
        cairo_fill(cr);
        roundedRect(cr, lx, ly, lw, lh, 1);
        use(cr, {140, 232, 255});
        cairo_fill(cr);
        use(cr, {230, 250, 255}, 0.8);
        fill(cr, lx + 1.5, ly + 1, lw - 3, 1);
    } else {
        roundedRect(cr, lx - 0.5, ly - 0.5, lw + 1, lh + 1, 1.2);
        use(cr, {8, 10, 13});
        cairo_fill(cr);
        roundedRect(cr, lx, ly, lw, lh, 1);
        use(cr, {22, 44, 56});
        cairo_fill(cr);
        use(cr, {60, 84, 98}, 0.6);
        fill(cr, lx + 1.5, ly, lw - 3, 1);
    }
}

void paintButtons(cairo_t* cr) {
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
    buttonState(cr, 0, false);
    buttonState(cr, kButtonHeight, true);
}

// --- Logo --------------------------------------------------------------------------------

// The suite's mark: three strands of one wave, a third of a cycle apart,
// crossing in a dark roundel, with the name beside it, on a glass badge.
void paintLogo(cairo_t* cr) {
    // The panel behind the badge's round corners, exactly as the background has it.
    cairo_surface_t* panel = createSurfaceLike(cr, kEditorWidth, kEditorHeight);
    cairo_t* pc = cairo_create(panel);
    paintBackgroundOnto(pc);
    cairo_destroy(pc);
    cairo_set_source_surface(cr, panel, -kLogoRect.left, -kLogoRect.top);
    cairo_paint(cr);
    cairo_surface_destroy(panel);

    cairo_set_antialias(cr, CAIRO_ANTIALIAS_GOOD);
    const double w = kLogoWidth, h = kLogoHeight;
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 4.5);
    cairo_pattern_t* edge = cairo_pattern_create_linear(0, 0, 0, h);
    cairo_pattern_add_color_stop_rgb(edge, 0, 130 / 255.0, 142 / 255.0, 160 / 255.0);
    cairo_pattern_add_color_stop_rgb(edge, 1, 30 / 255.0, 34 / 255.0, 42 / 255.0);
    cairo_set_source(cr, edge);
    cairo_fill(cr);
    cairo_pattern_destroy(edge);
    roundedRect(cr, 1.5, 1.5, w - 3, h - 3, 3.5);
    verticalGradient(cr, 1, h - 1, {34, 40, 52}, {12, 15, 20});
    cairo_fill(cr);
    // Glass reflection over the upper half.
    cairo_save(cr);
    roundedRect(cr, 1.5, 1.5, w - 3, h - 3, 3.5);
    cairo_clip(cr);
    cairo_pattern_t* gloss = cairo_pattern_create_linear(0, 1, 0, h / 2);
    cairo_pattern_add_color_stop_rgba(gloss, 0, 1, 1, 1, 0.16);
    cairo_pattern_add_color_stop_rgba(gloss, 1, 1, 1, 1, 0.02);
    cairo_set_source(cr, gloss);
    fill(cr, 0, 0, w, h / 2);
    cairo_pattern_destroy(gloss);
    cairo_restore(cr);

    // The roundel and its three strands.
    const double cx = 12.0, cy = 12.5, r = 8.0;
    cairo_arc(cr, cx, cy, r + 0.8, 0, 2 * kPi);
    use(cr, {70, 84, 100});
    cairo_fill(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * kPi);
    use(cr, {8, 12, 18});
    cairo_fill(cr);
    cairo_save(cr);
    cairo_arc(cr, cx, cy, r - 0.6, 0, 2 * kPi);
    cairo_clip(cr);
    const Colour strands[3] = {{92, 214, 255}, {70, 230, 190}, {170, 140, 255}};
    cairo_set_line_width(cr, 1.4);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int k = 0; k < 3; ++k) {
        const double phase = k * 2 * kPi / 3;
        for (int i = 0; i <= 40; ++i) {
            const double x = cx - r + 2 * r * i / 40.0;
            const double y = cy + 3.6 * std::sin((x - cx) / r * kPi * 1.25 + phase);
            if (i == 0)
                cairo_move_to(cr, x, y);
            else
                cairo_line_to(cr, x, y);
        }
        use(cr, strands[k]);
        cairo_stroke(cr);
    }
    cairo_restore(cr);

    // The name, fitted to the room beside the roundel.
    const char* name = "lumbra";
    useFace(cr, 11.5, true);
    cairo_text_extents_t te;
    cairo_text_extents(cr, name, &te);
    const double room = w - 24.0 - 4.0;
    const double scale = te.x_advance > room ? room / te.x_advance : 1.0;
    cairo_save(cr);
    cairo_translate(cr, 23.0, 16.5);
    cairo_scale(cr, scale, 1.0);
    use(cr, {0, 0, 0}, 0.7);
    cairo_move_to(cr, 0, 1);
    cairo_show_text(cr, name);
    use(cr, {214, 226, 240});
    cairo_move_to(cr, 0, 0);
    cairo_show_text(cr, name);
    cairo_restore(cr);
}

void addChorusPictures(std::vector<Picture>& p) {
    p.push_back({"chorus", kKnobsId, Format::PalettePng, kKnobSize, kKnobSize * kKnobFrames, paintKnobs});
    p.push_back({"chorus", kSliderItemId, Format::PalettePng, kHandleSize, kHandleSize, paintHandle});
    p.push_back({"chorus", kSliderBackgroundId, Format::PalettePng, 2 * kTrackWidth, kTrackHeight, paintTracks});
    p.push_back({"chorus", kBackgroundId, Format::PalettePng, kEditorWidth, kEditorHeight, paintBackground});
    p.push_back({"chorus", kLogoId, Format::PalettePng, kLogoWidth, kLogoHeight, paintLogo});
    p.push_back({"chorus", kButtonsId, Format::PalettePng, kButtonWidth, 2 * kButtonHeight, paintButtons});
}

const Registrar reg(addChorusPictures);

}  // namespace
