// artgen's shared pieces: the picture record, the registry each plug-in's
// art file adds its pictures to, and the drawing helpers every picture uses.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace art {

// PalettePng: quantised to an 8-bit palette. Pixels painted with alpha below
// one half become pure white, the kit's see-through colour, and pure white
// appears nowhere else in the picture.
enum class Format { Png, Jpeg, Bmp, PalettePng };

struct Picture {
    const char* plugin;  // folder under resources/
    long id;             // resource ID, the file's name
    Format format;
    int width;
    int height;
    // Draws onto a blank ARGB32 surface, in the picture's own pixels: the
    // 1x picture on a surface of width x height, the 2x picture on one of
    // twice that whose device scale is 2 (see "Drawing at a scale" below).
    std::function<void(cairo_t*)> paint;
};

// The scales every picture is drawn at, and the file name of each:
// <id>.<ext> at 1, <id>@2x.<ext> at 2.
constexpr int kScales[] = {1, 2};

// Each art file defines one registrar at namespace scope:
//   static const art::Registrar reg(addMyPictures);
// and its function appends that plug-in's pictures.
using AddPictures = void (*)(std::vector<Picture>&);
struct Registrar {
    explicit Registrar(AddPictures add);
};
// Every registered picture, in a fixed order (by plug-in folder, then ID).
std::vector<Picture> allPictures();

// --- Drawing helpers (drawing.cpp) ------------------------------------------

constexpr double kPi = 3.14159265358979323846;

// A colour with channels in 0 .. 255 (fractions allowed).
struct Colour {
    double r, g, b;
};

void rgb(cairo_t* cr, int r, int g, int b);
// `c` at `alpha` as the source.
void use(cairo_t* cr, Colour c, double alpha = 1.0);
// A gradient's colour stop.
void stop(cairo_pattern_t* p, double at, Colour c, double alpha = 1.0);
// From `a` (t = 0) to `b` (t = 1).
Colour mix(Colour a, Colour b, double t);
// Grey antialiasing for the shapes that follow.
void smooth(cairo_t* cr);
void fill(cairo_t* cr, double x, double y, double w, double h);
// A rectangle path with corners of radius `r`.
void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
// The suite's text face (DejaVu Sans) with fixed options, so the drawing does
// not depend on the machine's font configuration.
void useFace(cairo_t* cr, double size, bool bold = false);

// --- Drawing at a scale ---------------------------------------------------------
//
// Paths, text and gradients are given in the picture's own (logical)
// pixels, and Cairo draws them at the surface's resolution. Code that sets
// pixels itself (grain, see-through masks, pixel-drawn handles) works on the
// device pixels at that resolution instead, so the 2x picture gets its own
// detail rather than the 1x picture's pixels doubled; at scale 1 a device
// pixel is a logical pixel and nothing changes.

// The scale of the picture drawn onto `cr`: 1 or 2.
int scaleOf(cairo_t* cr);

// The device pixels of the picture drawn onto `cr` (ARGB32, premultiplied),
// flushed on construction and marked dirty on destruction: Cairo must not
// draw onto the surface while one of these exists.
class DevicePixels {
public:
    explicit DevicePixels(cairo_t* cr);
    ~DevicePixels();
    DevicePixels(const DevicePixels&) = delete;
    DevicePixels& operator=(const DevicePixels&) = delete;
    uint32_t get(int x, int y) const;
    void set(int x, int y, uint32_t argb);
    // The centre of device column or row `i`, in logical pixels.
    double centre(int i) const { return (i + 0.5) / scale; }

    const int scale;
    const int width, height;  // in device pixels

private:
    cairo_surface_t* surface_;
    unsigned char* data_;
    int stride_;
};

// A blank ARGB32 surface for a picture of `w` x `h` logical pixels at the
// scale of the one drawn onto `cr`; the caller destroys it.
cairo_surface_t* createSurfaceLike(cairo_t* cr, int w, int h);

// Adds device pixel (x, y) of the picture, in device pixels from the user
// origin, to the path as a rectangle.
void devicePixel(cairo_t* cr, int x, int y);

// Whether device pixel (x, y) of a `w` x `h` box (logical pixels; x and y in
// device pixels from its top-left corner) lies in one of its rounded-off
// corners: outside a circle of radius 2 set 2 pixels in from each corner.
// At scale 1 that is the four corner pixels; at 2 three device pixels each.
bool inCutCorner(int x, int y, int w, int h, int scale);

}  // namespace art
