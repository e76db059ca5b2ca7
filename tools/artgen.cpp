// artgen: draws the suite's editor pictures and writes them as the files that
// are committed under resources/<plug-in>/<id>.<ext>. Deterministic: the same
// fonts and library versions give the same bytes.
//
//   artgen OUTDIR [PLUGIN...]     writes OUTDIR/<plug-in>/<id>.<ext>
//
// Each picture has the ID, format, size and frame layout its editor expects;
// the IDs come from the headers the editors use.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "ctextdisplay.h"
#include "kittest_ids.h"

#include "stb_image_write_impl.h"

namespace {

// Builds each selected picture in memory with cairo and saves it in one of three file formats.
// pictures() is the table that ties an output name and size to a paint function. For each entry
// main makes a fresh ARGB32 surface, lets the entry's paint function draw on it, and only then
// hands the surface to the writer for its format. The PNG writer passes the surface straight to
// cairo, while the JPEG and BMP writers first go through rgbOf, which drops alpha, so paint
// functions have to cover their whole picture with opaque colour.
enum class Format { Png, Jpeg, Bmp };

// One row of the table. The format picks both the writer and the file extension, and paint gets a
// context whose surface is exactly width by height pixels, with shape antialiasing already off.
struct Picture {
    const char* plugin;
    long id;
    Format format;
    int width;
    int height;
    std::function<void(cairo_t*)> paint;
};

// --- Writers ---------------------------------------------------------------

// Pixels of an ARGB32 surface as packed RGB bytes (the pictures are opaque).
std::vector<unsigned char> rgbOf(cairo_surface_t* s) {
    // Cairo may still hold pending drawing, so it has to be flushed before the pixel memory is
    // read directly.
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t px;
            // ARGB32 is a 32-bit word in the machine's own byte order, so loading the whole word
            // and shifting finds the channels on any machine. Rows are stepped by stride, which
            // may be larger than w * 4.
            std::memcpy(&px, data + y * stride + x * 4, 4);
            unsigned char* o = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            o[0] = static_cast<unsigned char>(px >> 16);
            o[1] = static_cast<unsigned char>(px >> 8);
            o[2] = static_cast<unsigned char>(px);
        }
    return rgb;
}

