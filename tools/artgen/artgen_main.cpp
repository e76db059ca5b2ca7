// artgen: draws the suite's editor pictures and writes them as the files that
// are committed under resources/<plug-in>/<id>.<ext>. Deterministic: the same
// fonts and library versions give the same bytes.
//
//   artgen OUTDIR [PLUGIN...]     writes OUTDIR/<plug-in>/<id>.<ext>
//
// Each picture has the ID, format, size and frame layout its editor expects;
// the IDs come from the headers the editors use. Every plug-in's pictures
// live in an art_<plug-in>.cpp of their own, which registers them here.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <vector>

#include "artgen.h"
#include "stb_image_write_impl.h"

namespace art {

namespace {

std::vector<AddPictures>& registry() {
    static std::vector<AddPictures> r;
    return r;
}

}  // namespace

Registrar::Registrar(AddPictures add) { registry().push_back(add); }

std::vector<Picture> allPictures() {
    std::vector<Picture> p;
    for (AddPictures add : registry()) add(p);
    std::stable_sort(p.begin(), p.end(), [](const Picture& a, const Picture& b) {
        return std::make_tuple(std::string(a.plugin), a.id) < std::make_tuple(std::string(b.plugin), b.id);
    });
    return p;
}

// --- Drawing helpers ---------------------------------------------------------

void rgb(cairo_t* cr, int r, int g, int b) { cairo_set_source_rgb(cr, r / 255.0, g / 255.0, b / 255.0); }

void fill(cairo_t* cr, double x, double y, double w, double h) {
    cairo_rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// The suite's text face: fixed options, so the drawing does not depend on
// the machine's font configuration.
void useFace(cairo_t* cr, double size, bool bold) {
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

}  // namespace art

namespace {

using art::Format;
using art::Picture;

// --- Writers ---------------------------------------------------------------

// Pixels of an ARGB32 surface as packed RGB bytes (the pictures are opaque).
std::vector<unsigned char> rgbOf(cairo_surface_t* s) {
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    std::vector<unsigned char> rgb(static_cast<size_t>(w) * h * 3);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t px;
            std::memcpy(&px, data + y * stride + x * 4, 4);
            unsigned char* o = &rgb[(static_cast<size_t>(y) * w + x) * 3];
            o[0] = static_cast<unsigned char>(px >> 16);
            o[1] = static_cast<unsigned char>(px >> 8);
            o[2] = static_cast<unsigned char>(px);
        }
    return rgb;
}

void putLe(std::vector<unsigned char>& b, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// A plain 24-bit bottom-up BMP with BITMAPINFOHEADER.
bool writeBmp(const std::string& path, cairo_surface_t* s) {
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const std::vector<unsigned char> rgb = rgbOf(s);
    const uint32_t rowBytes = (static_cast<uint32_t>(w) * 3 + 3) & ~3u;
    const uint32_t imageBytes = rowBytes * static_cast<uint32_t>(h);
    std::vector<unsigned char> b;
    b.push_back('B');
    b.push_back('M');
    putLe(b, 54 + imageBytes, 4);
    putLe(b, 0, 4);
    putLe(b, 54, 4);
    putLe(b, 40, 4);
    putLe(b, static_cast<uint32_t>(w), 4);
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
            b.push_back(p[2]);
            b.push_back(p[1]);
            b.push_back(p[0]);
        }
        for (uint32_t pad = static_cast<uint32_t>(w) * 3; pad < rowBytes; ++pad) b.push_back(0);
    }
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    const bool ok = std::fwrite(b.data(), 1, b.size(), f) == b.size();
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: artgen OUTDIR [PLUGIN...]\n");
        return 2;
    }
    const std::string out = argv[1];
    std::vector<std::string> only(argv + 2, argv + argc);
    int written = 0;
    for (const Picture& pic : art::allPictures()) {
        if (!only.empty() && std::find(only.begin(), only.end(), pic.plugin) == only.end()) continue;
        const std::string dir = out + "/" + pic.plugin;
        mkdir(out.c_str(), 0755);
        mkdir(dir.c_str(), 0755);
        cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pic.width, pic.height);
        cairo_t* cr = cairo_create(s);
        cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
        pic.paint(cr);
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
        if (!ok) {
            std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
            return 1;
        }
        ++written;
    }
    std::printf("artgen: %d pictures written to %s\n", written, out.c_str());
    return 0;
}
