// artgen's shared pieces: the picture record, the registry each plug-in's
// art file adds its pictures to, and the drawing helpers every picture uses.
#pragma once

#include <cairo.h>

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
    std::function<void(cairo_t*)> paint;  // draws onto a blank ARGB32 surface
};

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

}  // namespace art