// Appends the low `bytes` bytes of v, lowest first, whatever the machine's byte order: putLe(b,
// 54, 4) adds 54, 0, 0, 0. `bytes` must not exceed 4, the size of v.
void putLe(std::vector<unsigned char>& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A plain 24-bit bottom-up BMP with BITMAPINFOHEADER.
bool writeBmp(const std::string& path, cairo_surface_t* s) {
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const std::vector<unsigned char> rgb = rgbOf(s);
    // BMP rows are padded to a multiple of four bytes. A 17-pixel row has 51 bytes of colour: (51
    // + 3) & ~3 = 52, so one pad byte follows. A 7-pixel row has 21 and becomes 24.
    const uint32_t rowBytes = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(h);
    std::vector<unsigned char> b;
    b.push_back('B');
    b.push_back('M');
    // The pixels start after a 14-byte file header and a 40-byte info header, hence 54. A 7 x 7
    // picture has 7 rows of 24 bytes, 168 in all, and a file size of 222.
    putLe(b, 54 + imageBytes, 4);
    putLe(b, 0, 4);
    putLe(b, 54, 4);
    putLe(b, 40, 4);
    putLe(b, static_cast<uint32_t>(w), 4);
    // A positive height declares the rows as bottom-up, so it has to agree with the loop below,
    // which starts at the last row.
    putLe(b, static_cast<uint32_t>(h), 4);
    putLe(b, 1, 2);
    putLe(b, 24, 2);
    putLe(b, 0, 4);
    putLe(b, imageBytes, 4);
    putLe(b, 2835, 4);
    putLe(b, 2835, 4);
    putLe(b, 0, 4);
    putLe(b, 0, 4);
    for (int y = h - 1; y >= 0; --y) {
        for (int x = 0; x < w; ++x) {
            const unsigned char* p = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            // BMP stores blue first, the reverse of the order in rgbOf's result.
            b.push_back(p[2]);
            b.push_back(p[1]);
            b.push_back(p[0]);
        }
        for (uint32_t pad = static_cast<uint32_t>(w) * 3; pad < rowBytes; ++pad) b.push_back(0);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    // fclose comes first in the expression so the file is closed even after a short write. Its
    // result counts too, because buffered data may only fail to reach the disk at that point.
    return std::fclose(f) == 0 && ok;
}

bool writeJpeg(const std::string& path, cairo_surface_t* s) {
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const std::vector<unsigned char> rgb = rgbOf(s);
    return stbi_write_jpg(path.c_str(), w, h, 3, rgb.data(), 95) != 0;
}

bool writePng(const std::string& path, cairo_surface_t* s) {
    return cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
}

const char* extension(Format f) {
    switch (f) {
        case Format::Png:
            return "png";
        case Format::Jpeg:
            return "jpg";
        case Format::Bmp:
            return "bmp";
    }
    return "png";
}

// --- Drawing helpers ---------------------------------------------------------

void rgb(cairo_t* cr, int r, int g, int b) { cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0); }
void rgb(cairo_t* cr, kittest::Rgb c) { rgb(cr, c.r, c.g, c.b); }

void fill(cairo_t* cr, double x, double y, double w, double h) {
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// The suite's text face: fixed options, so the drawing does not depend on
// the machine's font configuration.
void useFace(cairo_t* cr, double size, bool bold = false) {
    // The grey antialiasing set here belongs to the font options, so text keeps its smooth edges
    // although main turns antialiasing off for shapes.
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_font_options_t* o = cairo_font_options_create();
    cairo_font_options_set_antialias(o, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(o, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(o, CAIRO_HINT_METRICS_OFF);
    cairo_font_options_set_subpixel_order(o, CAIRO_SUBPIXEL_ORDER_DEFAULT);
    cairo_set_font_options(cr, o);
    cairo_font_options_destroy(o);
}

// --- Compressor: the glyph strip ("ascii", 110) ------------------------------

// UTF-8 text of glyph g.
std::string glyphText(int g) {
    // Searches the width table backwards, from glyph number to character; the first entry that
    // maps to g wins, and no match gives an empty string. Code 0xFA is replaced by the three UTF-8
    // bytes of the infinity sign, since cairo's text calls expect UTF-8.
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
        // A cairo clip can only shrink, so each glyph's clip, shift and scale are undone by the
        // restore before the next cell is drawn.
        cairo_save(cr);
        cairo_rectangle(cr, cellX, 0, cellW, kAsciiStripHeight);
        cairo_clip(cr);
        const bool wide = g == asciiGlyph(0xFA);
        useFace(cr, wide ? 15.0 : 12.5, true);
        cairo_text_extents_t te;
        cairo_text_extents(cr, text.c_str(), &te);
        const double room = cellW - 1.0;  // one dark column between glyphs
        // Only narrows, never stretches. With a cell 7 wide, room is 6; ink 8 wide gets sx = 0.75
        // and starts half a pixel into the cell.
        const double sx = te.width > room ? room / te.width : 1.0;
        const double inkLeft = cellX + (cellW - te.width * sx) / 2.0;
        // Subtracting the scaled bearing puts the ink itself, not the text origin, at inkLeft. The
        // shift precedes the scale so that it stays in unscaled pixels.
        cairo_translate(cr, inkLeft - te.x_bearing * sx, wide ? baseline - 1.0 : baseline);
        cairo_scale(cr, sx, 1.0);
        rgb(cr, 205, 175, 255);
        cairo_move_to(cr, 0, 0);
        cairo_show_text(cr, text.c_str());
        cairo_restore(cr);
    }
}

// --- Kit test editor: probe pictures -------------------------------------------

void paintTestBackground(cairo_t* cr) {
    cairo_surface_t* s = cairo_get_target(cr);
    // The pixels are written behind cairo's back: flush before touching them, and mark the surface
    // dirty afterwards so cairo does not rely on stale content.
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
        // One white pixel in each corner marks the frame's exact bounds, from row i * sz to i * sz
        // + sz - 1.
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

// Covers 2 * half rows of width w, so both values must match the picture's size in the table: a 30
// x 40 picture needs w = 30 and half = 20. Anything beyond stays transparent.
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

std::vector<Picture> pictures() {
    using namespace kittest;
    std::vector<Picture> p;
    p.push_back({"compressor", kAsciiResourceId, Format::Png, kAsciiStripWidth, kAsciiStripHeight,
                 paintAscii});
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
    return p;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: artgen OUTDIR [PLUGIN...]\n");
        return 2;
    }
    const std::string out = argv[1];
    // The argc check above keeps this range valid. With no plug-in names it is empty, which
    // selects every picture.
    std::vector<std::string> only(argv + 2, argv + argc);
    int written = 0;
    for (const Picture& pic : pictures()) {
        if (!only.empty() && std::find(only.begin(), only.end(), pic.plugin) == only.end()) continue;
        const std::string dir = out + "/" + pic.plugin;
        // Results are ignored because the directories usually exist already; a directory that
        // could not be made shows up as a failed write below. Only these two levels are created,
        // not missing parents of OUTDIR.
        mkdir(out.c_str(), 0755);
        mkdir(dir.c_str(), 0755);
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pic.width, pic.height);
        cairo_t* cr = cairo_create(s);
        // Without antialiasing, rectangles on whole pixels keep exact colours, with no blended
        // edges.
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        pic.paint(cr);
        // The context goes before the surface is written; s holds its own reference, so the pixels
        // survive.
        cairo_destroy(cr);
        const std::string path = dir + "/" + std::to_string(pic.id) + "." + extension(pic.format);
        bool ok = false;
        switch (pic.format) {
            case Format::Png:
                ok = writePng(path, s);
                break;
            case Format::Jpeg:
                ok = writeJpeg(path, s);
                break;
            case Format::Bmp:
                ok = writeBmp(path, s);
                break;
        }
        cairo_surface_destroy(s);
        // The surface is already released here, so the early return leaks nothing. The first
        // failure ends the run, leaving the files written before it in place.
        if (!ok) {
            std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
            return 1;
        }
        ++written;
    }
    std::printf("artgen: %d pictures written to %s\n", written, out.c_str());
    return 0;
}
