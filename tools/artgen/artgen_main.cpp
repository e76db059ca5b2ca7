// artgen: draws the suite's editor pictures and writes them as the files that
// are committed under resources/<plug-in>/<id>.<ext>. Deterministic: the same
// fonts and library versions give the same bytes.
//
//   artgen OUTDIR [PLUGIN...]     writes OUTDIR/<plug-in>/<id>.<ext> and <id>@2x.<ext>
//
// Every picture is drawn twice by the same code: at its own size, and at
// twice its size each way for high-density screens (the kit takes the 2x
// picture when it draws at a scale above 1), in the same file format.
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

#include <dlfcn.h>
#include <libimagequant.h>
#include <png.h>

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

// --- 8-bit palette PNG --------------------------------------------------------
//
// Quantised with libimagequant (dithered, so gradients keep their smoothness
// within 256 colours) and written with libpng. Pixels with alpha below one
// half become the see-through pure white; pure white anywhere else is moved
// to (254, 254, 254).

struct PaletteImage {
    int width = 0, height = 0;
    std::vector<png_color> palette;
    std::vector<unsigned char> indices;
};

// libpng reports errors by longjmp: nothing here has a destructor.
bool writePaletteFile(const char* path, const PaletteImage& img) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_compression_level(png, 9);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_IHDR(png, info, static_cast<png_uint_32>(img.width), static_cast<png_uint_32>(img.height), 8,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
    png_set_PLTE(png, info, img.palette.data(), static_cast<int>(img.palette.size()));
    png_write_info(png, info);
    for (int y = 0; y < img.height; ++y)
        png_write_row(png, img.indices.data() + static_cast<size_t>(y) * static_cast<size_t>(img.width));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}

bool writePalettePng(const std::string& path, cairo_surface_t* s) {
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const size_t n = static_cast<size_t>(w) * static_cast<size_t>(h);
    std::vector<unsigned char> rgba(n * 4);
    std::vector<bool> clear(n);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t px;
            std::memcpy(&px, data + y * stride + x * 4, 4);
            const size_t i = static_cast<size_t>(y) * w + x;
            const unsigned a = px >> 24;
            unsigned char* o = &rgba[i * 4];
            clear[i] = a < 128;
            if (clear[i]) {
                o[0] = o[1] = o[2] = o[3] = 0;
                continue;
            }
            // Cairo premultiplies; the palette holds plain opaque colours.
            for (int c = 0; c < 3; ++c) {
                const unsigned v = (px >> (16 - 8 * c)) & 0xFF;
                o[c] = static_cast<unsigned char>(std::min(255u, (v * 255 + a / 2) / a));
            }
            o[3] = 255;
        }
    // One thread: the quantiser's parallel sums (OpenMP) would otherwise
    // depend on the machine's core count, and the committed pictures must not.
    using SetThreads = void (*)(int);
    if (auto setThreads = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "omp_set_num_threads")))
        setThreads(1);
    liq_attr* attr = liq_attr_create();
    liq_set_max_colors(attr, 256);
    liq_set_speed(attr, 1);
    liq_image* image = liq_image_create_rgba(attr, rgba.data(), w, h, 0);
    liq_result* result = nullptr;
    PaletteImage out;
    out.width = w;
    out.height = h;
    out.indices.resize(n);
    bool ok = image && liq_image_quantize(image, attr, &result) == LIQ_OK;
    if (ok) {
        liq_set_dithering_level(result, 1.0f);
        ok = liq_write_remapped_image(result, image, out.indices.data(), n) == LIQ_OK;
    }
    std::vector<bool> clearEntry;
    if (ok) {
        const liq_palette* pal = liq_get_palette(result);
        for (unsigned i = 0; i < pal->count; ++i) {
            const liq_color c = pal->entries[i];
            const bool see = c.a < 128;
            png_color p = {c.r, c.g, c.b};
            if (see) p = {255, 255, 255};
            else if (c.r == 255 && c.g == 255 && c.b == 255) p = {254, 254, 254};
            out.palette.push_back(p);
            clearEntry.push_back(see);
        }
    }
    if (result) liq_result_destroy(result);
    if (image) liq_image_destroy(image);
    liq_attr_destroy(attr);
    if (!ok || out.palette.empty()) return false;
    // Every see-through pixel must be white and every other must not: the
    // dither may not move a pixel across that line.
    for (size_t i = 0; i < n; ++i)
        if (clearEntry[out.indices[i]] != clear[i]) {
            std::fprintf(stderr, "artgen: %s: pixel %zu crossed the see-through edge\n", path.c_str(), i);
            return false;
        }
    return writePaletteFile(path.c_str(), out);
}

const char* extension(Format f) {
    switch (f) {
        case Format::Png:
            return "png";
        case Format::Jpeg:
            return "jpg";
        case Format::Bmp:
            return "bmp";
        case Format::PalettePng:
            return "png";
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
        for (const int scale : art::kScales) {
            cairo_surface_t* s =
                cairo_image_surface_create(CAIRO_FORMAT_ARGB32, pic.width * scale, pic.height * scale);
            cairo_surface_set_device_scale(s, scale, scale);
            cairo_t* cr = cairo_create(s);
            cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
            pic.paint(cr);
            cairo_destroy(cr);
            const std::string path = dir + "/" + std::to_string(pic.id) + (scale == 1 ? "" : "@2x") + "." +
                                     extension(pic.format);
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
                case Format::PalettePng:
                    ok = writePalettePng(path, s);
                    break;
            }
            cairo_surface_destroy(s);
            if (!ok) {
                std::fprintf(stderr, "artgen: cannot write %s\n", path.c_str());
                return 1;
            }
            ++written;
        }
    }
    std::printf("artgen: %d pictures written to %s\n", written, out.c_str());
    return 0;
}
